#pragma once
// Fixture for the fight's ground: the database fixture's memory and tables, a combat record
// (its address in the game's word) whose bytes around the grid are guard bytes, an encounter
// record naming the arena, the world's terrain record, the game data the code reads (rounding
// doubles, thresholds, step tables, line-of-fire constants) and doubles for what the fight
// calls of code not built here, and of the character code:
//   recording doubles   SetCombatantFacing, InitCombatAI and FreeCombatAIItem (unless the test
//                       runs the built ones), LoadTextTable and the combat screen's message line
//   character doubles   written from what the character code does, on fixture records (a
//                       test names who has fallen instead of planting statistics and caps):
//                       IsDead (a statistics record and no hit points left: the fixture names
//                       the fallen), GetBaseStat and RaiseStat (the base, raw and current bytes
//                       of a statistic, capped at kStatCap), and the world's
//                       UpdatePartyFromGlobals (a party member holds the id at 0x800E2A42)
//   ground_from_field   a BuildArenaHeights that writes the host field's ground, for tests of
//                       what comes after the terrain rebuild
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/combat/combat_fixture.h"
#include "host_grid.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace combattest {

inline constexpr uint32_t kRecordWord = 0x800E0BF0, kRecordSize = 0x544C, kGridAt = 0x3C, kGridSize = 0x4E28;
inline constexpr uint32_t kActorTable = 0x800D9488, kTerrainWord = 0x800D81F4;
inline constexpr uint32_t kPartyWord = 0x800D9684, kPartyIdWord = 0x800E2A42, kBoostedNumber = 0x800E28EC;
inline constexpr uint32_t kSetFacing = 0x8005F8BC, kInitAI = 0x8005BA7C, kFreeAIItem = 0x8005BD90;
inline constexpr uint32_t kUpdateParty = 0x80023AA4, kGetBaseStat = 0x8007B4D0, kRaiseStat = 0x8007B358;
inline constexpr uint32_t kIsDead = 0x8006EA54, kLoadTextTable = 0x80083450, kShowText = 0x80087A00;
inline constexpr uint32_t kRayCast = 0x800A42E8, kBuildHeights = 0x8005E900;
inline constexpr uint8_t kArena = 9;
inline constexpr uint8_t kGuard = 0xA5;
inline constexpr uint32_t kStatCap = 99;
// The game data's threshold of the float-to-unsigned conversions: 2^31.
inline constexpr float kUnsignedThreshold = 2147483648.0f;
// Where the arena's rays are cast in a cell (and their radius).
inline constexpr float kCastOffset = 0.5f;

// The game data the fight's ground reads (also planted by the grid benchmark).
inline void plant_field_constants() {
    namespace o = game::objects;
    for (uint32_t pair : {0x800D2768u, 0x800D2778u, 0x800D2788u, 0x800D2798u, 0x800D2730u, 0x800D2740u}) {
        kit::wf64(pair, 0.5);
        kit::wf64(pair + 8, 0.5);
    }
    for (uint32_t a : {0x800D2B50u, 0x800D2BB0u, 0x800D2BB4u, 0x800D2BB8u, 0x800D2754u}) kit::wf32(a, kUnsignedThreshold);
    kit::wf32(0x800D2750, kCastOffset);
    kit::wf32(0x800D2BBC, 0.01f);  // the shortest line tested
    kit::wf32(0x800D2BC0, 1.0f);   // the line of fire's restoring numerator
    const int8_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (uint32_t d = 0; d < 8; d++) {
        kit::w8(0x800D2BD0 + d, static_cast<uint8_t>(dx[d]));
        kit::w8(0x800D2BD8 + d, static_cast<uint8_t>(dy[d]));
    }
    kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
    kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
    kit::wf32(game::mem::cell_range_margin, 0.5f);
    for (uint32_t i = 0; i < 14; i++) kit::w32(kActorTable + 4 * i, 0);
}

// A weapon item of skill index `skill` with hit bonus, damage dice and damage kind, held by the
// character (its word +0x24).
inline uint32_t hand_weapon(uint32_t character, uint8_t skill, uint8_t hit, uint8_t dice, uint8_t kind = 0) {
    const uint32_t w = kit::alloc(44);
    kit::w8(w + 0x24, skill);
    kit::w8(w + 0x25, hit);
    kit::w8(w + 0x26, dice);
    kit::w8(w + 0x29, kind);
    kit::w32(character + 0x24, w);
    return w;
}

// The character code's hit points on fixture records: by character, `start` until changed.
// GetHP answers them, TakeDamage lowers them, and a character lowered to none is fallen (for
// IsDead) when `fallen` is given.
struct HitPoints {
    static constexpr uint32_t kGetHP = 0x8006E93C, kTakeDamage = 0x8006EB8C;
    std::map<uint32_t, int32_t> hp;
    int32_t start = 10;
    std::set<uint32_t>* fallen = nullptr;

    int32_t of(uint32_t ch) const {
        const auto it = hp.find(ch);
        return it == hp.end() ? start : it->second;
    }
    void install(kit::Recorder& rec) {
        rec.at(kGetHP, "GetHP", 1,
               [this](uint8_t*, recomp_context* ctx) { return static_cast<uint32_t>(of(kit::arg_u32(ctx, 0))); });
        rec.at(kTakeDamage, "TakeDamage", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t ch = kit::arg_u32(ctx, 0);
            hp[ch] = of(ch) - static_cast<int16_t>(kit::arg_u32(ctx, 1));
            if (fallen != nullptr && hp[ch] <= 0) fallen->insert(ch);
            return 0u;
        });
    }
};

class FieldTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        plant_field_constants();
        record_ = kit::alloc(kRecordSize + 16);
        for (uint32_t i = 0; i < kRecordSize; i++) kit::w8(record_ + i, kGuard);
        kit::w32(kRecordWord, record_);
        grid_ = record_ + kGridAt;
        encounter_ = kit::alloc(0x40);
        kit::w8(encounter_ + 0x27, kArena);
        kit::w32(record_ + 0x28, encounter_);
        kit::w8(record_ + 0x01, 0);
        for (uint32_t i = 0; i < 18; i++) kit::w32(record_ + 0x52D0 + 4 * i, 0);
        terrain_ = kit::alloc(0x60);
        kit::w32(kTerrainWord, terrain_);
    }

    // The recording doubles of the code the fight calls at fixed addresses (the AI record's
    // set-up and release among them unless `ai_doubles` is false, SetCombatantFacing unless
    // `facing_double` is false).
    void install_callees(bool ai_doubles = true, bool facing_double = true) {
        if (facing_double) rec().at(kSetFacing, "SetCombatantFacing", 2);
        if (ai_doubles) {
            rec().at(kInitAI, "InitCombatAI", 3);
            rec().at(kFreeAIItem, "FreeCombatAIItem", 1);
        }
        rec().at(kUpdateParty, "UpdatePartyFromGlobals", 0, [](uint8_t*, recomp_context*) {
            const uint32_t party = kit::r32(kPartyWord);
            if (party == 0) return 0u;
            for (uint32_t i = 0; i < 4; i++) {
                const uint32_t member = kit::r32(party + 4 * i);
                if (member != 0 && kit::r16(member) == kit::r16(kPartyIdWord)) return 1u;
            }
            return 0u;
        });
        if (real_characters_) return;
        rec().at(kIsDead, "IsDead", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t character = kit::arg_u32(ctx, 0);
            return kit::r32(character + 0x18) != 0 && fallen_.count(character) != 0 ? 1u : 0u;
        });
        rec().at(kGetBaseStat, "GetBaseStat", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t base = kit::r8(kit::arg_u32(ctx, 0) + 0x0E + (kit::arg_u32(ctx, 1) & 0xFF));
            return base < kStatCap ? base : kStatCap;
        });
        rec().at(kRaiseStat, "RaiseStat", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t stats = kit::arg_u32(ctx, 0), i = kit::arg_u32(ctx, 1) & 0xFF;
            const int32_t delta = static_cast<int32_t>(kit::arg_u32(ctx, 2));
            const int32_t raw = kit::r8(stats + i);
            const int32_t accepted = std::max(0, std::min(delta, static_cast<int32_t>(kStatCap) - raw));
            kit::w8(stats + i, static_cast<uint8_t>(raw + accepted));
            kit::w8(stats + 0x0E + i, static_cast<uint8_t>(kit::r8(stats + 0x0E + i) + accepted));
            kit::w8(stats + 0x15 + i, static_cast<uint8_t>(kit::r8(stats + 0x15 + i) + accepted));
            return 0u;
        });
    }

    // A character record of this id with a statistics record (and no spell list).
    static uint32_t character(uint16_t id) {
        const uint32_t c = kit::alloc(72);
        kit::w16(c, id);
        kit::w32(c + 0x18, kit::alloc(28));
        return c;
    }

    // Grid of this size: its sizes set, its cells `fill`, the rest of both layers guard bytes
    // (cells off the grid that no operation may read or write).
    void make_grid(uint32_t width, uint32_t height, uint8_t fill = 0) {
        for (uint32_t i = 0; i < kGridSize; i++) kit::w8(grid_ + i, kGuard);
        for (uint32_t x = 0; x < width && x < 100; x++)
            for (uint32_t y = 0; y < height && y < 100; y++) {
                kit::w8(grid_ + x * 100 + y, fill);
                kit::w8(grid_ + 0x2710 + x * 100 + y, 0);
            }
        kit::w8(grid_ + 0x4E22, static_cast<uint8_t>(width));
        kit::w8(grid_ + 0x4E23, static_cast<uint8_t>(height));
        kit::w8(grid_ + 0x4E26, static_cast<uint8_t>(std::sqrt(static_cast<double>(width * width + height * height))));
        kit::w8(grid_ + 0x4E27, 0);
    }
    uint8_t cell(uint32_t x, uint32_t y) const { return kit::r8(grid_ + x * 100 + y); }
    void set_cell(uint32_t x, uint32_t y, uint8_t v) const { kit::w8(grid_ + x * 100 + y, v); }
    uint8_t visited(uint32_t x, uint32_t y) const { return kit::r8(grid_ + 0x2710 + x * 100 + y); }
    std::vector<uint8_t> terrain(uint32_t width, uint32_t height) const {
        std::vector<uint8_t> t;
        for (uint32_t x = 0; x < width; x++)
            for (uint32_t y = 0; y < height; y++) t.push_back(cell(x, y));
        return t;
    }
    // The record's bytes outside the grid are all still guard bytes (up to the combatant list,
    // which the fixture fills).
    ::testing::AssertionResult guards_intact() const {
        for (uint32_t i = 0; i < 0x52D0; i++) {
            if (i >= kGridAt && i < kGridAt + kGridSize) continue;
            if (i == 0x01 || (i >= 0x28 && i < 0x2C)) continue;
            if (kit::r8(record_ + i) != kGuard)
                return ::testing::AssertionFailure() << "record byte +0x" << std::hex << i << " changed";
        }
        return ::testing::AssertionSuccess();
    }

    // A combatant in `slot` standing at cell (x, y) with a footprint of `size`, flag word
    // `flags`, a character of `id`, and an actor (0: none) in the slot's actor table entry.
    uint32_t fighter(uint32_t slot, float x, float y, uint8_t size, uint16_t flags = 0x0002, uint32_t actor = 0,
                     uint16_t id = 0x0201) {
        const uint32_t c = kit::alloc(140);
        kit::wf32(c, x);
        kit::wf32(c + 4, y);
        kit::w8(c + 0x23, size);
        kit::w16(c + 0x2C, flags);
        kit::w32(c + 0x40, character(id));
        kit::w32(record_ + 0x52D0 + 4 * slot, c);
        if (kit::r8(record_ + 0x01) <= slot) kit::w8(record_ + 0x01, static_cast<uint8_t>(slot + 1));
        kit::w32(kActorTable + 4 * slot, actor);
        return c;
    }
    // An actor record at `position` (x, height, z) with this radius.
    static uint32_t actor(float x, float y, float z, float radius) {
        const uint32_t a = kit::alloc(0x80);
        kit::wf32(a + 0x64, radius);
        kit::wf32(a + 0x68, x);
        kit::wf32(a + 0x6C, y);
        kit::wf32(a + 0x70, z);
        return a;
    }
    void fall(uint32_t combatant) { fallen_.insert(kit::r32(combatant + 0x40)); }

    // The terrain rebuild writes field_'s ground.
    void ground_from_field() {
        rec().at(kBuildHeights, "BuildArenaHeights", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t grid = kit::arg_u32(ctx, 1), w = kit::arg_u32(ctx, 2), h = kit::arg_u32(ctx, 3);
            for (uint32_t x = 0; x < w && x < 100; x++)
                for (uint32_t y = 0; y < h && y < 100; y++)
                    kit::w8(grid + 100 * x + y, field_.at(static_cast<int>(x), static_cast<int>(y)));
            return 0u;
        });
    }
    // The grid takes field_'s size and ground.
    void plant_field() {
        make_grid(static_cast<uint32_t>(field_.width), static_cast<uint32_t>(field_.height));
        for (int x = 0; x < field_.width; x++)
            for (int y = 0; y < field_.height; y++) set_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), field_.at(x, y));
    }

    uint32_t record_ = 0, grid_ = 0, encounter_ = 0, terrain_ = 0;
    std::set<uint32_t> fallen_;
    // Whether the character code is the game's own (a fixture running it sets this before
    // SetUp): no character doubles are installed, and the records are built from rows.
    bool real_characters_ = false;
    HostField field_;
};

}  // namespace combattest
