// Hooks, the hook return accessors, imports, callbacks and events of code mods, and the fatal
// exits of run_hook, recomp_trigger_event and calls into an unmet optional dependency.
#include <cstring>

#include "mod_code_fixture.h"
#include "recomp/exports.h"
#include "recomp/mods.h"

namespace modcode_test {
namespace {

// Builds small mods from assembled snippets, loads them together, then drives them through the
// native function modcode_hooked, through an event or by calling a mod address. The snippets leave
// marks or a stored v0 in a log area of game memory, where the tests read back order and values.
// Other tests skip loading and put native functions straight into a hook slot. The hook and event
// tables and the g_ variables are shared by the whole process, so a test sets those it relies on
// before running anything. Fatal paths run in a forked child, because they end the process.
recomp_context hooks_fresh_context() {
    recomp_context ctx{};
    recomp::init_context(&ctx);
    return ctx;
}

// --- Hooks -------------------------------------------------------------------------------------

TEST_F(ModCodeTest, TwoModsHookAtEntryAndReturnInModOrderAndOnlyMemoryWritesRemain) {
    TestCodeMod a("a", 0x80400000), b("b", 0x80410000);
    a.hook(a.function(asm_::logs(0xA1, 99)), hooked_ram, false);
    a.hook(a.function(asm_::logs(0xA2, 98)), hooked_ram, true);
    b.hook(b.function(asm_::logs(0xB1, 97)), hooked_ram, false);
    b.hook(b.function(asm_::logs(0xB2, 96)), hooked_ram, true);
    ASSERT_EQ(load({&a, &b}).error, CodeModLoadError::Good);
    // Two mods on one definition share a slot; entry and return are two slots, neither compiled
    // into a replacement.
    ASSERT_EQ(context().hook_slots().size(), 2u);
    // modcode_hooked makes its own hook calls through these two globals, so they must be set
    // before it is called. A slot is found by ROM, function address and whether it is the return
    // side.
    g_entry_slot = context().hook_slots().at({game_rom, hooked_ram, false});
    g_return_slot = context().hook_slots().at({game_rom, hooked_ram, true});
    EXPECT_FALSE(context().hook_slot_processed(g_entry_slot));
    EXPECT_FALSE(context().hook_slot_processed(g_return_slot));

    recomp_context ctx = hooks_fresh_context();
    ctx.gpr[reg::a0] = 5;
    game::modcode_hooked(kit::rdram(), &ctx);
    // Entry hooks run in load order and return hooks in the reverse order, so the marks nest
    // around the function's own 'F': a, b, F, b, a.
    EXPECT_EQ(logged(), (std::vector<uint32_t>{0xA1, 0xB1, 'F', 0xB2, 0xA2}));
    EXPECT_EQ(kit::r32(log_base + 0x200), 5u);  // the a0 the function saw
    // Register changes made by the hooks are dropped: the caller still sees its own a0 and the
    // function's own v0.
    EXPECT_EQ(ctx.gpr[reg::a0], 5u);
    EXPECT_EQ(ctx.gpr[reg::v0], 0x1234F00Du);
}

TEST_F(ModCodeTest, ReturnHookReadsTheResultThroughAnImportedAccessor) {
    TestCodeMod a("a", 0x80400000);
    const std::size_t f = a.function(asm_::calls_then_stores_v0());
    // The "*" stands for the host. The import is tied to the call inside function f, and the
    // snippet then stores the v0 that the accessor left, which is how the test sees it.
    a.import_call(f, "*", "recomphook_get_return_s16");
    a.hook(f, hooked_ram, true);
    ASSERT_EQ(load({&a}).error, CodeModLoadError::Good);
    g_return_slot = context().hook_slots().at({game_rom, hooked_ram, true});
    recomp_context ctx = hooks_fresh_context();
    game::modcode_hooked(kit::rdram(), &ctx);
    EXPECT_EQ(kit::r32(log_base + 0x100), 0xFFFFF00Du);  // 0xF00D sign-extended
}

// Saved registers at the hooked place: v0, v1 and f0 below. Each accessor runs inside a hook.
GameFunction g_accessor = nullptr;
recomp_context g_accessor_result;
void accessor_hook(uint8_t* rdram, recomp_context* ctx) {
    // The accessor works on a copy whose result registers hold filler values. A right answer can
    // therefore only come from the context saved by run_hook, and a register the accessor should
    // leave alone still shows its filler.
    recomp_context mine = *ctx;
    mine.gpr[reg::v0] = mine.gpr[reg::v1] = 0x5A5A;
    mine.fpr[0].u64 = 0xAAAAAAAABBBBBBBBull;
    g_accessor(rdram, &mine);
    g_accessor_result = mine;
}

TEST_F(ModCodeTest, HookReturnAccessors) {
    struct Case {
        const char* name;
        uint64_t v0, v1, f0;  // what the caller's registers hold afterwards
    };
    // Narrow results are cut from the saved v0 and extended: from 0x8765F0F1, s16 takes 0xF0F1 and
    // fills the upper bits with ones, while u16 leaves them zero. 32-bit results are sign-extended
    // even when unsigned. A 64-bit result is a pair, with v0 and v1 each sign-extended from its
    // low word, so 0x0000000180000002 becomes 0xFFFFFFFF80000002. A float replaces only the low
    // half of f0 and leaves the 0xAAAAAAAA above it.
    const Case cases[] = {
        {"recomphook_get_return_s32", 0xFFFFFFFF8765F0F1ull, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_u32", 0xFFFFFFFF8765F0F1ull, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_ptr", 0xFFFFFFFF8765F0F1ull, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_s16", 0xFFFFFFFFFFFFF0F1ull, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_u16", 0xF0F1, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_s8", 0xFFFFFFFFFFFFFFF1ull, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_u8", 0xF1, 0x5A5A, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_s64", 0xFFFFFFFF8765F0F1ull, 0xFFFFFFFF80000002ull, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_u64", 0xFFFFFFFF8765F0F1ull, 0xFFFFFFFF80000002ull, 0xAAAAAAAABBBBBBBBull},
        {"recomphook_get_return_float", 0x5A5A, 0x5A5A, 0xAAAAAAAA54442D18ull},
        {"recomphook_get_return_double", 0x5A5A, 0x5A5A, 0x400921FB54442D18ull},
    };
    // The slot table needs its size before an entry can go in. No mod is loaded here, as the
    // native hook is placed in slot 0 directly.
    recomp::mods::resize_hook_slots(1);
    recomp::mods::add_hook_entry(0, 0, accessor_hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_accessor = recomp::find_mod_export(c.name);
        ASSERT_NE(g_accessor, nullptr);
        recomp_context ctx = hooks_fresh_context();
        // The upper halves hold bits that must not reach the results, so an accessor that copied
        // the whole register would be noticed.
        ctx.gpr[reg::v0] = 0x123456788765F0F1ull;
        ctx.gpr[reg::v1] = 0x0000000180000002ull;
        ctx.fpr[0].u64 = 0x400921FB54442D18ull;
        recomp::mods::run_hook(kit::rdram(), &ctx, 0);
        EXPECT_EQ(g_accessor_result.gpr[reg::v0], c.v0);
        EXPECT_EQ(g_accessor_result.gpr[reg::v1], c.v1);
        EXPECT_EQ(g_accessor_result.fpr[0].u64, c.f0);
    }
    // Outside any hook the accessors read zeros.
    recomp_context ctx = hooks_fresh_context();
    // The nonzero start value shows that the 0 below was written by the accessor and not just left
    // there.
    ctx.gpr[reg::v0] = 0x77;
    recomp::find_mod_export("recomphook_get_return_u8")(kit::rdram(), &ctx);
    EXPECT_EQ(ctx.gpr[reg::v0], 0u);
}

TEST_F(ModCodeTest, HookOnAFunctionALiveModReplacesRunsInsideTheReplacement) {
    TestCodeMod r("r", 0x80400000), h("h", 0x80410000);
    r.replace(r.function(asm_::returns(0x77)), hooked_ram);
    h.hook(h.function(asm_::logs(0xC1)), hooked_ram, false);
    ASSERT_EQ(load({&r, &h}).error, CodeModLoadError::Good);
    const std::size_t slot = context().hook_slots().at({game_rom, hooked_ram, false});
    // Processed means that the hook has been built into the replacement's code, unlike the slots
    // of a function that no mod replaces.
    EXPECT_TRUE(context().hook_slot_processed(slot));
    recomp_context ctx = hooks_fresh_context();
    game::modcode_hooked(kit::rdram(), &ctx);  // its own hook calls stay off: the replacement runs them
    // The mark appears once and there is no 'F', so the hook did not run twice and the original
    // body did not run at all.
    EXPECT_EQ(logged(), (std::vector<uint32_t>{0xC1}));
    EXPECT_EQ(ctx.gpr[reg::v0], 0x77u);
}

TEST_F(ModCodeTest, HookOnAFunctionAnOfflineModReplacesFails) {
    TestCodeMod r("r", 0x80400000), h("h", 0x80410000);
    // The file name is what makes r an offline mod here. Its replacement is set up just as in the
    // live case above.
    r.file_name = "r.offline.nrm";
    r.replace(r.function(asm_::returns(0x77)), hooked_ram);
    h.hook(h.function(asm_::logs(0xC1)), hooked_ram, true);
    const BindResult result = load({&r, &h});
    EXPECT_EQ(result.error, CodeModLoadError::OfflineModHooked);
    // The error names the mod that replaces the function, not the one that hooks it.
    EXPECT_EQ(result.mod_id, "r");
}

// Each level checks that it starts from its caller's registers, nests, and gets its own back.
int g_nest_depth = 0;
int g_nest_faults = 0;
void nesting_hook(uint8_t* rdram, recomp_context* ctx) {
    const int depth = ++g_nest_depth;
    // Register 0 is left out. Level 1 expects r itself, as set by the test, level 2 expects 100 +
    // r, and level 3 expects 200 + r.
    for (int r = 1; r < 32; r++)
        if (ctx->gpr[r] != static_cast<uint64_t>(depth - 1) * 100 + r) g_nest_faults++;
    for (int r = 1; r < 32; r++) ctx->gpr[r] = static_cast<uint64_t>(depth) * 100 + r;
    ctx->fpr[7].u64 = depth;
    // The nested run starts from the registers just written, so each level's saved context differs
    // from the one outside it by 100 in every checked register.
    if (depth < 1000) recomp::mods::run_hook(rdram, ctx, 0);
    // By now the inner level has overwritten the same registers with its own numbers, so finding
    // this level's numbers again proves that run_hook put them back.
    for (int r = 1; r < 32; r++)
        if (ctx->gpr[r] != static_cast<uint64_t>(depth) * 100 + r) g_nest_faults++;
    if (ctx->fpr[7].u64 != static_cast<uint64_t>(depth)) g_nest_faults++;
    // The saved context must again be the one taken when this level was entered. At depth 3 its
    // register 5 holds 205, not the 305 written since.
    if (recomp::mods::hook_saved_context().gpr[5] != static_cast<uint64_t>(depth - 1) * 100 + 5) g_nest_faults++;
}

TEST_F(ModCodeTest, HooksNestedAThousandDeepKeepEveryRegister) {
    recomp::mods::resize_hook_slots(1);
    recomp::mods::add_hook_entry(0, 0, nesting_hook);
    recomp_context ctx = hooks_fresh_context();
    // Plain register numbers match what level 1 expects, since its (depth - 1) * 100 is 0.
    for (int r = 1; r < 32; r++) ctx.gpr[r] = static_cast<uint64_t>(r);
    const recomp_context before = ctx;
    g_nest_depth = g_nest_faults = 0;
    recomp::mods::run_hook(kit::rdram(), &ctx, 0);
    EXPECT_EQ(g_nest_depth, 1000);
    EXPECT_EQ(g_nest_faults, 0);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
    EXPECT_EQ(recomp::mods::hook_saved_context().gpr[5], 0u);  // back to the all-zero bottom
}

// --- Imports, callbacks and events --------------------------------------------------------------

uint64_t g_index_export_seen = ~0ull;
void index_export(uint8_t*, recomp_context* ctx, uint64_t mod_index) {
    g_index_export_seen = mod_index;
    // Adding the index to 0x600 lets the test read from the stored v0 which index arrived.
    ctx->gpr[reg::v0] = 0x600 + mod_index;
}

TEST_F(ModCodeTest, ImportsFromTheHostThisModAndAnotherMod) {
    // The export has to be registered before the load, because that is when imports are looked up
    // by name.
    recomp::register_mod_index_export("index_export", index_export);
    TestCodeMod m0("m0", 0x80400000), m1("m1", 0x80410000);
    m0.function(asm_::returns(0x31), "m0_func");
    const std::size_t by_index = m1.function(asm_::calls_then_stores_v0());
    m1.import_call(by_index, "*", "index_export");
    const std::size_t from_other = m1.function(asm_::calls_then_stores_v0());
    m1.import_call(from_other, "m0", "m0_func");
    const std::size_t from_self = m1.function(asm_::calls_then_stores_v0());
    // The "." stands for the importing mod itself. m1_func is added only after this import, which
    // works because names are resolved at load and not while the mod is being built.
    m1.import_call(from_self, ".", "m1_func");
    m1.function(asm_::returns(0x32), "m1_func");
    ASSERT_EQ(load({&m0, &m1}).error, CodeModLoadError::Good);
    const uint32_t m1_base = 0x80410000;
    struct Case {
        uint32_t address;
        uint32_t stored;
    };
    const std::size_t m1_index = index_of("m1");
    // m1's functions lie in the order they were added, 0x20 bytes apart, so the three importing
    // ones are at +0, +0x20 and +0x40. The host export must get the index of m1, the importer.
    for (const Case& c : {Case{m1_base, static_cast<uint32_t>(0x600 + m1_index)}, Case{m1_base + 0x20, 0x31},
                          Case{m1_base + 0x40, 0x32}}) {
        kit::call(c.address);
        EXPECT_EQ(kit::r32(log_base + 0x100), c.stored) << std::hex << c.address;
    }
    EXPECT_EQ(g_index_export_seen, m1_index);
}

TEST_F(ModCodeTest, ImportAndCallbackErrors) {
    struct Case {
        const char* name;
        const char* dependency;
        bool optional;
        bool callback;
        CodeModLoadError error;
        const char* param;
    };
    // With "*" and "." the provider exists but lacks the name, and the error parameter is the
    // pair, such as "*:nope". With "ghost" the provider itself is absent: a required one is an
    // internal error with a whole sentence as its parameter, and an optional one still loads.
    const Case cases[] = {
        {"host lacks it", "*", false, false, CodeModLoadError::InvalidImport, "*:nope"},
        {"this mod lacks it", ".", false, false, CodeModLoadError::InvalidImport, ".:nope"},
        {"required mod not loaded", "ghost", false, false, CodeModLoadError::InternalError,
         "Failed to find import dependency while loading code: ghost"},
        {"optional mod not loaded", "ghost", true, false, CodeModLoadError::Good, ""},
        {"no base events", "*", false, true, CodeModLoadError::InvalidCallbackEvent, "*:nope"},
        {"no such own event", ".", false, true, CodeModLoadError::InvalidCallbackEvent, ".:nope"},
        {"callback of a required mod not loaded", "ghost", false, true, CodeModLoadError::InternalError,
         "Failed to find callback dependency while loading code: ghost"},
        {"callback of an optional mod not loaded", "ghost", true, true, CodeModLoadError::Good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCodeMod m("m", 0x80400000);
        if (c.optional) m.optional_dependency(c.dependency);
        // An import needs a function with a call to bind, while a callback only needs a function
        // to be called.
        const std::size_t f = m.function(c.callback ? asm_::returns(1) : asm_::calls_then_stores_v0());
        if (c.callback)
            m.callback(f, c.dependency, "nope");
        else
            m.import_call(f, c.dependency, "nope");
        const BindResult r = load({&m});
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.param, c.param);
        // Each case loads a mod "m" at the same address, so the fixture is rebuilt in between. The
        // rebuild after the last case gives the framework's own TearDown something to undo.
        TearDown();
        SetUp();
    }
}

TEST_F(ModCodeTest, CallingAnImportOfAnUnmetOptionalDependencyIsFatal) {
    TestCodeMod m("demo", 0x80400000);
    m.optional_dependency("dep");
    const std::size_t f = m.function(asm_::calls_then_stores_v0());
    m.import_call(f, "dep", "f");
    m.callback(m.function(asm_::logs(0xE1)), "dep", "ev");
    ASSERT_EQ(load({&m}).error, CodeModLoadError::Good);
    EXPECT_EQ(recomp::mods::event_count(), 0u);  // the callback was left out
    // The mod is loaded before the fork, so the child inherits it ready to run. Only the call
    // itself is fatal, and the exit ends the child instead of the test program.
    const kit::ChildResult r = kit::run_forked([] { kit::call(0x80400000u); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "Fatal error in mod \"Demo\": Called function \"f\" in unmet optional dependency \"dep\".\n\n"
              "Exiting with exit status '1'. Function unmet_dependency_handler, at file lib/runtime/recomp/src/mods:2670\n");
}

TEST_F(ModCodeTest, TwoCallbacksOnOneEventSeeTheSameArgumentsAndTheCallerKeepsItsRegisters) {
    TestCodeMod e1("e1", 0x80400000), e2("e2", 0x80410000), f("f", 0x80420000);
    // Event numbers run on across mods in load order: "first" of e1 is 0 and "ev" of e2 is 1. The
    // spare event in e1 makes e2's local number 0 differ from its global number 1, so a mix-up
    // between the two would show.
    e1.context.event_names = {"first"};
    e2.context.event_names = {"ev"};
    const std::size_t trigger = e2.function(asm_::calls_then_stores_v0());
    e2.event_call(trigger, 0);
    e2.callback(e2.function(asm_::logs_a0(0xE2)), ".", "ev");
    f.callback(f.function(asm_::logs_a0(0xF1)), "e2", "ev");
    ASSERT_EQ(load({&e1, &e2, &f}).error, CodeModLoadError::Good);
    ASSERT_EQ(recomp::mods::event_count(), 2u);

    recomp_context ctx = hooks_fresh_context();
    // Distinct values in the registers let the comparison below notice any that a callback changed
    // and the trigger did not restore.
    for (int r = 1; r < 32; r++) ctx.gpr[r] = 0x1000 + r;
    ctx.gpr[reg::a0] = 7;
    const recomp_context before = ctx;
    recomp::mods::recomp_trigger_event(kit::rdram(), &ctx, 1);  // e2's "ev": after e1's one event
    // Both callbacks log 7, so the second one starts from the trigger's arguments and not from
    // what the first one left in the registers.
    EXPECT_EQ(logged(), (std::vector<uint32_t>{0xE2, 7, 0xF1, 7}));
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);

    // From e2's code the local event 0 reaches the same callbacks.
    kit::w32(log_base, 0);
    // The trigger was the first function added to e2, so it sits at the mod's base address. The 9
    // is its argument and must reach both callbacks.
    kit::call(0x80410000u, 9);
    EXPECT_EQ(logged(), (std::vector<uint32_t>{0xE2, 9, 0xF1, 9}));
}

TEST_F(ModCodeTest, EventIndexAndHookSlotOutOfRangeAreFatal) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the bodies capture nothing. Each one sizes
        // its own table.
        void (*body)();
        const char* out;
        const char* err;
    };
    // With 3 events the valid numbers are 0 to 2, so 3 is the first one refused. Hook slot 5 lies
    // well past the valid 0 and 1.
    const Case cases[] = {
        {"event", [] {
             recomp::mods::resize_event_table(3);
             recomp_context ctx{};
             recomp::mods::recomp_trigger_event(kit::rdram(), &ctx, 3);
         },
         "Event 3 triggered, but only 3 events have been registered!\n",
         "Encountered an error with loaded mods: event index out of bounds\n"
         "Exiting with exit status '1'. Function recomp_trigger_event, at file lib/runtime/recomp/src/mod_events:30\n"},
        {"hook slot", [] {
             recomp::mods::resize_hook_slots(2);
             recomp_context ctx{};
             recomp::mods::run_hook(kit::rdram(), &ctx, 5);
         },
         "Hook slot 5 triggered, but only 2 hook slots have been registered!\n",
         "Encountered an error with loaded mods: hook slot out of bounds\n"
         "Exiting with exit status '1'. Function run_hook, at file lib/runtime/recomp/src/mod_hooks:34\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is resized inside the child, so the parent's tables stay as they were for the
        // next case. The counts are expected on stdout and the fatal message on stderr, so the two
        // streams are compared separately.
        const kit::ChildResult r = kit::run_forked(c.body);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace modcode_test
