// Unlocks, the fair-play awards at the end of the story and the queue of notices.
#include "ach_fixture.h"

namespace {

using namespace achtest;

// Unlocks go in by id, hand_over_notices turns them into queued notices, and the tests read the
// queue through notice_titles.
class AchNotices : public AchTest {
protected:
    static void chosen_rules() {
        morva::FairPlayRules& r = morva::fair_play_rules();
        // The rules are shared state reached by reference, so they are cleared first; otherwise a
        // setting from an earlier case would survive. With five rules on and the last two off,
        // variant 0 earns all seven fair-play titles.
        r = {};
        r.chosen = true;
        r.healer_rule = r.fair_trade_rule = r.honest_alchemy = r.fights_stay_won = r.chests_stay_empty = true;
        r.treasure_sparkle = r.better_shops = false;
    }
};

TEST_F(AchNotices, StoryNamedAwardsTheFairPlayRulesByVariant) {
    const std::vector<std::string> all = {"Honest Healer", "Fair Trader", "True Alchemist", "Keen Eye",
                                          "Fair Finder",   "Settled Scores", "Old Stock",   "Named"};
    struct Case {
        uint32_t variant;
        bool chosen;
        std::vector<std::string> titles;
    };
    // Removes titles but keeps the order of the rest, which matters because the queue is compared
    // in order, with "Named" last.
    auto without = [&](std::initializer_list<const char*> out) {
        std::vector<std::string> v;
        for (const auto& t : all)
            if (std::find(out.begin(), out.end(), t) == out.end()) v.push_back(t);
        return v;
    };
    const Case cases[] = {{0, true, all},
                          {1, true, without({"Old Stock"})},
                          {2, true, without({"Old Stock"})},
                          {3, true, without({"Fair Trader", "Old Stock"})},
                          {0, false, {"Named"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " chosen " << c.chosen);
        ach::reset_achievements();
        g_patch = c.variant;
        chosen_rules();
        // Comes after chosen_rules, which sets chosen to true. When it is false, the same rules
        // earn nothing and only "Named" is left.
        morva::fair_play_rules().chosen = c.chosen;
        ach::unlock_achievement("story_named");
        ach::hand_over_notices();
        EXPECT_EQ(notice_titles(), c.titles);
        for (const auto& n : ach::achievement_state().notices) EXPECT_EQ(n.heading, "Achievement unlocked");
        EXPECT_EQ(ach::achievement_state().notices.back().label, "story");
        // The fair-play awards queue ahead of the story's own notice, so the front is a feat
        // unless no rules were chosen.
        EXPECT_EQ(ach::achievement_state().notices.front().label, c.chosen ? "feat" : "story");
    }
}

TEST_F(AchNotices, ARepeatKeepsTheFirstDateAndOneNotice) {
    ach::unlock_achievement("seasoned");
    // The stored date is replaced by a marker, so a second unlock that wrote a new date would
    // show.
    ach::achievement_state().unlocked["seasoned"] = "first";
    ach::unlock_achievement("seasoned");
    ach::hand_over_notices();
    EXPECT_EQ(ach::achievement_state().unlocked["seasoned"], "first");
    EXPECT_EQ(notice_titles(), std::vector<std::string>{"Seasoned"});
    ach::unlock_achievement("not_in_the_table");
    ach::hand_over_notices();
    // An id outside the table is still recorded as unlocked, but it has no notice to queue.
    EXPECT_TRUE(unlocked("not_in_the_table"));
    EXPECT_EQ(notice_titles().size(), 1u);
}

TEST_F(AchNotices, FiveSecondsEachStartedOnlyInTheField) {
    for (const char* id : {"seasoned", "brewer"}) ach::unlock_achievement(id);
    ach::hand_over_notices();
    ach::start_notice(3);
    EXPECT_FALSE(ach::achievement_state().notice_showing);
    ach::start_notice(1);
    ASSERT_TRUE(ach::achievement_state().notice_showing);
    EXPECT_EQ(ach::achievement_notice_step(true), 0);
    clock_.advance(125ms);
    // The fade in takes a quarter of a second: 125 of 250 ms gives 255 / 2, cut to 127.
    EXPECT_EQ(ach::achievement_notice_step(true), 127);
    clock_.advance(2s);
    EXPECT_EQ(ach::achievement_notice_step(true), 255);
    EXPECT_EQ(ach::achievement_notice_step(false), -1);  // runs on unseen
    clock_.advance(2775ms);
    // 125 + 2000 + 2775 ms have passed, so 100 ms of the five seconds are left: 255 * 100 / 500 =
    // 51.
    EXPECT_EQ(ach::achievement_notice_step(true), 51);  // fading out over the last half second
    EXPECT_EQ(notice_titles().size(), 2u);
    clock_.advance(100ms);
    // At exactly 5000 ms the step returns -1 and takes the notice off the queue. The next one does
    // not start by itself; it waits for start_notice.
    EXPECT_EQ(ach::achievement_notice_step(true), -1);
    EXPECT_EQ(notice_titles(), std::vector<std::string>{"Brewer"});
    EXPECT_FALSE(ach::achievement_state().notice_showing);
    ach::start_notice(1);
    EXPECT_TRUE(ach::achievement_state().notice_showing);
}

}  // namespace

namespace {

using namespace achtest;

struct PlateCall {
    std::string title, label;
    int32_t opacity;
};
std::vector<PlateCall> g_plates;
// Stands in for the real plate: it notes what it was given and moves the cursor by 8, so a drawn
// notice is visible in the returned address. The calls go to a global because a plain function
// can't capture the test's locals.
uint32_t record_plate(uint8_t*, recomp_context*, uint32_t cursor, const ach::AchievementNotice& n, int32_t opacity) {
    g_plates.push_back({n.title, n.label, opacity});
    return cursor + 8;
}

TEST_F(AchTest, NoticePieceDrawsTheFrontNoticeOnlyOnTheField) {
    g_plates.clear();
    ach::set_achievement_plate(record_plate);
    ach::unlock_achievement("keymaster");
    ach::hand_over_notices();
    ach::start_notice(1);
    recomp_context ctx{};
    clock_.advance(1s);
    kit::w8(kMode, 2);
    // In mode 2 the cursor comes back unmoved and the plate is not called, though the notice's
    // time runs on.
    EXPECT_EQ(ach::draw_achievement_notice(rdram_, &ctx, 0x80300000), 0x80300000u);
    kit::w8(kMode, 1);
    EXPECT_EQ(ach::draw_achievement_notice(rdram_, &ctx, 0x80300000), 0x80300008u);
    // One second plus four reach the five-second end, so this last draw adds no plate call and
    // empties the queue.
    clock_.advance(4s);
    EXPECT_EQ(ach::draw_achievement_notice(rdram_, &ctx, 0x80300000), 0x80300000u);
    // Taken out before the ASSERT below, which would leave the test on failure and keep the double
    // in place for later tests.
    ach::set_achievement_plate(nullptr);
    ASSERT_EQ(g_plates.size(), 1u);
    EXPECT_EQ(g_plates[0].title, "Keymaster");
    EXPECT_EQ(g_plates[0].label, "explore");
    EXPECT_EQ(g_plates[0].opacity, 255);
    EXPECT_TRUE(ach::achievement_state().notices.empty());
}

}  // namespace
