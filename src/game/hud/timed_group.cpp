// TimedGroup: an empty window that closes itself after a count of frames and, when the window
// list destroys it, calls its owner back through its A-button callback.
#include "hud/hud.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"

namespace game {

namespace timed_group_detail {
using mem::timed_group::frames_left;
using mem::widget::a_callback;
constexpr uint8_t closing = 5;
}  // namespace timed_group_detail

GAME_FUNC(TimedGroupInit) {
    namespace d = timed_group_detail;
    const uint32_t group = abi::a0(ctx), frames = abi::a1(ctx), callback = abi::a2(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, group);
    recomp::mem_u32(rdram, group + d::a_callback) = callback;
    recomp::mem_u32(rdram, group + d::frames_left) = frames;
    recomp::mem_u32(rdram, group + mem::widget::vtable) = mem::timed_group_detail_vtable;
    abi::ret(ctx, group);
}

GAME_FUNC(func_8002938C) {
    namespace d = timed_group_detail;
    const uint32_t group = abi::a0(ctx);
    const uint32_t left = recomp::mem_u32(rdram, group + d::frames_left);
    if (left != 0)
        recomp::mem_u32(rdram, group + d::frames_left) = left - 1;
    else
        abi::call(WidgetSetState, rdram, ctx, group, d::closing);
    abi::ret(ctx, abi::call(WidgetThunkA, rdram, ctx, group));
}

GAME_FUNC(func_80029344) {
    namespace d = timed_group_detail;
    const uint32_t group = abi::a0(ctx), flags = abi::a1(ctx);
    recomp::mem_u32(rdram, group + mem::widget::vtable) = mem::timed_group_detail_vtable;
    abi::call(WidgetOnA, rdram, ctx, group, 0, 0, 0);
    abi::call(WidgetGroupDestroy, rdram, ctx, group, flags);
}

}  // namespace game
