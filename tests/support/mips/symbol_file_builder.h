#pragma once
// mod_syms.bin files for tests: tables given as records, names gathered into the string data
// (padded to a multiple of 4), written little-endian in the file's order. Tests that need a
// malformed file patch the bytes afterwards (put_u32 and the offsets below).
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct SymbolFileBuilder {
    struct Function {
        uint32_t offset = 0;  // from the section start
        uint32_t size = 0;    // bytes
    };
    struct Reloc {
        uint32_t offset = 0;  // from the section start
        uint8_t type = 0;
        uint32_t target_offset = 0;   // or the import / event index
        uint32_t target_section = 0;  // 0x80000000 | own section, 0xFFFFFFFE import, 0xFFFFFFFD event, or a vrom
    };
    struct Section {
        uint32_t flags = 0;
        uint32_t rom = 0;   // offset in mod_binary.bin
        uint32_t vram = 0;  // link address
        uint32_t size = 0;
        uint32_t bss_size = 0;
        std::vector<Function> functions;
        std::vector<Reloc> relocs;
    };
    struct Named {
        std::string name;
        uint32_t dependency = 0;  // imports and dependency events
    };
    struct Patch {
        uint32_t function = 0, section_vrom = 0, vram = 0, flags = 0;  // replacements and hooks
    };
    struct Export {
        uint32_t function = 0;
        std::string name;
    };
    struct Callback {
        uint32_t dependency_event = 0, function = 0;
    };

    std::vector<Section> sections;
    std::vector<std::string> dependencies;
    std::vector<Named> imports;
    std::vector<Named> dependency_events;
    std::vector<Patch> replacements;
    std::vector<Export> exports;
    std::vector<Callback> callbacks;
    std::vector<std::string> events;
    std::vector<Patch> hooks;
    uint32_t version = 1;

    std::vector<uint8_t> build() const;
};

// File offsets of the header fields.
namespace symbol_file {
inline constexpr std::size_t version = 8, section_count = 12, dependency_count = 16, import_count = 20,
                             dependency_event_count = 24, replacement_count = 28, export_count = 32,
                             callback_count = 36, event_count = 40, hook_count = 44, string_data_size = 48,
                             header_size = 52;
}

void put_u32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value);  // little-endian
uint32_t get_u32(const std::vector<uint8_t>& bytes, std::size_t offset);

}  // namespace kit
