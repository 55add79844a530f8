// The map object chart: adding with direction codes, a full chart dropping groups, then the
// kind-9 entries, then everything; ageing; the queries and their fair-play hooks; and random
// adds, ageing and queries keeping the free list and the slots consistent.
#include <random>

#include "events/events.h"
#include "fuzz.h"
#include "events/hooks.h"
#include "kit.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace ev = game::events;

// The arguments that name one chart entry, in the order the chart functions take them. x and y are
// the cell before the direction code moves it, so the same Key serves for adding and for asking,
// though the entry may store another cell.
struct Key {
    uint16_t object;
    uint8_t map, x, y, code, kind;
};

class ChartTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        // Hooks outlive a test, so they are cleared before and after each one; otherwise a probe
        // left set would answer the next test's queries.
        game::hooks::reset();
        // The guard bytes go in before ResetChart runs, so a reset that writes outside the count
        // and the free list is caught by fault() as well as a later add or removal.
        for (uint32_t a = kGuardLow; a < game::mem::chart_count; a++) kit::w8(a, 0xA5);
        for (uint32_t a = game::mem::chart_free + ev::chart_limit; a < kGuardHigh; a++) kit::w8(a, 0xA5);
        kit::call(game::ResetChart);
    }
    void TearDown() override {
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }
    // Gives the address of the entry filled. The lifetime counts calls of AgeChartEntries; the
    // default of 10 lasts through nine of them.
    static uint32_t add(Key k, uint8_t lifetime = 10) {
        return kit::call(game::ChartObjectAt, k.object, k.map, k.x, k.y, k.code, k.kind, lifetime).u32();
    }
    // Gives the matching entry's address, or 0 when there is none, while has() gives 1 or 0 for
    // the same six arguments.
    static uint32_t find(Key k) { return kit::call(game::FindChartEntry, k.object, k.map, k.x, k.y, k.code, k.kind).u32(); }
    static uint32_t has(Key k) { return kit::call(game::ChartHasEntry, k.object, k.map, k.x, k.y, k.code, k.kind).u32(); }
    static uint32_t count() { return kit::r8(game::mem::chart_count); }
    static uint32_t full() { return kit::r16(game::mem::chart_full); }
    static uint32_t slot(uint32_t i) { return game::mem::chart_slots + game::mem::chart_entry::size * i; }
    // The kinds of the entries in use.
    static std::multiset<uint8_t> kinds() {
        std::multiset<uint8_t> out;
        for (uint32_t i = 0; i < ev::chart_limit; i++)
            if (kit::r8(slot(i) + game::mem::chart_entry::in_use)) out.insert(kit::r8(slot(i) + game::mem::chart_entry::kind));
        return out;
    }
    // Fills the chart with 19 entries of the kinds given in turn.
    static void fill(std::initializer_list<uint8_t> kind_cycle) {
        const std::vector<uint8_t> cycle(kind_cycle);
        // The entries share one cell and differ in object, so no two have the same key. Code 0x11
        // leaves the cell where it is. 19 is as many as the chart keeps here: the next add has to
        // drop some first.
        for (uint16_t i = 0; i < 19; i++) add({i, 1, 10, 10, 0x11, cycle[i % cycle.size()]});
    }
    // What is wrong with the free list and the slots (nothing when consistent).
    static std::string fault() {
        // The free list is read from position count upwards: the positions from there to the limit
        // must name each free slot once, and those below count are not looked at. With 3 entries
        // in use, positions 3 and up hold the free slots' numbers.
        const uint32_t n = count();
        if (n > ev::chart_limit) return "count " + std::to_string(n);
        std::vector<bool> listed(ev::chart_limit, false);
        for (uint32_t k = n; k < ev::chart_limit; k++) {
            const uint32_t s = kit::r8(game::mem::chart_free + k);
            if (s >= ev::chart_limit || listed[s]) return "free list repeats or leaves its range at " + std::to_string(k);
            listed[s] = true;
        }
        uint32_t used = 0;
        for (uint32_t s = 0; s < ev::chart_limit; s++) {
            const bool in_use = kit::r8(slot(s) + game::mem::chart_entry::in_use) != 0;
            used += in_use;
            // Each slot must be either in use or listed as free. Equal values mean both, a slot
            // the next adds could overwrite, or neither, a slot lost to the chart.
            if (in_use == listed[s]) return "slot " + std::to_string(s) + (in_use ? " in use and free" : " neither in use nor free");
            // A removal must zero the slot as well as list it, so the first 12 bytes of a free
            // slot are compared with zeros.
            if (!in_use && kit::read_bytes(slot(s), 12) != std::vector<uint8_t>(12, 0)) return "free slot not cleared";
        }
        if (used != n) return "count does not match the slots in use";
        for (uint32_t a = kGuardLow; a < game::mem::chart_count; a++)
            if (kit::r8(a) != 0xA5) return "guard below";
        for (uint32_t a = game::mem::chart_free + ev::chart_limit; a < kGuardHigh; a++)
            if (kit::r8(a) != 0xA5) return "guard above";
        // An empty string means consistent; the tests compare with "" so that a failure prints the
        // reason.
        return {};
    }
    static constexpr uint32_t kGuardLow = game::mem::chart_count - 16, kGuardHigh = game::mem::chart_free + ev::chart_limit + 16;
};

TEST_F(ChartTest, AnAddFillsTheSlotOnTopOfTheFreeList) {
    const uint32_t e = add({0x1234, 7, 20, 30, 0x11, 1}, 10);
    EXPECT_EQ(e, slot(0));
    EXPECT_EQ(kit::r16(e + game::mem::chart_entry::object), 0x1234);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::in_use), 1);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::lifetime), 10);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::map), 7);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::x), 20);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::y), 30);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::kind), 1);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(find({0x1234, 7, 20, 30, 0x11, 1}), e);
    EXPECT_EQ(has({0x1234, 7, 20, 30, 0x11, 1}), 1u);
    // Each of these keys differs from the stored one in a single field: object, map, x, y, then
    // kind. A query that left one of them out of its comparison would find the entry.
    for (Key other : {Key{0x1235, 7, 20, 30, 0x11, 1}, Key{0x1234, 8, 20, 30, 0x11, 1}, Key{0x1234, 7, 21, 30, 0x11, 1},
                      Key{0x1234, 7, 20, 31, 0x11, 1}, Key{0x1234, 7, 20, 30, 0x11, 5}})
        EXPECT_EQ(find(other), 0u);
    // A slot freed goes back on top: the next add takes it.
    add({2, 7, 20, 30, 0x11, 1});
    // The entry with object 2 lies in the same cell with the same kind and must stay. The second
    // removal finds nothing and gives 0, so the slot is not put on the free list twice.
    EXPECT_EQ(kit::call(game::RemoveChartEntry, 0x1234, 7, 20, 30, 0x11, 1).u32(), 1u);
    EXPECT_EQ(kit::call(game::RemoveChartEntry, 0x1234, 7, 20, 30, 0x11, 1).u32(), 0u);
    EXPECT_EQ(add({3, 7, 20, 30, 0x11, 1}), slot(0));
    EXPECT_EQ(fault(), "");
}

TEST_F(ChartTest, DirectionCodesMoveTheCellAlikeAtStoreAndQuery) {
    // The high digit of the code less one is added to x, the low digit less one to y. 0x21 gives 2
    // - 1 = 1 and 1 - 1 = 0; 0x03 gives -1 and 2, so cell (100, 50) is stored as (99, 52).
    const struct {
        uint8_t code;
        int dx, dy;
    } cases[] = {{0x11, 0, 0}, {0x00, -1, -1}, {0x22, 1, 1}, {0x21, 1, 0}, {0x03, -1, 2}, {0x10, 0, -1}, {0x12, 0, 1}};
    uint16_t object = 1;
    for (const auto& c : cases) {
        const uint32_t e = add({object, 2, 100, 50, c.code, 1});
        EXPECT_EQ(kit::r8(e + game::mem::chart_entry::x), 100 + c.dx) << int(c.code);
        EXPECT_EQ(kit::r8(e + game::mem::chart_entry::y), 50 + c.dy) << int(c.code);
        EXPECT_EQ(find({object, 2, 100, 50, c.code, 1}), e) << int(c.code);
        // The moved cell asked for in place is the same entry.
        EXPECT_EQ(find({object, 2, static_cast<uint8_t>(100 + c.dx), static_cast<uint8_t>(50 + c.dy), 0x11, 1}), e);
        object++;
    }
    // The cell wraps as a byte.
    const uint32_t e = add({99, 2, 0, 255, 0x03, 1});
    // x is 0 - 1, which is 255 as a byte; y is 255 + 2 = 257, which is 1.
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::x), 255);
    EXPECT_EQ(kit::r8(e + game::mem::chart_entry::y), 1);
}

TEST_F(ChartTest, AFullChartDropsGroupsThenKindNineThenEverything) {
    // Groups are the entries of kind 5. In the first case the 19 entries are five each of kinds 1,
    // 5 and 9 and four of kind 2; dropping the groups leaves 14, and the new entry makes 15. Kind
    // 9 stays there because the first step already made room. In the second case ten of kind 1
    // remain and the new one makes 11.
    const struct {
        const char* what;
        std::initializer_list<uint8_t> kinds;
        std::multiset<uint8_t> after;  // the kinds left, the new entry's (kind 1) among them
    } cases[] = {
        {"groups among them", {1, 5, 9, 2}, {1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 2, 2, 2, 2, 1}},
        {"kind 9 but no groups", {1, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"neither", {1, 2, 3}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::call(game::ResetChart);
        fill(c.kinds);
        ASSERT_EQ(count(), 19u);
        const uint32_t e = add({500, 9, 1, 1, 0x11, 1});
        EXPECT_EQ(kinds(), c.after);
        EXPECT_EQ(find({500, 9, 1, 1, 0x11, 1}), e);
        EXPECT_EQ(full(), 0u);
        EXPECT_EQ(fault(), "");
    }
}

TEST_F(ChartTest, TheTwentiethEntryOfAChartWithoutGroupsOrKindNineIsItsOnlyOne) {
    fill({1, 2});
    const uint32_t e = add({700, 3, 4, 5, 0x11, 6});
    EXPECT_EQ(count(), 1u);
    // Slot 0 was in use until the drop, so the add must take its slot from the free list after
    // emptying the chart, not before.
    EXPECT_EQ(e, slot(0));
    EXPECT_EQ(kit::r16(e + game::mem::chart_entry::object), 700);
    EXPECT_EQ(kinds(), std::multiset<uint8_t>{6});
    EXPECT_EQ(fault(), "");
}

// An ageing takes one from the lifetime and ends the entry when the result, read as a signed byte,
// is zero or less. 129 is -127 and becomes -128, so it ends at once. 128 is -128 and wraps to 127,
// so it lives through 127 ageings and ends at the 128th.
TEST_F(ChartTest, AgeingEndsLifetimesThatFallToZeroReadSigned) {
    const struct {
        uint8_t lifetime;
        int survives;  // agings it lives through
    } cases[] = {{1, 0}, {0, 0}, {129, 0}, {255, 0}, {2, 1}, {128, 127}, {10, 9}};
    for (const auto& c : cases) {
        kit::call(game::ResetChart);
        add({1, 1, 1, 1, 0x11, 1}, c.lifetime);
        int lived = 0;
        // The bound of 300 is above what a byte can count down, so an entry that never ends fails
        // the comparison instead of hanging the test.
        while (count() != 0 && lived < 300) {
            kit::call(game::AgeChartEntries);
            if (count() != 0) lived++;
        }
        EXPECT_EQ(lived, c.survives) << int(c.lifetime);
        EXPECT_EQ(fault(), "");
    }
}

TEST_F(ChartTest, RemovingAKindTakesEveryEntryOfIt) {
    // This gives 13 entries of kind 5 and six of kind 1, with neighbours of kind 5 such as slots 2
    // and 3, which a walk that skips a slot after removing one would miss.
    fill({5, 1, 5});
    kit::call(game::RemoveChartKind, 5);
    EXPECT_EQ(kinds(), (std::multiset<uint8_t>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(fault(), "");
}

// Hook probes: the add's sees every argument (the lifetime on the stack) before the add; the
// queries' answers replace the chart's.
struct Seen {
    std::vector<uint32_t> add;
    uint32_t container_answer = 0, group_answer = 0;
};
// Kept outside the test so that the hooks, which capture nothing, can reach it; the test clears it
// before setting them.
Seen g_seen;

TEST_F(ChartTest, HookAnswersAreReturned) {
    g_seen = {};
    game::hooks::set(game::hooks::events::morva_fair_chart, [](uint8_t* rdram, recomp_context* ctx) {
        for (int i = 0; i < 7; i++) g_seen.add.push_back(kit::arg_u32(ctx, i));
        // The count is noted last: 0 shows that the hook ran before the entry was stored.
        g_seen.add.push_back(recomp::mem_u8(rdram, game::mem::chart_count));
    });
    // A query hook that returns 0 lets the chart answer. One that returns 1 has put its own answer
    // in v0, and the query returns that.
    game::hooks::set(game::hooks::events::morva_fair_container_still_empty, [](uint8_t*, recomp_context* ctx) -> uint32_t {
        if (g_seen.container_answer == 0) return 0;
        recomp::set_gpr32(ctx, reg::v0, g_seen.container_answer);
        return 1;
    });
    game::hooks::set(game::hooks::events::morva_fair_group_in_chart, [](uint8_t*, recomp_context* ctx) -> uint32_t {
        if (g_seen.group_answer == 0) return 0;
        recomp::set_gpr32(ctx, reg::v0, 1);
        return 1;
    });
    add({0x0F0F, 3, 4, 5, 0x22, 1}, 10);
    // The hook gets the cell as the caller gave it, (4, 5) with code 0x22, not the moved cell (5,
    // 6).
    EXPECT_EQ(g_seen.add, (std::vector<uint32_t>{0x0F0F, 3, 4, 5, 0x22, 1, 10, 0}));
    // Hooks that do not answer leave the chart to answer.
    EXPECT_EQ(find({0x0F0F, 3, 4, 5, 0x22, 1}), slot(0));
    EXPECT_EQ(has({0x0F0F, 3, 9, 9, 0x11, 5}), 0u);
    g_seen.container_answer = 0x80F814C0;
    g_seen.group_answer = 1;
    // The chart holds no entry of object 1, so both answers can come only from the hooks.
    EXPECT_EQ(find({1, 1, 1, 1, 0x11, 1}), 0x80F814C0u);
    EXPECT_EQ(has({1, 1, 1, 1, 0x11, 5}), 1u);
    // The removal has no hook.
    EXPECT_EQ(kit::call(game::RemoveChartEntry, 1, 1, 1, 1, 0x11, 1).u32(), 0u);
}

// Rounds of forty random adds with agings and queries between them: the free list and the
// slots stay consistent, the guard bytes around the chart stay, and every add is found at once.
TEST_F(ChartTest, RandomAddsAgeingAndQueriesKeepTheChartConsistent) {
    kit::Fuzz fuzz(8112, 400);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // About three rounds in four go on from the chart the round before left, so adds also meet
        // partly filled charts.
        if (fuzz.rng() % 4 == 0) kit::call(game::ResetChart);
        for (int n = 0; n < 40; n++) {
            const uint8_t kinds_used[] = {1, 5, 9, 2, 73, 82};
            const Key k{static_cast<uint16_t>(fuzz.rng() % 8), static_cast<uint8_t>(fuzz.rng() % 3),
                        static_cast<uint8_t>(fuzz.rng()), static_cast<uint8_t>(fuzz.rng()),
                        static_cast<uint8_t>(fuzz.rng()), kinds_used[fuzz.rng() % 6]};
            // Random lifetimes include 0 and those from 129 up, which the next ageing ends, so
            // slots are freed in mixed order.
            const uint32_t e = add(k, static_cast<uint8_t>(fuzz.rng()));
            ASSERT_EQ(fault(), "");
            // Keys may repeat, so the query need only find some entry, not this very one. It comes
            // before the ageing and the removals, which may take the entry away.
            ASSERT_NE(find(k), 0u);
            ASSERT_EQ(kit::r8(e + game::mem::chart_entry::kind), k.kind);
            if (fuzz.rng() % 5 == 0) kit::call(game::AgeChartEntries);
            if (fuzz.rng() % 7 == 0) kit::call(game::RemoveChartKind, kinds_used[fuzz.rng() % 6]);
            if (fuzz.rng() % 7 == 0) kit::call(game::RemoveChartEntry, k.object, k.map, k.x, k.y, k.code, k.kind);
            ASSERT_EQ(fault(), "");
            ASSERT_LE(full(), 3u);
        }
    }
}

}  // namespace
