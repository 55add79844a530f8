// Loading mods end to end: start_runtime boots the generated test game with the mods of its
// mods folder (made with the kit's mod builder, symbol-file builder and MIPS encoder). The
// game's entry probes what the load did before the game runs; the errors are the texts the
// boot shows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "bps_writer.h"
#include "mips_encoder.h"
#include "mods_fixture.h"
#include "recomp/memory.h"
#include "recomp/mod_code.h"
#include "recomp/sections.h"
#include "symbol_file_builder.h"

namespace {

using namespace mods_test;
using kit::Bytes;
namespace mips = kit::mips;

// The low half of this address is zero, so the hook's `lui` alone forms it and its load and store
// use offset 0.
constexpr uint32_t kCounter = 0x80700000;  // the entry hook of `twice` counts here
constexpr uint32_t kStored = 0x80700004;   // its return hook stores what `twice` returned
// In a relocation this section number means that the target is an import; the value before it is
// then the index into the symbol file's imports.
constexpr uint32_t kImportSection = 0xFFFFFFFEu;
// The high bit marks a section of the mod itself, with the section's index in the low bits:
// `kLocalSection | 1` is the mod's second section.
constexpr uint32_t kLocalSection = 0x80000000u;

// Tests put a lambda here that captures their locals by reference, and `loading_probe` is the
// plain function handed to the game's entry. With no lambda set the entry probes nothing.
std::function<void(uint8_t*, recomp_context*)> g_loading_probe;
void loading_probe(uint8_t* rdram, recomp_context* ctx) {
    if (g_loading_probe) g_loading_probe(rdram, ctx);
}

// The context's registers are 64 bits wide and hold 32-bit values sign-extended: 0x803F0000
// becomes 0xFFFFFFFF803F0000.
uint64_t sx32(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Calls a native function with a0 on a stack of its own; gives v0.
uint64_t call_native(GameFunction f, uint8_t* rdram, uint64_t a0) {
    // The context is initialised before sp and a0 are set, so that neither is overwritten. The
    // stack pointer must be valid guest memory, because the demo mod's functions save ra and a0
    // below it.
    recomp_context c;
    recomp::init_context(&c);
    c.gpr[reg::sp] = sx32(0x803F0000);
    c.gpr[reg::a0] = a0;
    f(rdram, &c);
    return c.gpr[reg::v0];
}

// A jump patch overwrites the start of a function's native code, so comparing these bytes before
// and after a load shows whether a jump is still in place.
std::array<uint8_t, 16> first_bytes(GameFunction f) {
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), reinterpret_cast<const void*>(f), out.size());
    return out;
}

// Big-endian words into a mod binary at `offset`.
void put_words(Bytes& binary, uint32_t offset, const std::vector<uint32_t>& words) {
    // The binary grows when the words reach past its end, with zeros in any gap, and is never
    // shortened. Words inside it overwrite what was there, which `plain_code` relies on.
    if (binary.size() < offset + 4 * words.size()) binary.resize(offset + 4 * words.size());
    for (std::size_t i = 0; i < words.size(); i++)
        for (int b = 0; b < 4; b++) binary[offset + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
}

// The two files of a code mod, kept apart so that a test can change the symbol table or the bytes
// before they are packed. Section and function offsets in `syms` refer to `binary`, so the two
// have to change together.
struct CodeFiles {
    kit::SymbolFileBuilder syms;
    Bytes binary;
};

// The demo mod's code, one section linked where it is placed (0x81000000):
//   0x00 replaces add_one: v0 = a0 * 3 + recomp_get_config_u32("bonus")
//   0x40 entry hook of twice: adds 1 at kCounter
//   0x80 return hook of twice: stores recomphook_get_return_s32() at kStored
//   0x100 "bonus"
CodeFiles demo_code() {
    using namespace mips;
    CodeFiles c;
    // The `addiu` after the `jal` runs in its delay slot and completes a0 = 0x81000100, the
    // address of the name. a0 is saved at 16(sp) because the call may change it, then tripled as
    // (a0 << 1) + a0. The `lui`/`addiu` pair has no relocation, so the name is found only while
    // the section sits at 0x81000000.
    put_words(c.binary, 0x00,
              {addiu(reg::sp, reg::sp, -24), sw(reg::ra, 20, reg::sp), sw(reg::a0, 16, reg::sp), lui(reg::a0, 0x8100),
               jal(0), addiu(reg::a0, reg::a0, 0x100), lw(reg::a0, 16, reg::sp), sll(reg::t0, reg::a0, 1),
               addu(reg::t0, reg::t0, reg::a0), addu(reg::v0, reg::v0, reg::t0), lw(reg::ra, 20, reg::sp), jr(reg::ra),
               addiu(reg::sp, reg::sp, 24)});
    // This hook calls nothing, so it needs no stack frame and leaves ra alone. It works in t0 and
    // t1 and does not touch a0, the hooked function's argument.
    put_words(c.binary, 0x40,
              {lui(reg::t0, kCounter >> 16), lw(reg::t1, 0, reg::t0), addiu(reg::t1, reg::t1, 1), sw(reg::t1, 0, reg::t0),
               jr(reg::ra), nop()});
    // The call leaves the hooked function's result in v0, and the address is built in t0 so that
    // v0 survives until it is stored. ra is saved since the `jal` overwrites it.
    put_words(c.binary, 0x80,
              {addiu(reg::sp, reg::sp, -24), sw(reg::ra, 20, reg::sp), jal(0), nop(), lui(reg::t0, kStored >> 16),
               sw(reg::v0, kStored & 0xFFFF, reg::t0), lw(reg::ra, 20, reg::sp), jr(reg::ra), addiu(reg::sp, reg::sp, 24)});
    // The code ends at 0xA4. Zero-filling up to 0x110 leaves zeros behind the five letters at
    // 0x100, and these end the string.
    c.binary.resize(0x110, 0);
    const std::string name = "bonus";
    std::copy(name.begin(), name.end(), c.binary.begin() + 0x100);
    kit::SymbolFileBuilder::Section s;
    s.vram = 0x81000000;
    s.size = 0x110;
    // Each size counts the delay slot after the final `jr`: the replacement has 13 words, 0x34
    // bytes, and the hooks have 6 and 9 words.
    s.functions = {{0x00, 0x34}, {0x40, 0x18}, {0x80, 0x24}};
    // Both offsets are those of the `jal(0)` words: the fifth word of the function at 0x00 and the
    // third of the one at 0x80. The third value picks the import, so the order of `imports` below
    // must match it.
    s.relocs = {{0x10, 4, 0, kImportSection}, {0x88, 4, 1, kImportSection}};
    c.syms.sections = {s};
    c.syms.dependencies = {"*"};
    c.syms.imports = {{"recomp_get_config_u32", 0}, {"recomphook_get_return_s32", 0}};
    // The first number in a replacement or hook is the index into the section's functions. The
    // target is named by its section's cartridge address and its own address in memory.
    c.syms.replacements = {{0, kit::start_game_code_rom, kit::start_game_add_one, 0}};
    // Both hooks are on `twice`; the last value is 0 for the hook at its entry and 1 for the one
    // at its return.
    c.syms.hooks = {{1, kit::start_game_code_rom, kit::start_game_twice, 0},
                    {2, kit::start_game_code_rom, kit::start_game_twice, 1}};
    return c;
}

// Gives the builder back unwritten, so that callers can add settings or choose between an archive
// and a folder.
kit::ModBuilder code_mod(const std::string& id, const CodeFiles& code) {
    kit::ModBuilder b(id);
    b.file("mod_syms.bin", code.syms.build()).file("mod_binary.bin", code.binary);
    return b;
}

// The schema's default of 1 differs from the 4 that the demo test stores, so a result built on the
// default would show. The display name is what load errors print; mods without one appear as their
// id followed by " mod".
kit::ModBuilder demo_mod(const CodeFiles& code = demo_code()) {
    kit::ModBuilder b = code_mod("demo", code);
    b.set("display_name", "\"Demo\"")
        .set("config_schema",
             R"({"options": [{"id": "bonus", "name": "Bonus", "type": "Number", "min": 0, "max": 100, "default": 1}]})");
    return b;
}

// One section of `size` bytes with a `jr ra; nop` function at its start, the rest a pattern.
CodeFiles plain_code(uint32_t vram, uint32_t size, uint8_t seed) {
    CodeFiles c;
    c.binary.resize(size);
    // The pattern wraps at 256 and depends on `seed`, so bytes that end up in the wrong place do
    // not match. The function is written afterwards, over the first 8 bytes.
    for (uint32_t i = 0; i < size; i++) c.binary[i] = static_cast<uint8_t>(i * 5 + seed);
    put_words(c.binary, 0, {mips::jr(reg::ra), mips::nop()});
    kit::SymbolFileBuilder::Section s;
    s.vram = vram;
    s.size = size;
    s.functions = {{0, 8}};
    c.syms.sections = {s};
    return c;
}

// A patch that changes the seven cartridge bytes the game's main thread reads by DMA
// (0x1003..0x1009) to 0xE0..0xE6 and keeps the rest.
Bytes dma_bytes_patch(const std::vector<uint8_t>& image) {
    // The three steps of the patch cover the whole image without a gap: 0x1003 bytes kept, 7 bytes
    // replaced, then the rest copied from 0x100A. The size stays the same, so no other cartridge
    // address moves.
    Bytes changed;
    for (int i = 0; i < 7; i++) changed.push_back(static_cast<uint8_t>(0xE0 + i));
    return kit::BpsWriter(image.size(), image.size())
        .source_read(0x1003)
        .target_read(changed)
        .source_copy(0x100A, image.size() - 0x100A)
        .build(image);
}

class ModLoadingTest : public ModsTest {
protected:
    void SetUp() override {
        ModsTest::SetUp();
        // Set after the base class's setup, so that the probe is in place when the test boots the
        // game.
        kit::start_observed().on_entry = loading_probe;
        // The unpatched bytes are read before any mod is loaded; `no_jump_remains` compares
        // against them.
        add_one_before_ = first_bytes(game::test_add_one);
        twice_before_ = first_bytes(game::test_twice);
    }
    void TearDown() override {
        {
            // Unloading takes the context's mutex, and the inner block releases it before the base
            // teardown runs.
            std::lock_guard lock(recomp::mods::mod_context_mutex());
            recomp::mods::mod_context().unload_mods();
        }
        // Clears the patch sections that a test may have registered, so that the next test's hooks
        // compile from the cartridge again.
        recomp::register_patch_sections_for_test(nullptr, 0, {});
        // The lambda refers to locals of the test body, which are gone by now, so it must not stay
        // callable.
        g_loading_probe = nullptr;
        ModsTest::TearDown();
    }
    // Boots the game (quitting once it ran, or once the boot showed an error); gives what
    // start_runtime printed.
    std::string run(void (*pump)(void*) = kit::pump_until_ran, const std::string& game_mode = "") {
        // The game and its mode are chosen before the runtime starts. `start_runtime` returns once
        // `pump` ends the run, so a test that expects an error passes `pump_until_error`: there
        // the game never gets to run.
        recomp::start_game("test", game_mode);
        testing::internal::CaptureStdout();
        recomp::start_runtime(config(pump));
        return testing::internal::GetCapturedStdout();
    }
    // Registers the game again with a changed record (before the run).
    static void register_entry(const std::function<void(recomp::GameEntry&)>& change) {
        // `change` works on a copy of the standard record. The registered games are cleared first,
        // so the changed record takes the place of the old one instead of standing beside it.
        recomp::GameEntry entry = game_entry();
        change(entry);
        recomp::reset_games_for_test();
        recomp::register_game(entry);
    }
    bool no_jump_remains() const {
        return first_bytes(game::test_add_one) == add_one_before_ && first_bytes(game::test_twice) == twice_before_;
    }
    // Takes the context's mutex itself, so call it before taking that lock, as the placement test
    // does. SIZE_MAX means that no opened mod has the id.
    std::size_t mod_index(const std::string& id) {
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        auto& c = recomp::mods::mod_context();
        for (std::size_t i = 0; i < c.num_opened_mods(); i++)
            if (c.get_mod_id(i) == id) return i;
        return SIZE_MAX;
    }

    std::array<uint8_t, 16> add_one_before_{}, twice_before_{};
};

TEST_F(ModLoadingTest, DemoModReplacesAndHooksTheGameBeforeItsEntryRuns) {
    demo_mod().write_archive(mods(), "demo.nrm");
    write_text(dir_ / "mod_config" / "demo.json", R"({"mod_id": "demo", "storage": {"bonus": 4}})");
    struct {
        uint64_t f_direct = 0, f_lookup = 0, g_direct = 0, g_lookup = 0;
        uint32_t counter_after_one = 0, stored_after_one = 0, counter = 0;
        int random_mismatches = -1;
    } seen;
    // The functions are reached in two ways, by a direct native call and through the lookup by
    // guest address, and both have to arrive at the modded code.
    g_loading_probe = [&](uint8_t* rdram, recomp_context*) {
        seen.f_direct = call_native(game::test_add_one, rdram, 5);
        seen.f_lookup = call_native(recomp::get_function(kit::start_game_add_one), rdram, 5);
        seen.g_direct = call_native(game::test_twice, rdram, 5);
        // Read between the direct call and the lookup call, so that one call is seen to run each
        // hook exactly once.
        seen.counter_after_one = recomp::mem_u32(rdram, kCounter);
        seen.stored_after_one = recomp::mem_u32(rdram, kStored);
        seen.g_lookup = call_native(recomp::get_function(kit::start_game_twice), rdram, 5);
        // The fixed seed makes every run use the same inputs. They fill all 64 bits, so the test
        // also sees whether the hooked `twice` still ignores the upper half of a0.
        std::mt19937_64 random(102);
        seen.random_mismatches = 0;
        for (int i = 0; i < 200; i++) {
            const uint64_t x = random();
            // The console's sll: the low word shifted, sign-extended.
            if (call_native(game::test_twice, rdram, x) != sx32(static_cast<uint32_t>(x) << 1)) seen.random_mismatches++;
        }
        seen.counter = recomp::mem_u32(rdram, kCounter);
    };
    const std::string out = run();
    EXPECT_EQ(kit::start_observed().entries, 1);
    EXPECT_TRUE(kit::start_observed().ran);
    const std::size_t loading = out.find("Loading mod demo\n");
    // One section of 0x110 bytes: 16-aligned, plus the 1024-byte gap.
    const std::size_t heap = out.find("Initializing recomp heap at offset 0x01000510 with size 0x1EFFFAF0\n");
    ASSERT_NE(loading, std::string::npos) << out;
    ASSERT_NE(heap, std::string::npos) << out;
    // The heap starts behind the last mod, so it can be set up only after the mods are placed.
    // Here 0x110 + 0x400 = 0x510 past the load address, and the size shrinks by as much:
    // 0x1F000000 - 0x510 = 0x1EFFFAF0.
    EXPECT_LT(loading, heap);
    // Three times the argument plus the stored bonus: 15 + 4 = 19. With the schema's default it
    // would be 16.
    EXPECT_EQ(seen.f_direct, 5u * 3 + 4);
    EXPECT_EQ(seen.f_lookup, 5u * 3 + 4);
    EXPECT_EQ(seen.g_direct, 10u);
    EXPECT_EQ(seen.counter_after_one, 1u);
    EXPECT_EQ(seen.stored_after_one, 10u);
    EXPECT_EQ(seen.g_lookup, 10u);
    EXPECT_EQ(seen.random_mismatches, 0);
    // One count for the direct call, one for the call through the lookup, and one for each random
    // input.
    EXPECT_EQ(seen.counter, 2u + 200u);
    EXPECT_TRUE(kit::start_observed().error.empty()) << kit::start_observed().error;
}

TEST_F(ModLoadingTest, SectionsArePlacedOneModAfterAnotherAndRelocated) {
    // Two sections linked elsewhere: 0x120 bytes (bss 0x10) and 0x40 bytes. A word in each
    // points into the other and is relocated by the distance its target moved.
    CodeFiles place;
    // The file holds 0x120 + 0x40 bytes, the two sections back to back. The first section's bss
    // takes room in memory but none in the file.
    place.binary.resize(0x160);
    for (std::size_t i = 0; i < place.binary.size(); i++) place.binary[i] = static_cast<uint8_t>(i * 3 + 1);
    // This word points 0x10 into the second section, at its linked address 0x80F10000.
    put_words(place.binary, 0x20, {0x80F10010u});
    // The second section's bytes begin at 0x120 in the file: an 8-byte function, then at 0x128 a
    // word that points 8 bytes into the first section.
    put_words(place.binary, 0x120, {mips::jr(reg::ra), mips::nop(), 0x80F00008u});
    kit::SymbolFileBuilder::Section s0, s1;
    s0.vram = 0x80F00000;
    s0.size = 0x120;
    // The bss moves what follows: the second section lands at 0x81000000 + 0x120 + 0x10 + 0x400 =
    // 0x81000530.
    s0.bss_size = 0x10;
    s0.relocs = {{0x20, 2, 0, kLocalSection | 1}};
    s1.rom = 0x120;
    s1.vram = 0x80F10000;
    s1.size = 0x40;
    s1.functions = {{0, 8}};
    s1.relocs = {{0x8, 2, 0, kLocalSection | 0}};
    place.syms.sections = {s0, s1};
    place.syms.events = {"first", "second"};
    // Linked at 0x82000000 but placed at 0x81000970. It has no relocations, so its bytes have to
    // arrive unchanged.
    CodeFiles second = plain_code(0x82000000, 0x20, 9);
    second.syms.events = {"third"};

    struct Case {
        const char* what;
        bool with_second;
        const char* heap_line;
    };
    const Case cases[] = {
        {"one mod: 0x130 + 0x400, then 0x40 + 0x400", false,
         "Initializing recomp heap at offset 0x01000970 with size 0x1EFFF690\n"},
        {"a second mod from 0x81000970: 0x20 + 0x400 more", true,
         "Initializing recomp heap at offset 0x01000D90 with size 0x1EFFF270\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own mods folder and a fresh runtime. The observed fields are cleared
        // one by one, which leaves the `on_entry` from SetUp in place.
        fs::remove_all(mods());
        fs::create_directories(mods());
        kit::start_observed().entries = 0;
        kit::start_observed().ran = false;
        kit::start_observed().pumps = kit::start_observed().pumps_after_ran = 0;
        recomp::reset_runtime_for_test();
        code_mod("place", place).write_archive(mods(), "place.nrm");
        if (c.with_second) code_mod("second", second).write_archive(mods(), "second.nrm");
        std::vector<uint8_t> first_placed, second_placed;
        uint32_t forward = 0, backward = 0;
        g_loading_probe = [&](uint8_t* rdram, recomp_context*) {
            // Turns a file offset into the placed address: offsets below 0x120 lie in the first
            // section, and the rest skip its bss and the gap, so 0x120 is read from 0x81000530.
            for (uint32_t i = 0; i < 0x160; i++)
                first_placed.push_back(recomp::mem_u8(rdram, i < 0x120 ? 0x81000000 + i : 0x81000530 + (i - 0x120)));
            forward = recomp::mem_u32(rdram, 0x81000020);
            backward = recomp::mem_u32(rdram, 0x81000538);
            // Without the second mod these addresses belong to no mod, so the bytes are compared
            // only when `with_second` is set.
            for (uint32_t i = 0; i < 0x20; i++) second_placed.push_back(recomp::mem_u8(rdram, 0x81000970 + i));
        };
        const std::string out = run();
        EXPECT_NE(out.find(c.heap_line), std::string::npos) << out;
        // The second section moved by 0x81000530 - 0x80F10000 = 0xF0530, so the word 0x80F10010
        // becomes 0x81000540.
        EXPECT_EQ(forward, 0x81000530u + 0x10);
        EXPECT_EQ(backward, 0x81000000u + 0x8);
        // Apart from the two relocated words, the placed sections must equal the file byte for
        // byte.
        Bytes expected = place.binary;
        put_words(expected, 0x20, {0x81000540u});
        put_words(expected, 0x128, {0x81000008u});
        EXPECT_EQ(first_placed, expected);
        if (c.with_second) {
            EXPECT_EQ(second_placed, second.binary);
            const std::size_t i = mod_index("second");
            std::lock_guard lock(recomp::mods::mod_context_mutex());
            // Events are numbered across all mods in load order: "place" takes 0 and 1 with its
            // two, so "third" gets 2.
            EXPECT_EQ(recomp::mods::mod_context().get_global_event_index(i, "third"), 2u);
            EXPECT_EQ(recomp::mods::mod_context().num_events(), 3u);
        }
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        // Unloaded inside the loop, so that the next case begins without this one's mods.
        recomp::mods::mod_context().unload_mods();
    }
}

TEST_F(ModLoadingTest, NoModsPutTheHeapAtTheLoadAddress) {
    const std::string out = run();
    EXPECT_NE(out.find("Initializing recomp heap at offset 0x01000000 with size 0x1F000000\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Loading mod"), std::string::npos);
    EXPECT_EQ(kit::start_observed().entries, 1);
}

// "elsewhere" belongs to another registered game, and "hard" is a game-mode mod that loads only
// when the chosen mode is its own id. Mode "easy" names no mod here, and the plain mod still loads
// without an error.
TEST_F(ModLoadingTest, ModsOfAnotherGameOrGameModeAreSkippedSilently) {
    recomp::GameEntry other = game_entry();
    other.game_id = "other";
    other.mod_game_id = "other";
    recomp::register_game(other);
    kit::ModBuilder("elsewhere").set("game_id", "\"other\"").write_folder(mods(), "elsewhere");
    kit::ModBuilder("hard").set("custom_gamemode", "true").write_folder(mods(), "hard");
    kit::ModBuilder("plain").write_folder(mods(), "plain");
    struct Case {
        const char* mode;
        bool hard_loads;
    };
    for (const Case& c : {Case{"", false}, Case{"easy", false}, Case{"hard", true}}) {
        SCOPED_TRACE(c.mode);
        reset_observed();
        // `reset_observed` clears the recorded state, so the probe is set again before each boot.
        kit::start_observed().on_entry = loading_probe;
        recomp::reset_runtime_for_test();
        const std::string out = run(kit::pump_until_ran, c.mode);
        EXPECT_NE(out.find("Loading mod plain\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Loading mod elsewhere"), std::string::npos) << out;
        EXPECT_EQ(out.find("Loading mod hard\n") != std::string::npos, c.hard_loads) << out;
        EXPECT_EQ(kit::start_observed().entries, 1);
        EXPECT_TRUE(kit::start_observed().error.empty()) << kit::start_observed().error;
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        recomp::mods::mod_context().unload_mods();
    }
}

TEST_F(ModLoadingTest, LoadErrorsAreShownAndLeaveNoJumpBehind) {
    const std::vector<uint8_t>& image = kit::start_game_image();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        std::string shown;
    };
    // Moves only the entry hook. The replacement of add_one and the return hook on twice stay
    // good, so a failing load has other work that it must not leave behind.
    const auto demo_hooking = [](uint32_t section_rom, uint32_t vram) {
        CodeFiles code = demo_code();
        code.syms.hooks[0].section_vrom = section_rom;
        code.syms.hooks[0].vram = vram;
        return demo_mod(code);
    };
    const Case cases[] = {
        {"missing dependency",
         [](const fs::path& m) { demo_mod().set("dependencies", R"(["x"])").write_archive(m, "demo.nrm"); },
         "Error loading mods:\n\nDemo: Missing dependency (x)\n"},
        {"dependency too old",
         [](const fs::path& m) {
             // 1.1.9 is too old for 1.2.0 because the middle number decides before the last one is
             // looked at.
             kit::ModBuilder("a").set("dependencies", R"(["x:1.2.0"])").write_folder(m, "a");
             kit::ModBuilder("x").set("version", "\"1.1.9\"").write_folder(m, "x");
         },
         "Error loading mods:\n\na mod: Wrong dependency version (requires mod \"x\" 1.2.0, got 1.1.9)\n"},
        {"an optional dependency missing is no error, a required one is",
         [](const fs::path& m) {
             kit::ModBuilder("a").set("dependencies", R"(["y"])").set("optional_dependencies", R"(["z"])").write_folder(m, "a");
         },
         "Error loading mods:\n\na mod: Missing dependency (y)\n"},
        {"two patch mods",
         [&](const fs::path& m) {
             // The two patches are identical, so the conflict comes from there being a second
             // patch mod and not from differing bytes.
             kit::ModBuilder("p1").file("patch.bps", dma_bytes_patch(image)).write_folder(m, "p1");
             kit::ModBuilder("p2").file("patch.bps", dma_bytes_patch(image)).write_folder(m, "p2");
         },
         "Error loading mods:\n\np2 mod: ROM patch mod conflict (conflicts with p1 mod)\n"},
        {"patch.bps listed but unreadable",
         [&](const fs::path& m) {
             // The archive lists patch.bps but declares a wrong checksum for it, so the mod opens
             // and reading the patch fails. The 3-byte patch below can be read but is no valid
             // patch, and its message has no detail in parentheses.
             auto entries = kit::ModBuilder("pm").file("patch.bps", dma_bytes_patch(image)).stored().entries();
             for (auto& e : entries)
                 if (e.name == "patch.bps") e.declaredCrc = 0x12345678;
             kit::write_bytes(m / "pm.nrm", kit::buildZip(entries));
         },
         "Error loading mods:\n\npm mod: Invalid ROM patch (Internal error)\n"},
        {"a patch of 3 bytes",
         [](const fs::path& m) { kit::ModBuilder("pm").file("patch.bps", Bytes{'B', 'P', 'S'}).write_folder(m, "pm"); },
         "Error loading mods:\n\npm mod: Invalid ROM patch\n"},
        {"newer program needed",
         [](const fs::path& m) { kit::ModBuilder("new").set("minimum_recomp_version", "\"0.2.0\"").write_folder(m, "new"); },
         "Error loading mods:\n\nnew mod: Mod requires a newer version of this project (0.2.0)\n"},
        {"hook outside the game's sections",
         [&](const fs::path& m) { demo_hooking(0x5000, kit::start_game_twice).write_archive(m, "demo.nrm"); },
         "Error loading mods:\n\n: Failed to load mod code (Function to be hooked does not exist:section: 0x5000 func: "
         "0x80000740)\n"},
        {"hook not at a function's start",
         [&](const fs::path& m) { demo_hooking(0x1000, kit::start_game_twice + 4).write_archive(m, "demo.nrm"); },
         "Error loading mods:\n\n: Failed to load mod code (Function to be hooked does not exist:section: 0x1000 func: "
         "0x80000744)\n"},
        {"hook on a runtime replacement",
         [&](const fs::path& m) { demo_hooking(0x1000, kit::start_game_os_stub).write_archive(m, "demo.nrm"); },
         "Error loading mods:\n\n: Failed to load mod code (Function is not hookable:section: 0x1000 func: 0x80000780)\n"},
        {"symbol file without a binary",
         [](const fs::path& m) {
             kit::ModBuilder("half").file("mod_syms.bin", demo_code().syms.build()).write_folder(m, "half");
         },
         "Error loading mods:\n\nhalf mod: Failed to load mod code (Mod has a symbol file but no binary file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods());
        fs::create_directories(mods());
        reset_observed();
        kit::start_observed().on_entry = loading_probe;
        recomp::reset_runtime_for_test();
        c.write(mods());
        run(kit::pump_until_error);
        // The text is compared whole. In the hook cases nothing stands before the colon, because
        // those errors name no mod.
        EXPECT_EQ(kit::start_observed().error, c.shown);
        EXPECT_EQ(kit::start_observed().entries, 0);
        // After a failed load no game function may still jump into mod code, the context must list
        // no patched function, and no game may be active.
        EXPECT_TRUE(no_jump_remains());
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        EXPECT_TRUE(recomp::mods::mod_context().patched_functions().empty());
        EXPECT_EQ(recomp::mods::mod_context().active_game(), -1);
    }
}

// A dependency loaded at the required version or a later one is met, whichever of its numbers
// is lower than the requirement's after a higher one.
TEST_F(ModLoadingTest, ADependencyAtOrAboveTheRequiredVersionIsMet) {
    // Against 1.2.3 these are the equal version and one that is higher in each place. 2.0.0 has
    // lower second and third numbers and is still met, since the first one decides.
    for (const char* version : {"1.2.3", "1.2.4", "1.3.0", "2.0.0"}) {
        SCOPED_TRACE(version);
        fs::remove_all(mods());
        fs::create_directories(mods());
        reset_observed();
        kit::start_observed().on_entry = loading_probe;
        recomp::reset_runtime_for_test();
        kit::ModBuilder("a").set("dependencies", R"(["x:1.2.3"])").write_folder(mods(), "a");
        kit::ModBuilder("x").set("version", std::string("\"") + version + "\"").write_folder(mods(), "x");
        const std::string out = run();
        EXPECT_TRUE(kit::start_observed().error.empty()) << kit::start_observed().error;
        EXPECT_EQ(kit::start_observed().entries, 1);
        EXPECT_NE(out.find("Loading mod a\n"), std::string::npos) << out;
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        recomp::mods::mod_context().unload_mods();
    }
}

// A function whose code runs on past its last word (or has none) refuses its mod at load, in a
// line naming the mod and the function. Nothing of any mod is bound (the demo mod beside it
// replaces and hooks game functions), and the game's entry never runs.
TEST_F(ModLoadingTest, AFunctionThatRunsPastItsEndRefusesTheMod) {
    // 0x00: addiu v0, zero, 7; 0x04: jr ra; 0x08: nop.
    const auto broken = [](std::vector<kit::SymbolFileBuilder::Function> functions,
                           std::vector<kit::SymbolFileBuilder::Export> exports = {}) {
        // Starts from a valid one-function mod; the bytes stay the same in all cases and only the
        // function table decides what is broken.
        CodeFiles c = plain_code(0x82000000, 0x20, 5);
        put_words(c.binary, 0, {mips::addiu(reg::v0, 0, 7), mips::jr(reg::ra), mips::nop()});
        c.syms.sections[0].functions = std::move(functions);
        c.syms.exports = std::move(exports);
        return c;
    };
    struct Case {
        const char* what;
        CodeFiles code;
        std::string function;  // as named in the refusal
    };
    // {0, 4} covers just the `addiu`, and {4, 8} is a whole function of `jr ra` and its delay
    // slot. Names without an export come from the linked address, so offset 0x10 gives
    // func_82000010 wherever the section is placed. The export refers to function 1, which in the
    // last case is the broken one.
    const Case cases[] = {
        {"a function that runs on into the next one", broken({{0, 4}, {4, 8}}), "func_82000000"},
        {"a function of size 0", broken({{0, 12}, {0x10, 0}}), "func_82000010"},
        {"an exported function is named by its export", broken({{4, 8}, {0, 4}}, {{1, "seven"}}), "seven"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods());
        fs::create_directories(mods());
        reset_observed();
        kit::start_observed().on_entry = loading_probe;
        recomp::reset_runtime_for_test();
        code_mod("broken", c.code).write_archive(mods(), "broken.nrm");
        // A good mod beside the broken one: its replacement and hooks must not be applied either.
        demo_mod().write_archive(mods(), "demo.nrm");
        const std::string out = run(kit::pump_until_error);
        EXPECT_NE(out.find("Mod broken: function " + c.function + " does not end in a return\n"), std::string::npos)
            << out;
        EXPECT_EQ(kit::start_observed().error, "Error loading mods:\n\nbroken mod: Failed to load mod code (Failed to "
                                               "recompile mod:" + c.function + " does not end in a return)\n");
        EXPECT_EQ(kit::start_observed().entries, 0);
        EXPECT_TRUE(no_jump_remains());
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        EXPECT_TRUE(recomp::mods::mod_context().patched_functions().empty());
        EXPECT_EQ(recomp::mods::mod_context().active_game(), -1);
    }
}

TEST_F(ModLoadingTest, HooksNeedTheImageTheEntryGives) {
    // A compressed game: hooks compile from what its routine gives; without one there is no
    // image, and one too short for the hooked function fails the load.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below can capture nothing.
        std::vector<uint8_t> (*routine)(const std::vector<uint8_t>&);
        std::string shown;
    };
    // `twice` takes up 0x1340 to 0x134B. An image cut at 0x1344 holds just its first word, so the
    // hook cannot be compiled from it. The last routine returns its input, since the test
    // cartridge is not really compressed.
    const Case cases[] = {
        {"no decompression routine", nullptr,
         "Error loading mods:\n\nDemo: Failed to load mod code (Function hooks are currently unavailable in this "
         "project)\n"},
        {"the routine gives too little: twice (cartridge 0x1340, 12 bytes) is cut",
         [](const std::vector<uint8_t>& rom) { return std::vector<uint8_t>(rom.begin(), rom.begin() + 0x1344); },
         "Error loading mods:\n\n: Failed to load mod code (Code mod loading internal error)\n"},
        {"the routine gives the image", [](const std::vector<uint8_t>& rom) { return rom; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods());
        fs::create_directories(mods());
        reset_observed();
        kit::start_observed().on_entry = loading_probe;
        recomp::reset_runtime_for_test();
        // The record is replaced before the boot, which reads the compression flag and the routine
        // from it.
        register_entry([&](recomp::GameEntry& e) {
            e.has_compressed_code = true;
            e.decompression_routine = c.routine;
        });
        demo_mod().write_archive(mods(), "demo.nrm");
        uint64_t twice = 0;
        g_loading_probe = [&](uint8_t* rdram, recomp_context*) { twice = call_native(game::test_twice, rdram, 21); };
        // An empty expected text means that the game should run, so the pump has to wait for the
        // run and not for an error.
        run(c.shown.empty() ? kit::pump_until_ran : kit::pump_until_error);
        EXPECT_EQ(kit::start_observed().error, c.shown);
        if (c.shown.empty()) { EXPECT_EQ(twice, 42u); }
        std::lock_guard lock(recomp::mods::mod_context_mutex());
        recomp::mods::mod_context().unload_mods();
        // Holds for the successful case too: unloading puts the original bytes of the hooked
        // functions back.
        EXPECT_TRUE(no_jump_remains());
    }
}

// The seven bytes are those the game's main thread reads by DMA, so the patched image must be in
// use by the time it reads the cartridge.
TEST_F(ModLoadingTest, APatchModChangesWhatCartridgeReadsReturn) {
    kit::ModBuilder("pm").file("patch.bps", dma_bytes_patch(kit::start_game_image())).write_archive(mods(), "pm.nrm");
    run();
    EXPECT_TRUE(kit::start_observed().error.empty()) << kit::start_observed().error;
    for (int i = 0; i < 7; i++) EXPECT_EQ(kit::start_observed().dma_bytes[i], 0xE0u + i) << i;
}

TEST_F(ModLoadingTest, HooksOnPatchCodeCompileFromThePatchBytes) {
    // `patched`'s native code is the edition's patch code (v0 = a0 + 7); the cartridge still
    // holds v0 = a0 + 100. Its hook must compile from the patch bytes.
    static const CodeFunction patch_functions[] = {{game::test_patched, 0x20, 12}};
    // The section starts at 0x40 in the patch code, is 0x80 bytes long and holds one function,
    // 0x20 into it.
    const CodeSection patch_section{0x40, 0x80801000, 0x80, patch_functions, 1, nullptr, 0, 0};
    // 0x40 + 0x80 = 0xC0 bytes just hold the section, and the function's three words go to 0x60.
    // The other bytes stay zero.
    Bytes patch_code(0xC0, 0);
    put_words(patch_code, 0x40 + 0x20, {mips::addiu(reg::v0, reg::a0, 7), mips::jr(reg::ra), mips::nop()});
    recomp::register_patch_sections_for_test(&patch_section, 1, patch_code);
    CodeFiles code = demo_code();
    // The demo's counting function hooks the entry of two game functions, one with patch code and
    // one whose code is still the cartridge's. The return hook is left out, so each call adds
    // exactly one to the counter.
    code.syms.hooks = {{1, kit::start_game_code_rom, kit::start_game_patched, 0},
                       {1, kit::start_game_code_rom, kit::start_game_twice, 0}};
    demo_mod(code).write_archive(mods(), "demo.nrm");
    uint64_t patched = 0, twice = 0;
    uint32_t counter = 0;
    g_loading_probe = [&](uint8_t* rdram, recomp_context*) {
        patched = call_native(game::test_patched, rdram, 5);
        twice = call_native(game::test_twice, rdram, 5);
        counter = recomp::mem_u32(rdram, kCounter);
    };
    run();
    EXPECT_TRUE(kit::start_observed().error.empty()) << kit::start_observed().error;
    // 5 + 7 from the patch code; a hook compiled from the cartridge would give 5 + 100 = 105.
    EXPECT_EQ(patched, 12u);
    EXPECT_EQ(twice, 10u);
    EXPECT_EQ(counter, 2u);
    std::lock_guard lock(recomp::mods::mod_context_mutex());
    // The two hooked functions are kept in separate lists by where their code comes from, one in
    // each.
    EXPECT_EQ(recomp::mods::mod_context().regeneration_patches(false).size(), 1u);
    EXPECT_EQ(recomp::mods::mod_context().regeneration_patches(true).size(), 1u);
}

TEST_F(ModLoadingTest, ALoadStoppedAtItsPatchLeavesNoModCountedAsLoaded) {
    // "x" is a game-mode mod whose patch is bad; "needs" requires it. In game mode "x" the
    // load stops at the patch; in the plain game "x" is not chosen, so "needs" misses it.
    kit::ModBuilder("x").set("custom_gamemode", "true").file("patch.bps", Bytes{'B', 'P', 'S'}).write_folder(mods(), "x");
    kit::ModBuilder("needs").set("dependencies", R"(["x"])").write_folder(mods(), "needs");
    // Boots once so that the mods are opened; the loads below are then called on the context
    // directly, under its mutex.
    start_and_quit();
    std::lock_guard lock(recomp::mods::mod_context_mutex());
    auto& context = recomp::mods::mod_context();
    // Starts at a value other than 0, so that the last check proves the failed loads set it.
    uint32_t used = 1;
    testing::internal::CaptureStdout();
    const auto in_mode = context.load_mods(game_entry(), "x", nullptr, 0x81000000, used);
    // The second load follows the failed one in the same context. Had "x" stayed in the loaded
    // set, "needs" would find its dependency and this load would report no error.
    const auto plain = context.load_mods(game_entry(), "", nullptr, 0x81000000, used);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(in_mode.size(), 1u);
    EXPECT_EQ(in_mode[0].mod_id, "x");
    // 7 is the error for a bad patch, and 3 below is the one for a missing dependency, with the
    // missing mod's id as its parameter.
    EXPECT_EQ(in_mode[0].error, 7);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].mod_id, "needs");
    EXPECT_EQ(plain[0].error, 3);
    EXPECT_EQ(plain[0].error_param, "x");
    EXPECT_EQ(used, 0u);
}

}  // namespace
