// LinkedWidget: the pair of scroll arrows of a list, grid or scroll pane it watches. The top
// arrow fades in while the watched widget's first entry starts above its clip, the bottom
// arrow while its last entry ends below it; each fades out again once its end is in view.
// The arrows stand in a column just left of the watched widget.
#include "heap/heap.h"
#include "widgets/entries.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {

using namespace widgets;
using recomp::load_f32;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The arrows at the column's top and bottom: the top arrow at (x, y), the bottom one with its
// lower edge on y + height.
void place_arrows(uint8_t* rdram, recomp_context* ctx, uint32_t data, int32_t x, int32_t y, int32_t height) {
    const uint32_t top = mem_u32(rdram, data + mem::linked_widget_data::top_arrow), bottom = mem_u32(rdram, data + mem::linked_widget_data::bottom_arrow);
    abi::call(WidgetSetPosition, rdram, ctx, top, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    const int32_t bottom_height = static_cast<int32_t>(call_virtual(rdram, ctx, bottom, slot_get_height) & 0xFFFFu);
    abi::call(WidgetSetPosition, rdram, ctx, bottom, static_cast<uint32_t>(x),
              static_cast<uint32_t>(y + height - bottom_height));
}

// An arrow's fade state one step toward shown or hidden, saturating at 255 and 0.
void fade_arrow(uint8_t* rdram, uint32_t arrow, bool show, uint8_t step) {
    const uint8_t alpha = mem_u8(rdram, arrow + mem::widget::alpha);
    if (show)
        mem_u8(rdram, arrow + mem::widget::alpha) = alpha >= 255 - step ? 255 : static_cast<uint8_t>(alpha + step);
    else
        mem_u8(rdram, arrow + mem::widget::alpha) = step >= alpha ? 0 : static_cast<uint8_t>(alpha - step);
}

}  // namespace

GAME_FUNC(LinkedWidgetInit) {
    const uint32_t self = abi::a0(ctx), watched = abi::a1(ctx), top = abi::a2(ctx), bottom = abi::a3(ctx);
    const uint16_t height_arg = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::linked_vtable;
    const uint32_t data = abi::call(operator_new, rdram, ctx, mem::linked_widget_data::size);
    mem_u32(rdram, self + mem::linked_widget::watched) = watched;
    const int32_t x = mem_s16(rdram, watched + mem::widget::x) - static_cast<int32_t>(call_virtual(rdram, ctx, top, slot_get_width) & 0xFFFFu);
    const int32_t y = mem_s16(rdram, watched + mem::widget::y);
    mem_s16(rdram, self + mem::widget::x) = static_cast<int16_t>(x);
    mem_s16(rdram, self + mem::widget::y) = static_cast<int16_t>(y);
    mem_u16(rdram, self + mem::widget::width) = static_cast<uint16_t>(call_virtual(rdram, ctx, top, slot_get_width));
    // 0xFFFF asks for a column as high as the watched widget's clip.
    const uint16_t height =
        height_arg == 0xFFFF
            ? static_cast<uint16_t>(mem_s16(rdram, watched + mem::widget::clip_bottom) - mem_s16(rdram, watched + mem::widget::clip_top))
            : height_arg;
    mem_u16(rdram, self + mem::widget::height) = height;
    mem_u32(rdram, data + mem::linked_widget_data::top_arrow) = top;
    mem_u32(rdram, data + mem::linked_widget_data::bottom_arrow) = bottom;
    mem_u8(rdram, data + mem::linked_widget_data::fade_step) = 20;
    // A column of height 0 leaves the arrows where their owner puts them.
    if (height_arg != 0) place_arrows(rdram, ctx, data, x, y, height);
    mem_u8(rdram, top + mem::widget::alpha) = 0;
    mem_u8(rdram, bottom + mem::widget::alpha) = 0;
    mem_u32(rdram, self + mem::widget::class_data) = data;
    mem_u8(rdram, self + mem::widget::state) = 1;
    abi::ret(ctx, self);
}

// The arrows are destroyed with it; the watched widget is not its own.
GAME_FUNC(LinkedWidgetDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::linked_vtable;
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    if (data != 0) {
        for (uint32_t field : {mem::linked_widget_data::top_arrow, mem::linked_widget_data::bottom_arrow}) {
            const uint32_t arrow = mem_u32(rdram, data + field);
            if (arrow == 0) continue;
            call_virtual(rdram, ctx, arrow, slot_destructor, 3);
            mem_u32(rdram, data + field) = 0;
        }
        abi::call(operator_delete, rdram, ctx, data);
        mem_u32(rdram, self + mem::widget::class_data) = 0;
    }
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

// The two arrows, then the children; the watched widget is drawn by its own parent.
GAME_FUNC(LinkedWidgetRender) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    RenderCalls calls(rdram, ctx, render_rect(rdram, ctx));
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    gfx = calls.render(mem_u32(rdram, data + mem::linked_widget_data::top_arrow), gfx);
    gfx = calls.render(mem_u32(rdram, data + mem::linked_widget_data::bottom_arrow), gfx);
    calls.call(WidgetRenderChildren, self, gfx);
}

// The colour given to the arrows carries their fade state: its alpha is what the next update
// starts from, so while this widget's own alpha is below 255 both arrows drop to 0.
GAME_FUNC(LinkedWidgetUpdate) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t data = mem_u32(rdram, self + mem::widget::class_data);
    const uint32_t watched = mem_u32(rdram, self + mem::linked_widget::watched);
    const uint32_t top = mem_u32(rdram, data + mem::linked_widget_data::top_arrow), bottom = mem_u32(rdram, data + mem::linked_widget_data::bottom_arrow);
    const uint16_t height = mem_u16(rdram, self + mem::widget::height);
    if (height != 0)
        place_arrows(rdram, ctx, data, mem_s16(rdram, self + mem::widget::x), mem_s16(rdram, self + mem::widget::y), height);
    if (const EntryLayout* layout = entry_layout_of(kind_of(rdram, ctx, watched))) {
        const Entries entries(rdram, watched, *layout);
        const uint32_t count = entries.count();
        if (entries.array() != 0 && count != 0) {
            const uint8_t step = mem_u8(rdram, data + mem::linked_widget_data::fade_step);
            const uint32_t first = entries.at(0), last = entries.at(count - 1);
            fade_arrow(rdram, top, mem_s16(rdram, first + mem::widget::y) < mem_s16(rdram, watched + mem::widget::clip_top), step);
            const int32_t last_bottom =
                mem_s16(rdram, last + mem::widget::y) + static_cast<int32_t>(call_virtual(rdram, ctx, last, slot_get_height));
            fade_arrow(rdram, bottom, last_bottom > mem_s16(rdram, watched + mem::widget::clip_bottom), step);
        }
    }
    const uint32_t shown = mem_u8(rdram, self + mem::widget::alpha) / 255u;
    const float fade_factor = load_f32(rdram, mem::fade);
    for (uint32_t arrow : {top, bottom}) {
        const float a = fade_factor * static_cast<float>(mem_u8(rdram, arrow + mem::widget::alpha) * shown);
        const Bound b = virtual_slot(rdram, arrow, slot_set_colour);
        call_game(rdram, ctx, b.fn,
                  {b.self, mem_u8(rdram, self + mem::widget::red), mem_u8(rdram, self + mem::widget::green),
                   mem_u8(rdram, self + mem::widget::blue), static_cast<uint32_t>(recomp::trunc_w_s(a))});
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
}

GAME_FUNC(LinkedWidgetGetKind) { abi::ret(ctx, kind_linked); }

}  // namespace game
