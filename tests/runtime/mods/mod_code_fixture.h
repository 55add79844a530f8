#pragma once
// Code mods for the binding tests, without the loader: each mod's one section is linked at its
// own console address and copied there, its symbols made by hand, and the loader's steps run in
// its order (hook definitions, slots, code, binding, finishing) on the runtime's mod context.
// The game is three stand-ins in a test section (cartridge 0x1000, console 0x80000400).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit.h"
#include "mips_encoder.h"
#include "mipsrecomp/recompiler.h"
#include "recomp/mod_code.h"
#include "recomp/sections.h"

// The test game's stand-ins (mod_code_test.cpp).
namespace game {
void modcode_f(uint8_t* rdram, recomp_context* ctx);
void modcode_hooked(uint8_t* rdram, recomp_context* ctx);
}  // namespace game

namespace modcode_test {

using namespace MipsRecomp;
using recomp::mods::CodeModLoadError;

inline constexpr uint32_t game_rom = 0x1000;
inline constexpr uint32_t game_ram = 0x80000400;
inline constexpr uint32_t log_base = 0x80600000;  // count, then one word per entry
inline constexpr uint32_t f_ram = game_ram + 0x40;
inline constexpr uint32_t g_ram = game_ram + 0x80;
inline constexpr uint32_t os_ram = game_ram + 0xC0;
inline constexpr uint32_t hooked_ram = game_ram + 0x100;
// The hooked stand-in's slots, as the hook regeneration would compile them in.
extern std::size_t g_entry_slot;
extern std::size_t g_return_slot;

// The log the hooks and stand-ins append to.
inline void log_entry(uint32_t tag) {
    const uint32_t n = kit::r32(log_base);
    kit::w32(log_base + 4 + 4 * n, tag);
    kit::w32(log_base, n + 1);
}
inline std::vector<uint32_t> logged() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < kit::r32(log_base); i++) out.push_back(kit::r32(log_base + 4 + 4 * i));
    return out;
}

namespace asm_ {
using namespace kit::mips;
// v0 = k.
inline std::vector<uint32_t> returns(int16_t k) { return {addiu(reg::v0, 0, k), jr(reg::ra), nop()}; }
// Appends `tag` to the log; `a0_to` (when not 0) is then written into a0.
inline std::vector<uint32_t> logs(uint16_t tag, int16_t a0_to = 0) {
    return {lui(reg::t0, log_base >> 16), lw(reg::t1, 0, reg::t0), addiu(reg::t2, reg::t1, 1), sw(reg::t2, 0, reg::t0),
            sll(reg::t3, reg::t1, 2), addu(reg::t3, reg::t0, reg::t3), addiu(reg::t4, 0, static_cast<int16_t>(tag)),
            sw(reg::t4, 4, reg::t3), addiu(reg::a0, 0, a0_to), jr(reg::ra), nop()};
}
// Appends `tag` and the a0 it sees to the log, then sets a0 to 99 and v0 to 55.
inline std::vector<uint32_t> logs_a0(uint16_t tag) {
    return {lui(reg::t0, log_base >> 16), lw(reg::t1, 0, reg::t0), addiu(reg::t2, reg::t1, 2), sw(reg::t2, 0, reg::t0),
            sll(reg::t3, reg::t1, 2), addu(reg::t3, reg::t0, reg::t3), addiu(reg::t4, 0, static_cast<int16_t>(tag)),
            sw(reg::t4, 4, reg::t3), sw(reg::a0, 8, reg::t3), addiu(reg::a0, 0, 99), addiu(reg::v0, 0, 55), jr(reg::ra), nop()};
}
// Calls its first word's jal target (an import or event relocation) and stores v0 at log_base + 0x100.
inline std::vector<uint32_t> calls_then_stores_v0() {
    return {jal(0), nop(), lui(reg::t0, log_base >> 16), sw(reg::v0, 0x100, reg::t0), jr(reg::ra), nop()};
}
}  // namespace asm_

// One mod: symbols with one section at `base`.
struct TestCodeMod {
    std::string id;
    std::string file_name;  // the mod file's name, in the kit's scratch folder
    SymbolContext context;
    std::vector<recomp::mods::ModDependency> dependencies;
    std::vector<recomp::mods::ModNativeLibrary> native_libraries;
    uint32_t base = 0;
    uint32_t next = 0;

    TestCodeMod(std::string id_, uint32_t base_) : id(std::move(id_)), file_name(id + ".nrm"), base(base_), next(base_) {
        Section s;
        s.ram_addr = base;
        s.size = 0x1000;
        s.relocatable = true;
        s.name = "mod_section_0";
        context.sections.push_back(s);
        context.binary.assign(s.size, 0);
        context.all_reference_sections_relocatable = true;
        context.skip_validating_reference_symbols = true;
        dependency("*");
        dependency(".");
    }
    std::size_t dependency(const std::string& mod_id) {
        auto found = context.dependencies_by_name.find(mod_id);
        if (found != context.dependencies_by_name.end()) return found->second;
        Dependency d;
        d.mod_id = mod_id;
        context.dependencies.push_back(d);
        context.dependencies_by_name[mod_id] = context.dependencies.size() - 1;
        return context.dependencies.size() - 1;
    }
    // A function copied to its link address; returns its index.
    std::size_t function(const std::vector<uint32_t>& words, const std::string& export_name = "") {
        Function f;
        f.vram = next;
        f.rom = next - base;
        f.name = export_name;
        for (std::size_t i = 0; i < words.size(); i++) {
            f.words.push_back(__builtin_bswap32(words[i]));
            kit::w32(next + 4 * static_cast<uint32_t>(i), words[i]);
            for (int b = 0; b < 4; b++) context.binary[f.rom + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
        }
        const std::size_t index = context.functions.size();
        context.functions_by_vram[next].push_back(index);
        context.functions.push_back(std::move(f));
        if (!export_name.empty()) context.exported_funcs.push_back(index);
        next = (next + 4 * static_cast<uint32_t>(words.size()) + 15) & ~15u;
        return index;
    }
    // The first word of function `f` is a call to import (dependency, name).
    void import_call(std::size_t f, const std::string& dependency_id, const std::string& name) {
        Import im;
        im.name = name;
        im.dependency_index = dependency(dependency_id);
        context.imports.push_back(im);
        Reloc r;
        r.address = context.functions[f].vram;
        r.type = R_MIPS_26;
        r.target_section = section_import;
        r.symbol_index = static_cast<uint32_t>(context.imports.size() - 1);
        r.reference_symbol = true;
        context.sections[0].relocs.push_back(r);
    }
    // The first word of function `f` triggers this mod's local event `e`.
    void event_call(std::size_t f, uint32_t e) {
        Reloc r;
        r.address = context.functions[f].vram;
        r.type = R_MIPS_26;
        r.target_section = section_event;
        r.symbol_index = e;
        r.reference_symbol = true;
        context.sections[0].relocs.push_back(r);
    }
    void callback(std::size_t f, const std::string& dependency_id, const std::string& event) {
        DependencyEvent e;
        e.dependency_index = dependency(dependency_id);
        e.event_name = event;
        context.dependency_events.push_back(e);
        context.callbacks.push_back({f, context.dependency_events.size() - 1});
    }
    void replace(std::size_t f, uint32_t vram, uint32_t flags = 0, uint32_t rom = game_rom) {
        context.replacements.push_back({static_cast<uint32_t>(f), rom, vram, flags});
    }
    void hook(std::size_t f, uint32_t vram, bool at_return) {
        context.hooks.push_back({static_cast<uint32_t>(f), game_rom, vram, at_return ? 1u : 0u});
    }
    void optional_dependency(const std::string& mod_id) { dependencies.push_back({mod_id, {}, true}); }
};

struct BindResult {
    CodeModLoadError error = CodeModLoadError::Good;
    std::string param;
    std::string mod_id;
};

// The test game's section and the runtime's mod context, emptied around each test.
class ModCodeTest : public kit::RdramTest {
protected:
    void SetUp() override;
    void TearDown() override;
    recomp::mods::ModContext& context();
    // Opens the mods (in this order, which is also the mod order), loads and binds their code
    // as the loader does; the first error stops, as the loader's steps do.
    BindResult load(std::vector<TestCodeMod*> mods);
    std::size_t index_of(const std::string& id);
    kit::TempDir dir_;
};

}  // namespace modcode_test
