// Drawing particles: textured, vertex-coloured, translucent quads turned toward the viewer
// by one alignment matrix per frame step. The render state and depth mode go out once per
// step; each visible particle then takes three matrix commands, the shared four-vertex quad,
// eight vertex modifications (colour and texture coordinates) and two triangles.
#include <cstring>

#include "crash/crash.h"
#include "libs/math/math.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"
#include "memory/records/gfx.h"

namespace game {

using namespace objects;

namespace {

void put(uint8_t* rdram, uint32_t& dl, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, dl) = w0;
    mem_u32(rdram, dl + 4) = w1;
    dl += 8;
}

// The particles' render state: one cycle, translucent surface blending over the depth
// buffer without updating it, texture times shade for colour and alpha, bilinear filtering,
// perspective correction, texturing on.
constexpr uint32_t kRenderState[16][2] = {
    {0xE7000000, 0x00000000}, {0xE3000A01, 0x00000000}, {0xE3000800, 0x00000000}, {0xE200001C, 0x00504A50},
    {0xFC121824, 0xFF33FFFF}, {0xE3001700, 0x00000000}, {0xE3001801, 0x00000080}, {0xE2001E01, 0x00000000},
    {0xE3001A01, 0x00000000}, {0xE3000F00, 0x00000000}, {0xE3001001, 0x00000000}, {0xE3001402, 0x00000C00},
    {0xE3001201, 0x00002000}, {0xE3000C00, 0x00080000}, {0xE3000D01, 0x00000000}, {0xD7000002, 0x8000u << 16 | 0x8000u},
};

// The low byte of the unsigned conversion of c x factor: a product at or above the bound
// that follows the factor is reduced by it and gets bit 31. Bytes wrap, they do not saturate.
uint32_t colour_byte(uint8_t* rdram, float c, uint32_t factor) {
    const float product = c * ld(rdram, factor), bound = ld(rdram, factor + 4);
    const uint32_t u = to_unsigned(product, bound);
    return u & 0xFFu;
}

void build_quad(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t a = mem_u32(rdram, mem::quad_corner_a), b = mem_u32(rdram, mem::quad_corner_b);
    struct Corner {
        uint32_t x, y, s, t;
    };
    const Corner corners[4] = {{a, b, 0, 0x400}, {b, b, 0x400, 0x400}, {a, a, 0, 0}, {b, a, 0x400, 0}};
    for (uint32_t i = 0; i < 4; i++)
        call_game(rdram, ctx, VertexSet,
                  {mem::quad_vertices + 16 * i, corners[i].x, corners[i].y, 0, 0, corners[i].s, corners[i].t, 255, 255, 255, 255});
}

// guScale and guTranslate as ParticleDraw calls them, built in place while none of them nor
// what they call is patched: the same float temporary left on the console stack (below the
// call's 16-byte frame, 32 bytes into the builder's 96), the same conversion, the same
// argument registers left behind.
bool matrices_in_place() { return abi::unpatched({guScale, guScaleF, guTranslate, guTranslateF, guMtxF2L}); }

void fixed_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t m, uint32_t x, uint32_t y, uint32_t z, bool translate) {
    const uint32_t tmp = static_cast<uint32_t>(ctx->gpr[reg::sp]) - 16u - 96u + 32u;
    constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
    uint32_t mf[16] = {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne};
    if (translate) mf[12] = x, mf[13] = y, mf[14] = z;
    else mf[0] = x, mf[5] = y, mf[10] = z;
    std::memcpy(&mem_u32(rdram, tmp), mf, sizeof mf);
    mtx_f2l(rdram, tmp, m);
    abi::set_args(ctx, tmp, m, y, z);
}

}  // namespace

GAME_FUNC(ParticlesBeginDraw) {
    const uint32_t s = abi::arg(rdram, ctx, 1), view = abi::arg(rdram, ctx, 2);
    const uint32_t frame_index = abi::arg(rdram, ctx, 3) & 0xFFFFu;
    uint32_t dl = abi::arg(rdram, ctx, 0);
    call_game(rdram, ctx, guAlign,
              {s + mem::particle_system::billboard + 64 * frame_index, 0, float_word(ld(rdram, view) + ld(rdram, mem::billboard_view_x)),
               mem_u32(rdram, view + 4), mem_u32(rdram, view + 8)});
    for (const auto& c : kRenderState) put(rdram, dl, c[0], c[1]);
    abi::ret(ctx, dl);
}

// Clears the geometry mode, then shading and smooth shading, with depth buffering and the
// per-pixel depth source in the depth-buffered pass, the primitive depth in the other.
GAME_FUNC(ParticlesDepthMode) {
    uint32_t dl = abi::arg(rdram, ctx, 0);
    const bool depth = (abi::arg(rdram, ctx, 1) & 0xFFFFu) != 0;
    put(rdram, dl, 0xD9000000, 0x00000000);
    put(rdram, dl, 0xD9FFFFFF, depth ? 0x00200005 : 0x00200004);
    put(rdram, dl, 0xE2001D00, depth ? 0x00000000 : 0x00000004);
    abi::ret(ctx, dl);
}

GAME_FUNC(VertexSet) {
    const uint32_t v = abi::arg(rdram, ctx, 0);
    const float k = ld(rdram, mem::vertex_scale);
    half_u(rdram, v + mem::vertex::flag) = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
    half_u(rdram, v + mem::vertex::s) = static_cast<uint16_t>(abi::arg(rdram, ctx, 5));
    half_u(rdram, v + mem::vertex::t) = static_cast<uint16_t>(abi::arg(rdram, ctx, 6));
    for (uint32_t i = 0; i < 4; i++) recomp::mem_u8(rdram, v + mem::vertex::colour + i) = static_cast<uint8_t>(abi::arg(rdram, ctx, 7 + static_cast<int>(i)));
    for (uint32_t i = 0; i < 3; i++)
        half_u(rdram, v + mem::vertex::x + 2 * i) =
            static_cast<uint16_t>(recomp::trunc_w_s(arg_f(rdram, ctx, 1 + static_cast<int>(i)) * k));
}

GAME_FUNC(ParticleDraw) {
    const uint32_t dlp = abi::arg(rdram, ctx, 0), s = abi::arg(rdram, ctx, 1), p = abi::arg(rdram, ctx, 2), item = abi::arg(rdram, ctx, 3);
    const uint32_t frame_index = abi::arg(rdram, ctx, 4) & 0xFFFFu;
    uint32_t dl = mem_u32(rdram, dlp);
    if (half_u(rdram, mem::quad_pending) != 0) {
        half_u(rdram, mem::quad_pending) = 0;
        build_quad(rdram, ctx);
    }

    StackFrame frame(ctx, 16);
    const uint32_t colour = frame.base();
    for (uint32_t i = 0; i < 16; i += 4) mem_u32(rdram, colour + i) = mem_u32(rdram, p + mem::particle::colour + i);
    if (ld(rdram, s + mem::particle_system::brightness) < ld(rdram, mem::brightness_threshold))
        call_game(rdram, ctx, Vec4Scale, {colour, mem_u32(rdram, s + mem::particle_system::brightness)});
    uint32_t rgba = 0;
    for (uint32_t i = 0; i < 4; i++) rgba = rgba << 8 | colour_byte(rdram, ld(rdram, colour + 4 * i), mem::colour_byte_factors + 8 * i);

    const uint32_t scale_mtx = p + mem::particle::scale_mtx + 64 * frame_index, translate_mtx = p + mem::particle::translate_mtx + 64 * frame_index;
    const double size_k = ld64(rdram, mem::size_scale);
    const uint32_t sx = float_word(static_cast<float>(static_cast<double>(ld(rdram, p + mem::particle::quad_size)) * size_k));
    const uint32_t sy = float_word(static_cast<float>(static_cast<double>(ld(rdram, p + mem::particle::quad_size + 4)) * size_k));
    const bool in_place = matrices_in_place();
    if (in_place) fixed_in_place(rdram, ctx, scale_mtx, sx, sy, 0, false);
    else call_game(rdram, ctx, guScale, {scale_mtx, sx, sy, 0});
    const float k = ld(rdram, mem::position_scale);
    const V3 pos = load3(rdram, p + mem::particle::position);
    const uint32_t tx = float_word(pos.x * k), ty = float_word(pos.y * k), tz = float_word(pos.z * k);
    if (in_place) fixed_in_place(rdram, ctx, translate_mtx, tx, ty, tz, true);
    else call_game(rdram, ctx, guTranslate, {translate_mtx, tx, ty, tz});

    if (item == 0) crash_from(rdram, ctx, fn::ParticleDraw);
    const uint32_t header = mem_u32(rdram, item + mem::texture_item::data);
    const uint32_t w = recomp::mem_u8(rdram, header + mem::texture_data::width) * 32u,
                   h = recomp::mem_u8(rdram, header + mem::texture_data::height) * 32u;
    const uint32_t orient = (half_u(rdram, p + mem::particle::flags) & mem::particle::oriented) != 0 ? p + mem::particle::orient_mtx
                                                                            : s + mem::particle_system::billboard + 64 * frame_index;
    uint32_t out = dl;
    put(rdram, out, 0xDA380003, translate_mtx);
    put(rdram, out, 0xDA380001, orient);
    put(rdram, out, 0xDA380001, scale_mtx);
    put(rdram, out, 0x01004008, mem::quad_vertices);
    put(rdram, out, 0x02100000, rgba);
    put(rdram, out, 0x02140000, h);
    put(rdram, out, 0x02100002, rgba);
    put(rdram, out, 0x02140002, w << 16 | h);
    put(rdram, out, 0x02100004, rgba);
    put(rdram, out, 0x02140004, 0);
    put(rdram, out, 0x02100006, rgba);
    put(rdram, out, 0x02140006, w << 16);
    put(rdram, out, 0x06000204, 0x00040206);
    mem_u32(rdram, dlp) = dl + 0x68;
}

}  // namespace game
