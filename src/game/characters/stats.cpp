// A character's seven statistics: four arrays of bytes (trained, persistent current,
// effective base, effective current). Only the first two are saved; the effective arrays
// carry the lasting bonuses of equipment and effects on top. Every byte wraps at 8 bits; the
// reads clamp into 0..cap with the caps of the game data.
#include "characters/local.h"
#include "flags/flags.h"
#include "libs/memory/memory.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

uint32_t stat_index(recomp_context* ctx) { return abi::a1(ctx) & 0xFFu; }

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t j = 0; j < n; j++) mem_u8(rdram, to + j) = mem_u8(rdram, from + j);
}

// The trained and persistent values of the save, in the order and widths the stream keeps.
template <typename Step>
void each_saved_field(Step step) {
    for (uint32_t array : {mem::stats_record::trained, mem::stats_record::persistent})
        for (uint32_t j = 0; j < stat_count; j++) step(array + saved_stat_order[j], saved_stat_bits[j]);
}

void refresh_flags(uint8_t* rdram, recomp_context* ctx, uint32_t i) { abi::call(FlagsFromPartyEvent, rdram, ctx, i); }

}  // namespace

GAME_FUNC(InitStats) {
    const uint32_t s = abi::a0(ctx);
    const uint32_t row = character_row(rdram, ctx, abi::a1(ctx));
    copy_bytes(rdram, s + mem::stats_record::trained, row + mem::character_row::stats, level);
    mem_u8(rdram, s + mem::stats_record::trained + level) = mem_u8(rdram, row + mem::character_row::level);
    copy_bytes(rdram, s + mem::stats_record::persistent, s + mem::stats_record::trained, stat_count);
    copy_bytes(rdram, s + mem::stats_record::current, s + mem::stats_record::trained, stat_count);
    copy_bytes(rdram, s + mem::stats_record::base, s + mem::stats_record::trained, stat_count);
}

GAME_FUNC(SaveStats) {
    const uint32_t s = abi::a0(ctx), stream = abi::a1(ctx);
    each_saved_field([&](uint32_t at, uint32_t bits) {
        abi::call(BitStreamWrite, rdram, ctx, stream, mem_u8(rdram, s + at), bits);
    });
}

GAME_FUNC(LoadStats) {
    const uint32_t s = abi::a0(ctx), stream = abi::a1(ctx);
    each_saved_field([&](uint32_t at, uint32_t bits) {
        mem_u8(rdram, s + at) = static_cast<uint8_t>(abi::call(BitStreamRead, rdram, ctx, stream, bits));
    });
    copy_bytes(rdram, s + mem::stats_record::base, s + mem::stats_record::trained, stat_count);
    copy_bytes(rdram, s + mem::stats_record::current, s + mem::stats_record::persistent, stat_count);
}

GAME_FUNC(CopyStats) {
    const uint32_t d = abi::a0(ctx), src = abi::a1(ctx);
    for (uint32_t array : {mem::stats_record::trained, mem::stats_record::persistent, mem::stats_record::base, mem::stats_record::current})
        abi::call(memcpy, rdram, ctx, d + array, src + array, stat_count);
}

// The accepted amount never takes the trained value over its cap (a value already above the
// cap is brought down to it).
GAME_FUNC(RaiseStat) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    uint32_t n = abi::a2(ctx);
    const uint32_t t = mem_u8(rdram, s + mem::stats_record::trained + i), cap = mem_u32(rdram, mem::trained_caps + 4 * i);
    if (t + n > cap) n = cap - t;
    mem_u8(rdram, s + mem::stats_record::trained + i) = static_cast<uint8_t>(t + n);
    add_byte(rdram, s + mem::stats_record::base + i, n);
    add_delta(rdram, ctx, s, i, n);
}

GAME_FUNC(AddStatDelta) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    const uint32_t d = abi::a2(ctx);
    add_byte(rdram, s + mem::stats_record::persistent + i, d);
    add_byte(rdram, s + mem::stats_record::current + i, d);
    if (d != 0) refresh_flags(rdram, ctx, i);
}

GAME_FUNC(AddStatBonus) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    const uint32_t n = abi::a2(ctx);
    add_byte(rdram, s + mem::stats_record::current + i, n);
    add_byte(rdram, s + mem::stats_record::base + i, n);
    refresh_flags(rdram, ctx, i);
}

GAME_FUNC(RemoveStatBonus) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    const uint32_t n = 0u - abi::a2(ctx);
    add_byte(rdram, s + mem::stats_record::current + i, n);
    add_byte(rdram, s + mem::stats_record::base + i, n);
    refresh_flags(rdram, ctx, i);
}

GAME_FUNC(AddCurrentStatBonus) {
    add_byte(rdram, abi::a0(ctx) + mem::stats_record::current + stat_index(ctx), abi::a2(ctx));
}

GAME_FUNC(RemoveCurrentStatBonus) {
    add_byte(rdram, abi::a0(ctx) + mem::stats_record::current + stat_index(ctx), 0u - abi::a2(ctx));
}

// The reads clamp in place rather than through ClampToCapTable: the edition reads them for
// every combatant every frame.
GAME_FUNC(GetBaseStat) { abi::ret(ctx, static_cast<uint32_t>(base_value(rdram, abi::a0(ctx), stat_index(ctx)))); }

GAME_FUNC(GetStat) { abi::ret(ctx, static_cast<uint32_t>(current_value(rdram, abi::a0(ctx), stat_index(ctx)))); }

GAME_FUNC(GetRawStat) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    abi::ret(ctx, static_cast<uint32_t>(clamp_to_cap(rdram, i, mem_u8(rdram, s + mem::stats_record::trained + i), mem::trained_caps)));
}

GAME_FUNC(ClampToCapTable) {
    abi::ret(ctx, static_cast<uint32_t>(
                      clamp_to_cap(rdram, stat_index(ctx), static_cast<int32_t>(abi::a2(ctx)), abi::a3(ctx))));
}

GAME_FUNC(GetStatRaiseCost) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    const uint32_t next = mem_u8(rdram, s + mem::stats_record::trained + i) + 1u;
    abi::ret(ctx, mem_u32(rdram, mem::raise_prices + 4 * i) * next * next);
}

GAME_FUNC(IsStatAtCap) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    abi::ret(ctx, mem_u32(rdram, mem::trained_caps + 4 * i) <= mem_u8(rdram, s + mem::stats_record::trained + i) ? 1 : 0);
}

GAME_FUNC(GetStatModifier) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    abi::ret(ctx, static_cast<uint32_t>(mem_s8(rdram, s + mem::stats_record::current + i) - mem_u8(rdram, s + mem::stats_record::trained + i)));
}

GAME_FUNC(IsStatReduced) {
    const uint32_t s = abi::a0(ctx), i = stat_index(ctx);
    abi::ret(ctx, mem_u8(rdram, s + mem::stats_record::trained + i) > mem_s8(rdram, s + mem::stats_record::persistent + i) ? 1 : 0);
}

}  // namespace game
