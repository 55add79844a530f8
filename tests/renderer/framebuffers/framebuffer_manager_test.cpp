// The framebuffer manager's records of TMEM words loaded from framebuffers: finding the
// framebuffer a load reads, the rectangle it reads, tile-copy ids, and clearing ranges.
#include <gtest/gtest.h>

#include <cstring>

#include "framebuffers/framebuffer_manager.h"

namespace {

using namespace Prism;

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

TEST(FramebufferManagerTest, ALoadReadsTheLastWrittenFramebufferThatOverlapsIt) {
    FramebufferManager manager;
    Framebuffer* first = manager.getOrCreate(0x100000, 2, 320, 240);
    Framebuffer* second = manager.getOrCreate(0x110000, 2, 320, 240);  // overlaps the first's tail
    first->lastWriteTimestamp = 5;
    second->lastWriteTimestamp = 3;
    EXPECT_EQ(manager.findFramebuffer(0x112000, 0x112100), first);
    second->lastWriteTimestamp = 9;
    EXPECT_EQ(manager.findFramebuffer(0x112000, 0x112100), second);
    EXPECT_EQ(manager.findFramebuffer(0x100000, 0x100100), first);
    EXPECT_EQ(manager.findFramebuffer(0x200000, 0x200100), nullptr);
}

TEST(FramebufferManagerTest, TileCopyRegionsOfLoads) {
    FramebufferManager manager;
    Framebuffer* f = manager.getOrCreate(0x100000, 2, 320, 240);
    f->ditherCounts[1] = 4;
    struct Case {
        const char* name;
        uint32_t start, end, lineWidth, rows;
        bool found;
        TileCopyRegion region;
    };
    const uint32_t end = 0x100000 + 640 * 240;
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

TEST(FramebufferManagerTest, TileCopyIdsAreReusedByRoundedSizeInALaterGeneration) {
    FramebufferManager manager;
    EXPECT_EQ(manager.acquireTileCopy(300, 200), 1u);
    EXPECT_EQ(manager.acquireTileCopy(300, 200), 2u);
    manager.tileCopies[1].textureWidth = 320;  // as the copy's preparation allocates it
    manager.tileCopies[1].textureHeight = 224;
    EXPECT_EQ(manager.acquireTileCopy(310, 210), 3u);  // copy 1 is still in use this generation
    manager.tileCopyGeneration++;
    EXPECT_EQ(manager.acquireTileCopy(310, 210), 1u);
    EXPECT_EQ(manager.tileCopies[1].width, 310u);

    const TileCopyRegion region{0x100000, 2, 0, 1, 2, 3, 4, 2, 0};
    const FramebufferOperation op = FramebufferManager::makeTileCopyOperation(7, region);
    uint32_t address;
    uint64_t id;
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
        bool cleared;  // the region was zeroed: the range no longer maps a rectangle
    };
    struct Case {
        const char* name;
        std::vector<Range> before;
        uint32_t tmem, words, mask;
        std::vector<Range> after;
    };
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
            manager.tmemRanges.back().region.right = 5;
        }
        manager.clearTMEMRange(c.tmem, c.words, c.mask);
        ASSERT_EQ(manager.tmemRanges.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); i++) {
            const TMEMRange& q = manager.tmemRanges[i];
            EXPECT_EQ(q.start, c.after[i].start) << i;
            EXPECT_EQ(q.end, c.after[i].end) << i;
            EXPECT_EQ(q.region.right, c.after[i].cleared ? 0u : 5u) << i;
            EXPECT_EQ(q.overlaps, 1) << i;
        }
    }

    // A split load is recorded in both halves, and the list receives both records.
    FramebufferManager manager;
    std::vector<TMEMRange*> made;
    manager.markTMEMFromFramebuffer(0x100000, 0x110, 16, 0xFF, true, false, &made);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->start, 0x10u);
    EXPECT_EQ(made[1]->start, 0x110u);
    EXPECT_EQ(made[1]->end, 0x120u);
}

}  // namespace
