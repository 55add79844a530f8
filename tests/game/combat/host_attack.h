/*
 * Works out expected hit chances and weapon damage from the bytes and floats that lie in console
 * memory at the moment of the call. The protected readers follow pointers from a combatant to its
 * character and on to its statistics, skills and items, and the public formulas combine what they
 * return. Sums are made in wrapping unsigned arithmetic and then cut to a signed 16-bit value,
 * which each later factor truncates again, so the order of the factors is part of the result.
 * Nothing is cached, so memory may be changed between calls, but the record, sky and character
 * pointers must be planted first.
 */
#pragma once
// A host reference of the attacks' numbers, written from the rules of the fight (not from the
// game code): the hand-weapon hit chance, the weapon damage and the missile hit chance of two
// combatants planted in console memory. What the game asks of code outside the attacks comes
// from `Answers`, as the attack fixture's doubles answer it; statistics and skill levels follow
// the character doubles' rules (current value a signed byte within 0..99 at +0x15 + i, base an
// unsigned byte capped at 99 at +0x0E + i; skill levels signed bytes within 0..15: the first
// group at +0x18 + i, the second at +0x00 + i, the third at +0x2C of the skill record).
#include <bitset>
#include <cstdint>

#include "kit.h"

namespace hostattack {

// Game data the formulas read.
inline constexpr uint32_t kRecordWord = 0x800E0BF0, kSkyWord = 0x800E303C;
// kKindStart seeds the product of the damage-kind factors and kF8 is the limit above which that
// product marks the target; the others scale the hand-weapon hit chance.
inline constexpr uint32_t kKindStart = 0x800D290C, kF1 = 0x800D2964, kF2 = 0x800D2968, kF3 = 0x800D296C,
                          kF4 = 0x800D2970, kF8 = 0x800D2980;
inline constexpr uint32_t kStanceStep = 0x800D2984, kStanceHostile = 0x800D2988, kStanceFriendly = 0x800D298C;
inline constexpr uint32_t kSkyFit = 0x800D2990, kSkyMisfit = 0x800D2994;
// kMissileThreshold is no range limit: it is the split point used when the distance is turned into
// an unsigned number.
inline constexpr uint32_t kMissileThreshold = 0x800D2998, kUnmoved = 0x800D299C, kTiredTarget = 0x800D29A0,
                          kPerHeight = 0x800D29A4, kOne = 0x800D29A8, kTiredAttacker = 0x800D29AC,
                          kPerGloom = 0x800D29B0, kSkySpecial = 0x800D29B4, kMoved = 0x800D29B8;
inline constexpr uint32_t kDiceThresholds = 0x800E0C30;
inline constexpr uint32_t kStatCap = 99;

// What the doubles of the neighbouring code answer.
struct Answers {
    // When both are set, fit wins, because sky_fit tests it first.
    bool fit = false, misfit = false;  // CombatantFitsSkyState, CombatantOutOfSkyState
    float distance = 0;                // CombatDistance
    uint32_t success = 1;              // GetSuccessLevel
    uint32_t damage_roll = 0;          // RollDice(dice, 6)
    bool spell_ok = false;             // SpellCanTarget
    // Only the low 16 bits count, and 0xFFFD to 0xFFFF add no damage.
    uint32_t cast = 0;                 // CastSpell (u16)
    std::bitset<256> active;           // IsActiveEffectIndex by index
};

struct Damage {
    uint16_t value = 0;
    bool marks_weak = false;  // the target's AI flag byte takes bits 0x12
};

// Holds a reference to the answers, not a copy: they must outlive this object, and changes made to
// them take effect at the next call. The readers are protected so that a derived reference can
// share them.
class Reference {
public:
    explicit Reference(const Answers& answers) : an_(answers) {}

    // Take weapon skill 4, weapon byte 10, skill 10 at 3 and statistics of 80: 24 + 10 + 6 + 80 =
    // 120. A target with statistic 2 at 20, base 6 at 10 and shield defence 15 leaves 120 - 40 -
    // 10 - 15 = 55, before the factors. (x, y) is the cell whose height is compared with the
    // attacker's.
    int16_t hit_chance(uint32_t a, uint32_t b, uint32_t x, uint32_t y, uint32_t behind) const {
        const uint32_t base = stat(a, 3) + stat(a, 4) + base_stat(a, 6);
        const uint32_t raw = 6 * skill_b(a, wbyte(a, 0x24)) + wbyte(a, 0x25) + 2 * skill(a, 10) + base;
        // An active slot effect on the target takes away both its statistic 2 and its shield; base
        // 6 is still subtracted.
        uint32_t s2 = 0, def = 0;
        if (!slot_effect_active(b)) {
            s2 = stat(b, 2);
            def = shield_defence(b);
        }
        int16_t v = static_cast<int16_t>(raw - 2 * s2 - base_stat(b, 6) - def);
        // Skill 8 counts from any side here, whereas in weapon_damage it helps only from behind.
        v = static_cast<int16_t>(static_cast<uint32_t>(v) + behind * 20 + 10 * skill(a, 8));
        if (stat(b, 5) == 0) v = mul(v, f(kF1));
        const int32_t rise = height_rise(x & 0xFF, y & 0xFF, cell(a, 0), cell(a, 4));
        const float fv = static_cast<float>(v);
        // The height share is added to the value in float and truncated once, not rounded on its
        // own. Higher ground for the attacker gives a positive rise.
        v = static_cast<int16_t>(trunc(f(kF2) * static_cast<float>(rise) * fv + fv));
        if (stat(a, 5) == 0) v = mul(v, f(kF3));
        if (sky_state() == 4) v = mul(v, f(kF4));
        // The floor comes last, so no factor can push the result below 5.
        return floor5(stance(a, sky_fit(v)));
    }

    int16_t missile_chance(uint32_t a, uint32_t b, uint32_t bx, uint32_t by, uint32_t behind) const {
        // The distance loses its fraction and keeps its low byte: 6.9 counts as 6.
        const uint32_t d = to_unsigned(an_.distance, f(kMissileThreshold)) & 0xFF;
        const uint32_t base = stat(a, 0) + stat(a, 2) + base_stat(a, 6);
        uint32_t c = 6 * skill_b(a, wbyte(a, 0x24)) + wbyte(a, 0x25) + 2 * skill(a, 10) + base;
        // Up to 6 cells cost nothing, then the loss starts at 2: distance 7 costs 2 and distance
        // 10 costs 5.
        if (d > 6) c -= d - 5;
        c -= base_stat(b, 6);
        if (!slot_effect_active(b)) c -= 2 * stat(b, 2) + shield_defence(b);
        int16_t v = static_cast<int16_t>(c + behind * 20);
        // The two movement factors exclude each other and sit at different places in the chain.
        // Moving them together could change the truncated result.
        const bool unmoved = kit::r8(b + 0x22) == 0;
        if (unmoved) v = mul(v, f(kUnmoved));
        if (stat(b, 5) == 0) v = mul(v, f(kTiredTarget));
        const int32_t rise = height_rise(bx & 0xFF, by & 0xFF, cell(a, 0), cell(a, 4));
        v = mul(v, f(kOne) + f(kPerHeight) * static_cast<float>(rise));
        if (stat(a, 5) == 0) v = mul(v, f(kTiredAttacker));
        v = mul(v, f(kOne) - f(kPerGloom) * kit::rf32(kit::r32(kSkyWord) + 8));
        if (sky_state() == 4) v = mul(v, f(kSkySpecial));
        if (!unmoved) v = mul(v, f(kMoved));
        return floor5(stance(a, sky_fit(v)));
    }

    // The damage dice ComputeWeaponDamage rolls (six sides each).
    uint32_t damage_dice(uint32_t a, uint32_t mult) const {
        const uint32_t s = stat(a, 4);
        // Counts the leading thresholds that are strictly below the statistic, up to eight. With
        // thresholds 10, 20, 30 and a statistic of 25 the count is 2; a multiplier of 2 and a
        // weapon byte of 3 then give 7 dice. A statistic of exactly 20 counts only 1.
        uint32_t i = 0;
        while (i <= 7 && kit::r8(kDiceThresholds + i) < s) i++;
        return (mult * i + wbyte(a, 0x26)) & 0xFF;
    }

    Damage weapon_damage(uint32_t a, uint32_t b, uint32_t behind) const {
        Damage out;
        uint32_t dmg = base_stat(a, 6) + an_.success + an_.damage_roll - protection(b, behind);
        dmg += 2 * behind * skill(a, 8);
        int16_t d = static_cast<int16_t>(dmg);
        // Protection can exceed the roll, which the cast turns into a negative number; the hit
        // still counts 1 before the kind factors.
        if (d < 1) d = 1;
        float product = f(kKindStart);
        // If no entry covers the weapon's kind, the damage stays as it is and the starting product
        // is not applied.
        if (kind_factor(b, wbyte(a, 0x29), product)) {
            int16_t scaled = mul(d, product);
            // Only a product of exactly zero can cancel the hit. Damage 3 with a factor of 0.25
            // truncates to 0 and is raised to 1.
            if (product != 0.0f && scaled <= 0) scaled = 1;
            const uint32_t ai = kit::r32(b + 0x44);
            out.marks_weak = product > f(kF8) && ai != 0 && (kit::r8(ai + 9) & 0x08) != 0;
            d = scaled;
        }
        if (d < 0) d = 0;
        uint32_t spell = 0;
        const uint32_t w = weapon(a);
        if (w != 0 && kit::r32(w + 0x1C) != 0 && an_.spell_ok) {
            spell = an_.cast & 0xFFFF;
            if (spell >= 0xFFFD) spell = 0;
        }
        // Spell damage is added after the scaling, so the kind factors do not touch it.
        out.value = static_cast<uint16_t>(static_cast<uint32_t>(d) + spell);
        return out;
    }

    // The entry kinds that apply to a damage kind.
    static bool kind_covers(uint32_t x, uint32_t k) {
        // x is the damage kind, k the entry's kind. Entry kind 9 covers 1, 2 and 4 to 13, and
        // entry kind 3 covers 14 and 15 besides itself. Damage kind 3 is therefore not covered by
        // 9.
        if (k == 0) return false;
        if (k == x) return true;
        const bool general = x == 1 || x == 2 || (x >= 4 && x <= 13);
        return (k == 9 && general) || (k == 3 && (x == 14 || x == 15));
    }

protected:
    static uint32_t character(uint32_t c) { return kit::r32(c + 0x40); }
    static uint32_t weapon(uint32_t c) { return kit::r32(character(c) + 0x24); }
    // Without a weapon each of its bytes reads as 0, so an unarmed attacker uses skill 0 of the
    // second group.
    static uint32_t wbyte(uint32_t c, uint32_t at) {
        const uint32_t w = weapon(c);
        return w == 0 ? 0 : kit::r8(w + at);
    }
    static uint32_t stat(uint32_t c, uint32_t i) {
        // The byte is signed: 200 reads as -56 and becomes 0, while the same byte as a base value
        // is capped to 99.
        const int32_t v = kit::rs8(kit::r32(character(c) + 0x18) + 0x15 + i);
        return static_cast<uint32_t>(v < 0 ? 0 : v > static_cast<int32_t>(kStatCap) ? kStatCap : v);
    }
    static uint32_t base_stat(uint32_t c, uint32_t i) {
        const uint32_t v = kit::r8(kit::r32(character(c) + 0x18) + 0x0E + i);
        return v < kStatCap ? v : kStatCap;
    }
    static uint32_t level_at(uint32_t a) {
        const int32_t v = kit::rs8(a);
        return static_cast<uint32_t>(v < 0 ? 0 : v > 15 ? 15 : v);
    }
    static uint32_t skills(uint32_t c) { return kit::r32(character(c) + 0x1C); }
    static uint32_t skill(uint32_t c, uint32_t i) { return level_at(skills(c) + 0x18 + i); }
    static uint32_t skill_b(uint32_t c, uint32_t i) { return level_at(skills(c) + (i & 0xFF)); }
    static uint32_t skill_c(uint32_t c) { return level_at(skills(c) + 0x2C); }
    static float f(uint32_t a) { return kit::rf32(a); }
    static uint32_t sky_state() { return kit::r8(kit::r32(kSkyWord) + 2); }

    static int32_t trunc(float v) {
        // The negated test also catches NaN. Converting such values directly would be undefined in
        // C++, so they get a fixed result.
        if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
        return static_cast<int32_t>(v);
    }
    // Truncates toward zero and keeps the low 16 bits: 55 x 0.9 gives 49, and -7 x 0.5 gives -3.
    static int16_t mul(int16_t v, float factor) { return static_cast<int16_t>(trunc(static_cast<float>(v) * factor)); }
    static uint32_t to_unsigned(float v, float threshold) {
        // With a threshold of 2 to the 31st, this covers the upper half of the unsigned range,
        // which a signed conversion cannot hold.
        if (v >= threshold) return static_cast<uint32_t>(trunc(v - threshold)) | 0x80000000u;
        return static_cast<uint32_t>(trunc(v));
    }
    static int16_t floor5(int16_t v) { return v < 5 ? int16_t{5} : v; }

    // A position's cell: half away from zero, the low byte.
    static uint32_t cell(uint32_t c, uint32_t at) {
        const double v = kit::rf32(c + at);
        int32_t w;
        if (v > 0.0) {
            const double s = v + 0.5;
            w = !(s > -2147483649.0 && s < 2147483648.0) ? INT32_MIN : static_cast<int32_t>(s);
        } else {
            // Negative positions are rounded as positive ones and then negated, so -2.5 becomes
            // -3, or 0xFD as a byte. The negation is done unsigned because INT32_MIN has no
            // positive counterpart.
            const double s = 0.5 - v;
            const int32_t t = !(s > -2147483649.0 && s < 2147483648.0) ? INT32_MIN : static_cast<int32_t>(s);
            w = static_cast<int32_t>(0u - static_cast<uint32_t>(t));
        }
        return static_cast<uint32_t>(w) & 0xFF;
    }
    // Height of (x2, y2) minus that of (x1, y1); 127 when either is off the grid.
    static int32_t height_rise(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
        const uint32_t grid = kit::r32(kRecordWord) + 0x3C;
        const uint32_t w = kit::r8(grid + 0x4E22), h = kit::r8(grid + 0x4E23);
        // Cells are unsigned bytes, so -1 arrives as 255 and fails the same upper check.
        if (x1 >= w || y1 >= h || x2 >= w || y2 >= h) return 127;
        // Cells are stored column by column with 100 bytes per x. The top bit of a cell is not
        // part of the height and is masked off.
        return static_cast<int32_t>(kit::r8(grid + x2 * 100 + y2) & 0x7F) -
               static_cast<int32_t>(kit::r8(grid + x1 * 100 + y1) & 0x7F);
    }

    bool slot_effect_active(uint32_t c) const {
        const uint32_t table = kit::r32(character(c) + 0x34);
        if (table == 0) return false;
        for (uint32_t i = 0; i < 15; i++) {
            const uint32_t e = kit::r32(table + 4 * i);
            if (e != 0 && an_.active[kit::r8(e)]) return true;
        }
        return false;
    }
    static uint32_t hand_item(uint32_t c) {
        const uint32_t hands = kit::r32(character(c) + 0x20);
        return hands == 0 ? 0 : kit::r32(hands + 4);
    }
    static uint32_t shield_defence(uint32_t c) {
        const uint32_t hand = hand_item(c);
        // An empty hand still leaves skill 10. With a third-group skill of 3, an item byte of 6
        // and skill 10 at 4 the defence is 22.
        return (skill_c(c) * (hand == 0 ? 0 : kit::r8(hand + 0x24)) + skill(c, 10)) & 0xFF;
    }
    static uint32_t armour(uint32_t c) {
        const uint32_t ch = character(c);
        uint32_t penalty = 0, bonus = 0;
        const uint32_t effects = kit::r32(ch + 0x38);
        for (uint32_t i = 0; effects != 0 && i < 7; i++) {
            const uint32_t e = kit::r32(effects + 4 * i);
            if (e == 0) continue;
            // Entries of kind 3 add up, while several of kind 15 still give 15 only once.
            if (kit::r8(e) == 3) penalty = (penalty + kit::r8(e + 1)) & 0xFF;
            if (kit::r8(e) == 15) bonus = 15;
        }
        const uint32_t hands = kit::r32(ch + 0x20);
        const uint32_t body = hands == 0 ? 0 : kit::r32(hands);
        const uint32_t xp = kit::r32(ch + 0x14);
        // Skill 10 is divided as an integer, so levels 0 to 15 add 0 to 3. The sum is signed so
        // that a large penalty ends at 0 instead of wrapping.
        const int32_t total = static_cast<int32_t>((xp == 0 ? 0 : kit::r8(xp + 2)) + (body == 0 ? 0 : kit::r8(body + 0x25)) +
                                                   skill(c, 10) / 5 + bonus) -
                              static_cast<int32_t>(penalty);
        return total > 0 ? static_cast<uint32_t>(total) & 0xFF : 0;
    }
    static uint32_t protection(uint32_t c, uint32_t behind) {
        uint32_t p = armour(c);
        const uint32_t hand = hand_item(c);
        // The second-hand item protects only against attacks that do not come from behind.
        if (hand != 0 && behind == 0) p = (p + kit::r8(hand + 0x25)) & 0xFF;
        return p;
    }
    // The product of the factors of every entry of c whose kind covers damage kind x.
    static bool kind_factor(uint32_t c, uint32_t x, float& product) {
        // Multiplies into the caller's product, which must already hold its starting value. The
        // sources are taken in a fixed order because float rounding can depend on it, so the
        // combatant's own two entries stay interleaved with the hand record's items.
        bool found = false;
        const auto take = [&](uint32_t k, float factor) {
            if (!kind_covers(x, k)) return;
            product = product * factor;
            found = true;
        };
        const auto item = [&](uint32_t it) {
            // An item without an entry pointer at +0x20 is skipped; otherwise the entry holds its
            // kind in byte 0 and its factor at +4.
            if (it == 0 || kit::r32(it + 0x20) == 0) return;
            take(kit::r8(kit::r32(it + 0x20)), kit::rf32(kit::r32(it + 0x20) + 4));
        };
        const uint32_t ch = character(c), hands = kit::r32(ch + 0x20);
        take(kit::r8(c + 0x30), kit::rf32(c + 0x34));
        if (hands != 0) item(kit::r32(hands));
        take(kit::r8(c + 0x38), kit::rf32(c + 0x3C));
        if (hands != 0) item(kit::r32(hands + 4));
        item(kit::r32(ch + 0x24));
        const uint32_t list = kit::r32(ch + 0x28);
        if (list != 0 && kit::r32(list) != 0)
            for (uint32_t i = 0; i < kit::r8(list + 4); i++) item(kit::r32(kit::r32(list) + 4 * i));
        return found;
    }

    int16_t sky_fit(int16_t v) const {
        if (an_.fit) return mul(v, f(kSkyFit));
        if (an_.misfit) return mul(v, f(kSkyMisfit));
        return v;
    }
    static int16_t stance(uint32_t c, int16_t v) {
        const uint32_t level = kit::r8(kit::r32(kRecordWord) + 0x13);
        if (level == 0) return v;
        const float k = f(kStanceStep) * static_cast<float>(level);
        // Bit 0x10 of the combatant picks the side, and the level moves the two sides in opposite
        // directions: with a step of 0.1, level 2 and both starts at 1, the factors are 0.8 and
        // 1.2.
        const float factor = (kit::r16(c + 0x2C) & 0x10) != 0 ? f(kStanceHostile) - k : k + f(kStanceFriendly);
        return mul(v, factor);
    }

    const Answers& an_;
};

}  // namespace hostattack
