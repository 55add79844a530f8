#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "mipsrecomp/symbols.h"
#include "recomp/context.h"
#include "recomp/mod_config.h"
#include "recomp/mod_files.h"
#include "recomp/mod_manifest.h"
#include "recomp/runtime_config.h"

namespace recomp {
struct GameEntry;
}
namespace MipsRecomp {
class BoundCallThunk;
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
//   mod_code.h      a code mod's native code, its binding, replacements, hooks and events
//   mod_loader.cpp  load_mods: choosing the mods, the ROM patch, dependencies, placing and
//                   relocating code, and undoing a load
//   mod_regeneration.cpp  compiling hooked game functions again with their hook calls
//   mod_exports.cpp the configuration, version, save and path exports
//   bps.h           BPS patches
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

// The native code of one code mod: a library built ahead of time, or MIPS code compiled when
// the mods load (mod_code.h). The loader asks, in this order: is_valid, api_version,
// function_at (registration), resolve_reference_symbols, bind_import, event_index_base,
// function_at (callbacks, hooks, replacements), set_section_address.
enum class CodeModLoadError : int32_t;
class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool is_valid() const = 0;
    virtual int32_t api_version() const = 0;
    virtual void bind_import(std::size_t import_index, GameFunction function) = 0;
    virtual CodeModLoadError resolve_reference_symbols(const MipsRecomp::SymbolContext& context,
                                                       std::string& error_param) = 0;
    virtual uint32_t event_index_base() const = 0;
    virtual void set_section_address(std::size_t section_index, uint32_t address) = 0;
    virtual GameFunction function_at(std::size_t function_index) const = 0;
};

// A loaded shared library (empty when loading failed) and the API version it declares
// (-1 when it has no "recomp_api_version" export).
class DynamicLibrary {
public:
    explicit DynamicLibrary(const std::filesystem::path& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    int32_t api_version() const { return api_version_; }
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    int32_t api_version_ = -1;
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

    // A code mod's symbols (from mod_syms.bin), its code and what binding reads of it.
    std::unique_ptr<MipsRecomp::SymbolContext> recompiler_context;
    std::unique_ptr<ModCodeHandle> code_handle;
    std::vector<std::unique_ptr<DynamicLibrary>> loaded_native_libraries;
    std::unordered_map<std::string, GameFunction> native_library_exports;
    std::unordered_map<std::string, std::size_t> exports_by_name;  // export name -> function index
    std::unordered_map<std::string, std::size_t> events_by_name;   // event name -> local event index
};

// Where a hook runs: a game function, at its entry or before it returns.
struct HookDefinition {
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookDefinition&) const = default;
};
struct HookDefinitionHash {
    std::size_t operator()(const HookDefinition& d) const {
        return static_cast<std::size_t>((uint64_t{d.section_rom} << 32) | d.function_vram | (d.at_return ? 1u : 0u));
    }
};
// A hooked place whose calls were not compiled into a replacement: it is compiled again.
struct UnprocessedHook {
    HookDefinition definition;
    std::size_t slot = 0;
};

// A game function that jumps into regenerated code, and its first bytes from before.
struct RegenerationPatch {
    GameFunction native_function = nullptr;
    std::array<uint8_t, 16> saved_bytes{};
};

// A game function's first bytes before a mod's jump was written over them.
struct ReplacementPatch {
    std::array<uint8_t, 16> saved_bytes{};
    std::string mod_id;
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

    // Loads the enabled mods of the entry's mod game id (and, for game-mode mods, of the game
    // mode) into rdram from `load_address` up; `ram_used` receives the bytes the placed code
    // takes, gaps included. The result lists the errors; empty means loaded.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& entry, const std::string& game_mode,
                                               uint8_t* rdram, uint32_t load_address, uint32_t& ram_used);
    // Undoes a load: every jump written back, the load's tables emptied.
    void unload_mods();
    // The required dependencies of a mod that are missing or too old: (load error, parameter).
    std::vector<std::pair<ModLoadError, std::string>> check_dependencies(ModHandle& mod);
    // Reads, checks, places and relocates one code mod's sections from `load_address` up.
    CodeModLoadError init_mod_code(uint8_t* rdram, std::size_t mod_index, uint32_t load_address, bool hooks_available,
                                   uint32_t& ram_used);
    // Compiles the hooked game functions again (from `image`, or from the edition's patch code
    // for functions it replaces) and sends their native functions there.
    std::vector<ModLoadErrorDetails> regenerate_hooked_functions(const std::vector<UnprocessedHook>& hooks,
                                                                 std::span<const uint8_t> image);
    // Game index of the last successful load; -1 when none is loaded.
    int64_t active_game() const { return active_game_; }
    uint64_t num_events() const { return num_events_; }
    // The jumps into regenerated code (base game, then the edition's patch code).
    const std::vector<RegenerationPatch>& regeneration_patches(bool patch_code) const {
        return regeneration_patches_[patch_code ? 1 : 0];
    }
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

    // Code mods (mod_code.h). Hook definitions are registered per code mod, then the hook
    // slots prepared; every mod's code is loaded, then bound in load order; then the slots
    // are ordered and the callbacks sorted. Undoing puts every replaced function back.
    CodeModLoadError register_hook_definitions(std::size_t mod_index, bool have_image);
    void prepare_hook_slots();
    CodeModLoadError load_mod_code(std::size_t mod_index, uint32_t base_event_index, std::string& error_param);
    CodeModLoadError resolve_code_dependencies(std::size_t mod_index, std::string& error_param);
    CodeModLoadError apply_function_replacements(std::size_t mod_index, std::string& error_param);
    // Orders the hook slots and the event callbacks; returns the hooked places still to be
    // compiled again, by section then address.
    std::vector<UnprocessedHook> finish_code_binding();
    void unload_mod_code();
    std::optional<GameFunction> get_export_function(std::size_t mod_index, const std::string& name) const;
    std::optional<uint32_t> get_global_event_index(std::size_t mod_index, const std::string& event_name) const;
    const std::unordered_map<GameFunction, ReplacementPatch>& patched_functions() const { return patched_funcs_; }
    const std::unordered_map<HookDefinition, std::size_t, HookDefinitionHash>& hook_slots() const { return hook_slots_; }
    bool hook_slot_processed(std::size_t slot) const {
        return slot < processed_hook_slots_.size() && processed_hook_slots_[slot];
    }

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
    std::unordered_map<GameFunction, ReplacementPatch> patched_funcs_;
    std::unordered_map<HookDefinition, std::size_t, HookDefinitionHash> hook_slots_;
    std::vector<bool> processed_hook_slots_;
    std::vector<std::shared_ptr<MipsRecomp::BoundCallThunk>> bound_call_thunks_;  // shared: held by declaration only
    uint64_t num_events_ = 0;
    int64_t active_game_ = -1;
    // Regenerated hooked functions: [0] the base game's, [1] those of the edition's patch code.
    std::unique_ptr<ModCodeHandle> regenerated_code_[2];
    std::vector<RegenerationPatch> regeneration_patches_[2];
    void release_regenerated_code(int which);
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

// The mod system's exports into the tables of exports.h, registered once by start_runtime in
// this order: the heap pair (heap.h), the configuration, version, save and path exports
// (mod_exports.cpp), the hook return accessors (mod_hooks.cpp).
void register_heap_exports();
void register_config_exports();
void register_hook_return_exports();

// Registers a game's mod game id with the mod context under the mod-context mutex.
void register_mod_game_id(const std::string& mod_game_id);
std::vector<std::string> registered_mod_game_ids();

}  // namespace recomp::mods
