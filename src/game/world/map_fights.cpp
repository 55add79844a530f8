// The fight request the map fills when the party meets hostile creatures: where the fight
// happens, the battleground it uses and up to twelve enemies, rolled from an encounter's
// counts, capped and thinned when the party is weaker than the group.
#include "characters/characters.h"
#include "combat/combat.h"
#include "world/hooks.h"
#include "libs/printf/printf.h"
#include "loader/loader.h"
#include "world/fights.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

// The battleground kinds of a region code: a range drawn with RandomInRange (one kind when
// both ends agree), or the coin of codes 20 to 22 between `coin_lo..coin_hi` and 8..11.
struct Ground {
    uint8_t lo, hi, coin_lo, coin_hi;
};
constexpr uint8_t kNoCoin = 0xFF;
// Indexed by region code, so its 28 entries must match the bound tested in PickBattleground. Code
// 4 is fixed at kind 19, while code 20 gives 6 or 7 on one side of the coin and 8 to 11 on the
// other.
constexpr Ground kGrounds[28] = {
    {6, 7, kNoCoin, 0},   {2, 3, kNoCoin, 0},   {0, 1, kNoCoin, 0},   {14, 15, kNoCoin, 0}, {19, 19, kNoCoin, 0},
    {4, 5, kNoCoin, 0},   {18, 18, kNoCoin, 0}, {6, 7, kNoCoin, 0},   {12, 13, kNoCoin, 0}, {17, 17, kNoCoin, 0},
    {16, 16, kNoCoin, 0}, {23, 23, kNoCoin, 0}, {22, 22, kNoCoin, 0}, {27, 27, kNoCoin, 0}, {24, 24, kNoCoin, 0},
    {25, 25, kNoCoin, 0}, {26, 26, kNoCoin, 0}, {4, 5, kNoCoin, 0},   {20, 20, kNoCoin, 0}, {8, 11, kNoCoin, 0},
    {8, 11, 6, 7},        {8, 11, 2, 3},        {8, 11, 0, 1},        {8, 11, kNoCoin, 0},  {2, 3, kNoCoin, 0},
    {27, 27, kNoCoin, 0}, {8, 11, kNoCoin, 0},  {14, 15, kNoCoin, 0},
};

// The location stamp a crash report shows: the file's format and text with a line number.
void stamp(uint8_t* rdram, recomp_context* ctx, uint32_t line) {
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem_u32(rdram, mem::fight_stamp_format), mem_u32(rdram, mem::fight_stamp_text), line});
}

uint8_t region_code(uint8_t* rdram) { return mem_u8(rdram, mem_u32(rdram, mem::clock_record) + mem::world_clock::region); }
uint32_t party_strength(uint8_t* rdram, recomp_context* ctx) {
    return abi::call(PartyAverageLevel, rdram, ctx, mem_u32(rdram, mem::party_record)) & 0xFF;
}
uint16_t& enemy(uint8_t* rdram, uint32_t i) { return mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::enemies + 2 * i); }
uint16_t entry_id(uint8_t* rdram, uint32_t data, uint32_t i) { return mem_u16(rdram, data + mem::encounter_data::entry_size * i); }
uint8_t entry_min(uint8_t* rdram, uint32_t data, uint32_t i) { return mem_u8(rdram, data + mem::encounter_data::entry_size * i + mem::encounter_data::entry_least); }
uint8_t entry_max(uint8_t* rdram, uint32_t data, uint32_t i) { return mem_u8(rdram, data + mem::encounter_data::entry_size * i + mem::encounter_data::entry_most); }

// Appends `times` copies of `id` to the list from n; true once the group is full (n reached
// the maximum total or passed 11). A list already at twelve takes nothing more.
bool append(uint8_t* rdram, uint32_t list, uint32_t& n, uint16_t id, uint32_t times, uint32_t most) {
    // Fullness is tested after each copy is stored. With n at 2, a maximum of 3 and four copies
    // asked for, one is written, n becomes 3 and the result is true. Zero copies give false even
    // for a full list.
    for (uint32_t k = 0; k < times; k++) {
        if (n >= mem::fight_setup_record::enemy_slots) return true;
        mem_u16(rdram, list + 2 * n) = id;
        n++;
        if (n >= most || n > mem::fight_setup_record::enemy_slots - 1) return true;
    }
    return false;
}

uint32_t creature_level(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0) & 0xFF;
    const uint32_t entries = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows);
    return mem_u8(rdram, entries + mem::character_row::size * index + mem::character_row::level);
}

}  // namespace

// A region code of 28 or more leaves the battleground already in the record.
GAME_FUNC(PickBattleground) {
    const uint32_t s = abi::a0(ctx);
    stamp(rdram, ctx, 487);
    const uint8_t code = region_code(rdram);
    if (code < 28) {
        const Ground& g = kGrounds[code];
        uint8_t lo = g.lo, hi = g.hi;
        // The coin is rolled only for entries that have a second range, so other codes use up no
        // roll here.
        if (g.coin_lo != kNoCoin && abi::call(RollDice, rdram, ctx, 1, 2) == 1) {
            lo = g.coin_lo;
            hi = g.coin_hi;
        }
        mem_u8(rdram, s + mem::fight_setup_record::battleground) =
            static_cast<uint8_t>(lo == hi ? lo : abi::call(RandomInRange, rdram, ctx, lo, hi));
    }
    stamp(rdram, ctx, 595);
}

// Writes the guaranteed part of the group from slot 0 and returns its size. Entries are served in
// order, so when the maximum cuts the group short the later ones lose out. Slots past the returned
// count are not touched.
GAME_FUNC(AddMinimumEnemies) {
    const uint32_t list = abi::a0(ctx), data = abi::a1(ctx);
    stamp(rdram, ctx, 676);
    const uint32_t most = mem_u16(rdram, data + mem::encounter_data::most);
    uint32_t n = 0;
    for (uint32_t i = 0; i < mem::encounter_data::entry_count; i++) {
        const uint16_t id = entry_id(rdram, data, i);
        if (id != 0 && append(rdram, list, n, id, entry_min(rdram, data, i), most)) break;
    }
    stamp(rdram, ctx, 699);
    abi::ret(ctx, n);
}

// Starts from the minimum counts, then adds a random extra for each entry until the group is full.
// A result of 0 means no valid group, which BuildEnemyGroup replaces with a default creature.
GAME_FUNC(RollEnemyGroup) {
    const uint32_t list = abi::a0(ctx), data = abi::a1(ctx);
    stamp(rdram, ctx, 704);
    const uint32_t most = mem_u16(rdram, data + mem::encounter_data::most);
    uint32_t n = call_game(rdram, ctx, AddMinimumEnemies, {list, data});
    if (n >= most) {
        abi::ret(ctx, most);
        return;
    }
    for (uint32_t i = 0; i < mem::encounter_data::entry_count; i++) {
        const uint16_t id = entry_id(rdram, data, i);
        const uint8_t lo = entry_min(rdram, data, i), hi = entry_max(rdram, data, i);
        if (id == 0 || lo >= hi) continue;
        // The minimum is already in the list, so only the difference is drawn. An entry of 2 to 5
        // adds 0 to 3 more.
        const uint32_t extra = abi::call(RandomInRange, rdram, ctx, 0, static_cast<uint32_t>(hi - lo));
        if (append(rdram, list, n, id, extra, most)) {
            abi::ret(ctx, n);
            return;
        }
    }
    stamp(rdram, ctx, 738);
    // A group still below the encounter's least total is given up by returning 0. Its ids stay in
    // the list, and BuildEnemyGroup clears or overwrites them.
    abi::ret(ctx, n < mem_u16(rdram, data + mem::encounter_data::least) ? 0 : n);
}

// Compares the party's average level with the average level of the first `count` enemies and, when
// the party is weaker, removes a share of each kind. It works on the list in fight_setup itself
// and returns the new count.
GAME_FUNC(ThinEnemyGroup) {
    uint32_t count = abi::a0(ctx) & 0xFFFF;
    const uint32_t data = abi::a1(ctx);
    stamp(rdram, ctx, 600);
    const uint32_t strength = party_strength(rdram, ctx);
    if (count == 0) {
        abi::ret(ctx, 0);
        return;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < count; i++) sum = static_cast<uint16_t>(sum + creature_level(rdram, ctx, enemy(rdram, i)));
    const uint32_t average = sum / count;
    // An average of 0 must leave here, as it is the divisor below. A party at or above the average
    // meets the whole group.
    if (average == 0 || strength >= average) {
        abi::ret(ctx, count);
        return;
    }
    // With a scale of 4, a party at 5 and a group at 10 give 2.0, which picks factor 2 from the
    // table.
    const float ratio = ld(rdram, mem::fight_tier_scale) * static_cast<float>(strength) / static_cast<float>(average);
    // The factor table has four entries; a scale above 4 would read past it, so the last
    // factor serves every larger ratio.
    uint32_t r = to_unsigned(ratio);
    if (r > thin_last) r = thin_last;
    const float factor = ld(rdram, mem::fight_thin_factors + 4 * r);
    if (factor == 0.0f) {
        abi::ret(ctx, count);
        return;
    }
    for (uint32_t i = 0; i < mem::encounter_data::entry_count; i++) {
        const uint16_t id = entry_id(rdram, data, i);
        if (id == 0) continue;
        uint32_t m = 0;
        for (uint32_t j = 0; j < count; j++) m += enemy(rdram, j) == id ? 1 : 0;
        // The share is cut down to a whole number: three copies at a factor of 0.5 lose one. A
        // single copy survives any factor below 1, so such a factor does not wipe out a kind
        // listed in one entry.
        int32_t remove = recomp::trunc_w_s(static_cast<float>(m) * factor);
        if (count == 0 || remove == 0) continue;
        // The member shifted into place j is not looked at again in this pass.
        for (uint32_t j = 0; j < count && remove != 0; j++) {
            if (enemy(rdram, j) != id) continue;
            // Closes the gap so the first `count` slots stay filled, then clears the freed one.
            // For A A A with two to remove, j = 0 leaves A A and j = 1 leaves A.
            for (uint32_t k = j; k + 1 < count; k++) enemy(rdram, k) = enemy(rdram, k + 1);
            count--;
            enemy(rdram, count) = 0;
            remove--;
        }
    }
    stamp(rdram, ctx, 671);
    abi::ret(ctx, count);
}

// Ends with at least one enemy in the list and zeros behind the last. The order matters: thinning
// reads the ids that the roll has just written to fight_setup.
GAME_FUNC(BuildEnemyGroup) {
    const uint32_t data = abi::a0(ctx);
    stamp(rdram, ctx, 743);
    // The roll writes only the slots it uses, so ids from an earlier fight have to go first.
    for (uint32_t i = 0; i < mem::fight_setup_record::enemy_slots; i++) enemy(rdram, i) = 0;
    uint32_t n = call_game(rdram, ctx, RollEnemyGroup, {mem::fight_setup, data});
    n = call_game(rdram, ctx, ThinEnemyGroup, {n, data});
    if (n == 0) {
        // The fallback for a group that was rejected or came out empty: one creature, its id made
        // of the type bits and the default creature's number.
        enemy(rdram, 0) = static_cast<uint16_t>(creature_type | mem_u8(rdram, mem::fight_default_creature));
        n = 1;
    }
    for (uint32_t i = n; i < mem::fight_setup_record::enemy_slots; i++) enemy(rdram, i) = 0;
    stamp(rdram, ctx, 759);
}

// Copies the place and the object's trigger data into the request, then picks the battleground and
// rolls the enemies. The encounter record lies inside the map object, at its data field, and is
// read there without a copy.
GAME_FUNC(StartMapFight) {
    hooks::world::morva_fair_fight(rdram, ctx);
    const uint32_t object = abi::a0(ctx), number = abi::a1(ctx), index = abi::a2(ctx);
    stamp(rdram, ctx, 766);
    mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::chart) = 1;
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::map) = mem_u16(rdram, mem::section_grid_map_id);
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::section_x) = mem_u16(rdram, mem::section_grid_centre_x);
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::section_z) = mem_u16(rdram, mem::section_grid_centre_z);
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::field) = mem_u16(rdram, object + mem::map_object::data + mem::encounter_data::field);
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number) = static_cast<uint16_t>(number);
    mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::placed) = 1;
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::placement) = static_cast<uint16_t>(index);
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::trigger) = mem_u16(rdram, object + mem::map_object::condition);
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::trigger_flags) = mem_u16(rdram, object + mem::map_object::flags);
    mem_u8(rdram, mem::fight_pending) = 1;
    call_game(rdram, ctx, PickBattleground, {mem::fight_setup});
    call_game(rdram, ctx, BuildEnemyGroup, {object + mem::map_object::data});
    stamp(rdram, ctx, 789);
}

// Has no map object to take an encounter from, so it builds one on the stack from a ROM table,
// chosen by region and party strength, and hands it to the same BuildEnemyGroup.
GAME_FUNC(StartRegionFight) {
    call_game(rdram, ctx, PickBattleground, {mem::fight_setup});
    mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::kind) = 2;
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::field) = 0;
    mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::formation) = 0;
    mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number) = 0;
    mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::placed) = 0;
    mem_u8(rdram, mem::fight_pending) = 1;
    const uint32_t code = region_code(rdram), s = party_strength(rdram, ctx);
    // Byte offset of the strength tier in the region's row, in steps of 8: up to 5 gives 0, 6 to
    // 10 gives 0x08, and from 21 on it stays at 0x20. A strength of 13 reads at 0x10.
    const uint32_t tier = s >= 21 ? 0x20 : s >= 16 ? 0x18 : s >= 11 ? 0x10 : s >= 6 ? 0x08 : 0;
    // One frame holds both the encounter record and, right behind it, the buffer for the ROM read.
    StackFrame frame(ctx, mem::encounter_data::size + tier_entry);
    const uint32_t data = frame.base(), read = data + mem::encounter_data::size;
    call_game(rdram, ctx, RomRead, {read, region_table + region_row * code + tier, tier_entry, 1, mem_u32(rdram, mem::fight_stamp_text), 0});
    // The tier data covers only the start of the record. Zeroing it first gives the remaining
    // entries id 0, which the roll and the thinning skip.
    zero_words(rdram, data, mem::encounter_data::size);
    copy_words(rdram, read, data, tier_entry);
    // The totals are derived from the first two entries and must be set after the copy. Entries of
    // 1 to 2 and 2 to 3 give a least of 3 and a most of 5, so these limits never cut what the
    // entries themselves allow.
    mem_u16(rdram, data + mem::encounter_data::least) = static_cast<uint16_t>(entry_min(rdram, data, 0) + entry_min(rdram, data, 1));
    mem_u16(rdram, data + mem::encounter_data::most) = static_cast<uint16_t>(entry_max(rdram, data, 0) + entry_max(rdram, data, 1));
    call_game(rdram, ctx, BuildEnemyGroup, {data});
}

}  // namespace game
