// The HD text's smaller steps: large pictures drawn in stable strips, the HD letter widths of
// font sheets 28 and 29, and the redrawn art's fixes to a few of the game's picture draws.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory/prelude.h"
#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "hd_text/hd_text.h"
#include "widgets/hooks.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "memory/records/events.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

bool in_game(uint32_t address, uint32_t length) { return game::mem::valid_game_pointer(address) && length <= game::mem::game_end - address; }
// Takes a 64-bit length so that a caller's width times height can't wrap before the comparison.
// The lower bound is the boot entry.
bool byte_range(uint32_t address, uint64_t length) {
    return address >= game::fn::GameBootEntry && address < game::mem::game_end && length <= game::mem::game_end - address;
}
// A service that isn't set counts as the given default, which differs from switch to switch.
bool switch_on(bool (*f)(), bool none) { return f ? f() : none; }

float stack_float(uint8_t* rdram, recomp_context* ctx, int i) { return game::abi::arg_float_word(game::abi::arg(rdram, ctx, i)); }
// The first four arguments travel in registers; argument i from 4 on lies at sp + 0x10 + 4 * (i -
// 4), so argument 8 is at sp + 0x20. A smaller i is not valid here.
uint32_t stack_address(recomp_context* ctx, int i) { return static_cast<uint32_t>(ctx->gpr[reg::sp]) + 0x10u + 4u * (i - 4); }

// ---- Strips ----
PendingStripDraw g_strip;
// The x last logged for the title card, so that a line is printed only when it moves. The start
// value of -1 lets the first draw through.
float g_title_logged = -1.0f;

// ---- Letter widths ----
struct WidthPair {
    uint8_t glyph, width;
};
// Pairs of glyph and width. Glyphs left out, such as 11, keep the game's own width.
constexpr WidthPair kWidths[76] = {
    {0, 8},  {1, 3},  {2, 6},  {3, 5},  {4, 6},  {5, 5},  {6, 6},  {7, 5},  {8, 6},  {9, 7},  {10, 3}, {12, 4}, {13, 4},
    {14, 3}, {15, 3}, {16, 3}, {17, 6}, {18, 5}, {19, 5}, {20, 6}, {21, 4}, {22, 4}, {23, 6}, {24, 6}, {25, 3}, {26, 3},
    {27, 6}, {28, 4}, {29, 8}, {30, 6}, {31, 6}, {32, 5}, {33, 6}, {34, 5}, {35, 4}, {36, 5}, {37, 6}, {38, 6}, {39, 8},
    {40, 6}, {41, 6}, {42, 5}, {46, 3}, {47, 3}, {48, 3}, {49, 4}, {50, 7}, {51, 7}, {56, 5}, {59, 2}, {63, 7}, {64, 6},
    {65, 7}, {66, 7}, {67, 5}, {68, 5}, {69, 7}, {70, 7}, {71, 3}, {72, 3}, {73, 7}, {74, 5}, {75, 10}, {76, 7}, {77, 8},
    {78, 5}, {79, 8}, {80, 6}, {81, 5}, {82, 6}, {83, 7}, {84, 7}, {85, 10}, {86, 7}, {87, 7}, {88, 7}};
constexpr uint32_t kTableBytes = 2u * 89u;  // glyphs 0..88
// One table that was changed, with the widths it had before. The entries in saved run in step with
// kWidths, not with glyph numbers: saved[11] belongs to glyph 12.
struct WidthRecord {
    uint32_t address;
    uint16_t saved[76];
};
std::vector<WidthRecord> g_records;
// -1 until the packs were looked at, then 0 or 1 until reset_hd_letter_widths.
int g_usable = -1;

// The record's table is still the width table of sheet 28 or 29 of the game's font: a font
// reload frees the old tables, and a write through a stale record would land in freed memory.
bool record_live(uint8_t* rdram, uint32_t address) {
    const uint32_t font = mem_u32(rdram, game::mem::game_font_pointer);
    if (!in_game(font, 0x0C)) return false;
    const uint32_t table = mem_u32(rdram, font + game::mem::font::table), count = mem_u8(rdram, font + game::mem::font::count);
    if (!in_game(table, game::mem::font_sheet::size * count)) return false;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entry = table + game::mem::font_sheet::size * i, id = mem_u32(rdram, entry + game::mem::font_sheet::id);
        // Both the sheet's id and its width address have to match, since a reused address may by
        // now belong to something else.
        if ((id == 28 || id == 29) && mem_u32(rdram, entry + game::mem::font_sheet::widths) == address) return in_game(address, kTableBytes);
    }
    return false;
}

// ---- Art fixes ----
ArtFixHashes g_art_hashes;

// The combat record's current combatant is one whose turn marker glows.
bool combatant_test(uint8_t* rdram) {
    const uint32_t record = mem_u32(rdram, game::mem::combat_record);
    if (!in_game(record, game::mem::combat_state::current + 4)) return false;
    const uint32_t combatant = mem_u32(rdram, record + game::mem::combat_state::current);
    if (!in_game(combatant, game::mem::combatant::ai + 4)) return false;
    const uint32_t character = mem_u32(rdram, combatant + game::mem::combatant::character);
    if (!in_game(character, 4)) return false;
    const uint32_t table = mem_u32(rdram, game::mem::hud_entries), count = mem_u8(rdram, game::mem::hud_roster_size);
    if (game::mem::valid_game_pointer(table) && count != 0 && in_game(table, game::mem::combat_hud_entry::size * count)) {
        const int16_t id = static_cast<int16_t>(mem_u16(rdram, character + game::mem::character::id));
        // The first roster entry with the character's id decides, by its party field being zero.
        // The combatant's own ai field is asked only when there is no such entry.
        for (uint32_t i = 0; i < count; i++)
            if (static_cast<int16_t>(mem_u16(rdram, table + game::mem::combat_hud_entry::size * i + game::mem::combat_hud_entry::id)) == id)
                return mem_u32(rdram, table + game::mem::combat_hud_entry::size * i + game::mem::combat_hud_entry::party) == 0;
    }
    return mem_u32(rdram, combatant + game::mem::combatant::ai) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Large-picture strips

PendingStripDraw& pending_strip_draw() { return g_strip; }
void reset_picture_strips() {
    g_strip = {};
    g_title_logged = -1.0f;
}

// The rows of a picture of width W that fit in one texture load. A row's bytes are rounded to
// whole 8-byte words: format 2 at width 188 takes 376, and 4096 / 376 gives 10 rows. Formats 4 and
// 7 have half the budget. An unknown format or an empty row gives 0.
uint32_t strip_rows(uint32_t format, uint32_t W) {
    auto down8 = [](uint32_t v) { return v & ~7u; };
    uint32_t row = 0, budget = 4096;
    switch (format) {
        case 1: row = down8(4 * W + 4); break;
        case 2: case 3: row = down8(2 * W + 6); break;
        case 4: row = down8(W + 7), budget = 2048; break;
        case 5: case 6: row = down8(W + 7); break;
        case 7: row = down8((W + 15) / 2), budget = 2048; break;
        case 8: case 9: row = down8((W + 15) / 2); break;
        default: return 0;
    }
    return row == 0 ? 0 : budget / row;
}

// Rewrites the draw's arguments so that strips begin at the same picture rows whichever part is
// asked for. The draw then covers more than was asked, and the clip handed over at the end cuts it
// back. On each early return the arguments stay untouched and nothing is pending.
void align_picture_strips(uint8_t* rdram, recomp_context* ctx) {
    g_strip.pending = false;
    const uint32_t image = game::abi::a1(ctx);
    if (!in_game(image, game::mem::image_item::size)) return;
    const uint32_t format = mem_u16(rdram, image + game::mem::image_item::format), W = mem_u16(rdram, image + game::mem::image_item::width), H = mem_u16(rdram, image + game::mem::image_item::height);
    if (W == 0 || H == 0 || format < 1 || format > 9 || (W == 36 && H == 414)) return;
    const uint64_t budget = (format == 4 || format == 7) ? 2048 : 4096;
    // A picture that fits in one load isn't cut into strips, so there is nothing to align.
    if (uint64_t{W} * H * image_format_bits(format) / 8 <= budget) return;
    const uint32_t R = strip_rows(format, W);
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    // Arguments 4 to 13, ten words, must be readable, since some of them are read and written
    // below.
    if (!in_game(sp + 0x10, 0x28)) return;
    auto word = [&](int i) { return game::abi::arg(rdram, ctx, i); };
    const uint32_t x0 = word(4) & 0xFFFF, y0 = word(5) & 0xFFFF, x1 = word(6) & 0xFFFF, y1 = word(7) & 0xFFFF;
    // The part must be non-empty and inside the picture. At least two rows a strip are needed, as
    // the remainder below divides by R - 1.
    if (!(x0 < x1 && y0 < y1 && x1 <= W && y1 <= H && R >= 2)) return;
    const float x = game::abi::arg_float_word(word(2)), y = game::abi::arg_float_word(word(3));
    const float sx = stack_float(rdram, ctx, 8), sy = stack_float(rdram, ctx, 9);
    const float fx = recomp::load_f32(rdram, game::mem::gfx_image_scale_x), fy = recomp::load_f32(rdram, game::mem::gfx_image_scale_y);
    const bool title = W == 188 && H == 174 && format == 2;
    const float xp = title ? x + 12.0f : x;
    if (title && std::getenv("MORVA_BOX_LOG") != nullptr && xp != g_title_logged) {
        std::fprintf(stdout, "Title card: x %g (xoff %u, scale %g) to %g of 320, y %g (moved 12 right)\n", xp, x0, sx,
                     xp + static_cast<float>(x1 - x0) * sx, y);
        g_title_logged = xp;
    }
    // How far the asked top row lies past the last strip start. With R 10 and y0 25 this is 7, so
    // the draw starts at row 18, a multiple of 9.
    const uint32_t L = y0 % (R - 1);
    // The draw now starts at column 0, so its x moves left by the skipped columns: x 100 with x0 8
    // and scale 1 becomes 92, and column 8 still lands at 100. The y moves up by L rows in the
    // same way.
    recomp::set_gpr32(ctx, reg::a2, game::abi::float_bits(xp - static_cast<float>(x0) * sx));
    recomp::set_gpr32(ctx, reg::a3, game::abi::float_bits(y - static_cast<float>(L) * sy));
    const uint32_t rect[4] = {0, y0 - L, W, H};
    for (int i = 0; i < 4; i++) {
        uint32_t& w = mem_u32(rdram, stack_address(ctx, 4 + i));
        // Only the low half of each word is the argument; the upper half is kept as it was.
        w = (w & 0xFFFF0000u) | rect[i];
    }
    PendingStripDraw& p = g_strip;
    p.cursor = word(0);
    p.stack = sp;
    p.x0 = static_cast<uint16_t>(x0), p.y0 = static_cast<uint16_t>(y0), p.x1 = static_cast<uint16_t>(x1), p.y1 = static_cast<uint16_t>(y1);
    // The clip is the rectangle first asked for, in quarter pixels of the scaled screen. It uses
    // the original x0 and y0, not the widened rectangle.
    p.clip_left = static_cast<int32_t>(fx * xp * 4);
    p.clip_top = static_cast<int32_t>(fy * y * 4);
    p.clip_right = p.clip_left + static_cast<int32_t>(sx * static_cast<float>(x1 - x0) * fx * 4);
    p.clip_bottom = static_cast<int32_t>(static_cast<float>(y1 - y0) * sy * fy * 4 + fy * y * 4);
    p.title_card = title;
    // The place on the screen where the picture's own top left pixel would fall, from which later
    // steps can map any row or column.
    p.origin_x = fx * (xp - static_cast<float>(x0) * sx);
    p.origin_y = (y - static_cast<float>(y0) * sy) * fy;
    p.scale_x = fx * sx;
    p.scale_y = fy * sy;
    p.pending = true;
    // The after-draw clip of the drawing fixes cuts the draw back to the rectangle asked for.
    TileClip clip;
    clip.start = p.cursor;
    clip.sp = sp;
    clip.saved[0] = p.x0, clip.saved[1] = p.y0, clip.saved[2] = p.x1, clip.saved[3] = p.y1;
    clip.left = p.clip_left, clip.top = p.clip_top, clip.right = p.clip_right, clip.bottom = p.clip_bottom;
    clip.title_card = title;
    clip.origin_x = p.origin_x, clip.origin_y = p.origin_y, clip.scale_x = p.scale_x, clip.scale_y = p.scale_y;
    set_tile_clip(clip);
}

// ---------------------------------------------------------------------------------------------
// HD letter widths

bool hd_letter_widths_usable() {
    if (g_usable >= 0) return g_usable == 1;
    // Set before the checks, so each early return below is the lasting answer until a reset, and
    // the message about a wrong pack is printed once.
    g_usable = 0;
    const HdTextServices& s = hd_text_services();
    if (s.settings.texture_packs == nullptr || s.packs.pack_folder == nullptr || s.packs.read_pack_file == nullptr) return false;
    const std::vector<std::string> packs = s.settings.texture_packs();
    // Goes from the last listed pack to the first. The first of the two names that has a folder
    // decides alone; when its tag is wrong, an earlier pack isn't asked.
    for (auto it = packs.rbegin(); it != packs.rend(); ++it) {
        if (*it != "hd-ui" && *it != "velmaran-text") continue;
        const std::filesystem::path folder = s.packs.pack_folder(*it);
        if (folder.empty()) continue;
        std::vector<uint8_t> bytes;
        std::string text;
        if (s.packs.read_pack_file(*it, "morva-text-widths.txt", bytes)) {
            const bool bom = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
            // Whitespace is dropped, so line ends and trailing blanks don't spoil the comparison
            // with the tag.
            for (std::size_t i = bom ? 3 : 0; i < bytes.size(); i++)
                if (!std::isspace(bytes[i])) text.push_back(static_cast<char>(bytes[i]));
            // A byte-order mark is not the tag: the text is refused as it stands.
            if (bom) text = "\xEF\xBB\xBF" + text;
        }
        if (text == hd_letter_widths_tag) {
            g_usable = 1;
            return true;
        }
        std::fprintf(stderr,
                     "HD text: %s was drawn for other letter widths (%s): the game keeps its own. velmaran-text from this "
                     "release (or a newer hd-ui pack) gives the HD text its spacing.\n",
                     folder.string().c_str(), text.empty() ? "an older pack" : text.c_str());
        return false;
    }
    return false;
}

void apply_hd_letter_widths(uint8_t* rdram) {
    const bool usable = hd_letter_widths_usable();
    const bool on = usable && switch_on(hd_text_services().settings.textures_on, true);
    // Stale records must go before the loop below, which writes through each address that is left.
    std::erase_if(g_records, [&](const WidthRecord& r) { return !record_live(rdram, r.address); });
    // Writes either the HD widths or the saved ones, so turning the textures off brings the game's
    // spacing back without a font reload.
    for (const WidthRecord& r : g_records)
        for (std::size_t i = 0; i < 76; i++) mem_u16(rdram, r.address + 2u * kWidths[i].glyph) = on ? kWidths[i].width : r.saved[i];
}

void hd_text_font_sheet_added(uint8_t* rdram, uint32_t sheet_id, uint64_t sheet) {
    if (sheet_id != 28 && sheet_id != 29) return;
    if (!hd_letter_widths_usable()) return;
    const uint32_t entry = static_cast<uint32_t>(sheet);
    if (!in_game(entry, game::mem::font_sheet::size)) return;
    const uint32_t address = mem_u32(rdram, entry + game::mem::font_sheet::widths);
    if (!in_game(address, kTableBytes)) return;
    // A table at a reused address replaces the stale record that named it.
    std::erase_if(g_records, [&](const WidthRecord& r) { return r.address == address; });
    WidthRecord r{address, {}};
    // The game's widths must be saved before apply_hd_letter_widths overwrites them. That call
    // also runs record_live on the new record and drops it if the game's font doesn't list the
    // sheet.
    for (std::size_t i = 0; i < 76; i++) r.saved[i] = mem_u16(rdram, address + 2u * kWidths[i].glyph);
    g_records.push_back(r);
    apply_hd_letter_widths(rdram);
}

std::size_t sheet_width_records_count() { return g_records.size(); }
// Only forgets the records: widths already written into the tables stay there, and the packs are
// looked at again on the next question.
void reset_hd_letter_widths() {
    g_records.clear();
    g_usable = -1;
}

// ---------------------------------------------------------------------------------------------
// Redrawn-art draw fixes

ArtFixHashes& art_fix_hashes() { return g_art_hashes; }

void fix_redrawn_art_draw(uint8_t* rdram, recomp_context* ctx) {
    const HdTextServices& s = hd_text_services();
    // The two settings count as on when not set, but the art itself must be reported as available.
    if (!switch_on(s.settings.textures_on, true) || !switch_on(s.settings.redrawn_art_on, true) || !switch_on(s.packs.redrawn_art_available, false)) return;
    const uint32_t image = game::abi::a1(ctx);
    if (!in_game(image, game::mem::image_item::size)) return;
    const uint32_t pixels = mem_u32(rdram, image + game::mem::image_item::texels);
    if (!game::mem::valid_game_pointer(pixels)) return;
    const uint32_t format = mem_u16(rdram, image + game::mem::image_item::format), W = mem_u16(rdram, image + game::mem::image_item::width), H = mem_u16(rdram, image + game::mem::image_item::height);
    // Size and format are compared first because this runs for picture draws in general and the
    // hash below reads each pixel. These formats take one byte a pixel, so W * H is the length.
    const bool candidate = (format == 5 && ((W == 60 && H == 60) || (W == 52 && H == 52) || (W == 16 && H == 16))) ||
                           (format == 4 && W == 28 && H == 26);
    if (!candidate || !byte_range(pixels, uint64_t{W} * H)) return;
    const uint64_t hash = game_bytes_hash(rdram, pixels, W * H);
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    if (!in_game(sp + 0x10, 0x28)) return;
    // Gives a reference into the game's stack, so assigning to it changes the argument the draw
    // will read.
    auto tint = [&](int i) -> uint32_t& { return mem_u32(rdram, stack_address(ctx, i)); };  // 10..13: r, g, b, A
    auto set_low = [&](int i, uint32_t v) { tint(i) = (tint(i) & ~0xFFu) | (v & 0xFF); };
    const uint32_t A = tint(13) & 0xFF;
    const float x = game::abi::arg_float_word(game::abi::arg(rdram, ctx, 2));
    const float y = game::abi::arg_float_word(game::abi::arg(rdram, ctx, 3));
    if (format == 5 && W == 60 && hash == g_art_hashes.glow60) {
        // The factor is 209728 / 65536, about 3.2: alpha 50 becomes 160, and from 80 on it is
        // capped at 255.
        set_low(13, std::min<uint32_t>(255, (A * 209728u) >> 16));
    } else if (format == 5 && W == 52 && hash == g_art_hashes.ring52) {
        bool slot = false;
        for (float at : {84.0f, 122.0f, 160.0f, 198.0f}) slot = slot || std::fabs(x - at) <= 0.5f;
        // At one of the four slot positions the ring keeps its alpha; elsewhere it is doubled, so
        // 100 becomes 200 and 128 or more gives 255.
        set_low(13, std::min<uint32_t>(255, slot ? A : 2 * A));
        const float shift = std::round(hud_edge_shift());
        // Only the ring at this one place, moved along with the HUD's edge, and only for a fitting
        // combatant, is swapped for the copy.
        if (game::mem::valid_game_pointer(mem_u32(rdram, game::mem::combat_record)) && std::fabs(x - 20.0f - shift) < 1.5f && std::fabs(y - 174.0f) < 1.5f &&
            combatant_test(rdram) && byte_range(pixels, 2704)) {
            // The record and the pixels, 52 * 52 = 2704 bytes, are copied aside so that the game's
            // own picture stays unchanged for its other draws.
            for (uint32_t i = 0; i < 32; i++) mem_u8(rdram, game::mem::art_copy_item + i) = mem_u8(rdram, image + i);
            for (uint32_t i = 0; i < 2704; i++) mem_u8(rdram, game::mem::art_copy_pixels + i) = mem_u8(rdram, pixels + i);
            // One bit of the copy's pixel at column 26, row 26 (52 a row) makes it another texture.
            mem_u8(rdram, game::mem::art_copy_pixels + 52u * 26 + 26) ^= 1u;
            // The copied record still points at the old pixels and has to be turned to the new
            // ones before the draw is handed the copy.
            mem_u32(rdram, game::mem::art_copy_item + game::mem::image_item::texels) = game::mem::art_copy_pixels;
            recomp::set_gpr32(ctx, reg::a1, game::mem::art_copy_item);
        }
    } else if (format == 5 && W == 16 &&
               std::find(std::begin(g_art_hashes.icons16), std::end(g_art_hashes.icons16), hash) != std::end(g_art_hashes.icons16)) {
        // Pulls the icon's centre, 8 in from its corner, towards (271, 199) by 0.88: x 200 has its
        // centre 63 to the left, which becomes 55.44, so x ends at 207.56. The icon's size isn't
        // changed here.
        recomp::set_gpr32(ctx, reg::a2, game::abi::float_bits((x + 8.0f - 271.0f) * 0.88f + 271.0f - 8.0f));
        recomp::set_gpr32(ctx, reg::a3, game::abi::float_bits((y + 8.0f - 199.0f) * 0.88f + 199.0f - 8.0f));
        const uint32_t m = std::max({tint(10) & 0xFF, tint(11) & 0xFF, tint(12) & 0xFF});
        // The brightest channel becomes a grey for all three, stretched so that 220 reaches full:
        // 110 gives 127, and anything above 220 is capped.
        const uint32_t g = std::min<uint32_t>(255, m * 255 / 220);
        for (int i = 10; i <= 12; i++) set_low(i, g);
    } else if (format == 4 && hash == g_art_hashes.hidden28) {
        // Zero alpha hides the picture while the draw itself still runs.
        set_low(13, 0);
    }
}

// ---------------------------------------------------------------------------------------------

void install_hd_text_steps() {
    PageDrawSteps& steps = page_draw_steps();
    steps.fix_redrawn_art_draw = fix_redrawn_art_draw;
    steps.prepare_page_canvas = prepare_page_canvas;
    steps.align_picture_strips = align_picture_strips;
    game::hooks::set(game::hooks::widgets::hd_text_font_sheet_added, hd_text_font_sheet_added);
    front_end::set_font_width_refresh(apply_hd_letter_widths);
}

}  // namespace morva
