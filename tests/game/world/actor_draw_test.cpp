// Actors drawn: the eye's cone and the near radius, the world pass's opaque and translucent
// halves, the fade near the draw distance, and the shadows on the ground or kept aloft.
#include "world_draw_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"
#include "memory/records/maps.h"

namespace drawtest {
namespace {

class ActorDrawTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        make_table(8);
        kit::wf32(game::mem::drawing_cone_half, 42.5f * kDeg);
        kit::wf32(game::mem::drawing_near_radius, 3.0f);
        eye({0, 5, -1}, {0, 0, 0});
    }
    // The alpha starts at 255, so that an actor turns translucent by distance unless a test lowers
    // it. The world value goes to keep_code and picks the pass: actors with 1 show up in the world
    // pass, those with 0 in the camera pass. ActorSetModel is called here so that the model word
    // can be read before any update.
    uint32_t actor_at(float x, float z, uint8_t world = 0) {
        const uint32_t a = spawn(x, 0.5f, z, asset_);
        kit::call(game::ActorSetModel, a, asset_);
        kit::w8(a + game::mem::actor::alpha, 255);
        kit::w8(a + game::mem::actor::keep_code, world);
        return a;
    }
    // Returns the cursor after the pass. An unchanged kCursor means that nothing was emitted,
    // while one visible actor moves it by 8.
    uint32_t draw(bool world, bool translucent) {
        return kit::call(game::DrawActors, game::mem::world_actor_table, kCursor, 1, world ? 1 : 0, translucent ? 1 : 0).u32();
    }
};

// Each case spawns one actor and despawns it again, so the cursor and the draw list speak for that
// actor alone. The last two cases stand on the same spot and differ only in the animation pair.
TEST_F(ActorDrawTest, TheConeAndTheNearRadiusCullActors) {
    struct Case {
        float x, z;
        bool same_pair;  // +0x01C equal to b (1 when +0x014 = +0x01A)
        bool drawn;
    } const cases[] = {
        {0, 5, false, true},    // ahead
        {1, -6, false, false},  // behind, 6.1 from the aim
        {9, 8, false, false},   // 45 degrees off: cos 45 = 0.707 <= cos 42.5 = 0.737
        {2, -1, true, true},    // behind within the near radius, b equal to +0x01C
        {2, -1, false, false},
    };
    for (const Case& c : cases) {
        rec_->clear();
        const uint32_t a = actor_at(c.x, c.z);
        kit::w16(a + game::mem::actor::anim, 4);
        kit::w16(a + game::mem::actor::anim_done_1, 4);  // b = 1
        // The near radius counts only when this value equals b. The spot (2, -1) is 2.24 from the
        // aim, inside the radius of 3, but 90 degrees off the eye's axis, so with 1 it is drawn
        // and with 0 the cone culls it.
        kit::w16(a + game::mem::actor::anim_done_2, c.same_pair ? 1 : 0);
        EXPECT_EQ(draw(false, false), c.drawn ? kCursor + 8 : kCursor) << c.x << "," << c.z;
        if (c.drawn) { EXPECT_EQ(drawn("DrawModelInstanceAt"), (std::vector<uint32_t>{kit::r32(a + game::mem::actor::model)})); }
        kit::call(game::DespawnActor, a);
    }
}

TEST_F(ActorDrawTest, AWiderConeFromItsHookTakesInTheActorAtFortyFiveDegrees) {
    // The hook replaces the cosine that actors are compared with, held in float register 24, and
    // leaves drawing_cone_half alone. The new value is about 0.633, and cos 45 = 0.707 lies above
    // it, so the actor at (9, 8) that the plain cone rejects is now drawn.
    game::hooks::set(game::hooks::world::morva_view_cone_a, [](uint8_t*, recomp_context* ctx) {
        recomp::set_fpr_float(ctx, 24, std::cos(std::atan(16.0f / 9.0f / (4.0f / 3.0f) * 0.9163083f)));
    });
    actor_at(9, 8);
    EXPECT_EQ(draw(false, false), kCursor + 8);
}

TEST_F(ActorDrawTest, AFadedActorMovesToTheTranslucentWorldPass) {
    // Draw distance 20: within its last 2 units an actor fades, 19 away to (20 - 19) / 2 x 255.
    const uint32_t near = actor_at(0, 5, 1), far = actor_at(0, 19, 1), camera_pass = actor_at(0, 6, 0);
    (void)camera_pass;
    // Both halves of the world pass run over the same three actors. Comparing the whole draw list
    // shows that each half takes exactly one of them and that the actor with keep_code 0 is in
    // neither.
    for (bool translucent : {false, true}) {
        rec_->clear();
        draw(true, translucent);
        const uint32_t want = translucent ? far : near;
        EXPECT_EQ(drawn("DrawModelInstanceAt"), (std::vector<uint32_t>{kit::r32(want + game::mem::actor::model)})) << translucent;
    }
    // Half of 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(alpha_of(instance(far)), 127u);
    EXPECT_EQ(alpha_of(instance(near)), 255u);
}

// The result is the smallest of three values: the fade by distance, the actor's own alpha and the
// cap of 128 passed in. At 19 the fade gives 127, just under the cap; at 19.5 it gives 63, so the
// actor's own 50 wins; at 21, past the draw distance, it is 0.
TEST_F(ActorDrawTest, TheActorFadeIsTheDrawDistancesBandCappedByTheActorsAlpha) {
    const uint32_t a = actor_at(0, 5);
    struct Case {
        float distance;
        uint8_t own;
        uint32_t alpha;
    } const cases[] = {{10, 255, 128}, {18, 255, 128}, {19, 255, 127}, {21, 255, 0}, {10, 100, 100}, {19.5f, 50, 50}};
    for (const Case& c : cases) {
        kit::w8(a + game::mem::actor::alpha, c.own);
        EXPECT_EQ(kit::call(game::ActorShadowAlpha, game::mem::world_actor_table, a, c.distance, 128).u32(), c.alpha) << c.distance;
    }
}

TEST_F(ActorDrawTest, ASceneHidesTheBodyAndTheCompanionButNotTheAttachments) {
    const uint32_t a = actor_at(0, 5);
    // The body's instance with attach points 0 and 3; one attachment on point 0; the companion.
    kit::w32(kit::r32(a + game::mem::actor::model) + 0x08, kit::call(game::CreateModelInstance, slotted_model_).u32());
    const uint32_t slot = a + game::mem::actor::slots;
    // Only the item and the point are filled in. The slot's instance is left for the draw pass to
    // make, which is why it is read back only after drawing.
    kit::w32(slot + game::mem::actor_slot::item, static_cast<uint32_t>(companion_model_));
    kit::w16(slot + game::mem::actor_slot::point, 0);
    const uint32_t companion = kit::call(game::CreateModelInstance, companion_model_).u32();
    kit::w32(a + game::mem::actor::companion, companion);
    // Together with the companion pointer this is the state ActorSetModel leaves for the leader's
    // asset, set by hand because the actor here wears asset_.
    kit::w8(a + game::mem::actor::no_fall_check, 1);
    struct Case {
        uint32_t scene;
        uint16_t flag;
        // The body goes through one draw routine, attachments and the companion through the other,
        // so the two counts tell them apart. Only a running scene and the actor's flag together
        // hide anything: the body count falls to 0 and the model count from 2 to 1.
        std::size_t bodies, models;  // DrawModelInstanceAt, DrawModelInstance
    } const cases[] = {{0, 0, 1, 2}, {1, 0, 1, 2}, {0, game::mem::actor::flag_scene_hidden, 1, 2}, {1, game::mem::actor::flag_scene_hidden, 0, 1}};
    for (const Case& c : cases) {
        rec_->clear();
        kit::w32(game::mem::scene_running, c.scene);
        // Only the scene bit is replaced; the actor's other flags must survive from case to case.
        kit::w16(a + game::mem::actor::flags, static_cast<uint16_t>((kit::r16(a + game::mem::actor::flags) & ~game::mem::actor::flag_scene_hidden) | c.flag));
        draw(false, false);
        EXPECT_EQ(count_of("DrawModelInstanceAt"), c.bodies) << c.scene << " " << c.flag;
        const auto models = drawn("DrawModelInstance");
        // This has to stop the test on a mismatch, because the elements are indexed right after
        // it. The attachment comes first and the companion second.
        ASSERT_EQ(models.size(), c.models) << c.scene << " " << c.flag;
        EXPECT_EQ(models[0], kit::r32(slot + game::mem::actor_slot::instance));  // the attachment, made on first sight
        if (c.models == 2) { EXPECT_EQ(models[1], companion); }
    }
}

// Normally the light colour times the fade level becomes the ambient, 200 x 0.5 = 100, and the
// model's colour stays full. With flag 0x20 the two swap roles: the dimmed light becomes the
// colour and the ambient is full.
TEST_F(ActorDrawTest, MapModelsAreLitByTheSkyUnlessSelfLit) {
    kit::wf32(game::mem::fade_level, 0.5f);
    const uint8_t light[3] = {200, 100, 50}, sun[3] = {9, 8, 7};
    for (uint32_t k = 0; k < 3; k++) kit::w8(game::mem::drawing_light_a + k, light[k]), kit::w8(game::mem::hud_sun_colour + k, sun[k]);
    objtest::put<3>(game::mem::hud_sun_light, {0, 1, 0});
    struct Case {
        uint32_t flags;
        int16_t sky;
        std::array<float, 3> colour;  // x 255
        std::array<uint8_t, 3> ambient;
        int32_t lights;
    } const cases[] = {
        {0, 3, {255, 255, 255}, {100, 50, 25}, 1},  // the sky's light added on an open sky
        {0, 4, {255, 255, 255}, {100, 50, 25}, 0},
        {0x20, 3, {100, 50, 25}, {255, 255, 255}, 0},  // self-lit: its colour only
    };
    for (const Case& c : cases) {
        // A fresh instance for each case keeps lights and colours of the case before out of the
        // result.
        const uint32_t inst = kit::call(game::CreateModelInstance, companion_model_).u32();
        kit::call(game::ModelResetLights, inst);
        // Asks for four lights, yet lights_used must end at 1 or 0, so the count checked below
        // comes from the lighting call and not from this one.
        kit::call(game::ModelSetLightCount, inst, 4);
        kit::w16(game::mem::sky_state, static_cast<uint16_t>(c.sky));
        kit::call(game::LightMapModel, inst, c.flags, 0, 77);
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(kit::rf32(inst + game::mem::model_instance::colour + 4 * k) * 255.0f, c.colour[k]) << c.flags << " " << k;
            EXPECT_EQ(kit::r8(inst + game::mem::model_instance::ambient + k), c.ambient[k]) << c.flags << " " << k;
        }
        // The last argument is the alpha, and it is stored whatever the flags and the sky are.
        EXPECT_EQ(alpha_of(inst), 77u);
        EXPECT_EQ(kit::rs32(inst + game::mem::model_instance::lights_used), c.lights) << c.flags << " " << c.sky;
        if (c.lights == 1) {
            for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(kit::r8(inst + game::mem::model_instance::lights + 4 + k), sun[k]);
        }  // after four bytes
    }
}

// Sets the shadow constants to plain numbers, so that the expected shrinking depends only on
// height over a length of 10. The lift and the divisor are doubles in memory and the other three
// are floats; writing one with the wrong width would leave a different value there.
class ActorShadowTest : public ActorDrawTest {
protected:
    void SetUp() override {
        ActorDrawTest::SetUp();
        kit::wf64(game::mem::drawing_shadow_lift, 1.0);
        kit::wf32(game::mem::drawing_shadow_length, 10.0f);
        kit::wf32(game::mem::drawing_shadow_cap, 1.0f);
        kit::wf32(game::mem::drawing_shadow_dark, 1.0f);
        kit::wf64(game::mem::drawing_shadow_divisor, 1.0);
    }
};

// Were the quad at exactly 0, an actor of size 0.5 at height 5.5 would have h = 5 and k = 0.5,
// which gives a quad size of 0.5 and an alpha of 100. At height 0.5 the factor reaches its limit
// of 1 and the shadow is full.
TEST_F(ActorShadowTest, ARisingActorsShadowShrinksAndPales) {
    for (float y : {0.5f, 3.0f, 5.5f}) {
        rec_->clear();
        const uint32_t a = actor_at(4, 4);
        objtest::put<3>(a + game::mem::actor::position, {4, y, 4});
        kit::wf32(a + game::mem::actor::effective_size, 0.5f);
        EXPECT_EQ(kit::call(game::DrawActorShadow, a, kCursor, 0.0f, 200).u32(), kCursor + 8);
        const uint32_t quad = a + game::mem::actor::shadow;
        // The quad's height is read back and used in the expectation, since only its nearness to
        // the floor is fixed here.
        const auto p = objtest::get<3>(quad + game::mem::marker_quad::position);
        EXPECT_FLOAT_EQ(p[0], 4.0f);
        EXPECT_NEAR(p[1], 0.0f, 0.51f);  // on the floor
        // h = |W - P| - e, k = (L - h) / L.
        const float h = std::fabs(y - p[1]) - 0.5f, k = std::min((10.0f - h) / 10.0f, 1.0f);
        EXPECT_FLOAT_EQ(kit::rf32(quad + game::mem::marker_quad::quad_size), 2.0f * 0.5f * k) << y;
        // The alpha sits in the low byte. The whole word is compared, so the other three bytes
        // must be zero.
        EXPECT_EQ(kit::r32(quad + game::mem::marker_quad::corners), static_cast<uint32_t>(200.0 * k) & 0xFF) << y;
        EXPECT_EQ(kit::r16(quad + game::mem::marker_quad::width_factor), 1u);
        kit::call(game::DespawnActor, a);
    }
}

TEST_F(ActorShadowTest, AShadowWithoutGroundKeepsItsHeightAndSize) {
    const uint32_t a = actor_at(40, 40);  // beyond the floor
    const uint32_t quad = a + game::mem::actor::shadow;
    // Distinct old values show what the call touches. Without ground only x and z follow the
    // actor; height, size and alpha stay from before, and the shadow is still drawn once.
    objtest::put<3>(quad + game::mem::marker_quad::position, {1, 2, 3});
    objtest::put<2>(quad + game::mem::marker_quad::quad_size, {7, 7});
    kit::w32(quad + game::mem::marker_quad::corners, 55);
    kit::call(game::DrawActorShadow, a, kCursor, 0.0f, 200);
    const auto p = objtest::get<3>(quad + game::mem::marker_quad::position);
    EXPECT_FLOAT_EQ(p[0], 40.0f);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    EXPECT_FLOAT_EQ(p[2], 40.0f);
    EXPECT_FLOAT_EQ(kit::rf32(quad + game::mem::marker_quad::quad_size), 7.0f);
    EXPECT_EQ(kit::r32(quad + game::mem::marker_quad::corners), 55u);
    EXPECT_EQ(count_of("MapViewDraw"), 1u);
}

}  // namespace
}  // namespace drawtest
