// The texture dumper: one upload per hash, the dynamic replacement hook, and the dump files
// (compared with golden files written by hand) for tile, block and palette loads.
#include "texture_cache/texture_dumper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <xxhash.h>

#include "kit.h"
#include "test_files.h"
#include "texture_cache/tmem_hash.h"

namespace {

using namespace Prism;
namespace fs = std::filesystem;
using filetest::readBytes;
using filetest::readText;

// One recorded queueTMEMUpload call, its members in the order of the call's parameters because
// push_back fills them by position. bytes keeps the caller's pointer and not a copy, so a test can
// check which buffer was handed over but not what it held at the time of the call.
struct QueuedUpload {
    uint64_t hash, creationFrame;
    const uint8_t* bytes;
    uint32_t byteCount, width, height, tlut;
    TileDescriptor loadTile;
    bool decode;
};

// Keeps every call in order; "D" for a dynamic replacement, "Q" for an upload.
class RecordingUploads : public TextureUploadTarget {
public:
    void queueTMEMUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount, uint32_t width,
                         uint32_t height, uint32_t tlut, const TileDescriptor& loadTile, bool decodeTMEM) override {
        uploads.push_back({hash, creationFrame, bytes, byteCount, width, height, tlut, loadTile, decodeTMEM});
        calls += "Q";
    }
    bool setDynamicReplacement(uint64_t hash, DynamicReplacement&& replacement) override {
        replacements.emplace_back(hash, std::move(replacement));
        calls += "D";
        // Each replacement is accepted, so the tests can only see a refusal that comes from the
        // callback itself.
        return true;
    }
    std::vector<QueuedUpload> uploads;
    std::vector<std::pair<uint64_t, DynamicReplacement>> replacements;
    // One letter per call, shared by both methods. The two vectors each keep their own order, and
    // only this string shows how uploads and replacements were interleaved.
    std::string calls;
};

std::string golden(const std::string& name) { return readText(fs::path(TEXTURE_DUMP_GOLDEN) / name); }

// The size test comes first because std::equal walks the whole vector and would read past expected
// if the file were longer than it should be.
bool equalBytes(const std::vector<uint8_t>& bytes, const uint8_t* expected, size_t size) {
    return bytes.size() == size && std::equal(bytes.begin(), bytes.end(), expected);
}

class TextureDumperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Within a run of 256 bytes each value occurs once, as 7 is odd, and the added i >> 8
        // shifts the next run: byte 0 is 0 and byte 256 is 1. Bytes taken from a wrong offset
        // therefore do not compare equal.
        for (size_t i = 0; i < sizeof(tmem); i++) tmem[i] = uint8_t(i * 7 + (i >> 8));
        rdram.resize(64 * 1024);
        // The high byte is mixed in so that pages differ: offset 4096 (0x1000) holds 0x10 and
        // offset 5376 (0x1500) holds 0x15. A dump that starts at the wrong row fails on its first
        // byte.
        for (size_t i = 0; i < rdram.size(); i++) rdram[i] = uint8_t(i ^ (i >> 8) ^ (i >> 16));
        // The view borrows the vector's storage, so the resize has to come before this line and
        // the vector must keep its size afterwards. Tests go on changing tmem and loads after
        // SetUp, and the dumper sees those changes through the view.
        view.rdram = rdram.data();
        view.rdramSize = uint32_t(rdram.size());
        view.tmem = tmem;
        view.loadOperations = loads;
        view.dumpFolder = folder.path();
    }

    // The set of files the folder holds, by the suffix after the hash's stem.
    std::set<std::string> suffixes(uint64_t hash) const {
        char stem[32];
        std::snprintf(stem, sizeof(stem), "%016llx.v5", static_cast<unsigned long long>(hash));
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            // A prefix test: rfind with position 0 looks at the start of the name and nowhere
            // else. It runs for each entry in the folder, so a file dumped under another hash
            // fails here too, and a test that dumps several hashes has to empty the folder in
            // between.
            EXPECT_EQ(name.rfind(stem, 0), 0u) << name;
            out.insert(name.substr(std::strlen(stem)));
        }
        return out;
    }
    // The full path of one dump file, built from the same stem that suffixes() strips off.
    fs::path file(uint64_t hash, const std::string& suffix) const {
        char stem[32];
        std::snprintf(stem, sizeof(stem), "%016llx.v5", static_cast<unsigned long long>(hash));
        return folder.path() / (stem + suffix);
    }

    // The load of the worked example: rows 2 to 9 of a 320-texel 16-bit image at 4096.
    static LoadOperation tileLoad() {
        LoadOperation op;
        op.type = 0;
        // Address 4096, size code 2 (2 bytes a texel) and 320 texels a row, which makes 640 bytes
        // a row.
        op.texture = {4096, 0, 2, 320};
        op.tile.siz = 2;
        // Counted in words of 8 bytes: 80 x 8 = 640, one full image row.
        op.tile.line = 80;
        // Tile coordinates carry two fraction bits, and the lower right one is inclusive: 8 >> 2
        // is row 2 and 36 >> 2 is row 9, so 8 rows are loaded.
        op.tile.ult = 8;
        op.tile.lrt = 36;
        op.tile.lrs = 319 << 2;
        return op;
    }
    // The tile that is drawn, 16x4 texels of 16 bits: lrs 60 >> 2 = 15 and lrt 12 >> 2 = 3 are the
    // last column and row, the masks 4 and 2 give the same 16 and 4 as powers of two, and a line
    // of 4 words is 32 bytes, one row.
    static TileDescriptor drawTile() {
        TileDescriptor tile;
        tile.siz = 2;
        tile.line = 4;
        tile.cms = tile.cmt = 2;
        tile.masks = 4;
        tile.maskt = 2;
        tile.lrs = 60;
        tile.lrt = 12;
        return tile;
    }

    kit::TempDir folder;
    alignas(8) uint8_t tmem[4096];
    // One entry per 8-byte word of texture memory, 4096 / 8 = 512. The index is the word a load
    // wrote to, which is how a tile's tmem leads back to its source in rdram.
    LoadOperation loads[512];
    std::vector<uint8_t> rdram;
    TextureDumpView view;
    // The dumper remembers the hashes it has seen. GoogleTest builds a new fixture for each test,
    // so that memory starts empty every time.
    TextureDumper dumper;
    RecordingUploads cache;
};

TEST_F(TextureDumperTest, ATileLoadDumpsTheRowsItBroughtIn) {
    loads[0] = tileLoad();
    const TileDescriptor tile = drawTile();
    const uint64_t hash = dumper.loadTexture(view, tile, cache, 7, 16, 4, 0);
    EXPECT_EQ(hash, hashTMEM(tmem, tile, 16, 4, 0, 5));

    // Four files and no palette pair, because the tlut mode passed in is 0.
    EXPECT_EQ(suffixes(hash), (std::set<std::string>{".tmem", ".rice.rdram", ".rice.json", ".tile.json"}));
    EXPECT_TRUE(equalBytes(readBytes(file(hash, ".tmem")), tmem, 4096));
    // Rows 2..9 of 640 bytes: 5120 bytes from 4096 + 1280 (the drawn 16x4 needs less).
    EXPECT_TRUE(equalBytes(readBytes(file(hash, ".rice.rdram")), rdram.data() + 4096 + 1280, 5120));
    // The whole text is compared, so a change of key order, spacing or number format in the writer
    // also needs new golden files.
    EXPECT_EQ(readText(file(hash, ".rice.json")), golden("tile_load.rice.json"));
    EXPECT_EQ(readText(file(hash, ".tile.json")), golden("tile_load.tile.json"));
}

TEST_F(TextureDumperTest, OneUploadAndOneDumpPerHashUntilForgotten) {
    loads[0] = tileLoad();
    const TileDescriptor tile = drawTile();
    const uint64_t hash = dumper.loadTexture(view, tile, cache, 7, 16, 4, 0);
    ASSERT_EQ(cache.uploads.size(), 1u);
    // This reference holds until the next push into uploads, which may move the elements, so all
    // checks through it come before the loads further down.
    const QueuedUpload& upload = cache.uploads[0];
    EXPECT_EQ(upload.hash, hash);
    EXPECT_EQ(upload.creationFrame, 7u);
    // A comparison of addresses: the upload gets texture memory itself and not a copy.
    EXPECT_EQ(upload.bytes, tmem);
    EXPECT_EQ(upload.byteCount, 4096u);
    EXPECT_EQ(upload.width, 16u);
    EXPECT_EQ(upload.height, 4u);
    EXPECT_EQ(upload.loadTile.masks, 4);
    EXPECT_TRUE(upload.decode);

    // With the first dump removed, a file found after the next load could only come from a second
    // dump.
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
    // The frame goes from 7 to 8 and the hash stays the same, as the frame is not part of it.
    EXPECT_EQ(dumper.loadTexture(view, tile, cache, 8, 16, 4, 0), hash);
    EXPECT_EQ(cache.uploads.size(), 1u);
    EXPECT_TRUE(fs::is_empty(folder.path()));

    // Evicted: uploaded again at its next use, never dumped again.
    dumper.forgetTextures({hash, 0x1234});
    // The list given to forgetTextures also held 0x1234, a hash this test did not load, and the
    // call has to cope with that.
    EXPECT_EQ(dumper.loadTexture(view, tile, cache, 9, 16, 4, 0), hash);
    ASSERT_EQ(cache.uploads.size(), 2u);
    EXPECT_EQ(cache.uploads[1].creationFrame, 9u);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(TextureDumperTest, WithoutAFolderNothingIsWrittenAndHashesStillReachTheCache) {
    loads[0] = tileLoad();
    // An empty path turns dumping off. The temporary folder itself still exists, so it can be
    // checked for stray files below.
    view.dumpFolder.clear();
    const TileDescriptor tile = drawTile();
    dumper.loadTexture(view, tile, cache, 1, 16, 4, 0x8000);
    dumper.loadRawTexture(view, tile, cache, 1, 0, 4096, 16, 4, 0);
    EXPECT_EQ(cache.uploads.size(), 2u);
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // A hash is not marked as dumped when there was no folder to write to.
    EXPECT_TRUE(dumper.dumpedHashes.empty());
}

TEST_F(TextureDumperTest, ATlutFilledTileOfHeightZeroWritesOnlyTextureMemoryAndTile) {
    loads[5].type = 2;
    loads[5].texture = {8192, 0, 2, 16};
    TileDescriptor tile = drawTile();
    // Word 5 makes the lookup land on loads[5], the palette load set up above.
    tile.tmem = 5;
    const uint64_t hash = dumper.loadTexture(view, tile, cache, 1, 16, 0, 0);
    EXPECT_EQ(suffixes(hash), (std::set<std::string>{".tmem", ".tile.json"}));
}

TEST_F(TextureDumperTest, PalettesComeFromWord304ForCi4Palette3AndWord256ForCi8) {
    // The texels: a block load of 64 4-bit texels at 12288 into word 0 (32 bytes), read by an
    // 8x8 CI4 tile whose line of 8 bytes makes 64 bytes in all.
    loads[0].type = 1;
    loads[0].texture = {12288, 2, 2, 1};
    loads[0].tile.siz = 2;
    // Block loads count texels without fraction bits: 0 to 15 is 16 texels of 2 bytes, the 32
    // bytes named above.
    loads[0].tile.lrs = 15;
    // Palette loads of 16 entries; each word's load names where it came from.
    for (uint32_t word : {256u, 304u}) {
        loads[word].type = 2;
        // The two source addresses differ so that the dumped bytes tell which of the two loads was
        // looked up.
        loads[word].texture = {word == 304 ? 8192u : 9216u, 0, 2, 16};
        loads[word].tile.siz = 2;
        loads[word].tile.tmem = uint16_t(word);
        loads[word].tile.lrs = 60;
    }
    TileDescriptor ci4;
    ci4.fmt = 2;
    ci4.siz = 0;
    ci4.line = 1;
    ci4.palette = 3;
    // 28 >> 2 = 7 is the last column and row, which gives 8x8.
    ci4.lrs = ci4.lrt = 28;
    const uint64_t hash4 = dumper.loadTexture(view, ci4, cache, 1, 8, 8, 0x8000);
    EXPECT_EQ(suffixes(hash4), (std::set<std::string>{".tmem", ".rice.rdram", ".rice.json", ".rice.palette.rdram",
                                                      ".rice.palette.json", ".tile.json"}));
    EXPECT_TRUE(equalBytes(readBytes(file(hash4, ".rice.rdram")), rdram.data() + 12288, 64));
    EXPECT_TRUE(equalBytes(readBytes(file(hash4, ".rice.palette.rdram")), rdram.data() + 8192, 128));
    EXPECT_EQ(readText(file(hash4, ".rice.palette.json")), golden("ci4_palette.rice.palette.json"));
    EXPECT_EQ(readText(file(hash4, ".tile.json")), golden("ci4_palette.tile.json"));

    // The palette number 3 is kept on purpose: with 8-bit texels it must not move the lookup away
    // from word 256.
    TileDescriptor ci8 = ci4;
    ci8.siz = 1;
    const uint64_t hash8 = dumper.loadTexture(view, ci8, cache, 1, 8, 8, 0xC000);
    EXPECT_TRUE(equalBytes(readBytes(file(hash8, ".rice.palette.rdram")), rdram.data() + 9216, 128));
    EXPECT_NE(readText(file(hash8, ".tile.json")).find("\"tlut\": \"IA16\""), std::string::npos);
}

TEST_F(TextureDumperTest, UnknownLoadTypesAndTlutModesTakeTheFirstName) {
    loads[0] = tileLoad();
    loads[0].type = 7;
    const uint64_t hash = dumper.loadTexture(view, drawTile(), cache, 1, 16, 4, 0x4000);
    // Type 7 names no loaded range: the drawn 4 rows, at the image's 640 bytes a row, from the
    // image address itself.
    EXPECT_TRUE(equalBytes(readBytes(file(hash, ".rice.rdram")), rdram.data() + 4096, 2560));
    EXPECT_NE(readText(file(hash, ".rice.json")).find("\"type\": \"Tile\""), std::string::npos);
    EXPECT_NE(readText(file(hash, ".tile.json")).find("\"tlut\": \"None\""), std::string::npos);
    // Mode 0x4000 is named None, yet it is not zero, so a palette description is still written.
    EXPECT_NE(readText(file(hash, ".rice.palette.json")).find("\"type\": \"Tile\""), std::string::npos);
}

// Each case asks for source bytes that the 64 KiB image does not hold. The byte file must be left
// out while both descriptions are still written.
TEST_F(TextureDumperTest, RangesOutsideTheMemoryImageAreNotWritten) {
    struct Case {
        const char* name;
        uint32_t address;
        uint16_t ult, lrt;
    } cases[] = {
        {"past the end", uint32_t(64 * 1024 - 1000), 0, 4},      // 640 x 2 rows needed, 1000 there
        {"rows running backwards", 4096, 36, 8},                   // a wrapped, huge range
        {"address near 4 GiB", 0xFFFFF000u, 0, 0},
    };
    uint32_t frame = 0;
    for (const auto& c : cases) {
        loads[0] = tileLoad();
        loads[0].texture.address = c.address;
        loads[0].tile.ult = c.ult;
        loads[0].tile.lrt = c.lrt;
        loads[0].tile.lrs = 0;
        // The hash covers this byte. Without the change the second case would meet a hash that is
        // already dumped, write nothing, and fail its count of JSON files.
        tmem[0] = uint8_t(++frame);   // a new hash for each case
        const uint64_t hash = dumper.loadTexture(view, drawTile(), cache, frame, 16, 4, 0);
        const auto files = suffixes(hash);
        EXPECT_EQ(files.count(".rice.rdram"), 0u) << c.name;
        EXPECT_EQ(files.count(".rice.json"), 1u) << c.name;
        EXPECT_EQ(files.count(".tile.json"), 1u) << c.name;
        for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
    }
}

TEST_F(TextureDumperTest, RawRangesHashTheirBytesAndRangeAndDumpOnlySensibleSizes) {
    // Builds the expected hash by hand: the bytes of the range, then start and length as two bytes
    // each, low byte first. Start 2432 (0x0980) appends 0x80 0x09. The length is the one left
    // after cutting at the end of texture memory, so the last palette passes 128 and not the 256
    // asked for.
    const auto expected = [&](uint32_t start, uint32_t length) {
        std::vector<uint8_t> bytes(tmem + start, tmem + start + length);
        for (uint32_t v : {start, length}) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
        return XXH3_64bits(bytes.data(), bytes.size());
    };
    const TileDescriptor tile = drawTile();
    // Palette 3 in bytes: 2048 + 384 = 2432, the same place as word 304.
    const uint64_t palette = dumper.loadRawTexture(view, tile, cache, 3, 2048 + 128 * 3, 256, 0, 0, 0x8000);
    EXPECT_EQ(palette, expected(2432, 256));
    ASSERT_EQ(cache.uploads.size(), 1u);
    // A raw upload is not decoded, and it drops the tile and tlut mode it was called with: 0x8000
    // arrives as 0 and the drawn tile's masks of 4 as 0. Its bytes are still all 4096 of texture
    // memory and not just the hashed range.
    EXPECT_FALSE(cache.uploads[0].decode);
    EXPECT_EQ(cache.uploads[0].tlut, 0u);
    EXPECT_EQ(cache.uploads[0].loadTile.masks, 0);
    EXPECT_EQ(cache.uploads[0].byteCount, 4096u);
    EXPECT_TRUE(fs::is_empty(folder.path()));   // palettes (0 x 0) are never dumped

    // The last 4-bit palette's 256 bytes would end past texture memory: the range is cut.
    EXPECT_EQ(dumper.loadRawTexture(view, tile, cache, 3, 2048 + 128 * 15, 256, 0, 0, 0), expected(3968, 128));

    // Both sides have to lie within 1 to 4096. The cases sit on each edge and one step beyond it.
    const struct {
        uint32_t width, height;
        bool dumped;
    } sizes[] = {{1, 1, true}, {4096, 4096, true}, {4097, 1, false}, {1, 0, false}, {0, 5, false}};
    uint32_t start = 0;
    for (const auto& s : sizes) {
        // The start moves by one each time because the range is part of the hash; a repeated range
        // would count as already seen and not be dumped.
        const uint64_t hash = dumper.loadRawTexture(view, tile, cache, 3, start++, 64, s.width, s.height, 0);
        EXPECT_EQ(fs::exists(file(hash, ".tmem")), s.dumped) << s.width << "x" << s.height;
    }
}

TEST_F(TextureDumperTest, ReusedHashesQueueOnceWithoutTextureMemory) {
    // No view is passed, so there are neither bytes to send nor a folder to dump to. The second
    // call differs only in its frame and must add no upload.
    dumper.reuseTexture(cache, 4, 32, 16, 0xABCDEF);
    dumper.reuseTexture(cache, 5, 32, 16, 0xABCDEF);
    ASSERT_EQ(cache.uploads.size(), 1u);
    EXPECT_EQ(cache.uploads[0].bytes, nullptr);
    EXPECT_EQ(cache.uploads[0].byteCount, 0u);
    EXPECT_EQ(cache.uploads[0].width, 32u);
    EXPECT_FALSE(cache.uploads[0].decode);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(TextureDumperTest, TheDynamicHookIsAskedOncePerNewHashWithTheLoadsSourceAddress) {
    struct Asked {
        uint64_t hash;
        uint32_t address;
        uint16_t width, height;
        uint8_t fmt, siz;
    };
    std::vector<Asked> asked;
    bool supply = true;
    view.dumpFolder.clear();
    // supply is captured by reference, so the loop below can switch the answer without installing
    // a new callback. out is filled in even when the answer is false, which shows that the return
    // value decides and not the content of out.
    view.dynamicReplacementCallback = [&](uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                                          DynamicReplacement& out) {
        asked.push_back({hash, address, width, height, fmt, siz});
        out.width = out.height = 1;
        out.bytes = {1, 2, 3, 4};
        return supply;
    };
    // Tile load: uls 8 (texel 2 of 16-bit = 4 bytes), ult 8 (row 2 of 640); block load: ult
    // counts rows unshifted; TLUT: the image address.
    LoadOperation tileOp = tileLoad();
    tileOp.tile.uls = 8;
    LoadOperation blockOp = tileOp;
    blockOp.type = 1;
    blockOp.tile.ult = 3;
    // The palette load keeps uls and ult at 8, yet the address expected for it is the plain 4096:
    // the tile's offsets must not be added.
    LoadOperation tlutOp = tileOp;
    tlutOp.type = 2;
    const struct {
        LoadOperation op;
        uint32_t address;
    } cases[] = {{tileOp, 4096 + 4 + 1280}, {blockOp, 4096 + 4 + 3 * 640}, {tlutOp, 4096}};
    TileDescriptor tile = drawTile();
    // The image of the load has format 0, so a 3 in the callback proves that the format comes from
    // the drawn tile.
    tile.fmt = 3;
    for (size_t i = 0; i < 3; i++) {
        loads[0] = cases[i].op;
        // Byte 100 lies in row 3 of the drawn tile, which covers bytes 0 to 127 at 32 a row. A
        // change outside that area might leave the hash as it was, and the hook would not be
        // asked.
        tmem[100] = uint8_t(i + 1);
        supply = i != 2;
        dumper.loadTexture(view, tile, cache, 1, 16, 4, 0);
        // Same hash, later frame: the hook must not be asked again. In the last round this also
        // holds for a hash it has refused.
        dumper.loadTexture(view, tile, cache, 2, 16, 4, 0);
        ASSERT_EQ(asked.size(), i + 1);
        EXPECT_EQ(asked[i].address, cases[i].address) << i;
        EXPECT_EQ(asked[i].width, 16);
        EXPECT_EQ(asked[i].height, 4);
        EXPECT_EQ(asked[i].fmt, 3);
        EXPECT_EQ(asked[i].siz, 2);
    }
    // The pixels are handed over before the upload is queued; a refusal hands nothing.
    EXPECT_EQ(cache.calls, "DQDQQ");
    ASSERT_EQ(cache.replacements.size(), 2u);
    EXPECT_EQ(cache.replacements[0].first, asked[0].hash);
    EXPECT_EQ(cache.replacements[0].second.bytes.size(), 4u);
}

}  // namespace
