// Projectiles: speed and arc from the distance and the speed base against their thresholds and
// limits; a slot byte above 7, an unused slot or a missing model record launches nothing; a
// spell aims at the target itself, other attacks at a point raised by the target's size; no hit
// before 30 ticks, a zero-length flight resolved 30 ticks after its launch, a launch without a
// model resolved all the same; the lift drawn along the sine of the flight; the hit resolved,
// the model handed to the free queue and the thrower dressed again.
#include <cmath>

#include "fight_fixture.h"
#include "libs/math/math.h"
#include "trig_constants.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

constexpr uint32_t kModel = 0x80F30000;  // the projectile's instance (planted)
constexpr float kStartX = 1.0f, kStartY = 2.0f, kStartZ = 3.0f;
constexpr uint32_t kHeldSlot = 3;

class ProjectileTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        // Tuning: default speed base 2, spin 5; speed near 10, far 4, near add 1, high 6, low 2,
        // high value 0.8, factor 0.125, low value 0.2; arc near 20, far 8, near factor 4, near
        // add 2, top 6, low 3, high value 9, factor 0.5, low value 1.25.
        const std::pair<uint32_t, float> tuning[] = {
            {game::mem::fight_speed_base, 2.0f},   {game::mem::fight_spin_base, 5.0f},      {game::mem::fight_speed_near, 10.0f},
            {game::mem::fight_speed_far, 4.0f},    {game::mem::fight_speed_near_add, 1.0f}, {game::mem::fight_speed_high, 6.0f},
            {game::mem::fight_speed_low, 2.0f},    {game::mem::fight_speed_high_value, 0.8f}, {game::mem::fight_speed_factor, 0.125f},
            {game::mem::fight_speed_low_value, 0.2f}, {game::mem::fight_arc_near, 20.0f},   {game::mem::fight_arc_far, 8.0f},
            {game::mem::fight_arc_near_factor, 4.0f}, {game::mem::fight_arc_near_add, 2.0f}, {game::mem::fight_arc_top, 6.0f},
            {game::mem::fight_arc_low, 3.0f},      {game::mem::fight_arc_high_value, 9.0f}, {game::mem::fight_arc_factor, 0.5f},
            {game::mem::fight_arc_low_value, 1.25f}, {game::mem::fight_aim_height, 0.5f},
        };
        for (const auto& [a, v] : tuning) kit::wf32(a, v);
        attacker_ = combatant(0);
        target_ = combatant(2);
        kit::w32(cs_ + game::mem::combat_state::current, attacker_);
        kit::w8(cs_ + game::mem::combat_state::ai_target, 2);
        kit::w8(attacker_ + game::mem::combatant::attach_0, kHeldSlot);
        kit::w8(attacker_ + game::mem::combatant::attack_mode, fg::kind_spell);
        kit::w16(kit::r32(target_ + game::mem::combatant::character) + game::mem::character::id, 0x0123);
        // The attacker's model record and instance: every slot 0..7 carried by part 0.
        record_ = kit::alloc(0x40);
        instance_ = kit::alloc(0x400);
        kit::w32(record_ + game::mem::animated_model::instance, instance_);
        kit::w32(actor_of(0) + game::mem::actor::model, record_);
        rec().at(0x80066CF8, "CreateMainHandModel", 1, [this](uint8_t*, recomp_context*) { return made_; });
        stub(0x80014C2C, "ActorReleaseSlot", 2);
        rec().at(0x8009ECD0, "ModelGetSlotPosition", 3, [](uint8_t*, recomp_context* ctx) {
            put3(kit::arg_u32(ctx, 1), {kStartX, kStartY, kStartZ});
            return 1u;
        });
        rec().at(0x8006C634, "GetIdHeight", 2, [](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = bits(4.0f);
            return 0u;
        });
        rec().at(0x80066DD0, "GetHeldModelOffsets", 4, [this](uint8_t*, recomp_context* ctx) {
            if (speed_base_ >= 0.0f) kit::wf32(kit::arg_u32(ctx, 1), speed_base_);
            kit::wf32(kit::arg_u32(ctx, 2), 7.5f);
            kit::wf32(kit::arg_u32(ctx, 3), 30.0f);
            return 0u;
        });
        kit::w32(game::mem::fight_projectile_model, 0);
    }
    // The target's actor `d` along x from the start, so the flight is d long.
    void place_target(float d) { put3(actor_of(2) + game::mem::actor::position, {kStartX + d, kStartY, kStartZ}); }
    void launch() { kit::call(game::LaunchProjectile); }

    uint32_t attacker_ = 0, target_ = 0, record_ = 0, instance_ = 0, made_ = kModel;
    float speed_base_ = -1.0f;  // what the attack's own offsets set as speed base, or left
};

TEST_F(ProjectileTest, SpeedAndArcFollowTheDistanceAndTheSpeedBase) {
    struct Case {
        float d, base, speed, arc;
    };
    // Speed: b = 4 beyond 10, else d / 10 x 2 + 1; L = base + b: above 6 -> 0.8, below 2 -> 0.2,
    // else L / 8. Arc: c = 8 beyond 20, else 4d / 20 + 2; R = 6 - base + c: above 6 -> 9,
    // below 3 -> 1.25, else R / 2.
    const Case cases[] = {
        {5, 2, 0.5f, 9.0f},      // L 4, R 7
        {10, 4, 0.8f, 3.0f},     // d at the near distance still scales: L 7, R 6 (not above)
        {5, 4, 0.75f, 2.5f},     // L 6 (not above), R 5
        {12, 1, 0.625f, 9.0f},   // beyond the speed's near distance: L 5, R 9.4
        {30, 12, 0.8f, 1.25f},   // beyond both: L 16, R 2
        {30, 11, 0.8f, 1.5f},    // R 3 (not below)
        {2, 0.5f, 0.2f, 9.0f},   // L 1.9
        {20, 7, 0.8f, 2.5f},     // d at the arc's near distance: c 6, R 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d * 100 + c.base);
        speed_base_ = c.base;
        place_target(c.d);
        launch();
        EXPECT_EQ(kit::r32(game::mem::fight_projectile_model), kModel);
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_total), c.d);
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_speed), c.speed);
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_arc), c.arc);
        const auto v = get3(game::mem::fight_flight_velocity);
        EXPECT_FLOAT_EQ(v[0], c.speed);
        EXPECT_FLOAT_EQ(v[1], 0.0f);
        EXPECT_FLOAT_EQ(v[2], 0.0f);
        EXPECT_EQ(get3(game::mem::fight_flight_position), (std::array<float, 3>{kStartX, kStartY, kStartZ}));
        EXPECT_EQ(kit::rf32(game::mem::fight_flight_travelled), 0.0f);
        EXPECT_EQ(kit::rf32(game::mem::fight_flight_spin_rate), 7.5f);
        EXPECT_EQ(kit::rf32(game::mem::fight_flight_spin), 30.0f);
    }
    // Left alone by the attack, the speed base is the default (2) and the spin its default.
    rec().at(0x80066DD0, "GetHeldModelOffsets", 4);
    place_target(5);
    launch();
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_speed), 0.5f);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_arc), 9.0f);
    EXPECT_EQ(kit::rf32(game::mem::fight_flight_spin_rate), 5.0f);
    EXPECT_EQ(kit::rf32(game::mem::fight_flight_spin), 0.0f);
}

TEST_F(ProjectileTest, ASlotNotInUseOrNoModelRecordLaunchesNothing) {
    struct Case {
        uint8_t slot;
        int32_t part;  // the instance's entry for the slot (-1 unused)
        bool record, launched;
    };
    const Case cases[] = {
        {0, 0, true, true}, {7, 2, true, true},   {8, 0, true, false},
        {200, 0, true, false}, {5, -1, true, false}, {kHeldSlot, 0, false, false},
    };
    place_target(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.slot) * 10 + (c.record ? 1 : 0));
        rec().clear();
        kit::w32(game::mem::fight_projectile_model, 0x5A5A);
        for (uint32_t s = 0; s < 9; s++) kit::w32(instance_ + game::mem::model_instance::slots + 4 * s, 0);
        if (c.slot < 9) kit::w32(instance_ + game::mem::model_instance::slots + 4 * c.slot, static_cast<uint32_t>(c.part));
        kit::w8(attacker_ + game::mem::combatant::attach_0, c.slot);
        kit::w32(actor_of(0) + game::mem::actor::model, c.record ? record_ : 0);
        launch();
        EXPECT_EQ(count_of("CreateMainHandModel"), c.launched ? 1u : 0u);
        EXPECT_EQ(kit::r32(game::mem::fight_projectile_model), c.launched ? kModel : 0x5A5Au);
        if (c.launched) {
            EXPECT_EQ(args_of("ActorReleaseSlot"), (std::vector<uint32_t>{actor_of(0), 0}));
            EXPECT_EQ(args_of("ModelGetSlotPosition"), (std::vector<uint32_t>{instance_, game::mem::fight_flight_position, c.slot}));
        }
    }
    // No model to be had: the holder is cleared and the weapon stays with the actor.
    rec().clear();
    kit::w32(actor_of(0) + game::mem::actor::model, record_);
    kit::w8(attacker_ + game::mem::combatant::attach_0, 0);
    kit::w32(instance_ + game::mem::model_instance::slots, 0);
    made_ = 0;
    launch();
    EXPECT_EQ(kit::r32(game::mem::fight_projectile_model), 0u);
    EXPECT_EQ(count_of("ActorReleaseSlot"), 0u);
}

TEST_F(ProjectileTest, ASpellAimsAtTheTargetOthersAreRaisedByItsSize) {
    // The target stands 4 along x and 1.5 below the start; its body size is 0.5, the height of
    // its kind 4 and the aim factor 0.5, so other attacks aim 0.5 x 4 - 0.5 = 1.5 higher.
    put3(actor_of(2) + game::mem::actor::position, {kStartX + 4.0f, kStartY - 1.5f, kStartZ});
    kit::wf32(actor_of(2) + game::mem::actor::height, 0.5f);
    struct Case {
        uint8_t kind;
        float total;
    };
    const Case cases[] = {{fg::kind_spell, std::sqrt(16.0f + 2.25f)}, {2, 4.0f}, {4, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        rec().clear();
        kit::w8(attacker_ + game::mem::combatant::attack_mode, c.kind);
        launch();
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_total), c.total);
        if (c.kind == fg::kind_spell) {
            EXPECT_EQ(count_of("GetIdHeight"), 0u);
        } else {
            EXPECT_EQ(args_of("GetIdHeight"), (std::vector<uint32_t>{kit::r32(game::mem::entity_table), 0x0123}));
            EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_velocity + 4), 0.0f);
        }
    }
}

class FlightTest : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        draws(0x80021564, "StepFightScene", 2);
        stub(0x800CC120, "QueueFree", 4);
        stub(0x80066AEC, "RefreshCombatantHeldModels", 1);
        stub(0x8005E6F4, "ShowPendingCombatMessage", 1);
        stub(0x800652F8, "SpellEffect", 3);
        stub(0x8006EB8C, "TakeDamage", 3);
        stub(0x8008A128, "ShowFloatingNumber", 3);
        stub(0x8006EA54, "IsDead", 1);
        kit::w8(game::mem::fight_state, fg::st_projectile);
    }
    uint32_t frame(uint32_t ticks) {
        kit::w32(cursor_word_, kCursor);
        return kit::call(game::FlyProjectileState, cursor_word_, ticks).u32();
    }
};

TEST_F(FlightTest, TheProjectileFliesAndIsNeverResolvedBeforeThirtyTicks) {
    speed_base_ = 2.0f;
    place_target(5);  // speed 0.5: ten ticks of flight
    launch();
    kit::w32(cs_ + game::mem::combat_state::tick_timer, 0);
    // Two frames of 4 ticks: 4 along x, spun by 2 x 4 x 7.5.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(frame(4), 2u);
        EXPECT_EQ(kit::r32(cursor_word_), kCursor + 8);
    }
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_position), kStartX + 4.0f);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_travelled), 4.0f);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fight_flight_spin), 30.0f + 60.0f);
    // Arrived after 12 ticks, the hit waits for the timer: 28 ticks nothing, 30 the hit.
    frame(4);
    frame(16);
    EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::tick_timer), 28u);
    EXPECT_EQ(count_of("QueueFree"), 0u);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_projectile);
    frame(2);
    EXPECT_EQ(count_of("QueueFree"), 1u);
    EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::tick_timer), 0u);
    EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_after_hit);
}

TEST_F(FlightTest, AZeroLengthFlightResolvesThirtyTicksAfterTheLaunch) {
    struct Case {
        bool model;
        uint32_t timer_after;  // the timer once resolved
    };
    for (const Case& c : {Case{true, 0}, Case{false, 30}}) {
        SCOPED_TRACE(c.model);
        rec().clear();
        kit::w8(game::mem::fight_state, fg::st_projectile);
        made_ = c.model ? kModel : 0;
        place_target(0);
        launch();
        // The length of a null vector is the normalisation's least divisor at most.
        EXPECT_LE(kit::rf32(game::mem::fight_flight_total), 1e-6f);
        kit::w32(cs_ + game::mem::combat_state::tick_timer, 0);
        int frames = 0;
        while (kit::r8(game::mem::fight_state) == fg::st_projectile && frames < 20) {
            frame(5);
            frames++;
        }
        EXPECT_EQ(frames, 6);
        EXPECT_EQ(kit::r32(cs_ + game::mem::combat_state::tick_timer), c.timer_after);
        EXPECT_EQ(kit::rf32(game::mem::fight_flight_position), kStartX);
    }
}

TEST_F(FlightTest, TheHitFreesTheModelThroughTheQueueAndDressesTheThrower) {
    struct Case {
        uint8_t kind, damage;
        bool spell_effect;
    };
    const Case cases[] = {{fg::kind_spell, 6, true}, {2, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        rec().clear();
        kit::w8(game::mem::fight_state, fg::st_projectile);
        kit::w8(attacker_ + game::mem::combatant::attack_mode, c.kind);
        kit::w8(attacker_ + game::mem::combatant::last_damage, 9);
        kit::w8(target_ + game::mem::combatant::last_damage, c.damage);
        kit::w32(game::mem::fight_projectile_model, kModel);
        kit::call(game::ResolveProjectileHit);
        EXPECT_EQ(args_of("SpellEffect"), c.spell_effect ? (std::vector<uint32_t>{attacker_, target_, 9})
                                                         : std::vector<uint32_t>{});
        EXPECT_EQ(args_of("TakeDamage"), (std::vector<uint32_t>{kit::r32(target_ + game::mem::combatant::character), c.damage, target_}));
        EXPECT_EQ(kit::rs16(actor_of(2) + game::mem::actor::anim), fg::anim_hit);
        EXPECT_EQ(args_of("QueueFree"), (std::vector<uint32_t>{0x800D96B0, game::mem::fight_projectile_model, 1, 0}));
        EXPECT_EQ(args_of("RefreshCombatantHeldModels"), (std::vector<uint32_t>{attacker_}));
        EXPECT_EQ(args_of("ShowPendingCombatMessage"), (std::vector<uint32_t>{cs_}));
        EXPECT_EQ(kit::r8(game::mem::fight_state), fg::st_after_hit);
        // The spell's effect comes before the hit, the model's release after it.
        const auto order = names_in({"SpellEffect", "TakeDamage", "QueueFree", "RefreshCombatantHeldModels"});
        EXPECT_EQ(order.back(), "RefreshCombatantHeldModels");
        EXPECT_EQ(order[order.size() - 2], "QueueFree");
        if (c.spell_effect) {
            EXPECT_EQ(order.front(), "SpellEffect");
        }
    }
}

class DrawProjectileTest : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        stub(0x8009DA48, "ModelSetRotation", 4);
        stub(0x8009D960, "ModelSetPosition", 4);
        stub(0x8000C298, "SetupModelFog", 4);
        stub(0x8009DBCC, "ModelSetScale", 4);
        draws(0x80097244, "DrawModelInstance", 2, 24);
        rec().at(0x8006C9B0, "GetIdVisualScale", 2, [](uint8_t*, recomp_context* ctx) {
            ctx->fpr[0].u32.lo = bits(1.5f);
            return 0u;
        });
        kit::w16(kit::r32(attacker_ + game::mem::combatant::character) + game::mem::character::id, 0x0456);
        kit::plant_trig_constants();
    }
};

TEST_F(DrawProjectileTest, TheLiftFollowsTheSineOfTheFlight) {
    // The lift reaches sin(pi x travelled / total) x the arc height.
    const float pi = 3.14159265f;
    kit::wf32(game::mem::fight_lift_angle, pi);
    kit::wf32(game::mem::fight_flight_arc, 2.0f);
    kit::wf32(game::mem::fight_flight_total, 6.0f);
    put3(game::mem::fight_flight_position, {1.0f, 2.0f, 3.0f});
    put3(game::mem::fight_flight_velocity, {0.0f, 0.0f, 1.0f});
    kit::w32(game::mem::fight_projectile_model, kModel);
    struct Case {
        float travelled, lift;
    };
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {3.0f, 2.0f}, {5.0f, 1.0f}, {6.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.travelled);
        rec().clear();
        kit::wf32(game::mem::fight_flight_travelled, c.travelled);
        EXPECT_EQ(kit::call(game::DrawFightProjectile, kCursor).u32(), kCursor + 24);
        const auto pos = args_of("ModelSetPosition");
        ASSERT_EQ(pos.size(), 4u);
        EXPECT_EQ(pos[0], kModel);
        EXPECT_EQ(pos[1], bits(1.0f));
        float y;
        std::memcpy(&y, &pos[2], 4);
        EXPECT_NEAR(y, 2.0f + c.lift, 2e-5f);
        EXPECT_EQ(pos[3], bits(3.0f));
    }
    EXPECT_EQ(args_of("SetupModelFog"), (std::vector<uint32_t>{kModel, 255, 1, 0}));
    EXPECT_EQ(args_of("ModelSetScale"), (std::vector<uint32_t>{kModel, bits(1.5f), bits(1.5f), bits(1.5f)}));
    EXPECT_EQ(args_of("GetIdVisualScale"), (std::vector<uint32_t>{kit::r32(game::mem::entity_table), 0x0456}));
    EXPECT_EQ(args_of("DrawModelInstance"), (std::vector<uint32_t>{kCursor, kModel}));
    // Without a projectile nothing is drawn.
    rec().clear();
    kit::w32(game::mem::fight_projectile_model, 0);
    EXPECT_EQ(kit::call(game::DrawFightProjectile, kCursor).u32(), kCursor);
    EXPECT_TRUE(rec_->names().empty());
}

TEST_F(DrawProjectileTest, TheModelIsSpunAndItsMatrixTurnedAlongTheFlight) {
    kit::wf32(game::mem::fight_lift_angle, 1.0f);
    kit::wf32(game::mem::fight_flight_total, 1.0f);
    kit::wf32(game::mem::fight_flight_spin, 45.0f);
    put3(game::mem::fight_flight_velocity, {0.3f, -0.4f, 1.2f});
    kit::w32(game::mem::fight_projectile_model, kModel);
    // The model's own matrix: a scale of 2 with a translation.
    float m[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {5, 6, 7, 1}};
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 4; j++) kit::wf32(kModel + game::mem::model_instance::matrix + 16 * r + 4 * j, m[r][j]);
    kit::call(game::DrawFightProjectile, kCursor);
    EXPECT_EQ(args_of("ModelSetRotation"), (std::vector<uint32_t>{kModel, 0, bits(45.0f), 0}));
    // The alignment with the flight (angle 0), as the console library builds it ...
    const uint32_t align = kit::alloc(64);
    kit::call(game::guAlignF, align, 0.0f, 0.3f, -0.4f, 1.2f);
    // ... applied after the model's matrix: model x align.
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 4; j++) {
            float want = 0.0f;
            for (int k = 0; k < 4; k++) want += m[r][k] * kit::rf32(align + 16 * k + 4 * j);
            EXPECT_NEAR(kit::rf32(kModel + game::mem::model_instance::matrix + 16 * r + 4 * j), want, 1e-5f) << r << "," << j;
        }
}

}  // namespace
}  // namespace fighttest
