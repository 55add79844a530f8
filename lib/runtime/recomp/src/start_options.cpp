// The runtime's own game-selection options (--game, --game-mode). The shell passes none.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "recomp/exports.h"
#include "recomp/games.h"
#include "recomp/mods.h"
#include "recomp/runtime.h"

namespace recomp {

// Turns the --game and --game-mode arguments into a direct game start. parse_start_options
// collects both values first, then matches the game against the registered ones and the mode
// against that game's mods, and calls start_game last; a step that fails prints to stderr and
// returns before that call. list_game_modes prints the choices when the mode has no value or is
// not accepted. Mod data is read under the mod context mutex, which list_game_modes takes itself.
void list_game_modes(const std::string& mod_game_id) {
    std::lock_guard lock(mods::mod_context_mutex());
    auto& context = mods::mod_context();
    for (const auto& mod : context.get_all_mod_details(mod_game_id)) {
        if (!mod.custom_gamemode) continue;
        const bool on = context.is_mod_enabled(mod.mod_id) || context.is_mod_auto_enabled(mod.mod_id);
        std::fprintf(stderr, "\"%s\" (%s)%s\n", mod.mod_id.c_str(), mod.display_name.c_str(), on ? "" : " (Disabled)");
    }
}

// The two options may come in either order, a repeated one overrides the earlier value, and other
// arguments are skipped. The word after an option is taken as its value whatever it is: `--game
// --game-mode x` sets the game to "--game-mode" and skips x.
void parse_start_options(int argc, char** argv) {
    std::optional<std::string> game, mode;
    bool list_modes = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--game") == 0) {
            if (i + 1 < argc) {
                game = argv[++i];
            } else {
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                list_games();
            }
        } else if (std::strcmp(argv[i], "--game-mode") == 0) {
            // Without a value just a flag is set, since the modes to list belong to a game that is
            // looked up after the loop.
            if (i + 1 < argc)
                mode = argv[++i];
            else
                list_modes = true;
        }
    }
    if (!game) {
        if (list_modes)
            std::fprintf(stderr,
                         "No argument was specified for the game mode. The game must be specified first to show the "
                         "options.\n");
        return;
    }
    const GameEntry* chosen = nullptr;
    for (const std::string& id : registered_game_ids()) {
        const GameEntry* entry = find_game(id);
        // The value given is compared with the mod game id, while the registered id serves the ROM
        // check. The first match ends the search.
        if (entry->mod_game_id != *game) continue;
        if (!game_has_valid_rom(id)) {
            std::fprintf(stderr, "Game \"%s\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
                         game->c_str());
        } else {
            chosen = entry;
        }
        break;
    }
    if (!chosen) {
        std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n", game->c_str());
        list_games();
        return;
    }
    std::string taken_mode;
    if (mode) {
        bool taken = false;
        std::vector<mods::ModDetails> modes;
        {
            // Copying the details lets the lock go before the loop below, which takes it again for
            // each candidate, and before list_game_modes, which locks for itself.
            std::lock_guard lock(mods::mod_context_mutex());
            modes = mods::mod_context().get_all_mod_details(chosen->mod_game_id);
        }
        for (const auto& mod : modes) {
            // A mod whose id matches but which has no custom game mode counts as not found.
            if (!mod.custom_gamemode || mod.mod_id != *mode) continue;
            bool on = false;
            {
                std::lock_guard lock(mods::mod_context_mutex());
                on = mods::mod_context().is_mod_enabled(mod.mod_id) || mods::mod_context().is_mod_auto_enabled(mod.mod_id);
            }
            if (on) {
                taken = true;
                taken_mode = mod.mod_id;
            } else {
                std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                             mode->c_str());
            }
            break;
        }
        if (!taken) {
            std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n", mode->c_str());
            list_game_modes(chosen->mod_game_id);
            return;
        }
    } else if (list_modes) {
        std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
        list_game_modes(chosen->mod_game_id);
        return;
    }
    start_game(chosen->game_id, taken_mode);
}

}  // namespace recomp
