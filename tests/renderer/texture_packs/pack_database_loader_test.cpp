// One pack's trouble (bad JSON, a folder that cannot be listed) drops that pack's share
// with a message and never stops the other packs.
#include <gtest/gtest.h>

#include <unistd.h>

#include "pack_fixture.h"
#include "kit.h"
#include "texture_packs/file_system_directory.h"
#include "texture_packs/pack_database_loader.h"

namespace fs = std::filesystem;
using namespace packs_test;
using namespace Prism;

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
        loaded.push_back(loadPackDatabase(*packs[i], uint32_t(i), maps[i], &preloads[i]).has_value());
    }
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_NE(messages.find("JSON parsing error: [json.exception.type_error.302] type must be array, but is object\n"),
              std::string::npos);
    EXPECT_NE(messages.find("Failed to resolve the replacements of texture pack 1: "), std::string::npos);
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
        bool firstLoaded = loadPackDatabase(first, 0, firstMap, nullptr).has_value();
        bool secondLoaded = loadPackDatabase(second, 1, secondMap, nullptr).has_value();
        printf("%d %zu %d %zu\n", firstLoaded, firstMap.size(), secondLoaded, secondMap.size());
    });
    fs::permissions(top / "first/locked", fs::perms(0755));
    ASSERT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(child.out, "0 0 1 1\n");
    EXPECT_EQ(child.err.rfind("Failed to resolve the replacements of texture pack 0: ", 0), 0u) << child.err;
}

}  // namespace
