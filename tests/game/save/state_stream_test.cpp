/*
 * Pins down the bit layout of the state stream, which WriteStateStream packs from the party,
 * companions, inventory, weather and options, and ReadStateStream unpacks into the live game. The
 * tests look at single fields with bits_at, plant values with put_bits, and fill sections with a
 * pattern first so that bits the writer skips can be told from bits it writes. Round trips
 * overwrite or rebuild the live state between writing and reading or before it, and then compare
 * what the reader restored. Tick times and scaled floats get tables of their own because their
 * encodings have special cases at the limits.
 */
#include "game/save/save_fixture.h"

namespace {

using namespace savetest;

class StateStreamTest : public SaveTest {
protected:
    // A section of the stream's size, every bit set to the pattern 0xAA first.
    static uint32_t patterned_section() {
        const uint32_t s = kit::alloc(sv::stream_bits / 8, 8);
        // Bits are numbered from the lowest of each byte, so 0xAA gives 0 at even stream positions
        // and 1 at odd ones. An untouched byte therefore reads 0xAA from an even position and 0x55
        // from an odd one.
        for (uint32_t i = 0; i < sv::stream_bits / 8; i++) kit::w8(s + i, 0xAA);
        return s;
    }
    static uint32_t written_section() {
        const uint32_t s = patterned_section();
        kit::call(game::WriteStateStream, s);
        return s;
    }
};

// The field is ticks / 7200, rounded down and cut to 12 bits, so 4096 * 7200 wraps to 0. The value
// 0xFFFFFFFF is a case of its own and is stored as 4095, whereas 0xFFFFFFFE gives 596523 & 0xFFF =
// 2603. On reading, 4095 always becomes 0xFFFFFFFF, so a real time of 4095 * 7200 does not survive
// the round trip.
TEST_F(StateStreamTest, TickFieldsAreTwoMinuteSteps) {
    struct Case {
        uint32_t ticks, field, read;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 4095, 0xFFFFFFFF},      {0, 0, 0},
        {7199, 0, 0},                        {7200, 1, 7200},
        {4094 * 7200 + 7199, 4094, 4094 * 7200}, {4095 * 7200, 4095, 0xFFFFFFFF},
        {4096 * 7200, 0, 0},                 {(0x10000 + 5) * 7200, 5, 5 * 7200},
        {0xFFFFFFFE, (0xFFFFFFFEu / 7200) & 0xFFF, ((0xFFFFFFFEu / 7200) & 0xFFF) * 7200},
    };
    const uint32_t stream = kit::alloc(8), section = kit::alloc(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        // With all bits set beforehand, the writer has to clear the zero bits of its field, and
        // the four bits after it must stay 1.
        kit::w32(section, 0xFFFFFFFF);
        kit::w32(section + 4, 0xFFFFFFFF);
        // The stream starts at an odd address, so the field must be written and read without
        // relying on word alignment.
        game::bit_stream_init(kit::rdram(), stream, section + 1);
        kit::call(game::WriteTickTime, stream, c.ticks);
        EXPECT_EQ(kit::r32(stream + 4), 12u);
        EXPECT_EQ(bits_at(section + 1, 0, 12), c.field);
        EXPECT_EQ(bits_at(section + 1, 12, 4), 0xFu) << "nothing past the field";
        // The word at stream + 4 is the bit position, left at 12 by the write; starting over puts
        // the reader back at bit 0.
        game::bit_stream_init(kit::rdram(), stream, section + 1);
        EXPECT_EQ(kit::call(game::ReadTickTime, stream).u32(), c.read);
        EXPECT_EQ(kit::r32(stream + 4), 12u);
    }
}

TEST_F(StateStreamTest, FieldsStandAtTheirBits) {
    // Only one bit is stored for the switch, so 0xFF must come out as a single 1 with the pattern
    // after it intact.
    kit::w8(sv::option_switch, 0xFF);
    const uint32_t s = written_section();
    struct Field {
        const char* name;
        uint32_t at, width, value;
    };
    // The header takes 32 + 32 + 3 * 12 = 100 bits. The leader's extra data sits between members 0
    // and 1, and empty slots keep their full width, so later fields never move up: member 3 is two
    // blocks after member 1 although member 2 is empty.
    const uint32_t m0 = 100, extra = m0 + 1280, m1 = extra + kLeaderExtraBits, m3 = m1 + 2 * 1280;
    const uint32_t companions = m1 + 3 * 1280, inventory = companions + 5 * 720;
    // Weather and option levels are stored as the float times 1024: an intensity of 0.5 becomes
    // 512 and a storm of 2.0 becomes 2048. Tick fields hold steps, not ticks.
    const Field fields[] = {
        {"game time", 0, 32, 0xFFFFFFFF},
        {"party word", 32, 32, 0xFFFFFFFF},
        {"ticks +0x20", 64, 12, 3},
        {"ticks +0x1C", 76, 12, 4095},
        {"ticks +0x18", 88, 12, 100},
        {"member 0", m0, 8, 5},
        {"member 0 marker", m0 + 8, 32, 0xA0A0A0A0},
        {"leader name", extra, 8, 'A'},
        {"leader name end", extra + 40, 8, 'n'},
        {"leader name padding", extra + 48, 8, 0xAA},
        {"member 1", m1, 8, 6},
        {"member 2 (empty: not written)", m1 + 1280, 8, 0xAA},
        {"member 3", m3, 8, 9},
        {"companion slot 4 (empty)", companions, 8, 0xAA},
        {"companion slot 6", companions + 2 * 720, 8, 0x98},
        {"inventory", inventory, 32, 0xC0FFEE11},
        {"intensity", kWeatherAt, 32, 512},
        {"haze", kWeatherAt + 32, 32, 128},
        {"storm", kWeatherAt + 64, 32, 2048},
        {"kind", kWeatherAt + 96, 8, 2},
        {"option level 1", kWeatherAt + 104, 32, 768},
        {"option level 2", kWeatherAt + 136, 32, 384},
        {"option switch", kWeatherAt + 168, 1, 1},
        {"past the end", kStreamBits, 8, 0x55},
    };
    for (const Field& f : fields) EXPECT_EQ(bits_at(s, f.at, f.width), f.value) << f.name;
    // A literal total makes a change in any field's width show up here, even if the constants and
    // the writer change together.
    EXPECT_EQ(kStreamBits, 14841u);
    EXPECT_LE(kStreamBits, sv::stream_bits);
    for (uint32_t bit = kStreamBits; bit < sv::stream_bits; bit++)
        ASSERT_EQ(bits_at(s, bit, 1), (bit & 1u)) << "bit " << bit << " of the section's spare room";
}

// Scaling by 1024 puts the threshold at 2097152, where the product reaches 2^31 and no longer fits
// a signed word. From there on the excess is stored with bit 31 set: 3145728 * 1024 is 2^31 +
// 0x40000000, hence 0xC0000000. The case just below it, 2097151.875, is the nearest smaller float.
TEST_F(StateStreamTest, ScaledFloatsKeepTheirThresholdAndReadBack) {
    struct Case {
        float value;
        uint32_t word;
    };
    const Case cases[] = {
        {0.5f, 512},
        {2097151.875f, 0x7FFFFF80},  // just below the threshold
        {2097152.0f, 0x80000000},    // at it: bit 31 and nothing else
        {3145728.0f, 0xC0000000},
        {0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        kit::wf32(sv::weather + sv::w_storm, c.value);
        kit::wf32(sv::option_level_2, c.value);
        const uint32_t s = written_section();
        EXPECT_EQ(bits_at(s, kWeatherAt + 64, 32), c.word);
        EXPECT_EQ(bits_at(s, kWeatherAt + 136, 32), c.word);
        // The live values are spoiled so that a match after the read can only come from the
        // stream.
        kit::wf32(sv::weather + sv::w_storm, -1.0f);
        kit::wf32(sv::option_level_2, -1.0f);
        kit::call(game::ReadStateStream, s);
        EXPECT_EQ(kit::rf32(sv::weather + sv::w_storm), c.value);
        EXPECT_EQ(kit::rf32(clock_ + sv::c_storm), c.value);
        EXPECT_EQ(kit::rf32(sv::option_level_2), c.value);
    }
}

// Each of the five fields has its own threshold and its own double for bit 31.
TEST_F(StateStreamTest, EachScaledFieldUsesItsOwnConstants) {
    // The jump from 64 to 104 passes over the 32 bits of storm and the 8-bit weather kind.
    const uint32_t offsets[5] = {0, 32, 64, 104, 136};
    for (uint32_t f = 0; f < 5; f++) {
        SCOPED_TRACE(f);
        // Only field f gets the lowered threshold, so it alone stores bit 31 with no excess, while
        // the others store 1024 * 1024 as a plain number. A field that used a neighbour's constant
        // would fail.
        for (uint32_t i = 0; i < 5; i++) kit::wf32(sv::thresholds[i], i == f ? 1024.0f * kScale : kTwo31);
        for (uint32_t field : {sv::weather + sv::w_intensity, sv::weather + sv::w_haze, sv::weather + sv::w_storm,
                               sv::option_level_1, sv::option_level_2})
            kit::wf32(field, 1024.0f);  // exactly at field f's threshold once scaled
        const uint32_t s = written_section();
        for (uint32_t i = 0; i < 5; i++)
            EXPECT_EQ(bits_at(s, kWeatherAt + offsets[i], 32), i == f ? 0x80000000u : 1024u * 1024u) << i;

        for (uint32_t i = 0; i < 5; i++) {
            put_bits(s, kWeatherAt + offsets[i], 32, 0x80000000u);
            // The word 0x80000000 is -2^31 as a signed number, and adding 2^32 turns it into 2^31,
            // or 2097152 after dividing by 1024. The extra 1024 in field f's double raises its
            // result by exactly one.
            kit::wf64(sv::high_bits[i], i == f ? 4294967296.0 + 1024.0 : 4294967296.0);
        }
        kit::call(game::ReadStateStream, s);
        const float expected[5] = {f == 0 ? 2097153.0f : 2097152.0f, f == 1 ? 2097153.0f : 2097152.0f,
                                   f == 2 ? 2097153.0f : 2097152.0f, f == 3 ? 2097153.0f : 2097152.0f,
                                   f == 4 ? 2097153.0f : 2097152.0f};
        EXPECT_EQ(kit::rf32(sv::weather + sv::w_intensity), expected[0]);
        EXPECT_EQ(kit::rf32(sv::weather + sv::w_haze), expected[1]);
        EXPECT_EQ(kit::rf32(sv::weather + sv::w_storm), expected[2]);
        EXPECT_EQ(kit::rf32(sv::option_level_1), expected[3]);
        EXPECT_EQ(kit::rf32(sv::option_level_2), expected[4]);
        kit::wf64(sv::high_bits[f], 4294967296.0);
    }
}

TEST_F(StateStreamTest, ReaderRebuildsThePartyAndCountsPresentMembers) {
    struct Case {
        bool present[4];
        uint8_t count;
    };
    // The count is the number of occupied slots, not the last slot in use: slots 0 and 2 give 2.
    const Case cases[] = {
        {{true, false, false, false}, 1}, {{true, true, true, true}, 4}, {{true, false, true, false}, 2},
        {{true, true, false, true}, 3},   {{false, true, false, true}, 2},  // no leader: not counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.present[0] ? " with leader" : " without leader"));
        kit::call(0x80074720u, party());
        kit::call(0x800746E0u, party());
        kit::w32(kit::r32(party() + sv::p_inventory) + kInventoryDelta, 0x0BADF00D);
        std::vector<Member> members;
        for (uint8_t n = 0; n < 4; n++)
            members.push_back(c.present[n] ? Member{static_cast<uint8_t>(0x20 + n), "Name" + std::to_string(n), 0x100u + n}
                                           : Member{0, "", 0});
        set_party(members);
        kit::w32(party() + sv::p_word, 0xFFFFFFFF);
        kit::w32(party() + sv::p_ticks_20, 7200 * 3);
        kit::w32(party() + sv::p_ticks_1c, 0xFFFFFFFF);
        kit::w32(party() + sv::p_ticks_18, 7200 * 100);
        const uint32_t s = kit::alloc(sv::stream_bits / 8, 8);  // cleared, as in a save buffer
        kit::call(game::WriteStateStream, s);
        kit::call(game::ReadStateStream, s);
        EXPECT_EQ(kit::r8(party() + sv::p_count), c.count);
        for (uint32_t n = 0; n < 4; n++) {
            if (!c.present[n]) {
                // The writer skips an empty member's block, so the slot reads back empty because
                // the section was cleared beforehand.
                EXPECT_EQ(member(n), 0u) << n;
                continue;
            }
            ASSERT_NE(member(n), 0u) << n;
            // The stream keeps an 8-bit id and the rebuilt character carries it with 0x200 added,
            // just as the kept companion's 0x98 becomes 0x298.
            EXPECT_EQ(kit::r16(member(n)), 0x220u + n);
            EXPECT_EQ(kit::r32(member(n) + kMarker), 0x100u + n);
        }
        if (c.present[0]) {
            EXPECT_EQ(kit::read_string(kit::r32(member(0) + sv::ch_name)), "Name0");
        }
        EXPECT_EQ(kit::r32(kit::r32(party() + sv::p_inventory) + kInventoryDelta), 0x0BADF00Du);
        EXPECT_EQ(kit::r32(party() + sv::p_word), 0xFFFFFFFFu);
        EXPECT_EQ(kit::r32(party() + sv::p_ticks_20), 3u * 7200);
        EXPECT_EQ(kit::r32(party() + sv::p_ticks_1c), 0xFFFFFFFFu);
        EXPECT_EQ(kit::r32(party() + sv::p_ticks_18), 100u * 7200);
        EXPECT_EQ(kit::r16(copy(6)), 0x298u) << "the kept companion";
        EXPECT_EQ(copy(4), 0u);
    }
}

TEST_F(StateStreamTest, WeatherReachesTheClockAndIsAppliedOnceMore) {
    const uint32_t s = written_section();
    // Cleared so that the values checked on the clock must have been put there by the reader.
    for (uint32_t off : {sv::c_intensity, sv::c_haze, sv::c_storm}) kit::w32(clock_ + off, 0);
    kit::w8(clock_ + sv::c_weather_kind, 0);
    kit::w32(sv::pending_weather, 0);
    kit::call(game::ReadStateStream, s);
    EXPECT_EQ(kit::r8(clock_ + sv::c_weather_kind), 2u);
    EXPECT_EQ(kit::rf32(clock_ + sv::c_intensity), 0.5f);
    EXPECT_EQ(kit::rf32(clock_ + sv::c_haze), 0.125f);
    EXPECT_EQ(kit::rf32(clock_ + sv::c_storm), 2.0f);
    EXPECT_EQ(kit::rf32(kWeatherIntensity), 0.5f);
    EXPECT_EQ(kit::rf32(kWeatherHaze), 0.125f);
    EXPECT_EQ(kit::r8(sv::weather + sv::w_kind), 2u);
    EXPECT_EQ(kit::r8(sv::weather + 0xD), 0u);
    EXPECT_EQ(kit::rf32(sv::weather + sv::w_haze), 0.125f);
    // The reader applies the weather itself and also leaves this flag set, which makes the next
    // ApplySavedWeather store the same record again and clear it.
    EXPECT_EQ(kit::r32(sv::pending_weather), 1u);
    EXPECT_EQ(value(game::flags::weather_flags_last), 1u);
    EXPECT_EQ(kit::rf32(sv::option_level_1), 0.75f);
    EXPECT_EQ(kit::rf32(sv::option_level_2), 0.375f);
    EXPECT_EQ(rec().calls_of("SetOptionSwitch").back().args[0], 1u);
    EXPECT_EQ(rec().calls_of("SetClockTime").back().args, (std::vector<uint32_t>{clock_, 0xFFFFFFFFu}));
    ASSERT_EQ(rec().calls_of("StoreClockRecord").size(), 1u);

    // Zeroed again to show that the second application restores the intensity from the saved
    // weather record.
    kit::w32(clock_ + sv::c_intensity, 0);
    kit::call(game::ApplySavedWeather);
    EXPECT_EQ(kit::r32(sv::pending_weather), 0u);
    const auto stores = rec().calls_of("StoreClockRecord");
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[1].args, (std::vector<uint32_t>{clock_, sv::weather}));
    EXPECT_EQ(kit::rf32(clock_ + sv::c_intensity), 0.5f);
    kit::call(game::ApplySavedWeather);
    EXPECT_EQ(rec().calls_of("StoreClockRecord").size(), 2u) << "applied once";
}

TEST_F(StateStreamTest, ReaderEndsExactlyAtTheLastField) {
    const uint32_t s = written_section();
    kit::call(game::ReadStateStream, s);
    EXPECT_EQ(rec().calls_of("SetOptionSwitch").back().args[0], 1u);
    // The first read catches a reader one bit early, since the bit before the switch is the top
    // bit of option level 2's word 384, which is 0. This one catches a reader one bit late, which
    // would see the 1.
    put_bits(s, kStreamBits - 1, 2, 0b10);  // the switch 0, the bit after it 1
    kit::call(game::ReadStateStream, s);
    EXPECT_EQ(rec().calls_of("SetOptionSwitch").back().args[0], 0u);
    const auto stores = rec().calls_of("StoreClockRecord");
    EXPECT_EQ(stores.size(), 2u);
}

}  // namespace
