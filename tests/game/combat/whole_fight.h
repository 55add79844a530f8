#pragma once
// A whole fight played as the world's combat code plays it: SetupCombat, an actor for every
// slot, the first reach maps, then turn after turn the acting fighter's action and
// EndCombatantTurn (which starts the next turn through AdvanceTurn, new rounds, reserves,
// the end of the fight), the rewards of a victory and TeardownCombat. The arena is 12 x 12
// cells of flat ground with a collision floor at height 0 that the real ray casts meet. A
// party member strikes the focus of reach map A when it has one (ResolveCombatAction); a
// game-steered fighter runs RunAiTurn step after step until it has faced its target (or its
// step ended without one) and then strikes the target of its AI record +0x05; the world then
// takes the damage off the target's hit points. Every combat function is the real one; the
// character code is either the line-up fixture's stand-ins with hit points (`hit_points_`,
// GetHP and TakeDamage: a character with none left is fallen) and skill levels read from the
// skill record, or, with `real_characters_` set before SetUp, the game's own: NewCharacter
// (every kind set up with the first usable weapon of its row) builds each fighter from the
// character row `write_row` plants (statistics, skill ranks, a hand weapon of its own row in
// the weapon table, the statistics' caps 99) and every statistic, hit point, skill, weapon and
// deletion goes through the built functions. GetSuccessLevel answers 0, and the world's
// actors are records the fixture spawns in place and that arrive at once where they are sent.
#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ai_turn_fixture.h"
#include "characters/characters.h"
#include "action_fixture.h"
#include "game/objects/collision_fixture.h"
#include "fight_fixture.h"
#include "heap_walk.h"
#include "memory/memory.h"

namespace combattest {

namespace whole {
inline constexpr uint32_t kMovementTable = 0x800E0C20, kReachSlack = 0x800D2810, kDirections = 0x800D27A8;
inline constexpr uint32_t kActorSetFacing = 0x80015910, kStoreWord = 0x80021270, kUpdateFocus = 0x80023F34;
inline constexpr uint32_t kGenerator = 0x800D8088;
inline constexpr uint32_t kNewGameObject = 0x80072E60, kAddItem = 0x80720000, kDestroyBag = 0x80720010;
inline constexpr uint32_t kArenaSide = 12;
// The character set-up routine that gives a character the first weapon of its row it may use.
inline constexpr uint32_t kSetupWeapons = 0x8006E38C;
// The arena's start points: x = 1.5 + 3 letter; z = 1.5 + group (side 0) or 10.5 - group (side 1).
inline float start_x(uint32_t letter) { return 1.5f + 3.0f * static_cast<float>(letter); }
inline float start_z(uint32_t side, uint32_t group) {
    return side == 0 ? 1.5f + static_cast<float>(group) : 10.5f - static_cast<float>(group);
}
}  // namespace whole

// One turn of the log: who acted, the cell it reached, whom it struck (0xFF: nobody), the
// attack's d100, its hit chance, the damage and the target's hit points after it.
struct TurnLog {
    uint32_t slot, x, y, target, roll;
    int32_t chance, damage, hp;
    bool operator==(const TurnLog&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const TurnLog& l) {
        return o << "{" << l.slot << ", " << l.x << "," << l.y << ", " << l.target << ", " << l.roll << ", " << l.chance
                 << ", " << l.damage << ", " << l.hp << "}";
    }
};

class WholeFightTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        using namespace whole;
        for (uint32_t k = 0; k < 14; k++) kit::w8(kMovementTable + k, static_cast<uint8_t>(2 * k + 2));
        kit::wf32(kReachSlack, 0.5f);
        const int8_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        for (uint32_t d = 0; d < 8; d++) {
            kit::w8(kDirections + 2 * d, static_cast<uint8_t>(dx[d]));
            kit::w8(kDirections + 2 * d + 1, static_cast<uint8_t>(dy[d]));
        }
        unknown_ = able();
        // The 12 x 12 arena, its start points, and a collision floor at height 0 under it.
        constexpr uint32_t side = whole::kArenaSide;
        constexpr float edge = static_cast<float>(side);
        kit::w16(terrain_ + 0x24, side);
        kit::w16(terrain_ + 0x26, side);
        field_.width = field_.height = side;
        for (uint32_t s = 0; s < 2; s++)
            for (uint32_t group = 0; group < 5; group++)
                for (uint32_t letter = 0; letter < 4; letter++)
                    point(start_name(s, group, letter), whole::start_x(letter), whole::start_z(s, group));
        objtest::HostGrid floor(side, side);
        for (const objtest::HostTriangle& t :
             objtest::quad({0, 0, 0}, {edge, 0, 0}, {edge, 0, edge}, {0, 0, edge}, {0, 1, 0}))
            floor.list_everywhere(floor.add(t));
        const uint32_t built = floor.build();
        for (uint32_t i = 0; i < 0x50; i += 4) kit::w32(terrain_ + 8 + i, kit::r32(built + i));
        // The attacks' texts show their arguments; the other texts the fight does not look at
        // are their plain words.
        for (const auto& [i, text] : attack::texts()) kit::w32(texts_ + 4 * i, kit::alloc_string(text));
        kit::w32(texts_ + 4 * 20, kit::alloc_string("t20 %s"));
        for (uint32_t i = 0; i < 64; i++)
            if (kit::r32(texts_ + 4 * i) == 0) kit::w32(texts_ + 4 * i, kit::alloc_string(text_word(i)));
        plant_attack_constants();
        plant_ai_constants();
        plant_ai_turn_constants();
        // The cartridge's behaviour table sends the plain hand-weapon fighters (code 0) to the
        // best attack cell next to the best-scored enemy.
        kit::w32(turnai::kBehaviours + 4, turnai::kRoutines[1]);
        if (real_characters_) {
            // Every kind of character is set up with the first weapon of its row it may use;
            // the weapon table has a row for every fighter's hand weapon.
            for (uint32_t k = 0; k < 4; k++)
                kit::w32(game::mem::setup_routines + 4 * k, whole::kSetupWeapons);
            std::vector<uint8_t> numbers;
            for (uint32_t n = 1; n <= kWeaponRows; n++) numbers.push_back(static_cast<uint8_t>(n));
            weapon_rows_ = plant(kWeapon, numbers);
            // The statistics' caps (game data): 99, as the stand-ins cap them.
            for (uint32_t i = 0; i < 7; i++) {
                kit::w32(game::mem::trained_caps + 4 * i, kStatCap);
                kit::w32(game::mem::current_caps + 4 * i, kStatCap);
            }
        }
        install_character_doubles();
        rec().at(kActorSetFacing, "ActorSetFacing", 3);
        rec().at(kStoreWord, "StoreWord", 1);
        rec().at(kUpdateFocus, "UpdateFocusEntry", 1);
        rec().at(fight::kSpawnActor, "SpawnActor", 5, [](uint8_t*, recomp_context* ctx) {
            const uint32_t a = kit::alloc(0x760);
            kit::w32(a + 0x64, recomp::fpr_word(ctx, 12));
            kit::w32(a + 0x68, recomp::fpr_word(ctx, 14));
            kit::w32(a + 0x70, kit::arg_u32(ctx, 3));
            return a;
        });
        kit::w8(0x800D94CC, 0xFF);
        // The loot bag: the real operator new's block, a virtual table whose AddItem keeps the
        // items and whose deleting destructor gives the block back through operator delete.
        rec().at(whole::kNewGameObject, "NewGameObject", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t vt = kit::alloc(64);
            kit::w32(vt + 0x0C, whole::kDestroyBag);
            kit::w32(vt + 0x34, whole::kAddItem);
            kit::w32(kit::arg_u32(ctx, 0), vt);
            return kit::arg_u32(ctx, 0);
        });
        rec().at(whole::kAddItem, "AddItem", 3, [this](uint8_t*, recomp_context* ctx) {
            loot_.emplace_back(kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2));
            return 0u;
        });
        rec().at(whole::kDestroyBag, "DestroyBag", 2, [](uint8_t*, recomp_context* ctx) {
            kit::call(game::operator_delete, kit::arg_u32(ctx, 0));
            return 0u;
        });
    }

    // A fresh world for the next fight: the heap, the record, the actor table, the fight
    // state, the fallen and the calls seen.
    void reset_fight() {
        kit::call(game::HeapInit, kHeap, kHeapSize);
        fresh_record();
        for (uint32_t i = 0; i < 14; i++) kit::w32(kActorTable + 4 * i, 0);
        for (uint32_t a : {fight::kCombatState, fight::kTurnPhase, fight::kFieldShown}) kit::w8(a, 0);
        kit::w16(fight::kVictoryMark, 0);
        kit::w8(0x800D94CC, 0xFF);
        fallen_.clear();
        hit_points_.hp.clear();
        next_weapon_ = 1;
        loot_.clear();
        shown_.clear();
        flags_.clear();
        rec().clear();
    }

    // The line-up: a party of `members` against these encounter entries.
    void line_up(uint32_t members, const std::vector<uint16_t>& ids) {
        std::vector<uint32_t> party_members;
        for (uint32_t m = 0; m < members; m++) {
            // The party hits harder: chance 10 + 70 - 20 = 60, three d6 (with the game's own
            // character code: 5 + 10 + 6 + 59 - 20 = 60).
            Creature c = able("member" + std::to_string(m));
            c.weapon_hit = real_characters_ ? 59 : 70;
            c.weapon_dice = 3;
            uint32_t ch = 0;
            if (real_characters_) {
                write_row(entity(10 + m), c);
                ch = kit::alloc(72);
                kit::call(game::NewCharacter, ch, entity(10 + m), 1u);
            } else {
                ch = member(entity(10 + m), c);
            }
            party_members.push_back(ch);
        }
        party(party_members);
        encounter(ids);
        if (real_characters_)
            for (uint16_t id : ids)
                if (id != 0) {
                    const auto found = creatures_.find(id);
                    write_row(id, found != creatures_.end() ? found->second : unknown_);
                }
        // Every fighter's figure is half a cell in radius: two figures touch a cell apart.
        visuals_ = 0;
        for (uint32_t m = 0; m < members; m++) visual(10 + m, 0.5f, 1.0f);
        for (uint16_t id : ids)
            if (id != 0) visual(id & 0xFFu, 0.5f, 1.0f);
    }

    // A creature able to fight: statistics 0, 1, 2 and 4 above 0.
    Creature able(const std::string& name = "beast") const {
        Creature c;
        c.base1 = c.base4 = 10;
        c.name = name;
        c.records = true;
        // Hit chance 10 + 50 - 2 x 10 = 40 against a fighter like it; damage one d6. The game's
        // own character code adds Endurance and 6 per level of the weapon's skill: 5 + 10 + 6 +
        // 39 - 20 = 40, with 10 hit points (Endurance 5 and Stamina 5, level 0).
        c.weapon_hit = real_characters_ ? 39 : 50;
        c.weapon_dice = 1;
        if (real_characters_) {
            c.endurance = 5;
            c.stamina = 5;
            c.weapon_rank = 1;
        }
        return c;
    }

    // The character row of `id` as the game's NewCharacter reads it: name, statistics 0..5 and
    // level 0, the weapon's skill rank (every other skill untrained), a hand weapon of its own
    // row in the weapon table, the creature's spells at their positions, no armour or shield.
    void write_row(uint16_t id, const Creature& c) {
        const uint32_t row = rows_ + 128 * (id & 0xFFu);
        kit::write_string(row + 0x02, c.name.empty() ? "nobody" : c.name);
        const uint8_t stats[6] = {c.base0, c.base1, c.base2, c.endurance, c.base4, c.stamina};
        for (uint32_t i = 0; i < 6; i++) kit::w8(row + 0x39 + i, stats[i]);
        kit::w8(row + 0x1C, 0);
        for (uint32_t i = 0; i < 12; i++) kit::w8(row + 0x22 + i, 0);
        for (uint32_t i = 0; i < 11; i++) kit::w8(row + 0x2E + i, 0);
        kit::w8(row + 0x2E + c.weapon_skill, c.weapon_rank);
        for (uint32_t at : {0x40u, 0x42u, 0x44u, 0x5Eu, 0x60u}) kit::w16(row + at, 0xFFFF);
        for (uint32_t i = 0; i < 5; i++) {
            const bool known = i < c.spells.size() && c.spells[i].first != 0;
            kit::w16(row + 0x46 + 2 * i, known ? c.spells[i].first : 0xFFFF);
            kit::w8(row + 0x50 + i, known ? c.spells[i].second : 0);
        }
        if (c.weapon_dice == 0) return;
        if (next_weapon_ > kWeaponRows) {
            ADD_FAILURE() << "no weapon row left";
            return;
        }
        const uint32_t n = next_weapon_++;
        const uint32_t w = weapon_rows_ + kWeapon.size * (n - 1);
        for (uint32_t i = 0; i < kWeapon.size; i++) kit::w8(w + i, 0);
        kit::w8(w + 0x18, c.weapon_skill);
        kit::w8(w + 0x1A, c.weapon_hit);
        kit::w8(w + 0x1B, c.weapon_dice);
        kit::w16(row + 0x40, static_cast<uint16_t>(0x700 | n));
    }

    uint32_t fighter_side(uint32_t c) const { return (kit::r16(c + 0x2C) & 0x10) != 0 ? 1 : 0; }
    bool standing(uint32_t c) const {
        return c != 0 && (kit::r16(c + 0x2C) & 0x40) == 0 && (kit::r16(c + 0x2C) & 0x02) != 0 && !fallen(kit::r32(c + 0x40));
    }
    bool fallen(uint32_t ch) const {
        return real_characters_ ? kit::call(game::IsDead, ch).u32() != 0 : fallen_.count(ch) != 0;
    }
    uint32_t slot_count() const { return kit::r8(record_ + 0x01); }
    // The fight is over when it was won or lost, or when the leader fell: the turn loop then
    // only raises the field message and the world ends the game.
    bool over() const {
        return (kit::r8(fight::kCombatState) & 0xFE) == 12 || !rec().calls_of("ShowFieldMessage").empty();
    }

    // Plays the fight from the set-up to the end (at most `turns` turns); gives the log.
    std::vector<TurnLog> play(uint32_t seed, uint32_t turns, bool check_each_turn = true) {
        kit::w32(whole::kGenerator, seed);
        kit::call(game::SetupCombat, record_, encounter_);
        // The combat screens take the party's hand weapons.
        for (uint32_t s = 0; s < slot_count(); s++) {
            const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
            if (c != 0 && kit::r32(c + 0x44) == 0) kit::w8(c + 0x25, 1);
        }
        for (uint32_t s = 0; s < slot_count(); s++) kit::call(game::SpawnCombatantActor, record_, s);
        kit::call(game::RefreshReachMaps, record_);
        std::vector<TurnLog> log;
        rounds_ = 1;
        uint32_t last_index = kit::r8(record_ + kTurns + 1);
        for (uint32_t t = 0; t < turns && !over(); t++) {
            const uint32_t c = kit::r32(record_ + 0x2C);
            if (c == 0) {
                ADD_FAILURE() << "no current combatant at turn " << t;
                break;
            }
            log.push_back(act(c));
            kit::call(game::EndCombatantTurn, c);
            const uint32_t index = kit::r8(record_ + kTurns + 1);
            if (index <= last_index) rounds_++;
            last_index = index;
            if (check_each_turn && !over()) {
                EXPECT_TRUE(sides_counted()) << "turn " << t;
                EXPECT_TRUE(marks_are_footprints()) << "turn " << t;
                EXPECT_TRUE(selections_are_candidates()) << "turn " << t;
            }
            for (uint32_t s = 0; s < slot_count(); s++) {
                const uint32_t x = kit::r32(record_ + kSlots + 4 * s);
                if (x != 0) { EXPECT_LE(kit::r8(x + 0x20), 13u) << "actor slot of combatant " << s; }
            }
            if (::testing::Test::HasFailure()) break;
        }
        return log;
    }

    uint32_t slot_of(uint32_t c) const {
        for (uint32_t s = 0; s < slot_count(); s++)
            if (kit::r32(record_ + kSlots + 4 * s) == c) return s;
        return 0xFF;
    }

    // The acting fighter's turn as the world's combat loop plays it.
    TurnLog act(uint32_t c) {
        uint32_t target = 0xFF;
        const uint32_t ai = kit::r32(c + 0x44);
        if (ai != 0 && (kit::r8(ai + 0x09) & 0x08) != 0) {
            // Step by step until the fighter faces its target (state 6) or its step ended
            // without one (24); a walk (5) goes on at the next step.
            for (uint32_t step = 0; step < kMaxSteps; step++) {
                const auto start = std::chrono::steady_clock::now();
                kit::call(game::RunAiTurn, ai);
                ai_time_ += std::chrono::steady_clock::now() - start;
                const uint32_t state = kit::r8(fight::kCombatState);
                if (state == 6 && kit::rs8(ai + 0x05) >= 0) target = kit::r8(ai + 0x05);
                if (state != 5) break;
                // The world gives up on a fighter still walking after kMaxSteps steps and ends its
                // turn; a 12 x 12 arena is crossed in far fewer, unless the best attack cell
                // keeps changing with the fighter's own place.
                if (step + 1 == kMaxSteps && !may_keep_walking_)
                    ADD_FAILURE() << "slot " << slot_of(c) << " still walking";
            }
        } else {
            const uint32_t map = record_ + 0x4E64;
            if (kit::r8(map + 0xA3) != 0 && kit::r8(map + 0xA4) != 0) target = kit::r8(map + 0xA6);
        }
        const auto [x, y] = cell_of(c);
        TurnLog l{slot_of(c), x, y, 0xFF, 0, 0, 0, 0};
        const uint32_t b = target < slot_count() ? kit::r32(record_ + kSlots + 4 * target) : 0;
        if (b == 0) return l;
        l.target = target;
        const uint32_t bx = kit::call(game::Vec2RoundX, b).u32() & 0xFF;
        const uint32_t by = kit::call(game::Vec2RoundY, b).u32() & 0xFF;
        const uint32_t behind = kit::call(game::IsAttackFromBehind, c, b).u32();
        l.chance = static_cast<int16_t>(kit::call(game::ComputeHitChance, c, b, bx, by, behind).u32());
        d100_.clear();
        kit::call(game::ResolveCombatAction, c, b, 1);
        l.roll = d100_.empty() ? 0 : d100_.front();
        // The world takes the blow's damage off the target's hit points.
        l.damage = kit::r8(b + 0x29);
        const uint32_t ch = kit::r32(b + 0x40);
        kit::call(HitPoints::kTakeDamage, ch, static_cast<uint32_t>(l.damage), c);
        l.hp = real_characters_ ? static_cast<int32_t>(kit::call(game::GetHP, ch).u32()) : hit_points_.of(ch);
        // The world takes the fallen figure away (its RemoveFallenActor).
        if (fallen(ch)) kit::w32(kActorTable + 4 * kit::r8(b + 0x20), 0);
        return l;
    }

    // The side counters equal a recount of the standing fighters.
    ::testing::AssertionResult sides_counted() const {
        uint32_t sides[2] = {0, 0};
        for (uint32_t s = 0; s < slot_count(); s++) {
            const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
            if (standing(c)) sides[fighter_side(c)]++;
        }
        if (kit::r8(record_ + 0x04) != sides[0] || kit::r8(record_ + 0x06) != sides[1] ||
            kit::r8(record_ + 0x02) != sides[0] + sides[1])
            return ::testing::AssertionFailure() << "counters " << int{kit::r8(record_ + 0x04)} << "/"
                                                 << int{kit::r8(record_ + 0x06)} << ", recount " << sides[0] << "/"
                                                 << sides[1];
        return ::testing::AssertionSuccess();
    }
    // The grid's marked cells are exactly the standing fighters' footprints.
    ::testing::AssertionResult marks_are_footprints() const {
        std::vector<uint8_t> want(whole::kArenaSide * whole::kArenaSide, 0);
        for (uint32_t s = 0; s < slot_count(); s++) {
            const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
            if (!standing(c)) continue;
            const uint32_t x = kit::call(game::Vec2RoundX, c).u32() & 0xFF, y = kit::call(game::Vec2RoundY, c).u32() & 0xFF;
            for (uint32_t i = x; i < x + kit::r8(c + 0x23) && i < whole::kArenaSide; i++)
                for (uint32_t j = y; j < y + kit::r8(c + 0x23) && j < whole::kArenaSide; j++)
                    want[i * whole::kArenaSide + j] = 1;
        }
        for (uint32_t x = 0; x < whole::kArenaSide; x++)
            for (uint32_t y = 0; y < whole::kArenaSide; y++)
                if (((kit::r8(grid_ + x * 100 + y) & 0x80) != 0) != (want[x * whole::kArenaSide + y] != 0))
                {
                    auto f = ::testing::AssertionFailure() << "cell " << x << "," << y << " marked "
                                                          << int{kit::r8(grid_ + x * 100 + y)} << ";";
                    for (uint32_t s = 0; s < slot_count(); s++) {
                        const uint32_t c = kit::r32(record_ + kSlots + 4 * s);
                        if (c == 0) continue;
                        f << " [" << s << ": " << kit::rf32(c) << "," << kit::rf32(c + 4) << " size "
                          << int{kit::r8(c + 0x23)} << " flags " << std::hex << kit::r16(c + 0x2C) << std::dec
                          << (standing(c) ? " standing" : " down") << "]";
                    }
                    return f;
                }
        return ::testing::AssertionSuccess();
    }
    // Every slot selected in either reach map is a candidate of that map.
    ::testing::AssertionResult selections_are_candidates() const {
        for (uint32_t map : {record_ + 0x4E64, record_ + 0x4F0C})
            for (uint32_t s = 0; s < 18; s++)
                if (kit::r32(map + 0x48 + 4 * s) != 0 && kit::r32(map + 4 * s) == 0)
                    return ::testing::AssertionFailure() << "slot " << s << " selected, no candidate";
        return ::testing::AssertionSuccess();
    }

    uint32_t rounds_ = 0;
    std::chrono::steady_clock::duration ai_time_{};  // spent in RunAiTurn
    std::vector<std::pair<uint32_t, uint32_t>> loot_;
    HitPoints hit_points_;  // 10 each until struck
    std::vector<uint32_t> d100_;      // the d100s drawn in the last action (scripted dice only)
    static constexpr uint32_t kMaxSteps = 8, kWeaponRows = 16;
    uint32_t weapon_rows_ = 0, next_weapon_ = 1;
    bool may_keep_walking_ = false;  // set where crowds may leave a fighter walking to and fro

private:
    // The character code's services the actions call, on the fixture's records.
    void install_character_doubles() {
        rec().at(turn::kSuccessLevel, "GetSuccessLevel", 1);
        // The world's actors arrive at once where they are sent.
        rec().at(turnai::kQueueWaypoint, "ActorQueueWaypoint", 5, [](uint8_t*, recomp_context* ctx) {
            const uint32_t actor = kit::arg_u32(ctx, 0);
            kit::w32(actor + 0x68, kit::arg_u32(ctx, 1));
            kit::w32(actor + 0x70, kit::arg_u32(ctx, 2));
            return 0u;
        });
        if (real_characters_) return;
        // A deleted character is nobody any more: its block may come back as a new one.
        rec().at(fight::kDeleteCharacter, "DeleteCharacter", 1, [this](uint8_t*, recomp_context* ctx) {
            fallen_.erase(kit::arg_u32(ctx, 0));
            hit_points_.hp.erase(kit::arg_u32(ctx, 0));
            return 0u;
        });
        hit_points_.fallen = &fallen_;
        hit_points_.install(rec());
        install_skill_level(rec());
        install_weapon_skill_levels(rec());
        rec().at(attack::kChangeSkillB, "ChangeSkillB", 3);
        rec().at(turn::kChangeSkill, "ChangeSkill", 3);
        rec().at(act::kRevive, "HasReviveEffect", 1);
    }
};

// The seeded fights' line-up: two party members against creatures 100 and 101 with creature 102
// in reserve, each creature worth 30, 31 and 32 experience.
class SeededFightTest : public WholeFightTest {
protected:
    static constexpr uint16_t kBeastA = 0x200 | 100, kBeastB = 0x200 | 101, kReserve = 0x200 | 102;
    void SetUp() override {
        WholeFightTest::SetUp();
        for (uint16_t id : {kBeastA, kBeastB, kReserve}) {
            creatures_[id] = able();
            // Weaker blows than the party's (chance 10 + 35 - 20 = 25, or 5 + 10 + 6 + 24 - 20
            // with the game's own character code): the party can win.
            creatures_[id].weapon_hit = real_characters_ ? 24 : 35;
            kit::w16(rows_ + 128 * (id & 0xFF) + 0x7C, static_cast<uint16_t>(30 + (id & 0xFF) - 100));
            kit::w32(rows_ + 128 * (id & 0xFF) + 0x1B, 0);
        }
    }
    void seeded_line_up() { line_up(2, {kBeastA, kBeastB, 0, 0, kReserve}); }
    // Three seeds, each played twice: they end within 50 rounds and replay the same log.
    void three_seeds();
};

// The same fights with the game's own character code: characters built by NewCharacter from
// their rows (statistics, hit points over Endurance, Stamina and level, skills, a hand weapon
// from the weapon table), damage taken and death decided by it, deleted by it at the end.
class RealSeededFightTest : public SeededFightTest {
protected:
    RealSeededFightTest() { real_characters_ = true; }
};

}  // namespace combattest
