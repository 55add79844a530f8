#pragma once
// Fixture for the world's game code: console memory with the game's function table, a game
// heap, a generated cartridge served by the RomRead double, and flag table images laid out as
// the cartridge holds them (offsets from the table's start, big-endian).
#include <vector>

#include "../assets/cartridge.h"
#include "flags/flags.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "loader/loader.h"
#include "recorder.h"
#include "world/world.h"

namespace worldtest {

using carttest::Bytes;
namespace fl = game::flags;
namespace wd = game::world;

inline constexpr uint32_t kHeap = 0x80400000, kHeapSize = 0x200000;

// A derived flag: kind (0..2), operator, constant and its operand ids.
struct Derived {
    uint8_t kind, op;
    uint16_t constant;
    std::vector<uint16_t> operands;
};

// A flag table image: `stored` stored flags (kind 3), then the derived ones.
inline Bytes flag_image(uint32_t stored, const std::vector<Derived>& derived) {
    const uint32_t total = stored + static_cast<uint32_t>(derived.size());
    constexpr uint32_t kEntries = 0x10;
    const uint32_t operands = kEntries + 8 * total;
    Bytes b(operands);
    carttest::put16(b, fl::total_off, static_cast<uint16_t>(total));
    carttest::put16(b, fl::plain_off, static_cast<uint16_t>(stored));
    carttest::put32(b, fl::nodes_off, kEntries);
    carttest::put32(b, fl::inputs_off, operands);
    for (uint32_t i = 0; i < stored; i++) b[kEntries + 8 * i + fl::node_kind] = fl::kind_plain;
    uint32_t next = 0;
    for (std::size_t k = 0; k < derived.size(); k++) {
        const Derived& d = derived[k];
        const uint32_t at = kEntries + 8 * (stored + static_cast<uint32_t>(k));
        carttest::put16(b, at + fl::node_constant, d.constant);
        carttest::put16(b, at + fl::node_first_input, static_cast<uint16_t>(next));
        b[at + fl::node_kind] = d.kind;
        b[at + fl::node_op] = d.op;
        b[at + fl::node_inputs] = static_cast<uint8_t>(d.operands.size());
        for (uint16_t id : d.operands) carttest::put16(b, operands + 2 * next++, id);
    }
    b.resize(operands + 2 * next);
    return b;
}

class WorldTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        game::hooks::reset();
        kit::write_string(game::heap::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        carttest::g_cart = &cart_;
        carttest::g_reads.clear();
        doubles_.replace(game::RomRead, carttest::rom_read_double);
        // The flag evaluator's game data: operand i's bit, and the masks of n operands.
        for (uint32_t p = 0; p < 16; p++) kit::w16(fl::position_masks + 2 * p, static_cast<uint16_t>(1u << p));
        for (uint32_t n = 0; n <= 16; n++) kit::w16(fl::count_masks + 2 * n, static_cast<uint16_t>((1u << n) - 1));
    }
    void TearDown() override {
        rec_.reset();
        game::hooks::reset();
        kit::RdramTest::TearDown();
    }

    kit::Recorder& rec() {
        if (!rec_) rec_ = std::make_unique<kit::Recorder>();
        return *rec_;
    }

    // A flag table in fixture memory, made ready as the game's initialiser does, held as the
    // game's table.
    static uint32_t plant_flags(uint32_t stored, const std::vector<Derived>& derived = {}) {
        const Bytes image = flag_image(stored, derived);
        const uint32_t t = kit::alloc(static_cast<uint32_t>(image.size()));
        kit::write_bytes(t, image.data(), image.size());
        kit::call(game::FlagTableInit, t);
        kit::w32(wd::flag_table, t);
        return t;
    }
    static uint32_t entry(uint32_t id) { return kit::r32(kit::r32(wd::flag_table) + fl::nodes_off) + 8 * id; }
    static uint8_t value(uint32_t id) { return kit::r8(entry(id) + fl::node_value); }
    static void poke(uint32_t id, uint8_t v) { kit::w8(entry(id) + fl::node_value, v); }
    static uint16_t changed() { return kit::r16(kit::r32(wd::flag_table) + fl::changed_off); }
    static void set_changed(uint16_t v) { kit::w16(kit::r32(wd::flag_table) + fl::changed_off, v); }
    static uint32_t get_flag(uint32_t id) { return kit::call(game::GetGameFlag, id).u32(); }
    static void set_flag(uint32_t id, uint32_t v) { kit::call(game::SetGameFlag, id, v); }
    static uint32_t heap_used() { return kit::r32(game::heap::bytes_used); }

    carttest::Cartridge cart_;
    std::unique_ptr<kit::Recorder> rec_;
};

}  // namespace worldtest
