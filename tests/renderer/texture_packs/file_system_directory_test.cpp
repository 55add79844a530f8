/*
 * Runs the folder-backed pack file system on real temporary folders: listing through its
 * iterators, lookups and reads by relative path, and the rule that no path leads out of the root.
 * Each test builds its tree first and then opens a pack on it. Paths that can't be served give
 * false, 0 or an empty string, while a missing root throws once listing begins.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "renderer/texture_packs/pack_fixture.h"
#include "texture_packs/file_system_directory.h"

namespace fs = std::filesystem;
using namespace packs_test;
using Prism::FileSystemDirectory;

namespace {

// Sorted because the order of a directory walk is unspecified.
std::vector<std::string> listed(const Prism::FileSystem& fileSystem) {
    std::vector<std::string> paths;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) paths.push_back(*it);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FileSystemDirectory, EmptyRootsListNothing) {
    TempFolder empty;
    EXPECT_TRUE(FileSystemDirectory(empty.path()).begin() == FileSystemDirectory(empty.path()).end());
    TempFolder onlyFolders;
    fs::create_directories(onlyFolders / "a/b");
    fs::create_directories(onlyFolders / "c");
    FileSystemDirectory folders(onlyFolders.path());
    EXPECT_TRUE(folders.begin() == folders.end());
}

TEST(FileSystemDirectory, ListsRegularFilesOnlyAndReadsThem) {
    TempFolder root;
    writeFile(root / "a.png", "AAAA");
    writeFile(root / "sub/b.png", "BB");
    FileSystemDirectory pack(root.path());
    EXPECT_EQ(listed(pack), (std::vector<std::string>{"a.png", "sub/b.png"}));

    // The empty path would name the root itself and is refused, while a folder below it exists
    // although it is never listed.
    EXPECT_FALSE(pack.exists(""));
    EXPECT_TRUE(pack.exists("sub"));
    EXPECT_TRUE(pack.exists("sub/b.png"));
    EXPECT_FALSE(pack.exists("missing.png"));
    EXPECT_EQ(pack.fileSize("a.png"), 4u);
    // A size of 0 alone does not tell a missing file from an empty one.
    EXPECT_EQ(pack.fileSize("missing.png"), 0u);
    EXPECT_EQ(pack.canonicalPath("sub/./b.png"), "sub/b.png");
    EXPECT_EQ(pack.canonicalPath("missing.png"), "");

    uint8_t buffer[8];
    // The filler shows which bytes a read leaves untouched.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_FALSE(pack.readFile("missing.png", buffer, sizeof(buffer)));
    // A larger capacity is fine; only the file's length is filled.
    EXPECT_TRUE(pack.readFile("sub/b.png", buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[0], 'B');
    EXPECT_EQ(buffer[1], 'B');
    EXPECT_EQ(buffer[2], 0xEE);
}

TEST(FileSystemDirectory, IteratorHandlesShareOrKeepTheirPosition) {
    TempFolder root;
    writeFile(root / "a.png", "A");
    writeFile(root / "b.png", "B");
    FileSystemDirectory pack(root.path());
    auto first = pack.begin();
    auto copy = first;
    auto independent = pack.begin();
    const std::string& cached = *first;
    EXPECT_EQ(&cached, &*first);  // second call at one position: the same cached string
    // A real copy, because the cached string may change when the position moves.
    std::string before = *first;
    ++copy;
    EXPECT_NE(*first, before);  // the copy moved the shared position
    EXPECT_EQ(*independent, before);
    ++first;
    // Two files, two steps: one through the copy and one here, both on the shared position.
    EXPECT_TRUE(first == pack.end());
    EXPECT_TRUE(independent != pack.end());
}

TEST(FileSystemDirectory, MissingRootRaisesOnBegin) {
    TempFolder root;
    // Construction accepts a missing folder; only begin() looks for it.
    FileSystemDirectory pack(root / "absent");
    EXPECT_THROW(pack.begin(), fs::filesystem_error);
}

// Links and '..' never take a pack read outside the pack's root.
TEST(FileSystemDirectory, PathsNeverLeaveTheRoot) {
    TempFolder top;
    writeFile(top / "secret.txt", "secret");
    writeFile(top / "pack/inside.png", "in");
    fs::create_symlink(top / "secret.txt", top / "pack/outside-link.png");
    fs::create_symlink(top / "pack/inside.png", top / "pack/inside-link.png");
    // This link leads to the folder that holds the pack, so a listing that followed it would come
    // round to the pack again.
    fs::create_directory_symlink(top.path(), top / "pack/up");
    FileSystemDirectory pack(top / "pack");

    // The link to a file inside is reported under its target's path; the link leading out
    // and the link to a folder are not reported.
    EXPECT_EQ(listed(pack), (std::vector<std::string>{"inside.png", "inside.png"}));

    uint8_t buffer[16] = {};
    struct Case {
        const char* path;
    };
    for (const char* path : {"../secret.txt", "outside-link.png", "up/secret.txt", "up/pack/../secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(pack.readFile(path, buffer, sizeof(buffer)));
        EXPECT_EQ(pack.fileSize(path), 0u);
        EXPECT_FALSE(pack.exists(path));
        EXPECT_EQ(pack.canonicalPath(path), "");
    }
    // In std::filesystem, appending an absolute path to a root discards the root, so this form
    // needs its own check.
    std::string absolute = (top / "secret.txt").string();
    EXPECT_FALSE(pack.readFile(absolute, buffer, sizeof(buffer)));
    EXPECT_FALSE(pack.exists(absolute));
    // Still 0 from its initialisation, so no refused read copied a byte to the start.
    EXPECT_EQ(buffer[0], 0);

    EXPECT_TRUE(pack.readFile("inside-link.png", buffer, sizeof(buffer)));
    EXPECT_EQ(pack.canonicalPath("inside-link.png"), "inside.png");
    // The resolved target decides, not the route: this path leaves through the link and comes back
    // inside, so it is accepted.
    EXPECT_EQ(pack.canonicalPath("up/pack/inside.png"), "inside.png");
}

}  // namespace
