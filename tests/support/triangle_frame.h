#pragma once
// One F3DEX2 frame a stand-in game draws and a test checks: a green fill over the whole
// 320 x 240 picture, then one opaque triangle of a single shade colour, without dither or
// depth. The colours survive a 16-bit framebuffer unchanged, so what the window shows is
// exactly them wherever the triangle clearly covers a pixel or clearly does not.
#include <cstdint>

#include "console_records.h"

namespace triangle_frame {

// Physical addresses in the memory image.
constexpr uint32_t kColorImage = 0x200000, kDepthImage = 0x230000;
constexpr uint32_t kTask = 0x310000, kText = 0x320000, kData = 0x322000, kList = 0x324000, kAssets = 0x326000;
constexpr uint32_t kListCommands = 20, kListBytes = kListCommands * 8;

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

// The frame's assets and display list at kAssets and kList.
inline void writeFrame(uint8_t* memory) {
    static constexpr float modelview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    static constexpr float lens[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    records::fixedMatrix(memory, kAssets, modelview);
    records::fixedMatrix(memory, kAssets + 0x40, lens);
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};  // the whole picture
    for (uint32_t i = 0; i < 8; i++) records::half(memory, kAssets + 0x80 + 2 * i, viewport[i]);
    records::vertex(memory, kAssets + 0x100, -5, -5, 0, 0, 0, kShade);
    records::vertex(memory, kAssets + 0x110, 5, -5, 0, 0, 0, kShade);
    records::vertex(memory, kAssets + 0x120, 0, 5, 0, 0, 0, kShade);
    records::words(memory, kList, {
        0xDB060018, kAssets,                        // segment 6
        0xFF10013F, kColorImage,                    // colour image 320 wide, 16-bit
        0xFE000000, kDepthImage,                    // depth image
        0xED000000, 0x005003C0,                     // scissor 320 x 240
        0xE3001803, 0x000000F0,                     // no colour or alpha dither
        0xE3000A01, 0x00300000,                     // fill cycle
        0xF7000000, uint32_t(kFill) << 16 | kFill,
        0xF64FC3BC, 0x00000000,                     // fill rectangle (0, 0)-(319, 239)
        0xE3000A01, 0x00000000,                     // one cycle
        0xFCFFFFFF, 0xFFFE793C,                     // combine: shade
        0xE200001C, 0x0F0A4000,                     // opaque surface, no depth
        0xD9FFFFFF, 0x00200004,                     // shade, smooth
        0xDA380007, 0x06000040,                     // projection, loaded
        0xDA380003, 0x06000000,                     // modelview, loaded
        0xDC080008, 0x06000080,                     // viewport
        0x01003006, 0x06000100,                     // vertices 0-2
        0x05000204, 0x00000000,                     // triangle (0, 1, 2)
        0xE7000000, 0x00000000,                     // pipe sync
        0xE9000000, 0x00000000,                     // full sync
        0xDF000000, 0x00000000,                     // end
    });
}

}  // namespace triangle_frame
