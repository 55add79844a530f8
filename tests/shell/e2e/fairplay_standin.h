#pragma once
// The fair-play rules screen over a stand-in title for the end-to-end program: the real menu
// kit and screen draw into an F3DEX2 list each game frame. The cartridge's font and the
// interface pictures are not here: the placeholder font draws each glyph as a solid box of
// the text's colour (5 units wide, 8 high, scaled), each picture is a solid rectangle of its
// own colour, all in fill mode. The model the picture test compares with lives here too.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "front_end/front_end.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "fairplay_model.h"

namespace fairplay_standin {

constexpr uint32_t kTitleWord = 0x800D9590, kTitleScreen = 0x80400000;
constexpr uint32_t kFontWord = 0x800D968C, kFont = 0x80390000;
constexpr uint32_t kList = 0x803A0000;  // up to 0x803F0000; the stack below 0x803FFF00
constexpr uint32_t kColorImage = 0x200000, kDepthImage = 0x230000;

inline uint16_t rgba5551(uint32_t rgb) {
    return static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 11) & 31) << 6 | ((rgb >> 3) & 31) << 1 | 1);
}

// A fill-mode rectangle over [x0, x1) x [y0, y1) in framebuffer pixels.
inline uint32_t fill_rect(uint8_t* rdram, uint32_t cursor, float x0, float y0, float x1, float y1, uint32_t rgb) {
    const uint32_t c = rgba5551(rgb);
    const int32_t ulx = static_cast<int32_t>(std::floor(x0)), uly = static_cast<int32_t>(std::floor(y0));
    int32_t lrx = static_cast<int32_t>(std::ceil(x1)) - 1, lry = static_cast<int32_t>(std::ceil(y1)) - 1;
    if (lrx < ulx) lrx = ulx;
    if (lry < uly) lry = uly;
    auto put = [&](uint32_t a, uint32_t b) {
        recomp::mem_u32(rdram, cursor) = a;
        recomp::mem_u32(rdram, cursor + 4) = b;
        cursor += 8;
    };
    put(0xE3000A01, 0x00300000);  // fill cycle
    put(0xF7000000, c << 16 | c);
    put(0xF6000000u | uint32_t(lrx & 0x3FF) << 14 | uint32_t(lry & 0x3FF) << 2,
        uint32_t(ulx & 0x3FF) << 14 | uint32_t(uly & 0x3FF) << 2);
    return cursor;
}

inline uint32_t arg(uint8_t* rdram, recomp_context* ctx, int i) {
    return i < 4 ? static_cast<uint32_t>(ctx->gpr[reg::a0 + i])
                 : recomp::mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) + 4u * static_cast<uint32_t>(i));
}
inline float as_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The placeholder font and the game's image set-up, in the game functions' places.
inline void select_sheet(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 1); }
inline void text_width(uint8_t* rdram, recomp_context* ctx) {
    const uint8_t c = recomp::mem_u8(rdram, arg(rdram, ctx, 1));
    recomp::set_gpr32(ctx, reg::v0, c == ' ' ? 3 : (c > 0x20 && c < 0x7F) ? 5 : 0);
}
inline void draw_text(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t font = arg(rdram, ctx, 0), cell = arg(rdram, ctx, 1);
    const uint8_t c = recomp::mem_u8(rdram, arg(rdram, ctx, 2));
    const float x = static_cast<float>(static_cast<int32_t>(arg(rdram, ctx, 3)));
    const float y = static_cast<float>(static_cast<int32_t>(arg(rdram, ctx, 4)));
    const float sx = as_float(arg(rdram, ctx, 5)), sy = as_float(arg(rdram, ctx, 6));
    if (c > 0x20 && c < 0x7F) {
        const uint32_t cursor = recomp::mem_u32(rdram, cell);
        recomp::mem_u32(rdram, cell) =
            fill_rect(rdram, cursor, x, y, x + 5.0f * sx, y + 8.0f * sy, recomp::mem_u32(rdram, font + 0x1C) >> 8);
    }
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(x));
}
inline void begin_image(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0])); }
inline void no_sound(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

inline morva::front_end::UiArtTable pictures() {
    morva::front_end::UiArtTable t;
    t.find = [](const char* name) {
        for (int i = 0; i < 6; i++)
            if (std::strcmp(name, kPictures[i]) == 0) return i;
        return -1;
    };
    t.size = [](int index, float* w, float* h) {
        if (index < 0 || index >= 6) return false;
        *w = 32.0f;
        *h = 32.0f;
        return true;
    };
    t.draw = [](uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
        return fill_rect(rdram, cursor, x, y, x + 32.0f * sx, y + 32.0f * sy, kPictureRGB[index]);
    };
    return t;
}

// The stand-in title and the rules screen opened over it, as "New Game" opens it.
inline void open(uint8_t* rdram, recomp_context* ctx) {
    // The stand-in entry has no console stack of its own: the kit's calls take one here.
    recomp::set_gpr32(ctx, reg::sp, 0x803FFF00);
    recomp::add_function(0x800AA5D4, select_sheet);
    recomp::add_function(0x800AB308, text_width);
    recomp::add_function(0x800AA6E8, draw_text);
    recomp::add_function(0x8009A814, begin_image);
    recomp::add_function(0x8004E150, no_sound);
    morva::front_end::set_ui_art_table(pictures());
    recomp::mem_u32(rdram, 0x800D8068) = 320;
    recomp::mem_u32(rdram, 0x800D806C) = 240;
    recomp::mem_u32(rdram, kTitleWord) = kTitleScreen;
    recomp::mem_u32(rdram, kFontWord) = kFont;
    for (uint32_t i = 0; i < 0x40; i += 4) recomp::mem_u32(rdram, kFont + i) = 0;
    recomp::set_gpr32(ctx, reg::a0, kTitleScreen);
    recomp::set_gpr32(ctx, reg::a1, kTitleScreen + 0x100);
    morva::front_end::open_new_game_rules(ctx);
}

// One frame: the title's fill, the screen, the list's end; the task points at the list.
inline void draw_frame(uint8_t* rdram, recomp_context* ctx, uint32_t task) {
    uint32_t cursor = kList;
    auto put = [&](uint32_t a, uint32_t b) {
        recomp::mem_u32(rdram, cursor) = a;
        recomp::mem_u32(rdram, cursor + 4) = b;
        cursor += 8;
    };
    put(0xFF10013F, kColorImage);  // colour image 320 wide, 16-bit
    put(0xFE000000, kDepthImage);
    put(0xED000000, 0x005003C0);  // scissor 320 x 240
    put(0xE3001803, 0x000000F0);  // no dither
    cursor = fill_rect(rdram, cursor, 0, 0, 320, 240, kTitleRGB);
    cursor = morva::front_end::draw_fair_play_screen(rdram, ctx, cursor);
    put(0xE9000000, 0);
    put(0xDF000000, 0);
    recomp::mem_u32(rdram, task + 48) = kList;
    recomp::mem_u32(rdram, task + 52) = cursor - kList;
}

}  // namespace fairplay_standin
