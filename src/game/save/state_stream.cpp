/*
 * Packs the running game's state into one section of the save buffer as a run of bit fields, and
 * rebuilds the game from the same run. The fields carry no tags, so WriteStateStream and
 * ReadStateStream must take the same fields in the same order and widths; a change on one side
 * shifts everything read after it. Absent characters still take up their room. A small stream
 * record on the stack holds the position, and each helper or called routine moves it on.
 * Characters and the inventory go through their own routines, while clock, party words, weather
 * and options are handled here.
 */
#include "libs/memory/memory.h"
#include "recomp/sections.h"
#include "save/local.h"
#include "memory/memory.h"

namespace game {
using namespace save;

namespace save {
// This and the two wrappers below hand the stream record's console address to the bit stream. The
// position lives in that record, so the order of calls is the layout of the data.
void stream_put(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t value, uint32_t bits) {
    abi::call(BitStreamWrite, rdram, ctx, stream, value, bits);
}
uint32_t stream_take(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t bits) {
    return abi::call(BitStreamRead, rdram, ctx, stream, bits);
}
void stream_skip(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t bits) {
    abi::call(BitStreamSkip, rdram, ctx, stream, bits);
}

// Size of the block after the leader: 160 bits of name plus 4 bits for each spell of schools 1 to
// 3. With 13 spells in each school that is 160 + 4 * 39 = 316 bits. Both directions skip by this
// sum when there is no leader, so it has to match what WriteLeaderExtra and ReadLeaderExtra move.
uint32_t leader_extra_bits(uint8_t* rdram) {
    const uint32_t table = mem_u32(rdram, mem::spell_table);
    uint32_t spells = 0;
    for (uint32_t school = 1; school <= 3; school++) spells += mem_u8(rdram, table + mem::spell_header::counts + school);
    return leader_name_bits + 4 * spells;
}
}  // namespace save

namespace {

void put(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t value, uint32_t bits) {
    stream_put(rdram, ctx, stream, value, bits);
}
uint32_t take(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t bits) {
    return stream_take(rdram, ctx, stream, bits);
}

// A scaled float: field i of the five (three weather fields, two option levels).
void put_scaled(uint8_t* rdram, recomp_context* ctx, uint32_t stream, float value, uint32_t scale, uint32_t i) {
    // The scale depends on the kind of field, weather or option, while i picks the conversion
    // threshold. The result is a whole number, so any fraction left after scaling is lost in the
    // save.
    const float product = value * recomp::load_f32(rdram, scale);
    put(rdram, ctx, stream, to_unsigned(product, recomp::load_f32(rdram, thresholds[i])), 32);
}
float take_scaled(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t i) {
    // The 32-bit field is unsigned; the double for field i serves values with bit 31 set. One read
    // factor then undoes the scaling for all five fields.
    const float f = from_unsigned(take(rdram, ctx, stream, 32), recomp::load_f64(rdram, high_bits[i]));
    return f * recomp::load_f32(rdram, mem::read_scale);
}

// The inventory's virtual slot with the stream.
void inventory_method(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t stream) {
    const uint32_t inventory = mem_u32(rdram, party_of(rdram) + mem::party::inventory);
    // Entries are 8 bytes, so slot 4 lies 32 bytes into the table and slot 5 lies 40 bytes in.
    const uint32_t entry = mem_u32(rdram, inventory) + 8 * slot;
    // The delta is sign-extended before it is added, so a stored 0xFFF8 moves the object pointer
    // back by 8 rather than forward by 65528.
    const uint32_t self = inventory + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry)));
    abi::call(recomp::get_function(mem_u32(rdram, entry + 4)), rdram, ctx, self, stream);
}

}  // namespace

GAME_FUNC(WriteGameTime) {
    const uint32_t stream = abi::a0(ctx);
    put(rdram, ctx, stream, abi::call_at(rdram, ctx, fn::GetClockTicks, {clock_of(rdram)}), 32);
}

GAME_FUNC(ReadGameTime) {
    const uint32_t stream = abi::a0(ctx);
    const uint32_t time = take(rdram, ctx, stream, 32);
    abi::call_at(rdram, ctx, fn::SetClockTicks, {clock_of(rdram), time});
}

// The word written is the party's gold. ReadWord32 is its counterpart and merely returns the
// value; ReadStateStream stores it.
GAME_FUNC(WritePartyCounter) { put(rdram, ctx, abi::a0(ctx), mem_u32(rdram, party_of(rdram) + mem::party::gold), 32); }

GAME_FUNC(ReadWord32) { abi::ret(ctx, take(rdram, ctx, abi::a0(ctx), 32)); }

// Two-minute steps; the field keeps the low 12 bits of the 16-bit quotient, and its top
// value means no time set.
GAME_FUNC(WriteTickTime) {
    const uint32_t stream = abi::a0(ctx), ticks = abi::a1(ctx);
    // The division drops the remainder: 1000000 ticks give 138, which reads back as 993600, so a
    // time can lose up to 7199 ticks.
    const uint32_t field = ticks == no_time ? tick_unset : (ticks / tick_step) & 0xFFFFu;
    put(rdram, ctx, stream, field, tick_bits);
}

GAME_FUNC(ReadTickTime) {
    // The unset value is tested before multiplying, as it would otherwise come back as an ordinary
    // time. The largest real field, 4094, gives 29476800 ticks.
    const uint32_t field = take(rdram, ctx, abi::a0(ctx), tick_bits);
    abi::ret(ctx, field == tick_unset ? no_time : field * tick_step);
}

GAME_FUNC(WriteStateStream) {
    const uint32_t section = abi::a0(ctx);
    // The first 8 bytes of the frame are the stream record, the 16 after them the weather copy.
    StackFrame frame(ctx, 8 + weather_size);
    const uint32_t stream = frame.base(), weather_copy = frame.base() + 8;
    bit_stream_init(rdram, stream, section);
    const uint32_t p = party_of(rdram);
    // The copies are synchronised first because every character below is fetched through
    // GetCharacterCopy, not from the party record.
    abi::call_at(rdram, ctx, fn::SyncCharacterCopies, {p});

    abi::call(WriteGameTime, rdram, ctx, stream);
    abi::call(WritePartyCounter, rdram, ctx, stream);
    // The timers go out in the order c, b, a, and the reader stores them in that order too.
    abi::call(WriteTickTime, rdram, ctx, stream, mem_u32(rdram, p + mem::party::timer_c));
    abi::call(WriteTickTime, rdram, ctx, stream, mem_u32(rdram, p + mem::party::timer_b));
    abi::call(WriteTickTime, rdram, ctx, stream, mem_u32(rdram, p + mem::party::timer_a));

    const uint32_t leader = abi::call_at(rdram, ctx, fn::GetCharacterCopy, {0});
    abi::call_at(rdram, ctx, fn::WritePartyMember, {stream, leader});
    // Without a leader there is no name to read: the extra's bits are left as they are.
    if (leader != 0)
        abi::call_at(rdram, ctx, fn::WriteLeaderExtra, {stream, leader});
    else
        abi::call(BitStreamSkip, rdram, ctx, stream, leader_extra_bits(rdram));
    // Slots 0 to 3 take 1280 bits each and slots 4 to 8 take 720, present or not: 4 * 1280 + 5 *
    // 720 = 8720 bits besides the leader's extra block.
    for (uint32_t n = 1; n <= 3; n++)
        abi::call_at(rdram, ctx, fn::WritePartyMember, {stream, abi::call_at(rdram, ctx, fn::GetCharacterCopy, {n})});
    for (uint32_t n = 4; n <= 8; n++)
        abi::call_at(rdram, ctx, fn::WriteCharacter, {stream, abi::call_at(rdram, ctx, fn::GetCharacterCopy, {n})});
    inventory_method(rdram, ctx, inventory_write_slot, stream);

    abi::call(memcpy, rdram, ctx, weather_copy, mem::weather, weather_size);
    put_scaled(rdram, ctx, stream, recomp::load_f32(rdram, weather_copy + mem::weather_record::intensity), mem::weather_scale, 0);
    put_scaled(rdram, ctx, stream, recomp::load_f32(rdram, weather_copy + mem::weather_record::fog), mem::weather_scale, 1);
    put_scaled(rdram, ctx, stream, recomp::load_f32(rdram, weather_copy + mem::weather_record::lightning), mem::weather_scale, 2);
    put(rdram, ctx, stream, mem_u8(rdram, weather_copy + mem::weather_record::kind), 8);
    put_scaled(rdram, ctx, stream, recomp::load_f32(rdram, mem::effect_volume), mem::option_scale, 3);
    put_scaled(rdram, ctx, stream, recomp::load_f32(rdram, mem::ambient_volume), mem::option_scale, 4);
    put(rdram, ctx, stream, mem_u8(rdram, mem::options_page_mode), 1);  // its lowest bit
}

// The party is rebuilt from the stream. Only members that are there are counted: a save
// without a first member would otherwise claim one more member than the party holds.
GAME_FUNC(ReadStateStream) {
    const uint32_t section = abi::a0(ctx);
    StackFrame frame(ctx, 8 + weather_size);
    const uint32_t stream = frame.base(), record = frame.base() + 8;
    bit_stream_init(rdram, stream, section);
    const uint32_t p = party_of(rdram);

    abi::call(ReadGameTime, rdram, ctx, stream);
    // The old party is released and a new one set up before gold, timers and members are stored
    // into the record.
    abi::call_at(rdram, ctx, fn::FreeParty, {p});
    abi::call_at(rdram, ctx, fn::NewParty, {p});
    mem_u32(rdram, p + mem::party::gold) = abi::call(ReadWord32, rdram, ctx, stream);
    mem_u32(rdram, p + mem::party::timer_c) = abi::call(ReadTickTime, rdram, ctx, stream);
    mem_u32(rdram, p + mem::party::timer_b) = abi::call(ReadTickTime, rdram, ctx, stream);
    mem_u32(rdram, p + mem::party::timer_a) = abi::call(ReadTickTime, rdram, ctx, stream);

    const uint32_t leader = abi::call_at(rdram, ctx, fn::ReadPartyMember, {stream});
    mem_u32(rdram, p) = leader;
    if (leader != 0) {
        abi::call_at(rdram, ctx, fn::ReadLeaderExtra, {stream, leader});
        mem_u8(rdram, p + mem::party::member_count) = static_cast<uint8_t>(mem_u8(rdram, p + mem::party::member_count) + 1);
    } else {
        // Without a leader the extra block is still passed over, so that member 1 is read from its
        // own first bit.
        abi::call(BitStreamSkip, rdram, ctx, stream, leader_extra_bits(rdram));
    }
    for (uint32_t n = 1; n <= 3; n++) {
        const uint32_t member = abi::call_at(rdram, ctx, fn::ReadPartyMember, {stream});
        // The pointer is stored even when it is 0, so members keep their places. With member 2
        // missing, p + 8 holds 0, member 3 still goes to p + 12, and the count ends at 3 if the
        // others are there.
        mem_u32(rdram, p + 4 * n) = member;
        if (member != 0) mem_u8(rdram, p + mem::party::member_count) = static_cast<uint8_t>(mem_u8(rdram, p + mem::party::member_count) + 1);
    }
    for (uint32_t n = 4; n <= 8; n++)
        abi::call_at(rdram, ctx, fn::SetCharacterCopy, {abi::call_at(rdram, ctx, fn::ReadCharacter, {stream}), n});
    // The inventory sits between the last companion and the weather, as in the writer.
    inventory_method(rdram, ctx, inventory_read_slot, stream);

    // Clearing the record first keeps stack leftovers out of the bytes that no field below fills,
    // since the memcpy takes all 16.
    for (uint32_t i = 0; i < weather_size; i += 4) mem_u32(rdram, record + i) = 0;
    recomp::store_f32(rdram, record + mem::weather_record::intensity, take_scaled(rdram, ctx, stream, 0));
    recomp::store_f32(rdram, record + mem::weather_record::fog, take_scaled(rdram, ctx, stream, 1));
    recomp::store_f32(rdram, record + mem::weather_record::lightning, take_scaled(rdram, ctx, stream, 2));
    mem_u8(rdram, record + mem::weather_record::kind) = static_cast<uint8_t>(take(rdram, ctx, stream, 8));
    // The clock and the global weather record receive the same values; the pending mark is raised
    // once both are in place.
    abi::call_at(rdram, ctx, fn::StoreClockRecord, {clock_of(rdram), record});
    abi::call(memcpy, rdram, ctx, mem::weather, record, weather_size);
    mem_u32(rdram, mem::pending_weather) = 1;

    recomp::store_f32(rdram, mem::effect_volume, take_scaled(rdram, ctx, stream, 3));
    recomp::store_f32(rdram, mem::ambient_volume, take_scaled(rdram, ctx, stream, 4));
    // The last bit goes through SetDisplayMode instead of being stored straight into the option
    // byte.
    abi::call_at(rdram, ctx, fn::SetDisplayMode, {take(rdram, ctx, stream, 1)});
}

}  // namespace game
