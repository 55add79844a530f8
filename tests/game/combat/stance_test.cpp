// The stance: its roll (a roll equal to the chance succeeds), level, cost, message and visual;
// the chance of improving the skill after a success and after a failure; the refusals (no
// stamina, the stance taken, its holder named); its end. The help modes, the item choice,
// the default attack mode from the weapon, the in-fight flag, the remembered target, the
// actor's aim and the cell taken from the actor.
#include "turn_fixture.h"

namespace combattest {
namespace {

// Drives the stance, help mode, item choice, target and cell routines on a combatant in slot 0,
// which fighter_with rebuilds for each case. The routines share the 16-bit flag word at 0x2C of
// the combatant and the stance level at 0x13 of the fight record: entering the stance sets both,
// ending it clears both, and changing the help mode or the attack mode may end it on the way. Each
// test presets these, makes one call, then compares the flags, the record and the recorded actor
// calls. Combatants without an actor run through the same paths to show that only the visual part
// drops out.
class StanceTest : public TurnTest {
protected:
    void SetUp() override {
        TurnTest::SetUp();
        std::vector<uint8_t> numbers(200);
        // Each entry holds its own index, so a number looked up in these tables can be recognised
        // directly in the result.
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
        plant(kEntity, numbers);
        plant(kWeapon, numbers);
        plant(kArmour, {});
        for (uint32_t list : {0x800E2920u, 0x800E0C08u, 0x800E0C14u, 0x800D2A0Cu}) kit::w8(list, 0xFF);
    }
    // The combatant of slot 0 with statistic 0, stamina and stance skill level.
    uint32_t fighter_with(uint8_t stat0, uint8_t stamina, uint8_t level, bool with_actor = true) {
        kit::w8(record_ + 0x01, 0);
        kit::w8(record_ + 0x13, 0);
        kit::w8(turn::kCombatState, 0);
        for (uint32_t i = 0; i < 18; i++) kit::w32(record_ + 0x52D0 + 4 * i, 0);
        const uint32_t c = combatant(0, 4.0f, 4.0f, 0x0102, with_actor);
        stat(c, 0, stat0);
        stat(c, 5, stamina);
        skill_level(c, 9, level);
        return c;
    }
    uint32_t skills_of(uint32_t c) const { return kit::r32(character_of(c) + 0x1C); }
};

// Each attempt takes two rolls, the stance and then the improvement, whether or not the stance
// succeeds. What differs is the rest: a success stores the level, pays, clears the help mode and
// shows the visual, while a failure changes none of these but still starts the actor's request.
TEST_F(StanceTest, RollLevelCostAndImprovement) {
    struct Case {
        const char* what;
        uint8_t level, stat0;
        uint32_t roll, improve_roll;
        bool success, improved;
    };
    // Chance is 10 x level + 2 x statistic 0: level 3 with 10 gives 50, level 0 with 10 gives 20,
    // and level 15 gives 150, which no d100 can miss. The improvement chance falls with the level
    // and is lower after a failure: at level 3 an improvement roll of 2 works after a success but
    // not after a failure.
    const Case cases[] = {
        {"chance 50, roll 50", 3, 10, 50, 2, true, true},
        {"chance 50, roll 51", 3, 10, 51, 1, false, true},
        {"chance 50, roll 51, improve roll 2", 3, 10, 51, 2, false, false},
        {"level 0 success: 6 in 100", 0, 10, 10, 6, true, true},
        {"level 0 success: not 7", 0, 10, 10, 7, true, false},
        {"level 0 failure: 3 in 100", 0, 10, 21, 3, false, true},
        {"level 0 failure: not 4", 0, 10, 21, 4, false, false},
        {"level 4 success: 16 points", 4, 0, 1, 1, true, true},
        {"level 5 success: 9 points never", 5, 0, 1, 1, true, false},
        {"level 6 success: 8 points never", 6, 0, 1, 1, true, false},
        {"level 15 always succeeds", 15, 0, 100, 1, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        shown_.clear();
        const uint32_t c = fighter_with(k.stat0, 10, k.level);
        const uint32_t a = actor_of(c);
        // Cleared so that the 5 checked below must come from this call; both outcomes write it.
        kit::w16(a + 0x14, 0);
        dice_.rolls = {k.roll, k.improve_roll};
        success_ = 7;
        kit::call(game::TryEnterStance, c);
        // An empty script proves that both rolls were taken, even at level 15, where neither can
        // change the outcome.
        EXPECT_TRUE(dice_.rolls.empty());
        const int32_t chance = 10 * k.level + 2 * k.stat0;
        if (k.success) {
            // The margin is passed on: chance 50 with roll 50 gives 0, and chance 150 with roll
            // 100 gives 50.
            EXPECT_EQ(args_of("GetSuccessLevel"),
                      (std::vector<std::vector<uint32_t>>{{static_cast<uint32_t>(chance - static_cast<int32_t>(k.roll))}}));
            // 0x0102 loses 0x0100 and gains 0x0004, leaving 0x0006.
            EXPECT_EQ(kit::r16(c + 0x2C), 0x0006u) << "the stance flag; the help mode cleared";
            EXPECT_EQ(kit::r8(record_ + 0x13), 7u);
            EXPECT_EQ(args_of("TakeDamageRest"), (std::vector<std::vector<uint32_t>>{{character_of(c), 3}}));
            EXPECT_EQ(shown_, (std::vector<std::string>{text_word(51) + " n0"}));
            EXPECT_EQ(args_of("ActorSetSlot"), (std::vector<std::vector<uint32_t>>{{a, 2, 6843}}));
        } else {
            EXPECT_TRUE(rec().calls_of("GetSuccessLevel").empty());
            EXPECT_EQ(kit::r16(c + 0x2C), 0x0102u);
            EXPECT_EQ(kit::r8(record_ + 0x13), 0u);
            EXPECT_TRUE(rec().calls_of("TakeDamageRest").empty());
            EXPECT_EQ(shown_, (std::vector<std::string>{text_word(50) + " n0"}));
            EXPECT_TRUE(rec().calls_of("ActorSetSlot").empty());
        }
        const std::vector<std::vector<uint32_t>> improved = {{skills_of(c), 9, 1}};
        EXPECT_EQ(args_of("ChangeSkill"), k.improved ? improved : std::vector<std::vector<uint32_t>>());
        EXPECT_EQ(kit::r16(a + 0x14), 5u);
        EXPECT_EQ(args_of("ActorStartRequest"), (std::vector<std::vector<uint32_t>>{{a}}));
        // A failed roll is still a completed attempt, so the combat state stays 0; only the
        // refusals set it to 1.
        EXPECT_EQ(kit::r8(turn::kCombatState), 0u);
    }
}

// A refusal happens before any roll or payment and leaves the flags and the stored level as they
// were. A stance already taken is looked at before the stamina: with stamina 0 and a holder in
// slot 3, the holder's message wins.
TEST_F(StanceTest, Refusals) {
    struct Case {
        const char* what;
        uint8_t stamina, level_taken;
        int holder_slot;  // -1: none
        std::string text;
    };
    // The holder is searched for in slots 0 to 3 only. If the level is nonzero but no holder is
    // found there, as with slot 4 or with none, the text is the one of an ordinary failed roll.
    const Case cases[] = {
        {"no stamina", 0, 0, -1, text_word(49) + " n0"},
        {"the stance is taken, its holder named", 10, 4, 2, text_word(48) + " n2"},
        {"the first holder of slots 0..3", 0, 4, 3, text_word(48) + " n3"},
        {"a holder past slot 3 is not named", 10, 4, 4, text_word(50) + " n0"},
        {"taken without a holder", 10, 1, -1, text_word(50) + " n0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        shown_.clear();
        const uint32_t c = fighter_with(10, k.stamina, 3);
        // 0x0016 contains 0x0004, the flag that marks the stance's holder.
        if (k.holder_slot >= 0) combatant(static_cast<uint32_t>(k.holder_slot), 9.0f, 9.0f, 0x0016);
        // Slot 2 is filled but lacks 0x0004, so the search has to pass over it and go on to slot 3
        // instead of naming the first combatant present.
        if (k.holder_slot == 3) combatant(2, 9.0f, 9.0f, 0x0012);
        kit::w8(record_ + 0x13, k.level_taken);
        kit::w8(turn::kCombatState, 0);
        kit::call(game::TryEnterStance, c);
        EXPECT_EQ(shown_, std::vector<std::string>{k.text});
        // The text is copied into two neighbouring 256-byte buffers: 0x4FC4 + 0x100 = 0x50C4.
        EXPECT_EQ(kit::read_string(record_ + 0x4FC4, 256), k.text);
        EXPECT_EQ(kit::read_string(record_ + 0x50C4, 256), k.text);
        EXPECT_EQ(kit::r8(turn::kCombatState), 1u);
        EXPECT_EQ(kit::r16(c + 0x2C), 0x0102u);
        EXPECT_EQ(kit::r8(record_ + 0x13), k.level_taken);
        for (const char* never : {"TakeDamageRest", "ActorSetSlot", "ActorStartRequest", "GetSuccessLevel"})
            EXPECT_TRUE(rec().calls_of(never).empty()) << never;
    }
}

TEST_F(StanceTest, StanceWithoutAnActor) {
    const uint32_t c = fighter_with(10, 10, 3, false);
    // Roll 1 is within the chance of 50, and 100 keeps the skill from improving.
    dice_.rolls = {1, 100};
    kit::call(game::TryEnterStance, c);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0006u);
    // The price is paid without an actor too; only the visual and the request depend on one.
    EXPECT_EQ(rec().calls_of("TakeDamageRest").size(), 1u);
    for (const char* never : {"ActorSetSlot", "ActorStartRequest"}) EXPECT_TRUE(rec().calls_of(never).empty()) << never;
    rec().clear();
    kit::call(game::EndStance, c);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u);
    // With no actor there is no slot to release, so ending the stance is just a change of memory.
    EXPECT_TRUE(rec().calls().empty());
}

TEST_F(StanceTest, EndingTheStance) {
    const uint32_t c = fighter_with(10, 10, 3);
    kit::w16(c + 0x2C, 0x0016);
    kit::w8(record_ + 0x13, 12);
    kit::call(game::EndStance, c);
    // Only 0x0004 goes; 0x0010 and 0x0002 belong to other states and have to stay.
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0012u);
    EXPECT_EQ(kit::r8(record_ + 0x13), 0u);
    // Slot 2 is the one TryEnterStance filled with the visual, so the release must name the same
    // slot.
    EXPECT_EQ(args_of("ActorReleaseSlot"), (std::vector<std::vector<uint32_t>>{{actor_of(c), 2}}));
}

// Flag 0x0002 stays on only if statistics 0, 1, 2 and 4 are all nonzero and no slot effect is
// active. Statistic 3 plays no part.
TEST_F(StanceTest, InFightFlag) {
    struct Case {
        uint8_t s0, s1, s2, s4;
        uint32_t active;
        uint16_t flags;
        std::size_t stat_reads;
    };
    // stat_reads shows that the reading stops at the first zero: statistic 0 at zero costs one
    // read, statistic 2 three. An active effect does not shorten it, as the second case still
    // makes four.
    const Case cases[] = {{5, 5, 5, 5, 0, 0x0012, 4}, {5, 5, 5, 5, 1, 0x0010, 4}, {0, 5, 5, 5, 0, 0x0010, 1},
                          {5, 5, 0, 5, 0, 0x0010, 3}, {5, 5, 5, 0, 0, 0x0010, 4}, {5, 0, 5, 5, 1, 0x0010, 2}};
    for (const Case& k : cases) {
        rec().clear();
        const uint32_t c = fighter_with(k.s0, 5, 0);
        stat(c, 1, k.s1);
        stat(c, 2, k.s2);
        stat(c, 4, k.s4);
        // Starting with the flag off and then on shows that it is worked out afresh each time: it
        // can be set as well as cleared.
        for (uint16_t before : {0x0010, 0x0012}) {
            rec().clear();
            kit::w16(c + 0x2C, before);
            active_ = k.active;
            kit::call(game::UpdateInFightFlag, c);
            EXPECT_EQ(kit::r16(c + 0x2C), k.flags) << int(k.s0) << int(k.s1) << int(k.s2) << int(k.s4) << k.active;
            EXPECT_EQ(rec().calls_of("GetStat").size(), k.stat_reads);
            // The effect is asked about exactly once, even when a zero statistic has already
            // decided the answer.
            EXPECT_EQ(args_of("HasActiveSlotEffect"), (std::vector<std::vector<uint32_t>>{{c}}));
        }
    }
}

TEST_F(StanceTest, HelpModes) {
    struct Case {
        const char* what;
        uint16_t before;
        bool mode_b;
        uint16_t after;
        bool rebuilt, stance_ended;
    };
    // Flag 0x0100 is mode A and 0x0200 mode B, and setting one clears the other. Only the step
    // from no mode to a mode rebuilds the reach and ends the stance. In the third case 0x0206
    // becomes 0x0106: the stance flag 0x0004 survives, and the level stays 5.
    const Case cases[] = {
        {"from none, ending the stance", 0x0006, false, 0x0102, true, true},
        {"from none", 0x0002, true, 0x0202, true, false},
        {"from B to A: no rebuild", 0x0206, false, 0x0106, false, false},
        {"from A to B", 0x0102, true, 0x0202, false, false},
        {"A twice", 0x0102, false, 0x0102, false, false},
        {"B twice", 0x0202, true, 0x0202, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        const uint32_t c = fighter_with(10, 10, 3);
        kit::w16(c + 0x2C, k.before);
        kit::w8(record_ + 0x13, 5);
        kit::call(k.mode_b ? game::SetHelpModeB : game::SetHelpModeA, c);
        EXPECT_EQ(kit::r16(c + 0x2C), k.after);
        const std::vector<std::vector<uint32_t>> rebuilt = {{record_ + turn::kWeaponReach, c}};
        EXPECT_EQ(args_of("ComputeCombatantReach"), k.rebuilt ? rebuilt : std::vector<std::vector<uint32_t>>());
        EXPECT_EQ(kit::r8(record_ + 0x13), k.stance_ended ? 0u : 5u);
        EXPECT_EQ(rec().calls_of("ActorReleaseSlot").size(), k.stance_ended ? 1u : 0u);
    }
}

// SelectCombatItem does its full work only when the attack mode at 0x25 was not 3 yet: it sets the
// mode, ends the stance and the help mode, and refreshes the held models. A second choice within
// mode 3 replaces just the item bytes.
TEST_F(StanceTest, ChoosingAnItem) {
    const uint32_t c = fighter_with(10, 10, 3);
    kit::w16(c + 0x2C, 0x0106);
    kit::w8(record_ + 0x13, 5);
    kit::w8(c + 0x25, 1);
    kit::w8(c + 0x24, 0xEE);
    kit::call(game::SelectCombatItem, c, 0x1005u, 0x1F7u);
    // The last argument is stored as a byte, so 0x1F7 keeps only 0xF7.
    EXPECT_EQ(kit::r8(c + 0x26), 0xF7u);
    EXPECT_EQ(kit::r8(c + 0x27), 5u) << "a potion's number is its index";
    EXPECT_EQ(kit::r8(c + 0x25), 3u);
    // The 0xEE written before makes this change visible; byte 0x24 ends as 1.
    EXPECT_EQ(kit::r8(c + 0x24), 1u);
    // 0x0106 loses both 0x0100 and 0x0004.
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0002u);
    EXPECT_EQ(kit::r8(record_ + 0x13), 0u);
    EXPECT_EQ(args_of("ActorSetSlot"), (std::vector<std::vector<uint32_t>>{{actor_of(c), 0, 13509}}))
        << "the held models are refreshed for mode 3";

    // Already in mode 3: only the item changes.
    rec().clear();
    // The help mode and stance are put back on purpose: this time they must survive, since the
    // mode does not change.
    kit::w16(c + 0x2C, 0x0106);
    kit::w8(record_ + 0x13, 5);
    kit::call(game::SelectCombatItem, c, 0x1009u, 2u);
    EXPECT_EQ(kit::r8(c + 0x26), 2u);
    EXPECT_EQ(kit::r8(c + 0x27), 9u);
    EXPECT_EQ(kit::r8(c + 0x25), 3u);
    EXPECT_EQ(kit::r8(c + 0x24), 1u);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0106u);
    EXPECT_EQ(kit::r8(record_ + 0x13), 5u);
    EXPECT_TRUE(rec().calls().empty());
}

TEST_F(StanceTest, DefaultAttackModeFromTheWeapon) {
    struct Case {
        const char* what;
        bool weapon;
        uint8_t range, kind;
        uint32_t rebuild;
        uint8_t mode;
    };
    // Range decides first: 0 means a hand weapon, mode 1. With a range the kind separates thrown
    // weapons, kinds 1 and 6 here, mode 4, from the missile weapon of kind 2, mode 2. No weapon
    // gives mode 0.
    const Case cases[] = {
        {"no weapon", false, 0, 0, 0, 0},       {"a hand weapon", true, 0, 0, 1, 1},
        {"a thrown weapon", true, 3, 1, 0, 4},  {"another thrown kind", true, 3, 6, 7, 4},
        {"a missile weapon", true, 3, 2, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        const uint32_t c = fighter_with(10, 10, 3);
        // Starts from mode 3, which none of the cases expects, so every result must have been
        // written by the call.
        kit::w8(c + 0x25, 3);
        if (k.weapon) {
            const uint32_t w = kit::alloc(44);
            kit::w16(w, 0x70A);
            kit::w8(w + 0x24, k.kind);
            kit::w8(w + 0x27, k.range);
            kit::w32(character_of(c) + 0x24, w);
        }
        kit::call(game::SetDefaultAttackMode, c, k.rebuild);
        EXPECT_EQ(kit::r8(c + 0x25), k.mode);
        // The last argument is a yes or no: 7 rebuilds the reach once, just as 1 does.
        EXPECT_EQ(rec().calls_of("ComputeCombatantReach").size(), k.rebuild != 0 ? 1u : 0u);
        EXPECT_EQ(rec().calls_of("ActorReleaseSlot").size(), 2u) << "the held models refreshed";
        // The item table is consulted only for a weapon with a range; bare hands and hand weapons
        // are settled without it.
        EXPECT_EQ(rec().calls_of("CheckItemRow").size(), k.range != 0 ? 1u : 0u);
    }
}

TEST_F(StanceTest, RememberedTarget) {
    struct Case {
        int32_t target;
        bool present, dead;
        int32_t after;
    };
    // The remembered slot is a signed number. Negative values mean no target and are kept as they
    // are, so -7 does not become -1. Slots 0 to 17 are looked up, and an empty slot or a dead
    // fighter turns into -1. 18 and 0x7FFFFFFF lie past the table and become -1 without a lookup.
    const Case cases[] = {{-1, false, false, -1}, {-7, true, false, -7}, {2, true, false, 2}, {2, true, true, -1},
                          {5, false, false, -1},  {17, true, false, 17}, {18, false, false, -1},
                          {0x7FFFFFFF, false, false, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        rec().clear();
        const uint32_t c = fighter_with(10, 10, 3);
        if (k.present) {
            // For a negative target the fighter goes to slot 1, where it must not be noticed.
            const uint32_t t = combatant(static_cast<uint32_t>(k.target < 0 ? 1 : k.target), 8.0f, 8.0f, 0x0012, false);
            if (k.dead) fall(t);
        }
        kit::w32(c + 0x10, static_cast<uint32_t>(k.target));
        kit::call(game::ForgetDeadTarget, c);
        EXPECT_EQ(kit::rs32(c + 0x10), k.after);
        // IsDead needs a fighter to ask about, so it is called only when the slot number is valid
        // and the slot is filled.
        EXPECT_EQ(rec().calls_of("IsDead").size(), k.target >= 0 && k.present ? 1u : 0u);
    }
}

TEST_F(StanceTest, AimAndCellFromTheActor) {
    const uint32_t c = fighter_with(10, 10, 3);
    kit::wf32(c, 4.5f);
    kit::wf32(c + 4, 6.25f);
    kit::w8(c + 0x21, 4);
    kit::call(game::AimActorAtCombatant, c);
    // The pair's second number goes to the third place of the target, and byte 0x21 arrives as a
    // float in the fourth.
    EXPECT_EQ(targets_, (std::vector<std::vector<float>>{{4.5f, 2.5f, 6.25f, 4.0f}}));
    EXPECT_EQ(rec().calls_of("ActorSetTarget").at(0).args[0], actor_of(c));

    kit::w8(c + 0x23, 2);
    make_grid(20, 20);
    // The marks the fighter has at its old place: 4.5 rounds to 5 and 6.25 to 6, and size 2 covers
    // columns 5 and 6, rows 6 and 7.
    for (uint32_t x = 5; x < 7; x++)
        for (uint32_t y = 6; y < 8; y++) set_cell(x, y, 0x80);
    kit::wf32(actor_of(c) + 0x68, 8.6f);
    kit::wf32(actor_of(c) + 0x70, 2.4f);
    kit::call(game::MoveCombatantCellToActor, c);
    EXPECT_EQ(kit::rf32(c), 8.6f);
    EXPECT_EQ(kit::rf32(c + 4), 2.4f);
    // Checks every cell, so a mark left behind shows as well as a missing one. 8.6 rounds to 9 and
    // 2.4 to 2, which puts the new square on columns 9 and 10, rows 2 and 3.
    for (uint32_t x = 0; x < 20; x++)
        for (uint32_t y = 0; y < 20; y++)
            EXPECT_EQ(cell(x, y), x >= 9 && x < 11 && y >= 2 && y < 4 ? 0x80u : 0u) << x << ", " << y;

    rec().clear();
    targets_.clear();
    // Without an actor there is no position to take, so both calls leave the combatant alone.
    const uint32_t lone = combatant(1, 1.0f, 1.0f, 0x0002, false);
    kit::call(game::AimActorAtCombatant, lone);
    kit::call(game::MoveCombatantCellToActor, lone);
    EXPECT_TRUE(targets_.empty());
    EXPECT_EQ(kit::rf32(lone), 1.0f);
}

// Whatever the pair, the actor and the marks, the cell taken from the actor leaves the grid,
// the pair and v0 as the plain steps do: the square taken off at the pair's cell, the actor's
// words copied, the square put on at the new cell. A fighter standing still on a square that
// lost some of its marks (cleared by the game or a mod) gets them back.
TEST_F(StanceTest, CellFromTheActorAgreesWithTakingTheSquareOffAndPuttingItBack) {
    enum Marks { kMarked, kCleared, kOneCleared, kNone };
    struct Case {
        const char* what;
        uint8_t size;
        float x, y, actor_x, actor_y;
        Marks marks;
    };
    // The cases aim at a shortcut for a fighter that has not moved: it may skip work only if the
    // square is fully marked already. Size 2 at 19.4 covers columns 19 and 20, so it hangs half
    // over the edge, and 4.2 with 5.9 rounds to the old cell 4, 6 although the pair changes. In
    // the last case -0.0 equals 0.0 as a float but differs in its bits, and the pair must take the
    // actor's bits.
    const Case cases[] = {
        {"still, marked", 1, 4.0f, 6.0f, 4.0f, 6.0f, kMarked},
        {"still, marks cleared", 1, 4.0f, 6.0f, 4.0f, 6.0f, kCleared},
        {"still, size 2, one cell cleared", 2, 4.0f, 6.0f, 4.0f, 6.0f, kOneCleared},
        {"still, size 3, never marked", 3, 7.2f, 3.4f, 7.2f, 3.4f, kNone},
        {"still, off the grid", 2, 19.4f, 5.0f, 19.4f, 5.0f, kNone},
        {"still, before the first column", 1, -2.0f, 5.0f, -2.0f, 5.0f, kNone},
        {"still, in the last column and row", 1, 19.0f, 19.0f, 19.0f, 19.0f, kMarked},
        {"still, past the last column", 1, 20.0f, 5.0f, 20.0f, 5.0f, kNone},
        {"still, past the last row", 1, 5.0f, 20.2f, 5.0f, 20.2f, kNone},
        {"moved within the cell", 1, 4.0f, 6.0f, 4.2f, 5.9f, kMarked},
        {"moved a cell", 2, 4.0f, 6.0f, 5.0f, 6.0f, kMarked},
        {"moved off the grid", 1, 4.0f, 6.0f, 25.0f, 6.0f, kMarked},
        {"moved, marks cleared", 1, 4.0f, 6.0f, 8.0f, 8.0f, kCleared},
        {"minus zero for zero", 1, 0.0f, 3.0f, -0.0f, 3.0f, kCleared},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make_grid(20, 20);
        const uint32_t c = fighter_with(10, 10, 3);
        kit::w8(c + 0x23, k.size);
        kit::wf32(c, k.x);
        kit::wf32(c + 4, k.y);
        kit::wf32(actor_of(c) + 0x68, k.actor_x);
        kit::wf32(actor_of(c) + 0x70, k.actor_y);
        // Another fighter's mark beside the square, and the square's own as the case has it.
        set_cell(10, 10, 0x80);
        // The low byte is taken as unsigned here, so -2 becomes 254 and falls outside the grid in
        // the check below; no mark is planted for it.
        const int32_t cx = static_cast<int32_t>(kit::call(game::Vec2RoundX, c).u32() & 0xFF);
        const int32_t cy = static_cast<int32_t>(kit::call(game::Vec2RoundY, c).u32() & 0xFF);
        for (int32_t x = cx; x < cx + k.size; x++)
            for (int32_t y = cy; y < cy + k.size; y++) {
                if (x < 0 || y < 0 || x >= 20 || y >= 20) continue;
                const bool cleared = k.marks == kCleared || k.marks == kNone || (k.marks == kOneCleared && x == cx && y == cy);
                // The bits 0x03 are present either way and only 0x80 is the mark, so a routine
                // that overwrites the whole cell byte would show up in the comparison.
                set_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), cleared ? 0x03 : 0x83);
            }
        // Both copies must be taken before the call: they are the common starting point for the
        // game's routine and for the plain steps.
        const std::vector<uint8_t> grid = kit::read_bytes(grid_, kGridSize), pair = kit::read_bytes(c, 140);

        const uint32_t v0 = kit::call(game::MoveCombatantCellToActor, c).u32();
        const std::vector<uint8_t> grid_after = kit::read_bytes(grid_, kGridSize), pair_after = kit::read_bytes(c, 140);

        // The plain steps on the same bytes.
        kit::write_bytes(grid_, grid.data(), grid.size());
        kit::write_bytes(c, pair.data(), pair.size());
        // Reads the cell from the pair at the moment it is called, so the same helper takes the
        // old square off before the copy and puts the new one on after it. The coordinates are
        // sign-extended from a byte, so -2 stays -2 for the grid routines.
        auto square = [&](GameFunction f) {
            const auto x = static_cast<int8_t>(kit::call(game::Vec2RoundX, c).u32());
            const auto y = static_cast<int8_t>(kit::call(game::Vec2RoundY, c).u32());
            return kit::call(f, grid_, static_cast<uint32_t>(x), static_cast<uint32_t>(y), k.size).u32();
        };
        square(game::GridUnmarkArea);
        // Copied as 32-bit words and not as floats, so that the bits arrive unchanged, the sign of
        // a minus zero included.
        kit::w32(c, kit::r32(actor_of(c) + 0x68));
        kit::w32(c + 4, kit::r32(actor_of(c) + 0x70));
        // The return value has to equal that of GridMarkArea even where the fighter stands still
        // and nothing needs marking.
        EXPECT_EQ(v0, square(game::GridMarkArea));
        EXPECT_EQ(grid_after, kit::read_bytes(grid_, kGridSize));
        EXPECT_EQ(pair_after, kit::read_bytes(c, 140));
    }
}

}  // namespace
}  // namespace combattest
