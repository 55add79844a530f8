// Characters in the state stream on the character code itself: the 720-bit character part bit
// for bit, read back over a character made from the database, the 1280-bit party member with
// its spell and timed effects, the leader's name and extra schools, and missing characters.
#include "party_fixture.h"

namespace {

using namespace savetest;

// A character part laid out field by field, as the format has it.
struct Part {
    // The number is the database index plus one, so character 6 is stored as 7 and 0 is left to
    // mean no character.
    uint32_t number = 0, total = 0, spendable = 0;
    std::array<uint32_t, 7> trained{}, persistent{};  // by statistic
    std::array<uint32_t, 18> ranks{};                 // the saved skill bytes in stream order
    // An item takes 13 + 5 + 10 = 28 bits, and the default of all zeros stands for an empty slot.
    struct Item {
        uint32_t id = 0, count = 0, bonus = 0;
    };
    std::array<Item, 15> items{};  // hands 0, 1, body, pack 0-11
    // Ranks are listed by position in the school's table, not as spell ids, so a spell the
    // character lacks still needs its 0 here.
    std::vector<uint32_t> school4, own;
    // Fills the own school's share up to a fixed width: the spell part is 92 bits, so ten ranks of
    // school 4 and two of the own school leave 92 - 40 - 8 = 44.
    uint32_t own_padding = 0;
};
// Read together with kStatBits: entry i names the statistic stored i-th and the other array gives
// its width, so statistic 5 comes first in 8 bits. One array of statistics takes 40 bits.
constexpr uint32_t kStatOrder[7] = {5, 3, 6, 1, 0, 4, 2};
constexpr uint32_t kStatBits[7] = {8, 6, 6, 5, 5, 5, 5};
// Bytes 12, 13, 14, 18, 19 and 22 are left out of the stream; the 18 that remain take 72 bits.
constexpr uint32_t kSkillBytes[18] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 20, 21, 23};

class CharacterStreamTest : public PartySaveTest {
protected:
    // Writes a part at `at` of the stream's buffer; gives its width.
    static uint32_t lay_out(uint32_t cursor, uint32_t at, const Part& p) {
        // Only the buffer's address is taken from the cursor. Its position isn't moved, so a read
        // after this starts where the cursor already stood.
        const uint32_t b = kit::r32(cursor), start = at;
        // Captures `at` by reference, so each field starts where the last one ended and the final
        // difference from `start` is the width laid out.
        auto put = [&](uint32_t v, uint32_t n) {
            put_bits(b, at, n, v);
            at += n;
        };
        put(p.number, 8);
        put(p.total, 24);
        put(p.spendable, 24);
        for (const auto* a : {&p.trained, &p.persistent})
            for (uint32_t i = 0; i < 7; i++) put((*a)[kStatOrder[i]], kStatBits[i]);
        for (uint32_t r : p.ranks) put(r, 4);
        for (const Part::Item& it : p.items) {
            put(it.id, 13);
            put(it.count, 5);
            put(it.bonus, 10);
        }
        for (uint32_t r : p.school4) put(r, 4);
        for (uint32_t r : p.own) put(r, 4);
        at += p.own_padding;
        return at - start;
    }
    // Ranks of a school in table order from a list of {spell, rank}.
    static uint16_t school_spell(uint32_t school, uint32_t i) { return spell_of(school, i); }
    // A spell list holding exactly these {id, rank}.
    static void set_spells(uint32_t c, const std::vector<std::pair<uint16_t, uint8_t>>& spells) {
        // Entries the database set-up gave the character are freed before the list is set up
        // again; otherwise they would mix with the ones appended below.
        const uint32_t list = spell_list(c);
        kit::call(game::FreeSpellEntries, list);
        kit::call(game::AllocSpellList, list, 0u);
        for (const auto& [id, rank] : spells) kit::call(game::AppendSpell, list, id, rank);
    }
    // A status-effect entry {row, level, -, strength, flag word, ticks}.
    static uint32_t effect(uint8_t level, uint8_t row, uint8_t strength, uint32_t flag, uint32_t ticks) {
        // The arguments come level first, but the record holds the row in byte 0 and the level in
        // byte 1.
        const uint32_t e = kit::alloc(24);
        kit::w8(e + 0, row);
        kit::w8(e + 1, level);
        kit::w8(e + 3, strength);
        kit::w32(e + 4, flag);
        kit::w32(e + 8, ticks);
        return e;
    }
    // Cuts kind and value down to their low bytes, so a comparison doesn't depend on the upper
    // bits of the recorded arguments.
    static std::vector<std::array<uint32_t, 4>> timed_calls(const std::vector<std::vector<uint32_t>>& calls) {
        std::vector<std::array<uint32_t, 4>> out;
        for (const auto& a : calls) out.push_back({a[0], a[1] & 0xFF, a[2] & 0xFF, a[3]});
        return out;
    }
    std::vector<std::vector<uint32_t>> calls_of(const std::string& name) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec_->calls_of(name)) out.push_back(c.args);
        return out;
    }
};

// The offsets used below add up as follows: 8 + 24 + 24 bits of number and experience reach 56,
// two statistic arrays of 40 reach 136, 18 skills of 4 reach 208, 15 items of 28 reach 628, and 92
// bits of spells reach 720. Changing one width moves every later offset.
TEST_F(CharacterStreamTest, CharacterPartIsItsFieldsInOrderAndWidth) {
    CharacterRow r;
    r.school = 2;
    set_row(4, r);
    const uint32_t c = make_character(character_id(4));
    kit::w32(experience(c) + 4, 0x01234567);
    kit::w32(experience(c) + 8, 0x00ABCDEF);
    // Several values are wider than their fields on purpose: statistic 3 holds 0x44, of which 6
    // bits keep 4, and statistic 1 holds 0x22, of which 5 bits keep 2.
    const uint8_t trained[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    for (uint32_t i = 0; i < 7; i++) {
        kit::w8(stats(c) + i, trained[i]);
        kit::w8(stats(c) + 7 + i, static_cast<uint8_t>(i + 1));
        kit::w8(stats(c) + 14 + i, 0xEE);  // the other arrays are not saved
    }
    // Each byte holds its index plus one, so a wrong byte or order shows. Byte 15 holds 16, whose
    // low four bits are 0.
    for (uint32_t k = 0; k < 24; k++) kit::w8(skills(c) + k, static_cast<uint8_t>(k + 1));
    // Items: armour in hand 0, hand 1 empty, a charged weapon, one pack item in slot 2.
    const uint32_t armour = kit::alloc(40), weapon = kit::alloc(44), charge = kit::alloc(8), packed = kit::alloc(36);
    kit::w16(armour, kArmour);
    kit::w16(weapon, kWeaponCharged);
    // The count isn't in the item record itself: the word at 0x10 points to a charge block, and
    // the count is its byte 4.
    kit::w8(charge + 4, 4);
    kit::w32(weapon + 0x10, charge);
    kit::w16(packed, kCharged);
    kit::w32(packed + 0x0C, kit::alloc(4));  // a bonus of kind 0, value 0
    // The hands sit behind a pointer at 0x20, while the body item hangs directly on the character
    // at 0x24.
    kit::w32(kit::r32(c + 0x20), armour);
    kit::w32(c + 0x24, weapon);
    kit::w32(kit::r32(pack(c)) + 4 * 2, packed);
    // Spells: two of school 4, one of school 2 (rank 17 keeps its low 4 bits), one of school 5.
    set_spells(c, {{spell_of(4, 0), 3}, {spell_of(4, 9), 15}, {spell_of(2, 1), 17}, {spell_of(5, 0), 6}});

    const uint32_t cursor = new_stream();
    kit::call(game::WriteCharacter, cursor, c);
    EXPECT_EQ(position(cursor), 720u);
    EXPECT_EQ(bits(cursor, 0, 8), 5u);
    EXPECT_EQ(bits(cursor, 8, 24), 0x234567u) << "experience keeps 24 bits";
    EXPECT_EQ(bits(cursor, 32, 24), 0xABCDEFu);
    // Statistics 5, 3, 6, 1, 0, 4, 2 of each array in 8, 6, 6, 5, 5, 5, 5 bits.
    const uint32_t first[7] = {0x66, 0x44 & 63, 0x77 & 63, 0x22 & 31, 0x11 & 31, 0x55 & 31, 0x33 & 31};
    const uint32_t second[7] = {6, 4, 7, 2, 1, 5, 3};
    uint32_t at = 56;
    // The step raises i before it adds to `at`, so i - 1 picks the width of the field just
    // compared. After the last pass `at` is at the end of the array, ready for the next loop.
    for (uint32_t i = 0; i < 7; i++, at += kStatBits[i - 1]) EXPECT_EQ(bits(cursor, at, kStatBits[i]), first[i]) << i;
    for (uint32_t i = 0; i < 7; i++, at += kStatBits[i - 1]) EXPECT_EQ(bits(cursor, at, kStatBits[i]), second[i]) << i;
    ASSERT_EQ(at, 136u);
    // Skill bytes 0-11, 15, 16, 17, 20, 21, 23, four bits each.
    for (uint32_t i = 0; i < 18; i++) EXPECT_EQ(bits(cursor, 136 + 4 * i, 4), (kSkillBytes[i] + 1) & 15u) << i;
    // Items from bit 208.
    EXPECT_EQ(bits(cursor, 208, 28), kArmour);
    // An empty hand still takes its 28 bits, which keeps the later items at fixed offsets.
    EXPECT_EQ(bits(cursor, 236, 28), 0u);
    EXPECT_EQ(bits(cursor, 264, 13), kWeaponCharged);
    EXPECT_EQ(bits(cursor, 277, 5), 4u);
    // Pack slot 2 is the sixth item: body and hands fill 208 to 291, then two empty slots of 28
    // bits come before it at 348.
    EXPECT_EQ(bits(cursor, 292 + 2 * 28, 13), kCharged);
    // A bonus is stored as kind * 128 + value + 50, so kind 0 with value 0 gives 50. That differs
    // from the plain 0 written for the armour, which has no bonus block.
    EXPECT_EQ(bits(cursor, 292 + 2 * 28 + 18, 10), 50u);
    // Spells from bit 628: school 4's ten ranks, then school 2's two, then 44 bits of padding.
    const uint32_t school4[10] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 15};
    for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(bits(cursor, 628 + 4 * i, 4), school4[i]) << i;
    EXPECT_EQ(bits(cursor, 668, 4), 0u);
    // The second spell of school 2 had rank 17, and 17 & 15 is 1. The spell of school 5 belongs to
    // neither saved school and gets no field.
    EXPECT_EQ(bits(cursor, 672, 4), 1u);
    EXPECT_EQ(bits(cursor, 676, 32), 0u);
}

// Everything the database row gives here differs from the part laid out below, so a value that
// came from the set-up and not from the stream would be noticed.
TEST_F(CharacterStreamTest, CharacterReadsOverAFreshCharacterFromTheDatabase) {
    CharacterRow r;
    r.school = 3;
    r.ranks[1] = -1;  // a skill this character cannot have
    r.armour = kArmour;
    r.weapons = {kWeapon, 0xFFFF, 0xFFFF};
    r.spells = {spell_of(5, 0), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    r.spell_ranks = {2, 0, 0, 0, 0};
    set_row(6, r);
    Part p;
    p.number = 7;
    p.total = 0xFFFFFF;
    p.spendable = 0x000123;
    p.trained = {1, 2, 3, 4, 5, 6, 7};
    p.persistent = {8, 9, 10, 11, 12, 13, 14};
    // Gives 15 down to 0 for the first 16 skills and then 15 and 14, so neighbours differ and both
    // ends of the four-bit range occur.
    for (uint32_t i = 0; i < 18; i++) p.ranks[i] = 15 - i % 16;
    p.items[0] = {};  // hand 0 saved empty: the database's armour is taken away
    // The row's weapon is on the body, so this checks replacing an item, where hand 0 checks
    // removing one.
    p.items[2] = {kWeaponCharged, 9, 0};
    // Pack slot 4 in the stream. The bonus 5 * 128 + 49 = 689 splits into kind 5 and 49 - 50 = -1.
    p.items[3 + 4] = {kCharged, 2, 5 * 128 + 49};  // Stamina: a bonus that changes no statistic
    p.school4 = {0, 5, 0, 0, 0, 0, 0, 0, 0, 1};
    p.own = {0, 12};  // school 3: its first spell at rank 0 is not restored
    p.own_padding = 44;
    const uint32_t cursor = new_stream();
    ASSERT_EQ(lay_out(cursor, 0, p), 720u);

    const uint32_t c = kit::call(game::ReadCharacter, cursor).u32();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(position(cursor), 720u);
    EXPECT_EQ(kit::r16(c), character_id(6));
    EXPECT_EQ(kit::r32(experience(c) + 4), 0xFFFFFFu);
    EXPECT_EQ(kit::r32(experience(c) + 8), 0x123u);
    // Only the first two arrays are in the stream; the arrays at 14 and 21 must be filled from
    // them again after reading. The values chosen all fit their fields, so no masking is needed
    // here.
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(kit::r8(stats(c) + i), p.trained[i]) << i;
        EXPECT_EQ(kit::r8(stats(c) + 7 + i), p.persistent[i]) << i;
        EXPECT_EQ(kit::r8(stats(c) + 14 + i), p.trained[i]) << "base refilled " << i;
        EXPECT_EQ(kit::r8(stats(c) + 21 + i), p.persistent[i]) << "current refilled " << i;
    }
    for (uint32_t i = 0; i < 18; i++) {
        const uint32_t k = kSkillBytes[i];
        // Skill 1 was saved with rank 14, but the row's -1 wins: the rank stays 0xFF and the level
        // at offset 24 is 0. For the other skills, rank and level both take the saved value.
        const uint32_t rank = k == 1 ? 0xFF : p.ranks[i], level = k == 1 ? 0 : p.ranks[i];
        EXPECT_EQ(kit::r8(skills(c) + k), rank) << k;
        EXPECT_EQ(kit::r8(skills(c) + 24 + k), level) << k;
    }
    EXPECT_EQ(hand(c, 0), 0u);
    EXPECT_EQ(hand(c, 1), 0u);
    ASSERT_NE(body(c), 0u);
    EXPECT_EQ(kit::r16(body(c)), kWeaponCharged);
    EXPECT_EQ(count_of(body(c)), 9);
    EXPECT_EQ(pack_count(c), 1u);
    EXPECT_EQ(kit::r16(pack_item(c, 0)), kCharged) << "pack items take the first free slots";
    EXPECT_EQ(bonus_of(pack_item(c, 0)), (std::pair<int, int>{5, -1}));
    // The database's spell is gone; school 4 then school 3, rank 0 left out.
    EXPECT_EQ(spells_of(spell_list(c)), (std::vector<std::pair<uint16_t, uint8_t>>{
                                            {spell_of(4, 1), 5}, {spell_of(4, 9), 1}, {spell_of(3, 1), 12}}));
}

// A missing character must still move the cursor by its full width, or every record after it would
// be read from the wrong bit.
TEST_F(CharacterStreamTest, MissingCharactersWriteNothingAndReadAsNone) {
    struct Case {
        const char* what;
        GameFunction write, read;
        uint32_t width;
    };
    const Case cases[] = {
        {"character part", game::WriteCharacter, game::ReadCharacter, 720},
        {"party member", game::WritePartyMember, game::ReadPartyMember, 1280},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t cursor = new_stream();
        // The pattern mixes ones and zeros, so writing either over the skipped area would change
        // it.
        for (uint32_t i = 0; i < 256; i += 4) kit::w32(kit::r32(cursor) + i, 0xA5A5A5A5);
        kit::call(k.write, cursor, 0u);
        EXPECT_EQ(position(cursor), k.width);
        for (uint32_t i = 0; i < 256; i += 4) ASSERT_EQ(kit::r32(kit::r32(cursor) + i), 0xA5A5A5A5u) << "no bit written";
        // In a stream of zeros the character number is 0, which reads as no character. The block
        // count then shows that nothing was left allocated on that path.
        const uint32_t zeros = new_stream();
        const uint32_t blocks = blocks_in_use();
        EXPECT_EQ(kit::call(k.read, zeros).u32(), 0u);
        EXPECT_EQ(position(zeros), k.width);
        EXPECT_EQ(blocks_in_use(), blocks);
    }
    // No spell list: 92 bits either way.
    const uint32_t cursor = new_stream();
    kit::call(game::WriteSpellList, cursor, 0u, 2u);
    EXPECT_EQ(position(cursor), 92u);
    // There is no rewind, so the read goes on from bit 92 and ends at 184.
    kit::call(game::ReadSpellList, cursor, 0u, 2u);
    EXPECT_EQ(position(cursor), 184u);
}

TEST_F(CharacterStreamTest, SpellAndTimedEffectEntries) {
    // The first values are what the record holds, the bits_ values what each field of the stream
    // must hold, and the read_ values what comes back where that differs from the field.
    struct Case {
        const char* what;
        uint8_t level, row, strength;
        uint32_t flag, ticks;
        uint32_t bits_level, bits_row, bits_strength, bits_flag, bits_ticks;
        uint8_t read_strength;
        uint32_t read_ticks;
    };
    const Case cases[] = {
        {"a lasting strength is 31", 3, 17, 0xFF, 0x1234, 7200 * 5, 3, 17, 31, 1, 5, 0xFF, 36000},
        {"wide values keep their low bits", 0x13, 70, 40, 0, 0xFFFFFFFF, 3, 6, 8, 0, 4095, 8, 0xFFFFFFFF},
        {"ticks below a step read as 0", 1, 0, 30, 1, 7199, 1, 0, 30, 1, 0, 30, 0},
        {"ticks from 4095 steps read as no time", 2, 1, 1, 0, 4095 * 7200, 2, 1, 1, 0, 4095, 1, 0xFFFFFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t cursor = new_stream();
        kit::call(game::WriteSpellEffect, cursor, effect(k.level, k.row, k.strength, k.flag, k.ticks));
        // Level 4, row 6, strength 5, flag 1 and ticks 12 bits make 28.
        EXPECT_EQ(position(cursor), 28u);
        EXPECT_EQ(bits(cursor, 0, 4), k.bits_level);
        EXPECT_EQ(bits(cursor, 4, 6), k.bits_row);
        EXPECT_EQ(bits(cursor, 10, 5), k.bits_strength);
        EXPECT_EQ(bits(cursor, 15, 1), k.bits_flag);
        // Time is kept in steps of 7200 ticks: 36000 gives 5 and 7199 gives 0. Unlike level and
        // row, it isn't cut to its low bits: 0xFFFFFFFF is 596523 steps, whose low 12 bits would
        // be 2603, but the field holds 4095.
        EXPECT_EQ(bits(cursor, 16, 12), k.bits_ticks);
        rewind(cursor);
        const uint32_t e = kit::call(game::ReadSpellEffect, cursor).u32();
        ASSERT_NE(e, 0u);
        EXPECT_EQ(position(cursor), 28u);
        EXPECT_EQ(kit::r8(e + 0), k.bits_row);
        EXPECT_EQ(kit::r8(e + 1), k.bits_level);
        EXPECT_EQ(kit::r8(e + 3), k.read_strength);
        EXPECT_EQ(kit::r32(e + 4), k.bits_flag);
        // 4095 comes back as 0xFFFFFFFF and not as 4095 * 7200, so the largest step count doubles
        // as the mark for no time.
        EXPECT_EQ(kit::r32(e + 8), k.read_ticks);
    }
    // Level 0 is written as present and reads back as no entry.
    const uint32_t cursor = new_stream();
    // The other fields are still written, as row 5 shows. Level 0 alone makes the reader return
    // none, after it has passed all 28 bits.
    kit::call(game::WriteSpellEffect, cursor, effect(0, 5, 2, 1, 7200));
    EXPECT_EQ(bits(cursor, 4, 6), 5u);
    rewind(cursor);
    EXPECT_EQ(kit::call(game::ReadSpellEffect, cursor).u32(), 0u);
    EXPECT_EQ(position(cursor), 28u);

    // Timed effects: kind, value, ticks; kind 0 adds nothing.
    const uint32_t timed = new_stream(), c = make_character(character_id(20)), e = kit::alloc(12);
    kit::w8(e, 15);
    kit::w8(e + 1, 0x1A);
    // 14500 ticks are two whole steps; the odd 100 are lost, so 14400 is what the read hands on.
    kit::w32(e + 4, 7200 * 2 + 100);
    kit::call(game::WriteTimedEffect, timed, e);
    // A missing effect writes 20 zero bits, the same width as a real one.
    kit::call(game::WriteTimedEffect, timed, 0u);
    EXPECT_EQ(position(timed), 40u);
    EXPECT_EQ(bits(timed, 0, 4), 15u);
    EXPECT_EQ(bits(timed, 4, 4), 10u);
    EXPECT_EQ(bits(timed, 8, 12), 2u);
    EXPECT_EQ(bits(timed, 20, 20), 0u);
    rewind(timed);
    kit::call(game::ReadTimedEffect, timed, c);
    // This second read meets kind 0, so only one call may be on record below.
    kit::call(game::ReadTimedEffect, timed, c);
    EXPECT_EQ(position(timed), 40u);
    EXPECT_EQ(timed_calls(calls_of("AddCharacterTimedEffect")),
              (std::vector<std::array<uint32_t, 4>>{{c, 15, 10, 14400}}));
}

TEST_F(CharacterStreamTest, PartyMemberCarriesItsEffectsAndKeepsItsOnePortrait) {
    portrait_ = 0x80ABC000;
    const uint32_t c = make_character(character_id(8));
    // Slot 3, with empty slots before it, shows that spell effects keep their slot number in the
    // stream, unlike pack items.
    kit::w32(kit::r32(c + 0x34) + 4 * 3, effect(2, 9, 4, 0, 7200));
    kit::call(kTimedEffect, c, 6u, 3u, 7200u * 7);
    const uint32_t cursor = new_stream();
    kit::call(game::WritePartyMember, cursor, c);
    EXPECT_EQ(position(cursor), 1280u);
    EXPECT_EQ(bits(cursor, 720 + 3 * 28, 4), 2u);
    EXPECT_EQ(bits(cursor, 720 + 3 * 28 + 4, 6), 9u);
    // Fifteen spell effects of 28 bits take 420, so the timed effects start at bit 1140, each with
    // 4 bits of kind, 4 of value and 12 of steps.
    EXPECT_EQ(bits(cursor, 720 + 420, 4), 6u);
    EXPECT_EQ(bits(cursor, 720 + 420 + 8, 12), 7u);

    rewind(cursor);
    // Both counts are taken just before the read, so the differences below belong to the read and
    // the deletion alone.
    const size_t loads = calls_of("LoadBundleImage").size();
    const uint32_t blocks = blocks_in_use();
    const uint32_t m = kit::call(game::ReadPartyMember, cursor).u32();
    ASSERT_NE(m, 0u);
    EXPECT_EQ(position(cursor), 1280u);
    const uint32_t read = kit::r32(kit::r32(m + 0x34) + 4 * 3);
    ASSERT_NE(read, 0u);
    EXPECT_EQ(kit::r8(read), 9u);
    EXPECT_EQ(kit::r32(read + 8), 7200u);
    for (uint32_t i : {0u, 1u, 2u, 4u, 14u}) EXPECT_EQ(kit::r32(kit::r32(m + 0x34) + 4 * i), 0u) << i;
    // The last call is the one that counts: adding the effect to `c` at the start could be on
    // record as well.
    EXPECT_EQ(timed_calls(calls_of("AddCharacterTimedEffect")).back(),
              (std::array<uint32_t, 4>{m, 6, 3, 7200 * 7}));
    EXPECT_EQ(kit::r32(m + 0x44), portrait_);
    EXPECT_EQ(calls_of("LoadBundleImage").size(), loads + 1) << "the set-up's portrait only";
    delete_character(m);
    EXPECT_EQ(blocks_in_use(), blocks) << "the set-up's timed-effect array was filled, not replaced";

    // A copy of the member (as the state stream writes) carries the member's effects.
    kit::w32(party(), c);
    const uint32_t copy = kit::call(game::NewCharacterCopy, character_id(8)).u32();
    const uint32_t from_copy = new_stream();
    kit::call(game::WritePartyMember, from_copy, copy);
    // 160 bytes are the full 1280 bits, so the copy's stream must match the member's in every
    // field.
    EXPECT_EQ(kit::read_bytes(kit::r32(from_copy), 160), kit::read_bytes(kit::r32(cursor), 160));
    kit::w32(party(), 0);

    // Without effect arrays the member still takes 1280 bits, those of the effects zero.
    kit::w32(c + 0x34, 0);
    kit::w32(c + 0x38, 0);
    const uint32_t bare = new_stream();
    kit::call(game::WritePartyMember, bare, c);
    EXPECT_EQ(position(bare), 1280u);
    // The 560 effect bits are compared in twenty pieces of 28, since one `bits` call returns at
    // most a word.
    for (uint32_t at = 720; at < 1280; at += 28) EXPECT_EQ(bits(bare, at, 28 < 1280 - at ? 28 : 1280 - at), 0u);
}

TEST_F(CharacterStreamTest, LeaderExtraHoldsTheNameAndSchoolsOneToThree) {
    CharacterRow r;
    r.school = 1;
    r.name = "Aldwen";
    set_row(4, r);
    const uint32_t c = make_character(character_id(4));
    set_spells(c, {{spell_of(1, 0), 4}, {spell_of(2, 1), 7}, {spell_of(3, 0), 2}});
    const uint32_t cursor = new_stream();
    kit::call(game::WriteLeaderExtra, cursor, c);
    EXPECT_EQ(position(cursor), kExtraBits);
    const std::string name = "Aldwen";
    // Six letters are followed by fourteen zero bytes: the name takes 160 bits whatever its
    // length.
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(bits(cursor, 8 * i, 8), i < name.size() ? static_cast<uint8_t>(name[i]) : 0u) << i;
    const uint32_t ranks[7] = {4, 0, 0, 0, 7, 2, 0};  // school 1 (3), 2 (2), 3 (2)
    // Three ranks of school 1, two of school 2 and two of school 3 are stored by table position,
    // so rank 7 of school 2's second spell is the fifth field.
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(bits(cursor, 160 + 4 * i, 4), ranks[i]) << i;

    // The own school is in the character part too: read twice, the spell is there once.
    const uint32_t whole = new_stream();
    // School 1 is this character's own, so its rank 4 is written by both calls. Reading the extra
    // must find the spell that ReadCharacter already added and not append another.
    kit::call(game::WriteCharacter, whole, c);
    kit::call(game::WriteLeaderExtra, whole, c);
    rewind(whole);
    const uint32_t m = kit::call(game::ReadCharacter, whole).u32();
    kit::call(game::ReadLeaderExtra, whole, m);
    EXPECT_EQ(position(whole), 720 + kExtraBits);
    EXPECT_EQ(spells_of(spell_list(m)), (std::vector<std::pair<uint16_t, uint8_t>>{
                                            {spell_of(1, 0), 4}, {spell_of(2, 1), 7}, {spell_of(3, 0), 2}}));
    EXPECT_EQ(name_of(m), "Aldwen");
}

TEST_F(CharacterStreamTest, LeaderNamesOfTwentyAndMoreAreEndedInsideTheirBuffer) {
    const uint32_t c = make_character(character_id(4));
    const uint32_t name = kit::alloc(32);
    kit::write_string(name, "ABCDEFGHIJKLMNOPQRSTUVWX");  // 24 characters
    // Points the character at a longer name in a separate block, because the row's own field can't
    // hold 24 characters.
    kit::w32(c + 4, name);
    const uint32_t cursor = new_stream();
    kit::call(game::WriteLeaderExtra, cursor, c);
    EXPECT_EQ(position(cursor), kExtraBits) << "a name past 20 characters keeps 160 bits";
    EXPECT_EQ(bits(cursor, 8 * 19, 8), static_cast<uint32_t>('T'));
    // The letters U to X are dropped and don't run on into the ranks that follow the name.
    EXPECT_EQ(bits(cursor, 160, 28), 0u);

    // Read into the character row's 22-byte name field, whose bytes 20 and 21 hold text.
    const uint32_t m = make_character(character_id(30));
    const uint32_t field = kit::r32(m + 4);
    // The name pointer leads into the database row itself, so reading a name changes the row, and
    // writing too far would damage what follows the field.
    ASSERT_EQ(field, row(30) + 2);
    // Filling the field with text means the end of the string must come from the read and can't be
    // a zero that was there before.
    for (uint32_t i = 0; i < 22; i++) kit::w8(field + i, 'z');
    rewind(cursor);
    kit::call(game::ReadLeaderExtra, cursor, m);
    EXPECT_EQ(position(cursor), kExtraBits);
    EXPECT_EQ(name_of(m), "ABCDEFGHIJKLMNOPQRST") << "all 20 characters, ended at the 21st byte";
    // The terminator goes into byte 20, and the byte after it must stay as it was.
    EXPECT_EQ(kit::r8(field + 21), 'z');

    // No leader: the extra's bits are passed over and nothing is written.
    const uint32_t blocks = blocks_in_use();
    rewind(cursor);
    kit::call(game::ReadLeaderExtra, cursor, 0u);
    EXPECT_EQ(position(cursor), kExtraBits);
    EXPECT_EQ(blocks_in_use(), blocks);
}

}  // namespace
