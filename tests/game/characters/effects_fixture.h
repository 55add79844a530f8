#pragma once
// Fixture for potions, status effects, experience and the world clock: the character fixture
// running the slots' own code, a planted world clock and fight record, a spell table, the
// character table's index answered as a test sets it, scripted dice (the real ones until a
// test scripts them), and recording doubles for the fight's and the interface's routines.
#include <deque>
#include <string>

#include "character_fixture.h"
#include "memory/memory.h"

namespace chartest {

inline constexpr uint32_t kRollDice = 0x800085E0, kLookupIndex = 0x8006CBF8;
inline constexpr uint32_t kRandomFloatBetween = 0x80093470, kRandomUnitFloat = 0x800933D4;
inline constexpr uint32_t kWriteFlagGroups = 0x8001FDEC, kSetFlags2319 = 0x8001FE9C;
inline constexpr uint32_t kWidget = 0x80E00000;  // what NewTextWidget answers
inline constexpr uint32_t kFightRecord = 0x800E0BF0;

class EffectsTest : public CharacterTest {
protected:
    void SetUp() override {
        real_spells_ = true;
        real_effects_ = true;
        CharacterTest::SetUp();
        set_all_caps(255);
        clock_ = kit::alloc(game::mem::world_clock::size);
        kit::w16(clock_ + game::mem::world_clock::step, 72);
        kit::w8(clock_ + game::mem::world_clock::phase, 2);
        kit::wf32(clock_ + game::mem::world_clock::drift, 1.0f);
        kit::w32(game::mem::clock_record, clock_);
        fight_ = kit::alloc(0x5400);
        kit::w32(kFightRecord, fight_);
        std::vector<uint16_t> ids;
        for (uint32_t i = 0; i < 256; i++) ids.push_back(static_cast<uint16_t>(0x300 | i));
        spells_ = plant_spells(ids);
        rec().at(kLookupIndex, "LookupDatabaseIndex", 1, [this](uint8_t*, recomp_context*) { return index_; });
        for (auto [address, name, n] : std::initializer_list<std::tuple<uint32_t, const char*, int>>{
                 {game::fn::ShowDamageNumbers, "ShowDamageNumbers", 3},
                 {game::fn::RemoveFallenActor, "RemoveFallenActor", 3},
                 {game::fn::CombatantFalls, "func_80062080", 1},
                 {game::fn::RemoveCombatantFromField, "TakeCombatantOutOfFight", 1},
                 {game::fn::IdleSlotActor, "func_8006A5C4", 1},
                 {game::fn::PlaceActorAtCombatant, "func_8005FE04", 1},
                 {game::fn::func_8008AA4C, "func_8008AA4C", 1},
                 {game::fn::SetHudShownA, "SetHudShownA", 1},
                 {game::fn::SetHudShownB, "SetHudShownB", 1},
                 {game::fn::SetFlags2321To2324, "func_8001FEC0", 1}})
            rec().at(address, name, n);
        rec().at(game::fn::CombatantProtection, "func_8005F71C", 2, [](uint8_t*, recomp_context*) { return 17u; });
        rec().at(game::fn::GridAreaHasBlocked, "func_80067BEC", 4, [this](uint8_t*, recomp_context*) { return cell_taken_; });
        rec().at(game::fn::NewTextWidget, "NewTextWidget", 5, [this](uint8_t*, recomp_context* ctx) {
            widget_text_ = kit::read_string(kit::arg_u32(ctx, 0));
            return kWidget;
        });
    }

    // Dice answered from a script, in order; a roll past the script fails the test.
    void script_dice(std::initializer_list<uint32_t> rolls) { script_dice(std::vector<uint32_t>(rolls)); }
    void script_dice(const std::vector<uint32_t>& rolls) {
        if (!dice_installed_) {
            dice_installed_ = true;
            rec().at(kRollDice, "RollDice", 2, [this](uint8_t*, recomp_context*) {
                if (rolls_.empty()) {
                    ADD_FAILURE() << "a roll the test did not script";
                    return 1u;
                }
                const uint32_t r = rolls_.front();
                rolls_.pop_front();
                return r;
            });
        }
        rolls_.insert(rolls_.end(), rolls.begin(), rolls.end());
    }

    // Every statistic at v (current, base, trained, persistent).
    static Stats even(uint8_t v) {
        Stats s;
        s.trained.fill(v);
        s.persistent.fill(v);
        s.base.fill(v);
        s.current.fill(v);
        return s;
    }
    // A character with potion slots, skills, experience, an empty armour pair and worn list.
    static uint32_t hero(const Stats& v, bool potion_slots = true) {
        const uint32_t c = new_character(v);
        kit::w16(c + game::mem::character::id, 0x205);
        if (potion_slots) kit::w32(c + game::mem::character::potions, kit::alloc(4 * ch::potion_slots));
        kit::w32(c + game::mem::character::skills, kit::alloc(game::mem::skill_record::size));
        kit::w32(c + game::mem::character::experience, kit::alloc(game::mem::experience_record::size));
        kit::w32(c + game::mem::character::armour, kit::alloc(8));
        const uint32_t worn = kit::alloc(game::mem::item_list_record::size);
        kit::w32(worn + game::mem::item_list_record::array, kit::alloc(4 * ch::worn_capacity));
        kit::w8(worn + game::mem::item_list_record::capacity, ch::worn_capacity);
        kit::w32(c + game::mem::character::worn, worn);
        return c;
    }
    // A status record in a slot (a tracked heap block, as the game's own would be).
    uint32_t give_effect(uint32_t c, uint32_t slot, uint8_t kind, uint8_t rank, int8_t strength = 0,
                         uint32_t duration = ch::lasting, uint8_t school = 0) {
        const uint32_t e = heap_.make(24, game::mem::characters_tag);
        kit::w8(e + game::mem::status_effect::id, kind);
        kit::w8(e + game::mem::status_effect::rank, rank);
        kit::w8(e + game::mem::status_effect::school, school);
        kit::w8(e + game::mem::status_effect::strength, static_cast<uint8_t>(strength));
        kit::w32(e + game::mem::status_effect::word, 0);
        kit::w32(e + game::mem::status_effect::duration, duration);
        kit::w32(e + game::mem::status_effect::visual, ch::no_visual);
        kit::w32(kit::r32(c + game::mem::character::effects) + 4 * slot, e);
        return e;
    }
    static uint32_t effect(uint32_t c, uint32_t slot) { return kit::r32(kit::r32(c + game::mem::character::effects) + 4 * slot); }
    static uint32_t potion(uint32_t c, uint32_t slot) { return kit::r32(kit::r32(c + game::mem::character::potions) + 4 * slot); }
    // A combatant in combat slot `slot` holding the character (an actor word for the slot).
    uint32_t combatant(uint32_t c, uint8_t slot = 1, uint16_t flags = 0, uint32_t creature = 0) {
        const uint32_t k = kit::alloc(0x48);
        kit::w8(k + game::mem::combatant::actor_slot, slot);
        kit::w16(k + game::mem::combatant::flags, flags);
        kit::w32(k + game::mem::combatant::character, c);
        kit::w32(k + game::mem::combatant::ai, creature);
        kit::w32(game::mem::combat_actor_table + 4 * slot, kActor);
        kit::w32(fight_ + game::mem::combat_state::combatants + 4 * slot, k);
        if (kit::r8(fight_ + game::mem::combat_state::slot_count) <= slot) kit::w8(fight_ + game::mem::combat_state::slot_count, static_cast<uint8_t>(slot + 1));
        return k;
    }
    static uint32_t cur(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::stats) + game::mem::stats_record::current + i); }
    static uint32_t base(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::stats) + game::mem::stats_record::base + i); }
    static uint32_t skill_level(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::skills) + game::mem::skill_record::levels + i); }
    size_t calls(const std::string& name) const { return rec_->calls_of(name).size(); }

    static constexpr uint32_t kActor = 0x80D00000;
    uint32_t clock_ = 0, fight_ = 0, spells_ = 0;
    uint32_t index_ = 0, cell_taken_ = 0;
    std::string widget_text_;
    bool dice_installed_ = false;
    std::deque<uint32_t> rolls_;
};

}  // namespace chartest
