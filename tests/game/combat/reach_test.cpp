// Reach maps: the weapon map of a combatant without a mode, the remembered and the previous
// target restored, selection and its limit (SelectTarget keeps the first focus,
// AutoSelectTargets moves it to the last), focusing and switching, the cursor's wrap-around
// and the cycle operations, a spell's targets (everybody, the nearest, several), and the
// cursor order around the combatant's facing.
#include "targets_fixture.h"

namespace combattest {
namespace {

// Shared base for the tests of the two reach maps kept in the fight record. A test places
// combatants, plants a map or lets the game compute one, calls a single game function through
// kit::call and reads the bytes back. A map is three arrays of 18 entries (candidate words at
// 0x00, selected words at 0x48, cursor order bytes at 0x90) followed by single bytes from 0xA2 to
// 0xA7. Slots index the word arrays directly, while the order array holds slot numbers, and the
// cursor is a position in it, not a slot.
class ReachTest : public TargetsTest {
protected:
    uint32_t weapon_map() const { return record_ + turn::kWeaponReach; }
    uint32_t spell_map() const { return record_ + turn::kSpellReach; }

    // A map planted by hand: these candidates (count), cursor order, limit, focus, cursor and
    // selected slots.
    static void plant_map(uint32_t map, const std::vector<uint32_t>& candidates, const std::vector<uint8_t>& order,
                          uint8_t limit, uint8_t focus, uint8_t cursor, const std::vector<uint32_t>& chosen) {
        // All 18 entries of each array are wiped first, so nothing from an earlier plant or call
        // survives. The byte at 0xA2, set through InitReachMap, lies just behind the order array
        // (0x90 + 18) and is left alone.
        for (uint32_t i = 0; i < 18; i++) {
            kit::w32(map + 4 * i, 0);
            kit::w32(map + 0x48 + 4 * i, 0);
            kit::w8(map + 0x90 + i, 0);
        }
        for (uint32_t s : candidates) kit::w32(map + 4 * s, 1);
        for (uint32_t s : chosen) kit::w32(map + 0x48 + 4 * s, 1);
        for (uint32_t i = 0; i < order.size(); i++) kit::w8(map + 0x90 + i, order[i]);
        // Both counts come from the list sizes, so the lists must not repeat a slot: the flag
        // would be set once but counted twice. The order is not checked against the candidates,
        // which lets a test leave one out on purpose.
        kit::w8(map + 0xA3, static_cast<uint8_t>(candidates.size()));
        kit::w8(map + 0xA4, static_cast<uint8_t>(chosen.size()));
        kit::w8(map + 0xA5, limit);
        kit::w8(map + 0xA6, focus);
        kit::w8(map + 0xA7, cursor);
    }
    // The flagged slots among the fight's (the words past its count are not the map's).
    std::vector<uint32_t> flagged(uint32_t map, uint32_t at) const {
        std::vector<uint32_t> out;
        // The byte at 0x01 of the record is the number of combatants in the fight. A planted flag
        // at or above it is silently skipped, so a test has to place enough fighters before it
        // compares lists.
        for (uint32_t i = 0; i < kit::r8(record_ + 0x01); i++)
            if (kit::r32(map + at + 4 * i) != 0) out.push_back(i);
        return out;
    }
    std::vector<uint32_t> candidates(uint32_t map) const { return flagged(map, 0x00); }
    std::vector<uint32_t> chosen(uint32_t map) const { return flagged(map, 0x48); }
    // The caller picks n, as the order array carries no end mark: a place that was not filled
    // reads as 0, the same as slot 0.
    static std::vector<uint8_t> order(uint32_t map, uint32_t n) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(kit::r8(map + 0x90 + i));
        return out;
    }
    // A fight of ten slots (so every planted slot below 10 exists).
    void ten_slots() {
        // Slot i stands at x = 1 + i in row 15, so no two fighters share a cell.
        for (uint32_t i = 0; i < 10; i++) fighter_at(i, 1.0f + i, 15.0f, 0x0012, 1, 0);
    }
};

TEST_F(ReachTest, AWeaponMapWithoutAModeStaysEmpty) {
    const uint32_t a = fighter_at(0, 5.0f, 5.0f, 0x0002, 0, 0);
    const uint32_t b = fighter_at(1, 6.0f, 5.0f, 0x0002, 1, 0);
    fighter_at(2, 5.0f, 6.0f, 0x0012, 1, 0);
    set_hp(b, 5, 10);
    const uint32_t map = weapon_map();
    kit::call(game::InitReachMap, map, 0);
    // Stale values in every field that must be reset; with a map of zeros the checks below would
    // pass even if nothing had been written.
    plant_map(map, {1, 2}, {1, 2}, 3, 2, 1, {2});
    kit::call(game::ComputeCombatantReach, map, a);
    EXPECT_TRUE(candidates(map).empty());
    EXPECT_TRUE(chosen(map).empty());
    for (uint32_t at : {0xA3u, 0xA4u, 0xA5u, 0xA6u, 0xA7u}) EXPECT_EQ(kit::r8(map + at), 0u) << at;
    // The kind given to InitReachMap survives the computation: 0 here, 1 for the spell map further
    // down.
    EXPECT_EQ(kit::r8(map + 0xA2), 0u);

    // Helping: the hurt friend next to it.
    kit::w16(a + 0x2C, 0x0102);
    kit::call(game::ComputeCombatantReach, map, a);
    // Slot 2 is an enemy just as near, yet only slot 1, at 5 of 10 hit points, becomes a
    // candidate. As the only one it is also selected at once, under a limit of 1.
    EXPECT_EQ(candidates(map), std::vector<uint32_t>{1});
    EXPECT_EQ(chosen(map), std::vector<uint32_t>{1});
    EXPECT_EQ(kit::r8(map + 0xA5), 1u);

    // A spell map of a character with nothing readied stays empty too.
    kit::call(game::InitReachMap, spell_map(), 1);
    give_source(a, 3, 5, 2);
    // The source alone does not fill the map: with this byte of the character at 0 the computation
    // ends with no candidates and a limit of 0.
    kit::w8(character_of(a) + 0x3D, 0);
    kit::call(game::ComputeCombatantReach, spell_map(), a);
    EXPECT_EQ(kit::r8(spell_map() + 0xA2), 1u);
    EXPECT_TRUE(candidates(spell_map()).empty());
    EXPECT_EQ(kit::r8(spell_map() + 0xA5), 0u);
}

// The remembered slot lives in the combatant at 0x10, the previous focus in the map's own focus
// byte. So 0xA6 is both an input and a result of ComputeCombatantReach, and clearing it beforehand
// would lose the second choice.
TEST_F(ReachTest, RememberedAndPreviousTargetsRestored) {
    struct Case {
        const char* what;
        int32_t remembered;
        uint8_t previous;
        uint32_t expect;
    };
    // The slots are tried in turn: remembered, previous, first candidate. In the last row slot 4
    // is on the combatant's own side and slot 0 is the combatant itself, so both fail and slot 1
    // is taken. Slot 20 lies past the 18 entries and has to be rejected by range, not looked up.
    const Case cases[] = {
        {"the remembered target", 3, 2, 3},
        {"none remembered: the previous focus", -1, 2, 2},
        {"a remembered slot past the map: the previous focus", 20, 2, 2},
        {"neither a candidate: the first candidate", 4, 0, 1},
    };
    const uint32_t a = fighter_at(0, 5.0f, 5.0f, 0x0002, 3, 0);
    kit::w8(a + 0x27, 1);
    fighter_at(1, 9.0f, 5.0f, 0x0012, 1, 0);
    fighter_at(2, 5.0f, 12.0f, 0x0012, 1, 0);
    fighter_at(3, 1.0f, 1.0f, 0x0012, 1, 0);
    fighter_at(4, 7.0f, 7.0f, 0x0002, 1, 0);
    const uint32_t map = weapon_map();
    kit::call(game::InitReachMap, map, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A remembered value of -1 is stored as 0xFFFFFFFF and means none. Both inputs are
        // rewritten in each round because the call before has changed the focus byte.
        kit::w32(a + 0x10, static_cast<uint32_t>(k.remembered));
        kit::w8(map + 0xA6, k.previous);
        kit::call(game::ComputeCombatantReach, map, a);
        EXPECT_EQ(candidates(map), (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(chosen(map), std::vector<uint32_t>{k.expect});
        EXPECT_EQ(kit::r8(map + 0xA6), k.expect);
        EXPECT_EQ(kit::r8(map + 0xA4), 1u);
        EXPECT_EQ(kit::r8(map + 0xA5), 1u);
    }
}

TEST_F(ReachTest, SelectionLimitAndFocus) {
    ten_slots();
    const uint32_t map = weapon_map();
    plant_map(map, {2, 5, 9}, {2, 5, 9}, 3, 0, 0, {});
    // Takes the candidates in cursor order until the limit is reached; the focus follows each
    // selection, so it ends on 9.
    kit::call(game::AutoSelectTargets, map);
    EXPECT_EQ(chosen(map), (std::vector<uint32_t>{2, 5, 9}));
    EXPECT_EQ(kit::r8(map + 0xA6), 9u) << "the focus on the last selected";

    plant_map(map, {2, 5, 9}, {2, 5, 9}, 2, 0, 0, {});
    // With a limit of 2, slots 5 and 9 fill the selection. The focus is set only when the
    // selection was empty, so it stays on 5 when 9 is added.
    for (uint32_t s : {5u, 9u}) EXPECT_EQ(kit::call(game::SelectTarget, map, s).u32(), 1u);
    EXPECT_EQ(kit::r8(map + 0xA6), 5u) << "the focus on the first selected";
    EXPECT_EQ(kit::call(game::SelectTarget, map, 2).u32(), 0u) << "past the limit";
    EXPECT_EQ(kit::call(game::UnselectTarget, map, 9).u32(), 1u);
    EXPECT_EQ(kit::call(game::UnselectTarget, map, 9).u32(), 0u);
    // After 9 was dropped one place is free again (1 of 2), so these two refusals come from the
    // slot itself and not from the limit.
    EXPECT_EQ(kit::call(game::SelectTarget, map, 5).u32(), 0u) << "selected already";
    EXPECT_EQ(kit::call(game::SelectTarget, map, 3).u32(), 0u) << "no candidate";
    EXPECT_EQ(kit::call(game::UnselectTarget, map, 0x105).u32(), 1u) << "a byte argument: slot 5";
    // Nothing is selected at this point, since 9 and then 5 were taken out. Slot 2 therefore gets
    // the focus, and 9 joins without moving it.
    EXPECT_EQ(kit::call(game::SelectTarget, map, 2).u32(), 1u);
    EXPECT_EQ(kit::call(game::SelectTarget, map, 0x109).u32(), 1u) << "a byte argument: slot 9";
    EXPECT_EQ(chosen(map), (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(kit::r8(map + 0xA4), 2u);
    EXPECT_EQ(kit::r8(map + 0xA6), 2u) << "selected after none was";

    // AutoSelectTargets doesn't look at what is selected: slot 5 counts twice.
    plant_map(map, {2, 5, 9}, {2, 5, 9}, 3, 5, 0, {5});
    // The count starts at 1 for the planted slot 5. Slot 2 raises it to 2 and slot 5, taken again,
    // to 3, which is the limit; slot 9 is not reached. The count then says 3 while only two flags
    // are set.
    kit::call(game::AutoSelectTargets, map);
    EXPECT_EQ(chosen(map), (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(kit::r8(map + 0xA4), 3u);
    EXPECT_EQ(kit::r8(map + 0xA6), 5u);

    plant_map(map, {2, 5}, {2, 5}, 2, 5, 0, {5, 2});
    // Only the selected flags and their count are dropped; the candidates stay, so targets can be
    // selected again without a new computation.
    kit::call(game::ClearReachSelection, map);
    EXPECT_TRUE(chosen(map).empty());
    EXPECT_EQ(kit::r8(map + 0xA4), 0u);
    EXPECT_EQ(candidates(map), (std::vector<uint32_t>{2, 5}));
}

TEST_F(ReachTest, FocusingAndSwitching) {
    struct Case {
        const char* what;
        bool focus;  // FocusTarget, else SwitchTarget
        int32_t slot;
        uint32_t result;
        uint8_t focus_after, cursor_after;
        std::vector<uint32_t> chosen_after;
    };
    // Candidates 2, 5, 9, 11 with 11 missing from the cursor order; 5 focused, cursor 2.
    const Case cases[] = {
        {"focus the selected slot: the cursor stays", true, 5, 1, 5, 2, {5}},
        {"focus the first of the order", true, 9, 1, 9, 0, {9}},
        {"focus the second of the order", true, 2, 1, 2, 1, {2}},
        {"focus a slot missing from the order: the cursor past it", true, 11, 1, 11, 4, {11}},
        {"focus no candidate", true, 3, 0, 5, 2, {5}},
        {"focus a negative slot", true, -1, 0, 5, 2, {5}},
        {"focus a slot past the map", true, 18, 0, 5, 2, {5}},
        {"switch to another: the cursor stays", false, 2, 1, 2, 2, {2}},
        {"switch to the focused slot", false, 5, 1, 5, 2, {5}},
        {"switch to no candidate", false, 7, 0, 5, 2, {5}},
        {"switch to a slot far past the map", false, 200, 0, 5, 2, {5}},
    };
    for (uint32_t i = 0; i < 12; i++) fighter_at(i, 1.0f + i, 15.0f, 0x0012, 1, 0);
    const uint32_t map = weapon_map();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Planted anew for each row, since a successful call replaces the selection and the focus.
        plant_map(map, {2, 5, 9, 11}, {9, 2, 5}, 1, 5, 2, {5});
        const auto f = k.focus ? game::FocusTarget : game::SwitchTarget;
        EXPECT_EQ(kit::call(f, map, static_cast<uint32_t>(k.slot)).u32(), k.result);
        EXPECT_EQ(kit::r8(map + 0xA6), k.focus_after);
        // After a switch the cursor is compared with the planted 2, not with the row's
        // cursor_after.
        EXPECT_EQ(kit::r8(map + 0xA7), k.focus ? k.cursor_after : 2u);
        EXPECT_EQ(chosen(map), k.chosen_after);
        // The old selection is replaced, not added to, so the count stays 1 whether the call
        // succeeds or is refused.
        EXPECT_EQ(kit::r8(map + 0xA4), 1u);
    }
    // A flag left past the fight's twelve combatants names nobody.
    plant_map(map, {2, 5, 9, 11}, {9, 2, 5}, 1, 5, 2, {5});
    // Word 14 is inside the map's 18 entries but past the twelve combatants. The range check
    // therefore has to use the fight's count; a test against the array size would let it through.
    kit::w32(map + 4 * 14, 1);
    EXPECT_EQ(kit::call(game::FocusTarget, map, 14).u32(), 0u);
    EXPECT_EQ(kit::call(game::SwitchTarget, map, 14).u32(), 0u);
    EXPECT_EQ(kit::r8(map + 0xA6), 5u);
}

TEST_F(ReachTest, CyclingWrapsAround) {
    struct Case {
        uint8_t cursor;
        int8_t step;
        uint8_t cursor_after, focus_after;
    };
    // The new cursor is the old one plus the step, wrapped into 0..2 for three candidates: 0 - 1
    // gives 2, 2 + 1 gives 0. A full turn lands where it began (0 + 3 gives 0, 2 - 3 gives 2), so
    // negative sums must wrap upwards too.
    const Case cases[] = {{0, -1, 2, 7}, {2, 1, 0, 4}, {1, 1, 2, 7}, {1, -1, 0, 4}, {0, 2, 2, 7}, {0, 3, 0, 4}, {2, -3, 2, 7}};
    ten_slots();
    const uint32_t map = weapon_map();
    const uint8_t slot_at[3] = {4, 1, 7};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.cursor) + " by " + std::to_string(k.step));
        const uint8_t focus = slot_at[k.cursor];
        plant_map(map, {1, 4, 7}, {4, 1, 7}, 1, focus, k.cursor, {focus});
        // The step is widened with its sign first, so -1 arrives as 0xFFFFFFFF.
        kit::call(game::CycleTarget, map, static_cast<uint32_t>(static_cast<int32_t>(k.step)));
        EXPECT_EQ(kit::r8(map + 0xA7), k.cursor_after);
        EXPECT_EQ(kit::r8(map + 0xA6), k.focus_after);
        EXPECT_EQ(chosen(map), std::vector<uint32_t>{k.focus_after});
    }
    // With one candidate or none there is nowhere to go: cursor, focus and selection stay as
    // planted.
    for (const std::vector<uint32_t>& only : {std::vector<uint32_t>{4}, std::vector<uint32_t>{}}) {
        SCOPED_TRACE(only.size());
        plant_map(map, only, {4}, 1, 4, 0, only);
        kit::call(game::CycleTarget, map, 1);
        EXPECT_EQ(kit::r8(map + 0xA7), 0u);
        EXPECT_EQ(kit::r8(map + 0xA6), 4u);
        EXPECT_EQ(chosen(map), only);
    }
}

TEST_F(ReachTest, CycleOperationsFocusAndLook) {
    ten_slots();
    const uint32_t map = weapon_map();
    const uint32_t actor7 = kit::r32(kActorTable + 4 * 7), actor4 = kit::r32(kActorTable + 4 * 4);
    // Focus: only with a current combatant.
    plant_map(map, {1, 4, 7}, {4, 1, 7}, 1, 4, 0, {4});
    // Without a current combatant in the record the call leaves the focus on 4; the pointer is put
    // back before the second try.
    kit::w32(record_ + 0x2C, 0);
    kit::call(game::CycleTargetAndFocus, map, 0xFF);
    EXPECT_EQ(kit::r8(map + 0xA6), 4u);
    const uint32_t current = kit::r32(record_ + 0x52D0);
    kit::w32(record_ + 0x2C, current);
    kit::call(game::CycleTargetAndFocus, map, 0xFF);
    EXPECT_EQ(kit::r8(map + 0xA6), 7u) << "-1 as a byte";
    // The list holds one call for both tries, so the refused one did not set an actor either.
    EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<std::vector<uint32_t>>{{actor7}}));

    // Look: a single candidate is selected where it stands; the look-at point is its figure's.
    plant_map(map, {4}, {4}, 1, 0, 0, {});
    // Nothing is selected and the focus is 0 beforehand, yet the lone candidate gets selected even
    // though the cursor cannot move. The look-at pair in the record is then copied from the
    // figure's values at 0x68 and 0x70.
    kit::call(game::CycleTargetAndLook, map, 1);
    EXPECT_EQ(chosen(map), std::vector<uint32_t>{4});
    EXPECT_EQ(kit::rf32(record_ + 0x18), kit::rf32(actor4 + 0x68));
    EXPECT_EQ(kit::rf32(record_ + 0x1C), kit::rf32(actor4 + 0x70));
    plant_map(map, {1, 4, 7}, {4, 1, 7}, 1, 4, 0, {4});
    kit::call(game::CycleTargetAndLook, map, 2);
    EXPECT_EQ(kit::r8(map + 0xA6), 7u);
    EXPECT_EQ(kit::rf32(record_ + 0x18), kit::rf32(actor7 + 0x68));

    // Spells: only single-target sources cycle.
    rec().clear();
    // The planted limit is 1 in every row, so whether the cursor moves is decided by the source.
    // Mode 3 at rank 4 stands for two targets (SpellTargets below shows the limit 2) and stays
    // put; at rank 2 it cycles from slot 4 to slot 1.
    for (const auto& [mode, rank, moves] : std::vector<std::tuple<uint8_t, uint8_t, bool>>{{1, 1, true}, {3, 4, false}, {3, 2, true}}) {
        SCOPED_TRACE(std::to_string(mode) + " rank " + std::to_string(rank));
        give_source(current, 3, rank, mode);
        plant_map(map, {1, 4, 7}, {4, 1, 7}, 1, 4, 0, {4});
        kit::call(game::CycleSpellTarget, map, 1);
        EXPECT_EQ(kit::r8(map + 0xA6), moves ? 1u : 4u);
    }
    // The source is still the last one of the loop, which may cycle, so it is the single candidate
    // that keeps the focus in place.
    plant_map(map, {4}, {4}, 1, 4, 0, {4});
    kit::call(game::CycleSpellTarget, map, 1);
    EXPECT_EQ(kit::r8(map + 0xA6), 4u);
    EXPECT_EQ(chosen(map), std::vector<uint32_t>{4});
}

TEST_F(ReachTest, SpellTargets) {
    struct Case {
        const char* what;
        uint8_t target_mode, rank;
        int32_t remembered;
        uint8_t limit;
        std::vector<uint32_t> chosen;
        uint8_t focus;
    };
    // Enemies at 4, 2, 6 and 3 cells (slots 1..4), a friend (slot 5), one enemy off the field
    // (slot 6): seven combatants, four candidates. The cursor order: 3, 2, 1 straight ahead
    // (equal keys exchanged), then 4 abeam.
    const Case cases[] = {
        {"everybody: as many as the candidates, all selected", 2, 1, -1, 4, {1, 2, 3, 4}, 0},
        {"two targets: the nearest two", 3, 4, -1, 2, {2, 4}, 0},
        {"five targets of four candidates: all of them", 3, 10, -1, 5, {1, 2, 3, 4}, 4},
        {"one target: the remembered one", 1, 3, 1, 1, {1}, 1},
        {"one target, none remembered: the first of the order", 1, 3, -1, 1, {3}, 3},
    };
    const uint32_t a = fighter_at(0, 5.0f, 5.0f, 0x0002, 3, 0);
    face_actor(a, 1.0f, 0.0f);
    fighter_at(1, 9.0f, 5.0f, 0x0012, 1, 0);
    fighter_at(2, 7.0f, 5.0f, 0x0012, 1, 0);
    fighter_at(3, 11.0f, 5.0f, 0x0012, 1, 0);
    fighter_at(4, 5.0f, 8.0f, 0x0012, 1, 0);
    fighter_at(5, 5.0f, 7.0f, 0x0002, 1, 0);
    // At 2 cells it is as near as slot 2, so it would show up among the nearest two if it were not
    // ruled out as a candidate.
    fighter_at(6, 3.0f, 5.0f, 0x0052, 1, 0);
    const uint32_t map = spell_map();
    kit::call(game::InitReachMap, map, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        give_source(a, 3, k.rank, k.target_mode, 2, 20);
        kit::w32(a + 0x10, static_cast<uint32_t>(k.remembered));
        kit::call(game::RefreshSpellTargets, map, a);
        EXPECT_EQ(candidates(map), (std::vector<uint32_t>{1, 2, 3, 4}));
        EXPECT_EQ(kit::r8(map + 0xA5), k.limit);
        EXPECT_EQ(chosen(map), k.chosen);
        EXPECT_EQ(kit::r8(map + 0xA4), k.chosen.size());
        EXPECT_EQ(kit::r8(map + 0xA6), k.focus);
    }
}

TEST_F(ReachTest, NearestTargetsWithEqualDistances) {
    // Slots 1 and 2 both 3 cells off, limit 1: the later of equals comes first.
    const uint32_t a = fighter_at(0, 5.0f, 5.0f, 0x0002, 3, 0);
    fighter_at(1, 8.0f, 5.0f, 0x0012, 1, 0);
    fighter_at(2, 5.0f, 2.0f, 0x0012, 1, 0);
    fighter_at(3, 5.0f, 9.0f, 0x0012, 1, 0);
    const uint32_t map = spell_map();
    // The order is left empty on purpose: the selection here works from the candidate flags and
    // the distances, not from the cursor order.
    plant_map(map, {1, 2, 3}, {}, 1, 0, 0, {});
    kit::call(game::SelectNearestTargets, map, a);
    EXPECT_EQ(chosen(map), std::vector<uint32_t>{2});
    plant_map(map, {1, 2, 3}, {}, 2, 0, 0, {});
    // Slot 2 loses its figure and with it its position, so the two places go to slot 1 at 3 cells
    // and slot 3 at 4 cells. The focus byte is not touched.
    kit::w32(kActorTable + 4 * 2, 0);
    kit::call(game::SelectNearestTargets, map, a);
    EXPECT_EQ(chosen(map), (std::vector<uint32_t>{1, 3})) << "a candidate without a figure is left out";
    EXPECT_EQ(kit::r8(map + 0xA6), 0u);
    plant_map(map, {1, 2, 3}, {}, 2, 0, 0, {});
    // Entry 0 is the combatant's own figure; without it there is no point to measure distances
    // from, and nobody is selected.
    kit::w32(kActorTable, 0);
    kit::call(game::SelectNearestTargets, map, a);
    EXPECT_TRUE(chosen(map).empty()) << "the combatant without a figure";
}

// Around a combatant at (10, 10) facing +x (x east, y south on the grid): quadrant 0 ahead
// and to the north (y < 10) by falling sine, quadrant 2 ahead to the south by rising sine,
// quadrant 3 behind to the south by rising sine, quadrant 1 behind or abeam to the north by
// falling sine; the combatant itself last in quadrant 0; candidates without a figure last.
TEST_F(ReachTest, CursorOrderAroundTheFacing) {
    // One position per slot. The sine is the sideways part over the distance: slot 1 is 2 ahead
    // and 1 to the north, 1 / sqrt(5) = 0.447; slot 2 is 1 ahead and 3 to the north, 3 / sqrt(10)
    // = 0.949.
    const float at[][2] = {{10, 10}, {12, 9}, {11, 7}, {12, 11}, {11, 13}, {8, 12},
                           {9, 13},  {10, 8}, {10, 6}, {8, 9},   {14, 14}};
    // Slot 0 is the combatant whose facing counts, and slot 10 gets no figure.
    for (uint32_t i = 0; i < 11; i++) fighter_at(i, at[i][0], at[i][1], i == 0 ? 0x0002 : 0x0012, 1, 0, i != 10);
    face_actor(kit::r32(record_ + 0x52D0), 1.0f, 0.0f);
    const uint32_t map = weapon_map();
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < 11; i++) all.push_back(i);
    // The focus 6 and cursor 5 are stale values: ordering has to set the cursor to 0 and select
    // and focus the first of the new order. Slot 0 is planted as a candidate too, to pin down
    // where the combatant itself is sorted.
    plant_map(map, all, {}, 1, 6, 5, {});
    kit::call(game::OrderTargets, map, kit::r32(record_ + 0x52D0));
    // Quadrant 0: 2 (0.949), 1 (0.447), 0 (itself, 0); quadrant 2: 3 (0.447), 4 (0.949);
    // quadrant 3: 5 (0.707), 6 (0.949); quadrant 1: 7 and 8 (both 1, exchanged), 9 (0.447).
    EXPECT_EQ(order(map, 11), (std::vector<uint8_t>{2, 1, 0, 3, 4, 5, 6, 8, 7, 9, 10}));
    EXPECT_EQ(kit::r8(map + 0xA7), 0u);
    EXPECT_EQ(kit::r8(map + 0xA6), 2u);
    EXPECT_EQ(chosen(map), std::vector<uint32_t>{2});
    EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<std::vector<uint32_t>>{{kit::r32(kActorTable + 8)}}));

    // Without its own figure nothing has a bearing: slot order, itself first.
    rec().clear();
    kit::w32(kActorTable, 0);
    plant_map(map, all, {}, 1, 6, 5, {});
    kit::call(game::OrderTargets, map, kit::r32(record_ + 0x52D0));
    EXPECT_EQ(order(map, 11), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // A single candidate is selected where it stands.
    plant_map(map, {6}, {}, 1, 0, 3, {});
    // Slot 0 still has no figure here, so selecting the only candidate does not depend on a
    // bearing.
    kit::call(game::OrderTargets, map, kit::r32(record_ + 0x52D0));
    EXPECT_EQ(chosen(map), std::vector<uint32_t>{6});
    EXPECT_EQ(kit::r8(map + 0xA6), 6u);
}

// Seventeen candidates in one quadrant all keep their place in the order.
TEST_F(ReachTest, OneQuadrantHoldsEveryCandidate) {
    fighter_at(0, 10.0f, 10.0f, 0x0002, 1, 0);
    face_actor(kit::r32(record_ + 0x52D0), 1.0f, 0.0f);
    std::vector<uint32_t> all;
    std::vector<uint8_t> expect;
    for (uint32_t i = 1; i < 18; i++) {
        // Each slot is 1 ahead and half a cell further north than the one before, so the sine
        // rises with the slot number, from 0.447 for slot 1 to about 0.993 for slot 17. All of
        // them fall into quadrant 0, which sorts by falling sine; that is why the expected list is
        // built by inserting at the front: 17 down to 1.
        fighter_at(i, 11.0f, 10.0f - 0.5f * static_cast<float>(i), 0x0012, 1, 0);
        all.push_back(i);
        expect.insert(expect.begin(), static_cast<uint8_t>(i));
    }
    const uint32_t map = weapon_map();
    plant_map(map, all, {}, 1, 0, 0, {});
    kit::call(game::OrderTargets, map, kit::r32(record_ + 0x52D0));
    EXPECT_EQ(order(map, 17), expect);
    // The eighteenth and last order byte must stay 0, as only 17 candidates were sorted; the byte
    // right after it is the map's kind.
    EXPECT_EQ(kit::r8(map + 0x90 + 17), 0u);
}

TEST_F(ReachTest, RefreshingAttackTargetsFocusesAndLooks) {
    const uint32_t a = fighter_at(0, 5.0f, 5.0f, 0x0002, 1, 0);
    face_actor(a, 1.0f, 0.0f);
    fighter_at(1, 6.0f, 4.0f, 0x0012, 1, 0);
    fighter_at(2, 6.0f, 6.0f, 0x0012, 1, 0);
    fighter_at(3, 9.0f, 9.0f, 0x0012, 1, 0);
    const uint32_t map = weapon_map();
    kit::call(game::InitReachMap, map, 0);
    struct Case {
        const char* what;
        int32_t remembered;
        uint8_t previous, focus, cursor;
    };
    // Order: 1 (ahead, north), 2 (ahead, south).
    const Case cases[] = {
        {"the remembered target", 2, 1, 2, 1},
        {"none remembered: the previous focus", -1, 2, 2, 1},
        {"neither: the first of the order", -1, 3, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        kit::w32(a + 0x10, static_cast<uint32_t>(k.remembered));
        kit::w8(map + 0xA6, k.previous);
        kit::call(game::RefreshAttackTargetsAndLook, map, a);
        EXPECT_EQ(candidates(map), (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(order(map, 2), (std::vector<uint8_t>{1, 2}));
        EXPECT_EQ(kit::r8(map + 0xA6), k.focus);
        EXPECT_EQ(kit::r8(map + 0xA7), k.cursor);
        EXPECT_EQ(chosen(map), std::vector<uint32_t>{k.focus});
        const uint32_t actor = kit::r32(kActorTable + 4 * k.focus);
        // Only the last call counts, because ordering already focuses the first of the order
        // before a remembered or previous target is restored.
        EXPECT_EQ(args_of("SetCurrentActor").back(), std::vector<uint32_t>{actor});
        EXPECT_EQ(kit::rf32(record_ + 0x18), kit::rf32(actor + 0x68));
        EXPECT_EQ(kit::rf32(record_ + 0x1C), kit::rf32(actor + 0x70));
    }
    // Nobody in reach: nothing focused.
    rec().clear();
    // Slots 1 and 2 still stand next to the combatant; zeroing this byte alone takes away every
    // candidate.
    kit::w8(a + 0x25, 0);
    kit::call(game::RefreshAttackTargets, map, a);
    EXPECT_TRUE(candidates(map).empty());
    EXPECT_TRUE(rec().calls_of("SetCurrentActor").empty());
}

}  // namespace
}  // namespace combattest
