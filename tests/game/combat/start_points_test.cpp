// Start points: the group and side by encounter kind, formation and the skill check, the
// facing, the cell; the footprint size each creator works out; places taken by actors; the
// search for a free point; the party's creator with a fallen member.
#include "lineup_fixture.h"

namespace combattest {
namespace {

// The tests run ChooseStartCell and ChooseFreeStartCell on a square grid that starts without
// blocked cells. Each test then blocks cells, places actors or erases points, and compares the
// cell, the facing and the recorded point lookups with what the fixture works out.
class StartPointTest : public LineUpTest {
protected:
    void SetUp() override {
        LineUpTest::SetUp();
        make_grid(kArenaSide, kArenaSide);
    }
    struct Cell {
        uint32_t x, y, facing;
    };
    // ChooseStartCell (or ChooseFreeStartCell with `id`) into out-bytes full of 0xEE.
    Cell choose(uint32_t t, uint32_t party, uint32_t reserve, uint32_t letter, int id = -1, uint32_t size = 1) {
        const uint32_t out = kit::alloc(4);
        // The fill makes an out-byte the call never wrote read back as 238, which is outside every
        // facing range the tests accept.
        for (uint32_t i = 0; i < 3; i++) kit::w8(out + i, 0xEE);
        // A negative id picks the plain choice, which takes no footprint, so size counts only when
        // an id is given.
        if (id < 0)
            kit::call(game::ChooseStartCell, record_, out, out + 1, out + 2, 0xEEEEu, t, party, reserve, letter);
        else
            kit::call(game::ChooseFreeStartCell, record_, out, out + 1, out + 2, size, t, party, reserve, letter,
                      static_cast<uint32_t>(id));
        return {kit::r8(out), kit::r8(out + 1), kit::r8(out + 2)};
    }
    // The cell the free search tests for a point: rounded half away from zero.
    static std::pair<uint32_t, uint32_t> rounded_cell(uint32_t side, uint32_t group, uint32_t letter) {
        // Adding 0.5 and truncating rounds this way only for coordinates that are not negative.
        // The cell handed back is truncated instead, so a point at 6.5 is tested at cell 7 but
        // returned as cell 6.
        return {static_cast<uint32_t>(start_x(letter) + 0.5f), static_cast<uint32_t>(start_z(side, group) + 0.5f)};
    }
    void block(std::pair<uint32_t, uint32_t> cell) { set_cell(cell.first, cell.second, 0x80); }
};

TEST_F(StartPointTest, GroupSideAndFacing) {
    // The last three fields are the expected answer. The rows outside the reserve fit a base group
    // of 4 - formation, and the reserve's base is 0. In kind 2 a party row's group also moves with
    // t: formation 2 gives 2, which t 1 raises to 3 and t 5 lowers to 1. Formation 3 is already at
    // 1 and stays there at t 5, and formation 0 stays at 4 at t 1.
    struct Case {
        const char* what;
        uint8_t kind, formation;
        uint32_t t, party, reserve, letter;
        uint32_t group, side, facing_low;
    };
    const Case cases[] = {
        {"kind 0, party", 0, 1, 0, 1, 0, 2, 3, 1, 1},
        {"kind 0, enemy", 0, 1, 0, 0, 0, 1, 3, 0, 5},
        {"kind 1, enemy faces the other way", 1, 0, 0, 0, 0, 0, 4, 0, 1},
        {"kind 0, reserve", 0, 1, 0, 0, 1, 3, 0, 0, 5},
        {"kind 2, formation 3, t 5: no lowering", 2, 3, 5, 1, 0, 0, 1, 0, 1},
        {"kind 2, formation 2, t 5: one lower", 2, 2, 5, 1, 0, 0, 1, 0, 1},
        {"kind 2, formation 3, t 0", 2, 3, 0, 1, 0, 0, 3, 0, 1},
        {"kind 2, formation 1, t 0", 2, 1, 0, 1, 0, 0, 4, 0, 1},
        {"kind 2, formation 0, t 1: no raising", 2, 0, 1, 1, 0, 0, 4, 0, 1},
        {"kind 2, formation 2, t 1: one higher", 2, 2, 1, 1, 0, 0, 3, 0, 1},
        {"kind 2, formation 1, t 3: as it is", 2, 1, 3, 1, 0, 0, 3, 0, 1},
        {"kind 2, reserve, t 1", 2, 2, 1, 1, 1, 0, 1, 0, 1},
        {"kind 2, enemy: no skill check, side 1", 2, 2, 5, 0, 0, 1, 2, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The list is compared whole below, so names left from the previous row would fail this
        // one.
        lookups_.clear();
        encounter({}, k.kind, k.formation);
        const Cell c = choose(k.t, k.party, k.reserve, k.letter);
        EXPECT_EQ(lookups_, (std::vector<Lookup>{{start_name(k.side, k.group, k.letter), 1}})) << "a start point must exist";
        EXPECT_EQ(std::pair(c.x, c.y), start_cell(k.side, k.group, k.letter)) << "truncated";
        // The facing is drawn at random from three neighbouring values, so a single call can only
        // be held to a range.
        EXPECT_GE(c.facing, k.facing_low);
        EXPECT_LE(c.facing, k.facing_low + 2);
    }
}

// Facings are drawn from the game's generator: every one of the three comes up.
TEST_F(StartPointTest, FacingsAreDrawnOnTheGeneratorSeed) {
    std::set<uint32_t> party, enemy;
    for (int i = 0; i < 60; i++) {
        party.insert(choose(0, 1, 0, 0).facing);
        enemy.insert(choose(0, 0, 0, 0).facing);
    }
    EXPECT_EQ(party, (std::set<uint32_t>{1, 2, 3}));
    EXPECT_EQ(enemy, (std::set<uint32_t>{5, 6, 7}));
    // Writing the same seed twice must replay the same two facings in the same order. Taking two
    // draws also covers the state the first one leaves behind.
    kit::w32(0x800D8088, 1234);
    const uint32_t first = choose(0, 1, 0, 0).facing, second = choose(0, 1, 0, 0).facing;
    kit::w32(0x800D8088, 1234);
    EXPECT_EQ(choose(0, 1, 0, 0).facing, first);
    EXPECT_EQ(choose(0, 1, 0, 0).facing, second);
}

// size = round(2 r s) with each creator's halves, the low byte, at least 1.
TEST_F(StartPointTest, FootprintSizes) {
    // With scale 0.5 the product 2 r s equals the radius, so the labels name it directly. A
    // product of 1.5 plus 0.5 truncates to 2, but plus 0.0 to 1. The third row zeroes the guest's
    // and enemy's constants alone, and the party's size stays 2. A product of 256 has low byte 0,
    // which is then raised to 1.
    struct Case {
        const char* what;
        float radius, scale;
        double guest_above, enemy_half;
        uint32_t party, guest, enemy;
    };
    const Case cases[] = {
        {"0.4 rounds to 0, raised to 1", 0.4f, 0.5f, 0.5, 0.5, 1, 1, 1},
        {"1.5 rounds up", 1.5f, 0.5f, 0.5, 0.5, 2, 2, 2},
        {"each creator its own half", 1.5f, 0.5f, 0.0, 0.0, 2, 1, 1},
        {"2.6", 2.6f, 0.5f, 0.5, 0.5, 3, 3, 3},
        {"256 keeps its low byte, then 1", 128.0f, 1.0f, 0.5, 0.5, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh_record();
        visuals_ = 0;
        for (uint32_t index : {10u, 164u, 100u}) visual(index, k.radius, k.scale);
        kit::wf64(kGuestAbove, k.guest_above);
        kit::wf64(kEnemyHalf, k.enemy_half);
        party({member(entity(10))});
        encounter({kGuestId, entity(100)});
        kit::call(game::SetupCombat, record_, encounter_);
        // Setup fills the slots in the order party, guest, enemy, and byte +0x23 of each combatant
        // holds its size.
        EXPECT_EQ(kit::r8(combatant(0) + 0x23), k.party);
        EXPECT_EQ(kit::r8(combatant(1) + 0x23), k.guest);
        EXPECT_EQ(kit::r8(combatant(2) + 0x23), k.enemy);
    }
}

TEST_F(StartPointTest, PlacesTakenByActors) {
    visual(100, 1.0f, 1.0f);  // r = 1
    // The place tested is (5, 5) for an entity of radius 1. An actor at (8, 5) is 3 away, so a
    // footprint of 2 just touches and counts as taken, while 1.9 reaches only 2.9 and leaves the
    // place free.
    struct Case {
        const char* what;
        float x, z, footprint;
        bool has_actor;
        uint8_t in_use;
        uint32_t free;
    };
    const Case cases[] = {
        {"3 cells off, 1 + 2 reaches", 8.0f, 5.0f, 2.0f, true, 2, 0},
        {"3 cells off, 1 + 1.9 does not", 8.0f, 5.0f, 1.9f, true, 2, 1},
        {"x and z, not the height", 5.0f, 8.0f, 2.0f, true, 2, 0},
        {"no actor", 5.0f, 5.0f, 2.0f, false, 2, 1},
        {"a slot past those in use", 5.0f, 5.0f, 2.0f, true, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh_record();
        // The check has to step over this slot and still reach the actor in slot 1.
        fighter(0, 0.0f, 0.0f, 1);  // without an actor
        uint32_t a = 0;
        if (k.has_actor) {
            // The height of 100 would put every actor out of reach if it entered the distance.
            a = actor(k.x, 100.0f, k.z, 0.0f);
            kit::wf32(a + 0x34, k.footprint);
        }
        kit::w8(fighter(1, 0.0f, 0.0f, 1, 0x0002, a) + 0x20, 1);
        // With a count of 1 only slot 0 is looked at, so the actor standing exactly on the place
        // in slot 1 is ignored.
        kit::w8(record_ + 0x01, k.in_use);
        EXPECT_EQ(kit::call(game::IsPlaceFreeOfActors, record_, entity(100), 5.0f, 5.0f).u32(), k.free);
    }
}

TEST_F(StartPointTest, AFreePointWhenTheChosenOneIsTaken) {
    encounter({}, 0, 1);  // enemies: group 3 on side 0
    const uint32_t id = entity(100);
    const auto chosen = start_cell(0, 3, 0);

    Cell c = choose(0, 0, 0, 0, id);
    EXPECT_EQ(std::pair(c.x, c.y), chosen) << "free: kept";

    lookups_.clear();
    // Blocking the chosen cell is what starts the search. The chosen point is looked up with the
    // must-exist flag 1, the searched ones with 0.
    set_cell(chosen.first, chosen.second, 0x80);
    c = choose(0, 0, 0, 0, id);
    EXPECT_EQ(std::pair(c.x, c.y), start_cell(0, 0, 0)) << "the first point of group 0, its cell truncated";
    EXPECT_EQ(lookups_, (std::vector<Lookup>{{"A3a", 1}, {"A0a", 0}}));
    EXPECT_GE(c.facing, 5u);

    // With t != 0 the search starts on side 1.
    lookups_.clear();
    // The chosen cell is still blocked from the step above; otherwise it would be kept and no
    // search would run.
    c = choose(2, 0, 0, 0, id);
    EXPECT_EQ(std::pair(c.x, c.y), start_cell(1, 0, 0));
    EXPECT_EQ(lookups_.back(), (Lookup{"B0a", 0}));

    // The search tests the rounded cells: side 0 taken, then side 1's first letter.
    for (uint32_t letter = 0; letter < 4; letter++) block(rounded_cell(0, 0, letter));
    // Within a group the search goes through all four letters of one side before it turns to the
    // other, so five blocked cells leave B0b as the first free point.
    block(rounded_cell(1, 0, 0));
    lookups_.clear();
    c = choose(0, 0, 0, 0, id);
    EXPECT_EQ(std::pair(c.x, c.y), start_cell(1, 0, 1));
    EXPECT_EQ(lookups_, (std::vector<Lookup>{{"A3a", 1}, {"A0a", 0}, {"A0b", 0}, {"A0c", 0}, {"A0d", 0}, {"B0a", 0}, {"B0b", 0}}));

    // A footprint of 2 takes the square from the rounded cell.
    make_grid(kArenaSide, kArenaSide);
    // The new grid dropped the earlier blocks, so the chosen cell has to be blocked again.
    set_cell(chosen.first, chosen.second, 0x80);
    const auto a0 = rounded_cell(0, 0, 0);
    // Only the far corner of the 2 by 2 square is blocked. A footprint of 1 would still fit at
    // this point, but 2 does not, and the next letter is taken.
    set_cell(a0.first + 1, a0.second + 1, 0x80);
    c = choose(0, 0, 0, 0, id, 2);
    EXPECT_EQ(std::pair(c.x, c.y), start_cell(0, 0, 1));
}

TEST_F(StartPointTest, AnActorOnTheChosenCellMovesTheCombatant) {
    encounter({}, 0, 1);
    const auto chosen = start_cell(0, 3, 0);
    // No grid cell is blocked here, so only the actor check can turn the chosen point down.
    const uint32_t a = actor(static_cast<float>(chosen.first), 0.0f, static_cast<float>(chosen.second), 0.5f);
    kit::wf32(a + 0x34, 0.5f);
    fighter(0, 0.0f, 0.0f, 1, 0x0002, a);
    const Cell c = choose(0, 0, 0, 0, entity(100));
    EXPECT_EQ(std::pair(c.x, c.y), start_cell(0, 0, 0));
}

TEST_F(StartPointTest, NoFreePointLeavesCellZero) {
    encounter({}, 0, 1);
    make_grid(kArenaSide, kArenaSide, 0x80);
    const Cell c = choose(0, 0, 0, 0, entity(100));
    // The zeros are written by the call, since the bytes held 0xEE before it. A facing is still
    // drawn although no cell was found.
    EXPECT_EQ(std::pair(c.x, c.y), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_GE(c.facing, 5u);
    EXPECT_LE(c.facing, 7u);
    // One lookup for the chosen point, then 5 groups x 2 sides x 4 letters = 40 for the search, 41
    // in all.
    EXPECT_EQ(lookups_.size(), 1u + 5 * 8) << "every letter of groups 0..4 on both sides";
}

// Points the map lacks are passed over by the search, without the must-exist trap.
TEST_F(StartPointTest, TheSearchPassesOverMissingPoints) {
    encounter({}, 0, 1);
    const auto chosen = start_cell(0, 3, 0);
    set_cell(chosen.first, chosen.second, 0x80);
    for (uint32_t side = 0; side < 2; side++)
        for (uint32_t letter = 0; letter < 4; letter++) points_.erase(start_name(side, 0, letter));
    // With all eight points of group 0 gone as well, the first point left in search order is the
    // second letter of group 1 on side 0. The chosen point itself stays in the map, because its
    // lookup demands that it exist.
    points_.erase(start_name(0, 1, 0));
    const Cell c = choose(0, 0, 0, 0, entity(100));
    EXPECT_EQ(std::pair(c.x, c.y), start_cell(0, 1, 1));
}

// A fallen member takes no slot: the later members move down, and both slot counts drop.
TEST_F(StartPointTest, PartySlotsSkipTheFallen) {
    const uint32_t m[4] = {member(entity(10)), member(entity(11)), member(entity(12)), member(entity(13))};
    fallen_.insert(m[1]);
    party({m[0], m[1], m[2], m[3]});
    encounter({}, 0, 1);
    // Byte +0x03 counts the party's slots and +0x01 all slots in use. One fallen member takes one
    // off each, 4 to 3 and 6 to 5, and the call returns the 3 members placed.
    kit::w8(record_ + 0x03, 4);
    kit::w8(record_ + 0x01, 6);
    EXPECT_EQ(kit::call(game::PlacePartyCombatants, 0u).u32(), 3u);
    EXPECT_EQ(kit::r8(record_ + 0x03), 3u);
    EXPECT_EQ(kit::r8(record_ + 0x01), 5u);
    const uint32_t expected[3] = {m[0], m[2], m[3]};
    for (uint32_t slot = 0; slot < 3; slot++) {
        EXPECT_EQ(kit::r32(combatant(slot) + 0x40), expected[slot]) << slot;
        // The letter follows the slot and not the place in the party: m[2] lands in slot 1 and so
        // gets the second letter, leaving no gap where m[1] would have stood.
        EXPECT_EQ(cell_of(combatant(slot)), start_cell(1, 3, slot)) << "letters by slot";
    }
    EXPECT_EQ(combatant(3), 0u);
    EXPECT_TRUE(rec().calls_of("NewCharacter").empty()) << "members keep their characters";
}

}  // namespace
}  // namespace combattest
