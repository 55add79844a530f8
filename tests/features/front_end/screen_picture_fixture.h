#pragma once
// The front end's screens drawn to RAM by the test kit's renderer: texts come out as 4 x 6
// blocks of the font's colour word at the pen (4 units wide at scale 1) and the planted
// pictures as white rectangles of their planted sizes, so each shows as its tint.
#include "game/screen_picture_model.h"
#include "features/front_end/front_end_fixture.h"
#include "overlay/overlay.h"

namespace fetest {

class ScreenPictureTest : public FrontEndTest {
protected:
    static constexpr uint32_t kWhiteTexture = 0x80600000, kStart = 0x80400000;

    void SetUp() override {
        FrontEndTest::SetUp();
        for (uint32_t i = 0; i < 64 * 32; i++) kit::w16(kWhiteTexture + 2 * i, 0xFFFF);
        rec = std::make_unique<kit::Recorder>();
        rec->at(0x800AA5D4, "FontSelectSheet", 2);
        rec->at(0x800AB308, "FontTextWidth", 3, [](uint8_t*, recomp_context*) { return 4u; });
        rec->at(0x800AA6E8, "FontDrawText", 7, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t cell = kit::arg_u32(ctx, 1), font = kit::arg_u32(ctx, 0);
            uint32_t c = kit::r32(cell);
            c = morva::emit_sprite_mode(rdram, c, kit::r32(font + 0x1C));
            c = morva::emit_textured_rect(rdram, c, kWhiteTexture, 4, 6, static_cast<float>(static_cast<int32_t>(kit::arg_u32(ctx, 3))),
                                          static_cast<float>(static_cast<int32_t>(kit::arg_u32(ctx, 4))), 1, 1);
            kit::w32(cell, c);
            return 0u;
        });
        rec->at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        rec->at(0x8004E150, "PlaySoundEffect", 6);
        fe::set_ui_art_table(white_art_table());
    }

    // The planted pictures drawn as white rectangles of their planted sizes.
    fe::UiArtTable white_art_table() {
        fe::UiArtTable t = art_table();
        t.draw = [](uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
            for (const auto& [name, v] : g_art)
                if (std::get<0>(v) == index)
                    return morva::emit_textured_rect(rdram, cursor, kWhiteTexture, static_cast<uint32_t>(std::get<1>(v)),
                                                     static_cast<uint32_t>(std::get<2>(v)), x, y, sx, sy);
            return cursor;
        };
        return t;
    }

    // The highlight's colour at `frame`: it swings from amber to near white and back over 40 frames.
    static uint32_t pulse(int frame) {
        const int u = frame % 40;
        const float t = static_cast<float>(u < 20 ? u : 40 - u) / 20.0f;
        return static_cast<uint32_t>(((0xE8 + int(23 * t)) << 16) | ((0xB8 + int(71 * t)) << 8) | (0x50 + int(175 * t)));
    }
    static picturetest::Colour colour_of(uint32_t rgb) {
        return {{float(rgb >> 16 & 0xFF), float(rgb >> 8 & 0xFF), float(rgb & 0xFF)}};
    }
};

}  // namespace fetest
