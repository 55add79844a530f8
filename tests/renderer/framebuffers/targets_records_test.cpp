// The CPU side of framebuffers and render targets: framebuffer records, the render-target
// manager's identities, target sizing, multisampling descriptions, and console bytes moved in
// and out of the memory image without leaving it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framebuffers/console_bytes.h"
#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/render_target_manager.h"

namespace {

using namespace Prism;

// The record covers the half-open range from addressStart up to, but not including, addressEnd. A
// query starting at 0x2000 therefore misses it, while one starting at 0x1FFF shares its last byte.
TEST(FramebufferRecord, RangesThatOnlyTouchDoNotOverlap) {
    Framebuffer f;
    f.addressStart = 0x1000;
    f.addressEnd = 0x2000;
    EXPECT_FALSE(f.overlaps(0x2000, 0x3000));
    EXPECT_FALSE(f.overlaps(0x0800, 0x1000));
    EXPECT_TRUE(f.overlaps(0x1FFF, 0x3000));
    EXPECT_TRUE(f.overlaps(0x0800, 0x1001));
    // One byte wholly inside the record still counts, so checking whether either end of the record
    // falls in the query would not be enough.
    EXPECT_TRUE(f.overlaps(0x1800, 0x1801));
}

// Each step of siz doubles the texel, starting from half a byte: 320 texels take 320 / 2 = 160
// bytes at siz 0 and 320 * 4 = 1280 at siz 3.
TEST(FramebufferRecord, RowBytesFollowTheTexelSize) {
    const struct {
        uint8_t siz;
        uint32_t bytes;
    } cases[] = {{0, 160}, {1, 320}, {2, 640}, {3, 1280}};
    for (const auto& c : cases) {
        Framebuffer f;
        f.siz = c.siz;
        EXPECT_EQ(f.imageRowBytes(320), c.bytes) << int(c.siz);
    }
}

// A later mode wins only with a strictly greater count, so 2, 5, 5, 1 gives mode 1 and four zeros
// give mode 0.
TEST(FramebufferRecord, DominantDitherModeTakesTheFirstOfEqualCounts) {
    const struct {
        int32_t counts[4];
        uint32_t mode;
    } cases[] = {
        {{0, 0, 0, 0}, 0}, {{2, 5, 5, 1}, 1}, {{0, 0, 0, 3}, 3}, {{7, 0, 7, 7}, 0},
        {{1, -1, 0, 0}, 1},  // counts compare unsigned
    };
    for (const auto& c : cases) {
        Framebuffer f;
        f.addDitherCounts(c.counts[0], c.counts[1], c.counts[2], c.counts[3]);
        EXPECT_EQ(f.dominantDitherMode(), c.mode) << c.counts[0] << " " << c.counts[1] << " " << c.counts[2] << " " << c.counts[3];
    }
}

// A change counts only when one has been recorded and its kind differs from the one asked about. A
// fresh record therefore answers false, and after a colour draw only the depth question answers
// true.
TEST(FramebufferRecord, ChangedSinceTellsADrawInTheOtherRole) {
    Framebuffer f;
    EXPECT_FALSE(f.changedSince(Framebuffer::ColorKind));
    f.modifiedKind = Framebuffer::ColorKind;
    f.modifiedRect = FixedRect(0, 0, 8, 8);
    EXPECT_FALSE(f.changedSince(Framebuffer::ColorKind));
    EXPECT_TRUE(f.changedSince(Framebuffer::DepthKind));
    f.clearChanges();
    EXPECT_EQ(f.modifiedKind, 0u);
    EXPECT_TRUE(f.modifiedRect.isNull());
    EXPECT_TRUE(isNonEmptyArea({0, 0, 1, 1}));
    // The four numbers are edges, not a corner and a size: left and right are both 4, so the area
    // has no width despite its height of 9.
    EXPECT_FALSE(isNonEmptyArea({4, 0, 4, 9}));
}

// An exact multiple of 32 stays as it is and 257 moves up to 288. Zero still gets one whole block
// instead of an empty size.
TEST(FramebufferTexturePoolRecord, SizesRoundUpToWholeBlocksOfThirtyTwo) {
    const struct {
        uint32_t in, out;
    } cases[] = {{240, 256}, {256, 256}, {257, 288}, {1, 32}, {0, 32}, {320, 320}};
    for (const auto& c : cases) EXPECT_EQ(FramebufferTexturePool::roundedSize(c.in), c.out) << c.in;
}

TEST(RenderTargetManagerRecord, OneTargetPerKeyAndOverridesTakeItsPlace) {
    RenderTargetManager manager;
    rhi::RenderMultisampling two;
    two.sampleCount = 2;
    // Both settings are made before the first get, because the target created there is expected to
    // carry them.
    manager.setMultisampling(two);
    manager.setColorFormat(true);
    const RenderTargetKey color(0x100000, 320, 2, RenderTarget::Color), depth(0x100000, 320, 2, RenderTarget::Depth);
    RenderTarget* a = manager.get(color);
    EXPECT_EQ(manager.get(color), a);
    EXPECT_NE(manager.get(depth), a) << "keys differing only in type are two targets";
    EXPECT_EQ(a->multisampling.sampleCount, 2u);
    EXPECT_TRUE(a->usesHDR);
    EXPECT_TRUE(a->isEmpty()) << "a new target has no textures until it is sized";
    EXPECT_EQ(a->type, uint32_t(RenderTarget::Color));
    EXPECT_EQ(a->addressForName, 0x100000u);

    // The manager hands back this very object while the override is set, so the caller must keep
    // it alive for that long.
    RenderTarget outside(0x200000, RenderTarget::Color, {}, false);
    manager.setOverride(color, &outside);
    EXPECT_EQ(manager.get(color), &outside);
    // The second argument looks past the override to the manager's own target, which stays in
    // place underneath and returns once the override is removed.
    EXPECT_EQ(manager.get(color, true), a);
    manager.removeOverride(color);
    EXPECT_EQ(manager.get(color), a);

    manager.setOverride(color, &outside);
    // The manager's own targets go here, so the pointer in a must not be used from this point on.
    manager.destroyAll();
    EXPECT_EQ(manager.targets.size(), 0u);
    EXPECT_EQ(manager.get(color), &outside) << "overrides outlive destroyAll";
    EXPECT_TRUE(RenderTargetKey().isNull());
    // A zero width alone makes a key null, whatever its address. Address 0 with a width of 1 is a
    // usable key.
    EXPECT_TRUE(RenderTargetKey(0x1000, 0, 2, 1).isNull());
    EXPECT_FALSE(RenderTargetKey(0, 1, 0, 1).isNull());
}

TEST(TargetSizing, ScaledSizesAndMisalignment) {
    const struct {
        uint32_t w, h;
        float sx, sy;
        uint32_t width, height, misalignment;
    } cases[] = {
        {320, 240, 2.0f, 2.0f, 640, 480, 0},
        {320, 240, 2.6667f, 2.0f, 853, 480, 0},  // f 640, d 106, o 2
        {320, 240, 2.5f, 3.0f, 800, 720, 1},     // f 960, d 80, o 3
        {0, 0, 2.0f, 2.0f, 1, 1, 0},
        {320, 240, 100.0f, 100.0f, 16384, 16384, 0},
        {320, 240, 0.001f, 0.001f, 1, 1, 0},
    };
    // Both sizes are held within 1 and 16384: 320 at 100 would be 32000 and is cut, while 320 at
    // 0.001 is below one pixel and becomes 1. In the row at 2.5 by 3, the width at the vertical
    // scale is 960, which is 160 more than 800; half of that is 80, one short of a multiple of 3,
    // matching the misalignment of 1.
    for (const auto& c : cases) {
        const ScaledSize s = computeScaledSize(c.w, c.h, c.sx, c.sy);
        EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h << " at " << c.sx << ", " << c.sy;
        EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h << " at " << c.sx << ", " << c.sy;
        EXPECT_EQ(s.misalignment, c.misalignment) << c.w << "x" << c.h << " at " << c.sx << ", " << c.sy;
    }
}

// 320 * 2.6667 is about 853.3, giving an odd width of 853, so x is raised until the width is 854.
// Only x changes; y and the carried value must pass through exactly.
TEST(TargetSizing, EvenWidthScaleKeepsTheCarriedBytes) {
    const TargetScale in{2.6667f, 2.0f, 0x1122334455667788ull};
    const TargetScale out = adjustScaleForEvenWidth(320, in);
    EXPECT_FLOAT_EQ(out.x, 854.0f / 320.0f);
    EXPECT_FLOAT_EQ(out.x, 2.66875f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.carried, in.carried);
    EXPECT_EQ(adjustScaleForEvenWidth(320, {2.0f, 2.0f, 0}).x, 2.0f) << "an even width stays";
}

TEST(Multisampling, DescriptionsFollowTheSampleLocationSupport) {
    // Without sample location support the requested 4 samples fall back to 1. A request for 1
    // sample leaves the locations disabled even when they are supported.
    const rhi::RenderMultisampling none = makeMultisampling(4, false);
    EXPECT_EQ(none.sampleCount, 1u);
    EXPECT_FALSE(none.sampleLocationsEnabled);
    const rhi::RenderMultisampling one = makeMultisampling(1, true);
    EXPECT_EQ(one.sampleCount, 1u);
    EXPECT_FALSE(one.sampleLocationsEnabled);

    const struct {
        uint32_t count;
        std::vector<std::pair<int, int>> locations;
    } cases[] = {
        {2, {{2, 2}, {6, 6}}},
        {4, {{3, 1}, {7, 3}, {1, 5}, {5, 7}}},
        {8, {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}}},
        {16, {}},
    };
    for (const auto& c : cases) {
        const rhi::RenderMultisampling m = makeMultisampling(c.count, true);
        EXPECT_EQ(m.sampleCount, c.count);
        EXPECT_TRUE(m.sampleLocationsEnabled);
        // All 16 slots are compared, so those beyond the listed locations must be zero. With 16
        // samples the locations are enabled although every slot is zero.
        for (size_t i = 0; i < 16; i++) {
            const std::pair<int, int> want = i < c.locations.size() ? c.locations[i] : std::pair<int, int>{0, 0};
            EXPECT_EQ(std::make_pair(int(m.sampleLocations[i].x), int(m.sampleLocations[i].y)), want) << c.count << " sample " << i;
        }
    }
}

// A memory image of 16 bytes whose console bytes are 0x00..0x0F; pictures read from near its
// end take only what it holds and write only inside it.
TEST(ConsoleBytes, CopiesStayInsideTheMemoryImage) {
    std::vector<uint8_t> host(16);
    // Console byte a lives at host index a ^ 3, which reverses each four-byte word: host bytes 0
    // to 3 hold 3, 2, 1, 0.
    for (uint32_t a = 0; a < 16; a++) host[a ^ 3] = uint8_t(a);
    const MemorySpan image{host.data(), 0, 16};
    const struct {
        uint32_t address, count;
        std::vector<uint8_t> bytes;
    } reads[] = {
        {0, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {5, 6, {5, 6, 7, 8, 9, 10}},  // starts and ends inside words
        {13, 6, {13, 14, 15, 0, 0, 0}},  // runs past the end: the missing bytes read as 0
        {0xFFFFFFFE, 4, {0, 0, 0, 0}},   // wraps no address
        {16, 0, {}},
    };
    for (const auto& r : reads) {
        // The 0xAA fill exposes any byte the read leaves unwritten, since bytes outside the image
        // must be set to 0 and not skipped.
        std::vector<uint8_t> out(r.count, 0xAA);
        readConsoleBytes(image, r.address, out.data(), r.count);
        EXPECT_EQ(out, r.bytes) << "read at " << r.address;
    }

    // A span that is a copy of host bytes [6, 14): console bytes 4..15 map into it through ^3.
    const MemorySpan part{host.data() + 6, 6, 8};
    std::vector<uint8_t> out(8);
    // This span starts in the middle of a word, so the XOR has to apply to the full address before
    // the span's start is subtracted: console 8 is host 11, index 5 of the copy.
    readConsoleBytes(part, 4, out.data(), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 5, 0, 0, 8, 9, 10, 11})) << "console 4..7 are host 7..4, of which the copy holds 7 and 6";

    std::vector<uint8_t> writable = host;
    // Only 0xA1 and 0xA2 fit, at host indices 13 and 12; the other two bytes are dropped.
    writeConsoleBytes({writable.data(), 0, 16}, 14, std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}.data(), 4);
    for (uint32_t a = 0; a < 16; a++) EXPECT_EQ(writable[a ^ 3], a < 14 ? a : 0xA1 + (a - 14)) << a;
    std::vector<uint8_t> six = host;
    // This run covers the last two bytes of one word and all of the next, and the bytes on both
    // sides must keep their values.
    writeConsoleBytes({six.data(), 0, 16}, 6, std::vector<uint8_t>{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}.data(), 6);
    for (uint32_t a = 0; a < 16; a++) EXPECT_EQ(six[a ^ 3], a >= 6 && a < 12 ? 0xB0 + (a - 6) : a) << "six bytes at 6, byte " << a;
}

// Long runs go through the whole-word swap (several words at a time); every byte still lands
// where a byte-by-byte copy at console address A XOR 3 puts it, from any start and length.
TEST(ConsoleBytes, LongRunsMatchTheByteByByteCopy) {
    std::vector<uint8_t> host(512);
    // Multiplying by an odd number makes any 256 consecutive bytes distinct, so a byte taken from
    // a nearby wrong place shows up.
    for (size_t i = 0; i < host.size(); i++) host[i] = uint8_t(i * 37 + 11);
    const MemorySpan image{host.data(), 0x1000, uint32_t(host.size())};
    for (uint32_t start : {0x1000u, 0x1001u, 0x1003u, 0x1040u}) {
        // The counts sit just below, at and above 32, and 600 runs past the 512-byte image from
        // every start.
        for (uint32_t count : {31u, 32u, 33u, 97u, 300u, 600u}) {
            std::vector<uint8_t> out(count);
            readConsoleBytes(image, start, out.data(), count);
            for (uint32_t i = 0; i < count; i++) {
                // The base 0x1000 is a multiple of 4, so applying the XOR to the offset gives the
                // same place as applying it to the address.
                const uint32_t offset = (start + i - 0x1000) ^ 3;
                const uint8_t want = offset < host.size() ? host[offset] : 0;
                ASSERT_EQ(out[i], want) << "read of " << count << " at " << start << ", byte " << i;
            }
            std::vector<uint8_t> written(host.size(), 0);
            writeConsoleBytes({written.data(), 0x1000, uint32_t(written.size())}, start, out.data(), count);
            // The check walks host bytes and maps each back with the same XOR, which is its own
            // inverse. Bytes outside the written run must still be 0.
            for (uint32_t a = 0; a < written.size(); a++) {
                const uint32_t console = (a ^ 3) + 0x1000;
                const bool inside = console >= start && console < start + count;
                ASSERT_EQ(written[a], inside ? out[console - start] : 0) << "write of " << count << " at " << start << ", byte " << a;
            }
        }
    }
}

}  // namespace
