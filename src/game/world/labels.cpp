// Two small services kept with the world code: a text appended to a multi-line label while
// the widest line is tracked, and the map screen's steps that game data reaches by address.
#include "memory/prelude.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

// The buffer must hold the appended text: callers size it.
GAME_FUNC(AppendLabelText) {
    const uint32_t buffer = abi::a0(ctx), text = abi::a1(ctx), widest = abi::a2(ctx);
    const uint32_t end = buffer + abi::call(strlen, rdram, ctx, buffer);
    call_game(rdram, ctx, sprintf, {end, mem::label_format, text});
    const uint32_t length = abi::call(strlen, rdram, ctx, text);
    abi::ret(ctx, length > widest ? length : widest);
}

GAME_FUNC(StepMapScreen) {
    const uint32_t mode = abi::a0(ctx), code = abi::a1(ctx) & 0xFFFFu;
    if (code != world::map_screen_code) return;
    abi::call_at(rdram, ctx, mode != 0 ? fn::MapViewInit : fn::MapViewReset,
                 {mem::map_screen});
}

GAME_FUNC(MapPiecesCallback) { abi::call(StepMapScreen, rdram, ctx, 1, world::map_screen_code); }
GAME_FUNC(MapScreenCallback) { abi::call(StepMapScreen, rdram, ctx, 0, world::map_screen_code); }

}  // namespace game
