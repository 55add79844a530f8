// The one notice line: each notice replaces the last and shows for its own time.
#include <gtest/gtest.h>

#include "kit.h"
#include "saves/saves.h"

namespace {

using namespace std::chrono_literals;

// Checks the single notice slot against a hand-stepped clock, so the time left can be compared to
// the exact nanosecond. A test shows one or more notices, advances the clock and reads the current
// one back. The slot outlives a test, so teardown replaces its content with an empty notice of no
// duration.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override { clock.advance(1h); }
    void TearDown() override { morva::show_toast("", 0); }
    kit::ManualClock clock;
    kit::ScopedClock scoped{clock};
};

TEST_F(NoticeTest, TheLastNoticeOfAFrameShowsForItsFullTime) {
    EXPECT_FALSE(morva::current_notice().has_value());
    morva::show_toast("Can't save now", 2500);
    const int64_t expiry = morva::show_toast("Quicksaved", 2500);
    // The returned expiry is a point on the clock, not a duration: SetUp moved the clock to 1 h,
    // so 2500 ms are added to that.
    EXPECT_EQ(expiry, std::chrono::duration_cast<std::chrono::nanoseconds>(1h + 2500ms).count());
    auto n = morva::current_notice();
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->text, "Quicksaved");
    EXPECT_EQ(n->ns_left, 2'500'000'000);
    clock.advance(2499ms);
    ASSERT_TRUE(morva::current_notice().has_value());
    EXPECT_EQ(morva::current_notice()->ns_left, 1'000'000);
    clock.advance(1ms);
    EXPECT_FALSE(morva::current_notice().has_value()) << "expired: stored but not drawn";
}

TEST_F(NoticeTest, AStartUpNoticeGivesWayToTheNextAtOnce) {
    morva::show_startup_notice("Graphics memory ran out: anti-aliasing turned off");
    ASSERT_TRUE(morva::current_notice().has_value());
    EXPECT_EQ(morva::current_notice()->ns_left, 15'000'000'000);
    clock.advance(3s);
    morva::show_toast("Quicksaved", 2500);
    // At 3 s the start-up notice still has 12 s to run, yet the new one replaces it.
    EXPECT_EQ(morva::current_notice()->text, "Quicksaved");
    clock.advance(2500ms);
    EXPECT_FALSE(morva::current_notice().has_value()) << "the start-up notice does not come back";
}

TEST_F(NoticeTest, ANoticeOfNoTimeIsNeverDrawn) {
    morva::show_toast("Autosaved", 2500);
    morva::show_toast("Could not save", 0);
    EXPECT_FALSE(morva::current_notice().has_value());
    morva::show_toast(nullptr, 1000);
    EXPECT_FALSE(morva::current_notice().has_value()) << "no text, nothing to draw";
}

}  // namespace
