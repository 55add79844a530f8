// Reading mod_syms.bin.
#include <cstdio>
#include <string_view>

#include "mipsrecomp/symbols.h"

namespace MipsRecomp {
namespace {

// The fixed header holds an 8-byte magic, a 4-byte version and ten 32-bit fields: 8 + 4 + 10 * 4 =
// 52. Each of these sizes is the step between neighbouring records in the file, so it must cover
// every field offset its reader uses.
constexpr std::size_t header_size = 52;
constexpr std::size_t section_header_size = 28;
constexpr std::size_t function_record_size = 8;
// Four bytes of offset, one byte of type, three bytes that are not read, then two 32-bit fields at
// 8 and 12.
constexpr std::size_t reloc_record_size = 16;
constexpr std::size_t dependency_size = 12;
constexpr std::size_t dependency_name_size = 12;  // imports and dependency events
constexpr std::size_t replacement_size = 16;
constexpr std::size_t export_size = 12;
constexpr std::size_t callback_size = 8;
constexpr std::size_t event_size = 8;
constexpr std::size_t hook_size = 16;

// Both values have bit 31 set and so also match target_local; the relocation reader has to compare
// against them before it tests that bit.
constexpr uint32_t target_import = 0xFFFFFFFEu;
constexpr uint32_t target_event = 0xFFFFFFFDu;
constexpr uint32_t target_local = 0x80000000u;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The bytes 34 12 00 00 give 0x1234.
uint32_t read_u32_le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A cursor over the file; every read is preceded by a check that the bytes are there.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    // Room for `count` records of `size` bytes from the cursor on (no overflow for any count).
    bool fits(uint64_t count, std::size_t size) const { return count <= left() / size; }
    // Relies on pos_ never passing the end of the data; otherwise the unsigned subtraction would
    // wrap and every later fits() would succeed.
    std::size_t left() const { return data_.size() - pos_; }
    // The offset counts from the cursor, not from the start of the file. No bounds are tested
    // here: the caller must have had fits() succeed for the whole record.
    uint32_t u32(std::size_t field_offset) const { return read_u32_le(data_.data() + pos_ + field_offset); }
    uint8_t u8(std::size_t field_offset) const { return data_[pos_ + field_offset]; }
    // Moves without a check, so it may only step over bytes that an earlier fits() or left() test
    // has covered.
    void skip(std::size_t n) { pos_ += n; }

private:
    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
};

// Room for a table; "Failed to read <table>" when its records run past the end.
bool table_fits(const Reader& r, uint32_t count, std::size_t size, const char* table) {
    if (r.fits(count, size)) return true;
    std::printf("Failed to read %s (count: %zu)\n", table, std::size_t{count});
    return false;
}

// Record counts in the order the tables follow each other in the file. They come straight from the
// input, so each must be compared with the bytes left before it drives a loop or an allocation.
struct Header {
    uint32_t sections, dependencies, imports, dependency_events, replacements, exports, callbacks, events, hooks;
    uint32_t string_data_size;
};

// A view of the names stored behind the header. It does not own the bytes, so the symbol file must
// stay alive while it is used; get() copies the characters out, so the returned names do not
// depend on it.
class StringData {
public:
    StringData(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // The sum is made in 64 bits: a start of 0xFFFFFFFF with a size of 2 would wrap to 1 in 32
    // bits and pass. A size of 0 is accepted up to and including the end of the data.
    bool contains(uint32_t start, uint32_t size) const { return uint64_t{start} + size <= size_; }
    // Only valid for a range that contains() accepted. The length is explicit, so the stored names
    // need no terminating zero.
    std::string get(uint32_t start, uint32_t size) const {
        return std::string(reinterpret_cast<const char*>(data_) + start, size);
    }
    std::size_t size() const { return size_; }

private:
    const uint8_t* data_;
    std::size_t size_;
};

// A name at fields (start, size) of the current record; false with the message when its range
// leaves the string data.
bool read_name(const Reader& r, std::size_t field, const StringData& strings, const char* what, std::size_t index,
               std::string& name) {
    // The eight bytes at `field` must belong to a record already known to fit.
    const uint32_t start = r.u32(field), size = r.u32(field + 4);
    if (!strings.contains(start, size)) {
        std::printf("%s %zu has a name start of %u and size of %u, which extend beyond the string data's total size "
                    "of %zu\n",
                    what, index, start, size, strings.size());
        return false;
    }
    name = strings.get(start, size);
    return true;
}

// Reads each section header followed at once by that section's functions and relocations.
// Functions of all sections go into one list, and word_counts gets one entry for each at the same
// index. On failure the context stays half filled; the outermost caller resets it.
bool read_sections(Reader& r, const Header& h, const SectionVromMap& sections_by_vrom, SymbolContext& context,
                   std::vector<uint32_t>& word_counts) {
    context.sections.resize(h.sections);
    for (std::size_t s = 0; s < h.sections; s++) {
        // The check made before this loop counted section headers alone. The functions and
        // relocations in between use up bytes as well, so every header has to be checked again.
        if (!r.fits(1, section_header_size)) return false;
        Section& section = context.sections[s];
        const uint32_t flags = r.u32(0);
        section.rom_addr = r.u32(4);
        section.ram_addr = r.u32(8);
        section.size = r.u32(12);
        section.bss_size = r.u32(16);
        const uint32_t num_funcs = r.u32(20), num_relocs = r.u32(24);
        r.skip(section_header_size);
        section.name = "mod_section_" + std::to_string(s);
        section.relocatable = true;
        section.fixed_address = (flags & 1) != 0;
        section.globally_loaded = (flags & 2) != 0;
        // Together with the next test this requires the two flags to be equal: low bits 0 and 3
        // pass, while 1 and 2 are refused.
        if (section.fixed_address && !section.globally_loaded) {
            std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            std::printf("A globally loaded section must have a fixed address\n");
            return false;
        }
        if (!r.fits(num_funcs, function_record_size)) {
            std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
            return false;
        }
        // The function table is already known to fit, so the subtraction cannot wrap. With 100
        // bytes left and 5 functions, 100 - 40 leaves 60 bytes, room for 3 relocations.
        if (uint64_t{num_relocs} > (r.left() - std::size_t{num_funcs} * function_record_size) / reloc_record_size) {
            std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
            return false;
        }
        for (std::size_t j = 0; j < num_funcs; j++) {
            const uint32_t offset = r.u32(0), size = r.u32(4);
            r.skip(function_record_size);
            // One offset serves both address spaces. With rom_addr 0x1000, ram_addr 0x80400000 and
            // offset 0x20, the function lies at 0x1020 in the binary and at 0x80400020 in memory.
            // Whether it lies inside the binary is tested later, in parse_mod_symbols.
            const uint32_t rom = section.rom_addr + offset;
            if (rom % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, s);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, s);
                return false;
            }
            Function function;
            function.vram = section.ram_addr + offset;
            function.rom = rom;
            function.section_index = static_cast<uint16_t>(s);
            // Must come before the push_back below: the current size is the index the function is
            // about to get. The map holds a list because several functions may share one address.
            context.functions_by_vram[function.vram].push_back(context.functions.size());
            context.functions.push_back(std::move(function));
            // The instructions themselves are not read here, as this stage has no access to the
            // binary; only their number is kept.
            word_counts.push_back(size / 4);
        }
        section.relocs.reserve(num_relocs);
        for (std::size_t i = 0; i < num_relocs; i++) {
            Reloc reloc;
            // Stored as an address in memory, not as the offset within the section that the file
            // gives.
            reloc.address = section.ram_addr + r.u32(0);
            reloc.type = r.u8(4);
            const uint32_t target_offset = r.u32(8), target = r.u32(12);
            r.skip(reloc_record_size);
            // For these two targets the offset field is not a byte offset but the position of an
            // entry, so it goes to symbol_index and target_section_offset is left alone.
            if (target == target_import || target == target_event) {
                reloc.target_section = target == target_import ? section_import : section_event;
                reloc.symbol_index = target_offset;
                reloc.reference_symbol = true;
            } else if (target & target_local) {
                // The low 16 bits are the section's position in this file: 0x80000003 means
                // section 3. A later section may be named too, since the index is compared with
                // the header's count and not with what has been read so far.
                const uint32_t index = target & 0xFFFF;
                if (index >= h.sections) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", i, s,
                                index, std::size_t{h.sections});
                    return false;
                }
                reloc.target_section = static_cast<uint16_t>(index);
                reloc.target_section_offset = target_offset;
            } else {
                // With bit 31 clear, the target is the vrom of a section outside this file, and
                // the caller's map turns it into a section index. reference_symbol sets such a
                // relocation apart from a local one.
                const auto found = sections_by_vrom.find(target);
                if (found == sections_by_vrom.end()) {
                    std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                                "original section\n",
                                i, s, target);
                    return false;
                }
                reloc.target_section = found->second;
                reloc.target_section_offset = target_offset;
                reloc.reference_symbol = true;
            }
            section.relocs.push_back(reloc);
        }
    }
    return true;
}

bool read_dependencies(Reader& r, const Header& h, const StringData& strings, SymbolContext& context) {
    if (!table_fits(r, h.dependencies, dependency_size, "dependencies")) return false;
    // The cursor stays on the current record throughout the loop body and advances in the loop
    // header, so field offsets are relative to the record.
    for (std::size_t i = 0; i < h.dependencies; i++, r.skip(dependency_size)) {
        std::string name;
        if (!read_name(r, 4, strings, "Dependency", i, name)) return false;
        // Imports and dependency events name dependencies by their position in the file: a
        // repeated name would shift every later one.
        const auto [found, added] = context.dependencies_by_name.emplace(name, context.dependencies.size());
        if (!added) {
            std::printf("Dependency %zu has the same name as dependency %zu (%s)\n", i, found->second, name.c_str());
            return false;
        }
        // The map has its own copy of the name, so the string can be moved now. Moving it before
        // the emplace or the message would leave them an empty name.
        context.dependencies.push_back(Dependency{std::move(name), {}, {}});
    }
    return true;
}

// Imports and dependency events: a name and the dependency it belongs to; `add` enters one.
// Relocations and callbacks reach these entries by their position in the file, so each must
// name a dependency that exists.
template <typename Add>
bool read_dependency_names(Reader& r, uint32_t count, const Header& h, const StringData& strings, const char* table,
                           const char* what, Add add) {
    if (!table_fits(r, count, dependency_name_size, table)) return false;
    for (std::size_t i = 0; i < count; i++, r.skip(dependency_name_size)) {
        std::string name;
        if (!read_name(r, 0, strings, what, i, name)) return false;
        const uint32_t dependency = r.u32(8);
        // Once read_dependencies has succeeded, the header's count equals
        // context.dependencies.size(). That is why the `add` callbacks can index the vector
        // without a check of their own.
        if (dependency >= h.dependencies) {
            std::printf("%s %zu belongs to dependency %u, but only %zu dependencies were specified\n", what, i,
                        dependency, std::size_t{h.dependencies});
            return false;
        }
        add(std::move(name), dependency);
    }
    return true;
}

bool read_imports(Reader& r, const Header& h, const StringData& strings, SymbolContext& context) {
    return read_dependency_names(r, h.imports, h, strings, "imports", "Import", [&](std::string name, uint32_t dependency) {
        // A repeated name keeps its first entry in the dependency's map.
        context.dependencies[dependency].imports.emplace(name, context.imports.size());
        // Added even when the name was already in the map, which keeps the index in this vector
        // equal to the position in the file.
        context.imports.push_back(Import{std::move(name), dependency});
    });
}

bool read_dependency_events(Reader& r, const Header& h, const StringData& strings, SymbolContext& context) {
    return read_dependency_names(r, h.dependency_events, h, strings, "dependency events", "Dependency event",
                                 [&](std::string name, uint32_t dependency) {
                                     // As with imports, a repeated name keeps the first index in
                                     // the map, while the vector still receives every entry. The
                                     // size is taken before the push_back and so is the new
                                     // entry's index.
                                     context.dependencies[dependency].events.emplace(name,
                                                                                     context.dependency_events.size());
                                     context.dependency_events.push_back(DependencyEvent{dependency, std::move(name)});
                                 });
}

// Replacements and hooks have the same four fields.
template <typename Record>
bool read_function_patches(Reader& r, uint32_t count, std::size_t size, const char* what, std::vector<Record>& out) {
    if (!table_fits(r, count, size, what)) return false;
    // Fills the record by position, so Record must declare its four fields in file order. Swapping
    // two fields of the same type in either struct would still compile and mix up the values.
    for (std::size_t i = 0; i < count; i++, r.skip(size)) out.push_back(Record{r.u32(0), r.u32(4), r.u32(8), r.u32(12)});
    return true;
}

// The index in an export counts functions across all sections in file order, so read_sections must
// have run first. Exporting is also what gives a function its name; read_sections leaves it empty.
bool read_exports(Reader& r, const Header& h, const StringData& strings, SymbolContext& context) {
    if (!table_fits(r, h.exports, export_size, "exports")) return false;
    for (std::size_t i = 0; i < h.exports; i++, r.skip(export_size)) {
        const uint32_t function_index = r.u32(0);
        if (function_index >= context.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        function_index, context.functions.size());
            return false;
        }
        std::string name;
        if (!read_name(r, 4, strings, "Export", i, name)) return false;
        Function& function = context.functions[function_index];
        // A name that is already set marks a function as exported, so a second export of the same
        // index is refused instead of renaming it.
        if (!function.name.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", function_index, function.name.c_str(),
                        name.c_str());
            return false;
        }
        function.name = std::move(name);
        context.exported_funcs.push_back(function_index);
    }
    return true;
}

bool read_callbacks(Reader& r, const Header& h, SymbolContext& context) {
    if (!table_fits(r, h.callbacks, callback_size, "callbacks")) return false;
    for (std::size_t i = 0; i < h.callbacks; i++, r.skip(callback_size)) {
        const uint32_t event = r.u32(0), function_index = r.u32(4);
        if (event >= h.dependency_events) {
            std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                        "specified\n",
                        i, event, std::size_t{h.dependency_events});
            return false;
        }
        if (function_index >= context.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", i, function_index,
                        context.functions.size());
            return false;
        }
        // The file stores the event first and the function second; the Callback takes them the
        // other way round.
        context.callbacks.push_back(Callback{function_index, event});
    }
    return true;
}

bool read_events(Reader& r, const Header& h, const StringData& strings, SymbolContext& context) {
    if (!table_fits(r, h.events, event_size, "events")) return false;
    for (std::size_t i = 0; i < h.events; i++, r.skip(event_size)) {
        std::string name;
        if (!read_name(r, 0, strings, "Event", i, name)) return false;
        // Nothing is skipped or merged, so an event's index here is its position in the file.
        context.event_names.push_back(std::move(name));
    }
    return true;
}

}  // namespace

// Reads everything behind the magic and version, which the caller must have checked: the fields
// start at offset 12. Returns false on the first inconsistency and leaves whatever was read in the
// context and word_counts for the caller to discard.
bool parse_mod_symbol_tables(std::span<const uint8_t> data, const SectionVromMap& sections_by_vrom,
                             SymbolContext& context, std::vector<uint32_t>& word_counts) {
    if (data.size() < header_size) return false;
    Reader r(data);
    Header h;
    h.sections = r.u32(12);
    h.dependencies = r.u32(16);
    h.imports = r.u32(20);
    h.dependency_events = r.u32(24);
    h.replacements = r.u32(28);
    h.exports = r.u32(32);
    h.callbacks = r.u32(36);
    h.events = r.u32(40);
    h.hooks = r.u32(44);
    h.string_data_size = r.u32(48);
    // The header is 52 bytes long, so a multiple of 4 here makes the tables behind the strings
    // start on a 4-byte boundary of the file.
    if (h.string_data_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", std::size_t{h.string_data_size});
        return false;
    }
    r.skip(header_size);
    if (h.string_data_size > r.left()) return false;
    // The strings lie between the header and the first table, so names can be resolved while the
    // tables are read in a single pass.
    const StringData strings(data.data() + header_size, h.string_data_size);
    r.skip(h.string_data_size);

    // Nothing is sized from a count before its records are known to fit in what is left: a
    // count near 2^32 in a small file must not reserve gigabytes.
    if (!r.fits(h.sections, section_header_size)) return false;
    // This only saves reallocations. A count that cannot fit is passed over without an error here,
    // and the table's own reader reports it when its turn comes. Passing is no proof either,
    // because the tables in between have yet to use up their bytes.
    const auto reserve = [&](auto& table, uint32_t count, std::size_t size) {
        if (r.fits(count, size)) table.reserve(count);
    };
    reserve(context.dependencies, h.dependencies, dependency_size);
    reserve(context.imports, h.imports, dependency_name_size);
    reserve(context.dependency_events, h.dependency_events, dependency_name_size);
    reserve(context.replacements, h.replacements, replacement_size);
    reserve(context.exported_funcs, h.exports, export_size);
    reserve(context.callbacks, h.callbacks, callback_size);
    reserve(context.event_names, h.events, event_size);
    reserve(context.hooks, h.hooks, hook_size);

    // This is the order of the tables in the file, and also the order the checks need: imports and
    // dependency events index the dependencies, while exports and callbacks index the functions
    // found in the sections.
    if (!read_sections(r, h, sections_by_vrom, context, word_counts)) return false;
    if (!read_dependencies(r, h, strings, context)) return false;
    if (!read_imports(r, h, strings, context)) return false;
    if (!read_dependency_events(r, h, strings, context)) return false;
    if (!read_function_patches(r, h.replacements, replacement_size, "replacements", context.replacements)) return false;
    if (!read_exports(r, h, strings, context)) return false;
    if (!read_callbacks(r, h, context)) return false;
    if (!read_events(r, h, strings, context)) return false;
    if (!read_function_patches(r, h.hooks, hook_size, "hooks", context.hooks)) return false;
    // Bytes left over after the last table mean that counts and contents disagree, so the file is
    // refused.
    return r.left() == 0;
}

// Works in two stages: the tables are read from the symbol file, then each function's instructions
// are copied from the binary. The context is emptied first and again on every later error, so a
// caller sees either a complete result or an empty context.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbol_file, std::span<const uint8_t> mod_binary,
                                  const SectionVromMap& sections_by_vrom, SymbolContext& context) {
    context.reset();
    constexpr std::string_view magic = "N64RSYMS";
    // Twelve bytes cover the magic and the version word, so both can be read before the full
    // header size is checked.
    if (symbol_file.size() < 12 ||
        std::string_view(reinterpret_cast<const char*>(symbol_file.data()), magic.size()) != magic)
        return ModSymbolsError::NotASymbolFile;
    if (read_u32_le(symbol_file.data() + 8) != 1) return ModSymbolsError::UnknownVersion;

    std::vector<uint32_t> word_counts;
    if (!parse_mod_symbol_tables(symbol_file, sections_by_vrom, context, word_counts)) {
        context.reset();
        return ModSymbolsError::CorruptSymbolFile;
    }
    for (std::size_t i = 0; i < context.functions.size(); i++) {
        Function& function = context.functions[i];
        // Calculated in 64 bits: rom 0xFFFFFFFC with 2 words would wrap to 4 in 32 bits and look
        // valid. Testing before the resize also keeps an absurd size in the file from causing a
        // huge allocation.
        if (uint64_t{function.rom} + uint64_t{word_counts[i]} * 4 > mod_binary.size()) {
            context.reset();
            return ModSymbolsError::FunctionOutOfBounds;
        }
        function.words.resize(word_counts[i]);
        // Words are taken as little-endian whatever the host. Big-endian instruction bytes 03 E0
        // 00 08 thus end up as 0x0800E003, and users of `words` have to expect that order.
        for (std::size_t w = 0; w < word_counts[i]; w++)
            function.words[w] = read_u32_le(mod_binary.data() + function.rom + 4 * w);
    }
    return ModSymbolsError::Good;
}

}  // namespace MipsRecomp
