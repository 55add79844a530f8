// Combatants: the record's creation (position, facing, grid footprint, default spell source,
// innate damage kinds, flags, the AI record of a creature), the AI record's release, the flag
// word and the helpers on the two float pairs a combatant starts with (its position and its
// position at the start of its turn).
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "heap/heap.h"
#include "util/util.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Shifts before masking, so the answer is exactly 0 or 1 and not the masked value: with flags
// 0x0084, bit 7 gives 1 and bit 1 gives 0.
uint32_t flag_bit(uint8_t* rdram, recomp_context* ctx, uint32_t bit) {
    return (mem_u16(rdram, abi::a0(ctx) + mem::combatant::flags) >> bit) & 1u;
}

// The cell of one coordinate of a pair, rounded with its own pair of doubles.
void round_at(uint8_t* rdram, recomp_context* ctx, uint32_t offset, uint32_t doubles) {
    // The four rounding functions differ only in the float they read and the doubles they hand
    // over; the result goes back in the return register.
    abi::ret(ctx, round_half_away(rdram, recomp::load_f32(rdram, abi::a0(ctx) + offset), doubles));
}

// The pair and both output addresses are taken from the registers before anything is called,
// because a call passes its own arguments through the same context. The x and y of the current
// position go straight to the cell helpers; other rounding functions go through a full call.
void round_cell(uint8_t* rdram, recomp_context* ctx, GameFunction rx, GameFunction ry) {
    const uint32_t pair = abi::a0(ctx), x = abi::a1(ctx), y = abi::a2(ctx);
    // Only the low byte of a cell is kept, so a cell of -1 is stored as 0xFF and has to be read
    // back as signed.
    mem_u8(rdram, x) = static_cast<uint8_t>(rx == Vec2RoundX ? pair_cell_x(rdram, ctx, pair) : abi::call(rx, rdram, ctx, pair));
    mem_u8(rdram, y) = static_cast<uint8_t>(ry == Vec2RoundY ? pair_cell_y(rdram, ctx, pair) : abi::call(ry, rdram, ctx, pair));
}

// Moves the two floats as raw words, so their bits arrive unchanged. It relies on y lying four
// bytes after x in both pairs.
void get_pair(uint8_t* rdram, recomp_context* ctx, uint32_t offset) {
    const uint32_t pair = abi::a0(ctx);
    mem_u32(rdram, abi::a1(ctx)) = mem_u32(rdram, pair + offset);
    mem_u32(rdram, abi::a2(ctx)) = mem_u32(rdram, pair + offset + 4);
}

void get_float(uint8_t* rdram, recomp_context* ctx, uint32_t offset) {
    // Register 0 of the float registers carries a float result; SetupCombat picks it up from there
    // after Vec2GetX and Vec2GetY.
    ctx->fpr[0].u32.lo = mem_u32(rdram, abi::a0(ctx) + offset);
}

// The first spell of the character's list as its readied source: entry 0, else the first
// non-null entry; a list with none leaves the source as it was.
void default_spell_source(uint8_t* rdram, uint32_t character) {
    const uint32_t list = mem_u32(rdram, character + mem::character::spells);
    if (list == 0) return;
    const uint32_t entries = mem_u32(rdram, list + mem::spell_list::array), count = mem_u8(rdram, list + mem::spell_list::count);
    if (entries == 0 || count == 0) return;
    for (uint32_t i = 0; i < count; i++) {
        // Source and index are written together and only for a non-null entry: a list of null,
        // null, spell gives index 2. The count is a byte, so the index always fits in one.
        if (mem_u32(rdram, entries + 4 * i) != 0) {
            mem_u8(rdram, character + mem::character::spell_source) = 1;
            mem_u8(rdram, character + mem::character::source_index) = static_cast<uint8_t>(i);
            return;
        }
    }
}

}  // namespace

// Builds the record in place at the address given. Coordinates, direction, size and actor slot are
// cut to a byte each, while creature is tested as a whole word and decides both the flags and
// whether an AI record is made.
GAME_FUNC(InitCombatant) {
    const uint32_t c = abi::a0(ctx), character = abi::a1(ctx);
    const uint32_t x = abi::a3(ctx) & 0xFFu, y = abi::arg(rdram, ctx, 4) & 0xFFu;
    const uint32_t direction = abi::arg(rdram, ctx, 5) & 0xFFu, size = abi::arg(rdram, ctx, 6) & 0xFFu;
    const uint32_t creature = abi::arg(rdram, ctx, 7), actor_slot = abi::arg(rdram, ctx, 8) & 0xFFu;

    // Must come before every other write to the record. Fields not set below stay 0, among them
    // the AI pointer of a combatant that is no creature, which FreeCombatAI and apply_factor test
    // against 0.
    abi::call(memset, rdram, ctx, c, 0, mem::combatant::size);
    mem_u32(rdram, c + mem::combatant::character) = character;
    const uint32_t id = mem_u16(rdram, character + mem::character::id);
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0) & 0xFFu;
    // Position and turn start are given the same value, so x = 5 puts 5.0 in both and the
    // turn-start helpers have a valid pair before StoreTurnStartPosition first runs.
    recomp::store_f32(rdram, c + mem::combatant::x, static_cast<float>(x));
    recomp::store_f32(rdram, c + mem::combatant::turn_x, static_cast<float>(x));
    recomp::store_f32(rdram, c + mem::combatant::y, static_cast<float>(y));
    recomp::store_f32(rdram, c + mem::combatant::turn_y, static_cast<float>(y));
    mem_u8(rdram, c + mem::combatant::direction) = static_cast<uint8_t>(direction);
    mem_u8(rdram, c + mem::combatant::footprint) = static_cast<uint8_t>(size);
    abi::call(SetCombatantFacing, rdram, ctx, c, direction);
    mem_u32(rdram, c + mem::combatant::list_flag) = abi::call(GetEntityListFlag, rdram, ctx, mem_u32(rdram, mem::entity_table), id);

    // The cells are worked out from the floats stored above, so the position has to be in the
    // record by now. Each low byte is then widened with its sign: 0xFF becomes 0xFFFFFFFF, which
    // is -1, and not 255.
    const uint32_t cell_x = abi::call(Vec2RoundX, rdram, ctx, c), cell_y = abi::call(Vec2RoundY, rdram, ctx, c);
    abi::call(GridMarkArea, rdram, ctx, record_of(rdram) + mem::combat_state::grid, static_cast<uint32_t>(s8(cell_x)),
              static_cast<uint32_t>(s8(cell_y)), size);

    // The choice is kept in the character record and not in the combatant, so clearing the
    // combatant does not reset it.
    default_spell_source(rdram, character);

    // The two kind and factor pairs are copied from the database row, the factors as raw words.
    // walk_factor_entries later reads them from the combatant as its innate entries.
    const uint32_t row = record_at(rdram, entity, index);
    mem_u8(rdram, c + mem::combatant::kind_a) = mem_u8(rdram, row + mem::character_row::kind_a);
    mem_u32(rdram, c + mem::combatant::factor_a) = mem_u32(rdram, row + mem::character_row::factor_a);
    mem_u8(rdram, c + mem::combatant::kind_b) = mem_u8(rdram, row + mem::character_row::kind_b);
    mem_u32(rdram, c + mem::combatant::factor_b) = mem_u32(rdram, row + mem::character_row::factor_b);

    // A plain assignment that replaces the whole word, so any further flag has to be added after
    // this point, as CombatantSetFlags does.
    mem_u16(rdram, c + mem::combatant::flags) = creature != 0 ? (mem::combatant::flag_in_fight | mem::combatant::flag_hostile | mem::combatant::flag_creature) : mem::combatant::flag_in_fight;
    mem_u8(rdram, c + mem::combatant::actor_slot) = static_cast<uint8_t>(actor_slot);
    if (creature != 0) {
        // The combatant owns this block until FreeCombatAI gives it back under the same heap tag.
        // The pointer is stored before InitCombatAI runs, so the record is already reachable
        // through the combatant, which that call also receives.
        const uint32_t ai = heap_alloc(rdram, ctx, mem::ai_record::size, mem::combat_heap_tag, 0);
        mem_u32(rdram, c + mem::combatant::ai) = ai;
        abi::call(InitCombatAI, rdram, ctx, ai, id, c);
    }
    // These two fields do not start at 0, so they have to be written after the clear.
    mem_u8(rdram, c + mem::combatant::attach_1) = 2;
    mem_u32(rdram, c + mem::combatant::target) = 0xFFFFFFFFu;

    // The byte supplies the low part of the id: 0x12 would stand for id 0x212. The party is
    // searched only when the id matches.
    if (id == (0x200u | mem_u8(rdram, mem::boosted_number)) && abi::call_at(rdram, ctx, fn::PartyHasWardItem, {}) != 0) {
        const uint32_t stats = mem_u32(rdram, character + mem::character::stats);
        const int32_t base = static_cast<int32_t>(abi::call(GetBaseStat, rdram, ctx, stats, boosted_stat));
        // Signed arithmetic, so a stat already above the minimum gives a negative rise and is left
        // alone. With a minimum of 20, a base of 15 is raised by 5 and a base of 22 by nothing.
        const int32_t rise = static_cast<int32_t>(boosted_least) - base;
        if (rise > 0) abi::call(RaiseStat, rdram, ctx, stats, boosted_stat, static_cast<uint32_t>(rise));
    }
}

// Does nothing for a combatant without an AI record, and a second call returns early because the
// pointer is cleared at the end.
GAME_FUNC(FreeCombatAI) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t ai = mem_u32(rdram, c + mem::combatant::ai);
    if (ai == 0) return;
    // The item has to be released first, as the call reaches it through the record that is freed
    // next.
    abi::call(FreeCombatAIItem, rdram, ctx, ai);
    heap_free(rdram, ctx, ai, mem::combat_heap_tag, 0);
    mem_u32(rdram, c + mem::combatant::ai) = 0;
}

// Copies the words bit for bit, so Vec2GetX2 and Vec2GetY2 give the position of this moment
// however far the combatant moves afterwards.
GAME_FUNC(StoreTurnStartPosition) {
    const uint32_t c = abi::a0(ctx);
    mem_u32(rdram, c + mem::combatant::turn_x) = mem_u32(rdram, c + mem::combatant::x);
    mem_u32(rdram, c + mem::combatant::turn_y) = mem_u32(rdram, c + mem::combatant::y);
}

GAME_FUNC(Vec2RoundX) { round_at(rdram, ctx, mem::combatant::x, mem::round_x); }
GAME_FUNC(Vec2RoundY) { round_at(rdram, ctx, mem::combatant::y, mem::round_y); }
GAME_FUNC(Vec2RoundX2) { round_at(rdram, ctx, mem::combatant::turn_x, mem::round_x2); }
GAME_FUNC(Vec2RoundY2) { round_at(rdram, ctx, mem::combatant::turn_y, mem::round_y2); }
GAME_FUNC(Vec2RoundCell) { round_cell(rdram, ctx, Vec2RoundX, Vec2RoundY); }
GAME_FUNC(Vec2RoundCell2) { round_cell(rdram, ctx, Vec2RoundX2, Vec2RoundY2); }
GAME_FUNC(Vec2GetPair) { get_pair(rdram, ctx, mem::combatant::x); }
GAME_FUNC(Vec2GetPair2) { get_pair(rdram, ctx, mem::combatant::turn_x); }
GAME_FUNC(Vec2GetX) { get_float(rdram, ctx, mem::combatant::x); }
GAME_FUNC(Vec2GetY) { get_float(rdram, ctx, mem::combatant::y); }
GAME_FUNC(Vec2GetX2) { get_float(rdram, ctx, mem::combatant::turn_x); }
GAME_FUNC(Vec2GetY2) { get_float(rdram, ctx, mem::combatant::turn_y); }

// The floats arrive as raw bits in integer registers and are stored unconverted, so 1.0 has to be
// passed as 0x3F800000 and not as the integer 1.
GAME_FUNC(Vec2Set2) {
    const uint32_t pair = abi::a0(ctx);
    mem_u32(rdram, pair + mem::combatant::turn_x) = abi::a1(ctx);
    mem_u32(rdram, pair + mem::combatant::turn_y) = abi::a2(ctx);
}

GAME_FUNC(CombatantFlagBit0) { abi::ret(ctx, flag_bit(rdram, ctx, 0)); }
GAME_FUNC(CombatantFlagBit1) { abi::ret(ctx, flag_bit(rdram, ctx, 1)); }
GAME_FUNC(CombatantFlagBit2) { abi::ret(ctx, flag_bit(rdram, ctx, 2)); }
GAME_FUNC(CombatantFlagBit3) { abi::ret(ctx, flag_bit(rdram, ctx, 3)); }
GAME_FUNC(CombatantFlagBit4) { abi::ret(ctx, flag_bit(rdram, ctx, 4)); }
GAME_FUNC(CombatantFlagBit5) { abi::ret(ctx, flag_bit(rdram, ctx, 5)); }
GAME_FUNC(CombatantFlagBit6) { abi::ret(ctx, flag_bit(rdram, ctx, 6)); }
GAME_FUNC(CombatantFlagBit7) { abi::ret(ctx, flag_bit(rdram, ctx, 7)); }

// Either of bits 8 and 9 is enough: 0x0100, 0x0200 and 0x0300 all give 1, while 0x00FF gives 0.
GAME_FUNC(CombatantHelpMode) { abi::ret(ctx, (mem_u16(rdram, abi::a0(ctx) + mem::combatant::flags) & 0x300u) != 0 ? 1 : 0); }

GAME_FUNC(CombatantSetFlags) { mem_u16(rdram, abi::a0(ctx) + mem::combatant::flags) |= static_cast<uint16_t>(abi::a1(ctx)); }

// Unlike the set and toggle functions, this one returns the new word: 0x0007 with mask 0x0002
// leaves and returns 0x0005.
GAME_FUNC(CombatantClearFlags) {
    uint16_t& flags = mem_u16(rdram, abi::a0(ctx) + mem::combatant::flags);
    flags = static_cast<uint16_t>(flags & ~abi::a1(ctx));
    abi::ret(ctx, flags);
}

// The same mask applied twice restores the word: 0x0005 with mask 0x0004 becomes 0x0001, then
// 0x0005 again.
GAME_FUNC(CombatantToggleFlags) { mem_u16(rdram, abi::a0(ctx) + mem::combatant::flags) ^= static_cast<uint16_t>(abi::a1(ctx)); }

}  // namespace game
