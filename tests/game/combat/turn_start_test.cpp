// A turn's start: the movement allowance from statistic 2, the slot entries and the cap; an
// enemy holding the combatant in reach (who counts, the reach limit, the stance it ends); the
// stance and focus limits with the focus message; the entity that never moves; the cells
// left to move; the speed class over both kinds of round.
#include "turn_fixture.h"

namespace combattest {
namespace {

using Entries = std::vector<std::pair<uint32_t, uint8_t>>;

// Most tests here run the turn step on a combatant and read the allowance it stores; the reach,
// moves-left and speed tests also call those functions directly. Statistic 2 is often set to 99,
// so an unrestricted combatant gets the cap of 13, and any limit shows up as 1 or 0.
class TurnStartTest : public TurnTest {
protected:
    // The combatant of slot 0 at (5, 5), alone, with statistic 2 = `speed`.
    uint32_t alone(uint8_t speed) {
        const uint32_t c = combatant(0, 5.0f, 5.0f);
        stat(c, 2, speed);
        return c;
    }
    // The allowance is read back from the combatant's byte at 0x21, so the tests check what the
    // step stored, not what it returned.
    uint32_t step(uint32_t c) {
        kit::call(game::CombatantTurnStep, c);
        return kit::r8(c + 0x21);
    }
};

TEST_F(TurnStartTest, AllowanceFromStatisticAndSlotEntries) {
    struct Case {
        const char* what;
        uint8_t speed;
        Entries entries;
        uint32_t allowance;
    };
    // Fourteen null entries push the slowing one to the fifteenth place. A walk that stopped after
    // fourteen would leave statistic 9 its plain allowance of 4 instead of 4 - 3 = 1.
    Entries fifteenth(14, {0xFFFF, 0});
    fifteenth.push_back({56, 3});
    // Kind 56 slows and kind 30 hastens, applied in list order to the count of thresholds passed.
    // The cap comes after the entries: 99 slowed by 3 gives 14 - 3 = 11, where capping first would
    // give 10. Slowing stops at 1, so order matters from 4: hastened by 2 and slowed by 6 ends at
    // 1, while slowed first it drops to 1 and rises to 3. Hastening by 254 wraps: 4 + 254 = 258,
    // kept as 2.
    const Case cases[] = {
        {"above all 14 thresholds: 14, capped", 99, {}, 13},
        {"equal to a threshold does not pass it", 8, {}, 3},
        {"between thresholds", 9, {}, 4},
        {"none passed", 2, {}, 0},
        {"slowed by less than the allowance", 99, {{56, 3}}, 11},
        {"slowed by the allowance leaves 1", 9, {{56, 4}}, 1},
        {"slowed by more leaves 1", 9, {{56, 200}}, 1},
        {"hastened", 9, {{30, 5}}, 9},
        {"hastened past the cap", 9, {{30, 20}}, 13},
        {"hastened on eight bits", 9, {{30, 254}}, 2},
        {"in order: hastened then slowed", 9, {{30, 2}, {56, 6}}, 1},
        {"in order: slowed then hastened", 9, {{56, 6}, {30, 2}}, 3},
        {"null words and other kinds pass by", 9, {{0xFFFF, 0}, {12, 3}, {57, 3}, {56, 1}}, 3},
        {"the fifteenth entry counts", 9, fifteenth, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        kit::w8(record_ + 0x01, 0);
        const uint32_t c = alone(k.speed);
        if (!k.entries.empty()) slot_entries(c, k.entries);
        // Flag 0x80 is set beforehand, as if the combatant had been held before, so the step has
        // something to clear when no enemy is near.
        kit::w16(c + 0x2C, 0x0082);
        EXPECT_EQ(step(c), k.allowance);
        EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u) << "flag 0x80 cleared, nothing else";
    }
}

// Who holds the combatant in reach: the combatant's actor has half-extents 1.0 and 0.5 (reach
// 1.0), the other's 0.25 and 0.75 (0.75); with the slack the limit is 2.25 cells apart.
TEST_F(TurnStartTest, EnemyInReachHoldsToOneCell) {
    struct Case {
        const char* what;
        float other_x;
        uint16_t other_flags;
        bool other_dead, other_actor, own_actor;
        bool held;
    };
    // Flags 0x0012 combine 0x10, an enemy, with 0x02, in the fight; dropping either bit gives the
    // friend and the one out of the fight. The limit is inclusive: 7.25 - 5 is exactly 1.0 + 0.75
    // plus a slack of 0.5 and holds, while 7.5 - 5 = 2.5 does not.
    const Case cases[] = {
        {"an enemy at the limit", 7.25f, 0x0012, false, true, true, true},
        {"an enemy within it", 6.0f, 0x0012, false, true, true, true},
        {"an enemy past it", 7.5f, 0x0012, false, true, true, false},
        {"a dead enemy", 6.0f, 0x0012, true, true, true, false},
        {"an enemy out of the fight", 6.0f, 0x0010, false, true, true, false},
        {"a friend", 6.0f, 0x0002, false, true, true, false},
        {"an enemy without an actor", 6.0f, 0x0012, false, false, true, false},
        {"a combatant without an actor", 6.0f, 0x0012, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        kit::w8(record_ + 0x01, 0);
        make_grid(20, 20);
        const uint32_t c = combatant(0, 5.0f, 5.0f, 0x0002, k.own_actor);
        stat(c, 2, 99);
        if (k.own_actor) {
            // The larger extent sits in the first field here and in the second for the other
            // fighter, so a reach taken from one fixed field would miss the limit of 2.25.
            kit::wf32(actor_of(c) + 0x34, 1.0f);
            kit::wf32(actor_of(c) + 0x38, 0.5f);
        }
        // The stored cell (1, 1) is well out of reach, while the actor is placed near the
        // combatant below. Being held therefore proves that the position was taken from the actor
        // before the distance was measured.
        const uint32_t o = combatant(3, 1.0f, 1.0f, k.other_flags, k.other_actor);
        if (k.other_actor) {
            const uint32_t a = actor_of(o);
            kit::wf32(a + 0x34, 0.25f);
            kit::wf32(a + 0x38, 0.75f);
            kit::wf32(a + 0x68, k.other_x);
            kit::wf32(a + 0x70, 5.0f);
        }
        if (k.other_dead) fall(o);
        set_cell(1, 1, 0x80);

        EXPECT_EQ(step(c), k.held ? 1u : 13u);
        EXPECT_EQ(kit::r16(c + 0x2C) & 0x0080, k.held ? 0x0080u : 0u);
        // The focus is asked about just when no enemy holds the combatant; being held settles the
        // allowance first.
        EXPECT_EQ(rec().calls_of("UpdateFocusEntry").empty(), k.held);
        EXPECT_EQ(kit::call(game::NoEnemyInReach, c).u32(), k.held ? 0u : 1u);
        // The move to the actor's position is expected even for the enemy past the limit, because
        // settling comes before the distance test. There x = 7.5 rounds to column 8, and 7.25 to
        // column 7.
        if (k.own_actor && k.other_actor && !k.other_dead && (k.other_flags & 0x12) == 0x12) {
            EXPECT_EQ(kit::rf32(o), k.other_x) << "the other's cell moved to its actor";
            EXPECT_EQ(cell(static_cast<uint32_t>(std::lround(k.other_x)), 5), 0x80u);
            EXPECT_EQ(cell(1, 1), 0u) << "its old footprint is cleared";
        }
    }
}

// Each pair's test settles the other fighter first, then the combatant: an enemy whose figure
// walked off the cell it shared with the combatant takes that cell's mark with it, and the
// combatant, standing still, marks its cell again in the same test, before the next enemy.
TEST_F(TurnStartTest, AnEnemyLeavingASharedCellLeavesTheCombatantMarked) {
    const uint32_t c = combatant(0, 5.0f, 5.0f);
    const uint32_t o = combatant(3, 5.0f, 5.0f, 0x0012);
    // A second enemy makes the walk go on after the first pair, so the combatant's mark has to
    // survive a further test too.
    combatant(5, 15.0f, 15.0f, 0x0012);  // the next enemy, far off
    // Only the figure's x changes, so the enemy's cell should end at (9, 5) while the grid still
    // holds a single mark for both fighters at (5, 5).
    kit::wf32(actor_of(o) + 0x68, 9.0f);
    set_cell(5, 5, 0x80);
    set_cell(15, 15, 0x80);
    EXPECT_EQ(kit::call(game::NoEnemyInReach, c).u32(), 1u);
    EXPECT_EQ(kit::rf32(o), 9.0f) << "the enemy's cell moved to its figure";
    EXPECT_EQ(cell(9, 5), 0x80u);
    EXPECT_EQ(cell(5, 5), 0x80u) << "the combatant's cell marked again";
    EXPECT_EQ(kit::call(game::CombatantsInReach, c, o).u32(), 0u);
    EXPECT_EQ(cell(5, 5), 0x80u);
}

// The flags go from 0x0006 to 0x0082: the stance bit 0x04 is dropped and the held bit 0x80 set.
// Ending the stance also has to zero the record's byte at 0x13, preset to 9 so that the change is
// visible, and release slot 2 of the actor.
TEST_F(TurnStartTest, HeldStanceHolderLosesTheStance) {
    const uint32_t c = combatant(0, 5.0f, 5.0f, 0x0006);
    stat(c, 2, 99);
    kit::w8(record_ + 0x13, 9);
    combatant(1, 6.0f, 5.0f, 0x0012);
    EXPECT_EQ(step(c), 1u);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0082u);
    EXPECT_EQ(kit::r8(record_ + 0x13), 0u);
    EXPECT_EQ(args_of("ActorReleaseSlot"), (std::vector<std::vector<uint32_t>>{{actor_of(c), 2}}));
}

TEST_F(TurnStartTest, StanceAndFocusWithoutAnEnemy) {
    struct Case {
        const char* what;
        uint16_t flags;
        uint32_t focus;
        bool current;
        uint8_t focus_slot;
        uint32_t allowance;
        bool message, focus_asked;
    };
    // The message needs all three conditions: focused, current, and a focus slot other than the
    // combatant's own slot 0. The one-cell limit needs only the focus. The stance case is focused
    // as well, so its allowance of 1 cannot tell which limit applied; the missing focus query
    // does.
    const Case cases[] = {
        {"free", 0x0002, 0, true, 255, 13, false, true},
        {"in the stance: one cell, focus not asked", 0x0006, 1, true, 2, 1, false, false},
        {"focused, current, off the focus slot", 0x0002, 1, true, 2, 1, true, true},
        {"focused, current, on the focus slot", 0x0002, 1, true, 0, 1, false, true},
        {"focused, not current", 0x0002, 1, false, 2, 1, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        shown_.clear();
        kit::w8(record_ + 0x01, 0);
        const uint32_t c = alone(99);
        kit::w16(c + 0x2C, k.flags);
        focus_ = k.focus;
        kit::w8(turn::kFocusSlot, k.focus_slot);
        // When the combatant is not current, the record points at some other address, so the
        // comparison with the combatant fails.
        kit::w32(record_ + 0x2C, k.current ? c : 0x80400000u);
        EXPECT_EQ(step(c), k.allowance);
        EXPECT_EQ(kit::r16(c + 0x2C), k.flags) << "the stance stays without an enemy";
        EXPECT_EQ(rec().calls_of("UpdateFocusEntry").size(), k.focus_asked ? 1u : 0u);
        if (k.message) {
            EXPECT_EQ(shown_, (std::vector<std::string>{text_word(32) + " n0"}));
            EXPECT_EQ(kit::read_string(record_ + 0x50C4, 256), text_word(32) + " n0") << "the pending line";
        } else {
            EXPECT_TRUE(shown_.empty());
        }
    }
}

// The two ids differ only in bit 0x100, so a test on the low byte alone would wrongly stop the
// second entity, which must get the full 13.
TEST_F(TurnStartTest, TheImmobileEntityNeverMoves) {
    for (uint16_t id : {static_cast<uint16_t>(0x200 | turn::kImmobile), static_cast<uint16_t>(0x300 | turn::kImmobile)}) {
        kit::w8(record_ + 0x01, 0);
        const uint32_t c = combatant(0, 5.0f, 5.0f, 0x0002, true, id);
        stat(c, 2, 99);
        EXPECT_EQ(step(c), id == (0x200 | turn::kImmobile) ? 0u : 13u) << std::hex << id;
    }
}

// The result stops at 0 instead of going negative, as for (3, 9), six cells away. For (5.4, 5.4)
// the straight line between the unrounded points is about 3.39 and would leave 1, so the expected
// 2 rules out that measure.
TEST_F(TurnStartTest, MovesLeftAgainstTheTurnStartCell) {
    struct Case {
        float x, y;
        uint32_t left;
    };
    // From (3, 3) with an allowance of 4: the grid distance rounds down.
    for (const Case& k : {Case{3, 3, 4}, Case{5, 3, 2}, Case{5.4f, 5.4f, 2}, Case{7, 3, 0}, Case{3, 9, 0},
                          Case{6, 7, 0}, Case{2.6f, 3.4f, 4}}) {
        SCOPED_TRACE(::testing::Message() << k.x << ", " << k.y);
        // A bare block is enough: the function needs just the current cell at 0, the turn's start
        // cell at 0x08 and the allowance at 0x21.
        const uint32_t c = kit::alloc(140);
        kit::wf32(c + 0x08, 3.0f);
        kit::wf32(c + 0x0C, 3.0f);
        kit::wf32(c, k.x);
        kit::wf32(c + 4, k.y);
        kit::w8(c + 0x21, 4);
        EXPECT_EQ(kit::call(game::CombatantMovesLeft, c).u32(), k.left);
    }
}

TEST_F(TurnStartTest, SpeedClassByStatisticAndRound) {
    struct Case {
        uint8_t base;
        uint32_t usual, alternate;
    };
    // In the usual round the class rises at 1, 25 and 35; in the alternate round at 1, 18 and 30.
    // The values on either side of each step pin the boundaries.
    const Case cases[] = {{0, 0, 0},   {1, 1, 1},   {17, 1, 1},  {18, 1, 2},  {24, 1, 2},
                          {25, 2, 2},  {29, 2, 2},  {30, 2, 3},  {34, 2, 3},  {35, 3, 3}, {99, 3, 3}};
    const uint32_t c = combatant(0, 1.0f, 1.0f);
    for (const Case& k : cases) {
        stat(c, 2, k.base);
        // The value 0x100 has a zero low byte, so it selects the alternate round only if more than
        // that byte is tested.
        for (uint32_t alternate : {0u, 1u, 0x100u}) {
            kit::w32(record_ + 0x34, alternate);
            EXPECT_EQ(kit::call(game::CombatantSpeedClass, c).u32(), alternate != 0 ? k.alternate : k.usual)
                << "statistic " << int(k.base) << ", alternate word " << alternate;
        }
    }
}

}  // namespace
}  // namespace combattest
