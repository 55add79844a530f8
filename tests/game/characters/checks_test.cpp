// The skill checks: the dice rule over the fifteen checks (a roll equal to the chance fails,
// one below succeeds with the margin's level and pays the Stamina, an unaffordable success
// gives 0), who acts, the wrappers, the formulas without dice, and the dialogue's checks and
// statistic queries.
#include "checks_fixture.h"

namespace chartest {
namespace {

using checkmodel::kChecks;

class SkillChecksTest : public ChecksTest {};

// The member: Int 10, Wil 1, Dex 12, End 10, Str 7, Sta 20, level 5.
constexpr std::array<int32_t, 7> kMember{10, 1, 12, 10, 7, 20, 5};

struct RuleCase {
    const char* name;
    uint32_t address;
    bool slot_arg;
    uint32_t skill;
    int32_t level;
    int32_t chance;  // worked out from the check's formula for kMember
    int32_t cost;    // -1: none
};
const RuleCase kRuleCases[] = {
    {"PartyDiplomatCheck", 0x800766A0, false, 1, 1, 3 * 10 + 10 * 1 + 50, -1},
    {"PartyLoremasterCheck", 0x8007679C, false, 3, 5, 3 * 10 + 6 * 5, -1},
    {"LoremasterCheck", 0x80076894, false, 3, 5, 2 * (3 * 5 + 10), -1},
    {"MechanicCheck", 0x8007693C, true, 4, 4, 84, 1},
    {"MechanicCheckHard", 0x80076A3C, true, 4, 4, 84, 11},
    {"RangerCheckPaid", 0x80076C60, false, 6, 3, 30 + 30, 2},
    {"RangerCheck", 0x80076DF0, false, 6, 3, 60, -1},
    {"RangerCheckAble", 0x80076EFC, false, 6, 3, 60, -1},
    {"MemberRangerCheck", 0x80077058, true, 6, 2, 30 + 20 + 20, -1},
    {"PartyMechanicCheck", 0x80077114, false, 4, 4, 2 * 10 + 5 * 4, -1},
    {"MechanicCheckMedium", 0x800771F4, true, 4, 3, 30 + 40, 7},
    {"MechanicCheckMedium (second)", 0x800772E4, true, 4, 3, 70, 7},
    {"PartyThiefCheck", 0x800773D4, false, 8, 5, 30 + 50, -1},
    {"TroubadourCheck", 0x800774B4, false, 9, 4, 36 + 4, -1},
    {"MemberWarriorCheck", 0x800775BC, true, 10, 6, 42 + 10 + 20, -1},
    {"MechanicStrengthCheck", 0x800782BC, true, 4, 5, 30 + 14 + 24 + 10, 15},
};

TEST_F(SkillChecksTest, DiceRuleOverEveryCheck) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        const uint32_t m = member(1, kMember, {{c.skill, c.level}});
        const auto run = [&] { return kit::call(c.address, party_, c.slot_arg ? 1u : 0u).u32() & 0xFF; };
        script_rolls({c.chance});  // equal to the chance: fails, nothing paid
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(stamina(m), 20u);
        script_rolls({c.chance - 1});  // one below: margin 1
        EXPECT_EQ(run(), level(1));
        EXPECT_EQ(stamina(m), static_cast<uint32_t>(20 - std::max(c.cost, 0)));
        kit::w8(kit::r32(m + game::mem::character::stats) + game::mem::stats_record::current + 5, 20);
        script_rolls({1});  // margin chance - 1
        EXPECT_EQ(run(), level(c.chance - 1));
        if (c.cost > 0 && c.address != 0x80076C60) {
            // A success the member cannot pay for: 0, and the Stamina is kept.
            kit::w8(kit::r32(m + game::mem::character::stats) + game::mem::stats_record::current + 5, static_cast<uint8_t>(c.cost - 1));
            script_rolls({1});
            EXPECT_EQ(run(), 0u);
            EXPECT_EQ(stamina(m), static_cast<uint32_t>(c.cost - 1));
        }
        if (c.slot_arg) {
            // An empty slot fails without rolling (the strength check requires a member).
            const size_t before = rolls_made();
            if (c.address != 0x800782BC) { EXPECT_EQ(kit::call(c.address, party_, 2).u32(), 0u); }
            EXPECT_EQ(rolls_made(), before);
        }
        kit::w32(party_ + 4, 0);
    }
    EXPECT_TRUE(rolls_.empty());
}

TEST_F(SkillChecksTest, ChanceZeroNeverSucceedsAndAboveHundredAlwaysDoes) {
    // Mechanic 0, Int 0, Dex 0: chance 0 even with the best roll; nothing paid.
    const uint32_t m = member(0, {0, 0, 0, 5, 0, 9, 1}, {});
    script_rolls({1});
    EXPECT_EQ(kit::call(game::MechanicCheck, party_, 0).u32(), 0u);
    EXPECT_EQ(stamina(m), 9u);
    // Mechanic 15, Int 30, Dex 30: 2 × (60 + 75) = 270; the worst roll succeeds by 170.
    member(1, {30, 0, 30, 5, 0, 9, 1}, {{4, 15}});
    script_rolls({100});
    EXPECT_EQ(kit::call(game::MechanicCheckHard, party_, 1).u32(), level(170));
}

TEST_F(SkillChecksTest, WhoActs) {
    // Four members at level 0: the last occupied slot; only slot 0: slot 0; nobody: 255.
    for (uint32_t n = 0; n < 4; n++) member(n, kMember);
    EXPECT_EQ(kit::call(game::PartyBestInSkill, party_, 6).u32(), 3u);
    kit::w32(party_ + 4 * 3, 0);
    EXPECT_EQ(kit::call(game::PartyBestInSkill, party_, 6).u32(), 2u);
    for (uint32_t n = 1; n < 4; n++) kit::w32(party_ + 4 * n, 0);
    EXPECT_EQ(kit::call(game::PartyBestInSkill, party_, 6).u32(), 0u);
    kit::w32(party_, 0);
    EXPECT_EQ(kit::call(game::PartyBestInSkill, party_, 6).u32(), 255u);
    EXPECT_EQ(kit::call(game::PartyBestAbleInSkill, party_, 6, 5).u32(), 255u);

    // Able: ties go to the earlier slot; too little Stamina for base − level (at least 1)
    // leaves a member out; the later slot wins the plain best on ties.
    member(0, {10, 0, 10, 5, 5, 1, 1}, {{6, 3}});   // cost 2, Stamina 1: left out
    member(1, {10, 0, 10, 5, 5, 2, 1}, {{6, 2}});   // cost 3, Stamina 2: left out
    member(2, {10, 0, 10, 5, 5, 1, 1}, {{6, 2}});   // cost 3: left out
    member(3, {10, 0, 10, 5, 5, 1, 1}, {{6, 1}});   // cost 4: left out
    EXPECT_EQ(kit::call(game::PartyBestAbleInSkill, party_, 6, 5).u32(), 255u);
    member(1, {10, 0, 10, 5, 5, 3, 1}, {{6, 2}});   // cost 3, Stamina 3
    member(2, {10, 0, 10, 5, 5, 3, 1}, {{6, 2}});
    EXPECT_EQ(kit::call(game::PartyBestAbleInSkill, party_, 6, 5).u32(), 1u);
    EXPECT_EQ(kit::call(game::PartyBestInSkill, party_, 6).u32(), 0u);  // level 3 in slot 0
    member(0, {10, 0, 10, 5, 5, 1, 1}, {{6, 6}});   // level 6: cost 1, Stamina 1
    EXPECT_EQ(kit::call(game::PartyBestAbleInSkill, party_, 6, 5).u32(), 0u);
}

TEST_F(SkillChecksTest, RangerCheckPaidGivesTwoWhenNobodyQualifies) {
    member(0, kMember);  // no Ranger level
    EXPECT_EQ(kit::call(game::RangerCheckPaid, party_).u32(), 2u);
    EXPECT_EQ(kit::call(game::RangerCheckAble, party_).u32(), 0u);
    EXPECT_EQ(kit::call(game::RangerCheck, party_).u32(), 0u);
    EXPECT_EQ(rolls_made(), 0u);
}

TEST_F(SkillChecksTest, MechanicCheckAtLeast) {
    // Best able Mechanic (base 10): level 3, Int 10: chance 70, cost 7.
    const uint32_t m = member(2, kMember, {{4, 3}});
    script_rolls({90});
    EXPECT_EQ(kit::call(game::MechanicCheckAtLeast, party_, 0).u32(), 1u);  // failed roll, still 1
    script_rolls({60});                                                     // margin 10: level 3
    EXPECT_EQ(kit::call(game::MechanicCheckAtLeast, party_, 3).u32(), 1u);
    EXPECT_EQ(stamina(m), 13u);
    script_rolls({70});  // equal to the chance: fails
    EXPECT_EQ(kit::call(game::MechanicCheckAtLeast, party_, 1).u32(), 0u);
    script_rolls({60});
    EXPECT_EQ(kit::call(game::MechanicCheckAtLeast, party_, 4).u32(), 0u);
    EXPECT_EQ(stamina(m), 6u);
    kit::w32(party_ + 8, 0);
    EXPECT_EQ(kit::call(game::MechanicCheckAtLeast, party_, 0).u32(), 0u);  // nobody able
    EXPECT_TRUE(rolls_.empty());
}

TEST_F(SkillChecksTest, PartyChecksCountTheLivingOnly) {
    // Every member dead: B = 0, S = 0, chance 50.
    for (uint32_t n = 0; n < 4; n++) member(n, {40, 0, 0, 0, 0, 0, 0}, {{1, 9}, {3, 9}});
    script_rolls({49, 50});
    EXPECT_EQ(kit::call(game::PartyDiplomatCheck, party_).u32(), level(1));
    EXPECT_EQ(kit::call(game::PartyDiplomatCheck, party_).u32(), 0u);
    // One living member (Int 12, Diplomat 2) beside the dead: 36 + 20 + 50 = 106.
    member(2, {12, 0, 0, 5, 0, 5, 1}, {{1, 2}});
    script_rolls({100});
    EXPECT_EQ(kit::call(game::PartyDiplomatCheck, party_).u32(), level(6));
    // The Loremaster sum over four living members at level 15: 60; Int 1.
    for (uint32_t n = 0; n < 4; n++) member(n, {1, 0, 0, 5, 0, 5, 1}, {{3, 15}});
    script_rolls({99});  // 3 + 6 × 60 = 363
    EXPECT_EQ(kit::call(game::PartyLoremasterCheck, party_).u32(), level(264));
}

TEST_F(SkillChecksTest, ChanceKeepsSixteenBits) {
    // Dex 0x7F, Troubadour 15 (in 16 bits: 396 → no wrap) — the wrap shows on the dialogue's
    // Ranger: 10 × 15 + 80 = 230; the Merchant: 10 × 15 + 3 × 127 = 531. Chances above 0xFFFF
    // cannot come from levels within 15 and statistics within 127, so the cap cases are only
    // defined results here.
    member(0, {127, 127, 127, 127, 127, 127, 127}, {{9, 15}, {4, 15}});
    script_rolls({100, 100});
    EXPECT_EQ(kit::call(game::TroubadourCheck, party_).u32(), level(3 * 127 + 15 - 100));
    EXPECT_EQ(kit::call(game::MechanicStrengthCheck, party_, 0).u32(), level(90 + 254 + 254 + 10 - 100));
    EXPECT_EQ(stamina(0 + kit::r32(party_)), 126u);  // 25 − 30 → at least 1
}

TEST_F(SkillChecksTest, ThiefLockCheck) {
    plant_text(0x6FC, "nobody");
    plant_text(0x700, "far");
    plant_text(0x704, "near");
    plant_text(0x708, "middling");
    plant_text(0x70C, "%s:%s");
    plant_text(0x710, "tired %s");
    plant_text(0x714, "opened %s");
    const uint32_t out = kit::alloc(64);
    const auto lock = [&](uint32_t d) { return kit::call(game::ThiefLockCheck, party_, d, out).u32(); };
    EXPECT_EQ(lock(0), 0u);
    EXPECT_EQ(kit::read_string(out), "nobody");

    const uint32_t m = member(1, {10, 0, 10, 5, 5, 6, 1}, {{8, 5}});
    struct Case {
        uint32_t difficulty;
        const char* text;
    };
    for (const Case& c : {Case{10, "far:member1"}, Case{5, "near:member1"}, Case{7, "near:member1"},
                          Case{8, "middling:member1"}, Case{10 + 0, "far:member1"}, Case{255, "far:member1"}}) {
        EXPECT_EQ(lock(c.difficulty), 0u) << c.difficulty;
        EXPECT_EQ(kit::read_string(out), c.text) << c.difficulty;
    }
    // Level 5, difficulty 4: cost 5, Stamina 6: opened, Stamina paid straight.
    EXPECT_EQ(lock(4), 1u);
    EXPECT_EQ(kit::read_string(out), "opened member1");
    EXPECT_EQ(stamina(m), 1u);
    EXPECT_EQ(lock(4), 0u);
    EXPECT_EQ(kit::read_string(out), "tired member1");
    // Level 10 (12 counts as 10) at difficulty 9 pays 1; difficulty 10 is refused.
    const uint32_t t = member(1, {10, 0, 10, 5, 5, 4, 1}, {{8, 12}});
    EXPECT_EQ(lock(9), 1u);
    EXPECT_EQ(stamina(t), 3u);
    EXPECT_EQ(lock(10), 0u);
    EXPECT_EQ(kit::read_string(out), "far:member1");
    // Level 1: the bands of the gap above the level meet at 3 and 6 (a gap of 5 is middling).
    member(1, {10, 0, 10, 5, 5, 4, 1}, {{8, 1}});
    for (const Case& c : {Case{3, "near:member1"}, Case{4, "middling:member1"}, Case{6, "middling:member1"},
                          Case{7, "far:member1"}}) {
        EXPECT_EQ(lock(c.difficulty), 0u) << c.difficulty;
        EXPECT_EQ(kit::read_string(out), c.text) << c.difficulty;
    }
    EXPECT_EQ(rolls_made(), 0u);
}

TEST_F(SkillChecksTest, FormulasWithoutDiceAndTheAppraisalCap) {
    script_rolls({});
    kit::wf32(0x800D37B4, 0.5f);
    kit::wf32(0x800D37B8, 2.0f);
    EXPECT_FLOAT_EQ(kit::call(game::MerchantPriceFactor, party_, 0, 40).f0, 80.0f);  // nobody
    const uint32_t a = member(0, {10, 0, 10, 5, 5, 20, 1}, {{5, 5}});
    const uint32_t b = member(2, {10, 0, 10, 5, 5, 20, 1}, {{5, 5}});
    // The later of two level-5 merchants pays 10 and trades at (40 − 5) × 0.5.
    EXPECT_FLOAT_EQ(kit::call(game::MerchantPriceFactor, party_, 0, 40).f0, 17.5f);
    EXPECT_EQ(stamina(b), 10u);
    EXPECT_EQ(stamina(a), 20u);
    kit::w8(kit::r32(b + game::mem::character::stats) + game::mem::stats_record::current + 5, 9);
    EXPECT_FLOAT_EQ(kit::call(game::MerchantPriceFactor, party_, 0, 40).f0, 80.0f);  // cannot pay
    EXPECT_EQ(stamina(b), 9u);
    EXPECT_EQ(rolls_made(), 0u);

    // Appraisal: q = (b² + 0 + 0) / 1 capped at 1000; v = price × q × 1 / divisor.
    const uint32_t table = kit::alloc(4 * 7);
    for (uint32_t k = 0; k < 7; k++) kit::w32(table + 4 * k, 0x1000 + k);
    kit::w32(0x800E2F34, table);
    for (auto [at, v] : {std::pair{0x800D37E4u, 1.0f}, {0x800D37E8u, 0.0f}, {0x800D37ECu, 0.0f},
                         {0x800D37F0u, 1.0f}, {0x800D37F4u, 1000.0f}, {0x800D37F8u, 1.0f}})
        kit::wf32(at, v);
    kit::wf64(0x800D3800, 0.5);
    kit::wf64(0x800D3808, 0.5);
    const uint32_t item = kit::alloc(game::mem::item_base::size);
    kit::w16(item + game::mem::item_base::price, 1);
    rec().at(0x80072C84, "GetItemPrice", 1, [](uint8_t*, recomp_context* ctx) { return kit::r16(kit::arg_u32(ctx, 0) + game::mem::item_base::price); });
    // b = 6 × 5 + 10 = 40 → q = 1000 (capped); divisor 1000 → n = 1; divisor 200 → 5; 1 → 1000 → 6.
    for (auto [divisor, k] : {std::pair{1000u, 1u}, {200u, 5u}, {1u, 6u}, {100000u, 0u}})
        EXPECT_EQ(kit::call(game::AppraiseItemText, party_, item, divisor).u32(), 0x1000 + k) << divisor;
    kit::wf32(0x800D37EC, -5000.0f);  // q below 0 becomes 0
    EXPECT_EQ(kit::call(game::AppraiseItemText, party_, item, 1).u32(), 0x1000u);
}

TEST_F(SkillChecksTest, RangerRollFactorAndFraction) {
    kit::wf32(0x800D37D8, 10.0f);
    kit::wf32(0x800D37DC, 50.0f);
    kit::wf32(0x800D37E0, 4.0f);
    EXPECT_FLOAT_EQ(kit::call(game::RangerRollFactor, party_).f0, 0.0f);  // nobody
    member(1, {10, 0, 10, 5, 5, 20, 1}, {{6, 2}});  // 7 × 2 + 10 = 24
    script_rolls({5, 30, 40});
    EXPECT_FLOAT_EQ(kit::call(game::RangerRollFactor, party_).f0, 12.0f);
    EXPECT_FLOAT_EQ(kit::call(game::RangerRollFactor, party_).f0, 50.0f);  // 72 capped
    // The fraction: RangerCheckAble (chance 20 + 30 = 50, roll 40: margin 10, level 3) / 4.
    EXPECT_FLOAT_EQ(kit::call(game::RangerCheckFraction, party_).f0, 0.75f);
    script_rolls({20});  // Thief: 3 × 10 = 30, margin 10: level 3
    EXPECT_EQ(kit::call(game::ThiefCheckAtLeast, party_, 3).u32(), 1u);
    script_rolls({20});
    EXPECT_EQ(kit::call(game::ThiefCheckAtLeast, party_, 4).u32(), 0u);
}

// The dialogue's checks: degree = level(roll − chance), no success test.
TEST_F(SkillChecksTest, DialogueDegrees) {
    struct Case {
        uint32_t skill;
        int32_t chance;  // for the member below
    };
    // Int 10, Dex 12, Sta 20; the tested skill at level 4.
    const Case cases[] = {{0, 30 + 24}, {2, 30 + 40}, {4, 2 * (10 + 12 + 20)}, {5, 40 + 30}, {6, 40 + 80},
                          {8, 40 + 40}, {10, 28 + 10 + 20}, {11, 40 + 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        member(0, kMember, {{c.skill, 4}});
        for (int32_t roll : {1, 50, 99, 100}) {
            script_rolls({roll});
            EXPECT_EQ(kit::call(game::func_80078E88, party_, c.skill).u32(), level(roll - c.chance));
        }
    }
    // Stealth and skills above 11: 0 without a roll.
    for (uint32_t skill : {7u, 12u, 200u, 255u}) EXPECT_EQ(kit::call(game::func_80078E88, party_, skill).u32(), 0u);
    // Diplomat: never below 2 (chance 3 × 10 + 50 = 80; roll 80 fails → 2; roll 79 → level 1 → 2;
    // roll 1 → level(79) = 16).
    member(0, kMember);
    script_rolls({80, 79, 1});
    EXPECT_EQ(kit::call(game::func_80078E88, party_, 1).u32(), 2u);
    EXPECT_EQ(kit::call(game::func_80078E88, party_, 1).u32(), 2u);
    EXPECT_EQ(kit::call(game::func_80078E88, party_, 1).u32(), level(79));
    EXPECT_TRUE(rolls_.empty());
}

TEST_F(SkillChecksTest, DialogueWithoutMembers) {
    // Nobody at all: the Ranger rolls against 80, the Merchant against 0, the others give 0.
    script_rolls({100, 90});
    EXPECT_EQ(kit::call(game::DialogRangerCheck, party_).u32(), level(20));
    EXPECT_EQ(kit::call(game::DialogMerchantCheck, party_).u32(), level(90));
    for (GameFunction f : {game::DialogAlchemistCheck, game::DialogHealerCheck, game::DialogThiefCheck,
                           game::DialogWizardCheck, game::DialogWarriorCheck, game::DialogMechanicCheck})
        EXPECT_EQ(kit::call(f, party_).u32(), 0u);
    EXPECT_EQ(rolls_made(), 2u);
    // Without an Alchemist the last occupied slot (Int 20) still rolls with level 0: 60.
    member(1, kMember);
    member(2, {20, 0, 0, 5, 0, 5, 1});
    script_rolls({70});
    EXPECT_EQ(kit::call(game::DialogAlchemistCheck, party_).u32(), level(70 - 60));
    // The Merchant takes the party's best Intelligence (20) with the best Merchant's level.
    member(1, kMember, {{5, 3}});
    script_rolls({100});
    EXPECT_EQ(kit::call(game::DialogMerchantCheck, party_).u32(), level(100 - 90));
}

TEST_F(SkillChecksTest, DialogueDegreeNeverFallsAsTheRollRises) {
    member(0, kMember, {{2, 2}});  // Healer chance 30 + 20 = 50
    uint32_t last = 0;
    for (int32_t roll = 1; roll <= 100; roll++) {
        script_rolls({roll});
        const uint32_t d = kit::call(game::DialogHealerCheck, party_).u32();
        EXPECT_GE(d, last) << roll;
        EXPECT_GE(d, 1u);
        last = d;
    }
    EXPECT_EQ(last, level(50));
}

TEST_F(SkillChecksTest, PartyStatisticQueries) {
    EXPECT_EQ(kit::call(game::PartyHighestStat, party_, 2).u32(), 0u);  // nobody
    member(0, {10, 0, 30, 5, 5, 5, 1});
    member(2, {10, 0, 50, 0, 0, 0, 0});  // dead members count
    member(3, {10, 0, 20, 5, 5, 5, 1});
    EXPECT_EQ(kit::call(game::PartyHighestStat, party_, 2).u32(), 50u);
    EXPECT_EQ(kit::call(game::PartyLowestStat, party_, 2).u32(), 20u);
    EXPECT_EQ(kit::call(game::PartyLowestStat, party_, 6).u32(), 0u);
    EXPECT_EQ(kit::call(game::MemberStatById, party_, 0x202, 2).u32(), 50u);
    EXPECT_EQ(kit::call(game::MemberStatById, party_, 0x203, 0).u32(), 10u);
    EXPECT_EQ(kit::call(game::MemberStatById, party_, 0x201, 3).u32(), 0u);  // nobody holds the id
    EXPECT_EQ(kit::call(game::MemberStatById, party_, 0x10202, 2).u32(), 50u);  // the id's 16 bits
}

}  // namespace
}  // namespace chartest
