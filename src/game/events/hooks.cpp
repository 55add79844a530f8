/*
 * Stands in for two lookups of the event code that can come back with nothing. Both functions work
 * directly on the game's registers: a nonzero result is left alone, and a zero one is replaced by
 * the address of a position, taken from an actor where there is one. Each replacement is logged,
 * up to a limit. The includes at the end take their hooks from the area's list.
 */
#include "events/hooks.h"
#include "memory/memory.h"
#include "memory/records/world.h"

#include <cstdio>

#include "recomp/memory.h"

namespace game::hooks::events {
namespace {

// The lines each fallback logs: the first 20 of a run.
constexpr int kFallbackLines = 20;
// The count belongs to the caller, so one fallback's lines do not use up the other's.
void log_fallback(int& written, const char* line) {
    if (written >= kFallbackLines) return;
    written++;
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace

void own_refpoint_fallback(uint8_t* rdram, recomp_context* ctx) {
    static int written = 0;
    if (static_cast<uint32_t>(ctx->gpr[reg::v0]) != 0) return;
    for (uint32_t off = 0; off < refpoint_substitute_size; off += 4) recomp::mem_u32(rdram, mem::refpoint_substitute + off) = 0;
    // Without an actor the point stays all zeros; with one, only its first 12 bytes are filled.
    const uint32_t actor = recomp::mem_u32(rdram, mem::field_state);
    if (actor != 0)
        for (uint32_t k = 0; k < 12; k += 4)
            recomp::mem_u32(rdram, mem::refpoint_substitute + k) = recomp::mem_u32(rdram, actor + mem::actor::position + k);
    recomp::set_gpr32(ctx, reg::v0, mem::refpoint_substitute);
    log_fallback(written, "Dialogue: a point the map doesn't have is looked up: the party's own place stands in\n");
}

// Returns 1 only when s3 and s5 are both zero, the one case with no position to offer.
uint32_t own_dialogue_walk_fallback(uint8_t*, recomp_context* ctx) {
    static int written = 0;
    if (static_cast<uint32_t>(ctx->gpr[reg::s3]) != 0) return 0;
    const uint32_t actor = static_cast<uint32_t>(ctx->gpr[reg::s5]);
    log_fallback(written, actor != 0 ? "Dialogue: a walk to a point the map doesn't have (the actor stays where it is)\n"
                                     : "Dialogue: a walk to a point the map doesn't have (no actor either: skipped)\n");
    if (actor == 0) return 1;
    recomp::set_gpr32(ctx, reg::s3, actor + mem::actor::position);
    return 0;
}

}  // namespace game::hooks::events

#define MORVA_HOOK_AREA events
#define MORVA_HOOK_LIST "events/hooks.inc"
#include "hooks/define.inc"
