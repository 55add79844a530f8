#pragma once
// A code mod's symbol file (mod_syms.bin) and the in-memory model the mod loader and the live
// recompiler work from (SymbolContext).
//
// mod_syms.bin, all numbers little-endian: a 52-byte header ("N64RSYMS", version 1, nine table
// counts, string data size), the string data, then sections (each a 28-byte header, its
// 8-byte function records, its 16-byte relocation records), dependencies, imports, dependency
// events, replacements, exports, callbacks, events and hooks, and nothing after. Names are
// (start, size) ranges of the string data.
//
// The file comes from outside: every count is checked against the bytes left before anything
// is sized from it, every name range and index before it is used, and a function's words are
// allocated only once they are known to lie inside mod_binary.bin.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace MipsRecomp {

// Relocation types, numbered as in the MIPS ELF standard.
enum RelocType : uint8_t {
    R_MIPS_NONE = 0,
    R_MIPS_16 = 1,
    R_MIPS_32 = 2,
    R_MIPS_REL32 = 3,
    R_MIPS_26 = 4,
    R_MIPS_HI16 = 5,
    R_MIPS_LO16 = 6,
};

// Target section numbers of relocations to an import and to an event of the mod.
inline constexpr uint16_t section_import = 0xFFFD;
inline constexpr uint16_t section_event = 0xFFFC;

struct Reloc {
    uint32_t address = 0;                // console address of the relocated place
    uint32_t target_section_offset = 0;  // 0 for imports and events
    uint32_t symbol_index = 0;           // the import or local event index; 0 otherwise
    uint16_t target_section = 0;         // a mod section, a game section, section_import or section_event
    uint8_t type = R_MIPS_NONE;
    bool reference_symbol = false;       // the target lies outside the mod (game section, import, event)
};

struct Section {
    uint32_t rom_addr = 0;  // offset of the section's bytes in the binary
    uint32_t ram_addr = 0;  // the console address it was linked for
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::string name;       // "mod_section_<index>"
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    std::vector<Reloc> relocs;  // in file order
};

struct Function {
    uint32_t vram = 0;  // console address
    uint32_t rom = 0;   // offset in the binary
    // The instruction words, each the binary's four bytes read little-endian: a big-endian
    // instruction arrives byte-swapped, and is swapped back when it is decoded.
    std::vector<uint32_t> words;
    uint16_t section_index = 0;
    std::string name;  // the export name; empty when not exported
};

struct Dependency {
    std::string mod_id;  // another mod's id, "*" (the game and the host) or "." (this mod)
    std::unordered_map<std::string, std::size_t> events;   // name -> dependency event index
    std::unordered_map<std::string, std::size_t> imports;  // name -> import index
};

struct Import {
    std::string name;
    std::size_t dependency_index = 0;
};

struct DependencyEvent {
    std::size_t dependency_index = 0;
    std::string event_name;
};

struct Callback {
    std::size_t function_index = 0;
    std::size_t dependency_event_index = 0;
};

enum ReplacementFlags : uint32_t { replacement_force = 1 };  // replace even a function the game itself replaced
enum HookFlags : uint32_t { hook_at_return = 1 };            // clear: the hook runs at the function's entry

// A replacement or a hook of a game function: as stored in the file.
struct FunctionReplacement {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};
struct FunctionHook {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};

struct SymbolContext {
    std::vector<Section> sections;
    std::vector<Function> functions;  // section 0's functions first, then section 1's, ...
    std::unordered_map<uint32_t, std::vector<std::size_t>> functions_by_vram;
    std::vector<Dependency> dependencies;  // distinct ids in file order
    std::unordered_map<std::string, std::size_t> dependencies_by_name;
    std::vector<Import> imports;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::string> event_names;  // this mod's events; an event's local index is its position
    std::vector<Callback> callbacks;
    std::vector<FunctionReplacement> replacements;
    std::vector<FunctionHook> hooks;
    std::vector<std::size_t> exported_funcs;  // function indices in export-table order
    // The bytes the sections' offsets point into: mod_binary.bin (copied in by the mod loader
    // after parsing), or the cartridge image for recompiled game functions.
    std::vector<uint8_t> binary;
    // Set by the mod loader after parsing.
    bool all_reference_sections_relocatable = false;
    bool skip_validating_reference_symbols = false;

    void reset() { *this = SymbolContext{}; }
};

// Game sections by cartridge offset (vrom) -> section index.
using SectionVromMap = std::unordered_map<uint32_t, uint16_t>;

enum class ModSymbolsError : int {
    Good = 0,
    NotASymbolFile = 1,     // fewer than 12 bytes, or not "N64RSYMS"
    UnknownVersion = 2,     // a version other than 1
    CorruptSymbolFile = 3,  // malformed tables (a line on standard output says why, for most causes)
    FunctionOutOfBounds = 4,  // a function's words reach past the end of mod_binary.bin
};

// Reads mod_syms.bin into `context` and copies each function's words from mod_binary.bin.
// Every failure leaves the context empty.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbol_file, std::span<const uint8_t> mod_binary,
                                  const SectionVromMap& sections_by_vrom, SymbolContext& context);

// The table pass of parse_mod_symbols: the header and every table. Functions are entered with
// no words; `word_counts` receives each function's size in words, for the caller to check
// against the binary before it allocates them. False for a malformed file.
bool parse_mod_symbol_tables(std::span<const uint8_t> symbol_file, const SectionVromMap& sections_by_vrom,
                             SymbolContext& context, std::vector<uint32_t>& word_counts);

}  // namespace MipsRecomp
