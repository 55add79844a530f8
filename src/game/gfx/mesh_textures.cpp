// Mesh textures: the animation of a texture's texels (stepping every few calls, into the
// buffer that is not shown, then swapping), its texture commands, and a mesh's vertex segment
// with its display-list calls.
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "memory/memory.h"
#include "memory/records/gfx.h"
#include "memory/records/models.h"

namespace game {

namespace {

using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u8;

void put(uint8_t* rdram, uint32_t& gfx, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, gfx) = w0;
    mem_u32(rdram, gfx + 4) = w1;
    gfx += 8;
}

// The timing byte: low nibble the calls between steps, high nibble the calls counted (or,
// with a low nibble of 0, the step taken at every call). Gives the step, or -1 for none.
int32_t next_step(uint8_t* rdram, uint32_t data) {
    const uint8_t t = mem_u8(rdram, data + mem::texture_data::timing);
    const uint8_t low = t & 0x0F, high = t >> 4;
    if (low == 0 && high != 0) return high;
    if (high == low) {
        mem_u8(rdram, data + mem::texture_data::timing) = low;
        return low;
    }
    mem_u8(rdram, data + mem::texture_data::timing) = static_cast<uint8_t>(t + 0x10);
    return -1;
}

}  // namespace

GAME_FUNC(PrepareMeshTextures) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t record = abi::a1(ctx);
    const uint32_t data = mem_u32(rdram, record + mem::texture_item::data);
    if (mem_u16(rdram, data + mem::texture_data::flags) & mem::texture_data::flag_animates) {
        const int32_t step = next_step(rdram, data);
        if (step >= 0) {
            abi::call(mem_s16(rdram, data + mem::texture_data::format) < 2 ? ScrollTexture16 : func_800939F4, rdram, ctx, record,
                      static_cast<uint32_t>(step));
            abi::call(func_80093C84, rdram, ctx, record);
        }
    }
    const uint32_t prebuilt = mem_u32(rdram, data + mem::texture_data::prebuilt);
    if (prebuilt != 0)
        put(rdram, gfx, 0xDE000000u, gfx::physical(prebuilt));
    else
        gfx = abi::call(BuildTextureUpload, rdram, ctx, gfx, record);
    mem_u32(rdram, mem::mesh_texture_current) = record;
    abi::ret(ctx, gfx);
}

// Rows of 32-bit entries rotated by the step within their power-of-two length; odd rows keep
// the word swap texture memory expects and read their source at the rotated index XOR 2.
GAME_FUNC(func_800939F4) {
    const uint32_t record = abi::a0(ctx), step = abi::a1(ctx);
    const uint32_t data = mem_u32(rdram, record + mem::texture_item::data);
    const uint32_t a = mem_u32(rdram, record + mem::texture_item::buffer_a), b = mem_u32(rdram, record + mem::texture_item::buffer_b);
    const bool shown_is_a = mem_u32(rdram, data + mem::texture_data::shown) == a;
    const uint32_t src = shown_is_a ? a : b, dst = shown_is_a ? b : a;
    const uint32_t length = mem_u8(rdram, data + mem::texture_data::width), rows = mem_u8(rdram, data + mem::texture_data::height);
    for (uint32_t y = 0; y < rows; y++)
        for (uint32_t x = 0; x < length; x++) {
            const uint32_t rotated = (x - step) & (length - 1);
            const uint32_t from = (y & 1) ? rotated ^ 2 : rotated;
            mem_u32(rdram, dst + 4 * (y * length + x)) = mem_u32(rdram, src + 4 * (y * length + from));
        }
}

GAME_FUNC(func_80093C84) {
    const uint32_t record = abi::a0(ctx);
    const uint32_t data = mem_u32(rdram, record + mem::texture_item::data);
    const uint32_t a = mem_u32(rdram, record + mem::texture_item::buffer_a);
    mem_u32(rdram, data + mem::texture_data::shown) = mem_u32(rdram, data + mem::texture_data::shown) == a ? mem_u32(rdram, record + mem::texture_item::buffer_b) : a;
}

GAME_FUNC(func_80093730) { mem_u32(rdram, mem::mesh_texture_current) = 0; }

// Segment 10 = the mesh's vertices (with several vertex sets, the index-th of them), then a
// call of each of its display lists.
GAME_FUNC(func_800946E0) {
    uint32_t gfx = abi::a0(ctx);
    const uint32_t mesh = abi::a1(ctx), index = abi::a2(ctx);
    namespace info = mem::model_part_info;
    const uint32_t data = mem_u32(rdram, mesh + mem::model_part::info);
    uint32_t vertices = mem_u32(rdram, data + info::vertices);
    if (mem_u32(rdram, data + info::copies) != 0) vertices = mem_u32(rdram, vertices + 4 * index);
    put(rdram, gfx, 0xDB060028u, gfx::physical(vertices));
    const uint32_t lists = mem_u32(rdram, data + info::lists);
    for (uint32_t i = 0; i < mem_u32(rdram, data + info::material_count); i++) put(rdram, gfx, 0xDE000000u, gfx::physical(mem_u32(rdram, lists + 4 * i)));
    abi::ret(ctx, gfx);
}

}  // namespace game
