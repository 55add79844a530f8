// Strikes on the map: never resolved before 30 ticks nor while the attacker's last animation
// is not 0; a target without actor holds the state undrawn; a flying attack launches its
// projectile undrawn; dodges, friendly actions and hits ask their animations; a kill ends on
// the fall; the numbers shown by style, and nothing else changed on the actor.
#include "fight_fixture.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

// Drives the strike state one frame at a time, and two of its helpers directly, with the scene,
// damage and number routines stubbed. A strike frame first waits for its timer and the attacker's
// animation, then either launches a projectile or resolves the pending amounts on the target and
// asks an animation for it. The state byte tells which path was taken, and the draw cursor tells
// whether the scene was drawn. Combatant 0 attacks and combatant 2 is the target, so the target's
// entry in the actor table is at offset 8.
constexpr uint32_t kSideBit = 0x10;

class StrikeTest : public FightTest {
protected:
    // The scene stub moves the cursor on, so a drawn frame shows as kCursor + 8. IsDead answers
    // from dead_ at the time of the call, which lets a test choose between survivor and kill.
    void SetUp() override {
        FightTest::SetUp();
        draws(0x80021564, "StepFightScene", 2);
        stub(0x80023434, "LaunchProjectile", 0);
        stub(0x8006EB8C, "TakeDamage", 3);
        stub(0x8008A128, "ShowFloatingNumber", 3);
        stub(0x8005E6F4, "ShowPendingCombatMessage", 1);
        rec().at(0x8006EA54, "IsDead", 1, [this](uint8_t*, recomp_context*) { return dead_; });
        attacker_ = combatant(0);
        combatant(1);
        target_ = combatant(2);
        kit::w32(cs_ + game::mem::combat_state::current, attacker_);
        kit::w8(cs_ + game::mem::combat_state::ai_target, 2);
        kit::w8(game::mem::fight_state, fg::st_strike);
    }
    // A frame with the attacker ready (its timer one tick short of 30).
    uint32_t ready_frame() {
        kit::w32(cs_ + game::mem::combat_state::tick_timer, 29);
        kit::w32(cursor_word_, kCursor);
        return kit::call(game::PlayStrikeState, cursor_word_, 1).u32();
    }
    uint32_t target_actor() const { return actor_of(2); }
    uint32_t attacker_ = 0, target_ = 0, dead_ = 0;
};

// The helper adds the ticks before it compares: 25 + 5 is ready, 0 + 29 is not. When ready the
// timer returns to 0; otherwise it keeps the sum, as in 40 + 1 = 41 while an animation runs or the
// attacker has no actor.
TEST_F(StrikeTest, TheStrikeWaitsForThirtyTicksAndTheAttackersAnimation) {
    struct Case {
        uint32_t timer, ticks;
        uint16_t last_anim;
        bool actor;
        uint32_t ready, timer_after;
    };
    const Case cases[] = {
        {0, 29, 0, true, 0, 29}, {0, 30, 0, true, 1, 0},  {25, 5, 0, true, 1, 0},
        {40, 1, 3, true, 0, 41}, {40, 1, 0, false, 0, 41},
    };
    // Fetched before the loop because the last case empties the attacker's table entry, which is
    // then restored from this copy.
    const uint32_t actor = actor_of(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer * 100 + c.ticks);
        kit::w32(game::mem::combat_actor_table, c.actor ? actor : 0);
        kit::w16(actor + game::mem::actor::anim_done, c.last_anim);
        kit::w32(cs_ + game::mem::combat_state::tick_timer, c.timer);
        EXPECT_EQ(kit::call(game::WaitActionAnimation, 0, c.ticks).u32(), c.ready);
        EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::tick_timer), c.timer_after);
    }
    // A frame that waits draws the scene and leaves the state.
    kit::w32(game::mem::combat_actor_table, actor);
    kit::w16(actor + game::mem::actor::anim_done, 0);
    kit::w32(cs_ + game::mem::combat_state::tick_timer, 0);
    rec().clear();
    EXPECT_EQ(kit::call(game::PlayStrikeState, cursor_word_, 4).u32(), 2u);
    EXPECT_EQ(args_of("StepFightScene"), (std::vector<uint32_t>{kCursor, 4}));
    EXPECT_EQ(kit::r32(cursor_word_), kCursor + 8);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_strike);
    EXPECT_EQ(count_of("TakeDamage"), 0u);
}

// The attacker is ready in these frames, so the target's empty slot is the sole reason to wait.
// The pending damage of 5 has to stay for a later frame.
TEST_F(StrikeTest, ATargetWithoutActorHoldsTheStateUndrawn) {
    kit::w32(game::mem::combat_actor_table + 8, 0);
    kit::w8(target_ + game::mem::combatant::last_damage, 5);
    for (int frame = 0; frame < 3; frame++) {
        EXPECT_EQ(ready_frame(), 2u);
        EXPECT_EQ(kit::r32(cursor_word_), kCursor);
    }
    EXPECT_TRUE(rec_->names().empty());
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_strike);
    EXPECT_EQ(kit::r8(target_ + game::mem::combatant::last_damage), 5);
}

// A launch needs three things together: the held pose set, at least one selected target and an
// attack mode from 2 to 4. Modes 1 and 5 test both edges of that range. On a launch the look point
// takes the attacker's first two coordinates; otherwise the strike is resolved at once and the
// scene is drawn.
TEST_F(StrikeTest, AFlyingAttackLaunchesItsProjectileWithoutDrawing) {
    struct Case {
        uint8_t flying, hits, kind;
        bool launched;
    };
    const Case cases[] = {
        {1, 1, 2, true}, {1, 3, 3, true}, {1, 1, 4, true},
        {0, 1, 2, false}, {1, 0, 2, false}, {1, 1, 1, false}, {1, 1, 5, false},
    };
    kit::wf32(attacker_ + 0x00, 3.25f);
    kit::wf32(attacker_ + 0x04, -1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flying * 100 + c.hits * 10 + c.kind);
        rec().clear();
        // Either outcome leaves the strike state, so it has to be set again for each case.
        kit::w8(game::mem::fight_state, fg::st_strike);
        kit::wf32(cs_ + game::mem::combat_state::look_x, 0.0f);
        kit::wf32(cs_ + game::mem::combat_state::look_y, 0.0f);
        kit::w8(attacker_ + game::mem::combatant::held_pose, c.flying);
        kit::w8(cs_ + (game::mem::combat_state::weapon_reach + game::mem::reach_map::selected_count), c.hits);
        kit::w8(attacker_ + game::mem::combatant::attack_mode, c.kind);
        EXPECT_EQ(ready_frame(), 2u);
        EXPECT_EQ(count_of("LaunchProjectile"), c.launched ? 1u : 0u);
        EXPECT_EQ(kit::r8(game::mem::fight_state), c.launched ? fg::st_projectile : fg::st_after_hit);
        EXPECT_EQ(count_of("StepFightScene"), c.launched ? 0u : 1u);
        EXPECT_EQ(kit::rf32(cs_ + game::mem::combat_state::look_x), c.launched ? 3.25f : 0.0f);
        EXPECT_EQ(kit::rf32(cs_ + game::mem::combat_state::look_y), c.launched ? -1.5f : 0.0f);
    }
}

TEST_F(StrikeTest, AStrikeWithoutDamageAsksADodgeOrAFriendlyAnimation) {
    struct Case {
        uint16_t attacker_flags, target_flags;
        uint8_t second;
        int16_t anim;
        std::vector<uint32_t> number;  // ShowFloatingNumber's arguments, or none
    };
    // Equal side bits give animation 10 and different ones give 8. The pending 6 is shown as a
    // style 1 number between combatants of one side and not shown across sides. The extra bit 0x01
    // in the last case must not disturb the comparison.
    const Case cases[] = {
        {kSideBit, kSideBit, 0, 10, {}},
        {0, 0, 6, 10, {0, 1, 6}},
        {kSideBit, 0, 6, 8, {}},
        {0, kSideBit | 0x01, 0, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attacker_flags * 1000 + c.target_flags * 10 + c.second);
        rec().clear();
        kit::w8(game::mem::fight_state, fg::st_strike);
        kit::w16(attacker_ + game::mem::combatant::flags, c.attacker_flags);
        kit::w16(target_ + game::mem::combatant::flags, c.target_flags);
        kit::w8(target_ + game::mem::combatant::last_healing, c.second);
        // Cleared so that the animation left by the previous case cannot satisfy the check.
        kit::w16(target_actor() + game::mem::actor::anim, 0);
        EXPECT_EQ(ready_frame(), 2u);
        EXPECT_EQ(kit::rs16(target_actor() + game::mem::actor::anim), c.anim);
        std::vector<uint32_t> number = c.number;
        // The table holds 0 for the actor because its address is known only at run time; the real
        // one is filled in here.
        if (!number.empty()) number[0] = target_actor();
        EXPECT_EQ(args_of("ShowFloatingNumber"), number);
        EXPECT_EQ(count_of("TakeDamage"), 0u);
        EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_after_hit);
        EXPECT_EQ(args_of("ShowPendingCombatMessage"), (std::vector<uint32_t>{cs_}));
        EXPECT_EQ(kit::r32(cursor_word_), kCursor + 8);
    }
}

// The damage is applied before IsDead is asked, so the answer covers this hit. With 5 damage and 3
// healing pending, just the 5 is shown, yet both are cleared so that neither is applied twice.
TEST_F(StrikeTest, AKillingHitEndsOnTheFall) {
    for (uint32_t dead : {0u, 1u}) {
        SCOPED_TRACE(dead);
        rec().clear();
        dead_ = dead;
        kit::w8(game::mem::fight_state, fg::st_strike);
        kit::w8(target_ + game::mem::combatant::last_damage, 5);
        kit::w8(target_ + game::mem::combatant::last_healing, 3);
        kit::w16(target_actor() + game::mem::actor::anim, 0);
        kit::w16(target_actor() + game::mem::actor::anim_done, 0);
        EXPECT_EQ(ready_frame(), 2u);
        EXPECT_EQ(rec_->names(), (std::vector<std::string>{"TakeDamage", "ShowFloatingNumber", "IsDead",
                                                           "ShowPendingCombatMessage", "StepFightScene"}));
        const uint32_t character = kit::r32(target_ + game::mem::combatant::character);
        EXPECT_EQ(args_of("TakeDamage"), (std::vector<uint32_t>{character, 5, target_}));
        EXPECT_EQ(args_of("ShowFloatingNumber"), (std::vector<uint32_t>{target_actor(), 0, 5}));
        EXPECT_EQ(args_of("IsDead"), (std::vector<uint32_t>{character}));
        EXPECT_EQ(kit::rs16(target_actor() + game::mem::actor::anim), dead ? 9 : 7);
        // For a kill the finished animation is set to 9 together with the requested one; a
        // survivor keeps its 0.
        EXPECT_EQ(kit::r16(target_actor() + game::mem::actor::anim_done), dead ? 9 : 0);
        EXPECT_EQ(kit::r8(target_ + game::mem::combatant::last_damage), 0);
        EXPECT_EQ(kit::r8(target_ + game::mem::combatant::last_healing), 0);
        EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_after_hit);
    }
}

// dead_ stays 0 here, so the fall comes from the scripted rule and not from lost hit points. The
// rule needs number 978, actor slot 0 and kind 0 together; each of the other cases breaks one of
// these and gets the plain hit, 7.
TEST_F(StrikeTest, TheScriptedEncounterFellsTheFirstSlotAtItsFirstHit) {
    struct Case {
        uint16_t number;
        uint32_t slot;
        uint8_t kind;
        bool felled;
    };
    const Case cases[] = {{978, 0, 0, true}, {978, 2, 0, false}, {978, 0, 2, false}, {977, 0, 0, false}};
    const uint32_t actor = kit::alloc(game::mem::actor::size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number * 100 + c.slot * 10 + c.kind);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, c.number);
        kit::w8(game::mem::fight_scripted_kind, c.kind);
        kit::w8(target_ + game::mem::combatant::actor_slot, static_cast<uint8_t>(c.slot));
        // Written for each case because applying the damage uses it up.
        kit::w8(target_ + game::mem::combatant::last_damage, 4);
        kit::w16(actor + game::mem::actor::anim_done, 0);
        kit::call(game::ApplyPendingDamage, target_, actor);
        EXPECT_EQ(kit::rs16(actor + game::mem::actor::anim), c.felled ? 9 : 7);
        EXPECT_EQ(kit::r16(actor + game::mem::actor::anim_done), c.felled ? 9 : 0);
    }
}

TEST_F(StrikeTest, DamageNumbersShowEachNonZeroAmountInItsStyleAndNothingElse) {
    struct Case {
        uint32_t first, second;
        std::vector<std::vector<uint32_t>> shown;  // (style, amount)
    };
    // The first amount is shown as style 0 and the second as style 1, in that order. Only the low
    // 16 bits count: 0x10000 becomes 0 and is not shown, 0x10003 becomes 3.
    const Case cases[] = {
        {0, 0, {}},
        {5, 0, {{0, 5}}},
        {0, 7, {{1, 7}}},
        {300, 12, {{0, 300}, {1, 12}}},
        {0x10000, 0x10003, {{1, 3}}},  // 16-bit amounts
    };
    const uint32_t actor = kit::alloc(game::mem::actor::size), model = kit::alloc(0x100);
    kit::w32(actor + 0x04, model);
    for (uint32_t off = 0; off < 0x100; off += 4) kit::w32(model + off, 0xA5A50000 + off);
    // Starts at 8 to leave the model pointer at offset 4 intact. The pattern differs from word to
    // word, so a stray write to the actor or the model shows in the byte comparison.
    for (uint32_t off = 8; off < game::mem::actor::size; off += 4) kit::w32(actor + off, 0x5A5A0000 + off);
    const auto actor_before = kit::read_bytes(actor, game::mem::actor::size), model_before = kit::read_bytes(model, 0x100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 1000 + c.second);
        rec().clear();
        kit::call(game::ShowDamageNumbers, actor, c.first, c.second, 1, 0x80123000);
        std::vector<std::vector<uint32_t>> shown;
        for (const auto& call : rec_->calls_of("ShowFloatingNumber")) {
            EXPECT_EQ(call.args[0], actor);
            shown.push_back({call.args[1], call.args[2]});
        }
        EXPECT_EQ(shown, c.shown);
        // No light mode or anything else is set on the actor or its model.
        EXPECT_EQ(kit::read_bytes(actor, game::mem::actor::size), actor_before);
        EXPECT_EQ(kit::read_bytes(model, 0x100), model_before);
    }
    // Without an actor the function still returns the number of the fall animation.
    EXPECT_EQ(kit::call(game::ActorShowFallen, 0).u32(), 9u);
}

}  // namespace
}  // namespace fighttest
