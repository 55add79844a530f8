// One field frame: the picture cleared, the world moved and drawn, the HUD and the windows on
// top, then what goes on behind them: roaming groups, the event script, the party's time, the
// one-shot field timer and the notice a high flag leaves.
#include "events/events.h"
#include "video/video.h"
#include "world/local.h"
#include "memory/memory.h"
#include "memory/records/screens.h"
#include "memory/records/hud.h"

namespace game {
namespace {

using namespace world;
using namespace world::field;
namespace fr = mem::field_record;

// Passes a drawing cursor through one frame: each drawing call takes it and hands back the
// advanced one, and FieldStep returns the last value to its caller. The game-side calls that
// follow take ticks or nothing and leave the cursor alone. The busy test is asked afresh at three
// points, so roaming groups, party time and the notice each go by the state at their own turn.
// SetFieldTimer arms a single shared timer that RunFieldTimer counts down.
bool field_busy(uint8_t* rdram, recomp_context* ctx) { return abi::call(IsFieldBusy, rdram, ctx) != 0; }

}  // namespace

GAME_FUNC(FieldStep) {
    const uint32_t ticks = abi::a1(ctx) & 0xFF;
    const uint8_t act = mem_u8(rdram, mem::field_action);
    StackFrame frame(ctx, 8);
    // The cursor lives in a stack word because UpdateFieldView takes its address and advances it
    // in place, while the other calls take and return it by value.
    const uint32_t c = frame.base();
    mem_u32(rdram, c) = abi::a0(ctx);
    // In these three actions the cursor goes back unchanged: nothing is cleared or drawn, and the
    // clock and field timer stand still too.
    if (act == 2 || act == 5 || act == 7) {
        abi::ret(ctx, mem_u32(rdram, c));
        return;
    }
    mem_u32(rdram, c) = call_game(rdram, ctx, FillRect, {mem_u32(rdram, c), 0, 0, 320, 240});
    abi::call(UpdateFieldView, rdram, ctx, c, ticks, mem_u32(rdram, mem::field_state));
    mem_u32(rdram, mem::fade) = mem_u32(rdram, mem::fade_level);
    mem_u32(rdram, c) = abi::call_at(rdram, ctx, fn::DrawLensFlare, {mem_u32(rdram, c)});
    mem_u32(rdram, c) = abi::call(DrawFieldHud, rdram, ctx, mem_u32(rdram, c), ticks);
    mem_u32(rdram, c) = abi::call_at(rdram, ctx, fn::ReturnArg0_8007F94C, {mem_u32(rdram, c)});
    mem_u32(rdram, c) = abi::call(DrawWindowLayer, rdram, ctx, mem_u32(rdram, c));
    if (!field_busy(rdram, ctx)) abi::call_at(rdram, ctx, fn::UpdateRoamingGroups, {mem::map_object_groups, ticks});
    abi::call(CallSceneStep, rdram, ctx);
    abi::call(FieldTickParty, rdram, ctx, ticks);
    abi::call(RunFieldTimer, rdram, ctx);
    abi::call(FieldCheckNoticeFlag, rdram, ctx);
    abi::ret(ctx, mem_u32(rdram, c));
}

GAME_FUNC(DrawFieldHud) {
    uint32_t cursor = abi::a0(ctx);
    const uint32_t message = mem_u32(rdram, mem::message_box_word);
    // A message box that has a window suppresses the whole HUD, compass included.
    if (message != 0 && mem_u32(rdram, message + mem::menu_builder::window) != 0) {
        abi::ret(ctx, cursor);
        return;
    }
    cursor = abi::call_at(rdram, ctx, fn::DrawHudPanel, {cursor});
    cursor = abi::call_at(rdram, ctx, fn::DrawRosterBar, {cursor, mem_u16(rdram, mem::field_state + fr::hud)});
    // Both words are read before the update call below, so a map that becomes ready during that
    // call is first drawn on the next frame.
    const bool screen_on = mem_u32(rdram, mem::map_screen) != 0, screen_drawn = mem_u32(rdram, mem::map_screen + mem::map_view::ready) != 0;
    if (screen_on) {
        const uint32_t leader = mem_u32(rdram, mem::field_state);
        const uint32_t p = leader + mem::actor::position;
        // The map is updated even while it is not ready; without a leader it gets the origin as
        // position.
        abi::call_at(rdram, ctx, fn::func_8004A5A8,
             {mem::map_screen, leader ? mem_u32(rdram, p) : 0, leader ? mem_u32(rdram, p + 4) : 0, leader ? mem_u32(rdram, p + 8) : 0});
        if (screen_drawn) cursor = abi::call_at(rdram, ctx, fn::func_8004AD14, {mem::map_screen, cursor});
    }
    // The compass fills in whenever the map was not drawn, which includes a map that is on but not
    // ready, and only under an open sky.
    if ((!screen_on || !screen_drawn) && mem_s16(rdram, mem::sky_state) == grid::sky_open)
        cursor = abi::call_at(rdram, ctx, fn::DrawCompass, {cursor, mem::weather_forward_x});
    abi::ret(ctx, cursor);
}

GAME_FUNC(FieldTickParty) {
    const uint32_t ticks = abi::a0(ctx) & 0xFF;
    // While the field is busy, the clock, status effects and cycle timers all stop together, so
    // none runs ahead of the others.
    if (field_busy(rdram, ctx)) return;
    abi::call_at(rdram, ctx, fn::AdvanceClockSteps, {mem_u32(rdram, mem::clock_record), ticks});
    const uint32_t party = mem_u32(rdram, mem::party_record);
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint32_t member = mem_u32(rdram, party + 4 * slot);
        if (member != 0) abi::call_at(rdram, ctx, fn::UpdateStatusEffects, {member, 0, ticks});
    }
    abi::call_at(rdram, ctx, fn::AdvanceCycleTimers, {party, ticks});
}

GAME_FUNC(RunFieldTimer) {
    uint8_t& left = mem_u8(rdram, mem::field_timer);
    if (left == 0) return;
    // Counts calls, not ticks: from 3 the byte goes 2, 1, 0, and the third call runs the function.
    // Zero means idle.
    if (--left != 0) return;
    const uint32_t function = mem_u32(rdram, mem::field_timer_function);
    if (function != 0) abi::call_at(rdram, ctx, function, {mem_u32(rdram, mem::field_timer_argument)});
    mem_u32(rdram, mem::field_timer_function) = 0;
}

GAME_FUNC(SetFieldTimer) {
    // There is one timer, so arming it again replaces a pending function and argument and restarts
    // the count.
    mem_u32(rdram, mem::field_timer_function) = abi::a0(ctx);
    mem_u32(rdram, mem::field_timer_argument) = abi::a1(ctx);
    mem_u8(rdram, mem::field_timer) = timer_frames;
}

GAME_FUNC(FieldCheckNoticeFlag) {
    // If any condition fails the flag stays set, so the notice waits for a quiet walking frame and
    // is not lost.
    if (mem_u16(rdram, mem::fade_state) != fade_none || mem_u16(rdram, mem::field_request) != no_request || field_busy(rdram, ctx) ||
        mem_u8(rdram, mem::field_action) != act_walk)
        return;
    if (abi::call(GetGameFlag, rdram, ctx, notice_flag) == 0) return;
    // Cleared before the message is shown, so one setting of the flag gives one notice.
    abi::call(SetGameFlag, rdram, ctx, notice_flag, 0);
    abi::call_at(rdram, ctx, fn::ShowFieldMessage, {mem::field_notice_text});
}

}  // namespace game
