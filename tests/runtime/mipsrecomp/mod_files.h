#pragma once
// A valid mod_syms.bin with every table and its mod_binary.bin, shared by the symbol-file
// tests and the fuzz.
#include <vector>

#include "mips_encoder.h"
#include "mipsrecomp/symbols.h"
#include "recomp/context.h"
#include "symbol_file_builder.h"

namespace modfiles {

using kit::SymbolFileBuilder;

inline constexpr uint32_t game_vrom = 0x1000;
inline const MipsRecomp::SectionVromMap game_sections = {{game_vrom, 7}};

// Three sections (the second fixed and globally loaded, the third empty), five functions (two
// at one address), a relocation of each kind, three dependencies, imports, dependency events,
// a replacement, two exports, a callback, two events and a hook.
inline SymbolFileBuilder full_file() {
    SymbolFileBuilder b;
    b.sections = {
        {0, 0x00, 0x80A00000, 0x20, 0x10, {{0, 0x10}, {0x10, 0x10}},
         {{0x04, MipsRecomp::R_MIPS_HI16, 0x10, 0x80000001u},
          {0x08, MipsRecomp::R_MIPS_26, 2, 0xFFFFFFFEu},
          {0x0C, MipsRecomp::R_MIPS_26, 1, 0xFFFFFFFDu},
          {0x14, MipsRecomp::R_MIPS_LO16, 0x1234, game_vrom}}},
        {3, 0x20, 0x80A00100, 0x08, 0, {{0, 8}, {0, 4}, {4, 4}}, {}},
        {0, 0x28, 0x80A00200, 0, 0, {}, {}},
    };
    b.dependencies = {"*", "other_mod", "."};
    b.imports = {{"recomp_printf", 0}, {"other_func", 1}, {"self_func", 2}};
    b.dependency_events = {{"on_init", 1}, {"on_frame", 0}};
    b.replacements = {{1, game_vrom, 0x80001234, 1}};
    b.exports = {{3, "exported_b"}, {0, "exported_a"}};
    b.callbacks = {{1, 2}};
    b.events = {"my_event", "other_event"};
    b.hooks = {{2, game_vrom, 0x80002000, 1}};
    return b;
}

inline std::vector<uint8_t> full_binary() {
    using namespace kit::mips;
    std::vector<uint32_t> words;
    for (int i = 0; i < 10; i++) words.push_back(addiu(reg::sp, reg::sp, static_cast<int16_t>(-8 * i)));
    return kit::mips::big_endian_bytes(words);
}

}  // namespace modfiles
