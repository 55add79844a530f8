// Button input of the widgets: one controller event becomes at most one button-handler
// call, by a fixed priority, with a keyboard-like repeat for the directions and C-up/down.
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Bits of the directions (pad and stick), C-up and C-down: only these repeat.
constexpr uint32_t repeatable = 0x000F0F0Cu;
constexpr uint8_t first_repeat = 30, next_repeat = 5;

struct Button {
    uint32_t bit;
    uint32_t slot;
};
// Highest priority first.
constexpr Button kPriority[] = {
    {0x1000, 20},  {0x8000, 15},  {0x4000, 16},  {0x0800, 11}, {0x0400, 12}, {0x0200, 13},
    {0x0100, 14},  {0x80000, 11}, {0x40000, 12}, {0x10000, 13}, {0x20000, 14}, {0x2000, 17},
    {0x0020, 18},  {0x0010, 19},  {0x0008, 21},  {0x0004, 22}, {0x0002, 23}, {0x0001, 24},
};

// A default handler: the widget's callback for the button, called with its parent and
// itself, the pressed word and a3 passed on.
void on_button(uint8_t* rdram, recomp_context* ctx, uint32_t callback_field) {
    const uint32_t w = abi::a0(ctx);
    const uint32_t callback = mem_u32(rdram, w + callback_field);
    if (callback == 0) {
        abi::ret(ctx, 0);
        return;
    }
    call_callback(rdram, ctx, callback, mem_u32(rdram, w + mem::widget::parent), w, abi::a2(ctx), abi::a3(ctx));
}

}  // namespace

GAME_FUNC(WidgetDispatchButton) {
    const uint32_t w = abi::a0(ctx), event = abi::a1(ctx), a3 = abi::a3(ctx);
    uint32_t pressed = mem_u32(rdram, event + mem::input_event::pressed);
    if (recomp::mem_s32(rdram, mem::repeat_started) == 0) {
        recomp::mem_s32(rdram, mem::repeat_started) = 1;
        mem_u32(rdram, mem::repeat_held) = mem_u32(rdram, event + mem::input_event::held);
    }
    const uint32_t held = mem_u32(rdram, event + mem::input_event::held);
    if (held & ~repeatable) {
        mem_u32(rdram, mem::repeat_held) = 0;
        mem_u8(rdram, mem::repeat_countdown) = first_repeat;
    } else if (held != mem_u32(rdram, mem::repeat_held)) {
        mem_u32(rdram, mem::repeat_held) = held;
        mem_u8(rdram, mem::repeat_countdown) = first_repeat;
    } else {
        const uint8_t left = static_cast<uint8_t>(mem_u8(rdram, mem::repeat_countdown) - 1);
        mem_u8(rdram, mem::repeat_countdown) = left;
        if (left == 0) {
            pressed |= held;
            mem_u8(rdram, mem::repeat_countdown) = next_repeat;
        }
    }
    for (const Button& b : kPriority)
        if (pressed & b.bit) {
            call_virtual(rdram, ctx, w, b.slot, held, pressed, a3);
            return;
        }
    abi::ret(ctx, 0);
}

GAME_FUNC(WidgetOnUp) { on_button(rdram, ctx, 0x08); }
GAME_FUNC(WidgetOnDown) { on_button(rdram, ctx, 0x0C); }
GAME_FUNC(WidgetOnLeft) { on_button(rdram, ctx, 0x10); }
GAME_FUNC(WidgetOnRight) { on_button(rdram, ctx, 0x14); }
GAME_FUNC(WidgetOnA) { on_button(rdram, ctx, 0x18); }
GAME_FUNC(WidgetOnB) { on_button(rdram, ctx, 0x1C); }
GAME_FUNC(WidgetOnStart) { on_button(rdram, ctx, 0x20); }
GAME_FUNC(WidgetOnL) { on_button(rdram, ctx, 0x24); }
GAME_FUNC(WidgetOnR) { on_button(rdram, ctx, 0x28); }
GAME_FUNC(WidgetOnZ) { on_button(rdram, ctx, 0x2C); }
GAME_FUNC(WidgetOnCUp) { on_button(rdram, ctx, 0x30); }
GAME_FUNC(WidgetOnCDown) { on_button(rdram, ctx, 0x34); }
GAME_FUNC(WidgetOnCLeft) { on_button(rdram, ctx, 0x38); }
GAME_FUNC(WidgetOnCRight) { on_button(rdram, ctx, 0x3C); }

}  // namespace game
