// The pictures of game ids: the item table and the small picture tables that follow it in game
// data, and the picture set of a spell. Each table is 4-byte {key, picture} entries followed by
// a signed entry count; only the entries before the count are searched, first match winning.
#include <atomic>
#include <cstdio>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "hud/hooks.h"
#include "libs/printf/printf.h"
#include "hud/hud.h"
#include "memory/memory.h"

namespace game {

using namespace hud;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

struct PictureTable {
    uint32_t entries, count_word, room;
};
constexpr PictureTable kItems{mem::item_pictures, mem::item_picture_count, 286};
constexpr PictureTable kScreenKeys{mem::screen_key_pictures, mem::screen_key_picture_count, 12};
constexpr PictureTable kHands{mem::hand_pictures, mem::hand_picture_count, 3};
constexpr PictureTable kSchools{mem::school_pictures, mem::school_picture_count, 6};
constexpr PictureTable kSpellKeys{mem::spell_key_pictures, mem::spell_key_picture_count, 9};

// The entries to search: the table's count, kept inside the room the table has before its
// count word (a count past it would read the count and the tables after it as entries).
uint32_t searched(uint8_t* rdram, const PictureTable& t) {
    const int32_t count = static_cast<int32_t>(mem_u32(rdram, t.count_word));
    if (count >= 0 && static_cast<uint32_t>(count) <= t.room) return static_cast<uint32_t>(count);
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::printf("Item pictures: a picture table at 0x%08X counts %d entries in a room of %u\n", t.entries, count,
                    t.room);
    return count < 0 ? 0 : t.room;
}

// Index of the first entry with the key, or -1.
int32_t find(uint8_t* rdram, const PictureTable& t, uint16_t key) {
    const uint32_t n = searched(rdram, t);
    for (uint32_t i = 0; i < n; i++)
        if (mem_u16(rdram, t.entries + mem::picture_key::size * i) == key) return static_cast<int32_t>(i);
    return -1;
}

// The body the small tables share: 1 with the picture written, 0 with the word untouched.
uint32_t lookup(uint8_t* rdram, const PictureTable& t, uint16_t key, uint32_t out) {
    const int32_t i = find(rdram, t, key);
    if (i < 0) return 0;
    mem_u32(rdram, out) = mem_u16(rdram, t.entries + mem::picture_key::size * static_cast<uint32_t>(i) + mem::picture_key::picture);
    return 1;
}

// Kinds searched in the item table and kinds whose word is left alone; bit n is kind n + 1.
constexpr uint32_t kTableKinds = 0x77F71, kUntouchedKinds = 0x8E;

}  // namespace

GAME_FUNC(GetItemImage) {
    hooks::hud::morva_note_item_picture(rdram, ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a0(ctx));
    const uint32_t out = abi::a1(ctx);
    const uint32_t kind = id >> 8;
    abi::ret(ctx, 1);
    if (kind == 0 || kind > 19) return;
    const uint32_t bit = 1u << (kind - 1);
    if (bit & kTableKinds) {
        const int32_t i = find(rdram, kItems, id);
        if (i >= 0) {
            mem_u32(rdram, out) = mem_u16(rdram, kItems.entries + mem::picture_key::size * static_cast<uint32_t>(i) + mem::picture_key::picture);
        } else {
            // The game's debug output of the line is an empty function in this build.
            call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::missing_picture_format, id});
            mem_u32(rdram, out) = default_item_picture;
        }
    } else if (!(bit & kUntouchedKinds)) {  // kind 16
        SavedRegister low(ctx, reg::a2, id & 0xFFu);
        hooks::hud::morva_note_item_tint(rdram, ctx);
        mem_u32(rdram, out) = shared_item_picture;
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(func_80044FE8) {
    abi::ret(ctx, lookup(rdram, kHands, static_cast<uint16_t>(abi::a0(ctx)), abi::a1(ctx)));
}

GAME_FUNC(func_80045234) {
    abi::ret(ctx, lookup(rdram, kScreenKeys, static_cast<uint16_t>(abi::a0(ctx)), abi::a1(ctx)));
}

GAME_FUNC(func_80045050) {
    abi::ret(ctx, lookup(rdram, kSchools, static_cast<uint16_t>(abi::a0(ctx)), abi::a1(ctx)));
}

// A spell's own key comes from the spell database; ids of other kinds look up key 0.
GAME_FUNC(func_800450B8) {
    const uint16_t id = static_cast<uint16_t>(abi::a0(ctx));
    const uint32_t out = abi::a1(ctx);
    uint16_t key = 0;
    if ((id >> 8) == 3) key = static_cast<uint16_t>(abi::call(GetSpellPictureKey, rdram, ctx, mem_u32(rdram, mem::spell_table), id, 0));
    abi::ret(ctx, lookup(rdram, kSpellKeys, key, out));
}

GAME_FUNC(func_80045148) {
    const uint16_t id = static_cast<uint16_t>(abi::a0(ctx));
    const uint32_t p1 = abi::a1(ctx), p2 = abi::a2(ctx), p3 = abi::a3(ctx);
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0) & 0xFFu;
    const uint32_t record = mem_u32(rdram, mem_u32(rdram, mem::spell_table) + mem::spell_header::rows) + mem::spell_row::size * index;
    const uint8_t target = mem_u8(rdram, record + mem::spell_row::target_kind);
    if (target == 3) mem_u32(rdram, p1) = 420;
    if (target == 4) mem_u32(rdram, p1) = 419;
    if (abi::call(func_80045050, rdram, ctx, mem_u8(rdram, record + mem::spell_row::school), p2) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, abi::call(func_800450B8, rdram, ctx, id, p3) != 0 ? 1 : 0);
}

}  // namespace game
