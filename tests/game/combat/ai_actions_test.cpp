// An AI combatant's actions: the intent codes by database index, the action candidates by cell
// and in place, the enemy centre and the area action's aim, and readying the action with the
// target from the two reach maps. Reach map 2 (and map 1 for the target choice) comes from the
// fixture's host rule or is planted by hand.
#include "ai_fixture.h"

namespace combattest {
namespace {

class AiActionsTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        plan_reach();
        install_target_checks();
    }
    uint32_t slot(uint32_t i) const { return kit::r32(record_ + 0x52D0 + 4 * i); }
    uint32_t m1() const { return record_ + ai::kM1; }
    uint32_t m2() const { return record_ + ai::kM2; }
    // Slot i a candidate of reach map 2, planted.
    void candidate2(uint32_t i) const { kit::w32(m2() + 4 * i, 1); }
    // The character's effect array with entries {id, kind, side value, expired word}.
    static void effects(uint32_t c, const std::vector<std::array<uint32_t, 4>>& list) {
        const uint32_t table = kit::alloc(60);
        for (uint32_t k = 0; k < list.size(); k++) {
            const uint32_t e = kit::alloc(12);
            kit::w8(e, static_cast<uint8_t>(list[k][0]));
            kit::w8(e + 2, static_cast<uint8_t>(list[k][1]));
            kit::w32(e + 4, list[k][2]);
            kit::w32(e + 8, list[k][3]);
            kit::w32(table + 4 * (k + 3), e);  // after three empty words
        }
        kit::w32(kit::r32(c + 0x40) + 0x34, table);
    }
    uint32_t intent(uint32_t a, uint32_t v) { return kit::call(game::func_80057498, a, v).u32(); }
    // The standard line-up: the AI (party side) at (1, 1), enemies in slots 1 and 3, an ally
    // in slot 2.
    uint32_t four() {
        place(0, 1, 1, false);
        place(1, 5, 5, true);
        place(2, 2, 2, false);
        place(3, 7, 7, true);
        return make_ai(slot(0), 1);
    }
    uint32_t ch(uint32_t i) const { return kit::r32(slot(i) + 0x40); }
};

TEST_F(AiActionsTest, IntentCodesByDatabaseIndex) {
    const uint32_t a = four();
    const uint32_t codes[59] = {22, 0,  0,  61, 0,  31, 12, 13, 14, 11, 51, 12, 0,  53, 33, 0,  84, 0,  0,  52,
                                0,  0,  32, 82, 22, 0,  36, 0,  13, 0,  73, 34, 54, 55, 42, 61, 21, 72, 71, 71,
                                71, 71, 0,  0,  0,  0,  83, 0,  61, 0,  0,  56, 35, 42, 0,  0,  41, 43, 13};
    for (uint32_t v = 0; v < 59; v++) EXPECT_EQ(intent(a, v), codes[v]) << "index " << v;
    for (uint32_t v : {59u, 60u, 100u, 255u}) EXPECT_EQ(intent(a, v), 0u) << "index " << v;
}

TEST_F(AiActionsTest, IntentCodesThatAskWhomTheSpellReaches) {
    const uint32_t a = four();
    kit::w8(ai::kCompanionA, 0x33);
    kit::w8(ai::kCompanionB, 0x44);
    effects(slot(3), {{36, 0, 0, 0}});  // not a candidate
    special_ids_ = {kit::r16(ch(3))};
    struct Case {
        const char* what;
        std::function<void()> plant;
        uint32_t v, code;
    };
    const Case cases[] = {
        {"effect 36 off the map", [] {}, 2, 0},
        {"effect 36 on a candidate", [&] { effects(slot(1), {{35, 0, 0, 0}, {36, 0, 0, 0}}); }, 2, 83},
        {"special creature off the map", [] {}, 4, 0},
        {"special creature, 4", [&] { special_ids_.insert(kit::r16(ch(1))); }, 4, 84},
        {"special creature, 15", [&] { special_ids_.insert(kit::r16(ch(1))); }, 15, 82},
        {"no companion", [] {}, 27, 0},
        {"companion A", [&] { kit::w16(ch(2), 0x0233); }, 27, 84},
        {"companion B", [&] { kit::w16(ch(1), 0x0244); }, 27, 84},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint16_t id1 = kit::r16(ch(1)), id2 = kit::r16(ch(2));
        const uint32_t fx1 = kit::r32(ch(1) + 0x34);
        const std::set<uint32_t> special = special_ids_;
        candidate2(1);
        candidate2(2);
        k.plant();
        EXPECT_EQ(intent(a, k.v), k.code);
        kit::w16(ch(1), id1);
        kit::w16(ch(2), id2);
        kit::w32(ch(1) + 0x34, fx1);
        special_ids_ = special;
    }
    // The effect test ignores what is not a candidate, whatever its effects.
    kit::call(game::ClearReachMap, m2());
    effects(slot(2), {{36, 0, 0, 0}});
    EXPECT_EQ(kit::call(game::SpellReachHasEffect36).u32(), 0u);
    candidate2(2);
    EXPECT_EQ(kit::call(game::SpellReachHasEffect36).u32(), 1u);
}

TEST_F(AiActionsTest, SkyBalanceFavoursTheSideThatFitsTheSky) {
    const uint32_t a = four();
    struct Case {
        uint8_t sky;
        std::vector<uint32_t> fit;
        uint32_t code29, code54;
    };
    // Own side (slots 0, 2) fitting and the enemies not: +4. The other way: -4. One of each
    // side fitting: 0.
    const Case cases[] = {{0, {0, 2}, 85, 0}, {4, {0, 2}, 0, 85}, {0, {1, 3}, 0, 0},
                          {4, {1, 3}, 0, 0},  {4, {0, 2, 1}, 0, 85}, {0, {0}, 85, 0}, {0, {0, 1}, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "sky " << int(k.sky) << " fitting " << ::testing::PrintToString(k.fit));
        kit::w8(clock_ + 2, k.sky);
        fits_sky_.clear();
        for (uint32_t i : k.fit) fits_sky_.insert(slot(i));
        EXPECT_EQ(intent(a, 29), k.code29);
        EXPECT_EQ(intent(a, 54), k.code54);
    }
}

TEST_F(AiActionsTest, EffectBalanceCountsTheCandidatesLastingEffects) {
    const uint32_t a = four();
    candidate2(1);
    candidate2(2);
    // Enemy in slot 1 (relation 0): kinds 1, 2, 3, 5 with side value 0 (+1), kind 2 once more
    // with 1 (-1), kind 3 expired; ally in slot 2 (relation 1): kind 5 with side value 1 (+1)
    // and kind 1 with 0 (-1) twice; enemy 3 off the map with everything.
    effects(slot(1), {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0xFFFFFFFFu}, {0, 5, 0, 7}, {0, 2, 1, 0}});
    effects(slot(2), {{0, 5, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}});
    effects(slot(3), {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}, {0, 5, 0, 0}, {0, 1, 0, 0}});
    EXPECT_EQ(intent(a, 42), 0u);   // kind 1: +1 -2
    EXPECT_EQ(intent(a, 43), 0u);   // kind 2: +1 -1
    EXPECT_EQ(intent(a, 44), 0u);   // kind 3: expired only
    EXPECT_EQ(intent(a, 45), 81u);  // kind 5: +1 +1
    kit::w32(m2() + 4 * 2, 0);
    EXPECT_EQ(intent(a, 42), 81u);  // kind 1 without the ally: +1
}

// R = 1 around (4, 4); map 2 takes everybody within 2.5 cells of the cell tried.
TEST_F(AiActionsTest, ActionCandidatesByCellScoreTargetsCodeAndRank) {
    place(0, 4, 4, false);
    place(1, 4, 6, true);
    place(2, 6, 4, true);
    const uint32_t a = make_ai(slot(0), 1);
    kit::w8(a + 0x0B, 0);  // slot 1: index 0, code 22; the other slots empty
    const uint32_t src = give_source(slot(0), 0, 7, 1);
    kit::w8(ch(0) + 0x3D, 9);
    kit::w8(ch(0) + 0x3E, 8);
    area_ = 2.5f;
    const Snapshot before = snapshot(slot(0));
    kit::call(game::ListActionCandidates, a);
    EXPECT_EQ(capacity(), 32u);
    std::vector<Entry> expected;
    for (int y = 3; y <= 5; y++)
        for (int x = 3; x <= 5; x++) {
            std::vector<uint32_t> in;
            for (uint32_t i : {1u, 2u})
                if (std::hypot(kit::rf32(slot(i)) - static_cast<float>(x), kit::rf32(slot(i) + 4) - static_cast<float>(y)) <= 2.5f)
                    in.push_back(i);
            if (in.empty()) continue;
            expected.push_back({10 * (static_cast<uint32_t>(in.size()) - 1) + 22 + 7, static_cast<uint32_t>(x),
                                static_cast<uint32_t>(y), 2, slot(in[0])});
        }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(snapshot(slot(0)) == before);
    EXPECT_EQ(kit::r8(ch(0) + 0x3D), 9u);
    EXPECT_EQ(kit::r8(ch(0) + 0x3E), 8u);
    EXPECT_EQ(bytes(m2(), 0xA2), std::vector<uint8_t>(0xA2, 0));
    // A rank that wraps the 8-bit sum.
    kit::w8(src + 0x14, 250);
    kit::call(game::ListActionCandidates, a);
    for (const Entry& e : entries()) EXPECT_TRUE(e.score == ((22u + 250u) & 0xFF) || e.score == ((32u + 250u) & 0xFF));
}

TEST_F(AiActionsTest, EmptySlotsAndSourcelessSlotsAreSkipped) {
    place(0, 4, 4, false);
    place(1, 4, 5, true);
    const uint32_t a = make_ai(slot(0), 1);
    area_ = 9.0f;
    kit::call(game::ListActionCandidates, a);
    EXPECT_EQ(count(), 0u);  // every slot 0xFF
    kit::w8(a + 0x0A + 7, 3);
    kit::call(game::ListActionCandidates, a);
    EXPECT_EQ(count(), 0u);  // no source record for the character
    give_source(slot(0), 3, 1, 1);
    kit::call(game::ListActionCandidates, a);
    ASSERT_GT(count(), 0u);
    for (const Entry& e : entries()) EXPECT_EQ(e.action, 8u);
    EXPECT_EQ(entry(0).score, 61u + 1u);
}

// Index 8 takes the enemies' centre as its aim for every cell: enemies at (4, 6) and (6, 4)
// make it (5, 5), where the area (1.5 cells) takes both and the ally at (6, 6) too.
TEST_F(AiActionsTest, TheAreaActionIsScoredFromTheEnemyCentre) {
    place(0, 4, 4, false);
    place(1, 4, 6, true);
    place(2, 6, 4, true);
    place(3, 6, 6, false);
    const uint32_t a = make_ai(slot(0), 1);
    kit::w8(a + 0x0A, 8);
    give_source(slot(0), 8, 3, 1);
    around_aim_ = true;
    area_ = 1.5f;
    kit::call(game::ListActionCandidates, a);
    ASSERT_EQ(count(), 9u);
    for (const Entry& e : entries()) EXPECT_EQ(e.score, 10u * 1 + 14 + 3) << e;
    for (const Entry& e : entries()) EXPECT_EQ(e.combatant, slot(1));
    EXPECT_EQ(kit::rf32(record_ + 0x18), 5.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 5.0f);
}

TEST_F(AiActionsTest, WithoutMovementTheActionsAreListedInPlace) {
    place(0, 4, 4, false, 9, 2);
    place(1, 4, 6, true);
    place(2, 7, 7, true);
    const uint32_t a = make_ai(slot(0), 0);
    for (uint32_t k = 0; k < 8; k++) kit::w8(a + 0x0A + k, static_cast<uint8_t>(k == 3 ? 0xFF : 30 + k));
    give_source(slot(0), 1, 2, 1);
    area_ = 2.0f;
    const std::vector<uint8_t> grid = bytes(grid_, kGridSize);
    kit::call(game::ListActionCandidates, a);
    EXPECT_EQ(capacity(), 8u);
    // Indexes 30, 31, 32, 34, 35, 36, 37: codes 73, 34, 54, 42, 61, 21, 72, one target each.
    const uint32_t codes[] = {73, 34, 54, 0, 42, 61, 21, 72};
    std::vector<Entry> expected;
    for (uint32_t k = 0; k < 8; k++)
        if (k != 3) expected.push_back({codes[k] + 2, 4, 4, k + 1, slot(1)});
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(bytes(grid_, kGridSize), grid);
    for (const ReachCall& c : reach_calls_) EXPECT_TRUE(c.x == 4.0f && c.y == 4.0f);
}

TEST_F(AiActionsTest, AimAreaActionTakesTheCellWithTheMostEnemiesOverAllies) {
    place(0, 4, 4, false);
    place(1, 6, 4, true);
    place(2, 6, 5, true);
    place(3, 5, 4, false);
    const uint32_t a = make_ai(slot(0), 0);
    give_source(slot(0), 8, 2, 1, 0, 1);  // reach 1 per rank, rank 2: two cells
    around_aim_ = true;
    area_ = 1.0f;
    kit::wf32(record_ + 0x18, 1.5f);
    kit::wf32(record_ + 0x1C, 1.5f);
    kit::call(game::AimAreaAction, a);
    EXPECT_EQ(kit::rf32(record_ + 0x18), 6.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 5.0f);
    // Another index: nothing moves.
    give_source(slot(0), 9, 2, 1, 0, 1);
    kit::wf32(record_ + 0x18, 1.5f);
    reach_calls_.clear();
    kit::call(game::AimAreaAction, a);
    EXPECT_EQ(kit::rf32(record_ + 0x18), 1.5f);
    EXPECT_TRUE(reach_calls_.empty());
}

TEST_F(AiActionsTest, AimAreaActionKeepsThePreviousAimRoundedWhenNoCellGains) {
    place(0, 4, 4, false);
    place(1, 5, 4, false);
    place(2, 9, 9, true);
    const uint32_t a = make_ai(slot(0), 0);
    give_source(slot(0), 8, 1, 1, 0, 3);
    around_aim_ = true;
    area_ = 1.0f;
    kit::wf32(record_ + 0x18, 3.7f);
    kit::wf32(record_ + 0x1C, 2.2f);
    kit::call(game::AimAreaAction, a);
    EXPECT_EQ(kit::rf32(record_ + 0x18), 3.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 2.0f);
}

// Without a live enemy the centre is 0/0; the NaN becomes cell 0 when the aim is used.
TEST_F(AiActionsTest, TheCentreOfNoEnemyBecomesCellZero) {
    place(0, 4, 4, false);
    place(1, 5, 4, false);
    const uint32_t c2 = place(2, 6, 6, true);
    fall(c2);
    const uint32_t a = make_ai(slot(0), 0);
    around_aim_ = true;
    area_ = 1.0f;
    EXPECT_EQ(kit::call(game::AimAtEnemyCentre, a).s32(), 0);
    EXPECT_TRUE(std::isnan(kit::rf32(record_ + 0x18)));
    EXPECT_TRUE(std::isnan(kit::rf32(record_ + 0x1C)));
    give_source(slot(0), 8, 1, 1, 0, 1);
    kit::call(game::AimAreaAction, a);
    EXPECT_EQ(kit::rf32(record_ + 0x18), 0.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 0.0f);
}

TEST_F(AiActionsTest, EnemyCentreAndTargetCountsAreNetOfSides) {
    place(0, 4, 4, false);
    place(1, 2, 4, true);
    place(2, 6, 6, true);
    place(3, 4, 5, false);
    const uint32_t a = make_ai(slot(0), 0);
    around_aim_ = true;
    area_ = 9.0f;
    kit::wf32(ai::kCountStep, 0.5f);  // the counter grows by the game's constant: centre doubled
    EXPECT_EQ(kit::call(game::AimAtEnemyCentre, a).s32(), 1);  // two enemies, one ally
    EXPECT_EQ(kit::rf32(record_ + 0x18), 8.0f);
    EXPECT_EQ(kit::rf32(record_ + 0x1C), 10.0f);
    around_aim_ = false;
    area_ = 1.0f;
    EXPECT_EQ(kit::call(game::CountActionTargets, a).s32(), 0);
    area_ = 0.5f;
    EXPECT_EQ(kit::call(game::CountActionTargets, a).s32(), -1);
}

class AiTargetTest : public AiActionsTest {
protected:
    uint32_t lineup(uint8_t preference, int8_t remembered) {
        for (uint32_t i = 0; i < 5; i++) place(i, static_cast<int>(i), 0, i != 0);
        const uint32_t a = make_ai(slot(0), 0);
        kit::w8(a + 0x04, preference);
        kit::w8(a + 0x07, preference);
        kit::w8(a + 0x05, static_cast<uint8_t>(remembered));
        kit::w8(record_ + 0x14, 0x5C);
        return a;
    }
    static std::set<uint32_t> flagged(uint32_t words) {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < 18; i++)
            if (kit::r32(words + 4 * i) != 0) out.insert(i);
        return out;
    }
};

TEST_F(AiTargetTest, TheTargetComesFromTheMapsInPreferenceOrder) {
    struct Case {
        const char* what;
        uint8_t preference;
        int8_t remembered;
        Plan a, b;
        uint32_t taken, target;
        bool a_cleared, b_cleared;
    };
    const Case cases[] = {
        {"remembered candidate of A stays", 0, 2, {{1, 2}, {1}, 1}, {{3}, {3}, 3}, 1, 2, false, true},
        {"A's focus", 1, -1, {{1, 2}, {2}, 2}, {{3}, {3}, 3}, 1, 2, false, true},
        {"A without a selection, then B", 0, -1, {{1}, {}, 1}, {{3}, {3}, 3}, 1, 3, true, false},
        {"actions first", 2, -1, {{1, 2}, {1}, 1}, {{3}, {3}, 3}, 1, 3, true, false},
        {"remembered B target selected", 2, 4, {{1}, {1}, 1}, {{3, 4}, {3, 4}, 3}, 1, 4, true, false},
        {"remembered B candidate not selected", 2, 3, {{1}, {1}, 1}, {{3, 4}, {4}, 4}, 1, 4, true, false},
        {"actions first, no spell target", 2, -1, {{1}, {1}, 1}, {{}, {}, 0}, 1, 1, false, true},
        {"nothing", 0, 2, {}, {}, 0, 2, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        const uint32_t a = lineup(k.preference, k.remembered);
        plans_[m1()] = k.a;
        plans_[m2()] = k.b;
        EXPECT_EQ(kit::call(game::ChooseTargetFromReach, a).u32(), k.taken);
        EXPECT_EQ(kit::r8(a + 0x05), k.target == 255 ? 0xFFu : k.target);
        EXPECT_EQ(kit::r8(m1() + 0xA3) == 0, k.a_cleared);
        EXPECT_EQ(kit::r8(m2() + 0xA3) == 0, k.b_cleared);
        if (std::string(k.what) == "remembered candidate of A stays") {
            EXPECT_EQ(flagged(m1() + 0x48), std::set<uint32_t>({2}));
            EXPECT_EQ(kit::r8(m1() + 0xA6), 2u);
        }
        EXPECT_EQ(rec().calls_of("MoveCombatantCellToActor").size(), 1u);
    }
}

TEST_F(AiTargetTest, PrepareEndsTheStepWithoutTargetAndFacesAValidOne) {
    struct Case {
        const char* what;
        uint8_t preference;
        bool candidates;
        uint32_t spell, valid;
        std::vector<std::string> checks;
        bool faced;
    };
    const Case cases[] = {
        {"no candidates", 0, false, 1, 1, {}, false},
        {"weapon first, valid", 0, true, 0, 1, {"IsValidTarget"}, true},
        {"weapon first, spell reaches", 1, true, 1, 0, {"IsValidTarget", "SpellReachesTarget"}, true},
        {"actions first", 2, true, 1, 1, {"SpellReachesTarget"}, true},
        {"actions first, neither", 2, true, 0, 0, {"SpellReachesTarget", "IsValidTarget"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        restart();
        const uint32_t a = lineup(k.preference, -1);
        if (k.candidates) plans_[m1()] = plans_[m2()] = Plan{{3}, {3}, 3};
        else plans_[m1()] = plans_[m2()] = Plan{};
        spell_reaches_ = k.spell;
        valid_target_ = k.valid;
        kit::call(game::PrepareAiAction, a);
        std::vector<std::string> checks;
        for (const std::string& n : rec().names())
            if (n == "IsValidTarget" || n == "SpellReachesTarget") checks.push_back(n);
        EXPECT_EQ(checks, k.checks);
        EXPECT_EQ(kit::r8(record_ + 0x14), k.candidates ? 3u : 0x5Cu);
        const auto faced = rec().calls_of("FaceCombatantToward");
        EXPECT_EQ(faced.size(), k.faced ? 1u : 0u);
        if (k.faced) {
            EXPECT_EQ(faced[0].args, (std::vector<uint32_t>{slot(0), slot(3)}));
        }
        EXPECT_EQ(rec().calls_of("SetScreenState24").size(), k.faced ? 0u : 1u);
        EXPECT_TRUE(rec().calls_of("PrepareAttackMode").empty());
    }
}

TEST_F(AiTargetTest, AWeaponChangeThatTakesTheTurnStopsThePreparation) {
    const uint32_t a = lineup(0, -1);
    kit::w8(a + 0x07, 1);
    attack_mode_stop_ = 1;
    kit::call(game::PrepareAiAction, a);
    EXPECT_EQ(rec().calls_of("PrepareAttackMode").size(), 1u);
    EXPECT_TRUE(reach_calls_.empty());
    EXPECT_TRUE(rec().calls_of("SetScreenState24").empty());
    attack_mode_stop_ = 0;
    plans_[m1()] = Plan{{2}, {2}, 2};
    valid_target_ = 1;
    kit::call(game::PrepareAiAction, a);
    EXPECT_EQ(rec().calls_of("PrepareAttackMode").size(), 2u);
    EXPECT_EQ(rec().calls_of("FaceCombatantToward").size(), 1u);
}

// A remembered slot past the fight's combatants, or an empty one, is no target: nothing is
// asked of it and nobody is faced.
TEST_F(AiTargetTest, ARememberedSlotWithoutCombatantIsNoTarget) {
    for (uint8_t remembered : {uint8_t{7}, uint8_t{40}, uint8_t{0xFE}}) {
        SCOPED_TRACE(int(remembered));
        const uint32_t a = lineup(0, static_cast<int8_t>(remembered));
        valid_target_ = spell_reaches_ = 1;
        EXPECT_EQ(kit::call(game::TargetStillValid, a).u32(), 0u);
        EXPECT_EQ(kit::r8(record_ + 0x14), remembered);
        kit::call(game::FaceAiTarget, a);
        EXPECT_TRUE(rec().calls_of("IsValidTarget").empty());
        EXPECT_TRUE(rec().calls_of("FaceCombatantToward").empty());
        restart();
    }
}

// In place as by cell: a slot whose source does not resolve is skipped.
TEST_F(AiActionsTest, InPlaceSourcelessSlotsAreSkipped) {
    place(0, 4, 4, false);
    place(1, 4, 5, true);
    const uint32_t a = make_ai(slot(0), 0);
    area_ = 9.0f;
    kit::w8(a + 0x0A + 2, 5);
    kit::call(game::ListActionCandidates, a);
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(reach_calls_.empty());
    give_source(slot(0), 5, 4, 1);
    kit::call(game::ListActionCandidates, a);
    EXPECT_EQ(entries(), (std::vector<Entry>{{31 + 4, 4, 4, 3, slot(1)}}));
}

}  // namespace
}  // namespace combattest
