/*
 * Packs values of chosen bit widths into a byte buffer and takes them out again, lowest bit first.
 * A small stream record holds the buffer's address and a position counted in bits, which
 * bit_stream_init sets to zero. Writing, reading and skipping all move that one position, so
 * fields must be read in the order and widths they were written.
 */
#include "memory/prelude.h"
#include "util/util.h"
#include "memory/records/save.h"

namespace game {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;

uint32_t read_bit(uint8_t* rdram, uint32_t base, uint32_t bit) {
    // Bit 10, for example, is bit 2 of byte 1.
    return (mem_u8(rdram, base + bit / 8) >> (bit & 7)) & 1u;
}

// v is not masked: callers pass 0 or 1.
void write_bit(uint8_t* rdram, uint32_t base, uint32_t bit, uint32_t v) {
    uint8_t& b = mem_u8(rdram, base + bit / 8);
    b = static_cast<uint8_t>((b & ~(1u << (bit & 7))) | (v << (bit & 7)));
}

uint32_t set_word_bit(uint32_t word, uint32_t index, uint32_t bit) {
    const uint32_t s = index & 31;
    return (word & ~(1u << s)) | (bit << s);
}

}  // namespace

void bit_stream_init(uint8_t* rdram, uint32_t stream, uint32_t base) {
    mem_u32(rdram, stream + mem::bit_stream::base) = base;
    mem_u32(rdram, stream + mem::bit_stream::position) = 0;
}

using abi::a0;
using abi::a1;
using abi::a2;

GAME_FUNC(BitStreamWrite) {
    const uint32_t cursor = a0(ctx), value = a1(ctx), n = a2(ctx);
    const uint32_t base = mem_u32(rdram, cursor + mem::bit_stream::base);
    uint32_t& position = mem_u32(rdram, cursor + mem::bit_stream::position);
    for (uint32_t i = 0; i < n; i++) {
        // The shift wraps at 32, so a width above 32 repeats the value from its bit 0.
        write_bit(rdram, base, position, (value >> (i & 31)) & 1u);
        position += 1;
    }
}

GAME_FUNC(BitStreamRead) {
    const uint32_t cursor = a0(ctx), n = a1(ctx);
    const uint32_t base = mem_u32(rdram, cursor + mem::bit_stream::base);
    uint32_t& position = mem_u32(rdram, cursor + mem::bit_stream::position);
    // Starting from zero leaves the bits above the field clear; a width of 0 returns 0.
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; i++) {
        result = set_word_bit(result, i, read_bit(rdram, base, position));
        position += 1;
    }
    abi::ret(ctx, result);
}

GAME_FUNC(BitStreamSkip) {
    uint32_t& position = mem_u32(rdram, a0(ctx) + mem::bit_stream::position);
    // The sum wraps at 32 bits, so a negative distance moves the position back.
    position += a1(ctx);
    abi::ret(ctx, position);
}

GAME_FUNC(func_80002804) { abi::ret(ctx, (a0(ctx) >> (a1(ctx) & 31)) & 1u); }
GAME_FUNC(func_80002810) { abi::ret(ctx, read_bit(rdram, a0(ctx), a1(ctx))); }
GAME_FUNC(func_8000282C) { write_bit(rdram, a0(ctx), a1(ctx), a2(ctx)); }

GAME_FUNC(SetWordBit) {
    uint32_t& word = mem_u32(rdram, a0(ctx));
    word = set_word_bit(word, a1(ctx), a2(ctx));
}

}  // namespace game
