// Game pace: the last controller event of channel 0 handed out again, and the combat steps.
#include "fixes_fixture.h"
#include "combat_screens/hooks.h"
#include "controller/hooks.h"
#include "memory/memory.h"

namespace {

using namespace fixtest;

// kOut is the word in which the game's call leaves the pointer to the event.
constexpr uint32_t kEvent = 0x80300000, kOut = 0x80300100;
constexpr uint32_t kCombat = 0x80301000, kCombatant = 0x80301100;

// Events are repeated for one of two reasons, fast forward or combat steps, and take() plays both
// sides of a fetch so that a test sees what the game would receive. The number of combat steps
// comes from morva_combat_pace, which works on the fight planted by plant_fight().
class PaceTest : public FixesTest {
protected:
    // One GetControllerEvent as the hooks see it: the channel noted, then the game's result.
    uint32_t take(uint32_t channel, bool game_had_one) {
        // input_end is not told the channel, so it has to be noted beforehand.
        game::hooks::controller::input_begin(kit::rdram(), channel);
        if (game_had_one) kit::w32(kOut, kEvent);
        return game::hooks::controller::input_end(kit::rdram(), kOut, game_had_one ? 1 : 0);
    }
    void plant_event() {
        for (uint32_t i = 0; i < 64; i += 4) kit::w32(kEvent + i, 0xE0000000u + i);  // 52 bytes and beyond
    }
    void plant_fight(uint32_t moved_by_game, uint8_t state) {
        kit::w32(0x800E0BF0, kCombat);
        kit::w32(kCombat + 0x2C, kCombatant);
        // A non-zero word here selects the enemy speed, 0 the party speed.
        kit::w32(kCombatant + 0x44, moved_by_game);
        kit::w8(0x800D9454, state);
    }
};

TEST_F(PaceTest, FastForwardFollowsEachChannelZeroEventWithCopies) {
    plant_event();
    g_fast_forward = true;
    // Speed 3 means one real event and two copies of it.
    g_settings.fast_forward_speed = 3;
    // The second round shows that a new real event brings a new pair of copies.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(take(0, true), 1u);
        EXPECT_EQ(kit::r32(kOut), kEvent);
        for (int copy = 0; copy < 2; copy++) {
            // Cleared so that the pointer found afterwards must have come from the hook.
            kit::w32(kOut, 0);
            EXPECT_EQ(take(0, false), 1u);
            EXPECT_EQ(kit::r32(kOut), game::mem::repeated_event);
        }
        EXPECT_EQ(take(0, false), 0u);  // two copies, no third
    }
    for (uint32_t i = 0; i < 64; i += 4)  // the 52 bytes of an event, +0x08 cleared, no more
        EXPECT_EQ(kit::r32(game::mem::repeated_event + i), i == 8 || i >= 52 ? 0u : 0xE0000000u + i) << i;
    // Two rounds of three: real events count as well as copies.
    EXPECT_EQ(morva::events_handed_out(), 6u);
}

TEST_F(PaceTest, ChannelOneIsNeverRepeated) {
    plant_event();
    g_fast_forward = true;
    g_settings.fast_forward_speed = 6;
    EXPECT_EQ(take(1, true), 1u);
    kit::w32(kOut, 0);
    EXPECT_EQ(take(1, false), 0u);
    EXPECT_EQ(kit::r32(kOut), 0u);
    EXPECT_EQ(kit::r32(game::mem::repeated_event), 0u);
    // Nor does a channel-1 event leave copies for channel 0.
    EXPECT_EQ(take(0, false), 0u);
}

TEST_F(PaceTest, WithoutFastForwardEventsPassOnce) {
    plant_event();
    // The speed alone has no effect, since this test leaves fast forward off.
    g_settings.fast_forward_speed = 3;
    EXPECT_EQ(take(0, true), 1u);
    EXPECT_EQ(take(0, false), 0u);
}

TEST_F(PaceTest, CombatStepsCarryTheirFraction) {
    plant_fight(0, 1);
    g_settings.combat_party_speed = 1.5f;
    std::vector<int> steps;
    for (int i = 0; i < 6; i++) {
        game::hooks::combat_screens::morva_combat_pace(kit::rdram(), &ctx_);
        steps.push_back(morva::combat_steps());
    }
    // 1.5 gives 1 step and keeps 0.5; then 0.5 + 1.5 = 2 leaves nothing over. Six calls make 9
    // steps, which is 6 x 1.5.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

TEST_F(PaceTest, CombatSpeedsByCombatantStateAndLimits) {
    struct Case {
        const char* what;
        bool fight;
        uint32_t moved_by_game;
        uint8_t state;
        float enemy, party;
        int steps;
    } cases[] = {
        {"no fight", false, 0, 1, 4, 4, 1},
        {"the party at 10 acts as 6", true, 0, 1, 2, 10, 6},
        {"the party at 0.5 acts as 1", true, 0, 1, 2, 0.5f, 1},
        {"a combatant the game moves: the enemy speed", true, 1, 1, 3, 1, 3},
        {"the enemy at 10 acts as 6", true, 1, 1, 10, 1, 6},
        {"fight state 9 plays at 1", true, 0, 9, 4, 4, 1},
        {"fight state 25 plays at 1", true, 0, 25, 4, 4, 1},
        {"fight state 12 takes the party speed", true, 0, 12, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset drops a fraction carried over from the case before, and the cleared pointer
        // below leaves a case without plant_fight() with no fight at all.
        morva::reset_fixes();
        kit::w32(0x800E0BF0, 0);
        if (c.fight) plant_fight(c.moved_by_game, c.state);
        g_settings.combat_enemy_speed = c.enemy;
        g_settings.combat_party_speed = c.party;
        game::hooks::combat_screens::morva_combat_pace(kit::rdram(), &ctx_);
        EXPECT_EQ(morva::combat_steps(), c.steps);
    }
}

TEST_F(PaceTest, CombatStepsRepeatEventsAndEndWhenTheQueueRunsDry) {
    plant_event();
    plant_fight(1, 1);
    // The combatant is moved by the game, so the enemy speed applies: three steps, hence the real
    // event and two copies, without fast forward.
    g_settings.combat_enemy_speed = 3;
    game::hooks::combat_screens::morva_combat_pace(kit::rdram(), &ctx_);
    EXPECT_EQ(take(0, true), 1u);
    EXPECT_EQ(take(0, false), 1u);
    EXPECT_EQ(take(0, false), 1u);
    EXPECT_EQ(take(0, false), 0u);
    EXPECT_EQ(morva::combat_steps(), 1);  // reset once the events ran out
}

TEST_F(PaceTest, StickScaleAndFlagsFix) {
    // The expected scale is the stick's length, kept between 0.2 and 1, times the 0.8 passed in
    // a1, divided by 3. For (0.5, 0) that is 0.5 x 0.8 / 3, about 0.133.
    const struct {
        const char* what;
        uint32_t record;
        float x, y, scale;
    } cases[] = {
        {"full deflection", 0x80302000, 0.6f, 0.8f, 0.8f / 3},
        {"half deflection", 0x80302000, 0.5f, 0.0f, 0.4f / 3},
        {"half deflection along y", 0x80302000, 0.0f, 0.5f, 0.4f / 3},
        {"below 0.2 counts as 0.2", 0x80302000, 0.05f, 0.0f, 0.16f / 3},
        {"past 1 counts as 1", 0x80302000, 2.0f, 0.0f, 0.8f / 3},
        {"no record: length 1", 0x00000000, 0.1f, 0.0f, 0.8f / 3},
        {"record off the word grid: length 1", 0x80302002, 0.1f, 0.0f, 0.8f / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::wf32(0x80302000, c.x);
        kit::wf32(0x80302004, c.y);
        ctx_.gpr[reg::a0] = c.record;
        // The vector has to be noted first: morva_stick_scale is then given just the float in a1,
        // as raw bits, and returns its result as raw bits too.
        game::hooks::combat_screens::morva_note_stick_vector(kit::rdram(), &ctx_);
        ctx_.gpr[reg::a1] = bits(0.8f);
        uint32_t got = game::hooks::combat_screens::morva_stick_scale(kit::rdram(), &ctx_);
        float f;
        std::memcpy(&f, &got, 4);
        EXPECT_NEAR(f, c.scale, 1e-6);
    }
    const struct {
        uint32_t before, after;
    } words[] = {{0x00000100, 0x00000101}, {0x00000300, 0x00000303}, {0x00000400, 0x00000400}, {0x00000201, 0x00000203}};
    for (const auto& w : words) {
        kit::w32(0x80303008, w.before);
        ctx_.gpr[reg::a0] = 0x80303000;
        game::hooks::combat_screens::morva_flags_fix(kit::rdram(), &ctx_);
        EXPECT_EQ(kit::r32(0x80303008), w.after) << std::hex << w.before;
    }
}

TEST_F(PaceTest, InvalidEventPointersAreLeftAlone) {
    // With fast forward on, an accepted event could be repeated. The channel is noted once and
    // holds for the four input_end calls below.
    g_fast_forward = true;
    game::hooks::controller::input_begin(kit::rdram(), 0);
    // The caller's pointer word outside game memory: the game's result passes, nothing written.
    EXPECT_EQ(game::hooks::controller::input_end(kit::rdram(), 0x80E6A000, 1), 1u);
    EXPECT_EQ(game::hooks::controller::input_end(kit::rdram(), 0x80E6A000, 0), 0u);
    // An event pointer that points nowhere: not copied.
    kit::w32(kOut, 0x12345678);
    EXPECT_EQ(game::hooks::controller::input_end(kit::rdram(), kOut, 1), 1u);
    EXPECT_EQ(kit::r32(game::mem::repeated_event), 0u);
    // A result of 0 shows that the rejected pointer left no copy waiting.
    EXPECT_EQ(game::hooks::controller::input_end(kit::rdram(), kOut, 0), 0u);
}

}  // namespace
