#include <cstdio>

#include "recomp/mod_code.h"
#include "recomp/mod_patches.h"
#include "recomp/sections.h"

namespace recomp::mods {

namespace {
// "section: 0x1000 func: 0x80000400": the replaced function's section and address.
std::string replaced_function_text(uint32_t section_rom, uint32_t vram) {
    char text[64];
    std::snprintf(text, sizeof text, "section: 0x%x func: 0x%08x", section_rom, vram);
    return text;
}
}  // namespace

// Mods load on the game start thread before the game's entry is called, and are undone there,
// so no game code runs while a jump is written or removed.
CodeModLoadError ModContext::apply_function_replacements(std::size_t mod_index, std::string& error_param) {
    ModHandle& mod = opened_mods_.at(mod_index);
    const auto& base_patched = recomp::base_patched_functions();
    for (const MipsRecomp::FunctionReplacement& r : mod.recompiler_context->replacements) {
        GameFunction native = recomp::get_function_by_section_offset(r.original_section_vrom, r.original_vram);
        if (native == nullptr) {
            error_param = replaced_function_text(r.original_section_vrom, r.original_vram);
            return CodeModLoadError::InvalidFunctionReplacement;
        }
        if ((r.flags & MipsRecomp::replacement_force) == 0 && base_patched.contains(native)) {
            error_param = replaced_function_text(r.original_section_vrom, r.original_vram);
            return CodeModLoadError::BaseRecompConflict;
        }
        if (auto taken = patched_funcs_.find(native); taken != patched_funcs_.end()) {
            error_param = taken->second.mod_id;
            return CodeModLoadError::ModConflict;
        }
        void* code = reinterpret_cast<void*>(native);
        patched_funcs_.emplace(native, ReplacementPatch{read_function_bytes(code), mod.manifest.id});
        write_jump_patch(code, reinterpret_cast<void*>(mod.code_handle->function_at(r.func_index)));
    }
    return CodeModLoadError::Good;
}

void ModContext::unload_mod_code() {
    for (const auto& [native, patch] : patched_funcs_)
        restore_function_bytes(reinterpret_cast<void*>(native), patch.saved_bytes);
    patched_funcs_.clear();
    clear_hook_slots();
    hook_slots_.clear();
    processed_hook_slots_.clear();
    clear_event_callbacks();
    bound_call_thunks_.clear();
}

}  // namespace recomp::mods
