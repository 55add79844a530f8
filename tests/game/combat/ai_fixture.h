#pragma once
// Fixture for an AI combatant's decisions: the targeting fixture (real reach maps, IsDead
// naming the fallen, GetStat from the statistics bytes) on a 10 x 10 arena whose fighters
// carry thrown weapons (attack mode 4: an enemy is in reach when the truncated distance is
// within the weapon's range and the grid line to it is clear; no actors, so a blocked grid
// line is final), their footprints marked on the grid; the candidate list's global empty, the
// enemy counter step 1, the wound constants K1 = 1 and K2 = 10, reach map 1 of kind 0 and
// map 2 of kind 1, both cleared; and doubles for code not built here or set by the tests:
//   CombatantTurnStep   sets +0x21 to `allowance_` by combatant (the turn start's own rules
//                       need figures; the listed threat test only reads the allowance)
//   FacesPointInSector  1 when the combatant stands on a cell of `facing_cells_`
//   GetHPFraction       `fraction_` by character (1 when not named)
//   IsSpecialCharacter  1 for the ids of `special_ids_`
//   CombatantFitsSkyState  1 for the combatants of `fits_sky_`
//   PrepareAttackMode   answers `attack_mode_stop_` (unless `mode_double_` is cleared before
//                       SetUp); SetScreenState24 recorded
//   FaceCombatantToward, SpellReachesTarget, IsValidTarget, MoveCombatantCellToActor
//                       recorded only where a test asks (install_target_checks)
//   ComputeCombatantReach  the host rule of `plan_reach` where a test asks: a planned map's
//                       candidates, selection and focus (map 1 selects one, map 2 all), or for map 2 the combatants within
//                       `area_` cells of the aim point (`around_aim_`) or of the combatant
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "combat/ai.h"
#include "targets_fixture.h"

namespace combattest {

namespace ai {
inline constexpr uint32_t kList = 0x800E0BE0, kSortArray = 0x800B3B64;
inline constexpr uint32_t kDescending = 0x8005BDE0, kAscending = 0x8005BE34;
inline constexpr uint32_t kTurnStep = 0x8005F29C, kFacesSector = 0x8006167C, kHpFraction = 0x8006E9C8;
inline constexpr uint32_t kSpecial = 0x8006E110, kFitsSky = 0x800615F4, kPrepareMode = 0x8005A620;
inline constexpr uint32_t kScreenState24 = 0x80023418, kFaceToward = 0x8005FD28, kSpellReaches = 0x80060C38;
inline constexpr uint32_t kIsValidTarget = 0x80060590, kMoveCellToActor = 0x80067074;
inline constexpr uint32_t kComputeReach = 0x80069264;
inline constexpr uint32_t kCountStep = 0x800D244C, kWoundBase = 0x800D2450, kWoundScale = 0x800D2454;
inline constexpr uint32_t kSlotIndex = 0x800E0B70, kSlotKind = 0x800E0B78;
inline constexpr uint32_t kCompanionA = 0x800E28FE, kCompanionB = 0x800E28F6;
inline constexpr uint32_t kM1 = 0x4E64, kM2 = 0x4F0C, kMapSize = 0xA8;
inline constexpr float kWoundK1 = 1.0f, kWoundK2 = 10.0f;
}  // namespace ai

// The game data of the AI's decisions: the enemy counter step 1, the wound constants, the
// slot index and kind tables.
inline void plant_ai_constants() {
    kit::wf32(ai::kCountStep, 1.0f);
    kit::wf32(ai::kWoundBase, ai::kWoundK1);
    kit::wf32(ai::kWoundScale, ai::kWoundK2);
    for (uint32_t i = 0; i < 8; i++) {
        kit::w8(ai::kSlotIndex + i, static_cast<uint8_t>(i < 5 ? i : i - 5));
        kit::w8(ai::kSlotKind + i, static_cast<uint8_t>(i < 5 ? 1 : 5));
    }
}

// A candidate entry as read back.
struct Entry {
    uint32_t score, x, y, action, combatant;
    bool operator==(const Entry& o) const {
        return score == o.score && x == o.x && y == o.y && action == o.action && combatant == o.combatant;
    }
};
inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{score " << e.score << ", (" << e.x << ", " << e.y << "), action " << e.action << ", c 0x" << std::hex
              << e.combatant << std::dec << "}";
}

// Truncated cell distance, as the grid measures it.
inline uint32_t cells_apart(int x1, int y1, int x2, int y2) {
    const uint32_t sq = static_cast<uint32_t>((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2)) & 0xFFFFu;
    return static_cast<uint32_t>(std::sqrt(static_cast<float>(sq)));
}

class AiTest : public TargetsTest {
protected:
    void SetUp() override {
        TargetsTest::SetUp();
        make_grid(10, 10);
        plant_ai_constants();
        for (uint32_t at : {0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu}) kit::w32(record_ + at, 0);
        for (uint32_t i = 0; i < ai::kMapSize; i++) kit::w8(record_ + ai::kM1 + i, 0), kit::w8(record_ + ai::kM2 + i, 0);
        kit::w8(record_ + ai::kM1 + 0xA2, 0);
        kit::w8(record_ + ai::kM2 + 0xA2, 1);
        install_ai_doubles();
    }

    // A fresh fixture for the next case of a table: console memory reset and every planted
    // answer forgotten (the records of the last case lie at the same addresses).
    void restart() {
        TearDown();
        kit::reset();
        fallen_.clear();
        sources_.clear();
        refusals_.clear();
        allowance_.clear();
        facing_cells_.clear();
        fraction_.clear();
        special_ids_.clear();
        fits_sky_.clear();
        plans_.clear();
        reach_calls_.clear();
        area_ = 0.0f;
        around_aim_ = false;
        attack_mode_stop_ = spell_reaches_ = valid_target_ = 0;
        SetUp();
    }

    // A fighter in `slot` at cell (x, y) with a thrown weapon of `range`, footprint `size`
    // marked on the grid; hostile when `enemy`.
    uint32_t place(uint32_t slot, int x, int y, bool enemy, uint8_t range = 9, uint8_t size = 1) {
        const uint32_t c = fighter_at(slot, static_cast<float>(x), static_cast<float>(y),
                                      static_cast<uint16_t>(0x0002 | (enemy ? 0x0010 : 0)), 4, range, false);
        kit::w8(c + 0x23, size);
        kit::call(game::GridMarkArea, grid_, x, y, size);
        return c;
    }
    // The AI record of a combatant with `moves` cells of movement.
    uint32_t make_ai(uint32_t c, uint8_t moves) {
        const uint32_t a = give_ai(c, 0);
        kit::w32(a + 0x14, c);
        kit::w8(c + 0x21, moves);
        for (uint32_t k = 0; k < 8; k++) kit::w8(a + 0x0A + k, 0xFF);
        kit::w8(a + 0x05, 0xFF);
        return a;
    }
    void clear_maps() {
        kit::call(game::ClearReachMap, record_ + ai::kM1);
        kit::call(game::ClearReachMap, record_ + ai::kM2);
    }

    static uint32_t count() { return kit::r16(ai::kList + 2); }
    static uint32_t capacity() { return kit::r16(ai::kList); }
    static uint32_t array() { return kit::r32(ai::kList + 4); }
    static Entry entry(uint32_t i) {
        const uint32_t e = array() + 8 * i;
        return {kit::r8(e), kit::r8(e + 1), kit::r8(e + 2), kit::r8(e + 3), kit::r32(e + 4)};
    }
    static std::vector<Entry> entries() {
        std::vector<Entry> out;
        for (uint32_t i = 0; i < count(); i++) out.push_back(entry(i));
        return out;
    }
    static void add(uint32_t score, uint32_t x = 0, uint32_t y = 0, uint32_t action = 0, uint32_t c = 0) {
        kit::call(game::AddCandidate, x, y, action, score, c);
    }
    static std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(kit::r8(at + i));
        return out;
    }
    // What a builder must leave as it found it: the combatant record, the grid and reach map 1.
    struct Snapshot {
        std::vector<uint8_t> combatant, grid, map1;
        bool operator==(const Snapshot& o) const { return combatant == o.combatant && grid == o.grid && map1 == o.map1; }
    };
    Snapshot snapshot(uint32_t c) const {
        return {bytes(c, 140), bytes(grid_, kGridSize), bytes(record_ + ai::kM1, ai::kMapSize)};
    }

    // A reach map the ComputeCombatantReach double fills: candidates, selected, focus.
    struct Plan {
        std::set<uint32_t> candidates, selected;
        uint32_t focus = 0;
    };
    // Puts the host rule in ComputeCombatantReach's place: maps named in `plans_` get their
    // plan; map 2 otherwise takes the combatants within `area_` cells of the aim point (when
    // `around_aim_`) or of the combatant's cell, all selected, the first one focused.
    void plan_reach() {
        rec().at(ai::kComputeReach, "ComputeCombatantReach", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t map = kit::arg_u32(ctx, 0), c = kit::arg_u32(ctx, 1);
            kit::call(game::ClearReachMap, map);
            Plan plan;
            if (plans_.count(map) != 0) {
                plan = plans_[map];
            } else if (map == record_ + ai::kM2) {
                const float px = around_aim_ ? kit::rf32(record_ + 0x18) : kit::rf32(c);
                const float py = around_aim_ ? kit::rf32(record_ + 0x1C) : kit::rf32(c + 4);
                bool first = true;
                for (uint32_t i = 0; i < kit::r8(record_ + 1); i++) {
                    const uint32_t t = kit::r32(record_ + 0x52D0 + 4 * i);
                    if (t == 0 || t == c) continue;
                    if (!(std::hypot(kit::rf32(t) - px, kit::rf32(t + 4) - py) <= area_)) continue;
                    plan.candidates.insert(i);
                    plan.selected.insert(i);
                    if (first) plan.focus = i, first = false;
                }
            }
            for (uint32_t s : plan.candidates) kit::w32(map + 4 * s, 1);
            for (uint32_t s : plan.selected) kit::w32(map + 0x48 + 4 * s, 1);
            kit::w8(map + 0xA3, static_cast<uint8_t>(plan.candidates.size()));
            kit::w8(map + 0xA4, static_cast<uint8_t>(plan.selected.size()));
            kit::w8(map + 0xA6, static_cast<uint8_t>(plan.focus));
            // The weapon selects one target; the spell as many as it took.
            kit::w8(map + 0xA5, static_cast<uint8_t>(map == record_ + ai::kM1 ? 1 : plan.selected.size()));
            reach_calls_.push_back({map, kit::rf32(c), kit::rf32(c + 4)});
            return 0u;
        });
    }
    void install_target_checks() {
        rec().at(ai::kFaceToward, "FaceCombatantToward", 2);
        rec().at(ai::kSpellReaches, "SpellReachesTarget", 2, [this](uint8_t*, recomp_context*) { return spell_reaches_; });
        rec().at(ai::kIsValidTarget, "IsValidTarget", 3, [this](uint8_t*, recomp_context*) { return valid_target_; });
        rec().at(ai::kMoveCellToActor, "MoveCombatantCellToActor", 1);
    }

    std::map<uint32_t, uint8_t> allowance_;
    std::set<std::pair<int, int>> facing_cells_;
    std::map<uint32_t, float> fraction_;
    std::set<uint32_t> special_ids_, fits_sky_;
    uint32_t attack_mode_stop_ = 0, spell_reaches_ = 0, valid_target_ = 0;
    std::map<uint32_t, Plan> plans_;
    float area_ = 0.0f;
    bool around_aim_ = false;
    bool mode_double_ = true;  // cleared before SetUp: the attack mode's own change runs
    struct ReachCall {
        uint32_t map;
        float x, y;
    };
    std::vector<ReachCall> reach_calls_;

private:
    void install_ai_doubles() {
        rec().at(ai::kTurnStep, "CombatantTurnStep", 1, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 0);
            const auto it = allowance_.find(c);
            kit::w8(c + 0x21, it == allowance_.end() ? 0 : it->second);
            return 0u;
        });
        rec().at(ai::kFacesSector, "FacesPointInSector", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 0);
            const int x = static_cast<int>(kit::rf32(c)), y = static_cast<int>(kit::rf32(c + 4));
            return facing_cells_.count({x, y}) != 0 ? 1u : 0u;
        });
        rec().at(ai::kHpFraction, "GetHPFraction", 1, [this](uint8_t*, recomp_context* ctx) {
            const auto it = fraction_.find(kit::arg_u32(ctx, 0));
            recomp::set_fpr_float(ctx, 0, it == fraction_.end() ? 1.0f : it->second);
            return 0u;
        });
        rec().at(ai::kSpecial, "IsSpecialCharacter", 1, [this](uint8_t*, recomp_context* ctx) {
            return special_ids_.count(kit::arg_u32(ctx, 0) & 0xFFFF) != 0 ? 1u : 0u;
        });
        rec().at(ai::kFitsSky, "CombatantFitsSkyState", 1,
                 [this](uint8_t*, recomp_context* ctx) { return fits_sky_.count(kit::arg_u32(ctx, 0)) != 0 ? 1u : 0u; });
        if (mode_double_)
            rec().at(ai::kPrepareMode, "PrepareAttackMode", 1, [this](uint8_t*, recomp_context*) { return attack_mode_stop_; });
        rec().at(ai::kScreenState24, "SetScreenState24", 0);
    }
};

}  // namespace combattest
