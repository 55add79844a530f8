#pragma once
// What the files of this folder share inside it.
#include <cstdint>
#include <cstring>
#include <string>

#include "game_memory.h"
#include "menus_hud.h"

namespace morva::menus_hud {

// Game words, and fields of the game's list entries, spell records and number widgets.
inline constexpr uint32_t party_word = 0x800D9684, weapon_class_names = 0x800E2FC4, screen_kind = 0x800D9550;
inline constexpr uint32_t e_record = 0x7C, e_skill = 0x5E, e_value = 0x84, e_change = 0x88, w_number = 0x5E;
inline constexpr uint32_t s_name = 0x04, s_rank = 0x14, s_school = 0x15, s_stamina = 0x17;

inline constexpr uint32_t game_start = 0x80000400u, game_end = 0x80E6A000u;
inline bool in_game_range(uint32_t p) { return p >= game_start && p < game_end; }
inline uint32_t word_at(uint8_t* rdram, uint32_t p, uint32_t offset) {
    return valid_game_pointer(p) ? recomp::mem_u32(rdram, p + offset) : 0;
}

// A highlighted entry of a list screen's list (+0x80 widget, +0x40 list data), or 0.
uint32_t highlighted_entry(uint8_t* rdram, uint32_t list_screen);

// The game's DrawImageRegion with its fourteen argument words (cursor, image, x, y, source
// rectangle, two scales, tint and alpha); the cursor unchanged when the game has no such
// function.
uint32_t game_draw_image_region(uint8_t* rdram, recomp_context* ctx, const uint32_t (&words)[14]);
inline uint32_t float_bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void reset_card();
void reset_texts();
void reset_stat_table();

}  // namespace morva::menus_hud
