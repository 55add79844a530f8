#pragma once
// Console records planted in the test memory image (fixed-point matrices, vertices,
// viewports, lights) and the geometry state set up with one command set's constants, as the
// command handlers would drive it.
#include <cmath>
#include <cstring>

#include "console_records.h"
#include "gbi_fixture.h"

namespace gbitest {

// The F3DEX2 family's geometry-mode and matrix constants.
inline constexpr uint32_t cullFront = 0x200, cullBack = 0x400, cullBoth = 0x600;
inline constexpr uint8_t mtxPush = 0x01, mtxLoad = 0x02, mtxProjection = 0x04;

using Matrix = float[4][4];

class RspTest : public GbiTest {
protected:
    void SetUp() override {
        GbiTest::SetUp();
        workload.reset();  // tests of tables set up again for each case
        Prism::RSP& r = *state->rsp;
        r.cullBothMask = cullBoth;
        r.cullFrontValue = cullFront;
        r.matrixProjectionBit = mtxProjection;
        r.matrixLoadBit = mtxLoad;
        r.matrixPushBit = mtxPush;
        r.smoothShadingMask = 0x00200000;
    }

    static constexpr uint32_t modelviewAt = 0x1000, projectionAt = 0x1100, viewportAt = 0x1200,
                              verticesAt = 0x1300;
    static constexpr Matrix identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static constexpr Matrix modelview = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    static constexpr Matrix lens = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};

    // A 320 x 240 16-bit colour image with depth, the camera 10 units back, a full-screen
    // viewport, and three vertices loaded into slots 0-2: at the centre, 5 units right and
    // 5 units up (screen (160, 120), (240, 120), (160, 60)).
    void buildScene() {
        rdp().setColorImage(0, 2, 320, 0x100000);
        rdp().setDepthImage(0x080000);
        rdp().setScissor(0, 0, 0, 1280, 960);
        rsp().setOtherModeL(1, 5, 0x20);  // depth update
        fixedMatrix(modelviewAt, modelview);
        fixedMatrix(projectionAt, lens);
        rsp().loadMatrix(modelviewAt, mtxLoad);
        rsp().loadMatrix(projectionAt, mtxProjection | mtxLoad);
        viewport(viewportAt, 640, 480, 511, 640, 480, 511);
        rsp().setViewport(viewportAt);
        vertex(verticesAt, 0, 0, 0, 0, 0, 0x10203040);
        vertex(verticesAt + 16, 5, 0, 0, 32, 0, 0x50607080);
        vertex(verticesAt + 32, 0, 5, 0, 0, 32, 0x90A0B0C0);
        rsp().loadVertices(verticesAt, 3, 0);
    }
    const Prism::FramebufferPair& pair() const { return workload.fbPairs[workload.currentIndex()]; }

    Prism::RSP& rsp() { return *state->rsp; }
    Prism::RDP& rdp() { return *state->rdp; }

    void half(uint32_t address, int16_t v) { records::half(memory.data(), address, v); }
    void byte(uint32_t address, uint8_t v) { records::byte(memory.data(), address, v); }
    void floatWord(uint32_t address, float v) { std::memcpy(memory.data() + address, &v, 4); }

    void fixedMatrix(uint32_t address, const Matrix& m) { records::fixedMatrix(memory.data(), address, m); }
    void floatMatrix(uint32_t address, const Matrix& m) {
        for (uint32_t i = 0; i < 16; i++) floatWord(address + 4 * i, m[i / 4][i % 4]);
    }

    void vertex(uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s = 0, int16_t t = 0,
                uint32_t rgba = 0xFFFFFFFF) {
        records::vertex(memory.data(), address, x, y, z, s, t, rgba);
    }

    // A viewport: four scale values then four translation values.
    void viewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) half(address + 2 * i, v[i]);
    }

    // A directional light: colour, its copy and a direction.
    void light(uint32_t address, uint32_t rgb, int8_t dx, int8_t dy, int8_t dz) {
        for (uint32_t k = 0; k < 3; k++) {
            byte(address + k, static_cast<uint8_t>(rgb >> (16 - 8 * k)));
            byte(address + 4 + k, static_cast<uint8_t>(rgb >> (16 - 8 * k)));
        }
        byte(address + 8, static_cast<uint8_t>(dx));
        byte(address + 9, static_cast<uint8_t>(dy));
        byte(address + 10, static_cast<uint8_t>(dz));
    }

    static bool near(const Prism::float4x4& a, const Matrix& b, float tolerance = 1e-5f) {
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                if (std::fabs(a.m[r][c] - b[r][c]) > tolerance) return false;
        return true;
    }
    static bool near(const Prism::Float4x4& a, const Matrix& b, float tolerance = 1e-5f) {
        for (int i = 0; i < 16; i++)
            if (std::fabs(a.m(i) - b[i / 4][i % 4]) > tolerance) return false;
        return true;
    }
};

}  // namespace gbitest
