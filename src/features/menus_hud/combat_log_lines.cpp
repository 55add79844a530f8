// During a fight: the last lines of the combat log printed small at the lower left with the
// game's font, older lines fading; and the movement log, one line a frame, for following
// combatants' movement.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "memory/prelude.h"
#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "menus_hud/menus_hud.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "draw_kit/draw_kit.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/combat.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva {
namespace {

namespace mem = game::mem;

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// The block of font state that is copied before drawing and put back afterwards, and the place of
// the colour word, both as offsets from the font record.
constexpr uint32_t kFontState = game::mem::font::kept, kFontStateSize = game::mem::font::kept_size, kFontColour = game::mem::font::colour;
constexpr float kTextScale = 0.62f;

// Filled in from outside through combat_log_services(). The entries may be empty, so each is
// tested before it is called.
CombatLogServices g_combat_services;
// log_opened records that opening was tried, not that it worked, so a refused file is not tried
// again each frame. lines counts the calls made while a file is open.
struct CombatLogState {
    float right = 140.0f;
    bool log_opened = false;
    std::FILE* log = nullptr;
    uint32_t lines = 0;
};
CombatLogState g_combat_log;

// The picture aspect, as the controls card has it.
float log_aspect(const FixesSettings& f) {
    // A window aspect that is not yet known (zero or less) counts as 2.4.
    if (f.aspect_mode == 2) return f.window_aspect > 0.0f ? f.window_aspect : 2.4f;
    if (f.aspect_mode == 1) return static_cast<float>(f.aspect_ratio);
    return 4.0f / 3.0f;
}

// One pass over the lines with the font colour word from `colour` (the piece colour, the age).
template <typename Colour>
void write_lines(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& c, std::size_t first, std::size_t n,
                 float x0, float y0, Colour colour) {
    // The game's functions take plain 32-bit words, so the scale travels as the bits of the float.
    const uint32_t scale = game::abi::float_bits(kTextScale);
    for (std::size_t i = 0; i < n; i++) {
        // A missing line leaves its row blank, as the height comes from i and not from the lines
        // drawn.
        const CombatLogLine* line = g_combat_services.line(first + i);
        if (!line) continue;
        // The last line has age 0; of seven lines the top one has age 6.
        const int age = static_cast<int>(n - 1 - i);
        const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyintf(y0 + 7.0f * static_cast<float>(i))));
        float pen = x0;
        for (const CombatLogPiece& piece : *line) {
            mem_u32(rdram, font + kFontColour) = colour(piece.colour, age);
            int32_t at = static_cast<int32_t>(std::roundf(pen));
            for (char ch : piece.text) {
                // One character at a time goes through a two-byte string in game memory, because
                // the game's text functions take addresses there.
                mem_u8(rdram, game::mem::char_cell) = static_cast<uint8_t>(ch);
                mem_u8(rdram, game::mem::char_cell + 1) = 0;
                const int32_t w = static_cast<int32_t>(
                    front_end::game_call_at(rdram, ctx, game::fn::FontTextWidth, {font, game::mem::char_cell, 0x3F800000u, 0}));
                // The game is given the address of a word that holds the list cursor and moves it
                // on. Without reading it back, the next character would be written over this one.
                mem_u32(rdram, game::mem::text_list_cursor) = c;
                front_end::game_call_at(rdram, ctx, game::fn::FontDrawText,
                                        {font, game::mem::text_list_cursor, game::mem::char_cell, static_cast<uint32_t>(at), y, scale, scale});
                c = mem_u32(rdram, game::mem::text_list_cursor);
                // The width was asked at scale 1 and is scaled here: 8 gives 4.96 + 0.3, rounded
                // to 5. At least 1 is added, so the pen moves on even for a character of width 0.
                // Colour plays no part, so shadow and text get the same positions.
                at += std::max(1, static_cast<int32_t>(std::roundf(static_cast<float>(w) * kTextScale + 0.3f)));
            }
            pen = static_cast<float>(at);
        }
    }
}

// Without the bookkeeping's opener: the file MORVA_COMBAT_MOVE_LOG names, or none (unset,
// empty, a folder or a path that cannot be written).
uint32_t fading_alpha(int age) { return age < 4 ? 255u : static_cast<uint32_t>(std::max(90, 405 - 50 * age)); }

}  // namespace

CombatLogServices& combat_log_services() { return g_combat_services; }
float combat_log_right() { return g_combat_log.right; }

// The file is closed before the state that holds it is wiped. The services go too, so they have to
// be set again before lines are drawn.
void reset_combat_log_lines() {
    if (g_combat_log.log) std::fclose(g_combat_log.log);
    g_combat_log = {};
    g_combat_services = {};
}

uint32_t draw_combat_log_lines(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float card_top,
                               bool menu_measured) {
    const FixesSettings f = fixes_settings();
    // 1. Setting, lines, font.
    if (!f.combat_log || !g_combat_services.line_count || !g_combat_services.line) return cursor;
    const std::size_t count = g_combat_services.line_count();
    const uint32_t font = mem_u32(rdram, game::mem::game_font_pointer);
    // The whole block to be kept has to lie in console memory, as it is read and later written
    // back.
    if (count == 0 || !game::mem::valid_game_pointer(font) || !game::mem::in_console_memory(font, kFontState + kFontStateSize)) return cursor;

    // 2, 3. The left margin; under an open combat menu on a narrow picture nothing is drawn.
    float m = 16.0f;
    // Half of what the picture has beyond 320 units, plus the edge shift and 16. With no shift, an
    // aspect of 2.4 gives 128 + 16 = 144, and 16:9 gives about 69, which counts as narrow.
    if (f.hud_at_edges && f.aspect_mode != 0)
        m = std::max(0.0f, (log_aspect(f) * 240.0f - 320.0f) / 2.0f) + hud_edge_shift() + 25.0f - 6.0f - 3.0f;
    const bool narrow = m < 120.0f;
    if (menu_measured && narrow) return cursor;
    // A margin of 144 gives a right edge of 139. The value is kept for combat_log_right() and is
    // also the wrap width; a frame that returned earlier leaves the previous one standing.
    g_combat_log.right = narrow ? 140.0f : std::min(m - 5.0f, 150.0f);
    if (g_combat_services.set_wrap_width) g_combat_services.set_wrap_width(g_combat_log.right);

    // 4. The lines' column and rows.
    const std::size_t n = std::min<std::size_t>(count, 7);
    // The newest lines are at the end: with 20 stored, drawing starts at index 13.
    const std::size_t first = count - n;
    const float x0 = narrow ? 55.5f : 8.5f;
    const float b = std::min(card_top - 3.0f, narrow ? 175.0f : 234.0f);
    // The last row stays at b - 9.5 for any n, so fewer lines leave the top empty. With b 234,
    // seven lines start at 182.5 and the last is at 224.5.
    const float y0 = b - static_cast<float>(7 * n + 5) + 2.5f;

    // 5. Into the list, the font's state kept.
    const uint32_t w = mem_u16(rdram, game::mem::gfx_width), h = mem_u16(rdram, game::mem::gfx_height);
    uint32_t c = edge_prologue(rdram, cursor, false);
    c = front_end::game_call_at(rdram, ctx, game::fn::BeginImageDrawing, {c, 6, w, h});
    uint8_t kept[kFontStateSize];
    // Copied before the sheet is selected and the colour word changed, so the game finds its font
    // as it left it.
    for (uint32_t i = 0; i < kFontStateSize; i++) kept[i] = mem_u8(rdram, font + kFontState + i);
    front_end::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, 28});

    // 6. The shadow, half a pixel right and down.
    game::append_command(rdram, c, 0x64000006, 0x00000000);
    game::append_command(rdram, c, 0x00020002, 0x00020002);
    // Returns alpha alone, which leaves the colour bits 0 and the shadow black. It has seven
    // eighths of the text's alpha: 223 for 255, and 179 for the 205 of age 4.
    write_lines(rdram, ctx, font, c, first, n, x0, y0, [](uint32_t, int age) {
        return age < 4 ? 223u : (fading_alpha(age) * 7u) >> 3;
    });
    // 7. The text.
    game::append_command(rdram, c, 0x64000006, 0x00000000);
    game::append_command(rdram, c, 0x00000000, 0x00000000);
    // The piece colour moves up a byte to make room for alpha: 0xFF8000 on the newest line becomes
    // 0xFF8000FF. The oldest of seven lines has alpha 105.
    write_lines(rdram, ctx, font, c, first, n, x0, y0, [](uint32_t colour, int age) {
        return ((colour & 0xFFFFFFu) << 8) | fading_alpha(age);
    });

    // 8. The font back, the list closed.
    for (uint32_t i = 0; i < kFontStateSize; i++) mem_u8(rdram, font + kFontState + i) = kept[i];
    c = edge_epilogue(rdram, c);
    return front_end::game_call_at(rdram, ctx, game::fn::BeginImageDrawing, {c, 6, w, h});
}

void log_combat_moves(uint8_t* rdram) {
    if (!g_combat_log.log_opened) {
        g_combat_log.log_opened = true;
        g_combat_log.log = g_combat_services.open_combat_move_log ? g_combat_services.open_combat_move_log() : menus_hud::open_combat_move_log();
    }
    std::FILE* out = g_combat_log.log;
    if (!out) return;
    // Counted before the fight record is checked, so frames without a usable one show as gaps in
    // the numbers.
    g_combat_log.lines++;
    const uint32_t r = mem_u32(rdram, game::mem::combat_record);
    if (!game::mem::valid_game_pointer(r) || !game::mem::in_console_memory(r, mem::combat_state::combatants + 4 * mem::combat_state::max_slots)) return;
    const uint32_t current = mem_u32(rdram, r + mem::combat_state::current);
    // -1 stands for no current combatant.
    const int turn = game::mem::valid_game_pointer(current) ? mem_u8(rdram, current + mem::combatant::actor_slot) : -1;
    std::fprintf(out, "%u state %u turn %d wait %d", g_combat_log.lines, mem_u8(rdram, game::mem::fight_state), turn,
                 static_cast<int32_t>(mem_u32(rdram, r + mem::combat_state::walk_wait)));
    const uint32_t n = std::min<uint32_t>(mem_u8(rdram, r + mem::combat_state::slot_count), 18);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t who = mem_u32(rdram, r + mem::combat_state::combatants + 4 * i);
        if (!game::mem::valid_game_pointer(who)) continue;
        const uint32_t slot = mem_u8(rdram, who + mem::combatant::actor_slot);
        // Keeps the index into the actor table below 14, whatever byte the record holds.
        if (slot >= 14) continue;
        const uint32_t actor = mem_u32(rdram, game::mem::combat_actor_table + 4 * slot);
        // Reaches past the two destination floats, the last fields this check has to cover.
        if (!game::mem::valid_game_pointer(actor) || !game::mem::in_console_memory(actor, mem::actor::destination + 8)) continue;
        auto fl = [&](uint32_t off) { return static_cast<double>(recomp::load_f32(rdram, actor + off)); };
        std::fprintf(out, " | %d %.3f %.3f r%.3f s%.2f c%.3f f%04x t%d d%.3f,%.3f", static_cast<int>(slot), fl(mem::actor::position),
                     fl(mem::actor::position + 8), fl(mem::actor::height), fl(mem::actor::scale), fl(mem::actor::spawn_size),
                     static_cast<unsigned>(mem_u16(rdram, actor + mem::actor::flags)),
                     static_cast<int>(static_cast<int16_t>(mem_u16(rdram, actor + mem::actor::stuck_ticks))),
                     fl(mem::actor::destination), fl(mem::actor::destination + 4));
    }
    std::fputc('\n', out);
    // Lines wait in the buffer between flushes; closing the file in reset_combat_log_lines writes
    // out the rest.
    if (g_combat_log.lines % 60 == 0) std::fflush(out);
}

}  // namespace morva
