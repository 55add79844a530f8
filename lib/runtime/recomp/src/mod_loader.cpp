// load_mods: turns the opened, enabled mods into running code, and unload_mods undoes it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recomp/bps.h"
#include "recomp/games.h"
#include "recomp/memory.h"
#include "recomp/mod_code.h"
#include "recomp/mod_patches.h"
#include "recomp/pi.h"
#include "recomp/runtime.h"
#include "recomp/sections.h"

namespace recomp::mods {
namespace {

// Kept in 64 bits so that end addresses can be compared with it without wrapping.
constexpr uint64_t usable_end = uint64_t{rdram_base_address} + rdram_usable_size;
constexpr uint64_t section_gap = 1024;

// Joins the general text and the detail with a bare colon, and leaves the colon out when there is
// no detail.
std::string wrapped_code_error(CodeModLoadError code, const std::string& inner) {
    const std::string text = code_mod_load_error_text(code);
    return inner.empty() ? text : text + ":" + inner;
}

// The suffix is left out, in line with compare_versions, which ignores it too.
std::string dotted_version(const Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

}  // namespace

// Checks one mod against loaded_mods_by_id_, which must already hold the full set chosen for this
// load; otherwise a dependency that comes later in the list would be reported as missing. It
// gathers each problem instead of stopping at the first. As a side effect it clears
// runtime_toggleable on mods tied together by dependencies.
std::vector<std::pair<ModLoadError, std::string>> ModContext::check_dependencies(ModHandle& mod) {
    std::vector<std::pair<ModLoadError, std::string>> result;
    // Even an optional dependency is enough to stop this mod from being toggled at run time.
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const ModDependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) continue;
        auto loaded = loaded_mods_by_id_.find(dependency.mod_id);
        if (loaded == loaded_mods_by_id_.end()) {
            result.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& other = opened_mods_[loaded->second];
        // The mod depended on may not be toggled either, as this one relies on it staying loaded.
        other.runtime_toggleable = false;
        // The version asked for is a minimum with no upper limit: for 1.2.0, a loaded 1.1.9 is an
        // error while 1.2.0 and 2.0.0 pass.
        if (compare_versions(dependency.version, other.manifest.version) > 0)
            result.emplace_back(ModLoadError::WrongDependencyVersion,
                                "requires mod \"" + dependency.mod_id + "\" " + dotted_version(dependency.version) +
                                    ", got " + dotted_version(other.manifest.version));
    }
    return result;
}

// Parses one mod's symbols, picks an address for each section, then copies, clears and relocates
// them in rdram. Errors are returned before any console memory is written, though the mod's
// context and name maps may have been replaced by then. On success ram_used tells the caller where
// the next mod can start, and num_events_ has grown by this mod's events.
CodeModLoadError ModContext::init_mod_code(uint8_t* rdram, std::size_t mod_index, uint32_t load_address,
                                           bool hooks_available, uint32_t& ram_used) {
    ModHandle& mod = opened_mods_.at(mod_index);
    bool syms_exist = false, binary_exists = false;
    const std::vector<uint8_t> syms = mod.manifest.file_handle->read_file("mod_syms.bin", syms_exist);
    std::vector<uint8_t> binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_exists);
    if (syms_exist && !binary_exists) return CodeModLoadError::HasSymsButNoBinary;
    if (binary_exists && !syms_exist) return CodeModLoadError::HasBinaryButNoSyms;

    mod.recompiler_context = std::make_unique<MipsRecomp::SymbolContext>();
    MipsRecomp::SymbolContext& context = *mod.recompiler_context;
    if (MipsRecomp::parse_mod_symbols(syms, binary, get_section_lookup(), context) != MipsRecomp::ModSymbolsError::Good)
        return CodeModLoadError::FailedToParseSyms;
    if (!hooks_available && !context.hooks.empty()) return CodeModLoadError::HooksUnavailable;
    context.all_reference_sections_relocatable = true;
    context.skip_validating_reference_symbols = true;

    mod.exports_by_name.clear();
    // These maps hold indices into the context's lists, so those lists must not be reordered
    // later. If a name occurs twice, emplace keeps the first.
    for (std::size_t index : context.exported_funcs) mod.exports_by_name.emplace(context.functions.at(index).name, index);
    mod.events_by_name.clear();
    for (std::size_t i = 0; i < context.event_names.size(); i++) mod.events_by_name.emplace(context.event_names[i], i);

    for (const MipsRecomp::Dependency& dependency : context.dependencies) {
        // These two ids need no entry in the manifest; a real mod id used by the code must be
        // declared there too.
        if (dependency.mod_id == "*" || dependency.mod_id == ".") continue;
        if (!mod.manifest.dependencies_by_id.contains(dependency.mod_id))
            return CodeModLoadError::MissingDependencyInManifest;
    }

    // Placement, checked whole before a byte is written: a section's bytes must lie in the
    // binary and its place in usable console memory, and a relocated word inside what its
    // section places. A fixed-address section keeps its own address, which must be free: at
    // or above the code placed so far (the heap starts after it).
    std::vector<uint64_t> places(context.sections.size());
    // The lowest address still free. It only grows, so sections cannot overlap as long as they are
    // placed in list order.
    uint64_t running = load_address;
    for (std::size_t i = 0; i < context.sections.size(); i++) {
        const MipsRecomp::Section& s = context.sections[i];
        // Widened before adding, so a large offset plus size cannot wrap round and pass as small.
        if (uint64_t{s.rom_addr} + s.size > binary.size()) return CodeModLoadError::FailedToParseSyms;
        uint64_t start = running;
        if (s.fixed_address) {
            start = s.ram_addr;
            if (start < running) return CodeModLoadError::FailedToParseSyms;
        }
        // The sum starts from a 64-bit value, so a huge size ends beyond usable_end instead of
        // wrapping to a low address.
        const uint64_t end = start + s.size + s.bss_size;
        if (start < rdram_base_address || end > usable_end) return CodeModLoadError::FailedToParseSyms;
        places[i] = start;
        // Rounds up to 16 bytes, then adds the gap: an end of 0x80400123 becomes 0x80400130, and
        // the next section may start at 0x80400530.
        running = ((end + 15) & ~uint64_t{15}) + section_gap;
    }
    // The padding after the last section has to fit as well, since the next mod's load address is
    // taken from it.
    if (running > usable_end) return CodeModLoadError::FailedToParseSyms;
    for (std::size_t i = 0; i < context.sections.size(); i++) {
        const MipsRecomp::Section& s = context.sections[i];
        for (const MipsRecomp::Reloc& r : s.relocs) {
            // The write loop further down skips the same entries. The two conditions must stay
            // alike, or a word could be changed that was not checked here.
            if (r.type != MipsRecomp::R_MIPS_32 || r.reference_symbol) continue;
            if (r.target_section >= context.sections.size()) return CodeModLoadError::FailedToParseSyms;
            const uint64_t placed = uint64_t{s.size} + s.bss_size;
            const uint64_t offset = uint64_t{r.address} - s.ram_addr;  // wraps far out when below
            // The word must be aligned at its final address and lie wholly inside the section.
            // With 16 bytes placed at an aligned address, offset 12 passes, 14 is misaligned and
            // 16 is outside. Comparing offset with placed first keeps the subtraction from
            // wrapping.
            if (((places[i] + offset) & 3) != 0 || offset >= placed || placed - offset < 4)
                return CodeModLoadError::FailedToParseSyms;
        }
    }

    mod.section_load_addresses.assign(context.sections.size(), 0);
    for (std::size_t i = 0; i < context.sections.size(); i++) {
        const MipsRecomp::Section& s = context.sections[i];
        const auto address = static_cast<uint32_t>(places[i]);
        mod.section_load_addresses[i] = address;
        // The bytes come from the local binary, which is why it is moved into the context only at
        // the end.
        if (s.size != 0) copy_to_rdram(rdram, address, binary.data() + s.rom_addr, s.size);
        // The bss part has no bytes in the binary, so it is zeroed here right after the section's
        // data.
        for (uint32_t b = 0; b < s.bss_size; b++) mem_u8(rdram, address + s.size + b) = 0;
    }
    // A separate pass, because a word may refer to a section later in the list, whose load address
    // must be known first.
    for (std::size_t i = 0; i < context.sections.size(); i++) {
        const MipsRecomp::Section& s = context.sections[i];
        for (const MipsRecomp::Reloc& r : s.relocs) {
            if (r.type != MipsRecomp::R_MIPS_32 || r.reference_symbol) continue;
            const MipsRecomp::Section& target = context.sections[r.target_section];
            const uint32_t word = r.address - s.ram_addr + mod.section_load_addresses[i];
            // Adds the distance the target section moved. If it was linked at 0x1000 and placed at
            // 0x5000, a word of 0x1010 becomes 0x5010. A move downwards works through unsigned
            // wrapping, and a target with a fixed address adds zero.
            mem_u32(rdram, word) += mod.section_load_addresses[r.target_section] - target.ram_addr;
        }
    }

    // Counts alignment and gaps too, not just section bytes, so that load_address plus ram_used is
    // the next free start.
    ram_used = static_cast<uint32_t>(running - load_address);
    num_events_ += context.event_names.size();
    register_hook_definitions(mod_index, true);
    context.binary = std::move(binary);
    return CodeModLoadError::Good;
}

// Loads the chosen mods in stages and returns an empty list on success. Most stages go through all
// their mods and gather the errors before giving up, so one attempt can report several bad mods. A
// stage starts only once the one before it had no errors, because it relies on what that stage set
// up for each mod.
std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& entry, const std::string& game_mode,
                                                       uint8_t* rdram, uint32_t load_address, uint32_t& ram_used) {
    ram_used = 0;
    num_events_ = base_event_count();
    loaded_code_mods_.clear();

    // The image hooked functions are compiled from: taken before any ROM patch.
    std::vector<uint8_t> hook_image;
    if (entry.has_compressed_code) {
        if (entry.decompression_routine != nullptr) hook_image = entry.decompression_routine(rom_image());
    } else {
        hook_image = rom_image();
    }
    // Without an image, as with compressed code that has no decompression routine, init_mod_code
    // refuses mods that define hooks; other mods can still load.
    const bool hooks_available = !hook_image.empty();

    auto game = mod_game_ids_.find(entry.mod_game_id);
    if (game == mod_game_ids_.end()) return {{entry.mod_game_id, static_cast<int32_t>(ModLoadError::InvalidGame), ""}};
    const std::size_t game_index = game->second;

    if (!patched_funcs_.empty()) {
        std::printf("Mods already loaded!\n");
        std::fflush(stdout);
        return {};
    }

    std::vector<ModLoadErrorDetails> errors;
    // Undoes the partial load first; errors is a local list that unload_mods does not touch.
    const auto fail = [&]() {
        unload_mods();
        return errors;
    };
    const auto add = [&](const std::string& id, ModLoadError e, std::string param) {
        errors.push_back({id, static_cast<int32_t>(e), std::move(param)});
    };

    // A load that stopped at the ROM patch keeps no record: the mods chosen then (for another
    // game mode, perhaps) must not count as loaded for this one's dependencies.
    loaded_mods_by_id_.clear();
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < opened_mods_.size(); i++) {
        ModHandle& mod = opened_mods_[i];
        const std::string& id = mod.manifest.id;
        if (std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) == mod.game_indices.end()) continue;
        if (!enabled_mods_.contains(id) && !auto_enabled_mods_.contains(id)) continue;
        // A custom game mode loads only when it is the mode being started, even if it is enabled.
        if (mod.manifest.custom_gamemode && id != game_mode) continue;
        active.push_back(i);
        loaded_mods_by_id_[id] = i;
        std::printf("Loading mod %s\n", id.c_str());
        std::fflush(stdout);
        std::string param;
        if (ModLoadError e = load_mod(mod, param); e != ModLoadError::Good) add(id, e, param);
    }
    if (!errors.empty()) return fail();

    // Only one mod may patch the ROM. The first in opened order holds the place, and each later
    // one gets an error that names it.
    std::optional<std::size_t> patch_mod;
    for (std::size_t i : active) {
        const ModHandle& mod = opened_mods_[i];
        if (std::find(mod.content_types.begin(), mod.content_types.end(), rom_patch_content_type_id) ==
            mod.content_types.end())
            continue;
        if (!patch_mod)
            patch_mod = i;
        else
            add(mod.manifest.id, ModLoadError::RomPatchConflict,
                "conflicts with " + opened_mods_[*patch_mod].manifest.display_name);
    }
    if (!errors.empty()) return fail();

    if (patch_mod) {
        const ModHandle& mod = opened_mods_[*patch_mod];
        bool exists = false;
        const std::vector<uint8_t> patch = mod.manifest.file_handle->read_file("patch.bps", exists);
        if (!exists) return {{mod.manifest.id, static_cast<int32_t>(ModLoadError::FailedToLoadPatch), "Internal error"}};
        std::vector<uint8_t> patched;
        const auto [rom, rom_size] = get_rom();
        // The result goes to a separate buffer and set_rom runs only on success, so a failed patch
        // leaves the current ROM in place.
        if (apply_bps_patch({rom, rom_size}, patch, patched) != BpsResult::Patched)
            return {{mod.manifest.id, static_cast<int32_t>(ModLoadError::FailedToLoadPatch), ""}};
        set_rom(std::move(patched));
    }

    // Runs after the active mods have been recorded, so a mod may depend on one that comes after
    // it.
    for (std::size_t i : active)
        for (auto& [code, param] : check_dependencies(opened_mods_[i])) add(opened_mods_[i].manifest.id, code, param);
    if (!errors.empty()) return fail();

    // Indexed like opened_mods_, not like loaded_code_mods_; entries of mods without code stay 0
    // and are not read.
    std::vector<uint32_t> base_event_indices(opened_mods_.size(), 0);
    uint32_t address = load_address;
    for (std::size_t i : loaded_code_mods_) {
        // Taken before init_mod_code adds the mod's own events. With 10 base events, a first mod
        // with 3 events gets base 10 and the next mod gets 13.
        const auto base = static_cast<uint32_t>(num_events_);
        uint32_t used = 0;
        const CodeModLoadError e = init_mod_code(rdram, i, address, hooks_available, used);
        if (e != CodeModLoadError::Good) {
            add(opened_mods_[i].manifest.id, ModLoadError::FailedToLoadCode, wrapped_code_error(e, ""));
            continue;
        }
        ram_used += used;
        // Mods are packed one after another, so each start depends on the sizes of those before
        // it.
        address += used;
        base_event_indices[i] = base;
    }
    if (!errors.empty()) return fail();

    // The event total is final only after init_mod_code has run for each code mod, so the table is
    // sized here and not inside that loop.
    resize_event_table(num_events_);
    prepare_hook_slots();

    for (std::size_t i : loaded_code_mods_) {
        std::string param;
        if (CodeModLoadError e = load_mod_code(i, base_event_indices[i], param); e != CodeModLoadError::Good)
            add(opened_mods_[i].manifest.id, ModLoadError::FailedToLoadCode, wrapped_code_error(e, param));
    }
    if (!errors.empty()) return fail();

    // A loop of its own: by now load_mod_code has succeeded for the whole set, so a mod can be
    // bound to one that was loaded after it.
    for (std::size_t i : loaded_code_mods_) {
        std::string param;
        if (CodeModLoadError e = resolve_code_dependencies(i, param); e != CodeModLoadError::Good)
            add(opened_mods_[i].manifest.id, ModLoadError::FailedToLoadCode, wrapped_code_error(e, param));
    }
    if (!errors.empty()) return fail();

    const std::vector<UnprocessedHook> unprocessed = finish_code_binding();
    if (!unprocessed.empty()) {
        // Hooks that binding could not settle need their functions compiled anew, from the image
        // taken before the ROM patch.
        errors = regenerate_hooked_functions(unprocessed, hook_image);
        if (!errors.empty()) return fail();
    }
    // Set only once everything has worked; unload_mods puts it back to -1.
    active_game_ = static_cast<int64_t>(game_index);
    return {};
}

// Serves both the normal unload and the way out of a failed load, so it has to cope with a load
// that stopped at an early stage.
void ModContext::unload_mods() {
    unload_mod_code();
    for (std::vector<RegenerationPatch>& patches : regeneration_patches_) {
        for (const RegenerationPatch& p : patches)
            restore_function_bytes(reinterpret_cast<void*>(p.native_function), p.saved_bytes);
        // The saved bytes are good for one restore. Clearing them keeps a second unload from
        // writing old bytes over functions again.
        patches.clear();
    }
    loaded_mods_by_id_.clear();
    num_events_ = base_event_count();
    active_game_ = -1;
}

}  // namespace recomp::mods
