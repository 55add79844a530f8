// Equipment back into the party inventory: the refusals of each place and their order, the
// fixed weapon, a stack that takes the returned item's modifier and charges, the fighter's
// models after a weapon change in the pause, dropping and finding by id, wearing under a
// per-kind limit, and learning a spell from a scroll with every refusal in its order.
#include "moves_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

class UnequipTest : public MovesTest {};

// Armour asks about the pause over a fight before the member; the shield asks the other way
// round. Worn positions past 11 and empty positions are refused.
TEST_F(UnequipTest, RefusalsOfEachPlaceInTheirOrder) {
    const uint32_t c = member(0);
    struct Case {
        const char* what;
        GameFunction f;
        uint32_t slot, position;
        uint8_t mode;
        uint32_t result;
    };
    const Case cases[] = {
        {"armour, no member, pause", game::UnequipArmour, 1, 0, 14, 3},
        {"armour, no member", game::UnequipArmour, 1, 0, 1, 1},
        {"armour, nothing on, pause", game::UnequipArmour, 0, 0, 14, 3},
        {"armour, nothing on", game::UnequipArmour, 0, 0, 1, 0},
        {"shield, no member, pause", game::UnequipShield, 1, 0, 14, 1},
        {"shield, nothing on, pause", game::UnequipShield, 0, 0, 14, 3},
        {"shield, nothing on", game::UnequipShield, 0, 0, 1, 0},
        {"weapon, no member", game::UnequipWeapon, 2, 0, 1, 1},
        {"weapon, nothing held, pause", game::UnequipWeapon, 0, 0, 14, 0},
        {"worn, no member", game::UnequipWornItem, 3, 0, 1, 1},
        {"worn, empty position", game::UnequipWornItem, 0, 1, 1, 1},
        {"worn, position 12", game::UnequipWornItem, 0, 12, 1, 1},
        {"worn, position 255", game::UnequipWornItem, 0, 255, 1, 1},
    };
    put_on(c, kRing);
    const uint32_t before = items();
    for (const Case& k : cases) {
        set_mode(k.mode);
        EXPECT_EQ(kit::call(k.f, party_, k.slot, k.position).u32(), k.result) << k.what;
    }
    EXPECT_EQ(items(), before);
    EXPECT_EQ(id_of(worn(c, 0)), kRing);
    EXPECT_EQ(inventory_count(inv_), 0);
}

// Each place comes off into the inventory and the place is empty; the fixed weapon stays.
TEST_F(UnequipTest, EachPlaceGoesIntoTheInventory) {
    kit::w8(game::mem::lone_weapon, 0x03);
    struct Case {
        uint16_t id;
        GameFunction f;
        uint32_t position;
    };
    for (const Case& k : {Case{0x0501, game::UnequipArmour, 0}, Case{0x0602, game::UnequipShield, 0},
                          Case{0x0701, game::UnequipWeapon, 0}, Case{kRing, game::UnequipWornItem, 0}}) {
        const uint32_t c = member(0);
        const auto heap = heap_use();
        put_on(c, k.id);
        EXPECT_EQ(kit::call(k.f, party_, 0, k.position).u32(), 0u) << std::hex << k.id;
        EXPECT_EQ(held(k.id), 1) << std::hex << k.id;
        EXPECT_EQ(armour(c) + shield(c) + weapon(c) + worn(c, 0), 0u) << std::hex << k.id;
        EXPECT_EQ(items(), 1u);
        vcall(inv_, ch::slot::remove, k.id, 1);
        EXPECT_EQ(heap_use(), heap) << std::hex << k.id;
    }
    const uint32_t c = member(0);
    put_on(c, 0x0703);
    EXPECT_EQ(kit::call(game::UnequipWeapon, party_, 0).u32(), 0u);
    EXPECT_EQ(id_of(weapon(c)), 0x0703);
    EXPECT_EQ(held(0x0703), 0);
}

// Onto a stack of the same id: one more, the stack's old modifier freed and the removed item's
// taken; charges only where the stack has a charge record.
TEST_F(UnequipTest, AStackTakesTheReturnedItemsModifierAndCharges) {
    misc_row(kWandRow, 4);  // wands hold a spell with 4 charges
    struct Case {
        uint16_t id;
        int worn_charges, expected_charges;
    };
    for (const Case& k : {Case{kRing, -1, -1}, Case{kWand, 2, 2}}) {
        const uint32_t c = member(0);
        const uint32_t s = give(k.id, 1, 1, 7);
        const uint32_t old = kit::r32(s + game::mem::item_base::modifier);
        put_on(c, k.id);
        const uint32_t on = worn(c, 0);
        kit::w32(on + game::mem::item_base::modifier, heap_.make(2, game::mem::item_base_tag));
        kit::w8(kit::r32(on + game::mem::item_base::modifier), 4);
        kit::w8(kit::r32(on + game::mem::item_base::modifier) + 1, static_cast<uint8_t>(-3));
        if (k.worn_charges >= 0) kit::w8(kit::r32(on + game::mem::item_base::charge) + 4, static_cast<uint8_t>(k.worn_charges));
        const auto heap = heap_use();
        EXPECT_EQ(kit::call(game::UnequipWornItem, party_, 0, 0).u32(), 0u);
        EXPECT_EQ(held(k.id), 2);
        EXPECT_EQ(stack(k.id), s);
        EXPECT_FALSE(heap_.holds(old)) << "the stack's old modifier is freed";
        EXPECT_EQ(modifier(s), (std::pair{4, -3}));
        EXPECT_EQ(heap_.live().at(kit::r32(s + game::mem::item_base::modifier)).tag, game::mem::modifier_copy_tag);
        EXPECT_EQ(charges(s), k.expected_charges);
        EXPECT_EQ(worn(c, 0), 0u);
        EXPECT_LT(heap_use().first, heap.first);
        vcall(inv_, ch::slot::remove, k.id, 2);
    }
}

// A stack given a modifier and a charges byte: 0xFF means "no charges" and leaves the stack's
// charge record as it was; any other value is written into it.
TEST_F(UnequipTest, AChargesByteOfFFLeavesTheStacksChargesAlone) {
    misc_row(kWandRow, 4);
    const uint32_t s = give(kWand, 1, 1, 7);
    const int before = charges(s);
    ASSERT_GE(before, 0) << "a wand's stack has a charge record";
    const uint32_t old = kit::r32(s + game::mem::item_base::modifier);
    const uint32_t next = heap_.make(2, game::mem::item_base_tag);
    kit::call(game::SetStackModifierAndCharges, s, next, 0xFF);
    EXPECT_EQ(kit::r32(s + game::mem::item_base::modifier), next);
    EXPECT_FALSE(heap_.holds(old));
    EXPECT_EQ(charges(s), before);
    kit::call(game::SetStackModifierAndCharges, s, next, 0x1FE);  // only the low byte counts
    EXPECT_EQ(charges(s), 0xFE);
}

// With no room in the inventory the item stays on and the copy of its modifier is freed.
TEST_F(UnequipTest, AFullInventoryKeepsTheItemOn) {
    for (uint16_t i = 0; i < 128; i++) give(static_cast<uint16_t>(0x0540 + i));
    const uint32_t c = member(0);
    put_on(c, 0x0501);
    kit::w32(armour(c) + game::mem::item_base::modifier, heap_.make(2, game::mem::item_base_tag));
    const auto heap = heap_use();
    const uint32_t before = items();
    EXPECT_EQ(kit::call(game::UnequipArmour, party_, 0).u32(), 1u);
    EXPECT_EQ(id_of(armour(c)), 0x0501);
    EXPECT_EQ(items(), before);
    EXPECT_EQ(heap_use(), heap);
}

// A weapon taken off in the pause over a fight: the fighter's action byte cleared and its
// models set up again; outside the pause, or without a fighter, nothing of the fight.
TEST_F(UnequipTest, AWeaponChangeInThePauseRebuildsTheFighter) {
    struct Case {
        uint8_t mode;
        bool fighter, rebuilt;
    };
    for (const Case& k : {Case{14, true, true}, Case{1, true, false}, Case{14, false, false}, Case{22, true, false}}) {
        rec().clear();
        const uint32_t c = member(2);
        put_on(c, 0x0701);
        kit::w32(fight_ + game::mem::combat_state::combatants + 8, 0);
        const uint32_t fighter = k.fighter ? combatant(2) : 0;
        set_mode(k.mode);
        EXPECT_EQ(kit::call(game::UnequipWeapon, party_, 2).u32(), 0u);
        EXPECT_EQ(weapon(c), 0u);
        EXPECT_EQ(args_of("RebuildCombatantModels"),
                  k.rebuilt ? std::vector<std::vector<uint32_t>>{{fighter}} : std::vector<std::vector<uint32_t>>{});
        if (k.fighter) {
            EXPECT_EQ(kit::r8(fighter + 0x25), k.rebuilt ? 0 : 3);
        }
        vcall(inv_, ch::slot::remove, 0x0701, 1);
    }
}

// Dropping destroys the first match in the order weapon, armour, shield, worn positions.
TEST_F(UnequipTest, DropTakesOnlyTheFirstPlaceHoldingTheId) {
    const uint32_t c = member(1);
    put_on(c, 0x0701);
    kit::call(game::ItemListAdd, kit::r32(c + game::mem::character::worn), 0x0701);
    put_on(c, kRing);
    EXPECT_EQ(kit::call(game::DropEquippedById, party_, 1, 0x0701).u32(), 1u);
    EXPECT_EQ(weapon(c), 0u);
    EXPECT_EQ(id_of(worn(c, 0)), 0x0701);
    EXPECT_EQ(kit::call(game::DropEquippedById, party_, 1, 0x0701).u32(), 1u);
    EXPECT_EQ(worn(c, 0), 0u);
    EXPECT_EQ(id_of(worn(c, 1)), kRing);
    EXPECT_EQ(kit::call(game::DropEquippedById, party_, 1, 0x0701).u32(), 0u);
    EXPECT_EQ(kit::call(game::DropEquippedById, party_, 0, kRing).u32(), 0u);  // no member
    EXPECT_EQ(held(0x0701), 0);  // destroyed, not returned
}

// The party holds an id in the inventory or on any member; taking it away takes the
// inventory's first, then the first member's.
TEST_F(UnequipTest, FindingAndTakingAnIdAcrossTheParty) {
    const uint32_t a = member(0), b = member(2);
    put_on(a, 0x0501);
    put_on(b, kRing);
    give(kRing2, 2);
    struct Query {
        uint16_t id;
        uint32_t party, on_a, on_b;
    };
    for (const Query& q : {Query{0x0501, 1, 1, 0}, Query{kRing, 1, 0, 1}, Query{kRing2, 1, 0, 0},
                           Query{kRing3, 0, 0, 0}, Query{0x0701, 0, 0, 0}}) {
        EXPECT_EQ(kit::call(game::PartyHasId, party_, q.id).u32(), q.party) << std::hex << q.id;
        EXPECT_EQ(kit::call(game::MemberWearsId, party_, 0, q.id).u32(), q.on_a) << std::hex << q.id;
        EXPECT_EQ(kit::call(game::MemberWearsId, party_, 2, q.id).u32(), q.on_b) << std::hex << q.id;
        EXPECT_EQ(kit::call(game::MemberWearsId, party_, 1, q.id).u32(), 0u);
    }
    EXPECT_EQ(kit::call(game::ItemHasId, armour(a), 0x0501).u32(), 1u);
    EXPECT_EQ(kit::call(game::ItemHasId, armour(a), 0x0502).u32(), 0u);
    EXPECT_EQ(kit::call(game::ItemHasId, 0u, 0u).u32(), 0u);
    EXPECT_EQ(kit::call(game::TakeItemFromParty, party_, kRing2).u32(), 1u);
    EXPECT_EQ(held(kRing2), 1);
    EXPECT_EQ(kit::call(game::TakeItemFromParty, party_, kRing).u32(), 1u);
    EXPECT_EQ(worn(b, 0), 0u);
    EXPECT_EQ(kit::call(game::TakeItemFromParty, party_, kRing).u32(), 0u);
    EXPECT_EQ(kit::call(game::TakeItemFromParty, party_, 0x0501).u32(), 1u);
    EXPECT_EQ(armour(a), 0u);
}

// Wearing under a limit per kind: the use check through the refusal table first, then the
// count of that kind on the member.
TEST_F(UnequipTest, WearingUpToACountOfAKind) {
    const uint32_t c = member(0);
    put_on(c, kCloak);
    put_on(c, kCloak);
    const uint32_t s = give(kCloak, 3, 2, 5);
    const auto heap = heap_use();
    EXPECT_EQ(kit::call_with(game::WearUpToCount, {party_, 0u, s, c, 2u}).u32(), 1u);
    EXPECT_EQ(held(kCloak), 3);
    EXPECT_EQ(worn_count(c), 2u);
    EXPECT_EQ(heap_use(), heap);
    EXPECT_EQ(kit::call_with(game::WearUpToCount, {party_, 0u, s, c, 3u}).u32(), 0u);
    EXPECT_EQ(held(kCloak), 2);
    EXPECT_EQ(worn_count(c), 3u);
    EXPECT_EQ(modifier(worn(c, 0)), (std::pair{2, 5}));  // the first record with the id takes it
    // Too weak for the row: CheckWornItemUse's 3, mapped to 3; too little Intelligence: 2 -> 5.
    kit::w8(misc_ + 48 * kCloakRow + 0x1C, 11);
    EXPECT_EQ(kit::call_with(game::WearUpToCount, {party_, 0u, s, c, 9u}).u32(), 3u);
    kit::w8(misc_ + 48 * kCloakRow + 0x1C, 0);
    kit::w8(misc_ + 48 * kCloakRow + 0x1D, 11);
    EXPECT_EQ(kit::call_with(game::WearUpToCount, {party_, 0u, s, c, 9u}).u32(), 5u);
    EXPECT_EQ(held(kCloak), 2);
}

// Learning from a scroll: each refusal shows its text and keeps the scroll; a learned spell
// is appended at rank 1 before the scroll goes.
class LearnTest : public UnequipTest {
protected:
    void SetUp() override {
        UnequipTest::SetUp();
        spells_ = plant_spells({0x0305, 0x0309});
        kit::write_string(spells_ + 0x02, "Flame");
        kit::write_string(spells_ + 38 + 0x02, "Star Veil");
        kit::w8(misc_ + 48 * kScrollRow + 0x25, 0);   // teaches spell row 0
        kit::w8(misc_ + 48 * kScroll2Row + 0x25, 1);  // teaches spell row 1
        c_ = member(0);
        s_ = give(kScroll, 1);
        s2_ = give(kScroll2, 1);
    }
    void set(int8_t wizard_rank, uint8_t school, uint8_t spell_school, uint8_t min_rank) {
        kit::w8(kit::r32(c_ + game::mem::character::skills) + 11, static_cast<uint8_t>(wizard_rank));
        kit::w8(kit::r32(c_ + game::mem::character::experience) + 1, school);
        kit::w8(spells_ + game::mem::spell_row::school, spell_school);
        kit::w8(spells_ + game::mem::spell_row::min_rank, min_rank);
    }
    uint32_t learn(uint32_t s) { return kit::call(game::LearnSpellFromItem, party_, 0u, s, c_).u32(); }
    uint32_t known() const { return kit::r8(kit::r32(c_ + game::mem::character::spells) + 4); }
    uint32_t spells_ = 0, c_ = 0, s_ = 0, s2_ = 0;
};

TEST_F(LearnTest, RefusalsInOrderEachWithItsText) {
    struct Case {
        const char* what;
        int8_t rank;
        uint8_t school, spell_school, min_rank;
        bool teaches, knows;
        std::string text;
    };
    const Case cases[] = {
        {"no Wizard rank, everything else wrong too", -1, 1, 2, 9, false, true, "T6E4"},
        {"teaches nothing, knows it, rank low", 5, 1, 2, 9, false, true, "no spell"},
        {"knows it, rank low, wrong school", 5, 1, 2, 9, true, true, "T6E8 Aldis"},
        {"rank low, wrong school", 5, 1, 2, 9, true, false, "T6EC"},
        {"wrong school", 5, 1, 2, 5, true, false, "T6F0"},
    };
    for (const Case& k : cases) {
        shown_.clear();
        set(k.rank, k.school, k.spell_school, k.min_rank);
        kit::w8(misc_ + 48 * kScrollRow + 0x25, k.teaches ? 0 : 0xFF);
        if (k.knows && known() == 0) kit::call(game::AppendSpell, kit::r32(c_ + game::mem::character::spells), 0x0305, 3);
        if (!k.knows && known() != 0) {
            kit::call(game::FreeSpellEntries, kit::r32(c_ + game::mem::character::spells));
            kit::w8(kit::r32(c_ + game::mem::character::spells) + 4, 0);
        }
        const uint32_t before = known();
        EXPECT_EQ(learn(s_), 1u) << k.what;
        EXPECT_EQ(shown_, std::vector<std::string>{k.text}) << k.what;
        EXPECT_EQ(held(kScroll), 1) << k.what;
        EXPECT_EQ(known(), before) << k.what;
    }
    // The texts go through the box with its width, colours and flag.
    const auto box = rec().calls_of("NewTextWidget").back().args;
    EXPECT_EQ(box[1], 150u);
    EXPECT_EQ(kit::read_bytes(box[2], 4), (std::vector<uint8_t>{225, 225, 225, 255}));
    EXPECT_EQ(kit::read_bytes(box[3], 4), (std::vector<uint8_t>{50, 50, 50, 150}));
    EXPECT_EQ(box[4], 1u);
}

// Member school 0 learns any school; spell school 4 is anyone's; equal schools match.
TEST_F(LearnTest, SchoolsThatMayLearn) {
    struct Case {
        uint8_t school, spell_school;
        uint32_t result;
    };
    for (const Case& k : {Case{0, 3, 0}, Case{0, 4, 0}, Case{2, 4, 0}, Case{3, 3, 0}, Case{2, 3, 1}, Case{4, 2, 1}}) {
        shown_.clear();
        kit::call(game::FreeSpellEntries, kit::r32(c_ + game::mem::character::spells));
        kit::w8(kit::r32(c_ + game::mem::character::spells) + 4, 0);
        if (held(kScroll) == 0) give(kScroll, 1);
        set(2, k.school, k.spell_school, 2);
        EXPECT_EQ(learn(stack(kScroll)), k.result) << int(k.school) << "/" << int(k.spell_school);
        EXPECT_EQ(known(), k.result == 0 ? 1u : 0u);
        EXPECT_EQ(held(kScroll), k.result == 0 ? 0 : 1);
    }
}

// A learned spell: appended at rank 1, the text names member and spell, then the scroll goes.
TEST_F(LearnTest, ALearnedSpellIsAppendedBeforeTheScrollGoes) {
    set(3, 0, 1, 3);
    kit::call(game::AppendSpell, kit::r32(c_ + game::mem::character::spells), 0x0305, 2);
    kit::w8(spells_ + 38 + game::mem::spell_row::min_rank, 3);
    // The scroll's removal sees the spell already in the list.
    uint32_t known_at_removal = 0;
    const uint32_t table = kit::r32(inv_);
    const uint32_t remove = kit::r32(table + 8 * ch::slot::remove + 4);
    rec().at(0x80F80300, "PartyInventoryRemove", 3, [&, remove](uint8_t*, recomp_context* ctx) {
        known_at_removal = known();
        return kit::call(remove, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2)).u32();
    });
    const uint32_t copy = kit::alloc(8 * 16);
    for (uint32_t i = 0; i < 8 * 16; i += 4) kit::w32(copy + i, kit::r32(table + i));
    kit::w32(copy + 8 * ch::slot::remove + 4, 0x80F80300);
    kit::w32(inv_, copy);
    EXPECT_EQ(learn(s2_), 0u);
    kit::w32(inv_, table);
    EXPECT_EQ(known(), 2u);
    EXPECT_EQ(known_at_removal, 2u);
    const uint32_t added = kit::r32(kit::r32(kit::r32(c_ + game::mem::character::spells)) + 4);
    EXPECT_EQ(kit::r16(added), 0x0309);
    EXPECT_EQ(kit::r8(added + game::mem::spell_record::rank), 1u);
    EXPECT_EQ(shown_, std::vector<std::string>{"T6F4 Aldis Star Veil"});
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "T6F4 Aldis Star Veil");
    EXPECT_EQ(held(kScroll2), 0);
    EXPECT_EQ(args_of("PartyInventoryRemove"), (std::vector<std::vector<uint32_t>>{{inv_, kScroll2, 1}}));
}

}  // namespace
}  // namespace chartest
