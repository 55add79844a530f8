// Opening replacement packs (folders, archives, missing and unreadable paths) and making a
// loaded set the replacement map's state.
#include "texture_cache/pack_loading.h"

#include <gtest/gtest.h>

#include "kit.h"
#include "pack_fixture.h"
#include "texture_cache/texture.h"

namespace {

using namespace Prism;
namespace fs = std::filesystem;

class PackOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path() / "one");
        fs::create_directories(folder.path() / "two");
        packs_test::writeFile(folder.path() / "pack.zip", packs_test::buildZip({{"prism.json", 0, packs_test::bytesOf("{}")}}));
        packs_test::writeFile(folder.path() / "not-a-zip.zip", std::string("plain text, no archive"));
    }
    ReplacementPack pack(const std::string& name) const { return {folder.path() / name, ""}; }

    kit::TempDir folder;
};

TEST_F(PackOpeningTest, OnlyAListOfOneFolderIsASingleDirectory) {
    const struct {
        const char* name;
        std::vector<std::string> packs;
        bool single;
    } cases[] = {
        {"empty list", {}, false},
        {"one folder", {"one"}, true},
        {"one archive", {"pack.zip"}, false},
        {"two folders", {"one", "two"}, false},
        {"folder and archive", {"one", "pack.zip"}, false},
    };
    for (const auto& c : cases) {
        std::vector<ReplacementPack> list;
        for (const auto& name : c.packs) list.push_back(pack(name));
        LoadedPackSet set;
        ASSERT_TRUE(openReplacementPacks(list, set)) << c.name;
        EXPECT_EQ(set.singleDirectory, c.single) << c.name;
        EXPECT_EQ(set.fileSystems.size(), c.packs.size()) << c.name;
        EXPECT_EQ(set.resolvedMaps.size(), c.packs.size()) << c.name;
        EXPECT_EQ(set.packHashVersions, std::vector<uint32_t>(c.packs.size(), 0)) << c.name;
        EXPECT_EQ(set.preloadSets.size(), c.packs.size()) << c.name;
    }
}

TEST_F(PackOpeningTest, APackThatCannotBeOpenedEndsTheListWithItsMessage) {
    const struct {
        const char* name;
        std::vector<std::string> packs;
        const char* message;
        size_t opened;
    } cases[] = {
        {"missing second", {"one", "missing", "two"}, "Failed to identify what type of filesystem the path is.\n", 1},
        {"below a file", {"pack.zip/inner"}, "Failed to identify what type of filesystem the path is.\n", 0},
        {"not an archive", {"two", "not-a-zip.zip"}, "Failed to load file system as a pack for replacements.\n", 1},
    };
    for (const auto& c : cases) {
        std::vector<ReplacementPack> list;
        for (const auto& name : c.packs) list.push_back(pack(name));
        LoadedPackSet set;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(openReplacementPacks(list, set)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(set.fileSystems.size(), c.opened) << c.name;
    }
}

TEST_F(PackOpeningTest, StatusErrorsOtherThanNotFoundRaise) {
    // A link to itself: its status fails with "too many levels of links", not "not found".
    fs::create_symlink(folder.path() / "loop", folder.path() / "loop");
    LoadedPackSet set;
    EXPECT_THROW(openReplacementPacks({pack("one"), pack("loop")}, set), fs::filesystem_error);
    EXPECT_EQ(set.fileSystems.size(), 1u);
}

TEST(PackInstalling, TheSetReplacesThePacksAndCountsTheLowMipBytes) {
    ReplacementMap map;
    map.usedBytes = 100;
    map.cachedBytes = 40;
    map.singleDirectory = true;
    map.database.extraFiles = {"from the last load"};
    map.hashVersionsInUse = {1};

    LoadedPackSet set;
    set.fileSystems.push_back(std::make_unique<packs_test::MemoryFileSystem>(std::vector<std::string>{}));
    set.fileSystems.push_back(std::make_unique<packs_test::MemoryFileSystem>(std::vector<std::string>{}));
    const FileSystem* second = set.fileSystems[1].get();
    set.resolvedMaps.resize(2);
    set.resolvedMaps[1][0xb2].relativePath = "b.png";
    set.packHashVersions = {5, 2};
    set.preloadSets = {{"p.png"}, {}};
    set.hashVersions = {5, 2};
    set.lowMipBytes = 1000;
    installReplacementPacks(map, std::move(set));

    EXPECT_EQ(map.hashVersionsInUse, (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(map.usedBytes, 1100u);
    EXPECT_EQ(map.cachedBytes, 1040u);
    ASSERT_EQ(map.fileSystems.size(), 2u);
    EXPECT_EQ(map.fileSystems[1].get(), second);
    EXPECT_EQ(map.resolvedMaps[1].at(0xb2).relativePath, "b.png");
    EXPECT_EQ(map.packHashVersions, (std::vector<uint32_t>{5, 2}));
    EXPECT_EQ(map.streamedPaths[0].count("p.png"), 1u);
    EXPECT_EQ(map.waitingReplacements.size(), 2u);
    // Two packs are no single folder, and the last load's database is not theirs to edit.
    EXPECT_FALSE(map.singleDirectory);

    LoadedPackSet single;
    single.singleDirectory = true;
    single.fileSystems.push_back(std::make_unique<packs_test::MemoryFileSystem>(std::vector<std::string>{}));
    single.resolvedMaps.resize(1);
    single.packHashVersions = {0};
    single.preloadSets.resize(1);
    installReplacementPacks(map, std::move(single));
    EXPECT_TRUE(map.singleDirectory);
    EXPECT_TRUE(map.database.extraFiles.empty());   // a folder without a database starts an empty one
    EXPECT_TRUE(map.hashVersionsInUse.empty());
    EXPECT_EQ(map.waitingReplacements.size(), 1u);
}

}  // namespace
