#include "memory/prelude.h"
#include "text/text.h"

namespace game {
namespace {

// Both streams change the key as they go with the stored (scrambled) byte, so each is the
// exact inverse of the other. The position is a full-width counter: the key index stays in
// 0..15 for every length the u16 argument can give.
// The key is worked on in a host copy and written back at the end (every text of a table is
// unscrambled on its own, so the per-byte path is kept short).
void decode(uint8_t* rdram, uint32_t buffer, uint32_t key, uint32_t length) {
    uint8_t kc[text::key_size];
    for (uint32_t i = 0; i < text::key_size; i++) kc[i] = recomp::mem_u8(rdram, key + i);
    auto k = [&](uint32_t i) -> uint8_t& { return kc[i & 15u]; };
    for (uint32_t i = 0; i < length; i++) {
        uint8_t& b = recomp::mem_u8(rdram, buffer + i);
        const uint8_t c = b;
        const uint8_t x = c ^ k(i + 2);
        const uint8_t y = static_cast<uint8_t>(x + k(i + 1));
        b = static_cast<uint8_t>(y - k(i));
        k(i + 1) ^= c;
        k(i + 2) ^= static_cast<uint8_t>(i);
    }
    for (uint32_t i = 0; i < text::key_size; i++) recomp::mem_u8(rdram, key + i) = kc[i];
}

void encode(uint8_t* rdram, uint32_t buffer, uint32_t key, uint32_t length) {
    auto k = [&](uint32_t i) -> uint8_t& { return recomp::mem_u8(rdram, key + (i & 15u)); };
    for (uint32_t i = 0; i < length; i++) {
        uint8_t& b = recomp::mem_u8(rdram, buffer + i);
        const uint8_t t = static_cast<uint8_t>(b + k(i) - k(i + 1));
        const uint8_t c = t ^ k(i + 2);
        b = c;
        k(i + 1) ^= c;
        k(i + 2) ^= static_cast<uint8_t>(i);
    }
}

}  // namespace

GAME_FUNC(TextStreamDecode) { decode(rdram, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx) & 0xFFFFu); }
GAME_FUNC(func_800CB774) { encode(rdram, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx) & 0xFFFFu); }

}  // namespace game
