// Code mods bound to the game: replacements, hooks, imports, callbacks and events, with mods
// compiled live from MIPS code and game functions as stand-ins.
#include <cstring>

#include "mod_code_fixture.h"
#include "recomp/exports.h"
#include "recomp/mod_patches.h"
#include "recomp/mods.h"

// The stand-ins each start a page of their own in a section of their own, the last page closed
// by a pad: a patch makes a stand-in's page writable and not executable for a moment, while the
// mappings watcher's thread runs code of this program.
#define MODCODE_STANDIN(name) \
    __attribute__((noipa, aligned(4096), section(".text.modcode_standins"))) void name(uint8_t* rdram, recomp_context* ctx)
namespace game {
MODCODE_STANDIN(modcode_f) { ctx->gpr[reg::v0] = 1; }
MODCODE_STANDIN(modcode_g) { ctx->gpr[reg::v0] = 2; }
MODCODE_STANDIN(modcode_os) { ctx->gpr[reg::v0] = 3; }  // a runtime replacement of an OS function
// Calls modcode_f natively, with no address lookup. The macro's `noipa` keeps the compiler from
// inlining the call, which would leave no jump to the patched entry.
MODCODE_STANDIN(modcode_calls_f) { modcode_f(rdram, ctx); }
MODCODE_STANDIN(modcode_hooked);
MODCODE_STANDIN(modcode_pad) {}
}  // namespace game

namespace modcode_test {

namespace {

// Each entry gives the native function, its offset in the section and its size. The offsets must
// match the fixture's addresses: 0x40 above 0x80000400 is `f_ram`, 0x80000440. Offset 0 has to
// stay free, because a replacement error case aims there.
const CodeFunction kModCodeGame[] = {
    {game::modcode_f, 0x40, 0x20},
    {game::modcode_g, 0x80, 0x20},
    {game::modcode_os, 0xC0, 0},
    {game::modcode_hooked, 0x100, 0x40},
};
CodeSection g_modcode_section[1];

}  // namespace

// The hooked stand-in's slots, as the hook regeneration would compile them in.
std::size_t g_entry_slot = SIZE_MAX;
std::size_t g_return_slot = SIZE_MAX;

}  // namespace modcode_test

// Runs its entry hooks, logs 'F' and the a0 it sees, returns 0x1234F00D, runs its return hooks.
MODCODE_STANDIN(game::modcode_hooked) {
    using namespace modcode_test;
    // Runs before a0 is read below, so a change that an entry hook makes to a0 shows up in the
    // stored value.
    if (g_entry_slot != SIZE_MAX) recomp::mods::run_hook(rdram, ctx, g_entry_slot);
    log_entry('F');
    // Kept apart from the log's list. Entry n lies at 4 + 4 * n, so the list would reach 0x200
    // only at entry 127.
    kit::w32(log_base + 0x200, static_cast<uint32_t>(ctx->gpr[reg::a0]));
    ctx->gpr[reg::v0] = 0x1234F00Du;
    // v0 is already set at this point, so return hooks see the function's result and can change
    // it.
    if (g_return_slot != SIZE_MAX) recomp::mods::run_hook(rdram, ctx, g_return_slot);
}

namespace modcode_test {

// The order matters. The function map is emptied before the section is loaded into it, and the
// exports are cleared before the hook return exports are registered; the other way round would
// wipe what was just added.
void ModCodeTest::SetUp() {
    kit::RdramTest::SetUp();
    g_modcode_section[0] = {game_rom, game_ram, 0x1000, kModCodeGame, std::size(kModCodeGame), nullptr, 0, 0};
    recomp::register_code_sections(g_modcode_section, 1, 1);
    recomp::clear_function_map();
    recomp::load_code_sections(game_rom, game_ram, 0x1000);
    recomp::clear_mod_exports();
    recomp::mods::register_hook_return_exports();
    configure_decoder();
}

void ModCodeTest::TearDown() {
    g_entry_slot = g_return_slot = SIZE_MAX;
    context().unload_mod_code();
    context().close_mods();
    context().set_loaded_mods_for_test({});
    recomp::clear_mod_exports();
    kit::RdramTest::TearDown();
}

recomp::mods::ModContext& ModCodeTest::context() { return recomp::mods::mod_context(); }

// Returns the largest size_t when no opened mod has the id. `load` uses the result unchecked,
// which holds because it has just opened those mods.
std::size_t ModCodeTest::index_of(const std::string& id) {
    for (std::size_t i = 0; i < context().num_opened_mods(); i++)
        if (context().get_mod_id(i) == id) return i;
    return static_cast<std::size_t>(-1);
}

// Each phase goes through all mods before the next one starts. An error returns at once and leaves
// what was already bound in place, for `unload_mod_code` to undo.
BindResult ModCodeTest::load(std::vector<TestCodeMod*> mods) {
    recomp::mods::ModContext& c = context();
    std::vector<std::string> ids;
    for (TestCodeMod* m : mods) {
        recomp::mods::ModManifest manifest;
        manifest.id = m->id;
        manifest.display_name = m->id == "demo" ? "Demo" : m->id;
        manifest.mod_root_path = dir_ / m->file_name;
        manifest.dependencies = m->dependencies;
        // `emplace` keeps the first position of a repeated id, the same rule the manifest parser
        // follows.
        for (std::size_t i = 0; i < m->dependencies.size(); i++) manifest.dependencies_by_id.emplace(m->dependencies[i].mod_id, i);
        manifest.native_libraries = m->native_libraries;
        c.add_opened_mod(std::move(manifest), {}, {}, {}, {});
        ids.push_back(m->id);
    }
    c.load_mods_config();
    c.set_loaded_mods_for_test(ids);
    std::vector<std::size_t> indices;
    for (TestCodeMod* m : mods) {
        const std::size_t i = index_of(m->id);
        indices.push_back(i);
        recomp::mods::ModHandle& handle = c.get_opened_mod(i);
        // The handle gets its own copy, so the test's mod stays intact and its event names can
        // still be counted below.
        handle.recompiler_context = std::make_unique<SymbolContext>(m->context);
        // The load address equals the link address, where `function` has already written the
        // words.
        handle.section_load_addresses = {m->base};
        if (auto e = c.register_hook_definitions(i, true); e != CodeModLoadError::Good) return {e, "", m->id};
    }
    // Has to wait until every mod's hook definitions are registered, and comes before any code is
    // loaded.
    c.prepare_hook_slots();
    std::size_t events = 0;
    for (TestCodeMod* m : mods) events += m->context.event_names.size();
    recomp::mods::resize_event_table(events);
    // Index of the current mod's first event in the shared table. Mods with 2, 3 and 1 events get
    // bases 0, 2 and 5 in a table of 6.
    uint32_t base = 0;
    for (std::size_t k = 0; k < mods.size(); k++) {
        BindResult r{CodeModLoadError::Good, "", mods[k]->id};
        r.error = c.load_mod_code(indices[k], base, r.param);
        if (r.error != CodeModLoadError::Good) return r;
        base += static_cast<uint32_t>(mods[k]->context.event_names.size());
    }
    // A second pass, so that a mod can depend on one that stands later in the order: by now all
    // code is loaded.
    for (std::size_t k = 0; k < mods.size(); k++) {
        BindResult r{CodeModLoadError::Good, "", mods[k]->id};
        r.error = c.resolve_code_dependencies(indices[k], r.param);
        if (r.error != CodeModLoadError::Good) return r;
    }
    c.finish_code_binding();
    return {};
}

namespace {

std::array<uint8_t, 16> bytes_of(GameFunction f) { return recomp::mods::read_function_bytes(reinterpret_cast<void*>(f)); }

// Calls the native pointer itself, past the address lookup, with a new context so that v0 can't
// come from an earlier call.
uint64_t v0_of_direct(GameFunction f) {
    recomp_context ctx{};
    recomp::init_context(&ctx);
    f(kit::rdram(), &ctx);
    return ctx.gpr[reg::v0];
}

// --- Replacements ------------------------------------------------------------------------------

TEST_F(ModCodeTest, LiveModReplacesAFunctionEveryCallerReachesItAndUndoingPutsAllBytesBack) {
    // Taken before loading, since binding overwrites the entries.
    const auto f_before = bytes_of(game::modcode_f);
    const auto os_before = bytes_of(game::modcode_os);
    TestCodeMod m("rep", 0x80400000);
    m.replace(m.function(asm_::returns(0x77)), f_ram);
    m.replace(m.function(asm_::returns(0x78)), os_ram);  // a runtime replacement, size 0
    ASSERT_EQ(load({&m}).error, CodeModLoadError::Good);
    EXPECT_EQ(v0_of_direct(game::modcode_f), 0x77u);        // the old entry jumps
    EXPECT_EQ(v0_of_direct(game::modcode_calls_f), 0x77u);  // a direct native call
    EXPECT_EQ(kit::call(f_ram).v0, 0x77u);                  // through get_function
    EXPECT_EQ(recomp::get_function(f_ram), game::modcode_f);  // the map is unchanged
    EXPECT_EQ(kit::call(os_ram).v0, 0x78u);
    EXPECT_EQ(context().patched_functions().at(game::modcode_f).mod_id, "rep");
    // The mod's functions are found by address too.
    EXPECT_EQ(kit::call(0x80400000u).v0, 0x77u);
    // Unloaded by hand, as TearDown would come too late for the checks below.
    context().unload_mod_code();
    EXPECT_EQ(bytes_of(game::modcode_f), f_before);
    EXPECT_EQ(bytes_of(game::modcode_os), os_before);
    EXPECT_EQ(v0_of_direct(game::modcode_f), 1u);
    EXPECT_TRUE(context().patched_functions().empty());
}

TEST_F(ModCodeTest, ReplacementErrors) {
    struct Case {
        const char* name;
        uint32_t rom, vram, flags;
        bool base_patched;
        CodeModLoadError error;
        const char* param;
    };
    // The expected parameter prints both addresses in lowercase hex: 0xABC0 becomes 0xabc0. Only
    // bit 0 of the flags forces a replacement, so 1 passes while 0xFFFFFFFE, with every other bit
    // set, is refused.
    const Case cases[] = {
        {"no function at the section's start", game_rom, game_ram, 0, false, CodeModLoadError::InvalidFunctionReplacement,
         "section: 0x1000 func: 0x80000400"},
        {"unknown section", 0xABC0, f_ram, 0, false, CodeModLoadError::InvalidFunctionReplacement,
         "section: 0xabc0 func: 0x80000440"},
        {"inside a function", game_rom, f_ram + 4, 0, false, CodeModLoadError::InvalidFunctionReplacement,
         "section: 0x1000 func: 0x80000444"},
        {"patched by the program, not forced", game_rom, f_ram, 0, true, CodeModLoadError::BaseRecompConflict,
         "section: 0x1000 func: 0x80000440"},
        {"patched by the program, forced", game_rom, f_ram, 1, true, CodeModLoadError::Good, ""},
        {"force bit among others", game_rom, f_ram, 0xFFFFFFFE, true, CodeModLoadError::BaseRecompConflict,
         "section: 0x1000 func: 0x80000440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recomp::set_base_patched_function_for_test(game::modcode_f, c.base_patched);
        TestCodeMod m("bad", 0x80400000);
        m.replace(m.function(asm_::returns(5)), c.vram, c.flags, c.rom);
        const BindResult r = load({&m});
        // Cleared before the checks, because TearDown doesn't reset this mark and it would carry
        // over into later tests.
        recomp::set_base_patched_function_for_test(game::modcode_f, false);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.param, c.param);
        if (c.error == CodeModLoadError::Good) {
            EXPECT_EQ(v0_of_direct(game::modcode_f), 5u);
        }
        // Gives each row an empty mod context and unpatched functions. The pair ends with SetUp
        // because the framework calls TearDown once more after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(ModCodeTest, SecondModReplacingTheSameFunctionConflictsAndUnloadUndoesItsEarlierJumps) {
    const auto f_before = bytes_of(game::modcode_f);
    const auto g_before = bytes_of(game::modcode_g);
    // The bases lie 0x10000 apart, so the two 0x1000-byte sections don't overlap.
    TestCodeMod first("first", 0x80400000), second("second", 0x80410000);
    first.replace(first.function(asm_::returns(11)), f_ram);
    // Must come before the conflicting replacement, so that one jump of the refused mod is already
    // written when its load fails.
    second.replace(second.function(asm_::returns(22)), g_ram);  // written, then undone
    second.replace(second.function(asm_::returns(23)), f_ram);
    const BindResult r = load({&first, &second});
    EXPECT_EQ(r.error, CodeModLoadError::ModConflict);
    // `mod_id` names the mod that was refused, `param` the one that already holds the function.
    EXPECT_EQ(r.mod_id, "second");
    EXPECT_EQ(r.param, "first");
    EXPECT_EQ(v0_of_direct(game::modcode_f), 11u);  // the first mod keeps it
    EXPECT_EQ(v0_of_direct(game::modcode_g), 22u);
    context().unload_mod_code();
    EXPECT_EQ(bytes_of(game::modcode_f), f_before);
    EXPECT_EQ(bytes_of(game::modcode_g), g_before);
}

TEST(CodeModErrorTextTest, CodesNameTheirTexts) {
    using recomp::mods::code_mod_load_error_text;
    EXPECT_EQ(code_mod_load_error_text(CodeModLoadError::Good), "Good");
    EXPECT_EQ(code_mod_load_error_text(CodeModLoadError::InvalidFunctionReplacement), "Function to be replaced does not exist");
    EXPECT_EQ(code_mod_load_error_text(CodeModLoadError::ModConflict), "Conflicts with other mod");
    EXPECT_EQ(code_mod_load_error_text(CodeModLoadError::OfflineModHooked),
              "Offline recompiled mod has a function hooked by another mod");
    EXPECT_EQ(code_mod_load_error_text(CodeModLoadError::UnsupportedApiVersion), "Mod DLL has an unsupported API version");
}

}  // namespace
}  // namespace modcode_test
