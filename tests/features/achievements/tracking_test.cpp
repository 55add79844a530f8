// Watching play: the baseline and its grace, flags set afterwards, fights, the party's size,
// gold and levels, the potion hook and the grant flags.
#include "ach_fixture.h"

namespace {

using namespace achtest;

class AchTracking : public AchTest {};

TEST_F(AchTracking, AFlagSetAfterTheGraceEarnsAtTheNextPassAndRewritesTheFile) {
    // The grace must be over before the flag is set; a flag set earlier would count as already
    // seen.
    through_grace();
    EXPECT_FALSE(unlocked("story_spirit"));
    set_flag(9);
    frame(1);
    ASSERT_TRUE(unlocked("story_spirit"));
    EXPECT_EQ(ach::achievement_state().unlocked["story_spirit"], "2026-03-01 18:45");
    EXPECT_EQ(notice_titles(), std::vector<std::string>{"A Strange Spirit"});
    EXPECT_EQ(read_file(file()),
              "# Morva Velmaran achievements (morva)\nfights_won 0\nunlocked story_spirit 2026-03-01 18:45\n");
}

TEST_F(AchTracking, NothingIsJudgedDuringTheGraceOrOncePerSecond) {
    frame(1);                         // baseline
    // Set after the baseline but within the grace, the flag is taken as seen, so later passes find
    // no change to reward.
    set_flag(9);
    clock_.advance(2s);
    frame(1);                         // still grace: flag 9 becomes seen
    through_grace();
    frame(1);
    EXPECT_FALSE(unlocked("story_spirit"));
}

TEST_F(AchTracking, FlagsSetBeforeTheBaselineNeverEarn) {
    set_flag(601);
    set_flag(5290);
    // A flag from before the baseline still counts towards a set, as long as another flag of that
    // set comes afterwards.
    set_flag(3406);  // one of cartographer's before the baseline
    through_grace();
    pass();
    EXPECT_FALSE(unlocked("story_named"));
    EXPECT_FALSE(unlocked("peak_form"));
    // the rest of cartographer's after: earned with the last
    for (uint32_t f = 3407; f <= 3424; f++)
        if (f != 3417 && f != 3424) set_flag(f);
    pass();
    EXPECT_FALSE(unlocked("cartographer"));
    // The last one needed completes the set. 3417 is never set, so cartographer does not depend on
    // it.
    set_flag(3424);
    pass();
    EXPECT_TRUE(unlocked("cartographer"));
    // peak_form by any new flag, though another was set before
    set_flag(5306);
    // peak_form needs just one newly set flag: 5290 was in the baseline and earned nothing, 5306
    // is new and does.
    pass();
    EXPECT_TRUE(unlocked("peak_form"));
    EXPECT_FALSE(unlocked("story_named"));
}

TEST_F(AchTracking, FightsWonFlawlessAndNotFlawless) {
    struct Case {
        int32_t damage;
        int enemies;
        uint32_t members;
        bool flawless;
    };
    // Flawless takes at least four enemies, four members and no damage. Falling short in one of
    // them is enough to lose it, and a negative amount such as -5 is not a hit.
    const Case cases[] = {{0, 4, 4, true}, {1, 4, 4, false}, {0, 3, 4, false}, {0, 4, 3, false}, {-5, 5, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "damage " << c.damage << " enemies " << c.enemies << " members " << c.members);
        ach::reset_achievements();
        // The file goes along with the state, so the next case starts from zero fights instead of
        // reading back the last count.
        fs::remove(file());
        // The party is set before the baseline; growing to four later would earn full_party and
        // add a second notice to the count below.
        set_party(c.members);
        through_grace();
        fight(c.enemies, 6, c.damage);
        EXPECT_EQ(ach::achievement_state().fights_won, 1);
        EXPECT_EQ(unlocked("flawless"), c.flawless);
        EXPECT_NE(read_file(file()).find("fights_won 1\n"), std::string::npos);
        EXPECT_TRUE(ach::achievement_state().notices.empty());  // waits for the next pass
        pass();
        EXPECT_EQ(notice_titles().size(), c.flawless ? 1u : 0u);
    }
}

TEST_F(AchTracking, CampAmbushFleeingAndALostFight) {
    through_grace();
    kit::w8(kFieldState, 17);
    // This frame lets the watcher see the new field state before the fight begins.
    frame(1);
    fight(1);
    EXPECT_TRUE(unlocked("night_watch"));
    EXPECT_FALSE(unlocked("discretion"));
    kit::w8(kFieldState, 3);
    frame(1);
    fight(1, 1, 0, 20);  // fled back to the field
    EXPECT_TRUE(unlocked("discretion"));
    // Only the first fight was won; fleeing from the second earns discretion but adds nothing to
    // the count.
    EXPECT_EQ(ach::achievement_state().fights_won, 1);
}

TEST_F(AchTracking, PartyGoldAndLevelsEarnOnlyOnAChangeAfterTheGrace) {
    // One gold short of the hoard, with a full party: values already there at the baseline earn
    // nothing.
    set_gold(9999);
    set_level(0, 9);
    set_party(4);
    through_grace();
    pass();
    EXPECT_FALSE(unlocked("full_party"));  // already full when watching began
    set_gold(10000);
    // A jump straight to level 20 earns both veteran and legend in the same pass.
    set_level(1, 20);
    pass();
    EXPECT_TRUE(unlocked("treasure_hoard"));
    EXPECT_TRUE(unlocked("veteran"));
    EXPECT_TRUE(unlocked("legend"));
    // The party has to drop below four and fill up again while watched, as only the change earns
    // full_party.
    set_party(3);
    pass();
    EXPECT_FALSE(unlocked("full_party"));
    set_party(4);
    pass();
    EXPECT_TRUE(unlocked("full_party"));
}

TEST_F(AchTracking, PotionHookAndPartyHitHook) {
    through_grace();
    recomp_context ctx{};
    // Register 2 is v0, where MIPS code returns its result; the hook counts a brewed potion only
    // when it is not zero.
    ctx.gpr[2] = 0;
    ach::morva_ach_potion_brewed(rdram_, &ctx);
    pass();
    EXPECT_FALSE(unlocked("brewer"));
    ctx.gpr[2] = 1;
    ach::morva_ach_potion_brewed(rdram_, &ctx);
    pass();
    EXPECT_TRUE(unlocked("brewer"));
    // a hit outside a fight, or on someone outside the party, is not counted
    kit::call(ach::morva_ach_party_hit, kMembers, 5);
    EXPECT_FALSE(ach::achievement_state().party_hit);
    // Set by hand so that the address alone decides: one away from the party's records is ignored,
    // one 0xC0 past kMembers counts.
    ach::achievement_state().in_fight = true;
    kit::call(ach::morva_ach_party_hit, 0x80123400u, 5);
    EXPECT_FALSE(ach::achievement_state().party_hit);
    kit::call(ach::morva_ach_party_hit, kMembers + 0xC0, 5);
    EXPECT_TRUE(ach::achievement_state().party_hit);
}

TEST_F(AchTracking, GrantFlagsStopJudgingButQueuedNoticesStillShow) {
    // Each of the four flags is tried alone, so any one of them must be enough to stop judging.
    for (uint32_t grant : {3673u, 3675u, 3693u, 3694u}) {
        SCOPED_TRACE(grant);
        ach::reset_achievements();
        fs::remove(file());
        set_flag(grant, 0);
        through_grace();
        // Unlocked before the grant flag is set, so its notice is already waiting and the pass
        // below still queues and starts it.
        ach::unlock_achievement("seasoned");
        set_flag(grant);
        set_flag(9);
        fight(4);
        pass();
        EXPECT_EQ(ach::achievement_state().fights_won, 0);
        EXPECT_FALSE(unlocked("story_spirit"));
        EXPECT_FALSE(unlocked("flawless"));
        EXPECT_EQ(notice_titles(), std::vector<std::string>{"Seasoned"});
        EXPECT_TRUE(ach::achievement_state().notice_showing);
        // Both flags are cleared for the next round; left set, flag 9 would join its baseline and
        // could not earn story_spirit in any case.
        set_flag(grant, 0);
        set_flag(9, 0);
    }
}

TEST_F(AchTracking, TitleScreenAndLoadTakeANewBaseline) {
    through_grace();
    set_flag(9);
    // One frame with a title pointer drops the old baseline, so flag 9, set just before and not
    // yet judged, falls into the new one.
    kit::w32(kTitle, 0x80300000);
    frame(1);
    kit::w32(kTitle, 0);
    through_grace();
    pass();
    EXPECT_FALSE(unlocked("story_spirit"));
    set_flag(50);
    // Loading a save has the same effect without a title screen: flag 50 becomes part of the next
    // baseline.
    ach::achievements_load_reset();
    through_grace();
    pass();
    EXPECT_FALSE(unlocked("story_poisoned"));
}

TEST_F(AchTracking, NoPlayToWatch) {
    const uint8_t modes[] = {0, 15};
    for (uint8_t m : modes) {
        frame(m);
        EXPECT_FALSE(ach::achievement_state().baseline_taken);
        EXPECT_FALSE(ach::achievement_state().file_read);
    }
    // Mode 1 would normally be watched, so here the unusable party pointer alone holds the
    // baseline back.
    kit::w32(kPartyPointer, 0x80000001);
    frame(1);
    EXPECT_FALSE(ach::achievement_state().baseline_taken);
}

}  // namespace
