// The game's save keeps some statistics in 5 bits, so one of 32 or more comes back 32 lower.
// Once a second while the party is in the field, each member's statistics 0, 1, 2 and 4 are
// held against the character data; where the data says 32 or more and the member has 31 or
// less, the lost 32 is given back (the raw and base values, and the adjustment and current
// value where they followed the lowered raw value).
#include <cstdio>
#include <cstdlib>

#include "pak.h"
#include "saves_local.h"
#include "memory/memory.h"
#include "memory/records/characters.h"

namespace morva {

using namespace saves;

namespace {
constexpr int64_t check_every_ns = 1'000'000'000;
constexpr int most_repair_lines = 8;
constexpr uint8_t field_mode = 1;

// Raises a byte that followed the lowered value (closer to `raw` than to `raw` + 32).
void follow_raw(uint8_t* rdram, uint32_t at, int raw) {
    const int v = recomp::mem_u8(rdram, at);
    if (std::abs(v - raw) < std::abs(v - (raw + 32))) recomp::mem_u8(rdram, at) = static_cast<uint8_t>(v + 32);
}
}  // namespace

void check_party_stats(uint8_t* rdram, recomp_context* ctx) {
    FairPlayState& s = fair_state();
    const int64_t now = pak::now_ns();
    if (s.stats_checked && now < s.stats_next_ns) return;
    s.stats_checked = true;
    s.stats_next_ns = now + check_every_ns;
    if (game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word)) || recomp::mem_u8(rdram, game::mem::game_mode) != field_mode) return;
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record), table = recomp::mem_u32(rdram, game::mem::entity_table);
    if (!game::mem::valid_game_pointer(party) || !game::mem::valid_game_pointer(table)) return;
    const uint32_t entries = recomp::mem_u32(rdram, table + mem::character_header::rows);
    if (!game::mem::valid_game_pointer(entries)) return;
    const uint32_t count = recomp::mem_u8(rdram, table);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t member = recomp::mem_u32(rdram, party + mem::party::members + 4 * i);
        if (!game::mem::valid_game_pointer(member)) continue;
        const uint32_t stats = recomp::mem_u32(rdram, member + mem::character::stats);
        const uint16_t id = recomp::mem_u16(rdram, member + mem::character::id);
        if (!game::mem::valid_game_pointer(stats) || (id >> 8) != 0x02) continue;
        const uint32_t index = call_game(rdram, ctx, game::fn::LookupDatabaseIndex, {id, 0, 0, 0}) & 0xFFu;
        if (index >= count) continue;
        for (const uint32_t stat : {0u, 1u, 2u, 4u}) {
            const uint8_t data = recomp::mem_u8(rdram, entries + game::mem::character_row::size * index + game::mem::character_row::stats + stat);
            const uint8_t raw = recomp::mem_u8(rdram, stats + mem::stats_record::trained + stat);
            if (data < 32 || raw > 31) continue;
            const uint8_t restored = static_cast<uint8_t>(raw + 32);
            recomp::mem_u8(rdram, stats + mem::stats_record::trained + stat) = restored;
            recomp::mem_u8(rdram, stats + mem::stats_record::base + stat) =
                static_cast<uint8_t>(recomp::mem_u8(rdram, stats + mem::stats_record::base + stat) + 32);
            follow_raw(rdram, stats + mem::stats_record::persistent + stat, raw);
            follow_raw(rdram, stats + mem::stats_record::current + stat, raw);
            if (s.stats_lines < most_repair_lines) {
                s.stats_lines++;
                std::printf("Stats: stat %d of party member %d was %d in the save (5 bits): %d again\n",
                            static_cast<int>(stat), static_cast<int>(i), int{raw}, int{restored});
                std::fflush(stdout);
            }
        }
    }
}

}  // namespace morva
