// Healing outside the status effects: what each potion kind does and that one potion is used
// up, a healing draw as a share of the maximum hit points (nothing in a fight's turn), resting
// with its cap on what is missing, the effects run and the items recharged, and hit points
// drained to 0.
#include <bit>

#include "effects_fixture.h"
#include "world/world.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// Addresses of game functions that tests replace with recorders, so that a caller is checked by
// the calls it makes and their arguments.
constexpr uint32_t kCanUsePotionAt = 0x8006FBE8, kHealRangeAt = 0x800715DC, kRecoverAt = 0x8006FB60;
constexpr uint32_t kApplyAt = 0x800702F0, kCureAllAt = 0x8006FDB8, kAddPotionAt = 0x8006F84C;
constexpr uint32_t kUpdateEffectsAt = 0x80071444;
constexpr uint32_t kAddQuantity = 0x80F80200;  // the party inventory's slot 12

// Some tests replace the functions below the one under test and compare the recorded calls; others
// run the real code and compare hit points. Either way the inventory's add-quantity call goes to
// the recorder, so using up a potion shows as a call.
class HealingTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // The inventory's first word points to a table of 8-byte entries with the function address
        // in the second word, so slot 12's address is at 8 x 12 + 4 = 100. The planted address is
        // the one recorded on the next line.
        kit::w32(kit::r32(inventory_) + 8 * 12 + 4, kAddQuantity);
        rec().at(kAddQuantity, "PartyInventoryAddQuantity", 3);
        // With a divisor of 100 the amounts read as percentages: 25 means a quarter of the
        // maximum.
        kit::wf32(game::mem::heal_divisor, 100.0f);
    }
    // Endurance, Stamina and level: bases and current values.
    static uint32_t patient(std::array<uint8_t, 3> base, std::array<uint8_t, 3> now) {
        // The hit points are the sum of these three statistics, so base minus now is what is
        // missing: bases {20, 15, 5} with {17, 15, 5} now give 37 of 40. The other statistics stay
        // at 10.
        Stats s = even(10);
        const uint32_t at[3] = {ch::endurance, ch::stamina, ch::level};
        for (int i = 0; i < 3; i++) {
            s.base[at[i]] = s.trained[at[i]] = s.persistent[at[i]] = base[i];
            s.current[at[i]] = now[i];
        }
        return hero(s);
    }
    static uint32_t hp(uint32_t c) { return kit::call(game::GetHP, c).u32(); }
};

TEST_F(HealingTest, EachPotionKindDoesItsThingAndOneIsUsedUp) {
    // The check is made to accept everything, so that each kind gets as far as its effect.
    rec().at(kCanUsePotionAt, "can_use_potion", 3, [](uint8_t*, recomp_context*) { return 1u; });
    for (auto [at, name, n] : std::initializer_list<std::tuple<uint32_t, const char*, int>>{
             {kHealRangeAt, "HealPercentRange", 3}, {kRecoverAt, "RecoverStamina", 1}, {kApplyAt, "ApplyStatusEffect", 6},
             {kCureAllAt, "CureAll", 1}, {kAddPotionAt, "AddPotionEffect", 4}})
        rec().at(at, name, n);
    const uint32_t c = hero(even(10)), message = kit::alloc(64);
    using Calls = std::vector<kit::Call>;
    struct Case {
        uint32_t kind;
        Calls calls;
    };
    const auto effect = [c](uint32_t kind) { return kit::Call{"AddPotionEffect", {c, kind, 0, 648000}}; };
    // Kinds 3, 11 and 17 have no effect call, yet they still return 1 and use up a potion.
    const Case cases[] = {
        {4, {{"HealPercentRange", {c, 15, 25}}}},
        {5, {{"RecoverStamina", {c}}}},
        {6, {{"HealPercentRange", {c, 40, 60}}}},
        {7, {{"ApplyStatusEffect", {c, 2, 0, 0, 255, 0}}}},
        {8, {{"CureAll", {c}}}},
        {9, {effect(9)}},   {10, {effect(10)}}, {11, {}},           {12, {effect(12)}}, {13, {effect(13)}},
        {14, {effect(14)}}, {15, {effect(15)}}, {16, {effect(16)}}, {3, {}},            {17, {}},
    };
    for (const Case& k : cases) {
        rec().clear();
        EXPECT_EQ(kit::call(game::UsePotion, c, 37, k.kind, message).u32(), 1u) << k.kind;
        // The order matters as well: the check first, then the effect, then one potion taken away.
        // The quantity 0xFFFFFFFF is -1.
        Calls expected = {{"can_use_potion", {c, k.kind, message}}};
        expected.insert(expected.end(), k.calls.begin(), k.calls.end());
        expected.push_back({"PartyInventoryAddQuantity", {inventory_, 37, 0xFFFFFFFFu}});
        const Calls got = rec().calls();
        // The sizes must agree before the loop, which indexes both lists by the same i.
        ASSERT_EQ(got.size(), expected.size()) << k.kind;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, expected[i].name) << k.kind;
            EXPECT_EQ(got[i].args, expected[i].args) << k.kind << " " << got[i].name;
        }
    }
}

// A refused potion: the refusal text is can_use_potion's, nothing else happens.
TEST_F(HealingTest, ARefusedPotionChangesNothing) {
    // All three statistics are at their bases, so there is nothing to heal. The real
    // can_use_potion runs here, not a recorder.
    const uint32_t c = patient({20, 10, 5}, {20, 10, 5}), message = kit::alloc(64);
    kit::write_string(game::mem::potion_no_effect_text, "It would do nothing");
    kit::write_string(game::mem::potion_refused_text, "Not here");
    const Stats before = read_stats(kit::r32(c + game::mem::character::stats));
    // This word is the dice state, which the tests below seed. If it is unchanged, no draw was
    // made before the refusal.
    const uint32_t state = kit::r32(0x800D8088);
    EXPECT_EQ(kit::call(game::UsePotion, c, 2, 4, message).u32(), 0u);  // full health: a healing potion does nothing
    EXPECT_EQ(kit::read_string(message), "It would do nothing");
    EXPECT_TRUE(args_of("PartyInventoryAddQuantity").empty());
    EXPECT_EQ(read_stats(kit::r32(c + game::mem::character::stats)), before);
    EXPECT_EQ(kit::r32(0x800D8088), state);
}

// Each draw heals trunc(max x (p / divisor)) with p the dice's draw between the bounds; the
// statistics never pass their bases.
TEST_F(HealingTest, HealingDrawIsAShareOfTheMaximum) {
    struct Range {
        uint32_t low, high;
    };
    for (const Range r : {Range{15, 25}, Range{40, 60}}) {
        for (uint32_t i = 0; i < 500; i++) {
            // A new patient for each draw, so healing does not add up. The largest draw heals
            // trunc(57 x 0.6) = 34, giving 37, so the maximum is not reached here.
            const uint32_t c = patient({30, 23, 4}, {1, 2, 0});  // max 57, 3 now
            const uint32_t seed = 0x1234567u + 7919u * i;
            kit::w32(0x800D8088, seed);
            // The draw is made once on its own to learn p; the same seed is then put back, so that
            // HealPercentRange draws the same number.
            const uint32_t p = kit::call(game::RandomInRange, r.low, r.high).u32();
            ASSERT_GE(p, r.low);
            ASSERT_LE(p, r.high);
            // The division comes first and in single precision, as in the formula above; another
            // order could round differently and change the truncated result.
            const float f = static_cast<float>(p) / 100.0f;
            const uint32_t expected = static_cast<uint32_t>(57.0f * f);
            kit::w32(0x800D8088, seed);
            ASSERT_EQ(kit::call(game::HealPercentRange, c, r.low, r.high).s32(), static_cast<int32_t>(expected))
                << r.low << ".." << r.high << " seed " << seed;
            ASSERT_EQ(hp(c), std::min(57u, 3 + expected)) << seed;
            // The total alone would not show one statistic pushed past its base while another
            // stayed short.
            for (uint32_t s : {ch::endurance, ch::stamina, ch::level}) ASSERT_LE(cur(c, s), base(c, s));
        }
    }
}

TEST_F(HealingTest, NoHealingDrawDuringAFightTurn) {
    struct Case {
        uint8_t mode, entry;
        bool heals;
    };
    // Only mode 2 with an entry other than 255 blocks the healing; mode 2 with 255, and the other
    // modes with either entry, still heal.
    for (const Case k : {Case{2, 0, false}, Case{2, 3, false}, Case{2, 255, true}, Case{1, 0, true}, Case{0, 255, true}}) {
        const uint32_t c = patient({30, 20, 10}, {10, 0, 0});
        kit::w8(game::mem::game_mode, k.mode);
        kit::w8(game::mem::fight_marked_a, k.entry);
        kit::w32(0x800D8088, 99);
        // Equal bounds fix the draw at 50, so the seed does not affect the amount: 60 x 0.5 = 30,
        // taking 10 to 40.
        const int32_t healed = kit::call(game::HealPercentRange, c, 50, 50).s32();  // 30 of 60
        EXPECT_EQ(healed, k.heals ? 30 : 0) << int(k.mode) << "/" << int(k.entry);
        EXPECT_EQ(hp(c), k.heals ? 40u : 10u);
    }
}

// Rest heals what is missing up to the fraction of the maximum, lets the effects run for the
// time, and recharges weapon, armour, shield and the worn items in that order.
TEST_F(HealingTest, RestHealsUpToTheFractionAndRechargesEveryItem) {
    // Both are recorded instead of run, so the change in hit points comes from the rest alone.
    rec().at(kUpdateEffectsAt, "UpdateStatusEffects", 3);
    rec().at(game::fn::RechargeItem, "RechargeItem", 2);
    // With {17, 15, 5} and 0.5 the share is 20 but only 3 are missing, so the result is 40. With
    // {0, 10, 0} and 0.25 it is 10 + 10 = 20. A fraction of 0 heals nothing, yet the effects and
    // recharging still run.
    struct Case {
        std::array<uint8_t, 3> now;
        float fraction;
        uint32_t after;
    };
    // Max 40 (20 + 15 + 5).
    for (const Case k : {Case{{17, 15, 5}, 0.5f, 40}, Case{{0, 10, 0}, 0.25f, 20}, Case{{0, 0, 0}, 0.5f, 20},
                         Case{{20, 15, 5}, 1.0f, 40}, Case{{5, 0, 0}, 0.0f, 5}}) {
        rec().clear();
        const uint32_t c = patient({20, 15, 5}, k.now);
        const uint32_t weapon = kit::alloc(36), armour = kit::alloc(40), shield = kit::alloc(40);
        const uint32_t ring = kit::alloc(36), amulet = kit::alloc(36);
        kit::w32(c + game::mem::character::weapon, weapon);
        // The armour field points to an array of item pointers: armour first, shield second.
        kit::w32(kit::r32(c + game::mem::character::armour), armour);
        kit::w32(kit::r32(c + game::mem::character::armour) + 4, shield);
        const uint32_t worn = kit::r32(c + game::mem::character::worn);
        kit::w32(kit::r32(worn), ring);
        kit::w32(kit::r32(worn) + 4, amulet);
        // The count has to match the two pointers just written to the worn list.
        kit::w8(worn + 4, 2);
        // The call passes the float as its raw 32 bits, which also lets the recorded recharge
        // arguments be compared exactly.
        const uint32_t bits = std::bit_cast<uint32_t>(k.fraction);
        kit::call(game::RestCharacter, c, bits, 7u);
        EXPECT_EQ(hp(c), k.after) << k.fraction;
        EXPECT_EQ(args_of("UpdateStatusEffects"), (std::vector<std::vector<uint32_t>>{{c, 0, 7}}));
        // Comparing the whole list checks the order and that no item is recharged twice.
        EXPECT_EQ(args_of("RechargeItem"), (std::vector<std::vector<uint32_t>>{
                                               {weapon, bits}, {armour, bits}, {shield, bits}, {ring, bits}, {amulet, bits}}));
    }
}

TEST_F(HealingTest, HitPointsDrainToZero) {
    // Hit points start at 7 + 0 + 3 = 10, with one of the three statistics already at 0.
    const uint32_t c = patient({20, 15, 5}, {7, 0, 3});
    const Stats before = read_stats(kit::r32(c + game::mem::character::stats));
    kit::call(game::func_80071E28, c);
    EXPECT_EQ(hp(c), 0u);
    Stats after = read_stats(kit::r32(c + game::mem::character::stats));
    EXPECT_EQ(after.base, before.base);
    // The three statistics that make up the hit points are left out, since their current values
    // are what the drain changes; the other four must keep theirs.
    for (uint32_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(after.current[i], before.current[i]) << i;
}

}  // namespace
}  // namespace chartest
