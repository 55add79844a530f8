/*
 * Runs the overlay's frame drawing against emulated console memory and reads back what it wrote as
 * word pairs. The overlay reaches the test through service callbacks: two read switches that a
 * test may flip at any time after set-up, and one logs the sky rows it is given. Those globals
 * outlive a test, so set-up clears them before the callbacks are installed.
 */
#pragma once
// What the overlay tests share: the features' base with the game's graphics record laid out
// (two list buffers, a 320 x 240 screen) and the overlay's state fresh for each test.
#include <string>
#include <utility>
#include <vector>

#include "features/feature_test.h"
#include "diagnostics/diagnostics.h"
#include "overlay/overlay.h"
#include "video/video.h"
#include "memory/memory.h"

namespace overlaytest {

using Commands = std::vector<std::pair<uint32_t, uint32_t>>;
// `n` counts 8-byte commands, not bytes: n = 2 reads the words at +0, +4, +8 and +12 into two
// pairs.
inline Commands commands(uint32_t at, uint32_t n) {
    Commands out;
    for (uint32_t i = 0; i < n; i++) out.emplace_back(kit::r32(at + 8 * i), kit::r32(at + 8 * i + 4));
    return out;
}

inline bool g_keyboard = false;
inline bool keyboard_mode() { return g_keyboard; }
inline bool g_borders = false;
inline bool overscan_borders() { return g_borders; }
inline std::vector<int32_t> g_sky_rows;
inline void set_sky_fill_row(int32_t row) { g_sky_rows.push_back(row); }

class OverlayTest : public ftest::FeatureTest {
protected:
    morva::OverlayServices services_;  // the feature's services: the settings folder is set
    static constexpr uint32_t kDl0 = 0x80300000, kDl1 = 0x80380000;
    recomp_context ctx_{};

    void SetUp() override {
        ftest::FeatureTest::SetUp();
        services_ = {};
        // Copied whole before the border callback is set below; the other order would overwrite
        // that callback.
        services_.settings = settings_;
        g_keyboard = g_borders = false;
        g_sky_rows.clear();
        services_.input.keyboard_mode = keyboard_mode;
        services_.settings.overscan_borders = overscan_borders;
        services_.renderer.set_sky_fill_row = set_sky_fill_row;
        morva::set_overlay_services(services_);
        morva::reset_overlay();
        morva::reset_guards();
        kit::w32(game::mem::gfx_dl_buffer, kDl0);
        kit::w32(game::mem::gfx_dl_buffer + 4, kDl1);
        kit::w32(game::mem::gfx_dl_size, 409600);
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        // The stack pointer is 0x80180000 sign-extended to 64 bits, as a MIPS register holds a
        // 32-bit address.
        ctx_.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
    }
    void TearDown() override {
        morva::reset_overlay();
        morva::set_overlay_services({});
        ftest::FeatureTest::TearDown();
    }
    uint32_t pass(uint32_t cursor) { return morva::draw_frame_overlay(kit::rdram(), &ctx_, cursor); }
};

}  // namespace overlaytest
