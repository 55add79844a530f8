// The low-mip cache file without a device: records, level layout, bad files and a fuzz run.
#include "texture_cache/low_mip_cache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fuzz.h"
#include "low_mip_file.h"
#include "texture_cache/dds.h"

namespace {

using namespace Prism;
using namespace lowmiptest;

TEST(LowMipRecords, AnEmptyFileHasNoRecords) {
    std::vector<LowMipRecord> records(1);
    EXPECT_TRUE(readLowMipRecords(nullptr, 0, records));
    EXPECT_TRUE(records.empty());
}

TEST(LowMipRecords, LevelsHalveDownToOneTexelAndDataSitsAtFileMultiplesOf512) {
    const auto file = makeFile({rgba8("dir\\a.dds", 8, 2, 4), rgba8("b.png", 3, 5, 2)});
    std::vector<LowMipRecord> records;
    ASSERT_TRUE(readLowMipRecords(file.data(), file.size(), records));
    ASSERT_EQ(records.size(), 2u);

    const LowMipRecord& a = records[0];
    EXPECT_EQ(a.path, "dir/a.dds");
    EXPECT_TRUE(a.usable);
    EXPECT_EQ(a.renderFormat, toRenderFormat(28));
    const uint32_t sizes[][3] = {{8, 2, 64}, {4, 1, 16}, {2, 1, 8}, {1, 1, 4}};
    ASSERT_EQ(a.levels.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(a.levels[i].width, sizes[i][0]) << i;
        EXPECT_EQ(a.levels[i].height, sizes[i][1]) << i;
        EXPECT_EQ(a.levels[i].size, sizes[i][2]) << i;
        EXPECT_EQ(a.levels[i].rowWidth, sizes[i][0]) << i;
        EXPECT_EQ(a.levels[i].offset, 512u * (i + 1)) << i;   // the header is shorter than 512 bytes
        EXPECT_EQ(file[a.levels[i].offset], uint8_t(1 + 40 * i)) << i;
    }
    EXPECT_EQ(a.memorySize, 64u + 16 + 8 + 4);

    // The second record starts right after the last level of the first, unpadded; its levels
    // are aligned to absolute file offsets.
    const LowMipRecord& b = records[1];
    EXPECT_EQ(b.path, "b.png");
    EXPECT_EQ(b.levels[0].offset, 2560u);
    EXPECT_EQ(b.levels[1].offset, 3072u);
    EXPECT_EQ(b.levels[1].width, 1u);
    EXPECT_EQ(b.levels[1].height, 2u);
}

TEST(LowMipRecords, RowWidthComesFromThePitchInElementsOrBlocks) {
    // 16x16 RGBA8 stored with 80-byte rows: 20 texels a row. BC1 (8-byte blocks) 16x8 with
    // 36-byte rows: ceil(36 / 8) = 5 blocks = 20 texels, the copy reading 40-byte rows. BC3 (16-byte blocks) 4x4 packed.
    Record padded{"p", 16, 16, 28, {{80 * 15 + 64, 80}}};
    Record bc1{"q", 16, 8, 71, {{40 + 32, 36}}};
    Record bc3{"r", 4, 4, 77, {{16, 16}}};
    const auto file = makeFile({padded, bc1, bc3});
    std::vector<LowMipRecord> records;
    ASSERT_TRUE(readLowMipRecords(file.data(), file.size(), records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].levels[0].rowWidth, 20u);
    EXPECT_EQ(records[1].levels[0].rowWidth, 20u);
    EXPECT_EQ(records[2].levels[0].rowWidth, 4u);
    for (const auto& r : records) EXPECT_TRUE(r.usable) << r.path;
}

TEST(LowMipRecords, RecordsThatCannotBeTexturesArePassedOver) {
    // Each is read (the cursor moves over it) but makes no texture; the record after it is used.
    struct Case {
        const char* name;
        Record record;
    } cases[] = {
        {"no levels", {"a", 8, 8, 28, {}}},
        {"unsupported format", {"a", 2, 2, 29, {{16, 8}}}},       // R8G8B8A8_UNORM_SRGB has no render format here
        {"typeless BC7", {"a", 4, 4, 97, {{16, 16}}}},
        {"zero width", {"a", 0, 4, 28, {{16, 4}}}},
        {"more levels than the size has", rgba8("a", 2, 1, 3)},
    };
    for (const auto& c : cases) {
        const auto file = makeFile({c.record, rgba8("next", 2, 2, 1)});
        std::vector<LowMipRecord> records;
        ASSERT_TRUE(readLowMipRecords(file.data(), file.size(), records)) << c.name;
        ASSERT_EQ(records.size(), 2u) << c.name;
        EXPECT_FALSE(records[0].usable) << c.name;
        EXPECT_TRUE(records[1].usable) << c.name;
        EXPECT_EQ(file[records[1].levels[0].offset], 1) << c.name;
    }
}

TEST(LowMipRecords, BadFilesAreRefused) {
    auto withMagic = rgba8("a", 2, 2, 1);
    withMagic.magic = 0x434D4F4D;
    auto version4 = rgba8("a", 2, 2, 1);
    version4.version = 4;
    Record shortRows{"a", 4, 4, 28, {{60, 16}}};      // 4 rows of 16 bytes need 64
    Record narrowPitch{"a", 4, 4, 28, {{64, 12}}};    // a row is 16 bytes
    Record pitchPastData{"a", 4, 4, 28, {{64, 4096}}};
    const auto good = makeFile({rgba8("g", 4, 4, 3)});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"bad magic", makeFile({rgba8("g", 2, 2, 1), withMagic})},
        {"version 4", makeFile({version4})},
        {"rows beyond the level size", makeFile({shortRows})},
        {"pitch below a row", makeFile({narrowPitch})},
        {"pitch beyond the level size", makeFile({pitchPastData})},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 27)},
        {"arrays cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"path cut short", std::vector<uint8_t>(good.begin(), good.begin() + 28 + 24)},
        {"last level cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"trailing bytes", [&] { auto f = good; f.push_back(0); return f; }()},
    };
    for (const auto& c : cases) {
        std::vector<LowMipRecord> records;
        EXPECT_FALSE(readLowMipRecords(c.file.data(), c.file.size(), records)) << c.name;
    }
}

TEST(LowMipRecords, HeaderSizesAreCountedIn64Bits) {
    // Counts whose arrays or path would wrap a 32-bit offset back into the file.
    struct Case {
        uint32_t mips, pathLength;
    } cases[] = {{0x20000000u, 0}, {0xFFFFFFFFu, 0}, {1, 0xFFFFFFF0u}, {0, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        std::vector<uint8_t> file;
        for (uint32_t v : {LowMipCacheMagic, 0u, 4u, 4u, 28u, c.mips, c.pathLength}) putU32(file, v);
        file.resize(4096, 0);
        std::vector<LowMipRecord> records;
        EXPECT_FALSE(readLowMipRecords(file.data(), file.size(), records)) << c.mips << " " << c.pathLength;
    }
}

TEST(DXGIFormats, SrgbCodes) {
    const uint32_t srgb[] = {29, 72, 75, 78, 91, 93, 99, 135, 139, 143, 147, 151, 155, 159, 163, 167, 171, 175, 179, 183, 187};
    const uint32_t other[] = {0, 28, 71, 74, 77, 90, 92, 98, 134, 136, 138, 186, 188, 191, 0xFFFFFFFF};
    for (uint32_t code : srgb) EXPECT_TRUE(isSrgbFormat(code)) << code;
    for (uint32_t code : other) EXPECT_FALSE(isSrgbFormat(code)) << code;
}

TEST(DXGIFormats, BitsOfCodesAroundTheRanges) {
    const uint32_t cases[][2] = {
        {0, 32},   {1, 128}, {5, 96},   {8, 96},  {9, 64},   {22, 64},  {23, 32}, {47, 32}, {48, 16}, {59, 16},
        {60, 8},   {65, 8},  {66, 1},   {70, 64}, {72, 64},  {73, 128}, {78, 128}, {79, 64}, {81, 64}, {82, 32},
        {84, 128}, {94, 32}, {96, 128}, {97, 32}, {99, 128}, {115, 16}, {116, 32}, {132, 32}, {133, 128}, {187, 128},
        {188, 32},
    };
    for (const auto& c : cases) EXPECT_EQ(formatBitsPerPixel(c[0]), c[1]) << c[0];
}

// Random damage to a valid file: the reader answers false or gives records, and every level
// it reports lies inside the file with its rows within the level's bytes.
TEST(LowMipRecords, FuzzedFilesNeverReachPastTheirEnd) {
    kit::Fuzz fuzz(5101, 3000);
    Record bc1{"c\\d.dds", 16, 8, 71, {{64, 32}, {16, 16}}};
    const auto base = makeFile({rgba8("a.png", 8, 2, 4), bc1, rgba8("e", 5, 3, 2)});
    std::uniform_int_distribution<size_t> position(0, base.size() - 1);
    std::uniform_int_distribution<int> kind(0, 4);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<uint8_t> file = base;
        const int changes = 1 + int(fuzz.rng() % 4);
        for (int k = 0; k < changes; k++) {
            switch (kind(fuzz.rng)) {
                case 0: file[position(fuzz.rng) % file.size()] ^= uint8_t(1 << (fuzz.rng() % 8)); break;
                case 1: file.resize(position(fuzz.rng) % file.size()); break;
                case 2: {   // a huge or random header field of some record
                    const size_t at = (position(fuzz.rng) % file.size()) & ~size_t(3);
                    const uint32_t value = fuzz.rng() % 2 ? 0xFFFFFFFFu - fuzz.rng() % 16 : uint32_t(fuzz.rng());
                    if (at + 4 <= file.size()) std::memcpy(file.data() + at, &value, 4);
                    break;
                }
                case 3: file.insert(file.end(), base.begin(), base.begin() + position(fuzz.rng)); break;
                default: file[position(fuzz.rng) % file.size()] = uint8_t(fuzz.rng()); break;
            }
            if (file.empty()) break;
        }
        // A copy of exactly the file's size, so the sanitizer sees any read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() ? file.size() : 1]);
        std::memcpy(exact.get(), file.data(), file.size());
        std::vector<LowMipRecord> records;
        if (!readLowMipRecords(exact.get(), file.size(), records)) continue;
        for (const LowMipRecord& record : records) {
            for (const LowMipLevel& level : record.levels) {
                ASSERT_EQ(level.offset % 512, 0u);
                ASSERT_LE(level.offset + level.size, file.size());
                if (record.usable) {
                    ASSERT_GE(level.rowWidth, level.width);
                }
            }
        }
    }
}

}  // namespace
