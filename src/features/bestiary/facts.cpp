// What the book tells about a creature kind: the edition's written descriptions, looked up by
// the kind's game name, and the facts measured from the game's own entity records.
#include <algorithm>
#include <cmath>
#include <map>

#include "memory/prelude.h"
#include "bestiary.h"
#include "memory/bounds.h"
#include "memory/memory.h"
#include "placeholders.h"
#include "recomp/memory.h"

namespace morva::bestiary {

namespace {

constexpr KindDescription kRows[] = {
#include "kind_rows.inc"
};
// Adding or removing a row stops the build until this number is changed to match.
static_assert(std::size(kRows) == 113);

// The position is the meaning: entry i belongs to the byte at record_attacks + i, so the order
// must not change.
constexpr const char* kAttacks[] = {"Bite", "Breath", "Claw",  "Hafted", "Missile", "Pole",
                                    "Spit", "Sting",  "Sword", "Thrown", "Tusk"};
// Indexed directly by the element code. Entry 0 only fills the place of a code that is never
// looked up, leaving 1 to 16 for the names.
constexpr const char* kElements[] = {"",      "Earth",  "Solar", "Physical",  "Necromancy", "Fire",
                                     "Lunar", "Naming", "Water", "Magic",     "Air",        "Star",
                                     "Elemental", "Chaos", "Cutting", "Smashing", "Holy"};

// Byte offsets from the start of one entity record.
constexpr uint32_t record_level = game::mem::character_row::level, record_attacks = game::mem::character_row::weapon_ranks,
                   record_attributes = game::mem::character_row::stats;
constexpr uint32_t record_elements = game::mem::character_row::kind_a, record_factors = game::mem::character_row::factor_a;

}  // namespace

std::span<const KindDescription> kind_descriptions() { return kRows; }

// An exact, case-sensitive match. The index is built on the first call and points into kRows, so
// the result stays valid for the whole run; it is null for an unknown name. If two rows share a
// game name, the later one is found.
const KindDescription* find_kind_description(const std::string& game_name) {
    static const std::map<std::string, const KindDescription*> index = [] {
        std::map<std::string, const KindDescription*> m;
        for (const KindDescription& row : kRows) m[row.game_name] = &row;
        return m;
    }();
    const auto it = index.find(game_name);
    return it == index.end() ? nullptr : it->second;
}

// One kind can cover several ids. The level range spans all their records, while attributes,
// attacks and elements come from the one with the highest level. Ids outside the 0x02 group or
// without a record are passed over.
KindFacts compute_kind_facts(uint8_t* rdram, recomp_context* ctx, const std::set<uint16_t>& ids) {
    KindFacts facts;
    uint32_t chosen = 0;
    for (const uint16_t id : ids) {
        const uint32_t table = recomp::mem_u32(rdram, game::mem::entity_table);
        if (!game::mem::valid_game_pointer(table) || (id >> 8) != 0x02) continue;
        const uint32_t records = recomp::mem_u32(rdram, table + et_entities);
        if (!game::mem::valid_game_pointer(records)) continue;
        const recomp_context saved = *ctx;
        const uint32_t index = game::abi::call_at(rdram, ctx, game::fn::LookupDatabaseIndex, {id, 0, 0, 0}) & 0xFFu;
        *ctx = saved;
        const uint32_t record = records + entity_size * index;
        if (index >= recomp::mem_u8(rdram, table + et_count) || record == 0) continue;
        const int32_t level = recomp::mem_u8(rdram, record + record_level);
        // Must run before level_max is raised, or no later record could win. On equal levels the
        // earlier id stays: levels 5, 9, 9 give the range 5 to 9 and the second record.
        if (chosen == 0 || level > facts.level_max) chosen = record;
        facts.level_min = std::min(facts.level_min, level);
        facts.level_max = std::max(facts.level_max, level);
    }
    // Without a usable record valid stays false, and book_fact_rows shows question marks at every
    // knowledge level.
    if (chosen == 0) return facts;
    facts.valid = true;
    for (uint32_t i = 0; i < 6; i++) facts.attributes[i] = recomp::mem_u8(rdram, chosen + record_attributes + i);
    for (uint32_t i = 0; i < std::size(kAttacks); i++) {
        const uint8_t b = recomp::mem_u8(rdram, chosen + record_attacks + i);
        // Both 0 and 255 leave the attack out of the list.
        if (b >= 1 && b <= 254) facts.attacks.emplace_back(kAttacks[i]);
    }
    for (uint32_t e = 0; e < 2; e++) {
        const uint8_t code = recomp::mem_u8(rdram, chosen + record_elements + e);
        // Keeps the index inside kElements and skips an unused slot, so a kind has at most two
        // such rows.
        if (code < 1 || code > 16) continue;
        const float factor = recomp::load_f32(rdram, chosen + record_factors + 4 * e);
        const float scaled = factor * 100.0f;
        const double rounded = std::round(static_cast<double>(scaled));
        // Converting NaN or infinity to an integer is undefined, so those become 0, and the clamp
        // keeps large values in range. A factor of 1.5 gives 150.
        const int64_t p = std::isfinite(rounded) ? static_cast<int64_t>(std::clamp(rounded, -1e15, 1e15)) : 0;
        WeaknessRow row;
        // The sign and size of p choose the label: 0 gives "Immune to" with no percentage, 25
        // gives "Resists" and "(takes 25%)", 150 gives "Weak to" and "(takes 150%)".
        row.label = p <= 0 ? "Immune to" : p < 100 ? "Resists" : "Weak to";
        row.value = kElements[code];
        if (p > 0) row.value += " (takes " + std::to_string(p) + "%)";
        facts.weaknesses.push_back(std::move(row));
    }
    return facts;
}

}  // namespace morva::bestiary
