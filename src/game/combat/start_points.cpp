// Where the combatants of a new fight stand: the map's start points, named from the combat
// texts by side, group and letter; the group from the encounter's formation and kind; the
// search for a free point when the chosen one is taken; a creature's footprint size; and the
// creators of the party side, the guest and the enemies.
#include <algorithm>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "heap/heap.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Formats the name of start point `letter` of `group` on `side` into `name` and looks it up.
uint32_t start_point(uint8_t* rdram, recomp_context* ctx, uint32_t name, uint32_t group, uint32_t letter,
                     uint32_t side, uint32_t must_exist) {
    const uint32_t side_word = combat_text(rdram, record_of(rdram), side == 0 ? text_side_0 : text_side_1);
    call_game(rdram, ctx, sprintf, {name, combat_text(rdram, record_of(rdram), text_start), side_word, group, 'a' + letter});
    return abi::call_at(rdram, ctx, fn::FindRefPointByName, {mem_u32(rdram, mem::current_map), name, must_exist});
}
constexpr uint32_t name_frame = 0x130, name_at = 0x10;

float point_f32(uint8_t* rdram, uint32_t point, uint32_t offset) { return recomp::load_f32(rdram, point + offset); }

// A creature's footprint: round(2 r s), half away from zero with the caller's halves, the low
// byte, at least 1.
uint32_t footprint(uint8_t* rdram, recomp_context* ctx, uint32_t id, uint32_t above, uint32_t below) {
    const uint32_t table = mem_u32(rdram, mem::entity_table);
    abi::call(GetEntityVisualField14, rdram, ctx, table, id);
    const float r = abi::f0(ctx);
    abi::call(GetIdVisualScale, rdram, ctx, table, id);
    const float s = abi::f0(ctx);
    const uint8_t size = round_half_away(rdram, 2.0f * r * s, above, below);
    return size != 0 ? size : 1;
}

uint32_t slot_word(uint32_t record, uint32_t slot) { return record + mem::combat_state::combatants + 4 * slot; }

// A start cell, its facing and the spell index out-byte of a creator.
struct CreatorLocals {
    explicit CreatorLocals(recomp_context* ctx) : frame(ctx, 0x18) {}
    StackFrame frame;
    uint32_t x() const { return frame.base() + 0x10; }
    uint32_t y() const { return frame.base() + 0x11; }
    uint32_t facing() const { return frame.base() + 0x12; }
    uint32_t index() const { return frame.base() + 0x13; }
};

void choose_start_cell(uint8_t* rdram, recomp_context* ctx, const CreatorLocals& l, uint32_t size, uint32_t t,
                       uint32_t party, uint32_t letter) {
    call_game(rdram, ctx, ChooseStartCell, {record_of(rdram), l.x(), l.y(), l.facing(), size, t, party, 0, letter});
}

// The combatant in `slot` standing on the chosen cell: for a creature (id not 0) with a new
// character built from its id, for a party member with its own character.
uint32_t create_combatant(uint8_t* rdram, recomp_context* ctx, const CreatorLocals& l, uint32_t slot,
                          uint32_t character, uint32_t id, uint32_t mark, uint32_t size, uint32_t ai) {
    const uint32_t c = heap_alloc(rdram, ctx, mem::combatant::size, mem::lineup_tag, 0);
    mem_u32(rdram, slot_word(record_of(rdram), slot)) = c;
    if (id != 0) {
        character = heap_alloc(rdram, ctx, mem::character::size, mem::lineup_tag, 0);
        mem_u32(rdram, c + mem::combatant::character) = character;
        abi::call(NewCharacter, rdram, ctx, character, id, 1);
    }
    call_game(rdram, ctx, InitCombatant,
              {c, character, mark, mem_u8(rdram, l.x()), mem_u8(rdram, l.y()), mem_u8(rdram, l.facing()), size, ai,
               slot});
    return c;
}

// A party-side character who knows the spacing spell raises the AI's spacing radius to twice
// its rank.
void spacing_from_spell(uint8_t* rdram, recomp_context* ctx, const CreatorLocals& l, uint32_t character) {
    const uint32_t spell = spell_type | mem_u8(rdram, mem::spacing_spell_number);
    const uint32_t list = mem_u32(rdram, character + mem::character::spells);
    if (list == 0) return;
    if (abi::call_at(rdram, ctx, fn::FindIdInList, {list, spell, l.index()}) == 0) return;
    const uint32_t entry = mem_u32(rdram, mem_u32(rdram, list) + 4 * mem_u8(rdram, l.index()));
    const uint8_t twice = static_cast<uint8_t>(2 * abi::call_at(rdram, ctx, fn::GetEffectiveRank, {character, entry}));
    uint8_t& spacing = mem_u8(rdram, record_of(rdram) + mem::combat_state::spacing);
    if (spacing < twice) spacing = twice;
}

uint32_t base_stat_0(uint8_t* rdram, recomp_context* ctx, uint32_t character) {
    return abi::call(GetBaseStat, rdram, ctx, mem_u32(rdram, character + mem::character::stats), 0);
}

}  // namespace

// Every start point must exist: a missing one ends the game in the lookup.
GAME_FUNC(FindStartPoint) {
    StackFrame locals(ctx, name_frame);
    abi::ret(ctx, start_point(rdram, ctx, locals.base() + name_at, abi::a0(ctx), abi::a1(ctx) & 0xFFu,
                              abi::a2(ctx) & 0xFFu, 1));
}

GAME_FUNC(ChooseStartCell) {
    const uint32_t record = abi::a0(ctx), x = abi::a1(ctx), y = abi::a2(ctx), facing_out = abi::a3(ctx);
    const uint32_t t = abi::arg(rdram, ctx, 5) & 0xFFu, party = abi::arg(rdram, ctx, 6);
    const uint32_t reserve = abi::arg(rdram, ctx, 7), letter = abi::arg(rdram, ctx, 8) & 0xFFu;
    const uint32_t encounter = mem_u32(rdram, record + mem::combat_state::encounter);
    const uint32_t kind = mem_u8(rdram, encounter + mem::fight_setup_record::kind);
    const uint32_t formation = mem_u8(rdram, encounter + mem::fight_setup_record::formation);

    const uint32_t facing =
        party != 0 || kind != 0 ? abi::call(RandomInRange, rdram, ctx, 1, 3) : abi::call(RandomInRange, rdram, ctx, 5, 7);
    int32_t group = reserve != 0 ? 0 : 4 - static_cast<int32_t>(formation);
    if (kind == 2 && party != 0) {
        if (t == 0)
            group = formation == 3 ? 3 : 4;
        else if (t == 1) {
            if (formation != 0) group += 1;
        } else if (t > 3 && formation != 3)
            group -= 1;
    }
    const uint32_t side = kind == 2 ? (party != 0 ? 0 : 1) : (party != 0 ? 1 : 0);
    const uint32_t point = abi::call(FindStartPoint, rdram, ctx, static_cast<uint32_t>(group), letter, side);
    mem_u8(rdram, x) = truncated_cell(point_f32(rdram, point, mem::map_object::position));
    mem_u8(rdram, y) = truncated_cell(point_f32(rdram, point, mem::map_object::position + 8));
    mem_u8(rdram, facing_out) = static_cast<uint8_t>(facing);
}

GAME_FUNC(IsPlaceFreeOfActors) {
    const uint32_t record = abi::a0(ctx), id = abi::a1(ctx) & 0xFFFFu;
    const uint32_t x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t table = mem_u32(rdram, mem::entity_table);
    abi::call(GetEntityVisualField14, rdram, ctx, table, id);
    const float radius = abi::f0(ctx);
    abi::call(GetIdVisualScale, rdram, ctx, table, id);
    const float r = radius * abi::f0(ctx);
    StackFrame locals(ctx, 0x20);
    const uint32_t here = locals.base() + 0x10, there = here + 8;
    mem_u32(rdram, here) = x;
    mem_u32(rdram, here + 4) = y;
    uint32_t free = 1;
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count) && free != 0; i++) {
        const uint32_t c = mem_u32(rdram, slot_word(record, i));
        if (c == 0) continue;
        const uint32_t actor = mem_u32(rdram, mem::combat_actor_table + 4 * mem_u8(rdram, c + mem::combatant::actor_slot));
        if (actor == 0) continue;
        mem_u32(rdram, there) = mem_u32(rdram, actor + mem::actor::position);
        mem_u32(rdram, there + 4) = mem_u32(rdram, actor + mem::actor::position + 8);
        abi::call(Vec2Distance, rdram, ctx, here, there);
        if (abi::f0(ctx) <= r + recomp::load_f32(rdram, actor + mem::actor::effective_size)) free = 0;
    }
    abi::ret(ctx, free);
}

// The four letters of the group on the given side, then on the other. A point the map lacks
// is passed over: a search for a free point never ends the game.
GAME_FUNC(FindFreeStartPoint) {
    const uint32_t record = abi::a0(ctx), group = abi::a1(ctx), id = abi::a2(ctx) & 0xFFFFu;
    const uint32_t size = abi::a3(ctx) & 0xFFu, px = abi::arg(rdram, ctx, 4), py = abi::arg(rdram, ctx, 5);
    const uint32_t side = abi::arg(rdram, ctx, 6);
    StackFrame locals(ctx, name_frame);
    const uint32_t name = locals.base() + name_at;
    for (uint32_t pass = 0; pass < 2; pass++) {
        const uint32_t s = pass == 0 ? side : (side == 0 ? 1 : 0);
        for (uint32_t k = 0; k < start_letters; k++) {
            const uint32_t p = start_point(rdram, ctx, name, group, k, s, 0);
            if (p == 0) continue;
            const float fx = point_f32(rdram, p, mem::map_object::position), fz = point_f32(rdram, p, mem::map_object::position + 8);
            const uint32_t cx = round_half_away(rdram, fx, mem::free_point_half, mem::free_point_half);
            const uint32_t cy = round_half_away(rdram, fz, mem::free_point_half, mem::free_point_half);
            if (abi::call(GridAreaHasBlocked, rdram, ctx, record + mem::combat_state::grid, cx, cy, size) != 0) continue;
            if (abi::call(IsPlaceFreeOfActors, rdram, ctx, record, id, float_word(fx), float_word(fz)) != 1) continue;
            mem_u32(rdram, px) = float_word(fx);
            mem_u32(rdram, py) = float_word(fz);
            abi::ret(ctx, 1);
            return;
        }
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(ChooseFreeStartCell) {
    uint32_t a[10];
    for (int i = 0; i < 10; i++) a[i] = abi::arg(rdram, ctx, i);
    const uint32_t record = a[0], x = a[1], y = a[2], size = a[4] & 0xFFu, t = a[5] & 0xFFu, id = a[9] & 0xFFFFu;
    mem_u8(rdram, x) = 0;
    mem_u8(rdram, y) = 0;
    call_game(rdram, ctx, ChooseStartCell, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
    const uint32_t cx = mem_u8(rdram, x), cy = mem_u8(rdram, y);
    if (abi::call(GridAreaHasBlocked, rdram, ctx, record + mem::combat_state::grid, cx, cy, size) == 0 &&
        abi::call(IsPlaceFreeOfActors, rdram, ctx, record, id, float_word(static_cast<float>(cx)),
                  float_word(static_cast<float>(cy))) == 1)
        return;
    StackFrame locals(ctx, 0x20);
    const uint32_t fx = locals.base() + 0x18, fy = fx + 4;
    for (uint32_t g = 0; g < start_groups; g++) {
        if (call_game(rdram, ctx, FindFreeStartPoint, {record, g, id, size, fx, fy, t != 0 ? 1u : 0u}) != 0) {
            mem_u8(rdram, x) = truncated_cell(recomp::load_f32(rdram, fx));
            mem_u8(rdram, y) = truncated_cell(recomp::load_f32(rdram, fy));
            return;
        }
    }
    // No free point: the combatant enters on (0, 0).
    mem_u8(rdram, x) = 0;
    mem_u8(rdram, y) = 0;
}

// A dead member takes no slot and leaves both slot counts one lower; every member may raise
// the spacing radius.
GAME_FUNC(PlacePartyCombatants) {
    const uint32_t t = abi::a0(ctx) & 0xFFu;
    const uint32_t record = record_of(rdram), party = mem_u32(rdram, mem::party_record);
    CreatorLocals l(ctx);
    uint32_t slot = 0;
    for (uint32_t i = 0; i < mem::party::member_slots; i++) {
        const uint32_t member = mem_u32(rdram, party + 4 * i);
        if (member == 0) continue;
        if (abi::call(IsDead, rdram, ctx, member) != 0) {
            mem_u8(rdram, record + mem::combat_state::party_slots) -= 1;
            mem_u8(rdram, record + mem::combat_state::slot_count) -= 1;
        } else {
            const uint32_t size = footprint(rdram, ctx, mem_u16(rdram, member + mem::character::id), mem::party_half, mem::party_half);
            choose_start_cell(rdram, ctx, l, size, t, 1, slot);
            create_combatant(rdram, ctx, l, slot, member, 0, 0, size, 0);
            slot++;
        }
        spacing_from_spell(rdram, ctx, l, member);
    }
    abi::ret(ctx, slot);
}

// The guest joins the party side on letter 'd', steered by an AI record of its own.
GAME_FUNC(PlaceGuestCombatant) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu, slot = abi::a1(ctx) & 0xFFFFu, t = abi::a2(ctx) & 0xFFu;
    if (id == 0) {
        abi::ret(ctx, slot);
        return;
    }
    CreatorLocals l(ctx);
    const uint32_t size = footprint(rdram, ctx, id, mem::guest_half_above, mem::guest_half_below);
    choose_start_cell(rdram, ctx, l, size, t, 1, 3);
    const uint32_t c = create_combatant(rdram, ctx, l, slot, 0, id, 0, size, 0);
    const uint32_t ai = heap_alloc(rdram, ctx, mem::ai_record::size, mem::lineup_tag, 0);
    mem_u32(rdram, c + mem::combatant::ai) = ai;
    abi::call(InitCombatAI, rdram, ctx, ai, id, c);
    spacing_from_spell(rdram, ctx, l, mem_u32(rdram, c + mem::combatant::character));
    abi::ret(ctx, (slot + 1) & 0xFFFFu);
}

// The opening enemies take the slots from `slot` on, each on the start point of its entry's
// letter; the enemy with the highest base statistic 0 leads (ties keep the earlier). Only the
// entries the set-up counted as opening enemies are made: when entries before the first
// reserve were empty, the compacted list holds reserves among entries 0..3, and those come
// later as reinforcements.
GAME_FUNC(PlaceEnemyCombatants) {
    uint32_t slot = abi::a0(ctx) & 0xFFFFu;
    const uint32_t t = abi::a1(ctx) & 0xFFu;
    const uint32_t record = record_of(rdram), encounter = mem_u32(rdram, record + mem::combat_state::encounter);
    const uint32_t opening = std::min<uint32_t>(mem_u8(rdram, record + mem::combat_state::enemy_slots), opening_entries);
    CreatorLocals l(ctx);
    for (uint32_t i = 0; i < opening; i++) {
        uint16_t& entry = mem_u16(rdram, encounter + mem::fight_setup_record::enemies + 2 * i);
        const uint32_t id = entry;
        if (id == 0) continue;
        if (abi::call(IsExcludedFromEncounter, rdram, ctx, id) == 1) {
            entry = 0;
            continue;
        }
        const uint32_t size = footprint(rdram, ctx, id, mem::enemy_half, mem::enemy_half);
        choose_start_cell(rdram, ctx, l, size, t, 0, i);
        const uint32_t c = create_combatant(rdram, ctx, l, slot, 0, id, 0xFFFFFFFFu, size, 1);
        const uint32_t leader = mem_u32(rdram, slot_word(record, mem_u8(rdram, record + mem::combat_state::leader)));
        const int32_t lead = static_cast<int32_t>(base_stat_0(rdram, ctx, mem_u32(rdram, leader + mem::combatant::character)));
        if (lead < static_cast<int32_t>(base_stat_0(rdram, ctx, mem_u32(rdram, c + mem::combatant::character))))
            mem_u8(rdram, record + mem::combat_state::leader) = static_cast<uint8_t>(slot);
        abi::call(ApplyEncounterCreatureFlag, rdram, ctx, id);
        slot++;
    }
    const uint32_t leader = mem_u32(rdram, slot_word(record, mem_u8(rdram, record + mem::combat_state::leader)));
    if (leader != 0) mem_u8(rdram, record + mem::combat_state::leader_byte) = mem_u8(rdram, mem_u32(rdram, leader + mem::combatant::ai) + mem::ai_record::row_byte);
}

}  // namespace game
