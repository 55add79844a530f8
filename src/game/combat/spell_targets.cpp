// Whom the spell or item in use reaches: the source's side rule and per-spell restrictions,
// whether the caster may cast now (stamina, charges, the sky), the area around the caster or
// the aimed point, then the grid line or the sight line from an eye point above the centre.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Asks by the character behind the combatant, not by the combatant itself. The answer can be 0, so
// SpellTargetCount, SpellTargetsFriends and SpellCanTarget test it before reading the record.
uint32_t source_of(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call_at(rdram, ctx, fn::GetSourceRecord, {character_of(rdram, c)});
}
uint32_t effective_rank(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t source) {
    return abi::call_at(rdram, ctx, fn::GetEffectiveRank, {character_of(rdram, c), source});
}
// Reads the id out of the record without a null test, so the source must already be known to be
// nonzero.
uint32_t source_index(uint8_t* rdram, recomp_context* ctx, uint32_t source) {
    return lookup(rdram, ctx, mem_u16(rdram, source + mem::item_base::id));
}
// Compares the hostile bit alone: two hostile combatants match, and so do two that are not
// hostile. A combatant always matches itself.
bool sides_match(uint8_t* rdram, uint32_t a, uint32_t b) {
    return (mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_hostile) == (mem_u16(rdram, b + mem::combatant::flags) & mem::combatant::flag_hostile);
}
// The number is read from game memory on each call, so a changed byte there changes which entity
// the rule names.
uint32_t entity_id(uint8_t* rdram, uint32_t number_at) { return entity_type | mem_u8(rdram, number_at); }

// The eye the sight line starts from: the ground under the centre, raised by the eye height;
// without ground there, a fixed height.
void eye_point(uint8_t* rdram, recomp_context* ctx, float cx, float cy, uint32_t eye, uint32_t scratch) {
    // Three vectors spaced 0x10 apart, so the caller must supply at least 0x2C bytes of scratch.
    const uint32_t from = scratch, to = scratch + 0x10, hit = scratch + 0x20;
    // The middle component is the height. The combat plane's second coordinate, cy, therefore goes
    // into the third component, here and in the ray's lower end.
    recomp::store_f32(rdram, from, cx);
    recomp::store_f32(rdram, from + 4, eye_ray_top);
    recomp::store_f32(rdram, from + 8, cy);
    recomp::store_f32(rdram, to, cx);
    recomp::store_f32(rdram, to + 4, eye_ray_bottom);
    recomp::store_f32(rdram, to + 8, cy);
    const uint32_t owner = mem_u32(rdram, mem::terrain_record) + mem::terrain::collision;
    if (call_game(rdram, ctx, RayCastCollision, {owner, from, to, abi::float_bits(eye_ray_radius), hit, 0, 0}) != 0) {
        recomp::store_f32(rdram, eye, recomp::load_f32(rdram, hit));
        recomp::store_f32(rdram, eye + 4, recomp::load_f32(rdram, hit + 4) + recomp::load_f32(rdram, mem::eye_height));
        recomp::store_f32(rdram, eye + 8, recomp::load_f32(rdram, hit + 8));
    } else {
        recomp::store_f32(rdram, eye, cx);
        recomp::store_f32(rdram, eye + 4, eye_no_ground);
        recomp::store_f32(rdram, eye + 8, cy);
    }
}

}  // namespace

// The order matters: SpellCanTarget refuses a zero source, and only after that may source_index
// and the spell record be read. The area test comes next, and the line tests run last, on targets
// that passed everything else.
GAME_FUNC(SpellReachesTarget) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const auto answer = [&](bool v) { abi::ret(ctx, v ? 1 : 0); };
    const uint32_t focus = mem_u8(rdram, mem::fight_marked_a);
    if (focus == mem_u8(rdram, b + mem::combatant::actor_slot) || focus == mem_u8(rdram, a + mem::combatant::actor_slot)) return answer(false);
    const uint32_t s = source_of(rdram, ctx, a);
    if (abi::call(SpellCanTarget, rdram, ctx, a, b, s) == 0) return answer(false);
    const uint32_t idx = source_index(rdram, ctx, s);
    if (abi::call(CasterCanCastNow, rdram, ctx, a, b, s) == 0) return answer(false);
    // A spell bound to its caster is settled here, before any area or line test: the caster is
    // accepted, anyone else refused.
    if (idx == spell_self_only || mem_u8(rdram, s + mem::spell_record::target_mode) == targets_self) return answer(b == a);

    const uint32_t rank = effective_rank(rdram, ctx, a, s) & 0xFFu;
    // The radius grows with rank: rank 3 with a record radius of 4 reaches 12. For a spell aimed
    // at a point this product is replaced below by the rank alone.
    uint32_t radius = rank * mem_u8(rdram, s + mem::spell_record::radius);
    float cx = recomp::load_f32(rdram, a + mem::combatant::x), cy = recomp::load_f32(rdram, a + mem::combatant::y);
    uint32_t ccx, ccy;
    if ((mem_u8(rdram, s + mem::spell_record::flags) & mem::spell_record::aimed_at_point) != 0) {
        const uint32_t record = record_of(rdram);
        cx = recomp::load_f32(rdram, record + mem::combat_state::look_x);
        cy = recomp::load_f32(rdram, record + mem::combat_state::look_y);
        // Only the grid line uses the rounded cell. The area test and the eye point keep the exact
        // aimed position.
        ccx = round_half_away(rdram, cx, mem::aim_round_x);
        ccy = round_half_away(rdram, cy, mem::aim_round_y);
        radius = rank;
    } else {
        ccx = pair_cell_x(rdram, ctx, a) & 0xFFu;
        ccy = pair_cell_y(rdram, ctx, a) & 0xFFu;
    }
    // This spell skips only the distance test; it still needs a clear grid line, a shared cell or
    // a clear line of fire.
    if (idx != spell_anywhere &&
        call5(rdram, ctx, IsInsideArea, 0, b, abi::float_bits(static_cast<float>(radius)), abi::float_bits(cx), abi::float_bits(cy)) == 0)
        return answer(false);

    // The frame holds the target's cell bytes at 0x18, the eye at 0x20, the aim point at 0x30 and
    // eye_point's scratch from 0x40 to the frame's end. Enlarging one of them means moving the
    // others.
    StackFrame locals(ctx, 0x70);
    const uint32_t cell = locals.base() + 0x18, eye = locals.base() + 0x20, target = locals.base() + 0x30;
    pair_cell_into(rdram, ctx, b, cell, cell + 1);
    const uint32_t bx = mem_u8(rdram, cell), by = mem_u8(rdram, cell + 1);
    const uint32_t grid = record_of(rdram) + mem::combat_state::grid;
    // A clear grid line is enough by itself. The line of fire is traced only when the grid line is
    // blocked and the two cells differ.
    if (call5(rdram, ctx, GridLineClear, grid, ccx, ccy, bx, by) != 0) return answer(true);
    if (ccx == bx && ccy == by) return answer(true);
    const uint32_t actor = actor_of(rdram, b);
    if (actor == 0) return answer(false);
    eye_point(rdram, ctx, cx, cy, eye, locals.base() + 0x40);
    for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, target + i) = mem_u32(rdram, actor + mem::actor::position + i);
    call_game(rdram, ctx, GetIdHeight, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, character_of(rdram, b) + mem::character::id)});
    // The height comes back in f0, so it must be read before another call overwrites it. With a
    // height of 2.0, an effective size of 0.5 and a position height of 10, the aim point lies at
    // 11.5.
    const float lift = abi::f0(ctx) - recomp::load_f32(rdram, actor + mem::actor::effective_size);
    recomp::store_f32(rdram, target + 4, recomp::load_f32(rdram, target + 4) + lift);
    const uint32_t slot = mem_u8(rdram, b + mem::combatant::actor_slot);
    answer(call5(rdram, ctx, LineOfFireClear, grid, eye, target, slot, slot) != 0);
}

GAME_FUNC(SpellCanTarget) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), s = abi::a2(ctx);
    const auto answer = [&](bool v) { abi::ret(ctx, v ? 1 : 0); };
    const uint32_t ch = character_of(rdram, b);
    // The zero test on the source has to stay ahead of the side rule, which reads the record.
    if (s == 0 || (mem_u16(rdram, b + mem::combatant::flags) & mem::combatant::flag_off_field) != 0 || abi::call(IsDead, rdram, ctx, ch) != 0)
        return answer(false);
    const uint32_t side = mem_u8(rdram, s + mem::spell_record::side);
    // A side value that is neither of these two passes both tests, so such a spell may reach
    // either side.
    if (side == side_own && !sides_match(rdram, a, b)) return answer(false);
    if (side == side_other && sides_match(rdram, a, b)) return answer(false);
    if (abi::call_at(rdram, ctx, fn::HasEffect, {ch, source_index(rdram, ctx, s)}) != 0) return answer(false);
    // A nonzero answer means refusal here, the reverse of SpellAllowsEntity below.
    if (abi::call_at(rdram, ctx, fn::CheckCastTarget, {ch, s}) != 0) return answer(false);
    answer(abi::call(SpellAllowsEntity, rdram, ctx, a, b, s) != 0);
}

// Restricts a few particular spells to certain entities, or bars a category from them. A spell
// matching none of the branches is allowed on everyone. The caster argument is not read.
GAME_FUNC(SpellAllowsEntity) {
    const uint32_t b = abi::a1(ctx), s = abi::a2(ctx);
    const uint32_t idx = source_index(rdram, ctx, s);
    const uint32_t id = mem_u16(rdram, character_of(rdram, b) + mem::character::id);
    bool allowed = true;
    if (idx == spell_special_a || idx == spell_special_b) {
        allowed = abi::call(IsSpecialCharacter, rdram, ctx, id) != 0;
    } else if (idx == spell_not_category) {
        const uint32_t row = record_at(rdram, entity, lookup(rdram, ctx, id));
        allowed = mem_u8(rdram, row + mem::character_row::category) != excluded_category;
    } else if (idx == spell_one_kind) {
        allowed = id == entity_id(rdram, mem::one_kind_number);
    } else if (idx == spell_two_kinds) {
        allowed = id == entity_id(rdram, mem::two_kinds_number_a) || id == entity_id(rdram, mem::two_kinds_number_b);
    }
    abi::ret(ctx, allowed ? 1 : 0);
}

// Only a game-steered combatant that drives its own turns is held to stamina, charges, the
// target's suitability and the sky.
GAME_FUNC(CasterCanCastNow) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), s = abi::a2(ctx);
    const auto answer = [&](bool v) { abi::ret(ctx, v ? 1 : 0); };
    const uint32_t ai = mem_u32(rdram, a + mem::combatant::ai);
    if (ai == 0 || (mem_u8(rdram, ai + mem::ai_record::flags) & ai_drives_turns) == 0) return answer(true);
    const uint32_t ch = character_of(rdram, a);
    const uint32_t rank = effective_rank(rdram, ctx, a, s);
    const uint32_t cost = abi::call_at(rdram, ctx, fn::GetSpellStaminaCost, {ch, s, rank});
    // The comparison is signed, and stamina equal to the cost is enough: a cost of 5 passes with 5
    // and fails with 4.
    if (static_cast<int32_t>(abi::call(GetStat, rdram, ctx, stats_of(rdram, a), stamina)) < static_cast<int32_t>(cost))
        return answer(false);
    if (abi::call_at(rdram, ctx, fn::GetSourceCharges, {ch}) == 0) return answer(false);
    if (abi::call_at(rdram, ctx, fn::CheckCastTarget, {character_of(rdram, b), s}) != 0) return answer(false);
    // The time-of-day check also answers 0 when casting is permitted, hence the comparison.
    answer(abi::call_at(rdram, ctx, fn::CheckCastTimeOfDay, {ch, s}) == 0);
}

// The radius and the centre arrive as float bit patterns in integer arguments, the centre's second
// coordinate as the fifth. The first argument is not read. A combatant without an actor counts as
// outside.
GAME_FUNC(IsInsideArea) {
    const uint32_t c = abi::a1(ctx);
    const float r = abi::arg_float_word(abi::a2(ctx));
    const uint32_t x = abi::a3(ctx), y = abi::arg(rdram, ctx, 4);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // Every spell target is measured: while the vector routines run as built the distance is
    // worked out on values (f0 left as the calls leave it).
    if (unpatched({Vec2Distance, Vec2Sub, Vec2Length})) {
        const float dx = word_float(x) - ld(rdram, actor + mem::actor::position);
        const float dy = word_float(y) - ld(rdram, actor + mem::actor::position + 8);
        const float d = call_sqrtf(rdram, ctx, dx * dx + dy * dy);
        abi::ret_float(ctx, d);
        // The target's own size extends the reach and the edge counts as inside: radius 6 with
        // size 0.5 accepts a distance of exactly 6.5.
        abi::ret(ctx, recomp::load_f32(rdram, actor + mem::actor::effective_size) + r >= d ? 1 : 0);
        return;
    }
    // When one of the three vector routines is patched, the distance goes through the real call on
    // vectors in game memory, so the replacement takes effect.
    StackFrame locals(ctx, 0x20);
    const uint32_t centre = locals.base() + 0x10, at = locals.base() + 0x18;
    mem_u32(rdram, centre) = x;
    mem_u32(rdram, centre + 4) = y;
    mem_u32(rdram, at) = mem_u32(rdram, actor + mem::actor::position);
    mem_u32(rdram, at + 4) = mem_u32(rdram, actor + mem::actor::position + 8);
    abi::call(Vec2Distance, rdram, ctx, centre, at);
    const float d = abi::f0(ctx);
    abi::ret(ctx, recomp::load_f32(rdram, actor + mem::actor::effective_size) + r >= d ? 1 : 0);
}

GAME_FUNC(SpellTargetCount) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t s = source_of(rdram, ctx, c);
    uint32_t n = 0;
    if (s != 0) {
        const uint32_t mode = mem_u8(rdram, s + mem::spell_record::target_mode);
        // Half the rank, rounded up: rank 4 gives 2 targets and rank 5 gives 3. Without a source
        // the count stays 0.
        if (mode == targets_several)
            n = ((effective_rank(rdram, ctx, c, s) & 0xFFu) + 1) / 2;
        else if (mode == targets_everybody)
            n = mem_u8(rdram, record_of(rdram) + mem::combat_state::slot_count);
        else
            n = 1;
    }
    abi::ret(ctx, n & 0xFFu);
}

// Answers 0 both without a source and for a spell that may reach either side; only the own-side
// rule gives 1.
GAME_FUNC(SpellTargetsFriends) {
    const uint32_t s = source_of(rdram, ctx, abi::a0(ctx));
    abi::ret(ctx, s != 0 && mem_u8(rdram, s + mem::spell_record::side) == side_own ? 1 : 0);
}

}  // namespace game
