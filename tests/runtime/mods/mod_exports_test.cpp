// The host's exports to mods, called as binding reaches them (by name from the export tables,
// the mod-index ones with the importing mod's index): configuration values, strings handed out
// in recomp heap blocks, versions, dependencies, save files, and hostile addresses.
#include <gtest/gtest.h>

#include "mod_code_fixture.h"
#include "recomp/exports.h"
#include "recomp/games.h"
#include "recomp/heap.h"
#include "recomp/mod_config.h"
#include "recomp/pi.h"

namespace modcode_test {
namespace {

using recomp::mods::ConfigValue;
using Kind = ConfigValue::Kind;

// Sets up a recomp heap in game memory and a mod "demo" with options and dependencies, then runs
// host exports the way a mod would call them. Each test puts its arguments in game memory, passes
// them to call_export by name and reads the result from v0, f0 or memory the export wrote. All
// calls share the one context ctx_, which is reset on each call, so a result has to be read before
// the next one. The heap and the config folder must be in place before any export runs.
class ModExportsTest : public ModCodeTest {
protected:
    void SetUp() override {
        ModCodeTest::SetUp();
        recomp::mods::register_heap_exports();
        recomp::mods::register_config_exports();
        // The heap's set-up output is captured and dropped, which keeps it out of the test log.
        testing::internal::CaptureStdout();
        recomp::init_recomp_heap(rdram_, 0x81000000);
        testing::internal::GetCapturedStdout();
        recomp::set_config_folder(dir_.path());
        // The mod "demo" 1.2.3-beta with options, depending on "lib" 2.0.0 (loaded at 2.1.0),
        // "old" 3.0.0 (loaded at 2.9.9) and "gone" (not loaded).
        recomp::mods::ModManifest demo;
        demo.id = "demo";
        demo.version = {1, 2, 3, "-beta"};
        demo.mod_root_path = dir_ / "demo.nrm";
        demo.dependencies = {{"lib", {2, 0, 0, ""}, false}, {"old", {3, 0, 0, ""}, false}, {"gone", {}, true}};
        // The manifest is built by hand here, so the index from mod id to position in dependencies
        // has to be filled to match the list.
        for (std::size_t i = 0; i < demo.dependencies.size(); i++) demo.dependencies_by_id[demo.dependencies[i].mod_id] = i;
        recomp::config::Config config;
        // The initialisers are positional: kind, 32-bit value, double, string, bool. A later
        // member needs fillers for those before it.
        config.values["pos"] = {Kind::Double, 0, 2.9};
        config.values["neg"] = {Kind::Double, 0, -2.9};
        config.values["big"] = {Kind::Double, 0, 3e9};
        config.values["level"] = {Kind::U32, 3};
        config.values["on"] = {Kind::Bool, 0, 0, {}, true};
        config.values["empty"] = {Kind::String, 0, 0, ""};
        config.values["long"] = {Kind::String, 0, 0, "seventeen chars!!"};
        config.values["ab"] = {Kind::U32, 7};
        context().add_opened_mod(std::move(demo), std::move(config), {}, {}, {});
        for (auto [id, version] : {std::pair<const char*, recomp::Version>{"lib", {2, 1, 0, ""}}, {"old", {2, 9, 9, ""}}}) {
            recomp::mods::ModManifest m;
            m.id = id;
            m.version = version;
            context().add_opened_mod(std::move(m), {}, {}, {}, {});
        }
        // "gone" is left out on purpose, so demo has one listed dependency that is not loaded.
        context().set_loaded_mods_for_test({"demo", "lib", "old"});
        demo_ = index_of("demo");
    }
    void TearDown() override {
        // The config folder is set through a free function and outlives the fixture, so it is
        // cleared here to keep this test's directory from reaching later ones.
        recomp::set_config_folder({});
        ModCodeTest::TearDown();
    }
    recomp::HeapHeader* heap() { return reinterpret_cast<recomp::HeapHeader*>(rdram_ + recomp::recomp_heap_base()); }
    // Calls an export with a0..a2 as binding would: a mod-index export with demo's index.
    recomp_context& call_export(const char* name, std::initializer_list<uint32_t> args) {
        recomp::init_context(&ctx_);
        int r = reg::a0;
        // Each argument is sign-extended into its 64-bit register: 0x80001000 becomes
        // 0xFFFFFFFF80001000. Arguments fill consecutive registers from a0.
        for (uint32_t a : args) ctx_.gpr[r++] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(a)));
        if (recomp::ModIndexFunction f = recomp::find_mod_index_export(name))
            f(rdram_, &ctx_, demo_);
        else if (GameFunction g = recomp::find_mod_export(name))
            g(rdram_, &ctx_);
        else
            ADD_FAILURE() << name << " is not exported";
        return ctx_;
    }
    recomp_context ctx_{};
    std::size_t demo_ = 0;
};

TEST_F(ModExportsTest, ConfigurationValuesArriveAsTheirTypesConvertThem) {
    struct Case {
        const char* option;
        uint64_t u32;
        double number;
    };
    // The word getter cuts a double toward zero and sign-extends the result: -2.9 becomes -2, held
    // as 0xFFFFFFFFFFFFFFFE. Strings and unknown names read as 0 through both number getters.
    const Case cases[] = {
        {"pos", 2, 2.9},
        {"neg", 0xFFFFFFFFFFFFFFFEull, -2.9},
        {"big", 0xFFFFFFFF80000000ull, 3e9},  // outside a signed word: the indefinite value
        {"level", 3, 3.0},
        {"on", 1, 1.0},
        {"empty", 0, 0.0},
        {"missing", 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const uint32_t id = kit::alloc_string(c.option);
        EXPECT_EQ(call_export("recomp_get_config_u32", {id}).gpr[reg::v0], c.u32);
        EXPECT_EQ(call_export("recomp_get_config_double", {id}).fpr[0].d, c.number);
        // Even an empty string gets a block, so a zero pointer means that the option is not a
        // string or does not exist.
        const bool is_string = std::string(c.option) == "empty";
        EXPECT_EQ(call_export("recomp_get_config_string", {id}).gpr[reg::v0] != 0, is_string);
    }
}

TEST_F(ModExportsTest, StringsComeInHeapBlocksWithRoomForTheZero) {
    struct Case {
        const char* option;
        std::string text;
        uint32_t block;  // (length rounded down to 16) + 16
    };
    // Length 0 gives 0 + 16 = 16, and length 17 gives 16 + 16 = 32.
    for (const Case& c : {Case{"empty", "", 16}, Case{"long", "seventeen chars!!", 32}}) {
        SCOPED_TRACE(c.option);
        // The peak is cleared in each round so that the size compared below belongs to this
        // round's request.
        heap()->peak_request = 0;
        const uint64_t v0 = call_export("recomp_get_config_string", {kit::alloc_string(c.option)}).gpr[reg::v0];
        ASSERT_NE(v0, 0u);
        EXPECT_EQ(v0 >> 32, 0xFFFFFFFFu) << "a game address, sign-extended";
        EXPECT_EQ(kit::read_string(static_cast<uint32_t>(v0)), c.text);
        EXPECT_EQ(heap()->peak_request, c.block);
        // Only a decrease is checked after the free, so the test does not depend on what else the
        // heap counts per block.
        const uint32_t in_use = heap()->allocated;
        call_export("recomp_free_config_string", {static_cast<uint32_t>(v0)});
        EXPECT_LT(heap()->allocated, in_use);
    }
}

TEST_F(ModExportsTest, VersionDependenciesAndPaths) {
    const uint32_t words = kit::alloc(32, 16);
    // The three outputs go to words 0, 2 and 4. The filled gaps between them reveal a store wider
    // than one word.
    for (uint32_t i = 0; i < 8; i++) kit::w32(words + 4 * i, 0xCCCCCCCC);
    call_export("recomp_get_mod_version", {words, words + 8, words + 16});
    const uint32_t expected[8] = {1, 0xCCCCCCCC, 2, 0xCCCCCCCC, 3, 0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(kit::r32(words + 4 * i), expected[i]) << i;

    struct Dependency {
        const char* id;
        uint64_t status;
    };
    // Status 0 is met (2.1.0 against 2.0.0), 1 is not a listed dependency, 2 is listed but not
    // loaded, and 3 is loaded but too old (2.9.9 against 3.0.0).
    for (const Dependency& d : {Dependency{"lib", 0}, Dependency{"unlisted", 1}, Dependency{"gone", 2}, Dependency{"old", 3}}) {
        SCOPED_TRACE(d.id);
        EXPECT_EQ(call_export("recomp_is_dependency_met", {kit::alloc_string(d.id)}).gpr[reg::v0], d.status);
    }

    call_export("recomp_change_save_file", {kit::alloc_string("extra")});
    const std::filesystem::path save = dir_ / "saves" / "demo" / "extra.bin";
    EXPECT_EQ(recomp::get_save_file_path(), save);
    EXPECT_EQ(kit::read_string(static_cast<uint32_t>(call_export("recomp_get_save_file_path", {}).gpr[reg::v0])),
              save.string());
    EXPECT_EQ(kit::read_string(static_cast<uint32_t>(call_export("recomp_get_mod_file_path", {}).gpr[reg::v0])),
              (dir_ / "demo.nrm").string());
    EXPECT_EQ(kit::read_string(static_cast<uint32_t>(call_export("recomp_get_mod_folder_path", {}).gpr[reg::v0])),
              (dir_ / "mods").string());
    // A name that is not a plain file name changes nothing.
    call_export("recomp_change_save_file", {kit::alloc_string("../escape")});
    EXPECT_EQ(recomp::get_save_file_path(), save);
}

TEST_F(ModExportsTest, HostileAddressesReadAsNothingAndWriteNothing) {
    // "ab" (an option holding 7) in the last two bytes of usable memory, with no 0 after it.
    kit::w8(0x9FFFFFFE, 'a');
    kit::w8(0x9FFFFFFF, 'b');
    EXPECT_EQ(call_export("recomp_get_config_u32", {0x9FFFFFFE}).gpr[reg::v0], 0u);
    EXPECT_EQ(call_export("recomp_get_config_u32", {0x00001000}).gpr[reg::v0], 0u) << "below console memory";
    // This control shows that the zero for the first address comes from the missing terminator and
    // not from the option lookup.
    const uint32_t ab = kit::alloc_string("ab");
    EXPECT_EQ(call_export("recomp_get_config_u32", {ab}).gpr[reg::v0], 7u) << "the same id, terminated";

    const std::filesystem::path before = recomp::get_save_file_path();
    call_export("recomp_change_save_file", {0x7FFFFFF0});
    EXPECT_EQ(recomp::get_save_file_path(), before);

    const uint32_t word = kit::alloc(16, 16);
    // A store at word + 2 would touch both of these words, so both are filled and checked.
    kit::w32(word, 0xCCCCCCCC);
    kit::w32(word + 4, 0xCCCCCCCC);
    call_export("recomp_get_mod_version", {0x7FFFFFFC, 0xA0000000, word + 2});  // below, past the end, unaligned
    EXPECT_EQ(kit::r32(word), 0xCCCCCCCCu);
    EXPECT_EQ(kit::r32(word + 4), 0xCCCCCCCCu);
    // The major number 1 lands although the other two addresses are refused, so each output is
    // judged on its own.
    call_export("recomp_get_mod_version", {0x9FFFFFFC, 0x7FFFFFFC, 0x7FFFFFFC});  // the last word is usable
    EXPECT_EQ(kit::r32(0x9FFFFFFC), 1u);

    EXPECT_EQ(call_export("recomp_alloc", {0}).gpr[reg::v0], 0u);
    const uint32_t block = static_cast<uint32_t>(call_export("recomp_alloc", {40}).gpr[reg::v0]);
    ASSERT_NE(block, 0u);
    // This is a copy of the header and not a pointer, so the comparison below catches any change
    // made by the refused frees.
    const recomp::HeapHeader held = *heap();
    testing::internal::CaptureStderr();
    // These are an address inside the block, one past its 40 bytes, one below the heap and one
    // near the end of memory.
    for (uint32_t not_a_block : {block + 4, block + 64, 0x80001000u, 0x9FFFFFF0u}) call_export("recomp_free", {not_a_block});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(&held, heap(), sizeof held), 0);
    call_export("recomp_free", {block});
    // The block was the only one held, so the count returns to 0. The refused frees have not
    // spoiled a proper one.
    EXPECT_EQ(heap()->allocated, 0u);
}

}  // namespace
}  // namespace modcode_test
