// The instance's own light set: seven directional lights of 16 bytes (the layout the display
// microcode reads), an ambient light, a limit and a count in use. The engine loads this set
// in place of the asset's lights once ModelResetLights has set flag 0x8000.
#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

void put(uint8_t* rdram, uint32_t a, uint32_t v) { recomp::mem_u8(rdram, a) = static_cast<uint8_t>(v); }

// Colour and its copy with zero pads, then four zero bytes: the ambient entry's layout.
void write_ambient(uint8_t* rdram, uint32_t i, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t l = i + mem::model_instance::ambient;
    for (uint32_t copy = 0; copy < 8; copy += 4) {
        put(rdram, l + copy, r);
        put(rdram, l + copy + 1, g);
        put(rdram, l + copy + 2, b);
        put(rdram, l + copy + 3, 0);
    }
    for (uint32_t k = 8; k < 12; k++) put(rdram, l + k, 0);
}

uint32_t magnitude(uint8_t* rdram, recomp_context* ctx, uint32_t r, uint32_t g, uint32_t b) {
    return abi::call(ColourMagnitudeSq, rdram, ctx, r, g, b);
}

}  // namespace

GAME_FUNC(ModelResetLights) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    recomp::mem_s32(rdram, i + mem::model_instance::light_limit) = 7;
    write_ambient(rdram, i, 255, 255, 255);
    recomp::mem_s32(rdram, i + mem::model_instance::lights_used) = 0;
    uint32_t& flags = mem_u32(rdram, i + mem::model_instance::flags);
    flags = (flags & ~0x80u) | 0x8000u;
}

GAME_FUNC(ModelSetLightCount) {
    const uint32_t i = abi::arg(rdram, ctx, 0), n = abi::arg(rdram, ctx, 1) & 0xFFu;
    if (n >= 8) crash_from(rdram, ctx, fn::ModelSetLightCount);
    recomp::mem_s32(rdram, i + mem::model_instance::light_limit) = static_cast<int32_t>(n);
}

GAME_FUNC(ModelSetLightColour) {
    write_ambient(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1) & 0xFFu, abi::arg(rdram, ctx, 2) & 0xFFu,
                  abi::arg(rdram, ctx, 3) & 0xFFu);
}

GAME_FUNC(ColourMagnitudeSq) {
    const uint32_t r = abi::arg(rdram, ctx, 0) & 0xFFu, g = abi::arg(rdram, ctx, 1) & 0xFFu, b = abi::arg(rdram, ctx, 2) & 0xFFu;
    abi::ret(ctx, r * r + g * g + b * b);
}

// A free entry while the count in use is below the limit; otherwise the dimmest entry from
// `first` up that is dimmer than the new light (the first of equal minima), or none: 0xFFFF.
GAME_FUNC(ModelAddLight) {
    const uint32_t i = abi::arg(rdram, ctx, 0);
    const float dx = arg_f(rdram, ctx, 2), dy = arg_f(rdram, ctx, 3), dz = arg_f(rdram, ctx, 4);
    const uint32_t r = abi::arg(rdram, ctx, 5) & 0xFFu, g = abi::arg(rdram, ctx, 6) & 0xFFu, b = abi::arg(rdram, ctx, 7) & 0xFFu;
    const int16_t first = static_cast<int16_t>(abi::arg(rdram, ctx, 9));
    const uint32_t used = mem_u32(rdram, i + mem::model_instance::lights_used), limit = mem_u32(rdram, i + mem::model_instance::light_limit);
    int32_t entry;
    if (used < limit) {
        entry = static_cast<int32_t>(used);
        mem_u32(rdram, i + mem::model_instance::lights_used) = used + 1;
    } else {
        uint32_t best = magnitude(rdram, ctx, r, g, b);
        bool chosen = false;
        entry = 0;
        const int16_t end = static_cast<int16_t>(mem_u32(rdram, i + mem::model_instance::light_limit));
        for (int16_t k = first; k < end; k++) {
            const uint32_t l = i + mem::model_instance::lights + 16u * static_cast<uint32_t>(static_cast<int32_t>(k));
            const uint32_t m = magnitude(rdram, ctx, recomp::mem_u8(rdram, l + 4), recomp::mem_u8(rdram, l + 5),
                                         recomp::mem_u8(rdram, l + 6));
            if (m < best) {
                best = m;
                entry = k;
                chosen = true;
            }
        }
        if (!chosen) {
            abi::ret(ctx, 0xFFFF);
            return;
        }
    }
    const uint32_t l = i + mem::model_instance::lights + 16u * static_cast<uint32_t>(entry);
    for (uint32_t k = 0; k < 4; k++) put(rdram, l + k, 0);
    put(rdram, l + 4, r);
    put(rdram, l + 5, g);
    put(rdram, l + 6, b);
    put(rdram, l + 7, 0);
    put(rdram, l + 8, to_unsigned(dx * ld(rdram, mem::light_dir_x), ld(rdram, mem::light_bound_x)));
    put(rdram, l + 9, to_unsigned(dy * ld(rdram, mem::light_dir_y), ld(rdram, mem::light_bound_y)));
    put(rdram, l + 10, to_unsigned(ld(rdram, mem::light_dir_z) * dz, ld(rdram, mem::light_bound_z)));
    put(rdram, l + 11, 0);
    abi::ret(ctx, static_cast<uint16_t>(entry));
}

}  // namespace game
