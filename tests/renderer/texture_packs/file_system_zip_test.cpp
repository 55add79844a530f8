#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "renderer/texture_packs/pack_fixture.h"
#include "platform/zip.h"
#include "texture_packs/file_system_zip.h"

using namespace packs_test;
using Prism::FileSystemZip;

namespace {

class ZipTest : public ::testing::Test {
protected:
    std::unique_ptr<Prism::FileSystem> open(const Bytes& archive, const std::string& root = "") {
        std::filesystem::path path = folder_ / ("archive" + std::to_string(count_++) + ".zip");
        writeFile(path, archive);
        return FileSystemZip::create(path, root);
    }
    std::vector<std::string> names(const Prism::FileSystem& fileSystem) {
        std::vector<std::string> result;
        for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) result.push_back(*it);
        std::sort(result.begin(), result.end());
        return result;
    }

    TempFolder folder_;
    int count_ = 0;
};

TEST_F(ZipTest, RootFolderSelectsAndStripsAPrefix) {
    Bytes archive = buildZip({{.name = "pack/a.png", .content = bytesOf("a")},
                              {.name = "pack/sub/b.png", .content = bytesOf("b")},
                              {.name = "pack/", .content = {}}});
    struct Case {
        std::string root;
        std::vector<std::string> expected;
    } cases[] = {
        {"pack", {"a.png", "sub/b.png"}},
        {"", {"pack/a.png", "pack/sub/b.png"}},
        {"Pack", {}},  // case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        auto pack = open(archive, c.root);
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(names(*pack), c.expected);
    }
}

TEST_F(ZipTest, EntriesByNameMethodAndSize) {
    Bytes big(70000);
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7 / 13);
    auto pack = open(buildZip({
        {.name = "sub\\c.png", .content = bytesOf("cc")},
        {.name = "stored.bin", .method = 0, .content = big},
        {.name = "deflated.bin", .method = 8, .content = big},
        {.name = "zstd.bin", .method = 93, .content = big},
        {.name = "bzip2.bin", .method = 12, .content = bytesOf("x")},
        {.name = "empty.png", .content = {}},
    }));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(names(*pack), (std::vector<std::string>{"deflated.bin", "empty.png", "stored.bin", "sub/c.png", "zstd.bin"}));
    EXPECT_FALSE(pack->exists("sub\\c.png"));
    EXPECT_EQ(pack->canonicalPath("sub\\c.png"), "sub\\c.png");
    EXPECT_FALSE(pack->exists("sub"));  // folders are not entries

    for (const char* name : {"stored.bin", "deflated.bin", "zstd.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(pack->fileSize(name), big.size());
        Bytes read(big.size() + 1, 0xAB);
        EXPECT_FALSE(pack->readFile(name, read.data(), big.size() - 1));
        EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](uint8_t b) { return b == 0xAB; }));
        EXPECT_TRUE(pack->readFile(name, read.data(), read.size()));
        EXPECT_TRUE(std::equal(big.begin(), big.end(), read.begin()));
        EXPECT_EQ(read.back(), 0xAB);
    }

    // An unsupported method is absent.
    uint8_t byte = 0;
    EXPECT_FALSE(pack->exists("bzip2.bin"));
    EXPECT_EQ(pack->fileSize("bzip2.bin"), 0u);
    EXPECT_FALSE(pack->readFile("bzip2.bin", &byte, 1));

    EXPECT_EQ(pack->fileSize("empty.png"), 0u);
    EXPECT_TRUE(pack->readFile("empty.png", nullptr, 0));
}

TEST_F(ZipTest, ArchivesWithoutEntriesOpenAndEmptyFilesDoNot) {
    auto none = open(buildZip({}));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->begin() == none->end());

    testing::internal::CaptureStderr();
    auto zeroBytes = open({});
    EXPECT_EQ(zeroBytes, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" is empty.\n"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(folder_ / "missing.zip", ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot open " + (folder_ / "missing.zip").string() + ": " + strerror(ENOENT) + ".\n")
        << "which file and why";

    EXPECT_EQ(open(bytesOf("this is not an archive at all, just text")), nullptr);
}

TEST_F(ZipTest, Zip64RecordsAndExtraFieldsAreRead) {
    auto pack = open(buildZip({{.name = "a.png", .method = 8, .content = bytesOf("zip64 entry"), .zip64 = true},
                               {.name = "b.png", .content = bytesOf("plain")}},
                              {.zip64End = true}));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(listAndRead(*pack)["a.png"].content, bytesOf("zip64 entry"));
    EXPECT_EQ(listAndRead(*pack)["b.png"].content, bytesOf("plain"));
}

// A read that cannot deliver exactly the declared bytes is a failure, never stale data.
TEST_F(ZipTest, ShortOrDamagedDataFailsTheRead) {
    Bytes content = bytesOf("0123456789abcdef0123456789abcdef");
    Bytes moreContent = content;
    moreContent.insert(moreContent.end(), content.begin(), content.end());
    auto pack = open(buildZip({
        {.name = "short.zst", .method = 93, .content = content, .declaredSize = content.size() + 5},
        {.name = "short.deflate", .method = 8, .content = content, .declaredSize = content.size() + 5},
        {.name = "long.zst", .method = 93, .content = moreContent, .declaredSize = content.size()},
        {.name = "long.deflate", .method = 8, .content = moreContent, .declaredSize = content.size()},
        {.name = "corrupt.deflate", .method = 8, .content = content, .compressed = Bytes(20, 0xFF)},
        {.name = "badsignature.png", .content = content, .localSignature = 0x04034B51},
    }));
    ASSERT_NE(pack, nullptr);
    for (const char* name : {"short.zst", "short.deflate", "long.zst", "long.deflate", "corrupt.deflate",
                             "badsignature.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pack->exists(name));
        Bytes buffer(pack->fileSize(name));
        EXPECT_FALSE(pack->readFile(name, buffer.data(), buffer.size()));
    }
}

// Crafted directories: sizes that would make a caller allocate without bound, data past
// the end, entries sharing bytes, names that climb out of the pack. Each is refused with a
// message; sound entries of the same archive stay readable.
TEST_F(ZipTest, CraftedEntriesAreRefused) {
    Bytes content = bytesOf("payload payload payload");
    Bytes shared = buildZip({{.name = "first.png", .content = content}});
    struct Case {
        const char* what;
        ZipBuildEntry entry;
        const char* message;
    } cases[] = {
        {"huge zip64 size", {.name = "x.png", .content = content, .declaredSize = uint64_t(1) << 40, .zip64 = true},
         "declared size too large"},
        {"stored sizes differ", {.name = "x.png", .content = content, .declaredSize = 4000000}, "stored sizes differ"},
        {"more than a pack file needs", {.name = "x.png", .method = 8, .content = content, .declaredSize = 300u << 20},
         "declared size too large"},
        {"deflate ratio", {.name = "x.png", .method = 8, .content = content, .declaredSize = 200000000},
         "declared size beyond what deflate can produce"},
        {"zstd ratio", {.name = "x.png", .method = 93, .content = content, .declaredSize = 200000000},
         "declared size beyond what Zstandard can produce"},
        {"offset past end", {.name = "x.png", .content = content, .centralOffset = 1u << 30},
         "data lies past the end of the archive"},
        {"overlap", {.name = "x.png", .content = content, .centralOffset = 0}, "overlaps another entry"},
        {"parent", {.name = "../x.png", .content = content}, "path leaves the pack"},
        {"absolute", {.name = "/x.png", .content = content}, "path leaves the pack"},
        {"inner parent", {.name = "a/../../x.png", .content = content}, "path leaves the pack"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        auto pack = open(buildZip({{.name = "good.png", .content = content}, c.entry}));
        std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_NE(pack, nullptr);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_FALSE(pack->exists(c.entry.name));
        if (std::string(c.what) == "overlap") {
            EXPECT_FALSE(pack->exists("good.png"));  // both sides of an overlap go
        } else {
            EXPECT_EQ(listAndRead(*pack)["good.png"].content, content);
        }
    }
}

// A local header whose name and extra lengths push the data into the next entry or past
// the directory fails the read instead of reading those bytes.
TEST_F(ZipTest, LocalHeaderCannotReachPastItsEntry) {
    Bytes content = bytesOf("0123456789");
    Bytes archive = buildZip({{.name = "a.png", .content = content}, {.name = "b.png", .content = content}});
    archive[28] = 0xFF;  // a.png's local extra length
    archive[29] = 0xFF;
    auto pack = open(archive);
    ASSERT_NE(pack, nullptr);
    Bytes buffer(content.size());
    EXPECT_FALSE(pack->readFile("a.png", buffer.data(), buffer.size()));
    EXPECT_TRUE(pack->readFile("b.png", buffer.data(), buffer.size()));
}

TEST_F(ZipTest, LaterEntryOfTheSameNameWins) {
    auto pack = open(buildZip({{.name = "a.png", .content = bytesOf("old")},
                               {.name = "a.png", .content = bytesOf("newer")}}));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(listAndRead(*pack)["a.png"].content, bytesOf("newer"));
}

// A directory too big for the archive's last 64 KiB is read from where the end records say it
// starts, with and without the zip64 end record.
TEST_F(ZipTest, ALargeDirectoryIsReadFromWhereItStarts) {
    std::vector<ZipBuildEntry> entries;
    for (int i = 0; i < 2000; i++) {
        entries.push_back({.name = "textures/with-a-long-folder-name/picture" + std::to_string(i) + ".png",
                           .content = bytesOf(std::to_string(i))});
    }
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "plain");
        auto pack = open(buildZip(entries, {.zip64End = zip64}));
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(names(*pack).size(), 2000u);
        Bytes read(4);
        ASSERT_EQ(pack->fileSize("textures/with-a-long-folder-name/picture1999.png"), 4u);
        EXPECT_TRUE(pack->readFile("textures/with-a-long-folder-name/picture1999.png", read.data(), read.size()));
        EXPECT_EQ(read, bytesOf("1999"));
    }
}

// The 20 bytes before an end record may hold a zip64 locator: a window of the archive's tail
// that starts after them asks for them, even when the end record lies at offset 20 exactly.
TEST_F(ZipTest, AWindowAsksForTheBytesWhereALocatorMayLie) {
    Bytes archive(20, 0);  // no locator: an empty archive behind 20 bytes of anything
    const Bytes end = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0xFF, 0xFF};
    archive.insert(archive.end(), end.begin(), end.end());
    archive.resize(archive.size() + 0xFFFF, 0);  // the longest comment
    for (const uint64_t base : {1u, 20u}) {
        SCOPED_TRACE(base);
        platform::ZipCentralDirectory directory;
        uint64_t needFrom = base;
        EXPECT_FALSE(platform::read_zip_central_directory(archive.data() + base, base, archive.size(), directory,
                                                          &needFrom));
        EXPECT_EQ(needFrom, 0u);
    }
    platform::ZipCentralDirectory directory;
    uint64_t needFrom = 0;
    ASSERT_TRUE(platform::read_zip_central_directory(archive.data(), 0, archive.size(), directory, &needFrom));
    EXPECT_TRUE(directory.entries.empty());
    EXPECT_EQ(directory.offset, 20u);
}

// An end record whose directory would take 80 MiB (a sparse archive, the directory said to
// start at its first byte) is refused before the directory is read: one line with the limit.
TEST_F(ZipTest, ADirectoryBeyondSixtyFourMiBIsNotRead) {
    const uint64_t size = uint64_t(80) << 20;
    const std::filesystem::path path = folder_ / "huge-directory.zip";
    writeFile(path, Bytes{});
    std::filesystem::resize_file(path, size);
    const uint32_t directorySize = uint32_t(size - 22);
    Bytes end = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0,
                 uint8_t(directorySize), uint8_t(directorySize >> 8), uint8_t(directorySize >> 16), uint8_t(directorySize >> 24),
                 0, 0, 0, 0, 0, 0};
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(size - 22));
        file.write(reinterpret_cast<const char*>(end.data()), std::streamsize(end.size()));
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(path, ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Texture pack " + path.string() + ": central directory larger than 64 MiB.\n");
}

// Another program rewrites or cuts the archive in place while the pack is in use: its reads
// fail, with one line naming it, and nothing ends the program.
TEST_F(ZipTest, AnArchiveRewrittenInPlaceIsNoLongerRead) {
    Bytes big(300000);
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 31 / 7);
    const Bytes archive = buildZip({{.name = "stored.bin", .content = big}, {.name = "deflated.bin", .method = 8, .content = big}});
    const struct {
        const char* what;
        Bytes replacement;
    } cases[] = {
        {"cut", Bytes(archive.begin(), archive.begin() + 100)},
        {"emptied", {}},
        {"longer", [&] {
             Bytes longer = archive;
             longer.resize(archive.size() + 5000, 0x55);
             return longer;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder_ / (std::string("rewritten-") + c.what + ".zip");
        writeFile(path, archive);
        auto pack = FileSystemZip::create(path, "");
        ASSERT_NE(pack, nullptr);
        Bytes read(big.size());
        ASSERT_TRUE(pack->readFile("stored.bin", read.data(), read.size()));
        writeFile(path, c.replacement);   // the same file, truncated and written again
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pack->readFile("stored.bin", read.data(), read.size()));
        EXPECT_FALSE(pack->readFile("deflated.bin", read.data(), read.size()));
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(messages, "Texture pack " + path.string() +
                                " changed on disk while in use: it is not read again until the packs are loaded again.\n");
    }
}

// What is not a regular file is not an archive, and opening it does not wait (a FIFO would
// block an ordinary open until a writer came).
TEST_F(ZipTest, AFifoIsRefusedAtOnce) {
    const std::filesystem::path path = folder_ / "fifo.rtz";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(path, ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), path.string() + " is not a regular file.\n");
}

}  // namespace
