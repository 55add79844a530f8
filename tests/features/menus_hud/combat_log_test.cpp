// Rounds of a fight, the tie-break ranks and combat-log.txt.
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "menus_hud_fixture.h"

namespace mhtest {
namespace {

using CombatLogTest = MenusHudTest;

// Sorting a copy puts each value at its own index only if 0 to 31 occur once each. A repeated
// rank, say two zeros, leaves a 0 at index 1 and fails there.
bool is_permutation_of_32(const std::array<uint8_t, 32>& r) {
    std::array<uint8_t, 32> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    for (uint8_t i = 0; i < 32; i++)
        if (sorted[i] != i) return false;
    return true;
}

TEST_F(CombatLogTest, AFightStartAfterRoundSevenCountsFromOneWithItsHeaderFirst) {
    add_combatant("Ann", true);
    mh::morva_combat_round(0);
    // The fight start counts as round 1, so six more calls with 1 reach round 7.
    for (int i = 0; i < 6; i++) mh::morva_combat_round(1);
    EXPECT_EQ(mh::combat_round_counter(), 7);
    show("An old fight");

    mh::morva_combat_round(0);
    EXPECT_EQ(mh::combat_round_counter(), 1);
    EXPECT_TRUE(mh::battle_log_lines().empty());
    show("Ann swings");
    // The file frames the header in dashes, while the stored line below keeps the bare "Round 1"
    // in the header colour.
    EXPECT_EQ(log_file(), "-- Round 1 --\nAnn swings\n");
    EXPECT_EQ(line_texts(), (std::vector<std::string>{"Round 1", "Ann swings"}));
    EXPECT_EQ(mh::battle_log_lines()[0], (mh::BattleLogLine{{"Round 1", mh::colour_header}}));
}

// The header waits for the round's first message, but the counter moves at each call. That is why
// rounds 1 and 3 leave no trace and the headers still read 2 and 4.
TEST_F(CombatLogTest, ARoundWithoutMessagesGetsNoHeader) {
    mh::morva_combat_round(0);
    mh::morva_combat_round(1);
    show("first");
    mh::morva_combat_round(1);  // round 3 shows nothing
    mh::morva_combat_round(1);
    show("second");
    EXPECT_EQ(log_file(), "-- Round 2 --\nfirst\n-- Round 4 --\nsecond\n");
}

TEST_F(CombatLogTest, TwoFightsLeaveOnlyTheSecondInTheFile) {
    mh::morva_combat_round(0);
    show("from the first fight");
    mh::morva_combat_round(0);
    EXPECT_EQ(log_file(), "");  // a fight without messages leaves the file empty
    show("from the second fight");
    EXPECT_EQ(log_file(), "-- Round 1 --\nfrom the second fight\n");
}

TEST_F(CombatLogTest, MessagesBeforeAnyFightAreStoredWithoutHeaderOrFile) {
    show("early");
    EXPECT_EQ(line_texts(), (std::vector<std::string>{"early"}));
    EXPECT_EQ(log_file(), "<none>");
}

TEST_F(CombatLogTest, AnUnusableFolderLeavesNoFileWhileTheLogGoesOn) {
    const auto missing = dir_.path() / "missing";
    // The folder is named but not created, and the log must not create it either. The stored lines
    // don't depend on the file.
    ftest::g_settings = missing;
    mh::morva_combat_round(0);
    show("hit");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(line_texts(), (std::vector<std::string>{"Round 1", "hit"}));

    if (::geteuid() != 0) {  // root writes through a read-only folder
        const auto locked = dir_.path() / "locked";
        std::filesystem::create_directory(locked);
        ::chmod(locked.c_str(), 0555);
        // Mode 0555 lets the folder be entered and listed but takes no new file.
        ftest::g_settings = locked;
        mh::morva_combat_round(0);
        show("hit again");
        EXPECT_FALSE(std::filesystem::exists(locked / "combat-log.txt"));
        EXPECT_EQ(line_texts(), (std::vector<std::string>{"Round 1", "hit again"}));
        ::chmod(locked.c_str(), 0755);
    }
}

TEST_F(CombatLogTest, RanksAreRedrawnAtEveryFightStartAndRegroupAlsoWithTheSettingOff) {
    std::array<uint8_t, 32> identity{};
    std::iota(identity.begin(), identity.end(), uint8_t{0});
    EXPECT_EQ(mh::turn_tiebreak_ranks(), identity);
    std::vector<std::array<uint8_t, 32>> seen{identity};
    // Each draw must hold every rank once and differ from all earlier ones, the identity included.
    // A chance repeat among 32! orders is negligible. The draw is then kept, so seen.back() is the
    // latest one.
    auto check_new = [&](const char* when) {
        const auto r = mh::turn_tiebreak_ranks();
        EXPECT_TRUE(is_permutation_of_32(r)) << when;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), r), 0) << when;
        seen.push_back(r);
    };
    mh::morva_combat_round(0);
    check_new("fight start");
    game::morva_turn_order_regroup(rdram(), ctx());  // no list: nothing to order, ranks redrawn
    check_new("regroup");
    // The setting may stop the reordering, but the ranks are still redrawn.
    g_turn_order = false;
    game::morva_turn_order_regroup(rdram(), ctx());
    check_new("regroup with the setting off");
    mh::morva_combat_round(1);
    EXPECT_EQ(mh::turn_tiebreak_ranks(), seen.back()) << "a next round alone draws nothing";
    mh::morva_combat_round(0);
    check_new("second fight start");
}

TEST_F(CombatLogTest, TheSameSeedDrawsTheSameRanks) {
    mh::seed_turn_tiebreak(77);
    mh::shuffle_turn_tiebreak();
    const auto first = mh::turn_tiebreak_ranks();
    // The second shuffle comes after the ranks have already been mixed once. Equal results
    // therefore need the seed and shuffle together to leave nothing of the former order.
    mh::seed_turn_tiebreak(77);
    mh::shuffle_turn_tiebreak();
    EXPECT_EQ(mh::turn_tiebreak_ranks(), first);
}

}  // namespace
}  // namespace mhtest
