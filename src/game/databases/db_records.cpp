// The record readers: one record of a cartridge data file, read into a buffer on the stack,
// moved field by field into its record in the heap. The files keep wider numbers least
// significant byte first; ids where 0 means none become 0xFFFF, spell ids become spell-table
// indexes (0xFF for none), and a few bytes are scaled.
#include "memory/prelude.h"
#include "databases/databases.h"
#include "libs/memory/memory.h"
#include "loader/loader.h"
#include "memory/memory.h"

namespace game {

using namespace databases;

namespace {

// One file record in the reader's buffer (F[i]) and the record it is moved into.
struct Moves {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t buffer, out;

    uint32_t f(uint32_t i) const { return mem_u8(rdram, buffer + i); }
    uint32_t le(uint32_t i) const { return f(i) | f(i + 1) << 8; }
    void byte(uint32_t at, uint32_t i) const { mem_u8(rdram, out + at) = static_cast<uint8_t>(f(i)); }
    void bytes(uint32_t at, uint32_t first, uint32_t n) const {
        for (uint32_t k = 0; k < n; k++) byte(at + k, first + k);
    }
    void u16(uint32_t at, uint32_t i) const { mem_u16(rdram, out + at) = static_cast<uint16_t>(le(i)); }
    // An id where 0 means none (0xFFFF).
    void id(uint32_t at, uint32_t i) const {
        mem_u16(rdram, out + at) = static_cast<uint16_t>(abi::call(ReadRomIdOrNone, rdram, ctx, buffer + i));
    }
    // A spell id as the index of its loaded spell record (0xFF for none).
    void spell(uint32_t at, uint32_t i) const {
        mem_u8(rdram, out + at) = static_cast<uint8_t>(abi::call(FindSpellIndex, rdram, ctx, le(i)));
    }
    // The name bytes as they are, then the reader's own terminator.
    void name(uint32_t at, uint32_t length) const {
        abi::call(game::memcpy, rdram, ctx, out + at, buffer, length);
        mem_u8(rdram, out + at + length) = 0;
    }
    void scaled(uint32_t at, uint32_t i, uint32_t scale) const {
        const float v = static_cast<float>(static_cast<int32_t>(f(i))) * recomp::load_f32(rdram, scale);
        recomp::store_f32(rdram, out + at, v);
    }
};

// The reader's frame: RomRead of the file record at file base + offset into a stack buffer,
// the table's moves into record a1 of the header's array, the offset advanced.
template <typename Fill>
void read_record(uint8_t* rdram, recomp_context* ctx, const Table& t, Fill fill) {
    const uint32_t header = abi::a0(ctx), index = abi::a1(ctx) & 0xFFu, offset_at = abi::a2(ctx);
    StackFrame locals(ctx, 0x18 + t.file_size);
    const uint32_t buffer = locals.base() + 0x18;
    call_game(rdram, ctx, RomRead,
              {buffer, t.file + mem_u32(rdram, offset_at), t.file_size, 1, t.read_tag, t.read_line});
    fill(Moves{rdram, ctx, buffer, records_of(rdram, t, header) + index * t.size});
    mem_u32(rdram, offset_at) += t.file_size;
}

// What armour, weapon and other-item records share from their item byte on: the pair kept in
// the item's 2-byte sub-record, a spell, the carried spell with its rank, and the effect kind
// with its scaled factor (at `factor_at`).
void item_tail(const Moves& r, uint32_t at, uint32_t from, uint32_t factor_at, uint32_t scale) {
    r.byte(at, from);
    r.byte(at + 1, from + 1);
    r.spell(at + 2, from + 2);
    r.byte(at + 3, from + 4);
    r.byte(at + 4, from + 5);
    r.spell(at + 5, from + 6);
    r.byte(at + 6, from + 8);
    r.byte(at + 7, from + 9);
    r.scaled(factor_at, from + 10, scale);
}

}  // namespace

GAME_FUNC(ReadRomIdOrNone) {
    const uint32_t at = abi::a0(ctx);
    const uint32_t v = mem_u8(rdram, at) | mem_u8(rdram, at + 1) << 8;
    abi::ret(ctx, v == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(static_cast<int16_t>(v)));
}

GAME_FUNC(ReturnMinusOne) { abi::ret(ctx, 0xFFFFFFFFu); }

GAME_FUNC(ReadEntityRecord) {
    read_record(rdram, ctx, entity, [](const Moves& r) {
        namespace cr = mem::character_row;
        r.u16(cr::id, 41);
        r.name(cr::name, 20);
        r.byte(cr::category, 40);
        mem_u8(r.rdram, r.out + cr::flags) = static_cast<uint8_t>((r.f(45) != 0 ? 1 : 0) | (r.f(46) != 0 ? 2 : 0));
        r.byte(cr::experience_byte0, 43);
        r.byte(cr::hands, 44);
        r.byte(cr::morale, 76);
        r.byte(cr::level, 77);
        r.byte(cr::experience_byte3, 78);
        r.byte(cr::school, 97);
        r.byte(cr::protection, 114);
        r.byte(cr::number_a, 85);
        r.byte(cr::number_b, 86);
        r.bytes(cr::skill_ranks, 47, 12);
        r.bytes(cr::weapon_ranks, 59, 11);
        r.bytes(cr::stats, 70, 6);
        for (uint32_t j = 0; j < 3; j++) r.id(cr::weapons + 2 * j, 79 + 2 * j);
        for (uint32_t j = 0; j < 5; j++) r.id(cr::spells + 2 * j, 87 + 2 * j);
        r.bytes(cr::spell_ranks, 98, 5);
        r.bytes(cr::bytes_55, 103, 5);
        r.bytes(cr::bytes_5a, 108, 4);
        r.id(cr::armour, 112);
        r.id(cr::shield, 115);
        r.byte(cr::shield_rank, 117);
        r.byte(cr::kind_a, 118);
        r.byte(cr::kind_b, 120);
        r.scaled(cr::factor_a, 119, mem::entity_factor_scale);
        r.scaled(cr::factor_b, 121, mem::entity_factor_scale);
        for (uint32_t j = 0; j < 4; j++) r.id(cr::ids_70 + 2 * j, 122 + 2 * j);
        r.bytes(cr::bytes_78, 130, 4);
        mem_u16(r.rdram, r.out + cr::experience) = static_cast<uint16_t>(r.f(134) * 50);
        r.byte(cr::loot, 135);
    });
}

GAME_FUNC(ReadSpellRecord) {
    read_record(rdram, ctx, spell, [](const Moves& r) {
        r.u16(mem::database_row::id, 23);
        r.name(mem::database_row::name, 23);
        r.bytes(mem::spell_row::school, 25, 11);
    });
}

GAME_FUNC(ReadArmourRecord) {
    read_record(rdram, ctx, armour, [](const Moves& r) {
        namespace ar = mem::armour_row;
        r.u16(mem::database_row::id, 23);
        r.name(mem::database_row::name, 23);
        r.byte(ar::byte_1a, 25);
        r.bytes(ar::shield_value, 26, 5);  // to the Stealth byte
        r.u16(ar::price, 31);
        r.bytes(ar::value, 33, 4);         // to the statistic modifier's amount
        item_tail(r, ar::modifier2, 37, ar::factor_value, mem::armour_factor_scale);
    });
}

GAME_FUNC(ReadWeaponRecord) {
    read_record(rdram, ctx, weapon, [](const Moves& r) {
        namespace wr = mem::weapon_row;
        r.u16(mem::database_row::id, 21);
        r.name(mem::database_row::name, 21);
        r.bytes(wr::skill, 23, 4);         // to the dice
        r.u16(wr::price, 27);
        r.byte(wr::spell_rank, 29);
        const uint32_t q = 5 * r.f(30) / 3;
        mem_u8(r.rdram, r.out + wr::range) = static_cast<uint8_t>(q >= 256 ? 255 : q);
        r.bytes(wr::weapon_class, 31, 6);  // to the statistic modifier's amount
        item_tail(r, wr::modifier2, 37, wr::factor_value, mem::weapon_factor_scale);
    });
}

GAME_FUNC(ReadMiscItemRecord) {
    read_record(rdram, ctx, misc_item, [](const Moves& r) {
        namespace gr = mem::general_item_row;
        r.u16(mem::database_row::id, 20);
        r.name(mem::database_row::name, 20);
        r.u16(gr::value, 22);
        r.bytes(gr::exp3, 24, 4);          // to the Intelligence needed
        r.u16(gr::price, 28);
        r.bytes(gr::requirement, 30, 3);   // to the statistic modifier's amount
        item_tail(r, gr::modifier2, 33, gr::factor_value, mem::misc_item_factor_scale);
    });
}

// Six entries from file byte 34: the first two with their least and most counts (5 bytes),
// the other four with an id and a chance (3 bytes).
GAME_FUNC(ReadLootRecord) {
    read_record(rdram, ctx, loot, [](const Moves& r) {
        namespace lr = mem::loot_record;
        r.name(lr::name, 20);
        r.u16(lr::word_16, 20);
        r.u16(lr::gold_least, 22);
        r.u16(lr::gold_most, 24);
        r.bytes(lr::armour_chance, 26, 2);
        r.bytes(lr::weapon_chance, 28, 3);
        r.bytes(lr::extra_chance, 31, 3);  // with the extra pick's least and most counts
        uint32_t at = 34;
        for (uint32_t j = 0; j < lr::listed_count; j++) {
            r.u16(lr::listed + 2 * j, at);
            r.byte(lr::listed_chance + j, at + 2);
            if (j < lr::ranged_listed_count) {
                r.byte(lr::listed_least + j, at + 3);
                r.byte(lr::listed_most + j, at + 4);
            }
            at += j < lr::ranged_listed_count ? 5 : 3;
        }
    });
}

// 23 entries from file byte 2: twenty with three bytes each beside the id, then three ids.
GAME_FUNC(ReadShopRecord) {
    read_record(rdram, ctx, shop, [](const Moves& r) {
        namespace sr = mem::shop_row;
        r.u16(sr::trader, 0);
        uint32_t at = 2;
        for (uint32_t j = 0; j < 23; j++) {
            r.u16(sr::goods + 2 * j, at);
            if (j < 20) {
                r.byte(sr::bytes_30 + j, at + 2);
                r.byte(sr::factors + j, at + 3);
                r.byte(sr::counts + j, at + 4);
            }
            at += j < 20 ? 5 : 2;
        }
    });
}

GAME_FUNC(ReadFigureRecord) {
    read_record(rdram, ctx, figure, [](const Moves& r) {
        r.u16(mem::database_row::id, 22);
        r.name(mem::database_row::name, 22);
    });
}

}  // namespace game
