/*
 * Moves flags between packed bits and the flag table, where each node has a whole value byte.
 * Single bits are set and tested through mask tables the caller supplies. Saving and loading cover
 * just the plain flags at the front of the table, lowest bit first; computed flags are not saved,
 * so loading ends by working them out again.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "flags/flags.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace flags;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

uint32_t value_byte(uint8_t* rdram, uint32_t table, uint32_t index) {
    return mem_u32(rdram, table + mem::game_flag_table::nodes) + mem::flag_node::size * index + mem::flag_node::value;
}

}  // namespace

using abi::a0;
using abi::a1;
using abi::a2;
using abi::a3;

GAME_FUNC(BitArraySet) {
    const uint32_t bits = a0(ctx), index = a1(ctx), value = a2(ctx), set_masks = a3(ctx);
    const uint32_t clear_masks = abi::arg(rdram, ctx, 4);
    // Index 10 means byte 1 and mask entry 2.
    uint8_t& b = mem_u8(rdram, bits + index / 8);
    if (value != 0)
        b = static_cast<uint8_t>(b | mem_u8(rdram, set_masks + index % 8));
    else
        b = static_cast<uint8_t>(b & mem_u8(rdram, clear_masks + index % 8));
    abi::ret(ctx, b);
}

GAME_FUNC(BitArrayTest) {
    const uint32_t bits = a0(ctx), index = a1(ctx), masks = a2(ctx);
    if (bits == 0) crash_from(rdram, ctx, fn::BitArrayTest);
    abi::ret(ctx, (mem_u8(rdram, bits + index / 8) & mem_u8(rdram, masks + index % 8)) != 0 ? 1u : 0u);
}

GAME_FUNC(FlagTableSaveBits) {
    const uint32_t table = a0(ctx), bits = a1(ctx);
    const uint32_t plain = mem_u16(rdram, table + mem::game_flag_table::plain);
    // Clears whole 32-bit words, so unused bits at the end are 0: 33 flags give 64 >> 3 = 8 bytes,
    // 32 flags give 4.
    abi::call(memset, rdram, ctx, bits, 0, ((plain + 31) >> 3) & ~3u);
    for (uint32_t i = 0; i < plain; i++) {
        uint8_t& b = mem_u8(rdram, bits + i / 8);
        const uint8_t bit = static_cast<uint8_t>(1u << (i % 8));
        b = mem_u8(rdram, value_byte(rdram, table, i)) != 0 ? static_cast<uint8_t>(b | bit)
                                                              : static_cast<uint8_t>(b & ~bit);
    }
}

GAME_FUNC(FlagTableLoadBits) {
    const uint32_t table = a0(ctx), bits = a1(ctx);
    const uint32_t plain = mem_u16(rdram, table + mem::game_flag_table::plain);
    for (uint32_t i = 0; i < plain; i++) {
        if (bits == 0) crash_from(rdram, ctx, fn::BitArrayTest);
        mem_u8(rdram, value_byte(rdram, table, i)) = (mem_u8(rdram, bits + i / 8) >> (i % 8)) & 1u;
    }
    // The loop wrote the value bytes directly, without marking a change, so the update has to be
    // forced.
    flags::mark_and_update(rdram, ctx, table);
}

}  // namespace game
