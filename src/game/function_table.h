#pragma once
#include <cstddef>

#include "recomp/sections.h"

// The game's one code section: every console address with its one name and native function.
// Areas list their addresses in <area>/functions.inc with one row each:
//   GAME_ENTRY(0x800xxxxx, name)        translated game code
//   GAME_REPLACEMENT(0x800xxxxx, name)  a runtime replacement or shared body (size 0)
// A name may appear on several rows where the console code at those addresses is identical.
namespace game {

inline constexpr uint32_t code_rom_offset = 0x1000;
inline constexpr uint32_t code_size = 0xE6220;
inline constexpr uint64_t code_section_index = 3;
inline constexpr std::size_t total_section_count = 9;

// The section record (built once; functions sorted by address, each size the distance to
// the next entry). Register it with recomp::register_code_sections(code_section(), 1, 9).
CodeSection* code_section();

}  // namespace game
