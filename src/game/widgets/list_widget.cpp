// ListWidget: the game's vertical menu. It keeps its entries in an array of its own (not as
// children), stacks them from its position down, scrolls to keep the highlighted one in view,
// colours it with a pulsing highlight, moves the highlight with Up and Down and hands it back
// on A.
#include "heap/heap.h"
#include "widgets/hooks.h"
#include "widgets/entries.h"
#include "widgets/list_data.h"
#include "widgets/text_data.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

uint32_t entry_at(uint8_t* rdram, uint32_t data, uint32_t i) {
    return mem_u32(rdram, mem_u32(rdram, data + mem::list_data::entries) + 4u * i);
}

// A shadow text box entry shows its shadow only while it is not highlighted.
void set_entry_shadow(uint8_t* rdram, uint32_t e, uint8_t kind, uint32_t on) {
    if (kind == kind_shadow_text_box) mem_u32(rdram, mem_u32(rdram, e + mem::widget::class_data) + mem::text_data::shadow_on) = on;
}

// Places, colours and updates entry i; gives its height.
uint32_t lay_out_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t data, uint32_t i, int32_t total) {
    const uint32_t e = entry_at(rdram, data, i);
    copy_clip(rdram, list, e);
    const uint8_t layout = mem_u8(rdram, data + mem::list_data::layout);
    const int16_t list_x = mem_s16(rdram, list + mem::widget::x), list_y = mem_s16(rdram, list + mem::widget::y);
    int16_t x = list_x;
    if ((layout & layout_left) == 0) {
        const uint32_t w = call_virtual(rdram, ctx, e, slot_get_width);
        x = (layout & layout_right) != 0 ? static_cast<int16_t>(list_x - w)
                                         : static_cast<int16_t>(list_x - static_cast<uint16_t>(w >> 1));
    }
    const int16_t y = static_cast<int16_t>(list_y + mem_s16(rdram, data + mem::list_data::scroll) + total);
    abi::call(WidgetSetPosition, rdram, ctx, e, s16_word(x), s16_word(y));
    const uint8_t kind = span_text_entry(rdram, ctx, list, e);
    const uint32_t h = call_virtual(rdram, ctx, e, slot_get_height) & 0xFFFFu;
    if (i == mem_u16(rdram, data + mem::list_data::highlight)) {
        int16_t scroll = mem_s16(rdram, data + mem::list_data::scroll);
        if ((layout & layout_centre_highlight) == 0) {
            // Just far enough to bring the entry inside the clip.
            const int32_t bottom = y + static_cast<int32_t>(h), clip_bottom = mem_s16(rdram, list + mem::widget::clip_bottom);
            if (bottom > clip_bottom) scroll = static_cast<int16_t>(scroll - (bottom - clip_bottom));
            const int16_t clip_top = mem_s16(rdram, list + mem::widget::clip_top);
            if (y < clip_top) scroll = static_cast<int16_t>(scroll + (clip_top - y));
        } else {
            // The entry's middle held at the list's y.
            scroll = static_cast<int16_t>(scroll + list_y - (y + static_cast<int32_t>(h) / 2));
        }
        mem_s16(rdram, data + mem::list_data::scroll) = scroll;
        set_entry_colour(rdram, ctx, e, data + mem::list_data::highlight_colour);
        set_entry_shadow(rdram, e, kind, 0);
    } else {
        set_entry_colour(rdram, ctx, e, list + mem::widget::red);
        set_entry_shadow(rdram, e, kind, 1);
    }
    call_virtual(rdram, ctx, e, slot_update);
    return h;
}

// Up and Down: the highlighted entry back in the list's colour, the next one (wrapping at
// both ends) in the highlight colour.
void move_highlight(uint8_t* rdram, recomp_context* ctx, uint32_t list, bool down) {
    const uint32_t data = data_of(rdram, list);
    const uint16_t count = mem_u16(rdram, data + mem::list_data::count);
    if (count == 0) return;
    uint16_t highlight = mem_u16(rdram, data + mem::list_data::highlight);
    const uint32_t current = entry_at(rdram, data, highlight);
    if (current == 0) return;
    set_entry_colour(rdram, ctx, current, list + mem::widget::red);
    if (down)
        highlight = static_cast<uint16_t>(highlight + 1) < count ? static_cast<uint16_t>(highlight + 1) : 0;
    else
        highlight = static_cast<uint16_t>((highlight == 0 ? count : highlight) - 1);
    mem_u16(rdram, data + mem::list_data::highlight) = highlight;
    set_entry_colour(rdram, ctx, entry_at(rdram, data, highlight), data + mem::list_data::highlight_colour);
}

}  // namespace

GAME_FUNC(ListWidgetInit) {
    const uint32_t self = abi::a0(ctx);
    const uint16_t capacity = static_cast<uint16_t>(abi::a1(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::list_vtable;
    const uint32_t data = abi::call(operator_new, rdram, ctx, mem::list_data::size);
    mem_u8(rdram, data + mem::list_data::scroll_step) = 10;
    mem_u8(rdram, data + mem::list_data::pulse_step) = 1;
    for (uint32_t i = 0; i < 4; i++) {
        mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i) = 100;
        mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i + 1) = 255;
        mem_u8(rdram, data + mem::list_data::highlight_colour + i) = 225;
    }
    mem_u8(rdram, data + mem::list_data::pulse_period) = 20;
    mem_u8(rdram, data + mem::list_data::pulse_counter) = 0;
    mem_s16(rdram, data + mem::list_data::scroll) = 0;
    mem_s16(rdram, data + mem::list_data::field_16) = 0;
    mem_u16(rdram, data + mem::list_data::capacity) = capacity;
    mem_u16(rdram, data + mem::list_data::highlight) = 0;
    mem_u16(rdram, data + mem::list_data::count) = 0;
    mem_u8(rdram, data + mem::list_data::gap) = 0;
    mem_u8(rdram, data + mem::list_data::layout) = layout_left;
    mem_s16(rdram, self + mem::widget::x) = 0;
    mem_s16(rdram, self + mem::widget::y) = 0;
    mem_u16(rdram, self + mem::widget::width) = 0;
    mem_u16(rdram, self + mem::widget::height) = 0;
    mem_s16(rdram, self + mem::widget::clip_left) = 0;
    mem_s16(rdram, self + mem::widget::clip_top) = 0;
    mem_s16(rdram, self + mem::widget::clip_right) = 320;
    mem_s16(rdram, self + mem::widget::clip_bottom) = 240;
    mem_u32(rdram, self + mem::widget::open_callback) = 0;
    mem_u32(rdram, self + mem::widget::close_callback) = 0;
    set_entry_callbacks(rdram, self,
                        {fn::ListHighlightPrevious, fn::ListHighlightNext, fn::ReturnZero_800B061C, fn::ReturnZero_800B0624, fn::ListGetHighlighted});
    mem_u32(rdram, data + mem::list_data::entries) = new_entry_array(rdram, ctx, capacity, mem::list_tag);
    mem_u32(rdram, self + mem::widget::class_data) = data;
    abi::call(WidgetSetState, rdram, ctx, self, 1);
    abi::ret(ctx, self);
}

// The list owns its entries: they are destroyed and freed with it.
GAME_FUNC(ListWidgetDestroy) { destroy_entry_owner(rdram, ctx, mem::list_vtable, list_entries, mem::list_tag, false); }

// Every entry gets the rectangle given and clips itself with the clip the list copied into
// it; the list's children follow.
GAME_FUNC(ListWidgetRender) {
    const uint32_t self = abi::a0(ctx), gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    if (hooks::widgets::morva_list_entry_in_tab(rdram, ctx) != 0) {
        abi::ret(ctx, gfx);
        return;
    }
    render_entries_and_children(rdram, ctx, self, gfx, r, list_entries);
}

// Stacks the entries down from the list's position plus the scroll offset; a scroll change
// made here moves them at the next update. The list's height is the stack's.
GAME_FUNC(ListWidgetUpdate) {
    const uint32_t self = abi::a0(ctx);
    hooks::widgets::morva_list_hover(rdram, ctx);
    const uint32_t data = data_of(rdram, self);
    int32_t total = 0;
    if (mem_u32(rdram, data + mem::list_data::entries) != 0) {
        advance_highlight_pulse(rdram, self, data, load_f32(rdram, mem::list_alpha_scale), load_f32(rdram, mem::list_alpha_bound));
        for (uint32_t i = 0; i < mem_u16(rdram, data + mem::list_data::count); i++)
            total +=
                static_cast<int32_t>(lay_out_entry(rdram, ctx, self, data, i, total)) + mem_u8(rdram, data + mem::list_data::gap);
    }
    abi::call(WidgetSetHeight, rdram, ctx, self,
              static_cast<uint32_t>(total - mem_u8(rdram, data + mem::list_data::gap)) & 0xFFFFu);
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
}

// A full list, or one made without an array, refuses the entry (0) and leaves it untouched.
GAME_FUNC(ListAppend) {
    abi::ret(ctx, append_entry(rdram, ctx, abi::a0(ctx), list_entries, abi::a1(ctx), Admit::update));
}

// The entry is neither destroyed nor recoloured; the highlight index stays.
GAME_FUNC(ListRemove) { abi::ret(ctx, remove_entry(rdram, abi::a0(ctx), list_entries, abi::a1(ctx))); }

GAME_FUNC(ListSetLayout) {
    mem_u8(rdram, data_of(rdram, abi::a0(ctx)) + mem::list_data::layout) = static_cast<uint8_t>(abi::a1(ctx));
}

GAME_FUNC(func_800B046C) { abi::ret(ctx, kind_list); }

GAME_FUNC(ListHighlightPrevious) {
    move_highlight(rdram, ctx, abi::a1(ctx), false);
    abi::ret(ctx, 0);
}

GAME_FUNC(ListHighlightNext) {
    move_highlight(rdram, ctx, abi::a1(ctx), true);
    abi::ret(ctx, 0);
}

GAME_FUNC(ListGetHighlighted) {
    const uint32_t data = data_of(rdram, abi::a1(ctx));
    abi::ret(ctx,
             mem_u16(rdram, data + mem::list_data::count) == 0 ? 0 : entry_at(rdram, data, mem_u16(rdram, data + mem::list_data::highlight)));
}

}  // namespace game
