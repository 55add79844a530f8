// Steps of loading mods on console memory the test can look at: placing a code mod's sections
// (what is refused leaves memory untouched; where fixed-address sections go) and the hook
// regeneration's undo when the edition's patch code fails to compile.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mod_builder.h"
#include "mod_code_fixture.h"
#include "recomp/mods.h"
#include "symbol_file_builder.h"

namespace game {
// Runs two loading steps directly and checks their side effects on emulated memory and on native
// machine code, not just their results. The placement test takes one table row at a time: it
// writes a mod folder and scans it, fills the watched addresses with a pattern, calls
// init_mod_code, then compares memory with the bytes open_code_mod left in binary_. The
// regeneration test records how modcode_f and modcode_g begin, patches one successfully, makes a
// second round fail, and expects the recorded beginnings back. Its patch sections are registered
// through a free function, outside the fixture's context, so it clears them itself.
void modcode_g(uint8_t* rdram, recomp_context* ctx);
}

namespace modcode_test {
namespace {

// Reads machine code through the function pointer, so the function must be readable for 16 bytes
// from its entry. A jump written over the entry changes these bytes, and undoing it makes two
// copies compare equal again.
std::array<uint8_t, 16> leading_bytes(GameFunction f) {
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), reinterpret_cast<const void*>(f), out.size());
    return out;
}

// One row of the placement table. A refused row leaves load_addresses empty and ram_used at 0;
// neither is compared then, because the loop moves on once it has checked memory.
struct PlacementCase {
    const char* what;
    std::vector<kit::SymbolFileBuilder::Section> sections;
    uint32_t binary_size;
    uint32_t load_address;
    CodeModLoadError result;
    std::vector<uint32_t> load_addresses;  // when placed
    // Counted from load_address and including a 0x400 gap after the last section: 0x40 bytes alone
    // give 0x440, and 0x10 bytes of bss more give 0x450.
    uint32_t ram_used;
};

class ModLoadStepsTest : public ModCodeTest {
protected:
    // Opens one code mod "steps" from a folder (the loader reads its files from there).
    std::size_t open_code_mod(const std::vector<kit::SymbolFileBuilder::Section>& sections, uint32_t binary_size) {
        kit::SymbolFileBuilder syms;
        syms.sections = sections;
        kit::Bytes binary(binary_size);
        // Since 11 is odd, the values (5, 16, 27 and so on) do not repeat within 256 bytes, so a
        // section copied from the wrong rom offset cannot match.
        for (uint32_t i = 0; i < binary_size; i++) binary[i] = static_cast<uint8_t>(i * 11 + 5);
        // The rows reuse one folder name, so the previous row's files have to go first.
        std::filesystem::remove_all(dir_ / "mods");
        kit::ModBuilder("steps").file("mod_syms.bin", syms.build()).file("mod_binary.bin", binary).write_folder(dir_ / "mods", "steps");
        // Has to come before the scan, which refuses a mod whose game id is not registered.
        context().register_mod_game_id("morva");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(context().scan_mod_folder(dir_ / "mods").empty());
        testing::internal::GetCapturedStdout();
        binary_ = binary;
        return index_of("steps");
    }
    kit::Bytes binary_;
};

TEST_F(ModLoadStepsTest, SectionsOutsideTheirBytesOrUsableMemoryAreRefusedBeforeAnyWrite) {
    using Section = kit::SymbolFileBuilder::Section;
    const auto section = [](uint32_t flags, uint32_t rom, uint32_t vram, uint32_t size, uint32_t bss,
                            std::vector<kit::SymbolFileBuilder::Reloc> relocs = {}) {
        Section s;
        s.flags = flags;
        s.rom = rom;
        s.vram = vram;
        s.size = size;
        s.bss_size = bss;
        s.relocs = std::move(relocs);
        return s;
    };
    // Last field of the relocations below. They resolve against this mod's own section 0, which is
    // why the word expected further down is section 0's move.
    const uint32_t local0 = 0x80000000u;
    // Usable memory ends at 0xA0000000: 0x81000000 + 0x40 + 0x1EFFFFC0 ends exactly there, with no
    // room for the gap. In 32 bits 0xFFFFFFF0 + 0x40 wraps to 0x30 and the relocation offset
    // 0xFFFFFFFC + 4 wraps to 0, so a plain sum would look in range. A relocation at 0x4C ends at
    // 0x50, the end of 0x40 bytes plus 0x10 of bss. The fixed section at 0x81000100 clears the
    // code before it but lies in its gap, which runs to 0x81000440.
    const PlacementCase cases[] = {
        {"placed", {section(0, 0, 0x80F00000, 0x40, 0)}, 0x40, 0x81000000, CodeModLoadError::Good, {0x81000000}, 0x440},
        {"bytes past the binary's end", {section(0, 0x20, 0x80F00000, 0x40, 0)}, 0x40, 0x81000000,
         CodeModLoadError::FailedToParseSyms, {}, 0},
        {"ends past usable memory", {section(0, 0, 0x80F00000, 0x40, 0x1F000000)}, 0x40, 0x81000000,
         CodeModLoadError::FailedToParseSyms, {}, 0},
        {"ends at usable memory's end, the gap after it does not fit",
         {section(0, 0, 0x80F00000, 0x40, 0x1EFFFFC0)}, 0x40, 0x81000000, CodeModLoadError::FailedToParseSyms, {}, 0},
        {"a load address that would wrap", {section(0, 0, 0x80F00000, 0x40, 0)}, 0x40, 0xFFFFFFF0,
         CodeModLoadError::FailedToParseSyms, {}, 0},
        {"a relocated word past its section", {section(0, 0, 0x80F00000, 0x40, 0, {{0x40, 2, 0, local0}})}, 0x40,
         0x81000000, CodeModLoadError::FailedToParseSyms, {}, 0},
        {"a relocated word before its section", {section(0, 0, 0x80F00000, 0x40, 0, {{0xFFFFFFFC, 2, 0, local0}})}, 0x40,
         0x81000000, CodeModLoadError::FailedToParseSyms, {}, 0},
        {"a relocated word not on a word", {section(0, 0, 0x80F00000, 0x40, 0, {{0x2, 2, 0, local0}})}, 0x40,
         0x81000000, CodeModLoadError::FailedToParseSyms, {}, 0},
        {"the last word of the bss may be relocated", {section(0, 0, 0x80F00000, 0x40, 0x10, {{0x4C, 2, 0, local0}})},
         0x40, 0x81000000, CodeModLoadError::Good, {0x81000000}, 0x450},
        {"a fixed-address section above the placed code goes there, the next after it",
         {section(0, 0, 0x80F00000, 0x40, 0), section(3, 0x40, 0x81100000, 0x20, 0), section(0, 0x60, 0x80F10000, 0x20, 0)},
         0x80, 0x81000000, CodeModLoadError::Good, {0x81000000, 0x81100000, 0x81100420}, 0x100840},
        {"a fixed-address section below the placed code",
         {section(0, 0, 0x80F00000, 0x40, 0), section(3, 0x40, 0x81000100, 0x20, 0)}, 0x80, 0x81000000,
         CodeModLoadError::FailedToParseSyms, {}, 0},
        {"a fixed-address section in the game's memory", {section(3, 0, 0x80100000, 0x20, 0)}, 0x20, 0x81000000,
         CodeModLoadError::FailedToParseSyms, {}, 0},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t mod = open_code_mod(c.sections, c.binary_size);
        ASSERT_NE(mod, SIZE_MAX);
        kit::reset();
        // The nonzero pattern makes both outcomes visible: a refused mod must leave it standing, a
        // placed one must replace it with its bytes or with zeros. The 0x10 bytes of bss start at
        // 0x81000040, inside the filled 0x80.
        for (uint32_t a : {0x80100000u, 0x81000000u, 0x81000100u, 0x81100000u, 0x81100420u})
            for (uint32_t i = 0; i < 0x80; i += 4) kit::w32(a + i, 0xDDDDDDDD);
        // A start value that no row expects, so a successful call that left it unset would show.
        uint32_t used = 0xFFFF;
        const CodeModLoadError e = context().init_mod_code(rdram_, mod, c.load_address, true, used);
        EXPECT_EQ(e, c.result);
        // With a fixed address below the placed code, the first section is fine by itself. The
        // pattern still standing at 0x81000000 shows that the whole set was checked before the
        // first byte was copied.
        if (e != CodeModLoadError::Good) {
            for (uint32_t a : {0x80100000u, 0x81000000u, 0x81000100u, 0x81100000u})
                for (uint32_t i = 0; i < 0x80; i += 4) ASSERT_EQ(kit::r32(a + i), 0xDDDDDDDDu) << std::hex << a + i;
            continue;
        }
        EXPECT_EQ(used, c.ram_used);
        EXPECT_EQ(context().get_opened_mod(mod).section_load_addresses, c.load_addresses);
        for (std::size_t s = 0; s < c.sections.size(); s++) {
            const auto& sec = c.sections[s];
            for (uint32_t i = 0; i < sec.size; i++)
                ASSERT_EQ(kit::r8(c.load_addresses[s] + i), binary_[sec.rom + i]) << s << " " << i;
            // The bss is cleared; a word of it relocated gets its target's move added.
            for (uint32_t i = 0; i < sec.bss_size; i += 4) {
                // Rows carry at most one relocation, so the first is enough. For offset 0x4C the
                // match comes at i = 0xC, and the cleared word becomes 0x81000000 - 0x80F00000 =
                // 0x100000.
                const bool relocated = !sec.relocs.empty() && sec.relocs[0].offset == sec.size + i;
                ASSERT_EQ(kit::r32(c.load_addresses[s] + sec.size + i),
                          relocated ? c.load_addresses[0] - c.sections[0].vram : 0u);
            }
        }
        context().unload_mods();
    }
}

// The undo reaches back past the failing call: modcode_f was already patched by a round that
// succeeded, yet after the failure it must look as it did before both rounds.
TEST_F(ModLoadStepsTest, AFailedPatchCodeCompileWritesEveryBaseJumpBack) {
    // modcode_f is compiled from the image; modcode_g's native code is the edition's patch
    // code, whose bytes branch out of the function: that compile fails.
    kit::Bytes image(0x2000, 0);
    // Stores words big-endian: addiu v0, zero, 9 is 0x24020009 and goes in as 24 02 00 09. The
    // buffer is not grown, so it must already be large enough.
    const auto put = [](kit::Bytes& bytes, std::size_t at, std::vector<uint32_t> words) {
        for (std::size_t i = 0; i < words.size(); i++)
            for (int b = 0; b < 4; b++) bytes[at + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
    };
    put(image, game_rom + 0x40, {kit::mips::addiu(reg::v0, 0, 9), kit::mips::jr(reg::ra), kit::mips::nop()});
    static const CodeFunction patch_functions[] = {{game::modcode_g, 0, 0x20}};
    // The section starts at 0x100 and runs for 0x40 bytes, which is exactly the end of the
    // 0x140-byte patch_code.
    const CodeSection patch_section{0x100, 0x80801000, 0x40, patch_functions, 1, nullptr, 0, 0};
    kit::Bytes patch_code(0x140, 0);
    // The branch distance of 0x80 leads past the 0x20 given for modcode_g in the function table,
    // and that makes the compile fail.
    put(patch_code, 0x100, {kit::mips::b(0x80), kit::mips::nop(), kit::mips::jr(reg::ra), kit::mips::nop()});
    recomp::register_patch_sections_for_test(&patch_section, 1, patch_code);
    // The one registered patch section answers; the index after it does not.
    EXPECT_EQ(recomp::patch_section_function(0, 0), &patch_functions[0]);
    EXPECT_EQ(recomp::patch_section_function(0, 1), nullptr);
    EXPECT_EQ(recomp::patch_section_function(1, 0), nullptr);
    EXPECT_EQ(recomp::patch_section_console_address(0), 0x80801000);
    EXPECT_EQ(recomp::patch_section_console_address(1), -1);
    EXPECT_EQ(recomp::patch_section_rom_address(0), 0x100);
    EXPECT_EQ(recomp::base_patched_functions().at(game::modcode_g), (std::pair<uint16_t, uint32_t>{0, 0}));
    recomp::mods::resize_hook_slots(2);
    // Recorded before the first round; a copy taken between the rounds would already hold
    // modcode_f's jump.
    const auto f_before = leading_bytes(game::modcode_f), g_before = leading_bytes(game::modcode_g);
    const std::vector<recomp::mods::UnprocessedHook> base_only = {{{game_rom, f_ram, false}, 0}};
    const std::vector<recomp::mods::UnprocessedHook> both = {{{game_rom, f_ram, false}, 0}, {{game_rom, g_ram, true}, 1}};

    EXPECT_TRUE(context().regenerate_hooked_functions(base_only, image).empty());
    EXPECT_EQ(context().regeneration_patches(false).size(), 1u);
    EXPECT_NE(leading_bytes(game::modcode_f), f_before);
    EXPECT_EQ(kit::call(game::modcode_f).v0, 9u) << "compiled from the image's body";

    testing::internal::CaptureStderr();
    // modcode_f's hook is in this list too and would compile, so its restoration is due to
    // modcode_g's failure alone.
    const auto errors = context().regenerate_hooked_functions(both, image);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.size(), 1u);
    // The failure arises in the regeneration and is not pinned on a mod, hence the empty id.
    EXPECT_EQ(errors[0].mod_id, "");
    EXPECT_EQ(errors[0].error, 5);
    EXPECT_EQ(errors[0].error_param, "Code mod loading internal error");
    EXPECT_EQ(leading_bytes(game::modcode_f), f_before);
    EXPECT_EQ(leading_bytes(game::modcode_g), g_before);
    EXPECT_TRUE(context().regeneration_patches(false).empty());
    EXPECT_TRUE(context().regeneration_patches(true).empty());
    // Without this, later tests in the same process would still find modcode_g listed as patched.
    recomp::register_patch_sections_for_test(nullptr, 0, {});
}

}  // namespace
}  // namespace modcode_test
