// An AI combatant's turn: the weapon a decision asks for, closing in and stepping toward an
// exit, the planned path (the cut near the focus, the segment test, the trimmed walk, the
// movement circle), the turn step and flight.
#include <gtest/gtest.h>

#include "ai_turn_fixture.h"

namespace combattest {
namespace {

using WeaponTest = AiTurnTest;

// An item: its range byte and kind byte (kind 1 passes the item-row check; range 0 always does).
uint32_t item(uint8_t range, uint8_t kind) {
    const uint32_t w = kit::alloc(44);
    // Range 0 makes a hand weapon and any other range a missile weapon, as the sword (0) and the
    // bow (9) in the cases below.
    kit::w8(w + 0x27, range);
    kit::w8(w + 0x24, kind);
    return w;
}

TEST_F(WeaponTest, WishedWeaponAndSwaps) {
    enum Held { none, sword, bow, dagger };  // dagger: a thrown weapon (ranged, passes the row check)
    struct Case {
        const char* name;
        uint8_t wish;
        Held held, spare;
        uint8_t mode;
        bool swapped;
    };
    // The mode follows the wish even when no fitting weapon is at hand: missile wanted with two
    // swords still gives mode 2. A swap needs both a held weapon that contradicts the wish and a
    // spare that suits it, and empty hands never swap.
    const Case cases[] = {
        {"hand wanted, bow held, no spare: no swap, mode 1 with the bow", 0, bow, none, 1, false},
        {"missile wanted, nothing held: mode 2, no swap", 1, none, bow, 2, false},
        {"hand wanted, bow held, sword spare: swap", 0, bow, sword, 1, true},
        {"missile wanted, sword held, bow spare: swap", 1, sword, bow, 2, true},
        {"hand wanted, bow held, thrown spare: swap into mode 4", 0, bow, dagger, 4, true},
        {"missile wanted, sword held, sword spare: no swap", 1, sword, sword, 2, false},
        {"hand wanted, sword held, sword spare: no swap", 0, sword, sword, 1, false},
        {"another wish keeps the mode", 2, bow, sword, 3, false},
        {"hand wanted, nothing held, sword spare: no swap", 0, none, sword, 1, false},
        {"missile wanted, sword held, no spare: no swap", 1, sword, none, 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts afresh, because the announcements and recorded calls are compared as
        // whole lists and counts.
        restart();
        const uint32_t c = place(0, 2, 2, false);
        kit::w32(character_of(c) + 0x04, kit::alloc_string("Orc"));
        const uint32_t a = make_ai(c, 2);
        // Each call allocates a new item, so a held sword and a spare sword have different
        // addresses and the pointer checks can tell a swap from no swap.
        const auto make = [](Held h) -> uint32_t {
            switch (h) {
            case sword: return item(0, 2);
            case bow: return item(9, 2);
            case dagger: return item(9, 1);
            default: return 0;
            }
        };
        const uint32_t held = make(k.held), spare = make(k.spare);
        kit::w32(character_of(c) + 0x24, held);
        kit::w32(a + 0x00, spare);
        kit::w8(a + 0x07, k.wish);
        // Mode 3 is planted because no wish for hand or missile produces it; the case with another
        // wish passes only if the byte is left alone.
        kit::w8(c + 0x25, 3);
        // A non-zero value that has to be cleared in every case, with or without a swap.
        kit::w8(character_of(c) + 0x3D, 7);
        EXPECT_EQ(kit::call(game::PrepareAttackMode, a).u32(), k.swapped ? 1u : 0u);
        EXPECT_EQ(kit::r8(c + 0x25), k.mode);
        EXPECT_EQ(kit::r8(a + 0x04), k.wish);
        EXPECT_EQ(kit::r8(character_of(c) + 0x3D), 0u);
        // A swap exchanges the character's held pointer with the spare pointer at the start of the
        // AI record, so neither item is lost.
        EXPECT_EQ(kit::r32(character_of(c) + 0x24), k.swapped ? spare : held);
        EXPECT_EQ(kit::r32(a + 0x00), k.swapped ? held : spare);
        EXPECT_EQ(shown_, k.swapped ? std::vector<std::string>{"t34 Orc"} : std::vector<std::string>{});
        EXPECT_EQ(rec_->calls_of("SetScreenState24").size(), k.swapped ? 1u : 0u);
    }
}

// SwapToSpareWeapon does not weigh one weapon against the other: two items of the same range and
// kind still change places, where PrepareAttackMode would have kept the held one. The attack mode
// stays as it was.
TEST_F(WeaponTest, SwapBetweenTwoItemsOfOneKindIsAnnounced) {
    const uint32_t c = place(0, 2, 2, false);
    const uint32_t a = make_ai(c, 2);
    const uint32_t first = item(0, 2), second = item(0, 2);
    kit::w32(character_of(c) + 0x24, first);
    kit::w32(a, second);
    kit::w8(c + 0x25, 1);
    kit::call(game::SwapToSpareWeapon, a);
    EXPECT_EQ(kit::r32(character_of(c) + 0x24), second);
    EXPECT_EQ(kit::r32(a), first);
    EXPECT_EQ(shown_, std::vector<std::string>{"t34 " + kit::read_string(name_of(c))});
    EXPECT_EQ(kit::r8(c + 0x25), 1u);
    // Swapping back alternates; without a spare nothing happens.
    kit::call(game::SwapToSpareWeapon, a);
    EXPECT_EQ(kit::r32(character_of(c) + 0x24), first);
    // With no spare the call must leave the held weapon alone; exchanging the pointers anyway
    // would disarm the combatant. The count of 2 below covers the two real swaps and shows that
    // this third call announces nothing.
    kit::w32(a, 0);
    kit::call(game::SwapToSpareWeapon, a);
    EXPECT_EQ(kit::r32(character_of(c) + 0x24), first);
    EXPECT_EQ(shown_.size(), 2u);
}

using MoveTest = AiTurnTest;

// The three outcomes are acting on the spot, walking to contact and refusing. The first two both
// return 1, so the recorded calls and the queued walk are needed to tell them apart.
TEST_F(MoveTest, CloseInOnTarget) {
    struct Case {
        const char* name;
        float tx;      // the target's cell and actor x (both on row 2, the combatant at x 2)
        int target;    // the AI's target slot
        uint32_t result;
        bool prepared, walked;
    };
    // Sizes 1 + 1 = 2, margin 1: a target up to 3 away is closed in on.
    const Case cases[] = {
        {"distance 0 acts at once", 2.0f, 1, 1, true, false},
        {"distance 3 closes to contact", 5.0f, 1, 1, false, true},
        {"distance 3.5 is too far", 5.5f, 1, 0, false, false},
        {"no target", 5.0f, -1, 0, false, false},
        {"a slot past the list", 5.0f, 40, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        const uint32_t c = walker(0, 2, 2, false);
        const uint32_t t = fighter_at(1, k.tx, 2.0f, 0x12, 4, 1, true);
        const uint32_t a = make_ai(c, 3);
        // Target -1 becomes 0xFF in the byte, the same no-target value that ResetAiTargets writes.
        // Slot 40 is a plain number that has to be rejected by a range check.
        kit::w8(a + 0x05, static_cast<uint8_t>(k.target));
        EXPECT_EQ(kit::call(game::CloseInOnTarget, a).u32(), k.result);
        EXPECT_EQ(rec_->calls_of("PrepareAiAction").size(), k.prepared ? 1u : 0u);
        ASSERT_EQ(queued_.size(), k.walked ? 1u : 0u);
        if (k.walked) {
            // (dist - sizes) / dist of the way from (2, 2) toward (5, 2): 1/3 of 3 cells.
            EXPECT_FLOAT_EQ(queued_[0].x, 3.0f);
            EXPECT_FLOAT_EQ(queued_[0].z, 2.0f);
            EXPECT_EQ(queued_[0].actor, actor_of(c));
            EXPECT_FLOAT_EQ(at(c).first, 3.0f);
            EXPECT_EQ(kit::r8(turn::kCombatState), 5u);
            EXPECT_EQ(kit::r32(record_ + turnai::kWaitWord), 240u);
            // The occupied bit moves with the combatant: set on the new cell and cleared on the
            // old one. It is the same 0x80 that blocks ground, so a bit left behind would close an
            // empty cell to later walks.
            EXPECT_NE(cell(3, 2) & 0x80, 0u);
            EXPECT_EQ(cell(2, 2) & 0x80, 0u);
        }
        (void)t;
    }
}

TEST_F(MoveTest, WalkToExitPoint) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 3);
    exit_at(0, 9.0f, 2.0f);  // 7 away: beyond the limit of 6
    EXPECT_EQ(kit::call(game::WalkToExitPoint, a).u32(), 0u);
    EXPECT_TRUE(queued_.empty());
    // The limit of 6 is inclusive, and this exit is nearer than the one 7 away, so it is the one
    // chosen. Half of the way from (2, 2) to (2, 8) is (2, 5).
    exit_at(3, 2.0f, 8.0f);  // 6 away: half the way
    EXPECT_EQ(kit::call(game::WalkToExitPoint, a).u32(), 1u);
    ASSERT_EQ(queued_.size(), 1u);
    EXPECT_FLOAT_EQ(queued_[0].x, 2.0f);
    EXPECT_FLOAT_EQ(queued_[0].z, 5.0f);
    EXPECT_FLOAT_EQ(queued_[0].radius, 1.0f);
    EXPECT_EQ(at(c), std::make_pair(2.0f, 5.0f));
    // No actor: no step.
    kit::w32(kActorTable, 0);
    // From (2, 5) the exit at (2, 8) is only 3 away, well within the limit, so the missing actor
    // alone explains the 0.
    EXPECT_EQ(kit::call(game::WalkToExitPoint, a).u32(), 0u);
}

using PathTest = AiTurnTest;

TEST_F(PathTest, SegmentCircleHit) {
    struct Case {
        const char* name;
        float px, py, r, sx, sy, ex, ey;
        uint32_t hit;
        float ox, oy;
    };
    // Only points within the segment count: from x -20 to -10 the line would enter the circle at
    // -5, but the segment ends first. A start inside the circle yields the exit point, and a
    // segment of no length reports no hit even when it lies inside.
    const Case cases[] = {
        {"centre on the start: r along the segment", 2, 2, 3, 2, 2, 10, 2, 1, 5, 2},
        {"centre on the start, diagonal", 0, 0, 5, 0, 0, 3, 4, 1, 3, 4},
        {"crossing: the entry point", 0, 0, 5, -10, 0, 10, 0, 1, -5, 0},
        {"starting inside: the exit point", 0, 0, 5, 1, 0, 10, 0, 1, 5, 0},
        {"passing by", 0, 0, 5, -10, 6, 10, 6, 0, 0, 0},
        {"ending before the circle", 0, 0, 5, -20, 0, -10, 0, 0, 0, 0},
        {"segment of no length outside", 0, 0, 5, 7, 0, 7, 0, 0, 0, 0},
        {"segment of no length inside", 0, 0, 5, 1, 1, 1, 1, 0, 0, 0},
    };
    const uint32_t p = kit::alloc(8), s = kit::alloc(8), e = kit::alloc(8), out = kit::alloc(8);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kit::wf32(p, k.px), kit::wf32(p + 4, k.py), kit::wf32(s, k.sx), kit::wf32(s + 4, k.sy);
        // The output starts at -99, which no case expects, so a hit that forgot to write its point
        // would fail. After a miss the output is not checked.
        kit::wf32(e, k.ex), kit::wf32(e + 4, k.ey), kit::wf32(out, -99.0f), kit::wf32(out + 4, -99.0f);
        EXPECT_EQ(kit::call(game::SegmentCircleHit, p, k.r, s, e, out).u32(), k.hit);
        if (k.hit == 0) continue;
        EXPECT_NEAR(kit::rf32(out), k.ox, 1e-5f);
        EXPECT_NEAR(kit::rf32(out + 4), k.oy, 1e-5f);
    }
}

TEST_F(PathTest, TrimWalkStopsBeforeTheRefusedCell) {
    struct Case {
        const char* name;
        int x2, y2;
        // Cases that need no blocked cell put it at (9, 9), which lies off their routes.
        std::pair<int, int> blocked;
        int high_x;  // a cell of height 3 on row 2 (0: none)
        int ex, ey;
        uint32_t moved;
    };
    // On the y-major walk from (2, 2) to (4, 7), x gains 0.4 per row: 2.4 at row 3 rounds to cell
    // (2, 3) and 2.8 at row 4 to (3, 4). The latter is blocked, so the walk ends at (2, 3).
    const Case cases[] = {
        {"blocked on the way: the cell before it", 7, 2, {5, 2}, 0, 4, 2, 1},
        {"blocked next to the start: no move", 7, 2, {3, 2}, 0, 2, 2, 0},
        {"too steep on the way", 7, 2, {9, 9}, 4, 3, 2, 1},
        {"every step free: the end", 7, 2, {9, 9}, 0, 7, 2, 1},
        {"every step free along y", 2, 6, {9, 9}, 0, 2, 6, 1},
        {"y major with side steps, blocked", 4, 7, {3, 4}, 0, 2, 3, 1},
        {"no length", 2, 2, {9, 9}, 0, 2, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        ground(static_cast<uint32_t>(k.blocked.first), static_cast<uint32_t>(k.blocked.second), 0x80);
        if (k.high_x != 0) ground(static_cast<uint32_t>(k.high_x), 2, 3);
        const uint32_t px = kit::alloc(4), py = kit::alloc(4);
        // The end cell is passed by address as two bytes and is overwritten with the trimmed cell.
        // The return value only says whether that differs from the start.
        kit::w8(px, static_cast<uint8_t>(k.x2));
        kit::w8(py, static_cast<uint8_t>(k.y2));
        EXPECT_EQ(kit::call(game::TrimWalkToReachable, 2, 2, px, py, 1).u32(), k.moved);
        EXPECT_EQ(std::make_pair(int{kit::r8(px)}, int{kit::r8(py)}), std::make_pair(k.ex, k.ey));
    }
}

TEST_F(PathTest, CutNearTheFocus) {
    using Path = std::vector<std::pair<int, int>>;
    // With 5 cells of movement both cuts meet a circle of radius 10 around the focus. From (12,
    // 15) to (20, 9) is 8 and 6, so 10; around (10, 5) the row y = 0 is entered at x = 10 -
    // sqrt(75) = 1.34, which becomes cell 1.
    struct Case {
        const char* name;
        uint8_t moves, focus;
        int fx, fy;  // the focus combatant's cell (slot 1)
        Path path;
    };
    // The path (0, 0), (20, 0), (20, 20): the focus at (12, 15) is 15 from the first leg and
    // reached at (20, 9) on the second; at (10, 5) the first leg enters its circle at x 1.34.
    const Case cases[] = {
        {"cut on the second leg", 5, 1, 12, 15, {{0, 0}, {20, 0}, {20, 9}}},
        {"cut on the first leg", 5, 1, 10, 5, {{0, 0}, {1, 0}}},
        {"one cell of movement: never cut", 1, 1, 10, 5, {{0, 0}, {20, 0}, {20, 20}}},
        {"no focus", 5, 255, 10, 5, {{0, 0}, {20, 0}, {20, 20}}},
        {"the focus slot empty", 5, 2, 10, 5, {{0, 0}, {20, 0}, {20, 20}}},
        {"a focus index past the list", 5, 60, 10, 5, {{0, 0}, {20, 0}, {20, 20}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        make_grid(30, 30);
        const uint32_t c = place(0, 0, 0, true);
        place(1, k.fx, k.fy, false);
        const uint32_t a = make_ai(c, k.moves);
        kit::w8(turn::kFocusSlot, k.focus);
        plan(a, {{0, 0}, {20, 0}, {20, 20}});
        kit::call(game::CutPathNearFocus, a);
        Path got;
        // Reads only as many waypoints as the count at 0x13 allows, since a cut lowers that count
        // as well as rewriting the last waypoint. A cut on the first leg leaves two of the three.
        for (uint32_t i = 0; i < kit::r8(a + 0x13); i++) got.push_back(waypoint(i));
        EXPECT_EQ(got, k.path);
    }
}

TEST_F(PathTest, PlanPathTo) {
    const uint32_t c = walker(0, 1, 1, true);
    const uint32_t a = make_ai(c, 4);
    // Walled in: the search fails, the old index stays.
    kit::w8(a + 0x12, 3);
    // The two walls meet at column 4 and, with the edges of the grid, close off the corner that
    // holds (7, 7).
    for (uint32_t x = 4; x < 10; x++) ground(x, 4, 0x80);
    for (uint32_t y = 5; y < 10; y++) ground(4, y, 0x80);
    EXPECT_EQ(kit::call(game::PlanPathTo, a, 7, 7).u32(), 0u);
    EXPECT_EQ(kit::r8(a + 0x12), 3u);
    // After a failed search the count is no smaller than the grid's diagonal byte, so a non-zero
    // count alone does not mean that there is a path to walk.
    EXPECT_GE(kit::r8(a + 0x13), kit::r8(grid_ + 0x4E26));
    // Open ground: a path that ends at the destination, index 0.
    EXPECT_EQ(kit::call(game::PlanPathTo, a, 1, 8).u32(), 1u);
    EXPECT_EQ(kit::r8(a + 0x12), 0u);
    const uint32_t n = kit::r8(a + 0x13);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(waypoint(n - 1), std::make_pair(1, 8));
}

TEST_F(PathTest, FollowWalksAndWaits) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 5);
    turn_start(c, 2, 2);
    // A recognisable state, to show that the walk saves the previous state in kTurnPhase (9 below)
    // before it switches to state 5.
    kit::w8(turn::kCombatState, 9);
    plan(a, {{3, 2}, {4, 2}, {5, 2}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 1u);
    EXPECT_EQ(at(c), std::make_pair(5.0f, 2.0f));
    ASSERT_EQ(queued_.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(queued_[i].x, 3.0f + static_cast<float>(i));
        EXPECT_FLOAT_EQ(queued_[i].z, 2.0f);
        EXPECT_FLOAT_EQ(queued_[i].radius, 1.0f);
    }
    // Each step measured from the turn-start cell: 1, 2, then 3 sets the flag.
    EXPECT_EQ(kit::r16(c + 0x2C) & 0x8, 0x8u);
    EXPECT_EQ(kit::r8(turn::kCombatState), 5u);
    EXPECT_EQ(kit::r8(turn::kTurnPhase), 9u);
    EXPECT_EQ(kit::r32(record_ + turnai::kWaitWord), 240u);
    // The index names the next waypoint, so after a complete walk it equals the count, one past
    // the last waypoint.
    EXPECT_EQ(kit::r8(a + 0x12), 3u);
    EXPECT_EQ(kit::r8(c + 0x14), 2u);  // facing +x
    EXPECT_EQ(cell(2, 2) & 0x80, 0u);
    EXPECT_NE(cell(5, 2) & 0x80, 0u);
    EXPECT_TRUE(record_guards_kept());
}

TEST_F(PathTest, ShortStepsUnderTwoCellsClearTheFlag) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 5);
    turn_start(c, 2, 2);
    // The flag is set beforehand, because a flag that was clear from the start would pass the
    // check without the walk touching it.
    kit::w16(c + 0x2C, static_cast<uint16_t>(kit::r16(c + 0x2C) | 0x8));
    // These waypoints lie about 1.4 and exactly 2 cells from the turn-start cell, short of the 3
    // that sets the flag in the walk above.
    plan(a, {{3, 3}, {4, 2}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 1u);
    EXPECT_EQ(kit::r16(c + 0x2C) & 0x8, 0u);
}

TEST_F(PathTest, WaypointBeyondTheAllowanceIsCutAtTheCircle) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 3);
    turn_start(c, 2, 2);
    // The first waypoint is 7 cells away and the allowance is 3, so the step ends on the circle at
    // (5, 2). The cut waypoint still counts as used, and the one after it is not tried in this
    // turn.
    plan(a, {{9, 2}, {9, 8}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 1u);
    ASSERT_EQ(queued_.size(), 1u);
    EXPECT_FLOAT_EQ(queued_[0].x, 5.0f);
    EXPECT_EQ(at(c), std::make_pair(5.0f, 2.0f));
    EXPECT_EQ(kit::r8(a + 0x12), 1u);
    // Distance 7 before the cut decides the flag.
    EXPECT_EQ(kit::r16(c + 0x2C) & 0x8, 0x8u);
}

TEST_F(PathTest, BlockedWaypointIsTrimmedToAFreeCell) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 9);
    turn_start(c, 2, 2);
    ground(6, 2, 0x80);
    plan(a, {{6, 2}, {8, 8}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 1u);
    EXPECT_EQ(at(c), std::make_pair(5.0f, 2.0f));
    ASSERT_EQ(queued_.size(), 1u);
    EXPECT_FLOAT_EQ(queued_[0].x, 5.0f);
    // The byte must be exactly 0x80, as planted: the trimmed walk neither enters the blocked cell
    // nor clears its bit when it stops beside it.
    EXPECT_EQ(cell(6, 2), 0x80u);
    EXPECT_EQ(kit::r8(a + 0x12), 1u);
}

TEST_F(PathTest, TooSteepWaypointIsTrimmedToTheLastCellBelowIt) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 9);
    turn_start(c, 2, 2);
    // Height 3 without the blocked bit: the climb from 0 to 3 is refused by the height test alone,
    // and the walk stops at (5, 2) just as before a blocked cell.
    ground(6, 2, 3);
    plan(a, {{6, 2}, {8, 8}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 1u);
    EXPECT_EQ(at(c), std::make_pair(5.0f, 2.0f));
    EXPECT_EQ(kit::r8(a + 0x12), 1u);
}

TEST_F(PathTest, UnreachableFirstWaypointTurnsTowardIt) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 5);
    turn_start(c, 2, 2);
    // The blocked cell is right next to the combatant, so trimming leaves no step at all. The call
    // returns 0, and facing is the only thing that changes: the index, the occupied cell and the
    // combat state stay, so nobody waits for a walk that never began.
    ground(2, 3, 0x80);
    kit::w8(c + 0x14, 0);
    plan(a, {{2, 3}, {2, 6}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 0u);
    EXPECT_TRUE(queued_.empty());
    EXPECT_EQ(at(c), std::make_pair(2.0f, 2.0f));
    EXPECT_EQ(kit::r8(c + 0x14), 4u);  // toward +y
    EXPECT_EQ(kit::r8(a + 0x12), 0u);
    EXPECT_NE(cell(2, 2) & 0x80, 0u);
    EXPECT_EQ(kit::r8(turn::kCombatState), 0u);
}

// The next-waypoint index is a signed byte: a path of more than 128 waypoints ends its walk at
// waypoint 127 instead of wrapping round to waypoint -128.
TEST_F(PathTest, AWalkEndsBeforeTheIndexWraps) {
    make_grid(100, 100);
    const uint32_t c = walker(0, 0, 0, true);
    const uint32_t a = make_ai(c, 255);
    turn_start(c, 0, 0);
    std::vector<std::pair<int, int>> path;
    // A zigzag up two columns, (1, 0), (0, 1), (1, 1), (0, 2) and so on, so each waypoint is next
    // to the one before. It climbs to row 70, which is why the large grid is needed.
    for (int i = 1; i <= 140; i++) path.push_back({i % 2 == 0 ? 0 : 1, i / 2});
    plan(a, path);
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 1u);
    // Waypoints 0 to 127 make 128 steps, after which the byte holds 0x80, or -128 when read as
    // signed. The walk has to stop before it uses that as an index.
    EXPECT_EQ(kit::r8(a + 0x12), 0x80u);
    EXPECT_EQ(queued_.size(), 128u);
    EXPECT_EQ(at(c), std::make_pair(static_cast<float>(path[127].first), static_cast<float>(path[127].second)));
}

TEST_F(PathTest, NoActorNoWalkNoTurn) {
    // place() is used here instead of walker(), so the combatant has no actor. The waypoint is
    // free and one cell away, yet nothing moves, and unlike with an unreachable waypoint even the
    // facing stays.
    const uint32_t c = place(0, 2, 2, true);
    const uint32_t a = make_ai(c, 5);
    kit::w8(c + 0x14, 6);
    plan(a, {{3, 2}});
    EXPECT_EQ(kit::call(game::FollowPlannedPath, a).u32(), 0u);
    EXPECT_EQ(kit::r8(c + 0x14), 6u);
    EXPECT_TRUE(queued_.empty());
    EXPECT_EQ(kit::r8(a + 0x12), 0u);
}

using FlightTest = AiTurnTest;

TEST_F(FlightTest, StartFlight) {
    struct Case {
        const char* name;
        uint32_t can_flee;
        uint16_t flags;
        bool starts;
    };
    // The engaged case is 0x12 with bit 0x80 added, so that bit alone is what keeps the combatant
    // from fleeing.
    const Case cases[] = {
        {"an exit and free", 1, 0x12, true},
        {"no exit point", 0, 0x12, false},
        {"engaged", 1, 0x92, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        const uint32_t c = place(0, 2, 2, true);
        const uint32_t a = make_ai(c, 3);
        kit::w16(c + 0x2C, k.flags);
        kit::w32(record_ + turnai::kCanFlee, k.can_flee);
        kit::call(game::StartFlight, a);
        // Starting flight sets the countdown to 4 and the fleeing bit together, and a refusal must
        // leave both clear, since ContinueFlight depends on the pair.
        EXPECT_EQ(kit::r32(a + 0x18), k.starts ? 4u : 0u);
        EXPECT_EQ(kit::r8(a + 0x09) & 1, k.starts ? 1u : 0u);
        EXPECT_EQ(kit::call(game::HasBit4AndReady, a).u32(), k.starts ? 1u : 0u);
    }
}

TEST_F(FlightTest, NearestExitTakesTheHigherNumberOnATie) {
    const uint32_t c = place(0, 5, 5, true);
    const uint32_t a = make_ai(c, 3);
    const uint32_t d = kit::alloc(4);
    EXPECT_EQ(kit::call(game::FindNearestExitPoint, a, d).u32(), 0u);
    // With no exits the distance keeps the value the search starts from, so a caller has to look
    // at the returned 0 and not at the distance alone.
    EXPECT_FLOAT_EQ(kit::rf32(d), turnai::kSearch);
    // Seen from (5, 5), exits 2 and 5 are both exactly 5 away (3 and 4, then 4 and 3) and exit 6
    // is about 5.66 away. Exit 5 wins the tie, so an equal distance replaces an earlier find.
    exit_at(2, 8.0f, 9.0f);
    exit_at(5, 1.0f, 2.0f);
    exit_at(6, 9.0f, 9.0f);
    EXPECT_EQ(kit::call(game::FindNearestExitPoint, a, d).u32(), exits_["t54 5"]);
    EXPECT_FLOAT_EQ(kit::rf32(d), 5.0f);
    const uint32_t x = kit::alloc(4), y = kit::alloc(4);
    EXPECT_EQ(kit::call(game::NearestExitCell, a, 0, 0, x, y, d).u32(), 1u);
    EXPECT_EQ(std::make_pair(kit::r8(x), kit::r8(y)), std::make_pair(uint8_t{1}, uint8_t{2}));
}

TEST_F(FlightTest, CountdownOfOneLeavesWithoutLooking) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 3);
    // An exit one cell away would be a ready reason to leave, so the empty list of lookups below
    // shows that the countdown alone decided.
    exit_at(0, 2.0f, 3.0f);
    kit::w8(a + 0x09, 1);
    kit::w32(a + 0x18, 1);
    kit::call(game::ContinueFlight, a);
    EXPECT_EQ(kit::r32(a + 0x18), 0u);
    EXPECT_NE(kit::r16(c + 0x2C) & 0x40, 0u);
    EXPECT_TRUE(rec_->calls_of("FindRefPointByName").empty());
    EXPECT_EQ(rec_->calls_of("SetScreenState24").size(), 1u);
}

TEST_F(FlightTest, LeavesWithinFourSteps) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 3);
    exit_at(0, 9.0f, 9.0f);  // too far to leave by
    kit::w32(record_ + turnai::kCanFlee, 1);
    kit::call(game::StartFlight, a);
    // The countdown starts at 4 and the first three calls take it to 1. The fourth finds 1 and
    // leaves, whatever the distance to the exit.
    for (int step = 1; step <= 4; step++) {
        SCOPED_TRACE(step);
        kit::wf32(record_ + turnai::kOrigin, 0.0f);  // the step began far away: not stuck
        kit::wf32(record_ + turnai::kOrigin + 4, 9.0f);
        kit::call(game::ContinueFlight, a);
        EXPECT_EQ((kit::r16(c + 0x2C) & 0x40) != 0, step == 4);
    }
}

TEST_F(FlightTest, FlightEnds) {
    struct Case {
        const char* name;
        float ex, ez, ox, oy;
        bool leaves;
    };
    // The limit of 3 is inclusive: the exit at (2, 5) is exactly 3 from (2, 2). In the stuck case
    // the exit is far away but the origin is only 0.5 from the combatant, so the lack of progress
    // ends the flight.
    const Case cases[] = {
        {"an exit within 3", 2.0f, 5.0f, 9.0f, 9.0f, true},
        {"an exit just beyond 3", 2.0f, 5.5f, 9.0f, 9.0f, false},
        {"stuck near the origin", 9.0f, 9.0f, 2.5f, 2.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        const uint32_t c = walker(0, 2, 2, true);
        const uint32_t a = make_ai(c, 3);
        exit_at(1, k.ex, k.ez);
        kit::call(game::StartFlight, a);
        kit::wf32(record_ + turnai::kOrigin, k.ox);
        kit::wf32(record_ + turnai::kOrigin + 4, k.oy);
        kit::call(game::ContinueFlight, a);
        // The countdown drops from 4 to 3 in each case, whether or not the combatant leaves on
        // this step.
        EXPECT_EQ(kit::r32(a + 0x18), 3u);
        EXPECT_EQ((kit::r16(c + 0x2C) & 0x40) != 0, k.leaves);
    }
}

TEST_F(FlightTest, HeadForExit) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 3);
    const uint32_t x = kit::alloc(4), y = kit::alloc(4);
    kit::w8(a + 0x09, 1);
    // About 6.1 away: too far to leave, so the call returns 0, hands back the exit's cell as the
    // destination and announces the flight.
    exit_at(4, 3.0f, 8.0f);
    EXPECT_EQ(kit::call(game::HeadForExit, a, x, y).u32(), 0u);
    EXPECT_EQ(std::make_pair(kit::r8(x), kit::r8(y)), std::make_pair(uint8_t{3}, uint8_t{8}));
    EXPECT_EQ(shown_, std::vector<std::string>{"t30 " + kit::read_string(name_of(c))});
    exit_at(4, 3.0f, 3.0f);  // 1.41 away: leaves now
    EXPECT_EQ(kit::call(game::HeadForExit, a, x, y).u32(), 1u);
    EXPECT_NE(kit::r16(c + 0x2C) & 0x40, 0u);
    EXPECT_EQ(rec_->calls_of("SetScreenState24").size(), 1u);
}

TEST_F(FlightTest, NoExitStopsFleeingAndDecides) {
    // No exit is placed, so fleeing is given up: the bit is cleared and the ordinary behaviour
    // chooses instead. It picks the opponent in slot 1, whose cell (6, 2) becomes the destination.
    const uint32_t c = walker(0, 2, 2, true);
    walker(1, 6, 2, false);
    const uint32_t a = make_ai(c, 3);
    const uint32_t x = kit::alloc(4), y = kit::alloc(4);
    kit::w8(a + 0x09, 1);
    kit::w8(a + 0x08, 0);  // approach the nearest
    EXPECT_EQ(kit::call(game::HeadForExit, a, x, y).u32(), 0u);
    EXPECT_EQ(kit::r8(a + 0x09) & 1, 0u);
    EXPECT_EQ(std::make_pair(kit::r8(x), kit::r8(y)), std::make_pair(uint8_t{6}, uint8_t{2}));
    EXPECT_EQ(kit::r8(a + 0x05), 1u);
}

TEST_F(FlightTest, NotFleeingPreparesTheAction) {
    const uint32_t c = walker(0, 2, 2, true);
    const uint32_t a = make_ai(c, 3);
    // The countdown is planted without the fleeing bit; it must stay at 2, because only a
    // combatant that is fleeing counts down.
    kit::w32(a + 0x18, 2);
    kit::call(game::ContinueFlight, a);
    EXPECT_EQ(rec_->calls_of("PrepareAiAction").size(), 1u);
    EXPECT_TRUE(rec_->calls_of("SetScreenState24").empty());
    EXPECT_EQ(kit::r32(a + 0x18), 2u);
}

// A destination the path finder cannot reach: the step is handled where the combatant stands.
TEST_F(FlightTest, NoPathStepsWithoutOne) {
    struct Case {
        const char* name;
        uint8_t flags;
        bool exit_near;
        bool prepared, walked, countdown;
    };
    const Case cases[] = {
        {"not fleeing: readies its action", 0, false, true, false, false},
        {"fleeing, an exit near: steps toward it", 1, true, false, true, false},
        {"fleeing, no exit near: flight goes on", 1, false, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restart();
        const uint32_t c = walker(0, 2, 2, true);
        const uint32_t a = make_ai(c, 3);
        // One wall along row 6 and one along column 6 close off the corner around the destination
        // (8, 8).
        for (uint32_t i = 6; i < 10; i++) ground(i, 6, 0x80), ground(6, i, 0x80);
        kit::w8(a + 0x09, k.flags);
        kit::w32(a + 0x18, 3);
        // The near exit at (2, 6) is 4 away, within the 6 that WalkToExitPoint accepts but beyond
        // the 3 at which a combatant leaves. The far one at (9, 0) is about 7.3 away, so no step
        // toward it is possible and the flight countdown runs instead.
        exit_at(0, k.exit_near ? 2.0f : 9.0f, k.exit_near ? 6.0f : 0.0f);
        kit::wf32(record_ + turnai::kOrigin, 0.0f), kit::wf32(record_ + turnai::kOrigin + 4, 9.0f);
        EXPECT_EQ(kit::call(game::MoveOrActAt, a, 8, 8).u32(), 1u);
        EXPECT_EQ(rec_->calls_of("PrepareAiAction").size(), k.prepared ? 1u : 0u);
        EXPECT_EQ(queued_.size(), k.walked ? 1u : 0u);
        EXPECT_EQ(kit::r32(a + 0x18), k.countdown ? 2u : 3u);
    }
}

// A behaviour that chooses a fixed cell (planted where no routine lives).
constexpr uint32_t kScripted = 0x80000010;

using StepTest = AiTurnTest;

TEST_F(StepTest, OwnCellActsAtOnceAndEndsTheStep) {
    const uint32_t c = walker(0, 2, 2, false);
    const uint32_t a = make_ai(c, 3);
    rec().at(kScripted, "Scripted", 1, [](uint8_t*, recomp_context*) {
        // The candidate list is set up before the single candidate is added, so the scripted cell
        // is the only choice the decision has.
        kit::call(game::InitCandidateList, 1);
        kit::call(game::AddCandidate, 2, 2, 0, 9, 0);
        return 0u;
    });
    // Behaviour 0 is read from the second word of the table, so the scripted routine goes at
    // offset 4 and not at the start.
    kit::w32(turnai::kBehaviours + 4, kScripted);
    kit::w8(a + 0x08, 0);
    kit::call(game::RunAiTurn, a);
    EXPECT_EQ(rec_->calls_of("PrepareAiAction").size(), 1u);
    EXPECT_TRUE(queued_.empty());
    EXPECT_EQ(kit::r8(a + 0x13), 0u);  // no path planned
    EXPECT_EQ(kit::r8(turn::kCombatState), 0u);
}

TEST_F(StepTest, AnotherCellOfTheSameColumnIsWalkedTo) {
    const uint32_t c = walker(0, 2, 2, false);
    const uint32_t a = make_ai(c, 3);
    rec().at(kScripted, "Scripted", 1, [](uint8_t*, recomp_context*) {
        kit::call(game::InitCandidateList, 1);
        // The cell shares x 2 with the combatant and differs only in y. A test for its own cell
        // that compared x alone would make it act at once instead of walking.
        kit::call(game::AddCandidate, 2, 4, 0, 9, 0);
        return 0u;
    });
    kit::w32(turnai::kBehaviours + 4, kScripted);
    const uint32_t x = kit::alloc(4), y = kit::alloc(4);
    EXPECT_EQ(kit::call(game::DecideMoveOrAct, a, x, y).u32(), 0u);
    EXPECT_EQ(std::make_pair(kit::r8(x), kit::r8(y)), std::make_pair(uint8_t{2}, uint8_t{4}));
    EXPECT_TRUE(rec_->calls_of("PrepareAiAction").empty());
}

// Runs a whole turn from decision to walk. The opponent is 6 cells away and the allowance is 3, so
// the combatant stops halfway at (5, 2) and readies no action, though its target slot is already
// set.
TEST_F(StepTest, WalksThePlannedPath) {
    const uint32_t c = walker(0, 2, 2, false);
    walker(1, 8, 2, true);
    const uint32_t a = make_ai(c, 3);
    kit::w8(a + 0x08, 0);  // approach the nearest: its cell
    kit::call(game::RunAiTurn, a);
    EXPECT_EQ(kit::r8(turn::kCombatState), 5u);
    EXPECT_EQ(at(c), std::make_pair(5.0f, 2.0f));  // three cells along the path
    EXPECT_FALSE(queued_.empty());
    EXPECT_EQ(kit::r8(a + 0x05), 1u);
    EXPECT_TRUE(rec_->calls_of("PrepareAiAction").empty());
}

// The record helpers on plain console memory (the turn fixtures stand in for the reset).
class AiRecordHelperTest : public enginetest::EngineTest {};

TEST_F(AiRecordHelperTest, ResetAiTargets) {
    const uint32_t a = kit::alloc(28);
    // Each field starts with a value the reset does not produce, so a skipped write would show.
    // Target and path index become 0xFF, the count becomes 0, and the flags at 0x09 survive,
    // including the fleeing bit.
    kit::w8(a + 0x05, 3), kit::w8(a + 0x12, 2), kit::w8(a + 0x13, 5), kit::w8(a + 0x09, 0x11);
    kit::call(game::ResetAiTargets, a);
    EXPECT_EQ(kit::r8(a + 0x05), 0xFFu);
    EXPECT_EQ(kit::r8(a + 0x12), 0xFFu);
    EXPECT_EQ(kit::r8(a + 0x13), 0u);
    EXPECT_EQ(kit::r8(a + 0x09), 0x11u);
}

}  // namespace
}  // namespace combattest
