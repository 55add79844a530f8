// The party: up to four members (72-byte character records from the game heap, 0 for an
// empty slot), the inventory they share, and the member count. Joining, leaving and dying
// are mirrored in game flags through two tables of the game data that the dialogue and quest
// code test. Functions given "four slots" take the party's address: its first 16 bytes.
#include "memory/prelude.h"
#include "characters/local.h"
#include "flags/flags.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

uint32_t member_at(uint8_t* rdram, uint32_t slots, uint32_t n) { return mem_u32(rdram, slots + 4 * n); }
uint32_t member_id(uint8_t* rdram, uint32_t member) { return mem_u16(rdram, member + mem::character::id); }
void add_members(uint8_t* rdram, uint32_t party, int32_t n) {
    mem_u8(rdram, party + mem::party::member_count) = static_cast<uint8_t>(mem_u8(rdram, party + mem::party::member_count) + static_cast<uint32_t>(n));
}
bool member_dead(uint8_t* rdram, recomp_context* ctx, uint32_t member) {
    return abi::call(IsDead, rdram, ctx, member) != 0;
}
// Moves the occupied slots from `from` on down to `to` and on, in order, clearing what they
// leave.
void pack_from(uint8_t* rdram, uint32_t slots, uint32_t to, uint32_t from) {
    for (uint32_t j = from; j < mem::party::member_slots; j++) {
        const uint32_t m = member_at(rdram, slots, j);
        if (m == 0) continue;
        mem_u32(rdram, slots + 4 * j) = 0;
        mem_u32(rdram, slots + 4 * to++) = m;
    }
}

}  // namespace

GAME_FUNC(NewParty) {
    const uint32_t party = abi::a0(ctx);
    clear_words(rdram, party, mem::party::size);
    const uint32_t inventory = abi::call(operator_new, rdram, ctx, mem::item_container::inventory_size);
    mem_u32(rdram, party + mem::party::inventory) = abi::call(NewPartyInventory, rdram, ctx, inventory);
}

// The count is left: NewParty clears it.
GAME_FUNC(FreeParty) {
    const uint32_t party = abi::a0(ctx), inventory = mem_u32(rdram, party + mem::party::inventory);
    if (inventory != 0) {
        vcall(rdram, ctx, inventory, slot::destruct, {3});
        mem_u32(rdram, party + mem::party::inventory) = 0;
    }
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_at(rdram, party, n);
        if (m == 0) continue;
        abi::call(DeleteCharacter, rdram, ctx, m);
        release(rdram, ctx, m, mem::modifier_copy_tag);
        mem_u32(rdram, party + 4 * n) = 0;
    }
}

// A character without an entry in the table sets nothing.
GAME_FUNC(SetMemberFlags) {
    const uint32_t id = abi::a1(ctx) & 0xFFFFu, joined = abi::a2(ctx) & 0xFFu, value = abi::a3(ctx) & 0xFFu;
    const uint32_t index = lookup(rdram, ctx, id);
    const uint32_t table = joined != 0 ? mem::joined_table : mem::dead_table, step = joined != 0 ? mem::member_flag_entry::joined_size : mem::member_flag_entry::dead_size;
    for (uint32_t e = table; mem_u16(rdram, e + mem::member_flag_entry::index) != table_end; e += step) {
        if (mem_u16(rdram, e + mem::member_flag_entry::index) != index) continue;
        abi::call(SetGameFlag, rdram, ctx, mem_u16(rdram, e + mem::member_flag_entry::flag), value);
        if (joined != 0) abi::call(SetGameFlag, rdram, ctx, mem_u16(rdram, e + mem::member_flag_entry::other_flag), value ^ 1u);
        return;
    }
}

GAME_FUNC(UpdateDeadFlags) {
    const uint32_t party = abi::a0(ctx);
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_at(rdram, party, n);
        if (m == 0) continue;
        const uint32_t dead = member_dead(rdram, ctx, m) ? 1u : 0u;
        abi::call(SetMemberFlags, rdram, ctx, party, member_id(rdram, m), 0, dead);
    }
}

// The world gives a character back the state it had on an earlier stay.
GAME_FUNC(AddPartyMember) {
    const uint32_t party = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    if (mem_u8(rdram, party + mem::party::member_count) == mem::party::member_slots) return abi::ret(ctx, 0);
    uint32_t n = 0;
    while (n < mem::party::member_slots && member_at(rdram, party, n) != 0) n++;
    const uint32_t m = alloc(rdram, ctx, mem::character::size, mem::modifier_copy_tag);
    mem_u32(rdram, party + 4 * n) = m;
    abi::call(NewCharacter, rdram, ctx, m, id, 0);
    add_members(rdram, party, 1);
    abi::call(SetMemberFlags, rdram, ctx, party, id, 1, 1);
    abi::call_at(rdram, ctx, fn::RestoreCompanion, {m});
    abi::ret(ctx, 1);
}

// 0 when a slot the member's row fills at creation is empty.
GAME_FUNC(MemberHasDefaultGear) {
    const uint32_t m = member_at(rdram, abi::a0(ctx), abi::a1(ctx) & 0xFFu);
    const uint32_t row = character_row(rdram, ctx, member_id(rdram, m));
    const uint32_t pair = mem_u32(rdram, m + mem::character::armour);
    const auto listed = [&](uint32_t at) { return recomp::mem_s16(rdram, row + at) != -1; };
    const bool lacks = (mem_u32(rdram, pair) == 0 && listed(mem::character_row::armour)) ||
                       (mem_u32(rdram, pair + 4) == 0 && listed(mem::character_row::shield)) ||
                       (mem_u32(rdram, m + mem::character::weapon) == 0 &&
                        (listed(mem::character_row::weapons) || listed(mem::character_row::weapons + 2) || listed(mem::character_row::weapons + 4)));
    abi::ret(ctx, lacks ? 0u : 1u);
}

GAME_FUNC(QueryById) {
    StackFrame scratch(ctx, 8);
    abi::ret(ctx, abi::call(FindMemberById, rdram, ctx, abi::a0(ctx), abi::a1(ctx), scratch.base()));
}

GAME_FUNC(FindMemberById) {
    const uint32_t party = abi::a0(ctx), out = abi::a2(ctx);
    const uint32_t n = abi::call(FindInFourSlots, rdram, ctx, party, abi::a1(ctx));
    mem_u8(rdram, out) = static_cast<uint8_t>(n);
    abi::ret(ctx, n == no_slot ? 0u : member_at(rdram, party, n));
}

// One pass: an empty slot takes the ones after it down by one and is not looked at again, so
// two empty neighbours leave a gap.
GAME_FUNC(ShiftOutEmptySlots) {
    const uint32_t slots = abi::a0(ctx);
    for (uint32_t i = 0; i + 1 < mem::party::member_slots; i++) {
        if (member_at(rdram, slots, i) != 0) continue;
        for (uint32_t j = i; j + 1 < mem::party::member_slots; j++) mem_u32(rdram, slots + 4 * j) = member_at(rdram, slots, j + 1);
        mem_u32(rdram, slots + 4 * (mem::party::member_slots - 1)) = 0;
    }
}

GAME_FUNC(FindInFourSlots) {
    const uint32_t slots = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_at(rdram, slots, n);
        if (m != 0 && member_id(rdram, m) == id) return abi::ret(ctx, n);
    }
    abi::ret(ctx, no_slot);
}

GAME_FUNC(RemoveMemberById) {
    const uint32_t party = abi::a0(ctx);
    const uint32_t n = abi::call(FindInFourSlots, rdram, ctx, party, abi::a1(ctx));
    if (n == no_slot) return abi::ret(ctx, 0);
    abi::ret(ctx, abi::call(RemoveMemberAt, rdram, ctx, party, n));
}

// A member who leaves hands everything to the inventory, and the world keeps its state.
GAME_FUNC(RemoveMemberAt) {
    const uint32_t party = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    abi::call(StripMember, rdram, ctx, party, n, 1);
    abi::call_at(rdram, ctx, fn::SyncCharacterCopies, {party});
    const uint32_t m = member_at(rdram, party, n);
    if (m == 0) return abi::ret(ctx, 0);
    abi::call(SetMemberFlags, rdram, ctx, party, member_id(rdram, m), 1, 0);
    abi::call(DeleteMemberAt, rdram, ctx, party, n, 0);
    abi::call(CompactMembers, rdram, ctx, party);
    abi::ret(ctx, 1);
}

GAME_FUNC(RemoveAllMembers) {
    const uint32_t party = abi::a0(ctx);
    for (uint32_t n = 0; n < mem::party::member_slots; n++) abi::call(DeleteMemberAt, rdram, ctx, party, n, 0);
}

GAME_FUNC(HasMember) {
    abi::ret(ctx, abi::call(FindInFourSlots, rdram, ctx, abi::a0(ctx), abi::a1(ctx)) != no_slot ? 1u : 0u);
}

// After a fight: the dead leave with their equipment handed to the inventory, and the world
// forgets their state.
GAME_FUNC(RemoveDeadMembers) {
    const uint32_t party = abi::a0(ctx);
    abi::call(UpdateDeadFlags, rdram, ctx, party);
    for (uint32_t n = 0; n < mem::party::member_slots; n++) {
        const uint32_t m = member_at(rdram, party, n);
        if (m == 0 || !member_dead(rdram, ctx, m)) continue;
        abi::call_at(rdram, ctx, fn::ForgetCharacterCopies, {member_id(rdram, m)});
        abi::call(DeleteMemberAt, rdram, ctx, party, n, 1);
    }
    abi::call(CompactMembers, rdram, ctx, party);
}

GAME_FUNC(CompactMembers) {
    const uint32_t slots = abi::a0(ctx);
    for (uint32_t i = 0; i + 1 < mem::party::member_slots; i++)
        if (member_at(rdram, slots, i) == 0) {
            pack_from(rdram, slots, i, i + 1);
            return;
        }
}

// Results are not looked at: what does not fit in the inventory stays on the member.
GAME_FUNC(StripMember) {
    const uint32_t party = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, all = abi::a2(ctx) & 0xFFu;
    if (member_at(rdram, party, n) == 0) return;
    for (uint32_t j = 0; j < worn_capacity; j++) abi::call_at(rdram, ctx, fn::UnequipWornItem, {party, n, j});
    if (all == 0) return;
    for (uint32_t routine : {fn::UnequipWeapon, fn::UnequipArmour, fn::UnequipShield})
        abi::call_at(rdram, ctx, routine, {party, n});
}

// Does not compact.
GAME_FUNC(DeleteMemberAt) {
    const uint32_t party = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu, strip = abi::a2(ctx) & 0xFFu;
    const uint32_t m = member_at(rdram, party, n);
    if (m == 0) return;
    abi::call(StripMember, rdram, ctx, party, n, strip);
    abi::call(DeleteCharacter, rdram, ctx, m);
    release(rdram, ctx, m, mem::modifier_copy_tag);
    mem_u32(rdram, party + 4 * n) = 0;
    add_members(rdram, party, -1);
}

GAME_FUNC(IsMemberRecord) {
    const uint32_t slots = abi::a0(ctx), record = abi::a1(ctx);
    uint32_t found = 0;
    if (record != 0)
        for (uint32_t n = 0; n < mem::party::member_slots; n++) found |= member_at(rdram, slots, n) == record ? 1u : 0u;
    abi::ret(ctx, found);
}

// The sum is kept to 8 bits at every addition, as the console code keeps it.
GAME_FUNC(PartyAverageLevel) {
    const uint32_t party = abi::a0(ctx), count = mem_u8(rdram, party + mem::party::member_count);
    if (count == 0) return abi::ret(ctx, 0);
    uint32_t sum = 0;
    for (uint32_t n = 0; n < mem::party::member_slots; n++)
        if (const uint32_t m = member_at(rdram, party, n); m != 0)
            sum = (sum + static_cast<uint32_t>(stat(rdram, ctx, stats_of(rdram, m), level))) & 0xFFu;
    abi::ret(ctx, (sum / count) & 0xFFu);
}

GAME_FUNC(EmptyPartyInventory) {
    const uint32_t inventory = mem_u32(rdram, abi::a0(ctx) + mem::party::inventory);
    vcall(rdram, ctx, inventory, slot::clear);
    vcall(rdram, ctx, inventory, slot::init);
}

}  // namespace game
