// The menu frame pass of the full-screen menu modes: every queued controller event goes to
// the open windows and a window a button returned to the close handler, then the picture is
// cleared and the windows are updated and drawn for as many ticks as events were handled.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "events/events.h"
#include "screens/screens.h"
#include "video/video.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using recomp::mem_u32;

namespace {
constexpr uint32_t kMaxTicks = 6;
}  // namespace

GAME_FUNC(GetScreenGlobal) {
    const uint32_t cursor = abi::a0(ctx);
    const uint32_t ticks = abi::call(func_8007F604, rdram, ctx);
    abi::call(func_8007F6B0, rdram, ctx, cursor, ticks & 0xFFu);
    // Read after the input: a close handler run this frame decides this frame's mode.
    abi::ret(ctx, mem_u32(rdram, mem::manager_result));
}

GAME_FUNC(func_8007F604) {
    uint32_t count = 0;
    StackFrame frame(ctx, 8);
    const uint32_t event = frame.base();
    while (abi::call(GetControllerEvent, rdram, ctx, event, 0) != 0) {
        count = (count + 1) & 0xFFu;
        const uint32_t r = abi::call(WidgetListSendInput, rdram, ctx, mem_u32(rdram, mem::window_list), mem_u32(rdram, event));
        const uint32_t handler = mem_u32(rdram, mem::close_handler);
        if (r != 0 && handler != 0) abi::call(recomp::get_function(handler), rdram, ctx, r);
    }
    if (count == 0) count = 1;
    if (count > kMaxTicks) count = kMaxTicks;
    abi::ret(ctx, count);
}

GAME_FUNC(func_8007F6B0) {
    const uint32_t cursor = abi::a0(ctx), ticks = abi::a1(ctx) & 0xFFu;
    recomp::store_f32(rdram, mem::ticks, static_cast<float>(ticks));
    uint32_t dl = mem_u32(rdram, cursor);
    dl = call_game(rdram, ctx, FillRect, {dl, 0, 0, 320, 240});
    dl = call_game(rdram, ctx, FillScreen, {dl, 0, 0, 320, 240, 0, 0, 0, 0});
    dl = abi::call(DrawWindowLayer, rdram, ctx, dl);
    mem_u32(rdram, cursor) = dl;
}

}  // namespace game
