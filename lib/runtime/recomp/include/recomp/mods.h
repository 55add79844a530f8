#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "recomp/mod_config.h"
#include "recomp/mod_files.h"
#include "recomp/mod_manifest.h"
#include "recomp/runtime_config.h"

namespace recomp {
struct GameEntry;
}

// The mod system's hub. The one context exists for the whole run and is guarded by the
// runtime's mod-context mutex, which callers take around each call (the selection mutex, when
// held, comes first); inside, the context guards what its save worker shares with
// opened_mods_mutex, and the option values with mod_config_storage_mutex (always in that order).
//
//   mod_manifest.h  mod.json, versions and dependency strings, open-error codes
//   mod_config.h    options, their values and storage files
//   mod_files.h     a mod's files in an archive or a folder
//   mods.cpp        the context: registry, enabled state, queries, load_mod
//   mod_scan.cpp    scanning the mods folder and opening one mod
//   mod_list.cpp    mods.json and the save worker
namespace recomp::mods {

class ModContext;
class ModHandle;

using ModContentTypeId = std::size_t;

// A kind of content, given to a mod by a file of that name inside it.
struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext& context, const ModHandle& mod) = nullptr;
};

struct ModContainerType {
    std::vector<ModContentTypeId> supported_content_types;  // empty: every registered type
    bool requires_manifest = true;
};

class ModHandle {
public:
    ModHandle(ModManifest manifest, config::Config config, std::vector<std::size_t> game_indices,
              std::vector<ModContentTypeId> content_types, std::vector<uint8_t> thumbnail,
              const std::vector<ModContentType>& registered_types);
    ModHandle(ModHandle&&) noexcept = default;
    ModHandle& operator=(ModHandle&&) noexcept = default;
    ModHandle(const ModHandle&) = delete;
    ModHandle& operator=(const ModHandle&) = delete;

    ModManifest manifest;
    config::Config config;
    std::vector<uint32_t> section_load_addresses;
    std::vector<ModContentTypeId> content_types;  // detection order
    std::vector<uint8_t> thumbnail;               // thumb.dds or thumb.png, unchanged
    std::vector<std::size_t> game_indices;
    bool runtime_toggleable = true;
};

struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<ModDependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
};

// A mod that could not be opened: its path, the open-error code and the error parameter.
struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

enum class ModLoadError : uint32_t {
    Good = 0,
    InvalidGame = 1,
    MinimumRecompVersionNotMet = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    FailedToLoadPatch = 7,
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

// What get_dependency_status answers (mods receive the number).
enum class DependencyStatus : int32_t { Met = 0, NotADependency = 1, NotLoaded = 2, TooOld = 3 };

// The save worker's requests.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
struct ModConfigQueueSave {};
struct ModConfigQueueEnd {};
struct ModConfigSetLatestGamemode {};
using ModConfigWorkerItem =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

class ModContext {
public:
    ModContext();
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    ModContentTypeId register_content_type(const ModContentType& type);
    // False for an extension with a dot, one already registered, or an unknown content type.
    bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& supported,
                                 bool requires_manifest);
    // Gives a mod game id the next game index; a known id keeps its index.
    void register_mod_game_id(const std::string& mod_game_id);
    // Registered mod game ids in game-index order.
    std::vector<std::string> mod_game_ids() const;

    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);
    std::filesystem::path mods_config_path() const;
    const std::filesystem::path& mod_config_directory() const { return mod_config_directory_; }
    // Keeps the game mode and asks the worker to save mods.json about a second later.
    void set_latest_game_mode(const std::string& game_mode);
    std::string latest_game_mode() const;

    // Opens every .nrm archive and every sub-folder of the folder, after dropping the mods
    // opened before; the result lists those that failed.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);
    ModOpenError open_mod_from_path(const std::filesystem::path& path, std::string& error_param,
                                    const std::vector<ModContentTypeId>& supported_content_types,
                                    bool requires_manifest);
    ModOpenError open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                        const std::vector<ModContentTypeId>& supported_content_types,
                                        bool requires_manifest);
    void close_mods();
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<std::size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<uint8_t>&& thumbnail);

    // Reads mods.json: orders the opened mods and enables them. Called once after the scan.
    void load_mods_config();

    void enable_mod(const std::string& mod_id);
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;

    // Loads the enabled mods of the entry's mod game id into rdram from `load_address` up;
    // `code_size` receives the bytes written. The result lists the mods that failed.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& entry, uint8_t* rdram, uint32_t load_address,
                                               uint32_t& code_size);
    // One mod's load-time checks and content handlers.
    ModLoadError load_mod(ModHandle& mod, std::string& error_param);

    // Queries by the index of an opened mod (an index out of range answers empty).
    std::size_t num_opened_mods() const { return opened_mods_.size(); }
    const ModHandle& get_opened_mod(std::size_t mod_index) const { return opened_mods_.at(mod_index); }
    ModHandle& get_opened_mod(std::size_t mod_index) { return opened_mods_.at(mod_index); }
    std::string get_mod_id(std::size_t mod_index) const;
    std::string get_mod_display_name(std::size_t mod_index) const;
    Version get_mod_version(std::size_t mod_index) const;
    std::filesystem::path get_mod_path(std::size_t mod_index) const;
    UnmetImport get_mod_import_info(std::size_t mod_index, std::size_t import_index) const;
    DependencyStatus get_dependency_status(std::size_t mod_index, const std::string& dependency_id) const;
    std::size_t get_mod_order_index(std::size_t mod_index) const;
    ConfigValue get_mod_config_value(std::size_t mod_index, const std::string& option_id) const;

    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const;
    // Every mod (empty id) or the mods of one mod game id, in mod order.
    std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) const;

    // Sends one request to the save worker.
    void queue_config_item(ModConfigWorkerItem item);

    // The mods loaded for the running game are recorded by the loader; tests set them here.
    void set_loaded_mods_for_test(const std::vector<std::string>& mod_ids);
    const std::vector<std::size_t>& loaded_code_mods() const { return loaded_code_mods_; }

    static constexpr ModContentTypeId code_content_type_id = 0;
    static constexpr ModContentTypeId rom_patch_content_type_id = 1;

private:
    struct Worker;
    friend void on_code_mod_enabled(ModContext& context, const ModHandle& mod);
    void worker_body();
    ModDetails get_details(const ModHandle& mod) const;

    std::vector<ModContentType> content_types_;
    std::map<std::string, ModContainerType> container_types_;
    std::unordered_map<std::string, std::size_t> mod_game_ids_;
    std::vector<ModHandle> opened_mods_;
    std::unordered_map<std::string, std::size_t> opened_mods_by_id_;
    std::vector<std::size_t> opened_mods_order_;
    std::vector<std::size_t> mod_order_index_;
    mutable std::mutex opened_mods_mutex_;
    std::unordered_set<std::string> mod_ids_;
    std::unordered_set<std::string> enabled_mods_;
    std::unordered_set<std::string> auto_enabled_mods_;
    std::unordered_map<std::string, std::size_t> loaded_mods_by_id_;
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;
    mutable std::mutex mod_config_storage_mutex_;
    std::vector<std::size_t> loaded_code_mods_;
    std::string latest_game_mode_;
    std::unique_ptr<Worker> worker_;  // last: started when everything else exists, ended first
};

// The content handler of code mods: a loaded mod's index joins loaded_code_mods.
void on_code_mod_enabled(ModContext& context, const ModHandle& mod);

// mods.json: read into the game mode, the enabled ids and the order; written the same way.
bool read_mods_config(const std::filesystem::path& path, std::string& game_mode,
                      std::unordered_set<std::string>& enabled, std::vector<std::string>& order);
bool write_mods_config(const std::filesystem::path& path, const std::string& game_mode,
                       const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order);

ModContext& mod_context();
std::mutex& mod_context_mutex();

// Texts naming the load-error codes ("Good" for 0).
std::string mod_load_error_text(int32_t code);

// The mod system's exports into the tables of exports.h. Until mods are supported only the
// heap pair exists; the configuration and hook-return exports come with the mod system.
void register_heap_exports();
void register_config_exports();
void register_hook_return_exports();

// Registers a game's mod game id with the mod context under the mod-context mutex.
void register_mod_game_id(const std::string& mod_game_id);
std::vector<std::string> registered_mod_game_ids();

}  // namespace recomp::mods
