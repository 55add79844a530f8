/*
 * Turns a mod's symbols into callable functions and registers them at the addresses where the mod
 * is loaded. load_mod_code chooses between two kinds of code handle: one opens a library built
 * ahead of time, the other compiles the functions on the spot. Both receive the same host
 * callbacks and offer the same operations, so the later binding of imports, references and section
 * addresses need not know which is in use. Native libraries named in the manifest are opened
 * afterwards and contribute further exports. Function pointers taken from a library or from
 * compiled output are valid only as long as the object that owns it.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "consoleos/threads.h"
#include "mipsrecomp/generator.h"
#include "mipsrecomp/recompiler.h"
#include "recomp/fatal.h"
#include "recomp/mod_code.h"
#include "recomp/sections.h"

namespace recomp::mods {

namespace {

// "section: <hex> func offset: 0x<hex>", naming a call into a game function that does not exist.
std::string missing_reference_text(uint32_t section, uint32_t offset) {
    std::ostringstream s;
    s << std::hex << "section: " << section << " func offset: 0x" << offset;
    return s.str();
}

// A library name from a manifest names a file beside the mod: no folders, no way out of it.
bool plain_library_name(const std::string& name) {
    // The explicit length 3 is needed to include the NUL character in the set; as a plain literal
    // the string would end before it. The test for ".." anywhere also refuses a name such as
    // "a..b".
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." &&
           name != ".." && name.find("..") == std::string::npos;
}

// A mod function as the recompiler names it: its export name, or func_ and its link address.
std::string function_name(const MipsRecomp::Function& f) {
    if (!f.name.empty()) return f.name;
    // Sixteen bytes are enough: "func_", eight hex digits and the terminator take 14.
    char text[16];
    std::snprintf(text, sizeof text, "func_%08X", f.vram);
    return text;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::filesystem::path& path) {
    std::error_code ec;
    // dlopen searches the system's library folders for a name without a slash, so the path is made
    // absolute to load exactly this file. Using the error code form keeps a failure from throwing;
    // the object then simply stays unloaded.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return;
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call. RTLD_LOCAL
    // keeps the library's symbols out of the lookup for others, which matters because each offline
    // mod exports the same table names.
    handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return;
    // The symbol is a variable, not a function, so its four bytes are copied. When it is missing,
    // api_version_ keeps its initial value.
    if (const void* version = dlsym(handle_, "recomp_api_version")) std::memcpy(&api_version_, version, 4);
}

// Closing may unmap the library, after which pointers obtained through symbol() must not be used
// any more.
DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

// Collects what mod code needs from the runtime. Only the event base differs from mod to mod; the
// rest is the same for each.
ModHostCallbacks host_callbacks(uint32_t base_event_index) {
    ModHostCallbacks c;
    c.base_event_index = base_event_index;
    c.trigger_event = recomp_trigger_event;
    c.get_function = recomp::get_function;
    c.cop0_status_write = recomp::cop0_status_write;
    c.cop0_status_read = recomp::cop0_status_read;
    c.switch_error = recomp::switch_error;
    c.do_break = recomp::do_break;
    c.reference_section_addresses = recomp::section_addresses();
    return c;
}

// --- A library built ahead of time ----------------------------------------------------------

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& path,
                                                   const MipsRecomp::SymbolContext& context,
                                                   const ModHostCallbacks& callbacks)
    : library_(path) {
    // Every early return in this constructor leaves valid_ unset, as only its last statement sets
    // it. load_mod_code tests that and discards the handle.
    if (!library_.loaded()) return;
    functions_.resize(context.functions.size());
    for (std::size_t i = 0; i < functions_.size(); i++) {
        const std::string& export_name = context.functions[i].name;
        // Functions without a name are exported by position, so the eighth one, if unnamed, is
        // looked up as "mod_func_7". The library must therefore have been built from the same
        // symbols in the same order.
        const std::string name = export_name.empty() ? "mod_func_" + std::to_string(i) : export_name;
        functions_[i] = reinterpret_cast<GameFunction>(library_.symbol(name.c_str()));
        if (functions_[i] == nullptr) return;
    }
    // The positions in this list are the indices into found below, so an entry can't be moved or
    // inserted without renumbering those uses.
    static constexpr const char* data_exports[] = {
        "imported_funcs", "reference_symbol_funcs", "base_event_index", "recomp_trigger_event",
        "get_function",   "cop0_status_write",      "cop0_status_read", "switch_error",
        "do_break",       "reference_section_addresses", "section_addresses"};
    void* found[std::size(data_exports)];
    for (std::size_t i = 0; i < std::size(data_exports); i++) {
        found[i] = library_.symbol(data_exports[i]);
        if (found[i] == nullptr) return;
    }
    // The tables and the event base live in the library's own memory. Its code reads them there,
    // so writing through these pointers is what binds it. The remaining exports are variables that
    // receive a host pointer once and need not be remembered.
    imported_funcs_ = static_cast<GameFunction*>(found[0]);
    reference_symbol_funcs_ = static_cast<GameFunction*>(found[1]);
    base_event_index_ = static_cast<uint32_t*>(found[2]);
    section_addresses_ = static_cast<uint32_t*>(found[10]);
    *base_event_index_ = callbacks.base_event_index;
    *static_cast<decltype(callbacks.trigger_event)*>(found[3]) = callbacks.trigger_event;
    *static_cast<decltype(callbacks.get_function)*>(found[4]) = callbacks.get_function;
    *static_cast<decltype(callbacks.cop0_status_write)*>(found[5]) = callbacks.cop0_status_write;
    *static_cast<decltype(callbacks.cop0_status_read)*>(found[6]) = callbacks.cop0_status_read;
    *static_cast<decltype(callbacks.switch_error)*>(found[7]) = callbacks.switch_error;
    *static_cast<decltype(callbacks.do_break)*>(found[8]) = callbacks.do_break;
    *static_cast<const uint32_t**>(found[9]) = callbacks.reference_section_addresses;
    valid_ = true;
}

// The index follows the order of the context's imports and is not checked against the size of the
// library's table.
void DynamicLibraryCodeHandle::bind_import(std::size_t import_index, GameFunction function) {
    imported_funcs_[import_index] = function;
}

CodeModLoadError DynamicLibraryCodeHandle::resolve_reference_symbols(const MipsRecomp::SymbolContext& context,
                                                                     std::string& error_param) {
    // Table entries are matched by counting: each jump to a game function takes the next entry, in
    // section and then relocation order, even if its target came up before. With a game jump, an
    // import and another game jump, the game jumps get entries 0 and 1. Changing which relocations
    // are skipped would shift the entries that follow, so the filter must agree with how the
    // library was built.
    std::size_t next = 0;
    for (const MipsRecomp::Section& section : context.sections) {
        for (const MipsRecomp::Reloc& reloc : section.relocs) {
            if (reloc.type != MipsRecomp::R_MIPS_26 || !reloc.reference_symbol ||
                reloc.target_section == MipsRecomp::section_import || reloc.target_section == MipsRecomp::section_event)
                continue;
            GameFunction f = recomp::find_function_in_section(reloc.target_section, reloc.target_section_offset);
            if (f == nullptr) {
                error_param = missing_reference_text(reloc.target_section, reloc.target_section_offset);
                return CodeModLoadError::InvalidReferenceSymbol;
            }
            reference_symbol_funcs_[next++] = f;
        }
    }
    return CodeModLoadError::Good;
}

// Reads the value back from the library, so the host and the mod's code work from the same number.
uint32_t DynamicLibraryCodeHandle::event_index_base() const { return *base_event_index_; }

// There is no bounds check here; the caller has to keep the index within the mod's sections.
void DynamicLibraryCodeHandle::set_section_address(std::size_t section_index, uint32_t address) {
    section_addresses_[section_index] = address;
}

GameFunction DynamicLibraryCodeHandle::function_at(std::size_t function_index) const {
    return functions_.at(function_index);
}

// --- Compiled when the mods load ------------------------------------------------------------

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const MipsRecomp::SymbolContext& context,
                                                   const ModHostCallbacks& callbacks,
                                                   std::unordered_map<std::size_t, std::size_t> entry_hooks,
                                                   std::unordered_map<std::size_t, std::size_t> return_hooks,
                                                   std::vector<uint64_t> game_section_indices, bool regenerating)
    : base_event_index_(callbacks.base_event_index), output_(std::make_unique<MipsRecomp::LiveRecompilerOutput>()) {
    // When regenerating, there is no table of its own: the code uses the game's section addresses
    // as its local ones, and set_section_address does nothing. Otherwise the table starts out
    // zeroed, and at least one entry is allocated so that its pointer refers to real storage even
    // without sections.
    if (!regenerating) {
        section_count_ = context.sections.size();
        section_addresses_ = std::make_unique<uint32_t[]>(section_count_ == 0 ? 1 : section_count_);
    }
    MipsRecomp::LiveGeneratorSetup setup;
    setup.base_event_index = callbacks.base_event_index;
    setup.cop0_status_write = callbacks.cop0_status_write;
    setup.cop0_status_read = callbacks.cop0_status_read;
    setup.switch_error = callbacks.switch_error;
    setup.do_break = callbacks.do_break;
    setup.get_function = callbacks.get_function;
    setup.syscall_handler = nullptr;
    setup.pause_self = consoleos::run_idle_loop;
    setup.trigger_event = callbacks.trigger_event;
    setup.reference_section_addresses = callbacks.reference_section_addresses;
    // The generator gets the table's address while the entries are still zero.
    // resolve_code_dependencies fills them in later, so the table has to stay where it is for as
    // long as the compiled code is used.
    setup.local_section_addresses = regenerating ? callbacks.reference_section_addresses : section_addresses_.get();
    setup.run_hook = run_hook;
    setup.entry_hooks = std::move(entry_hooks);
    setup.return_hooks = std::move(return_hooks);
    setup.section_index_list = std::move(game_section_indices);

    MipsRecomp::LiveGenerator generator(context.functions.size(), setup);
    // recompile_function wants a text stream, but the result is taken from the generator, so
    // whatever is written here is thrown away.
    std::ostringstream discarded;
    bool all = true;
    // The first function that fails ends the loop. finish still runs, and valid_ then requires
    // both that all functions were translated and that the output is good.
    for (std::size_t i = 0; i < context.functions.size() && all; i++)
        all = MipsRecomp::recompile_function(generator, context, i, discarded, nullptr, true);
    generator.finish(*output_);
    valid_ = all && output_->good;
}

LiveRecompilerCodeHandle::~LiveRecompilerCodeHandle() = default;

// Where the library handle fills one table entry, this rewrites the calls to that import in the
// compiled code.
void LiveRecompilerCodeHandle::bind_import(std::size_t import_index, GameFunction function) {
    output_->patch_import_calls(import_index, function);
}

CodeModLoadError LiveRecompilerCodeHandle::resolve_reference_symbols(const MipsRecomp::SymbolContext&,
                                                                     std::string& error_param) {
    for (std::size_t i = 0; i < output_->reference_call_count(); i++) {
        // Each call carries its own target, so no counting in step with the relocations is needed.
        // The low 16 bits are the section and the high 32 the offset: 0x0000012000000005 is offset
        // 0x120 in section 5.
        const uint64_t key = output_->reference_call_key(i);
        const auto section = static_cast<uint16_t>(key & 0xFFFF);
        const auto offset = static_cast<uint32_t>(key >> 32);
        GameFunction f = recomp::find_function_in_section(section, offset);
        if (f == nullptr) {
            error_param = missing_reference_text(section, offset);
            return CodeModLoadError::InvalidReferenceSymbol;
        }
        output_->patch_reference_call(i, f);
    }
    return CodeModLoadError::Good;
}

void LiveRecompilerCodeHandle::set_section_address(std::size_t section_index, uint32_t address) {
    // Without a table, as when regenerating, or with an index past its end, the address is
    // ignored.
    if (section_addresses_ != nullptr && section_index < section_count_) section_addresses_[section_index] = address;
}

GameFunction LiveRecompilerCodeHandle::function_at(std::size_t function_index) const {
    return output_->functions.at(function_index);
}

// --- Loading a mod's code -------------------------------------------------------------------

CodeModLoadError validate_api_version(int32_t version, std::string& inner_param) {
    if (version == 1) return CodeModLoadError::Good;
    if (version == -1) return CodeModLoadError::NoSpecifiedApiVersion;
    inner_param = std::to_string(static_cast<uint32_t>(version));
    return CodeModLoadError::UnsupportedApiVersion;
}

namespace {
// Appends the detail only if there is one: "foo.so" with "2" becomes "foo.so:2", while an empty
// detail leaves the name alone.
std::string with_inner(const std::string& file_name, const std::string& inner) {
    return inner.empty() ? file_name : file_name + ":" + inner;
}
}  // namespace

// Opens one library from the folder that holds the mod file and adds its listed exports to the
// mod. The first failure ends it, and exports added before that remain in the map.
CodeModLoadError load_native_library(ModHandle& mod, const ModNativeLibrary& library, std::string& error_param) {
    const std::string file_name = library.name + ".so";
    if (!plain_library_name(library.name)) {
        // Never a library from another folder: the name comes from the mod's manifest.
        error_param = file_name;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    }
    const std::filesystem::path path = mod.manifest.mod_root_path.parent_path() / file_name;
    // The mod takes ownership before any check, because native_library_exports will hold raw
    // pointers into the library. One that fails a later check therefore stays open until the mod
    // releases it.
    mod.loaded_native_libraries.push_back(std::make_unique<DynamicLibrary>(path));
    const DynamicLibrary& loaded = *mod.loaded_native_libraries.back();
    if (!loaded.loaded()) {
        error_param = file_name;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    }
    std::string inner;
    if (CodeModLoadError e = validate_api_version(loaded.api_version(), inner); e != CodeModLoadError::Good) {
        error_param = with_inner(file_name, inner);
        return e;
    }
    // Every library's exports are kept; a name given twice, in one library or across them, is
    // a duplicate.
    for (const std::string& name : library.exports) {
        if (mod.native_library_exports.contains(name)) {
            error_param = name;
            return CodeModLoadError::DuplicateExport;
        }
        void* f = loaded.symbol(name.c_str());
        if (f == nullptr) {
            error_param = library.name + ":" + name;
            return CodeModLoadError::FailedToFindNativeExport;
        }
        mod.native_library_exports.emplace(name, reinterpret_cast<GameFunction>(f));
    }
    return CodeModLoadError::Good;
}

// Builds the name tables, then the code handle, then the native exports, and finally registers the
// functions. Hook slots must already be registered and prepared, and the section load addresses
// known, because all of these are read here. Binding to other mods is left to
// resolve_code_dependencies.
CodeModLoadError ModContext::load_mod_code(std::size_t mod_index, uint32_t base_event_index, std::string& error_param) {
    ModHandle& mod = opened_mods_.at(mod_index);
    if (mod.recompiler_context == nullptr) {
        error_param = "no symbols";
        return CodeModLoadError::InternalError;
    }
    const MipsRecomp::SymbolContext& context = *mod.recompiler_context;
    mod.exports_by_name.clear();
    // emplace keeps the first entry when a name occurs twice.
    for (std::size_t index : context.exported_funcs) mod.exports_by_name.emplace(context.functions.at(index).name, index);
    mod.events_by_name.clear();
    for (std::size_t i = 0; i < context.event_names.size(); i++) mod.events_by_name.emplace(context.event_names[i], i);
    // Hooks on a function this mod replaces run inside the replacement.
    std::unordered_map<std::size_t, std::size_t> entry_hooks, return_hooks;
    for (const MipsRecomp::FunctionReplacement& r : context.replacements) {
        for (bool at_return : {false, true}) {
            // Looking up the replaced function's original location finds hooks from any mod. The
            // slot is then attached to the replacing function's index.
            auto found = hook_slots_.find({r.original_section_vrom, r.original_vram, at_return});
            if (found == hook_slots_.end()) continue;
            (at_return ? return_hooks : entry_hooks)[r.func_index] = found->second;
            // Marking the slot keeps finish_code_binding from returning it as one that still has
            // to be dealt with.
            if (found->second < processed_hook_slots_.size()) processed_hook_slots_[found->second] = true;
        }
    }
    const ModHostCallbacks callbacks = host_callbacks(base_event_index);
    const std::string file_name = mod.manifest.mod_root_path.filename().string();
    static constexpr std::string_view offline_suffix = ".offline.nrm";
    if (file_name.ends_with(offline_suffix)) {
        // A prebuilt library can't have hook calls compiled into it, so a hook on something it
        // replaces is refused.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        std::filesystem::path library_path = mod.manifest.mod_root_path;
        // Only the last extension is exchanged: "foo.offline.nrm" leads to "foo.offline.so" in the
        // same folder.
        library_path.replace_extension(".so");
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, callbacks);
        if (!mod.code_handle->is_valid()) {
            mod.code_handle.reset();
            error_param = library_path.string();
            return CodeModLoadError::FailedToLoadNativeCode;
        }
        std::string inner;
        if (CodeModLoadError e = validate_api_version(mod.code_handle->api_version(), inner);
            e != CodeModLoadError::Good) {
            error_param = with_inner(library_path.filename().string(), inner);
            return e;
        }
    } else {
        mod.code_handle = std::make_unique<LiveRecompilerCodeHandle>(context, callbacks, std::move(entry_hooks),
                                                                     std::move(return_hooks),
                                                                     std::vector<uint64_t>{}, false);
        if (!mod.code_handle->is_valid()) {
            mod.code_handle.reset();
            // Compilation gives no detail to pass on, and clearing avoids showing a text left from
            // earlier.
            error_param.clear();
            return CodeModLoadError::FailedToRecompile;
        }
        // The console would run on into whatever follows such a function; its compiled code
        // has nothing there. The mod is refused before anything of it is bound.
        for (std::size_t i = 0; i < context.functions.size(); i++) {
            if (!MipsRecomp::runs_past_end(context, i)) continue;
            error_param = function_name(context.functions[i]) + " does not end in a return";
            std::printf("Mod %s: function %s\n", mod.manifest.id.c_str(), error_param.c_str());
            std::fflush(stdout);
            mod.code_handle.reset();
            return CodeModLoadError::FailedToRecompile;
        }
    }
    for (const ModNativeLibrary& library : mod.manifest.native_libraries)
        if (CodeModLoadError e = load_native_library(mod, library, error_param); e != CodeModLoadError::Good) return e;
    for (std::size_t i = 0; i < context.functions.size(); i++) {
        const MipsRecomp::Function& f = context.functions[i];
        // Both lists are indexed by the function's section below, so an index beyond either one is
        // treated as a fault in the symbols.
        if (f.section_index >= context.sections.size() || f.section_index >= mod.section_load_addresses.size())
            return CodeModLoadError::FailedToParseSyms;
        // Moves the link address to where the section was loaded: 0x80001040 in a section linked
        // at 0x80001000 and loaded at 0x80600000 becomes 0x80600040. The sum may exceed 32 bits,
        // but unsigned wraparound cancels out in the subtraction.
        const uint32_t address =
            f.vram + mod.section_load_addresses[f.section_index] - context.sections[f.section_index].ram_addr;
        // Registering the address lets calls made through a console address at run time reach the
        // mod's function.
        recomp::add_function(address, mod.code_handle->function_at(i));
    }
    return CodeModLoadError::Good;
}

}  // namespace recomp::mods
