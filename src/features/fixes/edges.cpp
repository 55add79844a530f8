// HUD pieces at the edges of a wide picture, the room of the game's display lists, and the
// world's view cones on a wide picture.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/hud.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {
namespace fixes {
namespace {

// Frames nested deeper than this are still counted, up to 65, but not stored, so
// `frame_edges_leave` reports them as not begun.
constexpr int frame_levels = 64;

// State shared by the begin and end hooks. The map, combat and bar begins set a flag that their
// ends test and clear, so a reset block follows only a begin that went ahead. Frames can nest, so
// they use a stack instead of one flag.
struct EdgeState {
    bool hud_begun = false, map_begun = false, combat_begun = false, bar_begun = false;
    int frame_counter = 0;
    uint32_t frame_widget[frame_levels] = {};
    bool frame_begun[frame_levels] = {};
    // The shift last applied, kept so that the undo subtracts the same amount even if the settings
    // change in between.
    int16_t panel_shift = 0;
    // Game addresses of the widgets moved, one place for each of the three offsets that
    // `morva_combat_panels_shift` walks.
    uint32_t shifted[3] = {};
    int shifted_count = 0;
};
EdgeState g_edges;

// Half away from zero.
int32_t round_half_away(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

void reset_edges() { g_edges = {}; }

}  // namespace fixes

using namespace fixes;

double picture_aspect(const FixesSettings& s) {
    // A window ratio of 0 means not yet known, and 2.4 is used until it is.
    if (s.aspect_mode == 2) return s.window_aspect > 0 ? s.window_aspect : 2.4;
    if (s.aspect_mode == 1) return s.aspect_ratio;
    return 4.0 / 3.0;
}
bool hud_edges_on(const FixesSettings& s) { return s.hud_at_edges && s.aspect_mode != 0; }

float hud_edge_shift() {
    const FixesSettings s = fixes_settings();
    if (!hud_edges_on(s)) return 0.0f;
    // Half the width the picture gains over 320 at a height of 240. At 16:9 that is (426.67 - 320)
    // / 2 = 53.33; a picture narrower than 4:3 gives 0.
    const double d = std::max((picture_aspect(s) * 240.0 - 320.0) * 0.5, 0.0);
    const double b = d + 25.0;
    // Equals d while d is below 52, then 104 - d, and never less than 0. At 16:9, d = 53.33 gives
    // 50.67; at 2.4, d = 128 gives 0.
    return static_cast<float>(d < 129.0 - b ? d : std::max(129.0 - b, 0.0));
}

uint32_t write_edge_align(uint8_t* rdram, uint32_t cursor, bool right) {
    // Without room for the whole block nothing is written and the cursor comes back unchanged. The
    // ten words below must stay equal to `edge_align_bytes` (40).
    if (!words_at(cursor, edge_align_bytes)) return cursor;
    return emit_words(rdram, cursor, {0xE0525464u, 0x10000064u, 0x64000005u, 0x01000000u, 0x00000000u, 0x000003C0u, 0x64000006u,
                right ? 0x00400400u : 0u, right ? 0xFB000000u : 0u, right ? 0xFB000000u : 0u});
}
uint32_t write_edge_reset(uint8_t* rdram, uint32_t cursor) {
    if (!words_at(cursor, edge_reset_bytes)) return cursor;
    const uint32_t w = game::mem_u32(rdram, game::mem::gfx_req_width) & 0xFFFF, h = game::mem_u32(rdram, game::mem::gfx_req_height) & 0xFFFF;
    // The last two words are an RDP set-scissor command covering the whole requested picture. Its
    // coordinates are in quarter pixels, 12 bits each: 320 x 240 gives 0x5003C0. The six words
    // must match `edge_reset_bytes` (24).
    return emit_words(rdram, cursor, {0x64000006u, 0x00800800u, 0u, 0u, 0xED000000u, ((w << 14) & 0xFFC000u) | ((h & 0x3FFu) << 2)});
}

uint32_t morva_hud_edges_begin(uint8_t* rdram, recomp_context*, uint32_t cursor, uint32_t right) {
    if (!hud_edges_on(fixes_settings())) return cursor;
    g_edges.hud_begun = true;
    return write_edge_align(rdram, cursor, right != 0);
}
// Goes by the setting, not by a flag, so with the edges on it writes a reset block even when no
// begin came before it.
uint32_t morva_hud_edges_end(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    g_edges.hud_begun = false;
    if (!hud_edges_on(fixes_settings())) return cursor;
    return write_edge_reset(rdram, cursor);
}

void morva_map_edges_begin(uint8_t* rdram, recomp_context* ctx) {
    // Cleared first, so that each early return below leaves the matching end with nothing to undo.
    g_edges.map_begun = false;
    if (!hud_edges_on(fixes_settings())) return;
    const uint32_t piece = recomp::gpr32(ctx, reg::a0), cursor = recomp::gpr32(ctx, reg::a1);
    // Only a shown piece in the right half is moved. The negated comparison also turns away a NaN
    // position.
    if (!game::mem::valid_game_pointer(piece) || game::mem_u32(rdram, piece + game::mem::map_view::shown) == 0 || !(game::ld(rdram, piece + game::mem::map_view::left) > 160.0f)) return;
    // Room is tested before the flag is set, because `write_edge_align` drops its block silently
    // and the end would then write a reset with no align before it.
    if (!words_at(cursor, edge_align_bytes)) return;
    g_edges.map_begun = true;
    recomp::set_gpr32(ctx, reg::a1, write_edge_align(rdram, cursor, true));
}
uint32_t morva_map_edges_end(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    if (!g_edges.map_begun) return cursor;
    g_edges.map_begun = false;
    return write_edge_reset(rdram, cursor);
}

// Pushes a frame level. Every call needs one `frame_edges_leave`, even when nothing is written, or
// the levels no longer match.
uint32_t morva_frame_edges_begin(uint8_t* rdram, recomp_context*, uint32_t widget, uint32_t cursor) {
    const int n = g_edges.frame_counter;
    g_edges.frame_counter = std::min(n + 1, frame_levels + 1);
    if (n >= frame_levels) return cursor;
    g_edges.frame_widget[n] = widget;
    g_edges.frame_begun[n] = false;
    // Only the outermost frame writes an align block; nested frames are drawn under the one
    // already in force.
    if (n > 0 || !hud_edges_on(fixes_settings())) return cursor;
    int32_t x = game::mem::valid_game_pointer(widget) ? recomp::mem_s16(rdram, widget + game::mem::widget::x) : 0;
    const uint32_t table = game::mem_u32(rdram, game::mem::hud_entries), second = game::mem_u32(rdram, game::mem::hud_slots);
    const uint32_t count = recomp::mem_u8(rdram, game::mem::hud_roster_size);
    if (game::mem::valid_game_pointer(table) && words_at(table, uint64_t{game::mem::combat_hud_entry::size} * count)) {
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t e = table + game::mem::combat_hud_entry::size * i;
            // When the widget is the portrait of a combat HUD entry, the x of that entry's slot
            // decides the side instead of the widget's own x.
            if (game::mem_u32(rdram, e + game::mem::combat_hud_entry::portrait) != widget) continue;
            const uint32_t row = recomp::mem_u8(rdram, e + game::mem::combat_hud_entry::slot);
            // Row 255 means no slot. In that case, or when the slot table can't be read, the
            // widget's own x stands.
            if (row != 255 && second != 0 && game::mem::valid_game_pointer(second) && words_at(second + game::mem::combat_hud_slot::size * row, game::mem::combat_hud_slot::size))
                x = recomp::mem_s16(rdram, second + game::mem::combat_hud_slot::size * row + game::mem::combat_hud_slot::x);
            break;
        }
    }
    g_edges.frame_begun[0] = true;
    return write_edge_align(rdram, cursor, x >= 160);
}
// Pops the level pushed last. With one frame open the counter goes from 1 to 0 and level 0 is
// returned; its `begun` tells the caller whether an align block has to be undone.
FrameLevel frame_edges_leave() {
    FrameLevel l;
    g_edges.frame_counter--;
    l.level = g_edges.frame_counter;
    if (l.level >= 0 && l.level < frame_levels) {
        l.begun = g_edges.frame_begun[l.level];
        l.widget = g_edges.frame_widget[l.level];
        g_edges.frame_begun[l.level] = false;
    }
    // A leave without a begin returns level -1 with `begun` false, and the counter stays at 0 for
    // the next frame.
    if (g_edges.frame_counter < 0) g_edges.frame_counter = 0;
    return l;
}

uint32_t morva_combat_edges_begin(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    if (!hud_edges_on(fixes_settings())) return cursor;
    g_edges.combat_begun = true;
    return write_edge_align(rdram, cursor, true);
}
uint32_t morva_combat_edges_end(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    if (!g_edges.combat_begun) return cursor;
    g_edges.combat_begun = false;
    return write_edge_reset(rdram, cursor);
}
uint32_t morva_bar_edges_begin(uint8_t* rdram, recomp_context*, uint32_t cursor, int32_t x) {
    if (!hud_edges_on(fixes_settings())) return cursor;
    g_edges.bar_begun = true;
    // The bar goes to the edge on its own side of the 320-wide screen; x = 160 counts as right.
    return write_edge_align(rdram, cursor, x >= 160);
}
uint32_t morva_bar_edges_end(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    if (!g_edges.bar_begun) return cursor;
    g_edges.bar_begun = false;
    return write_edge_reset(rdram, cursor);
}

// Moves the panel's widgets in game memory itself, so `morva_combat_panels_unshift` must run
// before the next call: the list restarts here and earlier moves would be forgotten. At 16:9 the
// shift of 50.67 rounds to 51.
void morva_combat_panels_shift(uint8_t* rdram, recomp_context*) {
    g_edges.shifted_count = 0;
    const int16_t s = static_cast<int16_t>(round_half_away(hud_edge_shift()));
    g_edges.panel_shift = s;
    const uint32_t p = game::mem_u32(rdram, game::mem::hud_panel);
    if (s <= 0 || !game::mem::valid_game_pointer(p)) return;
    for (uint32_t off : {game::mem::text_frame::label, game::mem::combat_panel::portrait, game::mem::combat_panel::frame}) {
        const uint32_t w = game::mem_u32(rdram, p + off);
        if (!game::mem::valid_game_pointer(w)) continue;
        recomp::mem_s16(rdram, w + game::mem::widget::x) = static_cast<int16_t>(recomp::mem_s16(rdram, w + game::mem::widget::x) + s);
        g_edges.shifted[g_edges.shifted_count++] = w;
    }
}
void morva_combat_panels_unshift(uint8_t* rdram, recomp_context*) {
    for (int i = 0; i < g_edges.shifted_count; i++) {
        const uint32_t w = g_edges.shifted[i];
        recomp::mem_s16(rdram, w + game::mem::widget::x) = static_cast<int16_t>(recomp::mem_s16(rdram, w + game::mem::widget::x) - g_edges.panel_shift);
    }
    // Emptying the list makes a second unshift do nothing.
    g_edges.shifted_count = 0;
}

// The game's own size is only logged. The value returned must stay 8 bytes for each command that
// `morva_display_list_limit` allows: 51200 x 8 = 409600.
uint32_t morva_display_list_size(uint32_t size) {
    std::fprintf(stderr, "Display lists: 2 x %u bytes (the game's own: %u)\n", display_list_bytes, size);
    return display_list_bytes;
}
uint32_t morva_display_list_limit(uint32_t, uint32_t) { return display_list_commands; }

// --- View cones ---
namespace {
// Tangents of the cones' half angles on a 4:3 picture, about 42.5 and 37.5 degrees.
constexpr float tan_wide = 0.9163083f, tan_narrow = 0.76730955f;
// The picture's ratio over 4:3, which is 1.333 at 16:9. It never goes below 1, so a narrower
// picture keeps the 4:3 cones.
float widening() { return static_cast<float>(std::max(1.0, picture_aspect(fixes_settings()) / (4.0 / 3.0))); }
void set_fpr(recomp_context* ctx, int r, float v) { recomp::set_fpr_float(ctx, r, v); }
}  // namespace

void morva_view_cone_a(uint8_t*, recomp_context* ctx) {
    // The tangent is scaled, not the angle, because picture width grows with the tangent. At 16:9,
    // 0.916 becomes 1.222, so the cosine left in f24 drops from about 0.737 to 0.633 and more
    // passes the test.
    set_fpr(ctx, 24, std::cos(std::atan(widening() * tan_wide)));
}
void morva_view_cone_b(uint8_t*, recomp_context* ctx) {
    // The same wide cone as an angle in degrees: about 42.5 at 4:3 and 50.7 at 16:9.
    set_fpr(ctx, 20, std::atan(widening() * tan_wide) * 57.29578f);
}
void morva_view_cone_c(uint8_t*, recomp_context* ctx) {
    const float k = widening();
    // Here f24 takes the narrow cone and f22 the wide one, unlike `morva_view_cone_a`, which puts
    // the wide one in f24.
    set_fpr(ctx, 24, std::cos(std::atan(k * tan_narrow)));
    set_fpr(ctx, 22, std::cos(std::atan(k * tan_wide)));
}

void morva_menu_view_range(uint8_t* rdram, recomp_context* ctx) {
    const FixesSettings s = fixes_settings();
    // With menus allowed to fill a wide picture, the game's range is left alone.
    if (!s.menus_4_3 && s.aspect_mode != 0) return;
    const uint32_t widget = recomp::gpr32(ctx, reg::s0);
    if (!game::mem::valid_game_pointer(widget)) return;
    const uint32_t record = game::mem_u32(rdram, widget + game::mem::widget::class_data);
    const uint32_t sp = recomp::gpr32(ctx, reg::sp);
    if (!game::mem::valid_game_pointer(record) || !words_at(sp + 0x10, 4)) return;
    const float x = game::ld(rdram, record + game::mem::paged_menu::model_x);
    // The limits follow the model, 11 units for each unit of `model_x`. At x = 0 they are -254 and
    // 578.
    const int32_t left = round_half_away((static_cast<double>(x) - 27.0) * 11.0 + 42.9);
    const int32_t right = round_half_away((static_cast<double>(x) + 26.0) * 11.0 + 292.3);
    const int32_t a2 = static_cast<int16_t>(recomp::gpr32(ctx, reg::a2));
    // The larger left and the smaller right are kept, so the range can only shrink. Both old
    // values are signed halfwords and need sign extension before they are compared.
    recomp::set_gpr32(ctx, reg::a2, static_cast<uint32_t>(std::max(a2, left)));
    const int32_t old_right = static_cast<int16_t>(game::mem_u32(rdram, sp + 0x10) & 0xFFFF);
    game::mem_u32(rdram, sp + 0x10) = static_cast<uint32_t>(std::min(old_right, right));
}

}  // namespace morva
