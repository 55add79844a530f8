// A generated corpus of damaged archives run through the central directory reader (over an
// exact-size heap copy, so that AddressSanitizer sees any read past the end) and through
// the zip file system (mapping, index, every read).
#include <gtest/gtest.h>

#include <random>

#include "fuzz.h"
#include "renderer/texture_packs/pack_fixture.h"
#include "texture_packs/file_system_zip.h"
#include "platform/zip.h"

using namespace packs_test;

namespace {

std::vector<Bytes> seedArchives() {
    Bytes text = bytesOf("the quick brown fox jumps over the lazy dog, again and again and again");
    Bytes pattern(3000);
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = uint8_t((i * i) >> 3);
    return {
        buildZip({{.name = "a.png", .content = text},
                  {.name = "dir/b.dds", .method = 8, .content = pattern},
                  {.name = "c.png", .method = 93, .content = pattern}}),
        buildZip({{.name = "root/a.png", .method = 8, .content = text, .zip64 = true},
                  {.name = "root/b.png", .method = 93, .content = text, .zip64 = true}},
                 {.zip64End = true}),
        buildZip({{.name = "only.png", .content = {}}}),
    };
}


TEST(ZipFuzz, DamagedArchivesAreReadOnlyWithinBounds) {
    // Thousands of small archives: in memory-backed storage where the system has it.
    TempFolder folder(std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                 : std::filesystem::temp_directory_path());
    std::vector<Bytes> seeds = seedArchives();
    kit::Fuzz fuzz(20261214, 4000);
    std::mt19937& random = fuzz.rng;
    int opened = 0;
    int readOk = 0;
    testing::internal::CaptureStderr();  // refused entries are reported; not checked here
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        Bytes archive = seeds[i % seeds.size()];
        int mutations = 1 + int(random() % 4);
        for (int m = 0; m < mutations; m++) kit::mutate_bytes(archive, random);

        // Exact-size heap copy: any read past its end is caught by AddressSanitizer.
        auto* exact = new uint8_t[archive.size() + (archive.empty() ? 1 : 0)];
        std::copy(archive.begin(), archive.end(), exact);
        platform::ZipCentralDirectory directory;
        if (platform::read_zip_central_directory(archive.empty() ? nullptr : exact, archive.size(), directory)) {
            EXPECT_LE(directory.offset, archive.size());
            EXPECT_LE(directory.entries.size() * 46, archive.size());
        }
        delete[] exact;

        std::filesystem::path path = folder / ("fuzz" + std::to_string(i % 2) + ".zip");
        writeFile(path, archive);
        auto pack = Prism::FileSystemZip::create(path, i % 3 == 1 ? "root" : "");
        if (pack) {
            opened++;
            for (auto it = pack->begin(), end = pack->end(); it != end; ++it) {
                uint64_t size = pack->fileSize(*it);
                ASSERT_LE(size, Prism::ZipMaxEntryBytes);
                Bytes buffer(size);
                readOk += pack->readFile(*it, buffer.data(), buffer.size()) ? 1 : 0;
            }
        }
    }
    testing::internal::GetCapturedStderr();
    // The corpus must exercise the reader past the directory checks, not only bounce off.
    EXPECT_GT(opened, fuzz.cases / 10);
    EXPECT_GT(readOk, fuzz.cases / 10);
}

}  // namespace
