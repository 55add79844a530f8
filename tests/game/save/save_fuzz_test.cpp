/*
 * Damages copies of one good save in nine ways and puts each through check_and_load, which accepts
 * a refusal, a stop by the crash check or a completed load, with writes confined to the heap and
 * the listed globals. The copy is made afresh for each case, but the game's live state is not
 * reset, so a load starts from whatever the earlier ones left behind.
 */
#include <cstring>

#include "fuzz.h"
#include "save_fuzz.h"

namespace {

using namespace savetest;

class SaveFuzzTest : public SaveTest {};

TEST_F(SaveFuzzTest, DamagedBuffersAreLoadedOrRefusedNeverAHostFault) {
    const uint32_t good = new_buffer();
    kit::w8(sv::option_switch, 0xFF);
    save(good);
    const std::vector<uint8_t> golden = bytes(good);
    const uint32_t buffer = new_buffer();
    kit::Fuzz fuzz(7516, 240);
    LoadTally tally;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::vector<uint8_t> b = golden;
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(fuzz.rng() % n); };
        const uint32_t stream = sv::s_stream * 8;
        // Writes the low n bits of v, lowest first, with at counted in bits from the start of the
        // buffer. At bit 100 an 8-bit value puts its low four bits in the top half of byte 12 and
        // the rest in the bottom half of byte 13.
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
        // About three cases in four are sealed again, so that the damage gets past the CRC and
        // reaches the load; the others keep the word they have and put the check itself to work.
        if (pick(4) != 0) kit::call(game::SealBufferCrc, buffer, sv::buffer_size);

        check_and_load(buffer, sv::member_id_at, tally, [&] {
            EXPECT_LE(kit::r8(sv::chart_count), sv::chart_limit);
            EXPECT_EQ(kit::r8(party() + sv::p_count), (member(0) != 0) + (member(1) != 0) + (member(2) != 0) + (member(3) != 0));
        }, is_load_global);
    }
    tally.print();
    // Both outcomes must occur, or the run would have tried only the check or only the load.
    EXPECT_GT(tally.loaded, 0);
    EXPECT_GT(tally.refused, 0);
}

}  // namespace
