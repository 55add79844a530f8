#pragma once
// Fixture for the attacks: the turn fixture (combat record, 20 x 20 grid of height 0, GetStat,
// GetBaseStat and GetSkillLevel from the record bytes, scripted dice, GetSuccessLevel answering
// `success_`, the message line's texts in `shown_`) with the attacks' own HasActiveSlotEffect,
// the game data the attacks read planted at neutral values (every factor 1, no stance, sky
// state 0 without weather) and combat texts that show their arguments ("t9 %s>%s",
// "t12 %s=%d", ...), and doubles for the rest:
//   character code  GetSkillLevelB (signed byte +0x00 + i of the skill record within 0..15),
//                   GetSkillLevelC (the same at +0x2C), ChangeSkillB, InitSpell and
//                   FreeItemBuffers recorded
//   spell code      IsActiveEffectIndex (`active_indexes_`) and CastSpell (`cast_`) unless
//                   `spell_doubles_` is cleared, SpellCanTarget (`spell_ok_`), recorded
//   combat          IsAttackFromBehind (`behind_`), CombatantFitsSkyState (`fit_`),
//                   CombatantOutOfSkyState (`misfit_`), CombatDistance (`distance_`)
#include <bitset>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host_attack.h"
#include "turn_fixture.h"

namespace combattest {

namespace attack {
inline constexpr uint32_t kSkillB = 0x8007A884, kSkillC = 0x8007A8AC, kChangeSkillB = 0x8007A688;
inline constexpr uint32_t kInitSpell = 0x8007A910, kFreeItemBuffers = 0x800728D8;
inline constexpr uint32_t kActiveIndex = 0x800639AC, kSpellCanTarget = 0x80060988, kCastSpell = 0x800648CC;
inline constexpr uint32_t kBehind = 0x8005FB54, kFits = 0x800615F4, kOutOf = 0x8006161C, kDistance = 0x8006035C;
inline constexpr uint32_t kSkyWord = 0x800E303C, kReasons = 0x800E2C00, kSortPairs = 0x800D2958;
inline constexpr uint32_t kSlayingStart = 0x800D2954, kLearningThreshold = 0x800D297C, kSpellNumbers = 0x800E2B40;
inline constexpr uint32_t kMessage = 0x800DA104, kMessageLine = 0x4FC4, kPendingLine = 0x50C4;
inline constexpr uint32_t kSkillBAt = 0x00, kSkillCAt = 0x2C;
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The texts the attacks format, each showing what it was given.
inline const std::vector<std::pair<uint32_t, std::string>>& texts() {
    static const std::vector<std::pair<uint32_t, std::string>> t = {
        {5, "t5 %s+%d"},   {6, "t6 %s"},      {8, "t8 %s"},      {9, "t9 %s>%s"},  {11, "t11 %s>>%s"},
        {12, "t12 %s=%d"}, {13, "t13 %s"},    {14, "t14 %s~%s"}, {25, "t25 %s"},   {26, "t26 %s"},
        {27, "t27 %s:%s"}, {28, "t28 %s@%s"}, {56, "t56 %s"}};
    return t;
}
}  // namespace attack

// GetSkillLevelB (the level byte +0x00 + i of the skill record) and GetSkillLevelC (+0x2C) on
// fixture records.
inline void install_weapon_skill_levels(kit::Recorder& rec) {
    rec.at(attack::kSkillB, "GetSkillLevelB", 2, [](uint8_t*, recomp_context* ctx) {
        return skill_level_at(kit::arg_u32(ctx, 0) + attack::kSkillBAt + (kit::arg_u32(ctx, 1) & 0xFF));
    });
    rec.at(attack::kSkillC, "GetSkillLevelC", 1,
           [](uint8_t*, recomp_context* ctx) { return skill_level_at(kit::arg_u32(ctx, 0) + attack::kSkillCAt); });
}

// The game data the attacks read, at neutral values: every factor 1, no stance, height or
// gloom steps, the critical band the chance itself, the learning scale 1, damage dice
// thresholds 10, 20, .. 80, no sort pairs.
inline void plant_attack_constants() {
    namespace h = hostattack;
    namespace a = attack;
    for (uint32_t at : {h::kKindStart, a::kSlayingStart, h::kF1, h::kF3, h::kF4, h::kF8, h::kStanceHostile,
                        h::kStanceFriendly, h::kSkyFit, h::kSkyMisfit, h::kUnmoved, h::kTiredTarget, h::kOne,
                        h::kTiredAttacker, h::kSkySpecial, h::kMoved})
        kit::wf32(at, 1.0f);
    for (uint32_t at : {h::kF2, h::kStanceStep, h::kPerHeight, h::kPerGloom}) kit::wf32(at, 0.0f);
    kit::wf32(0x800D2974, 1.0f);  // the critical band: the chance itself
    kit::wf32(0x800D2978, 1.0f);  // the learning scale
    kit::wf32(a::kLearningThreshold, kUnsignedThreshold);
    kit::wf32(h::kMissileThreshold, kUnsignedThreshold);
    for (uint32_t i = 0; i < 8; i++) kit::w8(h::kDiceThresholds + i, static_cast<uint8_t>(10 * (i + 1)));
    kit::w8(a::kSortPairs, 0xFF);
}

class AttackTest : public TurnTest {
protected:
    AttackTest() { slot_effect_double_ = false; }
    void SetUp() override {
        TurnTest::SetUp();
        namespace h = hostattack;
        namespace a = attack;
        for (const auto& [i, text] : a::texts()) kit::w32(texts_ + 4 * i, kit::alloc_string(text));
        plant_attack_constants();
        kit::w8(record_ + a::kMessageLine, 0);
        kit::w8(record_ + a::kPendingLine, 0);
        sky_ = kit::alloc(16);
        kit::w32(a::kSkyWord, sky_);
        install_attack_doubles();
    }

    // A fighter in `slot` at cell (x, y) with statistics `stats` (base and current of 0..6),
    // the flag word `flags`, no items.
    uint32_t fighter_with(uint32_t slot, float x, float y, std::vector<uint8_t> stats, uint16_t flags = 0x0002) {
        const uint32_t c = combatant(slot, x, y, flags, false, static_cast<uint16_t>(0x0201 + slot));
        for (uint32_t i = 0; i < stats.size(); i++) stat(c, i, stats[i]);
        kit::w32(character_of(c) + 0x14, kit::alloc(16));
        return c;
    }
    static void current(uint32_t c, uint32_t i, uint8_t v) { kit::w8(kit::r32(character_of(c) + 0x18) + 0x15 + i, v); }
    static uint32_t skills_of(uint32_t c) { return kit::r32(character_of(c) + 0x1C); }
    static void skill_b(uint32_t c, uint32_t i, uint8_t v) { kit::w8(skills_of(c) + attack::kSkillBAt + i, v); }
    static void skill_c(uint32_t c, uint8_t v) { kit::w8(skills_of(c) + attack::kSkillCAt, v); }
    // A weapon of skill index `skill` with hit bonus, damage dice and damage kind.
    static uint32_t weapon(uint32_t c, uint8_t skill, uint8_t hit, uint8_t dice, uint8_t kind = 0) {
        return hand_weapon(character_of(c), skill, hit, dice, kind);
    }
    // An item with defence byte +0x24 and protection +0x25 (0: no item) in the body or hand place.
    static uint32_t wear(uint32_t c, uint32_t place, uint8_t defence, uint8_t protection) {
        uint32_t hands = kit::r32(character_of(c) + 0x20);
        if (hands == 0) {
            hands = kit::alloc(8);
            kit::w32(character_of(c) + 0x20, hands);
        }
        const uint32_t it = kit::alloc(44);
        kit::w8(it + 0x24, defence);
        kit::w8(it + 0x25, protection);
        kit::w32(hands + 4 * place, it);
        return it;
    }
    // An effect record {kind, factor} on an item.
    static void item_effect(uint32_t item, uint8_t kind, float factor) {
        const uint32_t e = kit::alloc(8);
        kit::w8(e, kind);
        kit::wf32(e + 4, factor);
        kit::w32(item + 0x20, e);
    }
    // The character's 7 effect-entry words with these {kind, value} entries.
    static void effects(uint32_t c, const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
        const uint32_t table = kit::alloc(28);
        for (uint32_t i = 0; i < entries.size(); i++) {
            const uint32_t e = kit::alloc(12);
            kit::w8(e, entries[i].first);
            kit::w8(e + 1, entries[i].second);
            kit::w32(table + 4 * i, e);
        }
        kit::w32(character_of(c) + 0x38, table);
    }
    static void base_protection(uint32_t c, uint8_t v) { kit::w8(kit::r32(character_of(c) + 0x14) + 2, v); }
    static void innate(uint32_t c, uint32_t which, uint8_t kind, float factor) {
        kit::w8(c + 0x30 + 8 * which, kind);
        kit::wf32(c + 0x34 + 8 * which, factor);
    }
    void stance_level(uint8_t level) const { kit::w8(record_ + 0x13, level); }
    void sky(uint8_t state, uint8_t weather = 0, float gloom = 0.0f) const {
        kit::w8(sky_ + 2, state);
        kit::w8(sky_ + 4, weather);
        kit::wf32(sky_ + 8, gloom);
    }
    std::string message_line() const { return kit::read_string(record_ + attack::kMessageLine, 256); }
    std::string pending_line() const { return kit::read_string(record_ + attack::kPendingLine, 256); }
    hostattack::Answers answers() const {
        hostattack::Answers an;
        an.fit = fit_ != 0;
        an.misfit = misfit_ != 0;
        an.distance = distance_;
        an.success = success_;
        an.spell_ok = spell_ok_ != 0;
        an.cast = cast_;
        an.active = active_indexes_;
        return an;
    }

    uint32_t sky_ = 0;
    uint32_t behind_ = 0, fit_ = 0, misfit_ = 0, spell_ok_ = 1, cast_ = 0;
    float distance_ = 1.0f;
    std::bitset<256> active_indexes_;
    bool spell_doubles_ = true;  // cleared before SetUp: the spell code's own CastSpell and index lists run

private:
    void install_attack_doubles() {
        namespace a = attack;
        install_weapon_skill_levels(rec());
        rec().at(a::kChangeSkillB, "ChangeSkillB", 3);
        rec().at(a::kInitSpell, "InitSpell", 3);
        rec().at(a::kFreeItemBuffers, "FreeItemBuffers", 1);
        if (spell_doubles_) {
            rec().at(a::kActiveIndex, "IsActiveEffectIndex", 2, [this](uint8_t*, recomp_context* ctx) {
                return active_indexes_[kit::arg_u32(ctx, 1) & 0xFF] ? 1u : 0u;
            });
            rec().at(a::kCastSpell, "CastSpell", 4, [this](uint8_t*, recomp_context*) { return cast_; });
        }
        rec().at(a::kSpellCanTarget, "SpellCanTarget", 3, [this](uint8_t*, recomp_context*) { return spell_ok_; });
        rec().at(a::kBehind, "IsAttackFromBehind", 2, [this](uint8_t*, recomp_context*) { return behind_; });
        rec().at(a::kFits, "CombatantFitsSkyState", 1, [this](uint8_t*, recomp_context*) { return fit_; });
        rec().at(a::kOutOf, "CombatantOutOfSkyState", 1, [this](uint8_t*, recomp_context*) { return misfit_; });
        rec().at(a::kDistance, "CombatDistance", 2, [this](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = bits(distance_);
            return 0u;
        });
    }
};

}  // namespace combattest
