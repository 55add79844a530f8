#include <chrono>
#include <exception>
#include <thread>
#include <unordered_map>

#include "kit.h"
#include "recomp/mod_patches.h"
#include "recomp/recomp.h"
#include "recomp/replacements.h"

namespace game {
GAME_FUNC(test_entry) { ctx->gpr[reg::v0] = 0x1234; }
GAME_FUNC(test_second) { ctx->gpr[reg::v0] = ctx->gpr[reg::a0] + ctx->gpr[reg::a1]; }
GAME_FUNC(test_calls_second) {
    ctx->gpr[reg::a0] = 40;
    ctx->gpr[reg::a1] = 2;
    test_second(rdram, ctx);
}
GAME_FUNC(test_double) { ctx->gpr[reg::v0] = 0xD0D0; }
GAME_FUNC(test_other_section) { ctx->gpr[reg::v0] = 7; }
}  // namespace game

namespace {

const CodeFunction kMainFunctions[] = {
    {game::test_entry, 0x0, 0x40},
    {game::test_second, 0x40, 0x20},
    {game::test_calls_second, 0x60, 0x20},
    {game::osGetMemSize_recomp, 0x80, 0},
};
const CodeFunction kOtherFunctions[] = {{game::test_other_section, 0x0, 0x10}};

class FunctionMapTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Registered out of order: the rebuild sorts by cartridge offset.
        sections_[0] = {0x200000, 0x80400000, 0x1000, kOtherFunctions, 1, nullptr, 0, 5};
        sections_[1] = {0x1000, 0x80000400, 0xE6220, kMainFunctions, 4, nullptr, 0, 3};
        recomp::register_code_sections(sections_, 2, 9);
        recomp::clear_function_map();
        recomp::load_code_sections(0x1000, 0x80000400, 0x100000);
    }
    CodeSection sections_[2];
};

TEST_F(FunctionMapTest, BootMapsTheFirstMegabyte) {
    EXPECT_EQ(recomp::get_function(0x80000400), game::test_entry);
    EXPECT_EQ(recomp::get_function(0xFFFFFFFF80000440ll), game::test_second);
    EXPECT_EQ(recomp::find_function(0x80400000), nullptr);  // beyond the loaded range
    ASSERT_EQ(recomp::section_address_count(), 9u);
    // Every registered section's linked address is in the table after a rebuild; the loaded
    // one has its load address.
    for (unsigned i = 0; i < 9; i++)
        EXPECT_EQ(recomp::section_addresses()[i], i == 3 ? 0x80000400u : i == 5 ? 0x80400000u : 0u) << i;
    EXPECT_EQ(recomp::section_console_address(0), 0x80000400u);
    EXPECT_EQ(recomp::get_section_lookup().at(0x200000), 1);
    ASSERT_EQ(recomp::loaded_section_count(), 1u);
    EXPECT_EQ(recomp::loaded_section(0), std::make_pair(0x80000400u, uint16_t{0}));
}

TEST_F(FunctionMapTest, SectionQueries) {
    CodeFunction record{};
    EXPECT_TRUE(recomp::find_function_record(0, 0x40, &record));
    EXPECT_EQ(record.func, game::test_second);
    EXPECT_EQ(record.size, 0x20u);
    EXPECT_FALSE(recomp::find_function_record(0, 0x44, &record));
    EXPECT_EQ(recomp::find_function_in_section(0, 0xE6220), nullptr);
    EXPECT_EQ(recomp::find_function_in_section(2, 0), nullptr);
    EXPECT_EQ(recomp::find_function_in_section(0, 0x80), game::osGetMemSize_recomp);
    EXPECT_EQ(recomp::get_function_by_section_offset(0x1000, 0x80000460), game::test_calls_second);
    EXPECT_EQ(recomp::get_function_by_section_offset(0x200000, 0x80400000), game::test_other_section);
    EXPECT_EQ(recomp::get_function_by_section_offset(0x3000, 0x80000400), nullptr);
    EXPECT_EQ(recomp::section_relocations(7).second, 0u);
    EXPECT_EQ(recomp::patch_section_console_address(0), -1);
    EXPECT_EQ(recomp::base_event_index("x"), -1);
    EXPECT_TRUE(recomp::base_patched_functions().empty());
}

TEST_F(FunctionMapTest, LaterRecordsReplaceEarlierOnesAndEmptyRangesLoadNothing) {
    const CodeFunction twice[] = {{game::test_entry, 0x0, 0x10}, {game::test_second, 0x0, 0x10}};
    CodeSection one = {0x1000, 0x80000400, 0x100, twice, 2, nullptr, 0, 3};
    recomp::register_code_sections(&one, 1, 9);
    recomp::clear_function_map();
    EXPECT_EQ(recomp::find_function(0x80000400), nullptr);  // the rebuild empties the map
    recomp::load_code_sections(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(recomp::get_function(0x80000400), game::test_second);
    recomp::add_function(0x80000400, game::test_double);  // adding replaces
    EXPECT_EQ(recomp::get_function(0x80000400), game::test_double);

    // A range that ends before the section does: no section lies wholly inside it.
    recomp::clear_function_map();
    recomp::load_code_sections(0x1000, 0x80000400, 0x80);
    EXPECT_EQ(recomp::find_function(0x80000400), nullptr);
    EXPECT_EQ(recomp::loaded_section_count(), 0u);
    EXPECT_EQ(recomp::section_addresses()[3], 0x80000400u);  // linked address, from the rebuild
}

// The map is an open-addressing table with deletion by backward shift: check it against a
// reference over many mixed insertions, replacements and removals (the test kit removes
// the doubles it maps). get_function probes the slots inline, so it is held to the
// reference too, across the table's growth and the shifts of its removals.
TEST(FunctionTableTest, AgreesWithAReferenceMapUnderChurn) {
    recomp::register_code_sections(nullptr, 0, 0);
    recomp::clear_function_map();
    const GameFunction fns[] = {game::test_entry, game::test_second, game::test_double};
    std::unordered_map<uint32_t, GameFunction> reference;
    uint32_t seed = 1;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 50000; i++) {
        // Clustered addresses (collide often), plus address 0.
        const uint32_t r = next();
        const uint32_t address = (r % 97 == 0) ? 0 : 0x80000000u + ((r >> 8) % 4096) * 4;
        if (r % 3 == 0) {
            recomp::remove_function(address);
            reference.erase(address);
        } else {
            recomp::add_function(address, fns[r % 3]);
            reference[address] = fns[r % 3];
        }
        if (i % 1000 == 0) {
            for (uint32_t a = 0x80000000u; a < 0x80000000u + 4096 * 4; a += 4) {
                auto it = reference.find(a);
                ASSERT_EQ(recomp::find_function(a), it == reference.end() ? nullptr : it->second) << std::hex << a;
                if (it != reference.end()) {
                    ASSERT_EQ(recomp::get_function(a), it->second) << std::hex << a;
                }
            }
        }
    }
    for (auto [a, f] : reference) {
        EXPECT_EQ(recomp::find_function(a), f);
        EXPECT_EQ(recomp::get_function(a), f);
    }
    recomp::clear_function_map();
    EXPECT_EQ(recomp::find_function(0), nullptr);
}

TEST_F(FunctionMapTest, ReplacementAnswersMemorySize) {
    EXPECT_EQ(kit::call(0x80000480u).v0, 0x800000u);
}

TEST_F(FunctionMapTest, DoubleReachedDirectlyAndThroughTheMapThenRestored) {
    const auto before = recomp::mods::read_function_bytes(reinterpret_cast<void*>(game::test_second));
    {
        kit::Doubles d;
        d.at(0x80000440, game::test_double);
        EXPECT_EQ(kit::call(0x80000440u, 1, 2).v0, 0xD0D0u);        // through get_function
        EXPECT_EQ(kit::call(game::test_calls_second).v0, 0xD0D0u);  // a direct call
        EXPECT_EQ(kit::call(game::test_second, 1, 2).v0, 0xD0D0u);  // the old entry jumps
    }
    EXPECT_EQ(recomp::mods::read_function_bytes(reinterpret_cast<void*>(game::test_second)), before);
    EXPECT_EQ(kit::call(game::test_calls_second).v0, 42u);
    EXPECT_EQ(recomp::get_function(0x80000440), game::test_second);
}

TEST(JumpPatchTest, WritesMovRaxJmpRax) {
    alignas(16) static uint8_t fake[16];
    // Only the byte layout is checked here; the page is data, not code, so use a copy.
    std::memset(fake, 0xCC, sizeof fake);
    std::array<uint8_t, 16> bytes{};
    uint8_t expected[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
    const uint64_t target = reinterpret_cast<uint64_t>(game::test_double);
    std::memcpy(expected + 2, &target, 8);
    kit::Doubles d;
    d.replace(game::test_other_section, game::test_double);
    bytes = recomp::mods::read_function_bytes(reinterpret_cast<void*>(game::test_other_section));
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 12), 0);
}

struct FatalCase {
    const char* name;
    std::function<void()> body;
    const char* out;
    const char* err;
};

TEST(FatalExitTest, EveryExitPrintsItsTextAndEndsWithCodeOne) {
    const FatalCase cases[] = {
        {"get_function miss", [] { recomp::get_function(0x80001234); }, "", "Failed to find function at 0x80001234\n"},
        {"switch_error", [] { recomp::switch_error("func_8007FDF8", 0x8007FE00, 0x800D1230); },
         "Switch-case out of bounds in func_8007FDF8 at 0x8007FE00 for jump table at 0x800D1230\n", ""},
        {"do_break", [] { recomp::do_break(0x80012340); }, "Encountered break at original vram 0x80012340\n", ""},
        {"fatal_error", [] { morva::fatal_error("Bad image: %s", "x.z64"); }, "", "Bad image: x.z64\n"},
        {"fatal_file_error", [] { morva::fatal_file_error("/tmp/settings.json", "broken"); }, "",
         "/tmp/settings.json: broken\n"},
    };
    for (const auto& c : cases) {
        auto r = kit::run_forked(c.body);
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// A fatal exit on one thread while another runs under a live thread object: code 1 and the
// quick-exit handlers, but neither the destructors of static objects (the live thread object's
// would end in std::terminate) nor the normal exit handlers.
TEST(FatalExitTest, EndsFromAnyThreadWithoutDestroyingLiveThreads) {
    auto r = kit::run_forked([] {
        static std::thread sleeper([] {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        std::set_terminate([] {
            std::fputs("terminate\n", stdout);
            std::_Exit(3);
        });
        std::atexit([] { std::fputs("exit handler\n", stdout); });
        std::at_quick_exit([] { std::fputs("session ended\n", stdout); });
        std::thread([] { recomp::do_break(0x80012340); }).join();
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Encountered break at original vram 0x80012340\nsession ended\n");
}

TEST(FatalExitTest, FatalErrorCutsAt1023CharactersAndCallsTheBoxHook) {
    static std::string seen;
    auto r = kit::run_forked([] {
        morva::set_fatal_box_hook([](const char* title, const char* text) {
            std::printf("box[%s] %zu\n", title, std::strlen(text));
        });
        morva::fatal_error("%s", std::string(2000, 'x').c_str());
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string(1023, 'x') + "\n");
    EXPECT_EQ(r.out, "box[Morva Velmaran] 1023\n");
}

}  // namespace
