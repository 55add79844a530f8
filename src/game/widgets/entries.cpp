// The entries arrays of the list-like widgets: allocation, appending, removing, drawing and
// destroying, one way for the list, the grid and the scroll pane.
#include "widgets/entries.h"

#include "heap/heap.h"
#include "widgets/list_data.h"
#include "widgets/widgets.h"

namespace game::widgets {

using recomp::mem_s16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Entries destroyed, array freed, class data deleted.
void release_entries(uint8_t* rdram, recomp_context* ctx, uint32_t self, const EntryLayout& l, uint32_t tag,
                     bool whole_capacity) {
    Entries entries(rdram, self, l);
    // A widget without class data has nothing to release.
    if (entries.data() == 0) return;
    // The order matters: the entries are reached through the array, and the array's address lies
    // in the class data, so each is released before what leads to it.
    destroy_entries(rdram, ctx, entries, whole_capacity);
    if (entries.array() != 0) {
        heap_free(rdram, ctx, entries.array(), tag, 0);
        mem_u32(rdram, entries.data() + l.array) = 0;
    }
    abi::call(operator_delete, rdram, ctx, entries.data());
    // Clearing the word keeps the widget from pointing at deleted class data during the rest of
    // its destruction.
    mem_u32(rdram, self + mem::widget::class_data) = 0;
}

}  // namespace

// Kinds without an entries array give null, so a caller has to test the result before using it.
const EntryLayout* entry_layout_of(uint32_t kind) {
    switch (kind) {
    case kind_list:
        return &list_entries;
    case kind_grid:
        return &grid_entries;
    case kind_pane:
        return &pane_entries;
    default:
        return nullptr;
    }
}

uint32_t new_entry_array(uint8_t* rdram, recomp_context* ctx, uint32_t capacity, uint32_t tag) {
    // No array is made for capacity 0; append_entry and destroy_entries both take address 0 as
    // having no array.
    if (capacity == 0) return 0;
    const uint32_t array = heap_alloc(rdram, ctx, 4u * capacity, tag, 0);
    // The places must start at 0: destroy_entries may walk the whole capacity and would take any
    // other leftover word for a widget to destroy.
    for (uint32_t i = 0; i < capacity; i++) mem_u32(rdram, array + 4 * i) = 0;
    return array;
}

void copy_clip(uint8_t* rdram, uint32_t owner, uint32_t e) {
    // The four edges fill two words (left and right, top and bottom). Between word-aligned
    // records the two words are copied whole: the same bytes, forward as the edges go.
    static_assert(mem::widget::clip_left % 4 == 0 && mem::widget::clip_right == mem::widget::clip_left + 2 &&
                  mem::widget::clip_top == mem::widget::clip_left + 4 && mem::widget::clip_bottom == mem::widget::clip_top + 2);
    // Joining the addresses tests both at once: a low bit set in either one survives the OR and
    // sends the copy to the edge by edge path.
    if (((owner | e) & 3u) == 0) {
        mem_u32(rdram, e + mem::widget::clip_left) = mem_u32(rdram, owner + mem::widget::clip_left);
        mem_u32(rdram, e + mem::widget::clip_top) = mem_u32(rdram, owner + mem::widget::clip_top);
        return;
    }
    for (uint32_t f : {mem::widget::clip_left, mem::widget::clip_right, mem::widget::clip_top, mem::widget::clip_bottom})
        mem_s16(rdram, e + f) = mem_s16(rdram, owner + f);
}

// Gives a text box the owner's left and right clip edges as its span; other kinds are left alone.
// The kind is returned so that the caller need not ask for it again.
uint8_t span_text_entry(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t e) {
    const uint8_t kind = kind_of(rdram, ctx, e);
    if (kind == kind_text_box || kind == kind_shadow_text_box)
        abi::call(WidgetSetTextSpan, rdram, ctx, e, s16_word(mem_s16(rdram, owner + mem::widget::clip_left)),
                  s16_word(mem_s16(rdram, owner + mem::widget::clip_right)));
    return kind;
}

void set_entry_colour(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t rgba) {
    set_colour(rdram, ctx, e, mem_u8(rdram, rgba + mem::rgba::red), mem_u8(rdram, rgba + mem::rgba::green),
               mem_u8(rdram, rgba + mem::rgba::blue), mem_u8(rdram, rgba + mem::rgba::alpha));
}

// Answers 0 when there is no array or it is full, and then the widget is untouched and not held
// here. Once appended it is destroyed along with the other entries by destroy_entries, unless it
// is removed first.
uint32_t append_entry(uint8_t* rdram, recomp_context* ctx, uint32_t self, const EntryLayout& l, uint32_t e,
                      Admit how) {
    Entries entries(rdram, self, l);
    if (entries.array() == 0 || entries.count() >= entries.capacity()) return 0;
    // The clip edges are copied first so that update_widget already works with the owner's.
    copy_clip(rdram, self, e);
    if (how == Admit::update)
        update_widget(rdram, ctx, e);
    else
        mem_u8(rdram, e + mem::widget::alpha) = 0;
    const uint32_t n = entries.count();
    entries.set(n, e);
    entries.set_count(n + 1);
    return 1;
}

// The index must be below the count; with a count of 0 the subtraction would wrap. Removing index
// 1 from A, B, C, D moves C and D down and sets the last place to 0, leaving A, C, D. Without that
// 0, D would stand twice in the array and a walk over the whole capacity would destroy it twice.
void remove_entry_at(Entries& entries, uint32_t index) {
    const uint32_t count = entries.count();
    for (uint32_t i = index; i + 1 < count; i++) entries.set(i, entries.at(i + 1));
    entries.set(count - 1, 0);
    entries.set_count(count - 1);
}

// Looks for the widget by its address and takes out the first match. The widget is not destroyed,
// so it is left to the caller; 0 means it was not among the entries.
uint32_t remove_entry(uint8_t* rdram, uint32_t self, const EntryLayout& l, uint32_t e) {
    Entries entries(rdram, self, l);
    const uint32_t count = entries.count();
    uint32_t i = 0;
    while (i < count && entries.at(i) != e) i++;
    if (i == count) return 0;
    remove_entry_at(entries, i);
    return 1;
}

void destroy_entries(uint8_t* rdram, recomp_context* ctx, Entries& entries, bool whole_capacity) {
    if (entries.array() == 0) return;
    // Walking the whole capacity also reaches widgets stored beyond the count.
    for (uint32_t i = 0; i < (whole_capacity ? entries.capacity() : entries.count()); i++) {
        const uint32_t e = entries.at(i);
        if (e == 0) continue;
        call_virtual(rdram, ctx, e, slot_destructor, 3);
        // The emptied place is skipped by a later pass here and by the drawing loop, which matters
        // because the count is not lowered.
        entries.set(i, 0);
    }
}

void destroy_entry_owner(uint8_t* rdram, recomp_context* ctx, uint32_t vtable, const EntryLayout& l, uint32_t tag,
                         bool whole_capacity) {
    // Both arguments are taken out of the registers before the calls below put their own there.
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = vtable;
    release_entries(rdram, ctx, self, l, tag, whole_capacity);
    // The base destruction comes last, since releasing the entries still reads the widget's class
    // data.
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

// Each render call takes the current gfx position and returns the next, so the result has to be
// passed along. The entries are drawn first and the widget's children after them.
uint32_t render_entries_and_children(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t gfx, Rect r,
                                     const EntryLayout& l) {
    RenderCalls calls(rdram, ctx, r);
    const Entries entries(rdram, self, l);
    for (uint32_t i = 0; i < entries.count(); i++) {
        const uint32_t e = entries.at(i);
        if (e != 0) gfx = calls.render(e, gfx);
    }
    return calls.call(WidgetRenderChildren, self, gfx);
}

// Swings the counter between 0 and the period's end and blends each highlight channel between its
// two colours by it. The alpha is also scaled by the owner's: 128 with a scale of 256 halves it.
void advance_highlight_pulse(uint8_t* rdram, uint32_t owner, uint32_t data, float alpha_scale, float alpha_bound) {
    const int32_t period = mem_u8(rdram, data + mem::list_data::pulse_period);
    // A period of 0 would divide by zero: the pulse stands still.
    if (period == 0) return;
    // The step is a byte that wraps, so 255 acts as -1: 5 plus 255 is cut to 4.
    const uint8_t counter =
        static_cast<uint8_t>(mem_u8(rdram, data + mem::list_data::pulse_counter) + mem_u8(rdram, data + mem::list_data::pulse_step));
    mem_u8(rdram, data + mem::list_data::pulse_counter) = counter;
    // The step changes sign at both ends: with period 10 and step 1 the counter climbs to 9, the
    // step becomes 255, and at 0 it turns back to 1.
    if (counter == 0 || !(static_cast<int32_t>(counter) < period - 1))
        mem_u8(rdram, data + mem::list_data::pulse_step) = static_cast<uint8_t>(0u - mem_u8(rdram, data + mem::list_data::pulse_step));
    auto channel = [&](uint32_t i) {
        const int32_t from = mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i);
        const int32_t to = mem_u8(rdram, data + mem::list_data::pulse_colours + 2 * i + 1);
        // The division comes first and drops the remainder: from 0 to 100 over period 30 moves 3
        // per count and reaches 87 at counter 29. A falling channel works through unsigned
        // wrapping: from 200 to 100 over period 10 gives 170 at counter 3.
        return static_cast<uint32_t>(from) + counter * static_cast<uint32_t>((to - from) / period);
    };
    for (uint32_t i = 0; i < 3; i++) mem_u8(rdram, data + mem::list_data::highlight_colour + i) = static_cast<uint8_t>(channel(i));
    const int16_t a = static_cast<int16_t>(channel(3));
    const float f = static_cast<float>(mem_u8(rdram, owner + mem::widget::alpha)) / alpha_scale * static_cast<float>(a);
    mem_u8(rdram, data + mem::list_data::highlight_colour + mem::rgba::alpha) = static_cast<uint8_t>(to_unsigned(f, alpha_bound));
}

}  // namespace game::widgets
