/*
 * Sets video interface registers by hand and checks what is derived from them: visibility,
 * framebuffer address, picture size, scale and offset. Most tests start from one ordinary
 * low-resolution picture and change only the registers of interest. The history tests then push
 * pictures and frame counts to check that only the latest three are kept and how a frame rate
 * follows from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vi/vi.h"
#include "vi_picture.h"

namespace Prism {
// Has to be in the namespace of the printed type, because GoogleTest finds it by
// argument-dependent lookup.
void PrintTo(const VI::Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace Prism

namespace {

using Prism::VI;
using Size = VI::Size;

// A plain progressive 320-wide 16-bit picture.
VI baseVI() { return kit::lowResolutionVI(0x100000); }

TEST(VI, Visible) {
    EXPECT_TRUE(baseVI().visible());
    VI blank = baseVI();
    blank.status = 0;
    EXPECT_FALSE(blank.visible());
    VI noStart = baseVI();
    // The upper half holds the start and the lower half the end, so this leaves the start at 0.
    noStart.hStart = 748u;
    EXPECT_FALSE(noStart.visible());
    VI reversed = baseVI();
    reversed.vStart = (0x1FFu << 16) | 0x25u;  // ends before it starts
    EXPECT_FALSE(reversed.visible());
    EXPECT_EQ(reversed.viewRectangle(), Size{});
}

TEST(VI, FramebufferSizAndGamma) {
    VI vi;
    // Indexed by the type in the two lowest status bits; type 1 reads as 0, like type 0.
    const uint32_t expected[] = {0, 0, 2, 3};
    for (uint32_t type : {0u, 1u, 2u, 3u}) {
        vi.status = type;
        EXPECT_EQ(vi.framebufferSiz(), expected[type]) << type;
        EXPECT_EQ(vi.gamma(), 1.0f);
    }
    vi.status = 3 | 8;
    // Bit 8 turns gamma on, and the value is 1 / 2.2 as a float.
    EXPECT_EQ(vi.gamma(), 0.45454544f);
}

TEST(VI, FramebufferAddress) {
    const uint32_t a = 0x00100000;
    VI vi = baseVI();
    // A line is 320 pixels of two bytes, or 640 bytes, and the address is the origin less one
    // line.
    vi.origin = a + 640;
    EXPECT_EQ(vi.framebufferAddress(), a);
    vi.status |= 0x40;  // serrate
    vi.vCurrent = 1;
    vi.origin = a + 640;
    // On this field two lines are taken off: a + 640 - 1280 = a - 640.
    EXPECT_EQ(vi.framebufferAddress(), a - 640);
    vi.vCurrent = 0;
    EXPECT_EQ(vi.framebufferAddress(), a);
    vi.status = 3;  // 32-bit: four bytes a pixel
    vi.origin = a + 1280;
    EXPECT_EQ(vi.framebufferAddress(), a);
    vi.origin = 100;  // smaller than one line
    // Subtracting a line of 1280 bytes would wrap below zero, so the origin is returned as it is.
    EXPECT_EQ(vi.framebufferAddress(), 100u);
    vi.status = 1;  // bit 1 clear: origin as is
    vi.origin = a + 640;
    EXPECT_EQ(vi.framebufferAddress(), a + 640);
}

TEST(VI, ViewRectangle) {
    struct Case {
        uint32_t vStart, yScale;
        Size expected;
    };
    // Height is half the span times yScale / 0x400, taken to the next multiple of 4 above it. So
    // 511 - 37 = 474 gives 237 and then 240, while an exact 240 still moves up to 244.
    for (const Case& c : {
             Case{0x002501FF, 0x400, {320, 240}},                     // span 474: h 237
             Case{(37u << 16) | (37u + 480u), 0x400, {320, 244}},     // h 240
             Case{(37u << 16) | (37u + 470u), 0x400, {320, 236}},     // h 235
             Case{(37u << 16) | (37u + 474u), 0x800, {320, 476}},     // twice the scale
             Case{(37u << 16) | 37u, 0x400, {}},                      // no span
             Case{0x002501FF, 0, {}},                                 // no scale
             Case{(0x3FFu << 16) | 0, 0x400, {}},                     // reversed span
         }) {
        VI vi = baseVI();
        vi.vStart = c.vStart;
        vi.yScale = c.yScale;
        EXPECT_EQ(vi.viewRectangle(), c.expected) << std::hex << c.vStart << " " << c.yScale;
    }
    VI zeroWidth = baseVI();
    zeroWidth.width = 0;
    EXPECT_EQ(zeroWidth.viewRectangle(), Size{});
}

TEST(VI, ViewRectangleInterlacedHalvesWideLines) {
    VI vi = baseVI();
    vi.status |= 0x40;
    vi.width = 640;
    vi.hStart = (108u << 16) | 748u;  // 640 pixels of active video
    vi.xScale = 0x400;                // 640 / 1.875 = 341 < 640: full width
    EXPECT_EQ(vi.viewRectangle(), (Size{640, 240}));
    vi.xScale = 0x200;  // 640 / 2 = 320 < 341: each line is shown twice, width halves
    // Halving the width doubles the height before rounding: 237 * 2 = 474, which becomes 476.
    EXPECT_EQ(vi.viewRectangle(), (Size{320, 476}));
}

TEST(VI, HeightsStayBounded) {
    // The tallest span with the largest scale and a halved width: the height stays a
    // small multiple of 4, never a wrapped value near 2^32.
    VI vi = baseVI();
    vi.status |= 0x40;
    vi.width = 1;
    vi.hStart = (1u << 16) | 0;
    vi.xScale = 0xFFF;
    // Start 0 and end 1023. With the largest yScale, 1023 * 0xFFF / 0x400 is about 4091, just
    // above the lower bound checked below.
    vi.vStart = 0x3FF;
    vi.yScale = 0xFFF;
    Size s = vi.viewRectangle();
    EXPECT_EQ(s.width, 0u);  // a 1-pixel line halves to nothing
    vi.width = 2;
    s = vi.viewRectangle();
    EXPECT_EQ(s.width, 1u);
    EXPECT_LE(s.height, VI::maxViewHeight);
    EXPECT_EQ(s.height % 4, 0u);
    EXPECT_GT(s.height, 4000u);
}

TEST(VI, CompareAndScale) {
    VI a = baseVI();
    VI b = a;
    EXPECT_FALSE(a.differs(b));
    EXPECT_TRUE(a.sameView(b));
    b.vBurst = 1;  // compared, not decoded
    EXPECT_TRUE(a.differs(b));
    EXPECT_TRUE(a.sameView(b));
    b = a;
    // These bits lie above the ten-bit positions and twelve-bit scales, so they must not count as
    // a change of view.
    b.hStart |= 0xFC00FC00u;  // outside the view fields
    b.xScale |= 0xF000F000u;
    EXPECT_TRUE(a.sameView(b));
    b.yScale += 1;
    EXPECT_FALSE(a.sameView(b));

    VI s;
    // The lower half is the step and the upper half the offset, with 0x400 standing for 1. The
    // factor is the inverse of the step: 0x400 / 0x200 = 2, and the offset is 0x200 / 0x400 = 0.5.
    s.xScale = (0x200u << 16) | 0x200u;
    s.yScale = (0x100u << 16) | 0x800u;
    EXPECT_EQ(s.xScaleFactor(), 2.0f);
    EXPECT_EQ(s.yScaleFactor(), 0.5f);
    EXPECT_EQ(s.xOffset(), 0.5f);
    EXPECT_EQ(s.yOffset(), 0.25f);
    auto crop = s.cropRectangle();
    EXPECT_EQ(crop.x0, 0.0f);
    EXPECT_EQ(crop.x1, 1.0f);
}

TEST(VIHistory, PushesKeepTheLastThree) {
    Prism::VIHistory h;
    EXPECT_EQ(h.gameFrameRate(), 0u);
    VI vis[4];
    for (uint32_t i = 0; i < 4; i++) {
        vis[i].origin = 0x1000 * (i + 1);
        h.push(vis[i], 320 + i);
    }
    EXPECT_EQ(VI::historyEntry(h).vi.origin, 0x4000u);
    EXPECT_EQ(VI::historyEntry(h).width, 323u);
    std::vector<uint32_t> origins;
    for (const auto& e : h.entries) origins.push_back(e.vi.origin);
    // Sorted so that the check doesn't depend on which slot holds which picture.
    std::sort(origins.begin(), origins.end());
    EXPECT_EQ(origins, (std::vector<uint32_t>{0x2000, 0x3000, 0x4000}));
}

TEST(VIHistory, GameFrameRate) {
    struct Case {
        uint32_t counts[3];
        uint32_t rate;
    };
    // Three equal counts give 60 divided by the count, rounded down, so 7 gives 8. Unequal counts,
    // or zeros, give 0 for an unknown rate.
    for (const Case& c : {Case{{2, 2, 2}, 30}, Case{{1, 1, 1}, 60}, Case{{3, 3, 3}, 20}, Case{{2, 2, 3}, 0},
                          Case{{0, 0, 0}, 0}, Case{{7, 7, 7}, 8}}) {
        Prism::VIHistory h;
        for (uint32_t n : c.counts) h.pushCount(n);
        EXPECT_EQ(h.gameFrameRate(), c.rate) << c.counts[0] << c.counts[1] << c.counts[2];
    }
    Prism::VIHistory h;
    for (uint32_t n : {5u, 2u, 2u, 2u}) h.pushCount(n);  // the 5 is pushed out
    EXPECT_EQ(h.gameFrameRate(), 30u);
}

}  // namespace
