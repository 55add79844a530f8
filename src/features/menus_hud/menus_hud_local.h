#pragma once
// What the combat HUD's files share inside the area: game addresses, pointer checks, the game
// calls with the caller's registers kept, and the resets of each file's records.
#include <algorithm>
#include <cstdint>
#include <string>

#include "game_memory.h"
#include "menus_hud.h"
#include "recomp/memory.h"

namespace morva::menus_hud {

inline constexpr uint32_t combat_record_word = 0x800E0BF0, game_font_word = 0x800D968C;
inline constexpr uint32_t combat_screen_state = 0x800D9454, time_step_word = 0x800D8094,
                          fight_actor_table = 0x800D9488;
// CombatRecord fields.
inline constexpr uint32_t cr_count = 0x01, cr_party = 0x03, cr_current = 0x2C, cr_list_length = 0x30,
                          cr_turn = 0x31, cr_alternate = 0x34, cr_list = 0x38, cr_combatants = 0x52D0;
inline constexpr uint32_t combatant_character = 0x40;
// Game routines.
inline constexpr uint32_t fn_font_select_sheet = 0x800AA5D4, fn_speed_class = 0x8005F4D0,
                          fn_flag_bit1 = 0x8005F024, fn_flag_bit6 = 0x8005F074, fn_is_dead = 0x8006EA54;

// An address inside the game's memory, alignment not asked (strings).
inline bool in_game_range(uint32_t p) { return p >= 0x80000400u && p < 0x80E6A000u; }

// The bytes at `address` up to the first NUL, at most `limit`, stopping at the end of usable
// console memory, into `out`; empty when the address is outside the game's range.
inline void copy_game_text(uint8_t* rdram, uint32_t address, std::size_t limit, std::string& out) {
    out.clear();
    if (!in_game_range(address)) return;
    const uint64_t end = uint64_t{recomp::rdram_base_address} + recomp::rdram_usable_size;
    const std::size_t room = static_cast<std::size_t>(std::min<uint64_t>(limit, end - address));
    char buffer[256];
    std::size_t n = 0;
    while (n < room && n < sizeof buffer) {
        const char c = static_cast<char>(recomp::mem_u8(rdram, address + static_cast<uint32_t>(n)));
        if (c == '\0') break;
        buffer[n++] = c;
    }
    out.assign(buffer, n);
}

// A game function called with the whole register set kept: a0 the argument, a1..a3 0; the
// low byte of v0.
uint32_t game_byte_call(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t argument);

// Whether the setting graphics.turn_order is on (the shell's; on when there is none).
bool turn_order_setting();

void reset_rounds();
void reset_battle_log_records();  // the store, filter, header round, wrap width and switches
void reset_turn_groups();
void reset_steering();

}  // namespace morva::menus_hud
