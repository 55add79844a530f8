// BuildWindowFrame: the black nine-piece border around the game's boxes. The centre piece
// fills the rectangle; the edges and corners lie outside it, as far as their own pictures
// reach.
#include "memory/prelude.h"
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
    const uint32_t w = widgets::new_bundle_picture(rdram, ctx, picture);
    return {rdram, ctx, w};
}

// The border pieces in the order they are attached: each stands at x0 or x1 (moved left by its
// own width when it lies left of the rectangle) and at y0 or y1 (moved up by its own height
// when it lies above), the edges stretched along the rectangle's side.
enum class Stretch { none, across, down };
struct Border {
    uint16_t picture;
    bool right, left_of, bottom, above;
    Stretch stretch;
};
constexpr Border kBorder[] = {
    {frame_top, false, false, false, true, Stretch::across},
    {frame_bottom, false, false, true, false, Stretch::across},
    {frame_left, false, true, false, false, Stretch::down},
    {frame_right, true, false, false, false, Stretch::down},
    {frame_top_left, false, true, false, true, Stretch::none},
    {frame_top_right, true, false, false, true, Stretch::none},
    {frame_bottom_left, false, true, true, false, Stretch::none},
    {frame_bottom_right, true, false, true, false, Stretch::none},
};

}  // namespace

GAME_FUNC(BuildWindowFrame) {
    const int32_t x0 = static_cast<int16_t>(abi::a0(ctx)), y0 = static_cast<int16_t>(abi::a1(ctx));
    const int32_t x1 = static_cast<int16_t>(abi::a2(ctx)), y1 = static_cast<int16_t>(abi::a3(ctx));
    const uint32_t across = static_cast<uint32_t>(x1 - x0) & 0xFFFFu, down = static_cast<uint32_t>(y1 - y0) & 0xFFFFu;
    const Piece centre = piece(rdram, ctx, frame_centre);
    centre.place(x0, y0);
    abi::call(WidgetSetWidth, rdram, ctx, centre.w, across);
    abi::call(WidgetSetHeight, rdram, ctx, centre.w, down);
    for (const Border& e : kBorder) {
        const Piece p = piece(rdram, ctx, e.picture);
        p.place((e.right ? x1 : x0) - (e.left_of ? static_cast<int32_t>(p.width()) : 0),
                (e.bottom ? y1 : y0) - (e.above ? static_cast<int32_t>(p.height()) : 0));
        if (e.stretch == Stretch::across) abi::call(WidgetSetWidth, rdram, ctx, p.w, across);
        if (e.stretch == Stretch::down) abi::call(WidgetSetHeight, rdram, ctx, p.w, down);
        call_virtual(rdram, ctx, centre.w, slot_add_child, p.w);
    }
    call_game(rdram, ctx, WidgetSetRgbTree, {centre.w, 0, 0, 0, 255});
    abi::ret(ctx, centre.w);
}

}  // namespace game
