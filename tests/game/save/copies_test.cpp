// The character copies beside the party and the companion slots, on the character code
// itself: the sync of members into copies 0-3, the companions' slots by database index, and
// the deep copy of experience, items, spells and name.
#include "party_fixture.h"

namespace {

using namespace savetest;

class CopiesTest : public PartySaveTest {
protected:
    static uint32_t copy_of(uint32_t slot) { return kit::call(game::GetCharacterCopy, slot).u32(); }
    // Only the pointer is stored. A copy already in the slot isn't freed, so the slot should be
    // empty or cleared first.
    static void set_copy(uint32_t slot, uint32_t c) { kit::w32(kit::r32(kCopies) + 4 * slot, c); }
    // Needs an empty pack slot, since the old pointer is overwritten without being freed. The
    // count byte is raised by hand because storing the pointer doesn't do it.
    static void give_pack(uint32_t c, uint32_t slot, uint16_t id) {
        const uint32_t list = pack(c), r = heap_block(36);
        kit::call(game::InitItem, r, id);
        kit::w32(kit::r32(list) + 4 * slot, r);
        kit::w8(list + 4, static_cast<uint8_t>(kit::r8(list + 4) + 1));
    }
};

TEST_F(CopiesTest, SyncMirrorsEachMemberIntoItsCopy) {
    struct Case {
        const char* what;
        // Shifting by one lets 0 mean none while still allowing index 0: 21 stands for database
        // index 20.
        uint32_t member_index, copy_index;  // 0: none, else index + 1
        // True when the copy must stay at the same address, even if its contents are built anew.
        bool same_record;
    };
    const Case cases[] = {
        {"a new member gets a copy", 21, 0, false},
        {"a replaced member's copy is remade in place", 21, 22, true},
        {"the same member's copy is brought up to date", 21, 21, true},
        {"an empty slot loses its copy", 0, 22, false},
        {"both empty", 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The slot and its copy are both emptied first, so a case doesn't start with what the last
        // one left.
        kit::w32(party(), 0);
        kit::call(game::ClearCharacterCopy, 0u);
        uint32_t m = 0, old = 0;
        if (k.member_index != 0) {
            m = make_character(character_id(k.member_index - 1));
            kit::w32(experience(m) + 4, 0x1000 + k.member_index);
            kit::w32(experience(m) + 8, 77);
            kit::w8(stats(m) + 3, 42);
        }
        if (k.copy_index != 0) {
            // The member isn't in the party yet, so this copy can't take its state from there. The
            // values found after the sync must come from the sync.
            old = kit::call(game::NewCharacterCopy, character_id(k.copy_index - 1)).u32();
            set_copy(0, old);
        }
        // The block count is taken after this, with member and old copy both in place, so a drop
        // can only come from the sync.
        kit::w32(party(), m);
        const uint32_t blocks = blocks_in_use();
        kit::call(game::SyncCharacterCopies, party());
        const uint32_t c = copy_of(0);
        if (m == 0) {
            EXPECT_EQ(c, 0u);
            if (old != 0) { EXPECT_LT(blocks_in_use(), blocks) << "the copy's blocks are given back"; }
            continue;
        }
        ASSERT_NE(c, 0u);
        EXPECT_NE(c, m);
        if (k.same_record) { EXPECT_EQ(c, old); }
        EXPECT_EQ(kit::r16(c), kit::r16(m));
        EXPECT_EQ(kit::r32(experience(c) + 4), 0x1000 + k.member_index);
        EXPECT_EQ(kit::r32(experience(c) + 8), 77u);
        EXPECT_EQ(kit::r8(stats(c) + 3), 42u);
        EXPECT_EQ(name_of(c), name_of(m));
        // The member leaves the party before it is deleted, so the party never points to freed
        // memory.
        kit::w32(party(), 0);
        delete_character(m);
    }
}

// A copy is remade only for a different character: remaking it would run the database's
// set-up again, which hands a second weapon of the row to the party's inventory every time.
TEST_F(CopiesTest, SyncOfTheSameMemberKeepsItsCopyAsItIs) {
    CharacterRow r;
    r.weapons = {kWeapon, kWeaponCharged, 0xFFFF};
    set_row(23, r);
    const uint32_t m = add_member(0, character_id(23));
    kit::call(game::SyncCharacterCopies, party());
    const uint32_t inventory = kit::r32(party() + sv::p_inventory);
    // The first sync builds the copy and runs the set-up, so the stack is noted after it; only a
    // second set-up could change the number.
    const uint32_t weapons = kit::r32(inventory + 4 + 0x14), c = copy_of(0);  // the handed weapon's stack
    ASSERT_EQ(kit::r16(inventory + 4), kWeaponCharged);
    // Changed after the first sync, so the copy can hold 4321 only if the second sync carries
    // state over into the existing record.
    kit::w32(experience(m) + 4, 4321);
    kit::call(game::SyncCharacterCopies, party());
    EXPECT_EQ(copy_of(0), c);
    EXPECT_EQ(kit::r32(experience(c) + 4), 4321u);
    EXPECT_EQ(kit::r32(inventory + 4 + 0x14), weapons) << "the set-up did not run again";
}

TEST_F(CopiesTest, CompanionSlotsFollowTheDatabaseIndex) {
    // Slots 4 to 8 belong to companions, and 0 means no slot. That is unambiguous because copies 0
    // to 3 mirror the party.
    const uint32_t expected[] = {0, 0, 4, 0, 5, 0, 6, 0, 0, 0, 7, 8};  // indexes 150 to 161
    for (uint32_t i = 0; i < 12; i++)
        EXPECT_EQ(kit::call(game::GetCompanionSlot, character_id(150 + i)).u32(), expected[i]) << 150 + i;
    EXPECT_EQ(kit::call(game::GetCompanionSlot, 0x02FFu).u32(), 0u) << "an id the table lacks (index 0)";
}

TEST_F(CopiesTest, ACompanionIsKeptInItsSlotAndComesBackAsItLeft) {
    CharacterRow r;
    r.name = "Dessa";
    r.spells = {spell_of(2, 0), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    r.spell_ranks = {1, 0, 0, 0, 0};
    set_row(152, r);
    const uint16_t id = character_id(152);
    const uint32_t m = add_member(1, id);
    kit::w32(experience(m) + 4, 5000);
    kit::w32(experience(m) + 8, 120);
    give_pack(m, 0, kCharged);
    // Slots 0 and 3 leave a gap on purpose: a copy keeps each item in its slot, while reading from
    // the stream closes gaps.
    give_pack(m, 3, kOwnBonus);
    kit::w8(kit::r32(pack_item(m, 0) + 0x10) + 4, 9);   // the charge's count
    kit::w8(kit::r32(pack_item(m, 3) + 0x0C), 5);       // a bonus kind the item's row does not give
    // Kind and value are both altered here, but only the value 11 survives the trip. The item is
    // made again from its id, which brings back kind 2.
    kit::w8(kit::r32(pack_item(m, 3) + 0x0C) + 1, 11);
    kit::call(game::AppendSpell, spell_list(m), spell_of(4, 2), 6u);
    kit::call(game::SyncCharacterCopies, party());
    const uint32_t slot = copy_of(4);
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(kit::r16(slot), id);
    for (uint32_t n = 5; n < 9; n++) EXPECT_EQ(copy_of(n), 0u) << n;

    // The companion leaves; one made later with the same id takes the slot's state.
    kit::w32(party() + 4, 0);
    // The kept slot must be a full copy: after this, nothing of the member's own blocks may be
    // needed to restore it.
    delete_character(m);
    const uint32_t again = make_character(id);
    // A newly made companion starts with no experience; the kept state arrives only through
    // RestoreCompanion.
    EXPECT_EQ(kit::r32(experience(again) + 4), 0u);
    kit::call(game::RestoreCompanion, again);
    EXPECT_EQ(kit::r32(experience(again) + 4), 5000u);
    EXPECT_EQ(kit::r32(experience(again) + 8), 120u);
    EXPECT_EQ(pack_count(again), 2u);
    EXPECT_EQ(kit::r16(pack_item(again, 0)), kCharged);
    EXPECT_EQ(count_of(pack_item(again, 0)), 9);
    EXPECT_EQ(kit::r16(pack_item(again, 3)), kOwnBonus);
    EXPECT_EQ(bonus_of(pack_item(again, 3)), (std::pair<int, int>{2, 11})) << "the kind stays the item's own";
    EXPECT_EQ(spells_of(spell_list(again)),
              (std::vector<std::pair<uint16_t, uint8_t>>{{spell_of(2, 0), 1}, {spell_of(4, 2), 6}}));
    EXPECT_EQ(name_of(again), "Dessa");

    // Index 153 has no slot: nothing is kept, nothing restored.
    const uint32_t other = make_character(character_id(153));
    kit::w32(party() + 8, other);
    kit::call(game::SyncCharacterCopies, party());
    for (uint32_t n = 5; n < 9; n++) EXPECT_EQ(copy_of(n), 0u) << n;
    kit::w32(party() + 8, 0);

    // Forgetting the id clears every copy of it.
    set_copy(7, kit::call(game::NewCharacterCopy, id).u32());
    // Slot 7 isn't the slot of index 152, so clearing it shows that copies are matched by id and
    // not by their usual place.
    kit::call(game::ForgetCharacterCopies, id);
    EXPECT_EQ(copy_of(4), 0u);
    EXPECT_EQ(copy_of(7), 0u);
}

TEST_F(CopiesTest, DeepCopyKeepsPackCountAndADestinationListWithoutASource) {
    const uint32_t from = make_character(character_id(40)), to = make_character(character_id(41));
    give_pack(from, 0, kPlain);
    give_pack(from, 2, kCharged);
    give_pack(from, 5, kPlain);
    // The target starts with items in slots 1 and 2, the source with 0, 2 and 5. Slot 1 must be
    // emptied, slot 2 replaced, and the count go from 2 to 3.
    give_pack(to, 1, kCharged);
    give_pack(to, 2, kPlain);
    kit::call(game::AppendSpell, spell_list(to), spell_of(5, 1), 3u);
    // The source has no spell list.
    kit::call(game::FreeSpellEntries, spell_list(from));
    // The entries are freed before the pointer is dropped, as nothing could reach them afterwards.
    // With no list to copy from, the target keeps its own spell.
    kit::w32(from + 0x2C, 0);
    kit::call(game::CopyCharacterState, from, to);
    EXPECT_EQ(pack_count(to), 3u);
    uint32_t filled = 0;
    // Counts the filled slots themselves, so a count byte that no longer matches the pack would be
    // found.
    for (uint32_t k = 0; k < 12; k++) filled += pack_item(to, k) != 0;
    EXPECT_EQ(filled, 3u);
    EXPECT_EQ(pack_item(to, 1), 0u);
    EXPECT_EQ(kit::r16(pack_item(to, 2)), kCharged);
    EXPECT_EQ(kit::r16(pack_item(to, 5)), kPlain);
    EXPECT_EQ(spells_of(spell_list(to)), (std::vector<std::pair<uint16_t, uint8_t>>{{spell_of(5, 1), 3}}));

    // Hands and body are remade from their ids.
    CharacterRow r;
    r.armour = kArmourCharged;
    r.shield = kShield;
    r.weapons = {kWeapon, 0xFFFF, 0xFFFF};
    set_row(42, r);
    const uint32_t armed = make_character(character_id(42));
    kit::w8(kit::r32(hand(armed, 0) + 0x10) + 4, 13);
    kit::call(game::CopyCharacterState, armed, to);
    ASSERT_NE(hand(to, 0), 0u);
    ASSERT_NE(hand(to, 1), 0u);
    ASSERT_NE(body(to), 0u);
    // Different addresses show that the target got an item of its own; a shared one would be freed
    // twice once both characters are deleted.
    EXPECT_NE(hand(to, 0), hand(armed, 0));
    EXPECT_EQ(kit::r16(hand(to, 0)), kArmourCharged);
    EXPECT_EQ(count_of(hand(to, 0)), 13);
    EXPECT_EQ(kit::r16(hand(to, 1)), kShield);
    EXPECT_EQ(kit::r16(body(to)), kWeapon);
    // The armed character has an empty pack, so the three items from the first copy must be gone.
    EXPECT_EQ(pack_count(to), 0u);
}

}  // namespace
