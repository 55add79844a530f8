#pragma once
// An item-screens fixture (or one built on it) made ready to draw to RAM: a 320 x 240 screen,
// the font's sheet and every picture planted as white pixels at its listed size (8 x 8 when
// none is listed), and the model the pictures and texts are painted into.
#include "game/gfx/image_data.h"
#include "game/screen_picture_model.h"
#include "gfx/gfx.h"
#include "game/screens/item_screens_fixture.h"
#include "video/video.h"
#include "memory/memory.h"

namespace kittest {

template <class Fixture>
class DrawnItemScreens : public Fixture {
protected:
    static constexpr uint32_t kPixels = 0x80500000;
    static constexpr uint32_t kWidth = 320, kHeight = 240;
    static constexpr uint16_t kWhite = 0xFFFF;

    void SetUp() override {
        Fixture::SetUp();
        gfxtest::plant_image_drawing_data();
        kit::w16(game::mem::gfx_width, kWidth);
        kit::w16(game::mem::gfx_height, kHeight);
        const uint32_t sheet = kit::r32(this->font_ + 0x04);
        kit::w16(sheet + 0x08, 2);
        kit::w32(sheet + 0x14, pixels(kit::r16(sheet + 0x0A), kit::r16(sheet + 0x0C)));
    }
    uint32_t pixels(uint32_t w, uint32_t h) { return gfxtest::plant_pixels(next_pixels_, w, h, kWhite); }
    uint32_t picture(uint16_t id) override {
        const auto it = this->sizes_.find(id);
        const auto [w, h] = it != this->sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = Fixture::image_item(2, w, h, pixels(w, h));
        this->pictures_[item] = id;
        return item;
    }
    // Pictures painted and texts noted in drawing order, each picture cut to its clip.
    void model(uint32_t root) {
        model_.paint_tree(root, picturetest::colour_of_texel(kWhite), ItemScreensTest::text_of, ItemScreensTest::width_of, 20);
    }

    picturetest::PictureModel model_{kWidth, kHeight, picturetest::kBlack};
    uint32_t next_pixels_ = kPixels;
};

}  // namespace kittest
