/*
 * Exercises the writing, sealing, checking and reading back of a save buffer by calling the game's
 * functions on its own memory. A save packs the live state into sections and closes with a
 * checksum word; the check uses that word up, and a load rebuilds the live state from the
 * sections. Order matters: an edited buffer must be sealed again before a check, and a copy for
 * comparison must be taken before the load, which writes into the buffer too. Snapshots use the
 * same kind of layout but carry no world position.
 */
#include "game/save/save_fixture.h"
#include "save/hooks.h"
#include "memory/memory.h"

namespace {

using namespace savetest;

class SaveBufferTest : public SaveTest {};

// A layout is eight words of addresses into the buffer. A snapshot leaves word 5 unset and has no
// room for its block, so words 4, 6 and 7 lie 4096 bytes lower than in a save: 4864 becomes 768
// and 6912 becomes 2816.
TEST_F(SaveBufferTest, LayoutsPointAtEachSection) {
    struct Case {
        const char* name;
        GameFunction set;
        uint32_t words[8];
    };
    constexpr uint32_t kUnset = 0xDEADBEEF;
    const Case cases[] = {
        {"save", game::SetSaveLayout, {0, 0, 64, 128, 4928, 768, 4864, 6912}},
        {"snapshot", game::SetSnapshotLayout, {0, 0, 64, 128, 832, kUnset, 768, 2816}},
    };
    const uint32_t buffer = 0x80300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t layout = kit::alloc(32);
        for (uint32_t i = 0; i < 8; i++) kit::w32(layout + 4 * i, kUnset);
        kit::call(c.set, buffer, layout);
        for (uint32_t i = 0; i < 8; i++)
            EXPECT_EQ(kit::r32(layout + 4 * i), c.words[i] == kUnset ? kUnset : buffer + c.words[i]) << "word " << i;
    }
}

TEST_F(SaveBufferTest, SameStateSavesIdenticalBytesSealedByTheReferenceCrc) {
    const uint32_t a = new_buffer(), b = new_buffer();
    // b starts from a fill of its own, so a byte that the save left untouched would show up as a
    // difference between the two.
    for (uint32_t i = 0; i < sv::buffer_size; i += 4) kit::w32(b + i, 0xA5A5A5A5);  // cleared first
    EXPECT_EQ(save(a), 1u);
    EXPECT_EQ(save(b), 1u);
    const auto saved = bytes(a);
    EXPECT_TRUE(saved == bytes(b));

    // The CRC is taken over the whole buffer with the last four bytes as zero, since the word
    // cannot cover itself; the stored word is that CRC plus 8.
    std::vector<uint8_t> zeroed = saved;
    std::fill(zeroed.end() - 4, zeroed.end(), 0);
    EXPECT_EQ(kit::r32(a + sv::s_checksum), reference_crc(zeroed) + 8);
    // The sections carry what the game holds (the rest of each test looks at them in detail).
    EXPECT_EQ(kit::r32(a + sv::h_ticks), 0x12345678u);
    EXPECT_EQ(kit::r8(a + sv::s_chart), 3u);
    EXPECT_NE(kit::r8(a + sv::s_flags), 0u);
}

// A sealed word is the CRC plus 8 and a check leaves it 8 lower, so one seal is good for one
// check. The test therefore keeps the sealed word and puts it back before each damaged check, or
// the failure could come from the used seal instead of the flipped bit.
TEST_F(SaveBufferTest, CheckPassesOnceAndFailsOnAnyDamage) {
    const uint32_t a = new_buffer();
    save(a);
    const uint32_t seal = kit::r32(a + sv::s_checksum);
    EXPECT_EQ(valid(a), 1u);
    EXPECT_EQ(kit::r32(a + sv::s_checksum), seal - 8) << "the check lowers the word in place";
    EXPECT_EQ(valid(a), 0u) << "a second check of the same buffer fails";

    // One flipped bit in each region.
    const uint32_t regions[] = {sv::s_header + 5, sv::s_position + 2, sv::s_flags + 100, sv::s_picture + 4000,
                                sv::s_pieces + 1, sv::s_stream + 1000, sv::s_chart + 200, sv::s_checksum + 3};
    for (uint32_t at : regions) {
        SCOPED_TRACE(at);
        kit::w32(a + sv::s_checksum, seal);
        kit::w8(a + at, static_cast<uint8_t>(kit::r8(a + at) ^ 0x04));
        EXPECT_EQ(valid(a), 0u);
        // The same XOR undoes the flip. In the last region it acts on whatever the check left in
        // the checksum, so the reset after the loop is what restores that word.
        kit::w8(a + at, static_cast<uint8_t>(kit::r8(a + at) ^ 0x04));
    }
    kit::w32(a + sv::s_checksum, seal);
    EXPECT_EQ(valid(a), 1u);

    // All zeros fails; zeros sealed with 8 (the CRC of zeros is 0) pass.
    const uint32_t z = new_buffer();
    EXPECT_EQ(valid(z), 0u);
    for (uint32_t i = 0; i < sv::buffer_size; i += 4) kit::w32(z + i, 0);
    const uint8_t tail[4] = {0, 0, 0, 8};
    kit::write_bytes(z + sv::s_checksum, tail, 4);
    EXPECT_EQ(valid(z), 1u);
}

// Every section written, the live state cleared, read back, and written again: the same bytes.
TEST_F(SaveBufferTest, EverySectionRoundTrips) {
    kit::w16(game::mem::recording, 1);
    // The flag is set in the saved bytes, so finding it 0 after the load shows that the load
    // clears it and does not simply restore it.
    poke(sv::high_flag_marker, 1);
    const uint32_t a = new_buffer();
    save(a);
    const auto written = bytes(a);
    const auto point = kit::read_bytes(sv::entry_point, sv::point_size);

    // With the live state wiped, the values checked below have to come from the buffer. The heap
    // figure is taken after this step because it is the load alone that must leave it level.
    clear_live_state();
    const auto used_before = heap_used();
    EXPECT_EQ(kit::call(game::LoadGame, a).u32(), 1u);
    // Step 9 marks the second map id as unset in the buffer itself.
    EXPECT_EQ(kit::r16(a + sv::s_position + sv::wp_map_2), 0xFFFFu);
    EXPECT_EQ(kit::r16(sv::map_id_2), 0xFFFFu);
    EXPECT_EQ(kit::r16(sv::entry_map_2), 0xFFFFu);
    EXPECT_EQ(kit::r16(sv::recording), 0u);
    EXPECT_EQ(kit::r16(sv::world_placed), 1u);
    EXPECT_EQ(value(sv::high_flag_marker), 0u);
    EXPECT_EQ(kit::r32(clock_ + sv::c_ticks_all), 0x12345678u);
    EXPECT_EQ(heap_used(), used_before) << "the old party was released as the new one was made";

    // The entry point came back (but for the map id marked unset) and the load exit leads there.
    auto expected_point = point;
    expected_point[0x26] = expected_point[0x27] = 0xFF;
    EXPECT_TRUE(kit::read_bytes(sv::entry_point, sv::point_size) == expected_point);
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), game::mem::exits_load_exit);
    EXPECT_EQ(kit::rs16(game::mem::exits_load_exit + game::mem::map_object_exit::map), 3);
    EXPECT_EQ(kit::rs16(game::mem::exits_load_exit + game::mem::map_object_exit::x), 7);
    EXPECT_EQ(kit::rs16(game::mem::exits_load_exit + game::mem::map_object_exit::z), 12);
    EXPECT_EQ(kit::rf32(game::mem::exits_load_exit + 8), 900.25f);

    // Written again: the same bytes, but for the map id marked unset and the marker flag the
    // load cleared.
    const uint32_t b = new_buffer();
    save(b);
    const auto again = bytes(b);
    const uint32_t marker_byte = sv::s_flags + sv::high_flag_marker / 8;
    // The loop stops short of the checksum, which need not match once the bytes under it differ.
    for (uint32_t i = 0; i < sv::s_checksum; i++) {
        uint8_t expected = written[i];
        if (i == sv::s_position + sv::wp_map_2 || i == sv::s_position + sv::wp_map_2 + 1) expected = 0xFF;
        if (i == marker_byte) expected = static_cast<uint8_t>(expected & ~(1u << (sv::high_flag_marker % 8)));
        if (again[i] != expected) ADD_FAILURE() << "byte " << i << " differs from the first save";
    }
    EXPECT_NE(written[marker_byte], again[marker_byte]);
    EXPECT_EQ(valid(b), 1u);
}

TEST_F(SaveBufferTest, SectionsHoldTheirFields) {
    const uint32_t a = new_buffer();
    save(a);
    // Header: member ids (0 for the empty slot) and member 0's name.
    EXPECT_EQ(kit::r16(a + sv::h_ids), 0x205u);
    EXPECT_EQ(kit::r16(a + sv::h_ids + 2), 0x206u);
    EXPECT_EQ(kit::r16(a + sv::h_ids + 4), 0u);
    EXPECT_EQ(kit::r16(a + sv::h_ids + 6), 0x209u);
    EXPECT_EQ(kit::read_string(a + sv::h_name), "Aldwen");
    // World position: recorded from the leader before the copy.
    EXPECT_EQ(kit::rf32(a + sv::s_position), 12.5f);
    EXPECT_EQ(kit::rf32(a + sv::s_position + 0x10), -1.0f);
    EXPECT_EQ(kit::rf32(a + sv::s_position + 0x14 + 8), 3.0f);
    EXPECT_EQ(kit::r16(a + sv::s_position + sv::wp_x), 7u);
    EXPECT_EQ(kit::r16(a + sv::s_position + sv::wp_map_2), 4u);
    // Flags: stored flag i is bit i mod 8 of byte i div 8.
    for (uint32_t id : {2u, 7u, 8u, 100u, 2500u, 3999u})
        EXPECT_EQ((kit::r8(a + sv::s_flags + id / 8) >> (id % 8)) & 1u, 1u) << id;
    // Map pieces, over both maps in order: map 0 has 3 pieces, then map 1's.
    for (uint32_t bit = 0; bit < 33; bit++) {
        // Bits run on from one map to the next without padding: bit 3 is piece 0 of map 1, and bit
        // 10 is its piece 7, stored as bit 2 of byte 1.
        const uint32_t expected = bit < 3 ? map_piece(0, bit, maps_) : map_piece(1, bit - 3, maps_);
        EXPECT_EQ((kit::r8(a + sv::s_pieces + bit / 8) >> (bit % 8)) & 1u, expected) << bit;
    }
    // Chart: count, order, records.
    EXPECT_EQ(kit::r8(a + sv::s_chart), 3u);
    // Bytes 1 to 19 are the order and the records start at byte 20. They take 228 bytes, up to
    // byte 247, where the pattern gives 227 * 7 + 1 = 1590, cut to 54 in a byte; byte 248 is
    // already past them.
    EXPECT_EQ(kit::r8(a + sv::s_chart + 1), 18u);
    EXPECT_EQ(kit::r8(a + sv::s_chart + 19), 0u);
    EXPECT_EQ(kit::r8(a + sv::s_chart + 20), 1u);
    EXPECT_EQ(kit::r8(a + sv::s_chart + 247), static_cast<uint8_t>(227 * 7 + 1));
    EXPECT_EQ(kit::r8(a + sv::s_chart + 248), 0u);
}

// The name is found by comparing ids, not by slot. An id that no member has gives an empty name,
// and a name of 60 characters is cut to 51 so that it stays within the header.
TEST_F(SaveBufferTest, HeaderNameComesFromTheMemberWithTheLeaderId) {
    struct Case {
        const char* what;
        uint16_t leader_id;
        std::string name;  // member 1's name
        std::string expected;
    };
    const std::string long_name(60, 'x');
    const Case cases[] = {
        {"member 1", 0x206, "Brisk", "Brisk"},
        {"no member has it", 0x277, "Brisk", ""},
        {"a name longer than the field", 0x206, long_name, std::string(51, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w16(entity_record_ + sv::er_leader_id, c.leader_id);
        const uint32_t name = kit::alloc(64);
        kit::write_string(name, c.name);
        kit::w32(member(1) + sv::ch_name, name);
        const uint32_t header = kit::alloc(128);
        // The fill makes two kinds of mistake visible: a field that is left unset, such as the
        // empty slot's id, and a write beyond byte 63.
        for (uint32_t i = 0; i < 128; i += 4) kit::w32(header + i, 0x5A5A5A5A);
        kit::call(game::WriteSaveHeader, header);
        EXPECT_EQ(kit::read_string(header + sv::h_name), c.expected);
        EXPECT_EQ(kit::r16(header + sv::h_ids + 4), 0u) << "the empty slot";
        EXPECT_EQ(kit::r32(header + 64), 0x5A5A5A5Au) << "nothing past the header's 64 bytes";
    }
    // In a save the name field holds nothing but the name: no member has the id here.
    kit::w16(entity_record_ + sv::er_leader_id, 0x277);
    const uint32_t a = new_buffer();
    save(a);
    for (uint32_t i = sv::h_name; i < 64; i++) EXPECT_EQ(kit::r8(a + i), 0u) << i;
    // Nothing is copied for a slot without a record.
    const uint32_t to = kit::alloc(4);
    kit::w16(to, 0x1111);
    EXPECT_EQ(kit::call(game::CopyIdIfPresent, to, 0).u32(), 0u);
    EXPECT_EQ(kit::r16(to), 0x1111u);
}

// The last argument of WriteGameState and ReadGameState is 0 here, which leaves out the world
// position both ways. The entry point, the placed mark and the recording flag must come through
// untouched, while flags, chart, clock and weather are still carried.
TEST_F(SaveBufferTest, SnapshotLeavesTheWorldPositionAlone) {
    const uint32_t snap = new_buffer(sv::snapshot_size);
    kit::w32(sv::snapshot_buffer, snap);
    const uint32_t layout = kit::alloc(32);
    kit::call(game::SetSnapshotLayout, snap, layout);
    for (uint32_t i = 0; i < sv::point_size; i += 4) kit::w32(sv::entry_point + i, 0x01010101u * (i + 1));
    const auto point = kit::read_bytes(sv::entry_point, sv::point_size);
    kit::w16(sv::world_placed, 0x33);
    kit::w16(sv::recording, 0);  // no recording: the point must not change by it either

    kit::call(game::WriteGameState, layout, 0);
    for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(kit::r8(snap + 64 + i), 0u) << "no world position in a snapshot";
    EXPECT_EQ(kit::r8(snap + 2816), 3u) << "the chart at its snapshot place";
    EXPECT_EQ(kit::r32(snap), 0x12345678u);

    clear_live_state();
    for (uint32_t i = 0; i < sv::point_size; i++) kit::w8(sv::entry_point + i, point[i]);
    kit::w16(sv::recording, 0x44);
    kit::call(game::ReadGameState, layout, 0);
    EXPECT_TRUE(kit::read_bytes(sv::entry_point, sv::point_size) == point);
    EXPECT_EQ(kit::r16(sv::world_placed), 0x33u);
    EXPECT_EQ(kit::r16(sv::recording), 0x44u);
    EXPECT_EQ(value(2500), 1u);
    EXPECT_EQ(kit::r8(sv::chart_count), 3u);
    EXPECT_EQ(kit::r32(clock_ + sv::c_ticks_all), 0x12345678u);
    EXPECT_EQ(kit::r32(sv::pending_weather), 1u);
}

// Without a leader actor the section is still copied and the world marked as placed; only the
// pending exit is held back. The second call adds the leader and gets the exit.
TEST_F(SaveBufferTest, WorldPositionWithoutALeaderMakesNoExit) {
    const uint32_t section = kit::alloc(64);
    // Byte i holds i + 1, so the map id expected at the end, 0x2526, is the halfword at offset
    // 0x24.
    for (uint32_t i = 0; i < sv::point_size; i++) kit::w8(section + i, static_cast<uint8_t>(i + 1));
    kit::w32(sv::leader_actor, 0);
    kit::w32(game::mem::entry_pending_exit, 0);
    kit::call(game::ReadWorldPosition, section, 1);
    EXPECT_TRUE(kit::read_bytes(sv::entry_point, sv::point_size) == kit::read_bytes(section, sv::point_size));
    EXPECT_EQ(kit::r16(sv::world_placed), 1u);
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), 0u);
    kit::w32(sv::leader_actor, leader_);
    kit::call(game::ReadWorldPosition, section, 1);
    EXPECT_EQ(kit::r32(game::mem::entry_pending_exit), game::mem::exits_load_exit);
    EXPECT_EQ(kit::r16(game::mem::exits_load_exit + game::mem::map_object_exit::map), 0x2526u);
}

// The count is a plain byte in the buffer and can exceed the 19 records, so 20 and 255 both read
// as 19 while 0, 7 and 19 pass unchanged.
TEST_F(SaveBufferTest, ChartCountAboveItsRecordsIsHeldAtNineteen) {
    const uint32_t section = kit::alloc(256);
    for (const auto& [stored, read] : {std::pair{0, 0}, {7, 7}, {19, 19}, {20, 19}, {255, 19}}) {
        kit::w8(section, static_cast<uint8_t>(stored));
        kit::call(game::ReadChartSection, section);
        EXPECT_EQ(kit::r8(sv::chart_count), read) << stored;
    }
}

TEST_F(SaveBufferTest, SaveWithoutFirstMemberIsRefusedUnchanged) {
    const uint32_t a = new_buffer();
    save(a);
    // Clears the first member's 8-bit id. The buffer is then sealed again because the edit breaks
    // the CRC, and the refusal has to come from the load, not from the check.
    put_bits(a + sv::s_stream, sv::member_id_at, 8, 0);
    kit::call(game::SealBufferCrc, a, sv::buffer_size);
    ASSERT_EQ(valid(a), 1u);

    // The image is taken after the check, which itself changes the checksum word. LoadGame returns
    // 1 even when it refuses, so the message and the unchanged memory are what tell a refusal from
    // a load.
    const auto before = kit::read_bytes(0x80000000, 0x800000);
    const uint32_t leader = member(0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kit::call(game::LoadGame, a).u32(), 1u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Saves: a save without a first party member is not loaded\n");
    EXPECT_TRUE(kit::read_bytes(0x80000000, 0x800000) == before) << "nothing in game memory changed";
    EXPECT_EQ(member(0), leader);
    EXPECT_TRUE(rec().calls_of("FreeParty").empty());
}

// When the hook returns 1 the load proper does not run: recording keeps its 1 and no party is
// released.
TEST_F(SaveBufferTest, LoadHookThatKeepsTheBufferStopsTheLoad) {
    const uint32_t a = new_buffer();
    save(a);
    static uint32_t seen;
    // The lambda captures nothing, so the address comes out through a static, which is reset here
    // because it outlives a run of the test.
    seen = 0;
    game::hooks::set(game::hooks::save::morva_load_game, [](uint8_t*, recomp_context* ctx) {
        seen = static_cast<uint32_t>(ctx->gpr[reg::a0]);
        return 1u;
    });
    kit::w16(sv::recording, 1);
    EXPECT_EQ(kit::call(game::LoadGame, a).u32(), 1u);
    EXPECT_EQ(seen, a);
    EXPECT_EQ(kit::r16(sv::recording), 1u);
    EXPECT_TRUE(rec().calls_of("FreeParty").empty());
}

}  // namespace
