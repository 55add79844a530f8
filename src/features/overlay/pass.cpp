// draw_frame_overlay: once per game frame, the edition's pieces append their drawing to the
// game's display list, then the list is closed and its size watched.
#include <cstdio>

#include "achievements/achievements.h"
#include "bestiary/bestiary.h"
#include "diagnostics/diagnostics.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "frame/hooks.h"
#include "widgets/hooks.h"
#include "world/hooks.h"
#include "overlay/overlay.h"
#include "gfx/gfx.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

constexpr uint32_t kLargeBufferSize = 409600;  // the enlarged buffers; the game's own hold 204,800

// The four black bands that hide the picture's overscan edges: 64 bytes.
uint32_t draw_overscan_borders(uint8_t* rdram, uint32_t c) {
    const uint32_t w = mem_u16(rdram, game::mem::gfx_width), h = mem_u16(rdram, game::mem::gfx_height);
    const uint32_t b = w == 320 ? 16 : 20;
    game::append_command(rdram, c, 0xE7000000, 0);
    game::append_command(rdram, c, 0xE3000A01, 0x00300000);
    game::append_command(rdram, c, 0xE200001C, 0x00000000);
    game::append_command(rdram, c, 0xF7000000, 0x00000000);
    auto fill = [&](uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        game::append_command(rdram, c, 0xF6000000 | (lrx & 0x3FF) << 14 | (lry & 0x3FF) << 2, (ulx & 0x3FF) << 14 | (uly & 0x3FF) << 2);
    };
    fill(0, 0, b - 1, h - 1);
    fill(0, 0, w - 1, 11);
    fill(w - b, 0, w - 1, h - 1);
    fill(0, h - 12, w - 1, h - 1);
    return c;
}

}  // namespace

void reset_combat_overlay() {
    reset_combat_log_lines();
    reset_walk_speed();
    reset_portrait_states();
    reset_treasure_sparkle();
}

void reset_overlay() {
    overlay_state() = {};
    overlay_pieces() = {};
    reset_field_hud();
    reset_key_labels();
    reset_conversation_prompts();
    reset_combat_overlay();
    reset_options_overlay();
    reset_notices();
    reset_versions_window();
}

uint32_t draw_frame_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    OverlayState& s = overlay_state();
    const OverlayPieces& p = overlay_pieces();
    s.game_context = ctx;
    const uint32_t first = cursor;
    uint32_t c = cursor;

    // The buffer the game laid out for this frame's list: the overlay draws only while a piece
    // still has room in it, so that a long list never runs over the memory after it.
    const uint32_t start = mem_u32(rdram, game::mem::gfx_dl_buffer + 4u * mem_u8(rdram, game::mem::gfx_frame_index));
    uint32_t capacity = mem_u32(rdram, game::mem::gfx_dl_size);
    if (capacity == 0) capacity = kLargeBufferSize;
    const uint32_t end = start + capacity;
    bool dropped = false;
    auto room = [&](uint32_t need) {
        if (dropped) return false;
        const uint32_t used = c - start;
        if (used <= capacity && capacity - used >= need + 16) return true;
        dropped = true;
        return false;
    };
    auto piece = [&](DrawPiece f) {
        if (f && room(overlay_piece_room)) c = f(rdram, ctx, c);
    };

    if (p.fit_button_glyphs) p.fit_button_glyphs(rdram, ctx);
    const OverlayServices& shell = overlay_services();
    if (shell.renderer.set_sky_fill_row) shell.renderer.set_sky_fill_row(s.sky_fill_row);
    s.sky_fill_row = -1;
    piece(p.draw_fast_forward_mark);
    s.frame_string_cursor = game::mem::frame_area;
    heap_trace_frame_step(rdram);
    drain_free_queue_overflow(rdram, ctx);
    piece(p.draw_treasure_sparkle);
    if (p.update_portrait_states) p.update_portrait_states(rdram, ctx);
    if (!s.field_hud_drawn) piece(p.draw_field_hud);
    s.popup_drawn = s.field_hud_drawn = s.menu_root_drawn = false;
    s.frame_count++;
    piece(p.draw_conversation_prompts);
    if (s.combat_overlay_on) {
        if (p.log_combat_moves) p.log_combat_moves(rdram, ctx);
        if (p.draw_combat_log_lines && room(overlay_piece_room))
            c = p.draw_combat_log_lines(rdram, ctx, c, s.card_top, s.combat_menu_measured);
    }
    s.combat_menu_measured = false;
    piece(p.draw_combat_hud);
    piece(p.draw_options_overlay);
    piece(p.draw_fps_counter);
    if (p.check_achievements) p.check_achievements(rdram, ctx);
    piece(p.draw_achievement_notice);
    piece(p.draw_notices);
    if (shell.settings.overscan_borders && shell.settings.overscan_borders() && room(64)) c = draw_overscan_borders(rdram, c);

    if (dropped) {
        // Not enough room for the pieces: none of the overlay is drawn this frame, and the
        // close stays inside the buffer even when the game's own list has filled it.
        c = first;
        if (c - start > capacity - 16) c = end - 16;
        if (!s.short_room_logged) {
            s.short_room_logged = true;
            std::fprintf(stderr, "Display list: no room for the overlay at %u of %u bytes; its drawing is dropped\n",
                         first - start, capacity);
        }
    }
    game::append_command(rdram, c, 0xE9000000, 0);
    game::append_command(rdram, c, 0xDF000000, 0);

    const uint32_t size = c - mem_u32(rdram, game::mem::gfx_dl_buffer + 4u * mem_u8(rdram, game::mem::gfx_frame_index));
    if (size > s.display_list_peak && size < 0x1000000u) {
        s.display_list_peak = size;
        if (size > 153600)
            std::fprintf(stderr, "Display list: %u bytes, %u%% of the game's own size, %u%% of this one's%s\n", size,
                         size >> 11, size >> 12, size > kLargeBufferSize ? ": PAST ITS END" : "");
    }
    mem_u8(rdram, game::mem::video_byte) = 0;
    return c;
}

void install_overlay_hooks() {
    OverlayPieces& pieces = overlay_pieces();
    game::hooks::set(game::hooks::frame::frame_overlay, draw_frame_overlay);
    game::hooks::set(game::hooks::widgets::hd_text_font_sheet_added, forget_button_glyph_widths);
    game::hooks::set(game::hooks::world::morva_walk_speed_begin, walk_speed_begin);
    game::hooks::set(game::hooks::world::morva_walk_speed_end, walk_speed_end);
    pieces.fit_button_glyphs = fit_button_glyphs;
    pieces.draw_key_label = draw_key_label;
    pieces.draw_conversation_prompts = draw_conversation_prompts;
    pieces.draw_options_overlay = draw_options_overlay;
    options_pieces().achievements_page = front_end::draw_achievements_page;
    // While the help book is the loaded text, its own page shows how to turn it: no scroll hints.
    hud_pieces().key_help_shown = front_end::help_book_loaded;
    // The pause menu's bestiary book, drawn under its hint while the book panel shows.
    hud_pieces().draw_bestiary_book = [](uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
        return bestiary::draw_bestiary_book(rdram, ctx, cursor);
    };
    hud_pieces().bestiary_book_closed = [] { return !bestiary_book().open && !bestiary_book().closing; };
    pieces.draw_fast_forward_mark = [](uint8_t* rdram, recomp_context*, uint32_t cursor) {
        return draw_fast_forward_mark(rdram, cursor);
    };
    pieces.draw_fps_counter = draw_fps_counter;
    pieces.draw_notices = draw_notices;
    NoticeChecks& checks = notice_checks();
    checks.bestiary_table = bestiary::BestiaryTable;
    checks.check_party_stats = check_party_stats;
    checks.better_shops_stock = better_shops_stock;
    achievements::set_achievement_plate(draw_achievement_plate);
    pieces.draw_field_hud = draw_field_hud;
    pieces.draw_treasure_sparkle = draw_treasure_sparkle;
    pieces.update_portrait_states = update_portrait_states;
    pieces.log_combat_moves = [](uint8_t* rdram, recomp_context*) { log_combat_moves(rdram); };
    pieces.draw_combat_log_lines = draw_combat_log_lines;
    front_end::set_ui_art_table(overlay_ui_art_table());
}

}  // namespace morva
