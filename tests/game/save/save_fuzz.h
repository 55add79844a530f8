#pragma once
// What the save fuzz tests share: an image of the game's memory before a load, and the check
// that a load wrote only into heap blocks (those in use before or after it, and the heap's own
// words of its free blocks) and into the places a test allows.
#include <cstring>
#include <functional>
#include <vector>

#include "game/save/save_fixture.h"
#include "memory/memory.h"

namespace savetest {

inline constexpr uint32_t kGameMemory = 0x800000;  // what the console game sees

struct Range {
    uint32_t first, size;
};

// The places a load may write besides the heap: the globals the save code names and what it
// calls writes.
inline const Range kLoadGlobals[] = {
    {sv::entry_point, sv::point_size}, {sv::world_placed, 2}, {sv::recording, 2}, {sv::map_id_2, 2},
    {sv::chart_count, 0x800E0B58 + 19 - 0x800E0A70}, {sv::weather, sv::weather_size},
    {kWeatherIntensity, 4}, {kWeatherHaze, 4}, {sv::option_level_1, 8}, {sv::option_switch, 1},
    {sv::pending_weather, 4}, {game::mem::exits_load_exit, 108}, {game::mem::entry_pending_exit, 8},
    {game::mem::heap_record, 0x130}, {0x800DA104, 256},  // the crash text
};
inline bool is_load_global(uint32_t address) {
    for (const Range& r : kLoadGlobals)
        if (address - r.first < r.size) return true;
    return false;
}

inline std::vector<uint8_t> game_memory() {
    const uint8_t* base = kit::rdram();
    return std::vector<uint8_t>(base, base + kGameMemory);
}

// The heap's blocks in a memory image (host-order words from the game memory's start): the
// block holding an address, its size and whether it is in use.
struct HeapBlock {
    uint32_t at, size;
    bool used;
};
inline bool block_of(const uint8_t* image, uint32_t address, HeapBlock* out) {
    auto word = [image](uint32_t a) {
        uint32_t w;
        std::memcpy(&w, image + (a - 0x80000000u), 4);
        return w;
    };
    const uint32_t start = word(game::mem::heap_record), end = start + word(game::mem::size) - 4;
    if (address < start + 4 || address >= end) return false;
    for (uint32_t b = start + 4; b < end;) {
        const uint32_t w = word(b), size = w & ~1u;
        if (size == 0) return false;
        if (address >= b && address < b + size) {
            *out = {b, size, (w & 1u) != 0};
            return true;
        }
        b += size;
    }
    return false;
}
// Heap blocks in use before or after the load (those it released and those it made), and the
// heap's own tags and links in its free blocks before or after.
inline bool in_heap_block(const std::vector<uint8_t>& before, uint32_t address) {
    auto own_words = [address](const HeapBlock& b) {
        return b.used || address < b.at + 12 || address >= b.at + b.size - 4;
    };
    HeapBlock b{};
    if (block_of(before.data(), address, &b) && own_words(b)) return true;
    return block_of(kit::rdram(), address, &b) && own_words(b);
}
inline void expect_only_allowed_changes(const std::vector<uint8_t>& before,
                                        const std::function<bool(uint32_t)>& allowed_elsewhere) {
    const uint8_t* now = kit::rdram();
    int reported = 0;
    for (uint32_t o = 0; o < kGameMemory; o += 4096) {
        if (std::memcmp(now + o, before.data() + o, 4096) == 0) continue;
        for (uint32_t k = o; k < o + 4096; k++) {
            if (now[k] == before[k]) continue;
            const uint32_t address = 0x80000000u + (k ^ 3u);
            const bool allowed = in_heap_block(before, address) || allowed_elsewhere(address);
            if (!allowed && reported++ < 5) ADD_FAILURE() << std::hex << "the load wrote 0x" << address;
        }
    }
}

// The counts of a fuzz run's loads, printed at its end.
struct LoadTally {
    int loaded = 0, refused = 0, stopped = 0;
    void print() const {
        std::printf("fuzz: %d loaded, %d refused, %d stopped by the crash check\n", loaded, refused, stopped);
    }
};
// A damaged buffer checked and, when it passes, loaded. Refused by the check or for want of a
// first member (whose id number is at `leader_bit` of the stream), memory stays as it was; the
// crash check leaves its text; a load prints nothing, and `on_loaded` checks the rest. Every
// write is in the heap or where `allowed` says.
inline void check_and_load(uint32_t buffer, uint32_t leader_bit, LoadTally& tally, const std::function<void()>& on_loaded,
                           const std::function<bool(uint32_t)>& allowed) {
    const auto before = game_memory();
    if (kit::call(game::IsSaveBufferValid, buffer).u32() == 0) {
        tally.refused++;
        EXPECT_TRUE(game_memory() == before);
        return;
    }
    const bool has_leader = bits_at(buffer + sv::s_stream, leader_bit, 8) != 0;
    testing::internal::CaptureStdout();
    const auto crash = kit::crashed([&] { EXPECT_EQ(kit::call(game::LoadGame, buffer).u32(), 1u); });
    const std::string out = testing::internal::GetCapturedStdout();
    if (crash) {
        tally.stopped++;
        EXPECT_NE(kit::r8(0x800DA104), 0u) << "the crash check carries its text";
    } else if (has_leader) {
        tally.loaded++;
        EXPECT_EQ(out, "");
        on_loaded();
    } else {
        tally.refused++;
        EXPECT_EQ(out, "Saves: a save without a first party member is not loaded\n");
        EXPECT_TRUE(game_memory() == before);
    }
    expect_only_allowed_changes(before, allowed);
}

}  // namespace savetest
