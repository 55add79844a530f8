/*
 * Keeps the flag network consistent. Plain nodes come first in the table and are written from
 * outside; the computed nodes after them are derived by gathering their inputs into a pattern or a
 * count and testing that against the node's operation. Writing a new value just raises the table's
 * changed mark, and the work is put off until a computed flag is read through FlagTableGet or an
 * update is asked for. The update then repeats over the computed nodes until a pass changes
 * nothing.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "flags/flags.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace flags;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

uint32_t node_address(uint8_t* rdram, uint32_t table, uint32_t index) {
    return mem_u32(rdram, table + mem::game_flag_table::nodes) + mem::flag_node::size * index;
}

// Kind 2 counts the inputs that are on; kinds 0 and 1 build a pattern with one mask per input
// position. With inputs 0 and 2 on, the count is 2 and the pattern joins masks 0 and 2. Higher
// kinds give 0.
uint32_t gather(uint8_t* rdram, uint32_t table, uint32_t node) {
    const uint8_t kind = mem_u8(rdram, node + mem::flag_node::kind);
    if (kind > 2) return 0;
    const uint32_t inputs = mem_u32(rdram, table + mem::game_flag_table::inputs) + 2u * mem_u16(rdram, node + mem::flag_node::first_input);
    const uint32_t count = mem_u8(rdram, node + mem::flag_node::inputs);
    uint16_t m = 0;
    for (uint32_t p = 0; p < count; p++) {
        const uint16_t input = mem_u16(rdram, inputs + 2 * p);
        // An empty input slot is skipped but keeps its position, so the masks of later inputs do
        // not shift.
        if (input == 0xFFFF) continue;
        if (mem_u8(rdram, node_address(rdram, table, input) + mem::flag_node::value) == 0) continue;
        if (kind == 2)
            m = static_cast<uint16_t>(m + 1);
        else
            m = static_cast<uint16_t>(m | mem_u16(rdram, mem::position_masks + 2 * p));
    }
    return m;
}

uint32_t count_bits16(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v & 0xFFFFu)); }

void set(uint8_t* rdram, recomp_context* ctx, uint32_t table, uint32_t index, uint32_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    const uint32_t node = node_address(rdram, table, index);
    // An unchanged value must not raise the mark, or the loop in update would never end.
    if (v == mem_u8(rdram, node + mem::flag_node::value)) return;
    mem_u8(rdram, node + mem::flag_node::value) = static_cast<uint8_t>(v);
    mem_u16(rdram, table + mem::game_flag_table::changed) = 1;
    // Reported when the flag turns on, not when it turns off; index 5560 is reported as 4. The
    // marker's byte is written directly, and the mark raised above already makes computed flags
    // take it into account.
    if (index >= reported_first && v != 0) {
        mem_u8(rdram, node_address(rdram, table, reported_marker) + mem::flag_node::value) = 1;
        abi::call(recomp::get_function(fn::SetLatestHighFlag), rdram, ctx, (index - reported_first) & 0xFFFFu);
    }
}

// Kind 0 tests the pattern cut to the node's input count; kinds 1 and 2 compare the whole number
// with the constant. An operation that does not belong to the kind gives 0, while an unknown kind
// crashes.
uint32_t evaluate(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t m) {
    const uint8_t kind = mem_u8(rdram, node + mem::flag_node::kind);
    const uint8_t op = mem_u8(rdram, node + mem::flag_node::op);
    const uint32_t c = mem_u16(rdram, node + mem::flag_node::constant);
    if (kind == 0) {
        const uint32_t all = mem_u16(rdram, mem::count_masks + 2u * mem_u8(rdram, node + mem::flag_node::inputs));
        const uint32_t masked = m & all;
        switch (op) {
            case 0: return masked == all;
            case 1: return masked != 0;
            case 2: return count_bits16(masked) == 1;
            case 3: return masked == 0;
            case 4: return masked == c;
            default: return 0;
        }
    }
    if (kind == 1 || kind == 2) {
        switch (op) {
            case 5: return m == c;
            case 6: return m > c;
            case 7: return m < c;
            case 8: return m != c;
            default: return 0;
        }
    }
    crash_from(rdram, ctx, fn::FlagTableUpdate);
}

void update(uint8_t* rdram, recomp_context* ctx, uint32_t table) {
    while (mem_u16(rdram, table + mem::game_flag_table::changed) != 0) {
        // Cleared before the pass so that set can raise it again. If a computed node reads a later
        // one, it sees the new value in the next pass. Nodes that depend on each other in a ring
        // must settle, or this does not end.
        mem_u16(rdram, table + mem::game_flag_table::changed) = 0;
        const uint32_t total = mem_u16(rdram, table + mem::game_flag_table::total);
        for (uint32_t i = mem_u16(rdram, table + mem::game_flag_table::plain); i < total; i++) {
            const uint32_t node = node_address(rdram, table, i);
            set(rdram, ctx, table, i, evaluate(rdram, ctx, node, gather(rdram, table, node)));
        }
    }
}

}  // namespace

namespace flags {
void mark_and_update(uint8_t* rdram, recomp_context* ctx, uint32_t table) {
    mem_u16(rdram, table + mem::game_flag_table::changed) = 1;
    update(rdram, ctx, table);
}
}  // namespace flags

using abi::a0;
using abi::a1;
using abi::a2;

GAME_FUNC(FlagTableFindKey) {
    const uint32_t table = a0(ctx);
    const uint16_t key = static_cast<uint16_t>(a1(ctx));
    const uint32_t keys = mem_u32(rdram, table + mem::game_flag_table::keys);
    abi::ret(ctx, 0xFFFF);
    if (keys == 0 || key == 0xFFFF) return;
    // Binary search over 4-byte pairs, value first and key second, which must be sorted by rising
    // key. An empty table starts with hi at -1 and keeps the 0xFFFF result.
    int32_t lo = 0, hi = static_cast<int32_t>(mem_u16(rdram, table + mem::game_flag_table::total)) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint32_t pair = keys + 4u * static_cast<uint32_t>(mid);
        const uint16_t k = mem_u16(rdram, pair + 2);
        if (key < k) {
            hi = mid - 1;
        } else if (key > k) {
            lo = mid + 1;
        } else {
            abi::ret(ctx, mem_u16(rdram, pair));
            return;
        }
    }
}

GAME_FUNC(FlagTableInit) {
    const uint32_t table = a0(ctx);
    // Turns offsets from the table's start into addresses, so this must run once per loaded table;
    // a second call would add the base again.
    mem_u32(rdram, table + mem::game_flag_table::nodes) += table;
    mem_u32(rdram, table + mem::game_flag_table::inputs) += table;
    flags::mark_and_update(rdram, ctx, table);
}

GAME_FUNC(FlagNodeGatherInputs) { abi::ret(ctx, gather(rdram, a0(ctx), a1(ctx))); }
GAME_FUNC(CountBits16) { abi::ret(ctx, count_bits16(a0(ctx))); }
GAME_FUNC(FlagTableUpdate) { update(rdram, ctx, a0(ctx)); }
GAME_FUNC(FlagTableMarkAndUpdate) { flags::mark_and_update(rdram, ctx, a0(ctx)); }
GAME_FUNC(FlagTableSet) { set(rdram, ctx, a0(ctx), a1(ctx), a2(ctx)); }

GAME_FUNC(FlagTableGet) {
    const uint32_t table = a0(ctx), index = a1(ctx);
    const uint32_t node = node_address(rdram, table, index);
    // Plain flags are current as stored, so they skip the update even when the table is marked.
    if (mem_u8(rdram, node + mem::flag_node::kind) != mem::flag_node::kind_plain &&
        mem_u16(rdram, table + mem::game_flag_table::changed) != 0)
        update(rdram, ctx, table);
    abi::ret(ctx, mem_u8(rdram, node + mem::flag_node::value));
}

// Does not update first, so a computed flag may read as it was before the latest change.
GAME_FUNC(FlagTableGetRaw) { abi::ret(ctx, mem_u8(rdram, node_address(rdram, a0(ctx), a1(ctx)) + mem::flag_node::value)); }
GAME_FUNC(FlagTableNode) { abi::ret(ctx, node_address(rdram, a0(ctx), a1(ctx))); }

}  // namespace game
