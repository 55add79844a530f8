// The switches, each read once per run: every case in a child of a parent that never reads them.
#include <cstdlib>

#include "ach_fixture.h"

namespace {

using namespace achtest;

class AchSwitches : public AchTest {};

// Only the first character decides: "0x" switches off, while "no" and an empty value leave
// achievements on.
TEST_F(AchSwitches, AchievementsOnUnlessTheValueBeginsWithZero) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, true}, {"", true}, {"0x", false}, {"0", false}, {"1", true}, {"no", true}};
    for (const auto& c : cases) {
        // The variable is set in the child alone, so each case gets a first read of its own and
        // the parent's environment stays as it was.
        const auto r = kit::run_forked([&] {
            if (c.value) setenv("MORVA_ACHIEVEMENTS", c.value, 1);
            through_grace();
            // The child reports through its exit code, since a failed EXPECT there would not reach
            // the parent. Switched off, not even a baseline may be taken.
            std::_Exit(ach::achievements_on() == c.on && ach::achievement_state().baseline_taken == c.on ? 0 : 3);
        });
        EXPECT_EQ(r.exit_code, 0) << (c.value ? c.value : "(unset)") << r.err;
    }
}

TEST_F(AchSwitches, ForcedIdsOnceWithANoticeOnlyForCatalogueIds) {
    const auto r = kit::run_forked([&] {
        setenv("MORVA_ACH_FORCE", "seasoned,xyz", 1);
        through_grace();
        frame(1);
        const auto& s = ach::achievement_state();
        if (!unlocked("seasoned") || !unlocked("xyz") || notice_titles() != std::vector<std::string>{"Seasoned"}) std::_Exit(3);
        ach::reset_achievements();
        fs::remove(file());
        // The variable still holds both ids, but with forced_done set they must not be applied
        // again. The file is removed first, so the earlier unlocks can't be read back from it.
        ach::achievement_state().forced_done = true;
        pass();
        pass();
        std::_Exit(s.unlocked.empty() ? 0 : 4);
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(AchSwitches, SetFlagsAtTheBaselineJunkSetsFlagZero) {
    const auto r = kit::run_forked([&] {
        // A leading space, a plus sign and trailing letters are tolerated: the pieces give flags
        // 9, 50 and 601.
        setenv("MORVA_SET_FLAGS", " 9,+50,junk,,601x", 1);
        frame(1);
        if (!flag(9) || !flag(50) || !flag(601)) std::_Exit(3);
        int set = 0;  // the junk pieces went to flag 0, which the game ignores
        for (uint32_t f = 2; f < kFlagCount; f++) set += flag(f);
        if (set != 3) std::_Exit(5);
        through_grace();
        pass();
        std::_Exit(unlocked("story_spirit") || unlocked("story_named") ? 4 : 0);  // part of the baseline
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(AchSwitches, LogLines) {
    const auto r = kit::run_forked([&] {
        // Has to come before the first achievement call, because the switch is read only once.
        setenv("MORVA_ACH_LOG", "1", 1);
        ach::unlock_achievement("brewer");
        ach::hand_over_notices();
        ach::start_notice(1);
        std::_Exit(0);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Achievement: brewer\nAchievement toast: Achievement unlocked / Brewer\n");
}

}  // namespace
