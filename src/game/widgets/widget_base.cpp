// Widget: the base record of every interface element and its tree of children.
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/events.h"
#include "memory/records/world.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// The fields WidgetInit sets, at record w of the memory at rdram.
[[gnu::always_inline]] inline void init_fields(uint8_t* rdram, uint32_t w) {
    // The base table goes in with the other fields, so virtual_slot can resolve a call on the
    // record as soon as this function is done.
    mem_u32(rdram, w + mem::widget::vtable) = mem::base_vtable;
    mem_u8(rdram, w + mem::widget::red) = 255;
    mem_u8(rdram, w + mem::widget::green) = 255;
    mem_u8(rdram, w + mem::widget::blue) = 255;
    mem_u8(rdram, w + mem::widget::alpha) = 255;
    // The default clip is left 0, top 0, right 320, bottom 240. Its four halfwords are set at
    // separate places in this list, so change them together.
    mem_s16(rdram, w + mem::widget::clip_right) = 320;
    mem_u32(rdram, w + mem::widget::class_data) = 0;
    mem_u16(rdram, w + mem::widget::height) = 0;
    mem_u16(rdram, w + mem::widget::width) = 0;
    mem_s16(rdram, w + mem::widget::x) = 0;
    mem_s16(rdram, w + mem::widget::y) = 0;
    mem_u32(rdram, w + mem::widget::image) = 0;
    mem_u8(rdram, w + mem::widget::byte_5c) = 0;
    mem_s16(rdram, w + mem::widget::half_5e) = 0;
    mem_s16(rdram, w + mem::widget::clip_top) = 0;
    mem_s16(rdram, w + mem::widget::clip_left) = 0;
    mem_s16(rdram, w + mem::widget::clip_bottom) = 240;
    // A zero link ends a walk, and a zero first_child is how WidgetAddChild recognises an empty
    // list, so all five must be cleared before the record joins a tree.
    mem_u32(rdram, w + mem::widget::parent) = 0;
    mem_u32(rdram, w + mem::widget::previous) = 0;
    mem_u32(rdram, w + mem::widget::next) = 0;
    mem_u32(rdram, w + mem::widget::first_child) = 0;
    mem_u32(rdram, w + mem::widget::last_child) = 0;
    // The callbacks are consecutive words: i = 13 writes at first_button_callback + 52, the last
    // of 56 bytes.
    for (uint32_t i = 0; i < 14; i++) mem_u32(rdram, w + mem::widget::first_button_callback + 4 * i) = 0;
    mem_u8(rdram, w + mem::widget::state) = 1;
    mem_u32(rdram, w + mem::widget::open_callback) = 0;
    mem_u32(rdram, w + mem::widget::close_callback) = 0;
}

}  // namespace

void widgets::init_widget_fields(uint8_t* rdram, uint32_t w) {
    // A word-aligned record in console memory (every heap block is) is written through a base at
    // its first byte:
    // the byte and halfword places then stay within their words and each field's host offset
    // is known when this is built, the same bytes as field by field from rdram.
    if ((w & 3u) == 0 && w >= recomp::rdram_base_address)
        init_fields(rdram + recomp::rdram_offset(w), recomp::rdram_base_address);
    else
        init_fields(rdram, w);
}

GAME_FUNC(WidgetInit) {
    const uint32_t w = abi::a0(ctx);
    init_widget_fields(rdram, w);
    abi::ret(ctx, w);
}

GAME_FUNC(WidgetDestroy) {
    // Both arguments are read before the calls below, which reuse the argument registers.
    const uint32_t w = abi::a0(ctx), flags = abi::a1(ctx);
    // Virtual calls made while the children go see the base class.
    mem_u32(rdram, w + mem::widget::vtable) = mem::base_vtable;
    // The children go before the record's own block, because the walk keeps reading first_child
    // from w.
    abi::call(WidgetDestroyChildren, rdram, ctx, w);
    // Bit 0 of flags asks for the block to be freed as well. WidgetDestroyChildren passes 3, which
    // has it set; with 0 or 2 the memory stays with the caller.
    if (flags & 1) abi::call(operator_delete, rdram, ctx, w);
}

// Only the low 16 bits of each argument are kept, as signed values: 0xFFFF is stored as -1.
// Children are not moved along.
GAME_FUNC(WidgetSetPosition) {
    const uint32_t w = abi::a0(ctx);
    mem_s16(rdram, w + mem::widget::x) = static_cast<int16_t>(abi::a1(ctx));
    mem_s16(rdram, w + mem::widget::y) = static_cast<int16_t>(abi::a2(ctx));
}

GAME_FUNC(WidgetSetWidth) { mem_u16(rdram, abi::a0(ctx) + mem::widget::width) = static_cast<uint16_t>(abi::a1(ctx)); }
// The field is unsigned, so a stored 0xFFFF comes back as 65535, not -1.
GAME_FUNC(WidgetGetWidth) { abi::ret(ctx, mem_u16(rdram, abi::a0(ctx) + mem::widget::width)); }
GAME_FUNC(WidgetSetHeight) { mem_u16(rdram, abi::a0(ctx) + mem::widget::height) = static_cast<uint16_t>(abi::a1(ctx)); }
GAME_FUNC(WidgetGetHeight) { abi::ret(ctx, mem_u16(rdram, abi::a0(ctx) + mem::widget::height)); }

// Channels are cut to their low byte, not clamped: 256 is stored as 0. Alpha is the fifth argument
// and comes from the stack.
GAME_FUNC(WidgetSetColour) {
    const uint32_t w = abi::a0(ctx);
    mem_u8(rdram, w + mem::widget::red) = static_cast<uint8_t>(abi::a1(ctx));
    mem_u8(rdram, w + mem::widget::green) = static_cast<uint8_t>(abi::a2(ctx));
    mem_u8(rdram, w + mem::widget::blue) = static_cast<uint8_t>(abi::a3(ctx));
    mem_u8(rdram, w + mem::widget::alpha) = static_cast<uint8_t>(abi::arg(rdram, ctx, 4));
}

void widgets::set_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const Bound slot = virtual_slot(rdram, w, slot_set_colour);
    // The short path needs both conditions: a class with its own set-colour function, or a patched
    // WidgetSetColour, must still receive a real call. Both paths use slot.self, the object with
    // the slot's this-delta added, instead of w.
    if (slot.fn != WidgetSetColour || !abi::unpatched(WidgetSetColour)) {
        call_game(rdram, ctx, slot.fn, {slot.self, r, g, b, a});
        return;
    }
    set_colour_as_built(rdram, ctx, slot.self, r, g, b, a);
}

// The stack pointer itself is not moved. The alpha word lands at sp - 8, which is sp + 0x10 as
// seen by a callee whose frame starts 24 bytes lower.
void widgets::set_colour_as_built(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // call_game's frame is 24 bytes below sp, the fifth word 16 bytes into it.
    mem_u32(rdram, static_cast<uint32_t>(ctx->gpr[reg::sp]) - 24 + 16) = a;
    // Registers and the stack word get the full 32-bit values, while the record below gets only
    // their low bytes, just as after a real call.
    abi::set_args(ctx, self, r, g, b);
    mem_u8(rdram, self + mem::widget::red) = static_cast<uint8_t>(r);
    mem_u8(rdram, self + mem::widget::green) = static_cast<uint8_t>(g);
    mem_u8(rdram, self + mem::widget::blue) = static_cast<uint8_t>(b);
    mem_u8(rdram, self + mem::widget::alpha) = static_cast<uint8_t>(a);
}

GAME_FUNC(WidgetSetImage) {
    const uint32_t w = abi::a0(ctx), image = abi::a1(ctx), take_size = abi::a2(ctx);
    const uint32_t old = mem_u32(rdram, w + mem::widget::image);
    // The widget owns its picture: the old one is released on every replacement, also when the new
    // image is 0.
    if (old != 0) abi::call(FreeBundleImage, rdram, ctx, old);
    mem_u32(rdram, w + mem::widget::image) = image;
    // With image 0 there is no size to read, so width and height keep their former values even if
    // take_size is set.
    if (take_size != 0 && image != 0) {
        mem_u16(rdram, w + mem::widget::width) = mem_u16(rdram, image + mem::image_item::width);
        mem_u16(rdram, w + mem::widget::height) = mem_u16(rdram, image + mem::image_item::height);
    }
}

// The argument order is top, left, right, bottom.
GAME_FUNC(WidgetSetClip) {
    const uint32_t w = abi::a0(ctx);
    mem_s16(rdram, w + mem::widget::clip_top) = static_cast<int16_t>(abi::a1(ctx));
    mem_s16(rdram, w + mem::widget::clip_left) = static_cast<int16_t>(abi::a2(ctx));
    mem_s16(rdram, w + mem::widget::clip_right) = static_cast<int16_t>(abi::a3(ctx));
    mem_s16(rdram, w + mem::widget::clip_bottom) = static_cast<int16_t>(abi::arg(rdram, ctx, 4));
}

GAME_FUNC(WidgetGetClip) {
    const uint32_t w = abi::a0(ctx);
    // The four addresses follow WidgetSetClip's order: top, left, right, bottom. Each must be
    // writable, since all four are stored to.
    const uint32_t out[4] = {abi::a1(ctx), abi::a2(ctx), abi::a3(ctx), abi::arg(rdram, ctx, 4)};
    const uint32_t fields[4] = {mem::widget::clip_top, mem::widget::clip_left, mem::widget::clip_right, mem::widget::clip_bottom};
    // The halfwords are sign-extended into 32-bit words, so a stored 0xFFF8 is given back as -8.
    for (int i = 0; i < 4; i++) recomp::mem_s32(rdram, out[i]) = mem_s16(rdram, w + fields[i]);
}

// Each child draws over its previous siblings, all with the rectangle given.
GAME_FUNC(WidgetRenderChildren) {
    const uint32_t w = abi::a0(ctx);
    uint32_t gfx = abi::a1(ctx);
    const uint32_t first = mem_u32(rdram, w + mem::widget::first_child);
    if (first != 0) {
        // The rectangle is read as a constructor argument, before RenderCalls takes its own stack
        // frame, because right and bottom are found relative to the caller's sp.
        RenderCalls calls(rdram, ctx, render_rect(rdram, ctx));
        // Each child continues the display list where the one before it ended. The next link is
        // read after the child has rendered, so a render must leave that link intact.
        for (uint32_t c = first; c != 0; c = mem_u32(rdram, c + mem::widget::next)) gfx = calls.render(c, gfx);
    }
    // Without children the display-list position comes back unchanged.
    abi::ret(ctx, gfx);
}

// Children are destroyed and freed first to last; their own links are not cleared.
GAME_FUNC(WidgetDestroyChildren) {
    const uint32_t w = abi::a0(ctx);
    for (;;) {
        const uint32_t c = mem_u32(rdram, w + mem::widget::first_child);
        if (c == 0) break;
        // The head moves on before the destructor runs, since c's block may be gone afterwards and
        // its next link with it. The loop then reads the head afresh from the parent.
        mem_u32(rdram, w + mem::widget::first_child) = mem_u32(rdram, c + mem::widget::next);
        call_virtual(rdram, ctx, c, slot_destructor, 3);
    }
    // During the loop last_child still holds its old value; it is valid again only from here.
    mem_u32(rdram, w + mem::widget::last_child) = 0;
    mem_u32(rdram, w + mem::widget::first_child) = 0;
}

GAME_FUNC(WidgetUpdateChildren) {
    update_children(rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, 0);
}

GAME_FUNC(WidgetAddChild) {
    // The child's links are overwritten without a look at their old values, so a widget that sits
    // in another list must first be taken out with WidgetRemoveChild.
    const uint32_t parent = abi::a0(ctx), child = abi::a1(ctx);
    const uint32_t last = mem_u32(rdram, parent + mem::widget::last_child);
    if (mem_u32(rdram, parent + mem::widget::first_child) == 0) {
        mem_u32(rdram, parent + mem::widget::first_child) = child;
        mem_u32(rdram, child + mem::widget::previous) = 0;
    } else {
        // Adding B after A sets A's next to B and B's previous to A; the parent's last_child then
        // becomes B, while first_child stays A.
        mem_u32(rdram, last + mem::widget::next) = child;
        mem_u32(rdram, child + mem::widget::previous) = last;
    }
    mem_u32(rdram, child + mem::widget::next) = 0;
    mem_u32(rdram, parent + mem::widget::last_child) = child;
    mem_u32(rdram, child + mem::widget::parent) = parent;
    abi::ret(ctx, 1);
}

GAME_FUNC(WidgetRemoveChild) {
    const uint32_t parent = abi::a0(ctx), child = abi::a1(ctx);
    // Membership is established by walking this parent's list, not by the child's parent field. A
    // child of 0 or a stranger ends the walk at 0, and nothing is changed.
    uint32_t c = mem_u32(rdram, parent + mem::widget::first_child);
    while (c != 0 && c != child) c = mem_u32(rdram, c + mem::widget::next);
    if (c == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t prev = mem_u32(rdram, child + mem::widget::previous), next = mem_u32(rdram, child + mem::widget::next);
    // Removing B from A, B, C leaves both ends alone and joins A to C. For an only child prev and
    // next are both 0, so both ends become 0 and the list is empty.
    if (mem_u32(rdram, parent + mem::widget::first_child) == child) mem_u32(rdram, parent + mem::widget::first_child) = next;
    if (mem_u32(rdram, parent + mem::widget::last_child) == child) mem_u32(rdram, parent + mem::widget::last_child) = prev;
    if (prev != 0) mem_u32(rdram, prev + mem::widget::next) = next;
    if (next != 0) mem_u32(rdram, next + mem::widget::previous) = prev;
    // The child is detached, not destroyed: the caller keeps it, with cleared links, and may add
    // it elsewhere or destroy it.
    mem_u32(rdram, child + mem::widget::parent) = 0;
    mem_u32(rdram, child + mem::widget::previous) = 0;
    mem_u32(rdram, child + mem::widget::next) = 0;
    abi::ret(ctx, 1);
}

}  // namespace game
