#include <cstring>

#include "fuzz.h"
#include "save_fixture.h"

namespace {

using namespace savetest;

constexpr uint32_t kGameMemory = 0x800000;  // what the console game sees

// The places a load may write: the globals the save code names and what it calls writes.
struct Range {
    uint32_t first, size;
};
const Range kLoadGlobals[] = {
    {sv::entry_point, sv::point_size}, {sv::world_placed, 2}, {sv::recording, 2}, {sv::map_id_2, 2},
    {sv::chart_count, 0x800E0B58 + 19 - 0x800E0A70}, {sv::weather, sv::weather_size},
    {kWeatherIntensity, 4}, {kWeatherHaze, 4}, {sv::option_level_1, 8}, {sv::option_switch, 1},
    {sv::pending_weather, 4}, {wd::exits::load_exit, 108}, {wd::entry::pending_exit, 8},
    {game::heap::record, 0x130}, {0x800DA104, 256},  // the crash text
};

class SaveFuzzTest : public SaveTest {
protected:
    static std::vector<uint8_t> game_memory() {
        const uint8_t* base = kit::rdram();
        return std::vector<uint8_t>(base, base + kGameMemory);
    }
    // The heap's blocks in a memory image (host-order words from the game memory's start):
    // the block holding an address, its size and whether it is in use.
    struct Block {
        uint32_t at, size;
        bool used;
    };
    static bool block_of(const uint8_t* image, uint32_t address, Block* out) {
        auto word = [image](uint32_t a) {
            uint32_t w;
            std::memcpy(&w, image + (a - 0x80000000u), 4);
            return w;
        };
        const uint32_t start = word(game::heap::start), end = start + word(game::heap::size) - 4;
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
    // Heap blocks in use before or after the load (those it released and those it made), and
    // the heap's own tags and links in its free blocks before or after.
    static bool in_heap_block(const std::vector<uint8_t>& before, uint32_t address) {
        auto own_words = [address](const Block& b) { return b.used || address < b.at + 12 || address >= b.at + b.size - 4; };
        Block b{};
        if (block_of(before.data(), address, &b) && own_words(b)) return true;
        return block_of(kit::rdram(), address, &b) && own_words(b);
    }
    static void expect_only_allowed_changes(const std::vector<uint8_t>& before) {
        const uint8_t* now = kit::rdram();
        int reported = 0;
        for (uint32_t o = 0; o < kGameMemory; o += 4096) {
            if (std::memcmp(now + o, before.data() + o, 4096) == 0) continue;
            for (uint32_t k = o; k < o + 4096; k++) {
                if (now[k] == before[k]) continue;
                const uint32_t address = 0x80000000u + (k ^ 3u);
                bool allowed = in_heap_block(before, address);
                for (const Range& r : kLoadGlobals) allowed = allowed || (address - r.first < r.size);
                if (!allowed && reported++ < 5) ADD_FAILURE() << std::hex << "the load wrote 0x" << address;
            }
        }
    }
};

TEST_F(SaveFuzzTest, DamagedBuffersAreLoadedOrRefusedNeverAHostFault) {
    const uint32_t good = new_buffer();
    kit::w8(sv::option_switch, 0xFF);
    save(good);
    const std::vector<uint8_t> golden = bytes(good);
    const uint32_t buffer = new_buffer();
    kit::Fuzz fuzz(7516, 240);
    int loaded = 0, refused = 0, stopped = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<uint8_t> b = golden;
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(fuzz.rng() % n); };
        const uint32_t stream = sv::s_stream * 8;
        auto set_bits = [&](uint32_t at, uint32_t n, uint32_t v) {
            for (uint32_t k = 0; k < n; k++) {
                const uint32_t bit = at + k;
                b[bit / 8] = static_cast<uint8_t>((b[bit / 8] & ~(1u << (bit & 7))) | (((v >> k) & 1u) << (bit & 7)));
            }
        };
        switch (pick(9)) {
        case 0:  // flipped bits
            for (uint32_t n = 1 + pick(8); n > 0; n--) b[pick(sv::buffer_size)] ^= static_cast<uint8_t>(1u << pick(8));
            break;
        case 1:  // a zeroed tail
            std::fill(b.begin() + pick(sv::buffer_size), b.end(), 0);
            break;
        case 2: {  // section indices and maps at the grid's edges and past them
            const uint16_t v = static_cast<uint16_t>(std::array<uint16_t, 4>{0, 22, 30, 0xFFFF}[pick(4)]);
            const uint32_t at = sv::s_position + std::array<uint32_t, 3>{sv::wp_x, sv::wp_z, sv::wp_map}[pick(3)];
            b[at] = static_cast<uint8_t>(v >> 8);
            b[at + 1] = static_cast<uint8_t>(v);
            break;
        }
        case 3:  // weather kinds the game never sets
            set_bits(stream + kWeatherAt + 96, 8, 3 + pick(253));
            break;
        case 4: {  // a scaled float with bit 31
            const uint32_t at = std::array<uint32_t, 5>{0, 32, 64, 104, 136}[pick(5)];
            set_bits(stream + kWeatherAt + at, 32, static_cast<uint32_t>(fuzz.rng()) | 0x80000000u);
            break;
        }
        case 5:  // the switch's byte all ones
            b[(stream + kStreamBits - 1) / 8] = 0xFF;
            break;
        case 6:  // chart counts past the chart
            b[sv::s_chart] = static_cast<uint8_t>(20 + pick(236));
            break;
        case 7:  // member ids, the leader's among them
            set_bits(stream + std::array<uint32_t, 3>{100, 100 + 1280 + kLeaderExtraBits, 100}[pick(3)], 8, pick(3) == 0 ? 0 : pick(256));
            break;
        default:  // random bytes over a stretch
            for (uint32_t at = pick(sv::buffer_size), n = 1 + pick(64); n > 0 && at < sv::buffer_size; n--, at++)
                b[at] = static_cast<uint8_t>(fuzz.rng());
            break;
        }
        kit::write_bytes(buffer, b.data(), b.size());
        if (pick(4) != 0) kit::call(game::SealBufferCrc, buffer, sv::buffer_size);

        const auto before = game_memory();
        if (kit::call(game::IsSaveBufferValid, buffer).u32() == 0) {
            refused++;
            EXPECT_TRUE(game_memory() == before);
            continue;
        }
        const bool has_leader = bits_at(buffer + sv::s_stream, sv::member_id_at, 8) != 0;
        testing::internal::CaptureStdout();
        const auto crash = kit::crashed([&] { EXPECT_EQ(kit::call(game::LoadGame, buffer).u32(), 1u); });
        const std::string out = testing::internal::GetCapturedStdout();
        if (crash) {
            stopped++;
            EXPECT_NE(kit::r8(0x800DA104), 0u) << "the crash check carries its text";
        } else if (has_leader) {
            loaded++;
            EXPECT_EQ(out, "");
            EXPECT_LE(kit::r8(sv::chart_count), sv::chart_limit);
            EXPECT_EQ(kit::r8(party() + sv::p_count), (member(0) != 0) + (member(1) != 0) + (member(2) != 0) + (member(3) != 0));
        } else {
            refused++;
            EXPECT_EQ(out, "Saves: a save without a first party member is not loaded\n");
            EXPECT_TRUE(game_memory() == before);
        }
        expect_only_allowed_changes(before);
    }
    std::printf("fuzz: %d loaded, %d refused, %d stopped by the crash check\n", loaded, refused, stopped);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
