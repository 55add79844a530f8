/*
 * Builds a small, fully known game in console memory and answers the routines the save code calls,
 * so that a test can save, wipe the live state, load and compare. SetUp registers the doubles
 * before planting, because planting the party already calls one of them. Writer and reader doubles
 * use the same fixed widths on the game's own bit stream, so a field keeps its position whatever
 * the slots before it hold. Party members and character copies are separate heap blocks under one
 * tag, each with its own name block. The bit helpers and the reference check-sum look into a
 * section without going through the save code.
 */
#pragma once
// Fixture for the save buffer: a small game in play (party of characters on the game heap,
// clock, flags, map pieces, chart, weather, world position) and faithful doubles for what
// other areas do for the save: the party and clock routines, the character copies, the
// character and inventory writers (fixed widths: an id byte and a marker word, the rest
// skipped), the map pieces and the option switch.
#include <string>
#include <vector>

#include "game/world/world_fixture.h"
#include "heap/heap.h"
#include "memory/prelude.h"
#include "libs/memory/memory.h"
#include "save/save.h"
#include "save_addresses.h"
#include "memory/memory.h"

namespace savetest {

namespace ab = game::abi;
namespace wd = game::world;
using worldtest::kHeap;
using worldtest::kHeapSize;

inline constexpr uint32_t kCopies = 0x800DA4E0;      // word: the nine character copies
inline constexpr uint32_t kMaps = 0x800DFBA4;        // the map list (zero-terminated words)
inline constexpr uint32_t kScreenW = 0x800D8068, kScreenH = 0x800D806C;
inline constexpr uint32_t kWeatherIntensity = 0x800D8420, kWeatherHaze = 0x800D8428;
inline constexpr uint32_t kCharTag = 0x800CDDB0;
inline constexpr uint32_t kInventoryRead = 0x800733EC, kInventoryWrite = 0x800734C4;
// The delta is the offset the vtable entries add to the object, so the inventory doubles receive
// the inventory's address plus 4.
inline constexpr uint32_t kInventorySize = 6056, kInventoryDelta = 4;
inline constexpr uint32_t kMarker = 0x30;  // a character's word the doubles carry through the stream
inline constexpr uint32_t kNameSize = 24;
// Flag ids below this are the ones planted and wiped; 3999 is the highest.
inline constexpr uint32_t kStoredFlags = 4000;
// Schools 1, 2, 3 of the spell table: 10, 6 and 4 spells, so the leader extra is 240 bits.
inline constexpr uint8_t kSchoolSpells[3] = {10, 6, 4};
// 160 bits hold a 20-byte name and each of the 20 spells takes 4 bits: 160 + 80 = 240.
inline constexpr uint32_t kLeaderExtraBits = 160 + 4 * (10 + 6 + 4);
inline constexpr uint32_t kInventoryBits = 5612;
// Where the fields after the characters start, and the stream's whole width.
inline constexpr uint32_t kWeatherAt = 100 + 1280 + kLeaderExtraBits + 3 * 1280 + 5 * 720 + kInventoryBits;
// The weather starts at 100 + 1280 + 240 + 3840 + 3600 + 5612 = 14672, and 169 more bits end the
// stream at 14841, inside the section's 15872.
inline constexpr uint32_t kStreamBits = kWeatherAt + 3 * 32 + 8 + 2 * 32 + 1;

// Scale constants of the game data: both writers scale by 1024, the reader by 1/1024.
inline constexpr float kScale = 1024.0f;
// 2^31, the first value too large for a signed 32-bit word; planted in every threshold.
inline constexpr float kTwo31 = 2147483648.0f;

// Bits `n` at bit `at` of a section (least significant bit first).
inline uint32_t bits_at(uint32_t section, uint32_t at, uint32_t n) {
    // Bits may cross bytes: at = 6, n = 4 takes bits 6 and 7 of byte 0 as the low half of the
    // result, then bits 0 and 1 of byte 1 as the high half.
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++) v |= ((kit::r8(section + (at + i) / 8) >> ((at + i) & 7)) & 1u) << i;
    return v;
}
inline void put_bits(uint32_t section, uint32_t at, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; i++) {
        // Each bit is changed by reading and rewriting its byte, so neighbouring fields keep their
        // values.
        const uint32_t a = section + (at + i) / 8, b = (at + i) & 7;
        kit::w8(a, static_cast<uint8_t>((kit::r8(a) & ~(1u << b)) | (((v >> i) & 1u) << b)));
    }
}

// The check-sum by the polynomial's own definition, one bit at a time: the bytes in address
// order, most significant bit first, shifted through a register that starts at 0; each bit
// that leaves the top folds the polynomial in. No table, no final inversion.
inline uint32_t reference_crc(const std::vector<uint8_t>& bytes) {
    // Worked example: the bytes 01 00 00 00 00 leave 0x01000000 after four bytes; seven more
    // shifts make it 0x80000000, and the last shift drops the top bit and folds in the polynomial,
    // giving 0x04C11DB7. Up to four bytes simply come out as their own big-endian value.
    uint32_t r = 0;
    for (uint8_t byte : bytes)
        for (int i = 7; i >= 0; i--) {
            // Taken before the shift, which loses it.
            const uint32_t top = r >> 31;
            r = (r << 1) | ((byte >> i) & 1u);
            if (top) r ^= 0x04C11DB7u;
        }
    return r;
}

struct Member {
    uint8_t number;  // 0: empty slot
    std::string name;
    uint32_t marker;
};

class SaveTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The check-sum table has to stand before a test saves or validates a buffer.
        kit::call(game::BuildCrcTable);
        // Has to come before plant_game, whose party is made by the NewParty double.
        doubles();
        plant_game();
    }

    // ---- The game's records ----
    static uint32_t heap_block(uint32_t size) {
        // Taken from the game heap under kCharTag because the doubles release these blocks with
        // heap_free and the same tag. Clearing goes by whole words, so sizes are multiples of 4.
        const uint32_t b = kit::call(game::HeapAlloc, size, kCharTag, 0).u32();
        for (uint32_t i = 0; i < size; i += 4) kit::w32(b + i, 0);
        return b;
    }
    static uint32_t new_character(uint8_t number, const std::string& name, uint32_t marker) {
        const uint32_t c = heap_block(72), n = heap_block(kNameSize);
        // The low byte is the number the stream carries; 0x200 is put back on reading. Number 5
        // gives id 0x205.
        kit::w16(c + sv::ch_id, static_cast<uint16_t>(0x200 | number));
        kit::w32(c + sv::ch_name, n);
        // Cut at 20 characters, which fits the 160 name bits and leaves room for the ending zero
        // in the 24-byte block.
        kit::write_string(n, name.substr(0, 20));
        kit::w32(c + kMarker, marker);
        return c;
    }
    static void free_character(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
        // The name goes first, since its address is read from the record about to be released.
        game::heap_free(rdram, ctx, recomp::mem_u32(rdram, c + sv::ch_name), kCharTag, 0);
        game::heap_free(rdram, ctx, c, kCharTag, 0);
    }
    static uint32_t party() { return kit::r32(sv::party_record); }
    static uint32_t member(uint32_t slot) { return kit::r32(party() + 4 * slot); }
    static uint32_t copy(uint32_t slot) { return kit::r32(kit::r32(kCopies) + 4 * slot); }

    void set_party(const std::vector<Member>& members) {
        // Needs at least four members, empty ones included, since all four slots are read. It only
        // overwrites the slot pointers; releasing characters that were there before is up to the
        // caller.
        const uint32_t p = party();
        for (uint32_t i = 0; i < 4; i++) {
            const Member& m = members[i];
            kit::w32(p + 4 * i, m.number ? new_character(m.number, m.name, m.marker) : 0);
        }
        // Counts filled slots, not the highest one: members in slots 0, 1 and 3 give 3.
        uint8_t count = 0;
        for (const Member& m : members) count = static_cast<uint8_t>(count + (m.number != 0));
        kit::w8(p + sv::p_count, count);
    }

    void plant_game() {
        // Flags.
        plant_flags(kStoredFlags);
        // 7 and 8 lie on either side of a multiple of eight, and 3999 is the last stored id, so an
        // error at a byte edge or at the end shows.
        for (uint32_t id : {2u, 7u, 8u, 100u, 2500u, 3999u}) poke(id, 1);
        poke(game::flags::weather_flags_last, 1);  // as the snapshot's weather kind 2 sets them
        // The clock.
        clock_ = kit::alloc(56);
        kit::w32(sv::clock_record, clock_);
        kit::w32(clock_ + sv::c_ticks_all, 0x12345678);
        // All bits set, so that a field written or read too narrow is noticed.
        kit::w32(clock_ + sv::c_time, 0xFFFFFFFF);
        // The clock's weather differs from the snapshot planted in plant_world (kind 1 against 2,
        // intensity 0.75 against 0.5), so a test can tell which of the two a value came from.
        kit::w8(clock_ + sv::c_weather_kind, 1);
        kit::wf32(clock_ + sv::c_intensity, 0.75f);
        kit::wf32(clock_ + sv::c_haze, 0.25f);
        kit::wf32(clock_ + sv::c_storm, 3.5f);
        // With real_party_ set, making the party is left to the derived fixture.
        if (!real_party_) plant_party();
        plant_world();
    }
    void plant_party() {
        // The party, its inventory and the character copies.
        kit::w32(sv::party_record, kit::alloc(40));
        // The double clears the whole record and attaches a new inventory, so every party field
        // has to be written after this call.
        kit::call(0x800746E0u, party());
        // The one inventory word the doubles carry through the stream, just behind the vtable
        // pointer.
        kit::w32(kit::r32(party() + sv::p_inventory) + kInventoryDelta, 0xC0FFEE11);
        kit::w32(party() + sv::p_word, 0xFFFFFFFF);
        kit::w32(party() + sv::p_ticks_20, 7200 * 3);
        kit::w32(party() + sv::p_ticks_1c, 0xFFFFFFFF);
        kit::w32(party() + sv::p_ticks_18, 7200 * 100);
        // Nine pointers of four bytes, one for each copy slot.
        kit::w32(kCopies, kit::alloc(36));
        // Slot 2 is empty between filled ones, so the save has to keep members in their slots
        // rather than close the gap.
        set_party({{5, "Aldwen", 0xA0A0A0A0}, {6, "Brisk", 0xB1}, {0, "", 0}, {9, "Corvale", 0xC2}});
        const uint32_t companion = new_character(0x98, "Dessa", 0xD3);
        // Slot 6 lies outside the four that mirror members, so a sync leaves this companion alone.
        kit::w32(kit::r32(kCopies) + 4 * 6, companion);
        // The entity record names member 0 as the one whose name the header carries.
        entity_record_ = kit::alloc(0x4C84);
        const uint32_t entities = kit::alloc(20);
        kit::w32(entities + sv::e_record, entity_record_);
        kit::w32(sv::entity_table, entities);
        // Aldwen's id, 0x200 | 5; it has to match a member's id halfword for QueryById to find the
        // name.
        kit::w16(entity_record_ + sv::er_leader_id, 0x205);
    }
    void plant_world() {
        // Spell table: counts of schools 1-3.
        const uint32_t spells = kit::alloc(20);
        // Bytes 2, 3 and 4 hold the counts of schools 1 to 3, the same bytes spell_bits adds up.
        for (uint32_t s = 0; s < 3; s++) kit::w8(spells + 2 + s, kSchoolSpells[s]);
        kit::w8(spells + 1 + 4, 10);  // school 4 is not the leader extra's
        kit::w32(sv::spell_table, spells);
        // The world position: recording on, the leader standing in a section.
        leader_ = kit::alloc(1920);
        kit::w32(sv::leader_actor, leader_);
        kit::wf32(leader_ + game::mem::actor::position, 12.5f);
        kit::wf32(leader_ + game::mem::actor::position + 4, -3.0f);
        kit::wf32(leader_ + game::mem::actor::position + 8, 900.25f);
        kit::wf32(leader_ + game::mem::actor::facing, 0.0f);
        kit::wf32(leader_ + game::mem::actor::facing + 4, -1.0f);
        kit::w16(sv::recording, 1);
        kit::w16(game::mem::section_grid_centre_x, 7);
        kit::w16(game::mem::section_grid_centre_z, 12);
        kit::w16(game::mem::section_grid_map_id, 3);
        kit::w16(game::mem::map_id_2, 4);
        kit::w16(game::mem::section_grid_map_id_3, 0xFFFF);
        kit::wf32(game::mem::camera_rig, 1.0f);
        kit::wf32(game::mem::camera_rig + 4, 2.0f);
        kit::wf32(game::mem::camera_rig + 8, 3.0f);
        // The chart: three entries in use.
        kit::w8(sv::chart_count, 3);
        // The order runs backwards, 18 down to 0, so it differs from an untouched or freshly
        // numbered list.
        for (uint32_t i = 0; i < sv::chart_limit; i++) kit::w8(sv::chart_order + i, static_cast<uint8_t>(18 - i));
        // The factor 7 is odd, so no two of the 228 bytes are equal modulo 256 and a shifted copy
        // cannot match; byte 37, for example, is 260 - 256 = 4.
        for (uint32_t i = 0; i < sv::chart_records_size; i++) kit::w8(sv::chart_records + i, static_cast<uint8_t>(i * 7 + 1));
        // Map pieces: two maps of 3 and 30 pieces.
        maps_.clear();
        for (uint32_t pieces : {3u, 30u}) {
            // Four bytes of head, then 14-byte entries with the piece id first and its state at
            // +2. The extra entry is for the id of 0 that ends the walk.
            const uint32_t m = kit::alloc(4 + 14 * (pieces + 1));
            for (uint32_t k = 0; k < pieces; k++) {
                kit::w16(m + 4 + 14 * k, static_cast<uint16_t>(k + 1));
                // Sets each third piece, starting with the first, in both maps. Packed in order,
                // that is bit 0 from the first map and bits 3, 6, 9 and so on from the second, so
                // the first byte is 0x49.
                kit::w16(m + 4 + 14 * k + 2, static_cast<uint16_t>((k * 5 + pieces) % 3 == 0));
            }
            maps_.push_back(m);
        }
        // The list's order fixes the bit order: the second map's pieces begin at bit 3, right
        // after the first map's three.
        for (std::size_t i = 0; i < maps_.size(); i++) kit::w32(kMaps + 4 * static_cast<uint32_t>(i), maps_[i]);
        kit::w32(kMaps + 4 * static_cast<uint32_t>(maps_.size()), 0);
        // Weather snapshot and options; the game data of the scaled floats.
        kit::wf32(sv::weather + sv::w_intensity, 0.5f);
        kit::wf32(sv::weather + sv::w_haze, 0.125f);
        kit::wf32(sv::weather + sv::w_storm, 2.0f);
        kit::w8(sv::weather + sv::w_kind, 2);
        kit::wf32(sv::option_level_1, 0.75f);
        kit::wf32(sv::option_level_2, 0.375f);
        kit::w8(sv::option_switch, 1);
        // 0.75 goes out as 768 and comes back as exactly 0.75. The levels planted above are all
        // multiples of 1/1024, so a round trip can be compared without a tolerance.
        kit::wf32(sv::weather_scale, kScale);
        kit::wf32(sv::option_scale, kScale);
        kit::wf32(sv::read_scale, 1.0f / kScale);
        for (uint32_t t : sv::thresholds) kit::wf32(t, kTwo31);
        // 2^32 as a double, the difference between a word with its top bit set read as signed and
        // as unsigned.
        for (uint32_t h : sv::high_bits) kit::wf64(h, 4294967296.0);
        // The save picture's rectangle: x = (W / 320) * 40, y = 60 (H / 240).
        kit::wf32(sv::pic_a, 320.0f);
        kit::wf32(sv::pic_b, 40.0f);
        kit::wf32(sv::pic_c, 240.0f);
        for (uint32_t t : sv::pic_thresholds) kit::wf32(t, kTwo31);
        // At 320 by 240 both ratios are 1, which puts the rectangle at x = 40, y = 60.
        kit::w32(kScreenW, 320);
        kit::w32(kScreenH, 240);
    }

    // ---- Doubles ----
    static uint32_t arg(recomp_context* ctx, int i) { return kit::arg_u32(ctx, i); }
    // The doubles run inside a console call, so they pass on its memory and context rather than
    // start a new call with kit::call. Using the game's stream routines moves the stream's own
    // position along.
    static void write_bits(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t v, uint32_t n) {
        ab::call(game::BitStreamWrite, rdram, ctx, stream, v, n);
    }
    static uint32_t read_bits(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t n) {
        return ab::call(game::BitStreamRead, rdram, ctx, stream, n);
    }
    static void skip_bits(uint8_t* rdram, recomp_context* ctx, uint32_t stream, uint32_t n) {
        ab::call(game::BitStreamSkip, rdram, ctx, stream, n);
    }
    // A character block of `width` bits: the id number, the marker word, the rest skipped.
    static void write_block(uint8_t* rdram, recomp_context* ctx, uint32_t width) {
        const uint32_t stream = arg(ctx, 0), c = arg(ctx, 1);
        // An empty slot still takes its full width, or all later fields would shift. It reads back
        // as empty as long as the skipped id bits are 0.
        if (c == 0) return skip_bits(rdram, ctx, stream, width);
        // Only the low byte of the id goes out: 0x205 is stored as 5.
        write_bits(rdram, ctx, stream, recomp::mem_u16(rdram, c) & 0xFF, 8);
        write_bits(rdram, ctx, stream, recomp::mem_u32(rdram, c + kMarker), 32);
        // 40 bits are used by now, so 1240 remain of a 1280-bit block and 680 of a 720-bit one.
        skip_bits(rdram, ctx, stream, width - 40);
    }
    static uint32_t read_block(uint8_t* rdram, recomp_context* ctx, uint32_t width) {
        const uint32_t stream = arg(ctx, 0);
        // The number decides whether a character follows, so it is read before anything is
        // allocated.
        const uint32_t n = read_bits(rdram, ctx, stream, 8);
        if (n == 0) {
            // Eight bits are already consumed; skipping the rest brings the stream to the next
            // block.
            skip_bits(rdram, ctx, stream, width - 8);
            return 0;
        }
        // The new character belongs to whoever stores the returned address. Its name stays empty
        // here, since a block carries none; for the leader, ReadLeaderExtra fills it in.
        const uint32_t c = game::heap_alloc(rdram, ctx, 72, kCharTag, 0), name = game::heap_alloc(rdram, ctx, kNameSize, kCharTag, 0);
        // Cleared so that fields the stream does not carry read as 0 instead of what the heap
        // block held before.
        for (uint32_t i = 0; i < 72; i += 4) recomp::mem_u32(rdram, c + i) = 0;
        for (uint32_t i = 0; i < kNameSize; i += 4) recomp::mem_u32(rdram, name + i) = 0;
        recomp::mem_u16(rdram, c) = static_cast<uint16_t>(0x200 | n);
        recomp::mem_u32(rdram, c + sv::ch_name) = name;
        recomp::mem_u32(rdram, c + kMarker) = read_bits(rdram, ctx, stream, 32);
        skip_bits(rdram, ctx, stream, width - 40);
        return c;
    }
    static uint32_t spell_bits(uint8_t* rdram) {
        // Looked up on every call, so the width follows the table: (10 + 6 + 4) * 4 = 80 bits.
        const uint32_t t = recomp::mem_u32(rdram, sv::spell_table);
        return 4u * (recomp::mem_u8(rdram, t + 2) + recomp::mem_u8(rdram, t + 3) + recomp::mem_u8(rdram, t + 4));
    }

    void doubles() {
        // The world doubles go in either way; only the character, copy, party and inventory ones
        // give way to the real routines.
        if (!real_party_) party_doubles();
        world_doubles();
    }
    // The character, copy, party and inventory routines, as fixed-width blocks.
    void party_doubles() {
        // Each entry gives the address to answer for, a name, the number of arguments and the
        // body, whose result is what the caller gets back.
        auto& r = rec();
        // Party members take 1280 bits and plain characters 720; the reader below has to use the
        // same widths.
        r.at(sv::calls::write_party_member, "WritePartyMember", 2, [](uint8_t* m, recomp_context* c) {
            write_block(m, c, 1280);
            return 0u;
        });
        r.at(sv::calls::read_party_member, "ReadPartyMember", 1, [](uint8_t* m, recomp_context* c) { return read_block(m, c, 1280); });
        r.at(sv::calls::write_character, "WriteCharacter", 2, [](uint8_t* m, recomp_context* c) {
            write_block(m, c, 720);
            return 0u;
        });
        r.at(sv::calls::read_character, "ReadCharacter", 1, [](uint8_t* m, recomp_context* c) { return read_block(m, c, 720); });
        // The leader extra: the name's bytes in 160 bits, then the three schools' ranks.
        r.at(sv::calls::write_leader_extra, "WriteLeaderExtra", 2, [](uint8_t* m, recomp_context* c) {
            const uint32_t stream = arg(c, 0), name = recomp::mem_u32(m, arg(c, 1) + sv::ch_name);
            // The length is found by walking to the zero byte. It must not exceed 20, or 160 - 8 *
            // n would wrap around.
            uint32_t n = 0;
            while (recomp::mem_u8(m, name + n) != 0) n++;
            for (uint32_t i = 0; i < n; i++) write_bits(m, c, stream, recomp::mem_u8(m, name + i), 8);
            // For "Aldwen", 48 bits are written and 112 + 80 = 192 skipped, which makes the full
            // 240.
            skip_bits(m, c, stream, 160 - 8 * n + spell_bits(m));
            return 0u;
        });
        r.at(sv::calls::read_leader_extra, "ReadLeaderExtra", 2, [](uint8_t* m, recomp_context* c) {
            const uint32_t stream = arg(c, 0), name = recomp::mem_u32(m, arg(c, 1) + sv::ch_name);
            for (uint32_t i = 0; i < 20; i++) recomp::mem_u8(m, name + i) = 0;
            // All 20 bytes are read whatever the name's length. The block has 24, and read_block
            // cleared them, so even a 20-character name keeps its ending zero.
            for (uint32_t i = 0; i < 20; i++) recomp::mem_u8(m, name + i) = static_cast<uint8_t>(read_bits(m, c, stream, 8));
            skip_bits(m, c, stream, spell_bits(m));
            return 0u;
        });
        // The copies: slots 0-3 mirror the members.
        r.at(sv::calls::sync_character_copies, "SyncCharacterCopies", 1, [](uint8_t* m, recomp_context* c) {
            const uint32_t p = arg(c, 0), copies = recomp::mem_u32(m, kCopies);
            for (uint32_t n = 0; n < 4; n++) {
                const uint32_t who = recomp::mem_u32(m, p + 4 * n);
                uint32_t& slot = recomp::mem_u32(m, copies + 4 * n);
                // A member that has left the party takes its copy along, name block included.
                if (who == 0) {
                    if (slot != 0) free_character(m, c, slot);
                    slot = 0;
                    continue;
                }
                // An existing copy is reused and only overwritten, so its address stays the same
                // from one sync to the next.
                if (slot == 0) {
                    const uint32_t made = game::heap_alloc(m, c, 72, kCharTag, 0);
                    const uint32_t name = game::heap_alloc(m, c, kNameSize, kCharTag, 0);
                    for (uint32_t i = 0; i < 72; i += 4) recomp::mem_u32(m, made + i) = 0;
                    recomp::mem_u32(m, made + sv::ch_name) = name;
                    recomp::mem_u32(m, copies + 4 * n) = made;
                }
                const uint32_t to = recomp::mem_u32(m, copies + 4 * n);
                // Only the id, the marker and the name are carried over; the rest of a new copy
                // stays 0.
                recomp::mem_u16(m, to) = recomp::mem_u16(m, who);
                recomp::mem_u32(m, to + kMarker) = recomp::mem_u32(m, who + kMarker);
                const uint32_t from_name = recomp::mem_u32(m, who + sv::ch_name), to_name = recomp::mem_u32(m, to + sv::ch_name);
                // The bytes are copied rather than the pointer, because member and copy each
                // release their own name block.
                for (uint32_t i = 0; i < kNameSize; i++) recomp::mem_u8(m, to_name + i) = recomp::mem_u8(m, from_name + i);
            }
            return 0u;
        });
        r.at(sv::calls::get_character_copy, "GetCharacterCopy", 1, [](uint8_t* m, recomp_context* c) {
            // Hands out the stored address itself, 0 for an empty slot; the table keeps ownership.
            return recomp::mem_u32(m, recomp::mem_u32(m, kCopies) + 4 * (arg(c, 0) & 0xFFFF));
        });
        r.at(sv::calls::set_character_copy, "SetCharacterCopy", 2, [](uint8_t* m, recomp_context* c) {
            // The character comes first and the slot second. The table takes the character over
            // and releases the one it replaces.
            const uint32_t who = arg(c, 0), n = arg(c, 1);
            uint32_t& slot = recomp::mem_u32(m, recomp::mem_u32(m, kCopies) + 4 * n);
            if (slot != 0) free_character(m, c, slot);
            recomp::mem_u32(m, recomp::mem_u32(m, kCopies) + 4 * n) = who;
            return 0u;
        });
        // The party record: made with a new inventory object, released with its members.
        r.at(sv::calls::new_party, "NewParty", 1, [this](uint8_t* m, recomp_context* c) {
            // Fills in a record the caller has already allocated; only the inventory comes from
            // the heap.
            const uint32_t p = arg(c, 0);
            for (uint32_t i = 0; i < 40; i += 4) recomp::mem_u32(m, p + i) = 0;
            const uint32_t inventory = game::heap_alloc(m, c, kInventorySize, kCharTag, 0);
            for (uint32_t i = 0; i < kInventorySize; i += 4) recomp::mem_u32(m, inventory + i) = 0;
            // The vtable pointer is the object's first word, so its data starts at offset 4.
            recomp::mem_u32(m, inventory) = inventory_vtable();
            recomp::mem_u32(m, p + sv::p_inventory) = inventory;
            return 0u;
        });
        r.at(sv::calls::free_party, "FreeParty", 1, [](uint8_t* m, recomp_context* c) {
            // Releases what the record points to but neither the record nor its pointers, so
            // NewParty has to run on it before it is used again.
            const uint32_t p = arg(c, 0);
            for (uint32_t n = 0; n < 4; n++)
                if (const uint32_t who = recomp::mem_u32(m, p + 4 * n)) free_character(m, c, who);
            if (const uint32_t inventory = recomp::mem_u32(m, p + sv::p_inventory))
                game::heap_free(m, c, inventory, kCharTag, 0);
            return 0u;
        });
        r.at(kInventoryWrite, "InventoryWrite", 2, [](uint8_t* m, recomp_context* c) {
            // The caller has already added the vtable delta, so self points at the marker word and
            // not at the vtable pointer.
            const uint32_t self = arg(c, 0), stream = arg(c, 1);
            write_bits(m, c, stream, recomp::mem_u32(m, self), 32);
            skip_bits(m, c, stream, kInventoryBits - 32);
            return 0u;
        });
        r.at(kInventoryRead, "InventoryRead", 2, [](uint8_t* m, recomp_context* c) {
            const uint32_t self = arg(c, 0), stream = arg(c, 1);
            recomp::mem_u32(m, self) = read_bits(m, c, stream, 32);
            // Together with the word just read this makes 5612 bits, the same as the writer, so
            // the weather fields are found where they belong.
            skip_bits(m, c, stream, kInventoryBits - 32);
            return 0u;
        });
        r.at(sv::calls::query_by_id, "QueryById", 2, [](uint8_t* m, recomp_context* c) {
            // Compares the whole 16-bit id, 0x205 and not 5, and returns the first match in slot
            // order, or 0 if nobody has it.
            const uint32_t p = arg(c, 0), id = arg(c, 1) & 0xFFFF;
            for (uint32_t n = 0; n < 4; n++) {
                const uint32_t who = recomp::mem_u32(m, p + 4 * n);
                if (who != 0 && recomp::mem_u16(m, who) == id) return who;
            }
            return 0u;
        });
    }
    // The clock, the option switch and the map pieces.
    void world_doubles() {
        auto& r = rec();
        // The clock.
        r.at(sv::calls::get_clock_time, "GetClockTime", 1,
             [](uint8_t* m, recomp_context* c) { return recomp::mem_u32(m, arg(c, 0) + sv::c_time); });
        r.at(sv::calls::set_clock_time, "SetClockTime", 2, [](uint8_t* m, recomp_context* c) {
            recomp::mem_u32(m, arg(c, 0) + sv::c_time) = arg(c, 1);
            return 0u;
        });
        r.at(sv::calls::store_clock_record, "StoreClockRecord", 2, [](uint8_t* m, recomp_context* c) {
            const uint32_t clock = arg(c, 0), w = arg(c, 1);
            recomp::mem_u8(m, clock + sv::c_weather_kind) = recomp::mem_u8(m, w + sv::w_kind);
            // Floats are moved as plain words, so their bit patterns arrive unchanged.
            recomp::mem_u32(m, clock + sv::c_intensity) = recomp::mem_u32(m, w + sv::w_intensity);
            recomp::mem_u32(m, clock + sv::c_haze) = recomp::mem_u32(m, w + sv::w_haze);
            recomp::mem_u32(m, clock + sv::c_storm) = recomp::mem_u32(m, w + sv::w_storm);
            recomp::mem_u32(m, kWeatherIntensity) = recomp::mem_u32(m, w + sv::w_intensity);
            recomp::mem_u32(m, kWeatherHaze) = recomp::mem_u32(m, w + sv::w_haze);
            // The game's own flag routine sets the weather flags from the kind. plant_game pokes
            // the same flag for kind 2, which keeps flags and snapshot in agreement.
            ab::call(game::SetFlags2319To2320, m, c, recomp::mem_u8(m, w + sv::w_kind));
            return 0u;
        });
        r.at(sv::calls::take_clock_weather, "TakeClockWeather", 2, [](uint8_t* m, recomp_context* c) {
            // The opposite direction of StoreClockRecord, from the clock to the snapshot, and
            // without its changes to the globals and flags.
            const uint32_t clock = arg(c, 0), w = arg(c, 1);
            recomp::mem_u8(m, w + sv::w_kind) = recomp::mem_u8(m, clock + sv::c_weather_kind);
            recomp::mem_u32(m, w + sv::w_intensity) = recomp::mem_u32(m, clock + sv::c_intensity);
            recomp::mem_u32(m, w + sv::w_haze) = recomp::mem_u32(m, clock + sv::c_haze);
            recomp::mem_u32(m, w + sv::w_storm) = recomp::mem_u32(m, clock + sv::c_storm);
            return 0u;
        });
        r.at(sv::calls::set_option_switch, "SetOptionSwitch", 1, [](uint8_t* m, recomp_context* c) {
            recomp::mem_u8(m, sv::option_switch) = static_cast<uint8_t>(arg(c, 0));
            return 0u;
        });
        // Map pieces: one bit a piece over every map's pieces in order.
        r.at(sv::calls::write_map_pieces, "WriteMapPieces", 1, [](uint8_t* m, recomp_context* c) {
            const uint32_t section = arg(c, 0);
            // The bits are only ORed in below, so old ones have to be cleared first. 24 bytes have
            // room for 192 pieces; the planted maps use 33.
            for (uint32_t i = 0; i < 24; i++) recomp::mem_u8(m, section + i) = 0;
            uint32_t bit = 0;
            for (uint32_t l = kMaps; recomp::mem_u32(m, l) != 0; l += 4)
                for (uint32_t e = recomp::mem_u32(m, l) + 4; recomp::mem_u16(m, e) != 0; e += 14, bit++)
                    recomp::mem_u8(m, section + bit / 8) |= static_cast<uint8_t>((recomp::mem_u16(m, e + 2) & 1u) << (bit & 7));
            return 0u;
        });
        r.at(sv::calls::read_map_pieces, "ReadMapPieces", 1, [](uint8_t* m, recomp_context* c) {
            const uint32_t section = arg(c, 0);
            // The count runs on across maps exactly as in the writer: the second map's last piece
            // is bit 3 + 29 = 32, the lowest bit of byte 4.
            uint32_t bit = 0;
            for (uint32_t l = kMaps; recomp::mem_u32(m, l) != 0; l += 4)
                for (uint32_t e = recomp::mem_u32(m, l) + 4; recomp::mem_u16(m, e) != 0; e += 14, bit++)
                    recomp::mem_u16(m, e + 2) = static_cast<uint16_t>((recomp::mem_u8(m, section + bit / 8) >> (bit & 7)) & 1u);
            return 0u;
        });
    }
    uint32_t inventory_vtable() {
        // Made on first use and then shared by every inventory of the test, since the contents do
        // not change.
        if (vtable_ == 0) {
            vtable_ = kit::alloc(8 * 6);
            for (uint32_t slot : {sv::inventory_read_slot, sv::inventory_write_slot}) {
                // An entry is eight bytes: the delta halfword at 0 and the routine's address at 4.
                // Slots 4 and 5 start at 0x20 and 0x28, so six entries are enough.
                kit::w16(vtable_ + 8 * slot, static_cast<uint16_t>(kInventoryDelta));
                kit::w32(vtable_ + 8 * slot + 4, slot == sv::inventory_read_slot ? kInventoryRead : kInventoryWrite);
            }
        }
        return vtable_;
    }

    // ---- Helpers ----
    static uint32_t new_buffer(uint32_t size = sv::buffer_size) { return kit::alloc(size, 8); }
    static uint32_t save(uint32_t buffer) { return kit::call(game::SaveGameToBuffer, buffer).u32(); }
    static std::vector<uint8_t> bytes(uint32_t buffer, uint32_t size = sv::buffer_size) { return kit::read_bytes(buffer, size); }
    static uint32_t valid(uint32_t buffer) { return kit::call(game::IsSaveBufferValid, buffer).u32(); }
    // Returns the state halfword of piece k, counted from 0 within its map.
    static uint32_t map_piece(std::size_t map, uint32_t k, const std::vector<uint32_t>& maps) {
        return kit::r16(maps[map] + 4 + 14 * k + 2);
    }
    // What a save holds, cleared from the live game (the party is rebuilt by the reader).
    void clear_live_state() {
        // Wiping between save and load makes sure that a value found afterwards came from the
        // buffer and was not simply left over.
        for (uint32_t id = 0; id < kStoredFlags; id++) poke(id, 0);
        kit::call(0x80056740u);  // the chart
        for (uint32_t m : maps_)
            for (uint32_t e = m + 4; kit::r16(e) != 0; e += 14) kit::w16(e + 2, 0);
        // A zero word is also 0.0f, so integer and float fields can be cleared alike.
        for (uint32_t off : {sv::c_ticks_all, sv::c_time, sv::c_intensity, sv::c_haze, sv::c_storm}) kit::w32(clock_ + off, 0);
        kit::w8(clock_ + sv::c_weather_kind, 0);
        for (uint32_t i = 0; i < sv::weather_size; i += 4) kit::w32(sv::weather + i, 0);
        kit::w32(sv::option_level_1, 0);
        kit::w32(sv::option_level_2, 0);
        kit::w8(sv::option_switch, 0);
        for (uint32_t i = 0; i < sv::point_size; i += 4) kit::w32(sv::entry_point + i, 0);
    }

    // SetUp reads this while registering the doubles and planting the party, so a derived fixture
    // has to set it before SetUp runs.
    bool real_party_ = false;  // the character, copy and inventory code's own routines
    uint32_t clock_ = 0, leader_ = 0, entity_record_ = 0, vtable_ = 0;
    std::vector<uint32_t> maps_;
};

}  // namespace savetest
