// BuildWindowFrame: the black nine-piece border around the game's boxes. The centre piece
// fills the rectangle; the edges and corners lie outside it, as far as their own pictures
// reach.
#include "call.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;

namespace {

struct Piece {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t w;
    uint32_t width() const { return call_virtual(rdram, ctx, w, slot_get_width) & 0xFFFFu; }
    uint32_t height() const { return call_virtual(rdram, ctx, w, slot_get_height) & 0xFFFFu; }
    void place(int32_t x, int32_t y) const {
        abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
    }
};

Piece piece(uint8_t* rdram, recomp_context* ctx, uint16_t picture) {
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    const uint32_t w = abi::call(ImageWidgetInit, rdram, ctx, abi::call(operator_new, rdram, ctx, wf::size), image);
    return {rdram, ctx, w};
}

}  // namespace

GAME_FUNC(BuildWindowFrame) {
    const int32_t x0 = static_cast<int16_t>(abi::a0(ctx)), y0 = static_cast<int16_t>(abi::a1(ctx));
    const int32_t x1 = static_cast<int16_t>(abi::a2(ctx)), y1 = static_cast<int16_t>(abi::a3(ctx));
    const uint32_t across = static_cast<uint32_t>(x1 - x0) & 0xFFFFu, down = static_cast<uint32_t>(y1 - y0) & 0xFFFFu;
    const Piece centre = piece(rdram, ctx, frame_centre);
    centre.place(x0, y0);
    abi::call(WidgetSetWidth, rdram, ctx, centre.w, across);
    abi::call(WidgetSetHeight, rdram, ctx, centre.w, down);
    auto attach = [&](const Piece& p) { call_virtual(rdram, ctx, centre.w, slot_add_child, p.w); };
    const Piece top = piece(rdram, ctx, frame_top);
    top.place(x0, y0 - static_cast<int32_t>(top.height()));
    abi::call(WidgetSetWidth, rdram, ctx, top.w, across);
    attach(top);
    const Piece bottom = piece(rdram, ctx, frame_bottom);
    bottom.place(x0, y1);
    abi::call(WidgetSetWidth, rdram, ctx, bottom.w, across);
    attach(bottom);
    const Piece left = piece(rdram, ctx, frame_left);
    left.place(x0 - static_cast<int32_t>(left.width()), y0);
    abi::call(WidgetSetHeight, rdram, ctx, left.w, down);
    attach(left);
    const Piece right = piece(rdram, ctx, frame_right);
    right.place(x1, y0);
    abi::call(WidgetSetHeight, rdram, ctx, right.w, down);
    attach(right);
    const Piece top_left = piece(rdram, ctx, frame_top_left);
    top_left.place(x0 - static_cast<int32_t>(top_left.width()), y0 - static_cast<int32_t>(top_left.height()));
    attach(top_left);
    const Piece top_right = piece(rdram, ctx, frame_top_right);
    top_right.place(x1, y0 - static_cast<int32_t>(top_right.height()));
    attach(top_right);
    const Piece bottom_left = piece(rdram, ctx, frame_bottom_left);
    bottom_left.place(x0 - static_cast<int32_t>(bottom_left.width()), y1);
    attach(bottom_left);
    const Piece bottom_right = piece(rdram, ctx, frame_bottom_right);
    bottom_right.place(x1, y1);
    attach(bottom_right);
    call_game(rdram, ctx, WidgetSetRgbTree, {centre.w, 0, 0, 0, 255});
    abi::ret(ctx, centre.w);
}

}  // namespace game
