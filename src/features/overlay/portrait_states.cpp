// Portrait damage states: once a frame, each of the first four party members' damage state is
// stored under its portrait's number for the portrait hook; a log line when a member's hit
// points change, with MORVA_PORTRAIT_LOG.
#include <cstdio>
#include <cstdlib>

#include "fixes/fixes.h"
#include "memory/bounds.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/characters.h"

namespace morva {
namespace {

struct PortraitLog {
    bool read = false, on = false;
    int64_t last[4] = {-1, -1, -1, -1};
};
PortraitLog g_portrait_log;

}  // namespace

void reset_portrait_states() { g_portrait_log = {}; }

void update_portrait_states(uint8_t* rdram, recomp_context* ctx) {
    if (!g_portrait_log.read) {
        g_portrait_log.read = true;
        g_portrait_log.on = std::getenv("MORVA_PORTRAIT_LOG") != nullptr;
    }
    if (portrait_state_override() == -2) return;
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    uint8_t count = 0;
    if (game::mem::valid_game_pointer(party) && game::mem::in_console_memory(party, game::mem::party::size)) count = recomp::mem_u8(rdram, party + game::mem::party::member_count);
    uint32_t members[4];
    int slots[4];
    int n = 0;
    for (int i = 0; i < count && i < 4; i++) {
        const uint32_t m = recomp::mem_u32(rdram, party + game::mem::party::members + 4u * static_cast<uint32_t>(i));
        if (!game::mem::valid_game_pointer(m) || !game::mem::valid_game_pointer(recomp::mem_u32(rdram, m + game::mem::character::portrait))) continue;
        members[n] = m;
        slots[n++] = i;
    }
    // The table is reset even when no member is left to look at.
    PortraitPassEntry found[4];
    portrait_pass(rdram, ctx, members, n, found);
    if (!g_portrait_log.on) return;
    for (int k = 0; k < n; k++) {
        const PortraitPassEntry& e = found[k];
        if (!e.done) continue;
        const int64_t value = static_cast<int64_t>(static_cast<int32_t>(e.hp)) * 1000 + e.most;
        int64_t& last = g_portrait_log.last[slots[k]];
        if (value == last) continue;
        last = value;
        char name[24] = "no portrait";
        if (e.number >= 0) std::snprintf(name, sizeof name, "portrait %d", e.number);
        std::printf("Portrait: member %u hp %d / %d -> state %d (%s)\n", static_cast<unsigned>(slots[k]),
                    static_cast<int32_t>(e.hp), static_cast<int32_t>(e.most), e.state, name);
        std::fflush(stdout);
    }
}

}  // namespace morva
