// EntryList: a small container of widgets, each at its own offset from the list's position.
// Every frame it places them, gives them its clip (and, where asked, its colour) and passes the
// update and the drawing on. It owns them. Also the kind query that answers 12, shared by many
// classes.
#include "hud/local.h"
#include "libs/memory/memory.h"
#include "queues/queues.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace hud;
using namespace widgets;

namespace {

struct EntryArray {
    uint8_t* rdram;
    uint32_t self;
    uint32_t count() const { return mem_u16(rdram, self + mem::entry_list::count); }
    uint32_t entry(uint32_t i) const { return mem_u32(rdram, self + mem::entry_list::entries) + mem::entry_list::entry_size * i; }
    uint32_t widget(uint32_t i) const { return mem_u32(rdram, entry(i) + mem::entry_list::widget); }
};

// The rows' colour (slot 9) and update (slot 5) calls, each through one cache of the native
// function its slot names: a list's rows share one or two classes. While the base class's
// colour setter, and the update forwarder WidgetThunkA with WidgetUpdateChildren, are the rows'
// own and unpatched (asked once an update), their work is done in place, leaving the registers
// and the stack word their calls leave.
class RowCalls {
public:
    RowCalls() : colour_direct_(abi::unpatched(WidgetSetColour)) {}

    // set_entry_colour of a row with the list's colour bytes at `rgba`.
    void colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t rgba) {
        const uint32_t r = mem_u8(rdram, rgba + mem::rgba::red), g = mem_u8(rdram, rgba + mem::rgba::green);
        const uint32_t b = mem_u8(rdram, rgba + mem::rgba::blue), a = mem_u8(rdram, rgba + mem::rgba::alpha);
        const Bound slot = virtual_slot(rdram, w, slot_set_colour, colour_fn_);
        if (slot.fn != WidgetSetColour || !colour_direct_) {
            call_game(rdram, ctx, slot.fn, {slot.self, r, g, b, a});
            return;
        }
        set_colour_as_built(rdram, ctx, slot.self, r, g, b, a);
    }

    // A row's virtual update, WidgetThunkA's walk over the row's children made here while it
    // runs as built.
    void update(uint8_t* rdram, recomp_context* ctx, uint32_t w) { updates_.update(rdram, ctx, w); }

private:
    bool colour_direct_;
    FunctionCache colour_fn_;
    UpdateWalk updates_;
};

// The list's width or height: the largest offset + size over its entries.
uint32_t extent(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t slot, uint32_t offset, uint32_t field) {
    const EntryArray entries{rdram, self};
    mem_u16(rdram, self + field) = 0;
    // A list of text rows measures each label's height every frame: measured in place while the
    // label's measuring and the font's are unpatched.
    const bool labels_in_place = slot == slot_get_height && abi::unpatched({TextLabelGetHeight, FontWrappedTextHeight});
    FunctionCache functions;
    for (uint32_t i = 0; i < entries.count(); i++) {
        const Bound b = virtual_slot(rdram, entries.widget(i), slot, functions);
        const uint32_t size = labels_in_place && b.fn == TextLabelGetHeight ? text_label_height_in_place(rdram, ctx, b.self)
                                                                            : abi::call(b.fn, rdram, ctx, b.self);
        const uint16_t m = static_cast<uint16_t>(size + mem_u16(rdram, entries.entry(i) + offset));
        if (mem_u16(rdram, self + field) < m) mem_u16(rdram, self + field) = m;
    }
    return mem_u16(rdram, self + field);
}

}  // namespace

GAME_FUNC(InitEntryList) {
    const uint32_t self = abi::a0(ctx);
    uint16_t capacity = static_cast<uint16_t>(abi::a1(ctx));
    abi::call(WidgetInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_entry_list_vtable;
    mem_u32(rdram, self + mem::entry_list::entries) = 0;
    if (capacity == 0) capacity = 1;
    mem_u16(rdram, self + mem::entry_list::capacity) = capacity;
    mem_u16(rdram, self + mem::entry_list::count) = 0;
    mem_u32(rdram, self + mem::entry_list::laid_out) = 0;
    const uint32_t array = heap_alloc(rdram, ctx, mem::entry_list::entry_size * capacity, mem::hud_entry_list_tag, 0);
    call_game(rdram, ctx, memset, {array, 0, mem::entry_list::entry_size * capacity});
    mem_u32(rdram, self + mem::entry_list::entries) = array;
    abi::ret(ctx, self);
}

// The entries' pictures go to the free queue; the entries are destroyed with the list.
GAME_FUNC(func_8002B1AC) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::hud_entry_list_vtable;
    const EntryArray entries{rdram, self};
    for (uint32_t i = 0; i < entries.count(); i++) {
        const uint32_t w = entries.widget(i);
        if (w != 0 && mem_u32(rdram, w + mem::widget::image) != 0) {
            call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, w + mem::widget::image, free_kind_picture, 0});
            mem_u32(rdram, w + mem::widget::image) = 0;
        }
        if (w != 0) call_virtual(rdram, ctx, w, slot_destructor, 3);
    }
    heap_free(rdram, ctx, mem_u32(rdram, self + mem::entry_list::entries), mem::hud_entry_list_tag, 0);
    abi::call(WidgetDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(func_8002B2BC) { abi::ret(ctx, 12); }

GAME_FUNC(func_8002B2C4) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::entry_list::laid_out) = 1;
    const EntryArray entries{rdram, self};
    // The clip and place setters run for every row each frame: worked in place while unpatched,
    // each leaving the registers (and the clip setter its stack word) as its call does.
    const bool in_place = abi::unpatched({WidgetSetClip, WidgetSetPosition});
    RowCalls rows;
    for (uint32_t i = 0; i < entries.count(); i++) {
        const uint32_t w = entries.widget(i), e = entries.entry(i);
        const uint32_t top = mem_u16(rdram, self + mem::widget::clip_top), left = mem_u16(rdram, self + mem::widget::clip_left);
        const uint32_t right = mem_u16(rdram, self + mem::widget::clip_right), bottom = mem_u16(rdram, self + mem::widget::clip_bottom);
        if (in_place) {
            mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) - 8) = bottom;
            abi::set_args(ctx, w, top, left, right);
            mem_s16(rdram, w + mem::widget::clip_top) = static_cast<int16_t>(top);
            mem_s16(rdram, w + mem::widget::clip_left) = static_cast<int16_t>(left);
            mem_s16(rdram, w + mem::widget::clip_right) = static_cast<int16_t>(right);
            mem_s16(rdram, w + mem::widget::clip_bottom) = static_cast<int16_t>(bottom);
        } else {
            call_game(rdram, ctx, WidgetSetClip, {w, top, left, right, bottom});
        }
        const uint32_t x = s16_word(static_cast<int16_t>(mem_s16(rdram, self + mem::widget::x) + mem_u16(rdram, e + mem::entry_list::dx)));
        const uint32_t y = s16_word(static_cast<int16_t>(mem_s16(rdram, self + mem::widget::y) + mem_u16(rdram, e + mem::entry_list::dy)));
        if (in_place) {
            abi::set_args(ctx, w, x, y);
            mem_s16(rdram, w + mem::widget::x) = static_cast<int16_t>(x);
            mem_s16(rdram, w + mem::widget::y) = static_cast<int16_t>(y);
        } else {
            abi::call(WidgetSetPosition, rdram, ctx, w, x, y);
        }
        if (mem_u32(rdram, e + mem::entry_list::take_colour) != 0) rows.colour(rdram, ctx, w, self + mem::widget::red);
        rows.update(rdram, ctx, w);
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// A list drawn before it was laid out (or drawn twice without an update) lays itself out first.
GAME_FUNC(func_8002B3CC) {
    const uint32_t self = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    if (mem_u32(rdram, self + mem::entry_list::laid_out) == 0) call_virtual(rdram, ctx, self, slot_update);
    mem_u32(rdram, self + mem::entry_list::laid_out) = 0;
    RenderCalls calls(rdram, ctx, r);
    const EntryArray entries{rdram, self};
    for (uint32_t i = 0; i < entries.count(); i++) gfx = calls.render(entries.widget(i), gfx);
    abi::ret(ctx, calls.call(WidgetRenderChildren, self, gfx));
}

GAME_FUNC(func_8002B4DC) { abi::ret(ctx, extent(rdram, ctx, abi::a0(ctx), slot_get_width, mem::entry_list::dx, mem::widget::width)); }

GAME_FUNC(func_8002B588) { abi::ret(ctx, extent(rdram, ctx, abi::a0(ctx), slot_get_height, mem::entry_list::dy, mem::widget::height)); }

GAME_FUNC(func_8002B634) {
    const EntryArray entries{rdram, abi::a0(ctx)};
    const uint32_t i = abi::a1(ctx) & 0xFFFFu;
    abi::ret(ctx, i < entries.count() ? entries.widget(i) : 0);
}

GAME_FUNC(AddEntryToList) {
    const uint32_t self = abi::a0(ctx), flag = abi::arg(rdram, ctx, 4);
    const uint32_t n = mem_u16(rdram, self + mem::entry_list::count);
    if (n >= mem_u16(rdram, self + mem::entry_list::capacity)) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t e = EntryArray{rdram, self}.entry(n);
    mem_u32(rdram, e + mem::entry_list::widget) = abi::a1(ctx);
    mem_u16(rdram, e + mem::entry_list::dx) = static_cast<uint16_t>(abi::a2(ctx));
    mem_u16(rdram, e + mem::entry_list::dy) = static_cast<uint16_t>(abi::a3(ctx));
    mem_u32(rdram, e + mem::entry_list::take_colour) = flag;
    mem_u16(rdram, self + mem::entry_list::count) = static_cast<uint16_t>(n + 1);
    abi::ret(ctx, flag);
}

// The later entries move down over the removed one; the freed last entry is cleared.
GAME_FUNC(func_8002B6BC) {
    const uint32_t self = abi::a0(ctx), w = abi::a1(ctx);
    if (w == 0) return;
    const EntryArray entries{rdram, self};
    uint32_t i = 0;
    while (i < entries.count() && entries.widget(i) != w) i++;
    if (i == entries.count()) return;
    call_virtual(rdram, ctx, w, slot_destructor, 3);
    const uint32_t count = entries.count() - 1;
    mem_u16(rdram, self + mem::entry_list::count) = static_cast<uint16_t>(count);
    for (uint32_t h = i; h < count; h++)
        call_game(rdram, ctx, memcpy, {entries.entry(h), entries.entry(h + 1), mem::entry_list::entry_size});
    call_game(rdram, ctx, memset, {entries.entry(count), 0, mem::entry_list::entry_size});
}

GAME_FUNC(func_8002B7EC) {
    const uint32_t e = EntryArray{rdram, abi::a0(ctx)}.entry(abi::a1(ctx) & 0xFFFFu);
    mem_u16(rdram, e + mem::entry_list::dx) = static_cast<uint16_t>(mem_u16(rdram, e + mem::entry_list::dx) + abi::a2(ctx));
    mem_u16(rdram, e + mem::entry_list::dy) = static_cast<uint16_t>(mem_u16(rdram, e + mem::entry_list::dy) + abi::a3(ctx));
}

// x comes back to where it was while the clip rectangle and the children move by the
// difference: the clip's left edge ends on x.
GAME_FUNC(func_8002B830) {
    const uint32_t self = abi::a0(ctx);
    const int16_t d = static_cast<int16_t>(mem_u16(rdram, self + mem::widget::x) - mem_u16(rdram, self + mem::widget::clip_left));
    if (d == 0) return;
    mem_u16(rdram, self + mem::widget::x) = mem_u16(rdram, self + mem::widget::clip_left);
    abi::call(WidgetMoveBy, rdram, ctx, self, s16_word(d), 0);
}

}  // namespace game
