/*
 * Derives two mixing bytes from A and B and stirs them into a 16-byte key in place, so the key
 * must hold its starting bytes before TextKeySetup runs.
 */
#include "memory/prelude.h"
#include "text/text.h"

namespace game {
namespace {

uint8_t first_byte(uint32_t a, uint32_t b) {
    return static_cast<uint8_t>(((a & 0xFFu) + ((b & 0xFFFFu) >> 8)) & 0xFFu) ^ text::first_mask;
}
uint8_t second_byte(uint32_t a, uint32_t b) {
    return static_cast<uint8_t>((b - a) & 0xFFu) ^ text::second_mask;
}

}  // namespace

using abi::a0;
using abi::a1;
using abi::a2;

GAME_FUNC(TextKeyFirstByte) { abi::ret(ctx, first_byte(a0(ctx), a1(ctx))); }
GAME_FUNC(TextKeySecondByte) { abi::ret(ctx, second_byte(a0(ctx), a1(ctx))); }

GAME_FUNC(TextKeySetup) {
    const uint32_t key = a0(ctx);
    // With A 0x10 and B 0x0203, k1 is 0x12 ^ 0x5A = 0x48 and k2 is 0xF3 ^ 0xA5 = 0x56.
    const uint8_t k1 = first_byte(a1(ctx), a2(ctx)), k2 = second_byte(a1(ctx), a2(ctx));
    for (uint32_t i = 0; i < text::key_size; i++) {
        uint8_t& w = recomp::mem_u8(rdram, key + i);
        if ((i & 1) == 0)
            w = static_cast<uint8_t>((w + k1) & 0xFF) ^ k2;
        else
            w = static_cast<uint8_t>((w - k2) & 0xFF) ^ k1;
    }
}

}  // namespace game
