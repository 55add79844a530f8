// The fixed catalogue: its size and ids, the classes of any id, medal names, descriptions.
#include <set>

#include "ach_fixture.h"

namespace {

using namespace achtest;

TEST(AchievementCatalogue, SeventyTwoRowsWithUniqueIdsAndEveryFlagListed) {
    const auto& defs = ach::achievement_defs();
    ASSERT_EQ(defs.size(), 72u);
    std::set<std::string> ids;
    std::size_t flags = 0;
    for (const auto& d : defs) {
        EXPECT_TRUE(ids.insert(d.id).second) << d.id;
        EXPECT_EQ(d.kind == 2, d.flags.empty()) << d.id;
        flags += d.flags.size();
    }
    EXPECT_EQ(flags, 86u);
    EXPECT_EQ(defs.front().id, "story_spirit");
    EXPECT_EQ(defs.back().id, "fair_shops");
    EXPECT_EQ(&ach::achievement_defs(), &defs);
}

TEST(AchievementCatalogue, ClassOfAnyId) {
    const std::pair<const char*, int> cases[] = {
        {"story_sword", 1}, {"story_forest", 1}, {"story_sword2", 0}, {"side_tomb", 1},  {"story_spirit", 0},
        {"boss_inthemor", 3}, {"boss_corvane", 2}, {"boss_oblund", 2}, {"join_maelis", 4}, {"join_anyone", 4},
        {"full_party", 4},  {"cartographer", 5}, {"legend", 6},     {"brewer", 6},     {"fair_shops", 7},
        {"xyz", 7},         {"", 7}};
    for (const auto& [id, c] : cases) EXPECT_EQ(ach::achievement_class(id), c) << id;
}

TEST(AchievementCatalogue, MedalNamesFallBackToTheStoryMedal) {
    EXPECT_EQ(ach::achievement_medal_name("companion", 2), "ach_medal_companion_gold");
    EXPECT_EQ(ach::achievement_medal_name("companion", 7), "ach_medal_companion_rose");
    EXPECT_EQ(ach::achievement_medal_name("boss", 0), "ach_medal_boss_bronze");
    EXPECT_EQ(ach::achievement_medal_name("nothing", 1), "ach_medal_story_silver");
}

TEST(AchievementCatalogue, FixedAndGeneratedDescriptions) {
    EXPECT_EQ(ach::achievement_description("join_maelis"), "Have Maelis join the party.");
    EXPECT_EQ(ach::achievement_description("boss_inthemor"), "Defeat Inthemor.");
    EXPECT_EQ(ach::achievement_description("story_spirit"), "Meet the strange spirit in the forest.");
    EXPECT_EQ(ach::achievement_description("xyz"), "");
    EXPECT_EQ(&ach::achievement_description("join_maelis"), &ach::achievement_description("join_maelis"));
    for (const auto& d : ach::achievement_defs()) EXPECT_FALSE(ach::achievement_description(d.id).empty()) << d.id;
}

TEST(AchievementCatalogue, CartographerLeavesOutFlag3417) {
    for (const auto& d : ach::achievement_defs())
        if (d.id == "cartographer") {
            EXPECT_EQ(d.flags.size(), 18u);
            EXPECT_EQ(std::count(d.flags.begin(), d.flags.end(), 3417), 0);
            EXPECT_TRUE(std::is_sorted(d.flags.begin(), d.flags.end()));
        }
}

}  // namespace
