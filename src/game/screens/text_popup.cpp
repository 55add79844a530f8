// The text pop-up: a framed block of text centred on the screen that fades in, waits for A, B,
// C-up or C-down and fades out. It is a plain widget group whose callback words carry the
// steps. Also two button callbacks of the text-list page.
#include "memory/prelude.h"
#include "heap/heap.h"
#include "screens/screens.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

GAME_FUNC(FinishTextWidget) {
    const uint32_t text = abi::a0(ctx);
    const int32_t w = static_cast<int32_t>(abi::a1(ctx) & 0xFFFFu), h = static_cast<int32_t>(abi::a2(ctx) & 0xFFFFu);
    const uint32_t red = abi::a3(ctx) & 0xFFu, green = abi::arg(rdram, ctx, 4) & 0xFFu;
    const uint32_t blue = abi::arg(rdram, ctx, 5) & 0xFFu, target = abi::arg(rdram, ctx, 6) & 0xFFu;
    const uint32_t listed = abi::arg(rdram, ctx, 11);
    const int16_t left = static_cast<int16_t>((320 - w) / 2), top = static_cast<int16_t>((240 - h) / 2);
    const uint32_t window = abi::call(WidgetGroupInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size));
    mem_u32(rdram, window + mem::widget::open_callback) = fn::func_80044B80;
    mem_u32(rdram, window + mem::widget::close_callback) = fn::func_80044BF4;
    const uint32_t frame =
        abi::call(BuildWindowFrame, rdram, ctx, s16_word(left), s16_word(top), s16_word(static_cast<int16_t>(left + w + 8)),
                  s16_word(static_cast<int16_t>(top + h)));
    call_virtual(rdram, ctx, window, slot_add_child, frame);
    mem_u8(rdram, mem::popup_target_alpha) = static_cast<uint8_t>(target);
    mem_u8(rdram, mem::popup_second_alpha) = static_cast<uint8_t>(abi::arg(rdram, ctx, 10));
    // The text starts invisible; the fade brings it up with the frame.
    const uint32_t label = call_game(rdram, ctx, WidgetAddTextLabel,
                                     {window, text, s16_word(static_cast<int16_t>(left + 4)),
                                      s16_word(static_cast<int16_t>(top + 4)), red, green, blue, 0});
    mem_u16(rdram, label + mem::widget::clip_right) = static_cast<uint16_t>(left + 4 + w);
    mem_u16(rdram, label + mem::widget::clip_bottom) = static_cast<uint16_t>(top + 4 + h);
    for (uint32_t button : {0x1Cu, 0x18u, 0x34u, 0x30u}) mem_u32(rdram, window + button) = fn::func_80044C5C;
    abi::call(WidgetSetAlphaTree, rdram, ctx, window, 0);
    if (listed != 0) abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    abi::ret(ctx, window);
}

// The fade-in: 90 a pass toward the target; the pass that reaches it opens the window.
GAME_FUNC(func_80044B80) {
    const uint32_t window = abi::a0(ctx);
    const int32_t target = mem_u8(rdram, mem::popup_target_alpha);
    int32_t a = mem_u8(rdram, window + mem::widget::alpha);
    const bool done = !(target - static_cast<int32_t>(popup_fade_step) > a);
    a = done ? target : a + static_cast<int32_t>(popup_fade_step);
    abi::call(WidgetSetAlphaTree, rdram, ctx, window, static_cast<uint32_t>(a) & 0xFFu);
    if (done) mem_u8(rdram, window + mem::widget::state) = 2;
    abi::ret(ctx, mem_u8(rdram, window + mem::widget::state));
}

// The usual way in: the box as wide as the text (at most the width given) and as tall as the
// text laid out in that width, plus a small margin.
GAME_FUNC(NewTextWidget) {
    const uint32_t text = abi::a0(ctx), most = abi::a1(ctx) & 0xFFFFu;
    const uint32_t colour1 = abi::a2(ctx), colour2 = abi::a3(ctx), listed = abi::arg(rdram, ctx, 4);
    const uint32_t font = mem_u32(rdram, mem::game_font_pointer);
    uint32_t width = abi::call(FontTextWidthDefault, rdram, ctx, font, text);
    if (static_cast<int32_t>(most) < static_cast<int32_t>(width)) width = most;
    const uint32_t height = abi::call(FontWrappedTextHeightDefault, rdram, ctx, font, text, 0, width) + 5;
    abi::ret(ctx, call_game(rdram, ctx, FinishTextWidget,
                            {text, width & 0xFFFFu, height & 0xFFFFu, mem_u8(rdram, colour1 + mem::rgba::red), mem_u8(rdram, colour1 + mem::rgba::green),
                             mem_u8(rdram, colour1 + mem::rgba::blue), mem_u8(rdram, colour1 + mem::rgba::alpha), mem_u8(rdram, colour2 + mem::rgba::red),
                             mem_u8(rdram, colour2 + mem::rgba::green), mem_u8(rdram, colour2 + mem::rgba::blue), mem_u8(rdram, colour2 + mem::rgba::alpha), listed}));
}

// The fade-out: 90 a pass; the pass that reaches 0 leaves the box dead.
GAME_FUNC(func_80044BF4) {
    const uint32_t box = abi::a0(ctx);
    uint32_t a = mem_u8(rdram, box + mem::widget::alpha);
    if (a > popup_fade_step) {
        a -= popup_fade_step;
    } else {
        a = 0;
        mem_u8(rdram, box + mem::widget::state) = 6;
    }
    abi::call(WidgetSetAlphaTree, rdram, ctx, box, a);
    abi::ret(ctx, mem_u8(rdram, box + mem::widget::state));
}

// A, B, C-up and C-down start the fade-out; the window list keeps the box until it is dead.
GAME_FUNC(func_80044C5C) {
    abi::call(WidgetSetState, rdram, ctx, abi::a1(ctx), 5);
    abi::ret(ctx, 0);
}

// Left is passed to the page's inner list.
GAME_FUNC(func_80044970) {
    const uint32_t page = abi::a1(ctx);
    const uint32_t inner = mem_u32(rdram, mem_u32(rdram, page + mem::widget::class_data));
    abi::ret(ctx, call_virtual(rdram, ctx, inner, 13, page, abi::a2(ctx), abi::a3(ctx)));
}

// B leaves the page with no choice.
GAME_FUNC(func_80044A30) {
    const uint32_t page = abi::a1(ctx);
    mem_u16(rdram, page + mem::widget::half_5e) = 0;
    abi::ret(ctx, page);
}

}  // namespace game
