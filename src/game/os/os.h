#pragma once
// Console addresses of the runtime's replacements that game code reaches through the
// function map (the table rows are in functions.inc beside this header, or in the
// runtime areas that serve them).
#include <cstdint>

namespace game::os {
// Operating-system events the game binds.
inline constexpr uint32_t event_sp = 4, event_si = 5, event_dp = 9, event_fault = 12, event_prenmi = 14;
}  // namespace game::os
