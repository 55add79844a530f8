// ListPanel: the base of the character screen's tab panels: a caption picture, a PanelWidget
// list and a pair of arrows on the list's top corners, kept on the panel every frame.
#include "gfx/gfx.h"
#include "hud/local.h"
#include "widgets/list_data.h"
#include "memory/memory.h"

namespace game {

using namespace hud;
using namespace widgets;

namespace {

// The pulse of a found row, and the plain one (the highlight drawn as ordinary text).
constexpr uint32_t kFoundPulse[9] = {68, 42, 34, 255, 151, 141, 191, 255, 20};
// Both groups of four are the same, so the highlighted row shows no change of colour. It is needed
// when no row matches, because the highlight index then stays where it was.
constexpr uint32_t kPlainPulse[9] = {130, 80, 80, 255, 130, 80, 80, 255, 1};

uint32_t new_arrow(uint8_t* rdram, recomp_context* ctx, uint16_t picture) {
    return widgets::new_bundle_picture(rdram, ctx, picture);
}

void place_arrow(uint8_t* rdram, recomp_context* ctx, uint32_t panel, uint32_t arrow, int32_t x, int32_t y) {
    // Coordinates are cut to 16 bits and then sign-extended, so a place left of or above the
    // screen stays negative.
    abi::call(WidgetSetPosition, rdram, ctx, arrow, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    // Just the horizontal clip is copied; the arrow's top and bottom clip are not touched here.
    mem_s16(rdram, arrow + mem::widget::clip_left) = mem_s16(rdram, panel + mem::widget::clip_left);
    mem_s16(rdram, arrow + mem::widget::clip_right) = mem_s16(rdram, panel + mem::widget::clip_right);
}

}  // namespace

GAME_FUNC(ListPanelInit) {
    const uint32_t self = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    // Stored after the base set-up, so this class's table is the one that remains.
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_list_panel_vtable;
    // Zero means absent: ListPanelUpdate skips a missing caption or missing arrows, and
    // ListPanelAddArrows does nothing without a list.
    mem_u32(rdram, self + mem::list_panel::caption) = 0;
    mem_u32(rdram, self + mem::list_panel::list) = 0;
    mem_u32(rdram, self + mem::list_panel::arrows) = 0;
    mem_u8(rdram, self + mem::list_panel::member) = 0;
    abi::ret(ctx, self);
}

// The first row carrying the id becomes the highlighted one; the pulse says whether one did.
GAME_FUNC(ListPanelSelectById) {
    const uint32_t self = abi::a0(ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    // The list is used without a test, so it must be attached before a row is selected.
    const uint32_t list = mem_u32(rdram, self + mem::list_panel::list), data = data_of(rdram, list);
    uint32_t found = 0;
    const uint32_t rows = mem_u32(rdram, data + mem::list_data::entries);
    // The search stops at the first match, so a later row with the same id is not considered. The
    // index stored is the row's place in the entries array.
    for (uint32_t i = 0; i < mem_u16(rdram, data + mem::list_data::count); i++) {
        const uint32_t row = mem_u32(rdram, rows + 4 * i);
        if (mem_u16(rdram, row + mem::widget::half_5e) == id) {
            found = row;
            mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(i);
            break;
        }
    }
    const uint32_t(&p)[9] = found != 0 ? kFoundPulse : kPlainPulse;
    call_game(rdram, ctx, ListSetHighlightPulse, {list, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]});
    // The caller gets the matching row's address, or 0 if there was none.
    abi::ret(ctx, found);
}

// Passes the call on to slot 11 of the list's own table and returns its result, so the behaviour
// depends on the list's class. The list must exist.
GAME_FUNC(func_80030830) {
    const uint32_t list = mem_u32(rdram, abi::a0(ctx) + mem::list_panel::list);
    abi::ret(ctx, call_virtual(rdram, ctx, list, 11, list));
}

// The same forwarding through slot 12.
GAME_FUNC(func_8003085C) {
    const uint32_t list = mem_u32(rdram, abi::a0(ctx) + mem::list_panel::list);
    abi::ret(ctx, call_virtual(rdram, ctx, list, 12, list));
}

// The list, the caption and the arrows follow the panel's place, colour and clip.
GAME_FUNC(ListPanelUpdate) {
    const uint32_t self = abi::a0(ctx), list = mem_u32(rdram, self + mem::list_panel::list);
    const int16_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
    // The list is moved first because the arrows below are placed from its stored position and
    // clip.
    abi::call(WidgetSetPosition, rdram, ctx, list, s16_word(x), s16_word(y));
    set_entry_colour(rdram, ctx, list, self + mem::widget::red);
    copy_clip(rdram, self, list);
    const uint32_t caption = mem_u32(rdram, self + mem::list_panel::caption);
    if (caption != 0) {
        // The caption is clipped 10 units further in than the panel on the left. The sum is kept
        // to 16 bits, which also holds for a negative edge.
        mem_u16(rdram, caption + mem::widget::clip_left) = static_cast<uint16_t>(mem_u16(rdram, self + mem::widget::clip_left) + 10);
        mem_u16(rdram, caption + mem::widget::clip_right) = mem_u16(rdram, self + mem::widget::clip_right);
        const uint16_t width = static_cast<uint16_t>(call_virtual(rdram, ctx, caption, slot_get_width));
        // The width is asked for on each update, so a changed caption stays centred on panel x +
        // 70: a width of 50 puts its left edge at x + 45.
        mem_u16(rdram, caption + mem::widget::x) = static_cast<uint16_t>(static_cast<uint16_t>(x) + 70 - (width >> 1));
    }
    const uint32_t arrows = mem_u32(rdram, self + mem::list_panel::arrows);
    if (arrows != 0) {
        const uint32_t pair = data_of(rdram, arrows);
        const int32_t list_x = mem_s16(rdram, list + mem::widget::x), arrow_y = mem_s16(rdram, list + mem::widget::y) - 13;
        // The span comes from the clip edges rather than the list's width. With list x 100 and
        // clips 20 and 160 it is 140, so the arrows go to x 115 and 225, both 13 above the list's
        // y.
        const int32_t span = mem_s16(rdram, list + mem::widget::clip_right) - mem_s16(rdram, list + mem::widget::clip_left);
        place_arrow(rdram, ctx, self, mem_u32(rdram, pair + mem::linked_widget_data::top_arrow), list_x + 15, arrow_y);
        place_arrow(rdram, ctx, self, mem_u32(rdram, pair + mem::linked_widget_data::bottom_arrow), list_x + span - 15, arrow_y);
    }
    // Run last, so the children are updated with the places and clips just set.
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

GAME_FUNC(ListPanelAddArrows) {
    const uint32_t self = abi::a0(ctx), list = mem_u32(rdram, self + mem::list_panel::list);
    // The arrows are linked to the list, so without one nothing is allocated.
    if (list == 0) return;
    const uint32_t left = new_arrow(rdram, ctx, left_arrow_picture);
    const uint32_t right = new_arrow(rdram, ctx, right_arrow_picture);
    // This object takes 128 bytes, not the 124 that new_object allocates by default.
    const uint32_t pair =
        call_game(rdram, ctx, LinkedWidgetInit, {new_object(rdram, ctx, 128), list, left, right, 0});
    // This word is what makes ListPanelUpdate start placing the arrows.
    mem_u32(rdram, self + mem::list_panel::arrows) = pair;
    set_colour(rdram, ctx, pair, 255, 255, 255, 255);
    // The pair becomes a child of the list, not of the panel.
    call_virtual(rdram, ctx, list, slot_add_child, pair);
}

}  // namespace game
