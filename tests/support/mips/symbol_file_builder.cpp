/*
 * Serialises a description of a mod's symbols into the binary form that starts with N64RSYMS.
 * build() fills the tables and collects their names side by side, then writes the header, the
 * string data and the tables in that order. The header goes last into being because it needs the
 * final string size. put_u32 and get_u32 edit or read single fields of such bytes.
 */
#include "symbol_file_builder.h"

#include <map>

namespace kit {
namespace {

class Writer {
public:
    void u32(uint32_t v) {
        // Least significant byte first, so 0x11223344 is stored as 44 33 22 11.
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes;
};

// The string data: each distinct name once, in first-use order.
class Strings {
public:
    // Gives the name's start and length within the string data. Adding "foo", "bar", "foo" yields
    // (0, 3), (3, 3) and (0, 3), with no terminators between.
    std::pair<uint32_t, uint32_t> add(const std::string& name) {
        const auto found = at_.find(name);
        if (found != at_.end()) return {found->second, static_cast<uint32_t>(name.size())};
        const uint32_t start = static_cast<uint32_t>(data_.size());
        data_ += name;
        at_.emplace(name, start);
        return {start, static_cast<uint32_t>(name.size())};
    }
    // Zero bytes round the size up to a multiple of 4, so the tables that follow stay
    // word-aligned: 6 bytes become 8.
    std::string padded() const {
        std::string out = data_;
        while (out.size() % 4 != 0) out.push_back('\0');
        return out;
    }

private:
    std::string data_;
    std::map<std::string, uint32_t> at_;
};

}  // namespace

std::vector<uint8_t> SymbolFileBuilder::build() const {
    Strings strings;
    Writer tables;
    const auto name = [&](const std::string& text) {
        const auto [start, size] = strings.add(text);
        tables.u32(start);
        tables.u32(size);
    };
    // Each section's functions and relocations follow its own header directly, and their counts
    // there tell a reader where the next section starts.
    for (const Section& s : sections) {
        for (uint32_t v : {s.flags, s.rom, s.vram, s.size, s.bss_size, static_cast<uint32_t>(s.functions.size()),
                           static_cast<uint32_t>(s.relocs.size())})
            tables.u32(v);
        for (const Function& f : s.functions) tables.u32(f.offset), tables.u32(f.size);
        for (const Reloc& r : s.relocs) {
            tables.u32(r.offset);
            tables.u32(r.type);
            tables.u32(r.target_offset);
            tables.u32(r.target_section);
        }
    }
    for (const std::string& d : dependencies) tables.u32(0), name(d);
    for (const Named& i : imports) name(i.name), tables.u32(i.dependency);
    for (const Named& e : dependency_events) name(e.name), tables.u32(e.dependency);
    for (const Patch& p : replacements) tables.u32(p.function), tables.u32(p.section_vrom), tables.u32(p.vram), tables.u32(p.flags);
    for (const Export& e : exports) tables.u32(e.function), name(e.name);
    for (const Callback& c : callbacks) tables.u32(c.dependency_event), tables.u32(c.function);
    for (const std::string& e : events) name(e);
    for (const Patch& p : hooks) tables.u32(p.function), tables.u32(p.section_vrom), tables.u32(p.vram), tables.u32(p.flags);

    const std::string string_data = strings.padded();
    Writer file;
    for (char c : std::string("N64RSYMS")) file.bytes.push_back(static_cast<uint8_t>(c));
    // With the eight-byte magic, these eleven values make a 52-byte header. The version comes
    // first, and the string size is the padded one.
    for (std::size_t count : {std::size_t{version}, sections.size(), dependencies.size(), imports.size(),
                              dependency_events.size(), replacements.size(), exports.size(), callbacks.size(),
                              events.size(), hooks.size(), string_data.size()})
        file.u32(static_cast<uint32_t>(count));
    file.bytes.insert(file.bytes.end(), string_data.begin(), string_data.end());
    file.bytes.insert(file.bytes.end(), tables.bytes.begin(), tables.bytes.end());
    return file.bytes;
}

void put_u32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
    // at() throws std::out_of_range past the end; bytes before that point are already written.
    for (int i = 0; i < 4; i++) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_u32(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return v;
}

}  // namespace kit
