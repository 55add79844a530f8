#pragma once
// One F3DEX2 frame that display-list tests and a stand-in game draw: a fill over the whole
// 320 x 240 picture, then one opaque triangle of a single shade colour, without dither. The
// default colours survive a 16-bit framebuffer unchanged, so a picture shows exactly them
// wherever the triangle clearly covers a pixel or clearly does not.
#include <cstdint>

#include "console_records.h"

namespace triangle_frame {

// Physical addresses in the memory image.
constexpr uint32_t kColorImage = 0x200000, kDepthImage = 0x230000;
constexpr uint32_t kTask = 0x310000, kText = 0x320000, kData = 0x322000, kList = 0x324000, kAssets = 0x326000;
constexpr uint32_t kListBytes = 19 * 8;

constexpr uint16_t kFill = 0x07C1;        // RGBA 5551: green
constexpr uint32_t kShade = 0xC64284FFu;  // RGBA8 (198, 66, 132): five-bit values widened

// The corners on screen, in console pixels: the camera 10 units back, 16 pixels per unit.
constexpr float kCorners[3][2] = {{80.0f, 180.0f}, {240.0f, 180.0f}, {160.0f, 60.0f}};

// 0xAABBGGRR colours as a read-back holds them.
constexpr uint32_t fillRGBA() { return 0xFF00FF00u; }
constexpr uint32_t shadeRGBA() { return 0xFF000000u | (kShade >> 24) | ((kShade >> 16) & 0xFFu) << 8 | ((kShade >> 8) & 0xFFu) << 16; }

// The coverage model: a point of the picture (console pixels) inside all three edges.
inline bool inside(float x, float y) {
    auto edge = [&](int a, int b) {
        return (kCorners[b][0] - kCorners[a][0]) * (y - kCorners[a][1]) - (kCorners[b][1] - kCorners[a][1]) * (x - kCorners[a][0]);
    };
    const float e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
    return (e0 <= 0 && e1 <= 0 && e2 <= 0) || (e0 >= 0 && e1 >= 0 && e2 >= 0);
}

// Whether every point within `margin` console pixels (each way) lies on the same side.
inline bool clearOfEdges(float x, float y, float margin) {
    const bool in = inside(x, y);
    for (float dx : {-margin, margin})
        for (float dy : {-margin, margin})
            if (inside(x + dx, y + dy) != in) return false;
    return true;
}

// Where a frame's records go (physical addresses in the memory image).
struct Layout {
    uint32_t assets, list, colorImage, depthImage;
};
constexpr Layout kLayout{kAssets, kList, kColorImage, kDepthImage};

// The camera 10 units back (16 screen pixels per unit) with a full-screen viewport, a fill
// rectangle of `fill` (RGBA 5551) over the whole 320 x 240 picture, then one triangle of shade
// `shade` (RGBA8) at kCorners; with `depth`, the triangle compares and writes depth. The list
// stops after the triangle: returns the address of its next command.
inline uint32_t writeFrame(uint8_t* memory, const Layout& at, uint16_t fill = kFill, uint32_t shade = kShade, bool depth = false) {
    static constexpr float modelview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    static constexpr float lens[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    records::fixedMatrix(memory, at.assets, modelview);
    records::fixedMatrix(memory, at.assets + 0x40, lens);
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};  // the whole picture
    for (uint32_t i = 0; i < 8; i++) records::half(memory, at.assets + 0x80 + 2 * i, viewport[i]);
    records::vertex(memory, at.assets + 0x100, -5, -5, 0, 0, 0, shade);
    records::vertex(memory, at.assets + 0x110, 5, -5, 0, 0, 0, shade);
    records::vertex(memory, at.assets + 0x120, 0, 5, 0, 0, 0, shade);
    records::words(memory, at.list, {
        0xDB060018, at.assets,                      // segment 6
        0xFF10013F, at.colorImage,                  // colour image 320 wide, 16-bit
        0xFE000000, at.depthImage,                  // depth image
        0xED000000, 0x005003C0,                     // scissor 320 x 240
        0xE3001803, 0x000000F0,                     // no colour or alpha dither
        0xE3000A01, 0x00300000,                     // fill cycle
        0xF7000000, uint32_t(fill) << 16 | fill,
        0xF64FC3BC, 0x00000000,                     // fill rectangle (0, 0)-(319, 239)
        0xE3000A01, 0x00000000,                     // one cycle
        0xFCFFFFFF, 0xFFFE793C,                     // combine: shade
        0xE200001C, depth ? 0x0F0A4030u : 0x0F0A4000u,  // opaque surface, depth compared and written or none
        0xD9FFFFFF, depth ? 0x00200005u : 0x00200004u,  // shade, smooth (and the depth buffer)
        0xDA380007, 0x06000040,                     // projection, loaded
        0xDA380003, 0x06000000,                     // modelview, loaded
        0xDC080008, 0x06000080,                     // viewport
        0x01003006, 0x06000100,                     // vertices 0-2
        0x05000204, 0x00000000,                     // triangle (0, 1, 2)
    });
    return at.list + 17 * 8;
}

// The full sync that hands the frame over, and the list's end, at `at`.
inline void endFrame(uint8_t* memory, uint32_t at) { records::words(memory, at, {0xE9000000, 0x00000000, 0xDF000000, 0x00000000}); }

}  // namespace triangle_frame
