// The combat AI record: the behaviour code and attack preference by weapon and actions, the
// spell indexes it keeps, the natural weapon it owns and releases, and the special kinds.
#include "lineup_fixture.h"

namespace combattest {
namespace {

// Runs InitCombatAI on hand-built characters and compares the record it fills, byte by byte, with
// what the weapon, spells and creature row call for. The fixture plants two creature rows, one of
// an ordinary kind and one of a special kind, and the helpers build the combatant, items and
// record around them. The remaining tests cover the natural weapon, from creation to release, and
// the kind check over the whole byte range.
constexpr uint32_t kPlain = 100, kSpecial = 188;
constexpr uint8_t kRowByte = 0x42;

class AiRecordTest : public LineUpTest {
protected:
    void SetUp() override {
        LineUpTest::SetUp();
        for (uint32_t index : {kPlain, kSpecial}) {
            const uint32_t row = rows_ + 128 * index;
            kit::w8(row + 0x1B, kRowByte);
            // 0xFFFF in both words means no natural weapon, so the record's first word stays 0
            // unless a test plants both ids.
            kit::w16(row + 0x40, 0xFFFF);
            kit::w16(row + 0x44, 0xFFFF);
        }
    }
    // A combatant whose character is `ch`.
    static uint32_t holder(uint32_t ch) {
        // Only the character pointer at +0x40 is filled in; the tests here set nothing else in the
        // combatant.
        const uint32_t c = kit::alloc(140);
        kit::w32(c + 0x40, ch);
        return c;
    }
    // An item with a range byte, a kind byte (+0x24) and the spell it carries (0: none).
    static uint32_t item(uint8_t range, uint8_t kind, uint16_t carried) {
        const uint32_t it = kit::alloc(44);
        kit::w16(it, 0x0701);
        kit::w8(it + 0x27, range);
        kit::w8(it + 0x24, kind);
        if (carried != 0) {
            // The spell is two steps away: +0x10 points to a small block whose first word is the
            // spell word.
            const uint32_t source = kit::alloc(8);
            kit::w32(source, spell(carried, 1));
            kit::w32(it + 0x10, source);
        }
        return it;
    }
    // InitCombatAI on a record full of 0xEE.
    static uint32_t init(uint16_t id, uint32_t c) {
        const uint32_t ai = kit::alloc(32);
        // The fill makes a field that InitCombatAI skips stand out, and shows at +0x1C that it
        // writes nothing past its last word at +0x18.
        for (uint32_t i = 0; i < 32; i++) kit::w8(ai + i, 0xEE);
        kit::call(game::InitCombatAI, ai, id, c);
        return ai;
    }
};

// Spell ids of the fixture's spell table and their indexes.
constexpr uint16_t kKnown = 0x303, kBodyMagic = 0x305, kWeaponMagic = 0x307;
// Each index here is one less than the low byte of its id: 0x303 gives 2 and 0x307 gives 6.
constexpr uint8_t kKnownIndex = 2, kBodyMagicIndex = 4, kWeaponMagicIndex = 6;

TEST_F(AiRecordTest, BehaviourByWeaponAndActions) {
    enum Weapon { none, hand, ranged };
    struct Case {
        const char* what;
        Weapon weapon;
        uint8_t kind;  // the weapon's +0x24: 1 or 6 pass the item row check
        bool spell, body_magic, weapon_magic;
        uint32_t index;
        uint8_t base0;
        uint8_t code, preference;
    };
    // The special kind matters only together with an action: the two base 14 rows without one use
    // kSpecial and still get codes 2 and 0. Preference is 2 with no weapon or with any magic,
    // otherwise 1 for a ranged weapon and 0 for a hand weapon.
    const Case cases[] = {
        {"no weapon", none, 0, false, false, false, kPlain, 20, 5, 2},
        {"no weapon, with a spell", none, 0, true, false, false, kSpecial, 20, 5, 2},
        {"ranged with a spell, special kind", ranged, 1, true, false, false, kSpecial, 14, 10, 2},
        {"ranged with a spell, the row check passes", ranged, 1, true, false, false, kPlain, 14, 8, 2},
        {"ranged with a spell", ranged, 0, true, false, false, kPlain, 14, 7, 2},
        {"ranged with item magic", ranged, 0, false, true, false, kPlain, 14, 7, 2},
        {"ranged with its own magic, special kind", ranged, 0, false, false, true, kSpecial, 14, 10, 2},
        {"ranged, no action, the row check passes", ranged, 6, false, false, false, kPlain, 15, 4, 1},
        {"ranged, no action, base 15", ranged, 0, false, false, false, kPlain, 15, 3, 1},
        {"ranged, no action, base 14", ranged, 0, false, false, false, kSpecial, 14, 2, 1},
        {"hand with a spell, special kind", hand, 0, true, false, false, kSpecial, 14, 9, 2},
        {"hand with item magic", hand, 0, false, true, false, kPlain, 14, 6, 2},
        {"hand with its own magic", hand, 0, false, false, true, kPlain, 14, 6, 2},
        {"hand, no action, base 15", hand, 0, false, false, false, kPlain, 15, 1, 0},
        {"hand, no action, base 14", hand, 0, false, false, false, kSpecial, 14, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The recorder is emptied for each case, since the CheckItemRow count at the end must
        // cover this case alone.
        rec().clear();
        Creature creature;
        creature.base0 = k.base0;
        if (k.spell) creature.spells = {{0, 0}, {0, 0}, {kKnown, 3}};  // the third entry only
        const uint32_t ch = member(entity(k.index), creature);
        // The list holds five entries: a spell word just past them is none of the character's.
        const uint32_t list = kit::alloc(24);
        const uint32_t entries = kit::r32(kit::r32(ch + 0x2C));
        for (uint32_t e = 0; e < 5; e++) kit::w32(list + 4 * e, kit::r32(entries + 4 * e));
        // A real spell is planted as the sixth word, so a loop running one entry too far would
        // pick it up instead of finding an empty word.
        kit::w32(list + 20, spell(kWeaponMagic, 1));
        // The character reaches its list through two pointers; only the inner one is changed, to
        // the copy.
        kit::w32(kit::r32(ch + 0x2C), list);
        const uint32_t equipment = kit::alloc(8);
        // The first piece carries the spell in the item magic cases and the second never does, so
        // byte +0x0F varies while +0x10 is always 0xFF.
        kit::w32(equipment, item(0, 0, k.body_magic ? kBodyMagic : 0));
        kit::w32(equipment + 4, item(0, 0, 0));
        kit::w32(ch + 0x20, equipment);
        if (k.weapon != none)
            kit::w32(ch + 0x24, item(k.weapon == ranged ? 5 : 0, k.kind, k.weapon_magic ? kWeaponMagic : 0));
        const uint32_t c = holder(ch);
        const uint32_t ai = init(entity(k.index), c);

        EXPECT_EQ(kit::r8(ai + 0x08), k.code);
        EXPECT_EQ(kit::r8(ai + 0x04), k.preference);
        EXPECT_EQ(kit::r8(ai + 0x07), k.preference) << "the coming attack's preference starts as the record's";
        const std::vector<uint8_t> spells = kit::read_bytes(ai + 0x0A, 5);
        // Spells keep their place in the list: the third entry fills the third byte, +0x0C, and
        // the empty entries become 0xFF.
        EXPECT_EQ(spells, k.spell ? (std::vector<uint8_t>{0xFF, 0xFF, kKnownIndex, 0xFF, 0xFF})
                                  : std::vector<uint8_t>(5, 0xFF));
        EXPECT_EQ(kit::r8(ai + 0x0F), k.body_magic ? kBodyMagicIndex : 0xFF);
        EXPECT_EQ(kit::r8(ai + 0x10), 0xFFu);
        EXPECT_EQ(kit::r8(ai + 0x11), k.weapon_magic ? kWeaponMagicIndex : 0xFF);
        EXPECT_EQ(kit::r32(ai + 0x00), 0u);
        EXPECT_EQ(kit::r8(ai + 0x05), 0xFFu);
        EXPECT_EQ(kit::r8(ai + 0x06), kRowByte);
        EXPECT_EQ(kit::r8(ai + 0x09), 0x08u);
        EXPECT_EQ(kit::r8(ai + 0x12), 0xFFu);
        EXPECT_EQ(kit::r8(ai + 0x13), 0u);
        // The record keeps the address of the combatant it was made for.
        EXPECT_EQ(kit::r32(ai + 0x14), c);
        EXPECT_EQ(kit::r32(ai + 0x18), 0u);
        EXPECT_EQ(kit::r8(ai + 0x1C), 0xEEu) << "nothing past the record";
        // The row check is expected once for a ranged weapon and not at all for a hand weapon or
        // none. A special kind without an action is not settled early, so the ranged base 14 case
        // still makes the call.
        const bool checks = k.weapon == ranged && k.code != 10;  // a special kind is decided first
        EXPECT_EQ(rec().calls_of("CheckItemRow").size(), checks ? 1u : 0u);
    }
}

TEST_F(AiRecordTest, NaturalWeaponFromTheRowAndItsRelease) {
    struct Case {
        const char* what;
        uint16_t first, second;  // row +0x40, +0x44
        bool made;
    };
    const Case cases[] = {
        {"both ids", 0x0A05, 0x0A06, true},
        {"no second id", 0x0A05, 0xFFFF, false},
        {"no first id", 0xFFFF, 0x0A06, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        const uint32_t row = rows_ + 128 * kPlain;
        kit::w16(row + 0x40, k.first);
        kit::w16(row + 0x44, k.second);
        // Measured before the character and record are built. Those come from kit::alloc, which
        // these counts do not include, so the only expected growth is the natural weapon.
        const uint32_t blocks = heap_blocks_used(), used = heap_used();
        const uint32_t ai = init(entity(kPlain), holder(member(entity(kPlain))));
        const uint32_t weapon = kit::r32(ai);
        if (k.made) {
            ASSERT_NE(weapon, 0u);
            EXPECT_EQ(heap_blocks_used(), blocks + 1);
            EXPECT_GE(heap_used() - used, 44u);
            // The constructor receives the new block's address first and then the id from row
            // +0x40. The second id has to be present but is not passed on.
            EXPECT_EQ(rec().calls_of("NewItemFromDatabase").at(0).args, (std::vector<uint32_t>{weapon, k.first}));
            EXPECT_EQ(kit::r16(weapon), k.first);
        } else {
            EXPECT_EQ(weapon, 0u);
            EXPECT_EQ(heap_blocks_used(), blocks);
            EXPECT_TRUE(rec().calls_of("NewItemFromDatabase").empty());
        }

        // Release destroys the item, gives its block back and clears the pointer. With no weapon
        // made, it must do nothing and leave the word 0.
        kit::call(game::FreeCombatAIItem, ai);
        EXPECT_EQ(kit::r32(ai), 0u);
        EXPECT_EQ(heap_blocks_used(), blocks);
        EXPECT_EQ(heap_used(), used);
        const auto destroyed = rec().calls_of("DestroyItem");
        if (k.made) {
            EXPECT_EQ(destroyed.at(0).args, (std::vector<uint32_t>{weapon}));
        } else {
            EXPECT_TRUE(destroyed.empty());
        }
        // The second call finds the pointer already cleared, so the number of DestroyItem calls
        // must stay at what was saved after the first: one if a weapon was made, otherwise none.
        kit::call(game::FreeCombatAIItem, ai);
        EXPECT_EQ(rec().calls_of("DestroyItem").size(), destroyed.size()) << "released once";
    }
}

TEST_F(AiRecordTest, SpecialCreatureKinds) {
    const std::set<uint32_t> special = {87, 88, 89, 94, 95, 122, 167, 168, 169, 171, 173, 186, 188};
    // count() on a set gives 0 or 1, so the function must return exactly 1 for a special kind, not
    // just something nonzero.
    for (uint32_t v = 0; v < 256; v++)
        EXPECT_EQ(kit::call(game::IsSpecialCreatureKind, v).u32(), special.count(v)) << v;
    // 0x100 | 188 is 444, but only the low byte counts, so it is still kind 188.
    EXPECT_EQ(kit::call(game::IsSpecialCreatureKind, 0x100u | 188u).u32(), 1u) << "a byte argument";
}

}  // namespace
}  // namespace combattest
