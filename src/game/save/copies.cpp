// The nine character copies beside the live party. Copies 0 to 3 mirror the four members and
// are what a save writes; copies 4 to 8 belong to five companions and keep a companion's state
// while they are away, so that one who rejoins comes back as they left. Copies are deep: a
// copy owns its items and spells.
#include "characters/characters.h"
#include "combat/combat.h"
#include "heap/heap.h"
#include "save/local.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {
using namespace save;

namespace {

// Gives the address of slot n, not its content, so callers can write through it; n = 5 lands 20
// bytes into the array. The array must exist and n is not checked against copy_slots.
uint32_t copy_slot(uint8_t* rdram, uint32_t n) { return mem_u32(rdram, mem::copies) + 4 * n; }
uint32_t copy_at(uint8_t* rdram, uint32_t n) { return mem_u32(rdram, copy_slot(rdram, n)); }

uint32_t copy_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t size) {
    return heap_alloc(rdram, ctx, size, mem::copies_tag, 0);
}
void copy_free(uint8_t* rdram, recomp_context* ctx, uint32_t block) { heap_free(rdram, ctx, block, mem::copies_tag, 0); }

// Deletes the character a slot holds (or any word holding a character), frees it, clears it.
void drop_character(uint8_t* rdram, recomp_context* ctx, uint32_t holder) {
    // Takes the address of the holding word rather than the character, so that word can be zeroed
    // afterwards. DeleteCharacter needs the record still allocated, hence the free comes second;
    // with the word cleared, a second drop returns at the null test.
    const uint32_t c = mem_u32(rdram, holder);
    if (c == 0) return;
    abi::call(DeleteCharacter, rdram, ctx, c);
    copy_free(rdram, ctx, c);
    mem_u32(rdram, holder) = 0;
}

// After an item is remade from its id: the bonus value and the count byte of the source.
void copy_item_extras(uint8_t* rdram, uint32_t from, uint32_t to) {
    // Nothing is allocated here: a value is carried over only when both items have the record for
    // it. Byte 0 of the bonus record stays as the rebuild left it, and only byte 1 is copied.
    const uint32_t from_bonus = mem_u32(rdram, from + mem::item_base::modifier), to_bonus = mem_u32(rdram, to + mem::item_base::modifier);
    if (from_bonus != 0 && to_bonus != 0) mem_u8(rdram, to_bonus + 1) = mem_u8(rdram, from_bonus + 1);
    const uint32_t from_count = mem_u32(rdram, from + mem::item_base::charge), to_count = mem_u32(rdram, to + mem::item_base::charge);
    if (from_count != 0 && to_count != 0) mem_u8(rdram, to_count + mem::item_spell_charge::charges) = mem_u8(rdram, from_count + mem::item_spell_charge::charges);
}

// One equipped slot (a hand or the body): the destination's item is released, the source's
// remade from its id at the given size by `build`.
void copy_equipped(uint8_t* rdram, recomp_context* ctx, uint32_t from_slot, uint32_t to_slot, uint32_t size,
                   GameFunction build) {
    // The old item goes before the source is looked at, so an empty source also empties the
    // destination. The two slots must therefore belong to different characters: with the same slot
    // twice, the item would be freed and then read as empty.
    if (const uint32_t old = mem_u32(rdram, to_slot); old != 0) {
        abi::call(ReleaseItem, rdram, ctx, old);
        copy_free(rdram, ctx, old);
        mem_u32(rdram, to_slot) = 0;
    }
    const uint32_t from = mem_u32(rdram, from_slot);
    if (from == 0) return;
    const uint32_t item = copy_alloc(rdram, ctx, size);
    mem_u32(rdram, to_slot) = item;
    abi::call(build, rdram, ctx, item, mem_u16(rdram, from + mem::item_base::id));
    copy_item_extras(rdram, from, item);
}

}  // namespace

GAME_FUNC(AllocCharacterCopies) {
    // The slots are zeroed because drop_character takes any nonzero word for a live character. An
    // array already in place has to be freed first, since its pointer is overwritten.
    const uint32_t array = copy_alloc(rdram, ctx, 4 * copy_slots);
    for (uint32_t n = 0; n < copy_slots; n++) mem_u32(rdram, array + 4 * n) = 0;
    mem_u32(rdram, mem::copies) = array;
}

GAME_FUNC(FreeCharacterCopies) {
    const uint32_t array = mem_u32(rdram, mem::copies);
    if (array == 0) return;
    // The characters go before the array, as their only pointers here are in it.
    for (uint32_t n = 0; n < copy_slots; n++) drop_character(rdram, ctx, array + 4 * n);
    copy_free(rdram, ctx, array);
    mem_u32(rdram, mem::copies) = 0;
}

// Returns the stored pointer itself, 0 for an empty slot. The slot still owns the character, so
// the pointer goes stale once that slot is cleared.
GAME_FUNC(GetCharacterCopy) { abi::ret(ctx, copy_at(rdram, abi::a0(ctx) & 0xFFFFu)); }

GAME_FUNC(ClearCharacterCopy) { drop_character(rdram, ctx, copy_slot(rdram, abi::a0(ctx) & 0xFFFFu)); }

// The slot takes ownership of the character: it is later freed under the copies tag, so it should
// come from NewCharacterCopy. It must not be the one already in the slot, which is freed before
// the store.
GAME_FUNC(SetCharacterCopy) {
    const uint32_t c = abi::a0(ctx), n = abi::a1(ctx);
    abi::call(ClearCharacterCopy, rdram, ctx, n);
    mem_u32(rdram, copy_slot(rdram, n)) = c;
}

GAME_FUNC(ForgetCharacterCopies) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    // The loop does not stop at the first match, because a companion in the party can have a copy
    // both in a member slot and in a companion slot.
    for (uint32_t n = 0; n < copy_slots; n++) {
        const uint32_t c = copy_at(rdram, n);
        if (c != 0 && mem_u16(rdram, c + mem::character::id) == id) abi::call(ClearCharacterCopy, rdram, ctx, n);
    }
}

GAME_FUNC(GetCompanionSlot) {
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, abi::a0(ctx) & 0xFFFFu, 0, 0);
    // The subtraction is unsigned, so an index below first_companion_index wraps to a huge value
    // and fails the same range test as one too high: one below gives 0xFFFFFFFF. A result of 0 can
    // mean "no companion" because slot 0 belongs to a party member.
    const uint32_t at = index - first_companion_index;
    abi::ret(ctx, at < sizeof(companion_slots) ? companion_slots[at] : 0u);
}

// Builds a fresh character from its id and leaves it in no slot; the caller owns it until it is
// stored.
GAME_FUNC(NewCharacterCopy) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    const uint32_t c = copy_alloc(rdram, ctx, mem::character::size);
    abi::call(NewCharacter, rdram, ctx, c, id, setup_kind);
    abi::ret(ctx, c);
}

GAME_FUNC(RestoreCompanion) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t n = abi::call(GetCompanionSlot, rdram, ctx, mem_u16(rdram, c + mem::character::id));
    // Without a kept copy the character stays as it was built. The copy remains in its slot after
    // a restore.
    if (n == 0 || copy_at(rdram, n) == 0) return;
    abi::call(CopyCharacterState, rdram, ctx, copy_at(rdram, n), c);
}

GAME_FUNC(SyncCompanionSlot) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t id = mem_u16(rdram, c + mem::character::id);
    const uint32_t n = abi::call(GetCompanionSlot, rdram, ctx, id);
    if (n == 0) return;
    // The copy is made once and then reused. It has to be a fully built character, since
    // CopyCharacterState writes into the destination's own sub-records.
    if (copy_at(rdram, n) == 0) mem_u32(rdram, copy_slot(rdram, n)) = abi::call(NewCharacterCopy, rdram, ctx, id);
    abi::call(CopyCharacterState, rdram, ctx, c, copy_at(rdram, n));
}

GAME_FUNC(SyncCharacterCopies) {
    const uint32_t party = abi::a0(ctx);
    for (uint32_t n = 0; n < 4; n++) {
        const uint32_t m = mem_u32(rdram, party + 4 * n), c = copy_at(rdram, n);
        if (m == 0) {
            // Only the member slot is emptied; a companion who has left keeps the state in their
            // own slot.
            drop_character(rdram, ctx, copy_slot(rdram, n));
            continue;
        }
        const uint32_t id = mem_u16(rdram, m + mem::character::id);
        if (c != 0 && mem_u16(rdram, c + mem::character::id) != id) {
            // A different member now stands here: the contents are deleted and rebuilt in the same
            // block, so the slot's pointer remains valid and is not rewritten.
            abi::call(DeleteCharacter, rdram, ctx, c);
            abi::call(NewCharacter, rdram, ctx, c, id, setup_kind);
        } else if (c == 0) {
            mem_u32(rdram, copy_slot(rdram, n)) = abi::call(NewCharacterCopy, rdram, ctx, id);
        }
        // The slot is read again because c is still 0 when the copy has just been made.
        abi::call(CopyCharacterState, rdram, ctx, m, copy_at(rdram, n));
        abi::call(SyncCompanionSlot, rdram, ctx, m);
    }
}

GAME_FUNC(CopyHandItem) {
    const uint32_t from = abi::a0(ctx), to = abi::a1(ctx), hand = abi::a2(ctx);
    // The hand slots are an array behind a pointer in the character, so that pointer is followed
    // first and hand picks the word.
    copy_equipped(rdram, ctx, mem_u32(rdram, from + mem::character::armour) + 4 * hand, mem_u32(rdram, to + mem::character::armour) + 4 * hand,
                  mem::armour_record::size, InitArmourItem);
}

GAME_FUNC(CopyBodyItem) {
    const uint32_t from = abi::a0(ctx), to = abi::a1(ctx);
    // The body slot is a word of the character record itself, so its address is passed without
    // following a pointer.
    copy_equipped(rdram, ctx, from + mem::character::weapon, to + mem::character::weapon, mem::weapon_record::size, NewItemFromDatabase);
}

// The pack's count follows the slots: one less for an item released, one more for one made.
GAME_FUNC(CopyPackItem) {
    const uint32_t from = abi::a0(ctx), to = abi::a1(ctx), k = abi::a2(ctx);
    const uint32_t to_pack = mem_u32(rdram, to + mem::character::worn), from_pack = mem_u32(rdram, from + mem::character::worn);
    const uint32_t to_slot = mem_u32(rdram, to_pack + mem::item_list_record::array) + 4 * k;
    const auto count_by = [&](uint32_t delta) {
        // Adding 0xFFFFFFFF and keeping the low byte subtracts one. Replacing an item in a pack of
        // 3 goes 3, 2, 3; copying an empty slot over it ends at 2.
        mem_u8(rdram, to_pack + mem::item_list_record::count) = static_cast<uint8_t>(mem_u8(rdram, to_pack + mem::item_list_record::count) + delta);
    };
    if (const uint32_t old = mem_u32(rdram, to_slot); old != 0) {
        abi::call(DestroyItem, rdram, ctx, old);
        copy_free(rdram, ctx, old);
        mem_u32(rdram, to_slot) = 0;
        count_by(0xFFFFFFFFu);
    }
    // Items keep their slot number, so gaps in the source pack are reproduced.
    const uint32_t item_from = mem_u32(rdram, mem_u32(rdram, from_pack + mem::item_list_record::array) + 4 * k);
    if (item_from == 0) return;
    const uint32_t item = copy_alloc(rdram, ctx, mem::item_record::size);
    mem_u32(rdram, to_slot) = item;
    abi::call(InitItem, rdram, ctx, item, mem_u16(rdram, item_from + mem::item_base::id));
    count_by(1);
    copy_item_extras(rdram, item_from, item);
}

// Without a source list the destination keeps its own.
GAME_FUNC(CopySpellList) {
    const uint32_t from = abi::a0(ctx), to = abi::a1(ctx);
    const uint32_t from_list = mem_u32(rdram, from + mem::character::spells);
    if (from_list == 0) return;
    if (const uint32_t old = mem_u32(rdram, to + mem::character::spells); old != 0) {
        // The entries are freed before the list record through which they are reached.
        abi::call(FreeSpellEntries, rdram, ctx, old);
        copy_free(rdram, ctx, old);
    }
    const uint32_t list = copy_alloc(rdram, ctx, mem::spell_list::size);
    mem_u32(rdram, to + mem::character::spells) = list;
    const uint32_t count = mem_u8(rdram, from_list + mem::spell_list::count);
    abi::call(AllocSpellList, rdram, ctx, list, count);
    const uint32_t from_array = mem_u32(rdram, from_list + mem::spell_list::array), array = mem_u32(rdram, list + mem::spell_list::array);
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t spell = mem_u32(rdram, from_array + 4 * j);
        // An empty entry is skipped but keeps its position, and the count still includes it.
        if (spell == 0) continue;
        const uint32_t entry = copy_alloc(rdram, ctx, mem::spell_record::size);
        abi::call(InitSpell, rdram, ctx, entry, mem_u16(rdram, spell + mem::item_base::id), mem_u8(rdram, spell + mem::spell_record::rank));
        mem_u32(rdram, array + 4 * j) = entry;
    }
    mem_u8(rdram, list + mem::spell_list::count) = static_cast<uint8_t>(count);
}

GAME_FUNC(CopyCharacterState) {
    const uint32_t from = abi::a0(ctx), to = abi::a1(ctx);
    const uint32_t x_from = mem_u32(rdram, from + mem::character::experience), x_to = mem_u32(rdram, to + mem::character::experience);
    mem_u32(rdram, x_to + mem::experience_record::total) = mem_u32(rdram, x_from + mem::experience_record::total);
    mem_u32(rdram, x_to + mem::experience_record::spendable) = mem_u32(rdram, x_from + mem::experience_record::spendable);
    // CopyStats, CopySkills and CopyString take the destination first, unlike the item and spell
    // copies here, which take the source first.
    abi::call(CopyStats, rdram, ctx, mem_u32(rdram, to + mem::character::stats), mem_u32(rdram, from + mem::character::stats));
    abi::call(CopySkills, rdram, ctx, mem_u32(rdram, to + mem::character::skills), mem_u32(rdram, from + mem::character::skills));
    abi::call(CopyHandItem, rdram, ctx, from, to, 0);
    abi::call(CopyHandItem, rdram, ctx, from, to, 1);
    abi::call(CopyBodyItem, rdram, ctx, from, to);
    for (uint32_t k = 0; k < pack_slots; k++) abi::call(CopyPackItem, rdram, ctx, from, to, k);
    abi::call(CopySpellList, rdram, ctx, from, to);
    abi::call(CopyString, rdram, ctx, mem_u32(rdram, to + mem::character::name), mem_u32(rdram, from + mem::character::name));
}

}  // namespace game
