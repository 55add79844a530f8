#pragma once
// What the widget files share: the Widget record's offsets, virtual calls through a
// widget's table, and the float-to-unsigned conversion of the widget code.
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "memory/records/widgets.h"

namespace game::widgets {

// A widget's class data (the record of its kind).
inline uint32_t data_of(uint8_t* rdram, uint32_t w) { return recomp::mem_u32(rdram, w + mem::widget::class_data); }

// Virtual slots of the widget classes.
enum Slot : uint32_t {
    slot_destructor = 1,
    slot_get_kind = 2,
    slot_get_width = 3,
    slot_get_height = 4,
    slot_update = 5,
    slot_add_child = 6,
    slot_remove_child = 7,
    slot_render = 8,
    slot_set_colour = 9,
    slot_handle_input = 10,
};

// Kind codes (virtual slot 2).
enum Kind : uint8_t {
    kind_text_label = 0,
    kind_text_box = 1,
    kind_shadow_text_box = 2,
    kind_group = 3,
    kind_image = 4,
    kind_rect = 5,
    kind_linked = 7,
    kind_list = 8,
    kind_grid = 9,
    kind_pane = 11,
};

// The function of a virtual slot and the object it gets in a0: an entry is 8 bytes, the
// s16 this-delta at +0 and the function's console address at +4.
struct Bound {
    GameFunction fn;
    uint32_t self;
};
inline Bound virtual_slot(uint8_t* rdram, uint32_t object, uint32_t slot) {
    const uint32_t entry = recomp::mem_u32(rdram, object + mem::widget::vtable) + mem::virtual_entry::size * slot;
    const uint32_t delta = static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return {recomp::get_function(recomp::mem_u32(rdram, entry + mem::virtual_entry::function)), object + delta};
}

// The native functions of console addresses, the last one looked up kept: a walk over a
// widget's children asks for the same class's function again and again. The map is not changed
// while game code runs.
class FunctionCache {
public:
    GameFunction at(uint32_t address) {
        if (fn_ == nullptr || address != address_) {
            fn_ = recomp::get_function(address);
            address_ = address;
        }
        return fn_;
    }

private:
    uint32_t address_ = 0;
    GameFunction fn_ = nullptr;
};
// virtual_slot with the function looked up through `cache`.
inline Bound virtual_slot(uint8_t* rdram, uint32_t object, uint32_t slot, FunctionCache& cache) {
    const uint32_t entry = recomp::mem_u32(rdram, object + mem::widget::vtable) + mem::virtual_entry::size * slot;
    const uint32_t delta = static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return {cache.at(recomp::mem_u32(rdram, entry + mem::virtual_entry::function)), object + delta};
}

// update_widget (widgets.h) of each child of `w` in turn, as WidgetUpdateChildren's walk makes
// them, in one walk.
void update_children(uint8_t* rdram, recomp_context* ctx, uint32_t w);

// Widgets' virtual updates, for a walk over many. The update of the group, image and label
// classes is WidgetThunkA, which only updates the children: while it and WidgetUpdateChildren
// run as built (asked once, when the walk is made) that walk is made here, with the registers
// their calls leave (a0 the object, v0 0 once the children are done). The update functions of
// the walk's classes are looked up through one cache.
class UpdateWalk {
public:
    UpdateWalk();
    void update(uint8_t* rdram, recomp_context* ctx, uint32_t w);
    void children(uint8_t* rdram, recomp_context* ctx, uint32_t w);

private:
    bool direct_;
    FunctionCache functions_;
};

// A virtual call with up to three more register arguments; gives back v0.
inline uint32_t call_virtual(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t slot, uint32_t x1 = 0,
                             uint32_t x2 = 0, uint32_t x3 = 0) {
    const Bound b = virtual_slot(rdram, object, slot);
    return abi::call(b.fn, rdram, ctx, b.self, x1, x2, x3);
}

// The kind of a widget, through its virtual table.
inline uint8_t kind_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<uint8_t>(call_virtual(rdram, ctx, w, slot_get_kind));
}

// The rectangle arguments of a render: low halves of a2, a3 and of the stack words at
// sp+0x10 and sp+0x14.
struct Rect {
    int16_t left, top, right, bottom;
};
inline Rect render_rect(uint8_t* rdram, recomp_context* ctx) {
    return {static_cast<int16_t>(abi::arg(rdram, ctx, 2)), static_cast<int16_t>(abi::arg(rdram, ctx, 3)),
            static_cast<int16_t>(abi::arg(rdram, ctx, 4)), static_cast<int16_t>(abi::arg(rdram, ctx, 5))};
}

// A picture at x, y (its far edges right and bottom) cut to the clip L, T, RB, BB: the image's
// columns c0..c1 and rows r0..r1 left showing (sx and sy the screen pixels per image pixel) and
// where they start on screen. Touching edges count as visible; the cut then leaves nothing.
struct ImageCut {
    bool visible;
    int16_t c0, r0, c1, r1;
    int32_t dx, dy;
};
inline ImageCut cut_image(int16_t x, int16_t y, int16_t right, int16_t bottom, int16_t L, int16_t T, int16_t RB,
                          int16_t BB, int16_t iw, int16_t ih, float sx, float sy) {
    ImageCut c{!(right < L || bottom < T || RB < x || BB < y), 0, 0, iw, ih, x, y};
    if (!c.visible) return c;
    auto cut = [](int32_t pixels, float scale) {
        return static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(pixels) / scale));
    };
    if (x < L) {
        c.c0 = cut(L - x, sx);
        c.dx = L;
    }
    if (RB < right) c.c1 = static_cast<int16_t>(iw - cut(right - RB, sx));
    if (y < T) {
        c.r0 = cut(T - y, sy);
        c.dy = T;
    }
    if (BB < bottom) c.r1 = static_cast<int16_t>(ih - cut(bottom - BB, sy));
    return c;
}

// Render calls (slot 8) of several widgets with one rectangle: left and top go in a2 and a3,
// right and bottom in the stack words of one frame, written again before every call.
class RenderCalls {
public:
    RenderCalls(uint8_t* rdram, recomp_context* ctx, Rect r) : rdram_(rdram), ctx_(ctx), frame_(ctx, 24), r_(r) {}
    // Renders `object` (virtually) or calls `fn` directly with it; gives the new display-list end.
    uint32_t render(uint32_t object, uint32_t gfx) {
        const Bound b = virtual_slot(rdram_, object, slot_render, functions_);
        return call(b.fn, b.self, gfx);
    }
    uint32_t call(GameFunction fn, uint32_t self, uint32_t gfx) {
        place(self, gfx);
        fn(rdram_, ctx_);
        return abi::v0(ctx_);
    }
    // The argument words of a render call placed as call() places them, for native code that
    // stands in for the call.
    void place(uint32_t self, uint32_t gfx) {
        recomp::mem_u32(rdram_, frame_.base() + 16) = s16_word(r_.right);
        recomp::mem_u32(rdram_, frame_.base() + 20) = s16_word(r_.bottom);
        abi::set_args(ctx_, self, gfx, s16_word(r_.left), s16_word(r_.top));
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    StackFrame frame_;
    Rect r_;
    FunctionCache functions_;
};

// Calls the game function at a console address held in a record (a callback).
inline uint32_t call_callback(uint8_t* rdram, recomp_context* ctx, uint32_t function, uint32_t x0, uint32_t x1 = 0,
                              uint32_t x2 = 0, uint32_t x3 = 0) {
    return abi::call(recomp::get_function(function), rdram, ctx, x0, x1, x2, x3);
}

}  // namespace game::widgets
