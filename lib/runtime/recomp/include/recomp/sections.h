#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recomp/context.h"

// The executable's table of game code and the map from console address to native function.
struct CodeFunction {
    GameFunction func;
    uint32_t offset;  // from the section's console address
    uint32_t size;    // console code size in the cartridge; 0 = runtime replacement or shared body
};

struct RelocEntry {
    uint32_t offset;
    uint32_t type;
    uint32_t target_section;
    uint32_t target_offset;
};

struct CodeSection {
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
    const CodeFunction* funcs;
    uint64_t num_funcs;
    const RelocEntry* relocs;
    uint64_t num_relocs;
    uint64_t index;
};

namespace recomp {

// Keeps the table (sorted in place by cartridge offset at every rebuild).
void register_code_sections(CodeSection* sections, std::size_t count, std::size_t total_count);
// Empties the map, zeroes the section address table and indexes the registered sections.
void clear_function_map();
// Maps the functions of the sections inside [rom, rom + size) as loaded at `ram`.
void load_code_sections(uint32_t rom, uint32_t ram, uint32_t size);

namespace detail {
// The map's open-addressed slots (key 0 marks an empty slot) and the shift of its hash, read
// by get_function's first probe; the map keeps both current as it grows.
struct FunctionSlot {
    uint32_t key;
    GameFunction func;
};
extern const FunctionSlot* function_slots;
extern uint32_t function_hash_shift;
inline uint32_t function_home(uint32_t address) {
    return static_cast<uint32_t>(static_cast<uint64_t>((address >> 2) * 0x9E3779B1u) >> function_hash_shift);
}
// The lookup past a first probe that did not answer: the later probes of the run, address 0
// (which the map keeps on the side) and the fatal miss.
GameFunction get_function_past_home(uint32_t address);
}  // namespace detail

// Native function at a console address (low 32 bits used). A miss is fatal.
// Virtual calls and callbacks ask this many times a frame: an address found in its home slot
// (most of them) is answered inline.
inline GameFunction get_function(int64_t address) {
    const uint32_t a = static_cast<uint32_t>(address);
    const detail::FunctionSlot& s = detail::function_slots[detail::function_home(a)];
    if (__builtin_expect(s.key == a && s.func != nullptr, 1)) return s.func;
    return detail::get_function_past_home(a);
}
// The native function at an address, or nullptr (never fatal).
GameFunction find_function(uint32_t address);
void add_function(uint32_t address, GameFunction func);
// Takes an address out of the map (tests put doubles in and take them out again).
void remove_function(uint32_t address);

// The table handed to mod code: one console address per section index, 0 when not loaded.
uint32_t* section_addresses();
std::size_t section_address_count();

uint32_t section_console_address(uint16_t position);
std::pair<const RelocEntry*, std::size_t> section_relocations(uint16_t position);
bool find_function_record(uint16_t position, uint32_t offset, CodeFunction* out);
GameFunction find_function_in_section(uint16_t position, uint32_t offset);
GameFunction get_function_by_section_offset(uint32_t section_rom, uint32_t address);
const std::unordered_map<uint32_t, uint16_t>& get_section_lookup();
std::size_t loaded_section_count();
std::pair<uint32_t, uint16_t> loaded_section(std::size_t i);

// Patch-section queries (the edition's own patch code). The program registers no patch
// sections, so each answers none (-1, nullptr, false, empty) unless a test registered some.
int64_t patch_section_console_address(uint16_t position);
// The section's offset into the patch code bytes.
int64_t patch_section_rom_address(uint16_t position);
const CodeFunction* patch_section_function(uint16_t position, std::size_t function_index);
bool patch_section_find_function(uint16_t position, uint32_t offset, CodeFunction* out);
std::pair<const RelocEntry*, std::size_t> patch_section_relocations(uint16_t position);
// Patch section by its offset into the patch code bytes -> its index.
const std::unordered_map<uint32_t, uint16_t>& get_patch_section_lookup();
// The patch code bytes (copied to console address 0x80801000 at boot).
std::pair<const uint8_t*, std::size_t> patch_data();
int32_t base_event_index(const char* name);
std::size_t base_event_count();
const std::unordered_map<GameFunction, std::pair<uint16_t, uint32_t>>& base_patched_functions();
// The program has no patch code; tests mark a function as if one patch section held it, or
// register patch sections (copied; their function records must outlive them) with their bytes.
// Every game function a registered section lists counts as replaced by patch code.
void set_base_patched_function_for_test(GameFunction function, bool patched);
void register_patch_sections_for_test(const CodeSection* sections, std::size_t count, std::vector<uint8_t> data);

// The status-register instructions.
void cop0_status_write(recomp_context* ctx, uint32_t value);
uint64_t cop0_status_read(recomp_context* ctx);

}  // namespace recomp
