// Item use in a fight: potions by sub-kind with their texts and visuals, the throw (hit and
// miss, the impact point on the ground), the blast's falloff, caps and effects, spending the
// item and leaving item mode. User A is party member 0 in slot 0 at cell (5, 5).
#include <array>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "game/objects/collision_fixture.h"
#include "combat/combat.h"

namespace combattest {
namespace {

using Lines = std::vector<std::string>;

// Tests set the sub-kind with kind(), fill in scripted answers such as healed_, stock_ and
// dice_.rolls, call one game function, then compare emulated memory, lines_ and the recorded
// calls. The derived fixtures add targets: BlastTest calls the blast directly on a row of five
// combatants, while ThrowTest goes through UseCombatItem. The recorder and the scripted answers
// keep their contents between calls within a test, so a test that calls a game function repeatedly
// clears or refills them first.
class ItemUseTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        a_ = member(0, 0);
        give_actor(a_);
        // Offset 0x25 is the current mode and 0x24 the saved one. They start out different so that
        // a return to the saved mode (3 to 2) can be told from no change and from the 0 written
        // when the last item is spent.
        kit::w8(a_ + 0x25, 3);
        kit::w8(a_ + 0x24, 2);
    }
    // Builds a figure of radius 0.25 for a combatant and enters it in the actor table under the
    // slot byte at 0x20. The slot and position must be set beforehand: x and y are copied once, so
    // moving the combatant later leaves the figure where it was.
    static uint32_t give_actor(uint32_t c) {
        const uint32_t actor = kit::alloc(0x740);
        kit::wf32(actor + 0x64, 0.25f);
        kit::wf32(actor + 0x68, kit::rf32(c));
        kit::wf32(actor + 0x6C, 3.0f);
        kit::wf32(actor + 0x70, kit::rf32(c + 4));
        kit::w32(kActorTable + 4 * kit::r8(c + 0x20), actor);
        return actor;
    }
    // The sub-kind is also the low byte of the item's id, so kind(1) goes with stock_[0x1001].
    void kind(uint8_t k) const { kit::w8(a_ + 0x27, k); }
    uint32_t a_ = 0;
};

// Sub-kinds from 4 up are drunk and return 1, even when the potion has no effect; 0 to 3 are for
// throwing and return 0 without a line or a recorded call.
TEST_F(ItemUseTest, PotionsBySubKind) {
    struct Case {
        uint8_t kind;
        uint32_t healed, has;
        Lines lines;
        std::vector<std::string> calls;  // the character code's and the visual's, in order
    };
    // Sub-kind 4 starts a visual only if something was healed, while 5 and 6 start one in the rows
    // here. Sub-kind 9 asks HasPotionEffect first and stops there if the effect is already
    // present. 255 takes the same path as 9, which covers the top of the byte range.
    const Case cases[] = {
        {4, 0, 0, {"M:t17 n0", "P:t17 n0"}, {"HealPercent"}},
        {4, 7, 0, {"P:t5 n0+7", "S"}, {"HealPercent", "StartEffectVisual"}},
        {5, 0, 0, {"M:t18 n0", "P:t18 n0"}, {"RecoverStamina", "StartEffectVisual"}},
        {6, 1, 0, {"P:t6 n0", "S"}, {"HealPercent", "StartEffectVisual"}},
        {7, 0, 0, {"M:t16 n0", "P:t16 n0"}, {"ApplyStatusEffect", "StartEffectVisual"}},
        {8, 0, 0, {"M:t16 n0", "P:t16 n0"}, {"CureAll", "StartEffectVisual"}},
        {9, 0, 0, {"M:t16 n0", "P:t16 n0"}, {"HasPotionEffect", "CopyStatsBlock", "StartEffectVisual"}},
        {9, 0, 1, {"M:t15 n0", "P:t15 n0"}, {"HasPotionEffect"}},
        {255, 0, 0, {"M:t16 n0", "P:t16 n0"}, {"HasPotionEffect", "CopyStatsBlock", "StartEffectVisual"}},
    };
    // Calls outside this set are dropped before the comparison, so a new helper call in
    // ApplyPotion goes unnoticed here until its name is added.
    const std::set<std::string> watched = {"HealPercent", "RecoverStamina", "ApplyStatusEffect", "CureAll",
                                           "HasPotionEffect", "CopyStatsBlock", "StartEffectVisual"};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + " healed " + std::to_string(k.healed));
        kind(k.kind);
        healed_ = k.healed;
        has_potion_ = k.has;
        lines_.clear();
        rec().clear();
        EXPECT_EQ(kit::call(game::ApplyPotion, a_, a_).u32(), 1u);
        EXPECT_EQ(lines_, k.lines);
        std::vector<std::string> calls;
        for (const std::string& n : rec().names())
            if (watched.count(n)) calls.push_back(n);
        EXPECT_EQ(calls, k.calls);
    }
    // The recorder is cleared at the start of a case, not at its end, so it still holds the calls
    // of the last row. That is why the second argument is 255, the sub-kind of that row.
    EXPECT_EQ(rec().calls_of("CopyStatsBlock").at(0).args, (std::vector<uint32_t>{character_of(a_), 255, 0, 648000}));
    kind(7);
    rec().clear();
    kit::call(game::ApplyPotion, a_, a_);
    EXPECT_EQ(rec().calls_of("ApplyStatusEffect").at(0).args, (std::vector<uint32_t>{character_of(a_), 2, 0, 0, 255, a_}));
    // A clean recorder and empty lines before the call make the emptiness check cover this
    // sub-kind alone.
    for (uint8_t thrown = 0; thrown < 4; thrown++) {
        kind(thrown);
        rec().clear();
        lines_.clear();
        EXPECT_EQ(kit::call(game::ApplyPotion, a_, a_).u32(), 0u);
        EXPECT_TRUE(rec().names().empty() && lines_.empty());
    }
}

// The handle goes to the first entry of the kind still without one; others stay as they were.
TEST_F(ItemUseTest, VisualHandleGoesToTheFirstFreeEntryOfItsKind) {
    // Entry 0 has the right kind but already holds a handle, and entry 1 is free but of kind 5.
    // Entry 2 is therefore the first match, and entry 3, equally suitable, must stay free because
    // one handle fills one entry. 0xFFFF marks an entry without a visual.
    effects(a_, {{9, 0}, {5, 0}, {9, 0}, {9, 0}});
    const uint32_t table = kit::r32(character_of(a_) + 0x38);
    const uint32_t e[4] = {kit::r32(table), kit::r32(table + 4), kit::r32(table + 8), kit::r32(table + 12)};
    kit::w32(e[0] + 8, 0x1234);
    for (uint32_t i = 1; i < 4; i++) kit::w32(e[i] + 8, 0xFFFF);
    kit::call(game::AttachEffectVisual, 0, 9, character_of(a_));
    EXPECT_EQ(kit::r32(e[0] + 8), 0x1234u);
    EXPECT_EQ(kit::r32(e[1] + 8), 0xFFFFu);
    EXPECT_EQ(kit::r32(e[2] + 8), act::kEffectHandle);
    EXPECT_EQ(kit::r32(e[3] + 8), 0xFFFFu);
    EXPECT_EQ(kit::r16(kit::r32(kActorTable) + 0x14), 5u);
    EXPECT_EQ(rec().calls_of("StartEffectVisual").at(0).args, (std::vector<uint32_t>{kit::r32(kActorTable), 9}));
    rec().clear();
    kit::call(game::AttachEffectVisual, 7, 9, character_of(a_));  // no actor in slot 7: nothing
    EXPECT_TRUE(rec().names().empty());
}

// The three pools are rolled in a fixed order whatever the sub-kind, so the number of draws does
// not depend on the item. With rolls 11, 22 and 4, sub-kinds 0, 1 and 3 give the first, second and
// third roll, and sub-kind 2 gives 15, the first plus the third.
TEST_F(ItemUseTest, ThrownDamageRollsAllThreeEveryTime) {
    const uint32_t expect[4] = {11, 22, 15, 4};
    for (uint8_t k = 0; k < 4; k++) {
        kind(k);
        rec().clear();
        dice_.rolls = {11, 22, 4};
        EXPECT_EQ(kit::call(game::RollThrownItemDamage, a_).u32(), expect[k]);
        const auto rolls = rec().calls_of("RollDice");
        ASSERT_EQ(rolls.size(), 3u);
        EXPECT_EQ(rolls[0].args, (std::vector<uint32_t>{4, 6}));
        EXPECT_EQ(rolls[1].args, (std::vector<uint32_t>{8, 6}));
        EXPECT_EQ(rolls[2].args, (std::vector<uint32_t>{2, 6}));
    }
}

// Combatants on the impact cell (5, 5) and at squared distances 1, 4, 9 and 16.
class BlastTest : public ItemUseTest {
protected:
    // The impact cell is written straight into the record because these tests call the blast
    // without the throw that would set it. The five targets take slots 1 to 5, since slot 0
    // belongs to the thrower.
    void SetUp() override {
        ItemUseTest::SetUp();
        kit::w8(record_ + 0x5444, 5);
        kit::w8(record_ + 0x5445, 5);
        const float xs[5] = {5, 6, 7, 8, 9};
        for (uint32_t i = 0; i < 5; i++) {
            c_[i] = fighter_with(1 + i, xs[i], 5, {0, 0, 0, 0, 0, 20});
            give_actor(c_[i]);
            hp_[character_of(c_[i])] = 30;
        }
        kit::w16(a_ + 0x2C, 0x0002);
        // The thrower stands far away (squared distance 392, low byte 136).
        kit::wf32(a_, 19.0f);
        // Both axes are 14 cells from the impact, so 196 + 196 = 392. The distance stays large
        // even if just its low byte is looked at, which keeps the thrower out of the expected
        // damage.
        kit::wf32(a_ + 4, 19.0f);
    }
    // Sorts the TakeDamage calls by target character. A combatant without a call reads 0, the same
    // as one hit for 0, and a second call on the same target would replace the first.
    std::vector<uint32_t> damage_taken() {
        std::vector<uint32_t> out(5, 0);
        for (const kit::Call& call : rec().calls_of("TakeDamage"))
            for (uint32_t i = 0; i < 5; i++)
                if (call.args[0] == character_of(c_[i])) out[i] = call.args[1];
        return out;
    }
    uint32_t c_[5] = {};
};

// Damage is divided by the squared distance, dropping the fraction, and distance 0 takes it in
// full: 12 gives 12, 12, 3, 1, 0. For 40 the neighbour at distance 1 takes 29 rather than 40,
// because a bystander with 30 points keeps one; the target itself is not capped.
TEST_F(BlastTest, FalloffBySquaredDistance) {
    struct Case {
        uint8_t kind;
        int16_t dmg;
        std::vector<uint32_t> taken;  // at squared distances 0, 1, 4, 9, 16
    };
    const Case cases[] = {{0, 12, {12, 12, 3, 1, 0}}, {1, 40, {40, 29, 10, 4, 2}}, {0, 3, {3, 3, 0, 0, 0}},
                          {0, 0, {0, 0, 0, 0, 0}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.dmg));
        kind(k.kind);
        // The cap depends on the points left, so they are restored before the next case; otherwise
        // damage from one row would change the expected values of the following one.
        for (uint32_t i = 0; i < 5; i++) hp_[character_of(c_[i])] = 30;
        rec().clear();
        kit::call(game::ApplyThrownItemBlast, a_, c_[0], k.dmg);
        EXPECT_EQ(damage_taken(), k.taken);
    }
    // Sub-kind 2 wears stamina down: 15 at 9 is 1, at 16 nothing.
    kind(2);
    rec().clear();
    // The argument lists are compared whole, which also shows that the combatant at 16 gets no
    // call at all: 15 / 16 is 0.
    kit::call(game::ApplyThrownItemBlast, a_, c_[0], 15);
    std::vector<std::vector<uint32_t>> rest;
    for (const kit::Call& call : rec().calls_of("TakeDamageRest")) rest.push_back(call.args);
    EXPECT_EQ(rest, (std::vector<std::vector<uint32_t>>{{character_of(c_[0]), 15}, {character_of(c_[1]), 15},
                                                         {character_of(c_[2]), 3}, {character_of(c_[3]), 1}}));
    EXPECT_TRUE(rec().calls_of("TakeDamage").empty());
}

TEST_F(BlastTest, BystandersKeepOnePointAndOnlyTheTargetFalls) {
    kind(0);
    hp_[character_of(c_[0])] = 5;
    hp_[character_of(c_[1])] = 5;
    // Both neighbours have 5 points against 12 damage. The bystander is capped to 4 and ends at 1,
    // while the target goes to 5 - 12 = -7 and falls.
    kit::call(game::ApplyThrownItemBlast, a_, c_[0], 12);
    EXPECT_EQ(hp_[character_of(c_[1])], 1);
    EXPECT_EQ(hp_[character_of(c_[0])], -7);
    EXPECT_EQ(rec().calls_of("CombatantFalls").size(), 1u);
    EXPECT_EQ(rec().calls_of("CombatantFalls")[0].args[0], c_[0]);
    EXPECT_EQ(lines_, (Lines{"P:t12 n1=12", "P:t20 n1"}));
    // The bystander's number goes to its figure, the target's stays for the world.
    const auto numbers = rec().calls_of("ShowDamageNumbers");
    // The three numbers belong to the bystanders at squared distances 1, 4 and 9 (4, 3 and 1
    // points). The target has no call, its 12 being left in its byte at 0x29, and at 16 the damage
    // is 0.
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0].args, (std::vector<uint32_t>{kit::r32(kActorTable + 8), 4, 0, 0, character_of(c_[1])}));
    EXPECT_EQ(kit::r8(c_[0] + 0x29), 12u);
    EXPECT_EQ(kit::r8(c_[1] + 0x29), 0u);
    EXPECT_EQ(kit::r16(kit::r32(kActorTable + 8) + 0x14), 7u);
}

TEST_F(BlastTest, EffectBlastGivesOnlyTheEffectWhereItReaches) {
    kind(3);
    dice_.rolls = {8};  // e = 8: reaches squared distance 4 (8 / 4 = 2), not 9
    kit::call(game::ApplyThrownItemBlast, a_, c_[0], 10);
    std::vector<std::vector<uint32_t>> effects;
    for (const kit::Call& call : rec().calls_of("CopyStatsBlock")) effects.push_back(call.args);
    EXPECT_EQ(effects, (std::vector<std::vector<uint32_t>>{{character_of(c_[0]), 3, 8, 648000},
                                                            {character_of(c_[1]), 3, 8, 648000},
                                                            {character_of(c_[2]), 3, 2, 648000}}));
    // Where the effect arrives it replaces the damage. At squared distance 9 the effect is 8 / 9 =
    // 0, so plain damage applies instead, 10 / 9 = 1; at 16 both come to 0.
    EXPECT_EQ(damage_taken(), (std::vector<uint32_t>{0, 0, 0, 1, 0}));
}

// The figures' visuals are attached in place while AttachEffectVisual is unpatched. Patched with
// a double doing its work, the blast makes the same calls with the same words, frames and stack
// pointer, and leaves the same effect entries, figures and registers, for a damage blast, an
// effect blast and a figure-less combatant; a double that does nothing leaves the figures alone.
TEST_F(BlastTest, VisualsAttachedInPlaceMatchTheCalledFunction) {
    struct Seen {
        std::vector<std::vector<uint32_t>> calls;  // the visual's and number's: a0..a3, sp, sp + 16
        std::vector<uint32_t> state;               // entries, figures, last damage, a0..a3, v0, sp
    };
    // The doubles capture this pointer by reference, so run() can direct their records into its
    // own result. It must point at a live Seen whenever the blast is called.
    Seen* seen = nullptr;
    for (uint32_t address : {act::kEffectVisual, act::kDamageNumbers})
        rec().at(address, address == act::kEffectVisual ? "StartEffectVisual" : "ShowDamageNumbers", 5,
                 [&seen, address](uint8_t*, recomp_context* ctx) {
                     const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
                     // The fifth argument is read at sp + 16 because the MIPS calling convention
                     // reserves the first 16 bytes of the outgoing area for a0 to a3.
                     seen->calls.push_back({address, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2),
                                            kit::arg_u32(ctx, 3), sp, kit::r32(sp + 16)});
                     return address == act::kEffectVisual ? act::kEffectHandle : 0u;
                 });
    // Effect entries for two of them: one of the blast's kind still without a visual.
    std::vector<uint32_t> entries;
    // The entries get kinds 2, 3 and 4 at table places 1 to 3. Kind 3 is the one an effect blast
    // looks for, and the kind 4 entry already holds a handle, which must survive.
    for (uint32_t i : {1u, 2u}) {
        const uint32_t table = kit::alloc(4 * 7);
        kit::w32(character_of(c_[i]) + 0x38, table);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t e = kit::alloc(12);
            kit::w8(e, static_cast<uint8_t>(k + 2));
            kit::w32(e + 8, k == 2 ? 0x1234u : 0xFFFFu);
            kit::w32(table + 4 * (k + 1), e);
            entries.push_back(e);
        }
    }
    // Runs one blast from a fixed starting state and returns what could be observed. Health, dice,
    // entry handles and figure requests are all reset here, since a leftover from the previous run
    // would make the two variants differ for reasons unrelated to the patching.
    const auto run = [&](uint8_t kind_code, bool figure) {
        Seen s;
        seen = &s;
        kind(kind_code);
        dice_.rolls = {8};
        for (uint32_t i = 0; i < 5; i++) hp_[character_of(c_[i])] = 30;
        for (uint32_t e : entries) kit::w32(e + 8, kit::r8(e) == 4 ? 0x1234u : 0xFFFFu);
        const uint32_t slot2 = kActorTable + 4 * kit::r8(c_[2] + 0x20), actor2 = kit::r32(slot2);
        // Taking the slot 2... figure away covers the branch for a combatant without an actor; the
        // saved pointer goes back in before run() returns.
        if (!figure) kit::w32(slot2, 0);
        for (uint32_t i = 0; i < 5; i++)
            if (const uint32_t actor = kit::r32(kActorTable + 4 * kit::r8(c_[i] + 0x20))) kit::w16(actor + 0x14, 0);
        kit::call(game::ApplyThrownItemBlast, a_, c_[0], 12);
        for (uint32_t e : entries) s.state.push_back(kit::r32(e + 8));
        for (uint32_t i = 0; i < 5; i++) {
            const uint32_t actor = kit::r32(kActorTable + 4 * kit::r8(c_[i] + 0x20));
            // The marker for a missing figure keeps the state list the same length, so positions
            // still correspond between runs.
            s.state.push_back(actor ? kit::r16(actor + 0x14) : 0xDEADu);
            s.state.push_back(kit::r8(c_[i] + 0x29));
        }
        // The registers are read after the blast because a caller could see them too; both
        // variants must leave the same words.
        const recomp_context& c = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0, reg::sp}) s.state.push_back(static_cast<uint32_t>(c.gpr[r]));
        // A number's call has call_at's frame for five words below the blast's 32 bytes of locals.
        for (const auto& call : s.calls)
            if (call[0] == act::kDamageNumbers) {
                // Element 5 of a record is the callee's stack pointer. After the blast sp is back
                // at its entry value, so the number's call must have seen it 32 + 40 = 72 bytes
                // lower.
                EXPECT_EQ(call[5], static_cast<uint32_t>(c.gpr[reg::sp]) - 32 - 40);
            }
        kit::w32(slot2, actor2);
        // The record is local to run(), so the pointer is dropped before it can dangle.
        seen = nullptr;
        return s;
    };
    for (const uint8_t kind_code : {uint8_t{0}, uint8_t{2}, uint8_t{3}}) {
        for (const bool figure : {true, false}) {
            SCOPED_TRACE(std::to_string(kind_code) + (figure ? " with figures" : " one without a figure"));
            const Seen in_place = run(kind_code, figure);
            EXPECT_FALSE(in_place.calls.empty());
            // The double below captures nothing, and a static is a local it can still change. Its
            // value outlasts a round, hence the reset on the next line.
            static uint32_t attached;
            attached = 0;
            Seen called;
            {
                // The inner scope limits the double to this one run, so the next round's in-place
                // run finds AttachEffectVisual unpatched again.
                kit::Doubles doubles;
                // Repeats the work of AttachEffectVisual: request 5 on the figure, the visual's
                // call, then the handle into the first free entry of the kind. Without a figure it
                // returns before touching anything.
                doubles.replace(game::AttachEffectVisual, [](uint8_t* rdram, recomp_context* ctx) {
                    attached++;
                    const uint32_t kind = kit::arg_u32(ctx, 1) & 0xFF, ch = kit::arg_u32(ctx, 2);
                    const uint32_t actor = kit::r32(kActorTable + 4 * (kit::arg_u32(ctx, 0) & 0xFF));
                    if (actor == 0) return;
                    kit::w16(actor + 0x14, 5);
                    recomp::set_gpr32(ctx, reg::a0, actor);
                    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
                    // Lowering sp by 32 stands for the function's own frame. Without it the
                    // recorded stack pointer and the word at sp + 16 would not match the in-place
                    // run.
                    recomp::set_gpr32(ctx, reg::sp, sp - 32);
                    recomp::get_function(act::kEffectVisual)(rdram, ctx);
                    recomp::set_gpr32(ctx, reg::sp, sp);
                    const uint32_t handle = static_cast<uint32_t>(ctx->gpr[reg::v0]);
                    const uint32_t table = kit::r32(ch + 0x38);
                    for (uint32_t i = 0; i < 7 && table != 0; i++) {
                        const uint32_t e = kit::r32(table + 4 * i);
                        if (e == 0 || kit::r8(e) != kind || kit::r32(e + 8) != 0xFFFF) continue;
                        kit::w32(e + 8, handle);
                        break;
                    }
                });
                called = run(kind_code, figure);
            }
            // Proves that the patched run went through the double; otherwise the two comparisons
            // below could be matching the in-place path with itself.
            EXPECT_GT(attached, 0u);
            EXPECT_EQ(in_place.calls, called.calls);
            EXPECT_EQ(in_place.state, called.state);
        }
    }
    // Patched with a double that does nothing, the figures keep their requests.
    kit::Doubles doubles;
    // An empty double must suppress the visuals entirely. If the blast still attached them in
    // place, a StartEffectVisual call would show up in the record.
    doubles.replace(game::AttachEffectVisual, [](uint8_t*, recomp_context*) {});
    const Seen nothing = run(0, true);
    for (const auto& call : nothing.calls) EXPECT_NE(call[0], act::kEffectVisual);
}

TEST_F(ItemUseTest, SpendingAndLeavingItemMode) {
    kind(1);
    stock_[0x1001] = 2;
    // The stock goes 2, 1, 0 over the two calls. The mode is cleared when none is left, and the
    // held models are refreshed once across both.
    kit::call(game::SpendThrownItem, a_);
    EXPECT_EQ(kit::r8(a_ + 0x25), 3u);  // one left: stays
    kit::call(game::SpendThrownItem, a_);
    EXPECT_EQ(kit::r8(a_ + 0x25), 0u);  // the last one
    EXPECT_EQ(rec().calls_of("InventoryRemove").at(1).args, (std::vector<uint32_t>{inventory_, 0x1001, 1}));
    EXPECT_EQ(rec().calls_of("RefreshCombatantHeldModels").size(), 1u);
    kit::w8(a_ + 0x25, 3);
    kind(6);
    kit::call(game::EndItemMode, a_);
    EXPECT_EQ(kit::r8(a_ + 0x25), 2u);  // a potion returns to the saved mode
    kit::w8(a_ + 0x25, 3);
    // The high byte holds the help mode and is cleared, while the low byte 2 survives. The item
    // mode at 0x25 is left alone in this case, so ending help does not also end item use.
    kit::w16(a_ + 0x2C, 0x0302);
    kit::call(game::EndItemMode, a_);
    EXPECT_EQ(kit::r16(a_ + 0x2C), 0x0002u);  // a help mode ends instead
    EXPECT_EQ(kit::r8(a_ + 0x25), 3u);
    // A creature spends nothing and keeps its mode.
    rec().clear();
    // A pointer at 0x44 makes the combatant a creature. The mode is still 3 from the step above,
    // which is what the last check relies on.
    kit::w32(a_ + 0x44, kit::alloc(28));
    kind(1);
    kit::call(game::SpendThrownItem, a_);
    EXPECT_TRUE(rec().calls_of("InventoryRemove").empty());
    EXPECT_EQ(kit::r8(a_ + 0x25), 3u);
}

TEST_F(ItemUseTest, ThrowChanceIgnoresItsThirdAndFourthArguments) {
    const uint32_t b = fighter_with(1, 8, 5, {0, 0, 3, 0, 0, 9, 2});
    skill_level(a_, 10, 2);
    // In the sum below, 2 x 2 comes from skill 10 at 2 and 6 x 3 from skill 9 at 3; the three
    // stats add 4 + 5 + 1.
    skill_b(a_, 9, 3);
    stat(a_, 0, 4);
    stat(a_, 2, 5);
    stat(a_, 6, 1);
    // 2 x 2 + 6 x 3 + (4 + 5 + 1) + 40 = 72; minus 0, 3 and 2: 67; at 8 cells minus 3: 64.
    for (const auto& [x, y] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {8, 5}, {255, 255}})
        EXPECT_EQ(kit::call(game::ComputeThrowHitChance, a_, b, x, y, 8).s32(), 64);
    kit::w8(b + 0x22, 1);
    kit::w16(a_ + 0x2C, 0x000A);
    // At 6 cells there is no deduction for range, so the base is 67. The two values just written
    // take off 45 together, leaving 22.
    EXPECT_EQ(kit::call(game::ComputeThrowHitChance, a_, b, 0, 0, 6).s32(), 67 - 20 - 25);
    stat(a_, 6, 0);
    kit::w8(kit::r32(character_of(b) + 0x18) + 0x15 + 2, 90);
    // The 90 would push the sum far below zero, so 5 is the lower limit of the chance.
    EXPECT_EQ(kit::call(game::ComputeThrowHitChance, a_, b, 0, 0, 6).s32(), 5);
}

class ThrowTest : public ItemUseTest {
protected:
    // The target stands at (8, 5), three cells from the thrower, and distance_ is set to agree
    // with that. Sub-kind 0 matches the stock under 0x1000.
    void SetUp() override {
        ItemUseTest::SetUp();
        b_ = fighter_with(1, 8, 5, {0, 0, 0, 0, 0, 9, 0}, 0x0012);
        actor_b_ = give_actor(b_);
        kind(0);
        stock_[0x1000] = 3;
        distance_ = 3.0f;
    }
    uint32_t b_ = 0, actor_b_ = 0;
};

TEST_F(ThrowTest, HitLandsOnTheGroundBelowTheTargetCell) {
    // The scripted ground height 1.5 differs from the figure's height 3, so the check shows that a
    // hit takes its impact height from the ground.
    ground_ = std::array<float, 3>{8.0f, 1.5f, 5.0f};
    dice_.rolls = {1, 4, 8, 2};  // the throw roll, then 4d6, 8d6, 2d6
    EXPECT_EQ(kit::call(game::UseCombatItem, a_, b_).u32(), 0u);
    EXPECT_EQ(kit::rf32(act::kImpact + 4), 1.5f);
    EXPECT_EQ(kit::r8(record_ + 0x5444), 8u);
    EXPECT_EQ(kit::r8(record_ + 0x5445), 5u);
    // Sub-kind 0 uses the first damage pool, so the 4 that follows the throw roll is what gets
    // stored on the thrower.
    EXPECT_EQ(kit::r8(a_ + 0x29), 4u);
    EXPECT_EQ(lines_, (Lines{"M:t9 n0>n1", "P:t9 n0>n1"}));
    EXPECT_EQ(kit::r16(kit::r32(kActorTable) + 0x14), 15u);
    EXPECT_EQ(stock_[0x1000], 2);
    // Level 0 of skill 9: learning is worth 64.
    EXPECT_EQ(rec().calls_of("MaybeImproveSkill").at(0).args, (std::vector<uint32_t>{a_, 64, 9}));
    // No ground below: the impact is at height 0.
    ground_.reset();
    // The first throw used up the queued rolls, so the same hit is queued again; only the ground
    // differs.
    dice_.rolls = {1, 4, 8, 2};
    kit::call(game::UseCombatItem, a_, b_);
    EXPECT_EQ((std::array<float, 3>{kit::rf32(act::kImpact), kit::rf32(act::kImpact + 4), kit::rf32(act::kImpact + 8)}),
              (std::array<float, 3>{8.0f, 0.0f, 5.0f}));
}

TEST_F(ThrowTest, MissLandsAtTheTargetFigure) {
    dice_.rolls = {100};
    kit::call(game::UseCombatItem, a_, b_);
    // The figure at (8, 3, 5), radius 0.25, height 2: 3 + (1 x 2 - 0.25).
    EXPECT_EQ((std::array<float, 3>{kit::rf32(act::kImpact), kit::rf32(act::kImpact + 4), kit::rf32(act::kImpact + 8)}),
              (std::array<float, 3>{8.0f, 4.75f, 5.0f}));
    EXPECT_EQ(lines_, (Lines{"M:t9 n0>n1", "P:t19 n0"}));
    // A miss is worth half the learning of a hit, 32 against 64, yet it costs an item just the
    // same.
    EXPECT_EQ(rec().calls_of("MaybeImproveSkill").at(0).args, (std::vector<uint32_t>{a_, 32, 9}));
    EXPECT_EQ(stock_[0x1000], 2);
    EXPECT_EQ(kit::r8(record_ + 0x5444), 0xA5u);  // the impact cell is not written
}

// The real ray cast on a floor at height 1.25: the impact point is on it.
class ThrowOnAFloorTest : public ThrowTest {
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp, so the
    // whole SetUp chain already sees the flag.
    ThrowOnAFloorTest() { real_rays_ = true; }
};

TEST_F(ThrowOnAFloorTest, ImpactOnTheFloor) {
    objtest::HostGrid g(20, 20);
    for (const objtest::HostTriangle& t :
         objtest::quad({0, 1.25f, 0}, {20, 1.25f, 0}, {20, 1.25f, 20}, {0, 1.25f, 20}, {0, 1, 0}))
        g.list_everywhere(g.add(t));
    const uint32_t built = g.build();
    // Copies the built grid's 0x50 bytes, 20 words, into the terrain object at offset 8, so the
    // ray cast works on this floor.
    for (uint32_t i = 0; i < 0x50; i += 4) kit::w32(terrain_ + 8 + i, kit::r32(built + i));
    dice_.rolls = {1, 4, 8, 2};
    kit::call(game::UseCombatItem, a_, b_);
    EXPECT_FLOAT_EQ(kit::rf32(act::kImpact), 8.0f);
    EXPECT_FLOAT_EQ(kit::rf32(act::kImpact + 4), 1.25f);
    EXPECT_FLOAT_EQ(kit::rf32(act::kImpact + 8), 5.0f);
}

TEST_F(ItemUseTest, EveryDamagedSubKindIsDefined) {
    const uint32_t b = fighter_with(1, 8, 5, {}, 0x0012);
    const uint32_t guard = kit::alloc(16);
    for (uint32_t i = 0; i < 16; i++) kit::w8(guard + i, 0xA5);
    // The counter is wider than a byte because an 8-bit one would wrap to 0 before reaching 256
    // and the loop would not end.
    for (uint32_t k = 0; k < 256; k++) {
        SCOPED_TRACE(k);
        kind(static_cast<uint8_t>(k));
        // Spending the last item clears the mode, so it is set again for the next sub-kind.
        kit::w8(a_ + 0x25, 3);
        stock_[0x1000 | k] = 1;
        dice_.rolls = {50, 1, 1, 1};
        // Odd sub-kinds report a point healed and even ones none, so both outcomes occur during
        // the sweep.
        healed_ = k & 1;
        kit::call(game::UseCombatItem, a_, b);
        dice_.rolls.clear();
        if (k >= 4) { EXPECT_EQ(stock_[0x1000 | k], 0); }
    }
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(kit::r8(guard + i), 0xA5u);
}

}  // namespace
}  // namespace combattest
