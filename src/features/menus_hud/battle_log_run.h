#pragma once
// One line of the battle message log as coloured runs: what the bookkeeping stores and the
// overlay draws.
#include <cstdint>
#include <string>
#include <vector>

namespace morva::menus_hud {

// One coloured piece of a line (colour 0xRRGGBB), in the game's character set.
struct BattleLogRun {
    std::string text;
    uint32_t colour = 0;
    bool operator==(const BattleLogRun&) const = default;
};
using BattleLogLine = std::vector<BattleLogRun>;

}  // namespace morva::menus_hud
