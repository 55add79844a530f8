#pragma once
// The list widget's record (ListData, 36 bytes at the class-data word) and its game data.
#include <cstdint>
#include "memory/records/widgets.h"

namespace game::widgets {

// Layout flags.
inline constexpr uint8_t layout_left = 1, layout_right = 2, layout_centre_highlight = 8;

}  // namespace game::widgets
