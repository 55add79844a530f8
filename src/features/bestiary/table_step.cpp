// BestiaryTable: once per game frame, keeps the bestiary table in step with play. A fight's
// enemies are counted by kind on the first frame that lists them; the title screen empties the
// table of the game that was left (except just after a save's record was loaded there); a book
// that has stopped being drawn is closed. Two developer switches fill the table without
// fighting.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "memory/prelude.h"
#include "bestiary.h"
#include "memory/bounds.h"
#include "placeholders.h"
#include "platform/env.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace morva {

namespace {

// The only book state there is: bestiary_book() hands it out by reference, and resets assign into
// it, so references held by the pause menu hooks stay valid.
BestiaryBookState g_book;

// in_fight is raised on the first frame in mode 2 and outlasts mode 3; counted has meaning only
// while in_fight is set, since a new fight clears it again.
struct StepState {
    bool in_fight = false;
    bool counted = false;
};
StepState g_step;

// The first answer is kept in the cache, so the per-frame callers look the variable up once; a
// later change goes unseen until reset_table_step empties the cache.
bool switch_on(const char* name, std::optional<bool>& cache) {
    if (!cache) cache = platform::env_switch(name).has_value();
    return *cache;
}
std::optional<bool> g_test_switch, g_log_switch;

// A decimal variable, looked up on every call; nothing when it is not set.
std::optional<int32_t> decimal_variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // Text without leading digits gives 0, not nothing, so a variable that is set but not a number
    // still replaces the caller's default.
    return static_cast<int32_t>(std::strtol(v, nullptr, 10));
}

}  // namespace

BestiaryBookState& bestiary_book() { return g_book; }

// Leaves the block on the game's input as it is; a book that may be open has to go through
// close_bestiary_book.
void reset_bestiary_book() {
    g_book = BestiaryBookState{};
    forget_pause_entry();
}

void close_bestiary_book() {
    // Tested before the reset, which clears both flags. A label that is merely highlighted never
    // blocked the input, so nothing is given back for it.
    if (g_book.open || g_book.closing) {
        if (const auto block = bestiary_services().input.set_game_input_blocked) block(false);
    }
    reset_bestiary_book();
}

namespace bestiary {

namespace {

// Calls a game function on the step's own context, every register kept as it was.
uint32_t call_keeping_registers(uint8_t* rdram, recomp_context* ctx, uint32_t address,
                                std::initializer_list<uint32_t> args) {
    // Only the registers are put back; whatever the called function writes to game memory stays.
    // The result is taken out before the restore overwrites v0.
    const recomp_context saved = *ctx;
    const uint32_t v0 = game::abi::call_at(rdram, ctx, address, args);
    *ctx = saved;
    return v0;
}

// True when the fight was counted; false leaves it for a later frame of the same fight.
bool count_fight(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t record = recomp::mem_u32(rdram, game::mem::combat_record);
    if (!game::mem::valid_game_pointer(record)) return false;
    // The count byte is capped so that a wrong value cannot lead the loop past the combatant
    // slots.
    const uint32_t n = std::min<uint32_t>(recomp::mem_u8(rdram, record + game::mem::combat_state::slot_count), most_combatants);
    const uint32_t first = recomp::mem_u8(rdram, record + game::mem::combat_state::party_slots);
    // Slots below first are the party's. With 7 slots and 4 for the party, slots 4, 5 and 6 are
    // counted; with no slot left over, the fight is tried again on the next frame.
    if (first >= n) return false;
    // Names already met in this fight: three wolves add 3 to fought but 1 to meetings.
    std::set<std::string> seen;
    for (uint32_t i = first; i < n; i++) {
        const uint32_t combatant = recomp::mem_u32(rdram, record + game::mem::combat_state::combatants + 4 * i);
        const uint32_t character =
            game::mem::valid_game_pointer(combatant) ? recomp::mem_u32(rdram, combatant + game::mem::combatant::character) : 0;
        const std::string name = read_creature_name(rdram, character);
        // A slot without a readable name is passed over for good, because the fight still ends up
        // as counted.
        if (name.empty()) continue;
        BestiaryKind& kind = bestiary_kind_entry(name);
        kind.fought++;
        if (seen.insert(name).second) kind.meetings++;
        const uint16_t id = recomp::mem_u16(rdram, character);
        if (switch_on("MORVA_BESTIARY_LOG", g_log_switch)) {
            std::printf("Bestiary: %s fought %d (id %04x)\n", name.c_str(), kind.fought, id);
            std::fflush(stdout);
        }
        kind.ids.insert(id);
        // Only the low byte of the result is used, and the kind keeps the highest value met so
        // far.
        const uint32_t hp = call_keeping_registers(rdram, ctx, game::fn::GetMaxHP, {character, 0, 0, 0}) & 0xFFu;
        kind.max_hp = std::max<int32_t>(kind.max_hp, static_cast<int32_t>(hp));
    }
    return true;
}

// The entities' names, at most 21 characters each, as the data spells them.
std::string entity_name_at(uint8_t* rdram, uint32_t entity) {
    std::string name;
    for (uint32_t i = 0; i < entity_name_most; i++) {
        const char c = static_cast<char>(recomp::mem_u8(rdram, entity + entity_name + i));
        if (c == '\0') break;
        name += c;
    }
    return name;
}

// The name has to match the data's spelling exactly, or the row is dropped. aura gives way to
// MORVA_BESTIARY_TEST_AURA when that is set.
struct TestRow {
    const char* name;
    int32_t fights;
    int32_t aura;
};
constexpr TestRow kTestFill[] = {
    {"Goblin", 12, 0},     {"Goblin Scout", 4, 0}, {"Wolf", 7, 0},           {"Troll", 1, 0},
    {"Wyvern", 3, 9},      {"Chaos Slayer", 1, 0}, {placeholder::test_fill_named_creature, 1, 0},
    {"Skeleton", 6, 0},    {"Hellhound", 2, 0},    {"Giant Rat", 15, 0},     {"Ogre", 5, 0},
    {"Harpy", 1, 0},       {"Tomb Rat", 4, 0},     {"Giant Bat", 4, 0},      {"Darkenbat", 4, 0},
    {"Dire Wolf", 4, 0},   {"Spirit Wolf", 4, 0},  {"Cave Bear", 4, 0},      {"Giant Scorpion", 4, 0},
};

// Fills the table from the entity data in two passes: the fixed rows, then, with
// MORVA_BESTIARY_TEST_ALL, every described kind. Without a valid entity table neither pass enters
// anything.
void test_fill(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t table = recomp::mem_u32(rdram, game::mem::entity_table);
    const bool entities_valid = game::mem::valid_game_pointer(table);
    const uint32_t count = entities_valid ? recomp::mem_u8(rdram, table + et_count) : 0;
    const uint32_t entities = entities_valid ? recomp::mem_u32(rdram, table + et_entities) : 0;
    for (const TestRow& row : kTestFill) {
        BestiaryKind kind;
        kind.fought = row.fights;
        // Half the fights, but at least 1: 12 fights give 6 meetings, and 1 fight gives 1 rather
        // than 0.
        kind.meetings = decimal_variable("MORVA_BESTIARY_TEST_MEETINGS").value_or(std::max(row.fights / 2, 1));
        kind.aura_level = decimal_variable("MORVA_BESTIARY_TEST_AURA").value_or(row.aura);
        if (entities_valid) {
            for (uint32_t i = 0; i < count; i++) {
                const uint32_t entity = entities + entity_size * i;
                if (entity_name_at(rdram, entity) != row.name) continue;
                kind.ids.insert(recomp::mem_u16(rdram, entity));
                // Several entities can share a name: each id is kept, and the highest level sets
                // the hit points. Level 3 gives 3 * 8 + 20 = 44.
                kind.max_hp = std::max<int32_t>(kind.max_hp, recomp::mem_u8(rdram, entity + entity_level) * 8 + 20);
            }
        }
        if (!kind.ids.empty()) bestiary_kinds()[row.name] = kind;
    }
    // Every kind of the game's data that has a description.
    if (!platform::env_switch("MORVA_BESTIARY_TEST_ALL") || !entities_valid) return;
    const int32_t v = decimal_variable("MORVA_BESTIARY_TEST_MEETINGS").value_or(5);
    const bool log = switch_on("MORVA_BESTIARY_LOG", g_log_switch);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t entity = entities + entity_size * i;
        // This pass works with the corrected name, both for finding the description and as the
        // table's key.
        const std::string name = fix_creature_name(entity_name_at(rdram, entity));
        const uint16_t id = recomp::mem_u16(rdram, entity);
        const uint8_t level = recomp::mem_u8(rdram, entity + entity_level);
        const bool described = find_kind_description(name) != nullptr;
        if (log) {
            std::fprintf(stderr, "BestiaryTable: id %u name '%s' level %u category %u described %d\n", id, name.c_str(),
                         level, recomp::mem_u8(rdram, entity + entity_category), described ? 1 : 0);
        }
        // Facts are logged just for kinds without a description, which the pass does not enter.
        if (log && !described) {
            const KindFacts facts = compute_kind_facts(rdram, ctx, {id});
            std::string line = "BestiaryFacts: '" + name + "' level " + std::to_string(facts.level_max) + " stats";
            for (const int32_t a : facts.attributes) line += " " + std::to_string(a);
            line += " attacks";
            for (const std::string& a : facts.attacks) line += " " + a;
            line += " resists";
            for (const WeaknessRow& w : facts.weaknesses) line += " [" + w.label + " " + w.value + "]";
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        // A kind already entered, by a row above or by an earlier entity of the same name, keeps
        // its values.
        if (described && !find_bestiary_kind(name)) {
            BestiaryKind kind;
            kind.fought = v;
            kind.meetings = v;
            kind.max_hp = level * 8 + 20;
            kind.ids.insert(id);
            bestiary_kinds()[name] = kind;
        }
    }
}

}  // namespace

// Also empties the switch caches, so the next step reads the environment afresh. The book and the
// kinds are left alone.
void reset_table_step() {
    g_step = StepState{};
    g_test_switch.reset();
    g_log_switch.reset();
}

void BestiaryTable(uint8_t* rdram, recomp_context* ctx) {
    if (game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word))) {
        // The just-loaded mark survives for as long as the title screen stays up and is cleared on
        // the first frame after it, so a freshly loaded record is not wiped in between.
        if (!bestiary_kinds().empty() && !bestiary_just_loaded()) bestiary_kinds().clear();
        g_step.in_fight = false;
        close_bestiary_book();
        return;
    }
    bestiary_clear_just_loaded();
    g_book.frames_since_drawn++;
    // The counter rises here every frame, so the book lives only while something keeps setting it
    // back. At 31 the highlight goes too, and a blocked input is released.
    if (g_book.frames_since_drawn >= 31 && (g_book.highlighted || g_book.open || g_book.closing)) close_bestiary_book();
    const uint8_t mode = recomp::mem_u8(rdram, game::mem::game_mode);
    // The empty-table condition makes the fill happen once per game; if it entered nothing, it
    // runs again on the next frame in mode 1.
    if (switch_on("MORVA_BESTIARY_TEST", g_test_switch) && bestiary_kinds().empty() && mode == 1) test_fill(rdram, ctx);
    // Leaves in_fight untouched, so going from mode 2 to 3 and back to 2 is still the same fight
    // and is not counted twice.
    if (mode == 3) return;
    if (mode != 2) {
        g_step.in_fight = false;
        return;
    }
    if (!g_step.in_fight) {
        g_step.in_fight = true;
        g_step.counted = false;
    } else if (g_step.counted) {
        return;
    }
    // A false result leaves counted unset, and the next frame in mode 2 tries again.
    g_step.counted = count_fight(rdram, ctx);
}

}  // namespace bestiary
}  // namespace morva
