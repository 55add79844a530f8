/*
 * Maps console addresses to native functions and keeps track of where each code section is loaded.
 * A section table is registered first; clear_function_map then sorts it and resets all the state,
 * and load_code_sections enters the functions of the sections in a ROM range at their load
 * addresses. Lookups by address go through a hash table whose slots are also published for an
 * inline probe elsewhere, while lookups by section position search the sorted table itself. Patch
 * sections have parallel tables and queries. The state is global and unlocked, so changes must not
 * overlap with lookups.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "recomp/errors.h"
#include "recomp/sections.h"

namespace recomp {

namespace detail {
namespace {
// Where the first probe looks before the map is built: one empty slot every address hashes to.
constexpr FunctionSlot no_slots[1] = {};
}  // namespace
const FunctionSlot* function_slots = no_slots;
uint32_t function_hash_shift = 32;
}  // namespace detail

namespace {

// Borrowed from the caller of register_code_sections and sorted in place, so the array must be
// writable and outlive its use here.
CodeSection* g_sections = nullptr;
std::size_t g_section_count = 0;
std::size_t g_total_sections = 0;

// Console address -> native function: open addressing with linear probing, at most a quarter
// full, so a lookup is one multiply, a shift and almost always one probe (get_function makes
// that one inline); no lock and no allocation. Key 0 marks an empty slot; address 0 is kept
// on the side.
class FunctionTable {
public:
    FunctionTable() {
        slots_.resize(std::size_t{1} << bits_);
        publish();
    }

    GameFunction find(uint32_t address) const {
        if (address == 0) return zero_;
        // Ends because the load limit in set always leaves empty slots: a missing address reaches
        // one and yields null.
        for (uint32_t i = index(address);; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.key == address) return s.func;
            if (s.key == 0) return nullptr;
        }
    }

    void set(uint32_t address, GameFunction func) {
        if (address == 0) {
            zero_ = func;
            return;
        }
        // Checked before probing, even if the address turns out to be present. With 16 slots the
        // fourth entry fits (4 * 4 = 16), and the next call grows the table to 32.
        if ((count_ + 1) * 4 > slots_.size()) grow();
        uint32_t i = index(address);
        while (slots_[i].key != 0 && slots_[i].key != address) i = (i + 1) & mask();
        if (slots_[i].key == 0) count_++;
        // Either fills the empty slot or replaces the function already stored for this address.
        slots_[i] = {address, func};
    }

    void erase(uint32_t address) {
        if (address == 0) {
            zero_ = nullptr;
            return;
        }
        uint32_t i = index(address);
        // Stops at the entry, or returns at the first empty slot, which proves the address was
        // never in this run.
        while (slots_[i].key != address) {
            if (slots_[i].key == 0) return;
            i = (i + 1) & mask();
        }
        // Backward-shift deletion: pull later entries of the probe run into the hole when
        // their home slot is not between the hole and where they stand.
        for (uint32_t j = (i + 1) & mask(); slots_[j].key != 0; j = (j + 1) & mask()) {
            const uint32_t home = index(slots_[j].key);
            // An entry stays if its home lies after the hole, going round the end of the table.
            // With 16 slots, hole 14 and an entry in slot 1: home 15 stays, but home 14 must move,
            // since a search for it would stop at the hole.
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        // Only the last hole is emptied; the earlier ones were filled by the entries moved into
        // them.
        slots_[i] = {};
        count_--;
    }

    void clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        count_ = 0;
        zero_ = nullptr;
    }

private:
    using Slot = detail::FunctionSlot;

    // The slots and the hash shift as get_function's inline probe reads them.
    void publish() const {
        // Both values must change together and after every reallocation: a stale pointer would
        // dangle, and a stale shift would give the wrong home slot.
        detail::function_slots = slots_.data();
        detail::function_hash_shift = 32 - bits_;
    }

    // Works as a mask because the slot count is a power of two.
    uint32_t mask() const { return static_cast<uint32_t>(slots_.size() - 1); }
    // Fibonacci hashing of the word index (function addresses are multiples of 4).
    uint32_t index(uint32_t address) const { return ((address >> 2) * 0x9E3779B1u) >> (32 - bits_); }

    void grow() {
        // After the swap, old holds the entries and slots_ the empty table of twice the size.
        std::vector<Slot> old(std::size_t{1} << ++bits_);
        old.swap(slots_);
        publish();
        count_ = 0;
        // Each entry gets a new home, as the shift has changed. set counts them again from zero
        // and cannot grow here: at most a quarter of the old size is at most an eighth of the new
        // one.
        for (const Slot& s : old)
            if (s.key != 0) set(s.key, s.func);
    }

    unsigned bits_ = 4;
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    GameFunction zero_ = nullptr;
};

FunctionTable g_functions;
// Current address of each section, by the section's own index field rather than its position in
// the sorted table.
std::vector<uint32_t> g_section_addresses;
// ROM start address to position in the sorted table.
std::unordered_map<uint32_t, uint16_t> g_section_lookup;
// Load address and sorted position, in the order the sections were loaded.
std::vector<std::pair<uint32_t, uint16_t>> g_loaded_sections;

// The edition's patch sections and their code bytes (only tests register any), and the game
// functions whose native code is patch code.
std::vector<CodeSection> g_patch_sections;
std::vector<uint8_t> g_patch_data;
std::unordered_map<uint32_t, uint16_t> g_patch_section_lookup;
std::unordered_map<GameFunction, std::pair<uint16_t, uint32_t>> g_base_patched_functions;

}  // namespace

// Takes effect at the next clear_function_map, which sorts the table and rebuilds the lookups from
// it.
void register_code_sections(CodeSection* sections, std::size_t count, std::size_t total_count) {
    g_sections = sections;
    g_section_count = count;
    g_total_sections = total_count;
}

void clear_function_map() {
    g_functions.clear();
    // Sized by the total count, which may differ from the number of sections registered; an index
    // beyond it is skipped wherever addresses are stored.
    g_section_addresses.assign(g_total_sections, 0);
    g_section_lookup.clear();
    g_loaded_sections.clear();
    if (g_sections) {
        // load_code_sections stops at the first section that does not fit, which is only right in
        // ROM order; the positions stored below also depend on this order.
        std::sort(g_sections, g_sections + g_section_count,
                  [](const CodeSection& a, const CodeSection& b) { return a.rom_addr < b.rom_addr; });
    }
    for (std::size_t i = 0; i < g_section_count; i++) {
        if (g_sections[i].index < g_section_addresses.size())
            g_section_addresses[g_sections[i].index] = g_sections[i].ram_addr;
        g_section_lookup[g_sections[i].rom_addr] = static_cast<uint16_t>(i);
    }
    // No patch sections are registered in this system.
}

// Loads the sections that lie wholly within the ROM range [rom, rom + size) as if the range had
// been copied to ram.
void load_code_sections(uint32_t rom, uint32_t ram, uint32_t size) {
    std::size_t first = 0;
    while (first < g_section_count && g_sections[first].rom_addr < rom) first++;
    std::size_t end = 0;
    // Finds the first section that ends past the range. For rom 0x1000 and size 0x100000 the limit
    // is 0x101000, so a section at 0x100F00 of size 0x200 ends at 0x101100 and stops the search.
    // The 64-bit sums keep a high address from wrapping.
    while (end < g_section_count &&
           !(static_cast<uint64_t>(g_sections[end].rom_addr) + g_sections[end].size >
             static_cast<uint64_t>(rom) + size))
        end++;
    for (std::size_t i = first; i < end; i++) {
        const CodeSection& s = g_sections[i];
        // The difference may wrap, and the addition wraps it back: rom 0x1000, ram 0x80000400 and
        // a section at 0x3000 give 0x80002400.
        const uint32_t load_address = s.rom_addr + (ram - rom);
        // Adds or replaces only: functions loaded earlier at other addresses stay until they are
        // removed or the map is cleared.
        for (uint64_t f = 0; f < s.num_funcs; f++) g_functions.set(load_address + s.funcs[f].offset, s.funcs[f].func);
        g_loaded_sections.emplace_back(load_address, static_cast<uint16_t>(i));
        if (s.index < g_section_addresses.size()) g_section_addresses[s.index] = load_address;
    }
}

GameFunction find_function(uint32_t address) { return g_functions.find(address); }

// Repeats the whole search from the home slot. It ends the process instead of returning null, so
// the caller can call the result unchecked; find_function is the one to use when a miss is
// acceptable.
GameFunction detail::get_function_past_home(uint32_t a) {
    const GameFunction f = g_functions.find(a);
    if (__builtin_expect(f == nullptr, 0)) {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", a);
        std::fflush(stderr);
        end_process(1);
    }
    return f;
}

void add_function(uint32_t address, GameFunction func) { g_functions.set(address, func); }
void remove_function(uint32_t address) { g_functions.erase(address); }

uint32_t* section_addresses() { return g_section_addresses.data(); }
std::size_t section_address_count() { return g_section_addresses.size(); }

uint32_t section_console_address(uint16_t position) {
    if (position >= g_section_count) {
        std::fprintf(stderr, "Section position %u out of range\n", position);
        end_process(1);
    }
    // The address from the section table, not the one the section was last loaded at; that is in
    // section_addresses.
    return g_sections[position].ram_addr;
}

std::pair<const RelocEntry*, std::size_t> section_relocations(uint16_t position) {
    if (position >= g_section_count) return {nullptr, 0};
    return {g_sections[position].relocs, g_sections[position].num_relocs};
}

// Matches only the exact start of a function, not an offset inside one. out may be null when only
// the existence matters.
bool find_function_record(uint16_t position, uint32_t offset, CodeFunction* out) {
    if (position >= g_section_count) return false;
    const CodeSection& s = g_sections[position];
    if (offset >= s.size) return false;
    for (uint64_t f = 0; f < s.num_funcs; f++) {
        if (s.funcs[f].offset == offset) {
            if (out) *out = s.funcs[f];
            return true;
        }
    }
    return false;
}

GameFunction find_function_in_section(uint16_t position, uint32_t offset) {
    CodeFunction record{};
    if (find_function_record(position, offset, &record)) return record.func;
    // Manually placed functions (top byte 0x8F under position 0xFFFE) are never registered here.
    return nullptr;
}

GameFunction get_function_by_section_offset(uint32_t section_rom, uint32_t address) {
    auto it = g_section_lookup.find(section_rom);
    if (it == g_section_lookup.end()) return nullptr;
    // The address is taken relative to the table's address, not the load address. One below the
    // section wraps to a huge offset, which the size check rejects: 0x80000FF0 - 0x80001000 gives
    // 0xFFFFFFF0.
    return find_function_in_section(it->second, address - g_sections[it->second].ram_addr);
}

const std::unordered_map<uint32_t, uint16_t>& get_section_lookup() { return g_section_lookup; }
std::size_t loaded_section_count() { return g_loaded_sections.size(); }
std::pair<uint32_t, uint16_t> loaded_section(std::size_t i) { return g_loaded_sections.at(i); }

// The edition's patch code: none in this program, so every query answers none unless a test
// registered patch sections.
int64_t patch_section_console_address(uint16_t position) {
    // Widened to 64 bits so that -1 cannot be confused with any 32-bit address.
    return position < g_patch_sections.size() ? int64_t{g_patch_sections[position].ram_addr} : -1;
}
int64_t patch_section_rom_address(uint16_t position) {
    return position < g_patch_sections.size() ? int64_t{g_patch_sections[position].rom_addr} : -1;
}
const CodeFunction* patch_section_function(uint16_t position, std::size_t function_index) {
    if (position >= g_patch_sections.size() || function_index >= g_patch_sections[position].num_funcs) return nullptr;
    return &g_patch_sections[position].funcs[function_index];
}
bool patch_section_find_function(uint16_t position, uint32_t offset, CodeFunction* out) {
    if (position >= g_patch_sections.size()) return false;
    const CodeSection& s = g_patch_sections[position];
    if (offset >= s.size) return false;
    for (uint64_t f = 0; f < s.num_funcs; f++) {
        if (s.funcs[f].offset == offset) {
            if (out) *out = s.funcs[f];
            return true;
        }
    }
    return false;
}
std::pair<const RelocEntry*, std::size_t> patch_section_relocations(uint16_t position) {
    if (position >= g_patch_sections.size()) return {nullptr, 0};
    return {g_patch_sections[position].relocs, g_patch_sections[position].num_relocs};
}
const std::unordered_map<uint32_t, uint16_t>& get_patch_section_lookup() { return g_patch_section_lookup; }
std::pair<const uint8_t*, std::size_t> patch_data() { return {g_patch_data.data(), g_patch_data.size()}; }
int32_t base_event_index(const char*) { return -1; }
std::size_t base_event_count() { return 0; }
const std::unordered_map<GameFunction, std::pair<uint16_t, uint32_t>>& base_patched_functions() {
    return g_base_patched_functions;
}
void set_base_patched_function_for_test(GameFunction function, bool patched) {
    if (patched)
        g_base_patched_functions[function] = {0, 0};
    else
        g_base_patched_functions.erase(function);
}
void register_patch_sections_for_test(const CodeSection* sections, std::size_t count, std::vector<uint8_t> data) {
    g_patch_sections.assign(sections, sections + count);
    g_patch_data = std::move(data);
    g_patch_section_lookup.clear();
    g_base_patched_functions.clear();
    for (std::size_t i = 0; i < count; i++) {
        g_patch_section_lookup[sections[i].rom_addr] = static_cast<uint16_t>(i);
        // Records the section position and function index, the same pair patch_section_function
        // takes.
        for (uint64_t f = 0; f < sections[i].num_funcs; f++)
            g_base_patched_functions[sections[i].funcs[f].func] = {static_cast<uint16_t>(i), static_cast<uint32_t>(f)};
    }
}

// Only the FR bit, 0x04000000, may change; a change to any other bit ends the process before the
// new status is stored.
void cop0_status_write(recomp_context* ctx, uint32_t value) {
    uint32_t changed = value ^ ctx->status;
    if (changed & 0x04000000u) {
        const bool fr = (value & 0x04000000u) != 0;
        // With FR set, odd floats have registers of their own; with it clear, they are the high
        // halves of the even ones. Generated code reaches them through this pointer, so it must
        // follow the bit.
        ctx->odd_float = fr ? &ctx->fpr[1].u32.lo : &ctx->fpr[0].u32.hi;
        ctx->float_mode = fr ? 1 : 0;
        changed &= ~0x04000000u;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        std::fflush(stdout);
        end_process(1);
    }
    ctx->status = value;
}

uint64_t cop0_status_read(recomp_context* ctx) {
    // Sign-extends the 32-bit register to 64 bits: 0x84000000 reads as 0xFFFFFFFF84000000.
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ctx->status)));
}

}  // namespace recomp
