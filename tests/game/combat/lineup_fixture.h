#pragma once
// Fixture for setting a fight up: the fight's ground fixture with a zeroed combat record (as
// InitCombatRecord leaves it) whose text table names the start and exit points, an entity
// table whose ids 0x200 | i are record i (i < 200), spells 0x301..0x309, a 30 x 30 arena of flat ground, the
// party record with its inventory, the clock, and start points for every side, group and
// letter. The game's sprintf formats the names (its tables planted); placeholders stand for
// the cartridge's texts: start point "%s%d%c" with side words "A" (side 0) and "B" (side 1),
// so "B3a" is side 1, group 3, letter a; exits "exit%d".
// Doubles of the code the set-up calls that is not built here:
//   character code  written from what it does, on fixture records: NewCharacter (a character
//                   of the creature the fixture describes for the id, `unknown_` for the
//                   others: base statistics 0, 1, 2 and 4, stamina, a five-entry spell list,
//                   a name and experience and skill records when asked for), GetStat, AddStatDelta, FindIdInList,
//                   GetEffectiveRank (the record's rank), CheckItemRow, NewItemFromDatabase
//                   (the id in a cleared item), HasId (the party inventory's held ids),
//                   UpdateStatusEffects (what it sees of its combatant kept in
//                   `status_seen_`), the party's kind-2 skill check (`ranger_`)
//   world           FindRefPointByName over the fixture map's named points (a point asked
//                   for with must-exist that the map lacks fails the test, as the game's trap
//                   would end it), the round check (`aura_`)
//   later combat    EndStance (clears the stance flag), BringInReinforcements (the turn
//                   list word it sees kept in `reinforce_saw_list_`; unless
//                   `reinforce_double_` is cleared), and
//                   CombatantSpeedClass from its rules (base statistic 2 and the
//                   alternate-round flag)
// The item doubles stand for the item release the AI record's natural weapon goes through.
// A fixture that sets `real_characters_` before SetUp gets none of the character code's
// stand-ins (the character code's own functions run; HasId and UpdateStatusEffects stay
// doubles).
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "field_fixture.h"
#include "host_turns.h"
#include "game/combat/item_doubles.h"

namespace combattest {

inline constexpr uint32_t kMapWord = 0x800D8288, kClockWord = 0x800E303C;
inline constexpr uint32_t kClearingKinds = 0x800D2688, kEncounterKeys = 0x800D26A0;
inline constexpr uint32_t kEntityVisuals = 0x800E0D30;
inline constexpr uint32_t kNewCharacter = 0x8006E434, kNewItem = 0x8007B670, kCheckItemRow = 0x8007B730;
inline constexpr uint32_t kFindIdInList = 0x8007AEE0, kEffectiveRank = 0x80070E68, kHasId = 0x80072DB0;
inline constexpr uint32_t kGetStat = 0x8007B4FC, kAddStatDelta = 0x8007B3BC, kStatusEffects = 0x80071444;
inline constexpr uint32_t kRangerCheck = 0x80076C60, kFindByName = 0x8000B7C8, kRoundCheck = 0x80023AD0;
inline constexpr uint32_t kEndStance = 0x80066100, kReinforce = 0x8005D914, kSpeedClass = 0x8005F4D0;
inline constexpr uint32_t kEmptyRoutine = 0x8000A234;
inline constexpr uint32_t kPartyHalf = 0x800D2670, kGuestAbove = 0x800D2678, kGuestBelow = 0x800D2680;
inline constexpr uint32_t kEnemyHalf = 0x800D2698, kFreeHalf = 0x800D26B0;
inline constexpr uint32_t kArenaSide = 30, kEntities = 200;
inline constexpr uint32_t kTurns = 0x30, kSlots = 0x52D0;

inline uint16_t entity(uint32_t index) { return static_cast<uint16_t>(0x200 | index); }
// The guest's number is entry 164 of the entity list, and the spacing spell's entry 8 of the
// spell list: with the fixture's lists, entity 164 and spell 0x309.
inline constexpr uint16_t kGuestId = 0x200 | 164, kSpacingSpellId = 0x309;

// What NewCharacter makes of an id.
struct Creature {
    uint8_t base0 = 10, base2 = 10, stamina = 10;
    uint8_t base1 = 0, base4 = 0;  // statistics 1 and 4 (0 unless a test needs them)
    std::string name;              // the name text (none when empty)
    bool records = false;          // zeroed experience and skill records too
    std::vector<std::pair<uint16_t, uint8_t>> spells;  // id (0: an empty entry), rank
    // A hand weapon: its skill index, hit bonus and damage dice (no weapon when dice is 0).
    uint8_t weapon_skill = 0, weapon_hit = 0, weapon_dice = 0;
    // Read by the game's own character code only: Endurance (statistic 3) and the rank of the
    // weapon's skill.
    uint8_t endurance = 0, weapon_rank = 0;
};

// Where the fixture's start point of side, group and letter lies: x = 2.7 + 6 letter, z =
// 3.4 (side 0) or 16.4 (side 1) + 2 group.
inline float start_x(uint32_t letter) { return 2.7f + 6.0f * static_cast<float>(letter); }
inline float start_z(uint32_t side, uint32_t group) {
    return (side == 0 ? 3.4f : 16.4f) + 2.0f * static_cast<float>(group);
}
inline std::string start_name(uint32_t side, uint32_t group, uint32_t letter) {
    return std::string(side == 0 ? "A" : "B") + std::to_string(group) + static_cast<char>('a' + letter);
}
// Its cell as the start cell takes it (truncated).
inline std::pair<uint32_t, uint32_t> start_cell(uint32_t side, uint32_t group, uint32_t letter) {
    return {static_cast<uint32_t>(start_x(letter)), static_cast<uint32_t>(start_z(side, group))};
}

class LineUpTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        install_callees(false);
        itemdoubles::install(rec());
        install_lineup_doubles();
        kit::plant_printf_tables();

        std::vector<uint8_t> numbers(kEntities);
        for (uint32_t i = 0; i < kEntities; i++) numbers[i] = static_cast<uint8_t>(i);
        rows_ = plant(kEntity, numbers);
        spells_ = plant_spells({0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308, kSpacingSpellId});
        for (const TableShape& empty : {kArmour, kWeapon, kLoot, kFigure}) plant(empty, {});

        texts_ = kit::alloc(4 * 64);
        const std::pair<uint32_t, const char*> texts[] = {{54, "exit%d"}, {55, "%s%d%c"}, {61, "B"}, {62, "A"}};
        for (auto [index, text] : texts) kit::w32(texts_ + 4 * index, kit::alloc_string(text));
        fresh_record();

        kit::wf32(terrain_ + 0x14, 1.0f);
        kit::w16(terrain_ + 0x24, kArenaSide);
        kit::wf32(terrain_ + 0x18, 1.0f);
        kit::w16(terrain_ + 0x26, kArenaSide);
        field_.width = field_.height = kArenaSide;
        ground_from_field();

        clock_ = kit::alloc(56);
        kit::w32(kClockWord, clock_);
        kit::w32(kMapWord, map_ = kit::alloc(0x50));
        party_ = kit::alloc(40);
        inventory_ = kit::alloc(16);
        kit::w32(party_ + 0x10, inventory_);
        kit::w32(kPartyWord, party_);
        for (uint32_t half : {kPartyHalf, kGuestAbove, kGuestBelow, kEnemyHalf, kFreeHalf}) kit::wf64(half, 0.5);
        kit::w8(kClearingKinds, 0xFF);
        kit::w16(kEncounterKeys, 0xFFFF);
        for (uint32_t side = 0; side < 2; side++)
            for (uint32_t group = 0; group < 5; group++)
                for (uint32_t letter = 0; letter < 4; letter++)
                    point(start_name(side, group, letter), start_x(letter), start_z(side, group));
    }

    // The record as InitCombatRecord leaves it, with the fixture's texts and encounter.
    void fresh_record() {
        for (uint32_t i = 0; i < kRecordSize; i++) kit::w8(record_ + i, 0);
        kit::w32(record_ + 0x4FC0, texts_);
        kit::w32(record_ + 0x28, encounter_);
    }

    // A reference point of the map at (x, z).
    uint32_t point(const std::string& name, float x, float z) {
        const uint32_t p = kit::alloc(108);
        kit::wf32(p, x);
        kit::wf32(p + 8, z);
        points_[name] = p;
        return p;
    }

    // The encounter's list (the rest zero), kind and formation.
    void encounter(const std::vector<uint16_t>& ids, uint8_t kind = 0, uint8_t formation = 1) {
        for (uint32_t i = 0; i < 12; i++) kit::w16(encounter_ + 2 * i, i < ids.size() ? ids[i] : 0);
        kit::w8(encounter_ + 0x26, kind);
        kit::w8(encounter_ + 0x28, formation);
    }
    std::vector<uint16_t> encounter_list() const {
        std::vector<uint16_t> ids;
        for (uint32_t i = 0; i < 12; i++) ids.push_back(kit::r16(encounter_ + 2 * i));
        return ids;
    }

    // A spell entry of the character code: id and rank.
    static uint32_t spell(uint16_t id, uint8_t rank) {
        const uint32_t s = kit::alloc(36);
        kit::w16(s, id);
        kit::w8(s + 0x14, rank);
        return s;
    }
    // A statistics record with base (and raw, current) statistics 0, 2 and 5.
    static uint32_t stats(const Creature& c) {
        const uint32_t s = kit::alloc(28);
        for (auto [i, v] : {std::pair<uint32_t, uint8_t>{0, c.base0}, {1, c.base1}, {2, c.base2}, {4, c.base4},
                            {5, c.stamina}}) {
            kit::w8(s + i, v);
            kit::w8(s + 0x0E + i, v);
            kit::w8(s + 0x15 + i, v);
        }
        return s;
    }
    // A character of this id as the fixture's character code makes one.
    static void fill_character(uint32_t ch, uint16_t id, const Creature& c) {
        for (uint32_t i = 0; i < 72; i++) kit::w8(ch + i, 0);
        kit::w16(ch, id);
        kit::w32(ch + 0x18, stats(c));
        if (!c.name.empty()) kit::w32(ch + 0x04, kit::alloc_string(c.name));
        if (c.records) {
            kit::w32(ch + 0x14, kit::alloc(16));
            kit::w32(ch + 0x1C, kit::alloc(48));
        }
        const uint32_t entries = kit::alloc(20);
        for (uint32_t k = 0; k < c.spells.size() && k < 5; k++)
            if (c.spells[k].first != 0) kit::w32(entries + 4 * k, spell(c.spells[k].first, c.spells[k].second));
        // The record points to its 8-byte spell list: the entry array and the count.
        const uint32_t list = kit::alloc(8);
        kit::w32(list, entries);
        kit::w8(list + 4, 5);
        kit::w32(ch + 0x2C, list);
        if (c.weapon_dice != 0) hand_weapon(ch, c.weapon_skill, c.weapon_hit, c.weapon_dice);
    }
    static uint32_t member(uint16_t id, const Creature& c = {}) {
        const uint32_t ch = kit::alloc(72);
        fill_character(ch, id, c);
        return ch;
    }
    // The party's four member words and its member count.
    void party(const std::vector<uint32_t>& members) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < 4; i++) {
            kit::w32(party_ + 4 * i, i < members.size() ? members[i] : 0);
            if (i < members.size() && members[i] != 0) count++;
        }
        kit::w8(party_ + 0x24, static_cast<uint8_t>(count));
    }

    // The entity visual record of `index`: radius and scale (other entities have neither).
    void visual(uint32_t index, float radius, float scale) {
        const uint32_t at = kEntityVisuals + 28 * visuals_++;
        kit::w16(at, static_cast<uint16_t>(index + 1));
        kit::wf32(at + 0x14, radius);
        kit::wf32(at + 0x18, scale);
        kit::w16(at + 28, 0);
    }

    uint32_t combatant(uint32_t slot) const { return kit::r32(record_ + kSlots + 4 * slot); }
    // A combatant's cell (its position is whole cells).
    std::pair<uint32_t, uint32_t> cell_of(uint32_t c) const {
        return {static_cast<uint32_t>(kit::rf32(c)), static_cast<uint32_t>(kit::rf32(c + 4))};
    }
    std::vector<uint8_t> turn_list() const {
        const uint32_t list = kit::r32(record_ + kTurns + 8);
        return list == 0 ? std::vector<uint8_t>{} : kit::read_bytes(list, kit::r8(record_ + kTurns));
    }
    std::vector<std::string> names_of(const std::set<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const std::string& n : rec().names())
            if (wanted.count(n) != 0) out.push_back(n);
        return out;
    }
    const kit::Recorder& rec() const { return *rec_; }
    using FieldTest::rec;

    // The speed class's base statistic 2: classes 0..3 (2 and 3 whatever the round).
    static uint8_t base2_of_class(uint32_t k) {
        constexpr uint8_t values[4] = {0, 10, 27, 40};
        return values[k];
    }

    struct Lookup {
        std::string name;
        uint32_t must_exist;
        bool operator==(const Lookup&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Lookup& l) {
            return o << l.name << (l.must_exist != 0 ? " (must exist)" : "");
        }
    };

    // What UpdateStatusEffects saw of its combatant, and the turn list word the reinforcements saw.
    struct StatusSeen {
        uint32_t combatant, changes, flags;
    };
    std::vector<StatusSeen> status_seen_;
    uint32_t reinforce_saw_list_ = 0;
    // Whether the reinforcements are the double above (a fixture running the real ones clears
    // this before SetUp).
    bool reinforce_double_ = true;

    uint32_t rows_ = 0, spells_ = 0, texts_ = 0, clock_ = 0, map_ = 0, party_ = 0, inventory_ = 0;
    uint32_t visuals_ = 0;
    uint32_t ranger_ = 0, aura_ = 0;
    std::map<uint16_t, Creature> creatures_;
    Creature unknown_;  // what NewCharacter makes of an id `creatures_` does not name
    std::set<uint16_t> held_;
    std::map<std::string, uint32_t> points_;
    std::vector<Lookup> lookups_;

private:
    void install_lineup_doubles() {
        if (!real_characters_) install_character_stand_ins();
        rec().at(kHasId, "HasId", 2, [this](uint8_t*, recomp_context* ctx) {
            return kit::arg_u32(ctx, 0) == inventory_ && held_.count(static_cast<uint16_t>(kit::arg_u32(ctx, 1))) != 0
                       ? 1u
                       : 0u;
        });
        rec().at(kStatusEffects, "UpdateStatusEffects", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 1);
            status_seen_.push_back({c, kit::r8(c + 0x22), kit::r16(c + 0x2C)});
            return 0u;
        });
        rec().at(kRangerCheck, "RangerCheckPaid", 1, [this](uint8_t*, recomp_context*) { return ranger_; });
        rec().at(kFindByName, "FindRefPointByName", 3, [this](uint8_t*, recomp_context* ctx) {
            const std::string name = kit::read_string(kit::arg_u32(ctx, 1), 256);
            const uint32_t must_exist = kit::arg_u32(ctx, 2);
            lookups_.push_back({name, must_exist});
            EXPECT_EQ(kit::arg_u32(ctx, 0), map_);
            const auto found = points_.find(name);
            if (found != points_.end()) return found->second;
            if (must_exist == 0) return 0u;
            ADD_FAILURE() << "the map has no point " << name << ": the game would stop here";
            return kit::alloc(108);
        });
        rec().at(kRoundCheck, "ApplyMarkedAura", 0, [this](uint8_t*, recomp_context*) { return aura_; });
        rec().at(kEndStance, "EndStance", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 0);
            kit::w16(c + 0x2C, static_cast<uint16_t>(kit::r16(c + 0x2C) & ~0x0004u));
            return 0u;
        });
        if (reinforce_double_)
            rec().at(kReinforce, "BringInReinforcements", 1, [this](uint8_t*, recomp_context*) {
                reinforce_saw_list_ = kit::r32(record_ + kTurns + 8);
                return 0u;
            });
        rec().at(kSpeedClass, "CombatantSpeedClass", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t stats = kit::r32(kit::r32(kit::arg_u32(ctx, 0) + 0x40) + 0x18);
            const uint32_t base = kit::r8(stats + 0x0E + 2);
            return host_speed_class(base < kStatCap ? base : kStatCap, kit::r32(kit::r32(kRecordWord) + 0x34) != 0);
        });
    }
    // The character code's stand-ins on the fixture's records.
    void install_character_stand_ins() {
        rec().at(kNewCharacter, "NewCharacter", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint16_t id = static_cast<uint16_t>(kit::arg_u32(ctx, 1));
            const auto found = creatures_.find(id);
            fill_character(kit::arg_u32(ctx, 0), id, found != creatures_.end() ? found->second : unknown_);
            return 0u;
        });
        rec().at(kGetStat, "GetStat", 2, [](uint8_t*, recomp_context* ctx) {
            const int32_t v = kit::rs8(kit::arg_u32(ctx, 0) + 0x15 + (kit::arg_u32(ctx, 1) & 0xFF));
            return static_cast<uint32_t>(v < 0 ? 0 : v > static_cast<int32_t>(kStatCap) ? kStatCap : v);
        });
        rec().at(kAddStatDelta, "AddStatDelta", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t stats = kit::arg_u32(ctx, 0), i = kit::arg_u32(ctx, 1) & 0xFF, delta = kit::arg_u32(ctx, 2);
            kit::w8(stats + 0x07 + i, static_cast<uint8_t>(kit::r8(stats + 0x07 + i) + delta));
            kit::w8(stats + 0x15 + i, static_cast<uint8_t>(kit::r8(stats + 0x15 + i) + delta));
            return 0u;
        });
        rec().at(kFindIdInList, "FindIdInList", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t list = kit::arg_u32(ctx, 0), id = kit::arg_u32(ctx, 1) & 0xFFFF;
            const uint32_t entries = kit::r32(list);
            for (uint32_t i = 0; entries != 0 && i < kit::r8(list + 4); i++) {
                const uint32_t e = kit::r32(entries + 4 * i);
                if (e != 0 && kit::r16(e) == id) {
                    kit::w8(kit::arg_u32(ctx, 2), static_cast<uint8_t>(i));
                    return 1u;
                }
            }
            return 0u;
        });
        rec().at(kEffectiveRank, "GetEffectiveRank", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t r = kit::arg_u32(ctx, 1);
            return r != 0 ? static_cast<uint32_t>(kit::r8(r + 0x14)) : 0u;
        });
        rec().at(kCheckItemRow, "CheckItemRow", 1, [](uint8_t* rdram, recomp_context* ctx) {
            const uint32_t item = kit::arg_u32(ctx, 0);
            const uint32_t kind = kit::r8(item + 0x24);
            return kit::r8(item + 0x27) == 0 || kind == 1 || kind == 6 ||
                           game::abi::call(game::LookupDatabaseIndex, rdram, ctx, kit::r16(item)) == 100
                       ? 1u
                       : 0u;
        });
        rec().at(kNewItem, "NewItemFromDatabase", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t item = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < 44; i++) kit::w8(item + i, 0);
            kit::w16(item, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
            return 0u;
        });
    }
};

}  // namespace combattest
