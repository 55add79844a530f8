#pragma once
// A code mod's native code and how it meets the game:
//
//   mod_code_handles.cpp   code handles: a library built ahead of time (x.offline.nrm beside
//                          x.offline.so) or MIPS code compiled when the mods load; the
//                          manifest's native libraries; loading a mod's code
//   mod_binding.cpp        binding imports, callbacks, hooks and section addresses; the error
//                          codes; the handler of imports from an unmet optional dependency
//   mod_replacements.cpp   jumps from replaced game functions into mod functions, and undoing them
//   mod_hooks.cpp          hook slots, run_hook and the hook return accessors
//   mod_events.cpp         the global event table and recomp_trigger_event
//
// The tables of hooks and events are written only while mods load, before game code runs, and
// read without locks afterwards.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "mipsrecomp/symbols.h"
#include "recomp/context.h"
#include "recomp/mods.h"

namespace MipsRecomp {
class LiveRecompilerOutput;
}

namespace recomp::mods {

enum class CodeModLoadError : int32_t {
    Good = 0,
    InternalError = 1,
    HasSymsButNoBinary = 2,
    HasBinaryButNoSyms = 3,
    FailedToParseSyms = 4,
    MissingDependencyInManifest = 5,
    FailedToLoadNativeCode = 6,
    FailedToLoadNativeLibrary = 7,
    FailedToFindNativeExport = 8,
    FailedToRecompile = 9,
    InvalidReferenceSymbol = 10,
    InvalidImport = 11,
    InvalidCallbackEvent = 12,
    InvalidFunctionReplacement = 13,
    HooksUnavailable = 14,
    InvalidHook = 15,
    CannotBeHooked = 16,
    FailedToFindReplacement = 17,
    BaseRecompConflict = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    NoSpecifiedApiVersion = 22,
    UnsupportedApiVersion = 23,
};
std::string code_mod_load_error_text(CodeModLoadError code);

// What a code handle hands to the mod's code: its first global event, and the host functions
// and tables its code calls.
struct ModHostCallbacks {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, recomp_context* ctx, uint32_t global_event_index) = nullptr;
    GameFunction (*get_function)(int64_t address) = nullptr;
    void (*cop0_status_write)(recomp_context* ctx, uint32_t value) = nullptr;
    uint64_t (*cop0_status_read)(recomp_context* ctx) = nullptr;
    void (*switch_error)(const char* function, uint32_t jump_address, uint32_t table_address) = nullptr;
    void (*do_break)(uint32_t address) = nullptr;
    const uint32_t* reference_section_addresses = nullptr;
};
// The runtime's functions and tables, with the given base event index.
ModHostCallbacks host_callbacks(uint32_t base_event_index);

// A library built ahead of time from the mod's MIPS code; the host fills its data exports.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& path, const MipsRecomp::SymbolContext& context,
                             const ModHostCallbacks& callbacks);
    bool is_valid() const override { return library_.loaded() && valid_; }
    int32_t api_version() const override { return library_.api_version(); }
    void bind_import(std::size_t import_index, GameFunction function) override;
    CodeModLoadError resolve_reference_symbols(const MipsRecomp::SymbolContext& context,
                                               std::string& error_param) override;
    uint32_t event_index_base() const override;
    void set_section_address(std::size_t section_index, uint32_t address) override;
    GameFunction function_at(std::size_t function_index) const override;

private:
    bool valid_ = false;
    DynamicLibrary library_;
    std::vector<GameFunction> functions_;
    GameFunction* imported_funcs_ = nullptr;
    GameFunction* reference_symbol_funcs_ = nullptr;
    uint32_t* base_event_index_ = nullptr;
    uint32_t* section_addresses_ = nullptr;
};

// The mod's MIPS code compiled to native code when the mods load.
class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    LiveRecompilerCodeHandle(const MipsRecomp::SymbolContext& context, const ModHostCallbacks& callbacks,
                             std::unordered_map<std::size_t, std::size_t> entry_hooks,
                             std::unordered_map<std::size_t, std::size_t> return_hooks,
                             std::vector<uint64_t> game_section_indices, bool regenerating);
    ~LiveRecompilerCodeHandle() override;
    bool is_valid() const override { return valid_; }
    int32_t api_version() const override { return 1; }
    void bind_import(std::size_t import_index, GameFunction function) override;
    CodeModLoadError resolve_reference_symbols(const MipsRecomp::SymbolContext& context,
                                               std::string& error_param) override;
    uint32_t event_index_base() const override { return base_event_index_; }
    void set_section_address(std::size_t section_index, uint32_t address) override;
    GameFunction function_at(std::size_t function_index) const override;

private:
    uint32_t base_event_index_ = 0;
    std::unique_ptr<MipsRecomp::LiveRecompilerOutput> output_;
    bool valid_ = false;
    std::unique_ptr<uint32_t[]> section_addresses_;
    std::size_t section_count_ = 0;
};

// 1 is the only API version mod code may have; -1 (none given) is 22, any other 23 with the
// version in `inner_param`.
CodeModLoadError validate_api_version(int32_t version, std::string& inner_param);
// Loads one native library the manifest lists, from the folder that holds the mod.
CodeModLoadError load_native_library(ModHandle& mod, const ModNativeLibrary& library, std::string& error_param);

// Hooks: the slot table and its runner (called by compiled code at a hooked place).
void resize_hook_slots(std::size_t count);
void set_hook_slot_order(std::size_t slot, bool at_return);
void add_hook_entry(std::size_t slot, uint64_t mod_index, GameFunction function);
void sort_hook_slots(const ModContext& context);
void clear_hook_slots();
std::size_t hook_slot_count();
void run_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot);
// The registers of the innermost running hook's place (all zero outside any hook).
const recomp_context& hook_saved_context();

// Events: one list of callbacks per global event index.
void resize_event_table(std::size_t count);
void register_event_callback(std::size_t global_index, uint64_t mod_index, GameFunction function);
void sort_event_callbacks(const ModContext& context);
void clear_event_callbacks();
std::size_t event_count();
void recomp_trigger_event(uint8_t* rdram, recomp_context* ctx, uint32_t global_event_index);
// Reached through a thunk when mod code calls an import of an optional dependency that is not
// loaded: `argument` = import index << 32 | mod index. Ends the process.
void unmet_dependency_handler(uint8_t* rdram, recomp_context* ctx, uint64_t argument);

}  // namespace recomp::mods
