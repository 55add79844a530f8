#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recomp/runtime_config.h"

namespace recomp {
struct GameEntry;
}

// What the runtime asks of the mod system. The mod context exists from program start and is
// guarded by one mutex, which callers take around each call (the selection mutex, when
// held, comes first). Until mods are supported the context remembers the game ids that take
// mods, its folders and the game mode, and finds no mods: every scan opens nothing, every
// load loads nothing and every query by mod index answers empty.
namespace recomp::mods {

struct ModDetails {
    std::string mod_id;
    std::string display_name;
    Version version;
    bool is_game_mode = false;
};

// A mod that could not be opened: its path, an open-error code and a detail text.
struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    int32_t error = 0;
    std::string error_param;
};

// A mod that could not be loaded: its id, a load-error code (0 is "Good") and a detail text.
struct ModLoadErrorDetails {
    std::string mod_id;
    int32_t error = 0;
    std::string error_param;
};

// The dependency's and the function's names of an unmet optional import.
struct UnmetImport {
    std::string dependency;
    std::string function;
};

enum class DependencyState : int32_t { Fulfilled = 0, WrongVersion = 1, Missing = 2 };

// A configuration option's value: nothing, a number, an enumeration index or a text.
struct ConfigValue {
    enum class Kind { None, U32, Double, String } kind = Kind::None;
    uint32_t u32 = 0;
    double number = 0;
    std::string text;
};

class ModContext {
public:
    // Records a game id mods may target, numbered in registration order; a known id keeps
    // its number.
    void register_game_id(const std::string& mod_game_id);
    const std::vector<std::string>& game_ids() const { return game_ids_; }

    // Opens every mod archive or folder in `mods_folder`; the result lists those that failed.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);
    // Completes the scan (reads the enabled list from the mod list file).
    void finish_scan();
    void set_mod_list_path(const std::filesystem::path& path);
    void set_config_folder(const std::filesystem::path& path);
    void set_game_mode(const std::string& game_mode_id);

    // Loads the enabled mods of the entry's mod game id into rdram from `load_address` up;
    // `code_size` receives the bytes written. The result lists the mods that failed.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& entry, uint8_t* rdram, uint32_t load_address,
                                               uint32_t& code_size);

    std::optional<ModDetails> find_mod_details(const std::string& mod_id) const;
    std::vector<ModDetails> game_mode_mods(const std::string& mod_game_id) const;
    bool is_enabled(const ModDetails& mod) const;
    bool is_auto_enabled(const ModDetails& mod) const;

    // Queries by the index of an opened mod.
    std::string display_name(std::size_t mod_index) const;
    std::filesystem::path mod_path(std::size_t mod_index) const;
    UnmetImport unmet_import(std::size_t mod_index, std::size_t import_index) const;
    DependencyState dependency_state(std::size_t mod_index, const std::string& dependency_id) const;
    ConfigValue config_value(std::size_t mod_index, const std::string& option_id) const;
    Version mod_version(std::size_t mod_index) const;
    std::string mod_id(std::size_t mod_index) const;

    const std::filesystem::path& mod_list_path() const { return mod_list_path_; }
    const std::filesystem::path& config_folder() const { return config_folder_; }
    const std::string& game_mode() const { return game_mode_; }

private:
    std::vector<std::string> game_ids_;
    std::filesystem::path mod_list_path_;
    std::filesystem::path config_folder_;
    std::string game_mode_;
};

ModContext& mod_context();
std::mutex& mod_context_mutex();

// Texts naming the error codes ("Good" for load-error 0).
std::string mod_load_error_text(int32_t code);
std::string mod_open_error_text(int32_t code);

// The mod system's exports into the tables of exports.h. Until mods are supported only the
// heap pair exists; the configuration and hook-return exports come with the mod system.
void register_heap_exports();
void register_config_exports();
void register_hook_return_exports();

// Registers a game's mod game id with the mod context under the mod-context mutex.
void register_mod_game_id(const std::string& mod_game_id);
std::vector<std::string> registered_mod_game_ids();

}  // namespace recomp::mods
