// The top right corner's indicators: the fast-forward mark while the game runs fast, and the
// measured frame rate in the game's font when the player turns the counter on. Both stick to
// the right edge of a widened picture.
#include <cmath>
#include <cstring>
#include <string>

#include "memory/prelude.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace morva {
namespace {

using recomp::mem_u32;
using recomp::mem_u8;

// Writes text with the game's own font routines, called through the recompiled context, and draws
// the fast-forward mark as a ready picture. draw_fps_counter checks the setting and the font,
// makes the string and passes it to draw_font_text_line, which measures it, places it and draws it
// twice, shadow below and text on top. That routine borrows three things the game also uses: the
// character cell, the list cursor word and the font's state, of which the last is saved and put
// back. Callers must check the font with font_usable first.
constexpr uint32_t fps_kFontState = game::mem::font::kept, fps_kFontStateSize = game::mem::font::kept_size, fps_kFontColour = game::mem::font::colour;
// Longer strings are cut, not refused: 300 characters keep their first 250. With the closing zero
// the cell takes up to 251 bytes.
constexpr std::size_t fps_kTextLimit = 250;

const OverlayServices& fps_sv() { return overlay_services(); }

// Called before the text and again after it, so whatever is drawn next starts from image drawing
// set up for the full screen.
uint32_t fps_begin_image(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return front_end::game_call_at(rdram, ctx, game::fn::BeginImageDrawing,
                                   {c, 6, front_end::screen_width(rdram), front_end::screen_height(rdram)});
}

void fps_put_text(uint8_t* rdram, const std::string& text) {
    const std::size_t n = std::min(text.size(), fps_kTextLimit);
    for (std::size_t i = 0; i < n; i++) mem_u8(rdram, game::mem::char_cell + static_cast<uint32_t>(i)) = static_cast<uint8_t>(text[i]);
    mem_u8(rdram, game::mem::char_cell + static_cast<uint32_t>(n)) = 0;
}

}  // namespace

// Tests the whole stretch up to the end of the kept state, not just the pointer, because
// draw_font_text_line reads and writes all of it.
bool font_usable(uint8_t* rdram, uint32_t font) {
    return game::mem::valid_game_pointer(font) && game::mem::in_console_memory(font, fps_kFontState + fps_kFontStateSize);
}

// With right set the line ends at right_edge, so width 50 and edge 314 start it at 264. Otherwise
// right_edge is ignored and the line is centred on 160, starting at 135 for the same width. The
// font pointer is used without a test here.
uint32_t draw_font_text_line(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::string& text, bool right,
                             float right_edge, float scale, uint32_t shadow_colour, uint32_t text_colour) {
    const uint32_t font = mem_u32(rdram, game::mem::game_font_pointer);
    const uint32_t scale_bits = game::abi::float_bits(scale);
    fps_put_text(rdram, text);
    const float w = static_cast<float>(static_cast<int32_t>(
        front_end::game_call_at(rdram, ctx, game::fn::FontTextWidth, {font, game::mem::char_cell, scale_bits, 0})));
    const int32_t x = right ? static_cast<int32_t>(right_edge - w) : static_cast<int32_t>(160.0f - w / 2.0f);

    uint32_t c = edge_prologue(rdram, cursor, right);
    c = fps_begin_image(rdram, ctx, c);
    // The copy must be taken before FontSelectSheet runs, so that the game's own text later finds
    // the font as it left it.
    uint8_t kept[fps_kFontStateSize];
    for (uint32_t i = 0; i < fps_kFontStateSize; i++) kept[i] = mem_u8(rdram, font + fps_kFontState + i);
    front_end::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, 28});

    const uint32_t align = right ? 0x00400400u : 0x00200200u;
    // The shadow words exceed the text words by 0x00020002 in both cases. That difference alone
    // parts the shadow from the text, since both passes use the same x and the same y of 9.
    const uint32_t shadow_off = right ? 0xFB020002u : 0xFD820002u, text_off = right ? 0xFB000000u : 0xFD800000u;
    auto pass = [&](uint32_t offsets, uint32_t colour) {
        game::append_command(rdram, c, 0x64000006, align);
        game::append_command(rdram, c, offsets, offsets);
        mem_u32(rdram, font + fps_kFontColour) = colour;
        // Each pass writes the string again and so does not depend on the cell surviving the draw
        // call before it.
        fps_put_text(rdram, text);
        // FontDrawText is given the address of the cursor, not its value. The cursor is stored in
        // console memory first and read back after the call; without the read, later commands
        // would overwrite the text.
        mem_u32(rdram, game::mem::text_list_cursor) = c;
        front_end::game_call_at(rdram, ctx, game::fn::FontDrawText,
                                {font, game::mem::text_list_cursor, game::mem::char_cell, static_cast<uint32_t>(x), 9, scale_bits,
                                 scale_bits});
        c = mem_u32(rdram, game::mem::text_list_cursor);
    };
    // The order matters: the text drawn second covers the shadow.
    pass(shadow_off, shadow_colour);
    pass(text_off, text_colour);

    for (uint32_t i = 0; i < fps_kFontStateSize; i++) mem_u8(rdram, font + fps_kFontState + i) = kept[i];
    c = edge_epilogue(rdram, c);
    return fps_begin_image(rdram, ctx, c);
}

std::string fps_text(float fps) {
    const float r = std::isfinite(fps) ? std::round(fps) : 0.0f;
    // The range is tested before the cast, because converting a float that does not fit in a long
    // is undefined. So 59.6 gives "60 FPS", while 2e9 and values that are not finite give "0 FPS".
    const long n = r > 1e9f || r < -1e9f ? 0 : static_cast<long>(r);
    return std::to_string(n) + " FPS";
}

// Hands the cursor back untouched when fast forward is off, its callback is not set or the picture
// is not found.
uint32_t draw_fast_forward_mark(uint8_t* rdram, uint32_t cursor) {
    if (!fps_sv().input.fast_forward_active || !fps_sv().input.fast_forward_active()) return cursor;
    const int i = ui_art_index_literal("fast_forward");
    if (i < 0) return cursor;
    upload_ui_art(rdram);
    uint32_t c = edge_prologue(rdram, cursor, true);
    // The mark sets its own drawing state before the picture, so it does not rely on what the
    // commands before it left behind.
    for (const auto& [w0, w1] : {std::pair<uint32_t, uint32_t>{0xE7000000, 0},
                                 {0xE3000A01, 0},
                                 {0xE3000C00, 0},
                                 {0xE3001001, 0},
                                 {0xE3001201, 0x00002000},
                                 {0xE2001E01, 0},
                                 {0xE200001C, 0x00504240},
                                 {0xFCFFFFFF, 0xFFFCF279}})
        game::append_command(rdram, c, w0, w1);
    const float sx = static_cast<float>(front_end::screen_width(rdram)) / 320.0f;
    const float sy = static_cast<float>(front_end::screen_height(rdram)) / 240.0f;
    // The right end sits at 312 whatever the picture's width: 20 wide starts at 292, which is
    // pixel 584 on a framebuffer 640 wide.
    c = draw_ui_art(rdram, c, i, (312.0f - static_cast<float>(ui_art(i).width)) * sx, 8.0f * sy, sx, sy);
    return edge_epilogue(rdram, c);
}

uint32_t draw_fps_counter(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    if (!fps_sv().settings.fps_counter || !fps_sv().settings.fps_counter()) return cursor;
    if (!font_usable(rdram, mem_u32(rdram, game::mem::game_font_pointer))) return cursor;
    // With no callback for the measured rate the counter still draws and shows zero.
    const float fps = fps_sv().renderer.shown_fps ? fps_sv().renderer.shown_fps() : 0.0f;
    const bool fast = fps_sv().input.fast_forward_active && fps_sv().input.fast_forward_active();
    // While fast forward runs the text ends at 288 instead of 314, which leaves the corner to the
    // mark.
    return draw_font_text_line(rdram, ctx, cursor, fps_text(fps), true, fast ? 288.0f : 314.0f, 0.7f, 0x000000E0u,
                               0xF2E6C8FFu);
}

}  // namespace morva
