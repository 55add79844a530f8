// Changes to a whole panel at once: one clip edge, the whole clip, one colour component or
// the whole colour of a widget and of every widget below it, moving a widget with everything
// below it, and swapping a widget's picture. The entries of lists, grids and panes are not
// children: these operations do not reach them (their owner places and clips them again).
#include "gfx/gfx.h"
#include "memory/records/events.h"
#include "widgets/text_data.h"
#include "widgets/widgets.h"
#include "memory/records/world.h"

namespace game {

using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Visits w and then, depth first, each child's subtree in sibling order (each widget before
// its children). A null widget is nothing to visit.
template <class Visit>
void for_tree(uint8_t* rdram, uint32_t w, const Visit& visit) {
    if (w == 0) return;
    visit(w);
    for (uint32_t c = mem_u32(rdram, w + mem::widget::first_child); c != 0; c = mem_u32(rdram, c + mem::widget::next))
        for_tree(rdram, c, visit);
}

// The same values stored in the same fields of every widget of the tree.
void set_s16_tree(uint8_t* rdram, uint32_t w, std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
    for_tree(rdram, w, [&](uint32_t v) {
        for (auto [field, value] : fields) mem_s16(rdram, v + field) = static_cast<int16_t>(value);
    });
}
void set_u8_tree(uint8_t* rdram, uint32_t w, std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
    for_tree(rdram, w, [&](uint32_t v) {
        for (auto [field, value] : fields) mem_u8(rdram, v + field) = static_cast<uint8_t>(value);
    });
}

void add_s16(uint8_t* rdram, uint32_t at, int32_t d) {
    mem_s16(rdram, at) = static_cast<int16_t>(mem_s16(rdram, at) + d);
}

void move_tree(uint8_t* rdram, recomp_context* ctx, uint32_t w, int16_t dx, int16_t dy) {
    for_tree(rdram, w, [&](uint32_t v) {
        for (uint32_t f : {mem::widget::x, mem::widget::clip_left, mem::widget::clip_right}) add_s16(rdram, v + f, dx);
        for (uint32_t f : {mem::widget::y, mem::widget::clip_top, mem::widget::clip_bottom}) add_s16(rdram, v + f, dy);
        // A text box's wrap edges move along; a label's text span is its clip.
        const uint8_t kind = kind_of(rdram, ctx, v);
        if (kind == kind_text_box || kind == kind_shadow_text_box) {
            const uint32_t data = mem_u32(rdram, v + mem::widget::class_data);
            add_s16(rdram, data + mem::text_data::wrap_left, dx);
            add_s16(rdram, data + mem::text_data::wrap_right, dx);
        }
    });
}

}  // namespace

// Unlike WidgetSetImage: a null picture changes nothing, the old one is released only when
// asked, and the new one's size is always taken.
GAME_FUNC(WidgetReplaceImage) {
    const uint32_t w = abi::a0(ctx), image = abi::a1(ctx), free_old = abi::a2(ctx);
    if (image == 0 || w == 0) return;
    // Releasing a picture the widget does not have would hand the release a null item.
    const uint32_t old = mem_u32(rdram, w + mem::widget::image);
    if (free_old != 0 && old != 0) abi::call(FreeBundleImage, rdram, ctx, old);
    mem_u32(rdram, w + mem::widget::image) = image;
    abi::call(WidgetSetWidth, rdram, ctx, w, mem_u16(rdram, image + mem::image_item::width));
    abi::call(WidgetSetHeight, rdram, ctx, w, mem_u16(rdram, image + mem::image_item::height));
}

// The argument order is left, top, right, bottom (WidgetSetClip's is top, left, ...).
GAME_FUNC(WidgetSetClipTree) {
    set_s16_tree(rdram, abi::a0(ctx),
                 {{mem::widget::clip_left, abi::a1(ctx)},
                  {mem::widget::clip_top, abi::a2(ctx)},
                  {mem::widget::clip_right, abi::a3(ctx)},
                  {mem::widget::clip_bottom, abi::arg(rdram, ctx, 4)}});
}
GAME_FUNC(WidgetSetClipLeftTree) { set_s16_tree(rdram, abi::a0(ctx), {{mem::widget::clip_left, abi::a1(ctx)}}); }
GAME_FUNC(WidgetSetClipRightTree) { set_s16_tree(rdram, abi::a0(ctx), {{mem::widget::clip_right, abi::a1(ctx)}}); }
GAME_FUNC(WidgetSetClipTopTree) { set_s16_tree(rdram, abi::a0(ctx), {{mem::widget::clip_top, abi::a1(ctx)}}); }
GAME_FUNC(WidgetSetClipBottomTree) { set_s16_tree(rdram, abi::a0(ctx), {{mem::widget::clip_bottom, abi::a1(ctx)}}); }

GAME_FUNC(WidgetSetColourTree) {
    set_u8_tree(rdram, abi::a0(ctx),
                {{mem::widget::red, abi::a1(ctx)},
                 {mem::widget::green, abi::a2(ctx)},
                 {mem::widget::blue, abi::a3(ctx)},
                 {mem::widget::alpha, abi::arg(rdram, ctx, 4)}});
}
GAME_FUNC(WidgetSetRedTree) { set_u8_tree(rdram, abi::a0(ctx), {{mem::widget::red, abi::a1(ctx)}}); }
GAME_FUNC(WidgetSetGreenTree) { set_u8_tree(rdram, abi::a0(ctx), {{mem::widget::green, abi::a1(ctx)}}); }
GAME_FUNC(WidgetSetBlueTree) { set_u8_tree(rdram, abi::a0(ctx), {{mem::widget::blue, abi::a1(ctx)}}); }
GAME_FUNC(WidgetSetAlphaTree) { set_u8_tree(rdram, abi::a0(ctx), {{mem::widget::alpha, abi::a1(ctx)}}); }

// Positions and clips of the whole tree move, each sum kept to 16 bits.
GAME_FUNC(WidgetMoveBy) {
    move_tree(rdram, ctx, abi::a0(ctx), static_cast<int16_t>(abi::a1(ctx)), static_cast<int16_t>(abi::a2(ctx)));
}

// The whole tree moves so that w lands at (x, y). A null widget has no position to move
// from: nothing happens.
GAME_FUNC(WidgetMoveTo) {
    const uint32_t w = abi::a0(ctx);
    if (w == 0) return;
    const int16_t dx = static_cast<int16_t>(abi::a1(ctx) - static_cast<uint32_t>(mem_s16(rdram, w + mem::widget::x)));
    const int16_t dy = static_cast<int16_t>(abi::a2(ctx) - static_cast<uint32_t>(mem_s16(rdram, w + mem::widget::y)));
    move_tree(rdram, ctx, w, dx, dy);
}

}  // namespace game
