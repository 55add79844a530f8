// The framebuffer manager's records of TMEM words loaded from framebuffers: finding the
// framebuffer a load reads, the rectangle it reads, tile-copy ids, and clearing ranges.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstring>
#include <set>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/ram_image_cache.h"
#include "framebuffers/render_target_manager.h"

namespace {

using namespace Prism;

// Checks field by field with EXPECT, so one mismatch names the field that differs and the
// remaining fields are still compared.
void expectRegion(const TileCopyRegion& a, const TileCopyRegion& b) {
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.siz, b.siz);
    EXPECT_EQ(a.fmt, b.fmt);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.lineWidth, b.lineWidth);
    EXPECT_EQ(a.ditherMode, b.ditherMode);
}

// Each image is 320 * 2 * 240 = 0x25800 bytes, so the first ends at 0x125800 and a load at
// 0x112000 lies in both. Only the timestamps can decide between them, and raising the second's
// from 3 to 9 flips the answer.
TEST(FramebufferManagerTest, ALoadReadsTheLastWrittenFramebufferThatOverlapsIt) {
    FramebufferManager manager;
    Framebuffer* first = manager.getOrCreate(0x100000, 2, 320, 240);
    Framebuffer* second = manager.getOrCreate(0x110000, 2, 320, 240);  // overlaps the first's tail
    first->lastWriteTimestamp = 5;
    second->lastWriteTimestamp = 3;
    EXPECT_EQ(manager.findFramebuffer(0x112000, 0x112100), first);
    second->lastWriteTimestamp = 9;
    EXPECT_EQ(manager.findFramebuffer(0x112000, 0x112100), second);
    // This load ends before the second framebuffer starts at 0x110000, so the older first one is
    // found although the second was written later.
    EXPECT_EQ(manager.findFramebuffer(0x100000, 0x100100), first);
    EXPECT_EQ(manager.findFramebuffer(0x200000, 0x200100), nullptr);
}

TEST(FramebufferManagerTest, TileCopyRegionsOfLoads) {
    FramebufferManager manager;
    Framebuffer* f = manager.getOrCreate(0x100000, 2, 320, 240);
    // Mode 1 is the only one with a count, which is why the mapped regions below expect 1 as their
    // last field, ditherMode.
    f->ditherCounts[1] = 4;
    struct Case {
        const char* name;
        uint32_t start, end, lineWidth, rows;
        bool found;
        TileCopyRegion region;
    };
    // One row is 320 pixels of 2 bytes, 640 bytes, so the case offsets read as 640 * row + 2 *
    // column.
    const uint32_t end = 0x100000 + 640 * 240;
    // In the first case the offset 640 * 10 + 20 gives row 10 and column 20 / 2 = 10, hence right
    // 26 and bottom 18. With lineWidth and rows both 0 the size comes from the byte range: 640 * 3
    // bytes make rows 2 to 5 at the full width of 320. A start three rows early but 40 bytes in
    // moves to row 0, column 20, and keeps its 2 rows.
    const Case cases[] = {
        {"16 x 8 at (10, 10)", 0x100000 + 640 * 10 + 20, end, 16, 8, true, {0x100000, 2, 0, 10, 10, 26, 18, 16, 1}},
        {"one byte into a pixel", 0x100000 + 640 * 10 + 21, end, 16, 8, false, {}},
        {"rows derived from the bytes", 0x100000 + 640 * 2, 0x100000 + 640 * 5, 0, 0, true,
         {0x100000, 2, 0, 0, 2, 320, 5, 320, 1}},
        {"several rows not starting at a row start", 0x100000 + 640 * 2 + 8, 0x100000 + 640 * 5, 0, 0, false, {}},
        {"before the image, moved forward by whole rows", 0x100000 - 640 * 3 + 40, 0x100000 + 640 * 4, 8, 2, true,
         {0x100000, 2, 0, 20, 0, 28, 2, 8, 1}},
        {"past the image", end, end + 640, 8, 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileCopyRegion region;
        ASSERT_EQ(FramebufferManager::makeTileCopyRegion(*f, c.start, c.end, c.lineWidth, c.rows, region), c.found);
        if (c.found) expectRegion(region, c.region);
    }
    // A 4-bit or empty image maps no load.
    Framebuffer* empty = manager.getOrCreate(0x200000, 2, 0, 0);
    TileCopyRegion region;
    EXPECT_FALSE(FramebufferManager::makeTileCopyRegion(*empty, 0x100000, 0x200100, 0, 0, region));
}

// Ids count up from 1. A copy can be handed out again only in a later generation, and only when
// its texture suits the new size.
TEST(FramebufferManagerTest, TileCopyIdsAreReusedByRoundedSizeInALaterGeneration) {
    FramebufferManager manager;
    EXPECT_EQ(manager.acquireTileCopy(300, 200), 1u);
    EXPECT_EQ(manager.acquireTileCopy(300, 200), 2u);
    // Acquiring a copy allocates no texture here, so the test fills in the size. 320 x 224 holds
    // both the 300 x 200 request and the later 310 x 210 one.
    manager.tileCopies[1].textureWidth = 320;  // as the copy's preparation allocates it
    manager.tileCopies[1].textureHeight = 224;
    EXPECT_EQ(manager.acquireTileCopy(310, 210), 3u);  // copy 1 is still in use this generation
    // Moving the generation on by hand releases the copies taken so far; endFrame does the same in
    // a later test.
    manager.tileCopyGeneration++;
    EXPECT_EQ(manager.acquireTileCopy(310, 210), 1u);
    // The reused copy takes the size of the new request, 310, while its texture stays larger.
    EXPECT_EQ(manager.tileCopies[1].width, 310u);

    const TileCopyRegion region{0x100000, 2, 0, 1, 2, 3, 4, 2, 0};
    const FramebufferOperation op = FramebufferManager::makeTileCopyOperation(7, region);
    uint32_t address;
    uint64_t id;
    // The fields are raw bytes, so they are read with memcpy: the address at 0, the id at 8 so
    // that it is aligned to 8 bytes, and the region at 16.
    std::memcpy(&address, op.fields, 4);
    std::memcpy(&id, op.fields + 8, 8);
    EXPECT_EQ(op.kind, 2u);
    EXPECT_EQ(address, 0x100000u);
    EXPECT_EQ(id, 7u);
    TileCopyRegion copied;
    std::memcpy(&copied, op.fields + 16, sizeof(copied));
    expectRegion(copied, region);
}

TEST(FramebufferManagerTest, ClearingTMEMRangesTrimsSplitsAndWraps) {
    struct Range {
        uint32_t start, end;
        bool cleared = false;  // the region was zeroed: the range no longer maps a rectangle
    };
    struct Case {
        const char* name;
        std::vector<Range> before;
        // The clear starts at word tmem and covers the given number of words, with positions
        // wrapped by mask: 511 spans the whole of TMEM, 255 only its lower half.
        uint32_t tmem, words, mask;
        std::vector<Range> after;
    };
    // Ranges are half open. Clearing 50 words at 100 removes [100, 150), so [80, 200) leaves [80,
    // 100) and [150, 200). In the wrapping case 250 + 12 passes 256, so [250, 256) and [0, 6) go
    // and [0, 10) becomes [6, 10). The results are compared by index, so the order counts too: the
    // trimmed remainder comes after the untouched range.
    const Case cases[] = {
        {"inside: split in two", {{80, 200}}, 100, 50, 511, {{80, 100, true}, {150, 200, true}}},
        {"covering: removed", {{100, 150}}, 90, 100, 511, {}},
        {"over the end: trimmed", {{80, 120}}, 100, 50, 511, {{80, 100, true}}},
        {"over the start: moved", {{120, 200}}, 100, 50, 511, {{150, 200, true}}},
        {"elsewhere: kept", {{300, 310}}, 100, 50, 511, {{300, 310, false}}},
        {"wrapping the half", {{0, 10}, {250, 256}, {100, 110}}, 250, 12, 255, {{100, 110, false}, {6, 10, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager manager;
        for (const Range& r : c.before) {
            manager.markTMEMFromFramebuffer(0x100000, r.start, r.end - r.start, 511, false, true, nullptr);
            // A nonzero marker: a range that was cut must come back with right at 0, because its
            // rectangle no longer matches its words, while an untouched range keeps the 5.
            manager.tmemRanges.back().region.right = 5;
        }
        manager.clearTMEMRange(c.tmem, c.words, c.mask);
        ASSERT_EQ(manager.tmemRanges.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); i++) {
            const TMEMRange& q = manager.tmemRanges[i];
            EXPECT_EQ(q.start, c.after[i].start) << i;
            EXPECT_EQ(q.end, c.after[i].end) << i;
            EXPECT_EQ(q.region.right, c.after[i].cleared ? 0u : 5u) << i;
            // Every range was recorded with the overlap flag set, and the pieces left by a cut
            // must still carry it.
            EXPECT_EQ(q.overlaps, 1) << i;
        }
    }

    // A split load is recorded in both halves, and the list receives both records.
    FramebufferManager manager;
    std::vector<TMEMRange*> made;
    // The mask 0xFF turns start 0x110 into 0x10 for the lower half, and the second record sits
    // 0x100 words higher, at 0x110 to 0x120.
    manager.markTMEMFromFramebuffer(0x100000, 0x110, 16, 0xFF, true, false, &made);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->start, 0x10u);
    EXPECT_EQ(made[1]->start, 0x110u);
    EXPECT_EQ(made[1]->end, 0x120u);
}

TEST(FramebufferManagerTest, GeometryUpdatesKeepTheTallestHeightUntilWidthOrSizeChange) {
    FramebufferManager manager;
    Framebuffer* f = manager.getOrCreate(0x100000, 2, 320, 240);
    // A newly created framebuffer reports both its width and its texel size as changed; asking
    // again with the same geometry returns the same object and clears both flags.
    EXPECT_TRUE(f->widthChanged);
    EXPECT_TRUE(f->sizChanged);
    EXPECT_EQ(manager.getOrCreate(0x100000, 2, 320, 240), f);
    EXPECT_FALSE(f->widthChanged);
    EXPECT_FALSE(f->sizChanged);
    EXPECT_EQ(f->maxHeight, 240u);
    // The height and the end address follow the latest call, while maxHeight stays at the 240 seen
    // before.
    manager.getOrCreate(0x100000, 2, 320, 120);
    EXPECT_EQ(f->height, 120u);
    EXPECT_EQ(f->maxHeight, 240u);
    EXPECT_EQ(f->addressEnd, 0x100000u + 640 * 120);
    // Size 3 has 4 bytes a pixel, so a row grows to 1280 bytes, and maxHeight drops to 100 instead
    // of keeping 240.
    manager.getOrCreate(0x100000, 3, 320, 100);  // a new texel size starts over
    EXPECT_EQ(f->maxHeight, 100u);
    EXPECT_EQ(f->addressEnd, 0x100000u + 1280 * 100);

    f->ditherCounts[2] = 7;
    // Resetting leaves maxHeight at 0, the value by which rehashUsedFramebuffers recognises a
    // framebuffer that was not drawn this frame.
    manager.resetFrameCounts();
    EXPECT_EQ(f->maxHeight, 0u);
    EXPECT_EQ(f->ditherCounts[2], 0);
}

TEST(FramebufferManagerTest, EqualWriteTimestampsGoToTheHigherAddress) {
    FramebufferManager manager;
    // The higher address is created first, so a rule that favoured the latest created framebuffer
    // would pick the wrong one. Both images contain the load at 0x105000.
    Framebuffer* high = manager.getOrCreate(0x104000, 2, 320, 240);
    Framebuffer* low = manager.getOrCreate(0x100000, 2, 320, 240);
    low->lastWriteTimestamp = high->lastWriteTimestamp = 4;
    EXPECT_EQ(manager.findFramebuffer(0x105000, 0x105010), high);
}

TEST(FramebufferManagerTest, EndFrameMakesThisFramesCopiesReusable) {
    FramebufferManager manager;
    // Any entry will do here: it only has to be gone after endFrame.
    manager.reinterpretationKeys[5] = 1;
    EXPECT_EQ(manager.acquireTileCopy(300, 200), 1u);
    manager.tileCopies[1].textureWidth = 320;
    manager.tileCopies[1].textureHeight = 224;
    // endFrame advances the generation from 0 to 1, which frees copy 1 for the next request that
    // its 320 x 224 texture can serve.
    manager.endFrame();
    EXPECT_EQ(manager.currentTileCopyGeneration(), 1u);
    EXPECT_TRUE(manager.reinterpretationKeys.empty());
    EXPECT_EQ(manager.acquireTileCopy(310, 210), 1u);
    EXPECT_EQ(manager.acquireTileCopy(310, 210), 2u);  // 1 is taken again this frame
    manager.destroyTileCopies();
    EXPECT_TRUE(manager.tileCopies.empty());
}

// A memory image of host words holding known bytes.
struct Memory {
    explicit Memory(uint32_t size) : bytes(size) {
        // The pattern repeats every 256 bytes, so framebuffers at addresses that are multiples of
        // 256 start with identical contents and hashes until a test changes a byte.
        for (uint32_t i = 0; i < size; i++) bytes[i] = uint8_t(i * 7 + 3);
    }
    // The span borrows the vector's storage, so it must not outlive this object or a resize of
    // bytes.
    MemorySpan span() const { return {bytes.data(), 0, uint32_t(bytes.size())}; }
    std::vector<uint8_t> bytes;
};

TEST(FramebufferManagerTest, ChangedFramebuffersAreFoundByTheHashOfTheirBytes) {
    Memory memory(0x40000);
    FramebufferManager manager;
    Framebuffer* a = manager.getOrCreate(0x10000, 2, 64, 32);
    Framebuffer* b = manager.getOrCreate(0x20000, 2, 64, 32);
    Framebuffer* unused = manager.getOrCreate(0x30000, 2, 64, 32);
    // The hash covers 64 pixels * 2 bytes * 32 rows = 4096 bytes. The length is set by hand
    // because creating a framebuffer is not what this test relies on for it.
    for (Framebuffer* f : {a, b, unused}) f->ramHashBytes = 64 * 2 * 32;
    std::vector<Framebuffer*> changed;
    manager.findChangedFramebuffers(memory.span(), changed, true);
    EXPECT_EQ(changed, (std::vector<Framebuffer*>{a, b, unused}));  // no hash recorded yet
    EXPECT_EQ(a->ramHash, XXH3_64bits(memory.bytes.data() + 0x10000, 4096));

    // The previous call passed true and so stored the new hashes; with the memory unchanged,
    // nothing is reported, and the list is emptied rather than appended to.
    manager.findChangedFramebuffers(memory.span(), changed, true);
    EXPECT_TRUE(changed.empty());
    memory.bytes[0x20000 + 4095]++;  // the last byte of b
    memory.bytes[0x20000 + 4096]++;  // just past it
    manager.findChangedFramebuffers(memory.span(), changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{b});
    manager.findChangedFramebuffers(memory.span(), changed, false);  // not updated: found again
    EXPECT_EQ(changed, std::vector<Framebuffer*>{b});

    // Only the framebuffers drawn this frame are rehashed.
    memory.bytes[0x30000]++;
    // With maxHeight 0 this framebuffer is skipped by the rehash and keeps its old hash, so its
    // changed byte is still found. The rehash takes in b's earlier change, so b drops out of the
    // list.
    unused->maxHeight = 0;
    manager.rehashUsedFramebuffers(memory.span());
    manager.findChangedFramebuffers(memory.span(), changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{unused});

    RAMImageCache cache;
    // Images are stored under the key 9 together with their address. The one at 0x20000 differs
    // from its neighbours' in its last byte, so the comparison below also shows that the right
    // image was kept.
    manager.storeRAMImages(cache, memory.span(), 9);
    ASSERT_EQ(cache.entries.size(), 3u);
    const RAMImageEntry* entry = cache.find(9, 0x20000);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->size, 4096u);
    EXPECT_EQ(std::memcmp(cache.bytes(*entry), memory.bytes.data() + 0x20000, 4096), 0);
}

TEST(FramebufferManagerTest, TMEMQueriesFindTheirCopyOrNeedAFlush) {
    struct Record {
        uint32_t start, end;
        uint64_t id;
        bool region;  // holds a rectangle
        uint8_t siz, fmt;
        uint32_t lineWidth;
        bool overlaps;
    };
    struct Case {
        const char* name;
        std::vector<Record> records;
        // The texture reads TMEM words a up to b, with lineWidth in pixels of the size being read,
        // not of the framebuffer's size.
        uint32_t a, b, lineWidth;
        uint8_t siz, fmt;
        bool tlut;
        // Palettes lie in the upper half of TMEM, 16 words for each 4-bit palette. Palette 3
        // starts at 256 + 3 * 16 = 304 and meets the flagged range 304 to 320; palette 1 covers
        // 272 to 288 and misses it. An 8-bit texture can use the whole upper half.
        uint8_t palette;
        TMEMTileCopyResult expected;
    };
    // A 40 x 10 rectangle of a 16-bit RGBA framebuffer, 32 pixels a line.
    const Record rgba16{0, 80, 3, true, 2, 0, 32, false};
    // Expected results list id, width, height, lineWidth, siz, fmt, reinterpret and needsFlush.
    // Reading 16-bit pixels as 8-bit doubles the width from 40 to 80 and needs a line of 64; a
    // line of 48 finds nothing. Reading them as 32-bit halves both, to 20 and 16. A 32-bit texture
    // is split across the TMEM halves, so it also needs the record with the same id 256 words
    // higher.
    const Case cases[] = {
        {"same size and format", {rgba16}, 0, 80, 32, 2, 0, false, 0, {3, 40, 10, 32, 2, 0, 0, 0}},
        {"depth read as RGBA16 is the same bits", {{0, 80, 3, true, 2, 5, 32, false}}, 0, 80, 32, 2, 0, false, 0,
         {3, 40, 10, 32, 2, 5, 0, 0}},
        {"IA16 from RGBA16 is reinterpreted", {rgba16}, 0, 80, 32, 2, 3, false, 0, {3, 40, 10, 32, 2, 0, 1, 0}},
        {"8-bit reading of 16-bit: twice the line", {rgba16}, 0, 80, 64, 1, 2, false, 0, {3, 80, 10, 64, 2, 0, 1, 0}},
        {"8-bit reading with the wrong line", {rgba16}, 0, 80, 48, 1, 2, false, 0, {}},
        {"32-bit reading of 16-bit: half the line", {rgba16}, 0, 40, 16, 3, 2, false, 0, {3, 20, 10, 16, 2, 0, 1, 0}},
        {"outside the record", {rgba16}, 60, 100, 32, 2, 0, false, 0, {}},
        {"no rectangle, but pending drawing", {{0, 80, 3, false, 2, 0, 32, true}}, 10, 20, 32, 2, 0, false, 0,
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"RGBA32 without its upper twin", {{0, 80, 4, true, 3, 0, 32, false}}, 0, 80, 32, 3, 0, false, 0, {}},
        {"RGBA32 with its upper twin", {{0, 80, 4, true, 3, 0, 32, false}, {256, 336, 4, false, 3, 0, 32, false}}, 0, 80,
         32, 3, 0, false, 0, {4, 40, 10, 32, 3, 0, 0, 0}},
        {"8-bit palette drawn this frame", {{300, 310, 0, false, 2, 0, 0, true}}, 0, 40, 16, 1, 2, true, 0,
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"4-bit palette 3 drawn this frame", {{304, 320, 0, false, 2, 0, 0, true}}, 0, 40, 16, 0, 2, true, 3,
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"4-bit palette 1 untouched", {{304, 320, 0, false, 2, 0, 0, true}}, 0, 40, 16, 0, 2, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager manager;
        for (const Record& r : c.records) {
            manager.markTMEMFromFramebuffer(0x100000, r.start, r.end - r.start, 511, false, r.overlaps, nullptr);
            TMEMRange& q = manager.tmemRanges.back();
            q.tileCopyId = r.id;
            // The rectangle runs from 4 to 44 and from 2 to 12, which gives the 40 x 10 of the
            // expected results. The nonzero corner makes a size taken from right and bottom alone
            // fail.
            if (r.region) q.region = {0x100000, r.siz, r.fmt, 4, 2, 44, 12, r.lineWidth, 0};
        }
        const TMEMTileCopyResult got = manager.queryTMEMTileCopy(c.a, c.b, c.lineWidth, c.siz, c.fmt, c.tlut, c.palette);
        EXPECT_EQ(got.tileCopyId, c.expected.tileCopyId);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.lineWidth, c.expected.lineWidth);
        EXPECT_EQ(got.siz, c.expected.siz);
        EXPECT_EQ(got.fmt, c.expected.fmt);
        EXPECT_EQ(got.reinterpret, c.expected.reinterpret);
        EXPECT_EQ(got.needsFlush, c.expected.needsFlush);
    }
}

TEST(FramebufferOperationTest, RecordsAreLaidOutByKind) {
    // The byte offsets checked below, and the 72-byte copies, hold only for this size.
    static_assert(sizeof(FramebufferOperation) == 72);
    const uint32_t shift[2] = {1, 2}, mask[2] = {0x3F, 0x1F};
    const FramebufferOperation op =
        FramebufferManager::makeReinterpretOperation(0x1122334455667788ull, 2, 0, 9, 3, 4, 7, 1, shift, mask, 0xABCDEFull, 5);
    uint8_t bytes[72];
    std::memcpy(bytes, &op, 72);
    // Both readers capture the buffer by reference, so they see the tile-copy record once it is
    // copied over the first. Reading through memcpy avoids alignment and aliasing trouble.
    auto u32 = [&](size_t o) { uint32_t v; std::memcpy(&v, bytes + o, 4); return v; };
    auto u64 = [&](size_t o) { uint64_t v; std::memcpy(&v, bytes + o, 8); return v; };
    EXPECT_EQ(u32(0), 3u);
    // The kind takes 4 bytes and the next 4 stay zero, so the fields start at offset 8. The tail
    // at 68 must be zero as well.
    EXPECT_EQ(u32(4), 0u);
    EXPECT_EQ(u64(8), 0x1122334455667788ull);
    EXPECT_EQ(bytes[16], 2);
    EXPECT_EQ(bytes[17], 0);
    EXPECT_EQ(u64(24), 9u);
    EXPECT_EQ(bytes[32], 3);
    EXPECT_EQ(bytes[33], 4);
    EXPECT_EQ(bytes[34], 7);
    EXPECT_EQ(bytes[35], 1);
    EXPECT_EQ(u32(36), 1u);
    EXPECT_EQ(u32(40), 2u);
    EXPECT_EQ(u32(44), 0x3Fu);
    EXPECT_EQ(u32(48), 0x1Fu);
    EXPECT_EQ(u64(56), 0xABCDEFull);
    EXPECT_EQ(u32(64), 5u);
    EXPECT_EQ(u32(68), 0u);

    const TileCopyRegion region{0x100000, 2, 0, 1, 2, 3, 4, 2, 0};
    const FramebufferOperation copy = FramebufferManager::makeTileCopyOperation(7, region);
    std::memcpy(bytes, &copy, 72);
    // Same size, different layout: the region starts at 8 + 16 = 24 and takes 32 bytes, and the 8
    // bytes checked after it, at 56, must be zero.
    EXPECT_EQ(u32(0), 2u);
    EXPECT_EQ(u32(8), 0x100000u);
    EXPECT_EQ(u64(16), 7u);
    EXPECT_EQ(std::memcmp(bytes + 24, &region, 32), 0);
    EXPECT_EQ(u64(56), 0u);
}

TEST(FramebufferOperationTest, ATileCopyOfAMissingFramebufferIsMarkedInvalid) {
    FramebufferManager manager;
    RenderTargetManager targets;
    std::set<RenderTarget*> resized;
    const TileCopyRegion region{0x200000, 2, 0, 0, 0, 16, 16, 16, 0};
    // The manager has no framebuffers, so the lookup at 0x200000 fails. The copy entry is made by
    // hand to have something to mark.
    manager.tileCopies[1].id = 1;
    // The null first argument works because the operation ends before any drawing, which the empty
    // target and resize lists confirm.
    manager.performOperations(nullptr, {FramebufferManager::makeTileCopyOperation(1, region)}, TargetScale{2.0f, 2.0f, 0},
                              targets, resized);
    EXPECT_TRUE(manager.tileCopies[1].invalid);
    EXPECT_TRUE(resized.empty());
    EXPECT_TRUE(targets.targets.empty());
}

// Game fields reach the manager unchecked: no load may map outside its framebuffer, and no
// hash or stored image may read past the memory image.
TEST(FramebufferManagerBadInput, LoadsAndImagesFromGameFieldsStayInside) {
    constexpr uint32_t memorySize = 0x10000;
    struct Case {
        const char* name;
        uint32_t address;
        uint8_t siz;
        uint32_t width, height;
        uint32_t loadStart, loadEnd, lineWidth, rows;
    };
    // The first image has just one row, 640 bytes, left in memory out of 240. In the last case,
    // adding the image's 640 * 240 bytes to 0xFFFFFF00 exceeds 32 bits, so end addresses computed
    // in that width would wrap.
    const Case cases[] = {
        {"at the end of memory", memorySize - 640, 2, 320, 240, memorySize - 640, memorySize + 640, 0, 0},
        {"width 0", 0x1000, 2, 0, 240, 0x1000, 0x2000, 16, 8},
        {"height past 16384", 0x1000, 2, 320, 20000, 0x1000 + 640 * 17000, 0x1000 + 640 * 17001, 0, 0},
        {"4-bit image", 0x1000, 0, 320, 240, 0x1000 + 160 * 3, 0x1000 + 160 * 4, 0, 0},
        {"load before the image by more than its size", 0x8000, 2, 32, 4, 0x100, 0x9000, 0, 0},
        {"address near the top of the 32-bit range", 0xFFFFFF00, 2, 320, 240, 0xFFFFFF00, 0xFFFFFFFF, 0, 0},
    };
    Memory memory(memorySize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager manager;
        Framebuffer* f = manager.getOrCreate(c.address, c.siz, c.width, c.height);
        manager.getOrCreate(c.address + 64, c.siz, c.width, c.height);  // an overlapping neighbour
        // The hash length is that of the whole requested image, even where it runs past the end of
        // memory, so the hashing itself has to respect the span.
        f->ramHashBytes = f->imageRowBytes(c.width) * c.height;
        TileCopyRegion region;
        // Refusing the load is a valid outcome too. A region that is returned must be non-empty
        // and lie within the framebuffer's stored width and height, which need not equal the
        // requested ones.
        if (FramebufferManager::makeTileCopyRegion(*f, c.loadStart, c.loadEnd, c.lineWidth, c.rows, region)) {
            EXPECT_LE(region.right, f->width);
            EXPECT_LE(region.bottom, f->height);
            EXPECT_LT(region.left, region.right);
            EXPECT_LT(region.top, region.bottom);
        }
        std::vector<Framebuffer*> changed;
        manager.findChangedFramebuffers(memory.span(), changed, true);
        manager.rehashUsedFramebuffers(memory.span());
        RAMImageCache cache;
        manager.storeRAMImages(cache, memory.span(), 1);
        // The sum is taken in 64 bits, so an address near the top of the 32-bit range cannot wrap
        // round to a small value and pass. Entries of size 0 hold no bytes and are skipped.
        for (const RAMImageEntry& entry : cache.entries) if (entry.size != 0) { EXPECT_LE(uint64_t{uint32_t(entry.address)} + entry.size, uint64_t{memorySize}); }
    }
    // A 4-bit framebuffer (a valid console size) maps no load at all rather than dividing by
    // its zero bytes per pixel.
    FramebufferManager manager;
    // A row of 320 pixels at 4 bits is 160 bytes, so the load below covers exactly row 3; its
    // alignment gives no reason to refuse it, only the pixel size does.
    Framebuffer* f = manager.getOrCreate(0x1000, 0, 320, 240);
    TileCopyRegion region;
    EXPECT_FALSE(FramebufferManager::makeTileCopyRegion(*f, 0x1000 + 160 * 3, 0x1000 + 160 * 4, 0, 0, region));
}

}  // namespace
