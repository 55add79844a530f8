// Item fields in the state stream: the 28-bit field bit for bit, read back into an item record,
// into a fresh character's hands, body and pack, and the party inventory's 5612 bits on the
// character code's own inventory.
#include "party_fixture.h"

namespace {

using namespace savetest;

class ItemStreamTest : public PartySaveTest {
protected:
    // An item record in fixture memory: id, a count record when count >= 0, a bonus when kind >= 0.
    static uint32_t item(uint16_t id, int count, int kind = -1, int value = 0) {
        const uint32_t r = kit::alloc(36);
        kit::w16(r, id);
        if (count >= 0) {
            const uint32_t counted = kit::alloc(8);
            kit::w8(counted + 4, static_cast<uint8_t>(count));
            kit::w32(r + 0x10, counted);
        }
        if (kind >= 0) {
            const uint32_t b = kit::alloc(4);
            kit::w8(b, static_cast<uint8_t>(kind));
            kit::w8(b + 1, static_cast<uint8_t>(value));
            kit::w32(r + 0x0C, b);
        }
        return r;
    }
    // One item field at the stream's start.
    static void plant_field(uint32_t cursor, uint32_t at, uint32_t id, uint32_t count, uint32_t bonus) {
        put_bits(kit::r32(cursor), at, 13, id);
        put_bits(kit::r32(cursor), at + 13, 5, count);
        put_bits(kit::r32(cursor), at + 18, 10, bonus);
    }
};

TEST_F(ItemStreamTest, ItemFieldIsIdCountAndBonusBitForBit) {
    struct Case {
        const char* what;
        uint16_t id;
        int count, kind, value;
        uint32_t id_bits, count_bits, bonus_bits;
    };
    const Case cases[] = {
        {"id, count and bonus", 0x0C01, 7, 2, 5, 0x0C01, 7, 2 * 128 + 55},
        {"an id of 8192 or more keeps 13 bits", 0x2C01, -1, -1, 0, 0x0C01, 0, 0},
        {"a count byte above 31 keeps 5 bits", 0x0C00, 40, -1, 0, 0x0C00, 8, 0},
        {"no count record writes 0", 0x0C00, -1, 3, 0, 0x0C00, 0, 3 * 128 + 50},
        {"kind 0, value -50 is all zero bits", 0x0C00, 1, 0, -50, 0x0C00, 1, 0},
        {"value -51 wraps to the top", 0x0C00, 1, 1, -51, 0x0C00, 1, 128 + 127},
        {"value 78 wraps to 0", 0x0C00, 1, 1, 78, 0x0C00, 1, 128},
        {"the largest bonus", 0x0C00, 31, 7, 77, 0x0C00, 31, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t cursor = new_stream();
        kit::call(game::WriteItem, cursor, item(c.id, c.count, c.kind, c.value));
        EXPECT_EQ(position(cursor), 28u);
        EXPECT_EQ(bits(cursor, 0, 13), c.id_bits);
        EXPECT_EQ(bits(cursor, 13, 5), c.count_bits);
        EXPECT_EQ(bits(cursor, 18, 10), c.bonus_bits);
        EXPECT_EQ(bits(cursor, 28, 32), 0u) << "nothing past the field";
    }
    // A missing item: no record, or a record with id 0 (bonus and count ignored).
    for (uint32_t missing : {0u, item(0, 9, 2, 5)}) {
        const uint32_t cursor = new_stream();
        kit::call(game::WriteItem, cursor, missing);
        EXPECT_EQ(position(cursor), 28u);
        EXPECT_EQ(bits(cursor, 0, 28), 0u);
    }
}

TEST_F(ItemStreamTest, ItemFieldReadsIntoTheRecordFromItsId) {
    struct Case {
        const char* what;
        uint32_t id, count, bonus;
        uint16_t expect_id;
        int expect_count;
        std::pair<int, int> expect_bonus;
    };
    const Case cases[] = {
        {"an item with a spell charge keeps the saved count", kCharged, 9, 3 * 128 + 60, kCharged, 9, {3, 10}},
        {"an item without a count record", kPlain, 9, 0, kPlain, -1, {-1, 0}},
        {"the saved bonus replaces the item's own", kOwnBonus, 0, 1, kOwnBonus, -1, {0, -49}},
        {"a saved bonus of none takes the item's own away", kOwnBonus, 0, 0, kOwnBonus, -1, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t cursor = new_stream(), entry = heap_block(24);
        plant_field(cursor, 0, c.id, c.count, c.bonus);
        const uint32_t before = blocks_in_use();
        kit::call(game::ReadItem, cursor, entry);
        EXPECT_EQ(position(cursor), 28u);
        EXPECT_EQ(kit::r16(entry), c.expect_id);
        EXPECT_EQ(count_of(entry), c.expect_count);
        EXPECT_EQ(bonus_of(entry), c.expect_bonus);
        // Blocks: the charge (with its spell) and the saved bonus; the item's own bonus is freed.
        const uint32_t made = (c.expect_count >= 0 ? 2u : 0u) + (c.expect_bonus.first >= 0 ? 1u : 0u);
        EXPECT_EQ(blocks_in_use(), before + made);
    }
    // A saved empty item leaves the record as it was; no record skips the field.
    const uint32_t cursor = new_stream(), entry = kit::alloc(24);
    kit::w16(entry, 0x0C02);
    kit::w32(entry + 0x0C, 0x80123456);
    put_bits(kit::r32(cursor), 13, 15, 0x7FFF);  // count and bonus bits behind an id of 0
    kit::call(game::ReadItem, cursor, entry);
    EXPECT_EQ(position(cursor), 28u);
    EXPECT_EQ(kit::r16(entry), 0x0C02);
    EXPECT_EQ(kit::r32(entry + 0x0C), 0x80123456u);
    plant_field(cursor, 28, kCharged, 5, 0);
    kit::call(game::ReadItem, cursor, 0u);
    EXPECT_EQ(position(cursor), 56u);
}

// A character whose database entry starts with armour, a shield and a weapon.
TEST_F(ItemStreamTest, HandAndBodyReadersUnequipFirstAndEquipWhatWasSaved) {
    CharacterRow r;
    r.armour = kArmour;
    r.shield = kShield;
    r.weapons = {kWeapon, 0xFFFF, 0xFFFF};
    set_row(10, r);
    const uint32_t c = make_character(character_id(10));
    ASSERT_NE(hand(c, 0), 0u);
    ASSERT_NE(hand(c, 1), 0u);
    ASSERT_NE(body(c), 0u);

    const uint32_t cursor = new_stream();
    plant_field(cursor, 28, kShieldCharged, 6, 2 * 128 + 53);  // hand 0 saved empty
    plant_field(cursor, 56, kWeaponCharged, 31, 0);
    kit::call(game::ReadFirstHandItem, cursor, c);
    kit::call(game::ReadSecondHandItem, cursor, c);
    kit::call(game::ReadBodyItem, cursor, c);
    EXPECT_EQ(position(cursor), 84u);
    EXPECT_EQ(hand(c, 0), 0u) << "a slot saved empty stays empty";
    ASSERT_NE(hand(c, 1), 0u);
    EXPECT_EQ(kit::r16(hand(c, 1)), kShieldCharged);
    EXPECT_EQ(count_of(hand(c, 1)), 6);
    EXPECT_EQ(bonus_of(hand(c, 1)), (std::pair<int, int>{2, 3}));
    ASSERT_NE(body(c), 0u);
    EXPECT_EQ(kit::r16(body(c)), kWeaponCharged);
    EXPECT_EQ(count_of(body(c)), 31);

    // A refused shield (no Shield skill): the slot stays empty and its bonus is not kept.
    r.shield_rank = 0;
    r.armour = r.shield = 0xFFFF;
    set_row(11, r);
    const uint32_t d = make_character(character_id(11));
    const uint32_t again = new_stream();
    plant_field(again, 0, kShield, 1, 2 * 128 + 53);
    const uint32_t before = blocks_in_use();
    kit::call(game::ReadSecondHandItem, again, d);
    EXPECT_EQ(position(again), 28u);
    EXPECT_EQ(hand(d, 1), 0u);
    EXPECT_EQ(blocks_in_use(), before);
}

TEST_F(ItemStreamTest, PackItemsKeepTheirOwnCountsAndARefusedOneIsDropped) {
    const uint32_t c = make_character(character_id(12));
    const uint32_t cursor = new_stream();
    plant_field(cursor, 0, kCharged, 3, 128 + 52);
    plant_field(cursor, 28, kCharged, 9, 0);
    plant_field(cursor, 56, kTooHeavy, 1, 2 * 128 + 51);
    plant_field(cursor, 84, kPlain, 0, 0);
    for (int k = 0; k < 2; k++) kit::call(game::ReadPackItem, cursor, c);
    const uint32_t before = blocks_in_use();
    kit::call(game::ReadPackItem, cursor, c);
    EXPECT_EQ(blocks_in_use(), before) << "the refused item's bonus is given back";
    EXPECT_EQ(position(cursor), 84u) << "aligned after a refused item";
    kit::call(game::ReadPackItem, cursor, c);
    kit::call(game::ReadPackItem, cursor, c);  // an empty field adds nothing
    EXPECT_EQ(position(cursor), 140u);
    EXPECT_EQ(pack_count(c), 3u);
    EXPECT_EQ(kit::r16(pack_item(c, 0)), kCharged);
    EXPECT_EQ(count_of(pack_item(c, 0)), 3);
    EXPECT_EQ(bonus_of(pack_item(c, 0)), (std::pair<int, int>{1, 2}));
    EXPECT_EQ(kit::r16(pack_item(c, 1)), kCharged);
    EXPECT_EQ(count_of(pack_item(c, 1)), 9);
    EXPECT_EQ(kit::r16(pack_item(c, 2)), kPlain);
    EXPECT_EQ(pack_item(c, 3), 0u);
}

// The party inventory's own save and load methods (virtual slots 5 and 4) on these fields.
TEST_F(ItemStreamTest, PartyInventoryIs5612BitsAndFlagGivenItemsFollowTheirFlags) {
    const uint32_t inv = kit::r32(party() + sv::p_inventory);
    auto vcall = [](uint32_t object, uint32_t slot, uint32_t a1, uint32_t a2 = 0, uint32_t a3 = 0) {
        const uint32_t entry = kit::r32(object) + 8 * slot;
        return kit::call(kit::r32(entry + 4), object, a1, a2, a3).u32();
    };
    vcall(inv, 6, kCharged, 5);
    vcall(inv, 6, kPlain, 256);  // a count the 8-bit field cannot hold
    vcall(inv, 6, kOwnBonus, 2);
    vcall(inv, 6, kCountedIds + 3, 12);
    vcall(inv, 6, kFlaggedIds + 2, 1);
    vcall(inv, 6, kSingleIds + 4, 1);
    kit::w8(kit::r32(inv + 4 + 0x10) + 4, 7);             // entry 0's count byte
    const uint32_t cursor = new_stream(1024);
    vcall(inv, 5, cursor);
    EXPECT_EQ(position(cursor), 128u * 36 + 80 * 8 + 13 * 28);
    EXPECT_EQ(position(cursor), 5612u);
    // Entry 0: its count, then its item field.
    EXPECT_EQ(bits(cursor, 0, 8), 5u);
    EXPECT_EQ(bits(cursor, 8, 13), kCharged);
    EXPECT_EQ(bits(cursor, 21, 5), 7u);
    EXPECT_EQ(bits(cursor, 26, 10), 0u);
    // Entry 1: 256 keeps its low 8 bits (0), the item field is still written.
    EXPECT_EQ(bits(cursor, 36, 8), 0u);
    EXPECT_EQ(bits(cursor, 44, 13), kPlain);
    // Entry 2: the item's own bonus, Dexterity +4.
    EXPECT_EQ(bits(cursor, 72, 8), 2u);
    EXPECT_EQ(bits(cursor, 98, 10), 2u * 128 + 54);
    // Counted entry 3, single entry 4.
    EXPECT_EQ(bits(cursor, 128 * 36 + 3 * 8, 8), 12u);
    EXPECT_EQ(bits(cursor, 128 * 36 + 80 * 8 + 4 * 28, 13), kSingleIds + 4u);

    // Loaded into a new inventory: flag-given items come from the flags, not the stream.
    set_flag(kHeldFlag + 2, 0);
    set_flag(kHeldFlag + 5, 1);
    const uint32_t fresh = kit::call(game::NewPartyInventory, heap_block(game::mem::item_container::inventory_size)).u32();
    rewind(cursor);
    vcall(fresh, 4, cursor);
    EXPECT_EQ(position(cursor), 5612u);
    auto entry = [&](uint32_t i) { return fresh + 4 + 24 * i; };
    auto quantity = [&](uint32_t i) { return kit::r32(entry(i) + 0x14); };
    EXPECT_EQ(quantity(0), 5u);
    EXPECT_EQ(kit::r16(entry(0)), kCharged);
    EXPECT_EQ(count_of(entry(0)), 7);
    EXPECT_EQ(quantity(1), 0u) << "a count of 256 reads back empty";
    EXPECT_EQ(quantity(2), 2u);
    EXPECT_EQ(bonus_of(entry(2)), (std::pair<int, int>{2, 4}));
    EXPECT_EQ(quantity(128 + 3), 12u);
    EXPECT_EQ(quantity(208 + 2), 0u);
    EXPECT_EQ(quantity(208 + 5), 1u);
    EXPECT_EQ(kit::r16(entry(208 + 5)), kFlaggedIds + 5u);
    EXPECT_EQ(quantity(239 + 4), 1u);
    EXPECT_EQ(kit::r16(entry(239 + 4)), kSingleIds + 4u);
    EXPECT_EQ(kit::r32(fresh + 0x17A4), 5u);
}

}  // namespace
