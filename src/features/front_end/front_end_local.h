#pragma once
// What the front end's files share inside the area: the fixed cells of the kit, the game's
// words and routines the screens use, and the shell's services with their defaults.
#include <cstdint>

#include "front_end.h"
#include "game_memory.h"

namespace morva::front_end {

// Fixed cells in the edition's band: the one-character string and the display-list pointer
// handed to the game's font routines.
inline constexpr uint32_t char_cell = 0x80F81200, list_cell = 0x80F81300;
// Game words.
inline constexpr uint32_t screen_width_word = 0x800D8068, screen_height_word = 0x800D806C;
inline constexpr uint32_t sound_manager = 0x800D9380;
inline constexpr uint32_t title_screen_word = 0x800D9590;
// Game routines.
inline constexpr uint32_t font_select_sheet = 0x800AA5D4, font_draw_text = 0x800AA6E8,
                          font_text_width = 0x800AB308, begin_image_drawing = 0x8009A814,
                          play_sound_effect = 0x8004E150, load_game = 0x8001A20C, title_leave = 0x80043958,
                          title_menu_choose = 0x80043C44, operator_new = 0x8008EEDC,
                          text_label_init = 0x800AEF90, list_append = 0x800B0324;
inline constexpr uint32_t continue_caption = 0x80F81160;

// Where the highlight's pulse stands at `frame`: 0 rising to 1 over 20 frames and back.
inline float pulse_phase(int32_t frame) {
    const int32_t u = frame % 40;
    return static_cast<float>(u < 20 ? u : 40 - u) / 20.0f;
}
// The highlighted row's colour (0xRRGGBB) at `frame`: amber swinging to near white and back.
inline int32_t highlight_pulse(int32_t frame) {
    const float t = pulse_phase(frame);
    return ((0xE8 + static_cast<int32_t>(23.0f * t)) << 16) | ((0xB8 + static_cast<int32_t>(71.0f * t)) << 8) |
           (0x50 + static_cast<int32_t>(175.0f * t));
}

// The shell's services, each with its default when it is not there.
void block_game_input(bool blocked);
uint32_t rom_patch();

// The system menu's marks and the in-game settings screen as at program start.
void reset_system_menu();

}  // namespace morva::front_end
