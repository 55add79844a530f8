#pragma once
// What the fair-play rules screen over the stand-in title shows (fairplay_standin.h draws it):
// the colours of the stand-in title and pictures, and points of the 320 x 240 picture with the
// colour each must show, placed as the screen lays out its panel, rows and toggles.
#include <cstdint>
#include <vector>

namespace fairplay_standin {

// RGB colours (0xRRGGBB): the stand-in title and the pictures by index.
constexpr uint32_t kTitleRGB = 0x203870;
constexpr const char* kPictures[] = {"tp_body", "tp_rail_l", "tp_rail_r", "tp_cap_l", "tp_cap_r", "tp_bar_mid"};
constexpr uint32_t kPictureRGB[] = {0x302820, 0xA06030, 0xA06030, 0x60A0C0, 0x60A0C0, 0x4878A0};

// ---- The model ----

struct Sample {
    const char* what;
    float x, y;     // design units (the game's 320 x 240 picture)
    uint32_t rgb;   // what the picture shows there
};
inline std::vector<Sample> model() {
    std::vector<Sample> s = {
        {"title left of the panel", 20, 100, kTitleRGB}, {"title right of the panel", 300, 100, kTitleRGB},
        {"title above", 160, 10, kTitleRGB},             {"title below", 160, 220, kTitleRGB},
        {"panel body", 150, 132.5f, kPictureRGB[0]},     {"left rail", 43.5f, 100, kPictureRGB[1]},
        {"right rail", 276.5f, 100, kPictureRGB[2]},     {"title bar", 100, 30, kPictureRGB[5]},
        {"title bar's left cap", 35, 40, kPictureRGB[3]}, {"bottom bar", 150, 188, kPictureRGB[5]},
    };
    for (int i = 0; i < 7; i++) {
        const float y = 58.0f + 11.0f * static_cast<float>(i) + 2.5f;
        static const char* rows[] = {"row 0", "row 1", "row 2", "row 3", "row 4", "row 5", "row 6"};
        if (i > 0) s.push_back({rows[i], 51.5f, y, 0xF2E6C8});  // row 0 is selected: its name pulses
        s.push_back({rows[i], 267.5f, y, i <= 4 ? 0xE8C060u : 0x8C8470u});  // "On" gold, "Off" grey
    }
    return s;
}

}  // namespace fairplay_standin
