// mod_syms.bin: a full file read into the model, and each malformed form with its result and
// message.
#include <gtest/gtest.h>

#include <functional>

#include "mod_files.h"

namespace {

using MipsRecomp::ModSymbolsError;
using MipsRecomp::SymbolContext;
using kit::SymbolFileBuilder;
namespace sf = kit::symbol_file;

using modfiles::full_binary;
using modfiles::full_file;
using modfiles::game_sections;
using modfiles::game_vrom;

// Runs one parse against the shared game section map with stdout captured, so that a test can
// compare the parser's printed message as well as its result. The text is handed over only when
// out is given; callers that pass nothing drop it.
ModSymbolsError parse(const std::vector<uint8_t>& syms, const std::vector<uint8_t>& binary, SymbolContext& context,
                      std::string* out = nullptr) {
    // The capture opens and closes around the parse alone, because gtest allows one stdout capture
    // at a time and the assertions in the callers must still reach the console.
    testing::internal::CaptureStdout();
    const ModSymbolsError result = MipsRecomp::parse_mod_symbols(syms, binary, game_sections, context);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return result;
}

// Checks the model table by table against the contents of full_file(). The tables refer to each
// other by position, so the expected indices below hold only while the order of entries in
// full_file() stays as it is.
TEST(ModSymbolsTest, AFullFileFillsTheModel) {
    SymbolContext c;
    std::string printed;
    // The parse runs before the message is streamed, so a failure here shows what the parser
    // printed. ASSERT stops the test, since the indexing below needs a filled context.
    ASSERT_EQ(parse(full_file().build(), full_binary(), c, &printed), ModSymbolsError::Good) << printed;
    EXPECT_EQ(printed, "");

    ASSERT_EQ(c.sections.size(), 3u);
    // Section names are made from the section's index.
    EXPECT_EQ(c.sections[0].name, "mod_section_0");
    EXPECT_EQ(c.sections[1].name, "mod_section_1");
    EXPECT_EQ(c.sections[2].name, "mod_section_2");
    EXPECT_EQ(c.sections[0].ram_addr, 0x80A00000u);
    EXPECT_EQ(c.sections[0].size, 0x20u);
    EXPECT_EQ(c.sections[0].bss_size, 0x10u);
    // Section 1 starts in the binary at 0x20, right after the 0x20 bytes of section 0.
    EXPECT_EQ(c.sections[1].rom_addr, 0x20u);
    for (const MipsRecomp::Section& s : c.sections) EXPECT_TRUE(s.relocatable);
    EXPECT_FALSE(c.sections[0].fixed_address || c.sections[0].globally_loaded);
    EXPECT_TRUE(c.sections[1].fixed_address && c.sections[1].globally_loaded);

    const std::vector<MipsRecomp::Reloc>& r = c.sections[0].relocs;
    ASSERT_EQ(r.size(), 4u);
    // Own section: its index and offset, not a reference.
    EXPECT_EQ(r[0].address, 0x80A00004u);
    EXPECT_EQ(r[0].type, MipsRecomp::R_MIPS_HI16);
    EXPECT_EQ(r[0].target_section, 1);
    EXPECT_EQ(r[0].target_section_offset, 0x10u);
    EXPECT_EQ(r[0].symbol_index, 0u);
    EXPECT_FALSE(r[0].reference_symbol);
    // An import and an event: the index becomes the symbol index, the offset 0.
    EXPECT_EQ(r[1].target_section, MipsRecomp::section_import);
    // An index into the file's import table: 2 is self_func, checked below as c.imports[2].
    EXPECT_EQ(r[1].symbol_index, 2u);
    EXPECT_EQ(r[1].target_section_offset, 0u);
    EXPECT_TRUE(r[1].reference_symbol);
    EXPECT_EQ(r[2].target_section, MipsRecomp::section_event);
    EXPECT_EQ(r[2].symbol_index, 1u);
    EXPECT_TRUE(r[2].reference_symbol);
    // A game section by its cartridge offset: the game's section index.
    EXPECT_EQ(r[3].address, 0x80A00014u);
    EXPECT_EQ(r[3].target_section, 7);
    EXPECT_EQ(r[3].target_section_offset, 0x1234u);
    EXPECT_TRUE(r[3].reference_symbol);

    // Functions of all sections share one numbering in file order: 0 and 1 belong to section 0,
    // and 2 to 4 to section 1. Exports, callbacks and replacements use these numbers.
    ASSERT_EQ(c.functions.size(), 5u);
    EXPECT_EQ(c.functions[1].vram, 0x80A00010u);
    EXPECT_EQ(c.functions[1].rom, 0x10u);
    EXPECT_EQ(c.functions[1].section_index, 0);
    // Address and binary offset both come from the section's start plus the function's offset.
    // Section 1 begins at 0x80A00100 and 0x20, so an offset of 4 gives 0x80A00104 and 0x24.
    EXPECT_EQ(c.functions[4].vram, 0x80A00104u);
    EXPECT_EQ(c.functions[4].rom, 0x24u);
    EXPECT_EQ(c.functions[4].section_index, 1);
    // Words are the binary's bytes read little-endian: addiu $sp, $sp, -8 (27BDFFF8) arrives
    // byte-swapped.
    ASSERT_EQ(c.functions[0].words.size(), 4u);
    EXPECT_EQ(c.functions[0].words[1], 0xF8FFBD27u);
    // The word count is the function's size divided by 4, so this function takes 8 bytes, from
    // 0x20 to 0x28 in the binary.
    EXPECT_EQ(c.functions[2].words.size(), 2u);
    EXPECT_EQ(c.functions[3].words.size(), 1u);
    // Two functions may start at the same address, so the map holds a list for each address, in
    // order of function index.
    EXPECT_EQ(c.functions_by_vram.at(0x80A00100), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(c.functions_by_vram.at(0x80A00000), (std::vector<std::size_t>{0}));
    EXPECT_EQ(c.functions[3].name, "exported_b");
    EXPECT_EQ(c.functions[0].name, "exported_a");
    // Names come from the export table alone, so a function without an export keeps an empty name.
    EXPECT_EQ(c.functions[1].name, "");
    // Kept in the order of the file's exports, not sorted by function: export 0 is function 3 and
    // export 1 is function 0.
    EXPECT_EQ(c.exported_funcs, (std::vector<std::size_t>{3, 0}));

    ASSERT_EQ(c.dependencies.size(), 3u);
    EXPECT_EQ(c.dependencies[1].mod_id, "other_mod");
    EXPECT_EQ(c.dependencies_by_name.at("."), 2u);
    // The per-dependency maps lead from a name to a position in the file-wide lists: 1 is an index
    // into c.imports here, and the event maps below index c.dependency_events in the same way.
    EXPECT_EQ(c.dependencies[1].imports.at("other_func"), 1u);
    EXPECT_EQ(c.dependencies[0].events.at("on_frame"), 1u);
    EXPECT_EQ(c.dependencies[1].events.at("on_init"), 0u);
    ASSERT_EQ(c.imports.size(), 3u);
    EXPECT_EQ(c.imports[2].name, "self_func");
    EXPECT_EQ(c.imports[2].dependency_index, 2u);
    ASSERT_EQ(c.dependency_events.size(), 2u);
    EXPECT_EQ(c.dependency_events[1].event_name, "on_frame");
    EXPECT_EQ(c.dependency_events[1].dependency_index, 0u);
    EXPECT_EQ(c.event_names, (std::vector<std::string>{"my_event", "other_event"}));
    ASSERT_EQ(c.callbacks.size(), 1u);
    // Dependency event 1 is on_frame of dependency 0, and function 2 is the first function of
    // section 1.
    EXPECT_EQ(c.callbacks[0].dependency_event_index, 1u);
    EXPECT_EQ(c.callbacks[0].function_index, 2u);
    ASSERT_EQ(c.replacements.size(), 1u);
    EXPECT_EQ(c.replacements[0].func_index, 1u);
    // Replacements keep the cartridge offset of the game section as it stands, whereas the
    // relocation above had its offset turned into the section index 7.
    EXPECT_EQ(c.replacements[0].original_section_vrom, game_vrom);
    EXPECT_EQ(c.replacements[0].original_vram, 0x80001234u);
    EXPECT_EQ(c.replacements[0].flags, MipsRecomp::replacement_force);
    ASSERT_EQ(c.hooks.size(), 1u);
    EXPECT_EQ(c.hooks[0].original_vram, 0x80002000u);
    EXPECT_EQ(c.hooks[0].flags, MipsRecomp::hook_at_return);
    EXPECT_TRUE(c.binary.empty()) << "the loader copies the binary in";
}

// One row of the table below. change edits the builder and suits values the builder can express;
// patch edits the finished bytes and suits damage to the header, the counts or the file's length.
struct BadFileCase {
    const char* what;
    std::function<void(SymbolFileBuilder&)> change;      // before building
    std::function<void(std::vector<uint8_t>&)> patch;    // after building
    ModSymbolsError result;
    const char* message;  // what the reader prints
};

// Most rows share the result CorruptSymbolFile, so the exact message is what shows that the
// intended check fired. Rows with an empty message expect the parser to print nothing.
TEST(ModSymbolsTest, EachMalformedFileGivesItsResultAndMessage) {
    const auto nothing = [](SymbolFileBuilder&) {};
    const auto as_is = [](std::vector<uint8_t>&) {};
    // Swaps the full file for one with no entries, so that the row's patch acts on little more
    // than a header.
    const auto empty = [](SymbolFileBuilder& b) { b = SymbolFileBuilder{}; };
    // One section of 8 bytes with a single function and no relocations. Raising a count in its
    // section record then asks for more records than the bytes that follow can hold.
    const auto one_function = [](SymbolFileBuilder& b) {
        b = SymbolFileBuilder{};
        b.sections = {{0, 0, 0x80A00000, 8, 0, {{0, 8}}, {}}};
    };
    // Two rows guard against sums that wrap at 32 bits. An event name starting at 0xFFFFFFFF with
    // size 11 would end at 10, inside the 100 bytes of string data. A function at 0x20 with size
    // 0xFFFFFFFC would end at 0x1C, inside the binary. Both must be refused, so the range checks
    // have to hold without wrapping.
    const BadFileCase cases[] = {
        {"11 bytes", nothing, [](auto& f) { f.resize(11); }, ModSymbolsError::NotASymbolFile, ""},
        {"another magic", nothing, [](auto& f) { f[7] = 'Z'; }, ModSymbolsError::NotASymbolFile, ""},
        {"version 2", nothing, [](auto& f) { kit::put_u32(f, sf::version, 2); }, ModSymbolsError::UnknownVersion, ""},
        {"the empty file and a byte more", empty, [](auto& f) { f.push_back(0); }, ModSymbolsError::CorruptSymbolFile,
         ""},
        {"header cut short", empty, [](auto& f) { f.resize(51); }, ModSymbolsError::CorruptSymbolFile, ""},
        {"string data size 6", empty,
         [](auto& f) {
             kit::put_u32(f, sf::string_data_size, 6);
             // Eight more bytes give the string data room, so the size of 6 is refused for not
             // being a multiple of 4 and not for running past the end.
             f.resize(f.size() + 8);
         },
         ModSymbolsError::CorruptSymbolFile, "String data size of 6 is not a multiple of 4\n"},
        {"string data past the end", empty, [](auto& f) { kit::put_u32(f, sf::string_data_size, 4); },
         ModSymbolsError::CorruptSymbolFile, ""},
        {"function size 6",
         [](SymbolFileBuilder& b) {
             b = SymbolFileBuilder{};
             // Six bytes fit in both the section and the binary, which leaves the multiple-of-4
             // rule as the one broken.
             b.sections = {{0, 0, 0x80A00000, 8, 0, {{0, 6}}, {}}};
         },
         as_is, ModSymbolsError::CorruptSymbolFile, "Function 0 in section 0 size is not a multiple of 4\n"},
        {"function file offset 2",
         [](SymbolFileBuilder& b) { b.sections[1].functions[2].offset = 2; }, as_is,
         ModSymbolsError::CorruptSymbolFile, "Function 2 in section 1 file offset is not a multiple of 4\n"},
        {"local section 1 of 1",
         [](SymbolFileBuilder& b) {
             b = SymbolFileBuilder{};
             // The high bit marks one of the mod's own sections and the low bits its index. Index
             // 1 is the first one out of range when section 0 is the only section.
             b.sections = {{0, 0, 0x80A00000, 8, 0, {{0, 8}}, {{0, MipsRecomp::R_MIPS_32, 0, 0x80000001u}}}};
         },
         as_is, ModSymbolsError::CorruptSymbolFile,
         "Reloc 0 in section 0 references local section 1, but only 1 exist\n"},
        {"game section not in the map", [](SymbolFileBuilder& b) { b.sections[0].relocs[3].target_section = 0x2000; },
         as_is, ModSymbolsError::CorruptSymbolFile,
         "Reloc 3 in section 0 has a target section vrom (00002000) that doesn't match any original section\n"},
        {"fixed, not globally loaded", [](SymbolFileBuilder& b) { b.sections[1].flags = 1; }, as_is,
         ModSymbolsError::CorruptSymbolFile,
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {"globally loaded, not fixed", [](SymbolFileBuilder& b) { b.sections[1].flags = 2; }, as_is,
         ModSymbolsError::CorruptSymbolFile, "A globally loaded section must have a fixed address\n"},
        {"more functions than bytes", one_function,
         [](auto& f) { kit::put_u32(f, sf::header_size + 20, 5); }, ModSymbolsError::CorruptSymbolFile,
         "Failed to read funcs (count: 5)\n"},
        {"more relocations than bytes", one_function,
         [](auto& f) { kit::put_u32(f, sf::header_size + 24, 1); }, ModSymbolsError::CorruptSymbolFile,
         "Failed to read relocs (count: 1)\n"},
        {"exported twice",
         [](SymbolFileBuilder& b) {
             b = SymbolFileBuilder{};
             b.sections = {{0, 0, 0x80A00000, 8, 0, {{0, 8}}, {}}};
             // A function holds a single name, so a second export of function 0 has no place to go
             // and is an error, even though the names differ.
             b.exports = {{0, "a"}, {0, "b"}};
         },
         as_is, ModSymbolsError::CorruptSymbolFile, "Function 0 is exported twice (a and b)\n"},
        {"export of function 5 of 5", [](SymbolFileBuilder& b) { b.exports[1].function = 5; }, as_is,
         ModSymbolsError::CorruptSymbolFile,
         "Export 1 has a function index of 5, but the symbol file only has 5 functions\n"},
        {"import of dependency 3 of 3", [](SymbolFileBuilder& b) { b.imports[1].dependency = 3; }, as_is,
         ModSymbolsError::CorruptSymbolFile,
         "Import 1 belongs to dependency 3, but only 3 dependencies were specified\n"},
        {"callback of dependency event 2 of 2", [](SymbolFileBuilder& b) { b.callbacks[0].dependency_event = 2; },
         as_is, ModSymbolsError::CorruptSymbolFile,
         "Callback 0 is connected to dependency event 2, but only 2 dependency events were specified\n"},
        {"callback of function 9", [](SymbolFileBuilder& b) { b.callbacks[0].function = 9; }, as_is,
         ModSymbolsError::CorruptSymbolFile, "Callback 0 uses function 9, but only 5 functions were specified\n"},
        {"an import name past the string data", nothing,
         [](auto& f) {
             // The first import's name size, in the record after the sections and dependencies.
             const std::size_t imports = f.size() - (3 * 12 + 2 * 12 + 16 + 2 * 12 + 8 + 2 * 8 + 16);
             // The sum above is the length of the tables from the imports to the end of the file,
             // 140 bytes, so it must follow any change to the entries of full_file(). The name's
             // start is the record's first field and its size the second, at +4. Start 11 plus
             // 1000 passes the 100 bytes of string data.
             kit::put_u32(f, imports + 4, 1000);
         },
         ModSymbolsError::CorruptSymbolFile,
         "Import 0 has a name start of 11 and size of 1000, which extend beyond the string data's total size of 100\n"},
        {"an event name starting past the string data", nothing,
         [](auto& f) { kit::put_u32(f, f.size() - 16 - 8, 0xFFFFFFFF); }, ModSymbolsError::CorruptSymbolFile,
         "Event 1 has a name start of 4294967295 and size of 11, which extend beyond the string data's total size of "
         "100\n"},
        {"hooks cut short", nothing, [](auto& f) { f.resize(f.size() - 4); }, ModSymbolsError::CorruptSymbolFile,
         "Failed to read hooks (count: 1)\n"},
        {"a byte after the hooks", nothing, [](auto& f) { f.push_back(0); }, ModSymbolsError::CorruptSymbolFile, ""},
        // Positions in the file's tables must stay the positions of the model's entries.
        {"a repeated dependency name", [](SymbolFileBuilder& b) { b.dependencies[2] = "*"; }, as_is,
         ModSymbolsError::CorruptSymbolFile, "Dependency 2 has the same name as dependency 0 (*)\n"},
        {"a dependency event of dependency 3 of 3", [](SymbolFileBuilder& b) { b.dependency_events[0].dependency = 3; },
         as_is, ModSymbolsError::CorruptSymbolFile,
         "Dependency event 0 belongs to dependency 3, but only 3 dependencies were specified\n"},
        {"a function past mod_binary.bin", [](SymbolFileBuilder& b) { b.sections[1].functions[0].size = 0x10; }, as_is,
         ModSymbolsError::FunctionOutOfBounds, ""},
        {"a function past 4 GiB", [](SymbolFileBuilder& b) { b.sections[1].functions[0].size = 0xFFFFFFFC; }, as_is,
         ModSymbolsError::FunctionOutOfBounds, ""},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh full file, so no damage carries over to the next row.
        SymbolFileBuilder b = full_file();
        c.change(b);
        std::vector<uint8_t> file = b.build();
        c.patch(file);
        SymbolContext context;
        // Filled beforehand so that the emptiness check below proves the parser clears the
        // context, and not merely that it added nothing.
        context.event_names = {"left over"};
        std::string printed;
        EXPECT_EQ(parse(file, full_binary(), context, &printed), c.result);
        EXPECT_EQ(printed, c.message);
        // A failure leaves nothing behind.
        EXPECT_TRUE(context.sections.empty() && context.functions.empty() && context.event_names.empty() &&
                    context.dependencies.empty() && context.functions_by_vram.empty());
    }
}

TEST(ModSymbolsTest, TheEmptyFileIsValid) {
    const std::vector<uint8_t> file = SymbolFileBuilder{}.build();
    // The header alone: thirteen 32-bit words, the last of them the string data size. The row
    // above that cuts the file to 51 bytes is one byte short of this.
    ASSERT_EQ(file.size(), 52u);
    SymbolContext context;
    EXPECT_EQ(parse(file, {}, context), ModSymbolsError::Good);
    EXPECT_TRUE(context.sections.empty());
}

TEST(ModSymbolsTest, RepeatedNamesWithinADependencyKeepTheirFileTablePositions) {
    // Two dependency events and two imports of one name: the name maps keep the first, the
    // lists keep every entry so that callbacks and relocations still index the file's tables.
    SymbolFileBuilder b = full_file();
    // Both entries have the same name and dependency, at positions 0 and 1. The callback in
    // full_file() refers to dependency event 1, so dropping the second entry would leave it
    // pointing past the list.
    b.dependency_events = {{"on_init", 1}, {"on_init", 1}};
    // Becomes import 3, while the first other_func stays at 1, the position the name map must
    // still give.
    b.imports.push_back({"other_func", 1});
    SymbolContext c;
    ASSERT_EQ(parse(b.build(), full_binary(), c), ModSymbolsError::Good);
    EXPECT_EQ(c.dependency_events.size(), 2u);
    EXPECT_EQ(c.dependencies[1].events.at("on_init"), 0u);
    EXPECT_EQ(c.imports.size(), 4u);
    EXPECT_EQ(c.dependencies[1].imports.at("other_func"), 1u);
}

}  // namespace
