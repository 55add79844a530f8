/*
 * Moves the game's state between live memory and a save buffer. A layout of eight section
 * addresses, built for a full save or a snapshot, tells WriteGameState and ReadGameState where
 * each section lies, so both work on either kind. SaveGameToBuffer clears the buffer, writes the
 * sections and the picture, then seals the whole; LoadGame looks at the leader's id before it lets
 * ReadGameState change anything. The section writers and readers come in pairs that must agree on
 * every field.
 */
#include <cstdio>

#include "flags/flags.h"
#include "save/hooks.h"
#include "libs/memory/memory.h"
#include "save/local.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {
using namespace save;

namespace {

constexpr uint32_t kNotSet = 0xFFFFFFFFu;  // a layout word the layout leaves as it was

// Turns offsets into addresses inside `buffer`: word i goes to layout + 4 * i, so the third, the
// position section, lands at layout + 8.
void set_layout(uint8_t* rdram, uint32_t layout, const uint32_t (&words)[8], uint32_t buffer) {
    for (uint32_t i = 0; i < 8; i++)
        if (words[i] != kNotSet) mem_u32(rdram, layout + 4 * i) = buffer + words[i];
}

// Member 0's id number, the first field of the stream's first character.
uint32_t leader_id_number(uint8_t* rdram, recomp_context* ctx, uint32_t stream_section) {
    // The bit reader sits in its own stack frame, so this peek moves no position that the real
    // load depends on: ReadGameState hands on the section's address, not this reader.
    StackFrame frame(ctx, 8);
    bit_stream_init(rdram, frame.base(), stream_section);
    abi::call(BitStreamSkip, rdram, ctx, frame.base(), member_id_at);
    return abi::call(BitStreamRead, rdram, ctx, frame.base(), 8);
}

}  // namespace

GAME_FUNC(SetSaveLayout) {
    namespace sb = mem::save_block;
    // The first two layout words both point at the header, so the section offsets that follow
    // start at the third word.
    set_layout(rdram, abi::a1(ctx),
               {sb::header, sb::header, sb::position, sb::flags, sb::stream, sb::picture, sb::pieces, sb::chart},
               abi::a0(ctx));
}

// The snapshot has no picture: its word stays as it was.
GAME_FUNC(SetSnapshotLayout) {
    namespace sb = mem::save_block;
    namespace sn = mem::save_snapshot;
    set_layout(rdram, abi::a1(ctx),
               {sb::header, sb::header, sb::position, sb::flags, sn::stream, kNotSet, sn::pieces, sn::chart},
               abi::a0(ctx));
}

GAME_FUNC(SaveGameToBuffer) {
    const uint32_t buffer = abi::a0(ctx);
    StackFrame frame(ctx, mem::save_layout::size);
    const uint32_t layout = frame.base();
    abi::call(SetSaveLayout, rdram, ctx, buffer, layout);
    // Clearing comes before any writer, so bytes that no section fills are zero and not remains of
    // the buffer's last use.
    abi::call(memset, rdram, ctx, buffer, 0, mem::save_block::size);
    abi::call(WriteGameState, rdram, ctx, layout, 1);
    abi::call(WriteSavePicture, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::picture));
    // The seal must come last, since it covers the whole block, picture included; a later change
    // to the block would no longer match it.
    abi::call(SealBufferCrc, rdram, ctx, buffer, mem::save_block::size);
    abi::ret(ctx, 1);
}

// A save without a first party member has no leader to put the party behind: such a buffer
// (an all-zero one with a valid seal among them) is refused and nothing changes.
GAME_FUNC(LoadGame) {
    const uint32_t buffer = abi::a0(ctx);
    // A nonzero answer from the hook ends the load here, before the buffer is looked at.
    if (hooks::save::morva_load_game(rdram, ctx) != 0) {
        abi::ret(ctx, 1);
        return;
    }
    if (leader_id_number(rdram, ctx, buffer + mem::save_block::stream) == 0) {
        std::printf("Saves: a save without a first party member is not loaded\n");
        std::fflush(stdout);
        // A refusal returns 1, the same value as a completed load; only the printed line tells
        // them apart.
        abi::ret(ctx, 1);
        return;
    }
    StackFrame frame(ctx, mem::save_layout::size);
    abi::call(SetSaveLayout, rdram, ctx, buffer, frame.base());
    abi::call(ReadGameState, rdram, ctx, frame.base(), 1);
    abi::ret(ctx, 1);
}

// Checks the same number of bytes that SaveGameToBuffer seals; the two sizes have to change
// together.
GAME_FUNC(IsSaveBufferValid) { abi::ret(ctx, abi::call(VerifyBufferCrc, rdram, ctx, abi::a0(ctx), mem::save_block::size)); }

// Mode 0 leaves the position section unwritten, because WriteWorldPosition returns at once. The
// picture is not written here; SaveGameToBuffer adds it for full saves.
GAME_FUNC(WriteGameState) {
    const uint32_t layout = abi::a0(ctx), mode = abi::a1(ctx);
    abi::call(WriteSaveHeader, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::header));
    abi::call(WriteWorldPosition, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::position), mode);
    abi::call(FlagTableSaveBits, rdram, ctx, mem_u32(rdram, mem::flag_table), mem_u32(rdram, layout + mem::save_layout::flags));
    abi::call_at(rdram, ctx, fn::MapViewPackFlags, {mem_u32(rdram, layout + mem::save_layout::pieces)});
    abi::call(WriteStateStream, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::stream));
    abi::call(WriteChartSection, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::chart));
}

GAME_FUNC(ReadGameState) {
    const uint32_t layout = abi::a0(ctx), mode = abi::a1(ctx);
    // The reset has to stay ahead of ReadChartSection, which fills the chart from the save further
    // down.
    abi::call_at(rdram, ctx, fn::ResetChart, {});
    abi::call(FlagTableLoadBits, rdram, ctx, mem_u32(rdram, mem::flag_table), mem_u32(rdram, layout + mem::save_layout::flags));
    // Done after the flag table is loaded, so the marker ends up 0 whatever the save held.
    abi::call(SetGameFlag, rdram, ctx, high_flag_marker, 0);
    const uint32_t position = mem_u32(rdram, layout + mem::save_layout::position);
    abi::call(ReadWorldPosition, rdram, ctx, position, mode);
    abi::call_at(rdram, ctx, fn::MapViewUnpackFlags, {mem_u32(rdram, layout + mem::save_layout::pieces)});
    abi::call(ReadStateStream, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::stream));
    abi::call(ReadChartSection, rdram, ctx, mem_u32(rdram, layout + mem::save_layout::chart));
    // The tick count is the one header field taken back here; the ids and the name are not read.
    mem_u32(rdram, clock_of(rdram) + mem::world_clock::counter) = mem_u32(rdram, mem_u32(rdram, layout + mem::save_layout::header) + mem::save_header::ticks);
    if (mode == 0) return;
    // The world is placed afresh: no map point recorded, the second map id not set.
    mem_u16(rdram, mem::recording) = 0;
    mem_u16(rdram, mem::world_placed) = 1;
    // `position` is an address in the caller's buffer, so this line changes the saved section
    // itself, after ReadWorldPosition has copied it.
    mem_u16(rdram, position + mem::map_point::map_2) = no_map;
    mem_u16(rdram, mem::map_id_2) = no_map;
    mem_u16(rdram, mem::party_block_none) = no_map;
}

// A null record gives 0 and leaves the destination untouched; WriteSaveHeader relies on that 0 to
// clear the id of an empty party slot.
GAME_FUNC(CopyIdIfPresent) {
    const uint32_t destination = abi::a0(ctx), record = abi::a1(ctx);
    if (record == 0) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u16(rdram, destination) = mem_u16(rdram, record + mem::character::id);
    abi::ret(ctx, 1);
}

// The name is that of the member who carries the entity record's leader id; when no member
// does, the field stays empty. It never takes more than its 52 bytes.
GAME_FUNC(WriteSaveHeader) {
    const uint32_t header = abi::a0(ctx);
    mem_u32(rdram, header + mem::save_header::ticks) = mem_u32(rdram, clock_of(rdram) + mem::world_clock::counter);
    const uint32_t p = party_of(rdram);
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t member = mem_u32(rdram, p + 4 * i);
        if (abi::call(CopyIdIfPresent, rdram, ctx, header + mem::save_header::ids + 2 * i, member) == 0)
            mem_u16(rdram, header + mem::save_header::ids + 2 * i) = 0;
    }
    // The leader's id comes from the entity table's rows, not from the first party slot, so the
    // name can belong to any of the members.
    const uint32_t rows = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows);
    const uint32_t id = mem_u16(rdram, rows + leader_row * mem::character_row::size + mem::character_row::id);
    const uint32_t member = abi::call_at(rdram, ctx, fn::QueryById, {p, id});
    const uint32_t name = member != 0 ? mem_u32(rdram, member + mem::character::name) : 0;
    // Stopping at n + 1 keeps a byte for the terminator: with a limit of 52, at most 51 characters
    // are copied and the zero goes to index 51.
    uint32_t n = 0;
    if (name != 0)
        for (; n + 1 < mem::save_header::name_limit; n++) {
            const uint8_t c = mem_u8(rdram, name + n);
            if (c == 0) break;
            mem_u8(rdram, header + mem::save_header::name + n) = c;
        }
    // Also runs when no name was found: n is still 0, which makes the field an empty string.
    mem_u8(rdram, header + mem::save_header::name + n) = 0;
}

GAME_FUNC(WriteWorldPosition) {
    const uint32_t section = abi::a0(ctx), mode = abi::a1(ctx);
    if (mode == 0) return;
    // Recording goes first, with the entry point as its argument, because the copy below takes the
    // section from there.
    abi::call_at(rdram, ctx, fn::RecordMapPoint, {mem_u32(rdram, mem::field_state), mem::entry_point});
    abi::call(memcpy, rdram, ctx, section, mem::entry_point, mem::map_point::size);
}

GAME_FUNC(ReadWorldPosition) {
    const uint32_t section = abi::a0(ctx), mode = abi::a1(ctx);
    if (mode == 0) return;
    abi::call(memcpy, rdram, ctx, mem::entry_point, section, mem::map_point::size);
    mem_u16(rdram, mem::world_placed) = 1;
    // Without a field state the entry point is still restored and the world marked as placed, but
    // no exit is made.
    if (mem_u32(rdram, mem::field_state) == 0) return;
    // Widens a signed halfword to a full argument word, so a coordinate of -2, stored as 0xFFFE,
    // is passed as 0xFFFFFFFE and not as 65534.
    const auto s16 = [&](uint32_t off) { return static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, section + off))); };
    abi::call_at(rdram, ctx, fn::MakeLoadExit, {s16(mem::map_point::map), s16(mem::map_point::x), s16(mem::map_point::z), section});
}

GAME_FUNC(WriteChartSection) {
    const uint32_t section = abi::a0(ctx);
    // The order bytes and the records are copied at full length whatever the count, so the section
    // has a fixed size and ReadChartSection can mirror it step by step.
    mem_u8(rdram, section + mem::save_chart::count) = mem_u8(rdram, mem::chart_count);
    for (uint32_t i = 0; i < chart_limit; i++) mem_u8(rdram, section + mem::save_chart::order + i) = mem_u8(rdram, mem::chart_free + i);
    for (uint32_t i = 0; i < mem::save_chart::records_size; i++)
        mem_u8(rdram, section + mem::save_chart::records + i) = mem_u8(rdram, mem::chart_slots + i);
}

// A count above the chart's 19 records can only come from damaged data: it is held at 19 so
// that the chart code never walks past its records.
GAME_FUNC(ReadChartSection) {
    const uint32_t section = abi::a0(ctx);
    const uint8_t count = mem_u8(rdram, section + mem::save_chart::count);
    // A stored count of 25 becomes 19, while 19 and below pass unchanged.
    mem_u8(rdram, mem::chart_count) = count > chart_limit ? static_cast<uint8_t>(chart_limit) : count;
    for (uint32_t i = 0; i < chart_limit; i++) mem_u8(rdram, mem::chart_free + i) = mem_u8(rdram, section + mem::save_chart::order + i);
    for (uint32_t i = 0; i < mem::save_chart::records_size; i++)
        mem_u8(rdram, mem::chart_slots + i) = mem_u8(rdram, section + mem::save_chart::records + i);
}

}  // namespace game
