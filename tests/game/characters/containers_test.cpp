// Item containers through their virtual slots: where the party inventory puts an item (its
// regions and flags), stacks capped at 99, the folded and refused ids, emptying, the bag's
// own rules, construction and destruction with the heap given back, and the inventory's
// 5612-bit save form against a stream built by hand.
#include "inventory_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

namespace slot = game::characters::slot;

class ContainersTest : public InventoryTest {};

TEST_F(ContainersTest, InventoryPlacesItemsByRegion) {
    const uint32_t inv = new_inventory();
    struct Case {
        uint16_t id;
        int32_t quantity;
        uint32_t index;
    };
    const Case cases[] = {
        {0x0D05, 3, 133},   // counted, even with general entries free
        {0x0E03, 2, 211},   // flagged
        {0x0F02, 1, 241},   // unique
        {0x0C01, 4, 0},     // general: the lowest free
        {0x0C02, 5, 1},
        {0x100B, 6, 2},     // kept as 0x1004
        {0x0D4F, 7, 207},
        {0x0E1E, 8, 238},
        {0x0F0C, 9, 251},
    };
    int32_t count = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(vcall(inv, slot::add, c.id, c.quantity).u32(), 1u) << std::hex << c.id;
        EXPECT_EQ(quantity(inv, c.index), c.quantity) << std::hex << c.id;
        EXPECT_EQ(id_at(inv, c.index), c.id == 0x100B ? 0x1004 : c.id);
        EXPECT_EQ(inventory_count(inv), ++count);
        EXPECT_EQ(vcall(inv, slot::find, c.id == 0x100B ? 0x1004 : c.id).s32(), static_cast<int32_t>(c.index));
    }
    EXPECT_EQ(vcall(inv, slot::find, 0x100B).s32(), -1);
    EXPECT_EQ(vcall(inv, slot::count).s32(), count);
    EXPECT_EQ(vcall(inv, slot::capacity).u32(), 252u);
    // A second add of an id goes to its stack, wherever it is.
    EXPECT_EQ(vcall(inv, slot::add, 0x0D05, 10).u32(), 1u);
    EXPECT_EQ(quantity(inv, 133), 13);
    EXPECT_EQ(vcall(inv, slot::add, 0x100B, 10).u32(), 1u);
    EXPECT_EQ(quantity(inv, 2), 16);
    EXPECT_EQ(inventory_count(inv), count);
}

// Flag A says the party held the item once, flag B that it holds it now.
TEST_F(ContainersTest, FlaggedItemsKeepTheirFlags) {
    const uint32_t inv = new_inventory();
    vcall(inv, slot::add, kFlagged + 3, 2);
    EXPECT_TRUE(flag(kFlagEver + 3));
    EXPECT_TRUE(flag(kFlagHeld + 3));
    EXPECT_EQ(flags_.size(), 2u);
    EXPECT_EQ(vcall(inv, slot::remove, kFlagged + 3, 1).u32(), 1u);
    EXPECT_TRUE(flag(kFlagHeld + 3)) << "one left";
    EXPECT_EQ(vcall(inv, slot::remove, kFlagged + 3, 5).u32(), 1u);
    EXPECT_EQ(quantity(inv, 211), 0);
    EXPECT_EQ(inventory_count(inv), 0);
    EXPECT_TRUE(flag(kFlagEver + 3));
    EXPECT_FALSE(flag(kFlagHeld + 3));
    EXPECT_EQ(vcall(inv, slot::remove, kFlagged + 3, 1).u32(), 0u) << "nothing left to remove";
    // A counted item emptied touches no flag.
    vcall(inv, slot::add, kCounted + 1, 1);
    vcall(inv, slot::remove, kCounted + 1, 1);
    EXPECT_EQ(flags_, (std::set<uint32_t>{kFlagEver + 3}));
}

// Both classes: 60 + 50 is 99; removing more than a stack holds empties it; a freed entry
// keeps its id but is not found; an index of -1 or a free entry is left alone.
TEST_F(ContainersTest, StacksOnBothClasses) {
    for (const bool bag : {false, true}) {
        SCOPED_TRACE(bag ? "bag" : "inventory");
        const uint32_t c = bag ? new_bag() : new_inventory();
        const auto count = [&] { return bag ? bag_count(c) : inventory_count(c); };
        vcall(c, slot::add, 0x0C01, 60);
        vcall(c, slot::add, 0x0C02, 3);
        EXPECT_EQ(vcall(c, slot::add, 0x0C01, 50).u32(), 1u);
        EXPECT_EQ(quantity(c, 0), 99);
        EXPECT_EQ(count(), 2);
        EXPECT_EQ(vcall(c, slot::add_at, 0, -9).s32(), 90);
        EXPECT_EQ(vcall(c, slot::add_at, 0, 9).s32(), 99);
        EXPECT_EQ(vcall(c, slot::quantity, 0).s32(), 99);
        EXPECT_EQ(vcall(c, slot::entry, 0).u32(), entry(c, 0));

        EXPECT_EQ(vcall(c, slot::remove, 0x0C02, 5).u32(), 1u);
        EXPECT_EQ(quantity(c, 1), 0);
        EXPECT_EQ(id_at(c, 1), 0x0C02) << "a freed entry keeps its id";
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(vcall(c, slot::find, 0x0C02).s32(), -1);
        EXPECT_EQ(vcall(c, slot::entry, 1).u32(), 0u);
        EXPECT_EQ(vcall(c, slot::entry, -1).u32(), 0u);
        EXPECT_EQ(vcall(c, slot::quantity, -1).s32(), 0);
        EXPECT_EQ(vcall(c, slot::add_at, 1, 5).s32(), 0) << "a free entry takes nothing";
        EXPECT_EQ(quantity(c, 1), 0);
        EXPECT_EQ(vcall(c, slot::add_at, -1, 5).s32(), 0);
        EXPECT_EQ(vcall(c, slot::add_at, 0, -99).s32(), 0);
        EXPECT_EQ(count(), 0);
        EXPECT_EQ(vcall(c, slot::remove, 0x0C01, 1).u32(), 0u);
    }
}

TEST_F(ContainersTest, BagRules) {
    const uint32_t bag = new_bag();
    EXPECT_EQ(vcall(bag, slot::capacity).u32(), 64u);
    EXPECT_EQ(vcall(bag, slot::add, 0x0700 | kRefusedWeapon, 1).u32(), 0u);
    EXPECT_EQ(bag_count(bag), 0);
    EXPECT_EQ(vcall(bag, slot::add, 0x0C01, 150).u32(), 1u);
    EXPECT_EQ(quantity(bag, 0), 150) << "a new stack is not capped";
    EXPECT_EQ(vcall(bag, slot::add_at, 0, 1).s32(), 99);
    EXPECT_EQ(vcall(bag, slot::add, 0x100B, 2).u32(), 1u);
    EXPECT_EQ(id_at(bag, 1), 0x1004);
    // The lists' ids are ordinary items in a bag.
    EXPECT_EQ(vcall(bag, slot::add, kCounted + 2, 1).u32(), 1u);
    EXPECT_EQ(quantity(bag, 2), 1);
    for (uint32_t i = 3; i < 64; i++) ASSERT_EQ(vcall(bag, slot::add, 0x0900 + i, 1).u32(), 1u);
    EXPECT_EQ(vcall(bag, slot::count).s32(), 64);
    EXPECT_EQ(vcall(bag, slot::add, 0x0C03, 1).u32(), 0u) << "full";
    EXPECT_EQ(vcall(bag, slot::find, 0x0C03).s32(), -1);
    EXPECT_EQ(vcall(bag, slot::add, 0x0C01, 1).u32(), 1u) << "a stack still takes more";
}

TEST_F(ContainersTest, FullInventoryRefusesOnlyGeneralItems) {
    const uint32_t inv = new_inventory();
    for (uint32_t i = 0; i < 128; i++) ASSERT_EQ(vcall(inv, slot::add, 0x0900 + i, 1).u32(), 1u);
    EXPECT_EQ(vcall(inv, slot::add, 0x0C03, 1).u32(), 0u);
    EXPECT_EQ(inventory_count(inv), 128);
    EXPECT_EQ(vcall(inv, slot::find, 0x0C03).s32(), -1);
    EXPECT_EQ(vcall(inv, slot::add, kUnique + 1, 1).u32(), 1u);
    EXPECT_EQ(quantity(inv, 240), 1);
}

TEST_F(ContainersTest, HeldAndListedIds) {
    const uint32_t listed = 0x800E2CE0;
    for (uint32_t i = 0; i < 21; i++) kit::w16(listed + 2 * i, static_cast<uint16_t>(0x0B00 + i));
    kit::w16(listed + 2 * 21, 0x0B15);  // past the 21: not one of them
    for (const bool bag : {false, true}) {
        const uint32_t c = bag ? new_bag() : new_inventory();
        vcall(c, slot::add, 0x0B15, 1);
        EXPECT_EQ(kit::call(game::HoldsNoListedItem, c).u32(), 1u);
        EXPECT_EQ(kit::call(game::HasId, c, 0x0B14).u32(), 0u);
        vcall(c, slot::add, 0x0B14, 1);  // the last listed id
        EXPECT_EQ(kit::call(game::HasId, c, 0x0B14).u32(), 1u);
        EXPECT_EQ(kit::call(game::HoldsNoListedItem, c).u32(), 0u);
        vcall(c, slot::remove, 0x0B14, 1);
        EXPECT_EQ(kit::call(game::HasId, c, 0x0B14).u32(), 0u);
        EXPECT_EQ(kit::call(game::HoldsNoListedItem, c).u32(), 1u);
    }
}

// Made with operator new and destroyed through slot 1 with flags 3: every block of the
// entries and the object itself go back; without bit 0 the object stays, with its base table.
TEST_F(ContainersTest, DestructionGivesTheHeapBack) {
    misc_row(1, 4, 2, 5);  // 0x0C01: a spell charge and a modifier
    for (const bool bag : {false, true}) {
        SCOPED_TRACE(bag ? "bag" : "inventory");
        for (const uint32_t flags : {3u, 2u}) {
            const uint32_t size = bag ? game::mem::item_container::bag_size : game::mem::item_container::inventory_size;
            const uint32_t memory = kit::call(game::operator_new, size).u32();
            const uint32_t c = kit::call(bag ? game::NewGameObject : game::NewPartyInventory, memory).u32();
            EXPECT_EQ(c, memory);
            EXPECT_EQ(kit::r32(c), bag ? game::mem::bag_vtable : game::mem::inventory_vtable);
            vcall(c, slot::add, 0x0C01, 2);
            vcall(c, slot::add, 0x0C02, 2);
            vcall(c, slot::add, bag ? 0x0C03 : kUnique + 4, 2);
            EXPECT_GT(heap_.live().size(), 1u);
            vcall(c, slot::destruct, flags);
            if (flags & 1) {
                EXPECT_TRUE(heap_.live().empty());
            } else {
                EXPECT_EQ(heap_.live().size(), 1u);
                EXPECT_EQ(kit::r32(c), bag ? game::mem::bag_base_vtable : game::mem::inventory_base_vtable);
                EXPECT_EQ(quantity(c, 0), 0);
                kit::call(game::operator_delete, c);
            }
        }
    }
}

TEST_F(ContainersTest, ClearAndInitialise) {
    misc_row(1, 4);
    const uint32_t inv = new_inventory();
    vcall(inv, slot::add, 0x0C01, 2);
    vcall(inv, slot::add, kCounted, 2);
    kit::call(game::EmptyPartyInventory, [&] {
        const uint32_t party = kit::alloc(40);
        kit::w32(party + 0x10, inv);
        return party;
    }());
    EXPECT_TRUE(heap_.live().empty());
    EXPECT_EQ(inventory_count(inv), 0);
    EXPECT_EQ(id_at(inv, 0), 0) << "initialised: every entry zeroed";
    EXPECT_EQ(id_at(inv, 128), 0);
}

// The save form, against a stream built by hand from the layout: 128 x (8-bit quantity, then
// the 28-bit item record or 28 skipped bits), 80 counted quantities, 13 unique item records.
TEST_F(ContainersTest, SaveWritesTheLayout) {
    misc_row(1, 0, 3, -10);  // 0x0C01: a spell charge and modifier {3, -10}
    const uint32_t inv = new_inventory();
    vcall(inv, slot::add, 0x0C01, 5);
    kit::w8(kit::r32(entry(inv, 0) + 0x10) + 4, 7);  // charges
    vcall(inv, slot::add, 0x0C02, 1);
    kit::w32(entry(inv, 1) + 0x14, 300);  // low 8 bits saved
    vcall(inv, slot::add, 0x0C03, 4);
    vcall(inv, slot::remove, 0x0C03, 4);  // entry 2: free, its id kept
    vcall(inv, slot::add, kCounted + 5, 12);
    vcall(inv, slot::add, kCounted + 79, 99);
    vcall(inv, slot::add, kFlagged + 3, 4);
    vcall(inv, slot::add, kUnique + 2, 1);
    vcall(inv, slot::add, kUnique + 12, 1);
    vcall(inv, slot::remove, kUnique + 12, 1);

    Bits want;
    const auto record = [&](uint32_t id, uint32_t charges, uint32_t modifier) { want.item(id, charges, modifier); };
    for (uint32_t i = 0; i < 128; i++) {
        if (i == 0) {
            want.put(5, 8);
            record(0x0C01, 7, 3 * 128 + 40);
        } else if (i == 1) {
            want.put(300 & 0xFF, 8);
            record(0x0C02, 0, 0);
        } else {
            want.put(0, 8);
            want.put(0, 28);
        }
    }
    for (uint32_t p = 0; p < 80; p++) want.put(p == 5 ? 12 : p == 79 ? 99 : 0, 8);
    for (uint32_t p = 0; p < 13; p++)
        if (p == 2)
            record(kUnique + 2, 0, 0);
        else
            want.put(0, 28);
    ASSERT_EQ(want.n, kInventoryBits);

    const uint32_t cursor = new_stream(800);
    vcall(inv, slot::save, cursor);
    EXPECT_EQ(kit::r32(cursor + 4), kInventoryBits);
    EXPECT_EQ(stream_bytes(cursor, static_cast<uint32_t>(want.bytes.size())), want.bytes);
    EXPECT_EQ(stream_bytes(cursor, 800)[want.bytes.size()], 0) << "nothing past the end";
}

// Loading a stream built by hand: the general entries and their records, a zero quantity's
// 28 bits skipped whatever they hold, the counted quantities, flagged stacks of 1 exactly
// where flag B is set, the unique records, and a 0x100B stack folded into the 0x1004 one.
TEST_F(ContainersTest, LoadRebuildsTheEntries) {
    misc_row(1, 0, 9, 9);  // 0x0C01: a spell charge, and a modifier the save replaces
    const uint32_t inv = new_inventory();
    vcall(inv, slot::add, 0x0C02, 3);  // cleared by the load
    vcall(inv, slot::add, kFlagged + 5, 1);
    flags_ = {kFlagHeld + 0, kFlagHeld + 30, kFlagEver + 7};

    Bits b;
    const auto record = [&](uint32_t id, uint32_t charges, uint32_t modifier) { b.item(id, charges, modifier); };
    for (uint32_t i = 0; i < 128; i++) {
        switch (i) {
            case 0: b.put(9, 8), record(0x0C01, 3, (2 << 7) | 60); break;
            case 1: b.put(0, 8), b.put(0x0FFFFFFF, 28); break;
            case 2: b.put(7, 8), record(0, 31, 1023); break;
            case 3: b.put(20, 8), record(0x100B, 0, 0); break;
            case 4: b.put(30, 8), record(0x1004, 0, 0); break;
            default: b.put(0, 8), b.put(0, 28);
        }
    }
    for (uint32_t p = 0; p < 80; p++) b.put(p == 5 ? 12 : p == 79 ? 255 : 0, 8);
    for (uint32_t p = 0; p < 13; p++)
        if (p == 2)
            record(kUnique + 2, 0, 0);
        else if (p == 12)
            record(0x0C02, 0, 0);
        else
            b.put(0, 28);
    const uint32_t cursor = new_stream(800);
    fill_stream(cursor, b.bytes);
    vcall(inv, slot::load, cursor);
    EXPECT_EQ(kit::r32(cursor + 4), kInventoryBits);

    struct Want {
        uint32_t index;
        uint16_t id;
        int32_t quantity;
    };
    const Want want[] = {{0, 0x0C01, 9},          {2, 0, 7},
                         {4, 0x1004, 50},         {133, kCounted + 5, 12},
                         {207, kCounted + 79, 255}, {208, kFlagged + 0, 1},
                         {238, kFlagged + 30, 1}, {241, kUnique + 2, 1},
                         {251, 0x0C02, 1}};
    std::set<uint32_t> in_use;
    for (const Want& w : want) {
        EXPECT_EQ(quantity(inv, w.index), w.quantity) << "entry " << w.index;
        EXPECT_EQ(id_at(inv, w.index), w.id) << "entry " << w.index;
        in_use.insert(w.index);
    }
    for (uint32_t i = 0; i < 252; i++)
        if (!in_use.count(i)) { EXPECT_EQ(quantity(inv, i), 0) << "entry " << i; }
    EXPECT_EQ(inventory_count(inv), 9);
    const uint32_t e0 = entry(inv, 0);
    EXPECT_EQ(kit::r8(kit::r32(e0 + 0x10) + 4), 3) << "charges";
    const uint32_t m = kit::r32(e0 + 0x0C);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(kit::r8(m), 2);
    EXPECT_EQ(kit::rs8(m + 1), 10);
    for (uint32_t i = 0; i < 20; i += 4) EXPECT_EQ(kit::r32(entry(inv, 2) + i), 0u) << "a cleared header";
    vcall(inv, slot::clear);
    EXPECT_TRUE(heap_.live().empty());
}

// What the inventory saves, it loads back; flagged stacks come back from flag B alone.
TEST_F(ContainersTest, SaveAndLoadRoundTrip) {
    misc_row(1, 0, 3, -50);  // modifier {3, -50}: its 7 bits are 0
    misc_row(2, 0, 0, 27);
    const uint32_t inv = new_inventory();
    vcall(inv, slot::add, 0x0C01, 5);
    vcall(inv, slot::add, 0x0C02, 6);
    kit::w8(kit::r32(entry(inv, 1) + 0x10) + 4, 31);
    vcall(inv, slot::add, kCounted + 9, 40);
    vcall(inv, slot::add, kFlagged + 2, 7);
    vcall(inv, slot::add, kFlagged + 4, 1);
    vcall(inv, slot::remove, kFlagged + 4, 1);
    vcall(inv, slot::add, kUnique + 3, 1);
    const uint32_t cursor = new_stream(800);
    vcall(inv, slot::save, cursor);

    const uint32_t back = new_inventory();
    kit::w32(cursor + 4, 0);
    vcall(back, slot::load, cursor);
    EXPECT_EQ(kit::r32(cursor + 4), kInventoryBits);
    for (uint32_t i = 0; i < 252; i++) {
        SCOPED_TRACE(i);
        const int32_t q = quantity(inv, i);
        EXPECT_EQ(quantity(back, i), i == 210 ? 1 : q) << "a flagged stack comes back as 1";
        if (q == 0) continue;
        EXPECT_EQ(id_at(back, i), id_at(inv, i));
        for (uint32_t at : {0x0Cu, 0x10u}) {
            const uint32_t a = kit::r32(entry(inv, i) + at), b = kit::r32(entry(back, i) + at);
            ASSERT_EQ(a != 0, b != 0) << "block +" << at;
            if (a == 0) continue;
            if (at == 0x0C) { EXPECT_EQ(kit::r8(a), kit::r8(b)) << "modifier code"; }
            EXPECT_EQ(kit::r8(a + (at == 0x0C ? 1 : 4)), kit::r8(b + (at == 0x0C ? 1 : 4)));
        }
    }
    EXPECT_EQ(inventory_count(back), inventory_count(inv));
    EXPECT_EQ(quantity(back, 212), 0) << "flag B cleared: not held";
    // The modifier {3, -50} is saved as 3 x 128 and read back as {3, -50}.
    EXPECT_EQ(kit::r8(kit::r32(entry(back, 0) + 0x0C)), 3);
    EXPECT_EQ(kit::rs8(kit::r32(entry(back, 0) + 0x0C) + 1), -50);
    vcall(inv, slot::clear);
    vcall(back, slot::clear);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(ContainersTest, BagSaveAndLoadTouchNothing) {
    const uint32_t bag = new_bag();
    vcall(bag, slot::add, 0x0C01, 5);
    const uint32_t cursor = new_stream(64);
    std::vector<uint8_t> ones(64, 0xFF);
    fill_stream(cursor, ones);
    kit::w32(cursor + 4, 17);
    vcall(bag, slot::save, cursor);
    vcall(bag, slot::load, cursor);
    EXPECT_EQ(kit::r32(cursor + 4), 17u);
    EXPECT_EQ(stream_bytes(cursor, 64), ones);
    EXPECT_EQ(quantity(bag, 0), 5);
    EXPECT_EQ(bag_count(bag), 1);
}

// A save whose 0x100B stack fills the last general entry: 0x1004 has nowhere to go until the
// 0x100B stack is taken away, so it takes that entry and the quantity is kept.
TEST_F(ContainersTest, FoldingIntoAFullInventoryKeepsTheQuantity) {
    const uint32_t inv = new_inventory();
    for (uint32_t i = 0; i < 127; i++) kit::call(game::PutEntryAt, inv, i, 0x0900 + i, 1);
    kit::call(game::PutEntryAt, inv, 127, 0x100B, 5);
    kit::call(game::FoldVariantItem, inv);
    EXPECT_EQ(vcall(inv, slot::find, 0x100B).s32(), -1);
    ASSERT_EQ(vcall(inv, slot::find, 0x1004).s32(), 127);
    EXPECT_EQ(quantity(inv, 127), 5);
    EXPECT_EQ(inventory_count(inv), 128);

    // With room, the 0x1004 stack is added first, at the lowest free entry.
    const uint32_t other = new_inventory();
    kit::call(game::PutEntryAt, other, 3, 0x100B, 5);
    kit::call(game::FoldVariantItem, other);
    EXPECT_EQ(id_at(other, 0), 0x1004);
    EXPECT_EQ(quantity(other, 0), 5);
    EXPECT_EQ(quantity(other, 3), 0);
    EXPECT_EQ(inventory_count(other), 1);
}

TEST_F(ContainersTest, IndexInIdList) {
    const uint32_t list = kit::alloc(8);
    for (uint16_t i = 0; i < 4; i++) kit::w16(list + 2 * i, static_cast<uint16_t>(0x0A00 + 3 * i));
    struct Case {
        uint32_t n;
        uint16_t id;
        int32_t position;
    };
    for (const Case& c : {Case{4, 0x0A00, 0}, Case{4, 0x0A09, 3}, Case{3, 0x0A09, -1}, Case{4, 0x0A01, -1},
                          Case{0, 0x0A00, -1}}) {
        EXPECT_EQ(kit::call(game::IndexInIdList, 0, list, c.n, c.id).s32(), c.position) << c.n << std::hex << c.id;
    }
}

}  // namespace
}  // namespace chartest
