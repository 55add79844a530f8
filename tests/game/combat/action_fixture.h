#pragma once
// Fixture for spells, potions, thrown items and the resolution of an action: the attack
// fixture with the spell code's own CastSpell and index lists, the spell table planted (spell
// id 0x0300 | n is record n), the index lists empty, the cast, resistance and rank floats at
// 1, the party (four member words, the inventory object whose virtual table has the failed-cast
// entry +0x30 and the remove entry +0x38) and texts "t4 %s+%s" and "t22"; every line the combat
// record is given is kept in `lines_` in order ("M:" message line, "P:" pending, "N:" next with
// its bits, "S" the pending line shown). Doubles:
//   character code  GetEffectiveRank (`effective_rank_`), the cost (1) and its payment
//                   (`pay_ok_`), the two usability checks (0), the readied source
//                   (`readied_`), its charges (`charges_`) and their use, GetKindValue
//                   (0x1100 + the component byte), GetDatabaseFlag (`lasting_`), the effect
//                   routines (ApplyStatusEffect, AddStaminaEffect, AddPotionEffect,
//                   RecoverStamina, CureAll recorded; DispelEffectGroup `dispel_ok_`,
//                   HasPotionEffect `has_potion_`, HealPercentRange `healed_`,
//                   HasReviveEffect `revive_`), hit points by character (`hp_`, 10 unless
//                   set; TakeDamage and TakeDamageRest lower them), AddStatDelta, the two help
//                   actions (raising B's hit points by `help_heals_`), HasId from `stock_`
//   party inventory remove (takes one of `stock_`), the failed-cast entry recorded
//   combat          CriticalRoll (the roll itself), MaybeImproveSkill, EndStance,
//                   ClearReachSelection, ClearReachMap, CombatantFalls, UpdateInFightFlag,
//                   RefreshCombatantHeldModels, IsValidTarget (`valid_`), LookupPairTable (33),
//                   the two attacks (`weapon_hit_`, `missile_hit_`, each noting the mode byte
//                   it ran with), SlayingFactor (`slaying_`: found and factor), GetIdHeight
//                   (`height_`), CastSpell (`cast_`) when `cast_double_` is set
//   world           ActorClearFlags, StoreWordAtDB0CC, ShowDamageNumbers recorded
//   combat screens  the spell visual (0x77), the effect visual (0x66), the action's end
//   collision       RayCastCollision answering a hit at `ground_` when set (the real one when
//                   `real_rays_` is set before SetUp)
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attack_fixture.h"

namespace combattest {

namespace act {
inline constexpr uint32_t kEffectiveRank = 0x80070E68, kStaminaCost = 0x80070EFC, kPayCost = 0x80070F18;
inline constexpr uint32_t kCastTarget = 0x800712C0, kCastTime = 0x80071260, kReadied = 0x80070D50;
inline constexpr uint32_t kCharges = 0x80070D84, kUseCharge = 0x80070E0C, kKindValue = 0x8007AA50, kDbFlag = 0x8007AAB4;
inline constexpr uint32_t kStatusEffect = 0x800702F0, kStaminaEffect = 0x80072158, kPotionEffect = 0x8006F84C;
inline constexpr uint32_t kRecover = 0x8006FB60, kCureAll = 0x8006FDB8, kDispel = 0x80071CD8, kHasPotion = 0x8006F800;
inline constexpr uint32_t kHealPercent = 0x800715DC, kRevive = 0x8006EB4C, kGetHP = 0x8006E93C, kTakeDamage = 0x8006EB8C;
inline constexpr uint32_t kAddStatDelta = 0x8007B3BC, kHerb = 0x80077BE8, kLayHands = 0x800778F4, kHasId = 0x80072DB0;
inline constexpr uint32_t kCritical = 0x80062594, kImprove = 0x80062650, kEndStance = 0x80066100;
inline constexpr uint32_t kClearSelection = 0x80069040, kClearMap = 0x800690AC, kFalls = 0x80062080;
inline constexpr uint32_t kInFight = 0x8006615C, kRefreshHeld = 0x80066AEC, kValidTarget = 0x80060590;
inline constexpr uint32_t kPairTable = 0x8005FEE4, kWeaponAttack = 0x800628A4, kMissileAttack = 0x80063324;
inline constexpr uint32_t kSlaying = 0x80061D84, kIdHeight = 0x8006C634, kCastSpell = 0x800648CC;
inline constexpr uint32_t kActorClearFlags = 0x80014A3C, kStoreDB0CC = 0x80021270, kDamageNumbers = 0x80021294;
inline constexpr uint32_t kSpellVisual = 0x8008C43C, kEffectVisual = 0x8008AA28, kActionDone = 0x8008D1F0;
inline constexpr uint32_t kShowLine = 0x8005E604, kSetPending = 0x8005E658, kSetNext = 0x8005E698, kShowPending = 0x8005E6F4;
inline constexpr uint32_t kInvFailed = 0x80F10030, kInvRemove = 0x80F10038;
// Game data.
inline constexpr uint32_t kCastT4 = 0x800D29CC, kCastT5 = 0x800D29DC, kRankScale = 0x800D29F0, kRankThreshold = 0x800D29F4;
inline constexpr uint32_t kResistSame = 0x800D29F8, kResistOther = 0x800D29FC, kSlayingThreshold = 0x800D2A00;
inline constexpr uint32_t kListA = 0x800D29BC, kListB = 0x800D29C4, kActiveList = 0x800E0C38;
inline constexpr uint32_t kUnresisting = 0x800E28EA, kWorldBoundSpell = 0x800E2B4C, kFocus = 0x800D94CC;
inline constexpr uint32_t kImpact = 0x800D94C0, kThrowThreshold = 0x800D2A08, kHeightScale = 0x800D2A04;
inline constexpr uint32_t kSpecialNumber = 0x800E28D9, kSpecialHits = 0x800D94CE;
inline constexpr uint32_t kSpellHandle = 0x77, kEffectHandle = 0x66, kPairCode = 33;
}  // namespace act

class ActionTest : public AttackTest {
protected:
    ActionTest() { spell_doubles_ = false; }
    void SetUp() override {
        AttackTest::SetUp();
        std::vector<uint8_t> numbers(64);
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
        plant(kSpell, numbers);
        kit::w32(texts_ + 4 * 4, kit::alloc_string("t4 %s+%s"));
        kit::w32(texts_ + 4 * 22, kit::alloc_string("t22"));
        for (uint32_t at : {act::kListA, act::kListB, act::kActiveList}) kit::w8(at, 0xFF);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(act::kCastT4 + 4 * i, 1.0f);
        for (uint32_t i = 0; i < 5; i++) kit::wf32(act::kCastT5 + 4 * i, 1.0f);
        for (uint32_t at : {act::kRankScale, act::kResistSame, act::kResistOther, act::kHeightScale})
            kit::wf32(at, 1.0f);
        kit::wf32(act::kSlayingThreshold, 100.0f);
        for (uint32_t at : {act::kRankThreshold, act::kThrowThreshold}) kit::wf32(at, kUnsignedThreshold);
        kit::w8(act::kFocus, 0xFF);
        kit::w8(act::kWorldBoundSpell, 0xEE);
        kit::w8(act::kUnresisting, 0xEE);
        kit::w8(act::kSpecialNumber, 0xEE);
        party_ = kit::alloc(0x28);
        inventory_ = kit::alloc(8);
        const uint32_t table = kit::alloc(8 * 8);
        kit::w32(table + 8 * 6 + 4, act::kInvFailed);
        kit::w32(table + 8 * 7 + 4, act::kInvRemove);
        kit::w32(inventory_, table);
        kit::w32(party_ + 0x10, inventory_);
        kit::w32(kPartyWord, party_);
        install_action_doubles();
    }

    // A member of the party in `slot` of the fight (party member i of the party record).
    uint32_t member(uint32_t slot, uint32_t i, float x = 5, float y = 5) {
        const uint32_t c = fighter_with(slot, x, y, {});
        kit::w32(party_ + 4 * i, character_of(c));
        return c;
    }
    // A spell entry of index `idx` (id 0x0300 | idx).
    static uint32_t spell(uint32_t idx, uint8_t rank, uint8_t dice, uint8_t side = 2, uint8_t component = 0,
                          uint8_t flags = 0) {
        const uint32_t s = kit::alloc(40);
        kit::w16(s, static_cast<uint16_t>(0x300 | idx));
        kit::w32(s + 4, kit::alloc_string("s" + std::to_string(idx)));
        kit::w8(s + 0x14, rank);
        kit::w8(s + 0x16, dice);
        kit::w8(s + 0x19, side);
        kit::w8(s + 0x1D, component);
        kit::w8(s + 0x20, flags);
        return s;
    }
    static void level(uint32_t c, uint8_t v) { kit::w8(character_of(c) + 0x3C, v); }
    static uint8_t level_of(uint32_t c) { return kit::r8(character_of(c) + 0x3C); }
    static void source_kind(uint32_t c, uint8_t v) { kit::w8(character_of(c) + 0x3D, v); }
    static std::string name(uint32_t c) { return kit::read_string(name_of(c)); }
    size_t count(const std::string& n) { return rec().calls_of(n).size(); }

    uint32_t party_ = 0, inventory_ = 0;
    std::vector<std::string> lines_;
    std::map<uint32_t, int> stock_;         // party stock by item id
    HitPoints hit_points_;
    std::map<uint32_t, int32_t>& hp_ = hit_points_.hp;  // hit points by character
    uint32_t effective_rank_ = 0, pay_ok_ = 1, readied_ = 0, charges_ = 1, lasting_ = 0, dispel_ok_ = 1;
    uint32_t has_potion_ = 0, healed_ = 0, revive_ = 0, help_heals_ = 0, valid_ = 1;
    uint32_t weapon_hit_ = 0, missile_hit_ = 0;
    std::vector<uint32_t> modes_seen_;      // the attack mode byte each attack ran with
    std::optional<float> slaying_;          // SlayingFactor: found with this factor, or none
    float height_ = 2.0f;
    std::optional<std::array<float, 3>> ground_;
    bool real_rays_ = false, cast_double_ = false;

private:
    int32_t hp_of(uint32_t ch) const { return hit_points_.of(ch); }
    void line(const char* kind, uint32_t text) { lines_.push_back(std::string(kind) + kit::read_string(text, 256)); }
    void install_action_doubles() {
        namespace a = act;
        auto answer = [](uint32_t& v) { return [&v](uint8_t*, recomp_context*) { return v; }; };
        rec().at(a::kEffectiveRank, "GetEffectiveRank", 2, answer(effective_rank_));
        rec().at(a::kStaminaCost, "GetRankMargin", 3, [](uint8_t*, recomp_context*) { return 1u; });
        rec().at(a::kPayCost, "PayCost", 2, answer(pay_ok_));
        rec().at(a::kCastTarget, "UseItemInField", 2);
        rec().at(a::kCastTime, "GetSkyModifier", 2);
        rec().at(a::kReadied, "ReadiedRecord", 3, answer(readied_));
        rec().at(a::kCharges, "Charges", 1, answer(charges_));
        rec().at(a::kUseCharge, "UseCharge", 1);
        rec().at(a::kKindValue, "GetKindValue", 1,
                 [](uint8_t*, recomp_context* ctx) { return 0x1100u + kit::r8(kit::arg_u32(ctx, 0) + 0x1D); });
        rec().at(a::kDbFlag, "GetDatabaseFlag", 1, answer(lasting_));
        rec().at(a::kStatusEffect, "ApplyStatusEffect", 6);
        rec().at(a::kStaminaEffect, "HealCharacter", 6);
        rec().at(a::kPotionEffect, "CopyStatsBlock", 4);
        rec().at(a::kRecover, "RecoverStamina", 1);
        rec().at(a::kCureAll, "CureAll", 1);
        rec().at(a::kDispel, "ApplyListAStatus", 4, answer(dispel_ok_));
        rec().at(a::kHasPotion, "HasPotionEffect", 2, answer(has_potion_));
        rec().at(a::kHealPercent, "HealPercent", 3, answer(healed_));
        rec().at(a::kRevive, "HasReviveEffect", 1, answer(revive_));
        hit_points_.install(rec());
        rec().at(turn::kTakeDamageRest, "TakeDamageRest", 2);
        rec().at(a::kAddStatDelta, "AddStatDelta", 3);
        const auto help = [this](uint8_t*, recomp_context* ctx) {
            const uint32_t ch = kit::r32(party_ + 4 * (kit::arg_u32(ctx, 2) & 0xFF));
            hp_[ch] = hp_of(ch) + static_cast<int32_t>(help_heals_);
            return 0u;
        };
        rec().at(a::kHerb, "HealWithHerb", 3, help);
        rec().at(a::kLayHands, "LayHands", 3, help);
        rec().at(a::kHasId, "HasId", 2, [this](uint8_t*, recomp_context* ctx) {
            const auto it = stock_.find(kit::arg_u32(ctx, 1) & 0xFFFF);
            return it != stock_.end() && it->second > 0 ? 1u : 0u;
        });
        rec().at(a::kInvRemove, "InventoryRemove", 3, [this](uint8_t*, recomp_context* ctx) {
            auto it = stock_.find(kit::arg_u32(ctx, 1) & 0xFFFF);
            if (it == stock_.end() || it->second <= 0) return 0u;
            it->second--;
            return 1u;
        });
        rec().at(a::kInvFailed, "InventoryFailedCast", 3);
        rec().at(a::kCritical, "CriticalRoll", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1); });
        rec().at(a::kImprove, "MaybeImproveSkill", 3);
        rec().at(a::kEndStance, "EndStance", 1);
        rec().at(a::kClearSelection, "ClearReachSelection", 1);
        rec().at(a::kClearMap, "ClearReachMap", 1);
        rec().at(a::kFalls, "CombatantFalls", 1);
        rec().at(a::kInFight, "UpdateInFightFlag", 1);
        rec().at(a::kRefreshHeld, "RefreshCombatantHeldModels", 1);
        rec().at(a::kValidTarget, "IsValidTarget", 3, answer(valid_));
        rec().at(a::kPairTable, "LookupPairTable", 2, [](uint8_t*, recomp_context*) { return act::kPairCode; });
        rec().at(a::kWeaponAttack, "ResolveWeaponAttack", 2, [this](uint8_t*, recomp_context* ctx) {
            modes_seen_.push_back(kit::r8(kit::arg_u32(ctx, 0) + 0x25));
            return weapon_hit_;
        });
        rec().at(a::kMissileAttack, "ResolveMissileAttack", 2, [this](uint8_t*, recomp_context* ctx) {
            modes_seen_.push_back(kit::r8(kit::arg_u32(ctx, 0) + 0x25));
            return missile_hit_;
        });
        rec().at(a::kSlaying, "SlayingFactor", 3, [this](uint8_t*, recomp_context* ctx) {
            if (!slaying_) return 0u;
            kit::wf32(kit::arg_u32(ctx, 2), *slaying_);
            return 1u;
        });
        rec().at(a::kIdHeight, "GetIdHeight", 2, [this](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = bits(height_);
            return 0u;
        });
        if (cast_double_) rec().at(a::kCastSpell, "CastSpell", 4, [this](uint8_t*, recomp_context*) { return cast_; });
        rec().at(a::kActorClearFlags, "ActorClearFlags", 2);
        rec().at(a::kStoreDB0CC, "StoreWordAtDB0CC", 1);
        rec().at(a::kDamageNumbers, "ShowDamageNumbers", 5);
        rec().at(a::kSpellVisual, "StartSpellVisual", 4, [](uint8_t*, recomp_context*) { return act::kSpellHandle; });
        rec().at(a::kEffectVisual, "StartEffectVisual", 2, [](uint8_t*, recomp_context*) { return act::kEffectHandle; });
        rec().at(a::kActionDone, "ActionDone", 2);
        rec().at(a::kShowLine, "ShowCombatMessage", 3, [this](uint8_t*, recomp_context* ctx) {
            line("M:", kit::arg_u32(ctx, 1));
            return 0u;
        });
        rec().at(a::kSetPending, "SetPendingCombatMessage", 3, [this](uint8_t*, recomp_context* ctx) {
            line("P:", kit::arg_u32(ctx, 1));
            return 0u;
        });
        rec().at(a::kSetNext, "SetNextCombatMessage", 3, [this](uint8_t*, recomp_context* ctx) {
            line(("N" + std::to_string(kit::arg_u32(ctx, 2)) + ":").c_str(), kit::arg_u32(ctx, 1));
            return 0u;
        });
        rec().at(a::kShowPending, "ShowPendingCombatMessage", 1, [this](uint8_t*, recomp_context*) {
            lines_.push_back("S");
            return 0u;
        });
        if (real_rays_) return;
        rec().at(kRayCast, "RayCastCollision", 7, [this](uint8_t*, recomp_context* ctx) {
            if (!ground_) return 0u;
            const uint32_t hit = kit::arg_u32(ctx, 4);
            for (uint32_t i = 0; i < 3; i++) kit::wf32(hit + 4 * i, (*ground_)[i]);
            return 1u;
        });
    }
};

}  // namespace combattest
