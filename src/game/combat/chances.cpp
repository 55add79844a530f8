// The adjustments every chance of the fight ends with: the stance level (one combatant holds a
// stance for the whole fight and moves the two sides' chances apart), whether the combatant
// suits the sky, the weather and long range, standing higher, and the flat bonuses for
// attacking from behind and for skill 8. Each gives a signed 16-bit chance; the callers clamp.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

GAME_FUNC(ApplyStanceFactor) {
    const uint32_t c = abi::a0(ctx);
    const int16_t v = static_cast<int16_t>(abi::a1(ctx));
    const uint32_t level = mem_u8(rdram, record_of(rdram) + mem::combat_state::stance_level);
    if (level == 0) {
        abi::ret(ctx, static_cast<uint32_t>(int32_t{v}));
        return;
    }
    const float k = game_float(rdram, mem::stance_step) * static_cast<float>(level);
    const float factor = (mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_hostile) != 0
                             ? game_float(rdram, mem::stance_hostile_base) - k
                             : k + game_float(rdram, mem::stance_friendly_base);
    abi::ret(ctx, static_cast<uint32_t>(int32_t{scale_s16(v, factor)}));
}

GAME_FUNC(ApplySkyFitFactor) {
    const uint32_t c = abi::a0(ctx);
    int16_t v = static_cast<int16_t>(abi::a1(ctx));
    if (abi::call(CombatantFitsSkyState, rdram, ctx, c) != 0)
        v = scale_s16(v, game_float(rdram, mem::sky_fit_factor));
    else if (abi::call(CombatantOutOfSkyState, rdram, ctx, c) != 0)
        v = scale_s16(v, game_float(rdram, mem::sky_misfit_factor));
    abi::ret(ctx, static_cast<uint32_t>(int32_t{v}));
}

// The distance costs only together with a weather kind that has a penalty.
GAME_FUNC(ApplyWeatherPenalty) {
    uint32_t v = abi::a1(ctx);
    const uint32_t kind2 = abi::a2(ctx), kind1 = abi::a3(ctx);
    const uint32_t storm = abi::arg(rdram, ctx, 4), d = abi::arg(rdram, ctx, 5) & 0xFFFFu;
    const uint32_t sky = sky_record(rdram);
    if (mem_u8(rdram, sky + mem::world_clock::phase) == sky_special) v -= storm;
    const uint32_t far = d >= 7 ? d - 5 : 0;
    switch (mem_u8(rdram, sky + mem::world_clock::weather)) {
    case 1: v -= kind1 + far; break;
    case 2: v -= kind2 + far; break;
    default: break;
    }
    abi::ret(ctx, static_cast<uint32_t>(int32_t{static_cast<int16_t>(v)}));
}

GAME_FUNC(AddHeightBonus) {
    const uint32_t c = abi::a0(ctx), v = abi::a1(ctx), x = abi::a2(ctx) & 0xFFu, y = abi::a3(ctx) & 0xFFu;
    const uint32_t up = abi::arg(rdram, ctx, 4), down = abi::arg(rdram, ctx, 5);
    const uint32_t cx = abi::call(Vec2RoundX, rdram, ctx, c) & 0xFFu, cy = abi::call(Vec2RoundY, rdram, ctx, c) & 0xFFu;
    const int32_t rise =
        static_cast<int32_t>(call_game(rdram, ctx, GridHeightRise, {record_of(rdram) + mem::combat_state::grid, cx, cy, x, y}));
    const uint32_t r = rise > 0 ? v + up : rise < 0 ? v + down : v;
    abi::ret(ctx, static_cast<uint32_t>(int32_t{static_cast<int16_t>(r)}));
}

// Skill 8 is read every time, also when its multiplier is 0.
GAME_FUNC(AddChanceBonuses) {
    const uint32_t c = abi::a0(ctx), v = abi::a1(ctx), n = abi::a2(ctx), m = abi::a3(ctx);
    const uint32_t k = static_cast<uint32_t>(int32_t{static_cast<int16_t>(abi::arg(rdram, ctx, 4))});
    const uint32_t s = abi::call(GetSkillLevel, rdram, ctx, fighter_skills(rdram, c), from_behind_bonus_skill);
    abi::ret(ctx, static_cast<uint32_t>(int32_t{static_cast<int16_t>(v + n * k + m * 10u * s)}));
}

}  // namespace game
