// Feedback on the field: the pulse of marked targets, the marker under the cursor and the
// health colour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "screens_fixture.h"
#include "memory/memory.h"

namespace screenstest {
namespace {

// Radians per tick: after 4 ticks the pulse stands at |sin(1)|, about 0.841.
constexpr float kPulseRate = 0.25f;

// Three combatants stand in a row, each with the actor of the same index. The doubles for death
// and hit points answer from dead_, hp_ and max_hp_, so a test changes the fight by setting those
// fields.
class HighlightsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        kit::wf32(0x800D4A54, kPulseRate);
        for (uint8_t i = 0; i < 3; i++) {
            c_[i] = combatant(i, 1.0f * i, 0);
            a_[i] = actor(i, 1.0f * i, 0, 0);
        }
        rec().at(kIsDead, "IsDead", 1, [this](uint8_t*, recomp_context* ctx) {
            // dead_ is compared with the character record that a combatant holds at 0x40, not with
            // the combatant itself.
            return kit::arg_u32(ctx, 0) == dead_ ? 1u : 0u;
        });
        rec().at(kGetMaxHP, "GetMaxHP", 1, [this](uint8_t*, recomp_context*) { return max_hp_; });
        rec().at(kGetHP, "GetHP", 1, [this](uint8_t*, recomp_context*) { return hp_; });
    }
    // A reach record keeps one word per combatant from 0x48, and a word other than 0 marks that
    // combatant.
    void mark(uint32_t i, bool on) { kit::w32(reach_a() + 0x48 + 4 * i, on ? 1 : 0); }
    void update(uint32_t ticks) { kit::call(game::UpdateTargetHighlights, 0, ticks); }
    // Eight bytes per combatant: the actor word, the pulse time in ticks at 4 and the tinted flag
    // at 6.
    uint32_t entry(uint32_t i) { return kit::r32(game::mem::highlights) + 8 * i; }
    std::array<uint8_t, 4> colour(uint32_t hp, uint32_t most) {
        hp_ = hp;
        max_hp_ = most;
        // The odd address means the colour must be written byte by byte, not as one word.
        const uint32_t out = kit::alloc(8) + 1;  // any alignment
        EXPECT_EQ(kit::call(game::GetHealthColour, out, kit::alloc(4)).u32(), out);
        return {kit::r8(out), kit::r8(out + 1), kit::r8(out + 2), kit::r8(out + 3)};
    }
    uint32_t c_[3] = {}, a_[3] = {}, dead_ = 0, hp_ = 0, max_hp_ = 0;
};

TEST_F(HighlightsTest, HealthColourRunsFromRedToGreen) {
    EXPECT_EQ(colour(40, 40), (std::array<uint8_t, 4>{0, 255, 0, 200}));
    // 20 * 255 / 40 is 127.5, cut to 127 for green; red takes the remainder, 255 - 127 = 128, so
    // the two always add up to 255.
    EXPECT_EQ(colour(20, 40), (std::array<uint8_t, 4>{128, 127, 0, 200}));
    EXPECT_EQ(colour(0, 40), (std::array<uint8_t, 4>{255, 0, 0, 200}));
    // No hit points at all to have: red, where the game's divide traps.
    EXPECT_EQ(colour(0, 0), (std::array<uint8_t, 4>{255, 0, 0, 200}));
    EXPECT_EQ(colour(7, 0), (std::array<uint8_t, 4>{255, 0, 0, 200}));
    for (uint32_t most = 1; most <= 255; most++)
        for (uint32_t hp = 1; hp <= 255; hp++) {
            uint32_t d = hp * 255 / most;
            // Hit points above the maximum would overflow the byte: 41 of 40 gives 261, which is
            // held at 255, full green.
            if (d >= 256) d = 255;
            const auto got = colour(hp, most);
            ASSERT_EQ(got, (std::array<uint8_t, 4>{static_cast<uint8_t>(255 - d), static_cast<uint8_t>(d), 0, 200}))
                << hp << "/" << most;
        }
}

TEST_F(HighlightsTest, MarkedTargetsPulseFromZeroAndAreUntintedOnce) {
    const uint32_t before = heap_free_bytes();
    kit::call(game::CreateTargetHighlights);
    EXPECT_EQ(kit::r32(game::mem::highlights + 4), 3u);
    mark(1, true);
    // A marked target has its tint started anew on each update, so two updates give two calls.
    update(4);
    update(4);
    auto tints = rec().calls_of("ActorStartTint");
    ASSERT_EQ(tints.size(), 2u);
    EXPECT_EQ(tints[0].args[0], a_[1]);
    EXPECT_EQ(bits_float(tints[0].args[1]), 1.0f);
    EXPECT_EQ(bits_float(tints[0].args[2]), 0.0f);  // |sin(0)|
    // The sine is taken before the ticks are added: the first update shows time 0, the second time
    // 4, and the stored time ends at 8.
    const float second = std::fabs(std::sin(4.0f * kPulseRate));
    for (int k = 2; k <= 4; k++) EXPECT_NEAR(bits_float(tints[1].args[k]), second, 1e-5f);
    EXPECT_EQ(kit::r16(entry(1) + 4), 8u);
    EXPECT_EQ(kit::r32(entry(1)), a_[1]);

    // Unmarked: the tint ends once.
    rec().clear();
    mark(1, false);
    update(4);
    update(4);
    const auto ends = rec().calls_of("ActorEndTint");
    // The first update without the mark ends the tint and clears the flag; the second finds the
    // flag clear and does nothing.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].args[0], a_[1]);
    EXPECT_EQ(bits_float(ends[0].args[1]), 0.0f);
    EXPECT_EQ(kit::r8(entry(1) + 6), 0u);

    // Marked again: the pulse restarts at 0.
    rec().clear();
    mark(1, true);
    update(4);
    tints = rec().calls_of("ActorStartTint");
    ASSERT_EQ(tints.size(), 1u);
    EXPECT_EQ(bits_float(tints[0].args[2]), 0.0f);
    // 4 and not 12: the time kept from the earlier marking is dropped when the target is marked
    // again.
    EXPECT_EQ(kit::r16(entry(1) + 4), 4u);

    // Reach B's marks when asked for them.
    rec().clear();
    // The word of combatant 2. The first argument, 1 here and 0 in update(), chooses which reach
    // record is read.
    kit::w32(reach_b() + 0x48 + 8, 1);
    kit::call(game::UpdateTargetHighlights, 1, 1);
    ASSERT_EQ(count("ActorStartTint"), 1u);
    EXPECT_EQ(rec().calls_of("ActorStartTint")[0].args[0], a_[2]);

    kit::call(game::FreeTargetHighlights);
    EXPECT_EQ(kit::r32(game::mem::highlights), 0u);
    EXPECT_EQ(heap_free_bytes(), before);
}

// The mark is removed in the same step as the target falls, leaves or loses its actor.
// ActorEndTint must not be called then, yet the entry's flag is cleared all the same.
TEST_F(HighlightsTest, AFallenOrRemovedTargetKeepsItsTintState) {
    kit::call(game::CreateTargetHighlights);
    struct Case {
        const char* what;
        bool dead, out, no_actor;
    } cases[] = {{"dead", true, false, false}, {"out of the fight", false, true, false}, {"no actor", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        mark(0, true);
        update(1);
        dead_ = c.dead ? kit::r32(c_[0] + 0x40) : 0;
        // Bit 0x40 of the halfword at 0x2C is what takes a combatant out of the fight.
        kit::w16(c_[0] + 0x2C, c.out ? 0x40 : 0);
        if (c.no_actor) kit::w32(game::mem::combat_actor_table, 0);
        mark(0, false);
        update(1);
        EXPECT_EQ(count("ActorEndTint"), 0u);
        EXPECT_EQ(kit::r8(entry(0) + 6), 0u);
        // The entry's actor word follows the actor table on each update, so it becomes 0 when the
        // table has no actor.
        EXPECT_EQ(kit::r32(entry(0)), c.no_actor ? 0u : a_[0]);
        // Puts the actor back, as the next case needs one to tint.
        kit::w32(game::mem::combat_actor_table, a_[0]);
    }
}

TEST_F(HighlightsTest, TheMarkerKeepsTheLastGroundHeight) {
    kit::wf32(0x800D4AC0, 0.5f);
    kit::wf32(0x800D4AC4, 0.25f);
    kit::w32(game::mem::terrain_record, kit::alloc(16));
    // The acting actor's height, which ResetCursorMarker takes as the first remembered height.
    kit::wf32(a_[0] + 0x6C, 3.5f);
    set_current(c_[0]);
    kit::call(game::ResetCursorMarker);
    EXPECT_EQ(kit::rf32(game::mem::marker_height), 3.5f);
    float ground = 2.5f;
    bool hit = false;
    // On a hit the double writes the point straight below the ray's top at the chosen ground
    // height. On a miss it writes nothing, so the marker cannot take a height from the output.
    rec().at(kRayCast, "RayCastCollision", 7, [&](uint8_t*, recomp_context* ctx) {
        if (!hit) return 0u;
        const uint32_t top = kit::arg_u32(ctx, 1), out = kit::arg_u32(ctx, 4);
        kit::wf32(out, kit::rf32(top));
        kit::wf32(out + 4, ground);
        kit::wf32(out + 8, kit::rf32(top + 8));
        return 1u;
    });
    const uint32_t dl = kit::alloc(64);
    set_cursor(4.0f, 6.0f);
    const auto draw = [&] {
        // Cleared on each draw, so the counts that follow belong to a single frame.
        rec().clear();
        EXPECT_EQ(kit::call(game::DrawCursorMarker, dl, 0, 2, 0x00FF00FFu).u32(), dl + 8);
        const auto model = kit::r32(game::mem::marker_model);
        EXPECT_NE(model, 0u);
        return model;
    };
    // No ground: the height after set-up (the acting actor's).
    const uint32_t model = draw();
    EXPECT_EQ(count("SetupCombatModel"), 1u);
    EXPECT_EQ(kit::rf32(model + 0xBC), 3.5f);
    // The cursor's two coordinates become the model's x and z; y comes from the ground or the
    // remembered height.
    EXPECT_EQ(kit::rf32(model + 0xB8), 4.0f);
    EXPECT_EQ(kit::rf32(model + 0xC0), 6.0f);
    const auto ray = rec().calls_of("RayCastCollision");
    ASSERT_EQ(ray.size(), 1u);
    // The ray runs down from 50 to -10, so ground outside that range is not found.
    EXPECT_EQ(kit::rf32(ray[0].args[1] + 4), 50.0f);
    EXPECT_EQ(kit::rf32(ray[0].args[2] + 4), -10.0f);
    EXPECT_EQ(bits_float(ray[0].args[3]), 1.0f);
    const auto fog = rec().calls_of("SetupModelFog");
    ASSERT_EQ(fog.size(), 1u);
    EXPECT_EQ(fog[0].args[1], 64u);
    EXPECT_EQ(fog[0].args[2], 0u);
    // The fog set-up reads the colour's bytes from memory: it gets their address.
    EXPECT_EQ(kit::r32(fog[0].args[3]), 0x00FF00FFu);
    // Ground: its height, kept for the next frame without ground.
    hit = true;
    EXPECT_EQ(draw(), model);
    // The model is set up on the first draw only and then reused.
    EXPECT_EQ(count("SetupCombatModel"), 0u);
    EXPECT_EQ(kit::rf32(model + 0xBC), 2.5f);
    hit = false;
    draw();
    // The ground height of 2.5 from the frame before is used, not the acting actor's 3.5.
    EXPECT_EQ(kit::rf32(model + 0xBC), 2.5f);
    EXPECT_EQ(kit::rf32(game::mem::marker_height), 2.5f);

    kit::call(game::FreeCursorMarker);
    EXPECT_EQ(kit::r32(game::mem::marker_model), 0u);
    // The model is queued for freeing with kind 1, while the pointer is cleared at once.
    EXPECT_EQ(kit::r32(game::mem::far_cells_free_queue), model);
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 4), 1u);
}

TEST_F(HighlightsTest, APlacedModelTakesItsPlaceAndTheAlphasLowByte) {
    const uint32_t model = kit::alloc(0x300), dl = kit::alloc(16);
    const uint32_t rotation = kit::alloc(12), position = kit::alloc(12), scale = kit::alloc(12);
    for (uint32_t k = 0; k < 3; k++) {
        kit::wf32(rotation + 4 * k, 0.0f);
        kit::wf32(position + 4 * k, 1.5f + k);
        kit::wf32(scale + 4 * k, 2.0f);
    }
    EXPECT_EQ(kit::call(game::DrawPlacedModel, dl, model, rotation, position, scale, 0x1C0, 0xFF0000FFu).u32(), dl + 8);
    EXPECT_EQ(kit::rf32(model + 0xB8), 1.5f);
    EXPECT_EQ(kit::rf32(model + 0xBC), 2.5f);
    EXPECT_EQ(kit::rf32(model + 0xC0), 3.5f);
    const auto fog = rec().calls_of("SetupModelFog");
    ASSERT_EQ(fog.size(), 1u);
    EXPECT_EQ(fog[0].args[0], model);
    // Only the low byte of the alpha argument is passed on: 0x1C0 becomes 0xC0.
    EXPECT_EQ(fog[0].args[1], 0xC0u);
    EXPECT_EQ(fog[0].args[2], 0u);
    // Memory is big-endian, so the colour's top byte comes first at the address handed over.
    EXPECT_EQ(kit::r8(fog[0].args[3]), 0xFFu);
    EXPECT_EQ(kit::r32(fog[0].args[3]), 0xFF0000FFu);
    const auto drawn = rec().calls_of("DrawModelInstance");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].args[1], model);
    // No colour stays no colour.
    rec().clear();
    kit::call(game::DrawPlacedModel, dl, model, rotation, position, scale, 0x40, 0);
    ASSERT_EQ(rec().calls_of("SetupModelFog").size(), 1u);
    // A colour of 0 is passed on as a null pointer, not as the address of a zero word.
    EXPECT_EQ(rec().calls_of("SetupModelFog")[0].args[3], 0u);
}

}  // namespace
}  // namespace screenstest
