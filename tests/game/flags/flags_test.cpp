/*
 * Checks a table of numbered flags kept in emulated memory, where plain flags are stored and
 * computed flags are derived from other flags. Each table comes from the fixture's build, which
 * writes it with relative offsets and has FlagTableInit prepare it. Writing a plain flag with a
 * new value marks the table as changed, and the next read of a computed flag recalculates and
 * clears that mark. Raw reads skip the recalculation, so the tests use them to see what is really
 * stored. Saving, loading, bit arrays and key search are checked on small hand-built inputs.
 */
#include "flags/flags.h"
#include "kit.h"
#include "memory/memory.h"

namespace {

namespace f = game::flags;

// One computed flag as a test writes it. The kind selects how the inputs are judged and op the
// comparison within that kind; constant is the pattern or count compared against, and inputs holds
// flag numbers, with 0xFFFF for a position to skip.
struct Node {
    uint8_t kind, op;
    uint16_t constant;
    std::vector<uint16_t> inputs;
};

class FlagsTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        // The game code reads its masks from memory, so they are planted before any table is
        // built: entry p has only bit p set, while entry n of the count masks has the lowest n
        // bits set, from 0 for n = 0 to 0xFFFF for n = 16.
        for (uint32_t p = 0; p < 16; p++) kit::w16(game::mem::position_masks + 2 * p, static_cast<uint16_t>(1u << p));
        for (uint32_t n = 0; n <= 16; n++) kit::w16(game::mem::count_masks + 2 * n, static_cast<uint16_t>((1u << n) - 1));
    }
    // Lays out a table as the cartridge has it (offsets relative to the table) and runs
    // FlagTableInit on it.
    uint32_t build(uint16_t plain, const std::vector<Node>& computed, uint32_t extra_plain_nodes = 0) {
        const uint32_t total = plain + static_cast<uint32_t>(computed.size()) + extra_plain_nodes;
        std::vector<uint16_t> inputs;
        // A 0x14-byte header, 8 bytes per node, then room for 64 two-byte inputs and 64 spare
        // bytes. The inputs of the computed nodes share that one list, so a test with many more of
        // them needs a larger block.
        const uint32_t table = kit::alloc(0x14 + 8 * total + 2 * 64 + 64);
        const uint32_t nodes = table + 0x14, input_list = nodes + 8 * total;
        kit::w16(table + game::mem::game_flag_table::total, static_cast<uint16_t>(total));
        // Extra nodes count as plain too, so the first computed flag has the number plain +
        // extra_plain_nodes.
        kit::w16(table + game::mem::game_flag_table::plain, static_cast<uint16_t>(plain + extra_plain_nodes));
        kit::w32(table + game::mem::game_flag_table::nodes, nodes - table);
        kit::w32(table + game::mem::game_flag_table::inputs, input_list - table);
        for (uint32_t i = 0; i < plain + extra_plain_nodes; i++) kit::w8(nodes + 8 * i + game::mem::flag_node::kind, game::mem::flag_node::kind_plain);
        for (std::size_t k = 0; k < computed.size(); k++) {
            const Node& n = computed[k];
            const uint32_t at = nodes + 8 * (plain + extra_plain_nodes + static_cast<uint32_t>(k));
            kit::w16(at + game::mem::flag_node::constant, n.constant);
            // Index of the node's first entry in the shared list, taken before its own inputs are
            // appended. Nodes with 2, 2 and 3 inputs therefore start at 0, 2 and 4.
            kit::w16(at + game::mem::flag_node::first_input, static_cast<uint16_t>(inputs.size()));
            kit::w8(at + game::mem::flag_node::kind, n.kind);
            kit::w8(at + game::mem::flag_node::op, n.op);
            kit::w8(at + game::mem::flag_node::inputs, static_cast<uint8_t>(n.inputs.size()));
            for (uint16_t in : n.inputs) inputs.push_back(in);
        }
        for (std::size_t i = 0; i < inputs.size(); i++) kit::w16(input_list + 2 * static_cast<uint32_t>(i), inputs[i]);
        kit::call(game::FlagTableInit, table);
        // Init must have turned both offsets into absolute addresses.
        EXPECT_EQ(kit::r32(table + game::mem::game_flag_table::nodes), nodes);
        EXPECT_EQ(kit::r32(table + game::mem::game_flag_table::inputs), input_list);
        return table;
    }
    // Goes through the normal read, which brings computed flags up to date first; raw below
    // returns the stored byte as it is.
    static uint32_t get(uint32_t table, uint32_t i) { return kit::call(game::FlagTableGet, table, i).u32(); }
    static void set(uint32_t table, uint32_t i, uint32_t v) { kit::call(game::FlagTableSet, table, i, v); }
    static uint32_t raw(uint32_t table, uint32_t i) { return kit::call(game::FlagTableGetRaw, table, i).u32(); }
    static uint16_t changed(uint32_t table) { return kit::r16(table + game::mem::game_flag_table::changed); }
};

TEST_F(FlagsTest, ComputedFlagsFollowThePlainOnes) {
    // Plain flags 0..3; computed from 4 on.
    const std::vector<Node> computed = {
        {0, 0, 0, {0, 1}},            // 4: all
        {0, 1, 0, {0, 1}},            // 5: any
        {0, 2, 0, {0, 1, 2}},         // 6: exactly one
        {0, 3, 0, {0, 1}},            // 7: none
        {0, 4, 0b101, {0, 1, 2}},     // 8: pattern 0 and 2 only
        {1, 5, 0b011, {0, 1}},        // 9: pattern equals
        {2, 6, 1, {0, 1, 2, 3}},      // 10: count > 1
        {2, 7, 2, {0, 1, 2, 3}},      // 11: count < 2
        {2, 8, 2, {0, 1, 2, 3}},      // 12: count != 2
        {0, 0, 0, {14}},              // 13: follows 14, which comes later in the pass
        {0, 1, 0, {3}},               // 14: any of 3
        {0, 4, 0b100, {0, 0xFFFF, 1}},  // 15: a skipped entry still takes its position
        {0, 9, 0, {0}},               // 16: an operation outside the kind's rows: 0
        {2, 0, 0, {0}},               // 17: likewise
    };
    // With four plain flags, computed[k] is flag 4 + k, which the input lists rely on when they
    // name 13 or 14.
    const uint32_t table = build(4, computed);
    // Runs through the 16 combinations of the plain flags on one table, so each round also has to
    // replace the results of the round before.
    for (uint32_t bits = 0; bits < 16; bits++) {
        for (uint32_t i = 0; i < 4; i++) set(table, i, (bits >> i) & 1);
        const bool a = bits & 1, b = bits & 2, c = bits & 4, d = bits & 8;
        const int count = a + b + c + d;
        // Worked for bits = 5 (flags 0 and 2 on): 5 and 8 hold, 6 fails because two of its three
        // inputs are on, and the count of 2 makes 10 true but 11 and 12 false. Flag 15 needs only
        // its third position on, that is flag 1 without flag 0.
        const uint32_t expected[] = {a && b,
                                     a || b,
                                     (a + b + c) == 1,
                                     !a && !b,
                                     a && !b && c,
                                     a && b,
                                     count > 1,
                                     count < 2,
                                     count != 2,
                                     d,
                                     d,
                                     b && !a,
                                     0,
                                     0};
        // Flag 13 reads 14, which has a higher number, so a single ascending walk would leave 13
        // stale when flag 3 changes at bits = 8.
        for (uint32_t k = 0; k < computed.size(); k++)
            EXPECT_EQ(get(table, 4 + k), expected[k]) << "flags " << bits << " node " << 4 + k;
        EXPECT_EQ(changed(table), 0u);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(get(table, i), (bits >> i) & 1);
    }
}

TEST_F(FlagsTest, ReadsUpdateOnlyWhenSomethingChanged) {
    // Flag 2 is computed and simply follows plain flag 0.
    const uint32_t table = build(2, {{0, 1, 0, {0}}});
    EXPECT_EQ(get(table, 2), 0u);
    set(table, 0, 1);
    EXPECT_EQ(changed(table), 1u);
    EXPECT_EQ(raw(table, 2), 0u);  // the stored byte lags until a read of a computed flag
    EXPECT_EQ(get(table, 0), 1u);  // a plain read does not update
    EXPECT_EQ(changed(table), 1u);
    // This read finds the mark, recalculates and clears it.
    EXPECT_EQ(get(table, 2), 1u);
    EXPECT_EQ(changed(table), 0u);
    // Setting a value it already has marks nothing: a planted stale byte stays as it is.
    kit::w8(kit::call(game::FlagTableNode, table, 2).u32() + game::mem::flag_node::value, 0);
    set(table, 0, 1);
    EXPECT_EQ(changed(table), 0u);
    // Flag 0 is on, so a recalculation would give 1; the 0 proves that the read trusted the stored
    // byte.
    EXPECT_EQ(get(table, 2), 0u);
    // Forces the recalculation although no flag changed, which repairs the planted byte.
    kit::call(game::FlagTableMarkAndUpdate, table);
    EXPECT_EQ(raw(table, 2), 1u);
}

// Global because the double is a plain function that cannot reach the fixture; the test empties it
// before use.
std::vector<uint32_t> g_reported;
GAME_FUNC(Report) { g_reported.push_back(kit::arg_u32(ctx, 0)); }

TEST_F(FlagsTest, HighFlagsSetTheMarkerAndReportTheirNumber) {
    doubles_.at(game::fn::SetLatestHighFlag, Report);
    g_reported.clear();
    // Flags 0 to 5600 are all plain, so 5600 and the marker 3617 both have nodes.
    const uint32_t table = build(0, {}, 5601);
    set(table, 5600, 1);
    EXPECT_EQ(raw(table, 3617), 1u);
    // 5600 is reported as 44, which is 5600 - 5556; flag 5555, one below that base, leaves the
    // marker alone further down.
    EXPECT_EQ(g_reported, std::vector<uint32_t>{44});
    // The marker is cleared by hand so that the following checks would notice it being set again.
    kit::w8(kit::call(game::FlagTableNode, table, 3617).u32() + game::mem::flag_node::value, 0);
    set(table, 5600, 0);
    EXPECT_EQ(raw(table, 3617), 0u);
    // Switching a high flag off adds no second report.
    EXPECT_EQ(g_reported.size(), 1u);
    set(table, 5555, 1);
    EXPECT_EQ(raw(table, 3617), 0u);
}

TEST_F(FlagsTest, SavingWritesWholeWordsOfPlainFlags) {
    struct Case {
        uint16_t plain;
        uint32_t bytes;
    };
    // The size is the plain count rounded up to 32-bit words: 33 flags need two words, 8 bytes,
    // and 0 flags write nothing.
    for (const Case c : {Case{32, 4}, Case{33, 8}, Case{1, 4}, Case{64, 8}, Case{0, 0}}) {
        // The computed flag sits directly after the plain ones and follows flag 0. With one plain
        // flag, byte 0 must still be 0x01, without a bit for computed flag 1.
        const uint32_t table = build(c.plain, {{0, 0, 0, {0}}});
        for (uint32_t i = 0; i < c.plain; i += 3) set(table, i, 1);
        const uint32_t bits = kit::alloc(16);
        // The filler shows both a write past the last word and a byte inside it that was left
        // unwritten.
        for (uint32_t i = 0; i < 16; i++) kit::w8(bits + i, 0xCC);
        kit::call(game::FlagTableSaveBits, table, bits);
        for (uint32_t i = 0; i < 16; i++) {
            if (i >= c.bytes) {
                EXPECT_EQ(kit::r8(bits + i), 0xCC) << c.plain << " byte " << i;
                continue;
            }
            uint8_t expected = 0;
            for (uint32_t b = 0; b < 8; b++) {
                // Flag n is bit n % 8 of byte n / 8, lowest bit first. With every third flag set,
                // 32 plain flags give 0x49 in byte 0 and 0x92 in byte 1.
                const uint32_t flag = 8 * i + b;
                if (flag < c.plain && flag % 3 == 0) expected |= static_cast<uint8_t>(1u << b);
            }
            EXPECT_EQ(kit::r8(bits + i), expected) << c.plain << " byte " << i;
        }
    }
}

TEST_F(FlagsTest, LoadingReplacesPlainFlagsAndRecomputes) {
    // Flag 10 is on when exactly two of flags 0 and 9 are on.
    const uint32_t table = build(10, {{2, 5, 2, {0, 9}}});
    const uint32_t bits = kit::alloc(4);
    kit::w8(bits, 0x01);
    kit::w8(bits + 1, 0x02);  // flags 0 and 9
    kit::call(game::FlagTableLoadBits, table, bits);
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(raw(table, i), (i == 0 || i == 9) ? 1u : 0u) << i;
    // Read raw, so the load itself must have recalculated flag 10.
    EXPECT_EQ(raw(table, 10), 1u);
    EXPECT_EQ(changed(table), 0u);
    // A null source stops at a fixed address instead of loading; BitArrayTest stops at the same
    // one.
    EXPECT_EQ(kit::crashed([&] { kit::call(game::FlagTableLoadBits, table, 0u); }), 0x800CB480u);
}

TEST_F(FlagsTest, ComputedNodeOfAPlainKindStops) {
    const uint32_t table = build(2, {{0, 0, 0, {0}}});
    // Changed after build, so the table is first prepared with a valid node.
    kit::w8(kit::call(game::FlagTableNode, table, 2).u32() + game::mem::flag_node::kind, 4);
    set(table, 0, 1);
    EXPECT_EQ(kit::crashed([&] { get(table, 1); }), std::nullopt);  // plain reads do not update
    EXPECT_EQ(kit::crashed([&] { kit::call(game::FlagTableUpdate, table); }), 0x800CB034u);
}

TEST_F(FlagsTest, BitArraysAndBitCount) {
    const uint32_t set_masks = kit::alloc(8), clear_masks = kit::alloc(8), bits = kit::alloc(4);
    for (uint32_t b = 0; b < 8; b++) {
        kit::w8(set_masks + b, static_cast<uint8_t>(1u << b));
        kit::w8(clear_masks + b, static_cast<uint8_t>(~(1u << b)));
    }
    // Flag 11 is byte 1, bit 3, hence 0x08; the call returns the byte's new value.
    EXPECT_EQ(kit::call(game::BitArraySet, bits, 11, 1, set_masks, clear_masks).u32(), 0x08u);
    EXPECT_EQ(kit::r8(bits + 1), 0x08);
    EXPECT_EQ(kit::call(game::BitArrayTest, bits, 11, set_masks).u32(), 1u);
    EXPECT_EQ(kit::call(game::BitArrayTest, bits, 10, set_masks).u32(), 0u);
    EXPECT_EQ(kit::call(game::BitArraySet, bits, 11, 0, set_masks, clear_masks).u32(), 0u);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::BitArrayTest, 0u, 3, set_masks); }), 0x800CB480u);
    // Only the low 16 bits count: 0x1FFFF gives 16, not 17.
    for (uint32_t v : {0u, 1u, 0xFFFFu, 0x1FFFFu, 0x8001u})
        EXPECT_EQ(kit::call(game::CountBits16, v).u32(), static_cast<uint32_t>(__builtin_popcount(v & 0xFFFF)));
}

TEST_F(FlagsTest, KeySearch) {
    const uint32_t table = build(5, {});
    const uint32_t keys = kit::alloc(20);
    // Keys ascend, and the five pairs match the table's five flags. A search for key 9 returns the
    // value 102.
    const uint16_t pairs[5][2] = {{100, 2}, {101, 5}, {102, 9}, {103, 40}, {104, 41}};  // {value, key}
    for (uint32_t i = 0; i < 5; i++) kit::w16(keys + 4 * i, pairs[i][0]), kit::w16(keys + 4 * i + 2, pairs[i][1]);
    EXPECT_EQ(kit::call(game::FlagTableFindKey, table, 9).u32(), 0xFFFFu);  // no key table yet
    kit::w32(table + game::mem::game_flag_table::keys, keys);
    for (const auto& p : pairs) EXPECT_EQ(kit::call(game::FlagTableFindKey, table, p[1]).u32(), p[0]);
    // Misses below the first key, between keys and above the last one all return 0xFFFF.
    for (uint32_t missing : {0u, 3u, 10u, 42u, 0xFFFFu})
        EXPECT_EQ(kit::call(game::FlagTableFindKey, table, missing).u32(), 0xFFFFu) << missing;
}

}  // namespace
