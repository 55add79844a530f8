#pragma once
// The game's words that say the party walks freely on the map, with `player` its record.
#include "kit.h"

namespace nstest {
inline void walking_state(uint32_t player) {
    kit::w8(0x800D80C8, 1);       // game mode: on the map
    kit::w8(0x800D8164, 3);       // walking freely
    kit::w16(0x800DA0D4, 0);      // no fade
    kit::w16(0x800DB064, 0xFFFF); // no scene change
    kit::w8(0x800DB066, 0);       // no map set-up
    kit::w32(0x800D8130, player);
}
}  // namespace nstest
