// The material state a mesh is drawn with, and the small draw-state helpers.
#include "memory/prelude.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "memory/memory.h"
#include "memory/records/gfx.h"

namespace game {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;

}  // namespace

namespace gfx {

// Display lists need physical addresses: 0x80123456 becomes 0x00123456. An address below the RDRAM
// base, such as 0, or from 0xC0000000 up is returned as it is.
uint32_t physical(uint32_t address) {
    return (address >= recomp::rdram_base_address && address < 0xC0000000u) ? (address & 0x1FFFFFFFu) : address;
}

}  // namespace gfx

GAME_FUNC(EmitMaterialState) {
    uint32_t gfx = abi::a0(ctx);
    if (gfx == 0) crash_from(rdram, ctx, fn::EmitMaterialState);
    const uint32_t material = mem_u32(rdram, mem::emit_material);
    const uint32_t item = mem_u32(rdram, mem::emit_texture);
    // No current material draws with no material flags (nothing is read at address 0).
    const uint32_t f = material != 0 ? mem_u32(rdram, material) : 0;
    // Each material bit is mapped to bits of g, and 0x8 works in reverse by leaving 0x20000 out.
    // With f = 0 the result is 0x20005, with f = 0x204 it is 0x20404.
    uint32_t g = (f & 0x200) ? 0x4u : 0x5u;
    if (f & 0x4) g |= 0x400;
    if (f & 0x10) g |= 0x200000;
    if (!(f & 0x8)) g |= 0x20000;
    if (item == 0) {
        append_command(rdram, gfx, 0xFCFFFE03, 0xFF0E79FF);
    } else {
        const uint32_t h = mem_u32(rdram, item + mem::texture_item::data);
        const int32_t last = recomp::mem_s8(rdram, h + mem::texture_data::levels);
        // Without bit 0x1 the scale is fixed, and a detail texture counts one level less: last = 3
        // gives 2, so the word is 0xD7001002. With it the scale follows the texture's size, 32x32
        // giving 0x08000800.
        if (!(f & 0x1)) {
            const int32_t detail = (recomp::mem_u16(rdram, h + mem::texture_data::flags) & mem::texture_data::flag_detail) ? 1 : 0;
            append_command(rdram, gfx, 0xD7000002u | (static_cast<uint32_t>(last - detail) & 7) << 11,
                           0x8000u << 16 | 0x8000u);
        } else {
            append_command(rdram, gfx, 0xD7000002u | (static_cast<uint32_t>(last) & 7) << 11,
                static_cast<uint32_t>(mem_u8(rdram, h + mem::texture_data::width)) << 22 |
                    static_cast<uint32_t>(mem_u8(rdram, h + mem::texture_data::height)) << 6);
            g |= 0x40000;
            if (f & 0x2) g |= 0x80000;
        }
        append_command(rdram, gfx, 0xE3001201, (f & 0x80) ? 0u : 0x2000u);
        append_command(rdram, gfx, 0xFC127E03, 0xFF0FF3FF);
        gfx = abi::call(LoadTexture, rdram, ctx, gfx, item, material);
    }
    append_command(rdram, gfx, 0xD9000000, 0);
    // g is emitted only now because the texture branch can still add 0x40000 and 0x80000.
    append_command(rdram, gfx, 0xD9FFFFFF, g);
    append_command(rdram, gfx, 0xE3000A01, 0x100000);
    // Keeps a copy of the 24 words starting at emit_instance as the state last emitted.
    for (uint32_t i = 0; i < 96; i += 4) mem_u32(rdram, mem::gfx_emitted_state + i) = mem_u32(rdram, mem::emit_instance + i);
    abi::ret(ctx, gfx);
}

GAME_FUNC(func_8009373C) { mem_u32(rdram, mem::material_word) = abi::a0(ctx); }

GAME_FUNC(func_800972D0) { abi::ret64(ctx, 0); }

}  // namespace game
