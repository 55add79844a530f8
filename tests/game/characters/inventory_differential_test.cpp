// The party inventory against a host model written from its rules: ten thousand seeded random
// adds, removes and adds at an index, with the same entries, count and flags after every step.
#include "fuzz.h"
#include "inventory_fixture.h"

namespace chartest {
namespace {

// The inventory as the rules describe it.
struct InventoryModel {
    // A quantity of 0 marks a free entry; its id may be stale, since emptying a stack leaves the
    // id behind.
    struct Stack {
        uint16_t id = 0;
        int32_t quantity = 0;
    };
    // General stacks use 0-127. Each listed id has a fixed entry after them: counted 128-207,
    // flagged 208-238, unique 239-251.
    std::array<Stack, 252> entries{};
    int32_t count = 0;
    std::set<uint32_t> flags;

    // Offset of the id in a run of n ids, or -1: in the unique run of 13, 0x0F0C gives 12 and
    // 0x0F0D gives -1.
    static int position(uint16_t first, int n, uint16_t id) {
        return id >= first && id < first + n ? id - first : -1;
    }
    int find(uint16_t id) const {
        for (int i = 0; i < 252; i++)
            if (entries[i].quantity != 0 && entries[i].id == id) return i;
        return -1;
    }
    // Needs a free entry and a positive quantity, or the count goes wrong. Nothing is capped here,
    // so a new stack of 120 stays 120.
    void put(int index, uint16_t id, int32_t quantity) {
        entries[index] = {id, quantity};
        count++;
    }
    int32_t add_at(int index, int32_t amount) {
        if (index == -1 || entries[index].quantity <= 0) return 0;
        const int32_t now = entries[index].quantity + amount;
        // The cap also applies to a removal: 120 less 10 is 110, which becomes 99.
        if (now > 98) return entries[index].quantity = 99;
        if (now > 0) return entries[index].quantity = now;
        // Only the held flag goes with the last item; the ever flag stays set.
        if (const int p = position(kFlagged, 31, entries[index].id); p >= 0) flags.erase(kFlagHeld + p);
        entries[index].quantity = 0;
        count--;
        return 0;
    }
    uint32_t add(uint16_t id, int32_t quantity) {
        // Folded before the lookup, so both ids share one stack. Removal does not fold, so
        // removing 0x100B finds nothing and returns 0.
        if (id == 0x100B) id = 0x1004;
        // A stack already at 99 still reports success, though nothing is added.
        if (const int i = find(id); i >= 0) {
            add_at(i, quantity);
            return 1;
        }
        if (const int p = position(kCounted, 80, id); p >= 0) return put(128 + p, id, quantity), 1;
        if (const int p = position(kFlagged, 31, id); p >= 0) {
            flags.insert(kFlagEver + p);
            put(208 + p, id, quantity);
            flags.insert(kFlagHeld + p);
            return 1;
        }
        if (const int p = position(kUnique, 13, id); p >= 0) return put(239 + p, id, quantity), 1;
        // Ids just past a list, such as 0x0D50, land here too. With all 128 general entries in use
        // the add fails.
        for (int i = 0; i < 128; i++)
            if (entries[i].quantity == 0) return put(i, id, quantity), 1;
        return 0;
    }
    uint32_t remove(uint16_t id, int32_t quantity) {
        const int i = find(id);
        if (i < 0) return 0;
        // Taking more than the stack holds empties it and still counts as success.
        add_at(i, -quantity);
        return 1;
    }
};

class InventoryDifferentialTest : public InventoryTest {};

TEST_F(InventoryDifferentialTest, TenThousandOperations) {
    kit::Fuzz fuzz(6505, 10000);
    const uint32_t inv = new_inventory();
    InventoryModel model;
    // Ids: 160 general ones (more than the general entries hold), a few of each list (and ids
    // just past the lists), the folded pair.
    std::vector<uint16_t> pool;
    for (uint16_t i = 0; i < 160; i++) pool.push_back(static_cast<uint16_t>(0x0900 + i));
    for (uint16_t i : {0, 1, 40, 79, 80}) pool.push_back(static_cast<uint16_t>(kCounted + i));
    for (uint16_t i : {0, 7, 30, 31}) pool.push_back(static_cast<uint16_t>(kFlagged + i));
    for (uint16_t i : {0, 6, 12, 13}) pool.push_back(static_cast<uint16_t>(kUnique + i));
    pool.insert(pool.end(), {0x100B, 0x1004});
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(fuzz.rng() % n); };
    for (int step = 0; step < fuzz.cases; step++) {
        SCOPED_TRACE(fuzz.at(step));
        const uint16_t id = pool[pick(static_cast<uint32_t>(pool.size()))];
        const int32_t amount = 1 + static_cast<int32_t>(pick(120));
        switch (pick(3)) {
            case 0:
                ASSERT_EQ(vcall(inv, 6, id, amount).u32(), model.add(id, amount)) << "add " << std::hex << id;
                break;
            case 1:
                ASSERT_EQ(vcall(inv, 7, id, amount).u32(), model.remove(id, amount)) << "remove " << std::hex << id;
                break;
            default: {
                // An index in use most of the time, else any index or -1.
                int index = model.find(id);
                // A found index is replaced one time in four; the draw covers -1 to 251, so free
                // entries and the refused -1 are tried too.
                if (index < 0 || pick(4) == 0) index = static_cast<int>(pick(253)) - 1;
                const int32_t change = static_cast<int32_t>(pick(241)) - 120;
                ASSERT_EQ(vcall(inv, 12, index, change).s32(), model.add_at(index, change)) << "add at " << index;
            }
        }
        ASSERT_EQ(inventory_count(inv), model.count);
        for (uint32_t i = 0; i < 252; i++) {
            ASSERT_EQ(quantity(inv, i), model.entries[i].quantity) << "entry " << i;
            // Ids are compared only for entries in use, as a freed entry's id has no meaning.
            if (model.entries[i].quantity != 0) { ASSERT_EQ(id_at(inv, i), model.entries[i].id) << "entry " << i; }
        }
        ASSERT_EQ(flags_, model.flags);
    }
    vcall(inv, 3);
    EXPECT_TRUE(heap_.live().empty());
}

}  // namespace
}  // namespace chartest
