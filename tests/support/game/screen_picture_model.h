#pragma once
// The expected picture of a frame that a picture test drew to RAM, and its comparison with the
// read-back. Pictures are painted in drawing order, each a solid colour (texel times tint) at
// its alpha over what lies beneath; texts are noted as rectangles of glyph cells, where a pixel
// may instead be the text's colour at its alpha over what lay beneath when the text was drawn.
// `compare` reports the pixels off the model and checks that each checked text shows enough
// glyph pixels, the first of them at the text's x.
//
//   const testkit::RamPicture picture = picturetest::draw_to_ram(start, end, 0x00010001);
//   picturetest::PictureModel model(320, 240, picturetest::kBlack);
//   model.paint(node, picturetest::colour_of_texel(0xFFFF));
//   model.text(x, y, x + width, y + 8, {{255, 255, 255}}, 20);
//   model.compare(picture);
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kit.h"
#include "picture.h"
#include "render_to_ram.h"
#include "widget_tree.h"

namespace picturetest {

struct Colour {
    float c[3];
};
inline constexpr Colour kBlack{{0, 0, 0}};

// A 5-bit channel widened to 8 bits as the read-back does.
inline float widen(uint32_t v5) { return float((v5 << 3) | (v5 >> 2)); }
// An RGBA 5551 texel as the read-back shows it.
inline Colour colour_of_texel(uint16_t p) { return {{widen(p >> 11 & 31), widen(p >> 6 & 31), widen(p >> 1 & 31)}}; }
// A texel under a widget's tint (0..255 a channel).
inline Colour tinted(const Colour& texel, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t tint[3] = {red, green, blue};
    Colour out{};
    for (int c = 0; c < 3; c++) out.c[c] = texel.c[c] * tint[c] / 255.0f;
    return out;
}

// Closes the display list built from `start` up to `end`, draws it to RAM over a 320 x 240
// frame of 16-bit pixels filled with `fill_word` (two pixels a word), and writes the picture
// under the running test's name, each texel a square of `zoom`.
inline testkit::RamPicture draw_to_ram(uint32_t start, uint32_t end, uint32_t fill_word, uint32_t zoom = 2) {
    kit::w32(end, 0xDF000000);
    kit::w32(end + 4, 0);
    testkit::RamFrame ram;
    ram.colourAddress = 0x80700000;
    ram.fillWord = fill_word;
    ram.frameListAddress = 0x80680000;
    testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), start, ram);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, zoom, true);
    return picture;
}

class PictureModel {
public:
    // `tolerance`: how far a channel may stray from the model (the image's 5-bit steps, the
    // blender's alpha dither).
    PictureModel(uint32_t width, uint32_t height, Colour background, float tolerance = 12.0f)
        : width_(width), height_(height), tolerance_(tolerance), model_(size_t(width) * height, background) {}

    // A picture over [x0, x1) x [y0, y1), cut to the frame, `alpha` 0..1.
    void paint(int x0, int y0, int x1, int y1, const Colour& colour, float alpha) {
        for (int py = std::max(y0, 0); py < std::min(y1, int(height_)); py++)
            for (int px = std::max(x0, 0); px < std::min(x1, int(width_)); px++)
                for (int c = 0; c < 3; c++) {
                    float& m = model_[size_t(py) * width_ + px].c[c];
                    m = colour.c[c] * alpha + m * (1.0f - alpha);
                }
    }
    // A widget's picture of solid `texel` at its place and size, under its tint and alpha.
    void paint(const kit::WidgetNode& n, const Colour& texel) {
        paint(n.x, n.y, n.x + n.width, n.y + n.height, tinted(texel, n.red, n.green, n.blue), n.alpha / 255.0f);
    }

    // A text's glyph cells over [x0, x1) x [y0, y1). A checked text must show at least
    // `least_pixels` glyph pixels, the first at x0; an unchecked one (faded, off the frame, of
    // letters the test font lacks) may show glyphs, nothing more is asked of it.
    void text(int x0, int y0, int x1, int y1, const Colour& colour, uint32_t least_pixels, float alpha = 1.0f,
              bool checked = true) {
        Text t{x0, y0, x1, y1, least_pixels, checked, {}};
        for (int py = std::max(y0, 0); py < std::min(y1, int(height_)); py++)
            for (int px = std::max(x0, 0); px < std::min(x1, int(width_)); px++) {
                const Colour& under = model_[size_t(py) * width_ + px];
                Colour g{};
                for (int c = 0; c < 3; c++) g.c[c] = colour.c[c] * alpha + under.c[c] * (1.0f - alpha);
                t.glyph.push_back(g);
            }
        texts_.push_back(std::move(t));
    }

    // The tree under `root` in drawing order: each picture of solid `texel` under its tint,
    // cut to its clip; each widget with a text (`text_of`, `width_of`: the fixture's readers) as
    // glyph cells 8 rows high, checked for `least_pixels` where it has small letters (the
    // test fonts have glyphs for letters only).
    template <class TextOf, class WidthOf>
    void paint_tree(uint32_t root, const Colour& texel, TextOf text_of, WidthOf width_of, uint32_t least_pixels) {
        for (const kit::WidgetNode& n : kit::widget_tree(root)) {
            if (n.image != 0) {
                const int l = std::max<int>(n.clip_left, n.x), t = std::max<int>(n.clip_top, n.y);
                const int r = std::min<int>(n.clip_right, n.x + n.width), b = std::min<int>(n.clip_bottom, n.y + n.height);
                paint(l, t, r, b, tinted(texel, n.red, n.green, n.blue), n.alpha / 255.0f);
            } else if (const std::string s = text_of(n.address); !s.empty()) {
                const bool letters = std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
                text(n.x, n.y, n.x + int(width_of(n.address)), n.y + 8, {{float(n.red), float(n.green), float(n.blue)}},
                     least_pixels, 1.0f, letters);
            }
        }
    }

    // A region whose pixels are not compared (an edge that lands on a fraction of a pixel,
    // a picture whose pixels the test does not know).
    void ignore(int x0, int y0, int x1, int y1) { ignored_.push_back({x0, y0, x1, y1}); }

    const Colour& at(uint32_t x, uint32_t y) const { return model_[size_t(y) * width_ + x]; }

    void compare(const testkit::RamPicture& picture) {
        ASSERT_EQ(picture.rgba.size(), model_.size());
        uint32_t bad = 0;
        for (uint32_t y = 0; y < height_; y++)
            for (uint32_t x = 0; x < width_; x++) {
                if (std::any_of(ignored_.begin(), ignored_.end(), [&](const std::array<int, 4>& r) {
                        return int(x) >= r[0] && int(x) < r[2] && int(y) >= r[1] && int(y) < r[3];
                    }))
                    continue;
                const uint32_t got = picture.rgba[size_t(y) * width_ + x];
                const Colour& want = at(x, y);
                Text* in = nullptr;
                for (Text& t : texts_)
                    if (int(x) >= t.x0 && int(x) < t.x1 && int(y) >= t.y0 && int(y) < t.y1) in = &t;
                if (in != nullptr && near(got, in->glyph_at(int(x), int(y), width_)) && !near(got, want)) {
                    in->glyph_pixels++;
                    in->first_x = std::min(in->first_x, int(x));
                } else if (!near(got, want) && bad++ < 10) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << std::dec
                                  << ", want about " << want.c[0] << " " << want.c[1] << " " << want.c[2];
                }
            }
        EXPECT_EQ(bad, 0u) << "pixels off the model";
        for (const Text& t : texts_) {
            if (!t.checked) continue;
            EXPECT_GE(t.glyph_pixels, t.least_pixels) << "text at (" << t.x0 << ", " << t.y0 << ") shows its glyphs";
            EXPECT_EQ(t.first_x, t.x0) << "text at (" << t.x0 << ", " << t.y0 << ") starts at its x";
        }
    }

private:
    struct Text {
        int x0, y0, x1, y1;
        uint32_t least_pixels;
        bool checked;
        std::vector<Colour> glyph;  // per pixel of the rectangle cut to the frame
        uint32_t glyph_pixels = 0;
        int first_x = 1 << 30;
        const Colour& glyph_at(int x, int y, uint32_t frame_width) const {
            const int left = std::max(x0, 0), right = std::min(x1, int(frame_width));
            return glyph[size_t(y - std::max(y0, 0)) * size_t(right - left) + size_t(x - left)];
        }
    };
    bool near(uint32_t got, const Colour& e) const {
        for (int c = 0; c < 3; c++)
            if (std::abs(float((got >> (8 * c)) & 0xFF) - e.c[c]) > tolerance_) return false;
        return true;
    }

    uint32_t width_, height_;
    float tolerance_;
    std::vector<Colour> model_;
    std::vector<Text> texts_;
    std::vector<std::array<int, 4>> ignored_;
};

}  // namespace picturetest
