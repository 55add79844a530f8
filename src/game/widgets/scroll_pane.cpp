// ScrollPane: a column of entries that may be taller than the pane's clip, scrolled smoothly.
// Down and Up pick the next entry not wholly in view and set a scroll target that brings it
// to the clip's bottom or top edge; every update moves the scroll offset a few pixels toward
// that target. The pane owns its entries in an array and hands them its own alpha.
#include "heap/heap.h"
#include "widgets/entries.h"
#include "memory/records/widgets.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// One animation step of an s16 value toward its target, stopping on it.
void step_toward(uint8_t* rdram, uint32_t now_at, uint32_t target_at, int32_t step) {
    const int32_t now = mem_s16(rdram, now_at), target = mem_s16(rdram, target_at);
    int32_t next = now;
    if (now < target) {
        next = now + step;
        if (next > target) next = target;
    } else if (now > target) {
        next = now - step;
        if (next < target) next = target;
    }
    mem_s16(rdram, now_at) = static_cast<int16_t>(next);
}

// Up and Down wait while a scroll is still running.
bool scrolling(uint8_t* rdram, uint32_t data) {
    return mem_s16(rdram, data + mem::pane_data::scroll) != mem_s16(rdram, data + mem::pane_data::scroll_target);
}

}  // namespace

// The next entry whose bottom lies below the clip is brought up to the clip's bottom edge,
// but the content is never lifted further than its last pixel at that edge.
GAME_FUNC(ScrollPaneDown) {
    const uint32_t pane = abi::a1(ctx);
    Entries entries(rdram, pane, pane_entries);
    const uint32_t data = entries.data();
    while (!scrolling(rdram, data) && static_cast<int32_t>(entries.cursor()) < static_cast<int32_t>(entries.count()) - 1) {
        entries.set_cursor(entries.cursor() + 1);
        const uint32_t e = entries.at(entries.cursor());
        const int16_t bottom = static_cast<int16_t>(mem_s16(rdram, e + mem::widget::y) + call_virtual(rdram, ctx, e, slot_get_height));
        const int16_t clip_bottom = mem_s16(rdram, pane + mem::widget::clip_bottom);
        if (bottom <= clip_bottom) continue;
        int16_t target = static_cast<int16_t>(mem_s16(rdram, data + mem::pane_data::scroll_target) - (bottom - clip_bottom));
        const int16_t lowest = static_cast<int16_t>(clip_bottom - mem_s16(rdram, pane + mem::widget::clip_top) -
                                                    static_cast<int32_t>(call_virtual(rdram, ctx, pane, slot_get_height)));
        if (target < lowest) target = lowest;
        mem_s16(rdram, data + mem::pane_data::scroll_target) = target;
        break;
    }
    abi::ret(ctx, 0);
}

// The previous entry whose top lies above the clip is brought down to the clip's top edge,
// but never further than the content's top.
GAME_FUNC(ScrollPaneUp) {
    const uint32_t pane = abi::a1(ctx);
    Entries entries(rdram, pane, pane_entries);
    const uint32_t data = entries.data();
    while (!scrolling(rdram, data) && entries.cursor() != 0) {
        entries.set_cursor(entries.cursor() - 1);
        const int16_t y = mem_s16(rdram, entries.at(entries.cursor()) + mem::widget::y);
        const int16_t clip_top = mem_s16(rdram, pane + mem::widget::clip_top);
        if (y >= clip_top) continue;
        int16_t target = static_cast<int16_t>(mem_s16(rdram, data + mem::pane_data::scroll_target) + (clip_top - y));
        if (target > 0) target = 0;
        mem_s16(rdram, data + mem::pane_data::scroll_target) = target;
        break;
    }
    abi::ret(ctx, 0);
}

// The A callback of the pane (and of other screens): hands its second argument back.
GAME_FUNC(func_80041018) { abi::ret(ctx, abi::a1(ctx)); }

GAME_FUNC(ScrollPaneInit) {
    const uint32_t self = abi::a0(ctx);
    const uint8_t capacity = static_cast<uint8_t>(abi::a1(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::pane_vtable;
    const uint32_t data = abi::call(operator_new, rdram, ctx, mem::pane_data::size);
    mem_u8(rdram, data + mem::pane_data::step) = 5;
    mem_u8(rdram, data + mem::pane_data::field_01) = 32;
    mem_s16(rdram, data + mem::pane_data::scroll) = 0;
    mem_s16(rdram, data + mem::pane_data::scroll_target) = 0;
    // The second animated pair is read by nothing but its own animation step; it starts at
    // rest rather than moving between two leftover heap values.
    mem_s16(rdram, data + mem::pane_data::second_now) = 0;
    mem_s16(rdram, data + mem::pane_data::second_target) = 0;
    mem_u8(rdram, data + mem::pane_data::cursor) = 0;
    mem_u8(rdram, data + mem::pane_data::count) = 0;
    mem_u8(rdram, data + mem::pane_data::gap) = 0;
    mem_u8(rdram, data + mem::pane_data::capacity) = capacity;
    mem_s16(rdram, self + mem::widget::x) = 0;
    mem_s16(rdram, self + mem::widget::y) = 0;
    mem_u16(rdram, self + mem::widget::width) = 0;
    mem_u16(rdram, self + mem::widget::height) = 0;
    mem_u32(rdram, self + mem::widget::open_callback) = 0;
    mem_u32(rdram, self + mem::widget::close_callback) = 0;
    set_entry_callbacks(rdram, self, {fn::ScrollPaneUp, fn::ScrollPaneDown, fn::ReturnZero_800B100C, fn::ReturnZero_800B1014, fn::func_80041018_800B101C});
    mem_u32(rdram, data + mem::pane_data::entries) = new_entry_array(rdram, ctx, capacity, mem::pane_tag);
    mem_u32(rdram, self + mem::widget::class_data) = data;
    abi::call(WidgetSetState, rdram, ctx, self, 1);
    abi::ret(ctx, self);
}

GAME_FUNC(ScrollPaneDestroy) { destroy_entry_owner(rdram, ctx, mem::pane_vtable, pane_entries, mem::pane_tag, false); }

GAME_FUNC(ScrollPaneRender) {
    render_entries_and_children(rdram, ctx, abi::a0(ctx), abi::a1(ctx), render_rect(rdram, ctx), pane_entries);
}

// Stacks the entries down from the pane's position plus the scroll offset as it stands, then
// moves the offset one step toward its target: the entries follow one update later.
GAME_FUNC(ScrollPaneUpdate) {
    const uint32_t self = abi::a0(ctx);
    const Entries entries(rdram, self, pane_entries);
    const uint32_t data = entries.data();
    int32_t total = 0;
    if (entries.array() != 0) {
        for (uint32_t i = 0; i < entries.count(); i++) {
            const uint32_t e = entries.at(i);
            copy_clip(rdram, self, e);
            span_text_entry(rdram, ctx, self, e);
            const int32_t y = mem_s16(rdram, self + mem::widget::y) + mem_s16(rdram, data + mem::pane_data::scroll) + total;
            abi::call(WidgetSetPosition, rdram, ctx, e, s16_word(mem_s16(rdram, self + mem::widget::x)),
                      static_cast<uint32_t>(y));
            mem_u8(rdram, e + mem::widget::alpha) = mem_u8(rdram, self + mem::widget::alpha);
            total += static_cast<int32_t>(call_virtual(rdram, ctx, e, slot_get_height) & 0xFFFFu) +
                     mem_u8(rdram, data + mem::pane_data::gap);
        }
    }
    abi::call(WidgetSetHeight, rdram, ctx, self, static_cast<uint32_t>(total - mem_u8(rdram, data + mem::pane_data::gap)) & 0xFFFFu);
    const int32_t step = mem_u8(rdram, data + mem::pane_data::step);
    step_toward(rdram, data + mem::pane_data::second_now, data + mem::pane_data::second_target, step);
    step_toward(rdram, data + mem::pane_data::scroll, data + mem::pane_data::scroll_target, step);
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
}

// A new entry stays invisible (alpha 0) until the next update places it; its own update is
// not run.
GAME_FUNC(ScrollPaneAppend) {
    abi::ret(ctx, append_entry(rdram, ctx, abi::a0(ctx), pane_entries, abi::a1(ctx), Admit::hidden));
}

// Neither the cursor nor the scroll values change; the entry is neither destroyed nor changed.
GAME_FUNC(ScrollPaneRemove) { abi::ret(ctx, remove_entry(rdram, abi::a0(ctx), pane_entries, abi::a1(ctx))); }

GAME_FUNC(func_800B1630) { abi::ret(ctx, kind_pane); }

}  // namespace game
