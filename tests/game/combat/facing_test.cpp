// Facing: direction vectors (and directions past the table), turning with the reach maps and
// the actor, the direction toward a cell, the noticed turn, the facing line and the forward
// sector, straight ahead and from behind (through the rounding pair), facing another
// combatant, the facing pushed and copied to the actor, walking and placing the actor, and
// the combatant re-read from its actor with the change counter; the world's positions and
// facings as they come (NaN, huge, negative) and every direction byte.
#include <limits>

#include "turn_fixture.h"

namespace combattest {
namespace {

// Indexed by the direction byte: 0 steps to (0, -1), and each next index turns an eighth further,
// so odd entries are diagonals. The values match the step tables that plant_field_constants writes
// to memory, but the expectations here never read those.
const int kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

class FacingTest : public TurnTest {};

TEST_F(FacingTest, DirectionVectorsAndDirectionsPastTheTable) {
    const uint32_t c = combatant(0, 5.0f, 5.0f);
    for (uint32_t d = 0; d < 256; d++) {
        // This pair is no table direction's unit vector, so a call that leaves the facing alone
        // can be told from one that writes it.
        set_facing(c, 0.25f, -0.75f);
        kit::call(game::SetCombatantFacing, c, d);
        // The step tables have eight entries, so the continue also keeps the expectation below
        // from indexing past them.
        if (d >= 8) {
            EXPECT_EQ(facing(c), std::make_pair(0.25f, -0.75f)) << "direction " << d << " leaves the vector";
            continue;
        }
        // Straight steps have length 1 and diagonals sqrt(2): direction 1 steps (1, -1) and is
        // expected as about (0.707, -0.707).
        const float len = std::sqrt(static_cast<float>(kStepX[d] * kStepX[d] + kStepY[d] * kStepY[d]));
        EXPECT_FLOAT_EQ(facing(c).first, static_cast<float>(kStepX[d]) / len) << d;
        EXPECT_FLOAT_EQ(facing(c).second, static_cast<float>(kStepY[d]) / len) << d;
    }
}

TEST_F(FacingTest, TurningRebuildsBothReachMapsAndTurnsTheActor) {
    const uint32_t c = combatant(0, 5.0f, 5.0f);
    // A state of 3, different from the 6 the turn writes, shows the order: the phase must copy the
    // old state before the state is overwritten. The other way round, both bytes would read 6.
    kit::w8(turn::kCombatState, 3);
    kit::call(game::TurnCombatant, c, 2u);
    EXPECT_EQ(kit::r8(c + 0x14), 2u);
    EXPECT_EQ(facing(c), std::make_pair(1.0f, 0.0f));
    EXPECT_EQ(args_of("ComputeCombatantReach"),
              (std::vector<std::vector<uint32_t>>{{record_ + turn::kWeaponReach, c}, {record_ + turn::kSpellReach, c}}));
    // The actor takes the negated vector, here (1, 0) as (-1, -0). Arguments are compared as raw
    // bits, so the sign of the zero counts, though -0.0f == 0.0f as floats.
    EXPECT_EQ(args_of("ActorSetFacing"), (std::vector<std::vector<uint32_t>>{{actor_of(c), bits(-1.0f), bits(-0.0f)}}));
    EXPECT_EQ(kit::r8(turn::kTurnPhase), 3u) << "the turn phase takes the state byte";
    EXPECT_EQ(kit::r8(turn::kCombatState), 6u);

    rec().clear();
    // A direction past the table is still stored in the byte and still rebuilds both maps; the
    // vector stays (1, 0) from the turn before.
    kit::call(game::TurnCombatant, c, 255u);
    EXPECT_EQ(kit::r8(c + 0x14), 255u);
    EXPECT_EQ(facing(c), std::make_pair(1.0f, 0.0f)) << "no vector past the table";
    EXPECT_EQ(rec().calls_of("ComputeCombatantReach").size(), 2u);
}

TEST_F(FacingTest, DirectionTowardACell) {
    struct Case {
        uint32_t x, y, direction;
    };
    // The combatant's (5.2, 4.6) rounds to cell (5, 5); truncating would give (5, 4) and change
    // the answers. Its own cell leaves the planted 9 in place. Coordinates 200 and 140 count as
    // lying on the low side, as they do when read as signed bytes (-56 and -116).
    const Case cases[] = {{5, 5, 9}, {4, 4, 7}, {4, 6, 5}, {4, 5, 6}, {6, 4, 1}, {6, 6, 3}, {6, 5, 2},
                          {5, 4, 0}, {5, 6, 4}, {200, 5, 6}, {5, 140, 0}};
    const uint32_t c = combatant(0, 5.2f, 4.6f);
    for (const Case& k : cases) {
        // Planted again for each case, so the own-cell row shows an untouched byte and no result
        // carries over from the row before.
        kit::w8(c + 0x14, 9);
        kit::call(game::SetDirectionToward, c, k.x, k.y);
        EXPECT_EQ(kit::r8(c + 0x14), k.direction) << k.x << ", " << k.y;
    }
}

TEST_F(FacingTest, TurningTowardACellTellsANoticedChange) {
    const uint32_t c = combatant(0, 5.0f, 5.0f);
    kit::w8(c + 0x14, 2);
    set_facing(c, 1.0f, 0.0f);
    EXPECT_EQ(kit::call(game::TurnCombatantTowardCell, c, 9u, 5u).u32(), 0u);
    EXPECT_EQ(facing(c), std::make_pair(1.0f, 0.0f));
    // From (5, 5.02) toward (9, 5) the vector moves by 0.005 in y: below the threshold 0.01.
    kit::wf32(c + 4, 5.02f);
    EXPECT_EQ(kit::call(game::TurnCombatantTowardCell, c, 9u, 5u).u32(), 0u);
    EXPECT_LT(facing(c).second, 0.0f) << "the vector is turned all the same";
    // Back on the row of y = 5, the target (5, 9) lies straight along +y. The vector goes from
    // about (1, -0.005) to (0, 1), far past the threshold.
    kit::wf32(c + 4, 5.0f);
    EXPECT_EQ(kit::call(game::TurnCombatantTowardCell, c, 5u, 9u).u32(), 1u);
    EXPECT_EQ(facing(c), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(kit::r8(c + 0x14), 2u) << "the direction byte stays";
    // From (5, 5) to (2, 9) the offset is (-3, 4) with length 5, giving (-0.6, 0.8). The y part
    // matches the planted one, so the change in x must be enough to return 1.
    set_facing(c, 0.6f, 0.8f);
    EXPECT_EQ(kit::call(game::TurnCombatantTowardCell, c, 2u, 9u).u32(), 1u) << "a change in x alone";
    // The target gives (0, 1) against a planted (0, 0.8): x agrees and y differs by 0.2. The
    // planted vector is deliberately not of unit length.
    set_facing(c, 0.0f, 0.8f);
    EXPECT_EQ(kit::call(game::TurnCombatantTowardCell, c, 5u, 9u).u32(), 1u) << "a change in y alone";
}

TEST_F(FacingTest, CellsOnTheFacingLine) {
    struct Case {
        uint32_t direction;
        int dx, dy;
        uint32_t on;
    };
    // A cell is on the line when its offset is a whole number of steps forward, zero included.
    // Direction 1 steps (1, -1), so (3, -3) is on, (3, -2) is beside it and (-3, 3) is behind.
    // Past the table, the combatant's own cell still counts, but the neighbours tried do not.
    const Case cases[] = {{1, 3, -3, 1}, {1, 3, -2, 0}, {1, -3, 3, 0}, {0, 0, 0, 1},  {9, 0, 0, 1},   {9, 1, 0, 0},
                          {255, 0, -1, 0}, {2, 4, 0, 1}, {2, -4, 0, 0}, {2, 4, 1, 0}, {4, 0, 2, 1},  {4, 0, -2, 0},
                          {0, 0, -5, 1}, {6, -1, 0, 1}, {7, -2, -2, 1}, {7, 2, 2, 0}, {3, 6, 6, 1},  {5, -4, 4, 1},
                          {5, -4, 3, 0}, {0, 1, -2, 0}, {4, -2, 3, 0}, {6, -3, 1, 0}};
    const uint32_t c = combatant(0, 10.0f, 10.0f);
    for (const Case& k : cases) {
        kit::w8(c + 0x14, static_cast<uint8_t>(k.direction));
        EXPECT_EQ(kit::call(game::IsCellOnFacingLine, c, 10 + k.dx, 10 + k.dy).u32(), k.on)
            << "direction " << k.direction << " (" << k.dx << ", " << k.dy << ")";
    }
}

TEST_F(FacingTest, ForwardSector) {
    struct Case {
        uint32_t da, db;
        int tx, ty;
        uint32_t faces;
    };
    // The rows fit two conditions. The directions of a and b must be at most one step apart around
    // the circle, so 7 and 0 are neighbours while 4 and 2 fail even with the point dead ahead. The
    // point must then lie in a's sector: along the axis for a straight direction, strictly inside
    // the quadrant for a diagonal. Thus direction 1 takes (1, -2), but direction 3 refuses (2, 0).
    const Case cases[] = {
        {0, 2, 0, -1, 0}, {4, 2, 0, 3, 0}, {2, 2, 2, 0, 1}, {3, 2, 2, 2, 1},  {1, 2, 2, -1, 1},
        {2, 3, 2, 0, 1},  {3, 3, 2, 0, 0}, {4, 3, 0, 2, 1}, {3, 3, 0, 0, 0},  {3, 3, -1, 2, 0},
        {0, 0, 0, -2, 1}, {1, 0, 1, -2, 1}, {0, 0, 1, -2, 0}, {7, 0, -3, -1, 1}, {0, 0, 0, 2, 0},
        {0, 1, 0, -2, 1}, {7, 1, -1, -2, 0}, {6, 6, -1, 0, 1}, {5, 5, -1, 1, 1}, {4, 4, 0, 1, 1},
        {7, 7, -1, -1, 1}, {2, 9, 2, 0, 0}, {2, 255, 2, 0, 0}, {255, 2, 2, 0, 0},
    };
    const uint32_t a = combatant(0, 10.0f, 10.0f), b = combatant(1, 3.0f, 3.0f);
    for (const Case& k : cases) {
        kit::w8(a + 0x14, static_cast<uint8_t>(k.da));
        kit::w8(b + 0x14, static_cast<uint8_t>(k.db));
        EXPECT_EQ(kit::call(game::FacesPointInSector, a, b, 10 + k.tx, 10 + k.ty).u32(), k.faces)
            << "dA " << k.da << ", dB " << k.db << " (" << k.tx << ", " << k.ty << ")";
    }
}

TEST_F(FacingTest, StraightAhead) {
    struct Case {
        float x, y;
        uint32_t ahead;
    };
    // From (5, 5) facing (1, 0); the tolerance is 0.125 either way, bounds included.
    const Case cases[] = {{5.0f, 5.0f, 1}, {8.0f, 5.0f, 1}, {8.0f, 5.1f, 1}, {8.0f, 5.125f, 1}, {8.0f, 4.875f, 1},
                          {8.0f, 5.2f, 0}, {2.0f, 5.0f, 0}, {5.0f, 8.0f, 0}};
    const uint32_t c = combatant(0, 5.0f, 5.0f);
    // Facing along x makes the sideways offset the plain difference in y. The tolerance is a
    // distance, not an angle: (8, 5.2) is 0.2 aside and fails, though 0.2 over 3 cells is a slope
    // of only 0.067. The bounds 5.125 and 4.875 are exact in binary, so the inclusive edge is
    // really hit.
    set_facing(c, 1.0f, 0.0f);
    for (const Case& k : cases)
        EXPECT_EQ(kit::call(game::IsPointAhead, c, bits(k.x), bits(k.y)).u32(), k.ahead) << k.x << ", " << k.y;
}

// Scale 10, rounding pair 0.5/0.5, divisor 10, least 0.5: from behind when the rounded
// tenfold dot product reaches 5.
TEST_F(FacingTest, FromBehindThroughTheRoundingPair) {
    struct Case {
        float bx, by, fx, fy;
        uint32_t behind;
    };
    const Case cases[] = {
        {7, 5, 1.0f, 0.0f, 1},    {7, 5, -1.0f, 0.0f, 0}, {7, 5, 0.0f, 1.0f, 0},
        {7, 5, 0.46f, 0.888f, 1},  // 4.6 rounds to 5
        {7, 5, 0.44f, 0.898f, 0},  // 4.4 rounds to 4
        {7, 5, 0.5f, 0.866f, 1},   {7, 5, -0.46f, 0.888f, 0}, {5, 8, 1.0f, 0.0f, 0},  // not ahead
    };
    const uint32_t a = combatant(0, 5.0f, 5.0f), b = combatant(1, 7.0f, 5.0f);
    // With a facing (1, 0), the dot product of the two facings is just b's fx, so that column
    // decides every row where b stands ahead. In the last row the facings agree but b stands
    // abreast of a, which alone makes the answer 0.
    set_facing(a, 1.0f, 0.0f);
    for (const Case& k : cases) {
        kit::wf32(b, k.bx);
        kit::wf32(b + 4, k.by);
        set_facing(b, k.fx, k.fy);
        EXPECT_EQ(kit::call(game::IsAttackFromBehind, a, b).u32(), k.behind) << k.fx << ", " << k.fy;
    }
}

TEST_F(FacingTest, FacingAnotherCombatant) {
    const uint32_t a = combatant(0, 0.0f, 0.0f), b = combatant(1, 3.0f, 4.0f);
    // A marker for the check further down: facing another combatant changes the vector but must
    // leave the direction byte at 5.
    kit::w8(a + 0x14, 5);
    kit::call(game::FaceCombatantToward, a, b);
    EXPECT_EQ(kit::r8(turn::kCombatState), 6u);
    // Unlike after TurnCombatant, the phase does not keep the earlier state here. The loop below
    // plants 1 in both bytes and still expects 6 in both.
    EXPECT_EQ(kit::r8(turn::kTurnPhase), 6u);
    EXPECT_FLOAT_EQ(facing(a).first, 0.6f);
    EXPECT_FLOAT_EQ(facing(a).second, 0.8f);
    EXPECT_EQ(args_of("ActorSetFacing"), (std::vector<std::vector<uint32_t>>{
                                             {actor_of(a), bits(-facing(a).first), bits(-facing(a).second)}}));
    EXPECT_EQ(kit::r8(a + 0x14), 5u);

    // Actors on one spot: a zero vector turns nobody; itself or a partner without an actor:
    // only the state bytes.
    const uint32_t c = combatant(2, 3.0f, 4.0f), d = combatant(3, 1.0f, 1.0f, 0x0002, false);
    // In order: two combatants on one spot, a combatant with itself, a partner without an actor,
    // and a turning combatant without one.
    for (auto [x, y] : {std::pair{b, c}, std::pair{b, b}, std::pair{b, d}, std::pair{d, b}}) {
        rec().clear();
        set_facing(x, 0.25f, 0.5f);
        kit::w8(turn::kCombatState, 1);
        kit::w8(turn::kTurnPhase, 1);
        kit::call(game::FaceCombatantToward, x, y);
        EXPECT_EQ(kit::r8(turn::kCombatState), 6u);
        EXPECT_EQ(kit::r8(turn::kTurnPhase), 6u);
        EXPECT_TRUE(rec().calls_of("ActorSetFacing").empty());
        // On one spot the zero vector is still stored, as plain zeros rather than NaN, although
        // the actor is not turned. The other pairs leave the planted vector untouched.
        if (y == c) {
            EXPECT_EQ(facing(x), std::make_pair(0.0f, 0.0f));
        } else {
            EXPECT_EQ(facing(x), std::make_pair(0.25f, 0.5f));
        }
    }
}

TEST_F(FacingTest, FacingPushedAndCopiedToTheActor) {
    const uint32_t c = combatant(0, 5.0f, 5.0f), lone = combatant(1, 2.0f, 2.0f, 0x0002, false);
    const uint32_t a = actor_of(c);
    // A zero vector (of either sign) never turns the actor; the state bytes move all the same.
    for (auto [fx, fy] : {std::pair{0.0f, 0.0f}, std::pair{-0.0f, 0.0f}, std::pair{0.0f, -0.0f}}) {
        rec().clear();
        set_facing(c, fx, fy);
        kit::w8(turn::kCombatState, 2);
        kit::w8(turn::kTurnPhase, 0);
        kit::call(game::PushFacingToActor, c);
        EXPECT_TRUE(rec().calls_of("ActorSetFacing").empty());
        EXPECT_EQ(kit::r8(turn::kTurnPhase), 2u);
        EXPECT_EQ(kit::r8(turn::kCombatState), 6u);

        // A marker in the actor's facing: a copy that wrote the zero vector would replace the 7.
        kit::wf32(a + 0x20, 7.0f);
        kit::call(game::CopyFacingToActor, c);
        EXPECT_EQ(kit::rf32(a + 0x20), 7.0f);
    }
    // An actorless push leaves the state alone, whereas FaceCombatantToward moves the state bytes
    // even when an actor is absent.
    kit::w8(turn::kCombatState, 2);
    kit::call(game::PushFacingToActor, lone);
    EXPECT_EQ(kit::r8(turn::kCombatState), 2u) << "without an actor nothing happens";

    // The copy writes the pair directly, normalised, and nothing else of the actor.
    for (uint32_t i = 0; i < 0x300; i += 4) kit::w32(a + i, 0x5A5A5A5A);
    // Length 5, so the actor must receive (-0.6, -0.8): normalised and negated, as in the pushed
    // facing.
    set_facing(c, 3.0f, 4.0f);
    rec().clear();
    kit::call(game::CopyFacingToActor, c);
    EXPECT_FLOAT_EQ(kit::rf32(a + 0x20), -0.6f);
    EXPECT_FLOAT_EQ(kit::rf32(a + 0x24), -0.8f);
    for (uint32_t i = 0; i < 0x300; i += 4)
        if (i != 0x20 && i != 0x24) { EXPECT_EQ(kit::r32(a + i), 0x5A5A5A5Au) << i; }
    EXPECT_TRUE(rec().calls().empty());
    // No expectation follows; the call just has to return when there is no actor to write to.
    kit::call(game::CopyFacingToActor, lone);
}

TEST_F(FacingTest, WalkingAndPlacingTheActor) {
    const uint32_t c = combatant(0, 4.0f, 6.0f), lone = combatant(1, 2.0f, 2.0f, 0x0002, false);
    const uint32_t a = actor_of(c);
    // The value at +0x34 is expected back as the fourth argument of ActorMoveTo.
    kit::wf32(a + 0x34, 0.5f);
    kit::call(game::WalkActorToCombatant, c);
    EXPECT_EQ(args_of("ActorMoveTo"), (std::vector<std::vector<uint32_t>>{{a, bits(4.5f), bits(6.5f), bits(0.5f), 0}}));
    kit::call(game::PlaceActorAtCombatant, c);
    // The combatant's y becomes the actor's z at +0x70; +0x6C, between x and z, is the height.
    // Both ground coordinates gain half a cell, (4, 6) becoming (4.5, 6.5).
    EXPECT_EQ(kit::rf32(a + 0x68), 4.5f);
    EXPECT_EQ(kit::rf32(a + 0x70), 6.5f);
    EXPECT_EQ(kit::rf32(a + 0x6C), 2.5f);
    EXPECT_EQ(args_of("PlaceActor"), (std::vector<std::vector<uint32_t>>{{a, 0, 0, 0}}));
    rec().clear();
    kit::call(game::WalkActorToCombatant, lone);
    kit::call(game::PlaceActorAtCombatant, lone);
    EXPECT_TRUE(rec().calls().empty());
}

TEST_F(FacingTest, ReReadFromTheActorCountsChanges) {
    const uint32_t c = combatant(0, 5.0f, 5.0f);
    const uint32_t a = actor_of(c);
    kit::w8(c + 0x23, 1);
    // The sync moves this occupancy mark along with the combatant, so the starting cell has to
    // carry it beforehand.
    set_cell(5, 5, 0x80);
    set_facing(c, 1.0f, 0.0f);
    // Actor vectors are the negated combatant ones, so (-1, 0) already agrees with (1, 0), and the
    // first sync must find no change.
    kit::wf32(a + 0x20, -1.0f);
    kit::wf32(a + 0x24, 0.0f);

    kit::call(game::SyncCombatantFromActor, c);
    EXPECT_TRUE(rec().calls_of("ComputeCombatantReach").empty()) << "nothing changed";
    EXPECT_EQ(kit::r8(c + 0x22), 0u);
    // The record's copy of the position is refreshed even when the sync finds nothing changed.
    EXPECT_EQ(kit::rf32(record_ + 0x18), 5.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 5.0f);

    struct Step {
        float x, z, fx;
        uint32_t counter;
        uint16_t flags;
    };
    // Each sync counts once, whatever changed: position alone, facing alone, then x and z together
    // give 1, 2, 3. The counter stops at 3, and the next change sets flag 0x0008 instead, turning
    // 0x0002 into 0x000A. Later changes alter neither, yet the reach maps are rebuilt every time.
    const Step steps[] = {{6, 5, -1, 1, 0x0002}, {6, 5, 0, 2, 0x0002}, {7, 6, 0, 3, 0x0002},
                          {8, 6, 0, 3, 0x000A}, {9, 6, 0, 3, 0x000A}};
    std::pair<float, float> previous{5.0f, 5.0f};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        rec().clear();
        kit::wf32(a + 0x68, s.x);
        kit::wf32(a + 0x70, s.z);
        kit::wf32(a + 0x20, s.fx);
        kit::wf32(a + 0x24, s.fx == 0 ? -1.0f : 0.0f);
        kit::call(game::SyncCombatantFromActor, c);
        EXPECT_EQ(kit::rf32(c), s.x);
        EXPECT_EQ(kit::rf32(c + 4), s.z);
        EXPECT_EQ(facing(c), std::make_pair(-s.fx, s.fx == 0 ? 1.0f : -0.0f));
        EXPECT_EQ(kit::rf32(record_ + 0x18), s.x);
        EXPECT_EQ(kit::rf32(record_ + 0x1C), s.z);
        EXPECT_EQ(kit::r8(c + 0x22), s.counter);
        EXPECT_EQ(kit::r16(c + 0x2C), s.flags);
        EXPECT_EQ(args_of("ComputeCombatantReach"), (std::vector<std::vector<uint32_t>>{
                                                        {record_ + turn::kWeaponReach, c}, {record_ + turn::kSpellReach, c}}));
        EXPECT_EQ(cell(static_cast<uint32_t>(s.x), static_cast<uint32_t>(s.z)), 0x80u);
        // The second step only turns, so its old cell is also its new one and must stay marked;
        // checking it for 0 would contradict the line above.
        if (previous != std::make_pair(s.x, s.z)) {
            EXPECT_EQ(cell(static_cast<uint32_t>(previous.first), static_cast<uint32_t>(previous.second)), 0u);
        }
        previous = {s.x, s.z};
    }
    rec().clear();
    kit::call(game::SyncCombatantFromActor, combatant(1, 2.0f, 2.0f, 0x0002, false));
    EXPECT_TRUE(rec().calls().empty());
}

// Positions from the world as they come: cells by the shared conversion rule (NaN and values
// past the integer range give 0x80000000, whose low byte is cell 0), a footprint marked only
// where it lies wholly on the 20 x 20 grid, and nothing written off it.
TEST_F(FacingTest, WorldPositionsAsTheyCome) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, z;
        int cx, cy;  // -1: the footprint is off the grid
    };
    // Halves round away from zero: 18.5 becomes 19 and -0.5 becomes -1, both off the grid for a
    // footprint of 2, while 18.4 gives 18 and just fits on columns 18 and 19. The infinities end
    // up at cell 0 like NaN.
    const Case cases[] = {{nan, 4.0f, 0, 4},   {4.0f, nan, 4, 0},     {1e30f, 4.0f, 0, 4},  {-1e30f, 4.0f, 0, 4},
                          {inf, -inf, 0, 0},   {-3.7f, 4.0f, -1, -1}, {250.0f, 4.0f, -1, -1}, {99.6f, 4.0f, -1, -1},
                          {18.4f, 4.0f, 18, 4}, {18.5f, 4.0f, -1, -1}, {4.0f, -0.4f, 4, 0},  {4.0f, -0.5f, -1, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x << ", " << k.z);
        rec().clear();
        // Each case puts a new combatant in slot 0, so the count byte and the grid start afresh
        // and no mark survives from the case before.
        kit::w8(record_ + 0x01, 0);
        make_grid(20, 20);
        const uint32_t c = combatant(0, 10.0f, 10.0f);
        // A 2 x 2 footprint, marked at (10, 10) below. The old marks must be cleared even when the
        // new footprint is off the grid and nothing is marked in exchange.
        kit::w8(c + 0x23, 2);
        for (uint32_t x = 10; x < 12; x++)
            for (uint32_t y = 10; y < 12; y++) set_cell(x, y, 0x80);
        const uint32_t a = actor_of(c);
        kit::wf32(a + 0x68, k.x);
        kit::wf32(a + 0x70, k.z);
        kit::wf32(a + 0x20, nan);
        kit::wf32(a + 0x24, -1e30f);
        kit::call(game::SyncCombatantFromActor, c);

        // The scan covers the whole 100 x 100 storage, not just the 20 x 20 in use, so a stray
        // write shows up as a changed guard byte.
        for (uint32_t x = 0; x < 100; x++)
            for (uint32_t y = 0; y < 100; y++) {
                const bool on = x < 20 && y < 20;
                const bool marked = k.cx >= 0 && x >= static_cast<uint32_t>(k.cx) && x < static_cast<uint32_t>(k.cx) + 2 &&
                                    y >= static_cast<uint32_t>(k.cy) && y < static_cast<uint32_t>(k.cy) + 2;
                const uint8_t want = on ? (marked ? 0x80 : 0) : kGuard;
                if (cell(x, y) != want) ADD_FAILURE() << "cell " << x << ", " << y << ": " << int(cell(x, y));
                if (visited(x, y) != (on ? 0 : kGuard)) ADD_FAILURE() << "visited " << x << ", " << y;
            }
        // The two layers of 0x2710 bytes end at +0x4E20, so these bytes lie just past them and
        // would show a write running off the end.
        EXPECT_EQ(kit::r8(grid_ + 0x4E22), 20u);
        EXPECT_EQ(kit::r8(grid_ + 0x4E27), 0u);
        EXPECT_EQ(rec().calls_of("ComputeCombatantReach").size(), 2u);
        // NaN compares unequal even to itself, so the facing taken from the actor has to be tested
        // with isnan.
        EXPECT_TRUE(std::isnan(facing(c).first));
    }
}

}  // namespace
}  // namespace combattest
