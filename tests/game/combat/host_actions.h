#pragma once
// A host reference of three numbers of spells and thrown items, written from the rules of the
// fight (not from the game code): the cast chance, the target's resistance value and the
// throw's hit chance of combatants planted in console memory. Statistics and skill levels
// follow the character doubles' rules (current value a signed byte within 0..99 at +0x15 + i,
// base an unsigned byte capped at 99 at +0x0E + i; skill levels signed bytes within 0..15:
// the first group at +0x18 + i, the second at +0x00 + i, the third at +0x2C); the neighbours'
// answers (sky fit, misfit, from behind) come as the doubles give them.
#include <cstdint>

#include "host_attack.h"
#include "kit.h"

namespace hostactions {

inline constexpr uint32_t kT4 = 0x800D29CC, kT5 = 0x800D29DC, kSame = 0x800D29F8, kOther = 0x800D29FC;
inline constexpr uint32_t kSortPairs = 0x800D2958;

// The attacks' reference lends its readers of statistics, skills and the shield's defence
// and its chance modifiers (sky fit, stance); the neighbours' answers are its `Answers`.
class Reference : private hostattack::Reference {
public:
    Reference(const hostattack::Answers& an, bool behind) : hostattack::Reference(an), behind_(behind) {}

    // 6 x rank + 4 x statistic 0 + base 6, times the sky's factor for the caster's hands, the
    // stance; at least 5 unless negative.
    int16_t cast_chance(uint32_t a, uint32_t rank) const {
        const uint32_t base = 6 * rank + 4 * stat(a, 0) + base_stat(a, 6);
        const uint32_t sky = kit::r32(hostattack::kSkyWord);
        const float f = two_hands(a) ? kit::rf32(kT5 + 4 * kit::r8(sky + 2)) : kit::rf32(kT4 + 4 * kit::r8(sky + 3));
        const int16_t v = stance(a, static_cast<int16_t>(trunc(static_cast<float>(static_cast<int32_t>(base)) * f)));
        return static_cast<uint16_t>(v) < 5 ? int16_t{5} : v;
    }

    // 3 x statistic 1 + statistic 3 + base 6 of the target, its slot bonus against the spell,
    // scaled by kind when the spell's flags ask.
    int16_t resistance(uint32_t a, uint32_t b, uint32_t spell) const {
        int16_t r = static_cast<int16_t>(3 * stat(b, 1) + stat(b, 3) + base_stat(b, 6));
        const uint32_t bonus = slot_bonus(b, spell);
        if (bonus != 0) r = static_cast<int16_t>(r + bonus);
        if ((kit::r8(spell + 0x20) & 3) != 0) r = mul(r, kit::rf32(two_hands(a) == two_hands(b) ? kSame : kOther));
        return r;
    }

    int16_t throw_chance(uint32_t a, uint32_t b, uint32_t d) const {
        uint32_t c = 2 * skill(a, 10) + 6 * skill_b(a, 9) + stat(a, 0) + stat(a, 2) + base_stat(a, 6) + 40;
        c -= (shield_defence(b) >> 1) & 0xFF;
        c -= stat(b, 2) + base_stat(b, 6);
        if (d > 6) c -= d - 5;
        int16_t v = static_cast<int16_t>(static_cast<int16_t>(c) + (behind_ ? 20 : 0));
        if (stat(b, 5) == 0) v = static_cast<int16_t>(v + 10);
        if (kit::r8(b + 0x22) != 0) v = static_cast<int16_t>(v - 20);
        if ((kit::r16(a + 0x2C) & 0x8) != 0) v = static_cast<int16_t>(v - 25);
        v = stance(a, sky_fit(weather(v, 20, 10, 30, d)));
        return floor5(v);
    }

private:
    static bool two_hands(uint32_t c) { return (kit::r8(kit::r32(character(c) + 0x14) + 0x0C) & 0x04) != 0; }
    // The sky's storm costs `storm`; weather kinds 1 and 2 cost their penalty and the cells
    // beyond 6.
    static int16_t weather(int16_t v, uint32_t kind2, uint32_t kind1, uint32_t storm, uint32_t d) {
        const uint32_t sky = kit::r32(hostattack::kSkyWord);
        uint32_t r = static_cast<uint32_t>(v);
        if (sky_state() == 4) r -= storm;
        const uint32_t far = d >= 7 ? d - 5 : 0;
        if (kit::r8(sky + 4) == 1) r -= kind1 + far;
        if (kit::r8(sky + 4) == 2) r -= kind2 + far;
        return static_cast<int16_t>(r);
    }
    // The first slot entry whose kind a pair names for the spell's sort byte: 6 x its value.
    static uint32_t slot_bonus(uint32_t c, uint32_t spell) {
        const uint32_t table = kit::r32(character(c) + 0x34);
        for (uint32_t i = 0; table != 0 && i < 15; i++) {
            const uint32_t e = kit::r32(table + 4 * i);
            if (e == 0) continue;
            for (uint32_t p = 0; p < 5; p++) {
                const uint32_t key = kit::r8(kSortPairs + 2 * p);
                if (key == 0xFF) break;
                if (key == kit::r8(e) && kit::r8(kSortPairs + 2 * p + 1) == kit::r8(spell + 0x15))
                    return (kit::r8(e + 1) * 6u) & 0xFF;
            }
        }
        return 0;
    }

    bool behind_;
};

}  // namespace hostactions
