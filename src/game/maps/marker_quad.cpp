// The world marker quad: a flat, textured, tinted quad placed, turned toward a direction and
// scaled in the 3D scene (a target, a spot on the ground). Its matrices and vertices are kept
// twice, one set per frame index, so the frame being drawn keeps its data while the next is
// built.
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "libs/math/math.h"
#include "maps/maps.h"
#include "models/models.h"
#include "objects/objects.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "memory/memory.h"
#include "memory/records/gfx.h"

namespace game {

using namespace maps;
using recomp::load_f32;
using recomp::mem_u32;
using recomp::mem_u8;

namespace maps_quad {
namespace {

namespace mq = mem::marker_quad;

// Joins two 32-bit reads into a double, high word first, as the corner constants are 64-bit values
// in game memory.
double k64(uint8_t* rdram, uint32_t address) {
    const uint64_t bits = static_cast<uint64_t>(mem_u32(rdram, address)) << 32 | mem_u32(rdram, address + 4);
    double d;
    static_assert(sizeof d == sizeof bits);
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
}

// Appends one 8-byte display list command and moves the caller's `gfx` on by reference, so
// consecutive calls write consecutive commands.
void put(uint8_t* rdram, uint32_t& gfx, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, gfx) = w0;
    mem_u32(rdram, gfx + 4) = w1;
    gfx += 8;
}

uint32_t frame_index(uint8_t* rdram, recomp_context* ctx) { return abi::call(GetFrameIndex, rdram, ctx) & 0xFFu; }

}  // namespace
}  // namespace maps_quad

using namespace maps_quad;

// Loads the quad's texture. Each call takes the list pointer and returns the one to go on from, so
// `gfx` has to pass through both in this order. A quad without a texture gives the pointer back
// unchanged.
GAME_FUNC(func_8004C438) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t quad = abi::a1(ctx), texture = mem_u32(rdram, quad + mq::texture);
    if (texture != 0) {
        gfx = abi::call(PrepareMeshTextures, rdram, ctx, gfx, texture, frame_index(rdram, ctx));
        // LoadTexture takes its last argument by address, so 4096 sits in a stack word that must
        // stay reserved until the call returns.
        StackFrame frame(ctx, 8);
        mem_u32(rdram, frame.base()) = 4096;
        gfx = abi::call(LoadTexture, rdram, ctx, gfx, texture, frame.base());
    }
    abi::ret(ctx, gfx);
}

// Fills this frame's matrices and vertices, then appends commands that point at them. The commands
// hold addresses, not copies, so the set must stay untouched until the list is drawn. No texture
// is loaded here: for a textured quad the commands of func_8004C438 belong earlier in the list.
GAME_FUNC(DrawMarkerQuad) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t quad = abi::a1(ctx), position = abi::a2(ctx), direction = abi::a3(ctx);
    const uint32_t size = abi::arg(rdram, ctx, 4);
    const uint32_t f = frame_index(rdram, ctx);
    for (uint32_t i = 0; i < 12; i += 4) {
        mem_u32(rdram, quad + mq::position + i) = mem_u32(rdram, position + i);
        mem_u32(rdram, quad + mq::direction + i) = mem_u32(rdram, direction + i);
    }
    for (uint32_t i = 0; i < 8; i += 4) mem_u32(rdram, quad + mq::quad_size + i) = mem_u32(rdram, size + i);

    // A set is 64 bytes, either one matrix or four 16-byte vertices, so index 1 lies 64 bytes past
    // index 0.
    const uint32_t translate = quad + mq::translate + 64 * f, align = quad + mq::align + 64 * f,
                   scale = quad + mq::scale + 64 * f, vertices = quad + mq::vertices + 64 * f;
    const float kt = load_f32(rdram, mem::k_translate), kh = load_f32(rdram, mem::k_half);
    call_game(rdram, ctx, guTranslate,
              {translate, float_word(load_f32(rdram, position) * kt), float_word(load_f32(rdram, position + 4) * kt),
               float_word(load_f32(rdram, position + 8) * kt)});
    const float sx = load_f32(rdram, size) * kh, sy = load_f32(rdram, size + 4) * kh;
    call_game(rdram, ctx, guAlign,
              {align, 0, float_word(load_f32(rdram, direction) + load_f32(rdram, mem::k_align)),
               mem_u32(rdram, direction + 4), mem_u32(rdram, direction + 8)});
    const uint32_t ks = mem_u32(rdram, mem::k_scale);
    call_game(rdram, ctx, guScale, {scale, ks, ks, ks});

    const uint32_t texture = mem_u32(rdram, quad + mq::texture);
    int32_t s_max = 0, t_max = 0;
    if (texture != 0) {
        const int32_t wide = static_cast<int32_t>(mem_u8(rdram, texture + mem::texture_item::quad_width)) *
                             static_cast<int32_t>(recomp::mem_s16(rdram, quad + mq::width_factor));
        // The range becomes -512 to 511, so that times 64 it still fits a signed 16-bit
        // coordinate. Width 64 with factor 2 gives 128, then 8192; with factor 8 it gives 512,
        // which turns into -512, then -32768.
        s_max = static_cast<int32_t>(static_cast<uint32_t>(wide) << 22) >> 22;  // its low 10 bits, signed
        s_max *= 64;
        t_max = static_cast<int32_t>(mem_u8(rdram, texture + mem::texture_item::quad_height)) * 64;
    } else {
        put(rdram, gfx, 0xE7000000, 0);
        put(rdram, gfx, 0xFCFFFFFF, 0xFFFE793C);
        put(rdram, gfx, 0xD7000000, 0);
    }

    struct Corner {
        uint32_t kx, ky;
        int32_t s, t;
    };
    const Corner corners[4] = {{mem::marker_corner0_x, mem::marker_corner0_y, 0, t_max},
                               {mem::marker_corner1, mem::marker_corner1, s_max, t_max},
                               {mem::marker_corner2, mem::marker_corner2, 0, 0},
                               {mem::marker_corner3_x, mem::marker_corner3_y, s_max, 0}};
    const float factor = load_f32(rdram, mem::fade_level);
    for (uint32_t i = 0; i < 4; i++) {
        const float x = static_cast<float>(static_cast<double>(sx) * k64(rdram, corners[i].kx));
        const float y = static_cast<float>(static_cast<double>(sy) * k64(rdram, corners[i].ky));
        uint32_t rgba[4];
        // Alpha fades along with the colour: 200 at a level of 0.5 becomes 100. Only the low byte
        // is kept, so the level has to stay within 0 to 1.
        for (uint32_t c = 0; c < 4; c++)
            rgba[c] = to_unsigned(static_cast<float>(mem_u8(rdram, quad + mq::corners + 4 * i + c)) * factor,
                                                 2147483648.0f) & 0xFFu;
        call_game(rdram, ctx, VertexSet,
                  {vertices + 16 * i, float_word(x), float_word(y), float_word(0.0f), 0,
                   static_cast<uint32_t>(corners[i].s), static_cast<uint32_t>(corners[i].t), rgba[0], rgba[1], rgba[2],
                   rgba[3]});
    }
    // The scale goes in last and so acts on the corners first: they are scaled, then turned, then
    // moved into place.
    put(rdram, gfx, 0xDA380003, translate);
    put(rdram, gfx, 0xDA380001, align);
    put(rdram, gfx, 0xDA380001, scale);
    put(rdram, gfx, 0x01004008, vertices);
    // Two triangles, corners 0, 1, 2 and 2, 1, 3, share the edge from 1 to 2; the command bytes
    // hold each index doubled.
    put(rdram, gfx, 0x05000204, 0);
    put(rdram, gfx, 0x05040206, 0);
    abi::ret(ctx, gfx);
}

}  // namespace game
