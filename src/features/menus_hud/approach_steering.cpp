// The fight's walks: the walk step's progress threshold follows the frame's time step (for
// every walker), and the acting combatant is steered around the combatants ahead of it and
// rerouted to a free place when one stands on its destination. The close count of the acting
// combatant's walk follows the frame's ticks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "local.h"
#include "platform/clock.h"
#include "memory/memory.h"
#include "memory/records/world.h"

namespace morva::menus_hud {

namespace {

namespace mem = game::mem;

// Walkers are looked up in a table of 14 actor slots, so 13 is the highest slot number read;
// combatant indices are capped at 18.
constexpr uint32_t kActorSlots = 14, kMaxSlot = 13, kApproachedLimit = 18;
// The flag bit (of mem::actor::flags) of an actor the steering passes by.
constexpr uint8_t a_ignored = 0x04;
constexpr uint8_t kWalkingState = 5;
// A cosine of 0.3 takes in obstacles up to about 72 degrees to either side of the heading. kReach
// widens the sum of two radii when looking for obstacles.
constexpr float kReach = 0.15f, kAheadCosine = 0.3f, kSideWeight = 0.85f, kOnWayWeight = 0.15f,
                kSpotClearance = 0.05f, kTiny = 0.0001f;
constexpr int32_t kMaxSteps = 120, kMaxDetours = 2;
constexpr uint16_t kStallEnd = 0x7000;
constexpr double kKeepWalking = -1e30, kEndWalk = 1e30;
constexpr int64_t kPauseNs = 500'000'000;

// What is remembered between the steps of one walk. `side` is 0 until a way round is chosen, then
// 1 or -1; `steps` counts steered calls in a row, `detours` the changes of destination.
struct Steering {
    uint32_t actor = 0;
    int32_t side = 0, steps = 0, detours = 0;
    int64_t last_call = 0;
};
Steering g_steer;

float f32(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
float radius(uint8_t* rdram, uint32_t actor) {
    return f32(rdram, actor + mem::actor::height) * f32(rdram, actor + mem::actor::scale);
}
// The slot is not checked here: callers keep it at 13 or below, and must check the pointer they
// get.
uint32_t table_actor(uint8_t* rdram, uint32_t slot) { return recomp::mem_u32(rdram, game::mem::combat_actor_table + 4 * slot); }
bool counts_as_obstacle(uint8_t* rdram, uint32_t actor) {
    return game::mem::valid_game_pointer(actor) && recomp::mem_u16(rdram, actor + mem::actor::in_use) != 0 &&
           (recomp::mem_u8(rdram, actor + mem::actor::flags) & a_ignored) == 0;
}
float distance(float x0, float z0, float x1, float z1) {
    const float dx = x1 - x0, dz = z1 - z0;
    return std::sqrt(dx * dx + dz * dz);
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}

// The actor of the combatant the acting one walks toward, or 0.
uint32_t approached_actor(uint8_t* rdram, uint32_t record, uint32_t current) {
    // A valid AI record gives the target as a signed byte, otherwise the combatant's own 32-bit
    // field does; a negative index means no target and gives 0.
    const uint32_t target = recomp::mem_u32(rdram, current + mem::combatant::ai);
    const int32_t index = game::mem::valid_game_pointer(target) ? recomp::mem_s8(rdram, target + mem::ai_record::target)
                                                     : recomp::mem_s32(rdram, current + mem::combatant::target);
    const int32_t limit = std::min<int32_t>(recomp::mem_u8(rdram, record + game::mem::combat_state::slot_count), kApproachedLimit);
    if (index < 0 || index >= limit) return 0;
    const uint32_t c = recomp::mem_u32(rdram, record + game::mem::combat_state::combatants + 4 * static_cast<uint32_t>(index));
    if (!game::mem::valid_game_pointer(c)) return 0;
    const uint32_t slot = recomp::mem_u8(rdram, c + mem::combatant::actor_slot);
    return slot <= kMaxSlot ? table_actor(rdram, slot) : 0;
}

// Another combatant stands on the destination: a free place beside the approached one, or the
// walk ends.
void detour(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t current, uint32_t mover,
            uint32_t blocker) {
    const uint32_t target = approached_actor(rdram, record, current);
    float px = 0, pz = 0;
    // If the blocker is the approached combatant itself there is nothing to walk around, so the
    // walk ends. The search comes last because it reads the target's record and needs the pointer
    // checked.
    if (game::mem::valid_game_pointer(target) && target != blocker && g_steer.detours < kMaxDetours &&
        find_free_spot_near(rdram, mover, target, px, pz)) {
        g_steer.detours++;
        // The new destination starts a fresh way round, but the detour count stays, so one walk is
        // rerouted twice at most.
        g_steer.side = 0;
        g_steer.steps = 0;
        recomp::store_f32(rdram, mover + mem::actor::destination, px);
        recomp::store_f32(rdram, mover + mem::actor::destination + 4, pz);
        // The direction on the game's stack has its second component opposite to z, hence the
        // minus sign.
        const float dx = px - f32(rdram, mover + mem::actor::position),
                    dy = -(pz - f32(rdram, mover + mem::actor::position + 8));
        const float len = std::max(std::sqrt(dx * dx + dy * dy), kTiny);
        const uint32_t sp = recomp::gpr32(ctx, reg::sp);
        // This step's direction is replaced too; otherwise it would still head for the old
        // destination.
        recomp::store_f32(rdram, sp + 0x10, dx / len);
        recomp::store_f32(rdram, sp + 0x14, dy / len);
        recomp::mem_u16(rdram, mover + mem::actor::stuck_ticks) = 0;
        ctx->fpr[0].d = kKeepWalking;
        return;
    }
    recomp::mem_u16(rdram, mover + mem::actor::stuck_ticks) = kStallEnd;
    ctx->fpr[0].d = kEndWalk;
}

void steer(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t mover = recomp::gpr32(ctx, reg::s0);
    if (!game::mem::valid_game_pointer(mover) || recomp::mem_u8(rdram, game::mem::fight_state) != kWalkingState) return;
    const uint32_t record = recomp::mem_u32(rdram, game::mem::combat_record);
    if (!game::mem::valid_game_pointer(record)) return;
    const uint32_t current = recomp::mem_u32(rdram, record + game::mem::combat_state::current);
    if (!game::mem::valid_game_pointer(current)) return;
    const uint32_t slot = recomp::mem_u8(rdram, current + mem::combatant::actor_slot);
    // The walk step runs for every walker; only the acting combatant's actor gets past this point.
    if (slot > kMaxSlot || table_actor(rdram, slot) != mover) return;

    const int64_t now = now_ns();
    // Another actor, or more than half a second without a call, counts as a new walk and drops the
    // old side and counts.
    if (mover != g_steer.actor || now - g_steer.last_call > kPauseNs) g_steer = Steering{mover};
    g_steer.last_call = now;

    // Must come before the threshold is replaced below: it compares this step's progress with the
    // scaled threshold. It also must precede detour(), whose end value for the stuck count would
    // otherwise be cleared.
    if (ctx->fpr[2].d > ctx->fpr[0].d) recomp::mem_u16(rdram, mover + mem::actor::stuck_ticks) = 0;

    const uint32_t sp = recomp::gpr32(ctx, reg::sp);
    const float dx0 = f32(rdram, sp + 0x10), dy0 = f32(rdram, sp + 0x14);
    const float dlen = std::sqrt(dx0 * dx0 + dy0 * dy0);
    // A direction of no length (or not a number) is left to the game.
    if (!(dlen >= kTiny)) return;
    const float ux = dx0 / dlen, uy = dy0 / dlen;

    const float mx = f32(rdram, mover + mem::actor::position), mz = f32(rdram, mover + mem::actor::position + 8),
                mr = radius(rdram, mover);
    const float destx = f32(rdram, mover + mem::actor::destination),
                destz = f32(rdram, mover + mem::actor::destination + 4);
    bool found = false;
    float best = 0, px = 0, py = 0;
    for (uint32_t s = 0; s < kActorSlots; s++) {
        const uint32_t e = table_actor(rdram, s);
        if (e == mover || !counts_as_obstacle(rdram, e)) continue;
        const float reach = radius(rdram, e) + mr;
        const float ex = f32(rdram, e + mem::actor::position), ez = f32(rdram, e + mem::actor::position + 8);
        const float dx = ex - mx, dz = ez - mz;
        const float dist = std::sqrt(dx * dx + dz * dz);
        // Actors on the very same spot give no direction and would divide by zero. With radii of
        // 0.5 each, obstacles count up to 1.15 away.
        if (dist < kTiny || dist > reach + kReach) continue;
        if ((dx * ux - dz * uy) / dist < kAheadCosine) continue;
        // An actor overlapping the destination is dealt with at once, even if a nearer obstacle
        // was already found: stepping aside could never reach that place.
        if (distance(ex, ez, destx, destz) < reach) {
            detour(rdram, ctx, record, current, mover, e);
            return;
        }
        if (!found || dist < best) {
            found = true;
            best = dist;
            // The unit vector at right angles to the obstacle's direction (dx, -dz), so the
            // swapped components are intended.
            px = dz / dist;
            py = dx / dist;
        }
    }
    if (!found) {
        g_steer.side = 0;
        g_steer.steps = 0;
        return;
    }
    // After 120 steered steps in a row the game's own direction and threshold stand, until a step
    // with a clear way resets the count.
    if (++g_steer.steps > kMaxSteps) return;
    // Picks the side that turns the walker least and keeps it while obstacles remain, so it
    // doesn't swing left and right; a dead-ahead obstacle gives 1.
    if (g_steer.side == 0) g_steer.side = px * ux + py * uy >= 0.0f ? 1 : -1;
    const float side = static_cast<float>(g_steer.side);
    // Heading (1, 0) with an obstacle dead ahead gives (0.15, 0.85), about (0.17, 0.98) once
    // normalised: nearly sideways, still slightly forward.
    const float nx = side * kSideWeight * px + kOnWayWeight * ux, ny = side * kSideWeight * py + kOnWayWeight * uy;
    const float nlen = std::max(std::sqrt(nx * nx + ny * ny), kTiny);
    recomp::store_f32(rdram, sp + 0x10, nx / nlen);
    recomp::store_f32(rdram, sp + 0x14, ny / nlen);
    // A sidestep gains little toward the destination, so the threshold is lowered to keep it from
    // counting as a stall.
    ctx->fpr[0].d = kKeepWalking;
}

}  // namespace

// Tries 16 places, 22.5 degrees apart, on a ring around the target and takes the free one nearest
// the mover. `x` and `z` are written only when it returns true.
bool find_free_spot_near(uint8_t* rdram, uint32_t mover, uint32_t target, float& x, float& z) {
    const float mr = radius(rdram, mover);
    const float ring = mr + radius(rdram, target) + kReach;
    const float tx = f32(rdram, target + mem::actor::position), tz = f32(rdram, target + mem::actor::position + 8);
    const float mx = f32(rdram, mover + mem::actor::position), mz = f32(rdram, mover + mem::actor::position + 8);
    bool found = false;
    float best = 0;
    for (int k = 0; k < 16; k++) {
        const float angle = static_cast<float>(k) * static_cast<float>(M_PI) / 8.0f;
        const float px = tx + ring * std::cos(angle), pz = tz + ring * std::sin(angle);
        bool free = true;
        for (uint32_t s = 0; s < kActorSlots && free; s++) {
            // The mover will leave its place, and the ring's radius already keeps it clear of the
            // target.
            const uint32_t e = table_actor(rdram, s);
            if (e == mover || e == target || !counts_as_obstacle(rdram, e)) continue;
            if (distance(f32(rdram, e + mem::actor::position), f32(rdram, e + mem::actor::position + 8), px, pz) <
                radius(rdram, e) + mr + kSpotClearance)
                free = false;
        }
        if (!free) continue;
        const float d = distance(mx, mz, px, pz);
        if (!found || d < best) {
            found = true;
            best = d;
            x = px;
            z = pz;
        }
    }
    return found;
}

// Null when the variable is unset or empty, names a directory, or the file can't be opened; only
// the last prints a message. An existing file is emptied, and the caller closes the handle.
std::FILE* open_combat_move_log() {
    const char* path = std::getenv("MORVA_COMBAT_MOVE_LOG");
    if (path == nullptr || *path == '\0') return nullptr;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    std::FILE* f = std::fopen(path, "w");
    if (!f) std::fprintf(stderr, "Combat moves: cannot write %s; no movement log\n", path);
    return f;
}

void reset_steering() { g_steer = Steering{}; }

}  // namespace morva::menus_hud

namespace game {

using namespace morva;
using namespace morva::menus_hud;

GAME_FUNC(morva_combat_steer) {
    // The game's threshold is for one tick a frame: a shorter frame makes less progress.
    float step = recomp::load_f32(rdram, game::mem::ticks);
    // Written as a negation so that a value that is not a number also becomes 1.
    if (!(step >= 1.0f)) step = 1.0f;
    if (step > 3.0f) step = 3.0f;
    // Three ticks leave the threshold as it was, one tick cuts it to a third. steer() needs the
    // scaled value and may then replace it.
    ctx->fpr[0].d = ctx->fpr[0].d * static_cast<double>(step) / 3.0;
    steer(rdram, ctx);
}

GAME_FUNC(morva_combat_close_count) {
    const uint32_t count = recomp::gpr32(ctx, reg::v0), ticks = recomp::gpr32(ctx, reg::s7);
    // Scales small counts by 3 over the ticks, in whole numbers: a count of 2 becomes 6 at one
    // tick and 3 at two, and 1 at two ticks stays 1. Zero ticks count as one; from three ticks on,
    // nothing changes.
    if (count < 3 && ticks < 3) recomp::set_gpr32(ctx, reg::v0, 3 * count / std::max<uint32_t>(ticks, 1));
}

}  // namespace game
