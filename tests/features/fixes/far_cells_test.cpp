// Far map cells on a 21 × 29 map of 100-unit cells, with the game's heap, free queue and
// largest-block query as built and doubles for model creation, bundles and drawing.
#include <set>

#include "fixes_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace {

using namespace fixtest;

constexpr uint32_t kQueue = 0x800D96B0, kQueueCount = 0x800D9EB0;
constexpr uint32_t kInstances = 0x80500000, kBlocks = 0x80600000, kList = 0x80700000;
constexpr uint32_t kEye = 0x80710000;

class FarCellsTest : public FixesTest {
protected:
    kit::Recorder rec;
    uint32_t next_instance = kInstances, next_block = kBlocks;

    void SetUp() override {
        FixesTest::SetUp();
        g_settings.draw_distance = 3;
        // The heap counts its largest block again after its first change.
        game::heap_free(kit::rdram(), &ctx_, game::heap_alloc(kit::rdram(), &ctx_, 64, 0, 0), 0, 0);
        kit::wf32(0x800D8404, 100), kit::wf32(0x800D8408, 100);
        for (int x = 1; x <= 21; x++)
            for (int z = 1; z <= 29; z++) {
                const uint32_t e = 0x800DCBD0 + 6 * (30 * x + z);
                kit::w16(e, static_cast<uint16_t>(0x100 + x));
                kit::w16(e + 2, static_cast<uint16_t>(0x200 + z));
            }
        at(11, 15);
        // Eye and aim: a camera looking down steeply sees every cell (q ≤ 0.05).
        kit::wf32(0x800D829C, 50), kit::wf32(0x800D82A0, 100), kit::wf32(0x800D82A4, 50);
        kit::wf32(0x800D82A8, 51), kit::wf32(0x800D82AC, 0), kit::wf32(0x800D82B0, 50);
        kit::wf32(kEye, 50), kit::wf32(kEye + 8, 50);
        rec.at(0x80095EA0, "CreateModelInstance", 1, [this](uint8_t*, recomp_context*) {
            const uint32_t i = next_instance;
            next_instance += 0x200;
            return i;
        });
        rec.at(0x8009D1E4, "LoadBundleResource", 1, [this](uint8_t* rdram, recomp_context*) {
            const uint32_t b = next_block;
            next_block += 0x400;
            recomp::mem_u32(rdram, b + 0x4C) = b + 0x100;
            recomp::mem_u16(rdram, b + 0x30) = 2;
            for (uint32_t o = 0; o < 2; o++) {
                const uint32_t obj = b + 0x100 + 108 * o;
                recomp::mem_u16(rdram, obj + 0x68) = 1;
                recomp::mem_u32(rdram, obj + 0x30) = 0x80680000 + o;  // one model each
            }
            return b;
        });
        rec.at(0x8009D210, "FreeBundleResource", 1);
        rec.at(0x8000C298, "SetupModelFog", 4);
        rec.at(0x80097244, "DrawModelInstance", 2,
               [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec.at(0x8000C67C, "DrawCellProps", 7, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
    }
    static void at(int x, int z) {
        kit::w16(0x800D83FA, static_cast<uint16_t>(x));
        kit::w16(0x800D83FC, static_cast<uint16_t>(z));
    }
    // One frame of the section ring's hook: the cursor word at sp + 0x64, the eye at sp + 0xB4.
    uint32_t frame(uint32_t cursor = kList) {
        const uint32_t sp = static_cast<uint32_t>(ctx_.gpr[reg::sp]);
        kit::w32(sp + 0x64, cursor);
        kit::w32(sp + 0xB4, kEye);
        game::hooks::world::morva_recentre(kit::rdram(), &ctx_);
        kit::w16(kQueueCount, 0);  // the game drains its queue each frame
        return kit::r32(sp + 0x64);
    }
    static std::set<std::pair<int, int>> cells() {
        std::set<std::pair<int, int>> out;
        for (int i = 0; i < morva::far_slot_count; i++)
            if (morva::far_cell_slot(i).in_use) out.insert({morva::far_cell_slot(i).x, morva::far_cell_slot(i).z});
        return out;
    }
    static int props_held() {
        int n = 0;
        for (int i = 0; i < morva::far_slot_count; i++) n += morva::far_prop_block(kit::rdram(), i) != 0;
        return n;
    }
};

TEST_F(FarCellsTest, DistanceThreeKeepsEightyCellsWithPropsWithinThree) {
    const uint32_t first = frame();
    EXPECT_EQ(cells().size(), 6u);            // 80 missing: six a frame
    EXPECT_EQ(morva::far_ring(), 3);           // cells missing: the edge counts one ring less
    EXPECT_EQ(first, kList + 7 * 8);  // six terrain models and one prop block; no mark on the first cell
    for (int i = 0; i < 60; i++) frame();
    const auto held = cells();
    EXPECT_EQ(held.size(), 80u);
    EXPECT_EQ(morva::far_ring(), 4);
    for (const auto& [x, z] : held) {
        EXPECT_LE(std::abs(x - 11), 4);
        EXPECT_LE(std::abs(z - 15), 4);
        EXPECT_FALSE(x == 11 && z == 15);
    }
    EXPECT_EQ(props_held(), 48);  // 7 × 7 less the current cell; one block a frame
    EXPECT_EQ(rec.calls_of("LoadBundleResource").size(), 48u);
    EXPECT_EQ(rec.calls_of("CreateModelInstance").size(), 80u);
    // Far props are marked on plain objects.
    EXPECT_EQ(kit::r16(kBlocks + 0x100 + 0x14) & 0x8000, 0x8000);
}

TEST_F(FarCellsTest, AOneCellStepDropsAColumnReplacesTheRestAndMarksOnce) {
    for (int i = 0; i < 60; i++) frame();
    rec.clear();
    at(12, 15);
    const uint32_t end = frame();
    const auto held = cells();
    for (const auto& [x, z] : held) {
        EXPECT_NE(x, 7);
        EXPECT_FALSE(x == 12 && z == 15);
    }
    // The column x = 7 (9 cells) and the new current cell went to the free queue, kind 1.
    EXPECT_EQ(held.size(), 70u + 2u);  // two of the ten missing cells loaded this frame
    EXPECT_EQ(kit::r32(kList), 0xE0525464u);
    EXPECT_EQ(kit::r32(kList + 4), 0x10000064u);
    EXPECT_EQ(kit::r32(kList + 8), 0x64000034u);
    EXPECT_EQ(kit::r32(kList + 12), 0u);
    // Every kept instance placed for its new offset from (12, 15).
    for (int i = 0; i < morva::far_slot_count; i++) {
        const auto& s = morva::far_cell_slot(i);
        if (!s.in_use) continue;
        const uint32_t inst = kit::r32(game::mem::far_models_table + 4 * i);
        EXPECT_FLOAT_EQ(kit::rf32(inst + 0xB8), 100.0f * (s.x - 12));
        EXPECT_FLOAT_EQ(kit::rf32(inst + 0xC0), 100.0f * (s.z - 15));
        EXPECT_FLOAT_EQ(kit::rf32(inst + 0x88), 1.0f);
        EXPECT_FLOAT_EQ(kit::rf32(inst + 0xC8 + 20), 1.0f);
        EXPECT_EQ(kit::r32(inst + 0x1F4), 0x11Cu);
    }
    const size_t drawn = rec.calls_of("DrawModelInstance").size();
    EXPECT_EQ(end, kList + 16 + 8 * (drawn + rec.calls_of("DrawCellProps").size()));
    // The next frame on the same cell: no second mark.
    const uint32_t again = frame(kList + 0x1000);
    EXPECT_NE(kit::r32(kList + 0x1000), 0xE0525464u);
    EXPECT_GT(again, kList + 0x1000u);
}

TEST_F(FarCellsTest, DrawDistanceOneLoadsNothing) {
    g_settings.draw_distance = 1;
    for (int i = 0; i < 5; i++) frame();
    EXPECT_TRUE(cells().empty());
    EXPECT_TRUE(rec.calls_of("CreateModelInstance").empty());
    EXPECT_EQ(morva::far_ring(), 1);
}

TEST_F(FarCellsTest, CellsOutOfViewAreNotDrawn) {
    for (int i = 0; i < 60; i++) frame();
    // A level view along +x from the middle of the current cell, the far distance 180 (reach
    // 190), a 16:9 picture: the cone's cosine is cos(atan(16/9 × 0.41421357) + 15°) = 0.6245.
    kit::wf32(0x800D82A0, 10), kit::wf32(0x800D82AC, 10);
    rec.clear();
    frame();
    std::set<std::pair<int, int>> drawn;
    for (const auto& c : rec.calls_of("DrawModelInstance"))
        for (int i = 0; i < morva::far_slot_count; i++)
            if (kit::r32(game::mem::far_models_table + 4 * i) == c.args[1])
                drawn.insert({morva::far_cell_slot(i).x - 11, morva::far_cell_slot(i).z - 15});
    const struct {
        int dx, dz;
        bool seen;
    } cases[] = {
        {1, 0, true},    // straight ahead
        {2, 0, true},    // its near edge 150 away
        {1, 1, true},    // (150, 50): cosine 0.95, depth 150
        {3, 0, false},   // nearest point 250 away: past the reach
        {1, 3, false},   // widest point (150, 250): cosine 0.51
        {-1, 0, false},  // behind
        {-2, 2, false},
        {0, 1, true},    // beside: its point (50, 50) has cosine 0.71
    };
    for (const auto& c : cases) EXPECT_EQ(drawn.count({c.dx, c.dz}) == 1, c.seen) << c.dx << "," << c.dz;
}

TEST_F(FarCellsTest, NoCellPastTheMapBorders) {
    for (const auto& [x, z] : std::vector<std::pair<int, int>>{{2, 2}, {21, 29}, {1, 15}}) {
        SCOPED_TRACE(x * 100 + z);
        morva::reset_fixes();
        for (int i = 0; i < morva::far_slot_count; i++) kit::w32(game::mem::far_models_table + 4 * i, 0);
        at(x, z);
        for (int i = 0; i < 60; i++) frame();
        const auto held = cells();
        const int wide = std::min(21, x + 4) - std::max(1, x - 4) + 1, deep = std::min(29, z + 4) - std::max(1, z - 4) + 1;
        EXPECT_EQ(held.size(), static_cast<size_t>(wide * deep - 1));
        for (const auto& [cx, cz] : held) {
            EXPECT_GE(cx, 1);
            EXPECT_LE(cx, 21);
            EXPECT_GE(cz, 1);
            EXPECT_LE(cz, 29);
        }
    }
}

TEST_F(FarCellsTest, UnderHalfAMegabyteNothingLoadsAndTheRingShrinks) {
    // Leave less than 512 KiB as the heap's largest free block.
    ASSERT_NE(game::heap_alloc(kit::rdram(), &ctx_, kHeapSize - 0x70000, 0, 0), 0u);
    frame();
    EXPECT_TRUE(cells().empty());
    EXPECT_TRUE(rec.calls_of("CreateModelInstance").empty());
    EXPECT_EQ(morva::far_ring(), 3);
}

TEST_F(FarCellsTest, AMapChangeFreesEverySlot) {
    for (int i = 0; i < 10; i++) frame();
    const size_t loaded = cells().size();
    ASSERT_GT(loaded, 0u);
    kit::w16(kQueueCount, 0);
    game::hooks::world::morva_flush_far_props(kit::rdram(), &ctx_);
    EXPECT_TRUE(cells().empty());
    EXPECT_EQ(morva::far_ring(), 1);
    EXPECT_EQ(kit::r16(kQueueCount), loaded);  // each terrain model to the game's queue
    for (uint32_t i = 0; i < loaded; i++) EXPECT_EQ(kit::r16(kQueue + 8 * i + 4), 1u);
    EXPECT_EQ(morva::far_release_waiting(), static_cast<size_t>(10));  // one block a frame
    // An interior: the ring stays 1 and nothing is loaded.
    kit::w16(0x800D8414, 1);
    rec.clear();
    frame();
    EXPECT_TRUE(rec.calls_of("CreateModelInstance").empty());
    EXPECT_EQ(morva::far_ring(), 1);
    EXPECT_EQ(morva::far_release_waiting(), 0u);
    EXPECT_EQ(rec.calls_of("FreeBundleResource").size(), 10u);
}

TEST_F(FarCellsTest, ReleasesWaitWhileTheQueueHoldsTooMany) {
    for (int i = 0; i < 10; i++) frame();
    game::hooks::world::morva_flush_far_props(kit::rdram(), &ctx_);
    kit::w16(0x800D8414, 1);
    rec.clear();
    const struct {
        uint16_t queued;
        size_t freed;
    } steps[] = {{199, 0}, {198, 1}, {0, 10}};
    // Each block hands two models: 199 + 2 > 200 waits, 198 + 2 does not (and then the
    // queue count grows past 200, so the rest wait for the next frame).
    size_t total = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.queued);
        kit::w16(kQueueCount, s.queued);
        const uint32_t sp = static_cast<uint32_t>(ctx_.gpr[reg::sp]);
        kit::w32(sp + 0x64, kList);
        game::hooks::world::morva_recentre(kit::rdram(), &ctx_);
        total = rec.calls_of("FreeBundleResource").size();
        EXPECT_EQ(total, s.freed);
    }
}

}  // namespace
