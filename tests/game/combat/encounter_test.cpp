// The encounter's helpers and flags, the party items and the exits, and SetupCombat end to
// end: the line-up from the list (guest, compaction, reserves, excluded ids), the sides'
// start points, the leader, the spacing radius, the round hook and the first turn list.
#include <algorithm>

#include "combat/hooks.h"
#include "lineup_fixture.h"

namespace combattest {
namespace {

constexpr uint16_t kGuest = kGuestId;
// An id is 0x200 plus a number, so kA is 0x264. kR1 and kR2 stand mostly from entry 4 on, where
// the reserves begin.
constexpr uint16_t kA = 0x200 | 100, kB = 0x200 | 101, kC = 0x200 | 102, kR1 = 0x200 | 103, kR2 = 0x200 | 104;

using Ids = std::vector<uint16_t>;

// Adds access to the encounter record to the line-up fixture. The first tests call one helper at a
// time on a planted list; the later ones run SetupCombat and read the combat record, the slots and
// the encounter back.
class EncounterTest : public LineUpTest {
protected:
    // A hook set by a test writes into a vector local to that test, so it has to be gone before
    // another test runs SetupCombat.
    void TearDown() override {
        game::hooks::reset();
        LineUpTest::TearDown();
    }
    // The encounter is the first argument; a1 matters only to the helpers that take a second one,
    // such as NextEncounterEntry.
    uint32_t call_on_encounter(GameFunction f, uint32_t a1 = 0) { return kit::call(f, encounter_, a1).u32(); }
    // The flag byte both Apply functions change; 0x29 is its offset in the encounter record.
    uint8_t flag() const { return kit::r8(encounter_ + 0x29); }
};

TEST_F(EncounterTest, CountingTheEnemiesAndFindingTheGuest) {
    struct Case {
        Ids ids;
        uint32_t enemies, guest;
    };
    // Only entries 0 to 3 count as opening enemies, with gaps skipped and guests included: A,
    // guest, guest, C make 4. The guest search gives 0 when none stands among these four.
    const Case cases[] = {
        {{kA, kB, 0, kC}, 3, 0},
        {{0, 0, 0, 0, kR1}, 0, 0},
        {{kA, kGuest, kGuest, kC}, 4, 2},
        {{kA, kB, kC, kA, kGuest}, 4, 0},  // a guest among the reserves is not looked for
    };
    for (const Case& k : cases) {
        encounter(k.ids);
        EXPECT_EQ(call_on_encounter(game::CountEncounterEnemies), k.enemies);
        EXPECT_EQ(call_on_encounter(game::FindGuestInEncounter), k.guest);
    }
}

TEST_F(EncounterTest, NextEntryAndCompaction) {
    encounter({0, kA, 0, 0, kB, 0, 0, 0, 0, 0, 0, kC});
    // Gives the index of the first filled entry after the given one, or 12 when there is none.
    // 0xFFFF starts the search, since adding 1 wraps to 0 in 16 bits; 0xFFFE becomes 0xFFFF, which
    // is already past the list.
    const std::pair<uint32_t, uint32_t> next[] = {{0xFFFF, 1}, {0, 1}, {1, 4}, {4, 11}, {11, 12}, {12, 12}, {0xFFFE, 12}};
    for (auto [after, want] : next) EXPECT_EQ(call_on_encounter(game::NextEncounterEntry, after), want) << after;
    encounter({kA, kB, kC, kA, kB, kC, kA, kB, kC, kA, kB, kC});
    EXPECT_EQ(call_on_encounter(game::NextEncounterEntry, 11), 12u) << "always 12 after the last entry";

    struct Case {
        Ids before, after;
    };
    // Compaction moves the filled entries to the front in their old order and empties the rest:
    // {0, C, B, 0, 0, A} becomes {C, B, A} and nine zeros. A full list and an empty one come out
    // unchanged.
    const Case cases[] = {
        {{kA, 0, kB, 0, kC}, {kA, kB, kC, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kC}, {kC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{}, Ids(12, 0)},
        {{kA, kB, kC, kA, kB, kC, kA, kB, kC, kA, kB, kC}, {kA, kB, kC, kA, kB, kC, kA, kB, kC, kA, kB, kC}},
        {{0, kC, kB, 0, 0, kA}, {kC, kB, kA, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        encounter(k.before);
        // The list is 12 entries of two bytes, so offset 24 is the first word after it.
        kit::w16(encounter_ + 24, 0xBEEF);
        call_on_encounter(game::CompactEncounterList);
        EXPECT_EQ(encounter_list(), k.after);
        EXPECT_EQ(kit::r16(encounter_ + 24), 0xBEEFu) << "nothing past the list";
    }
}

TEST_F(EncounterTest, ExcludedIds) {
    // Both ends of each excluded range are tested: up to 86, 130 to 144 and 146 to 150, with 87,
    // 129, 145 and 151 just outside. 0x0164 has the low byte of kA, which may enter, so the high
    // byte decides as well.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0512, 1}, {0x0164, 1}, {entity(0), 1}, {entity(86), 1}, {entity(87), 0}, {entity(100), 0},
        {entity(129), 0}, {entity(130), 1}, {entity(144), 1}, {entity(145), 0}, {entity(146), 1},
        {entity(150), 1}, {entity(151), 0}, {entity(199), 0}, {entity(0xFF), 1},  // not in the table: index 0
    };
    for (auto [id, excluded] : cases) EXPECT_EQ(kit::call(game::IsExcludedFromEncounter, id).u32(), excluded) << std::hex << id;
}

TEST_F(EncounterTest, PartyItemsSetTheSpacingValue) {
    struct Case {
        std::set<uint16_t> held;
        uint32_t value;
        std::vector<uint32_t> asked;
    };
    // The items are asked for in falling order of value: 0x1001 gives 7, 0x1000 gives 5, then
    // 0x1002 and 0x1003 give 4 each. The first one held ends the search, so the best item wins and
    // the values are not added up.
    const Case cases[] = {
        {{}, 0, {0x1001, 0x1000, 0x1002, 0x1003}},
        {{0x1003}, 4, {0x1001, 0x1000, 0x1002, 0x1003}},
        {{0x1002, 0x1003}, 4, {0x1001, 0x1000, 0x1002}},
        {{0x1000, 0x1002}, 5, {0x1001, 0x1000}},
        {{0x1001, 0x1000}, 7, {0x1001}},
    };
    for (const Case& k : cases) {
        rec().clear();
        held_ = k.held;
        EXPECT_EQ(kit::call(game::PartyItemValue).u32(), k.value);
        std::vector<uint32_t> asked;
        for (const kit::Call& c : rec().calls_of("HasId")) {
            EXPECT_EQ(c.args.at(0), inventory_);
            asked.push_back(c.args.at(1));
        }
        // The list of questions shows the early end, which the value alone could not: 0x1002 and
        // 0x1003 both give 4.
        EXPECT_EQ(asked, k.asked);
    }
}

TEST_F(EncounterTest, TheCreaturesAndTheKeySetTheEncounterFlag) {
    // The clearing kinds: 120 and 140, the end, then 99 (past the end).
    const uint8_t kinds[] = {120, 140, 0xFF, 99};
    for (uint32_t i = 0; i < 4; i++) kit::w8(kClearingKinds + i, kinds[i]);
    struct Case {
        uint16_t id;
        uint8_t before, after;
    };
    // Index 172 sets the flag, a listed kind clears it, and any other creature leaves it as it
    // was. 99 is planted after the end byte, so it has to count as not listed.
    const Case creatures[] = {
        {entity(172), 0, 1}, {entity(172), 1, 1}, {entity(120), 1, 0}, {entity(140), 1, 0},
        {entity(99), 1, 1}, {entity(100), 1, 1}, {entity(100), 0, 0},
    };
    for (const Case& k : creatures) {
        kit::w8(encounter_ + 0x29, k.before);
        kit::call(game::ApplyEncounterCreatureFlag, k.id);
        EXPECT_EQ(flag(), k.after) << std::hex << k.id;
    }
    // Thirteen kinds without an end: the fourteenth byte is not read.
    for (uint32_t i = 0; i < 13; i++) kit::w8(kClearingKinds + i, static_cast<uint8_t>(1 + i));
    kit::w8(kClearingKinds + 13, 50);
    // 13 is the value in the last of the thirteen bytes and still clears the flag; 50 stands one
    // byte further and must not.
    for (auto [id, after] : {std::pair<uint16_t, uint8_t>{entity(13), 0}, {entity(50), 1}}) {
        kit::w8(encounter_ + 0x29, 1);
        kit::call(game::ApplyEncounterCreatureFlag, id);
        EXPECT_EQ(flag(), after) << std::hex << id;
    }

    // Keys: {0x0100: 1}, {0x0200: 0}, {0x0100: 0} (a second entry of a key), the end, {0x0300: 1}.
    const uint16_t keys[][2] = {{0x0100, 1}, {0x0200, 0}, {0x0100, 0}, {0xFFFF, 1}, {0x0300, 1}};
    // An entry is four bytes: the key in the first two, the new flag in the last. The third is
    // filled with 0x77, which would show up in the flag if the wrong byte were read.
    for (uint32_t i = 0; i < 5; i++) {
        kit::w16(kEncounterKeys + 4 * i, keys[i][0]);
        kit::w8(kEncounterKeys + 4 * i + 2, 0x77);
        kit::w8(kEncounterKeys + 4 * i + 3, static_cast<uint8_t>(keys[i][1]));
    }
    // 0x0100 gives 1, so the first entry of a key wins over the second. An unknown key does not
    // touch the flag, not even to turn 0x5A into 0 or 1.
    const Case key_cases[] = {{0x0100, 0, 1}, {0x0200, 1, 0}, {0x0300, 0, 0}, {0x0400, 1, 1}, {0x0400, 0x5A, 0x5A}};
    for (const Case& k : key_cases) {
        kit::w8(encounter_ + 0x29, k.before);
        kit::call(game::ApplyEncounterKeyFlag, k.id);
        EXPECT_EQ(flag(), k.after) << std::hex << k.id;
    }
    // Four entries without an end: a fifth is not read.
    kit::w16(kEncounterKeys + 12, 0x0500);
    kit::w16(kEncounterKeys + 16, 0x0600);
    kit::w8(encounter_ + 0x29, 0);
    // The key past the limit goes first, while the flag is 0; after 0x0500 has set it, a wrong
    // match could no longer be seen.
    kit::call(game::ApplyEncounterKeyFlag, 0x0600);
    EXPECT_EQ(flag(), 0u);
    kit::call(game::ApplyEncounterKeyFlag, 0x0500);
    EXPECT_EQ(flag(), 1u);
}

TEST_F(EncounterTest, ExitPoints) {
    // A value that is neither 0 nor 1, so the 0 below has to come from the call.
    kit::w32(record_ + 0x5440, 0xEE);
    kit::call(game::FindExitPoints, record_);
    EXPECT_EQ(kit::r32(record_ + 0x5440), 0u);
    std::vector<Lookup> all;
    for (uint32_t i = 0; i < 8; i++) all.push_back({"exit" + std::to_string(i), 0});
    EXPECT_EQ(lookups_, all) << "a missing exit is no error";

    lookups_.clear();
    point("exit5", 1.0f, 1.0f);
    // exit6 exists too, but exit5 comes first, so the expected lookups stop after the six names
    // exit0 to exit5.
    point("exit6", 1.0f, 1.0f);
    kit::call(game::FindExitPoints, record_);
    EXPECT_EQ(kit::r32(record_ + 0x5440), 1u);
    EXPECT_EQ(lookups_, std::vector<Lookup>(all.begin(), all.begin() + 6)) << "the first exit found ends the search";
}

// The whole set-up of a kind-0 fight, formation 1: three party members, a guest among the
// enemies, reserves behind them.
TEST_F(EncounterTest, SetupCombatBuildsTheLineUp) {
    Creature knows_spacing;
    knows_spacing.spells = {{kSpacingSpellId, 3}};
    const uint32_t m0 = member(entity(10)), m1 = member(entity(11), knows_spacing), m2 = member(entity(12));
    party({m0, m1, m2});
    // The leader is the enemy with the highest base0, and only a strictly higher value replaces
    // the one found before. B at 14 beats A at 10, and C at 14 does not beat B.
    creatures_[kA].base0 = 10;
    creatures_[kB].base0 = 14;
    creatures_[kC].base0 = 14;  // a tie keeps B
    // A byte in the row of B, the later leader; it comes back at 0x11 of the combat record.
    kit::w8(rows_ + 128 * 101 + 0x1B, 0x3C);
    // This item is worth 5. The second member knows the spacing spell at rank 3, and 2 * 3 = 6 is
    // larger, so 6 is the expected radius.
    held_ = {0x1000};
    kit::w8(clock_ + 2, 4);
    point("exit2", 1.0f, 1.0f);
    kit::w8(kClearingKinds, 100);
    kit::w8(kClearingKinds + 1, 0xFF);
    kit::w16(kEncounterKeys, 0x0100);
    kit::w8(kEncounterKeys + 3, 1);
    kit::w16(kEncounterKeys + 4, 0xFFFF);
    encounter({kA, kB, kGuest, kC, kR1, kR2});
    kit::w16(encounter_ + 0x1A, 0x0100);
    // A start value neither function writes. A's kind 100 is in the clearing list and makes it 0,
    // then the encounter's key 0x0100 makes it 1; the other order would end at 0.
    kit::w8(encounter_ + 0x29, 0x77);

    struct AtRound {
        int32_t round;
        uint32_t slot6, list;
    };
    // The hook's lambda captures nothing, so it reaches the local vector through this static
    // pointer.
    static std::vector<AtRound>* rounds;
    std::vector<AtRound> seen;
    rounds = &seen;
    game::hooks::set(game::hooks::combat::morva_combat_round, [](int32_t round) {
        // Slots are four bytes each, so offset 24 is slot 6, the last of the seven fighters.
        // Reading it together with the turn list at the moment of the call shows where in the
        // set-up the hook runs.
        rounds->push_back({round, kit::r32(kit::r32(kRecordWord) + kSlots + 24), kit::r32(kit::r32(kRecordWord) + kTurns + 8)});
    });

    kit::call(game::SetupCombat, record_, encounter_);

    EXPECT_EQ(kit::r32(record_ + 0x28), encounter_);
    // The guest leaves the list for slot 3, and the entries behind it move up. So index 3, the
    // first reserve below, is kR1.
    EXPECT_EQ(encounter_list(), (Ids{kA, kB, kC, kR1, kR2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kit::r8(record_ + 0x05), 3u);
    EXPECT_EQ(kit::r8(record_ + 0x03), 4u) << "the party and the guest";
    EXPECT_EQ(kit::r8(record_ + 0x01), 7u);
    EXPECT_EQ(kit::r8(record_ + 0x07), 3u) << "the first reserve";
    EXPECT_EQ(kit::r8(record_ + 0x00), 4u) << "the sky state";
    EXPECT_EQ(kit::r8(record_ + 0x12), 6u) << "5 for the item, raised to twice the spell's rank";
    EXPECT_EQ(kit::r8(record_ + 0x4E22 + 0x3C), kArenaSide) << "the grid is built";
    EXPECT_EQ(kit::r32(record_ + 0x5440), 1u);
    EXPECT_TRUE(rec().calls_of("RangerCheckPaid").empty()) << "kind 0 asks no skill check";

    // Party side: group 3 on side 1, letters by slot; the guest on letter d. Enemies: group 3
    // on side 0, letters by entry.
    struct Expect {
        uint32_t side, letter;
        uint16_t flags;
        uint32_t character;  // 0: a new one
        uint16_t id;
    };
    // The slots run party, guest, enemies. The guest has the party's flags 0x0002 but a newly made
    // character and, as checked below, an AI record like the enemies.
    const Expect slots[] = {
        {1, 0, 0x0002, m0, entity(10)}, {1, 1, 0x0002, m1, entity(11)}, {1, 2, 0x0002, m2, entity(12)},
        {1, 3, 0x0002, 0, kGuest},      {0, 0, 0x0032, 0, kA},          {0, 1, 0x0032, 0, kB},
        {0, 2, 0x0032, 0, kC},
    };
    for (uint32_t slot = 0; slot < 7; slot++) {
        SCOPED_TRACE(slot);
        const Expect& e = slots[slot];
        const uint32_t c = combatant(slot);
        ASSERT_NE(c, 0u);
        EXPECT_EQ(cell_of(c), start_cell(e.side, 3, e.letter));
        EXPECT_EQ(kit::r16(c + 0x2C), e.flags);
        EXPECT_EQ(kit::r8(c + 0x20), slot);
        // The facing depends on the side: 1 to 3 on side 1, 5 to 7 on side 0. A range is checked
        // because the exact direction within it is not fixed here.
        const uint32_t facing = kit::r8(c + 0x14);
        EXPECT_TRUE(e.side == 1 ? facing >= 1 && facing <= 3 : facing >= 5 && facing <= 7) << facing;
        const uint32_t ch = kit::r32(c + 0x40);
        if (e.character != 0) {
            EXPECT_EQ(ch, e.character);
        }
        EXPECT_EQ(kit::r16(ch), e.id);
        const auto [x, y] = cell_of(c);
        // A grid cell is found at x * 100 + y, so neighbours in y are adjacent in memory.
        EXPECT_EQ(kit::r8(grid_ + x * 100 + y) & 0x80, 0x80) << "the footprint is marked";
        const uint32_t ai = kit::r32(c + 0x44);
        if (slot < 3) {
            EXPECT_EQ(ai, 0u);
        } else {
            ASSERT_NE(ai, 0u) << "the guest and the enemies are steered";
            // The AI record points back to its combatant, and the combatant to it at 0x44; both
            // links have to agree.
            EXPECT_EQ(kit::r32(ai + 0x14), c);
        }
    }
    EXPECT_EQ(combatant(7), 0u) << "the reserves wait";
    // Slot 5 is the first enemy slot, 4, plus B's entry index, 1.
    EXPECT_EQ(kit::r8(record_ + 0x10), 5u) << "B leads: C only ties";
    EXPECT_EQ(kit::r8(record_ + 0x11), 0x3Cu);
    EXPECT_EQ(flag(), 1u) << "A cleared it, the key set it last";

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].round, 0);
    EXPECT_NE(seen[0].slot6, 0u) << "after the line-up";
    EXPECT_EQ(seen[0].list, 0u) << "before the turn list";

    // Every fighter has class 1: one entry each, in some order.
    std::vector<uint8_t> list = turn_list();
    const uint32_t current = kit::r32(record_ + 0x2C);
    ASSERT_EQ(list.size(), 7u);
    // Compared before the sort below, which destroys the turn order: the current fighter is the
    // one the first list entry names.
    EXPECT_EQ(current, combatant(list[0]));
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(kit::r8(record_ + 0x02), 7u);
    EXPECT_EQ(kit::r8(record_ + 0x04), 4u);
    EXPECT_EQ(kit::r8(record_ + 0x06), 3u);
    // The combat record takes over the position pair of the fighter whose turn comes first.
    EXPECT_EQ(kit::rf32(record_ + 0x18), kit::rf32(current));
    EXPECT_EQ(kit::rf32(record_ + 0x1C), kit::rf32(current + 4));
}

// A kind-2 fight lets the party's skill check pick the party's group and swaps the sides.
TEST_F(EncounterTest, KindTwoAsksTheSkillCheckAndSwapsTheSides) {
    party({member(entity(10))});
    ranger_ = 5;
    encounter({kA}, 2, 2);
    kit::call(game::SetupCombat, record_, encounter_);
    EXPECT_EQ(rec().calls_of("RangerCheckPaid").at(0).args, (std::vector<uint32_t>{party_}));
    // Against the kind-0 fight the sides are exchanged: the party stands on side 0, the enemy on
    // side 1. The enemy's facing then falls into 1 to 3, so it follows the side and not the kind
    // of fighter.
    EXPECT_EQ(cell_of(combatant(0)), start_cell(0, 1, 0)) << "group 2 - 1 on side 0";
    EXPECT_EQ(cell_of(combatant(1)), start_cell(1, 2, 0)) << "group 2 on side 1";
    const uint32_t facing = kit::r8(combatant(1) + 0x14);
    EXPECT_TRUE(facing >= 1 && facing <= 3) << facing;
}

TEST_F(EncounterTest, WithoutOpeningEnemiesTheReservesWait) {
    party({member(entity(10)), member(entity(11))});
    // The four opening entries are empty, so no enemy enters. Compaction then moves the reserves
    // to indices 0 and 1, which is why the first reserve is 0 and not 4.
    encounter({0, 0, 0, 0, kR1, 0, kR2});
    kit::w8(record_ + 0x11, 0x5A);
    kit::call(game::SetupCombat, record_, encounter_);
    EXPECT_EQ(kit::r8(record_ + 0x05), 0u);
    EXPECT_EQ(kit::r8(record_ + 0x07), 0u) << "the first entry from index 0";
    EXPECT_EQ(encounter_list(), (Ids{kR1, kR2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kit::r8(record_ + 0x01), 2u);
    for (uint32_t slot = 2; slot < 18; slot++) EXPECT_EQ(combatant(slot), 0u) << slot;
    // Without enemies this stays at the slot after the two party members, and the leader's byte at
    // 0x11 is not written.
    EXPECT_EQ(kit::r8(record_ + 0x10), 2u);
    EXPECT_EQ(kit::r8(record_ + 0x11), 0x5Au) << "no leader: left as it was";
}

// Empty entries before the first reserve: the compacted list holds reserves among entries
// 0..3, yet only the counted opening enemies enter now; no combatant stands past the slots
// in use (where no turn, actor or teardown would ever reach it).
TEST_F(EncounterTest, ReservesPulledForwardByTheCompactionStayReserves) {
    party({member(entity(10))});
    // The opening enemies are A and B, so the count is 2 although compaction puts R1 and R2 at
    // indices 2 and 3. Slots in use are 1 + 2 = 3, and the first reserve is index 2.
    encounter({kA, 0, kB, 0, kR1, kR2});
    kit::call(game::SetupCombat, record_, encounter_);
    EXPECT_EQ(encounter_list(), (Ids{kA, kB, kR1, kR2, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kit::r8(record_ + 0x05), 2u);
    EXPECT_EQ(kit::r8(record_ + 0x01), 3u);
    EXPECT_EQ(kit::r8(record_ + 0x07), 2u);
    EXPECT_EQ(kit::r16(kit::r32(combatant(1) + 0x40)), kA);
    EXPECT_EQ(kit::r16(kit::r32(combatant(2) + 0x40)), kB);
    for (uint32_t slot = 3; slot < 18; slot++) EXPECT_EQ(combatant(slot), 0u) << slot;
    // One new character for each of A and B; a reserve gets none before it enters.
    EXPECT_EQ(rec().calls_of("NewCharacter").size(), 2u);
}

// Excluded ids among the opening enemies are emptied and leave their slot empty; the letters
// follow the entries.
TEST_F(EncounterTest, ExcludedEnemiesAreEmptied) {
    party({member(entity(10))});
    encounter({0x0512, kA, entity(20), kB});
    kit::call(game::SetupCombat, record_, encounter_);
    // The excluded entries become 0 and the gaps stay: the list is not compacted again afterwards.
    EXPECT_EQ(encounter_list(), (Ids{0, kA, 0, kB, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kit::r8(record_ + 0x01), 5u);
    EXPECT_EQ(kit::r16(kit::r32(combatant(1) + 0x40)), kA);
    EXPECT_EQ(cell_of(combatant(1)), start_cell(0, 3, 1));
    // B takes the next free slot, 2, but the start point of its entry, letter 3. The number of
    // slots in use still counts all four entries, 1 + 4 = 5, so slots 3 and 4 are empty and the
    // turn list holds three fighters.
    EXPECT_EQ(kit::r16(kit::r32(combatant(2) + 0x40)), kB);
    EXPECT_EQ(cell_of(combatant(2)), start_cell(0, 3, 3));
    EXPECT_EQ(combatant(3), 0u);
    EXPECT_EQ(combatant(4), 0u);
    EXPECT_EQ(turn_list().size(), 3u);
}

TEST_F(EncounterTest, SpacingRadius) {
    struct Case {
        const char* what;
        std::set<uint16_t> held;
        uint8_t member_rank, guest_rank;  // 0: not known
        bool member_dead;
        uint8_t spacing;
    };
    // The radius is the larger of the item's value and twice the spell's rank: 5 against 2 * 2
    // gives 5, 5 against 2 * 3 gives 6, and 7 against the guest's 2 * 4 gives 8. A dead member's
    // rank 2 still gives 4.
    const Case cases[] = {
        {"nothing", {}, 0, 0, false, 0},
        {"an item", {0x1003}, 0, 0, false, 4},
        {"the item's value is larger", {0x1000}, 2, 0, false, 5},
        {"twice the rank is larger", {0x1000}, 3, 0, false, 6},
        {"the guest's spell", {0x1001}, 0, 4, false, 8},
        {"a dead member's spell", {}, 2, 0, true, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case runs a whole SetupCombat, so the combat record and the set of fallen members
        // have to start afresh.
        fresh_record();
        fallen_.clear();
        held_ = k.held;
        Creature knows;
        // Another spell stands first, so the search has to go past the first entry.
        if (k.member_rank != 0) knows.spells = {{0x301, 1}, {kSpacingSpellId, k.member_rank}};
        const uint32_t m = member(entity(11), knows);
        if (k.member_dead) fallen_.insert(m);
        party({member(entity(10)), m});
        // The guest's creature entry lives on between cases; without this a rank from an earlier
        // case could carry over.
        creatures_[kGuest].spells.clear();
        if (k.guest_rank != 0) creatures_[kGuest].spells = {{kSpacingSpellId, k.guest_rank}};
        // Planted anew each time, because SetupCombat takes the guest out of the list.
        encounter({kGuest, kA});
        kit::call(game::SetupCombat, record_, encounter_);
        EXPECT_EQ(kit::r8(record_ + 0x12), k.spacing);
    }
}

}  // namespace
}  // namespace combattest
