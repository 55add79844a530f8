// The party roster: joining into the lowest empty slot, leaving with the equipment handed to
// the inventory and the slots packed, the dead taken out after a fight, the two ways of
// packing slots, lookups, the joined and dead flags, the average level, and a party made and
// freed with the heap given back.
#include <algorithm>

#include "inventory_fixture.h"
#include "memory/memory.h"

namespace chartest {
namespace {

// The tag the heap records for a member's 72-byte record. The blocks that hang off the record
// carry characters_tag instead.
constexpr uint32_t kPtNewCharacter = 0x8006E434, kPtTag = 0x800D36C0;
// Two tables of halfwords, each closed by 0xFFFF. A joined row is {index, flag set while in the
// party, flag set while out of it}, 6 bytes. A dead row is {index, dead flag}, 4 bytes.
constexpr uint32_t kPtJoined = 0x800D36C4, kPtDead = 0x800D3718;

// Runs the game's party code over memory the test can inspect. Doubles take the place of character
// creation and equipment removal, but they allocate from heap_ and call the game's own add and
// remove functions, so a leaked or doubly owned block shows up when the party is freed. The order
// of calls is read back from the recorder and the event flags from flags_.
class PartyTest : public InventoryTest {
protected:
    // Set in the constructor so that it already holds when InventoryTest::SetUp runs.
    PartyTest() { real_equipment_ = true; }
    void SetUp() override {
        InventoryTest::SetUp();
        set_all_caps(255);
        // Characters 0x0210..0x0217 (indexes 0..7); the weapons 0x0701, rings 0x0C01/0x0C02.
        rows_ = plant_characters({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
        // Flag tables: index n joins with flags 100 + n / 200 + n and dies with 300 + n, for
        // indexes 0..5.
        for (uint32_t n = 0; n < 6; n++) {
            // Index 4, for example, gets {4, 104, 204} at offset 24 and, in the dead table, {4,
            // 304} at offset 16.
            kit::w16(kPtJoined + 6 * n, static_cast<uint16_t>(n));
            kit::w16(kPtJoined + 6 * n + 2, static_cast<uint16_t>(100 + n));
            kit::w16(kPtJoined + 6 * n + 4, static_cast<uint16_t>(200 + n));
            kit::w16(kPtDead + 4 * n, static_cast<uint16_t>(n));
            kit::w16(kPtDead + 4 * n + 2, static_cast<uint16_t>(300 + n));
        }
        // Six rows of 6 bytes end at 36. Indexes 6 and 7 have character rows but no flag rows,
        // which MemberFlags uses for its index 6 case.
        kit::w16(kPtJoined + 36, 0xFFFF);
        kit::w16(kPtDead + 24, 0xFFFF);
        // A character as NewCharacter makes one, in short: statistics (level 10, Endurance 5,
        // Stamina 5 unless set), skills, experience, the armour pair and the worn list, from
        // the heap, as DeleteCharacter gives them back.
        rec().at(kPtNewCharacter, "NewCharacter", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 0);
            // Clears all 72 bytes, so a field given no block below, such as the weapon, reads as
            // null and counts as empty.
            for (uint32_t i = 0; i < 72; i += 4) kit::w32(c + i, 0);
            kit::w16(c, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
            // Makes a cleared block on the tracked heap and links it into the record at the given
            // offset. It clears by words, so sizes must be multiples of 4.
            const auto block = [&](uint32_t at, uint32_t size) {
                const uint32_t b = heap_.make(size, game::mem::characters_tag);
                for (uint32_t i = 0; i < size; i += 4) kit::w32(b + i, 0);
                kit::w32(c + at, b);
                return b;
            };
            const uint32_t s = block(game::mem::character::stats, 28);
            // Statistics lie in runs of seven bytes. The runs at 0x0E and 0x15 both get 5 at
            // positions 3 and 5, so a new member counts as living until kill() clears the second
            // run.
            for (uint32_t i : {0x0E + 3u, 0x15 + 3u, 0x0E + 5u, 0x15 + 5u}) kit::w8(s + i, 5);
            kit::w8(s + 0x0E + 6, 10);
            kit::w8(s + 0x15 + 6, 10);
            // Strength goes into the run at 0x15 alone; the one at 0x0E keeps 0.
            kit::w8(s + 0x15 + 4, 20);  // Strength
            const uint32_t k = block(game::mem::character::skills, 48);
            kit::w8(k + 0x24, 1);  // Bite, for the weapons
            block(game::mem::character::experience, 16);
            block(game::mem::character::effects, 60);
            block(game::mem::character::armour, 8);
            // The 8-byte list header is made first, then ItemListInit gives it room for 12 worn
            // items.
            kit::call(game::ItemListInit, block(game::mem::character::worn, 8), 12);
            return 0u;
        });
        // Taking equipment off into the party inventory, as the equipment removal does it.
        const auto give = [this](uint32_t party, uint32_t item) {
            // The inventory hangs at party + 0x10. Entry 6 of its method table adds a quantity of
            // an id, here 1, and gives 0 when it takes nothing.
            return vcall(kit::r32(party + 0x10), 6, kit::r16(item), 1).u32() != 0;
        };
        // Gives 0 when the place is empty or the item was moved, and 1 when the inventory refuses
        // it. The item is added before it is removed from the member, so a refusal leaves it where
        // it was.
        rec().at(game::fn::UnequipWornItem, "UnequipWornItem", 3, [give](uint8_t*, recomp_context* ctx) {
            const uint32_t party = kit::arg_u32(ctx, 0), m = kit::r32(party + 4 * (kit::arg_u32(ctx, 1) & 0xFF));
            // Member to list header, header to entry array, then entry j: three reads before the
            // item itself.
            const uint32_t j = kit::arg_u32(ctx, 2) & 0xFF, item = kit::r32(kit::r32(kit::r32(m + game::mem::character::worn)) + 4 * j);
            if (item == 0) return 0u;
            if (!give(party, item)) return 1u;
            kit::call(game::CharacterRemoveWornItem, m, j);
            return 0u;
        });
        // held: 0 the weapon, 1 the armour, 2 the shield.
        const auto hands = [give](GameFunction remove, uint32_t held) {
            // Captures by value, because the returned double is called long after hands() has
            // returned and its parameters are gone.
            return [=](uint8_t*, recomp_context* ctx) {
                const uint32_t party = kit::arg_u32(ctx, 0), m = kit::r32(party + 4 * (kit::arg_u32(ctx, 1) & 0xFF));
                // The armour pair holds armour at 0 and shield at 4, hence held - 1. The weapon
                // pointer sits in the record itself.
                const uint32_t item =
                    held == 0 ? kit::r32(m + game::mem::character::weapon) : kit::r32(kit::r32(m + game::mem::character::armour) + 4 * (held - 1));
                if (item == 0) return 0u;
                if (!give(party, item)) return 1u;
                kit::call(remove, m);
                return 0u;
            };
        };
        rec().at(game::fn::UnequipWeapon, "UnequipWeapon", 2, hands(game::CharacterRemoveWeapon, 0));
        rec().at(game::fn::UnequipArmour, "UnequipArmour", 2, hands(game::CharacterRemoveArmour, 1));
        rec().at(game::fn::UnequipShield, "UnequipShield", 2, hands(game::CharacterRemoveShield, 2));
        // These three record the call and do nothing else. The string is the name the tests must
        // pass to args_of, whatever the constant is called.
        rec().at(game::fn::SyncCharacterCopies, "SerializeCharacterLists", 1);
        rec().at(game::fn::RestoreCompanion, "func_80017FF8", 1);
        rec().at(game::fn::ForgetCharacterCopies, "func_80017F84", 1);
    }

    // A party from NewParty in fixture memory.
    static uint32_t new_party() {
        // 40 bytes: four member pointers from 0, the inventory pointer at 0x10 and the member
        // count at 0x24.
        const uint32_t p = kit::alloc(40);
        kit::call(game::NewParty, p);
        return p;
    }
    // A party with members of these character numbers (0: an empty slot).
    static uint32_t party_of(std::array<uint8_t, 4> numbers) {
        // Joining cannot leave a gap, so the members join first and are then spread over the slots
        // by hand. Numbers {0, 0x11, 0, 0x13} join into slots 0 and 1 and end in slots 1 and 3.
        const uint32_t p = new_party();
        for (uint32_t n = 0; n < 4; n++)
            if (numbers[n] != 0) kit::call(game::AddPartyMember, p, 0x0200 | numbers[n]);
        // They joined into slots 0, 1, ...: each moves to the slot asked for.
        std::vector<uint32_t> joined;
        // Takes the pointers out in joining order and empties the slots. The count byte is not
        // touched and stays right, since the same members go back.
        for (uint32_t n = 0; n < 4; n++) {
            if (kit::r32(p + 4 * n) != 0) joined.push_back(kit::r32(p + 4 * n));
            kit::w32(p + 4 * n, 0);
        }
        std::size_t i = 0;
        // Hands the pointers back in the same order, one for each non-zero number, which relies on
        // every join above having succeeded.
        for (uint32_t n = 0; n < 4; n++)
            if (numbers[n] != 0) kit::w32(p + 4 * n, joined[i++]);
        return p;
    }
    static std::array<uint16_t, 4> ids(uint32_t p) {
        std::array<uint16_t, 4> out{};
        // An empty slot reads as id 0, so one comparison covers both who is present and where.
        for (uint32_t n = 0; n < 4; n++) out[n] = kit::r32(p + 4 * n) == 0 ? 0 : kit::r16(kit::r32(p + 4 * n));
        return out;
    }
    static uint8_t count(uint32_t p) { return kit::r8(p + 0x24); }
    static uint32_t member(uint32_t p, uint32_t n) { return kit::r32(p + 4 * n); }
    // Clears three bytes of the run at 0x15, position 6 being the level, and leaves the run at
    // 0x0E alone. The party code then takes the member for dead.
    static void kill(uint32_t m) {
        const uint32_t s = kit::r32(m + game::mem::character::stats);
        for (uint32_t i : {3u, 5u, 6u}) kit::w8(s + 0x15 + i, 0);
    }
    // Gives a member a weapon and a ring.
    static void equip(uint32_t m, uint16_t ring) {
        // Both add functions give 0 on success. A failed ASSERT leaves this helper but not the
        // calling test, which goes on with the failure recorded.
        ASSERT_EQ(kit::call(game::CharacterAddWeapon, m, 0x0701, 0).u32(), 0u);
        ASSERT_EQ(kit::call(game::CharacterAddWornItem, m, ring, 0).u32(), 0u);
    }
    // Must be a test's last use of the party: the members and the inventory are gone afterwards.
    // Whatever the test put on the heap has to be reachable from the party, or the check fails.
    void free_party(uint32_t p) {
        kit::call(game::FreeParty, p);
        EXPECT_TRUE(heap_.live().empty()) << "the heap ends where it began";
    }

    // Address of the planted character rows, 128 bytes apart, in index order.
    uint32_t rows_ = 0;
};

TEST_F(PartyTest, JoiningFillsTheLowestEmptySlot) {
    const uint32_t p = party_of({0x10, 0x11, 0, 0x13});
    ASSERT_EQ(ids(p), (std::array<uint16_t, 4>{0x210, 0x211, 0, 0x213}));
    ASSERT_EQ(count(p), 3);
    // Building the party recorded calls and set flags of its own; both are cleared so that the
    // checks see this one join.
    rec_->clear();
    flags_.clear();
    EXPECT_EQ(kit::call(game::AddPartyMember, p, 0x0214).u32(), 1u);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{0x210, 0x211, 0x214, 0x213}));
    EXPECT_EQ(count(p), 4);
    // The gap at slot 2 is filled although slot 3 is taken: the join looks for an empty slot and
    // does not append by count.
    const uint32_t m = member(p, 2);
    EXPECT_EQ(heap_.live().at(m).size, 72u);
    EXPECT_EQ(heap_.live().at(m).tag, kPtTag);
    EXPECT_EQ(args_of("NewCharacter"), (std::vector<std::vector<uint32_t>>{{m, 0x0214, 0}}));
    EXPECT_EQ(args_of("func_80017FF8"), (std::vector<std::vector<uint32_t>>{{m}}));
    EXPECT_EQ(flags_, (std::set<uint32_t>{104})) << "in the party: 104 set, 204 cleared";

    rec_->clear();
    // A full party is turned down with 0 before any record is made.
    EXPECT_EQ(kit::call(game::AddPartyMember, p, 0x0215).u32(), 0u) << "full";
    EXPECT_EQ(count(p), 4);
    EXPECT_TRUE(args_of("NewCharacter").empty());
    free_party(p);
}

// A member who leaves hands all its equipment to the inventory; the others close up.
TEST_F(PartyTest, LeavingPacksTheSlots) {
    const uint32_t p = party_of({0x10, 0x11, 0x12, 0x13});
    equip(member(p, 1), 0x0C02);
    // Leaves just the flag of the member about to go, so the exact comparison below shows what the
    // removal itself changed.
    flags_ = {101};
    rec_->clear();
    EXPECT_EQ(kit::call(game::RemoveMemberAt, p, 1).u32(), 1u);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{0x210, 0x212, 0x213, 0}));
    EXPECT_EQ(count(p), 3);
    EXPECT_EQ(flags_, (std::set<uint32_t>{201})) << "out of the party: 101 cleared, 201 set";
    const uint32_t inv = kit::r32(p + 0x10);
    // Entry 10 of the method table finds an id and gives its index, or -1. Index 0 is a valid
    // find, hence the comparison with -1.
    EXPECT_NE(vcall(inv, 10, 0x0701).s32(), -1);
    EXPECT_NE(vcall(inv, 10, 0x0C02).s32(), -1);
    const auto names = rec_->names();
    // A name that was not recorded gives the length of the list, so a missing UnequipShield fails
    // the comparison. A missing SerializeCharacterLists would pass it and is caught by the check
    // after.
    const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("UnequipShield"), at("SerializeCharacterLists")) << "stripped before the roster is kept";
    EXPECT_EQ(args_of("SerializeCharacterLists"), (std::vector<std::vector<uint32_t>>{{p}}));

    // By id: not a member changes nothing; a member leaves.
    rec_->clear();
    EXPECT_EQ(kit::call(game::RemoveMemberById, p, 0x0211).u32(), 0u);
    EXPECT_TRUE(args_of("SerializeCharacterLists").empty());
    EXPECT_EQ(kit::call(game::RemoveMemberById, p, 0x0210).u32(), 1u);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{0x212, 0x213, 0, 0}));
    // An empty slot: stripped (nothing) and the roster kept, then 0.
    rec_->clear();
    EXPECT_EQ(kit::call(game::RemoveMemberAt, p, 3).u32(), 0u);
    EXPECT_EQ(args_of("SerializeCharacterLists").size(), 1u);
    EXPECT_EQ(count(p), 2);
    free_party(p);
}

TEST_F(PartyTest, TheDeadLeaveAfterAFight) {
    const uint32_t p = party_of({0x10, 0x11, 0x12, 0x13});
    // Slots 0 and 2, about to die, wear 0x0C02 and the survivors wear 0x0C01, so the ring id tells
    // whose equipment reached the inventory.
    for (uint32_t n = 0; n < 4; n++) equip(member(p, n), n & 1 ? 0x0C01 : 0x0C02);
    kill(member(p, 0));
    kill(member(p, 2));
    flags_.clear();
    rec_->clear();
    kit::call(game::RemoveDeadMembers, p);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{0x211, 0x213, 0, 0}));
    EXPECT_EQ(count(p), 2);
    // The set is exact, so it also shows that this path does not set 200 or 202, the flags for
    // being out of the party.
    EXPECT_EQ(flags_, (std::set<uint32_t>{300, 302})) << "dead flags of the members at the time";
    // This call gets character ids, not records, in slot order.
    EXPECT_EQ(args_of("func_80017F84"), (std::vector<std::vector<uint32_t>>{{0x210}, {0x212}}));
    // The dead's weapons and rings: one stack of 2 of each.
    const uint32_t inv = kit::r32(p + 0x10);
    const int32_t weapon = vcall(inv, 10, 0x0701).s32(), ring = vcall(inv, 10, 0x0C02).s32();
    ASSERT_NE(weapon, -1);
    ASSERT_NE(ring, -1);
    // All four members held weapon 0x0701; a quantity of 2 means the two survivors were not
    // stripped.
    EXPECT_EQ(quantity(inv, weapon), 2);
    EXPECT_EQ(quantity(inv, ring), 2);
    EXPECT_EQ(vcall(inv, 10, 0x0C01).s32(), -1) << "the living keep theirs";
    EXPECT_NE(kit::r32(member(p, 0) + game::mem::character::weapon), 0u);
    free_party(p);
}

TEST_F(PartyTest, PackingSlots) {
    // No records are written at these addresses: the packing functions are judged by where the
    // words end up.
    const uint32_t a = 0x90001000, b = 0x90002000, c = 0x90003000;
    struct Case {
        // The shifted results fit one pass that closes each empty slot by a single step, so of two
        // neighbouring gaps one remains: {a, 0, 0, b} gives {a, 0, b, 0}. Compacting leaves no gap
        // before a member.
        std::array<uint32_t, 4> before, shifted, compacted;
    };
    const Case cases[] = {
        {{a, 0, 0, b}, {a, 0, b, 0}, {a, b, 0, 0}},
        {{0, a, 0, b}, {a, b, 0, 0}, {a, b, 0, 0}},
        {{0, 0, 0, a}, {0, a, 0, 0}, {a, 0, 0, 0}},
        {{0, 0, a, b}, {0, a, b, 0}, {a, b, 0, 0}},
        {{a, b, 0, c}, {a, b, c, 0}, {a, b, c, 0}},
        {{a, b, c, 0}, {a, b, c, 0}, {a, b, c, 0}},
    };
    const uint32_t slots = kit::alloc(16);
    for (const Case& k : cases) {
        const auto run = [&](GameFunction f) {
            // Both functions pack in place, so the slots are written afresh for each run.
            for (uint32_t n = 0; n < 4; n++) kit::w32(slots + 4 * n, k.before[n]);
            kit::call(f, slots);
            std::array<uint32_t, 4> out;
            for (uint32_t n = 0; n < 4; n++) out[n] = kit::r32(slots + 4 * n);
            return out;
        };
        EXPECT_EQ(run(game::ShiftOutEmptySlots), k.shifted);
        EXPECT_EQ(run(game::CompactMembers), k.compacted);
    }
}

TEST_F(PartyTest, FindingMembers) {
    const uint32_t p = party_of({0, 0x11, 0, 0x13});
    const uint32_t out = kit::alloc(4);
    struct Case {
        uint16_t id;
        uint32_t slot;
    };
    // 255 is the answer for a miss. Id 0 has to miss too, although the party has empty slots.
    for (const Case& k : {Case{0x0211, 1}, Case{0x0213, 3}, Case{0x0210, 255}, Case{0, 255}}) {
        EXPECT_EQ(kit::call(game::FindInFourSlots, p, k.id).u32(), k.slot) << std::hex << k.id;
        EXPECT_EQ(kit::call(game::HasMember, p, k.id).u32(), k.slot != 255 ? 1u : 0u);
        const uint32_t m = k.slot == 255 ? 0 : member(p, k.slot);
        // A value that is no valid answer, so the check shows that the slot is written on a miss
        // as well as on a find.
        kit::w8(out, 0x77);
        EXPECT_EQ(kit::call(game::FindMemberById, p, k.id, out).u32(), m);
        EXPECT_EQ(kit::r8(out), k.slot);
        EXPECT_EQ(kit::call(game::QueryById, p, k.id).u32(), m);
    }
    EXPECT_EQ(kit::call(game::IsMemberRecord, p, member(p, 3)).u32(), 1u);
    EXPECT_EQ(kit::call(game::IsMemberRecord, p, 0).u32(), 0u) << "a null record, with empty slots";
    // Memory of the right size is not enough; the address has to be in one of the slots.
    EXPECT_EQ(kit::call(game::IsMemberRecord, p, kit::alloc(72)).u32(), 0u);
    free_party(p);
}

TEST_F(PartyTest, MemberFlags) {
    struct Case {
        uint16_t id;
        uint32_t table, value;
        // Flags after the call. They carry over from case to case, so 202, set by the second case,
        // is still there in the ones that follow.
        std::set<uint32_t> after;
    };
    const Case cases[] = {
        {0x0212, 1, 1, {102}},        // joins: in-party set, the other cleared
        {0x0212, 1, 0, {202}},        // leaves
        {0x0212, 0, 1, {202, 302}},   // dies
        {0x0212, 0, 0, {202}},
        {0x0216, 1, 1, {202}},        // index 6: in no table
        {0x02EE, 7, 1, {100, 202}},   // unknown id: index 0; any non-zero table is the joined one
    };
    flags_.clear();
    for (const Case& k : cases) {
        kit::call(game::SetMemberFlags, 0, k.id, k.table, k.value);
        EXPECT_EQ(flags_, k.after) << std::hex << k.id << " " << k.table << " " << k.value;
    }
    const uint32_t p = party_of({0x10, 0, 0x13, 0});
    kill(member(p, 2));
    // Drops the flags set by joining and plants a stale dead flag for index 0, who lives. Index 3,
    // in slot 2, is the dead one.
    flags_ = {300};
    kit::call(game::UpdateDeadFlags, p);
    EXPECT_EQ(flags_, (std::set<uint32_t>{303})) << "300 cleared: that member lives";
    free_party(p);
}

TEST_F(PartyTest, AverageLevel) {
    struct Case {
        std::array<uint8_t, 4> levels;  // 0: no member
        uint32_t average;
    };
    // The sum is kept in a byte: 4 * 70 = 280 becomes 24, and 24 / 4 = 6. The division rounds down
    // over members present, so 10 + 20 + 31 = 61 over 3 gives 20, and an empty party gives 0.
    for (const Case& k : {Case{{70, 70, 70, 70}, 6}, Case{{9, 0, 0, 0}, 9}, Case{{0, 0, 0, 0}, 0},
                          Case{{10, 20, 0, 31}, 20}, Case{{0, 127, 0, 0}, 127}}) {
        const uint32_t p = new_party();
        for (uint32_t n = 0; n < 4; n++) {
            if (k.levels[n] == 0) continue;
            kit::call(game::AddPartyMember, p, 0x0210 + n);
            // A join takes the lowest empty slot, so with no gaps the newest member is at count -
            // 1. Level 31 of the fourth case belongs to 0x0213 but lands in slot 2.
            kit::w8(kit::r32(member(p, count(p) - 1u) + game::mem::character::stats) + 0x15 + 6, k.levels[n]);
        }
        EXPECT_EQ(kit::call(game::PartyAverageLevel, p).u32(), k.average);
        free_party(p);
    }
}

// A party made and freed: its inventory destroyed through the table and deleted, every member
// deleted and freed; the count is left for NewParty to clear.
TEST_F(PartyTest, MadeAndFreed) {
    const uint32_t p = kit::alloc(40);
    // Filled with a non-zero pattern so that the zeros checked below must come from NewParty.
    for (uint32_t i = 0; i < 40; i += 4) kit::w32(p + i, 0xCCCCCCCC);
    kit::call(game::NewParty, p);
    const uint32_t inv = kit::r32(p + 0x10);
    ASSERT_TRUE(heap_.holds(inv));
    EXPECT_EQ(heap_.live().at(inv).size, 6056u);
    EXPECT_EQ(kit::r32(inv), game::mem::inventory_vtable);
    // The words left out are the inventory pointer at 16 and the one holding the count at 36.
    for (uint32_t i : {0u, 4u, 8u, 12u, 20u, 24u, 28u, 32u}) EXPECT_EQ(kit::r32(p + i), 0u);
    EXPECT_EQ(count(p), 0);
    kit::call(game::AddPartyMember, p, 0x0210);
    kit::call(game::AddPartyMember, p, 0x0211);
    equip(member(p, 0), 0x0C01);
    // Three rings that nobody wears, so FreeParty also has to release stacks held by the inventory
    // itself.
    vcall(inv, 6, 0x0C02, 3);
    kit::call(game::FreeParty, p);
    EXPECT_EQ(kit::r32(p + 0x10), 0u);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{}));
    EXPECT_EQ(count(p), 2);
    EXPECT_TRUE(heap_.live().empty());
}

// Deleting does not pack, and strips the hands and body only when asked; the worn items always
// go back. Removing everyone leaves no member.
TEST_F(PartyTest, DeletingAndRemovingAll) {
    const uint32_t p = party_of({0x10, 0x11, 0x12, 0});
    equip(member(p, 0), 0x0C01);
    equip(member(p, 1), 0x0C02);
    // The last argument chooses whether weapon, armour and shield are handed over first; here they
    // are not.
    kit::call(game::DeleteMemberAt, p, 0, 0);
    const uint32_t inv = kit::r32(p + 0x10);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{0, 0x211, 0x212, 0}));
    EXPECT_EQ(count(p), 2);
    EXPECT_NE(vcall(inv, 10, 0x0C01).s32(), -1);
    EXPECT_EQ(vcall(inv, 10, 0x0701).s32(), -1) << "the weapon went with the member";
    kit::call(game::DeleteMemberAt, p, 1, 1);
    EXPECT_NE(vcall(inv, 10, 0x0701).s32(), -1);
    kit::call(game::DeleteMemberAt, p, 3, 1);  // empty: nothing
    EXPECT_EQ(count(p), 1);
    // One member is left, in slot 2 behind two empty slots, so the removal has to get past the
    // gaps.
    kit::call(game::RemoveAllMembers, p);
    EXPECT_EQ(ids(p), (std::array<uint16_t, 4>{}));
    EXPECT_EQ(count(p), 0);
    free_party(p);
}

TEST_F(PartyTest, DefaultGear) {
    // Row of index 0: armour, shield and the second weapon listed; index 1: nothing listed.
    const uint32_t row0 = rows_, row1 = rows_ + 128;
    // Three weapon entries from 0x40, armour at 0x5E and shield at 0x60; 0xFFFF lists nothing.
    for (uint32_t at : {0x40u, 0x42u, 0x44u, 0x5Eu, 0x60u}) kit::w16(row1 + at, 0xFFFF);
    for (uint32_t at : {0x40u, 0x44u}) kit::w16(row0 + at, 0xFFFF);
    kit::w16(row0 + 0x42, 0x0701);
    kit::w16(row0 + 0x5E, 0x0501);
    kit::w16(row0 + 0x60, 0x0601);
    const uint32_t p = party_of({0x10, 0x11, 0, 0});
    const uint32_t m = member(p, 0), pair = kit::r32(m + game::mem::character::armour);
    EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 1).u32(), 1u) << "nothing listed, nothing held";
    // One weapon entry at a time: whichever of the three is listed, an empty hand fails the check.
    // The entry is reset before the next is tried.
    for (uint32_t at : {0x40u, 0x42u, 0x44u}) {
        kit::w16(row1 + at, 0x0701);
        EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 1).u32(), 0u) << "weapon " << (at - 0x40) / 2 << " listed";
        kit::w16(row1 + at, 0xFFFF);
    }
    EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 0).u32(), 0u);
    // One block serves as weapon, armour and shield, with no id written to it. The check still
    // gives 1 once all three are filled, so it asks whether something is held, not what.
    const uint32_t held = kit::alloc(44);
    kit::w32(pair, held);
    kit::w32(pair + 4, held);
    EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 0).u32(), 0u) << "no weapon";
    kit::w32(m + game::mem::character::weapon, held);
    EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 0).u32(), 1u);
    kit::w32(pair + 4, 0);
    EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 0).u32(), 0u) << "no shield";
    // The shield goes back before the armour is taken away, so each case lacks exactly one piece.
    kit::w32(pair + 4, held);
    kit::w32(pair, 0);
    EXPECT_EQ(kit::call(game::MemberHasDefaultGear, p, 0).u32(), 0u) << "no armour";
    // The block did not come from the tracked heap, so it is unlinked before the party, and with
    // it the member's equipment, is freed.
    kit::w32(pair, 0);
    kit::w32(pair + 4, 0);
    kit::w32(m + game::mem::character::weapon, 0);
    free_party(p);
}

}  // namespace
}  // namespace chartest
