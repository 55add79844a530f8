// Emitters from a model's effect descriptors: what creation builds (head, modifiers, floor,
// moving source, the first burst), what one emission gives a particle (homing, fade), how
// the source follows the model's slots and attached models, release by owner; and random
// descriptors over many frames against the pools' invariants.
#include <cmath>
#include <random>

#include "game/objects/particles_fixture.h"

namespace {

using namespace objtest;

// A descriptor's fields, with plain defaults.
struct Desc {
    // Both point fields pack a model selector and a slot. The low seven bits are the slot and the
    // two bits above them pick the model: 0 the owner, 1 its first attached model, 2 its second.
    // So 0x0002 is slot 2 of the owner and 0x0083 is slot 3 of the first attached model.
    uint16_t source_point = 0x0002, target_point = 0x0000;
    // Both lives are signed, and creation refuses the descriptor if either is zero or negative.
    int16_t emitter_life = 50, particle_life = 20;
    uint16_t delay = 0, flags = 0;
    float body_speed = 0;
    int16_t period = 0, texture = 1;
    uint16_t burst = 0;
    V3f source{0, 0, 0};
    float source_radius = 0.5f;
    V3f target{0, 0, 0};
    float target_radius = 0.25f, speed = 1.0f;
    // In each group the first three values are scaled on their way into a particle's delta, by
    // 0.001 for the accel pair and 0.002 for the accel2 pair. The fourth is a multiplier and goes
    // in unscaled, so {1, 2, 3, 4} becomes {0.001, 0.002, 0.003, 4}.
    std::array<float, 4> accel{1, 2, 3, 4}, accel_change{5, 6, 7, 8}, accel2{-1, -2, -3, -4}, accel2_change{9, 10, 11, 12};
    V3f base_dir{0, 1, 0};
    float base_speed = 0.5f, size_min = 1.0f, size_max = 2.0f, size_end = 3.0f;
    std::array<uint8_t, 4> colour_min{10, 20, 30, 40}, colour_max{200, 210, 220, 230}, colour_end{0, 0, 255, 0};

    // Each call allocates a fresh descriptor in game memory. That matters because creating an
    // emitter writes the positions it looks up back into the descriptor, so emitters sharing one
    // would also share its source and target. Signed fields go through uint16_t, which keeps their
    // bits: -5 is stored as 0xFFFB.
    uint32_t build() const {
        const uint32_t d = kit::alloc(192);
        kit::w16(d + game::mem::emitter_desc::source_point, source_point);
        kit::w16(d + game::mem::emitter_desc::target_point, target_point);
        kit::w16(d + game::mem::emitter_desc::emitter_life, static_cast<uint16_t>(emitter_life));
        kit::w16(d + game::mem::emitter_desc::particle_life, static_cast<uint16_t>(particle_life));
        kit::w16(d + game::mem::emitter_desc::delay, delay);
        kit::w16(d + game::mem::emitter_desc::flags, flags);
        kit::wf32(d + game::mem::emitter_desc::body_speed, body_speed);
        kit::w16(d + game::mem::emitter_desc::emit_period, static_cast<uint16_t>(period));
        kit::w16(d + game::mem::emitter_desc::texture, static_cast<uint16_t>(texture));
        kit::w16(d + game::mem::emitter_desc::burst, burst);
        put(d + game::mem::emitter_desc::source_pos, source);
        kit::wf32(d + game::mem::emitter_desc::source_radius, source_radius);
        put(d + game::mem::emitter_desc::target_pos, target);
        kit::wf32(d + game::mem::emitter_desc::target_radius, target_radius);
        kit::wf32(d + game::mem::emitter_desc::speed, speed);
        put(d + game::mem::emitter_desc::accel, accel);
        put(d + game::mem::emitter_desc::accel_change, accel_change);
        put(d + game::mem::emitter_desc::accel2, accel2);
        put(d + game::mem::emitter_desc::accel2_change, accel2_change);
        put(d + game::mem::emitter_desc::base_dir, base_dir);
        kit::wf32(d + game::mem::emitter_desc::base_speed, base_speed);
        kit::wf32(d + game::mem::emitter_desc::size_min, size_min);
        kit::wf32(d + game::mem::emitter_desc::size_max, size_max);
        kit::wf32(d + game::mem::emitter_desc::size_end, size_end);
        for (uint32_t i = 0; i < 4; i++) {
            kit::w8(d + game::mem::emitter_desc::colour_min + i, colour_min[i]);
            kit::w8(d + game::mem::emitter_desc::colour_max + i, colour_max[i]);
            kit::w8(d + game::mem::emitter_desc::colour_end + i, colour_end[i]);
        }
        return d;
    }
};

class EffectsTest : public ParticlesTest {
protected:
    static constexpr uint32_t kModelBase = 0x100;  // fixture field: the x the model's slots start from
    kit::Recorder models_;
    uint32_t model_ = 0, sub1_ = 0, sub2_ = 0;

    void SetUp() override {
        ParticlesTest::SetUp();
        // A slot's position: (the model's base x + slot, 1, 2); its up direction (0, 0, 1).
        models_.at(0x8009ECD0, "slot_position", 3, [](uint8_t*, recomp_context* ctx) {
            // The lookup's arguments are the model, the address to write to, and the slot. The x
            // written tells both model and slot apart: slot 2 of model_ gives (2, 1, 2), slot 1 of
            // sub1_ gives (101, 1, 2).
            const uint32_t m = kit::arg_u32(ctx, 0), out = kit::arg_u32(ctx, 1);
            put(out, V3f{kit::rf32(m + kModelBase) + static_cast<float>(kit::arg_u32(ctx, 2)), 1, 2});
            return 1u;
        });
        models_.at(0x8009EDD0, "slot_up", 3, [](uint8_t*, recomp_context* ctx) {
            put(kit::arg_u32(ctx, 1), V3f{0, 0, 1});
            return 1u;
        });
        // The bases lie 100 apart so that the small slot numbers used here cannot make two of
        // these models give the same x.
        model_ = new_model(0.0f);
        sub1_ = new_model(100.0f);
        sub2_ = new_model(200.0f);
        kit::w32(model_ + game::mem::model_instance::sub1, sub1_);
        kit::w32(model_ + game::mem::model_instance::sub2, sub2_);
    }
    static uint32_t new_model(float base) {
        const uint32_t m = kit::alloc(0x2B8);
        kit::wf32(m + kModelBase, base);
        return m;
    }
    // Returns the new emitter's address, or 0 when creation is refused. A model of 0 stands for
    // model_, so this helper cannot be used to test a missing owner.
    uint32_t spawn_desc(uint32_t d, uint32_t model = 0) {
        return kit::call(game::EmitterSpawnFromDesc, system_, model ? model : model_, d).u32();
    }
    // The particles of an emitter's chain after its head, newest first.
    std::vector<uint32_t> particles_of(uint32_t e) const {
        // Index 0 of the chain is the head, so the copy starts at 1. Modifier particles are in the
        // chain as well, so with modifier flags set the result holds more than the emitted
        // particles.
        std::vector<uint32_t> out;
        const auto ids = chain(e);
        for (size_t i = 1; i < ids.size(); i++) out.push_back(particle(ids[i]));
        return out;
    }
    static float length(V3f v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
};

TEST_F(EffectsTest, ABurstOfFiveIsInTheChainBeforeCreationReturns) {
    create(64);
    Desc desc;
    desc.burst = 5;
    // The delay is stored in the emitter but does not hold back the burst: the five particles are
    // checked below with no frame having run.
    desc.delay = 3;
    const uint32_t d = desc.build();
    const uint32_t e = spawn_desc(d);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::owner), model_);
    // This is the address at which EmitterFollowModel stops when an emitter has no owner, as a
    // later test shows: the update callback is the routine that keeps the source on the model.
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_update), 0x800A98A4u);
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_emit), 0u) << "period 0: no emission callback";
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::user), d);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::delay), 3);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 50);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::texture), 1);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0x8007u);

    const uint32_t head = kit::r32(e + game::mem::particle_emitter::head);
    EXPECT_EQ(flags(head), 0xC14Au) << "velocity group with its own multiplier, on the whole chain";
    // The comparison is bit for bit, so the expected values must be worked out in float with the
    // same factors as the game; a rounded decimal could differ in the last bit.
    EXPECT_TRUE(same_bits(get<4>(head + game::mem::particle::delta), std::array<float, 4>{1 * 0.001f, 2 * 0.001f, 3 * 0.001f, 4}));

    // The source was taken from slot 2 of the model before the burst.
    EXPECT_TRUE(same_bits(get<3>(d + game::mem::emitter_desc::source_pos), V3f{2, 1, 2}));
    const auto ps = particles_of(e);
    ASSERT_EQ(ps.size(), 5u);
    for (uint32_t p : ps) {
        EXPECT_EQ(life(p), 20);
        EXPECT_EQ(flags(p), 0x0031u);
        const V3f pos = get<3>(p + game::mem::particle::position);
        // Particles start within source_radius (0.5) of slot 2's position, (2, 1, 2). The small
        // allowance covers float rounding in the length.
        EXPECT_LE(length({pos[0] - 2, pos[1] - 1, pos[2] - 2}), 0.5f + 1e-5f);
        const auto size = get<2>(p + game::mem::particle::quad_size);
        // One random size serves as both width and height, so the quads are square.
        EXPECT_EQ(size[0], size[1]);
        EXPECT_GE(size[0], 1.0f);
        EXPECT_LE(size[0], 2.0f);
        for (uint32_t i = 0; i < 4; i++) {
            const float c = kit::rf32(p + game::mem::particle::colour + 4 * i);
            // Colour bytes become fractions of 255, divided in double and then rounded to float.
            // The bounds are built the same way, so a value exactly on a bound still passes.
            EXPECT_GE(c, static_cast<float>(desc.colour_min[i] / 255.0));
            EXPECT_LE(c, static_cast<float>(desc.colour_max[i] / 255.0));
        }
        // A random direction of length `speed` plus the base direction, scaled by 0.006.
        EXPECT_LE(length(get<3>(p + game::mem::particle::velocity)), (1.0f + 0.5f) * 0.006f + 1e-6f);
    }
    EXPECT_TRUE(pools_consistent());
}

TEST_F(EffectsTest, NothingIsCreatedWithoutLivesOrRoom) {
    create(8);
    // Each pair spoils just one of the two lives, by zero or by a negative value, so each check is
    // shown to refuse on its own.
    for (auto [emitter_life, particle_life] : {std::pair{0, 20}, std::pair{50, 0}, std::pair{-5, 20}, std::pair{50, -1}}) {
        Desc desc;
        desc.emitter_life = static_cast<int16_t>(emitter_life);
        desc.particle_life = static_cast<int16_t>(particle_life);
        EXPECT_EQ(spawn_desc(desc.build()), 0u) << emitter_life << " " << particle_life;
    }
    // A refusal must leave both pools untouched: no emitter slot taken and no head particle left
    // behind.
    EXPECT_EQ(emitters_used(), 0u);
    EXPECT_EQ(used(), 0u);
    // A period gives the emission callback, which the frame step then runs.
    Desc desc;
    desc.period = 2;
    const uint32_t e = spawn_desc(desc.build());
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::on_emit), 0x800A99E8u);
    const uint32_t dl = kit::alloc(0x4000), dlp = kit::alloc_words({dl});
    kit::call(game::ParticlesUpdateDraw, dlp, system_, floats(V3f{0, 0, 1}), 1, 0, 1);
    // One step of a single frame already emits, although the period is 2: the first emission does
    // not wait for a full period.
    EXPECT_EQ(particles_of(e).size(), 1u);
    // The pool full: refused.
    for (int i = 0; i < 7; i++) kit::call(game::ParticleAlloc, system_, 1);
    // The head and the emitted particle already came out of the pool, so the seven extra requests
    // use up the rest. An emitter needs a particle for its head, so creation fails, and the count
    // below shows that it keeps no emitter slot either.
    EXPECT_EQ(spawn_desc(desc.build()), 0u);
    EXPECT_EQ(emitters_used(), 1u);
}

TEST_F(EffectsTest, ModifierParticlesFloorAndTheirOrderInTheChain) {
    create(64);
    Desc desc;
    desc.flags = 0x8000 | 0x1000 | 0x0800 | 0x0400 | 0x0001;
    desc.burst = 1;
    const uint32_t e = spawn_desc(desc.build());
    ASSERT_NE(e, 0u);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0xC007u);
    EXPECT_EQ(kit::rf32(e + game::mem::particle_emitter::floor_y), 0.0f);
    const uint32_t head = kit::r32(e + game::mem::particle_emitter::head);
    // Newest first: the burst, the size modifier, the second modifier's changer, the second
    // modifier, the head's changer.
    const auto ps = particles_of(e);
    // Four modifier particles and one burst particle; the head is not counted.
    ASSERT_EQ(ps.size(), 5u);
    const uint32_t burst = ps[0], size = ps[1], changer2 = ps[2], second = ps[3], changer = ps[4];
    EXPECT_EQ(flags(burst), 0x0031u);

    EXPECT_EQ(flags(changer), 0x0821u) << "hidden, changing a delta";
    // A changer names the particle whose delta it alters by that particle's id. This one points at
    // the head and changer2 at the second modifier; swapped ids would apply each change to the
    // wrong acceleration.
    EXPECT_EQ(kit::rs16(changer + game::mem::particle::target), id(head));
    EXPECT_TRUE(same_bits(get<4>(changer + game::mem::particle::delta), std::array<float, 4>{5 * 0.001f, 6 * 0.001f, 7 * 0.001f, 8}));
    EXPECT_EQ(flags(second), 0xC14Au);
    EXPECT_TRUE(same_bits(get<4>(second + game::mem::particle::delta), std::array<float, 4>{-1 * 0.002f, -2 * 0.002f, -3 * 0.002f, -4}));
    EXPECT_EQ(flags(changer2), 0x0821u);
    EXPECT_EQ(kit::rs16(changer2 + game::mem::particle::target), id(second));
    EXPECT_TRUE(same_bits(get<4>(changer2 + game::mem::particle::delta), std::array<float, 4>{9 * 0.002f, 10 * 0.002f, 11 * 0.002f, 12}));
    EXPECT_EQ(flags(size), 0xC40Au);
    // The growth per frame is (size_end - size_min) / particle_life = (3 - 1) / 20 = 0.1. It
    // starts from size_min, not from the random size a particle drew, because one modifier serves
    // the whole chain.
    const float r = (3.0f - 1.0f) / 20.0f;
    EXPECT_TRUE(same_bits(get<4>(size + game::mem::particle::delta), std::array<float, 4>{r, r, r, 0}));
    // Modifiers get the emitter's life of 50, not the particle life of 20, so that they are still
    // there for particles emitted late.
    for (uint32_t p : {changer, second, changer2, size}) EXPECT_EQ(life(p), 50);
}

TEST_F(EffectsTest, HomingParticlesHeadForTheTarget) {
    create(64);
    Desc desc;
    desc.flags = 0x2000;
    desc.target_point = 0x0081;  // slot 1 of the first attached model: (101, 1, 2)
    // With no target radius the aim point is exactly the target, and with both speeds at zero
    // nothing but the homing adds to the velocity. That makes an exact comparison possible.
    desc.target_radius = 0.0f;
    desc.speed = 0.0f;
    desc.base_speed = 0.0f;
    desc.burst = 4;
    const uint32_t d = desc.build();
    const uint32_t e = spawn_desc(d);
    EXPECT_TRUE(same_bits(get<3>(d + game::mem::emitter_desc::target_pos), V3f{101, 1, 2}));
    // The game multiplies by a rounded 1/20 instead of dividing by 20. The two can differ in the
    // last bit, so the test does the same.
    const float k = static_cast<float>(1.0 / 20.0);
    for (uint32_t p : particles_of(e)) {
        const V3f pos = get<3>(p + game::mem::particle::position);
        // The velocity covers the whole distance in one particle life, without the 0.006 factor of
        // ordinary emission. A particle starting at x = 2 gets (101 - 2) * 0.05 = 4.95 per frame.
        EXPECT_TRUE(same_bits(get<3>(p + game::mem::particle::velocity), V3f{(101 - pos[0]) * k, (1 - pos[1]) * k, (2 - pos[2]) * k}));
    }
}

TEST_F(EffectsTest, AFadeHeadsForTheEndColourOverTheLife) {
    create(64);
    Desc desc;
    desc.flags = 0x4000;
    // Equal bounds take the randomness out of the start colour: 51, 102, 153 and 204 are 0.2, 0.4,
    // 0.6 and 0.8 of 255.
    desc.colour_min = desc.colour_max = {51, 102, 153, 204};
    desc.burst = 3;
    const uint32_t e = spawn_desc(desc.build());
    const std::array<float, 4> start{static_cast<float>(51 / 255.0), static_cast<float>(102 / 255.0),
                                     static_cast<float>(153 / 255.0), static_cast<float>(204 / 255.0)};
    const std::array<float, 4> end{0, 0, 1, 0};
    const float k = static_cast<float>(1.0 / 20.0);
    for (uint32_t p : particles_of(e)) {
        EXPECT_TRUE(same_bits(get<4>(p + game::mem::particle::colour), start)) << "equal bounds: the same colour every time";
        // Each channel moves by (end - start) / 20 per frame: red by (0 - 0.2) / 20 = -0.01, blue
        // by (1 - 0.6) / 20 = 0.02.
        EXPECT_TRUE(same_bits(get<4>(p + game::mem::particle::delta), std::array<float, 4>{(end[0] - start[0]) * k, (end[1] - start[1]) * k,
                                                                           (end[2] - start[2]) * k, (end[3] - start[3]) * k}));
        // The particle is its own target, so each one carries its own fade and no separate
        // modifier is needed in the chain.
        EXPECT_EQ(kit::rs16(p + game::mem::particle::target), id(p));
        EXPECT_EQ(flags(p), 0x0231u);
    }
}

TEST_F(EffectsTest, AMovingSourceStartsAtTheSourceGoingAwayFromTheTarget) {
    const uint32_t grid = kit::alloc(0x50);
    create(64, grid);
    Desc desc;
    desc.flags = 0x0200;
    desc.source = {1, 0, 0};
    desc.target = {1, 0, 3};
    desc.body_speed = 50.0f;
    desc.burst = 2;
    const uint32_t e = spawn_desc(desc.build());
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0xA007u);
    EXPECT_TRUE(same_bits(get<3>(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::position), V3f{1, 0, 0}));
    // From target to source is (0, 0, -3), which has the direction (0, 0, -1). The speed is 50 *
    // 0.01 = 0.5, giving (0, 0, -0.5).
    EXPECT_TRUE(same_bits(get<3>(e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::velocity), V3f{0, 0, static_cast<float>(-1.0 * (50.0 * 0.01))}));
    for (uint32_t p : particles_of(e)) {
        const V3f pos = get<3>(p + game::mem::particle::position);
        EXPECT_LE(length({pos[0] - 1, pos[1], pos[2]}), 0.5f + 1e-5f) << "around the body, not the model's slot";
    }
}

TEST_F(EffectsTest, TheSourceFollowsTheChosenModelsSlots) {
    create(64);
    struct Case {
        uint16_t source_point;
        uint32_t model;
        uint32_t slot;
    };
    for (const Case c : {Case{0x0005, model_, 5}, Case{0x0083, sub1_, 3}, Case{0x0103, sub2_, 3}}) {
        Desc desc;
        desc.source_point = c.source_point;
        // This flag also takes the base direction from the slot's up vector, which is why one
        // slot_up call is expected.
        desc.flags = 0x0010;
        const uint32_t d = desc.build();
        // Forgets the calls of the previous case, so the counts below belong to this creation
        // alone.
        models_.clear();
        const uint32_t e = spawn_desc(d);
        ASSERT_NE(e, 0u);
        const auto positions = models_.calls_of("slot_position");
        // Exactly one lookup: the target point is not resolved for this descriptor, or a second
        // call would appear.
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_EQ(positions[0].args, (std::vector<uint32_t>{c.model, d + game::mem::emitter_desc::source_pos, c.slot})) << c.source_point;
        const auto ups = models_.calls_of("slot_up");
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].args, (std::vector<uint32_t>{c.model, d + game::mem::emitter_desc::base_dir, c.slot})) << c.source_point;
        EXPECT_TRUE(same_bits(get<3>(d + game::mem::emitter_desc::base_dir), V3f{0, 0, 1}));
    }

    struct Stop {
        const char* what;
        uint32_t model;
        uint16_t selector;
    };
    const uint32_t lone = new_model(0);
    // Here the selector is passed already unpacked. Further down the same invalid value 3 arrives
    // inside a source point, as 0x0180 with slot 0.
    for (const Stop s : {Stop{"selector 3", model_, 3}, Stop{"no first attached model", lone, 1},
                         Stop{"no second attached model", lone, 2}, Stop{"no model", 0, 0}})
        EXPECT_EQ(kit::crashed([&] { kit::call(game::ModelSelectSubModel, s.model, s.selector); }), 0x800A9828u) << s.what;
    Desc desc;
    desc.source_point = 0x0180;
    EXPECT_EQ(kit::crashed([&] { spawn_desc(desc.build()); }), 0x800A9828u);
    const uint32_t e = new_emitter();
    // The emitter gets a valid descriptor, so the absent owner is the only thing left to stop the
    // update.
    kit::w32(e + game::mem::particle_emitter::user, Desc{}.build());
    EXPECT_EQ(kit::crashed([&] { kit::call(game::EmitterFollowModel, system_, e); }), 0x800A98A4u) << "no owner";
}

TEST_F(EffectsTest, ReleasingAModelsEmittersGivesBackAllTheirParticles) {
    create(128);
    Desc desc;
    desc.burst = 6;
    desc.flags = 0x8000 | 0x1000;
    const uint32_t other = new_model(5);
    const uint32_t a = spawn_desc(desc.build()), b = spawn_desc(desc.build()), c = spawn_desc(desc.build(), other);
    ASSERT_TRUE(a && b && c);
    // The answer is yes or no, not a count: model_ owns two emitters here and the result is still
    // 1.
    EXPECT_EQ(kit::call(game::EmittersOwnedBy, system_, model_).u32(), 1u);
    kit::call(game::EmittersReleaseOwned, system_, model_);
    EXPECT_EQ(emitters_used(), 1u);
    // What remains in use is exactly the chain of the other model's emitter, so both released
    // chains came back whole, heads and modifiers included.
    EXPECT_EQ(used(), chain(c).size());
    EXPECT_EQ(kit::call(game::EmittersOwnedBy, system_, model_).u32(), 0u);
    EXPECT_TRUE(pools_consistent());
}

// Descriptors as a model asset or a mod might carry them: any flags, lives, periods and
// bursts up to 65535 (with valid model slots and textures), spawned at random over many
// frames of both passes. After every frame the pools hold together; when the emitters end
// (by their lives, or with their model), every particle is back.
TEST_F(EffectsTest, RandomDescriptorsKeepThePoolsWholeAndGiveEveryParticleBack) {
    HostGrid g(4, 4);
    const uint32_t surface = kit::alloc_words({0x800E6AC0u, 0x800E6AE0u});
    for (HostTriangle t : floor_y0(4.0f)) {
        t.profile = surface;
        g.list_everywhere(g.add(t));
    }
    create(384, g.build());
    // The fixed seed repeats the same run, so a failure can be reproduced. The generator's output
    // is set by the C++ standard but uniform_real_distribution's is not, so another standard
    // library may draw other descriptors.
    std::mt19937 rng(20240611);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto unit = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto random_desc = [&](bool short_lived) {
        Desc s;
        s.flags = static_cast<uint16_t>(rng());
        // The selector stays within 0 to 2, because 3 stops the game. The mask 0xFE00 adds noise
        // only above the selector bits, so selector 2 with slot 5 gives 0x0105 plus whatever the
        // high bits hold.
        s.source_point = static_cast<uint16_t>(below(3) << 7 | below(8) | (rng() & 0xFE00u));
        s.target_point = static_cast<uint16_t>(below(3) << 7 | below(8));
        const bool extreme = below(30) == 0;
        // Usually -20 to 279, so some descriptors are refused. The subtraction wraps in unsigned
        // arithmetic and the cast brings the sign back: 5 - 20 ends up as -15.
        s.emitter_life = static_cast<int16_t>(short_lived ? below(60) : extreme ? rng() : below(300) - 20);
        s.particle_life = static_cast<int16_t>(short_lived ? below(80) : below(20) == 0 ? rng() : below(200) - 10);
        // A very long emission train only on a short-lived emitter, to keep the test quick.
        s.period = static_cast<int16_t>(below(10) == 0 ? rng() : below(11) - 5);
        // Replaces the life drawn above with 1 to 3 whenever the period is outside -20 to 20.
        if (s.period < -20 || s.period > 20) s.emitter_life = static_cast<int16_t>(below(3) + 1);
        // A burst of 65535 is far more than the 384 particles asked for, so creation has to cope
        // with the pool running out halfway through.
        s.burst = static_cast<uint16_t>(below(15) == 0 ? 65535 : below(20));
        s.delay = static_cast<uint16_t>(below(4));
        s.texture = static_cast<int16_t>(below(2));
        s.body_speed = unit(0, 40);
        s.source = {unit(-1, 5), unit(0, 3), unit(-1, 5)};
        s.target = {unit(-1, 5), unit(0, 3), unit(-1, 5)};
        s.source_radius = unit(0, 1);
        s.target_radius = unit(0, 1);
        s.speed = unit(0, 3);
        for (float& f : s.accel) f = unit(-2, 2);
        for (float& f : s.accel_change) f = unit(-2, 2);
        for (float& f : s.accel2) f = unit(-2, 2);
        for (float& f : s.accel2_change) f = unit(-2, 2);
        // The bounds are drawn independently, so the minimum may exceed the maximum, for the
        // colours too.
        s.size_min = unit(0, 2);
        s.size_max = unit(0, 2);
        s.size_end = unit(0, 2);
        for (auto* c : {&s.colour_min, &s.colour_max, &s.colour_end})
            for (uint8_t& b : *c) b = static_cast<uint8_t>(rng());
        return s.build();
    };
    const uint32_t models[] = {model_, new_model(1), new_model(2)};
    // All three models share the same two attached models, so a selector of 1 or 2 is valid
    // whichever model is drawn.
    for (uint32_t m : {models[1], models[2]}) kit::w32(m + game::mem::model_instance::sub1, sub1_), kit::w32(m + game::mem::model_instance::sub2, sub2_);
    const uint32_t dl = kit::alloc(0x20000), dlp = kit::alloc_words({dl}), view = floats(V3f{0, 0, 1});
    auto frame = [&](int16_t frames) {
        for (uint16_t zpass : {uint16_t{1}, uint16_t{0}}) {
            // Puts the display list pointer back to the start of the buffer before each pass, so
            // that output does not pile up over the hundreds of passes.
            kit::w32(dlp, dl);
            kit::call(game::ParticlesUpdateDraw, dlp, system_, view, frames, below(2), zpass);
        }
    };

    uint32_t spawned = 0;
    for (int round = 0; round < 3; round++) {
        for (int f = 0; f < 120; f++) {
            // A frame tries a spawn about one time in three, and only creations that succeed are
            // counted.
            if (below(3) == 0 && spawn_desc(random_desc(false), models[below(3)]) != 0) spawned++;
            frame(static_cast<int16_t>(below(3) + 1));
            ASSERT_TRUE(pools_consistent()) << "round " << round << " frame " << f;
        }
        for (uint32_t m : models) kit::call(game::EmittersReleaseOwned, system_, m);
        // The next round goes on with the same system, so both pools must be empty here or leaks
        // would carry over.
        ASSERT_EQ(emitters_used(), 0u);
        ASSERT_EQ(used(), 0u);
        ASSERT_TRUE(pools_consistent());
    }
    // Guards against a run that proves nothing: 360 frames give about 120 attempts, and most of
    // them being refused would leave the pools barely used.
    EXPECT_GT(spawned, 30u);

    // Left to their lives, short-lived emitters end by themselves and give everything back.
    for (int i = 0; i < 16; i++) spawn_desc(random_desc(true), models[below(3)]);
    int frames = 0;
    // The short lives stay below 60 and 80, so the limit of 1000 leaves ample room; it only keeps
    // an emitter that never ends from hanging the test.
    for (; emitters_used() != 0 && frames < 1000; frames++) {
        frame(1);
        ASSERT_TRUE(pools_consistent()) << "frame " << frames;
    }
    EXPECT_EQ(emitters_used(), 0u) << frames;
    EXPECT_EQ(used(), 0u);
}

}  // namespace
