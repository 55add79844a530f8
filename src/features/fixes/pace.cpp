// Game pace: the game runs one logic step per controller event it takes, so handing it the last
// event of channel 0 again runs it faster (fast-forward, and the combat speeds in fights).
#include <algorithm>
#include <atomic>
#include <cmath>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/controller.h"
#include "memory/records/combat.h"
#include "memory/records/world.h"

namespace morva {
namespace {

using namespace fixes;

// Feeds the game extra copies of a controller event to make it run more logic steps.
// morva_combat_pace turns the chosen combat speed into a whole number of steps, and
// morva_repeat_controller_event uses the larger of that and the fast-forward speed to queue
// repeats in `pending`. It relies on morva_note_event_channel having stored the channel first. The
// stick hooks work as a similar pair: one notes the record, the other reads it.
struct PaceState {
    int steps = 1;
    float carry = 0.0f;
    uint32_t channel = 0;
    int pending = 0;
    uint32_t stick_record = 0;
};
PaceState g_pace;
// Counts real and repeated events alike, for channel 0; atomic, so it can be read from another
// thread.
std::atomic<uint64_t> g_handed{0};

// The fight states in which the party's own actions play at the normal speed.
bool plain_speed_state(uint8_t s) {
    switch (s) {
        case 9: case 10: case 11: case 14: case 18: case 19: case 21: case 23: case 25: return true;
        default: return false;
    }
}

}  // namespace

namespace fixes {
void reset_pace() {
    g_pace = {};
    g_handed = 0;
}
}  // namespace fixes

int combat_steps() { return g_pace.steps; }
uint64_t events_handed_out() { return g_handed.load(); }

void morva_note_event_channel(uint8_t*, uint32_t channel) { g_pace.channel = channel & 0xFFu; }

uint32_t morva_repeat_controller_event(uint8_t* rdram, uint32_t out, uint32_t result) {
    if (g_pace.channel != 0) return result;
    const FixesSettings s = fixes_settings();
    const auto& svc = fixes_services();
    const int f = svc.input.fast_forward_active && svc.input.fast_forward_active() ? s.fast_forward_speed : 1;
    if (result != 0) {
        // The larger speed wins and the two are not multiplied: 3 combat steps with fast-forward
        // at 2 give 3, the real event and two repeats.
        const int n = std::max(g_pace.steps, f);
        const uint32_t event = game::mem::valid_game_pointer(out) ? game::mem_u32(rdram, out) : 0;
        if (n > 1 && game::mem::valid_game_pointer(event)) {
            for (uint32_t i = 0; i < game::mem::input_event::size; i += 4) game::mem_u32(rdram, game::mem::repeated_event + i) = game::mem_u32(rdram, event + i);
            // Cleared so that the repeats do not count as new button presses.
            game::mem_u32(rdram, game::mem::repeated_event + game::mem::input_event::pressed) = 0;
            g_pace.pending += n - 1;
        }
        g_handed++;
        return 1;
    }
    if (g_pace.pending > 0 && game::mem::valid_game_pointer(out)) {
        g_pace.pending--;
        game::mem_u32(rdram, out) = game::mem::repeated_event;
        g_handed++;
        return 1;
    }
    // No event is left to give, so the combat speed lapses until morva_combat_pace sets it again.
    g_pace.steps = 1;
    return 0;
}

void morva_combat_pace(uint8_t* rdram, recomp_context*) {
    const FixesSettings s = fixes_settings();
    float speed = 1.0f;
    const uint32_t record = game::mem_u32(rdram, game::mem::combat_record);
    if (game::mem::valid_game_pointer(record)) {
        const uint32_t current = game::mem_u32(rdram, record + game::mem::combat_state::current);
        if (game::mem::valid_game_pointer(current)) {
            if (game::mem_u32(rdram, current + game::mem::combatant::ai) != 0)
                speed = s.combat_enemy_speed;
            else
                speed = plain_speed_state(recomp::mem_u8(rdram, game::mem::fight_state)) ? 1.0f : s.combat_party_speed;
        }
    }
    // The fraction is carried over: at speed 1.5 the calls give 1 step with 0.5 kept, then 2 steps
    // with 0 kept, which averages 1.5.
    const float c = (speed >= 1.0f ? std::min(speed, 6.0f) : 1.0f) + g_pace.carry;  // NaN counts as 1
    const float whole = std::trunc(c);
    g_pace.steps = static_cast<int>(whole);
    g_pace.carry = c - whole;
}

void morva_note_stick_vector(uint8_t*, recomp_context* ctx) { g_pace.stick_record = recomp::gpr32(ctx, reg::a0); }

uint32_t morva_stick_scale(uint8_t* rdram, recomp_context*) {
    float length = 1.0f;
    const uint32_t r = g_pace.stick_record;
    if (game::mem::valid_game_pointer(r)) {
        const float x = game::ld(rdram, r), y = game::ld(rdram, r + 4);
        length = std::sqrt(x * x + y * y);
    }
    // A full tilt gives about 0.267 and a half tilt about 0.133; below 0.2 the length counts as
    // 0.2. The result is the float's bits in a word.
    return game::float_word(0.8f * std::clamp(length, 0.2f, 1.0f) / 3.0f);
}

void morva_flags_fix(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t r = recomp::gpr32(ctx, reg::a0);
    if (!game::mem::valid_game_pointer(r)) return;
    uint32_t& w = game::mem_u32(rdram, r + game::mem::input_event::pressed);
    // Copies bits 8 and 9 down to bits 0 and 1 and keeps the rest, so 0x0100 becomes 0x0101.
    w |= (w >> 8) & 3u;
}

}  // namespace morva
