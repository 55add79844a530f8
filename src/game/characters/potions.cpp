// Potions on a character: whether a potion of a kind would do anything now, the lasting
// potion effects in the seven potion slots with the statistic and skill changes they make,
// their countdown and removal, the two direct cures and the potion name table.
#include "characters/local.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

namespace {

// Kinds with a lasting potion effect and what each changes: a statistic shift or a skill
// level (Strength, Dexterity; Loremaster, Diplomat, Stealth).
struct PotionChange {
    uint8_t kind;
    bool skill;
    uint8_t index;
    int8_t amount;
};
constexpr PotionChange kPotionChanges[] = {
    {9, false, strength, 10}, {10, false, dexterity, 10}, {13, true, 3, 3}, {14, true, 1, 3}, {16, true, stealth, 3},
};

const PotionChange* change_of(uint32_t kind) {
    for (const PotionChange& p : kPotionChanges)
        if (p.kind == kind) return &p;
    return nullptr;
}
// The change of a kind made (sign 1) or taken back (sign -1).
void potion_change(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t kind, int32_t sign) {
    const PotionChange* p = change_of(kind);
    if (p == nullptr) return;
    const uint32_t amount = static_cast<uint32_t>(static_cast<int32_t>(p->amount) * (p->skill ? sign : 1));
    if (p->skill)
        abi::call(AdjustSkillLevel, rdram, ctx, skills_of(rdram, c), p->index, amount);
    else
        abi::call(sign > 0 ? ApplyStatShift : RevertStatShift, rdram, ctx, c, p->index, amount);
}

bool holds_status(uint8_t* rdram, uint32_t c, uint32_t kind) {
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == kind) return true;
    }
    return false;
}
bool is_curable(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t j) {
    return abi::call(IsCurableEffect, rdram, ctx, c, effect_at(rdram, c, j)) != 0;
}

}  // namespace

// Callers show the message only when the answer is 0, though some kinds fill it either way.
GAME_FUNC(can_use_potion) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx) & 0xFFu, m = abi::a2(ctx);
    const auto message = [&](uint32_t text) {
        if (m != 0) abi::call(CopyString, rdram, ctx, m, text);
    };
    // A status effect the potion ends makes it usable without a message.
    const auto answers = [&](uint32_t status) {
        if (holds_status(rdram, c, status)) return true;
        message(mem::potion_no_effect_text);
        return false;
    };
    uint32_t usable = 0;
    switch (k) {
    case 4:
    case 6:
        message(mem::potion_no_effect_text);
        usable = abi::call(GetHP, rdram, ctx, c) != abi::call(GetMaxHP, rdram, ctx, c);
        break;
    case 5:
        usable = answers(31) ||
                 stat(rdram, ctx, stats_of(rdram, c), stamina) < base_stat(rdram, ctx, stats_of(rdram, c), stamina);
        break;
    case 7:
        usable = answers(36);
        break;
    case 8:
        for (uint32_t j = 0; j < effect_slots && usable == 0; j++) usable = is_curable(rdram, ctx, c, j);
        if (usable == 0) message(mem::potion_no_effect_text);
        break;
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
        message(mem::potion_no_effect_text);
        usable = abi::call(HasPotionEffect, rdram, ctx, c, k) == 0;
        break;
    default:
        message(mem::potion_refused_text);
        break;
    }
    abi::ret(ctx, usable);
}

GAME_FUNC(HasPotionEffect) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx) & 0xFFu;
    if (!has_potion_slots(rdram, c)) return abi::ret(ctx, 0);
    for (uint32_t j = 0; j < potion_slots; j++) {
        const uint32_t r = potion_at(rdram, c, j);
        if (r != 0 && mem_u8(rdram, r + mem::potion_effect::kind) == k) return abi::ret(ctx, 1);
    }
    abi::ret(ctx, 0);
}

// The same kind may be added twice; can_use_potion is what refuses one already active.
GAME_FUNC(AddPotionEffect) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx) & 0xFFu, b = abi::a2(ctx) & 0xFFu, t = abi::a3(ctx);
    if (!has_potion_slots(rdram, c)) return;
    const uint32_t slots = mem_u32(rdram, c + mem::character::potions);
    for (uint32_t j = 0; j < potion_slots; j++) {
        if (mem_u32(rdram, slots + 4 * j) != 0) continue;
        const uint32_t r = alloc(rdram, ctx, mem::potion_effect::size, mem::characters_tag);
        mem_u32(rdram, slots + 4 * j) = r;
        abi::call(InitPotionEffect, rdram, ctx, r, k, b, t);
        potion_change(rdram, ctx, c, k, 1);
        return;
    }
}

GAME_FUNC(UndoPotionEffect) {
    const uint32_t c = abi::a0(ctx), j = abi::a1(ctx) & 0xFFu;
    if (!has_potion_slots(rdram, c)) return;
    if (const uint32_t r = potion_at(rdram, c, j); r != 0) potion_change(rdram, ctx, c, mem_u8(rdram, r + mem::potion_effect::kind), -1);
}

GAME_FUNC(RemovePotionEffect) {
    const uint32_t c = abi::a0(ctx), j = abi::a1(ctx) & 0xFFu;
    if (!has_potion_slots(rdram, c)) return;
    const uint32_t r = potion_at(rdram, c, j);
    if (r == 0) return;
    abi::call(UndoPotionEffect, rdram, ctx, c, j);
    abi::call(ReleasePotionVisual, rdram, ctx, r);
    release(rdram, ctx, r, mem::characters_tag);
    mem_u32(rdram, mem_u32(rdram, c + mem::character::potions) + 4 * j) = 0;
}

GAME_FUNC(TickPotionEffects) {
    const uint32_t c = abi::a0(ctx), f = abi::a1(ctx), m = abi::a2(ctx);
    if (!has_potion_slots(rdram, c) || is_dead_now(rdram, c)) return abi::ret(ctx, 0);
    for (uint32_t j = 0; j < potion_slots; j++) {
        const uint32_t r = potion_at(rdram, c, j);
        if (r == 0) continue;
        const uint32_t e = f != 0 ? static_cast<uint32_t>(recomp::mem_s16(rdram, the_clock(rdram) + mem::world_clock::step)) : 0;
        if (abi::call(TickPotionEffect, rdram, ctx, r, e, m) == 1) abi::call(RemovePotionEffect, rdram, ctx, c, j);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(InitPotionEffect) {
    const uint32_t r = abi::a0(ctx);
    mem_u8(rdram, r + mem::potion_effect::kind) = static_cast<uint8_t>(abi::a1(ctx));
    mem_u8(rdram, r + mem::potion_effect::byte) = static_cast<uint8_t>(abi::a2(ctx));
    mem_u32(rdram, r + mem::potion_effect::ticks) = abi::a3(ctx);
    mem_u32(rdram, r + mem::potion_effect::visual) = no_visual;
}

GAME_FUNC(ReleasePotionVisual) {
    const uint32_t handle = mem_u32(rdram, abi::a0(ctx) + mem::potion_effect::visual);
    if (handle != no_visual && mem_u8(rdram, mem::game_mode) == mode_combat)
        abi::call_at(rdram, ctx, fn::func_8008AA4C, {handle});
}

// Every potion effect counts down, with no lasting value; a call without elapsed ticks is one
// combat turn.
GAME_FUNC(TickPotionEffect) {
    const uint32_t r = abi::a0(ctx), e = abi::a1(ctx) & 0xFFFFu, m = abi::a2(ctx);
    uint32_t& d = mem_u32(rdram, r + mem::potion_effect::ticks);
    if (d == 0) return abi::ret(ctx, 1);
    const uint32_t k = e != 0 ? e * m : ticks_per_turn;
    d = k >= d ? 0 : d - k;
    abi::ret(ctx, 0);
}

GAME_FUNC(RecoverStamina) {
    const uint32_t c = abi::a0(ctx);
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e != 0 && mem_u8(rdram, e + mem::status_effect::id) == 31) abi::call(func_800724B8, rdram, ctx, c, j, 0);
    }
    abi::call(RestoreStamina, rdram, ctx, c, 0);
}

GAME_FUNC(CureAll) {
    const uint32_t c = abi::a0(ctx);
    uint32_t cured = 0;
    for (uint32_t j = 0; j < effect_slots; j++) {
        if (!is_curable(rdram, ctx, c, j)) continue;
        abi::call(func_800724B8, rdram, ctx, c, j, 0);
        cured = 1;
    }
    abi::ret(ctx, cured);
}

GAME_FUNC(LoadPotionNames) {
    mem_u32(rdram, mem::potion_names) = abi::call_at(rdram, ctx, fn::LoadTextTable, {potion_names_rom, potion_names_size});
}

GAME_FUNC(FreePotionNames) { abi::call_at(rdram, ctx, fn::FreeTextTable, {mem_u32(rdram, mem::potion_names)}); }

}  // namespace game
