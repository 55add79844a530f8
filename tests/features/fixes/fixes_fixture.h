#pragma once
// What the fixes' tests share: the features' base with the fixes' hooks installed, their state
// fresh for each test, and the settings and input a test sets.
#include <cstring>

#include "features/feature_test.h"
#include "diagnostics/diagnostics.h"
#include "fixes/fixes.h"
#include "recorder.h"

namespace fixtest {

inline morva::FixesSettings g_settings;
inline bool g_fast_forward = false, g_reset_held = false;
inline float g_stick_x = 0, g_stick_y = 0, g_mouse_x = 0, g_mouse_y = 0;
inline uint32_t g_hud_calls = 0;

// Fixture records inside the game's own memory (where hooks follow game pointers), zeroed,
// 16-byte aligned, from 0x80600000 on; fresh for each test.
inline uint32_t g_game_next = 0x80600000;
inline uint32_t game_alloc(uint32_t size) {
    const uint32_t a = g_game_next;
    g_game_next = (a + size + 15) & ~15u;
    for (uint32_t i = 0; i < size; i += 4) recomp::mem_u32(kit::rdram(), a + i) = 0;
    return a;
}

inline uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class FixesTest : public ftest::FeatureTest {
protected:
    recomp_context ctx_{};

    void SetUp() override {
        ftest::FeatureTest::SetUp();
        kit::load_game_functions();
        g_settings = {};
        g_fast_forward = g_reset_held = false;
        g_stick_x = g_stick_y = g_mouse_x = g_mouse_y = 0;
        g_hud_calls = 0;
        g_game_next = 0x80600000;
        morva::FixesServices s;
        s.settings = [] { return g_settings; };
        s.input.fast_forward_active = [] { return g_fast_forward; };
        s.input.right_stick = [](float* x, float* y) { *x = g_stick_x, *y = g_stick_y; };
        s.input.mouse_look_delta = [](float* x, float* y) { *x = g_mouse_x, *y = g_mouse_y; };
        s.input.camera_reset_held = [] { return g_reset_held; };
        s.draw_field_hud = [](uint8_t* rdram, recomp_context*, uint32_t cursor) {
            g_hud_calls++;
            recomp::mem_u32(rdram, cursor) = 0x4855440A;  // a mark standing for the HUD's commands
            return cursor + 8;
        };
        morva::set_fixes_services(s);
        morva::reset_fixes();
        morva::fixes_frame_end();
        morva::install_diagnostics_hooks();
        morva::install_fixes_hooks();
        ctx_.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
    }
    void TearDown() override {
        morva::reset_fixes();
        morva::set_fixes_services({});
        ftest::FeatureTest::TearDown();
    }
};

}  // namespace fixtest
