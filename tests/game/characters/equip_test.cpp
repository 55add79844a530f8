// Equipping from the party inventory: the dispatcher's refusals, each handler's path with the
// old item put back, the `out` id, the refusal table, returns onto a stack, the worn list's
// scan, the fight's share, the combat use of an inventory item, and the conservation of
// items and heap along every path.
#include "moves_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

constexpr uint32_t kLookupIndexAt = 0x8006CBF8;
constexpr uint16_t kNoOut = 0xBEEF;

class EquipTest : public MovesTest {
protected:
    uint32_t equip(uint32_t slot, uint16_t id, uint32_t out = 0) {
        const int32_t i = index_of(id);
        return kit::call(game::EquipFromInventory, party_, slot, static_cast<uint32_t>(i < 0 ? 250 : i), out).u32();
    }
    uint32_t out_word() {
        const uint32_t out = kit::alloc(4);
        kit::w16(out, kNoOut);
        return out;
    }
};

// Who and what is refused before a handler runs: nothing moves.
TEST_F(EquipTest, TheDispatcherRefusesBeforeAnyHandler) {
    const uint32_t c = member(0);
    give(0x0501);
    give(0x0B01);  // kind 11: no handler row
    struct Case {
        const char* what;
        uint32_t slot, index;
        uint8_t requirement, hands_flag;
        uint32_t result;
    };
    const Case cases[] = {
        {"requirement 2, hands 1", 0, 0, 2, 0x00, 2},
        {"requirement 1, hands 2", 0, 0, 1, 0x04, 2},
        {"no member", 1, 0, 0, 0x00, 1},
        {"slot past the party", 4, 0, 0, 0x00, 1},
        {"an empty entry", 0, 100, 0, 0x00, 1},
        {"no handler for the kind", 0, 1, 0, 0x00, 1},
    };
    for (const Case& k : cases) {
        kit::w8(stack(0x0501) + game::mem::item_base::requirement, k.requirement);
        kit::w8(kit::r32(c + game::mem::character::experience) + game::mem::experience_record::flags, k.hands_flag);
        const uint32_t out = out_word();
        const uint32_t index = k.index == 0 ? index_of(0x0501) : k.index == 1 ? index_of(0x0B01) : k.index;
        EXPECT_EQ(kit::call(game::EquipFromInventory, party_, k.slot, index, out).u32(), k.result) << k.what;
        EXPECT_EQ(held(0x0501), 1) << k.what;
        EXPECT_EQ(armour(c), 0u) << k.what;
        EXPECT_EQ(kit::r16(out), kNoOut) << k.what;
    }
    // A matching requirement passes.
    kit::w8(stack(0x0501) + game::mem::item_base::requirement, 2);
    kit::w8(kit::r32(c + game::mem::character::experience) + game::mem::experience_record::flags, 0x04);
    EXPECT_EQ(equip(0, 0x0501), 0u);
    EXPECT_EQ(id_of(armour(c)), 0x0501);
}

// The dispatcher hands the handler (party, slot, entry, member, out) and the row's word.
TEST_F(EquipTest, TheHandlerGetsTheRowsArguments) {
    const uint32_t c = member(3);
    const uint32_t s = give(0x0501);
    rec().at(kEquipArmourAt, "EquipArmour", 8, [](uint8_t*, recomp_context*) { return 42u; });
    const uint32_t out = out_word();
    EXPECT_EQ(equip(3, 0x0501, out), 42u);
    EXPECT_EQ(args_of("EquipArmour"),
              (std::vector<std::vector<uint32_t>>{{party_, 3, s, c, out, 0, 0x1005, kEquipArmourAt}}));
}

// The old item goes back and `out` names it; onto an empty place `out` is left alone.
TEST_F(EquipTest, EachPlaceSwapsAndNamesTheReplacedItem) {
    struct Case {
        uint16_t old_id, new_id;
        uint32_t (*place)(uint32_t c);
    };
    const auto first_worn = [](uint32_t c) { return worn(c, 0); };
    for (const Case& k : {Case{0, 0x0501, armour}, Case{0x0500, 0x0501, armour}, Case{0, 0x0601, shield},
                          Case{0x0602, 0x0601, shield}, Case{0, 0x0701, weapon}, Case{0x0702, 0x0701, weapon},
                          Case{0, kRing, +first_worn}, Case{kRing2, kRing, +first_worn}}) {
        const uint32_t c = member(0);
        if (k.old_id != 0) put_on(c, k.old_id);
        give(k.new_id, 2, 1, 3);
        const uint32_t out = out_word();
        EXPECT_EQ(equip(0, k.new_id, out), 0u) << std::hex << k.new_id;
        EXPECT_EQ(id_of(k.place(c)), k.new_id) << std::hex << k.new_id;
        EXPECT_EQ(modifier(k.place(c)), (std::pair{1, 3})) << std::hex << k.new_id;
        EXPECT_EQ(held(k.new_id), 1) << std::hex << k.new_id;
        EXPECT_EQ(kit::r16(out), k.old_id != 0 ? k.old_id : kNoOut) << std::hex << k.new_id;
        if (k.old_id != 0) {
            EXPECT_EQ(held(k.old_id), 1) << std::hex << k.old_id;
        }
        kit::call(game::StripMember, party_, 0, 1);
        kit::call(game::EmptyPartyInventory, party_);
    }
}

// Armour in the pause over a fight: 3, the old armour stays on, the inventory as it was.
TEST_F(EquipTest, ArmourInThePauseIsRefusedAndTheInventoryKept) {
    const uint32_t c = member(0);
    put_on(c, 0x0500);
    give(0x0501, 2, 1, 4);
    set_mode(14);
    const uint32_t before = items();
    const auto heap = heap_use();
    const uint32_t out = out_word();
    EXPECT_EQ(equip(0, 0x0501, out), 3u);
    EXPECT_EQ(id_of(armour(c)), 0x0500);
    EXPECT_EQ(held(0x0501), 2);
    EXPECT_EQ(modifier(stack(0x0501)), (std::pair{1, 4}));
    EXPECT_EQ(items(), before);
    EXPECT_EQ(heap_use(), heap);
    // The shield's refusal in the pause the same way; the weapon changes.
    put_on(c, 0x0600);
    give(0x0601);
    EXPECT_EQ(equip(0, 0x0601), 3u);
    EXPECT_EQ(id_of(shield(c)), 0x0600);
    EXPECT_EQ(held(0x0601), 1);
}

// The last item of a stack leaves its entry free before the old item comes back, so a full
// inventory still takes the swap.
TEST_F(EquipTest, TheLastOfAStackEquipsIntoAFullInventory) {
    for (uint16_t i = 0; i < 127; i++) give(static_cast<uint16_t>(0x0540 + i));
    give(0x0501);
    EXPECT_EQ(vcall(inv_, ch::slot::add, 0x0542u, 1).u32(), 1u);  // onto a stack: still room
    EXPECT_EQ(vcall(inv_, ch::slot::add, 0x05F0u, 1).u32(), 0u);  // a new id: full
    const uint32_t c = member(0);
    put_on(c, 0x0500);
    const uint32_t before = items();
    EXPECT_EQ(equip(0, 0x0501), 0u);
    EXPECT_EQ(id_of(armour(c)), 0x0501);
    EXPECT_EQ(held(0x0500), 1);
    EXPECT_EQ(held(0x0501), 0);
    EXPECT_EQ(items(), before);
}

TEST_F(EquipTest, RefusalCodesGoThroughTheTable) {
    struct Case {
        uint32_t code, result;
    };
    for (const Case& k : {Case{0, 0}, Case{1, 4}, Case{2, 5}, Case{3, 3}, Case{4, 1}, Case{9, 1}, Case{255, 1}})
        EXPECT_EQ(kit::call(game::MapRefusalCode, 0u, k.code).u32(), k.result) << k.code;
    // Four pairs and no end mark: the scan stops after the fourth.
    kit::write_bytes(game::mem::refusal_pairs, "\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 10);
    EXPECT_EQ(kit::call(game::MapRefusalCode, 0u, 0x0B).u32(), 0x0Cu);
    EXPECT_EQ(kit::call(game::MapRefusalCode, 0u, 0x0D).u32(), 1u);
}

// A weapon the member cannot wield: CheckWeaponUse's code through the table; a member without
// the Shield skill: LacksShieldSkill's 1 unchanged. Nothing moves.
TEST_F(EquipTest, UseChecksRefuseWithTheirCodes) {
    const uint32_t c = member(0);
    put_on(c, 0x0700);
    give(0x0701);
    give(0x0601);
    const uint32_t row = kit::r32(kit::r32(0x800E2B80) + 0x18) + 52 * 1;
    kit::w8(row + 0x19, 11);  // Strength 11 needed: 3 -> 3
    EXPECT_EQ(equip(0, 0x0701), 3u);
    kit::w8(row + 0x19, 0);
    kit::w8(row + 0x18, 2);  // Claw, not trained: 1 -> 4
    EXPECT_EQ(equip(0, 0x0701), 4u);
    kit::w8(kit::r32(c + game::mem::character::skills) + 0x2F, 0);
    EXPECT_EQ(equip(0, 0x0601), 1u);
    EXPECT_EQ(id_of(weapon(c)), 0x0700);
    EXPECT_EQ(shield(c), 0u);
    EXPECT_EQ(held(0x0701), 1);
    EXPECT_EQ(held(0x0601), 1);
}

// Returns onto one id: one stack of 2 with the second item's modifier, the first freed; with
// no room and no stack the item is lost and its modifier freed.
TEST_F(EquipTest, ReturnsLeaveOneStackWithTheLastModifier) {
    misc_row(kWandRow, 4);
    const uint32_t first = heap_.make(2, game::mem::modifier_copy_tag), second = heap_.make(2, game::mem::modifier_copy_tag);
    kit::w8(second, 3);
    kit::w8(second + 1, 9);
    kit::call(game::ReturnToInventory, party_, kWand, first, 6);
    kit::call(game::ReturnToInventory, party_, kWand, second, 2);
    EXPECT_EQ(held(kWand), 2);
    EXPECT_EQ(inventory_count(inv_), 1);
    EXPECT_EQ(kit::r32(stack(kWand) + game::mem::item_base::modifier), second);
    EXPECT_FALSE(heap_.holds(first));
    EXPECT_EQ(charges(stack(kWand)), 2);
    kit::call(game::ReturnToInventory, party_, kRing, 0u, -1);
    EXPECT_EQ(charges(stack(kRing)), -1);
    EXPECT_EQ(modifier(stack(kRing)).first, -1);
    for (uint16_t i = 0; i < 127; i++) give(static_cast<uint16_t>(0x0540 + i));  // the wand is counted apart
    ASSERT_EQ(vcall(inv_, ch::slot::add, 0x05F1u, 1).u32(), 0u);
    const uint32_t lost = heap_.make(2, game::mem::modifier_copy_tag);
    const uint32_t before = items();
    kit::call(game::ReturnToInventory, party_, 0x05F0u, lost, -1);
    EXPECT_EQ(items(), before);
    EXPECT_FALSE(heap_.holds(lost));
}

// Only positions below the worn count are searched: a lone record at position 3 of a list of
// count 1 is not replaced, the new ring goes beside it.
TEST_F(EquipTest, TheWornScanStopsAtTheCount) {
    const uint32_t c = member(0);
    for (uint16_t id : {kRing3, kRing3, kRing3, kRing2}) put_on(c, id);
    for (uint32_t j = 0; j < 3; j++) kit::call(game::CharacterRemoveWornItem, c, j);
    ASSERT_EQ(worn_count(c), 1u);
    give(kRing);
    const uint32_t out = out_word();
    EXPECT_EQ(equip(0, kRing, out), 0u);
    EXPECT_EQ(id_of(worn(c, 0)), kRing);
    EXPECT_EQ(id_of(worn(c, 3)), kRing2);
    EXPECT_EQ(kit::r16(out), kNoOut);
    EXPECT_EQ(held(kRing2), 0);
    // Now position 0 is scanned: the next ring replaces it.
    give(kRing3);
    EXPECT_EQ(equip(0, kRing3, out), 0u);
    EXPECT_EQ(kit::r16(out), kRing);
    EXPECT_EQ(held(kRing), 1);
    EXPECT_EQ(worn_count(c), 2u);
}

// The charges of a worn item land on the first worn record with its id.
TEST_F(EquipTest, SpellItemsAreWornWithTheirChargesOrLearned) {
    misc_row(kScrollRow, 5);
    const uint32_t c = member(0);
    give(kScroll, 4);
    kit::w8(kit::r32(stack(kScroll) + game::mem::item_base::charge) + 4, 3);
    for (uint32_t n = 0; n < 3; n++) EXPECT_EQ(equip(0, kScroll), 0u) << n;
    EXPECT_EQ(equip(0, kScroll), 1u);  // three of a kind at most
    EXPECT_EQ(held(kScroll), 1);
    EXPECT_EQ(charges(worn(c, 0)), 3);
    // A scroll row that teaches nothing is not worn.
    kit::w8(misc_ + 48 * kScroll2Row + 0x25, 0xFF);
    give(kScroll2);
    EXPECT_EQ(equip(0, kScroll2), 1u);
    // While learning, the scroll is for learning: no Wizard rank here.
    kit::w32(game::mem::field_on_map, 1);
    kit::w8(kit::r32(c + game::mem::character::skills) + 11, 0xFF);
    EXPECT_EQ(equip(0, kScroll), 1u);
    EXPECT_EQ(shown_, std::vector<std::string>{"T6E4"});
    // Cloaks: two at most.
    give(kCloak, 3);
    EXPECT_EQ(equip(0, kCloak), 0u);
    EXPECT_EQ(equip(0, kCloak), 0u);
    EXPECT_EQ(equip(0, kCloak), 1u);
    EXPECT_EQ(held(kCloak), 1);
}

// Over the fixed weapon, which never comes off: the new weapon goes back, nothing is lost.
TEST_F(EquipTest, TheFixedWeaponIsNotReplaced) {
    kit::w8(game::mem::lone_weapon, 0x03);
    const uint32_t c = member(0);
    put_on(c, 0x0703);
    give(0x0701, 1, 4, 2);
    const uint32_t before = items();
    const auto heap = heap_use();
    const uint32_t out = out_word();
    EXPECT_EQ(equip(0, 0x0701, out), 1u);
    EXPECT_EQ(id_of(weapon(c)), 0x0703);
    EXPECT_EQ(held(0x0701), 1);
    EXPECT_EQ(modifier(stack(0x0701)), (std::pair{4, 2}));
    EXPECT_EQ(items(), before);
    EXPECT_EQ(heap_use(), heap);
}

// A weapon equipped in the pause over a fight resets the fighter's action; elsewhere not.
TEST_F(EquipTest, AWeaponInThePauseResetsTheFightersAction) {
    for (uint8_t mode : {uint8_t{14}, uint8_t{1}}) {
        rec().clear();
        const uint32_t c = member(1), k = combatant(1);
        give(0x0701);
        set_mode(mode);
        EXPECT_EQ(equip(1, 0x0701), 0u);
        EXPECT_EQ(id_of(weapon(c)), 0x0701);
        EXPECT_EQ(args_of("ResetCombatantAction"),
                  mode == 14 ? std::vector<std::vector<uint32_t>>{{k}} : std::vector<std::vector<uint32_t>>{});
    }
}

// Along every path, taken or refused, the party keeps its items; after taking everything
// off again the heap holds what it held at the start.
TEST_F(EquipTest, EveryPathKeepsTheItemsAndTheHeap) {
    misc_row(kScrollRow, 5);
    const uint32_t c = member(0);
    member(2);
    give(0x0500, 1, 1, 2);
    give(0x0501, 2, 2, 1);
    give(0x0600, 1);
    give(0x0601, 1, 3, 1);
    give(0x0700, 1, 0, 2);
    give(0x0701, 1);
    give(kRing, 2, 4, 1);
    give(kRing2, 1, 1, 1);
    give(kCloak, 3);
    give(kScroll, 4);
    const uint32_t total = items();
    const auto heap = heap_use();
    struct Step {
        uint32_t slot;
        uint16_t id;
        uint8_t mode;
        uint32_t result;
    };
    const Step steps[] = {
        {0, 0x0500, 1, 0},  {0, 0x0501, 1, 0},  {0, 0x0500, 14, 3}, {0, 0x0600, 1, 0}, {0, 0x0601, 14, 3},
        {0, 0x0601, 1, 0},  {0, 0x0700, 14, 0}, {0, 0x0701, 14, 0}, {0, 0x0700, 1, 0}, {0, kRing, 1, 0},
        {0, kRing2, 1, 0},  {0, kRing, 1, 0},   {0, kCloak, 1, 0},  {0, kCloak, 1, 0}, {0, kCloak, 1, 1},
        {0, kScroll, 1, 0}, {0, kScroll, 1, 0}, {1, kRing, 1, 1},   {2, kRing, 1, 0},  {2, 0x0501, 1, 0},
    };
    for (const Step& s : steps) {
        set_mode(s.mode);
        EXPECT_EQ(equip(s.slot, s.id), s.result) << std::hex << s.id << " mode " << std::dec << int(s.mode);
        EXPECT_EQ(items(), total) << std::hex << s.id;
    }
    set_mode(1);
    for (uint32_t slot : {0u, 2u}) kit::call(game::StripMember, party_, slot, 1);
    EXPECT_EQ(weapon(c) + armour(c) + shield(c) + worn_count(c), 0u);
    EXPECT_EQ(items(), total);
    EXPECT_EQ(heap_use(), heap);
}

// An inventory item used in a fight: refused without the item, a fighter, or for the
// singled-out character; else recorded on the fighter, the turn byte 19 for database
// indexes up to 3.
TEST_F(EquipTest, CombatUseOfAnInventoryItem) {
    const uint32_t user = member(1), lone = member(2, 0x0277);
    kit::w8(game::mem::lone_character, 0x77);
    give(0x0B01);
    give(kRing, 1);
    uint32_t db = 0;
    rec().at(kLookupIndexAt, "LookupDatabaseIndex", 3, [&db](uint8_t*, recomp_context*) { return db; });
    const uint32_t k = combatant(1);
    combatant(2);
    struct Case {
        const char* what;
        uint32_t member, slot;
        uint16_t id;
        uint32_t db, result;
        bool selected;
        uint8_t phase;
    };
    const Case cases[] = {
        {"not held", user, 1, kRing2, 0, 1, false, 7},
        {"no fighter", user, 3, kRing, 0, 1, false, 7},
        {"the singled-out character", lone, 2, kRing, 0, 1, false, 7},
        {"index 3", user, 1, kRing, 3, 0, true, 19},
        {"index 0", user, 1, kRing, 0, 0, true, 19},
        {"index 4", user, 1, kRing, 4, 0, true, 7},
    };
    for (const Case& c : cases) {
        rec().clear();
        db = c.db;
        kit::w8(game::mem::fight_follow_up, 7);
        EXPECT_EQ(kit::call(game::QueueCombatItemUse, party_, c.member, c.slot, c.id).u32(), c.result) << c.what;
        using Calls = std::vector<std::vector<uint32_t>>;
        const Calls expected = c.selected ? Calls{{k, c.id, static_cast<uint32_t>(index_of(kRing))}} : Calls{};
        EXPECT_EQ(args_of("SelectCombatItem"), expected) << c.what;
        EXPECT_EQ(kit::r8(game::mem::fight_follow_up), c.phase) << c.what;
    }
    kit::w32(kMoveFight, 0);
    EXPECT_EQ(kit::call(game::QueueCombatItemUse, party_, user, 1, kRing).u32(), 1u);
}

}  // namespace
}  // namespace chartest
