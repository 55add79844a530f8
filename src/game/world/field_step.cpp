// One field frame: the picture cleared, the world moved and drawn, the HUD and the windows on
// top, then what goes on behind them: roaming groups, the event script, the party's time, the
// one-shot field timer and the notice a high flag leaves.
#include "events/events.h"
#include "video/video.h"
#include "world/local.h"

namespace game {
namespace {

using namespace world;
using namespace world::field;

bool field_busy(uint8_t* rdram, recomp_context* ctx) { return abi::call(IsFieldBusy, rdram, ctx) != 0; }

}  // namespace

GAME_FUNC(FieldStep) {
    const uint32_t ticks = abi::a1(ctx) & 0xFF;
    const uint8_t act = byte(rdram, action);
    StackFrame frame(ctx, 8);
    const uint32_t c = frame.base();
    word(rdram, c) = abi::a0(ctx);
    if (act == 2 || act == 5 || act == 7) {
        abi::ret(ctx, word(rdram, c));
        return;
    }
    word(rdram, c) = call_game(rdram, ctx, FillRect, {word(rdram, c), 0, 0, 320, 240});
    abi::call(UpdateFieldView, rdram, ctx, c, ticks, word(rdram, field_state));
    word(rdram, drawing_fade) = word(rdram, fade_level);
    word(rdram, c) = call(rdram, ctx, hud_portraits, {word(rdram, c)});
    word(rdram, c) = abi::call(DrawFieldHud, rdram, ctx, word(rdram, c), ticks);
    word(rdram, c) = call(rdram, ctx, pass_through, {word(rdram, c)});
    word(rdram, c) = abi::call(DrawWindowLayer, rdram, ctx, word(rdram, c));
    if (!field_busy(rdram, ctx)) call(rdram, ctx, update_groups, {grid::groups, ticks});
    abi::call(CallSceneStep, rdram, ctx);
    abi::call(FieldTickParty, rdram, ctx, ticks);
    abi::call(RunFieldTimer, rdram, ctx);
    abi::call(FieldCheckNoticeFlag, rdram, ctx);
    abi::ret(ctx, word(rdram, c));
}

GAME_FUNC(DrawFieldHud) {
    uint32_t cursor = abi::a0(ctx);
    const uint32_t message = word(rdram, message_record);
    if (message != 0 && word(rdram, message + 4) != 0) {
        abi::ret(ctx, cursor);
        return;
    }
    cursor = call(rdram, ctx, hud_layer_a, {cursor});
    cursor = call(rdram, ctx, hud_layer_b, {cursor, half(rdram, field_state + fs_hud)});
    const bool screen_on = word(rdram, map_screen) != 0, screen_drawn = word(rdram, map_screen + 4) != 0;
    if (screen_on) {
        const uint32_t leader = word(rdram, field_state);
        const uint32_t p = leader + actor::position;
        call(rdram, ctx, map_screen_update,
             {map_screen, leader ? word(rdram, p) : 0, leader ? word(rdram, p + 4) : 0, leader ? word(rdram, p + 8) : 0});
        if (screen_drawn) cursor = call(rdram, ctx, map_screen_draw, {map_screen, cursor});
    }
    if ((!screen_on || !screen_drawn) && shalf(rdram, grid::sky_kind) == grid::sky_open)
        cursor = call(rdram, ctx, hud_overlay, {cursor, overlay_forward});
    abi::ret(ctx, cursor);
}

GAME_FUNC(FieldTickParty) {
    const uint32_t ticks = abi::a0(ctx) & 0xFF;
    if (field_busy(rdram, ctx)) return;
    call(rdram, ctx, advance_clock, {word(rdram, clock_record), ticks});
    const uint32_t party = word(rdram, party_record);
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint32_t member = word(rdram, party + 4 * slot);
        if (member != 0) call(rdram, ctx, status_effects, {member, 0, ticks});
    }
    call(rdram, ctx, party_ticks, {party, ticks});
}

GAME_FUNC(RunFieldTimer) {
    uint8_t& left = byte(rdram, timer);
    if (left == 0) return;
    if (--left != 0) return;
    const uint32_t function = word(rdram, timer_function);
    if (function != 0) call(rdram, ctx, function, {word(rdram, timer_argument)});
    word(rdram, timer_function) = 0;
}

GAME_FUNC(SetFieldTimer) {
    word(rdram, timer_function) = abi::a0(ctx);
    word(rdram, timer_argument) = abi::a1(ctx);
    byte(rdram, timer) = timer_frames;
}

GAME_FUNC(FieldCheckNoticeFlag) {
    if (half(rdram, fade_state) != fade_none || half(rdram, request) != no_request || field_busy(rdram, ctx) ||
        byte(rdram, action) != act_walk)
        return;
    if (abi::call(GetGameFlag, rdram, ctx, notice_flag) == 0) return;
    abi::call(SetGameFlag, rdram, ctx, notice_flag, 0);
    call(rdram, ctx, show_message, {notice_text});
}

}  // namespace game
