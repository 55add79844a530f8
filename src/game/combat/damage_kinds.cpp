// Damage kinds and their factors: a combatant's two innate factor entries and the effect
// records of its items make one product for a damage kind (resistance and weakness) or for an
// opponent's sort (slaying), and some equipment gives a flat bonus against a sort.
#include "memory/prelude.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Walks the factor entries of c in the game's order: innate pair 0, body item, innate pair 1,
// hand item, the weapon, then the item list. `applies(kind)` chooses the entries whose factor
// multiplies the product. Gives whether any applied.
template <typename Applies>
uint32_t walk_factor_entries(uint8_t* rdram, uint32_t c, float& product, Applies applies) {
    uint32_t found = 0;
    // Factors multiply up, so 0.5 and 2.0 on a start of 1.0 end at 1.0 again. That is why found is
    // kept apart: the product alone cannot tell entries that cancel out from no entry at all.
    const auto entry = [&](uint32_t kind, float factor) {
        if (applies(kind)) {
            product = product * factor;
            found = 1;
        }
    };
    // An empty slot, or an item without a factor record, adds nothing and does not count as found.
    const auto item_entry = [&](uint32_t item) {
        if (item == 0) return;
        const uint32_t effect = mem_u32(rdram, item + mem::item_record::factor);
        if (effect != 0) entry(mem_u8(rdram, effect + mem::item_factor::code), game_float(rdram, effect + mem::item_factor::value));
    };
    const uint32_t ch = character_of(rdram, c);
    const uint32_t hands = mem_u32(rdram, ch + mem::character::armour);
    const uint32_t innate[2][2] = {{mem::combatant::kind_a, mem::combatant::factor_a}, {mem::combatant::kind_b, mem::combatant::factor_b}};
    // Alternates the innate pairs with the first two item pointers of the block, at offsets 0 and
    // 4. Each float multiplication rounds, so a different order could change the last bits of the
    // product.
    for (uint32_t i = 0; i < 2; i++) {
        entry(mem_u8(rdram, c + innate[i][0]), game_float(rdram, c + innate[i][1]));
        if (hands != 0) item_entry(mem_u32(rdram, hands + 4 * i));
    }
    item_entry(mem_u32(rdram, ch + mem::character::weapon));
    const uint32_t list = mem_u32(rdram, ch + mem::character::worn);
    if (list != 0) {
        const uint32_t entries = mem_u32(rdram, list + mem::item_list_record::array), count = mem_u8(rdram, list + mem::item_list_record::count);
        // The count is ignored when the array pointer is null; null items inside the array are
        // skipped by item_entry.
        for (uint32_t i = 0; i < count && entries != 0; i++) item_entry(mem_u32(rdram, entries + 4 * i));
    }
    return found;
}

// Leaves out 0, 3 and everything from 14 up. Kinds 14 and 15 are reached through entry kind 3
// instead.
bool is_general_kind(uint32_t x) { return x == 1 || x == 2 || (x >= 4 && x <= 13); }

// Here x is the damage kind asked about and k the kind of the entry. The test for 0 comes first so
// that an empty entry matches nothing, not even kind 0. For x = 14, entry kinds 14 and 3 match but
// 9 does not.
bool kind_matches(uint32_t x, uint32_t k) {
    if (k == 0) return false;
    if (k == x) return true;
    if (k == 9) return is_general_kind(x);
    if (k == 3) return x == 14 || x == 15;
    return false;
}

bool record_has_kind(uint8_t* rdram, recomp_context* ctx, uint32_t r, uint32_t k) {
    const uint32_t sort = mem_u8(rdram, r + mem::spell_record::school), bits = mem_u8(rdram, r + mem::spell_record::flags);
    // Wrapped in a lambda so that the lookup runs only for the kinds that compare an index; the
    // others need just the two bytes already read.
    const auto index = [&] { return lookup(rdram, ctx, mem_u16(rdram, r)); };
    switch (k) {
    case 1: return index() == 7;
    case 2: return (bits & 0x02) != 0;
    case 4: return sort == 3;
    case 5: {
        const uint32_t i = index();
        return i == 6 || i == 8;
    }
    case 6: return (bits & 0x01) != 0;
    case 7: return sort == 2;
    case 8: {
        const uint32_t i = index();
        return i == 9 || i == 53;
    }
    case 9: return true;  // every opponent
    case 10: return index() == 11;
    case 11: return sort == 5;
    case 12: return sort == 1;
    case 13: return sort == 0;
    // Kind 0 ends here, so empty entries never count, and so do 3 and everything above 13.
    default: return false;
    }
}

}  // namespace

// Runs DamageKindFactor, SlayingFactor or another function of the same shape on the target and
// scales the damage with the product it leaves in memory. The yes or no it returns decides whether
// that product is used.
int16_t combat::apply_factor(uint8_t* rdram, recomp_context* ctx, GameFunction factor_of, uint32_t target, uint32_t what,
                             int16_t dmg, uint32_t weak_above) {
    float f;
    uint32_t found;
    {
        // The callee needs an address in game memory for its result, so a stack slot is borrowed;
        // f is read back before the frame closes with the block.
        StackFrame locals(ctx, 0x18);
        const uint32_t out = locals.base() + 0x10;
        recomp::store_f32(rdram, out, 0.0f);
        found = abi::call(factor_of, rdram, ctx, target, what, out);
        f = recomp::load_f32(rdram, out);
    }
    if (found == 0) return dmg;
    int16_t d = scale_s16(dmg, f);
    // Damage scaled down to 0 by a small factor still counts as 1, while a factor of exactly 0 may
    // leave no damage at all.
    if (f != 0.0f && d <= 0) d = 1;
    const uint32_t ai = mem_u32(rdram, target + mem::combatant::ai);
    // The null test stands before the flag read, as only creatures are given an AI record. The
    // weakness bits are added only when the factor exceeds the threshold stored at weak_above and
    // the record already has the bit for driving turns.
    if (f > game_float(rdram, weak_above) && ai != 0 && (mem_u8(rdram, ai + mem::ai_record::flags) & ai_drives_turns) != 0)
        mem_u8(rdram, ai + mem::ai_record::flags) |= ai_weakness_bits;
    return d;
}

GAME_FUNC(IsGeneralKind) { abi::ret(ctx, is_general_kind(abi::a1(ctx) & 0xFFu) ? 1 : 0); }

GAME_FUNC(KindMatches) { abi::ret(ctx, kind_matches(abi::a1(ctx) & 0xFFu, abi::a2(ctx) & 0xFFu) ? 1 : 0); }

GAME_FUNC(RecordHasKind) { abi::ret(ctx, record_has_kind(rdram, ctx, abi::a1(ctx), abi::a2(ctx) & 0xFFu) ? 1 : 0); }

// The product is written to out even when nothing matched; it then holds just the start value, so
// callers have to check the returned flag.
GAME_FUNC(DamageKindFactor) {
    const uint32_t c = abi::a0(ctx), x = abi::a1(ctx) & 0xFFu, out = abi::a2(ctx);
    float product = game_float(rdram, mem::kind_factor_start);
    const uint32_t found = walk_factor_entries(rdram, c, product, [&](uint32_t k) { return kind_matches(x, k); });
    recomp::store_f32(rdram, out, product);
    abi::ret(ctx, found);
}

// The same walk over the entries of c, but each kind is tested against the opponent's record r
// instead of a damage kind.
GAME_FUNC(SlayingFactor) {
    const uint32_t c = abi::a0(ctx), r = abi::a1(ctx), out = abi::a2(ctx);
    float product = game_float(rdram, mem::slaying_factor_start);
    const uint32_t found =
        walk_factor_entries(rdram, c, product, [&](uint32_t k) { return record_has_kind(rdram, ctx, r, k); });
    recomp::store_f32(rdram, out, product);
    abi::ret(ctx, found);
}

// The first slot entry (in slot order) that a pair names against the opponent's sort decides;
// the bonus is six times the entry's value, kept to a byte.
GAME_FUNC(SlotBonusAgainst) {
    const uint32_t c = abi::a0(ctx), r = abi::a1(ctx);
    StackFrame locals(ctx, 0x20);
    const uint32_t pairs = locals.base() + 0x10;
    copy_local(rdram, pairs, mem::sort_pairs, 2 * sort_pair_count);
    const uint32_t sort = mem_u8(rdram, r + mem::spell_record::school);
    const uint32_t table = mem_u32(rdram, character_of(rdram, c) + mem::character::effects);
    uint32_t bonus = 0;
    bool matched = false;
    // The inner break leaves only the loop over the pairs, so matched is needed to stop this one.
    // A combatant without a table gets 0.
    for (uint32_t i = 0; i < slot_entry_count && table != 0 && !matched; i++) {
        const uint32_t e = mem_u32(rdram, table + 4 * i);
        if (e == 0) continue;
        const uint32_t kind = mem_u8(rdram, e + mem::status_effect::id), value = mem_u8(rdram, e + mem::status_effect::rank);
        for (uint32_t p = 0; p < sort_pair_count; p++) {
            const uint32_t key = mem_u8(rdram, pairs + 2 * p);
            // A key of 0xFF ends the list early, so it can never match an entry.
            if (key == 0xFFu) break;
            if (key == kind && mem_u8(rdram, pairs + 2 * p + 1) == sort) {
                // A value of 5 gives 30 and 42 gives 252; 43 makes 258, of which the byte keeps 2.
                bonus = (value * 6u) & 0xFFu;
                // Kept apart from bonus because an entry with value 0 also decides the search,
                // with a bonus of 0.
                matched = true;
                break;
            }
        }
    }
    abi::ret(ctx, bonus);
}

}  // namespace game
