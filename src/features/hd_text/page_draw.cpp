// morva_page_draw: the edition's look at every picture the game draws, before it draws it.
#include <array>
#include <cstring>
#include <vector>

#include "memory/prelude.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "hd_text/hd_text.h"
#include "maps/hooks.h"
#include "draw_kit/draw_kit.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

PageSightings g_sightings;
PageDrawSteps g_steps;
PageHashes g_hashes;

const char* const kButtonNames[11] = {"A", "B", "CR", "CL", "CU", "CD", "START", "DPAD", "Z", "L", "R"};

// A game pointer whose `length` bytes all lie inside game memory.
bool game_range(uint32_t address, uint32_t length) {
    return game::mem::valid_game_pointer(address) && length <= game::mem::game_end - address;
}

// What the hook reads of DrawImageRegion's arguments.
struct Draw {
    uint32_t cursor, image;
    float x, y;
    uint32_t x0, y0, x1, y1;
    float sx, sy;
    uint8_t alpha;
};
Draw read_draw(uint8_t* rdram, recomp_context* ctx) {
    auto word = [&](int i) { return game::abi::arg(rdram, ctx, i); };
    Draw d;
    d.cursor = word(0);
    d.image = word(1);
    d.x = game::abi::arg_float_word(word(2));
    d.y = game::abi::arg_float_word(word(3));
    d.x0 = word(4) & 0xFFFF;
    d.y0 = word(5) & 0xFFFF;
    d.x1 = word(6) & 0xFFFF;
    d.y1 = word(7) & 0xFFFF;
    d.sx = game::abi::arg_float_word(word(8));
    d.sy = game::abi::arg_float_word(word(9));
    d.alpha = static_cast<uint8_t>(word(13));
    return d;
}

// `rows` runs of `run` bytes, `stride` apart, hashed as one sequence. The game draws the same
// pages and panels frame after frame: the last hashes are kept with a copy of the memory they
// cover, and a run whose memory still matches its copy takes the kept hash (a byte compare
// costs a small part of the hash's byte-by-byte chain).
struct KeptHash {
    uint32_t address = 0, run = 0, rows = 0, stride = 0;
    std::vector<uint8_t> bytes;  // the host bytes of each run's aligned words
    uint64_t hash = 0;
};
std::array<KeptHash, 16> g_kept;
std::size_t g_kept_next = 0;

// Whether n bytes (a multiple of 4) are equal. A kept row is a few dozen bytes, for which a
// call to memcmp costs more than the compare itself: short rows are compared 8 bytes at a time.
bool same_bytes(const uint8_t* a, const uint8_t* b, std::size_t n) {
    if (n > 64) return std::memcmp(a, b, n) == 0;
    uint64_t diff = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        diff |= x ^ y;
    }
    for (; i < n; i += 4) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        diff |= x ^ y;
    }
    return diff == 0;
}

uint64_t patch_hash(uint8_t* rdram, uint32_t address, uint32_t run, uint32_t rows, uint32_t stride) {
    const uint32_t lead = address & 3u, span = (lead + run + 3u) & ~3u;
    auto matches = [&](const KeptHash& k) {
        if (k.address != address || k.run != run || k.rows != rows || k.stride != stride) return false;
        for (uint32_t r = 0; r < rows; r++)
            if (!same_bytes(k.bytes.data() + std::size_t{r} * span, rdram + recomp::rdram_offset(address - lead + r * stride), span))
                return false;
        return true;
    };
    for (const KeptHash& k : g_kept)
        if (matches(k)) return k.hash;
    uint64_t h = fnv_offset_basis;
    for (uint32_t r = 0; r < rows; r++) h = game_bytes_hash(rdram, address + r * stride, run, h);
    KeptHash& k = g_kept[g_kept_next];
    g_kept_next = (g_kept_next + 1) % g_kept.size();
    k.address = address, k.run = run, k.rows = rows, k.stride = stride, k.hash = h;
    k.bytes.resize(std::size_t{rows} * span);
    for (uint32_t r = 0; r < rows; r++)
        std::memcpy(k.bytes.data() + std::size_t{r} * span, rdram + recomp::rdram_offset(address - lead + r * stride), span);
    return h;
}

void push_prompt(const PromptSighting& p) {
    if (p.alpha != 0 && g_sightings.prompt_sightings.size() < prompt_sightings_most) g_sightings.prompt_sightings.push_back(p);
}

}  // namespace

uint64_t game_bytes_hash(uint8_t* rdram, uint32_t address, uint32_t length, uint64_t basis) {
    uint64_t h = basis;
    for (uint32_t i = 0; i < length; i++) h = (h ^ mem_u8(rdram, address + i)) * 0x100000001b3ull;
    return h;
}

uint32_t image_format_bits(uint32_t format) {
    static constexpr uint32_t kBits[10] = {0, 32, 16, 16, 8, 8, 8, 4, 4, 4};
    return format >= 1 && format <= 9 ? kBits[format] : 0;
}

PageSightings& page_sightings() { return g_sightings; }
PageDrawSteps& page_draw_steps() { return g_steps; }
PageHashes& page_hashes() { return g_hashes; }

void reset_page_draw() {
    g_sightings = {};
    g_steps = {};
    g_hashes = {};
    g_kept = {};
    g_kept_next = 0;
}

namespace {
// floor(x / d) for 16-bit x and d through one multiply: with m = ceil(2^32 / d), m * d is
// 2^32 + e with e < d, and x * m / 2^32 overshoots x / d by less than x / 2^32 < 1 / d, which
// the fraction of x / d leaves room for. A font sheet's cell sizes seldom change: the
// multiplier is kept with its divisor, and every letter the game draws costs no division.
class SmallDivisor {
public:
    void set(uint32_t d) {
        if (d == divisor_) return;
        divisor_ = d;
        multiplier_ = ((uint64_t{1} << 32) + d - 1) / d;
    }
    uint32_t quotient(uint32_t x) const { return static_cast<uint32_t>((x * multiplier_) >> 32); }

private:
    uint32_t divisor_ = 0;
    uint64_t multiplier_ = 0;
};
SmallDivisor g_cell_width, g_cell_height;

// A draw of the font sheet (36 x 414) while the keyboard is in use: a button glyph's cell is
// drawn as its key's label instead. Most draws of the sheet are letters: their cell is known
// from the four region words, and the input mode and the rest of the arguments are asked only
// for a glyph.
[[gnu::always_inline]] inline bool draw_sheet_glyph_as_key(uint8_t* rdram, recomp_context* ctx, uint32_t image, uint32_t font) {
    const uint32_t table = mem_u32(rdram, font + game::mem::font::table);
    const uint32_t count = mem_u8(rdram, font + game::mem::font::count);
    if (!game::mem::valid_game_pointer(table) || count < 1) return false;
    for (uint32_t i = 0; i < 3 && i < count; i++) {
        const uint32_t entry = table + game::mem::font_sheet::size * i;
        if (!game_range(entry, game::mem::font_sheet::size)) return false;
        // The drawn picture is a 36 x 414 sheet inside game memory: an entry naming it is one too.
        if (mem_u32(rdram, entry + game::mem::font_sheet::image) != image) continue;
        const uint32_t x0 = game::abi::arg(rdram, ctx, 4) & 0xFFFF, y0 = game::abi::arg(rdram, ctx, 5) & 0xFFFF,
                       x1 = game::abi::arg(rdram, ctx, 6) & 0xFFFF, y1 = game::abi::arg(rdram, ctx, 7) & 0xFFFF;
        const uint32_t cw = mem_u16(rdram, entry + game::mem::font_sheet::cell_width), ch = mem_u16(rdram, entry + game::mem::font_sheet::cell_height),
                       n = mem_u8(rdram, entry + game::mem::font_sheet::rows);
        if (cw == 0 || ch == 0 || n == 0) return false;
        g_cell_width.set(cw);
        g_cell_height.set(ch);
        const uint32_t column = g_cell_width.quotient(x0), row = g_cell_height.quotient(y0);
        if (x0 != column * cw || y0 != row * ch || x1 < x0 || x1 - x0 + 4 < cw || y1 < y0 || y1 - y0 != ch)
            return false;
        const uint32_t cell = column * n + row;
        if (cell < 92 || cell > 102) return false;
        // Asked only for a glyph's cell: the answer changes nothing above.
        const HdTextServices& shell = hd_text_services();
        if (!shell.input.keyboard_mode || !shell.input.keyboard_mode()) return false;
        const auto label = overlay_pieces().draw_key_label;
        const uint32_t widths = mem_u32(rdram, entry + game::mem::font_sheet::widths);
        if (!game_range(widths, (cell + 1) * 2) || !label) return false;
        const Draw d = read_draw(rdram, ctx);
        const float fx = recomp::load_f32(rdram, game::mem::gfx_image_scale_x), fy = recomp::load_f32(rdram, game::mem::gfx_image_scale_y);
        const float slot_w = static_cast<float>(mem_u16(rdram, widths + 2 * cell));
        const uint32_t end = label(rdram, d.cursor, kButtonNames[cell - 92], d.x * fx, d.y * fy, d.sx * fx, d.sy * fy, slot_w,
                                   9.0f, false, true);
        game::abi::ret(ctx, end);
        return true;
    }
    return false;
}
}  // namespace

namespace {
// The look of draw_button_glyph_as_key, inlined into the hook: it runs for every draw.
[[gnu::always_inline]] inline bool glyph_as_key(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t image = game::abi::a1(ctx);
    const uint32_t font = mem_u32(rdram, game::mem::game_font_pointer);
    if (image == 0 || !game_range(font, 0x0C) || !game_range(image, game::mem::image_item::size)) return false;
    // The sheet is the drawn picture itself: any other size ends the look here.
    if (mem_u16(rdram, image + game::mem::image_item::width) != 36 || mem_u16(rdram, image + game::mem::image_item::height) != 414) return false;
    return draw_sheet_glyph_as_key(rdram, ctx, image, font);
}
}  // namespace

bool draw_button_glyph_as_key(uint8_t* rdram, recomp_context* ctx) { return glyph_as_key(rdram, ctx); }

void note_list_panel(uint8_t* rdram, recomp_context* ctx, uint32_t image) {
    const Draw d = read_draw(rdram, ctx);
    const uint32_t pixels = mem_u32(rdram, image + game::mem::image_item::texels);
    const bool covers = d.x0 <= 242 && d.x1 >= 275 && d.y0 <= 211 && d.y1 >= 218;
    if (covers) {
        if (patch_hash(rdram, pixels + 211 * 320 + 242, 33, 7, 320) == g_hashes.list_patch) {
            g_sightings.list_page_pixels = pixels;
        } else {
            if (g_sightings.list_page_pixels == pixels) g_sightings.list_page_pixels = 0;
            return;
        }
    } else if (g_sightings.list_page_pixels == 0 || g_sightings.list_page_pixels != pixels) {
        return;
    }
    const float fx = recomp::load_f32(rdram, game::mem::gfx_image_scale_x), fy = recomp::load_f32(rdram, game::mem::gfx_image_scale_y);
    PanelSighting& p = g_sightings.list_panel;
    p.seen = 1;
    p.origin_x = (d.x - static_cast<float>(d.x0) * d.sx) * fx;
    p.origin_y = (d.y - static_cast<float>(d.y0) * d.sy) * fy;
    p.scale_x = d.sx * fx;
    p.scale_y = d.sy * fy;
    p.alpha = d.alpha;
}

namespace {
// A draw of one of the known pictures (a prompt marker, a shop or trade panel, a page).
[[gnu::noinline]] void note_known_picture(uint8_t* rdram, recomp_context* ctx, uint32_t format, uint32_t w, uint32_t h,
                                          bool marker) {
    const Draw d = read_draw(rdram, ctx);
    const uint32_t bits = image_format_bits(format);
    const uint32_t pixels = mem_u32(rdram, d.image + game::mem::image_item::texels);
    if (bits == 0 || !game_range(pixels, w * h * bits / 8)) return;
    const float fx = recomp::load_f32(rdram, game::mem::gfx_image_scale_x), fy = recomp::load_f32(rdram, game::mem::gfx_image_scale_y);

    if (marker) {
        const uint64_t hash = patch_hash(rdram, pixels, w * 8, 1, 0);
        PromptSighting p;
        if (hash == g_hashes.marker_left) p.left = true;
        else if (hash == g_hashes.marker_right) p.right = true;
        else if (hash == g_hashes.marker_both) p.left = p.right = true;
        else return;
        p.x = d.x * fx;
        p.y = d.y * fy;
        p.w = static_cast<float>(static_cast<int32_t>(d.x1 - d.x0)) * d.sx * fx;
        p.h = static_cast<float>(static_cast<int32_t>(d.y1 - d.y0)) * d.sy * fy;
        p.scale = d.sx * fx;
        p.alpha = d.alpha;
        if (d.y >= 180.0f) push_prompt(p);
        return;
    }
    if (format != 4) return;
    if (w == 33 && h == 17 && patch_hash(rdram, pixels, 561, 1, 0) == g_hashes.shop_panel) {
        PanelSighting& p = g_sightings.trade_panel;
        p.seen = 1;
        p.kind = 1;
        p.scale_x = d.sx * fx;
        p.scale_y = d.sy * fy;
        p.origin_x = d.x * fx - 25.5f * p.scale_x;
        p.origin_y = d.y * fy;
        p.alpha = d.alpha;
        return;
    }
    if (w == 84 && h == 17 && patch_hash(rdram, pixels, 1428, 1, 0) == g_hashes.trade_panel) {
        g_sightings.trade_panel = {1, 0, d.sx * fx, d.sy * fy, d.x * fx, d.y * fy, d.alpha};
        return;
    }
    if (w != 320 || h != 240) return;
    const PanelSighting page{1, 0, d.sx * fx, d.sy * fy, (d.x - static_cast<float>(d.x0) * d.sx) * fx,
                             (d.y - static_cast<float>(d.y0) * d.sy) * fy, d.alpha};
    if (patch_hash(rdram, pixels + 196 * 320 + 142, 36, 8, 320) == g_hashes.book_patch && d.x0 <= 142 && d.x1 >= 178 &&
        d.y0 <= 196 && d.y1 >= 204) {
        PromptSighting p;
        p.left = true;
        p.x = ((142.0f - static_cast<float>(d.x0)) * d.sx + d.x) * fx;
        p.y = ((196.0f - static_cast<float>(d.y0)) * d.sy + d.y) * fy;
        p.w = 36.0f * d.sx * fx;
        p.h = 8.0f * d.sy * fy;
        p.scale = d.sx * fx;
        p.alpha = d.alpha;
        push_prompt(p);
        g_sightings.book_panel = page;
    }
    note_list_panel(rdram, ctx, d.image);
    if (patch_hash(rdram, pixels + 32000, 1280, 1, 0) == g_hashes.scroll_rows) {
        g_sightings.scroll_screen_seen = true;
        if (!g_sightings.scroll_panel.seen) g_sightings.scroll_panel = page;
    }
}
}  // namespace

namespace {
// The first look of note_page_sightings, inlined into the hook: it runs for every draw.
[[gnu::always_inline]] inline void page_sightings_of(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t image = game::abi::a1(ctx);
    if (!game_range(image, game::mem::image_item::size)) return;
    const uint32_t format = mem_u16(rdram, image + game::mem::image_item::format), w = mem_u16(rdram, image + game::mem::image_item::width), h = mem_u16(rdram, image + game::mem::image_item::height);
    // Most draws are none of the known pictures: they end here, before the arguments are read.
    const bool marker = format == 5 && h == 8 && (w == 47 || w == 36);
    const bool known = marker || (format == 4 && (((w == 33 || w == 84) && h == 17) || (w == 320 && h == 240)));
    if (!known) return;
    note_known_picture(rdram, ctx, format, w, h, marker);
}
}  // namespace

void note_page_sightings(uint8_t* rdram, recomp_context* ctx) { page_sightings_of(rdram, ctx); }

namespace {
// The body of morva_page_draw, inlined into the hook that runs it for every draw.
[[gnu::always_inline]] inline int page_draw(uint8_t* rdram, recomp_context* ctx) {
    if (glyph_as_key(rdram, ctx)) return 1;
    if (g_steps.fix_redrawn_art_draw) g_steps.fix_redrawn_art_draw(rdram, ctx);
    page_sightings_of(rdram, ctx);
    const uint32_t image = game::abi::a1(ctx);
    if (image != 0) {
        if (g_steps.note_save_thumbnail) g_steps.note_save_thumbnail(rdram, image);
        if (g_steps.prepare_page_canvas) g_steps.prepare_page_canvas(rdram, image);
    }
    // The page log and the dumps are debug switches: one look says whether either is on.
    const bool logs = page_log_or_dumps_on();
    if (logs) log_page_draw(rdram, ctx);
    if (g_steps.align_picture_strips) g_steps.align_picture_strips(rdram, ctx);
    if (logs) dump_picture(rdram, ctx);
    return 0;
}
}  // namespace

int morva_page_draw(uint8_t* rdram, recomp_context* ctx) { return page_draw(rdram, ctx); }

namespace {
bool page_draw_hook(uint8_t* rdram, recomp_context* ctx, uint32_t* result) {
    if (page_draw(rdram, ctx) == 0) return false;
    *result = static_cast<uint32_t>(ctx->gpr[reg::v0]);
    return true;
}
}  // namespace

void install_page_draw_hook() {
    game::hooks::set(game::hooks::gfx::page_draw, page_draw_hook);
    game::hooks::set(game::hooks::maps::morva_map_pieces_tint, morva_map_pieces_tint);
}

}  // namespace morva
