#pragma once
// The save fixture's game in play with the party made by the character code itself: a
// database planted where the game keeps it (characters, spells, armour and shields, weapons,
// other items, the inventory's id lists), the character copies, the inventory object with its
// virtual table, and doubles only for what is not built yet (status and timed effects, the
// limits of statistic changes, the portrait loader) and for the databases' loaders, which put
// the planted tables back when the game data is loaded again.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/characters/container_tables.h"
#include "game/combat/combat_fixture.h"
#include "game/characters/pending_doubles.h"
#include "characters/characters.h"
#include "game/save/save_fixture.h"
#include "memory/memory.h"

namespace savetest {

namespace ch = game::characters;

// The database's tables as the game keeps them (header, count byte, number list, rows).
using Table = combattest::TableShape;
inline constexpr Table kCharacters = combattest::kEntity, kSpells = combattest::kSpell;
inline constexpr Table kArmours = combattest::kArmour, kWeapons = combattest::kWeapon;
inline constexpr Table kOthers = combattest::kMisc;  // its list: whole u16 ids

// Characters: index i of the table is number i + 1, id 0x200 | (i + 1).
inline constexpr uint32_t kCharacterCount = 162;
inline constexpr uint16_t character_id(uint32_t index) { return static_cast<uint16_t>(0x200 | (index + 1)); }
// Spells: ids 0x0301.. in table order; school 4 first (10 spells), then schools 1, 2, 3, 5.
inline constexpr uint8_t kSchoolCount[6] = {0, 3, 2, 2, 10, 5};
inline constexpr uint8_t kSchoolFirst[6] = {0, 10, 13, 15, 0, 17};
inline constexpr uint32_t kSpellCount = 22;
inline constexpr uint16_t spell_of(uint32_t school, uint32_t i) {
    return static_cast<uint16_t>(0x0301 + kSchoolFirst[school] + i);
}
inline constexpr uint32_t kExtraBits = 160 + 4 * (3 + 2 + 2);  // the leader extra
// Items: armour 0x0501-0x0503 (shields 0x0601-0x0603 share the rows), weapons 0x0701-0x0702,
// other items 0x0C00-0x0C03. 0x0502 / 0x0602, 0x0702 and 0x0C01 carry a spell charge (the
// count byte), 0x0C02 a bonus of its own, 0x0C03 asks Strength 200.
inline constexpr uint16_t kArmour = 0x0501, kArmourCharged = 0x0502, kShield = 0x0601, kShieldCharged = 0x0602;
inline constexpr uint16_t kWeapon = 0x0701, kWeaponCharged = 0x0702;
inline constexpr uint16_t kPlain = 0x0C00, kCharged = 0x0C01, kOwnBonus = 0x0C02, kTooHeavy = 0x0C03;
// The inventory's lists: counted ids 0x0D00 + p, flag-given 0x0E00 + p (held while flag
// 3000 + p is set), single 0x0F00 + p.
inline constexpr uint16_t kCountedIds = 0x0D00, kFlaggedIds = 0x0E00, kSingleIds = 0x0F00;
inline constexpr uint32_t kHeldFlag = 3000, kEverFlag = 3100;
inline constexpr uint32_t kTimedEffect = 0x8006F84C, kLoadImage = 0x8009A7E8;

// A row of the character table.
struct CharacterRow {
    std::string name = "Row";
    uint8_t school = 2, level = 3;
    std::array<uint8_t, 6> stats{10, 11, 12, 13, 14, 15};
    std::array<int8_t, 12> ranks{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0};
    std::array<int8_t, 11> weapon_ranks{3, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1};
    uint8_t shield_rank = 2;
    uint16_t armour = 0xFFFF, shield = 0xFFFF;
    std::array<uint16_t, 3> weapons{0xFFFF, 0xFFFF, 0xFFFF};
    std::array<uint16_t, 5> spells{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::array<uint8_t, 5> spell_ranks{};
};

class PartySaveTest : public SaveTest {
protected:
    void SetUp() override {
        real_party_ = true;
        SaveTest::SetUp();
        const pending::Blocks blocks = pending::game_heap();
        pending::install_effect_slots(rec(), blocks);
        pending::install_equipment_limits(rec());
        // A timed effect: a 12-byte entry {kind, value, -, -, ticks, 0} in the first empty slot,
        // recorded for the stream tests; a whole game in play runs the character code's own.
        if (!real_timed_effects_) {
            rec().at(kTimedEffect, "AddCharacterTimedEffect", 4, [](uint8_t*, recomp_context* ctx) {
                const uint32_t slots = kit::r32(kit::arg_u32(ctx, 0) + game::mem::character::potions);
                for (uint32_t j = 0; j < ch::potion_slots; j++) {
                    if (kit::r32(slots + 4 * j) != 0) continue;
                    const uint32_t e = heap_block(12);
                    kit::w8(e, static_cast<uint8_t>(kit::arg_u32(ctx, 1)));
                    kit::w8(e + 1, static_cast<uint8_t>(kit::arg_u32(ctx, 2)));
                    kit::w32(e + 4, kit::arg_u32(ctx, 3));
                    kit::w32(slots + 4 * j, e);
                    break;
                }
                return 0u;
            });
        }
        rec().at(kLoadImage, "LoadBundleImage", 1, [this](uint8_t*, recomp_context*) { return portrait_; });
        game_data_doubles_but_party();
        plant_database();
        // The party record with its inventory object, and the copies.
        kit::w32(sv::party_record, heap_block(40));
        kit::call(game::NewParty, party());
        kit::call(game::AllocCharacterCopies);
    }

    // Member `slot` made from the database (counted).
    uint32_t add_member(uint32_t slot, uint16_t id) {
        const uint32_t c = make_character(id);
        kit::w32(party() + 4 * slot, c);
        kit::w8(party() + sv::p_count, static_cast<uint8_t>(kit::r8(party() + sv::p_count) + 1));
        return c;
    }

    // ---- The database ----
    // A table: header on the game heap (the game data's loader makes it), list, zeroed rows.
    uint32_t plant_table(const Table& t, uint32_t rows, uint32_t count) {
        const uint32_t header = heap_block(t.header_size);
        kit::w8(header + t.count_at, static_cast<uint8_t>(count));
        const uint32_t records = kit::alloc((rows + 1) * t.size, 8);
        kit::w32(header + t.records_at, records);
        kit::w32(t.global, header);
        return records;
    }
    static void none(uint32_t row, std::initializer_list<uint32_t> at) {
        for (uint32_t a : at) kit::w8(row + a, 0xFF);
    }
    void plant_database() {
        // Characters.
        character_rows_ = plant_table(kCharacters, kCharacterCount + 1, kCharacterCount);
        for (uint32_t i = 0; i < kCharacterCount; i++) {
            kit::w8(kCharacters.list + i, static_cast<uint8_t>(i + 1));
            set_row(i, CharacterRow{});
        }
        kit::w8(0x800E28E2, 0xEE);  // the one character with a single weapon: none of these
        // The header's name is the leader's, found by the id at +0x4C80 of the rows.
        kit::w16(character_rows_ + sv::er_leader_id, character_id(4));
        // Spells.
        const uint32_t spells = plant_table(kSpells, kSpellCount, kSpellCount);
        for (uint32_t s = 1; s <= 5; s++) {
            kit::w8(kit::r32(kSpells.global) + 1 + s, kSchoolCount[s]);
            kit::w8(kit::r32(kSpells.global) + 7 + s, kSchoolFirst[s]);
        }
        for (uint32_t i = 0; i < kSpellCount; i++) {
            kit::w8(kSpells.list + i, static_cast<uint8_t>(i + 1));
            kit::w16(spells + kSpells.size * i, static_cast<uint16_t>(0x0301 + i));
        }
        // Armour and shields; weapons; other items.
        const uint32_t armour = plant_table(kArmours, 3, 3);
        for (uint32_t i = 0; i < 3; i++) {
            kit::w8(kArmours.list + i, static_cast<uint8_t>(i + 1));
            none(armour + 52 * i, {0x24, 0x26, 0x28, 0x2B});
        }
        charged(armour + 52 * 1, 0x28, 0x29, 4);
        const uint32_t weapons = plant_table(kWeapons, 2, 2);
        for (uint32_t i = 0; i < 2; i++) {
            kit::w8(kWeapons.list + i, static_cast<uint8_t>(i + 1));
            none(weapons + 52 * i, {0x24, 0x26, 0x28, 0x2B});
        }
        charged(weapons + 52 * 1, 0x28, 0x29, 2);
        others_ = plant_table(kOthers, 4, 4);
        for (uint32_t i = 0; i < 4; i++) {
            kit::w16(kOthers.list + 2 * i, static_cast<uint16_t>(kPlain + i));
            none(others_ + 48 * i, {0x21, 0x23, 0x25, 0x28});
        }
        charged(others_ + 48 * 1, 0x25, 0x26, 3);
        kit::w8(others_ + 48 * 2 + 0x21, 2);  // Dexterity +4
        kit::w8(others_ + 48 * 2 + 0x22, 4);
        kit::w8(others_ + 48 * 3 + 0x1C, 200);
        kit::w32(game::mem::potion_names, kit::alloc(4 * 256));
        // Caps, set-up routines (kind 3: the full set-up), the inventory's classes and lists.
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(game::mem::trained_caps + 4 * i, 255);
            kit::w32(game::mem::current_caps + 4 * i, 255);
        }
        const uint32_t routines[4] = {0x8006E17C, 0x8006E38C, 0x8006E2E8, 0x8006E17C};
        for (uint32_t k = 0; k < 4; k++) kit::w32(game::mem::setup_routines + 4 * k, routines[k]);
        chartest::plant_container_vtables();
        for (uint16_t p = 0; p < 80; p++) kit::w16(game::mem::counted_ids + 2 * p, static_cast<uint16_t>(kCountedIds + p));
        for (uint16_t p = 0; p < 31; p++) {
            kit::w16(game::mem::flagged_ids + 2 * p, static_cast<uint16_t>(kFlaggedIds + p));
            kit::w16(game::mem::flag_held + 2 * p, static_cast<uint16_t>(kHeldFlag + p));
            kit::w16(game::mem::flag_ever + 2 * p, static_cast<uint16_t>(kEverFlag + p));
        }
        for (uint16_t p = 0; p < 13; p++) kit::w16(game::mem::unique_ids + 2 * p, static_cast<uint16_t>(kSingleIds + p));
        // What the loaders put back.
        for (const Table& t : {kCharacters, kSpells, kArmours, kWeapons, kOthers})
            headers_[t.global] = kit::read_bytes(kit::r32(t.global), t.header_size);
    }
    // A row's spell charge: the spell at position 0 of the spell list, `charges` of it.
    static void charged(uint32_t row, uint32_t spell_at, uint32_t charges_at, uint8_t charges) {
        kit::w8(row + spell_at, 0);
        kit::w8(row + charges_at, charges);
    }
    uint32_t row(uint32_t index) const { return character_rows_ + 128 * index; }
    void set_row(uint32_t index, const CharacterRow& r) {
        const uint32_t at = row(index);
        for (uint32_t i = 0; i < 22; i++) kit::w8(at + 2 + i, 0);
        kit::write_string(at + 2, r.name);
        kit::w8(at + 0x1C, r.level);
        kit::w8(at + 0x1E, r.school);
        for (uint32_t i = 0; i < 6; i++) kit::w8(at + 0x39 + i, r.stats[i]);
        for (uint32_t i = 0; i < 12; i++) kit::w8(at + 0x22 + i, static_cast<uint8_t>(r.ranks[i]));
        for (uint32_t i = 0; i < 11; i++) kit::w8(at + 0x2E + i, static_cast<uint8_t>(r.weapon_ranks[i]));
        kit::w8(at + 0x62, r.shield_rank);
        kit::w16(at + 0x5E, r.armour);
        kit::w16(at + 0x60, r.shield);
        for (uint32_t i = 0; i < 3; i++) kit::w16(at + 0x40 + 2 * i, r.weapons[i]);
        for (uint32_t i = 0; i < 5; i++) {
            kit::w16(at + 0x46 + 2 * i, r.spells[i]);
            kit::w8(at + 0x50 + i, r.spell_ranks[i]);
        }
    }

    // The world's game data routines, recorded, but for the party and the copies (the real
    // ones run); the databases' loaders put the planted headers back.
    void game_data_doubles_but_party() {
        for (const worldtest::Database& d : worldtest::kDatabases) {
            rec().at(d.load, d.loader, 1, [this, d](uint8_t*, recomp_context* ctx) {
                const uint32_t block = kit::arg_u32(ctx, 0);
                if (auto h = headers_.find(d.handle); h != headers_.end())
                    kit::write_bytes(block, h->second.data(), h->second.size());
                return 0u;
            });
            rec().at(d.release, "Free" + std::string(d.loader + 4), 1);
        }
        const std::pair<uint32_t, const char*> plain[] = {
            {game::fn::ClearScreenRequest, "ClearScreenRequest"}, {0x8004DF08, "InitSoundManager"},
            {0x8004E7EC, "FreeSoundManager"},                 {game::fn::AddPartyMember, "AddPartyMember"},
            {game::fn::InitWorldClock, "InitWorldClock"},          {game::fn::MapViewInit, "MapViewInit"},
            {game::fn::MapViewReset, "MapViewReset"},              {game::fn::LoadLensFlare, "LoadLensFlare"},
            {game::fn::SkyBodiesInit, "SkyBodiesInit"},            {game::fn::LoadSkySprites, "LoadSkySprites"},
            {game::fn::FreeLensFlare, "FreeLensFlare"},            {game::fn::FreeSkySprites, "FreeSkySprites"},
            {game::fn::SkyBodiesFree, "SkyBodiesFree"},            {game::fn::LoadPotionNames, "LoadPotionNames"},
            {game::fn::FreePotionNames, "FreePotionNames"},        {game::fn::SetClockFromDate, "SetClockFromDate"},
        };
        for (const auto& [address, name] : plain) rec().at(address, name, 2);
        plant_flag_image(kStoredFlags);
    }

    // ---- Characters ----
    // A character made by the character code, on the game heap.
    static uint32_t make_character(uint16_t id) {
        const uint32_t c = heap_block(72);
        kit::call(game::NewCharacter, c, id, 3u);
        return c;
    }
    static void delete_character(uint32_t c) {
        kit::call(game::DeleteCharacter, c);
        kit::call(game::HeapFree, c, kCharTag, 0);
    }
    static uint32_t experience(uint32_t c) { return kit::r32(c + game::mem::character::experience); }
    static uint32_t skills(uint32_t c) { return kit::r32(c + game::mem::character::skills); }
    static uint32_t stats(uint32_t c) { return kit::r32(c + game::mem::character::stats); }
    static uint32_t hand(uint32_t c, uint32_t n) { return kit::r32(kit::r32(c + game::mem::character::armour) + 4 * n); }
    static uint32_t body(uint32_t c) { return kit::r32(c + game::mem::character::weapon); }
    static uint32_t pack(uint32_t c) { return kit::r32(c + game::mem::character::worn); }
    static uint32_t pack_item(uint32_t c, uint32_t k) { return kit::r32(kit::r32(pack(c)) + 4 * k); }
    static uint32_t pack_count(uint32_t c) { return kit::r8(pack(c) + 4); }
    static uint32_t spell_list(uint32_t c) { return kit::r32(c + game::mem::character::spells); }
    static std::string name_of(uint32_t c) { return kit::read_string(kit::r32(c + game::mem::character::name)); }
    // The count byte of an item's spell charge, -1 when it has none.
    static int count_of(uint32_t item) {
        const uint32_t charge = kit::r32(item + 0x10);
        return charge == 0 ? -1 : kit::r8(charge + 4);
    }
    // An item's bonus record as {kind, value}, {-1, 0} when it has none.
    static std::pair<int, int> bonus_of(uint32_t item) {
        const uint32_t b = kit::r32(item + 0x0C);
        if (b == 0) return {-1, 0};
        return {kit::r8(b), static_cast<int8_t>(kit::r8(b + 1))};
    }
    // The spells of a list as {id, rank}, in list order.
    static std::vector<std::pair<uint16_t, uint8_t>> spells_of(uint32_t list) {
        std::vector<std::pair<uint16_t, uint8_t>> out;
        for (uint32_t j = 0; j < kit::r8(list + 4); j++)
            if (const uint32_t r = kit::r32(kit::r32(list) + 4 * j); r != 0) out.push_back({kit::r16(r), kit::r8(r + 0x14)});
        return out;
    }
    // A bonus record on the game heap.
    static uint32_t new_bonus(uint8_t kind, int8_t value) {
        const uint32_t b = heap_block(4);
        kit::w8(b, kind);
        kit::w8(b + 1, static_cast<uint8_t>(value));
        return b;
    }
    static uint32_t blocks_in_use() { return kit::r32(game::mem::used_count); }

    // ---- Streams ----
    // A stream cursor over a zeroed buffer of `bytes`.
    static uint32_t new_stream(uint32_t bytes = 512) {
        const uint32_t cursor = kit::alloc(8), buffer = kit::alloc(bytes, 8);
        kit::w32(cursor, buffer);
        kit::w32(cursor + 4, 0);
        return cursor;
    }
    static uint32_t position(uint32_t cursor) { return kit::r32(cursor + 4); }
    static void rewind(uint32_t cursor) { kit::w32(cursor + 4, 0); }
    static uint32_t bits(uint32_t cursor, uint32_t at, uint32_t n) { return bits_at(kit::r32(cursor), at, n); }

    uint32_t portrait_ = 0;  // what the portrait loader answers
    bool real_timed_effects_ = false;  // the character code's own AddPotionEffect, not the recorded double
    uint32_t character_rows_ = 0, others_ = 0;
    std::map<uint32_t, std::vector<uint8_t>> headers_;
};

// A game in play on the real party: four members (the leader of school 1), five companions,
// items with bonuses and counts, spells of schools 1 to 4, status and timed effects, every
// range of the inventory, with the save fixture's flags, map pieces, chart and weather; the
// clock and the flag table on the heap as the game data has them.
struct Shape {
    const char* what;
    bool members_1_3 = true, companions = true, limits = false;
};

class GameInPlayTest : public PartySaveTest {
protected:
    void SetUp() override {
        real_timed_effects_ = true;
        PartySaveTest::SetUp();
        // What the game data holds on the heap: the clock and the flag table.
        const uint32_t clock = heap_block(56);
        kit::write_bytes(clock, kit::read_bytes(clock_, 56).data(), 56);
        kit::w32(sv::clock_record, clock);
        kit::call(game::LoadFlagTable);
        poke_flags();
        kit::w16(game::mem::map_id_2, 0xFFFF);  // as a load leaves it
    }
    // The stored flags the save fixture sets, the weather's as the snapshot's kind 2 sets them.
    static void poke_flags() {
        for (uint32_t id : {2u, 7u, 8u, 100u, 2500u, 3999u}) poke(id, 1);
        poke(game::flags::weather_flags_last, 1);
    }

    // A member made from the database and dressed as a game in play has it.
    uint32_t dress(uint32_t c, uint32_t n, bool limits) {
        kit::w32(experience(c) + 4, limits ? 0xFFFFFF : 1000 * n + 7);
        kit::w32(experience(c) + 8, limits ? 0xFFFFFF : 90 + n);
        for (uint32_t i = 0; i < 7; i++) {
            kit::w8(stats(c) + i, static_cast<uint8_t>(limits ? (i == 5 ? 255 : 31) : 10 + i + n));
            kit::w8(stats(c) + 7 + i, static_cast<uint8_t>(limits ? (i == 5 ? 255 : 31) : 3 + i));
        }
        for (uint32_t k = 0; k < 12; k++) kit::w8(skills(c) + k, static_cast<uint8_t>(limits ? 15 : (k + n) % 11));
        // Bonus kinds that touch only the current statistics, which a save does not hold.
        const uint32_t bonus = new_bonus(limits ? 6 : 2, static_cast<int8_t>(limits ? 77 : n - 3));
        kit::call(game::CharacterAddArmour, c, kArmourCharged, bonus);
        kit::w8(kit::r32(hand(c, 0) + 0x10) + 4, static_cast<uint8_t>(limits ? 31 : 2 + n));
        kit::call(game::CharacterAddShield, c, kShield, 0u);
        kit::call(game::CharacterAddWeapon, c, kWeaponCharged, new_bonus(1, limits ? -50 : 6));
        kit::w8(kit::r32(body(c) + 0x10) + 4, static_cast<uint8_t>(limits ? 31 : 1));
        for (uint32_t k = 0; k < (limits ? 12u : 3u); k++) {
            const uint8_t kinds[6] = {0, 1, 2, 4, 5, 6};
            kit::call(game::CharacterAddWornItem, c, k % 2 ? kCharged : kPlain, new_bonus(kinds[k % 6], static_cast<int8_t>(k)));
            if (k % 2) kit::w8(kit::r32(pack_item(c, k) + 0x10) + 4, static_cast<uint8_t>(limits ? 31 : k + n));
        }
        kit::call(game::AppendSpell, spell_list(c), spell_of(4, n % 10), 1u + n);
        kit::call(game::AppendSpell, spell_list(c), spell_of(1 + n % 3, 0), limits ? 15u : 2u);
        kit::call(game::AppendSpell, spell_list(c), spell_of(1 + (n + 1) % 3, 1), 9u);
        return c;
    }
    void give_effects(uint32_t c, uint32_t n, bool limits) {
        const uint32_t e = heap_block(24);
        kit::call(game::InitStatusEffect, e, 3 + n, 2u, limits ? 4094u * 7200 : 7200u * (10 + n), 0xFFu, 1u);
        kit::w32(kit::r32(c + 0x34) + 4 * (n + 2), e);
        kit::call(kTimedEffect, c, 5 + n, 15u, limits ? 0xFFFFFFFFu : 7200u * n);
    }

    void plant_fixture_game(const Shape& s) {
        // Members: the leader of school 1 with a name of 20 characters at the limits.
        CharacterRow leader;
        leader.school = 1;
        leader.name = s.limits ? "Aldwenaldwenaldwenal" : "Aldwen";
        set_row(4, leader);
        for (uint32_t i : {5u, 6u, 154u}) {
            CharacterRow r;
            r.school = static_cast<uint8_t>(i == 5 ? 2 : i == 6 ? 3 : 5);
            set_row(i, r);
        }
        const uint32_t indexes[4] = {4, 5, 6, 154};
        for (uint32_t n = 0; n < 4; n++) {
            if (n != 0 && n != 3 && !s.members_1_3) continue;
            const uint32_t c = dress(add_member(n, character_id(indexes[n])), n, s.limits);
            give_effects(c, n, s.limits);
        }
        // Companions kept away from the party (slot 5 comes from member 3 when synced).
        if (s.companions)
            for (uint32_t index : {152u, 156u, 160u, 161u}) {
                const uint32_t slot = kit::call(game::GetCompanionSlot, character_id(index)).u32();
                const uint32_t c = kit::call(game::NewCharacterCopy, character_id(index)).u32();
                dress(c, slot, s.limits);
                kit::w32(kit::r32(kCopies) + 4 * slot, c);
            }
        // The inventory, every range.
        const uint32_t inv = kit::r32(party() + sv::p_inventory);
        auto add = [inv](uint32_t id, uint32_t q) {
            const uint32_t entry = kit::r32(inv) + 8 * 6;
            kit::call(kit::r32(entry + 4), inv, id, q);
        };
        add(kCharged, s.limits ? 255 : 4);
        add(kOwnBonus, 2);
        add(kPlain, 1);
        add(kCountedIds + 1, s.limits ? 255 : 30);
        add(kCountedIds + 79, 1);
        add(kFlaggedIds + 0, 1);
        add(kFlaggedIds + 30, 1);
        add(kSingleIds + 0, 1);
        add(kSingleIds + 12, 1);
        kit::w8(kit::r32(inv + 4 + 0x10) + 4, s.limits ? 31 : 6);
        kit::w8(kit::r32(inv + 4 + 24 + 0x0C) + 1, static_cast<uint8_t>(s.limits ? -50 : 9));
        kit::w32(party() + sv::p_word, 0xFFFFFFFF);
        kit::w32(party() + sv::p_ticks_20, 7200 * 3);
        kit::w32(party() + sv::p_ticks_1c, 0xFFFFFFFF);
        kit::w32(party() + sv::p_ticks_18, 7200 * 100);
    }
};

}  // namespace savetest
