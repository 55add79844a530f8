// Casting: the spell and charges of each source kind, the rank an own spell is cast at, the
// Stamina cost and its payment from item reserves then Stamina (all or nothing), charges
// spent by wands and scrolls, the target and time-of-day conditions, the Stamina tests of the
// combat menu's skill entries, and selections that point at nothing.
#include "effects_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

constexpr uint32_t kCastFind = 0x80F80100;  // the party inventory's find slot
constexpr uint16_t kHerb = 0x0C07;

class CastingTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        c_ = hero(even(10));
        kit::w16(game::mem::herb_id, kHerb);
        kit::w32(kit::r32(inventory_) + 8 * 10 + 4, kCastFind);
        rec().at(kCastFind, "PartyInventoryFind", 2, [this](uint8_t*, recomp_context* ctx) {
            return (kit::arg_u32(ctx, 1) & 0xFFFF) == kHerb && herb_held_ ? 3u : 0xFFFFFFFFu;
        });
    }
    // A spell record with its rank, base cost and condition bytes.
    static uint32_t spell(uint8_t rank, uint8_t cost = 0, uint8_t condition = 0) {
        const uint32_t s = kit::alloc(game::mem::spell_record::size);
        kit::w16(s, 0x0301);
        kit::w8(s + game::mem::spell_record::rank, rank);
        kit::w8(s + game::mem::spell_record::cost, cost);
        kit::w8(s + game::mem::spell_record::condition, condition);
        return s;
    }
    // An item record of this id holding a spell with charges, and a first modifier
    // {code, amount} when code >= 0.
    static uint32_t item(uint16_t id, uint32_t held = 0, uint8_t charges = 0, int code = -1, int8_t amount = 0) {
        const uint32_t r = kit::alloc(game::mem::item_record::size);
        kit::w16(r, id);
        if (held != 0) {
            const uint32_t charge = kit::alloc(game::mem::item_spell_charge::size);
            kit::w32(charge, held);
            kit::w8(charge + 4, charges);
            kit::w32(r + game::mem::item_base::charge, charge);
        }
        if (code >= 0) {
            const uint32_t m = kit::alloc(2);
            kit::w8(m, static_cast<uint8_t>(code));
            kit::w8(m + 1, static_cast<uint8_t>(amount));
            kit::w32(r + game::mem::item_base::modifier, m);
        }
        return r;
    }
    static int8_t reserve(uint32_t r) { return kit::rs8(kit::r32(r + game::mem::item_base::modifier) + 1); }
    static uint8_t charges(uint32_t r) { return kit::r8(kit::r32(r + game::mem::item_base::charge) + 4); }
    void wear(uint32_t j, uint32_t r) {
        const uint32_t list = kit::r32(c_ + game::mem::character::worn);
        kit::w32(kit::r32(list) + 4 * j, r);
        if (kit::r8(list + 4) <= j) kit::w8(list + 4, static_cast<uint8_t>(j + 1));
    }
    void own_spells(std::initializer_list<uint32_t> spells) {
        const uint32_t list = kit::alloc(8), array = kit::alloc(4 * 8);
        uint32_t j = 0;
        for (uint32_t s : spells) kit::w32(array + 4 * j++, s);
        kit::w32(list, array);
        kit::w8(list + 4, static_cast<uint8_t>(j));
        kit::w32(c_ + game::mem::character::spells, list);
    }
    void select(uint8_t kind, uint8_t index = 0) {
        kit::w8(c_ + game::mem::character::spell_source, kind);
        kit::w8(c_ + game::mem::character::source_index, index);
    }
    void set_stamina(uint8_t v) { kit::w8(kit::r32(c_ + game::mem::character::stats) + game::mem::stats_record::current + ch::stamina, v); }
    void set_skill(uint32_t i, int8_t level) {
        kit::w8(kit::r32(c_ + game::mem::character::skills) + game::mem::skill_record::levels + i, static_cast<uint8_t>(level));
    }
    uint32_t stamina() const { return cur(c_, ch::stamina); }

    uint32_t c_ = 0;
    bool herb_held_ = false;
};

// Every kind reaches its spell and charges through its own place; the own spell is cast at no
// more than the Wizard level, an item's at the spell's own rank.
TEST_F(CastingTest, EachSourceGivesItsSpellChargesAndRank) {
    const uint32_t own = spell(6), in_armour = spell(2), in_shield = spell(3), in_weapon = spell(4), in_ring = spell(6);
    own_spells({spell(1), own});
    kit::w32(kit::r32(c_ + game::mem::character::armour), item(0x0501, in_armour, 5));
    kit::w32(kit::r32(c_ + game::mem::character::armour) + 4, item(0x0601, in_shield, 6));
    kit::w32(c_ + game::mem::character::weapon, item(0x0701, in_weapon, 7));
    wear(0, item(0x0C01));
    wear(1, item(0x0C02, in_ring, 8));
    set_skill(ch::skill_wizard, 4);
    struct Case {
        uint8_t kind, index;
        uint32_t spell, charges, rank;
    };
    const Case cases[] = {
        {1, 1, own, 1, 4},       {2, 0, in_armour, 5, 2}, {3, 0, in_shield, 6, 3},
        {4, 0, in_weapon, 7, 4}, {5, 1, in_ring, 8, 6},
    };
    for (const Case& k : cases) {
        select(k.kind, k.index);
        EXPECT_EQ(kit::call(game::GetSourceRecord, c_).u32(), k.spell) << int(k.kind);
        EXPECT_EQ(kit::call(game::GetSourceRecordChecked, c_).u32(), k.spell) << int(k.kind);
        EXPECT_EQ(kit::call(game::GetSourceCharges, c_).u32(), k.charges) << int(k.kind);
        EXPECT_EQ(kit::call(game::GetEffectiveRank, c_, k.spell).u32(), k.rank) << int(k.kind);
    }
    // Below the Wizard level the own spell keeps its rank.
    set_skill(ch::skill_wizard, 9);
    select(1, 1);
    EXPECT_EQ(kit::call(game::GetEffectiveRank, c_, own).u32(), 6u);
    EXPECT_EQ(kit::call(game::GetEffectiveRank, c_, 0u).u32(), 0u);
}

// Kinds 0 and 6..255, indexes at or past a list's count, and items or charge records that are
// missing all answer "no spell": nothing is read at console address 0.
TEST_F(CastingTest, SelectionsThatPointAtNothingAnswerZero) {
    const uint32_t s = spell(3);
    own_spells({s});
    wear(0, item(0x0D01, s, 4));
    kit::w32(c_ + game::mem::character::weapon, item(0x0701));  // a weapon without a charge record
    struct Case {
        const char* what;
        uint8_t kind, index;
    };
    std::vector<Case> cases = {{"none", 0, 0},       {"own past the count", 1, 1}, {"own far out", 1, 200},
                               {"armour missing", 2, 0}, {"shield missing", 3, 0},   {"weapon without charges", 4, 0},
                               {"worn past the count", 5, 1}, {"worn far out", 5, 255}};
    for (uint32_t kind = 6; kind < 256; kind++) cases.push_back({"kind above 5", static_cast<uint8_t>(kind), 0});
    for (const Case& k : cases) {
        select(k.kind, k.index);
        const std::string what = std::string(k.what) + " " + std::to_string(k.kind);
        EXPECT_EQ(kit::call(game::GetSourceRecord, c_).u32(), 0u) << what;
        EXPECT_EQ(kit::call(game::GetSourceRecordChecked, c_).u32(), 0u) << what;
        EXPECT_EQ(kit::call(game::GetSourceCharges, c_).u32(), 0u) << what;
        EXPECT_EQ(kit::call(game::GetEffectiveRank, c_, s).u32(), 0u) << what;
        kit::call(game::UseSourceCharge, c_);
    }
    EXPECT_EQ(charges(kit::r32(kit::r32(kit::r32(c_ + game::mem::character::worn)))), 4u);
    // An empty own list and no worn list at all.
    kit::w8(kit::r32(c_ + game::mem::character::spells) + 4, 0);
    select(1, 0);
    EXPECT_EQ(kit::call(game::GetSourceRecord, c_).u32(), 0u);
    kit::w32(c_ + game::mem::character::worn, 0);
    select(5, 0);
    EXPECT_EQ(kit::call(game::GetSourceCharges, c_).u32(), 0u);
}

// Only a wand or scroll among the worn items spends a charge (8-bit).
TEST_F(CastingTest, OnlyWornWandsAndScrollsSpendACharge) {
    struct Case {
        uint8_t kind;
        uint16_t id;
        uint8_t before, after;
    };
    const Case cases[] = {
        {5, 0x0D01, 3, 2}, {5, 0x1101, 1, 0}, {5, 0x1101, 0, 255}, {5, 0x0C01, 3, 3},
        {2, 0x0D01, 3, 3}, {3, 0x1101, 3, 3}, {4, 0x0D01, 3, 3},   {1, 0x0D01, 3, 3},
    };
    own_spells({spell(1)});
    for (const Case& k : cases) {
        const uint32_t r = item(k.id, spell(1), k.before);
        kit::w32(kit::r32(c_ + game::mem::character::armour), r);
        kit::w32(kit::r32(c_ + game::mem::character::armour) + 4, r);
        kit::w32(c_ + game::mem::character::weapon, r);
        wear(0, r);
        select(k.kind);
        kit::call(game::UseSourceCharge, c_);
        EXPECT_EQ(charges(r), k.after) << int(k.kind) << " " << std::hex << k.id;
    }
}

// Base cost (+0x17) minus the rank, at least 1; the spell's own rank byte (+0x14) is not the
// base cost.
TEST_F(CastingTest, StaminaCostIsBaseCostMinusRankAtLeastOne) {
    struct Case {
        uint8_t rank_byte, cost, rank;
        uint32_t expected;
    };
    const Case cases[] = {
        {6, 5, 6, 1}, {3, 10, 3, 7}, {20, 9, 4, 5}, {1, 9, 4, 5}, {0, 0, 0, 1},
        {0, 255, 0, 255}, {0, 0, 255, 1}, {0, 255, 255, 1}, {0, 7, 7, 1}, {0, 9, 7, 2}, {0, 128, 0, 128},
    };
    for (const Case& k : cases)
        EXPECT_EQ(kit::call(game::GetSpellStaminaCost, c_, spell(k.rank_byte, k.cost), k.rank).u32(), k.expected)
            << int(k.rank_byte) << "/" << int(k.cost) << "/" << int(k.rank);
    // Every byte pair gives at least 1.
    const uint32_t s = spell(0);
    for (uint32_t cost = 0; cost < 256; cost++)
        for (uint32_t rank = 0; rank < 256; rank++) {
            kit::w8(s + game::mem::spell_record::cost, static_cast<uint8_t>(cost));
            const uint32_t expected = cost > rank ? cost - rank : 1;
            ASSERT_EQ(kit::call(game::GetSpellStaminaCost, c_, s, rank).u32(), expected) << cost << " " << rank;
        }
}

// A staff (weapon) reserve of 3 and a ring reserve of 2 against a cost of 7: with Stamina 1
// nothing is paid and nothing changes; with Stamina 2 everything goes to 0.
TEST_F(CastingTest, CostIsPaidFromReservesThenStaminaOrNotAtAll) {
    struct Case {
        uint8_t stamina;
        uint32_t paid;
        int8_t staff, ring;
        uint32_t stamina_after;
    };
    for (const Case& k : {Case{1, 0, 3, 2, 1}, Case{2, 1, 0, 0, 0}, Case{5, 1, 0, 0, 3}}) {
        const uint32_t staff = item(0x0701, 0, 0, ch::stamina, 3), ring = item(0x0C01, 0, 0, ch::stamina, 2);
        kit::w32(c_ + game::mem::character::weapon, staff);
        wear(0, ring);
        set_stamina(k.stamina);
        EXPECT_EQ(kit::call(game::DrawSpellCost, c_, 7, 0).s32(), k.paid ? 0 : 1) << int(k.stamina);
        EXPECT_EQ(reserve(staff), 3);  // a trial changes nothing
        EXPECT_EQ(kit::call(game::PaySpellCost, c_, 7).u32(), k.paid) << int(k.stamina);
        EXPECT_EQ(reserve(staff), k.staff) << int(k.stamina);
        EXPECT_EQ(reserve(ring), k.ring) << int(k.stamina);
        EXPECT_EQ(stamina(), k.stamina_after) << int(k.stamina);
    }
}

// The order is weapon, armour, shield, worn items; a reserve larger than what is left keeps the
// difference; a modifier of another statistic or a reserve of 0 is passed over.
TEST_F(CastingTest, ReservesAreDrawnInOrderAndKeepTheirRest) {
    const uint32_t weapon = item(0x0701, 0, 0, ch::stamina, 2), armour = item(0x0501, 0, 0, ch::stamina, 3);
    const uint32_t shield = item(0x0601, 0, 0, ch::stamina, 0), other = item(0x0C01, 0, 0, ch::strength, 9);
    const uint32_t ring = item(0x0C02, 0, 0, ch::stamina, 10), last = item(0x0C03, 0, 0, ch::stamina, 4);
    kit::w32(c_ + game::mem::character::weapon, weapon);
    kit::w32(kit::r32(c_ + game::mem::character::armour), armour);
    kit::w32(kit::r32(c_ + game::mem::character::armour) + 4, shield);
    wear(0, other);
    wear(1, ring);
    wear(2, last);
    set_stamina(4);
    EXPECT_EQ(kit::call(game::PaySpellCost, c_, 9).u32(), 1u);
    EXPECT_EQ(reserve(weapon), 0);
    EXPECT_EQ(reserve(armour), 0);
    EXPECT_EQ(reserve(shield), 0);
    EXPECT_EQ(reserve(other), 9);
    EXPECT_EQ(reserve(ring), 6);
    EXPECT_EQ(reserve(last), 4);
    EXPECT_EQ(stamina(), 4u);
    // One item alone: cost 0 is free, no item or no modifier leaves the cost.
    struct Case {
        uint32_t item;
        int16_t cost;
        int32_t rest;
    };
    for (const Case& k : {Case{item(0x0C01, 0, 0, ch::stamina, 5), 0, 0}, Case{0, 6, 6}, Case{item(0x0C01), 6, 6},
                          Case{item(0x0C01, 0, 0, ch::stamina, 5), 6, 1}, Case{item(0x0C01, 0, 0, ch::stamina, 5), 5, 0},
                          Case{item(0x0C01, 0, 0, ch::stamina, 5), 4, 0}})
        EXPECT_EQ(kit::call(game::DrawFromItemReserve, 0u, k.item, k.cost, 0).s32(), k.rest) << k.cost;
    // The flag's low byte decides: a trial leaves the reserve, a draw takes it (the rest of a
    // larger reserve, or all of a smaller one).
    const uint32_t big = item(0x0C01, 0, 0, ch::stamina, 5), small = item(0x0C01, 0, 0, ch::stamina, 5);
    EXPECT_EQ(kit::call(game::DrawFromItemReserve, 0u, big, 3, 0x100).s32(), 0);
    EXPECT_EQ(reserve(big), 5);
    EXPECT_EQ(kit::call(game::DrawFromItemReserve, 0u, big, 3, 1).s32(), 0);
    EXPECT_EQ(reserve(big), 2);
    EXPECT_EQ(kit::call(game::DrawFromItemReserve, 0u, small, 8, 1).s32(), 3);
    EXPECT_EQ(reserve(small), 0);
}

// CanCastFromStamina counts Stamina only, at the effective rank's cost.
TEST_F(CastingTest, CastingFromStaminaIgnoresReserves) {
    const uint32_t s = spell(6, 9);
    own_spells({s});
    select(1);
    set_skill(ch::skill_wizard, 4);  // cast at 4: cost 5
    kit::w32(c_ + game::mem::character::weapon, item(0x0701, 0, 0, ch::stamina, 50));
    for (auto [st, ok] : {std::pair{4, 0u}, std::pair{5, 1u}, std::pair{6, 1u}}) {
        set_stamina(static_cast<uint8_t>(st));
        EXPECT_EQ(kit::call(game::CanCastFromStamina, c_, s).u32(), ok) << st;
    }
    EXPECT_EQ(kit::call(game::CanCastFromStamina, c_, 0u).u32(), 0u);
}

TEST_F(CastingTest, TargetConditionsAndTimeOfDay) {
    struct Target {
        uint8_t condition, flags;
        uint32_t code;
    };
    const Target targets[] = {
        {1, 0x00, 7}, {1, 0x01, 0}, {1, 0x06, 7}, {2, 0x00, 8}, {2, 0x02, 0}, {2, 0x05, 8}, {3, 0x00, 9},
        {3, 0x04, 0}, {4, 0x04, 10}, {4, 0x00, 0}, {4, 0x03, 0}, {0, 0x00, 0}, {5, 0x00, 0}, {6, 0x00, 0},
    };
    const uint32_t target = hero(even(5));
    for (const Target& t : targets) {
        kit::w8(kit::r32(target + game::mem::character::experience) + game::mem::experience_record::flags, t.flags);
        EXPECT_EQ(kit::call(game::CheckCastTarget, target, spell(1, 1, t.condition)).u32(), t.code)
            << int(t.condition) << " flags " << int(t.flags);
    }
    for (uint8_t phase = 0; phase < 5; phase++) {
        kit::w8(clock_ + game::mem::world_clock::phase, phase);
        const bool night = phase == 4;
        EXPECT_EQ(kit::call(game::CheckCastTimeOfDay, c_, spell(1, 1, 5)).u32(), night ? 3u : 0u) << int(phase);
        EXPECT_EQ(kit::call(game::CheckCastTimeOfDay, c_, spell(1, 1, 6)).u32(), night ? 0u : 4u) << int(phase);
        EXPECT_EQ(kit::call(game::CheckCastTimeOfDay, c_, spell(1, 1, 1)).u32(), 0u) << int(phase);
    }
}

// Levels 0..15 against Stamina 0..15: a trained skill and Stamina for max(1, base - level);
// the herb entry also needs the herb in the party inventory.
TEST_F(CastingTest, SkillEntriesNeedTheSkillAndStamina) {
    struct Entry {
        const char* name;
        GameFunction f;
        uint32_t skill;
        int32_t base;
        bool herb;
    };
    const Entry entries[] = {{"healing", game::CanUseHealing, ch::skill_healer, 11, false},
                             {"herbs", game::CanUseHerbs, ch::skill_healer, 5, true},
                             {"troubadour", game::CanUseTroubadour, ch::skill_troubadour, 3, false}};
    for (const Entry& e : entries)
        for (bool held : {true, false}) {
            herb_held_ = held;
            for (int32_t lv = 0; lv < 16; lv++)
                for (int32_t st = 0; st < 16; st++) {
                    set_skill(ch::skill_healer, 0);
                    set_skill(ch::skill_troubadour, 0);
                    set_skill(e.skill, static_cast<int8_t>(lv));
                    set_stamina(static_cast<uint8_t>(st));
                    const int32_t cost = std::max(1, e.base - lv);
                    const uint32_t expected = lv > 0 && st >= cost && (held || !e.herb) ? 1 : 0;
                    ASSERT_EQ(kit::call(e.f, c_).u32(), expected)
                        << e.name << " level " << lv << " Stamina " << st << " herb " << held;
                }
        }
    // The herb is looked for under its id from the game data.
    EXPECT_EQ(args_of("PartyInventoryFind").back()[1], kHerb);
}

}  // namespace
}  // namespace chartest
