#pragma once
#include <string>
#include <vector>

// What the runtime asks of the mod system. Until mods are supported the context knows the
// game ids that take mods and finds no mods.
namespace recomp::mods {

// Registers a game's mod game id with the mod context (under the mod-context mutex).
void register_mod_game_id(const std::string& mod_game_id);
std::vector<std::string> registered_mod_game_ids();

}  // namespace recomp::mods
