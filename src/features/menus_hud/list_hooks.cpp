// The hooks the game's list and text widgets call first: the lists the native menu draws in
// their place are left undrawn, the character screen's panel count is mended, the mouse
// pointer moves a game list's highlight, texts in a redrawn pop-up box are drawn in the
// edition's style; and a portrait picture drawn in a list row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstring>
#include <unordered_map>

#include "fixes/fixes.h"
#include "hud/hooks.h"
#include "widgets/hooks.h"
#include "front_end/front_end.h"
#include "local.h"
#include "draw_kit/draw_kit.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace {

constexpr uint32_t highlight_colour = 0x4B3174, plain_colour = 0x40386A, recent_colour = 0x7B5560;

// The last colour word seen on a text widget and the frame it last changed in. The zero defaults
// make a first sight with any other colour count as a change.
struct TextBoxSeen {
    uint32_t colour = 0;
    int32_t frame = 0;
};
struct ListHooksState {
    // By list widget address, the serial of the pointer position that list last acted on.
    std::unordered_map<uint32_t, int> list_pointer_serials;
    std::map<uint32_t, TextBoxSeen> text_box_colour_changes;
    // Far enough back that the first frames don't pass the "less than 3 frames ago" test, as they
    // would with 0.
    int32_t label_highlight_frame = -1000;
    bool portrait_log_read = false, portrait_log = false;
};
ListHooksState g_list_hooks;

bool usable(uint32_t p) { return game::mem::valid_game_pointer(p); }
uint32_t rd(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }

// With no settings service connected the lists count as on.
bool tabbed_lists_on() {
    const auto& sh = menus_hud_services();
    return sh.settings.graphics_flag ? sh.settings.graphics_flag("tabbed_lists") : true;
}

// W is the list of panel `panel` (a usable panel whose word +0x80 is W).
bool list_of(uint8_t* rdram, uint32_t panel, uint32_t w) { return usable(panel) && rd(rdram, panel + mem::list_panel::list) == w; }

// The panel pointers lie side by side, four bytes each, from the items panel on; the caller says
// how many of them count for its screen.
bool list_of_any(uint8_t* rdram, uint32_t p, uint32_t w, int panels) {
    for (int i = 0; i < panels; i++)
        if (list_of(rdram, rd(rdram, p + mem::character_screen::items + 4u * static_cast<uint32_t>(i)), w)) return true;
    return false;
}

// Follows three pointers from the main window to the training page. A link that isn't usable turns
// t to 0, and 0 is the answer for "no such page".
uint32_t trainer_record(uint8_t* rdram) {
    uint32_t t = rd(rdram, game::mem::smode_main_window);
    for (uint32_t off : {mem::widget::class_data, mem::paged_menu::party_page, mem::party_page::training}) t = usable(t) ? rd(rdram, t + off) : 0;
    return usable(t) ? t : 0;
}

// The answer of a hook that has dealt with the draw itself: the game gets this cursor in v0 as the
// result. Hooks here return 0 instead to leave the drawing to the game.
uint32_t done(recomp_context* ctx, uint32_t cursor) {
    recomp::set_gpr32(ctx, reg::v0, cursor);
    return 1;
}

}  // namespace

// DrawImageRegion with its fourteen argument words: the registers kept, ten words on a frame
// of its own below the caller's.
uint32_t game_draw_image_region(uint8_t* rdram, recomp_context* ctx, const uint32_t (&words)[14]) {
    const GameFunction f = recomp::find_function(game::fn::DrawImageRegion);
    if (f == nullptr) return words[0];
    // The whole register set is put back after the call, stack pointer included, so this can run
    // in the middle of a game function without disturbing it.
    const recomp_context saved = *ctx;
    // 16 bytes for the four register arguments, as the MIPS calling convention wants, and ten
    // words from 0x10 to 0x37 make 56 bytes; 64 leaves the stack aligned.
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]) - 64u;
    recomp::set_gpr32(ctx, reg::sp, sp);
    for (int i = 0; i < 4; i++) recomp::set_gpr32(ctx, reg::a0 + i, words[i]);
    for (uint32_t i = 4; i < 14; i++) recomp::mem_u32(rdram, sp + 0x10u + 4u * (i - 4)) = words[i];
    f(rdram, ctx);
    // The new cursor has to be read before the registers are restored, which would overwrite it.
    const uint32_t v0 = static_cast<uint32_t>(ctx->gpr[reg::v0]);
    *ctx = saved;
    return v0;
}

// Forgets the serials, colours and highlight frame, and lets the log setting be read again.
void reset_list_hooks() { g_list_hooks = {}; }

void install_list_hooks() {
    game::hooks::set(game::hooks::widgets::morva_list_entry_in_tab, game::morva_list_entry_in_tab);
    game::hooks::set(game::hooks::widgets::morva_list_hover, game::morva_list_hover);
    game::hooks::set(game::hooks::widgets::morva_list_highlight, game::morva_list_highlight);
    game::hooks::set(game::hooks::hud::morva_list_fix_entry_state, game::morva_list_fix_entry_state);
    // The slot and the function have different names: what runs here is the function that sets the
    // panel count back from 4 to 3.
    game::hooks::set(game::hooks::hud::morva_tabs_hide_fourth, game::morva_list_restore_entry_state);
    game::hooks::set(game::hooks::hud::morva_note_character_screen, morva_note_panel_screen);
}

// Draws an image `width` wide and `width * aspect` high. With `square` set, an oblong image is
// cropped to its shorter side instead of being squeezed. The cursor comes back unchanged if the
// image can't be drawn.
uint32_t draw_list_portrait(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t image, float x, float y,
                            float width, int32_t alpha, bool square, float aspect) {
    if (!usable(image)) return cursor;
    const uint32_t w = recomp::mem_u16(rdram, image + mem::image_item::width),
                   h = recomp::mem_u16(rdram, image + mem::image_item::height);
    // Zero would break the scale divisions, and a side above 1024 is taken as not being a real
    // image.
    if (w == 0 || h == 0 || w > 1024 || h > 1024) return cursor;
    if (square) {
        if (!g_list_hooks.portrait_log_read) {
            g_list_hooks.portrait_log_read = true;
            g_list_hooks.portrait_log = std::getenv("MORVA_LIST_LOG") != nullptr;
        }
        if (g_list_hooks.portrait_log) {
            std::fprintf(stderr, "list portrait %08X: %u x %u (units %.2f x %.2f)\n", image, w, h, width, width * aspect);
        }
    }
    uint32_t x0 = 0, y0 = 0, x1 = w, y1 = h;
    float scale_x = width / static_cast<float>(w), scale_y = width * aspect / static_cast<float>(h);
    if (square && w != h) {
        // The crop is centred across but starts at the top: 64 x 48 uses columns 8 to 56 and all
        // rows, while 48 x 64 uses all columns and the upper 48 rows.
        const uint32_t side = std::min(w, h), left = (w - side) / 2;
        x0 = left;
        x1 = left + side;
        y1 = side;
        scale_x = width / static_cast<float>(side);
        scale_y = width * aspect / static_cast<float>(side);
    }
    // The source region is given as two corners, not as corner and size. Alpha keeps its low byte
    // alone, so it should be passed as 0 to 255.
    const uint32_t words[14] = {cursor, image, float_word(x), float_word(y), x0, y0, x1, y1, float_word(scale_x),
                                float_word(scale_y), 255, 255, 255, static_cast<uint32_t>(alpha) & 0xFFu};
    return game_draw_image_region(rdram, ctx, words);
}

}  // namespace morva::menus_hud

namespace game {

using namespace morva;
using namespace morva::menus_hud;

// Decides whether list widget a0 is one the native menu shows in its place. If so the cursor goes
// back untouched, so the list adds nothing to the frame. Each case needs both the right screen
// kind and the list hanging from one of that screen's panels; other lists are left to the game.
uint32_t morva_list_entry_in_tab(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t w = static_cast<uint32_t>(ctx->gpr[reg::a0]), cursor = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    if (!tabbed_lists_on()) return 0;
    const uint8_t kind = recomp::mem_u8(rdram, game::mem::screen_kind);
    const uint32_t p = noted_panel_screen(), q = noted_screen_widget();
    const bool p_ok = usable(p), q_ok = usable(q);
    // Trading with container mode off: the list must belong to the left panel or the party panel,
    // and all three panel pointers must be usable.
    if (kind == 6 && q_ok && recomp::mem_u8(rdram, q + mem::merchant::container_mode) == 0 && usable(rd(rdram, q + mem::merchant::left)) &&
        usable(rd(rdram, q + mem::merchant::party_panel)) && usable(rd(rdram, q + mem::merchant::focus)) &&
        (list_of(rdram, rd(rdram, q + mem::merchant::left), w) || list_of(rdram, rd(rdram, q + mem::merchant::party_panel), w)))
        return done(ctx, cursor);
    if (kind == 4) {
        const uint32_t t = trainer_record(rdram);
        if (t != 0 && usable(rd(rdram, t + mem::training_screen::panels)) && usable(rd(rdram, t + mem::training_screen::panels + 4)) &&
            (list_of(rdram, rd(rdram, t + mem::training_screen::panels), w) ||
             list_of(rdram, rd(rdram, t + mem::training_screen::panels + 4), w) ||
             (p_ok && list_of_any(rdram, p, w, 4))))
            return done(ctx, cursor);
    }
    // The cases from here on read through p, while the two above can succeed without it.
    if (!p_ok) return 0;
    if (kind == 6 && q_ok && recomp::mem_u8(rdram, q + mem::merchant::container_mode) != 0) {
        const uint32_t items = rd(rdram, p + mem::character_screen::items);
        // In container mode the list counts if the party panel is the same object as the noted
        // screen's items panel.
        if (usable(items) && items == rd(rdram, q + mem::merchant::party_panel) && list_of(rdram, items, w)) return done(ctx, cursor);
    }
    if (!usable(rd(rdram, game::mem::smode_main_window))) return 0;
    const uint32_t mode = rd(rdram, p + mem::character_screen::cost_line);
    // The cost line word tells two uses of the panel screen apart: kinds 3, 7 and 12 need it 0 and
    // check three panels, kind 5 needs it set and checks four.
    if ((kind == 3 || kind == 7 || kind == 12) && mode == 0 && list_of_any(rdram, p, w, 3)) return done(ctx, cursor);
    if (kind == 5 && mode != 0 && list_of_any(rdram, p, w, 4)) return done(ctx, cursor);
    return 0;
}

// Raises a panel count of 3 to 4, but just when the fourth child slot really holds the attributes
// panel, so the count can't take in an empty or foreign slot.
void morva_list_fix_entry_state(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t s = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (!usable(s) || recomp::mem_u8(rdram, s + mem::character_screen::count) != 3) return;
    const uint32_t fourth = rd(rdram, s + mem::character_screen::attributes);
    // Children are four bytes each, so offset 12 is the fourth slot.
    if (usable(fourth) && fourth == rd(rdram, s + mem::character_screen::children + 12))
        recomp::mem_u8(rdram, s + mem::character_screen::count) = 4;
}

// The reverse of morva_list_fix_entry_state, with the same test of the fourth slot: on screen
// kinds 3 and 7, with tabbed lists on, a count of 4 goes back to 3.
void morva_list_restore_entry_state(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t s = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (!tabbed_lists_on() || !usable(s)) return;
    const uint8_t kind = recomp::mem_u8(rdram, game::mem::screen_kind);
    if ((kind != 3 && kind != 7) || recomp::mem_u8(rdram, s + mem::character_screen::count) != 4) return;
    const uint32_t fourth = rd(rdram, s + mem::character_screen::attributes);
    if (usable(fourth) && fourth == rd(rdram, s + mem::character_screen::children + 12))
        recomp::mem_u8(rdram, s + mem::character_screen::count) = 3;
}

// Moves the list's highlight to the entry under the pointer. Hidden lists are left alone, and so
// is any list that has already dealt with the current pointer serial.
void morva_list_hover(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t w = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (!usable(w) || recomp::mem_u8(rdram, w + mem::widget::alpha) == 0) return;
    const uint32_t data = rd(rdram, w + mem::widget::class_data);
    if (!usable(data)) return;
    const auto& sh = menus_hud_services();
    float x = 0, y = 0;
    int serial = 0;
    if (!sh.input.pointer_position || !sh.input.pointer_position(&x, &y, &serial)) return;
    int& seen = g_list_hooks.list_pointer_serials[w];
    // Without this a pointer at rest would pull the highlight back each time the hook runs,
    // against a move made by other input. A list not seen before starts at serial 0.
    if (seen == serial) return;
    seen = serial;
    const uint32_t entries = rd(rdram, data + mem::list_data::entries);
    const uint32_t count = recomp::mem_u16(rdram, data + mem::list_data::count),
                   highlight = recomp::mem_u16(rdram, data + mem::list_data::highlight);
    const bool entries_ok = usable(entries);
    // Checked so that a count read from the game can't walk past the end of game memory.
    auto entry = [&](uint32_t i) -> uint32_t {
        // Added up in 64 bits, so a large index can't wrap round to a low address and pass the
        // check.
        const uint64_t at = static_cast<uint64_t>(entries) + 4ull * i;
        return at + 4 <= 0x80E6A000ull ? rd(rdram, static_cast<uint32_t>(at)) : 0;
    };
    if (std::getenv("MORVA_LIST_LOG") != nullptr) {
        std::printf("List %08x: pointer %.1f,%.1f, %d entries, highlight %u\n", w, x, y, static_cast<int>(count), highlight);
        if (entries_ok)
            for (uint32_t i = 0; i < count; i++) {
                const uint32_t e = entry(i);
                if (!usable(e)) continue;
                std::printf("  %d: %d,%d %ux%u\n", static_cast<int>(i), recomp::mem_s16(rdram, e + mem::widget::x),
                            recomp::mem_s16(rdram, e + mem::widget::y), recomp::mem_u16(rdram, e + mem::widget::width),
                            recomp::mem_u16(rdram, e + mem::widget::height));
            }
        std::fflush(stdout);
    }
    if (!entries_ok || count == 0) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t e = entry(i);
        if (!usable(e)) continue;
        const float ex = recomp::mem_s16(rdram, e + mem::widget::x), ey = recomp::mem_s16(rdram, e + mem::widget::y);
        const float eh = recomp::mem_u16(rdram, e + mem::widget::height), ew = recomp::mem_u16(rdram, e + mem::widget::width);
        // Each entry reaches 4 units beyond its top and bottom: y 50 with height 10 takes 46 up
        // to, not including, 64. Where neighbours overlap, the earlier entry wins because the
        // search stops at the first hit. Entries without height are skipped.
        if (eh == 0 || !(ey - 4 <= y && y < ey + eh + 4)) continue;
        // A width of 0 means the entry is matched by height alone; otherwise there are 16 units of
        // slack on both sides.
        if (ew != 0 && !(ex - 16 <= x && x <= ex + ew + 16)) continue;
        // The sound plays on a real change, not on each movement within the same entry.
        if (i != highlight) {
            recomp::mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(i);
            front_end::play_game_sound(rdram, ctx, front_end::sound_move, 30);
        }
        return;
    }
}

// Handles text widget a0 with cursor a1 in one of three ways: drops it on the kind 5 screen when
// it belongs to the attributes panel, redraws it in a pop-up box shown this frame, or returns 0
// and leaves it to the game. a2 chooses how a highlighted text is recognised.
uint32_t morva_list_highlight(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t w = static_cast<uint32_t>(ctx->gpr[reg::a0]), a1 = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t flag = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    const bool tabbed = tabbed_lists_on();
    const uint32_t p = noted_panel_screen();
    if (tabbed && usable(p) && recomp::mem_u8(rdram, game::mem::screen_kind) == 5 && rd(rdram, p + mem::character_screen::cost_line) != 0 && usable(w)) {
        const uint32_t a = rd(rdram, p + mem::character_screen::attributes);
        // Eleven consecutive words of the attributes panel, 0x84 to 0xAC, are compared with this
        // widget; a match is answered as done with nothing drawn.
        if (usable(a))
            for (uint32_t off = 0x84; off <= 0xAC; off += 4)
                if (rd(rdram, a + off) == w) return done(ctx, a1);
    }
    const front_end::PopupFrameReport& box = front_end::popup_frame_report();
    const uint32_t frame = overlay_state().frame_count;
    // The box report must be from this very frame, or text would be placed by a box that is no
    // longer there. Widgets found by widget_in_tree stay with the game.
    if (!popup_flags().popup_drawn || !box.seen || box.frame != frame || !tabbed || !usable(w) ||
        widget_in_tree(rdram, w))
        return 0;
    const uint32_t data = rd(rdram, w + mem::widget::class_data);
    if (!usable(data)) return 0;
    const uint32_t chars = rd(rdram, data);
    if (!usable(chars)) return 0;
    const std::string text = game_string(rdram, chars, 240);
    if (text.empty()) return 0;
    // A box faded to nothing takes its text with it: the draw counts as done and the cursor is
    // unchanged.
    if (box.alpha <= 0) return done(ctx, a1);
    const int32_t alpha = std::min(box.alpha, 255);
    const float tx = recomp::mem_s16(rdram, w + mem::widget::x), ty = recomp::mem_s16(rdram, w + mem::widget::y);
    uint32_t cursor = a1;
    const int32_t now = static_cast<int32_t>(frame);
    // Stretches the highlight picture over the first text line, from just left of the box's inner
    // edge to its right edge. On a 480 high screen a text at y 100 gets pixels 198 to 222. If the
    // art is missing the text is still drawn, without a bar. It ends in game image mode because
    // the text comes next.
    auto bar = [&] {
        const front_end::UiArtTable& art = front_end::ui_art_table();
        const int index = art.find ? art.find("mc_hl") : -1;
        float pw = 0, ph = 0;
        if (index < 0 || !art.draw || !art.size || !art.size(index, &pw, &ph) || pw <= 0 || ph <= 0) return;
        const float sx = static_cast<float>(front_end::screen_width(rdram)) / 320.0f;
        const float sy = static_cast<float>(front_end::screen_height(rdram)) / 240.0f;
        cursor = emit_sprite_mode_alpha(rdram, cursor, static_cast<uint32_t>(alpha));
        const float x0 = std::roundf((box.inner_left - 2) * sx), y0 = std::roundf((ty - 1) * sy);
        const float x1 = std::roundf(box.inner_right * sx), y1 = std::roundf((ty + 11) * sy);
        cursor = art.draw(rdram, cursor, index, x0, y0, (x1 - x0) / pw, (y1 - y0) / ph);
        cursor = front_end::begin_game_image_mode(rdram, ctx, cursor);
    };
    int32_t colour;
    const uint32_t c = rd(rdram, w + mem::widget::red);
    if (flag == 0) {
        const uint8_t b0 = c >> 24;
        // Highlighted here means that all four colour bytes are equal and not 0xFF: 0x80808080
        // counts, 0xFFFFFFFF and 0x80808040 don't.
        const bool highlighted = b0 != 0xFF && (c & 0xFFu) == b0 && ((c >> 8) & 0xFFu) == b0 && ((c >> 16) & 0xFFu) == b0;
        cursor = front_end::begin_game_image_mode(rdram, ctx, cursor);
        if (highlighted) {
            g_list_hooks.label_highlight_frame = now;
            bar();
            colour = highlight_colour;
        } else {
            // Short texts drawn soon after a highlighted one share its emphasis: after a highlight
            // in frame 100, a text under 15 characters gets recent_colour up to frame 102 and
            // plain_colour from 103.
            colour = (text.size() < 15 && now - g_list_hooks.label_highlight_frame < 3) ? recent_colour : plain_colour;
        }
    } else {
        // With the flag set, a text counts as highlighted while its colour word keeps changing,
        // that is, if it last changed less than 3 frames ago.
        TextBoxSeen& seen = g_list_hooks.text_box_colour_changes[w];
        if (seen.colour != c) {
            seen.colour = c;
            seen.frame = now;
        }
        // Copied out first because clearing the map below destroys the entry that `seen` refers
        // to.
        const int32_t changed = seen.frame;
        // Keeps the map from growing without end as widgets come and go at new addresses.
        if (g_list_hooks.text_box_colour_changes.size() > 64) g_list_hooks.text_box_colour_changes.clear();
        cursor = front_end::begin_game_image_mode(rdram, ctx, cursor);
        if (now - changed < 3) {
            bar();
            colour = highlight_colour;
        } else {
            colour = recent_colour;
        }
    }
    // At least 40 units are allowed for wrapping, so a text starting close to the right edge isn't
    // cut into slivers: 200 less 180 would leave 20, and 40 is used.
    const auto lines = front_end::wrap_game_text(rdram, ctx, text, std::max(box.inner_right - tx, 40.0f), 0.9f);
    cursor = front_end::draw_game_text_lines(rdram, ctx, cursor, lines, tx, ty, 11, 0.9f, colour, alpha);
    return done(ctx, cursor);
}

}  // namespace game
