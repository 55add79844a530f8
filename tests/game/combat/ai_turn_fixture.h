#pragma once
// Fixture for an AI combatant's turn: the AI decision fixture (10 x 10 arena, thrown weapons,
// real builders, the candidate list) with the attack mode's own change, the game data of the
// turn planted (segment test Ka = 1, Kb = 2, Kc = 1, so t1 and t2 are the two crossings along
// the segment; rounding doubles 0.5; exit walk limit 6, step 0.5, contact margin 1; exit search
// start 1000, leave now below 2, leave later at 3 or less, stuck below 1; the exit names'
// text 54 reads "t54 %d") and doubles:
//   ActorQueueWaypoint  recorded with its floats; the actor arrives there at once (its x and z)
//   FindRefPointByName  the exit points planted by name in `exits_`
//   PrepareAiAction     recorded (unless `prepare_double_` is cleared before SetUp)
//   BuildArenaHeights   the ground the test laid with ground() (0 elsewhere): the path finder
//                       rebuilds the terrain after each search
// The behaviour table holds the eleven routines in the order of `kRoutines`.
#include <map>
#include <string>
#include <vector>

#include "ai_fixture.h"

namespace combattest {

namespace turnai {
inline constexpr uint32_t kQueueWaypoint = 0x800157C8, kFindPoint = 0x8000B7C8, kPrepareAction = 0x8005B594;
inline constexpr uint32_t kBehaviours = 0x800E0B80, kMap = 0x800D8288;
inline constexpr uint32_t kKa = 0x800D2464, kKb = 0x800D2468, kKc = 0x800D246C, kRoundWalk = 0x800D2470,
                          kRoundFocus = 0x800D2478;
inline constexpr uint32_t kExitLimit = 0x800D2480, kExitStep = 0x800D2484, kMargin = 0x800D2488;
inline constexpr uint32_t kSearchStart = 0x800D248C, kLeaveNow = 0x800D2498, kLeaveLater = 0x800D249C,
                          kStuck = 0x800D24A0;
inline constexpr uint32_t kWaitWord = 0x4FBC, kPath = 0x5320, kOrigin = 0x5318, kCanFlee = 0x5440;
inline constexpr float kExitLimitValue = 6.0f, kExitStepValue = 0.5f, kMarginValue = 1.0f;
inline constexpr float kLeaveNowValue = 2.0f, kLeaveLaterValue = 3.0f, kStuckValue = 1.0f, kSearch = 1000.0f;
// The behaviour table's routines by code 0..10.
inline constexpr uint32_t kRoutines[11] = {0x8005910C, 0x80059144, 0x80059178, 0x8005923C, 0x8005933C, 0x80059370,
                                           0x800593AC, 0x80059424, 0x80059460, 0x8005949C, 0x8005950C};
}  // namespace turnai

// The game data of an AI turn (the values above) and the behaviour table.
inline void plant_ai_turn_constants() {
    namespace t = turnai;
    kit::wf32(t::kKa, 1.0f);
    kit::wf32(t::kKb, 2.0f);
    kit::wf32(t::kKc, 1.0f);
    kit::wf64(t::kRoundWalk, 0.5);
    kit::wf64(t::kRoundFocus, 0.5);
    kit::wf32(t::kExitLimit, t::kExitLimitValue);
    kit::wf32(t::kExitStep, t::kExitStepValue);
    kit::wf32(t::kMargin, t::kMarginValue);
    kit::wf32(t::kSearchStart, t::kSearch);
    kit::wf32(t::kLeaveNow, t::kLeaveNowValue);
    kit::wf32(t::kLeaveLater, t::kLeaveLaterValue);
    kit::wf32(t::kStuck, t::kStuckValue);
    for (uint32_t i = 0; i < 11; i++) {
        kit::w32(t::kBehaviours + 8 * i, 0);
        kit::w32(t::kBehaviours + 8 * i + 4, t::kRoutines[i]);
    }
}

class AiTurnTest : public AiTest {
protected:
    AiTurnTest() { mode_double_ = false; }
    void SetUp() override {
        AiTest::SetUp();
        namespace t = turnai;
        plant_ai_turn_constants();
        kit::w32(t::kMap, 0x80400000);
        kit::w32(texts_ + 4 * 54, kit::alloc_string(text_word(54) + " %d"));
        kit::w32(record_ + t::kCanFlee, 0);
        kit::w32(record_ + t::kWaitWord, 0);
        rec().at(t::kQueueWaypoint, "ActorQueueWaypoint", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t actor = kit::arg_u32(ctx, 0);
            queued_.push_back({actor, as_float(kit::arg_u32(ctx, 1)), as_float(kit::arg_u32(ctx, 2)),
                               as_float(kit::arg_u32(ctx, 3))});
            kit::w32(actor + 0x68, kit::arg_u32(ctx, 1));
            kit::w32(actor + 0x70, kit::arg_u32(ctx, 2));
            return 0u;
        });
        rec().at(t::kFindPoint, "FindRefPointByName", 3, [this](uint8_t*, recomp_context* ctx) {
            const auto it = exits_.find(kit::read_string(kit::arg_u32(ctx, 1)));
            return it == exits_.end() ? 0u : it->second;
        });
        if (prepare_double_) rec().at(t::kPrepareAction, "PrepareAiAction", 1);
        rec().at(kBuildHeights, "BuildArenaHeights", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t grid = kit::arg_u32(ctx, 1), w = kit::arg_u32(ctx, 2), h = kit::arg_u32(ctx, 3);
            for (uint32_t x = 0; x < w && x < 100; x++)
                for (uint32_t y = 0; y < h && y < 100; y++) {
                    const auto it = ground_.find({x, y});
                    kit::w8(grid + 100 * x + y, it == ground_.end() ? 0 : it->second);
                }
            return 0u;
        });
        queued_.clear();
        exits_.clear();
        ground_.clear();
        shown_.clear();
        dice_.rolls.clear();
        dice_.ranges.clear();
    }

    // A cell of the ground: blocked (0x80) or of a height, kept over the terrain's rebuilds.
    void ground(uint32_t x, uint32_t y, uint8_t v) {
        ground_[{x, y}] = v;
        set_cell(x, y, v);
    }
    // The record's bytes the turn never writes: the path buffer past the grid's diagonal of
    // waypoints, and the impact cells and count after the exit word.
    ::testing::AssertionResult record_guards_kept() const {
        const uint32_t from = turnai::kPath + 2 * kit::r8(grid_ + 0x4E26);
        for (uint32_t i = from; i < kRecordSize; i++) {
            if (i >= turnai::kCanFlee && i < turnai::kCanFlee + 4) continue;
            if (kit::r8(record_ + i) != kGuard)
                return ::testing::AssertionFailure() << "record byte +0x" << std::hex << i << " changed";
        }
        return ::testing::AssertionSuccess();
    }

    // An exit point numbered n at world (x, z): its name is combat text 54 formatted with n.
    void exit_at(uint32_t n, float x, float z) {
        const uint32_t p = kit::alloc(16);
        kit::wf32(p, x);
        kit::wf32(p + 8, z);
        exits_[text_word(54) + " " + std::to_string(n)] = p;
        kit::w32(record_ + turnai::kCanFlee, 1);
    }

    // A fighter with an actor in `slot` at cell (x, y), footprint marked; hostile when `enemy`.
    uint32_t walker(uint32_t slot, int x, int y, bool enemy, uint8_t range = 1) {
        const uint32_t c = fighter_at(slot, static_cast<float>(x), static_cast<float>(y),
                                      static_cast<uint16_t>(0x0002 | (enemy ? 0x0010 : 0)), 4, range, true);
        kit::w8(c + 0x23, 1);
        kit::call(game::GridMarkArea, grid_, x, y, 1);
        return c;
    }
    // The planned path: waypoints from index 0, next index `next`.
    void plan(uint32_t ai, const std::vector<std::pair<int, int>>& points, uint8_t next = 0) {
        for (uint32_t i = 0; i < points.size(); i++) {
            kit::w8(record_ + turnai::kPath + 2 * i, static_cast<uint8_t>(points[i].first));
            kit::w8(record_ + turnai::kPath + 2 * i + 1, static_cast<uint8_t>(points[i].second));
        }
        kit::w8(ai + 0x12, next);
        kit::w8(ai + 0x13, static_cast<uint8_t>(points.size()));
    }
    std::pair<int, int> waypoint(uint32_t i) const {
        return {kit::r8(record_ + turnai::kPath + 2 * i), kit::r8(record_ + turnai::kPath + 2 * i + 1)};
    }
    static std::pair<float, float> at(uint32_t c) { return {kit::rf32(c), kit::rf32(c + 4)}; }
    static void turn_start(uint32_t c, float x, float y) {
        kit::wf32(c + 8, x);
        kit::wf32(c + 12, y);
    }
    static float as_float(uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }

    struct Queued {
        uint32_t actor;
        float x, z, radius;
    };
    std::vector<Queued> queued_;
    std::map<std::string, uint32_t> exits_;
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> ground_;
    bool prepare_double_ = true;
};

}  // namespace combattest
