// Small fixes to the game's 2D screens: the menu-frame mark, the widened character record,
// clean clipping of tiled images, the title card's branding, the portrait bar at the edges,
// the text palette under the HD interface pack, and the intro-skip mark.
#include <atomic>
#include <chrono>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "sound/sound.h"
#include "memory/memory.h"

namespace morva {
namespace fixes {
namespace {

// The most display-list bytes one image's clip walk looks at.
constexpr uint32_t clip_walk_most = 1u << 20;
// The most the title card's own blocks write (the pictures drawn are the overlay's).
constexpr uint32_t branding_room = 256;

// What the screen hooks carry from one call to the next: a clip waiting for its image's end,
// whether the portrait block was opened, and the last state of the title card's button.
struct ScreensState {
    uint32_t wide_record = 0;
    std::optional<TileClip> clip;
    bool portrait_block_open = false;
    int c_up_before = -1;  // unset until the first title-card call
};
ScreensState g_screens;

// The steady clock does not jump when the system time is set, so differences between two readings
// hold; the value itself is no date.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void reset_screens() { g_screens = {}; }

}  // namespace fixes

using namespace fixes;

void morva_mark_menu_frame(uint8_t*, recomp_context*) {
    if (fixes_services().renderer.mark_menu_frame) fixes_services().renderer.mark_menu_frame();
}

// Stretches the menu to columns 0 to 320. The edges are known as fixed addresses, so taking away
// the block's base gives offsets that work on the record passed in.
void morva_wide_span(uint8_t* rdram, uint32_t record) {
    if (!game::mem::valid_game_pointer(record)) return;
    g_screens.wide_record = record;
    // The record is the screen block at mem::screen_kind; the paged menu's edges lie in it.
    recomp::mem_u16(rdram, record + (game::mem::paged_menu_left_edge - game::mem::screen_kind)) = 0;
    recomp::mem_u16(rdram, record + (game::mem::paged_menu_right_edge - game::mem::screen_kind)) = 320;
}
uint32_t wide_span_record() { return g_screens.wide_record; }

// Holds one clip at a time: a second call before morva_page_clip replaces the first.
void set_tile_clip(const TileClip& clip) { g_screens.clip = clip; }
bool tile_clip_pending() { return g_screens.clip.has_value(); }

// Walks the list in steps of 8 bytes and cuts each texture rectangle to the clip, editing in
// place. The clip's edges must be in the command's own units, quarter pixels. The count returned
// includes rectangles that were blanked.
uint32_t clip_texture_rectangles(uint8_t* rdram, uint32_t start, uint32_t end, const TileClip& c) {
    uint32_t changed = 0;
    // The order is tested first so that the subtraction after it cannot wrap.
    if (end < start || end - start > clip_walk_most || !game::mem::in_console_memory(start, end - start) || (start & 3u) != 0)
        return 0;
    for (uint32_t p = start; p + 8 <= end;) {
        const uint32_t w0 = game::mem_u32(rdram, p);
        // A rectangle takes three 8-byte commands, 0xE4, 0xE1 and 0xF1. The length is tested
        // before the later two are read, so a cut-off one at the end is passed over.
        if ((w0 >> 24) != 0xE4 || end - p < 24 || (game::mem_u32(rdram, p + 8) >> 24) != 0xE1 || (game::mem_u32(rdram, p + 16) >> 24) != 0xF1) {
            p += 8;
            continue;
        }
        const uint32_t w1 = game::mem_u32(rdram, p + 4);
        // The first word holds the lower right corner and the second the upper left, 12 bits for
        // each coordinate.
        const int32_t lrx = (w0 >> 12) & 0xFFF, lry = w0 & 0xFFF, ulx = (w1 >> 12) & 0xFFF, uly = w1 & 0xFFF;
        const int32_t cx0 = std::max(ulx, c.left), cy0 = std::max(uly, c.top);
        const int32_t cx1 = std::min(lrx, c.right), cy1 = std::min(lry, c.bottom);
        if (cx0 < cx1 && cy0 < cy1) {
            game::mem_u32(rdram, p) = 0xE4000000u | static_cast<uint32_t>(cx1) << 12 | static_cast<uint32_t>(cy1);
            // The mask keeps the tile number in bits 24 to 26.
            game::mem_u32(rdram, p + 4) = (w1 & 0x07000000u) | static_cast<uint32_t>(cx0) << 12 | static_cast<uint32_t>(cy0);
            const uint32_t w3 = game::mem_u32(rdram, p + 12), w5 = game::mem_u32(rdram, p + 20);
            const uint32_t dsdx = w5 >> 16, dtdy = w5 & 0xFFFF;
            // The texture start must move with the cut edge or the image would slide. Cutting 8
            // pixels is 32 quarters; at a step of 1024, one texel a pixel, that gives 32 * 1024 /
            // 128 = 256, which is 8 texels in 32nds. S is worked out already shifted into the
            // upper half, hence 512.
            const uint32_t ds = ((static_cast<uint32_t>(cx0 - ulx) * dsdx * 512u + 0x8000u) & 0xFFFF0000u);
            const uint32_t dt = (static_cast<uint32_t>(cy0 - uly) * dtdy + 64u) / 128u;
            // The halves are added apart so that a carry out of T cannot change S.
            game::mem_u32(rdram, p + 12) = ((w3 & 0xFFFF0000u) + ds) | ((w3 + dt) & 0xFFFFu);
        } else {
            // Nothing is left to draw. The command is blanked, not removed, so the list keeps its
            // length.
            for (uint32_t i = 0; i < 24; i += 4) game::mem_u32(rdram, p + i) = 0;
        }
        changed++;
        p += 24;
    }
    return changed;
}

// Runs once for each clip set and returns where the list now ends, which moves on only if the
// title card's branding was drawn.
uint32_t morva_page_clip(uint8_t* rdram, recomp_context* ctx, uint32_t, uint32_t end) {
    if (!g_screens.clip) return end;
    const TileClip c = *g_screens.clip;
    // Taken out before the work, so a later image without its own clip is left alone.
    g_screens.clip.reset();
    if (words_at(c.sp + 0x10, 0x28)) {
        // Puts the saved low halves back into four stack words; their upper halves stay as they
        // are.
        for (int i = 0; i < 4; i++) {
            const uint32_t a = c.sp + 0x10 + 4u * static_cast<uint32_t>(i);
            game::mem_u32(rdram, a) = (game::mem_u32(rdram, a) & 0xFFFF0000u) | c.saved[i];
        }
    }
    clip_texture_rectangles(rdram, c.start, end, c);
    if (!c.title_card || !words_at(c.sp + 0x28, 16)) return end;
    // Packs the low bytes of four stack words, the first on top: 0x11, 0x22, 0x33, 0x44 become
    // 0x11223344. The last is the alpha the badge uses.
    const uint32_t tint = (game::mem_u32(rdram, c.sp + 0x28) & 0xFF) << 24 | (game::mem_u32(rdram, c.sp + 0x2C) & 0xFF) << 16 |
                          (game::mem_u32(rdram, c.sp + 0x30) & 0xFF) << 8 | (game::mem_u32(rdram, c.sp + 0x34) & 0xFF);
    return morva_title_branding(rdram, ctx, end, c.origin_x, c.origin_y, c.scale_x, c.scale_y, tint);
}

uint32_t morva_title_branding(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float ox, float oy, float sx, float sy,
                              uint32_t tint) {
    if (!words_at(cursor, branding_room)) return cursor;
    const FixesServices& sv = fixes_services();
    const FixesSettings set = fixes_settings();
    // Missing art and a missing service both give -1, which draw ignores, so the cursor then stays
    // put.
    auto find = [&](const char* name) { return sv.find_ui_art ? sv.find_ui_art(rdram, name) : -1; };
    auto draw = [&](int index, float x, float y, float scx, float scy) {
        if (index >= 0 && sv.draw_ui_art) cursor = sv.draw_ui_art(rdram, ctx, cursor, index, x, y, scx, scy);
    };
    const int velmaran = find("velmaran"), credit = find("credit");

    const bool held = sv.input.c_up_held && sv.input.c_up_held();
    // Opens the panel only on a fresh press. The initial -1 keeps a button already held at the
    // first call from counting as one.
    if (g_screens.c_up_before == 0 && held && !(sv.versions_panel_open && sv.versions_panel_open()) &&
        sv.open_versions_panel) {
        const int choice = set.rom_patch >= 1 && set.rom_patch <= 3 ? set.rom_patch : 0;
        sv.open_versions_panel(choice, now_ns());
        if (sv.input.set_game_input_blocked) sv.input.set_game_input_blocked(true);
    }
    // Must follow the test above, which needs the previous call's value.
    g_screens.c_up_before = held ? 1 : 0;

    if (set.textures && set.redrawn_art) {
        static const char* const badges[] = {"edition_patch", "edition_plus", "edition_vantor"};
        if (set.rom_patch >= 1 && set.rom_patch <= 3) {
            // Looked up before the colour is written, so absent art adds nothing to the list.
            // White with the tint's alpha lets the badge fade with the card.
            const int badge = find(badges[set.rom_patch - 1]);
            if (badge >= 0) {
                cursor = emit_words(rdram, cursor, {0xFA000000u, 0xFFFFFF00u | (tint & 0xFF)});
                draw(badge, ox + 61 * sx, oy + 143 * sy, sx, sy);
            }
        }
    } else {
        draw(velmaran, ox + 49 * sx, oy + 139 * sy, sx, sy);
    }

    const float F = game::ld(rdram, game::mem::gfx_image_scale_x), G = game::ld(rdram, game::mem::gfx_image_scale_y);
    const bool wide = set.aspect_mode != 0;
    // The alignment opened here is closed by write_edge_reset below under the same condition; the
    // two must stay paired.
    if (wide) cursor = write_edge_align(rdram, cursor, true);
    draw(credit, 170 * F, 216 * G, F, G);
    if (sv.draw_version_marks) cursor = sv.draw_version_marks(rdram, ctx, cursor, 0, F, G, tint);
    if (wide) cursor = emit_words(rdram, cursor, {0x64000006u, 0, 0, 0});
    if (sv.draw_version_marks) cursor = sv.draw_version_marks(rdram, ctx, cursor, 1, F, G, tint);
    if (wide) cursor = write_edge_reset(rdram, cursor);
    if (sv.draw_versions_panel) cursor = sv.draw_versions_panel(rdram, ctx, cursor);
    return cursor;
}

uint32_t morva_portrait_edges_begin(uint8_t* rdram, uint32_t cursor) {
    if (fixes_settings().aspect_mode == 0 || !words_at(cursor, 40)) return cursor;
    // Set only when the block is really written. The shift and the end both test it, so they do
    // nothing after a begin that was skipped.
    g_screens.portrait_block_open = true;
    return emit_words(rdram, cursor, {0xE0525464u, 0x10000064u, 0x64000005u, 0x01000000u, 0x00000000u, 0x000003C0u, 0x64000006u,
                               0x00800800u, 0xFA000000u, 0xFA000000u});
}
void morva_portrait_edges_shift(uint8_t*, recomp_context* ctx) {
    if (!g_screens.portrait_block_open) return;
    // The register carries the bits of a float, so the value is converted, moved by 384 and
    // converted back.
    recomp::set_gpr32(ctx, reg::a2, game::float_word(game::word_float(recomp::gpr32(ctx, reg::a2)) + 384.0f));
}
// Needs room for six words; without it the block stays open.
uint32_t morva_portrait_edges_end(uint8_t* rdram, uint32_t cursor) {
    if (!g_screens.portrait_block_open || !words_at(cursor, 24)) return cursor;
    g_screens.portrait_block_open = false;
    const uint32_t w = game::mem_u32(rdram, game::mem::gfx_req_width) & 0xFFFF, h = game::mem_u32(rdram, game::mem::gfx_req_height) & 0xFFFF;
    // Sets the scissor to the whole picture in quarter pixels: 320 by 240 gives 0x5003C0.
    return emit_words(rdram, cursor, {0x64000006u, 0x00800800u, 0, 0, 0xED000000u, ((w << 14) & 0xFFC000u) | ((h & 0x3FFu) << 2)});
}

// red, green and blue are console addresses, each receiving one byte. The index is cut to 0 to 255
// and entries are three bytes long, so entry 2 starts at offset 6. With hd_ui on, the index makes
// no difference.
void morva_ui_palette_color(uint8_t* rdram, uint32_t index, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t i = index & 0xFF;
    const bool white = fixes_settings().hd_ui;
    const uint32_t from = game::mem::ui_palette + 3 * i;
    recomp::mem_u8(rdram, red) = white ? 255 : recomp::mem_u8(rdram, from);
    recomp::mem_u8(rdram, green) = white ? 255 : recomp::mem_u8(rdram, from + 1);
    recomp::mem_u8(rdram, blue) = white ? 255 : recomp::mem_u8(rdram, from + 2);
}

void morva_intro_skip_mark(uint8_t* rdram) {
    if (!fixes_settings().skip_intro) return;
    // The flag is cleared before the read-ahead is requested; with the setting off neither
    // happens.
    recomp::mem_u8(rdram, game::mem::intro_screen) = 0;
    request_intro_read_ahead();
}

}  // namespace morva
