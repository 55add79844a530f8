#pragma once
// Fixture for who can be targeted: the turn fixture (combatants with actors on a 20 x 20 grid,
// GetStat from the statistics bytes, IsDead naming the fallen) with the entity and spell
// tables planted (entity number = record index, spell ids 0x0300 | index), the statistic caps
// the character code's GetHP and GetMaxHP read (99 each; hit points are statistics 3, 5
// and 6), the figure height GetIdHeight answers for an entity without a visual record
// (kHeight), the bearing constants of Vec2ComputeB and Vec2AngleBetween (a signed sine and
// the cosine of the angle at the first point), and doubles for code not built here:
//   character code  GetSourceRecord (`sources_` by character), GetEffectiveRank (the source's
//                   rank byte +0x14), GetRankMargin (max(1, rank byte - a2)), the charges
//                   (`charges_`), GetSkyModifier (`sky_modifier_`), UseItemInField
//                   (`refusals_` by character), can_use_potion (`potion_ok_`), the slot-kind
//                   test (the character's 15 slot entries' kind bytes), ForEachStatUpdate,
//                   ApplyItemEffect, UpdateDeadFlags, CharacterRemoveWornItem, the slot-entry
//                   routine, recorded
//   later combat    IsActiveEffectIndex (`active_indexes_`), ResetAiTargets, EndItemMode,
//                   AdvanceTurn, recorded; EquipCombatantSlots recorded
//   world           StoreWordAtDB0CC, SetCurrentActor, ActorStartFadeOut, SetGameFlag recorded
//   combat screens  the camera pair clear, the two actor detaches and the combatant-gone call
//   collision       RayCastCollision recorded with its two points; a vertical ray hits at
//                   `ground_` when it is set, a line of fire hits when `wall_` is set (the
//                   real one when `real_rays_` is set before SetUp)
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "objects/objects.h"
#include "turn_fixture.h"
#include "memory/memory.h"

namespace combattest {

namespace targets {
inline constexpr uint32_t kGetSource = 0x80070CB4, kEffectiveRank = 0x80070E68, kRankMargin = 0x80070EFC;
inline constexpr uint32_t kCharges = 0x80070D84, kSkyModifier = 0x80071260, kUseInField = 0x800712C0;
inline constexpr uint32_t kCanUsePotion = 0x8006FBE8, kHasSlotKind = 0x8006FF68, kStatUpdate = 0x80071754;
inline constexpr uint32_t kApplyItemEffect = 0x800763B0, kUpdateDeadFlags = 0x80074A4C, kRemoveWorn = 0x8006F5C4;
inline constexpr uint32_t kActiveIndex = 0x800639AC, kResetAi = 0x8005B998, kEndItemMode = 0x8006679C;
inline constexpr uint32_t kAdvanceTurn = 0x8006AC4C, kEquipSlots = 0x8006701C, kStoreDB0CC = 0x80021270;
inline constexpr uint32_t kSetCurrentActor = 0x80015E30, kFadeOut = 0x80014AD4, kSetGameFlag = 0x8001FDA8;
inline constexpr uint32_t kClearPair = 0x8008D210, kDetach = 0x8008C880, kDetachAgain = 0x8008AA68;
inline constexpr uint32_t kGone = 0x80086230, kRayCast = 0x800A42E8;
inline constexpr uint32_t kHeightDefault = 0x800D2CEC, kEntityVisuals = 0x800E0D30;
inline constexpr uint32_t kTrainedCaps = 0x800E2FE4, kCurrentCaps = 0x800E3000;
inline constexpr uint32_t kPairTable = 0x800D27E0, kResetPhaseByte = 0x800D9550;
inline constexpr uint32_t kAimRoundX = 0x800D2878, kAimRoundY = 0x800D2888, kEyeHeight = 0x800D28A0;
inline constexpr uint32_t kPartyWord = 0x800D9684, kClockWord = 0x800E303C;
inline constexpr float kHeight = 1.5f, kEye = 0.75f;
inline constexpr uint32_t kSpellType = 0x0300;
}  // namespace targets

class TargetsTest : public TurnTest {
protected:
    TargetsTest() { reach_double_ = false; }
    void SetUp() override {
        TurnTest::SetUp();
        namespace t = targets;
        std::vector<uint8_t> numbers(200);
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
        entity_rows_ = plant(kEntity, numbers);
        plant(kWeapon, numbers);
        plant(kArmour, {});
        std::vector<uint16_t> spells;
        for (uint32_t i = 0; i < 40; i++) spells.push_back(static_cast<uint16_t>(t::kSpellType | i));
        plant_spells(spells);
        for (uint32_t list : {0x800E2920u, 0x800E0C08u, 0x800E0C14u, 0x800D2A0Cu}) kit::w8(list, 0xFF);
        kit::w8(t::kEntityVisuals, 0);
        kit::wf32(t::kHeightDefault, t::kHeight);
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(t::kTrainedCaps + 4 * i, kStatCap);
            kit::w32(t::kCurrentCaps + 4 * i, kStatCap);
        }
        namespace o = game::objects;
        kit::wf32(game::mem::angle_between_c1, 2.0f);
        kit::wf32(game::mem::angle_between_c2, 0.5f);
        kit::wf32(game::mem::turn_sign_c1, 2.0f);
        kit::wf32(game::mem::turn_sign_c2, 0.5f);
        kit::wf32(game::mem::turn_sign_k, 1.0f);
        kit::wf32(game::mem::turn_sign_scale, 10.0f);
        kit::wf64(t::kAimRoundX, 0.5);
        kit::wf64(t::kAimRoundX + 8, 0.5);
        kit::wf64(t::kAimRoundY, 0.5);
        kit::wf64(t::kAimRoundY + 8, 0.5);
        kit::wf32(t::kEyeHeight, t::kEye);
        kit::w8(t::kResetPhaseByte, 0);
        kit::w8(kBoostedNumber, 0xEE);
        party_ = kit::alloc(0x28);
        kit::w32(t::kPartyWord, party_);
        clock_ = kit::alloc(8);
        kit::w32(t::kClockWord, clock_);
        kit::w8(clock_ + 2, 0);
        install_target_doubles();
    }

    // A fighter of the fight in `slot` at (x, y), its actor there (or none), with hit points
    // `hp` of `max_hp` (statistics 3, 5, 6: the rest on 3), weapon of this range (none: no
    // weapon) in attack mode `mode`.
    uint32_t fighter_at(uint32_t slot, float x, float y, uint16_t flags, uint8_t mode, int range = -1,
                        bool with_actor = true) {
        const uint32_t c = combatant(slot, x, y, flags, with_actor, static_cast<uint16_t>(0x0200 | (slot + 1)));
        set_hp(c, 10, 10);
        kit::w8(c + 0x25, mode);
        kit::w32(c + 0x10, 0xFFFFFFFFu);
        if (range >= 0) arm(c, static_cast<uint8_t>(range));
        return c;
    }
    static void set_hp(uint32_t c, uint8_t hp, uint8_t max) {
        const uint32_t s = kit::r32(character_of(c) + 0x18);
        kit::w8(s + 0x0E + 3, static_cast<uint8_t>(max - 2));
        kit::w8(s + 0x15 + 3, static_cast<uint8_t>(hp - 2));
        for (uint32_t i : {5u, 6u}) {
            kit::w8(s + 0x0E + i, 1);
            kit::w8(s + 0x15 + i, 1);
        }
    }
    // A weapon of this range that passes CheckItemRow when `wieldable` (kind byte 1).
    static uint32_t arm(uint32_t c, uint8_t range, bool wieldable = true) {
        const uint32_t w = kit::alloc(44);
        kit::w8(w + 0x27, range);
        kit::w8(w + 0x24, wieldable ? 1 : 2);
        kit::w32(character_of(c) + 0x24, w);
        return w;
    }
    // A source record (spell) of database index `index`, rank, target mode, side, per-rank
    // radius and flags, in use by the combatant's character.
    uint32_t give_source(uint32_t c, uint32_t index, uint8_t rank, uint8_t target_mode, uint8_t side = 0,
                         uint8_t radius = 10, uint8_t flags = 0) {
        const uint32_t s = kit::alloc(40);
        kit::w16(s, static_cast<uint16_t>(targets::kSpellType | index));
        kit::w8(s + 0x14, rank);
        kit::w8(s + 0x18, target_mode);
        kit::w8(s + 0x19, side);
        kit::w8(s + 0x1C, radius);
        kit::w8(s + 0x20, flags);
        sources_[character_of(c)] = s;
        kit::w8(character_of(c) + 0x3D, 1);
        return s;
    }
    // A combat AI record on the combatant with this flag byte.
    static uint32_t give_ai(uint32_t c, uint8_t flags) {
        const uint32_t ai = kit::alloc(28);
        kit::w8(ai + 9, flags);
        kit::w32(c + 0x44, ai);
        return ai;
    }
    static void face_actor(uint32_t c, float fx, float fz) {
        const uint32_t a = actor_of(c);
        kit::wf32(a + 0x20, fx);
        kit::wf32(a + 0x24, fz);
    }

    uint32_t entity_rows_ = 0, party_ = 0, clock_ = 0;
    std::map<uint32_t, uint32_t> sources_, refusals_;
    std::set<uint32_t> active_indexes_;
    uint32_t charges_ = 1, sky_modifier_ = 0, potion_ok_ = 1;
    bool ground_set_ = false, wall_ = false;
    bool real_rays_ = false;  // set before SetUp: the real RayCastCollision runs
    float ground_[3] = {0, 0, 0};
    struct Ray {
        float from[3], to[3];
    };
    std::vector<Ray> rays_;

private:
    void install_target_doubles() {
        namespace t = targets;
        rec().at(t::kGetSource, "GetSourceRecord", 1, [this](uint8_t*, recomp_context* ctx) {
            const auto it = sources_.find(kit::arg_u32(ctx, 0));
            return it == sources_.end() ? 0u : it->second;
        });
        rec().at(t::kEffectiveRank, "GetEffectiveRank", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t s = kit::arg_u32(ctx, 1);
            return s == 0 ? 0u : kit::r8(s + 0x14);
        });
        rec().at(t::kRankMargin, "GetRankMargin", 3, [](uint8_t*, recomp_context* ctx) {
            const int32_t m = static_cast<int32_t>(kit::r8(kit::arg_u32(ctx, 1) + 0x14)) -
                              static_cast<int32_t>(kit::arg_u32(ctx, 2));
            return static_cast<uint32_t>(std::max(1, m));
        });
        rec().at(t::kCharges, "SourceCharges", 1, [this](uint8_t*, recomp_context*) { return charges_; });
        rec().at(t::kSkyModifier, "GetSkyModifier", 2, [this](uint8_t*, recomp_context*) { return sky_modifier_; });
        rec().at(t::kUseInField, "UseItemInField", 2, [this](uint8_t*, recomp_context* ctx) {
            const auto it = refusals_.find(kit::arg_u32(ctx, 0));
            return it == refusals_.end() ? 0u : it->second;
        });
        rec().at(t::kCanUsePotion, "CanUsePotion", 3, [this](uint8_t*, recomp_context*) { return potion_ok_; });
        rec().at(t::kHasSlotKind, "HasSlotKind", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t table = kit::r32(kit::arg_u32(ctx, 0) + 0x34);
            if (table == 0) return 0u;
            for (uint32_t i = 0; i < 15; i++) {
                const uint32_t e = kit::r32(table + 4 * i);
                if (e != 0 && kit::r8(e) == (kit::arg_u32(ctx, 1) & 0xFF)) return 1u;
            }
            return 0u;
        });
        rec().at(t::kStatUpdate, "ForEachStatUpdate", 1);
        rec().at(t::kApplyItemEffect, "ApplyItemEffect", 2);
        rec().at(t::kUpdateDeadFlags, "UpdateDeadFlags", 1);
        rec().at(t::kRemoveWorn, "CharacterRemoveWornItem", 2);
        rec().at(t::kActiveIndex, "IsActiveEffectIndex", 2, [this](uint8_t*, recomp_context* ctx) {
            return active_indexes_.count(kit::arg_u32(ctx, 1) & 0xFF) != 0 ? 1u : 0u;
        });
        rec().at(t::kResetAi, "ResetAiTargets", 1);
        rec().at(t::kEndItemMode, "EndItemMode", 1);
        rec().at(t::kAdvanceTurn, "AdvanceTurn", 1);
        rec().at(t::kEquipSlots, "EquipCombatantSlots", 1);
        rec().at(t::kStoreDB0CC, "StoreWordAtDB0CC", 1);
        rec().at(t::kSetCurrentActor, "SetCurrentActor", 1);
        rec().at(t::kFadeOut, "ActorStartFadeOut", 1);
        rec().at(t::kSetGameFlag, "SetGameFlag", 2);
        rec().at(t::kClearPair, "CombatCameraClearPair", 0);
        rec().at(t::kDetach, "EffectActorDetach", 1);
        rec().at(t::kDetachAgain, "EffectActorDetachAgain", 1);
        rec().at(t::kGone, "CombatantGone", 2);
        if (real_rays_) return;
        rec().at(t::kRayCast, "RayCastCollision", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t from = kit::arg_u32(ctx, 1), to = kit::arg_u32(ctx, 2), hit = kit::arg_u32(ctx, 4);
            Ray r{};
            for (uint32_t i = 0; i < 3; i++) {
                r.from[i] = kit::rf32(from + 4 * i);
                r.to[i] = kit::rf32(to + 4 * i);
            }
            rays_.push_back(r);
            const bool vertical = r.from[0] == r.to[0] && r.from[2] == r.to[2] && r.from[1] == 50.0f && r.to[1] == -10.0f;
            if (vertical) {
                if (!ground_set_) return 0u;
                for (uint32_t i = 0; i < 3; i++) kit::wf32(hit + 4 * i, ground_[i]);
                return 1u;
            }
            return wall_ ? 1u : 0u;
        });
    }
};

}  // namespace combattest
