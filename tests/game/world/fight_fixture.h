#pragma once
// Fixture for fights on the map: the walking fixture's memory, heap and doubles, plus a
// combat state in fixture memory with its combatants and their actors, a party, the clock
// record with its region byte, an entity table, scripted draws of RandomInRange and RollDice,
// and recording doubles for the combat rules, combat screens and characters.
#include <deque>
#include <map>

#include "walking_fixture.h"
#include "world/fights.h"
#include "memory/memory.h"

namespace fighttest {

using namespace walktest;
namespace fg = game::world::fight;

inline constexpr uint32_t kRandomInRange = 0x800085B0, kRollDice = 0x800085E0;
inline constexpr uint32_t kLookupIndex = 0x8006CBF8, kPartyLevel = 0x80075134;
inline constexpr uint32_t kCombatantSize = 0x90;

class FightTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        fake_sprintf();
        kit::w32(game::mem::fight_stamp_format, kit::alloc_string("%s:%u"));
        kit::w32(game::mem::fight_stamp_text, kit::alloc_string("fights"));
        clock_ = kit::alloc(game::mem::world_clock::size);
        kit::w32(game::mem::clock_record, clock_);
        party_ = kit::alloc(game::mem::party::size);
        kit::w32(game::mem::party_record, party_);
        cs_ = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, cs_);
        entities_ = kit::alloc(0x20);
        kit::w32(game::mem::entity_table, entities_);
        kit::w32(entities_ + game::mem::character_header::rows, kit::alloc(game::mem::character_row::size * 256));
        // Scripted draws: each call takes the next planted answer, or its lower bound.
        rec().at(kRandomInRange, "RandomInRange", 2, [this](uint8_t*, recomp_context* ctx) {
            if (randoms_.empty()) return kit::arg_u32(ctx, 0);
            const uint32_t v = randoms_.front();
            randoms_.pop_front();
            return v;
        });
        rec().at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context*) { return coin_; });
        rec().at(kLookupIndex, "LookupDatabaseIndex", 3,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) & 0xFF; });
        rec().at(kPartyLevel, "PartyAverageLevel", 1, [this](uint8_t*, recomp_context*) { return strength_; });
    }

    // The region byte of the clock record.
    void set_region(uint8_t code) { kit::w8(clock_ + game::mem::world_clock::region, code); }
    // A creature's level in the entity table (its index is the id's low byte here).
    void set_level(uint16_t id, uint8_t level) {
        kit::w8(kit::r32(entities_ + game::mem::character_header::rows) + game::mem::character_row::size * (id & 0xFF) + game::mem::character_row::level, level);
    }
    // A combatant in `slot` of the combat state's list with a character, and its actor if asked.
    uint32_t combatant(uint32_t slot, bool with_actor = true) {
        const uint32_t c = kit::alloc(kCombatantSize);
        kit::w8(c + game::mem::combatant::actor_slot, static_cast<uint8_t>(slot));
        kit::w32(c + game::mem::combatant::character, kit::alloc(0x40));
        kit::w32(cs_ + game::mem::combat_state::combatants + 4 * slot, c);
        if (kit::r8(cs_ + game::mem::combat_state::slot_count) <= slot) kit::w8(cs_ + game::mem::combat_state::slot_count, static_cast<uint8_t>(slot + 1));
        if (with_actor) kit::w32(game::mem::combat_actor_table + 4 * slot, kit::alloc(game::mem::actor::size));
        return c;
    }
    static uint32_t actor_of(uint32_t slot) { return kit::r32(game::mem::combat_actor_table + 4 * slot); }
    static std::vector<uint16_t> enemies() {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < game::mem::fight_setup_record::enemy_slots; i++) out.push_back(kit::r16(game::mem::fight_setup + 2 * i));
        return out;
    }
    std::vector<uint32_t> random_bounds() const {
        std::vector<uint32_t> out;
        for (const auto& c : rec_->calls_of("RandomInRange")) {
            out.push_back(c.args[0]);
            out.push_back(c.args[1]);
        }
        return out;
    }

    uint32_t clock_ = 0, party_ = 0, cs_ = 0, entities_ = 0;
    std::deque<uint32_t> randoms_;
    uint32_t coin_ = 1, strength_ = 50;
};

// Twelve ids: the listed ones, then zeros.
inline std::vector<uint16_t> ids(std::initializer_list<uint16_t> first) {
    std::vector<uint16_t> out(first);
    out.resize(game::mem::fight_setup_record::enemy_slots, 0);
    return out;
}

}  // namespace fighttest
