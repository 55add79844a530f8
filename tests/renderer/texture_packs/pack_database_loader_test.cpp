// One pack's trouble (bad JSON, a folder that cannot be listed) drops that pack's share
// with a message and never stops the other packs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "renderer/texture_packs/pack_fixture.h"
#include "kit.h"
#include "texture_packs/file_system_directory.h"
#include "texture_packs/pack_database_loader.h"

namespace fs = std::filesystem;
using namespace packs_test;
using namespace Prism;

namespace pack_database_loader_test {
namespace {

const char* const Database = R"({"textures": [{"path": "a", "hashes": {"prism": "00000000000000a1"}}]})";

// A pack whose listing fails part-way, as a folder that cannot be opened does.
class FailingListing : public MemoryFileSystem {
public:
    FailingListing() : MemoryFileSystem({}) { contents["prism.json"] = Database; }
    FileSystemIterator begin() const override {
        throw fs::filesystem_error("recursive_directory_iterator", "sub",
                                   std::make_error_code(std::errc::permission_denied));
    }
};

TEST(PackDatabaseLoader, OnePacksTroubleOnlyDropsThatPack) {
    MemoryFileSystem good({"a.png", "prism.json"});
    good.contents["prism.json"] = Database;
    MemoryFileSystem badJson({"a.png"});
    badJson.contents["prism.json"] = R"({"textures": {}})";
    MemoryFileSystem tooNew({"a.png"});
    tooNew.contents["prism.json"] = R"({"configuration": {"hashVersion": 6}, "textures": [{"path": "a"}]})";
    MemoryFileSystem noDatabase({"a.png"});
    FailingListing unreadable;

    std::vector<const FileSystem*> packs = {&badJson, &unreadable, &tooNew, &noDatabase, &good};
    std::vector<ResolvedReplacementMap> maps(packs.size());
    std::vector<ReplacementPreloadSet> preloads(packs.size());
    testing::internal::CaptureStderr();
    std::vector<bool> loaded;
    for (size_t i = 0; i < packs.size(); i++) {
        loaded.push_back(loadPackDatabase(*packs[i], uint32_t(i), maps[i], &preloads[i], "pack" + std::to_string(i)).has_value());
    }
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_NE(messages.find("Texture pack pack0: JSON parsing error: [json.exception.type_error.302] type must be array, but is object\n"),
              std::string::npos);
    EXPECT_NE(messages.find("Texture pack pack1: failed to resolve its replacements: "), std::string::npos);
    for (size_t i = 0; i + 1 < packs.size(); i++) EXPECT_TRUE(maps[i].empty()) << i;
    ASSERT_EQ(maps[4].size(), 1u);
    EXPECT_EQ(maps[4].at(0xa1).relativePath, "a.png");
    EXPECT_EQ(maps[4].at(0xa1).packIndex, 4u);
}

// A real folder the process may not open (permissions taken away, checked as an
// unprivileged user): listing that pack fails, the next pack still resolves.
TEST(PackDatabaseLoader, UnreadableSubfolderOnDisk) {
    TempFolder top;
    writeFile(top / "first/prism.json", Database);
    writeFile(top / "first/a.png", "a");
    writeFile(top / "first/locked/b.png", "b");
    writeFile(top / "second/prism.json", Database);
    writeFile(top / "second/a.png", "a");
    for (const char* folder : {"first", "second"}) fs::permissions(top / folder, fs::perms(0755));
    fs::permissions(top / "first/locked", fs::perms::none);

    kit::ChildResult child = kit::run_forked([&] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        FileSystemDirectory first(top / "first");
        FileSystemDirectory second(top / "second");
        ResolvedReplacementMap firstMap, secondMap;
        bool firstLoaded = loadPackDatabase(first, 0, firstMap, nullptr, "first").has_value();
        bool secondLoaded = loadPackDatabase(second, 1, secondMap, nullptr, "second").has_value();
        printf("%d %zu %d %zu\n", firstLoaded, firstMap.size(), secondLoaded, secondMap.size());
    });
    fs::permissions(top / "first/locked", fs::perms(0755));
    ASSERT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(child.out, "0 0 1 1\n");
    EXPECT_EQ(child.err.rfind("Texture pack first: failed to resolve its replacements: ", 0), 0u) << child.err;
}

// Links in a loop inside a folder pack are passed over with a line; the pack's other files
// still resolve.
TEST(PackDatabaseLoader, ALinkLoopInsideAFolderPackIsPassedOver) {
    TempFolder top;
    writeFile(top / "pack/prism.json", Database);
    writeFile(top / "pack/a.png", "a");
    fs::create_directories(top / "pack/sub");
    fs::create_symlink(top / "pack/sub/loop", top / "pack/sub/loop");
    FileSystemDirectory pack(top / "pack");
    ResolvedReplacementMap map;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(loadPackDatabase(pack, 0, map, nullptr, "looped").has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Texture pack " + (top / "pack").string() + ": sub/loop passed over: Too many levels of symbolic links\n");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(0xa1).relativePath, "a.png");
}

// A database far larger than any pack needs (a sparse file of 6 GiB in a folder pack) is not
// read: one line, at once, nothing allocated for it.
TEST(PackDatabaseLoader, AHugeDatabaseIsNotRead) {
    TempFolder top;
    writeFile(top / "pack/a.png", "a");
    {
        std::ofstream(top / "pack/prism.json").flush();
    }
    fs::resize_file(top / "pack/prism.json", uint64_t(6) << 30);
    FileSystemDirectory pack(top / "pack");
    ResolvedReplacementMap map;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadPackDatabase(pack, 0, map, nullptr, "big").has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Texture pack big: prism.json is 6442450944 bytes, more than a pack database can be (32 MiB): not read\n");
    EXPECT_TRUE(map.empty());
}

// The limit itself is a size a database may have: a database of exactly 32 MiB (padded with
// blanks) is read, one byte more is not.
TEST(PackDatabaseLoader, ADatabaseUpToTheLimitIsRead) {
    const uint64_t limit = uint64_t(32) << 20;
    const struct {
        uint64_t size;
        bool loaded;
    } cases[] = {{limit, true}, {limit + 1, false}};
    for (const auto& c : cases) {
        MemoryFileSystem pack({"a.png", "prism.json"});
        std::string padded = Database;
        padded.resize(size_t(c.size), ' ');
        pack.contents["prism.json"] = padded;
        ResolvedReplacementMap map;
        testing::internal::CaptureStderr();
        bool loaded = loadPackDatabase(pack, 0, map, nullptr, "edge").has_value();
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loaded) << c.size << " " << messages;
        EXPECT_EQ(map.size(), c.loaded ? 1u : 0u) << c.size;
    }
}

}  // namespace
}  // namespace pack_database_loader_test
