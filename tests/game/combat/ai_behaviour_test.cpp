// The decision driver and the behaviour routines, end to end through the behaviour table on a
// small arena: which cell, target, action and weapon wish each behaviour code leads to.
#include <gtest/gtest.h>

#include "ai_turn_fixture.h"

namespace combattest {
namespace {

// A routine planted where no game function lives, run through the behaviour table.
constexpr uint32_t kPlanted = 0x80000020;

struct Decision {
    int x, y, target, preference;
    bool operator==(const Decision& o) const {
        return x == o.x && y == o.y && target == o.target && preference == o.preference;
    }
};
std::ostream& operator<<(std::ostream& os, const Decision& d) {
    return os << "(" << d.x << ", " << d.y << ") target " << d.target << " preference " << d.preference;
}

class DriverTest : public AiTurnTest {
protected:
    // Runs the driver for behaviour `code` on the AI record; the target slot (-1 none) and
    // the preference byte as left.
    Decision decide(uint32_t a, uint8_t code) {
        kit::w8(a + 0x08, code);
        const uint32_t x = kit::alloc(4), y = kit::alloc(4);
        kit::call(game::RunAiBehaviour, a, x, y);
        return {kit::r8(x), kit::r8(y), kit::rs8(a + 0x05), kit::r8(a + 0x07)};
    }
    uint32_t slot_combatant(uint32_t i) const { return kit::r32(record_ + 0x52D0 + 4 * i); }
};

// The AI at (2, 2) with 2 cells of movement and a thrown weapon of range 1, an enemy next to
// it at (3, 2), another at (8, 8), no actions. Striking from its own cell scores 25 for staying
// and 10 for a target holding a ranged weapon: 35, the only best; the first safe striking cell
// of the scan is (2, 1); the nearest striking cell is its own.
TEST_F(DriverTest, BehaviourCodesEndToEnd) {
    constexpr int kNone = 7;  // the preference before the decision
    const Decision expected[11] = {
        {3, 2, 1, kNone},  // 0 approach the nearest enemy: its cell
        {2, 2, 1, kNone},  // 1 attack any enemy: the best cell next to it
        {2, 2, 1, kNone},  // 2 the nearest attack cell
        {2, 1, 1, kNone},  // 3 archer, free, thrown weapon: the first safe cell
        {2, 2, 1, kNone},  // 4 attack any enemy (second address)
        {3, 2, 1, kNone},  // 5 action or approach
        {2, 2, 1, 0},      // 6 action or melee
        {2, 1, 1, kNone},  // 7 action or archer
        {2, 2, 1, kNone},  // 8 action or attack any enemy
        {2, 2, 1, 0},      // 9 action or melee (B)
        {2, 1, 1, kNone},  // 10 action or archer (B)
    };
    for (uint8_t code = 0; code < 11; code++) {
        SCOPED_TRACE("behaviour code " + std::to_string(code));
        restart();
        const uint32_t c = place(0, 2, 2, false, 1);
        place(1, 3, 2, true, 1);
        place(2, 8, 8, true, 1);
        const uint32_t a = make_ai(c, 2);
        kit::w8(a + 0x07, kNone);
        kit::w8(character_of(c) + 0x3D, 0x44);
        EXPECT_EQ(decide(a, code), expected[code]);
        EXPECT_EQ(kit::r8(character_of(c) + 0x3D), 0x44u);  // no action: the source stays
        EXPECT_EQ(array(), 0u);                                // the list freed
        EXPECT_EQ(kit::r8(c + 0x25), 4u);
    }
}

// Without a cell to strike from, the melee routines strike at the enemy where it stands: the
// first free cell around it in the scan (all score 10 for its ranged weapon).
TEST_F(DriverTest, MeleeWithoutAttackCells) {
    for (uint8_t code : {6, 9}) {
        SCOPED_TRACE("behaviour code " + std::to_string(code));
        restart();
        const uint32_t c = place(0, 1, 1, false, 1);
        place(1, 6, 6, true, 1);
        const uint32_t a = make_ai(c, 1);
        kit::w8(a + 0x07, 7);
        EXPECT_EQ(decide(a, code), (Decision{5, 5, 1, 0}));
    }
}

TEST_F(DriverTest, EmptyListGivesCellZeroAndNoTarget) {
    const uint32_t c = place(0, 2, 2, false);
    const uint32_t a = make_ai(c, 2);
    rec().at(kPlanted, "Empty", 1, [](uint8_t*, recomp_context*) {
        kit::call(game::InitCandidateList, 0);
        return 0u;
    });
    kit::w32(turnai::kBehaviours + 8 * 3 + 4, kPlanted);
    kit::w8(a + 0x05, 2);
    kit::w8(character_of(c) + 0x3E, 9);
    EXPECT_EQ(decide(a, 3), (Decision{0, 0, -1, 0}));
    EXPECT_EQ(kit::r8(character_of(c) + 0x3E), 9u);
}

TEST_F(DriverTest, ActionCodeWritesTheSlotsSource) {
    for (uint32_t k = 0; k < 8; k++) {
        kit::w8(ai::kSlotIndex + k, static_cast<uint8_t>(0x10 + k));
        kit::w8(ai::kSlotKind + k, static_cast<uint8_t>(0x20 + k));
    }
    const uint32_t c = place(0, 2, 2, false);
    const uint32_t t = place(1, 4, 4, true);
    const uint32_t a = make_ai(c, 2);
    rec().at(kPlanted, "Action", 1, [t](uint8_t*, recomp_context*) {
        kit::call(game::InitCandidateList, 2);
        kit::call(game::AddCandidate, 3, 1, 6, 50, t);  // action slot 5
        kit::call(game::AddCandidate, 1, 1, 2, 40, 0);
        return 0u;
    });
    kit::w32(turnai::kBehaviours + 4, kPlanted);
    EXPECT_EQ(decide(a, 0), (Decision{3, 1, 1, 0}));
    EXPECT_EQ(kit::r8(character_of(c) + 0x3E), 0x15u);
    EXPECT_EQ(kit::r8(character_of(c) + 0x3D), 0x25u);
}

TEST_F(DriverTest, FocusOverrideHeadsForCombatantZero) {
    const uint32_t first = place(0, 6, 7, false);
    const uint32_t c = place(3, 2, 2, true);
    place(1, 3, 2, false);
    const uint32_t a = make_ai(c, 2);
    kit::w8(turn::kFocusSlot, 3);
    // The party holds the id the world asks about.
    const uint32_t member = kit::alloc(8);
    kit::w16(member, 0x1234);
    kit::w16(kPartyIdWord, 0x1234);
    kit::w32(party_ + 0, member);
    EXPECT_EQ(decide(a, 0), (Decision{6, 7, 1, 0}));
    // Without the party condition the routine's cell stands.
    kit::w16(kPartyIdWord, 0x4321);
    EXPECT_EQ(decide(a, 0), (Decision{3, 2, 1, 0}));
    (void)first;
}

TEST_F(DriverTest, NearestAttackCellWithoutCellsWalksToTheNearestEnemy) {
    const uint32_t c = place(0, 2, 2, false, 1);
    place(1, 8, 2, true);
    place(2, 8, 8, true);
    const uint32_t a = make_ai(c, 1);
    kit::w8(c + 0x25, 1);
    kit::w8(a + 0x07, 5);
    EXPECT_EQ(decide(a, 2), (Decision{8, 2, 1, 5}));
    EXPECT_EQ(kit::r8(c + 0x25), 1u);
}

TEST_F(DriverTest, ArcherFreeWithTheHandWeaponWalksAway) {
    const uint32_t c = place(0, 2, 2, false, 1);
    place(1, 3, 2, true, 1);
    place(2, 8, 8, true, 1);
    const uint32_t a = make_ai(c, 2);
    kit::w8(c + 0x25, 1);
    // The sums of distances to (3, 2) and (8, 8): (0, 0) gives 3 + 11, the most.
    EXPECT_EQ(decide(a, 3), (Decision{0, 0, -1, 1}));
    EXPECT_EQ(kit::r8(c + 0x25), 1u);
}

// The action-first step: every cell from which the action takes the enemy scores alike; the
// nearest of them, the combatant's own cell, wins.
TEST_F(DriverTest, ActionFirstTakesTheBestActionNearest) {
    plan_reach();
    for (uint32_t k = 0; k < 8; k++) {
        kit::w8(ai::kSlotIndex + k, static_cast<uint8_t>(0x30 + k));
        kit::w8(ai::kSlotKind + k, static_cast<uint8_t>(0x40 + k));
    }
    const uint32_t c = place(0, 4, 4, false);
    place(1, 4, 6, true);
    const uint32_t a = make_ai(c, 1);
    kit::w8(a + 0x0A + 2, 31);  // intent code 34
    give_source(c, 1, 2, 1);
    area_ = 2.0f;
    EXPECT_EQ(kit::call(game::TryAiActions, a).u32(), 1u);
    // (4, 4), (3, 5), (4, 5), (5, 5) score 34 + rank 2; then by distance from (4, 4).
    ASSERT_EQ(count(), 4u);
    EXPECT_EQ(entry(0), (Entry{0, 4, 4, 3, slot_combatant(1)}));
    kit::call(game::FreeCandidateList);
    EXPECT_EQ(decide(a, 5), (Decision{4, 4, 1, 0}));
    EXPECT_EQ(kit::r8(character_of(c) + 0x3E), 0x32u);
    EXPECT_EQ(kit::r8(character_of(c) + 0x3D), 0x42u);
}

TEST_F(DriverTest, NoActionWorthItFallsBack) {
    const uint32_t c = place(0, 4, 4, false);
    place(1, 4, 8, true);
    const uint32_t a = make_ai(c, 1);
    EXPECT_EQ(kit::call(game::TryAiActions, a).u32(), 0u);
    kit::call(game::FreeCandidateList);
    EXPECT_EQ(decide(a, 5), (Decision{4, 8, 1, 0}));
}

TEST_F(DriverTest, NearestAttackCellInTheOtherModeNamesThatWeapon) {
    const uint32_t c = place(0, 2, 2, false, 5);
    place(1, 6, 2, true);
    const uint32_t a = make_ai(c, 1);
    kit::w8(c + 0x25, 1);
    kit::w8(a + 0x07, 5);
    const Decision d = decide(a, 2);
    EXPECT_EQ(d.preference, 1);
    EXPECT_EQ(d.target, 1);
    EXPECT_LE(cells_apart(d.x, d.y, 2, 2), 1u);  // a cell it can step to
    EXPECT_EQ(kit::r8(c + 0x25), 1u);
}

}  // namespace
}  // namespace combattest
