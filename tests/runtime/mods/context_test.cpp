// The mod context: registries, enabling with required dependencies, dependency status,
// load_mod's version check and content handlers, and the lists of details.
#include <gtest/gtest.h>

#include "mods_fixture.h"

namespace {

using namespace mods_test;
using recomp::mods::DependencyStatus;
using recomp::mods::ModContext;

// A game id's index is the order of its first registration, so registering "morva" again must
// neither move it nor add a second entry.
TEST(ModRegistryTest, GameIdsKeepTheirFirstIndexAndContainerTypesAreChecked) {
    ModContext context;
    context.register_mod_game_id("morva");
    context.register_mod_game_id("other");
    context.register_mod_game_id("morva");
    EXPECT_EQ(context.mod_game_ids(), (std::vector<std::string>{"morva", "other"})) << "morva keeps index 0";

    EXPECT_FALSE(context.register_container_type("nrm", {}, true)) << "already registered";
    EXPECT_FALSE(context.register_container_type(".zip", {}, true)) << "given with its dot";
    EXPECT_FALSE(context.register_container_type("zip", {2}, true)) << "only types 0 and 1 exist";
    EXPECT_TRUE(context.register_container_type("zip", {1}, false));
}

class ModContextTest : public ModsTest {};

// "a" requires "b", and "b" and "c" require each other, so the walk from "a" has to stop at a mod
// it has already marked. "gone" has no folder and is still marked auto-enabled by its id, while
// enabling the unopened "not-opened" by hand leaves no mark.
TEST_F(ModContextTest, EnablingWalksRequiredDependencies) {
    kit::ModBuilder("a").set("dependencies", "[\"b\", \"gone\"]").set("optional_dependencies", "[\"opt\"]")
        .write_folder(mods(), "a");
    kit::ModBuilder("b").set("dependencies", "[\"c\"]").write_folder(mods(), "b");
    kit::ModBuilder("c").set("dependencies", "[\"b\"]").write_folder(mods(), "c");
    kit::ModBuilder("opt").write_folder(mods(), "opt");
    ModContext context;
    ASSERT_TRUE(scan(context).empty());

    context.enable_mod("a");
    context.enable_mod("a");  // already enabled: nothing is walked again
    // The walk from "a" has already auto-enabled "c" through "b". Enabling it by hand adds the
    // explicit mark and must keep the automatic one.
    context.enable_mod("c");
    context.enable_mod("not-opened");
    EXPECT_TRUE(context.is_mod_enabled("a"));
    EXPECT_TRUE(context.is_mod_enabled("c")) << "enabled and auto-enabled at once";
    EXPECT_FALSE(context.is_mod_enabled("not-opened"));
    for (const char* id : {"b", "c", "gone"}) EXPECT_TRUE(context.is_mod_auto_enabled(id)) << id;
    EXPECT_FALSE(context.is_mod_auto_enabled("a"));
    EXPECT_FALSE(context.is_mod_auto_enabled("opt")) << "optional dependencies are never enabled this way";
}

// As text "1.10.0" sorts before "1.2.0" and the requirement would look met; as numbers 10 is above
// 2, so "b" at 1.2.0 is too old.
TEST_F(ModContextTest, DependencyStatusComparesVersionsAsNumbers) {
    kit::ModBuilder("a")
        .set("dependencies", "[\"b:1.10.0\", \"d:1.2.3\"]")
        .set("optional_dependencies", "[\"c\"]")
        .write_folder(mods(), "a");
    kit::ModBuilder("b").set("version", "\"1.2.0\"").write_folder(mods(), "b");
    kit::ModBuilder("c").write_folder(mods(), "c");
    kit::ModBuilder("d").set("version", "\"1.2.3-beta\"").write_folder(mods(), "d");
    ModContext context;
    ASSERT_TRUE(scan(context).empty());
    // The loaded set is given by hand, so no load runs. "c" is opened but left out of it, which is
    // what tells NotLoaded from Met.
    context.set_loaded_mods_for_test({"b", "d"});
    // An optional dependency counts as a dependency here: "c" gives NotLoaded, while "x", which
    // "a" does not list, gives NotADependency.
    EXPECT_EQ(context.get_dependency_status(0, "c"), DependencyStatus::NotLoaded);
    EXPECT_EQ(context.get_dependency_status(0, "x"), DependencyStatus::NotADependency);
    EXPECT_EQ(context.get_dependency_status(0, "b"), DependencyStatus::TooOld);
    EXPECT_EQ(context.get_dependency_status(0, "d"), DependencyStatus::Met) << "suffixes take no part";
    EXPECT_EQ(context.get_dependency_status(9, "b"), DependencyStatus::NotADependency) << "no such mod";
}

TEST_F(ModContextTest, LoadModChecksTheMinimumVersionAndRunsContentHandlers) {
    start_and_quit();  // the program's version: 0.1.0-dev
    // The minimum 0.1.0 is met by a program at 0.1.0-dev, since the suffix is left out of the
    // comparison. The one-byte symbol file is enough to make this a code mod, as load_mod does not
    // parse it here.
    kit::ModBuilder("equal").set("minimum_recomp_version", "\"0.1.0\"").file("mod_syms.bin", "x")
        .write_folder(mods(), "a");
    kit::ModBuilder("patch").set("minimum_recomp_version", "\"0.1.1\"").write_folder(mods(), "b");
    ModContext context;
    ASSERT_TRUE(scan(context).empty());
    context.set_loaded_mods_for_test({"equal"});
    std::string param;
    auto& equal = context.get_opened_mod(0);
    auto& patch = context.get_opened_mod(1);
    EXPECT_EQ(context.load_mod(equal, param), recomp::mods::ModLoadError::Good);
    EXPECT_EQ(context.loaded_code_mods(), std::vector<std::size_t>{0}) << "the code handler saw the loaded mod";
    EXPECT_EQ(context.load_mod(patch, param), recomp::mods::ModLoadError::MinimumRecompVersionNotMet);
    // On this error the out parameter carries the version the mod asked for, which the boot later
    // shows in parentheses after the error text.
    EXPECT_EQ(param, "0.1.1");
    EXPECT_EQ(recomp::mods::mod_load_error_text(2), "Mod requires a newer version of this project");
}

// The configured order is the reverse of the order in which the mods are opened, so a list that
// ignored mods.json would give "a" first. The config is loaded after the scan, when both ids are
// known.
TEST_F(ModContextTest, DetailsFollowTheModOrderAndTheGame) {
    kit::ModBuilder("a").set("display_name", "\"Alpha\"").write_folder(mods(), "a");
    kit::ModBuilder("b").write_folder(mods(), "b");
    write_text(dir_ / "mods.json", R"({"mod_order": ["b", "a"]})");
    ModContext context;
    context.set_mods_config_path(dir_ / "mods.json");
    ASSERT_TRUE(scan(context).empty());
    context.load_mods_config();
    std::vector<std::string> ids;
    for (const auto& d : context.get_all_mod_details("")) ids.push_back(d.mod_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "a"}));
    // An empty game id lists the mods of every game, a registered one lists its own, and an
    // unknown one gives an empty list.
    EXPECT_EQ(context.get_all_mod_details("morva").size(), 2u);
    EXPECT_TRUE(context.get_all_mod_details("never-registered").empty());
    EXPECT_EQ(context.get_details_for_mod("a")->display_name, "Alpha");
    EXPECT_FALSE(context.get_details_for_mod("zz"));
    EXPECT_TRUE(context.get_details_for_mod("a")->runtime_toggleable) << "no code: switchable at run time";
    // The argument is the index among the opened mods and the result is the place in the
    // configured order: "a" was opened as 0 and stands at 1.
    EXPECT_EQ(context.get_mod_order_index(0), 1u);
    EXPECT_EQ(context.get_mod_order_index(1), 0u);
    EXPECT_EQ(context.get_mod_order_index(2), static_cast<std::size_t>(-1)) << "past the opened mods";
}

}  // namespace
