// Opening replacement packs (folders, archives, missing and unreadable paths) and making a
// loaded set the replacement map's state.
#include "texture_cache/pack_loading.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kit.h"
#include "renderer/texture_packs/pack_fixture.h"
#include "texture_cache/texture.h"

namespace {

using namespace Prism;
namespace fs = std::filesystem;

// Builds folders, archives and broken files in a temporary directory, opens lists of them with
// openReplacementPacks, and checks which packs end up in the LoadedPackSet. The set keeps parallel
// vectors, so one index must name the same pack in its file systems, resolved maps, hash versions
// and preload sets, even after a pack was dropped. The last test needs no files: it fills such
// sets by hand and moves them into one ReplacementMap twice, to see what an install adds to,
// replaces or clears from the state before it.
class PackOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path() / "one");
        fs::create_directories(folder.path() / "two");
        packs_test::writeFile(folder.path() / "pack.zip", packs_test::buildZip({{"prism.json", 0, packs_test::bytesOf("{}")}}));
        packs_test::writeFile(folder.path() / "not-a-zip.zip", std::string("plain text, no archive"));
    }
    // Only joins the path and checks nothing, so the tests can also ask for names that do not
    // exist, such as "missing" or "pack.zip/inner".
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
        // The empty list must also open with true: having no packs is not a failure.
        ASSERT_TRUE(openReplacementPacks(list, set)) << c.name;
        EXPECT_EQ(set.singleDirectory, c.single) << c.name;
        EXPECT_EQ(set.fileSystems.size(), c.packs.size()) << c.name;
        EXPECT_EQ(set.resolvedMaps.size(), c.packs.size()) << c.name;
        // Opening alone leaves each version at 0, even for pack.zip, which holds a prism.json. The
        // versions are filled in later by readReplacementPacks.
        EXPECT_EQ(set.packHashVersions, std::vector<uint32_t>(c.packs.size(), 0)) << c.name;
        EXPECT_EQ(set.preloadSets.size(), c.packs.size()) << c.name;
    }
}

// A pack that cannot be opened is left out with a line naming it; the packs around it open.
// Archives broken in the ways a download or a copy breaks them, and what is no archive at all.
TEST_F(PackOpeningTest, APackThatCannotBeOpenedIsLeftOutWithALineNamingIt) {
    const packs_test::Bytes sound = packs_test::buildZip({{"prism.json", 0, packs_test::bytesOf("{}")}});
    packs_test::writeFile(folder.path() / "empty.rtz", packs_test::Bytes{});
    // A zip ends with a directory record of at least 22 bytes, so losing the last 10 leaves that
    // record incomplete although the file data before it is whole.
    packs_test::writeFile(folder.path() / "cut.rtz", packs_test::Bytes(sound.begin(), sound.end() - 10));
    packs_test::Bytes noise(4096);
    // A fixed pattern (7, 138, 13, ...) instead of random bytes, so each run tests the same file.
    for (size_t i = 0; i < noise.size(); i++) noise[i] = uint8_t(i * 131 + 7);
    packs_test::writeFile(folder.path() / "noise.rtz", noise);
    // Opening a fifo for reading blocks until a writer comes, so the opener has to look at the
    // file type first; otherwise this case would hang instead of failing.
    ASSERT_EQ(mkfifo((folder.path() / "fifo.rtz").c_str(), 0600), 0);
    // A link to itself: its status fails with "too many levels of links", not "not found".
    fs::create_symlink(folder.path() / "loop", folder.path() / "loop");

    // "pack.zip/inner" goes through a regular file as if it were a folder. The system reports that
    // differently from a missing name, but the message is the same "not found".
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"missing", "not found"},
        {"pack.zip/inner", "not found"},
        {"not-a-zip.zip", "failed to load file system as a pack for replacements"},
        {"empty.rtz", "failed to load file system as a pack for replacements"},
        {"cut.rtz", "failed to load file system as a pack for replacements"},
        {"noise.rtz", "failed to load file system as a pack for replacements"},
        {"fifo.rtz", "neither a folder nor a pack archive"},
        {"loop", "its status cannot be read (Too many levels of symbolic links)"},
    };
    for (const auto& c : cases) {
        LoadedPackSet set;
        testing::internal::CaptureStderr();
        // The bad pack stands between two good ones, so the test sees that the loop goes on after
        // it. False means that some pack was left out; the set still holds the others.
        EXPECT_FALSE(openReplacementPacks({pack("one"), pack(c.name), pack("pack.zip")}, set)) << c.name;
        const std::string messages = testing::internal::GetCapturedStderr();
        const std::string line = "Texture pack " + (folder.path() / c.name).string() + " skipped: " + c.why + "\n";
        EXPECT_NE(messages.find(line), std::string::npos) << c.name << "\n" << messages;
        ASSERT_EQ(set.packs.size(), 2u) << c.name;
        EXPECT_EQ(set.packs[0].path, folder.path() / "one");
        EXPECT_EQ(set.packs[1].path, folder.path() / "pack.zip");
        // The archive was third in the list and is now at index 1: the names close up together
        // with the packs, leaving no gap for the skipped one.
        EXPECT_EQ(set.packNames[1], (folder.path() / "pack.zip").string());
        EXPECT_EQ(set.fileSystems.size(), 2u) << c.name;
        EXPECT_EQ(set.resolvedMaps.size(), 2u) << c.name;
        EXPECT_EQ(set.preloadSets.size(), 2u) << c.name;
    }
}

TEST(PackInstalling, TheSetReplacesThePacksAndCountsTheLowMipBytes) {
    ReplacementMap map;
    // Nonzero starting counts show that the install adds to them: 100 + 1000 = 1100 used and 40 +
    // 1000 = 1040 cached.
    map.usedBytes = 100;
    map.cachedBytes = 40;
    map.singleDirectory = true;
    map.database.extraFiles = {"from the last load"};
    map.hashVersionsInUse = {1};

    LoadedPackSet set;
    set.fileSystems.push_back(std::make_unique<packs_test::MemoryFileSystem>(std::vector<std::string>{}));
    set.fileSystems.push_back(std::make_unique<packs_test::MemoryFileSystem>(std::vector<std::string>{}));
    // Taken before the set is moved from. Finding the same address in the map afterwards proves
    // that the file system itself was handed over, in its place.
    const FileSystem* second = set.fileSystems[1].get();
    set.resolvedMaps.resize(2);
    set.resolvedMaps[1][0xb2].relativePath = "b.png";
    set.packHashVersions = {5, 2};
    set.preloadSets = {{"p.png"}, {}};
    set.hashVersions = {5, 2};
    set.lowMipBytes = 1000;
    installReplacementPacks(map, std::move(set));

    // The versions in use replace the earlier {1} and come out ascending, as the set orders them,
    // while packHashVersions below keeps pack order, {5, 2}.
    EXPECT_EQ(map.hashVersionsInUse, (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(map.usedBytes, 1100u);
    EXPECT_EQ(map.cachedBytes, 1040u);
    ASSERT_EQ(map.fileSystems.size(), 2u);
    EXPECT_EQ(map.fileSystems[1].get(), second);
    EXPECT_EQ(map.resolvedMaps[1].at(0xb2).relativePath, "b.png");
    EXPECT_EQ(map.packHashVersions, (std::vector<uint32_t>{5, 2}));
    // The preload set of pack 0 becomes its streamed paths under the same index.
    EXPECT_EQ(map.streamedPaths[0].count("p.png"), 1u);
    EXPECT_EQ(map.waitingReplacements.size(), 2u);
    // Two packs are no single folder, and the last load's database is not theirs to edit.
    EXPECT_FALSE(map.singleDirectory);

    // Installed over the two-pack state above, so anything left behind from it would show. Its
    // database is left unset, as for a folder that has none.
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
    // One slot for each pack of the new set: the two from the previous install are gone.
    EXPECT_EQ(map.waitingReplacements.size(), 1u);
}

}  // namespace
