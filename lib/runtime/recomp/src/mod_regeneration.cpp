// Hook regeneration: hooked game functions whose hooks no mod replacement took in are
// compiled again from their MIPS code with calls to run_hook, and their native functions jump
// there. Functions the edition's patch code replaces are compiled from the patch code.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "mipsrecomp/recompiler.h"
#include "recomp/mod_code.h"
#include "recomp/mod_patches.h"
#include "recomp/sections.h"

namespace recomp::mods {
namespace {

// The section's functions and relocations are ranges in the shared lists of RegenerationInput:
// they start at first_function and first_relocation and end where the next section's begin, or at
// the end of the list for the last section. Sections therefore have to stay in the order they were
// pushed.
struct RegenerationSection {
    uint32_t section_rom = 0;
    uint32_t section_vram = 0;
    uint16_t section_index = 0;
    std::size_t first_function = 0;
    std::size_t first_relocation = 0;
    bool has_relocations = false;
};
// Offset is from the start of the section, size in bytes. The position in
// RegenerationInput::functions is the function's identity through the whole compile.
struct RegenerationFunction {
    uint32_t offset = 0;
    uint32_t size = 0;
};
// A hook on a function found in the source's set_aside map. It waits here until its place in the
// patch sections has been worked out; the slot is carried along unchanged.
struct PatchedFunctionHook {
    uint16_t patch_section_index = 0;
    uint32_t function_index = 0;
    HookDefinition definition;
    std::size_t slot = 0;
};
struct RegenerationInput {
    std::vector<RegenerationSection> sections;
    std::vector<RegenerationFunction> functions;
    // Parallel to functions: native_functions[i] is the entry that will jump to the compiled form
    // of functions[i].
    std::vector<GameFunction> native_functions;
    std::vector<RelocEntry> relocations;
    // Keys are indices into functions, values are hook slots. A function hooked on entry and on
    // return has a key in both maps.
    std::unordered_map<std::size_t, std::size_t> entry_hooks, return_hooks;
    std::vector<PatchedFunctionHook> patched_hooks;
};

// Where the hooked functions' records come from: the game's sections or the patch sections.
struct SectionSource {
    // Maps a section's ROM address to the index the three callbacks below take.
    const std::unordered_map<uint32_t, uint16_t>& lookup;
    uint32_t (*vram)(uint16_t index);
    std::pair<const RelocEntry*, std::size_t> (*relocations)(uint16_t index);
    // Takes an offset from the section start, not an address, and fills the record on success.
    bool (*find)(uint16_t index, uint32_t offset, CodeFunction* out);
    const std::unordered_map<GameFunction, std::pair<uint16_t, uint32_t>>* set_aside;  // null: none
};

// Narrows the console address to 32 bits so that the function fits the vram pointer of
// SectionSource.
uint32_t patch_section_vram32(uint16_t index) { return static_cast<uint32_t>(patch_section_console_address(index)); }

// Appends the hook's place to the error text, such as ":section: 0x1000 func: 0x80000400". At most
// 36 characters go into the buffer, so nothing is cut off.
ModLoadErrorDetails hook_error(CodeModLoadError code, const HookDefinition& hook) {
    char text[64];
    std::snprintf(text, sizeof text, "section: 0x%x func: 0x%08x", hook.section_rom, hook.function_vram);
    return {"", static_cast<int32_t>(ModLoadError::FailedToLoadCode), code_mod_load_error_text(code) + ":" + text};
}

ModLoadErrorDetails internal_error() {
    return {"", static_cast<int32_t>(ModLoadError::FailedToLoadCode),
            code_mod_load_error_text(CodeModLoadError::InternalError)};
}

// The sorted hooks as functions to compile; the first failing hook ends it with its error.
std::optional<ModLoadErrorDetails> collect_hooked_functions(const std::vector<UnprocessedHook>& hooks,
                                                            const SectionSource& source, RegenerationInput& input) {
    // These locals carry state from one hook to the next. They work only if hooks of one section
    // are adjacent and its functions come in ascending address order, which is the order
    // hook_order gives.
    std::optional<uint16_t> section;
    uint32_t section_rom = 0, section_vram = 0;
    std::optional<uint32_t> function_vram;
    bool set_aside = false;
    std::size_t cursor = 0;
    for (const UnprocessedHook& hook : hooks) {
        const HookDefinition& d = hook.definition;
        // Picks the map by the hook's kind; both branches return a reference, so writes below land
        // in the input itself.
        auto& hook_map = [&]() -> auto& { return d.at_return ? input.return_hooks : input.entry_hooks; }();
        if (!section || d.section_rom != section_rom) {
            auto found = source.lookup.find(d.section_rom);
            if (found == source.lookup.end()) return hook_error(CodeModLoadError::InvalidHook, d);
            section = found->second;
            section_rom = d.section_rom;
            section_vram = source.vram(*section);
            // The current list sizes become the section's range starts. If its hooks are all set
            // aside, the next section starts at the same index and this one has an empty range.
            // The relocation flag looks at the whole section, not just the hooked functions.
            input.sections.push_back({section_rom, section_vram, *section, input.functions.size(),
                                      input.relocations.size(), source.relocations(*section).second != 0});
            // The cursor indexes the relocation list of one section, so it starts over with the
            // new one. The remembered address is dropped too, since sections may share addresses
            // and an equal one here would be another function.
            cursor = 0;
            function_vram.reset();
        }
        // A further hook on the function just handled, for instance its return hook after its
        // entry hook. The function must not be added twice, so only the hook is recorded.
        if (function_vram && d.function_vram == *function_vram) {
            if (set_aside) {
                // The last entry belongs to this same function, because the hook before this one
                // put it there; its patch indices can be reused without another lookup.
                const PatchedFunctionHook& first = input.patched_hooks.back();
                input.patched_hooks.push_back({first.patch_section_index, first.function_index, d, hook.slot});
            } else {
                hook_map[input.functions.size() - 1] = hook.slot;
            }
            continue;
        }
        CodeFunction record{};
        if (!source.find(*section, d.function_vram - section_vram, &record))
            return hook_error(CodeModLoadError::InvalidHook, d);
        // Without a size there is no range of instructions to compile.
        if (record.size == 0) return hook_error(CodeModLoadError::CannotBeHooked, d);
        // Remembered before the two cases part, so that a second hook on this function is
        // recognised in either of them.
        function_vram = d.function_vram;
        // A native function in this map is compiled from the patch code instead, so it gets no
        // entry in functions. The patch source passes null, which ends the redirection after one
        // step.
        if (source.set_aside != nullptr) {
            if (auto patched = source.set_aside->find(record.func); patched != source.set_aside->end()) {
                set_aside = true;
                input.patched_hooks.push_back({patched->second.first, patched->second.second, d, hook.slot});
                continue;
            }
        }
        set_aside = false;
        input.functions.push_back({record.offset, record.size});
        input.native_functions.push_back(record.func);
        const auto [relocs, count] = source.relocations(*section);
        while (cursor < count && relocs[cursor].offset < record.offset) cursor++;
        // Takes the relocations inside the function. With offsets 0x10, 0x24 and 0x40 and a
        // function at 0x20 of size 0x18, the cursor skips 0x10, 0x24 is copied and 0x40 ends the
        // loop, being past 0x38. The 64-bit sum cannot wrap.
        for (std::size_t r = cursor; r < count && relocs[r].offset < uint64_t{record.offset} + record.size; r++)
            input.relocations.push_back(relocs[r]);
        hook_map[input.functions.size() - 1] = hook.slot;
    }
    return std::nullopt;
}

// The recompiler's view of the functions to compile; false when a function's bytes are not
// all inside the image.
bool build_regeneration_context(const RegenerationInput& input, std::span<const uint8_t> image,
                                MipsRecomp::SymbolContext& context) {
    context.binary.assign(image.begin(), image.end());
    for (std::size_t i = 0; i < input.sections.size(); i++) {
        const RegenerationSection& rs = input.sections[i];
        // With first_function 0 and 2 and five functions in all, the first section covers 0 and 1,
        // the second 2 to 4.
        const std::size_t functions_end =
            i + 1 < input.sections.size() ? input.sections[i + 1].first_function : input.functions.size();
        const std::size_t relocs_end =
            i + 1 < input.sections.size() ? input.sections[i + 1].first_relocation : input.relocations.size();
        MipsRecomp::Section section;
        section.rom_addr = rs.section_rom;
        section.ram_addr = rs.section_vram;
        section.size = 0;
        section.relocatable = rs.has_relocations;
        section.name = "patch_section_" + std::to_string(i);
        for (std::size_t r = rs.first_relocation; r < relocs_end; r++) {
            const RelocEntry& entry = input.relocations[r];
            MipsRecomp::Reloc reloc;
            reloc.address = rs.section_vram + entry.offset;
            reloc.target_section = static_cast<uint16_t>(entry.target_section);
            reloc.target_section_offset = entry.target_offset;
            // For the event section the target offset doubles as the symbol index; other targets
            // leave it 0.
            reloc.symbol_index = entry.target_section == MipsRecomp::section_event ? entry.target_offset : 0;
            reloc.type = static_cast<uint8_t>(entry.type & 0xFF);
            reloc.reference_symbol = true;
            section.relocs.push_back(reloc);
        }
        context.sections.push_back(std::move(section));
        for (std::size_t j = rs.first_function; j < functions_end; j++) {
            const RegenerationFunction& rf = input.functions[j];
            // Added in 64 bits, so a large offset cannot wrap round and pass the bounds check
            // below.
            const uint64_t rom = uint64_t{rs.section_rom} + rf.offset;
            if (rom + rf.size > image.size()) return false;
            MipsRecomp::Function function;
            function.vram = rs.section_vram + rf.offset;
            function.rom = static_cast<uint32_t>(rom);
            // Whole instructions of four bytes. The copy below keeps the image's byte order;
            // nothing is swapped here.
            function.words.resize(rf.size / 4);
            std::memcpy(function.words.data(), image.data() + rom, function.words.size() * 4);
            // This is the section's position in the context, not the runtime's index, which
            // reaches the code handle separately through section_indices.
            function.section_index = static_cast<uint16_t>(i);
            function.name = "patch_function_" + std::to_string(j);
            // The index is taken before the push, so it is the one the function is about to get.
            // The value is a list because functions of different sections can share an address.
            context.functions_by_vram[function.vram].push_back(context.functions.size());
            context.functions.push_back(std::move(function));
        }
    }
    context.all_reference_sections_relocatable = true;
    context.skip_validating_reference_symbols = true;
    return true;
}

// Compiles the input; on success every native function jumps into the new code, its bytes
// from before recorded in `patches`.
std::unique_ptr<ModCodeHandle> compile_regenerated_functions(const RegenerationInput& input,
                                                             std::span<const uint8_t> image,
                                                             std::vector<RegenerationPatch>& patches) {
    MipsRecomp::SymbolContext context;
    if (!build_regeneration_context(input, image, context)) return nullptr;
    // Entry i gives the runtime's section index for context section i.
    std::vector<uint64_t> section_indices;
    for (const RegenerationSection& s : input.sections) section_indices.push_back(s.section_index);
    auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, host_callbacks(0), input.entry_hooks,
                                                             input.return_hooks, std::move(section_indices), true);
    if (!handle->is_valid()) return nullptr;
    std::string dropped;
    if (handle->resolve_reference_symbols(context, dropped) != CodeModLoadError::Good) return nullptr;
    // Jumps are written only after the code is valid and its references are resolved, so a null
    // return leaves the native functions and `patches` untouched.
    for (std::size_t i = 0; i < input.native_functions.size(); i++) {
        void* native = reinterpret_cast<void*>(input.native_functions[i]);
        // The bytes have to be read before the jump overwrites them; release_regenerated_code puts
        // them back.
        patches.push_back({input.native_functions[i], read_function_bytes(native)});
        write_jump_patch(native, reinterpret_cast<void*>(handle->function_at(i)));
    }
    return handle;
}

// Orders by section first, then by function address. Two hooks on one function compare equal.
bool hook_order(const UnprocessedHook& a, const UnprocessedHook& b) {
    return a.definition.section_rom != b.definition.section_rom ? a.definition.section_rom < b.definition.section_rom
                                                                : a.definition.function_vram < b.definition.function_vram;
}

}  // namespace

// Index 0 holds code compiled from the game image, index 1 code compiled from the patch data. The
// saved bytes go back before the handle is reset; the other way round, native functions would
// still jump into freed code.
void ModContext::release_regenerated_code(int which) {
    for (const RegenerationPatch& p : regeneration_patches_[which])
        restore_function_bytes(reinterpret_cast<void*>(p.native_function), p.saved_bytes);
    regeneration_patches_[which].clear();
    regenerated_code_[which].reset();
}

// Expects hooks already sorted as hook_order sorts them. An empty result means success; otherwise
// it holds the one error that ended the work.
std::vector<ModLoadErrorDetails> ModContext::regenerate_hooked_functions(const std::vector<UnprocessedHook>& hooks,
                                                                         std::span<const uint8_t> image) {
    const SectionSource base{get_section_lookup(), section_console_address, section_relocations,
                             find_function_record, &base_patched_functions()};
    RegenerationInput input;
    if (auto error = collect_hooked_functions(hooks, base, input)) return {*error};

    if (!input.functions.empty()) {
        // The earlier code goes first: otherwise the bytes saved for the new patches would be the
        // old jumps, and a later restore would bring those back.
        release_regenerated_code(0);
        regenerated_code_[0] = compile_regenerated_functions(input, image, regeneration_patches_[0]);
        if (!regenerated_code_[0]) return {internal_error()};
    }

    if (!input.patched_hooks.empty()) {
        std::vector<UnprocessedHook> patch_hooks;
        // Restates each set-aside hook in the patch section's own ROM and console addresses, so
        // that the same collecting code can find it there. Its kind and slot stay the same.
        for (const PatchedFunctionHook& p : input.patched_hooks) {
            const CodeFunction* f = patch_section_function(p.patch_section_index, p.function_index);
            const auto rom = static_cast<uint32_t>(patch_section_rom_address(p.patch_section_index));
            const uint32_t vram = patch_section_vram32(p.patch_section_index) + (f ? f->offset : 0);
            patch_hooks.push_back({{rom, vram, p.definition.at_return}, p.slot});
        }
        // The hooks came in the order of the game's addresses, which need not be the order of
        // their patch functions, and collect_hooked_functions needs ascending addresses again.
        // Stable sorting keeps hooks on one function in their given order.
        std::stable_sort(patch_hooks.begin(), patch_hooks.end(), hook_order);
        const SectionSource patch{get_patch_section_lookup(), patch_section_vram32, patch_section_relocations,
                                  patch_section_find_function, nullptr};
        RegenerationInput patch_input;
        if (auto error = collect_hooked_functions(patch_hooks, patch, patch_input)) return {*error};
        release_regenerated_code(1);
        const auto [data, size] = patch_data();
        regenerated_code_[1] = compile_regenerated_functions(patch_input, {data, size}, regeneration_patches_[1]);
        if (!regenerated_code_[1]) {
            // No game function may be left jumping into code that is released.
            release_regenerated_code(0);
            return {internal_error()};
        }
    }
    return {};
}

}  // namespace recomp::mods
