// Box panels: the image-widget hook that draws the title's boxes as the edition's framed
// panels, redraws the solid boxes of field pop-ups with the nine-piece frame, and hides the
// boxes that the native tabbed lists replace; and the nudge of a title sub-screen's widgets
// into its panel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixes/fixes.h"
#include "front_end_local.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace {

// Decides for each image widget handed to the hook whether to draw a frame in its place, draw
// nothing, or leave it alone. The hook tries field pop-ups first, then boxes under the tabbed
// lists, then the title's two frame widgets; a handled widget returns 1 with the new cursor in v0,
// and 0 means it was not handled. The layout function notes the sub-screen's box in the shared
// state, and the hook uses that note later to shift the matching frame.
struct BoxState {
    // The class word is kept beside the address, so that memory since reused for another kind of
    // widget is not taken for the noted box.
    uint32_t sub_box = 0, sub_box_class = 0;
    bool log_read = false, log_on = false;
    bool logged_any = false;
    float logged[4] = {0, 0, 0, 0};
    PopupFrameReport popup;
};
BoxState g_boxes;

uint32_t rd32(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }
bool usable(uint32_t p) { return game::mem::valid_game_pointer(p); }

bool tabbed_lists_on() {
    const auto& sh = front_end_services();
    // Without the settings service the tabbed lists count as on.
    return sh.settings.graphics_flag ? sh.settings.graphics_flag("tabbed_lists") : true;
}

// The widget's image size pair, or (0, 0) without a usable image.
std::pair<uint32_t, uint32_t> image_size(uint8_t* rdram, uint32_t widget) {
    const uint32_t image = rd32(rdram, widget + mem::widget::image);
    if (!usable(image)) return {0, 0};
    return {recomp::mem_u16(rdram, image + mem::image_item::width), recomp::mem_u16(rdram, image + mem::image_item::height)};
}

// M is the box image of `list` (a usable list panel whose caption word is M).
bool box_of(uint8_t* rdram, uint32_t list, uint32_t m) { return usable(list) && rd32(rdram, list + mem::list_panel::caption) == m; }

// Puts the cursor where the game expects a return value and gives 1, so a hook can return it
// directly. Passing the cursor in unchanged answers for a widget without drawing it.
uint32_t answer(recomp_context* ctx, uint32_t cursor) {
    recomp::set_gpr32(ctx, reg::v0, cursor);
    return 1;
}

// True means the widget is a box or ornament that the tabbed lists replace. Boxes are recognised
// by their list panel where one points at them; loose pieces are recognised by image size, which
// is why those tests sit inside narrow screen checks.
bool hidden_under_tabbed_lists(uint8_t* rdram, uint32_t m) {
    if (!tabbed_lists_on()) return false;
    const uint8_t kind = recomp::mem_u8(rdram, game::mem::screen_kind);
    const uint32_t character = noted_panel_screen(), shop = noted_screen_widget();
    const bool c_ok = usable(character), shop_ok = usable(shop);
    const auto [iw, ih] = image_size(rdram, m);
    if (kind == 4) {
        uint32_t e = rd32(rdram, game::mem::smode_main_window);
        // Follows three links down from the main window. One unusable link turns e into 0 and it
        // stays 0 for the rest, so the test below covers the whole chain.
        for (uint32_t off : {mem::widget::class_data, mem::paged_menu::party_page, mem::party_page::training}) e = usable(e) ? rd32(rdram, e + off) : 0;
        const uint32_t panels = mem::training_screen::panels;
        if (usable(e) && usable(rd32(rdram, e + panels)) && usable(rd32(rdram, e + panels + 4))) {
            if (box_of(rdram, rd32(rdram, e + panels), m) || box_of(rdram, rd32(rdram, e + panels + 4), m)) return true;
            if (c_ok)
                for (uint32_t off = mem::character_screen::items; off <= mem::character_screen::attributes; off += 4)
                    if (box_of(rdram, rd32(rdram, character + off), m)) return true;
            // Size is the only test here, so it hides any image of these sizes on this screen.
            // That is acceptable only once both training panels are known to exist.
            if ((iw == 162 && ih == 162) || (iw == 160 && ih == 160) || (iw == 5 && ih == 8)) return true;
            if (ih == 17 && (iw == 33 || iw == 39 || iw == 42 || iw == 47 || iw == 51)) return true;
        }
    }
    if (kind == 6 && shop_ok && recomp::mem_u8(rdram, shop + mem::merchant::container_mode) == 0 &&
        usable(rd32(rdram, shop + mem::merchant::left)) && usable(rd32(rdram, shop + mem::merchant::party_panel)) &&
        usable(rd32(rdram, shop + mem::merchant::focus))) {
        if (m == rd32(rdram, shop + mem::merchant::picture)) return true;
        if ((iw == 162 && ih == 162) || (iw == 33 && ih == 17) || (iw == 39 && ih == 17) || (iw == 5 && ih == 8))
            return true;
    }
    if (!c_ok) return false;
    // Used purely as zero or not zero: zero goes with the three-list screens and anything else
    // with the four-list one.
    const uint32_t mode = rd32(rdram, character + mem::character_screen::cost_line);
    uint32_t lists = 0;  // how many of the four lists, from the items panel on, hide their box images
    if ((kind == 3 || kind == 7 || kind == 12) && mode == 0) lists = 3;
    if (kind == 5 && mode != 0) lists = 4;
    for (uint32_t i = 0; i < lists; i++)
        if (box_of(rdram, rd32(rdram, character + mem::character_screen::items + 4 * i), m)) return true;
    // In this mode the items panel is hidden only while the shop's own panel word points at that
    // same panel.
    if (kind == 6 && shop_ok && recomp::mem_u8(rdram, shop + mem::merchant::container_mode) != 0) {
        const uint32_t items = rd32(rdram, character + mem::character_screen::items);
        if (items != 0 && rd32(rdram, shop + mem::merchant::party_panel) == items && box_of(rdram, items, m)) return true;
    }
    return false;
}

// The environment is asked once and the answer kept, since this runs inside widget drawing.
// Resetting the boxes forgets the answer too, so it is read afresh afterwards.
bool box_log_on() {
    if (!g_boxes.log_read) {
        g_boxes.log_read = true;
        g_boxes.log_on = std::getenv("MORVA_BOX_LOG") != nullptr;
    }
    return g_boxes.log_on;
}

}  // namespace

void reset_boxes() { g_boxes = {}; }
const PopupFrameReport& popup_frame_report() { return g_boxes.popup; }

// Two known boxes are replaced whole; exact comparison works because the edges come from integers.
// Of the others, a box 132 wide may reach down to 238, and one ending below 232 is cut to 140
// high: 80 to 236 becomes 80 to 220. The order matters, as a 132-wide box must not meet the height
// limit.
TitleBoxRect adjust_title_box(float x0, float y0, float x1, float y1) {
    TitleBoxRect r{x0, y0, x1, y1};
    if (x0 == 51 && y0 == 24 && x1 == 270 && y1 == 216) {
        r = {45, 16, 276, 232};
    } else if (x0 == 52 && y0 == 43 && x1 == 260 && y1 == 179) {
        r = {48, 43, 264, 192};
    } else if (x1 - x0 == 132) {
        r.y1 = std::min(r.y1, 238.0f);
    } else if (r.y1 > 232) {
        r.y1 = std::min(r.y1, r.y0 + 140);
    }
    return r;
}

// Returns true once v0 holds the answer, whether a frame was drawn or the image merely swallowed.
// False leaves the registers as they were for the hook's next test.
bool draw_popup_box(uint8_t* rdram, recomp_context* ctx, uint32_t m) {
    if (!popup_flags().popup_drawn || !tabbed_lists_on()) return false;
    if (widget_in_tree(rdram, m)) return false;
    const uint32_t cursor = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const auto [iw, ih] = image_size(rdram, m);
    // A one-by-one image is a solid box stretched to the widget's size, which is what the
    // nine-piece frame replaces.
    if (iw == 1 && ih == 1) {
        const int32_t alpha = recomp::mem_u8(rdram, m + mem::widget::alpha);
        // Reported before the early return, so readers also learn of a pop-up that is present but
        // fully transparent.
        g_boxes.popup.alpha = alpha;
        g_boxes.popup.frame = overlay_state().frame_count;
        g_boxes.popup.seen = true;
        if (alpha == 0) return answer(ctx, cursor) != 0;
        const float x = recomp::mem_s16(rdram, m + mem::widget::x), y = recomp::mem_s16(rdram, m + mem::widget::y);
        const float w = recomp::mem_u16(rdram, m + mem::widget::width), h = recomp::mem_u16(rdram, m + mem::widget::height);
        // Grows the box by 7 on both sides but keeps at least 34 units, two 16-unit corners and 2
        // between. Start 100 with size 10 would give 93 to 117, only 24, so it becomes 88 to 122
        // around the centre 105.
        auto extent = [](float start, float size, float& lo, float& hi) {
            lo = start - 7;
            hi = start + size + 7;
            if (hi - lo < 34) {
                const float centre = start + size / 2;
                lo = centre - 17;
                hi = centre + 17;
            }
        };
        float left, right, top, bottom;
        extent(x, w, left, right);
        extent(y, h, top, bottom);
        const float cols[4] = {left, left + 16, right - 16, right}, rows[4] = {top, top + 16, bottom - 16, bottom};
        static const char* const pieces[9] = {"mp_nw", "mp_n", "mp_ne", "mp_w", "mp_c", "mp_e", "mp_sw", "mp_s", "mp_se"};
        const float sx = static_cast<float>(screen_width(rdram)) / 320.0f;
        const float sy = static_cast<float>(screen_height(rdram)) / 240.0f;
        uint32_t c = emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | static_cast<uint32_t>(alpha));
        const UiArtTable& art = ui_art_table();
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) {
                const int index = art.find ? art.find(pieces[r * 3 + k]) : -1;
                float pw = 0, ph = 0;
                // A piece that is missing or has no size is passed over and the rest of the frame
                // is still drawn; the size test also keeps the divisions below from meeting zero.
                if (index < 0 || !art.draw || !art.size || !art.size(index, &pw, &ph) || pw <= 0 || ph <= 0) continue;
                // Both edges are rounded rather than the width, so neighbouring pieces compute the
                // same shared edge and leave no gap or overlap.
                const float px0 = std::roundf(cols[k] * sx), px1 = std::roundf(cols[k + 1] * sx);
                const float py0 = std::roundf(rows[r] * sy), py1 = std::roundf(rows[r + 1] * sy);
                c = art.draw(rdram, c, index, px0, py0, (px1 - px0) / pw, (py1 - py0) / ph);
            }
        g_boxes.popup.inner_left = left + 6;
        g_boxes.popup.inner_right = right - 6;
        // The sprite mode set for the pieces is exchanged for the game's image mode before the
        // cursor is handed back.
        c = begin_game_image_mode(rdram, ctx, c);
        return answer(ctx, c) != 0;
    }
    const uint32_t parent = rd32(rdram, m + mem::widget::parent);
    if (!usable(parent)) return false;
    const auto [pw, ph] = image_size(rdram, parent);
    const uint32_t cls = rd32(rdram, parent + mem::widget::vtable);
    // An image whose parent is a solid box, or whose parent's class lies in this address range,
    // both ends included, is swallowed without drawing.
    if ((pw == 1 && ph == 1) || (cls >= game::mem::hidden_box_class_first && cls <= game::mem::hidden_box_class_last))
        return answer(ctx, cursor) != 0;
    return false;
}

}  // namespace morva::front_end

namespace game {

using namespace morva;
using namespace morva::front_end;

// The order of tests is the order of precedence: what the pop-up or list test claims never reaches
// the title code.
uint32_t morva_image_widget_draw(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t m = static_cast<uint32_t>(ctx->gpr[reg::a0]), cursor = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    morva_save_slot_portrait(rdram, m);
    if (!usable(m)) return 0;
    if (draw_popup_box(rdram, ctx, m)) return 1;
    if (hidden_under_tabbed_lists(rdram, m)) return answer(ctx, cursor);
    const uint32_t title = rd32(rdram, game::mem::title_screen_word);
    if (!usable(title) || (m != rd32(rdram, title + mem::title_screen::frame_outgoing) &&
                            m != rd32(rdram, title + mem::title_screen::frame_current))) return 0;
    // While one of these pages is open the title's own frame is left out, so it does not show
    // together with the page.
    if (display_screen().open || controls_page().open || title_controls().open || achievements_screen().open ||
        updates_screen().open)
        return answer(ctx, cursor);
    const uint8_t alpha = recomp::mem_u8(rdram, m + mem::widget::alpha);
    if (alpha == 0) return answer(ctx, cursor);
    const float x0 = recomp::mem_s16(rdram, m + mem::widget::x), y0 = recomp::mem_s16(rdram, m + mem::widget::y);
    const float x1 = x0 + static_cast<float>(recomp::mem_u16(rdram, m + mem::widget::width));
    const float y1 = y0 + static_cast<float>(recomp::mem_u16(rdram, m + mem::widget::height));
    // Logs a box when it differs from the last one logged, so a box standing still does not fill
    // the output. The edges are those before adjustment, the values that adjust_title_box
    // compares.
    if (box_log_on() && (!g_boxes.logged_any || g_boxes.logged[0] != x0 || g_boxes.logged[1] != y0 ||
                         g_boxes.logged[2] != x1 || g_boxes.logged[3] != y1)) {
        std::printf("Title box: %g,%g to %g,%g\n", x0, y0, x1, y1);
        std::fflush(stdout);
        g_boxes.logged_any = true;
        g_boxes.logged[0] = x0, g_boxes.logged[1] = y0, g_boxes.logged[2] = x1, g_boxes.logged[3] = y1;
    }
    TitleBoxRect r = adjust_title_box(x0, y0, x1, y1);
    // Tested after the adjustment, so the box from 52 to 260 that was widened to 48 to 264 is no
    // longer 208 wide and is not shifted as well.
    if (r.x1 - r.x0 == 208 && usable(g_boxes.sub_box) && rd32(rdram, g_boxes.sub_box + mem::widget::vtable) == g_boxes.sub_box_class) {
        r.x0 -= 4;
        r.x1 -= 4;
    }
    return answer(ctx, draw_panel_frame(rdram, ctx, cursor, r.x0, r.y0, r.x1, r.y1, alpha));
}

// s3 holds the options page's row record (headings, rows, header), s4 the sub-screen's box widget.
GAME_FUNC(morva_title_box_layout) {
    const uint32_t record = static_cast<uint32_t>(ctx->gpr[reg::s3]), box = static_cast<uint32_t>(ctx->gpr[reg::s4]);
    if (!usable(rd32(rdram, game::mem::title_screen_word)) || !usable(record)) return;
    g_boxes.sub_box = usable(box) ? box : 0;
    g_boxes.sub_box_class = usable(box) ? rd32(rdram, box + mem::widget::vtable) : 0;
    const uint32_t rows = mem::options_page::rows;
    for (uint32_t off : {mem::options_window::heading1, mem::options_window::heading2, rows, rows + 4, rows + 8, rows + 12}) {
        const uint32_t w = rd32(rdram, record + off);
        // Adds to the present position, so a second call on the same widgets would move them
        // another 4 units. Rows that do not exist are skipped.
        if (usable(w)) recomp::mem_s16(rdram, w + mem::widget::x) = static_cast<int16_t>(recomp::mem_s16(rdram, w + mem::widget::x) + 4);
    }
    const uint32_t w = rd32(rdram, record + mem::options_window::header);
    if (usable(w)) recomp::mem_s16(rdram, w + mem::widget::y) = static_cast<int16_t>(recomp::mem_s16(rdram, w + mem::widget::y) + 1);
}

}  // namespace game
