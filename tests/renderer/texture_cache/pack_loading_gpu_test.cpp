// Reading opened packs on the device: databases (the last pack first, version 6 passed
// over), low-mip caches (the later pack's texture of a path wins, a bad file drops only its
// own textures) and the copies that fill them.
#include <gtest/gtest.h>

#include <fstream>

#include "kit.h"
#include "low_mip_file.h"
#include "renderer/texture_packs/pack_fixture.h"
#include "recording_command_list.h"
#include "rhi_fixture.h"
#include "texture_cache/pack_loading.h"
#include "texture_cache/texture.h"

namespace {

using namespace Prism;
namespace fs = std::filesystem;

const char* const DatabaseV5 = R"({"configuration": {"hashVersion": 5},
    "textures": [{"path": "a", "hashes": {"prism": "00000000000000a1"}, "operation": "preload"},
                 {"path": "s", "hashes": {"prism": "00000000000000b2"}}]})";
const char* const DatabaseV6 = R"({"configuration": {"hashVersion": 6},
    "textures": [{"path": "a", "hashes": {"prism": "00000000000000a1"}}]})";
const char* const DatabaseV2 = R"({"configuration": {"hashVersion": 2},
    "textures": [{"path": "c", "hashes": {"prism": "00000000000000c3"}}]})";

std::string lowMipText(const std::vector<lowmiptest::Record>& records) {
    const auto bytes = lowmiptest::makeFile(records);
    return std::string(bytes.begin(), bytes.end());
}

class PackReadingTest : public rhitest::RhiTest {
protected:
    fs::path folderPack(const std::string& name, const char* database, const std::string& lowMip, std::vector<std::string> files) {
        const fs::path root = folder.path() / name;
        fs::create_directories(root);
        if (database) packs_test::writeFile(root / "prism.json", std::string(database));
        if (!lowMip.empty()) packs_test::writeFile(root / "prism-low-mip-cache.bin", lowMip);
        for (const auto& f : files) packs_test::writeFile(root / f, std::string("image"));
        return root;
    }

    kit::TempDir folder;
    std::unordered_map<std::string, LowMipTexture> lowMips;
};

TEST_F(PackReadingTest, DatabasesAndLowMipCachesOfEveryPack) {
    using lowmiptest::rgba8;
    // Pack 0: a v5 database and low-mips of "s.png" and "shared.png". Pack 1: a v6 database
    // (passed over) and its own "shared.png". Pack 2: no database, a low-mip of "only.png".
    // Pack 3 (a zip): a v2 database.
    std::vector<ReplacementPack> packs = {
        {folderPack("zero", DatabaseV5, lowMipText({rgba8("s.png", 4, 4, 1), rgba8("shared.png", 2, 2, 1, 10)}), {"a.png", "s.png"}), ""},
        {folderPack("one", DatabaseV6, lowMipText({rgba8("shared.png", 4, 2, 2, 20)}), {"a.png"}), ""},
        {folderPack("two", nullptr, lowMipText({rgba8("only.png", 1, 1, 1)}), {}), ""},
        {folder.path() / "three.zip", ""},
    };
    packs_test::writeFile(packs[3].path, packs_test::buildZip({{"prism.json", 0, packs_test::bytesOf(DatabaseV2)},
                                                    {"c.dds", 0, packs_test::bytesOf("dds")}}));
    LoadedPackSet set;
    ASSERT_TRUE(openReplacementPacks(packs, set));
    testing::internal::CaptureStderr();
    readReplacementPacks(set, *device_, *list_, lowMips);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");   // version 6 is passed over without a word
    submitAndWait();
    list_->begin();

    EXPECT_EQ(set.packHashVersions, (std::vector<uint32_t>{5, 0, 0, 2}));
    EXPECT_EQ(set.hashVersions, (std::set<uint32_t>{2, 5}));
    EXPECT_EQ(set.resolvedMaps[0].size(), 2u);
    EXPECT_EQ(set.resolvedMaps[0].at(0xa1).relativePath, "a.png");
    EXPECT_TRUE(set.resolvedMaps[1].empty());
    EXPECT_EQ(set.resolvedMaps[3].at(0xc3).relativePath, "c.dds");
    EXPECT_EQ(set.preloadSets[0], (ReplacementPreloadSet{"a.png"}));
    EXPECT_FALSE(set.database.has_value());   // four packs: not a single folder

    ASSERT_EQ(lowMips.size(), 3u);
    EXPECT_EQ(lowMips.at("shared.png").texture->width, 4u);   // pack 1's, read before pack 0's
    EXPECT_EQ(lowMips.at("shared.png").texture->mipmaps, 2u);
    EXPECT_EQ(lowMips.at("s.png").texture->width, 4u);
    EXPECT_EQ(lowMips.at("only.png").texture->width, 1u);
    EXPECT_EQ(set.lowMipBytes, 64u + 32 + 8 + 4);
    EXPECT_EQ(set.lowMipUploadBuffers.size(), 3u);

    const auto back = readTexture(lowMips.at("shared.png").texture->texture.get());
    ASSERT_EQ(back.size(), 8u);
    EXPECT_EQ(back[0], rhitest::rgba(20, 21, 22, 23));
}

TEST_F(PackReadingTest, ABadLowMipCacheDropsOnlyItsOwnTextures) {
    using lowmiptest::rgba8;
    auto bad = rgba8("late.png", 2, 2, 1);
    bad.magic = 0;
    std::vector<ReplacementPack> packs = {
        {folderPack("good", nullptr, lowMipText({rgba8("g.png", 2, 2, 1)}), {}), ""},
        {folderPack("bad", nullptr, lowMipText({rgba8("early.png", 2, 2, 1), bad}), {}), ""},
    };
    LoadedPackSet set;
    ASSERT_TRUE(openReplacementPacks(packs, set));
    rhitest::RecordingCommandList recording;
    testing::internal::CaptureStderr();
    readReplacementPacks(set, *device_, recording, lowMips);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Texture pack " + packs[1].path.string() + ": failed to load low mip cache.\n");
    ASSERT_EQ(lowMips.size(), 1u);
    EXPECT_EQ(lowMips.count("g.png"), 1u);
    EXPECT_EQ(set.lowMipBytes, 16u);
    EXPECT_EQ(recording.all(rhitest::RecordedCommand::Kind::CopyTextureRegion).size(), 1u);
}

// A low-mip cache far larger than any pack needs (a sparse file of 6 GiB in a folder pack) is
// not read: one line naming the pack, at once; the pack's database still counts. One of
// exactly the limit (256 MiB) is still read and handed to the loader; zeroes are no low-mip
// cache, so the loader refuses it with its own line.
TEST_F(PackReadingTest, AHugeLowMipCacheIsNotRead) {
    const struct {
        const char* name;
        uint64_t size;
        const char* message;
        size_t uploadBuffers;
    } cases[] = {
        {"huge", uint64_t(6) << 30,
         ": prism-low-mip-cache.bin is 6442450944 bytes, more than a low-mip cache can be (256 MiB): not read\n", 0},
        {"edge", uint64_t(256) << 20, ": failed to load low mip cache.\n", 1},
    };
    for (const auto& c : cases) {
        const fs::path root = folderPack(c.name, DatabaseV5, "", {"a.png", "s.png"});
        { std::ofstream(root / "prism-low-mip-cache.bin").flush(); }
        fs::resize_file(root / "prism-low-mip-cache.bin", c.size);
        LoadedPackSet set;
        ASSERT_TRUE(openReplacementPacks({{root, ""}}, set));
        rhitest::RecordingCommandList recording;
        testing::internal::CaptureStderr();
        readReplacementPacks(set, *device_, recording, lowMips);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Texture pack " + root.string() + c.message);
        EXPECT_TRUE(lowMips.empty()) << c.name;
        EXPECT_EQ(set.lowMipUploadBuffers.size(), c.uploadBuffers) << c.name;
        EXPECT_EQ(set.resolvedMaps[0].size(), 2u) << c.name;
    }
}

TEST_F(PackReadingTest, ASingleFolderKeepsItsDatabase) {
    LoadedPackSet set;
    ASSERT_TRUE(openReplacementPacks({{folderPack("solo", DatabaseV5, "", {"a.png"}), ""}}, set));
    rhitest::RecordingCommandList recording;
    readReplacementPacks(set, *device_, recording, lowMips);
    ASSERT_TRUE(set.database.has_value());
    EXPECT_EQ(set.database->textures.size(), 2u);
    EXPECT_TRUE(recording.commands.empty());
    EXPECT_TRUE(set.lowMipUploadBuffers.empty());
}

}  // namespace
