#pragma once
// What the front end's files share inside the area: the fixed cells of the kit, the game's
// words and routines the screens use, and the shell's services with their defaults.
#include <cstdint>

#include "front_end.h"
#include "memory/bounds.h"
#include "memory/records/hud.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"

namespace morva::front_end {

namespace mem = game::mem;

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
// Forgets the title and pause menus seen (title_menu.cpp).
void reset_title_menu();

}  // namespace morva::front_end
