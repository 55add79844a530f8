// The walk step's threshold, the steering around combatants, the rerouting past an occupied
// destination, the close count and the movement log.
#include <cmath>
#include <cstring>
#include <limits>

#include "menus_hud_fixture.h"
#include "world/hooks.h"

namespace mhtest {
namespace {

// Runs the combat walk's steering step against actors and combatants planted in emulated game
// memory, then reads back what it changed. A test first calls fight(), which sets the mover, adds
// blockers with actor(), and then calls step(), which passes values in registers and returns the
// new least progress. A result of -1e30 lets the walk go on whatever its progress, 1e30 ends it,
// and otherwise the input comes back scaled by the time step. The steered direction stays on the
// stack between steps, so tests set it again before a fresh attempt. The last two suites need no
// actors: one checks register arithmetic, the other the opening of the movement log.
constexpr uint32_t kStateByte = 0x800D9454, kTimeStep = 0x800D8094, kActorTable = 0x800D9488;

class SteeringTest : public MenusHudTest {
protected:
    // Declared before scoped_, so that it is still alive when scoped_ is destroyed.
    kit::ManualClock clock_;
    std::unique_ptr<kit::ScopedClock> scoped_;
    uint32_t mover = 0, sp = 0;

    void SetUp() override {
        MenusHudTest::SetUp();
        scoped_ = std::make_unique<kit::ScopedClock>(clock_);
        clock_.advance(std::chrono::seconds(5));
        kit::wf32(kTimeStep, 3.0f);  // the game's own threshold unless a test changes it
        // Kept apart from the context because the threshold test initialises the context again and
        // has to put the stack pointer back.
        sp = static_cast<uint32_t>(ctx_.gpr[reg::sp]);
    }
    void TearDown() override {
        scoped_.reset();
        MenusHudTest::TearDown();
    }
    // An actor in play in table slot `slot`, radius 0.5.
    uint32_t actor(uint32_t slot, float x, float z) {
        // The halfword at 0x02 marks the actor as in play; tests clear it to take a blocker away.
        // Calling this again for the same slot replaces the table entry, so the earlier actor is
        // no longer found there.
        const uint32_t a = game_alloc(0x300);
        kit::w16(a + 0x02, 1);
        kit::wf32(a + 0x30, 1.0f);
        kit::wf32(a + 0x64, 0.5f);
        kit::wf32(a + 0x68, x);
        kit::wf32(a + 0x70, z);
        kit::w32(kActorTable + 4 * slot, a);
        return a;
    }
    // A fight in its walking state: the acting combatant 0 walks actor slot 0 from the origin
    // toward (dx, dz) with the destination there.
    void fight(float dest_x, float dest_z) {
        kit::w8(kStateByte, 5);
        const uint32_t c = add_combatant("", true);
        // The byte at 0x20 is the combatant's slot in the actor table, which is how the step gets
        // from the acting combatant at record + 0x2C to the mover.
        kit::w8(c + 0x20, 0);
        kit::w32(record + 0x2C, c);
        mover = actor(0, 0.0f, 0.0f);
        set_destination(dest_x, dest_z);
    }
    // The direction is the destination scaled to length 1, which is right only because the mover
    // stands at the origin. The point (0, 0) must not be passed, as the division would give NaN.
    void set_destination(float x, float z) {
        kit::wf32(mover + 0x260, x);
        kit::wf32(mover + 0x264, z);
        const float len = std::sqrt(x * x + z * z);
        set_direction(x / len, -z / len);
    }
    // The second component is minus z: a blocker at positive z lies on the negative side of the
    // direction.
    void set_direction(float x, float y) {
        kit::wf32(sp + 0x10, x);
        kit::wf32(sp + 0x14, y);
    }
    // One walk step: the least progress and this frame's progress in FPR 0 and FPR 2.
    double step(double least = 0.3, double progress = 0.0) {
        recomp::set_gpr32(&ctx_, reg::s0, mover);
        ctx_.fpr[0].d = least;
        ctx_.fpr[2].d = progress;
        game::morva_combat_steer(rdram(), &ctx_);
        return ctx_.fpr[0].d;
    }
    float dir_x() const { return kit::rf32(sp + 0x10); }
    float dir_y() const { return kit::rf32(sp + 0x14); }
};

// The factor is the time step divided by 3 after limiting it to 1 to 3: 0.5 counts as 1 and gives
// 1/3, 2 gives 2/3, 4 counts as 3, and NaN falls to the lower limit. No fight is set up, so
// nothing but the scaling can act.
TEST_F(SteeringTest, TheThresholdFollowsTheTimeStepInBothFloatModes) {
    const struct {
        float step;
        double factor;
    } cases[] = {{0.5f, 1.0 / 3}, {1.0f, 1.0 / 3}, {2.0f, 2.0 / 3}, {3.0f, 1.0}, {4.0f, 1.0},
                 {std::numeric_limits<float>::quiet_NaN(), 1.0 / 3}};
    for (int fr = 0; fr < 2; fr++) {
        recomp::init_context(&ctx_);
        ctx_.gpr[reg::sp] = sp;
        if (fr) {
            // Three fields have to agree for this float mode: the mode flag, status bit 26 and the
            // pointer through which odd single registers are reached, here the low half of
            // register 1.
            ctx_.float_mode = 1;
            ctx_.status |= 1u << 26;
            ctx_.odd_float = &ctx_.fpr[1].u32.lo;
        }
        for (const auto& c : cases) {
            kit::wf32(kTimeStep, c.step);
            // A sentinel in the neighbouring register: it must survive the step in both modes.
            ctx_.fpr[1].d = 7.0;
            EXPECT_NEAR(step(0.75), 0.75 * c.factor, 1e-12) << "FR " << fr << " step " << c.step;
            EXPECT_EQ(ctx_.fpr[1].d, 7.0);
        }
    }
}

TEST_F(SteeringTest, ABlockerAheadIsPassedOnTheSideTheWalkerLeansToAndTheSideIsKept) {
    fight(5.0f, 0.0f);
    // The blocker is about 0.91 away, inside the two radii's sum of 1.0, and slightly to positive
    // z. As the direction's second component is minus z, passing on the other side makes it
    // positive.
    const uint32_t blocker = actor(1, 0.9f, 0.1f);
    EXPECT_EQ(step(), -1e30);
    EXPECT_NEAR(std::hypot(dir_x(), dir_y()), 1.0f, 1e-5f);
    EXPECT_GT(dir_y(), 0.5f) << "away from the blocker's side";
    // The blocker moves to the other side: the walker keeps its side.
    kit::wf32(blocker + 0x70, -0.1f);
    // The last step turned the direction in place, so it is pointed straight ahead again;
    // otherwise the blocker would no longer be ahead.
    set_direction(1.0f, 0.0f);
    EXPECT_EQ(step(), -1e30);
    EXPECT_GT(dir_y(), 0.5f);
    // Nothing ahead: the side is forgotten, the next blocker chooses again.
    kit::w16(blocker + 0x02, 0);
    set_direction(1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(step(), 0.3);
    EXPECT_EQ(dir_x(), 1.0f);
    kit::w16(blocker + 0x02, 1);
    // The direction needs no reset here, because the step with nothing ahead left it at (1, 0).
    // The blocker is still at z -0.1, so a fresh choice goes the opposite way from before.
    EXPECT_EQ(step(), -1e30);
    EXPECT_LT(dir_y(), -0.5f);
}

// The first two cases are within 1.0 of the walker but beside and behind it, the third is ahead
// but 1.3 away, and the last is rightly placed but carries flag 0x04 at 0x1E. The time step of 3
// leaves the threshold at exactly 0.3.
TEST_F(SteeringTest, BlockersBesideBehindFarOrIgnoredAreNotSteeredAround) {
    fight(5.0f, 0.0f);
    const struct {
        float x, z;
        bool ignored;
    } cases[] = {{0.1f, 0.9f, false}, {-0.9f, 0.0f, false}, {1.3f, 0.0f, false}, {0.9f, 0.0f, true}};
    for (const auto& c : cases) {
        const uint32_t b = actor(1, c.x, c.z);
        if (c.ignored) kit::w8(b + 0x1E, 0x04);
        set_direction(1.0f, 0.0f);
        EXPECT_DOUBLE_EQ(step(), 0.3) << c.x << ", " << c.z;
        EXPECT_EQ(dir_x(), 1.0f);
        EXPECT_EQ(dir_y(), 0.0f);
    }
}

TEST_F(SteeringTest, AnOccupiedDestinationReroutesTwiceThenEndsTheWalk) {
    fight(1.0f, 0.0f);
    const uint32_t target = actor(2, 2.0f, 0.0f);
    actor(1, 1.0f, 0.0f);  // stands on the destination
    const uint32_t enemy = add_combatant("", false);
    kit::w8(enemy + 0x20, 2);
    kit::w32(combatants[0] + 0x10, 1);  // the acting combatant goes for combatant 1
    for (int detour = 0; detour < 2; detour++) {
        // The previous detour moved the destination to a free place, so it is put back on the
        // blocker to force another reroute.
        set_destination(1.0f, 0.0f);
        // A stale stall count, to show that a reroute starts it again from zero.
        kit::w16(mover + 0x25C, 9);
        EXPECT_EQ(step(), -1e30) << detour;
        const float px = kit::rf32(mover + 0x260), pz = kit::rf32(mover + 0x264);
        // The ring's radius is the two radii plus 0.15. A place 60 degrees round from the mover's
        // side would be about (1.43, 1.0): 1.08 from the blocker and 1.74 from the origin. The
        // bound of 1.9 rules out places on the far side of the target.
        EXPECT_NEAR(std::hypot(px - 2.0f, pz), 1.15f, 1e-4f) << "on the ring around the target";
        EXPECT_GE(std::hypot(px - 1.0f, pz), 1.05f) << "clear of the blocker";
        EXPECT_LT(std::hypot(px, pz), 1.9f);
        EXPECT_NEAR(dir_x(), px / std::hypot(px, pz), 1e-5f);
        EXPECT_NEAR(dir_y(), -pz / std::hypot(px, pz), 1e-5f);
        EXPECT_EQ(kit::r16(mover + 0x25C), 0u);
    }
    // The clock has not moved, so no pause has begun a new approach and both detours are used up.
    // The third attempt sets the threshold out of reach and the counter to 0x7000.
    set_destination(1.0f, 0.0f);
    EXPECT_EQ(step(), 1e30);
    EXPECT_EQ(kit::r16(mover + 0x25C), 0x7000u);
    (void)target;
}

TEST_F(SteeringTest, WithoutAFreePlaceOrWhenTheBlockerIsTheTargetTheWalkEnds) {
    fight(1.0f, 0.0f);
    actor(1, 1.0f, 0.0f);
    const uint32_t enemy = add_combatant("", false);
    kit::w8(enemy + 0x20, 1);  // the blocker is the one approached
    // Here the target index comes from the plan at 0x44 instead of the combatant's own word at
    // 0x10, which the previous test uses.
    const uint32_t plan = game_alloc(0x10);
    kit::w32(combatants[0] + 0x44, plan);
    kit::w8(plan + 0x05, 1);  // the plan's target index
    EXPECT_EQ(step(), 1e30);
    EXPECT_EQ(kit::r16(mover + 0x25C), 0x7000u);
    // No detour was tried: the destination is where fight() put it.
    EXPECT_EQ(kit::rf32(mover + 0x260), 1.0f);
}

TEST_F(SteeringTest, FindFreeSpotSkipsPlacesOthersTake) {
    fight(5.0f, 0.0f);
    const uint32_t target = actor(1, 0.0f, 3.0f);
    float x = 0, z = 0;
    ASSERT_TRUE(mh::find_free_spot_near(rdram(), mover, target, x, z));
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(z, 3.0f - 1.15f, 1e-5f) << "the place facing the mover";
    // Others crowd every place of the ring.
    for (uint32_t s = 2; s < 14; s++) {
        const float a = static_cast<float>(s) * 0.6f;
        actor(s, 1.15f * std::cos(a), 3.0f + 1.15f * std::sin(a));
    }
    const uint32_t around = game_alloc(0x300);
    kit::wf32(around + 0x30, 1.0f);
    kit::wf32(around + 0x64, 2.0f);  // big enough to take the whole ring
    kit::w16(around + 0x02, 1);
    kit::wf32(around + 0x70, 3.0f);
    // Takes over slot 13, the last one in the table, from the crowd above.
    kit::w32(kActorTable + 4 * 13, around);
    EXPECT_FALSE(mh::find_free_spot_near(rdram(), mover, target, x, z));
}

TEST_F(SteeringTest, SteeringStopsAfter120StepsAndRestartsAfterAPause) {
    fight(5.0f, 0.0f);
    actor(1, 0.9f, 0.1f);
    // Steps 16 ms apart are far below the half-second pause, so all 120 count towards one
    // approach.
    for (int i = 0; i < 120; i++) {
        set_direction(1.0f, 0.0f);
        ASSERT_EQ(step(), -1e30) << i;
        clock_.advance(std::chrono::milliseconds(16));
    }
    set_direction(1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(step(), 0.3);
    EXPECT_EQ(dir_x(), 1.0f);
    // The 121st step left the direction at (1, 0), so the blocker is still straight ahead when
    // steering resumes.
    clock_.advance(std::chrono::milliseconds(501));
    EXPECT_EQ(step(), -1e30) << "a pause over half a second starts a new approach";
}

TEST_F(SteeringTest, ProgressClearsTheStallCounterAndANaNDirectionIsLeftAlone) {
    fight(5.0f, 0.0f);
    actor(1, 0.9f, 0.1f);
    kit::w16(mover + 0x25C, 40);
    // Progress is measured against the incoming 0.3, not the -1e30 that the step hands back: 0.2
    // would beat the latter, yet the counter stays at 40.
    step(0.3, 0.2);
    EXPECT_EQ(kit::r16(mover + 0x25C), 40u) << "no progress";
    step(0.3, 0.5);
    EXPECT_EQ(kit::r16(mover + 0x25C), 0u);

    kit::w16(mover + 0x25C, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    set_direction(nan, 0.0f);
    EXPECT_DOUBLE_EQ(step(), 0.3);
    EXPECT_TRUE(std::isnan(dir_x()));
    EXPECT_EQ(kit::r16(mover + 0x25C), 40u);
}

TEST_F(SteeringTest, OutsideTheActingCombatantsWalkOnlyTheThresholdChanges) {
    fight(5.0f, 0.0f);
    actor(1, 0.9f, 0.1f);
    kit::w8(kStateByte, 4);
    EXPECT_DOUBLE_EQ(step(), 0.3);
    kit::w8(kStateByte, 5);
    kit::w8(combatants[0] + 0x20, 14);  // an actor slot beyond the table
    EXPECT_DOUBLE_EQ(step(), 0.3);
    // Slot 1 holds the blocker, while the step is called for the mover in slot 0. The walker has
    // to be the acting combatant's own actor.
    kit::w8(combatants[0] + 0x20, 1);  // the table's slot holds another actor
    EXPECT_DOUBLE_EQ(step(), 0.3);
    EXPECT_EQ(dir_x(), 1.0f);
}

TEST_F(SteeringTest, TheWalkStepsHookHandsItsValuesThroughTheRegisters) {
    fight(5.0f, 0.0f);
    actor(1, 0.9f, 0.1f);
    mh::install_menus_hud_hooks();
    const uint32_t way = game_alloc(8);
    kit::wf32(way, 1.0f);
    kit::wf32(way + 4, 0.0f);
    kit::wf32(mover + 0x258, 1.5f);  // progress 0.5 over a remaining 1.0
    kit::w16(mover + 0x25C, 12);
    // The hook passes its values through these registers, so the whole context is copied first and
    // compared byte by byte afterwards, which also catches changes that floating-point equality
    // would miss.
    const recomp_context before = ctx_;
    double least = 0.3;
    game::hooks::world::morva_combat_move(rdram(), &ctx_, mover, way, least);
    EXPECT_EQ(least, -1e30);
    EXPECT_GT(kit::rf32(way + 4), 0.5f) << "the direction steered in place";
    EXPECT_EQ(kit::r16(mover + 0x25C), 0u);
    EXPECT_EQ(std::memcmp(before.gpr, ctx_.gpr, sizeof before.gpr), 0);
    EXPECT_EQ(std::memcmp(before.fpr, ctx_.fpr, sizeof before.fpr), 0);
}

// Counts below 3 become count * 3 / ticks, rounded down: 1 at 2 ticks gives 1, and 2 at 2 ticks
// gives 3. A count of 3 stays as it is, and zero ticks are treated as one, so 2 gives 6.
TEST(CloseCountTest, TheCountFollowsTheFramesTicks) {
    const struct {
        uint32_t count, ticks, result;
    } cases[] = {{1, 1, 3}, {2, 2, 3}, {1, 2, 1}, {2, 3, 2}, {1, 3, 1}, {0, 1, 0}, {3, 1, 3}, {2, 0, 6}};
    for (const auto& c : cases) {
        recomp_context ctx{};
        recomp::init_context(&ctx);
        recomp::set_gpr32(&ctx, reg::v0, c.count);
        recomp::set_gpr32(&ctx, reg::s7, c.ticks);
        // The memory pointer is null, so the hook has to work from registers alone.
        game::morva_combat_close_count(nullptr, &ctx);
        EXPECT_EQ(recomp::gpr32(&ctx, reg::v0), c.result) << c.count << " at " << c.ticks << " ticks";
        EXPECT_EQ(recomp::gpr32(&ctx, reg::s7), c.ticks);
    }
}

TEST(CombatMoveLogTest, OpensOnlyANamedWritableFile) {
    kit::TempDir dir;
    {
        kit::ScopedEnv unset("MORVA_COMBAT_MOVE_LOG", nullptr);
        EXPECT_EQ(mh::open_combat_move_log(), nullptr);
    }
    {
        kit::ScopedEnv empty("MORVA_COMBAT_MOVE_LOG", "");
        EXPECT_EQ(mh::open_combat_move_log(), nullptr);
    }
    {
        // The parent directory does not exist, so the file cannot be created.
        const auto bad = dir / "missing" / "move.log";
        kit::ScopedEnv unwritable("MORVA_COMBAT_MOVE_LOG", bad.c_str());
        EXPECT_EQ(mh::open_combat_move_log(), nullptr);
    }
    const auto path = dir / "move.log";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the log is opened.
    std::ofstream(path) << "old";
    kit::ScopedEnv named("MORVA_COMBAT_MOVE_LOG", path.c_str());
    std::FILE* f = mh::open_combat_move_log();
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << "replaced";
}

}  // namespace
}  // namespace mhtest
