// A frame of the field sky drawn through the renderer (rendered to RAM on the test program's
// Vulkan device): the sun, the moon, two sky sprites and the lens flare as the game's own
// drawing puts them in the display list, every pixel against a model of the planted pictures
// at their recorded places and tints blended over the sky, and the picture written under the
// test's name. The fixture sits on the boundaries that decide what is drawn: a star while the
// sun is up, a sprite behind the camera, a flare element without an image and one not above
// the size bound, pictures running off the screen's left and top edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/gfx/image_data.h"
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "picture.h"
#include "render_to_ram.h"
#include "sky_fixture.h"
#include "memory/memory.h"

namespace skytest {
namespace {

constexpr uint32_t kColourImage = 0x80700000, kFrameList = 0x80680000, kList = 0x80600000, kPixels = 0x80500000;
constexpr uint32_t kWidth = 320, kHeight = 240;

constexpr uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | 1);
}
constexpr uint16_t kSky = rgba5551(3, 5, 14);  // the cleared frame: night blue

// The colour each picture is planted with (opaque texels).
uint16_t sky_texel(uint32_t id) {
    switch (id) {
        case 418: return rgba5551(31, 30, 22);  // the sun: pale yellow
        case 404: return rgba5551(26, 26, 28);  // the full moon: grey
        case 399: return rgba5551(31, 31, 31);  // sprites: white
        case 400: return rgba5551(24, 28, 31);  //          pale blue
        default: return rgba5551(31, 31, 31);   // flare rings and dots: white
    }
}

struct Rgb {
    float c[3];
};
// A 16-bit pixel's channels widened to 8 bits as the read-back does.
Rgb rgb_of(uint16_t p) {
    const uint32_t c = testkit::rgba8Of5551(p);
    return {{float(c & 0xFF), float(c >> 8 & 0xFF), float(c >> 16 & 0xFF)}};
}

// A picture as drawn: its rectangle on the screen, its texel times the tint, its alpha.
struct Quad {
    float x0, y0, x1, y1;
    Rgb colour;
    float alpha;
};
// Where a pixel [p, p + 1) lies against the edges [lo, hi): sure inside, sure outside, or
// within a pixel of an edge (rectangle corners are cut to quarter pixels and rounded by the
// rasteriser, so such pixels may go either way).
enum class Side { In, Out, Edge };
Side side(uint32_t p, float lo, float hi) {
    const float a = float(p), b = a + 1.0f;
    if (a >= lo + 1.0f && b <= hi - 1.0f) return Side::In;
    if (b <= lo - 1.0f || a >= hi + 1.0f) return Side::Out;
    return Side::Edge;
}

class SkyPictureTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        gfxtest::plant_image_drawing_data();
        plant_body_constants();
        plant_flare_constants();
        plant_sprite_constants();
        look_ahead();
        kit::w8(game::mem::hud_sun_colour, 255);
        kit::w8(game::mem::hud_sun_colour + 1, 230);
        kit::w8(game::mem::hud_sun_colour + 2, 170);
        // The image drawing records the place and tint of each picture, then draws it whole.
        rec().at(kDrawImage, "DrawImage", 10, [](uint8_t* rdram, recomp_context* ctx) {
            uint32_t w[10];
            for (int i = 0; i < 10; i++) w[i] = game::abi::arg(rdram, ctx, i);
            const uint32_t iw = kit::r16(w[1] + 0x0A), ih = kit::r16(w[1] + 0x0C);
            return game::call_game(rdram, ctx, game::DrawImageRegion,
                                   {w[0], w[1], w[2], w[3], 0, 0, iw, ih, w[4], w[5], w[6], w[7], w[8], w[9]});
        });
    }
    bool record_drawing() const override { return false; }
    // Each picture a solid colour by id, 16-bit RGBA, below 16 MiB where the renderer reads.
    uint32_t pixels_for(uint32_t id, uint16_t w, uint16_t hgt) override {
        const uint32_t at = next_pixels_;
        next_pixels_ += (2u * w * hgt + 15u) & ~15u;
        for (uint32_t i = 0; i < uint32_t(w) * hgt; i++) kit::w16(at + 2 * i, sky_texel(id));
        return at;
    }

    // The model: the recorded pictures over the cleared sky in drawing order.
    std::vector<Quad> quads() const {
        std::vector<Quad> out;
        for (const Draw& d : draws()) {
            const uint32_t id = id_of(d.image);
            const float w = float(kit::r16(d.image + 0x0A)), hgt = float(kit::r16(d.image + 0x0C));
            Quad q{d.x, d.y, d.x + w * d.sx, d.y + hgt * d.sy, rgb_of(sky_texel(id)), float(d.a) / 255.0f};
            const uint32_t tint[3] = {d.r, d.g, d.b};
            for (int c = 0; c < 3; c++) q.colour.c[c] = q.colour.c[c] * float(tint[c]) / 255.0f;
            out.push_back(q);
        }
        return out;
    }

    // Every pixel that no edge makes uncertain against the model; channels may differ by the
    // 16-bit frame's steps and the blender's 5-bit alpha.
    void compare(const testkit::RamPicture& picture, const std::vector<Quad>& model) {
        uint32_t bad = 0;
        std::vector<uint32_t> seen(model.size(), 0);
        for (uint32_t y = 0; y < kHeight; y++)
            for (uint32_t x = 0; x < kWidth; x++) {
                Rgb want = rgb_of(kSky);
                bool certain = true;
                for (size_t k = 0; k < model.size() && certain; k++) {
                    const Quad& q = model[k];
                    const Side sx = side(x, q.x0, q.x1), sy = side(y, q.y0, q.y1);
                    if (sx == Side::Out || sy == Side::Out) continue;
                    if (sx == Side::Edge || sy == Side::Edge) {
                        certain = false;
                        continue;
                    }
                    seen[k]++;
                    for (int c = 0; c < 3; c++) want.c[c] = q.colour.c[c] * q.alpha + want.c[c] * (1.0f - q.alpha);
                }
                if (!certain) continue;
                const uint32_t got = picture.rgba[size_t(y) * kWidth + x];
                bool near = true;
                for (int c = 0; c < 3; c++)
                    if (std::abs(float((got >> (8 * c)) & 0xFF) - want.c[c]) > 12.0f) near = false;
                if (!near && bad++ < 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want about "
                                  << std::dec << want.c[0] << " " << want.c[1] << " " << want.c[2];
            }
        EXPECT_EQ(bad, 0u) << "pixels off the model";
        for (size_t k = 0; k < model.size(); k++) EXPECT_GT(seen[k], 0u) << "picture " << k << " was checked";
    }

    uint32_t next_pixels_ = kPixels;
};

TEST_F(SkyPictureTest, TheSunTheMoonTwoSpritesAndTheFlare) {
    if (!testkit::renderDeviceAvailable()) GTEST_SKIP() << "no Vulkan device";
    // Noon and a half: the sun at 95 degrees (up, so the star is hidden), the full moon at 60,
    // at night's end (daylight 0: both at their greatest alpha, the moon's 200 letting the sky
    // through).
    plant_bodies({{0, 1.0f, 0, -20.0f, 0, 0, 0, 255},
                  {1, 1.5f, 0, 30.0f, 220, 220, 180, 200},
                  {2, 1.0f, 40.0f, 10.0f, 255, 255, 255, 255},
                  {3, 0, 0, 0, 0, 0, 0, 0}});
    set_moon_phase(0);
    time_ = 0.5f;
    kit::wf32(game::mem::hud_daylight, 0.0f);
    // Sprites within the wrap distance: ahead to the right; ahead and far left, running off the
    // screen's left edge;
    // behind the camera (not drawn).
    plant_sprites({{0, -30.0f, -35.0f, 255, 0.0f}, {1, 45.0f, -15.0f, 255, 0.0f}, {0, 0.0f, 20.0f, 255, 0.0f},
                   {3, 0, 0, 0, 0}});
    // Flare elements along the line from (160, 120) through the sun: one without an image
    // (kind 3), one too small after growing (0.12 x 0.97 is not above 0.125), one past the sun
    // running off the top edge.
    plant_flare_element(0, 0, 0.0f, 0.5f, 255, 200, 120);
    plant_flare_element(1, 1, 0.3f, 1.0f, 120, 255, 160);
    plant_flare_element(2, 2, 0.6f, 0.8f, 160, 170, 255);
    plant_flare_element(3, 3, 0.8f, 1.0f, 255, 255, 255);
    plant_flare_element(4, 1, 1.0f, 1.0f, 255, 255, 200);
    plant_flare_element(5, 0, 1.4f, 0.12f, 255, 0, 0);
    plant_flare_element(6, 0, -0.5f, 1.5f, 255, 140, 60);
    plant_flare_element(7, 1, 1.5f, 0.6f, 200, 255, 255);
    kit::call(game::SkyBodiesInit);
    kit::call(game::LoadLensFlare);
    kit::call(game::LoadSkySprites);
    kit::w32(game::mem::hud_sun_in_view, 1);

    // Five frames bring the flare's fade to 50; the last one is drawn.
    uint32_t end = 0;
    for (int f = 0; f < 5; f++) {
        rec().clear();
        end = kit::call(game::DrawSkyBodies, kList).u32();
        end = kit::call(game::DrawSkySprites, end).u32();
        end = kit::call(game::DrawLensFlare, end).u32();
    }
    EXPECT_EQ(kit::r8(game::mem::hud_flare_fade), 50u);
    kit::w32(end, 0xDF000000);
    kit::w32(end + 4, 0);

    // What the rules draw, in order: the sun and the moon (the star is hidden by day), the two
    // sprites in front, the flare's elements with an image and above the size bound, at the
    // fade's strength (50 x 255 / 255).
    std::vector<uint32_t> ids;
    for (const Draw& d : draws()) ids.push_back(id_of(d.image));
    EXPECT_EQ(ids, (std::vector<uint32_t>{418, 404, 399, 400, 402, 403, 402, 403, 402, 403}));
    const std::vector<Draw> drawn = draws();
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ((std::array<uint32_t, 4>{drawn[0].r, drawn[0].g, drawn[0].b, drawn[0].a}),
              (std::array<uint32_t, 4>{255, 230, 170, 255}));
    EXPECT_EQ((std::array<uint32_t, 4>{drawn[1].r, drawn[1].g, drawn[1].b, drawn[1].a}),
              (std::array<uint32_t, 4>{220, 220, 180, 200}));
    for (size_t i = 4; i < drawn.size(); i++) EXPECT_EQ(drawn[i].a, 50u) << i;
    EXPECT_LT(drawn[3].x, 0.0f);  // the far-left sprite runs off the screen
    EXPECT_LT(drawn[9].y, 0.0f);  // the last element runs off the top

    testkit::RamFrame ram;
    ram.colourAddress = kColourImage;
    ram.width = kWidth;
    ram.height = kHeight;
    ram.fillWord = (uint32_t(kSky) << 16) | kSky;
    ram.frameListAddress = kFrameList;
    const testkit::RamPicture picture = testkit::drawListToRam(kit::rdram(), kList, ram);
    ASSERT_EQ(picture.words.size(), size_t(kWidth) * kHeight);
    testkit::writeTestPicture(picture.rgba.data(), picture.width, picture.height, 2, true);
    compare(picture, quads());
}

}  // namespace
}  // namespace skytest
