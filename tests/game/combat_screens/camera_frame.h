#pragma once
// A combat frame drawn to RAM under a camera the test places: the camera's matrix worked out on
// the host, the list's head (viewport, projection, perspective normaliser) and the drawing read
// back with a depth image over a near-black fill.
#include <array>
#include <cmath>

#include "kit.h"
#include "libs/math/math.h"
#include "picture.h"
#include "render_to_ram.h"

namespace cameraframe {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr float kFov = 60.0f, kNear = 1.0f, kFar = 100.0f;

using V3 = std::array<double, 3>;
inline V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
inline double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 unit(V3 a) {
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// The view and perspective of a camera at `eye` looking at `at` with y up, as one row-vector
// matrix (points are rows multiplied from the left), and a point's place on the screen.
struct Camera {
    double m[4][4]{};
    Camera(V3 eye, V3 at) {
        const V3 back = unit(sub(eye, at)), right = unit(cross({0, 1, 0}, back)), up = cross(back, right);
        double view[4][4] = {};
        for (int i = 0; i < 3; i++) {
            view[i][0] = right[i];
            view[i][1] = up[i];
            view[i][2] = back[i];
        }
        view[3][0] = -dot(eye, right);
        view[3][1] = -dot(eye, up);
        view[3][2] = -dot(eye, back);
        view[3][3] = 1;
        const double cot = 1.0 / std::tan(kFov * 3.14159265358979323846 / 360.0);
        double persp[4][4] = {};
        persp[0][0] = cot / (double(kWidth) / kHeight);
        persp[1][1] = cot;
        persp[2][2] = (kNear + kFar) / (kNear - kFar);
        persp[2][3] = -1;
        persp[3][2] = 2.0 * kNear * kFar / (kNear - kFar);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                for (int k = 0; k < 4; k++) m[i][j] += view[i][k] * persp[k][j];
    }
    // Pixel coordinates (x right, y down).
    std::array<double, 2> screen(V3 p) const {
        double c[4];
        for (int j = 0; j < 4; j++) c[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
        return {kWidth / 2.0 * (1 + c[0] / c[3]), kHeight / 2.0 * (1 - c[1] / c[3])};
    }
    // The pixel the point lands in.
    std::array<int, 2> pixel(V3 p) const {
        const auto s = screen(p);
        return {int(std::floor(s[0])), int(std::floor(s[1]))};
    }
};

// Writes the frame's head at `list` (the full-screen viewport at `viewport`, the camera's
// projection converted at `projection` by way of `scratch`, the perspective normaliser) and
// returns where the drawing goes on.
inline uint32_t begin_frame(const Camera& view, uint32_t list, uint32_t viewport, uint32_t projection, uint32_t scratch) {
    const int16_t vp[8] = {kWidth * 2, kHeight * 2, 0x1FF, 0, kWidth * 2, kHeight * 2, 0x1FF, 0};
    for (uint32_t i = 0; i < 8; i++) kit::w16(viewport + 2 * i, static_cast<uint16_t>(vp[i]));
    for (uint32_t i = 0; i < 16; i++) kit::wf32(scratch + 4 * i, float(view.m[i / 4][i % 4]));
    kit::call(game::guMtxF2L, scratch, projection);
    const uint32_t words[] = {0xDC080008u, viewport & 0x1FFFFFFFu, 0xDA380007u, projection & 0x1FFFFFFFu,
                              0xDB0E0000u, static_cast<uint32_t>(131072.0 / (kNear + kFar))};
    for (uint32_t i = 0; i < 6; i++) kit::w32(list + 4 * i, words[i]);
    return list + 24;
}

// The list from `list` to `end` drawn with a depth image over a near-black fill.
inline testkit::RamPicture draw_frame(uint32_t list, uint32_t end, uint32_t colour, uint32_t depth, uint32_t frame_list) {
    testkit::RamFrame ram;
    ram.colourAddress = colour;
    ram.depthAddress = depth;
    ram.width = kWidth;
    ram.height = kHeight;
    ram.fillWord = 0x00010001;
    ram.frameListAddress = frame_list;
    return testkit::drawListToRam(kit::rdram(), list, end, ram);
}

}  // namespace cameraframe
