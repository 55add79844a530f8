/*
 * Connects the code of loaded mods to the game, the runtime and each other: imports, event
 * callbacks, function hooks and section addresses. Hook definitions are first gathered into shared
 * numbered slots, then prepare_hook_slots sizes the tables for them, and only after that can code
 * be loaded and resolve_code_dependencies run. That step looks up exports and events in other mods
 * through their code handles, so those must exist by then. finish_code_binding closes the sequence
 * by sorting callbacks and hooks and reporting the slots that no replacement has taken over.
 */
#include <algorithm>

#include "mipsrecomp/generator.h"
#include "recomp/errors.h"
#include "recomp/exports.h"
#include "recomp/mod_code.h"
#include "recomp/sections.h"

namespace recomp::mods {

// The enum value is used directly as the table index, so the texts must stay in the enum's order
// and a new code needs its text at the matching place. Values outside the table, negative ones
// included, give "Unknown error".
std::string code_mod_load_error_text(CodeModLoadError code) {
    static constexpr const char* texts[] = {
        "Good",
        "Code mod loading internal error",
        "Mod has a symbol file but no binary file",
        "Mod has a binary file but no symbol file",
        "Failed to parse mod symbol file",
        "Dependency is present in mod symbols but not in the manifest",
        "Failed to load offline mod library",
        "Failed to load mod library",
        "Failed to find native export",
        "Failed to recompile mod",
        "Reference symbol does not exist",
        "Imported function not found",
        "Event for callback not found",
        "Function to be replaced does not exist",
        "Function hooks are currently unavailable in this project",
        "Function to be hooked does not exist",
        "Function is not hookable",
        "Failed to find replacement function",
        "Attempted to replace a function that's been patched by the base recomp",
        "Conflicts with other mod",
        "Duplicate exports in mod",
        "Offline recompiled mod has a function hooked by another mod",
        "Mod DLL does not specify an API version",
        "Mod DLL has an unsupported API version",
    };
    const auto i = static_cast<std::size_t>(code);
    return i < std::size(texts) ? texts[i] : "Unknown error";
}

// Stands in for an import whose optional dependency is absent, so the mod loads and fails only if
// it makes the call. The argument carries the mod index in its low 32 bits and the import index in
// the high 32: import 3 of mod 2 is 0x0000000300000002.
void unmet_dependency_handler(uint8_t*, recomp_context*, uint64_t argument) {
    const std::size_t mod_index = static_cast<uint32_t>(argument);
    const std::size_t import_index = static_cast<uint32_t>(argument >> 32);
    const std::string name = recomp::get_mod_display_name(mod_index);
    const UnmetImport import = recomp::get_unmet_import(mod_index, import_index);
    show_error_message("Fatal error in mod \"" + name + "\": Called function \"" + import.function +
                       "\" in unmet optional dependency \"" + import.dependency + "\".\n");
    exit_with_status("lib/runtime/recomp/src/mods", 2670, "unmet_dependency_handler", 1);
}

// Returns empty strings when either index is out of range or the mod has no symbols.
UnmetImport ModContext::get_mod_import_info(std::size_t mod_index, std::size_t import_index) const {
    if (mod_index >= opened_mods_.size() || opened_mods_[mod_index].recompiler_context == nullptr) return {};
    const MipsRecomp::SymbolContext& context = *opened_mods_[mod_index].recompiler_context;
    if (import_index >= context.imports.size()) return {};
    const MipsRecomp::Import& import = context.imports[import_index];
    return {context.dependencies.at(import.dependency_index).mod_id, import.name};
}

// Recompiled exports take precedence over native library exports of the same name. Without a code
// handle only the native ones can be found.
std::optional<GameFunction> ModContext::get_export_function(std::size_t mod_index, const std::string& name) const {
    const ModHandle& mod = opened_mods_.at(mod_index);
    if (auto found = mod.exports_by_name.find(name); found != mod.exports_by_name.end() && mod.code_handle)
        return mod.code_handle->function_at(found->second);
    if (auto found = mod.native_library_exports.find(name); found != mod.native_library_exports.end())
        return found->second;
    return std::nullopt;
}

// A mod numbers its events from 0, and its code handle knows where its block starts in the global
// numbering: local event 2 with base 40 is global event 42. Without a handle there is no base,
// hence no result.
std::optional<uint32_t> ModContext::get_global_event_index(std::size_t mod_index, const std::string& event_name) const {
    const ModHandle& mod = opened_mods_.at(mod_index);
    auto found = mod.events_by_name.find(event_name);
    if (found == mod.events_by_name.end() || !mod.code_handle) return std::nullopt;
    return static_cast<uint32_t>(found->second) + mod.code_handle->event_index_base();
}

CodeModLoadError ModContext::register_hook_definitions(std::size_t mod_index, bool have_image) {
    const MipsRecomp::SymbolContext& context = *opened_mods_.at(mod_index).recompiler_context;
    if (!context.hooks.empty() && !have_image) return CodeModLoadError::HooksUnavailable;
    // An existing key keeps its slot and a new one gets the current count, so slots run from 0
    // without gaps. Two mods hooking the entry of the same function share a slot, while a hook on
    // its return gets another.
    for (const MipsRecomp::FunctionHook& hook : context.hooks)
        hook_slots_.try_emplace({hook.original_section_vrom, hook.original_vram, (hook.flags & MipsRecomp::hook_at_return) != 0},
                                hook_slots_.size());
    return CodeModLoadError::Good;
}

// Call this once all mods have registered their hooks, as both tables are sized from the final
// slot count, and before load_mod_code, which sets the processed flags cleared here.
void ModContext::prepare_hook_slots() {
    resize_hook_slots(hook_slots_.size());
    processed_hook_slots_.assign(hook_slots_.size(), false);
}

std::vector<UnprocessedHook> ModContext::finish_code_binding() {
    std::vector<UnprocessedHook> unprocessed;
    for (const auto& [definition, slot] : hook_slots_) {
        set_hook_slot_order(slot, definition.at_return);
        if (!hook_slot_processed(slot)) unprocessed.push_back({definition, slot});
    }
    // Ordering by section and then address makes hooks on the same function adjacent, whatever
    // order the map yields. Entry and return hooks of one function compare equal, so their
    // relative order is not fixed.
    std::sort(unprocessed.begin(), unprocessed.end(), [](const UnprocessedHook& a, const UnprocessedHook& b) {
        return a.definition.section_rom != b.definition.section_rom ? a.definition.section_rom < b.definition.section_rom
                                                                    : a.definition.function_vram < b.definition.function_vram;
    });
    sort_event_callbacks(*this);
    sort_hook_slots(*this);
    return unprocessed;
}

// Needs the mod's symbols and code handle in place. It stops at the first failure with the culprit
// in error_param, and does not undo what was bound or registered before that.
CodeModLoadError ModContext::resolve_code_dependencies(std::size_t mod_index, std::string& error_param) {
    ModHandle& mod = opened_mods_.at(mod_index);
    const MipsRecomp::SymbolContext& context = *mod.recompiler_context;
    ModCodeHandle& handle = *mod.code_handle;
    if (CodeModLoadError e = handle.resolve_reference_symbols(context, error_param); e != CodeModLoadError::Good)
        return e;

    // An optional dependency of the manifest that is not loaded.
    const auto unmet_optional = [&](const std::string& id) {
        // Only the manifest's optional flag is tested here; that the mod is not loaded follows
        // from calling this after loaded_mod has found nothing.
        auto found = mod.manifest.dependencies_by_id.find(id);
        return found != mod.manifest.dependencies_by_id.end() && mod.manifest.dependencies[found->second].optional;
    };
    const auto loaded_mod = [&](const std::string& id) -> std::optional<std::size_t> {
        auto found = loaded_mods_by_id_.find(id);
        if (found == loaded_mods_by_id_.end()) return std::nullopt;
        return found->second;
    };

    for (std::size_t i = 0; i < context.imports.size(); i++) {
        const std::string& d = context.dependencies.at(context.imports[i].dependency_index).mod_id;
        const std::string& n = context.imports[i].name;
        std::optional<GameFunction> function;
        // "*" names the runtime itself and "." the importing mod; any other value is a mod id.
        if (d == "*") {
            if (GameFunction f = recomp::find_mod_export(n)) {
                function = f;
            } else if (ModIndexFunction f = recomp::find_mod_index_export(n)) {
                // Such an export also needs to know which mod is calling, so a thunk carries the
                // index and offers a plain function pointer. The context keeps the thunk because
                // the bound pointer belongs to it.
                bound_call_thunks_.push_back(std::make_shared<MipsRecomp::BoundCallThunk>(f, mod_index));
                function = bound_call_thunks_.back()->get_func();
            }
        } else if (d == ".") {
            function = get_export_function(mod_index, n);
        } else if (auto other = loaded_mod(d)) {
            function = get_export_function(*other, n);
        } else if (unmet_optional(d)) {
            bound_call_thunks_.push_back(
                std::make_shared<MipsRecomp::BoundCallThunk>(unmet_dependency_handler, (uint64_t{i} << 32) | mod_index));
            function = bound_call_thunks_.back()->get_func();
        } else {
            error_param = "Failed to find import dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!function) {
            error_param = d + ":" + n;
            return CodeModLoadError::InvalidImport;
        }
        handle.bind_import(i, *function);
    }

    for (const MipsRecomp::Callback& callback : context.callbacks) {
        const MipsRecomp::DependencyEvent& event = context.dependency_events.at(callback.dependency_event_index);
        const std::string& d = context.dependencies.at(event.dependency_index).mod_id;
        const std::string& v = event.event_name;
        std::optional<uint32_t> index;
        if (d == "*") {
            // A negative index means the runtime has no event of that name, which leaves index
            // empty and is reported below.
            const int32_t base = recomp::base_event_index(v.c_str());
            if (base >= 0) index = static_cast<uint32_t>(base);
        } else if (d == ".") {
            index = get_global_event_index(mod_index, v);
        } else if (auto other = loaded_mod(d)) {
            index = get_global_event_index(*other, v);
        } else if (unmet_optional(d)) {
            // The event can never fire without its mod, so the callback is just dropped. An
            // import, by contrast, needs some function to call.
            continue;
        } else {
            error_param = "Failed to find callback dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!index || *index >= event_count()) {
            error_param = d + ":" + v;
            return CodeModLoadError::InvalidCallbackEvent;
        }
        register_event_callback(*index, mod_index, handle.function_at(callback.function_index));
    }

    for (const MipsRecomp::FunctionHook& hook : context.hooks) {
        // The key must be built exactly as in register_hook_definitions; a miss means that the
        // mod's hooks were not registered.
        auto slot = hook_slots_.find(
            {hook.original_section_vrom, hook.original_vram, (hook.flags & MipsRecomp::hook_at_return) != 0});
        if (slot == hook_slots_.end()) {
            error_param = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        add_hook_entry(slot->second, mod_index, handle.function_at(hook.func_index));
    }

    // Stopping at the shorter list matters because the library handle writes the address without
    // checking the index.
    for (std::size_t i = 0; i < context.sections.size() && i < mod.section_load_addresses.size(); i++)
        handle.set_section_address(i, mod.section_load_addresses[i]);

    // Replacements come last, so a mod with an unresolved import, callback or hook returns before
    // it replaces any function.
    return apply_function_replacements(mod_index, error_param);
}

}  // namespace recomp::mods
