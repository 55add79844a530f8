// Hit points over Endurance, Stamina and level: damage in that pool's order with the death
// handling (the revive effect, the effects a death removes, the damage hook), healing back in
// the other order, the reads with their 8-bit sums, and Stamina recovery.
#include "character_fixture.h"
#include "characters/hooks.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// Status-effect ids of the tests.
constexpr uint8_t kRevive = 23, kOther = 7;

class HitPointsTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        set_all_caps(255);
        kit::wf32(game::mem::hp_fraction_cap, 0.75f);
        kit::wf32(game::mem::stamina_fraction, 0.5f);
    }
    // A character with Endurance, Stamina and level at these current and base values (other
    // statistics 9).
    static uint32_t character(std::array<uint8_t, 3> now, std::array<uint8_t, 3> most) {
        Stats v;
        v.trained = v.persistent = v.base = v.current = {9, 9, 9, 0, 9, 0, 0};
        for (uint32_t j = 0; j < 3; j++) {
            const uint32_t i = j == 0 ? 3 : j == 1 ? 5 : 6;
            v.base[i] = v.trained[i] = most[j];
            v.current[i] = v.persistent[i] = now[j];
        }
        return new_character(v);
    }
    // A status effect in a slot of the character (a block of the tracked heap).
    uint32_t give_effect(uint32_t c, uint32_t slot, uint8_t id, int8_t strength) {
        const uint32_t e = heap_.make(24, game::mem::characters_tag);
        kit::w8(e + 0, id);
        kit::w8(e + 3, static_cast<uint8_t>(strength));
        kit::w32(kit::r32(c + game::mem::character::effects) + 4 * slot, e);
        return e;
    }
    static uint32_t effect(uint32_t c, uint32_t slot) { return kit::r32(kit::r32(c + game::mem::character::effects) + 4 * slot); }
    // A combatant holding the character, with these flags.
    static uint32_t combatant(uint32_t c, uint16_t flags) {
        const uint32_t k = kit::alloc(0x48);
        kit::w16(k + 0x2C, flags);
        kit::w32(k + 0x40, c);
        return k;
    }
    static std::array<uint32_t, 3> arr(uint32_t e, uint32_t s, uint32_t l) { return {e, s, l}; }
};

// What the damage hook saw: its a0, a1 and the character's pool at that moment.
struct HookSight {
    uint32_t a0, a1;
    std::array<uint32_t, 3> pool;
};
std::vector<HookSight>* g_sights = nullptr;

TEST_F(HitPointsTest, DamageTakesLevelThenStaminaThenEndurance) {
    std::vector<HookSight> sights;
    g_sights = &sights;
    game::hooks::set(game::hooks::characters::morva_ach_party_hit, [](uint8_t* rdram, recomp_context* ctx) {
        const uint32_t c = static_cast<uint32_t>(ctx->gpr[reg::a0]);
        const uint32_t s = recomp::mem_u32(rdram, c + game::mem::character::stats);
        const auto cur = [&](uint32_t i) { return uint32_t{recomp::mem_u8(rdram, s + game::mem::stats_record::current + i)}; };
        g_sights->push_back({c, static_cast<uint32_t>(ctx->gpr[reg::a1]), {cur(3), cur(5), cur(6)}});
    });
    struct Case {
        uint32_t damage;
        std::array<uint32_t, 3> after;
        bool dead;
    };
    const Case cases[] = {
        {0, {10, 8, 5}, false},  {5, {10, 8, 0}, false},  {9, {10, 4, 0}, false},
        {13, {10, 0, 0}, false}, {20, {3, 0, 0}, false},  {23, {0, 0, 0}, true},
        {30, {0, 0, 0}, true},   {0x10009, {10, 4, 0}, false},  // only the low 16 bits count
    };
    for (const Case& cs : cases) {
        rec().clear();
        sights.clear();
        const uint32_t c = character({10, 8, 5}, {10, 8, 5});
        kit::w32(c + game::mem::character::potions, kit::alloc(28));
        const uint32_t e = give_effect(c, 2, kOther, 3);
        kit::call(game::TakeDamage, c, cs.damage, 0u);
        EXPECT_EQ(pool(c), cs.after) << cs.damage;
        ASSERT_EQ(sights.size(), 1u);
        EXPECT_EQ(sights[0].a0, c);
        EXPECT_EQ(sights[0].a1, cs.damage);
        EXPECT_EQ(sights[0].pool, arr(10, 8, 5)) << "the hook runs before any change";
        EXPECT_EQ(kit::call(game::IsDead, c).u32(), cs.dead ? 1u : 0u) << cs.damage;
        // Killed outside a fight: the status effects stay, the potion effects go.
        EXPECT_EQ(effect(c, 2), e);
        EXPECT_TRUE(rec().calls_of("RemoveCombatantEffects").empty());
        EXPECT_EQ(args_of("RemoveAllPotionEffects"),
                  cs.dead ? std::vector<std::vector<uint32_t>>{{c}} : std::vector<std::vector<uint32_t>>{});
        EXPECT_TRUE(rec().calls_of("func_80071E28").empty());
        // No combatant: no stance to end.
        EXPECT_TRUE(rec().calls_of("EndStance").empty());
    }
    g_sights = nullptr;
}

TEST_F(HitPointsTest, TheFirstReviveEffectHealsTwiceItsStrengthAndEnds) {
    const uint32_t c = character({10, 8, 5}, {10, 8, 5});
    give_effect(c, 1, kOther, 9);
    give_effect(c, 4, kRevive, 5);
    const uint32_t later = give_effect(c, 9, kRevive, 40);
    const uint32_t k = combatant(c, 0x0014);
    EXPECT_EQ(kit::call(game::HasReviveEffect, c).u32(), 1u);
    kit::call(game::TakeDamage, c, 30u, k);
    EXPECT_EQ(pool(c), arr(10, 0, 0));  // 2 x 5 into Endurance first
    EXPECT_EQ(kit::call(game::IsDead, c).u32(), 0u);
    EXPECT_EQ(args_of("func_800724B8"), (std::vector<std::vector<uint32_t>>{{c, 4, k}}));
    EXPECT_EQ(effect(c, 4), 0u);
    EXPECT_NE(effect(c, 1), 0u);
    EXPECT_EQ(effect(c, 9), later);
    EXPECT_EQ(kit::call(game::HasReviveEffect, c).u32(), 1u);
    EXPECT_TRUE(rec().calls_of("RemoveAllPotionEffects").empty());
    // The combatant's flag 0x4 ended its stance first.
    EXPECT_EQ(args_of("EndStance"), (std::vector<std::vector<uint32_t>>{{k}}));
    EXPECT_EQ(kit::r16(k + 0x2C), 0x0010u);

    // The points healed are 2 x strength in 16 bits: a strength of -1 gives 0xFFFE, which fill
    // all three.
    const uint32_t d = character({10, 8, 5}, {10, 8, 5});
    give_effect(d, 0, kRevive, -1);
    kit::call(game::TakeDamage, d, 23u, 0u);
    EXPECT_EQ(pool(d), arr(10, 8, 5));
}

TEST_F(HitPointsTest, DeathInAFightEndsEveryEffectAndStaysDeath) {
    // Without a revive effect the combatant's effects and the potion effects go.
    const uint32_t c = character({10, 8, 5}, {10, 8, 5});
    kit::w32(c + game::mem::character::potions, kit::alloc(28));
    give_effect(c, 0, kOther, 1);
    give_effect(c, 14, kOther, 1);
    const uint32_t k = combatant(c, 0x0010);
    kit::call(game::TakeDamage, c, 40u, k);
    EXPECT_EQ(pool(c), arr(0, 0, 0));
    EXPECT_EQ(effect(c, 0), 0u);
    EXPECT_EQ(effect(c, 14), 0u);
    EXPECT_EQ(args_of("RemoveCombatantEffects"), (std::vector<std::vector<uint32_t>>{{k}}));
    EXPECT_EQ(args_of("RemoveAllPotionEffects"), (std::vector<std::vector<uint32_t>>{{c}}));
    EXPECT_TRUE(rec().calls_of("func_80071E28").empty());
    EXPECT_TRUE(rec().calls_of("EndStance").empty());

    // An undone effect that gives Endurance back does not save the character.
    rec().clear();
    after_combatant_effects_ = [](uint32_t who) { kit::call(game::AddStatDelta, kit::r32(who + game::mem::character::stats), 3, 4); };
    const uint32_t d = character({10, 8, 5}, {10, 8, 5});
    const uint32_t kd = combatant(d, 0);
    kit::call(game::TakeDamage, d, 40u, kd);
    EXPECT_EQ(args_of("func_80071E28"), (std::vector<std::vector<uint32_t>>{{d}}));
    EXPECT_EQ(pool(d), arr(0, 0, 0));
    EXPECT_EQ(kit::call(game::IsDead, d).u32(), 1u);
}

TEST_F(HitPointsTest, HealingFillsEnduranceThenStaminaThenLevel) {
    struct Case {
        std::array<uint8_t, 3> now, most;
        uint32_t amount;
        std::array<uint32_t, 3> after;
    };
    const Case cases[] = {
        {{4, 8, 2}, {10, 8, 5}, 20, {10, 8, 5}},       // the rest after level is lost
        {{4, 8, 2}, {10, 8, 5}, 3, {7, 8, 2}},
        {{4, 8, 2}, {10, 8, 5}, 9, {10, 8, 5}},        // exactly the two gaps
        {{10, 3, 5}, {10, 8, 5}, 4, {10, 7, 5}},       // no gap on Endurance: Stamina next
        {{4, 8, 2}, {10, 8, 5}, 0x10005, {9, 8, 2}},   // a u16 amount
        {{12, 8, 5}, {10, 8, 5}, 5, {12, 8, 5}},       // above its base: left there
        {{0, 0, 0}, {10, 8, 5}, 0, {0, 0, 0}},
    };
    for (const Case& cs : cases) {
        rec().clear();
        const uint32_t c = character(cs.now, cs.most);
        kit::call(game::HealHitPoints, c, cs.amount);
        EXPECT_EQ(pool(c), cs.after) << cs.amount;
        const uint32_t s = kit::r32(c + game::mem::character::stats);
        for (uint32_t i : {3u, 5u, 6u}) EXPECT_EQ(kit::r8(s + game::mem::stats_record::persistent + i), kit::r8(s + game::mem::stats_record::current + i));
    }
}

TEST_F(HitPointsTest, ReadsOfTheSums) {
    // Loaded with every field at all ones: the sums wrap at 8 bits.
    Stats v;
    v.trained = v.base = {31, 31, 31, 63, 31, 255, 63};
    v.persistent = v.current = {31, 31, 31, 63, 31, 0xFF, 63};
    const uint32_t c = new_character(v);
    EXPECT_EQ(kit::call(game::GetMaxHP, c).u32(), (63u + 255 + 63) & 0xFF);
    // A current Stamina of 0xFF is -1 and reads 0: 63 + 0 + 63 = 126, capped at the maximum.
    EXPECT_EQ(kit::call(game::GetHP, c).u32(), 125u);

    struct Case {
        std::array<uint8_t, 3> now, most;
        uint32_t hp, max_hp, dead;
        float fraction;
    };
    const Case cases[] = {
        {{10, 8, 5}, {10, 8, 5}, 23, 23, 0, 0.75f},  // full: the cap
        {{4, 4, 1}, {10, 8, 5}, 9, 23, 0, 9.0f / 23.0f},
        {{0, 0, 0}, {10, 8, 5}, 0, 23, 1, 0.0f},
        {{0, 0, 0}, {0, 0, 0}, 0, 0, 1, 0.75f},      // 0 / 0: the cap
    };
    for (const Case& cs : cases) {
        const uint32_t d = character(cs.now, cs.most);
        EXPECT_EQ(kit::call(game::GetHP, d).u32(), cs.hp);
        EXPECT_EQ(kit::call(game::GetMaxHP, d).u32(), cs.max_hp);
        EXPECT_EQ(kit::call(game::IsDead, d).u32(), cs.dead);
        EXPECT_EQ(kit::call(game::GetHPFraction, d).f0, cs.fraction) << cs.hp << "/" << cs.max_hp;
    }
    // No statistics record: no hit points, not dead.
    const uint32_t empty = kit::alloc(game::mem::character::size);
    EXPECT_EQ(kit::call(game::GetHP, empty).u32(), 0u);
    EXPECT_EQ(kit::call(game::GetMaxHP, empty).u32(), 0u);
    EXPECT_EQ(kit::call(game::IsDead, empty).u32(), 0u);
}

TEST_F(HitPointsTest, StaminaComesBackToItsBaseOrAFractionNeverLower) {
    struct Case {
        uint8_t now, most;
        uint32_t flag, after;
    };
    const Case cases[] = {
        {5, 20, 0, 20}, {25, 20, 0, 25},    // never lowered
        {5, 20, 1, 10}, {12, 20, 1, 12},    // half of 20
        {0, 21, 7, 10},                     // trunc(10.5); any non-zero flag
        {20, 20, 0, 20},
    };
    for (const Case& cs : cases) {
        rec().clear();
        const uint32_t c = character({10, cs.now, 5}, {10, cs.most, 5});
        kit::call(game::RestoreStamina, c, cs.flag);
        EXPECT_EQ(current(c, 5), cs.after) << int(cs.now) << "/" << int(cs.most) << " flag " << cs.flag;
        EXPECT_EQ(rec().calls_of("FlagsFromPartyEvent").size(), cs.after != cs.now ? 1u : 0u);
    }
}

}  // namespace
}  // namespace chartest
