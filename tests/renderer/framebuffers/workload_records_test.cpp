/*
 * Pins the storage and bookkeeping rules of the CPU-side workload records: projections and their
 * draw calls and lights, framebuffer pairs, image sizes and the RAM image cache. The containers
 * keep a live count apart from the vector's length, so a reset rewinds the count and later
 * additions overwrite old slots without allocating. Tests therefore fill a record, reset or rewind
 * it, add again, and compare sizes, capacities and data pointers as well as values. Code that
 * reads these vectors must go by the counts, because slots past them can hold data from before the
 * reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "framebuffers/projection.h"
#include "framebuffers/workload.h"
#include "framebuffers/ram_image_cache.h"

namespace {

using namespace Prism;

// The other fields keep their DrawCall defaults, so a test can tell its calls apart by triangle
// count.
DrawCall drawCallWithScissor(const FixedRect& scissor, uint32_t triangles) {
    DrawCall call;
    call.scissor = scissor;
    call.triangleCount = triangles;
    return call;
}

TEST(ProjectionRecord, ResetKeepsStorage) {
    Projection projection;
    for (uint32_t i = 1; i <= 3; i++) projection.addDrawCall(drawCallWithScissor(FixedRect(0, 0, 4, 4), i));
    ASSERT_EQ(projection.drawCallCount, 3u);
    // size() covers the slots that exist, drawCallCount those in use. They agree here but part at
    // reset(), which leaves the slots in place.
    const size_t length = projection.drawCalls.size();
    const size_t capacity = projection.drawCalls.capacity();
    const DrawCall* storage = projection.drawCalls.data();
    EXPECT_EQ(length, 3u);

    // Give the remaining fields non-default values, so the checks after reset() can't pass just
    // because nothing was ever set.
    projection.type = Projection::TypeOrthographic;
    projection.index = 7;
    projection.reserved[0] = 1;
    projection.addLight(SceneLight{});
    projection.lightSamples.push_back(LightSample{});
    projection.ambientCount = 2;
    const size_t lightCapacity = projection.sceneLights.capacity();
    projection.reset();
    EXPECT_EQ(projection.type, 0u);
    EXPECT_EQ(projection.index, 0u);
    EXPECT_EQ(projection.drawCallCount, 0u);
    EXPECT_EQ(projection.sceneLightCount, 0u);
    EXPECT_EQ(projection.reserved[0], 0u);
    EXPECT_TRUE(projection.scissor.isNull());
    EXPECT_TRUE(projection.lightSamples.empty());
    EXPECT_EQ(projection.ambientCount, 0u);
    EXPECT_EQ(projection.sceneLights.capacity(), lightCapacity);

    // The count goes from 0 to 1 while size() stays 3: slot 0 is overwritten, and the unchanged
    // data pointer shows that nothing was reallocated.
    projection.addDrawCall(drawCallWithScissor(FixedRect(0, 0, 4, 4), 9));
    EXPECT_EQ(projection.drawCallCount, 1u);
    EXPECT_EQ(projection.drawCalls.size(), length);
    EXPECT_EQ(projection.drawCalls.capacity(), capacity);
    EXPECT_EQ(projection.drawCalls.data(), storage);
    EXPECT_EQ(projection.drawCalls[0].triangleCount, 9u);
}

// A draw call lands in its slot byte for byte, to its last byte, and writes nothing into the
// slot after it (kept from before a reset).
TEST(ProjectionRecord, AddedDrawCallFillsItsSlotAndNoOther) {
    // Patterned bytes read in place: a copy of a draw call need not keep its padding bytes.
    alignas(DrawCall) static unsigned char calls[4][sizeof(DrawCall)];
    // Byte k of call c is (k * 7 + c + 1) mod 256, so any two calls differ at every offset; byte 0
    // is 1, 2, 3 and 4 for the four calls. One stale or stray byte is then enough to fail memcmp.
    for (size_t c = 0; c < 4; c++) {
        for (size_t k = 0; k < sizeof(DrawCall); k++) calls[c][k] = static_cast<unsigned char>(k * 7 + c + 1);
    }
    auto call = [](size_t c) -> const DrawCall& { return *std::launder(reinterpret_cast<const DrawCall*>(calls[c])); };
    Projection projection;
    for (size_t c = 0; c < 3; c++) projection.addDrawCall(call(c));
    projection.reset();
    projection.addDrawCall(call(3));
    ASSERT_GE(projection.drawCalls.size(), 2u);
    EXPECT_EQ(std::memcmp(&projection.drawCalls[0], calls[3], sizeof(DrawCall)), 0);
    EXPECT_EQ(std::memcmp(&projection.drawCalls[1], calls[1], sizeof(DrawCall)), 0);
}

// A projection appended to a pair whose storage was used before starts from nothing but keeps
// the draw-call storage.
TEST(ProjectionRecord, PairReusesProjectionStorage) {
    FramebufferPair pair;
    pair.addProjection(4, Projection::TypePerspective);
    for (int i = 0; i < 3; i++) pair.addDrawCall(drawCallWithScissor(FixedRect(0, 0, 8, 8), 1));
    pair.projections[0].addLight(SceneLight{});
    // Taken after the three additions, since growth may move the array.
    const DrawCall* storage = pair.projections[0].drawCalls.data();
    pair.reset();
    // The 0 returned is the slot in pair.projections, reused after the reset, while the 2 passed
    // in ends up in p.index.
    EXPECT_EQ(pair.addProjection(2, Projection::TypeRectangle), 0u);
    const Projection& p = pair.projections[0];
    EXPECT_EQ(p.type, Projection::TypeRectangle);
    EXPECT_EQ(p.index, 2u);
    EXPECT_EQ(p.drawCallCount, 0u);
    EXPECT_EQ(p.sceneLightCount, 0u);
    EXPECT_TRUE(p.scissor.isNull());
    EXPECT_EQ(p.drawCalls.data(), storage);
}

TEST(ProjectionRecord, NewDrawCallSlotsStartWithResetRectangles) {
    Projection projection;
    projection.addDrawCall(drawCallWithScissor(FixedRect(0, 0, 4, 4), 1));
    ASSERT_GT(projection.drawCalls.capacity(), 1u);  // reserved ahead: twice the count
    // Resizing to exactly capacity() constructs new elements in the reserved memory without
    // reallocating, so back() is a slot that addDrawCall never wrote and shows the defaults.
    projection.drawCalls.resize(projection.drawCalls.capacity());
    const DrawCall& spare = projection.drawCalls.back();
    EXPECT_TRUE(spare.rect.isNull());
    EXPECT_TRUE(spare.scissor.isNull());
    EXPECT_EQ(spare.combine, 0u);
    EXPECT_EQ(spare.triangleCount, 0u);
}

TEST(ProjectionRecord, RectIsTheUnionOfNonNullScissors) {
    struct Step {
        FixedRect scissor;
        FixedRect rectAfter;
    } steps[] = {
        {FixedRect(), FixedRect()},                                // null: rect stays reset
        {FixedRect(8, 8, 16, 20), FixedRect(8, 8, 16, 20)},        // first non-null becomes rect
        {FixedRect(), FixedRect(8, 8, 16, 20)},                    // null again: unchanged
        {FixedRect(0, 12, 12, 40), FixedRect(0, 8, 16, 40)},       // merged
        {FixedRect(30, 30, 30, 30), FixedRect(0, 8, 30, 40)},      // empty but not null: merged
    };
    // One projection runs through all the steps, so their order matters: rectAfter includes the
    // scissors before it. Merging takes the smaller left and top and the larger right and bottom:
    // (8, 8, 16, 20) with (0, 12, 12, 40) gives (0, 8, 16, 40). The empty rectangle at 30 then
    // still moves the right edge from 16 to 30.
    Projection projection;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        projection.addDrawCall(drawCallWithScissor(s.scissor, 1));
        EXPECT_EQ(projection.scissor, s.rectAfter);
    }
}

TEST(ProjectionRecord, LightsAreCountedOnTheirStorage) {
    Projection projection;
    SceneLight light;
    light.attenuationRadius = 500.0f;
    light.groupBits = 3;
    // addLight and addSceneLight append to the same array and share its count.
    projection.addLight(light);
    projection.addSceneLight(light);
    ASSERT_EQ(projection.sceneLightCount, 2u);
    EXPECT_EQ(projection.sceneLights.size(), 2u);
    EXPECT_EQ(projection.sceneLights[1].groupBits, 3u);
    EXPECT_EQ(projection.sceneLights[1].attenuationRadius, 500.0f);
    // A slot already there is overwritten in place; the vector does not grow.
    projection.sceneLightCount = 1;
    // With the count at 1 the next slot is 1, whose groupBits of 3 gives way to the default 0;
    // slot 0 keeps its value.
    projection.addLight(SceneLight{});
    EXPECT_EQ(projection.sceneLightCount, 2u);
    EXPECT_EQ(projection.sceneLights.size(), 2u);
    EXPECT_EQ(projection.sceneLights[1].groupBits, 0u);
    EXPECT_EQ(projection.sceneLights[0].groupBits, 3u);
}

TEST(ProjectionRecord, GroupedKinds) {
    struct Case {
        uint32_t kind;
        bool grouped;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}, {0xFFFFFFFFu, false}};
    // Kinds 0 and 3 pin both ends of the grouped range 1 to 2. 0xFFFFFFFF is what 0 - 1 wraps to
    // in unsigned arithmetic, so it must stay outside too.
    for (const Case& c : cases) {
        Projection projection;
        projection.type = c.kind;
        EXPECT_EQ(projection.isGroupedKind(), c.grouped) << c.kind;
        EXPECT_EQ(projection.isTriangleProjection(), c.grouped) << c.kind;
    }
}

TEST(WorkloadRecords, ImageBytes) {
    struct Case {
        uint32_t width, height, siz, bytes;
    } cases[] = {
        {320, 240, 0, 38400}, {320, 240, 1, 76800}, {320, 240, 2, 153600}, {320, 240, 3, 307200},
        {3, 1, 0, 1},  // half-byte pixels round down
        {0, 240, 2, 0},
    };
    // The size is width * height * 2^siz / 2. 320 x 240 is 76800 pixels, giving 38400 bytes at siz
    // 0 and 307200 at siz 3; 3 x 1 at siz 0 is 1.5 bytes, cut to 1.
    for (const Case& c : cases) {
        EXPECT_EQ(imageBytes(c.width, c.height, c.siz), c.bytes) << c.width << "x" << c.height << " siz " << c.siz;
    }
}

TEST(RAMImageCacheRecord, FindTakesTheLatestCopyAtOrBeforeAPosition) {
    RAMImageCache cache;
    const uint8_t early[4] = {1, 2, 3, 4};
    const uint8_t late[4] = {5, 6, 7, 8};
    const uint8_t elsewhere[2] = {9, 9};
    // Address 0x100000 is copied at positions 2 and 5 with another address between, so a lookup
    // has to match the address as well as the position. The bytes are packed back to back: 4 + 2 +
    // 4 = 10.
    cache.add(2, 0x100000, early, sizeof(early));
    cache.add(3, 0x200000, elsewhere, sizeof(elsewhere));
    cache.add(5, 0x100000, late, sizeof(late));
    ASSERT_EQ(cache.usedBytes, 10u);

    struct Case {
        uint32_t position;
        const uint8_t* expected;  // null: none
    } cases[] = {{1, nullptr}, {2, early}, {3, early}, {4, early}, {5, late}, {7, late}};
    // The bound is inclusive: position 4 still gets the copy from 2, while 5 already gets the one
    // added at 5. Position 1 precedes both and finds nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const RAMImageEntry* entry = cache.find(c.position, 0x100000);
        if (!c.expected) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->size, 4u);
        EXPECT_EQ(std::memcmp(cache.bytes(*entry), c.expected, 4), 0);
    }
    EXPECT_EQ(cache.find(7, 0x300000), nullptr);
    const RAMImageEntry* other = cache.find(3, 0x200000);
    ASSERT_NE(other, nullptr);
    // The second copy starts right after the 4 bytes of the first.
    EXPECT_EQ(other->offset, 4u);
}

TEST(RAMImageCacheRecord, DataGrowsByHalfAgainAndSurvivesClear) {
    RAMImageCache cache;
    std::vector<uint8_t> bytes(100, 0xAB);
    // data.size() is the room allocated, usedBytes the part in use. Growth goes to 1.5 times the
    // bytes needed: 100 gives 150, 140 still fits, and 160 gives 240.
    cache.add(0, 0x100, bytes.data(), 100);
    EXPECT_EQ(cache.data.size(), 150u);
    cache.add(1, 0x200, bytes.data(), 40);  // fits in the spare 50
    EXPECT_EQ(cache.data.size(), 150u);
    cache.add(2, 0x300, bytes.data(), 20);  // needs 160
    EXPECT_EQ(cache.data.size(), 240u);

    // Clearing drops the entries and rewinds usedBytes but leaves data at 240 bytes. The earlier
    // copies can no longer be found, since lookups go through the entries.
    cache.clear();
    EXPECT_EQ(cache.usedBytes, 0u);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_EQ(cache.data.size(), 240u);
    EXPECT_EQ(cache.find(5, 0x100), nullptr);

    // The next frame writes from the start again without growing.
    const uint8_t fresh[3] = {1, 2, 3};
    cache.store(4, 0x100, fresh, 3);
    const RAMImageEntry* entry = cache.find(4, 0x100);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset, 0u);
    EXPECT_EQ(cache.bytes(*entry)[2], 3);
    EXPECT_EQ(cache.data.size(), 240u);
    // Just the entries are checked after reset(); this test doesn't settle whether data keeps its
    // size.
    cache.reset();
    EXPECT_TRUE(cache.entries.empty());
}

}  // namespace
