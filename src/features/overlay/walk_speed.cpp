// Walk speed: around the actor update's loop of movement steps, the party's own actor walking
// on the map gets w times the steps the game asks for, the fraction carried to the next frame.
#include <cmath>

#include "fixes/fixes.h"
#include "memory/bounds.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/world.h"

namespace morva {
namespace {

struct WalkState {
    int32_t saved_steps = -1;
    double step_carry = 0.0;
};
WalkState g_walk;

// The setting is range-checked when read, but a NaN or a huge value would make the step
// conversion undefined: kept to 1..2 here too (NaN walks at the game's own pace).
double walk_factor() {
    const float w = fixes_settings().walk_speed;
    if (!(w > 1.0f)) return 1.0;
    return w > 2.0f ? 2.0 : static_cast<double>(w);
}

}  // namespace

void reset_walk_speed() { g_walk = {}; }

int32_t walk_speed_begin(uint8_t* rdram, uint32_t actor, int32_t steps) {
    g_walk.saved_steps = -1;
    const double w = walk_factor();
    if (w <= 1.0 || steps <= 0) return steps;
    if (actor != recomp::mem_u32(rdram, game::mem::field_state) || !game::mem::valid_game_pointer(actor)) return steps;
    if (recomp::mem_u8(rdram, game::mem::game_mode) != 1 || recomp::mem_u8(rdram, game::mem::field_action) != 3) return steps;
    const uint16_t movement = recomp::mem_u16(rdram, actor + game::mem::actor::anim);
    if (movement != 2 && movement != 3) return steps;
    const double x = static_cast<double>(steps) * (w - 1.0) + g_walk.step_carry;
    const int32_t extra = static_cast<int32_t>(x);
    g_walk.step_carry = x - extra;
    if (extra <= 0) return steps;
    g_walk.saved_steps = steps;
    return steps + extra;
}

int32_t walk_speed_end(uint8_t*, uint32_t, int32_t steps) {
    if (g_walk.saved_steps < 0) return steps;
    steps = g_walk.saved_steps;
    g_walk.saved_steps = -1;
    return steps;
}

}  // namespace morva
