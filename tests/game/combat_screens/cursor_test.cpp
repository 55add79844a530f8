// The combat cursor: the stick as a field direction, the step clamped to the grid and the
// reach circle, the nearest candidate, turning toward the target and stepping the selection.
#include <gtest/gtest.h>

#include "screens_fixture.h"
#include "combat_screens/hooks.h"
#include "memory/memory.h"

namespace screenstest {
namespace {

class CursorTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        acting();
    }
    uint32_t move(uint32_t e, uint32_t radius) { return kit::call(game::MoveCombatCursor, e, radius).u32(); }
};

TEST_F(CursorTest, StickTurnsWithTheViewAndRestsOnBothZeroSigns) {
    const uint32_t out = kit::alloc(8);
    struct Case {
        float x, y;
        uint32_t moved;
        float ox, oy;
    } cases[] = {
        {0.0f, 0.0f, 0, 7.0f, 7.0f},   {-0.0f, 0.0f, 0, 7.0f, 7.0f}, {0.0f, -0.0f, 0, 7.0f, 7.0f},
        {-0.5f, 0.0f, 1, 1.0f, 0.0f},  // one axis at rest still moves
        {0.0f, 0.25f, 1, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        kit::wf32(out, 7.0f);
        kit::wf32(out + 4, 7.0f);
        const uint32_t e = event(c.x, c.y, 0);
        EXPECT_EQ(kit::call(game::StickToFieldDirection, e, out).u32(), c.moved) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(kit::rf32(out), c.ox);
        EXPECT_FLOAT_EQ(kit::rf32(out + 4), c.oy);
    }
}

TEST_F(CursorTest, StepStaysOnTheGridAndInsideTheCircle) {
    struct Case {
        const char* what;
        uint8_t width, height;
        float ax, az, cx, cy, sx, sy;
        uint32_t radius, moved;
        float ex, ey;
    } cases[] = {
        // Width byte 0: the last column is -1 and x is pinned to 0 (y still moves).
        {"empty width", 0, 20, 0.0f, 5.0f, 0.0f, 5.0f, -0.6f, 0.8f, 20, 1, 0.0f, 5.0f + 0.8f * 0.8f},
        {"empty height", 20, 0, 5.0f, 0.0f, 5.0f, 0.0f, -0.6f, 0.8f, 20, 1, 5.0f + 0.8f * 0.6f, 0.0f},
        // 5.5 + 0.8 lies 1.3 from the actor: it lands on the circle of radius 1.
        {"past the radius", 20, 20, 5.0f, 5.0f, 5.5f, 5.0f, -1.0f, 0.0f, 1, 1, 6.0f, 5.0f},
        {"inside", 20, 20, 5.0f, 5.0f, 5.0f, 5.0f, 0.0f, 1.0f, 4, 1, 5.0f, 5.8f},
        // Only the radius's low 16 bits count: 0x10001 is 1.
        {"radius low bits", 20, 20, 5.0f, 5.0f, 5.5f, 5.0f, -1.0f, 0.0f, 0x10001, 1, 6.0f, 5.0f},
        // Clamped back onto the cursor: no move.
        {"at the edge", 20, 20, 19.0f, 5.0f, 19.0f, 5.0f, -1.0f, 0.0f, 30, 0, 19.0f, 5.0f},
        {"at rest", 20, 20, 5.0f, 5.0f, 5.0f, 5.0f, -0.0f, 0.0f, 4, 0, 5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_grid(c.width, c.height);
        kit::wf32(actor_ + 0x68, c.ax);
        kit::wf32(actor_ + 0x70, c.az);
        set_cursor(c.cx, c.cy);
        EXPECT_EQ(move(event(c.sx, c.sy, 0), c.radius), c.moved);
        EXPECT_FLOAT_EQ(cursor_x(), c.ex);
        EXPECT_FLOAT_EQ(cursor_y(), c.ey);
    }
}

TEST_F(CursorTest, WithoutAnActorTheCursorStays) {
    kit::w32(game::mem::combat_actor_table, 0);
    set_cursor(3.0f, 3.0f);
    EXPECT_EQ(move(event(-1.0f, 0.0f, 0), 10), 0u);
    EXPECT_EQ(cursor_x(), 3.0f);
    EXPECT_EQ(cursor_y(), 3.0f);
}

TEST_F(CursorTest, TheStepIsTheHooksAndTheHookSeesTheEvent) {
    // The edition's step: 0.8 x clamp(stick length, 0.2, 1) / 3 of the noted event.
    static uint32_t noted = 0, offered = 0;
    noted = offered = 0;
    game::hooks::set(game::hooks::combat_screens::morva_note_stick_vector, [](uint8_t*, recomp_context* ctx) { noted = static_cast<uint32_t>(ctx->gpr[4]); });
    game::hooks::set(game::hooks::combat_screens::morva_stick_scale, [](uint8_t*, recomp_context* ctx) {
        offered = static_cast<uint32_t>(ctx->gpr[5]);
        const float len = std::hypot(kit::rf32(noted), kit::rf32(noted + 4));
        const float k = len < 0.2f ? 0.2f : len > 1.0f ? 1.0f : len;
        return float_bits(bits_float(offered) * k / 3.0f);
    });
    set_cursor(5.0f, 5.0f);
    const uint32_t e = event(-0.5f, 0.0f, 0);
    EXPECT_EQ(move(e, 10), 1u);
    EXPECT_EQ(noted, e);
    EXPECT_EQ(bits_float(offered), 0.8f);
    EXPECT_FLOAT_EQ(cursor_x(), 5.0f + 0.8f * 0.5f / 3.0f);
    EXPECT_FLOAT_EQ(cursor_y(), 5.0f);
}

TEST_F(CursorTest, NearestCandidateWithinTheLimitHigherIndexOnATie) {
    kit::wf32(0x800D4310, 1000.0f);
    kit::wf32(0x800D4314, 3.0f);
    const uint32_t reach = reach_a();
    for (uint8_t i = 1; i <= 3; i++) {
        combatant(i, 0, 0);
        kit::w32(reach + 4 * i, 1);
    }
    actor(1, 4.0f, 0.0f, 5.0f);  // 1 from the cursor
    actor(2, 6.0f, 0.0f, 5.0f);  // 1 from the cursor, higher index
    actor(3, 5.0f, 0.0f, 5.5f);  // 0.5, but not a candidate
    kit::w32(reach + 12, 0);
    kit::w32(reach + 0x48 + 12, 1);  // a stale mark is cleared
    set_cursor(5.0f, 5.0f);
    kit::call(game::PickNearestCandidate, reach);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r32(reach + 0x48 + 4 * i), i == 2 ? 1u : 0u) << i;
    EXPECT_EQ(kit::r8(reach + 0xA4), 1u);

    set_cursor(15.0f, 15.0f);  // every candidate beyond the limit
    kit::call(game::PickNearestCandidate, reach);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r32(reach + 0x48 + 4 * i), 0u) << i;
    EXPECT_EQ(kit::r8(reach + 0xA4), 0u);
}

TEST_F(CursorTest, LeftAndRightInOneEventNetNothingYetTurnTheActor) {
    const uint32_t target = combatant(1, 5.0f, 8.0f);
    const uint32_t target_actor = actor(1, 5.0f, 0.0f, 8.0f);
    (void)target;
    kit::w8(reach_a() + 0xA6, 1);
    kit::w8(reach_a() + 0xA5, 1);
    kit::call(game::StepAttackTarget, DPAD_LEFT | 0x20000u, reach_a(), me_);
    const auto steps = rec().calls_of("CycleTargetAndFocus");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].args[0], reach_a());
    EXPECT_EQ(steps[0].args[1], 1u);
    EXPECT_EQ(steps[1].args[1], 0xFFFFFFFFu);
    const auto facing = rec().calls_of("ActorSetFacing");
    ASSERT_EQ(facing.size(), 1u);
    EXPECT_EQ(facing[0].args[0], actor_);
    EXPECT_EQ(bits_float(facing[0].args[1]), 0.0f);
    EXPECT_EQ(bits_float(facing[0].args[2]), -1.0f);  // from the target toward the acting one
    ASSERT_EQ(count("SetCurrentActor"), 1u);
    EXPECT_EQ(rec().calls_of("SetCurrentActor")[0].args[0], target_actor);

    // A choice of several targets turns nobody; no step, no turn.
    rec().clear();
    kit::w8(reach_a() + 0xA5, 2);
    kit::call(game::StepAttackTarget, 0x20000u, reach_a(), me_);
    EXPECT_EQ(count("CycleTargetAndFocus"), 1u);
    EXPECT_EQ(count("ActorSetFacing"), 0u);
    rec().clear();
    kit::call(game::StepAttackTarget, A, reach_a(), me_);
    EXPECT_EQ(count("CycleTargetAndFocus") + count("ActorSetFacing"), 0u);
}

}  // namespace
}  // namespace screenstest
