#pragma once
// Fixture for a turn's start and the combatant's figure: the fight's ground fixture (combat
// record with guard bytes, a 20 x 20 grid, IsDead and GetBaseStat from the character code's
// rules) with the game data these functions read planted (movement thresholds 2, 4, .. 28;
// the direction vectors; the facing constants; the reach slack 0.5) and placeholder combat
// texts ("%s" and a word per text), and doubles for what they call of code not built here:
//   character code   GetStat (the current byte +0x15 + i within 0..99), GetSkillLevel (the
//                    level byte +0x18 + i within 0..15), ChangeSkill, TakeDamageRest and the
//                    slot-entry routine recorded, CheckItemRow from its rule
//   world            the actor routines recorded (ActorSetFacing, ActorMoveTo, PlaceActor,
//                    ActorSetTarget with the point's floats, ActorSetSlot, ActorReleaseSlot,
//                    ActorAttachSlot, ActorStartRequest), UpdateFocusEntry answering `focus_`,
//                    the scripted dice (`dice_`) and GetSuccessLevel answering `success_`
//   later combat     ComputeCombatantReach (unless `reach_double_` is cleared) and
//                    HasActiveSlotEffect (`active_`, unless `slot_effect_double_` is cleared)
//                    recorded
//   models           CreateModelInstance answering 0x80500000 + the model id
//   combat screen    the message line: each text it shows kept in `shown_`
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "field_fixture.h"

namespace combattest {

namespace turn {
inline constexpr uint32_t kGetStat = 0x8007B4FC, kGetSkillLevel = 0x8007A85C, kChangeSkill = 0x8007A65C;
inline constexpr uint32_t kTakeDamageRest = 0x8006EA80, kCheckItemRow = 0x8007B730, kApplySlotEntry = 0x800724B8;
inline constexpr uint32_t kComputeReach = 0x80069264, kHasActiveSlotEffect = 0x80062250;
inline constexpr uint32_t kUpdateFocus = 0x80023F34, kSuccessLevel = 0x80008654;
inline constexpr uint32_t kActorSetFacing = 0x80015910, kActorMoveTo = 0x80015724, kPlaceActor = 0x80011A64;
inline constexpr uint32_t kActorSetTarget = 0x80015BD4, kActorSetSlot = 0x80014BA0, kActorReleaseSlot = 0x80014C2C;
inline constexpr uint32_t kActorAttach = 0x80014C6C, kActorStartRequest = 0x80023FEC;
inline constexpr uint32_t kCreateModel = 0x80095EA0, kModelBase = 0x80500000;
// Game data.
inline constexpr uint32_t kMovementTable = 0x800E0C20, kImmobileNumber = 0x800E28EB, kReachSlack = 0x800D2810;
inline constexpr uint32_t kDirectionVectors = 0x800D27A8, kTurnThreshold = 0x800D27B8, kAheadTolerance = 0x800D27C0;
inline constexpr uint32_t kBehindScale = 0x800D27C4, kBehindRound = 0x800D27C8, kBehindDivisor = 0x800D27D8,
                          kBehindLeast = 0x800D27DC;
inline constexpr uint32_t kCombatState = 0x800D9454, kTurnPhase = 0x800D9455, kFocusSlot = 0x800D94CC;
inline constexpr uint32_t kMessage = 0x800DA104;
inline constexpr float kSlack = 0.5f, kTolerance = 0.125f;
inline constexpr uint8_t kImmobile = 0xAB;  // the entity that never moves: id 0x2AB
inline constexpr uint32_t kWeaponReach = 0x4E64, kSpellReach = 0x4F0C;
}  // namespace turn

// A skill level of the character code: the signed byte at `at` within 0..15.
inline uint32_t skill_level_at(uint32_t at) {
    const int32_t v = kit::rs8(at);
    return static_cast<uint32_t>(v < 0 ? 0 : v > 15 ? 15 : v);
}
// GetSkillLevel on fixture records: the level byte +0x18 + i of the skill record.
inline void install_skill_level(kit::Recorder& rec) {
    rec.at(turn::kGetSkillLevel, "GetSkillLevel", 2, [](uint8_t*, recomp_context* ctx) {
        return skill_level_at(kit::arg_u32(ctx, 0) + 0x18 + (kit::arg_u32(ctx, 1) & 0xFF));
    });
}

// The threshold of the k-th cell of movement: 2 (k + 1).
inline uint8_t movement_threshold(uint32_t k) { return static_cast<uint8_t>(2 * (k + 1)); }

// The placeholder combat texts: text i reads "<word i> %s".
inline std::string text_word(uint32_t i) { return "t" + std::to_string(i); }

class TurnTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        install_callees(true, false);
        kit::plant_printf_tables();
        make_grid(20, 20);
        plant_turn_data();
        texts_ = kit::alloc(4 * 64);
        for (uint32_t i = 0; i < 64; i++) kit::w32(texts_ + 4 * i, kit::alloc_string(text_word(i) + " %s"));
        kit::w32(record_ + 0x4FC0, texts_);
        kit::w8(record_ + 0x13, 0);
        for (uint32_t at : {0x2Cu, 0x34u, 0x52C4u}) kit::w32(record_ + at, 0);
        kit::w8(turn::kFocusSlot, 255);
        kit::w8(turn::kCombatState, 0);
        kit::w8(turn::kTurnPhase, 0);
        install_turn_doubles();
    }

    static void plant_turn_data() {
        namespace t = turn;
        for (uint32_t k = 0; k < 14; k++) kit::w8(t::kMovementTable + k, movement_threshold(k));
        kit::w8(t::kImmobileNumber, t::kImmobile);
        kit::wf32(t::kReachSlack, t::kSlack);
        const int8_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        for (uint32_t d = 0; d < 8; d++) {
            kit::w8(t::kDirectionVectors + 2 * d, static_cast<uint8_t>(dx[d]));
            kit::w8(t::kDirectionVectors + 2 * d + 1, static_cast<uint8_t>(dy[d]));
        }
        kit::wf64(t::kTurnThreshold, 0.01);
        kit::wf32(t::kAheadTolerance, t::kTolerance);
        kit::wf32(t::kBehindScale, 10.0f);
        kit::wf64(t::kBehindRound, 0.5);
        kit::wf64(t::kBehindRound + 8, 0.5);
        kit::wf32(t::kBehindDivisor, 10.0f);
        kit::wf32(t::kBehindLeast, 0.5f);
    }

    // A combatant of the fight in `slot` at (x, y) with an actor at the same place (or none),
    // its character named, with skill and slot-entry records.
    uint32_t combatant(uint32_t slot, float x, float y, uint16_t flags = 0x0002, bool with_actor = true,
                       uint16_t id = 0x0201) {
        const uint32_t a = with_actor ? figure(x, y) : 0;
        const uint32_t c = fighter(slot, x, y, 1, flags, a, id);
        const uint32_t ch = kit::r32(c + 0x40);
        kit::w32(ch + 0x04, kit::alloc_string("n" + std::to_string(slot)));
        kit::w32(ch + 0x1C, kit::alloc(48));
        kit::w8(c + 0x20, static_cast<uint8_t>(slot));
        return c;
    }
    // An actor record at world (x, z), half-extents +0x34 and +0x38.
    static uint32_t figure(float x, float z, float extent34 = 1.0f, float extent38 = 0.5f) {
        const uint32_t a = kit::alloc(0x300);
        kit::wf32(a + 0x34, extent34);
        kit::wf32(a + 0x38, extent38);
        kit::wf32(a + 0x68, x);
        kit::wf32(a + 0x6C, 2.5f);
        kit::wf32(a + 0x70, z);
        return a;
    }
    static uint32_t actor_of(uint32_t c) { return kit::r32(kActorTable + 4 * kit::r8(c + 0x20)); }
    static uint32_t character_of(uint32_t c) { return kit::r32(c + 0x40); }
    static uint32_t name_of(uint32_t c) { return kit::r32(character_of(c) + 0x04); }
    // Statistic i of the combatant's character: base and current value.
    static void stat(uint32_t c, uint32_t i, uint8_t v) {
        const uint32_t s = kit::r32(character_of(c) + 0x18);
        kit::w8(s + 0x0E + i, v);
        kit::w8(s + 0x15 + i, v);
    }
    static void skill_level(uint32_t c, uint32_t i, uint8_t v) { kit::w8(kit::r32(character_of(c) + 0x1C) + 0x18 + i, v); }
    // The character's slot-entry table with these {kind, value} entries (a kind of 0xFFFF
    // leaves that word null).
    static void slot_entries(uint32_t c, const std::vector<std::pair<uint32_t, uint8_t>>& entries) {
        const uint32_t table = kit::alloc(60);
        for (uint32_t i = 0; i < 15; i++) kit::w32(table + 4 * i, 0);
        for (uint32_t i = 0; i < entries.size(); i++) {
            if (entries[i].first == 0xFFFF) continue;
            const uint32_t e = kit::alloc(24);
            kit::w8(e, static_cast<uint8_t>(entries[i].first));
            kit::w8(e + 1, entries[i].second);
            kit::w32(table + 4 * i, e);
        }
        kit::w32(character_of(c) + 0x34, table);
    }

    static void set_facing(uint32_t c, float x, float y) {
        kit::wf32(c + 0x18, x);
        kit::wf32(c + 0x1C, y);
    }
    static std::pair<float, float> facing(uint32_t c) { return {kit::rf32(c + 0x18), kit::rf32(c + 0x1C)}; }

    std::vector<std::vector<uint32_t>> args_of(const std::string& name) const {
        std::vector<std::vector<uint32_t>> out;
        for (const kit::Call& call : rec_->calls_of(name)) out.push_back(call.args);
        return out;
    }
    static uint32_t bits(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }

    Dice dice_;
    bool reach_double_ = true;  // cleared before SetUp: the reach maps' own code runs
    bool slot_effect_double_ = true;  // cleared before SetUp: the attacks' own HasActiveSlotEffect runs
    uint32_t focus_ = 0, success_ = 1, active_ = 0, texts_ = 0;
    std::vector<std::string> shown_;
    std::vector<std::vector<float>> targets_;  // ActorSetTarget: the point's floats and the value

private:
    void install_turn_doubles() {
        namespace t = turn;
        dice_.install(rec());
        rec().at(t::kGetStat, "GetStat", 2, [](uint8_t*, recomp_context* ctx) {
            const int32_t v = kit::rs8(kit::arg_u32(ctx, 0) + 0x15 + (kit::arg_u32(ctx, 1) & 0xFF));
            return static_cast<uint32_t>(v < 0 ? 0 : v > static_cast<int32_t>(kStatCap) ? kStatCap : v);
        });
        install_skill_level(rec());
        rec().at(t::kChangeSkill, "ChangeSkill", 3);
        rec().at(t::kTakeDamageRest, "TakeDamageRest", 2);
        rec().at(t::kApplySlotEntry, "ApplySlotEntry", 3);
        rec().at(t::kCheckItemRow, "CheckItemRow", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t item = kit::arg_u32(ctx, 0);
            const uint32_t kind = kit::r8(item + 0x24);
            return kit::r8(item + 0x27) == 0 || kind == 1 || kind == 6 ? 1u : 0u;
        });
        if (reach_double_) rec().at(t::kComputeReach, "ComputeCombatantReach", 2);
        if (slot_effect_double_)
            rec().at(t::kHasActiveSlotEffect, "HasActiveSlotEffect", 1, [this](uint8_t*, recomp_context*) { return active_; });
        rec().at(t::kUpdateFocus, "UpdateFocusEntry", 1, [this](uint8_t*, recomp_context*) { return focus_; });
        rec().at(t::kSuccessLevel, "GetSuccessLevel", 1, [this](uint8_t*, recomp_context*) { return success_; });
        rec().at(t::kActorSetFacing, "ActorSetFacing", 3);
        rec().at(t::kActorMoveTo, "ActorMoveTo", 5);
        rec().at(t::kPlaceActor, "PlaceActor", 4);
        rec().at(t::kActorSetTarget, "ActorSetTarget", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::arg_u32(ctx, 1);
            targets_.push_back({kit::rf32(p), kit::rf32(p + 4), kit::rf32(p + 8), word_float(kit::arg_u32(ctx, 2))});
            return 0u;
        });
        rec().at(t::kActorSetSlot, "ActorSetSlot", 3);
        rec().at(t::kActorReleaseSlot, "ActorReleaseSlot", 2);
        rec().at(t::kActorAttach, "ActorAttachSlot", 5);
        rec().at(t::kActorStartRequest, "ActorStartRequest", 1);
        rec().at(t::kCreateModel, "CreateModelInstance", 1,
                 [](uint8_t*, recomp_context* ctx) { return t::kModelBase + kit::arg_u32(ctx, 0); });
        rec().at(kShowText, "ShowText", 1, [this](uint8_t*, recomp_context* ctx) {
            shown_.push_back(kit::read_string(kit::arg_u32(ctx, 0), 256));
            return 0u;
        });
    }
    static float word_float(uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

}  // namespace combattest
