// The particle frame step and drawing: delays, emission countdowns, the two depth passes,
// the particle walk (first frame skipped, running out, callbacks), deltas and their targets,
// the floor bounce, the fatal states; then the display list word for word, colour bytes,
// brightness, orientation, texture coordinates, the shared quad and the vertex writer.
#include <limits>

#include "game/objects/particles_fixture.h"
#include "libs/math/math.h"

namespace {

using namespace objtest;

class ParticleStepTest : public ParticlesTest {
protected:
    static constexpr uint32_t kOnUpdate = 0x80710000, kOnEmit = 0x80710010, kOnParticle = 0x80710020;
    kit::Recorder callbacks_;
    uint32_t dl_buffer_ = 0, dlp_ = 0, view_ = 0;

    void SetUp() override {
        ParticlesTest::SetUp();
        callbacks_.at(kOnUpdate, "update", 2);
        callbacks_.at(kOnEmit, "emit", 2);
        callbacks_.at(kOnParticle, "particle", 3);
        dl_buffer_ = kit::alloc(0x10000);
        dlp_ = kit::alloc_words({dl_buffer_});
        view_ = floats(V3f{0, 0, 1});
    }

    // One step; gives the display-list words it appended.
    std::vector<uint32_t> step(int16_t frames, uint16_t zpass = 1, uint16_t frame_index = 0) {
        const uint32_t start = kit::r32(dlp_);
        kit::call(game::ParticlesUpdateDraw, dlp_, system_, view_, frames, frame_index, zpass);
        std::vector<uint32_t> words;
        for (uint32_t a = start; a < kit::r32(dlp_); a += 4) words.push_back(kit::r32(a));
        return words;
    }
    static size_t count_w0(const std::vector<uint32_t>& words, uint32_t w0) {
        size_t n = 0;
        for (size_t i = 0; i < words.size(); i += 2) n += words[i] == w0;
        return n;
    }
    // Particles drawn by a step: one 0xDA380003 (load the translation) each.
    static size_t drawn(const std::vector<uint32_t>& words) { return count_w0(words, 0xDA380003); }
};

TEST_F(ParticleStepTest, ADelayCountsDownBeforeTheEmitterRuns) {
    create(16);
    const uint32_t e = new_emitter(100, 0, kOnUpdate);
    kit::w16(e + game::mem::particle_emitter::delay, 3);
    EXPECT_TRUE(step(2).empty());
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::delay), 1);
    EXPECT_TRUE(step(2).empty());
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::delay), 0) << "never below 0";
    EXPECT_TRUE(callbacks_.calls().empty());
    EXPECT_FALSE(step(2).empty());
    EXPECT_EQ(callbacks_.calls_of("update").size(), 1u);
    EXPECT_EQ(callbacks_.calls_of("update")[0].args, (std::vector<uint32_t>{system_, e}));
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 98);
}

TEST_F(ParticleStepTest, TheCountdownPacesEmission) {
    create(16);
    struct Case {
        int16_t period;
        std::vector<int> per_frame;  // emissions in frames 1, 2, ...
    };
    const Case cases[] = {{4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {0, {1, 1, 1}}, {-3, {3, 3, 3}}};
    for (const Case& c : cases) {
        const uint32_t e = new_emitter(100, c.period, 0, kOnEmit);
        std::vector<int> got;
        for (size_t f = 0; f < c.per_frame.size(); f++) {
            callbacks_.clear();
            step(1);
            got.push_back(static_cast<int>(callbacks_.calls_of("emit").size()));
        }
        EXPECT_EQ(got, c.per_frame) << c.period;
        kit::call(game::EmitterReleaseNow, system_, e);
    }
    // Nothing is emitted once the life is not above 0.
    const uint32_t e = new_emitter(2, -2, 0, kOnEmit);
    callbacks_.clear();
    step(1);
    step(1);
    EXPECT_EQ(callbacks_.calls_of("emit").size(), 2u);
    (void)e;
}

TEST_F(ParticleStepTest, Flag1000EmittersBelongToThePassWithoutDepth) {
    create(16);
    const uint32_t flat = new_emitter(100, 0, kOnUpdate);
    kit::call(game::EmitterSetFlags, flat, 0x1000u);
    const uint32_t deep = new_emitter(100, 0, kOnUpdate);
    struct Case {
        uint16_t zpass;
        uint32_t ran;
        uint32_t depth_w1;  // the second geometry-mode word
    };
    for (const Case c : {Case{0, flat, 0x00200004}, Case{1, deep, 0x00200005}, Case{2, deep, 0x00200005}}) {
        callbacks_.clear();
        const auto words = step(1, c.zpass);
        ASSERT_EQ(callbacks_.calls_of("update").size(), 1u) << c.zpass;
        EXPECT_EQ(callbacks_.calls_of("update")[0].args[1], c.ran) << c.zpass;
        ASSERT_GE(words.size(), 38u);
        EXPECT_EQ(words[35], c.depth_w1) << c.zpass;
    }
}

TEST_F(ParticleStepTest, TheWalkSkipsAFreshParticleOnceAndRetiresItWhenItRunsOut) {
    create(16);
    const uint32_t e = new_emitter(100, 0, 0, 0, kOnParticle);
    const uint32_t p3 = spawn(e, 3);
    const uint32_t p1 = spawn(e, 1);
    kit::w16(kit::r32(e + game::mem::particle_emitter::head) + game::mem::particle::flags, 0xC01A);  // a visible head, drawn every frame
    const int16_t id3 = id(p3);

    // Frame 1: the head is drawn; p1 (life 1) runs out unseen; p3 is fresh, so not drawn.
    auto words = step(1);
    EXPECT_EQ(drawn(words), 1u);
    EXPECT_EQ(chain(e), (std::vector<int16_t>{id(kit::r32(e + game::mem::particle_emitter::head)), id3}));
    EXPECT_EQ(flags(p1), 0u);
    EXPECT_EQ(flags(p3), 0x0011u);
    // onParticle for the live particles other than the head.
    ASSERT_EQ(callbacks_.calls_of("particle").size(), 1u);
    EXPECT_EQ(callbacks_.calls_of("particle")[0].args, (std::vector<uint32_t>{system_, e, p3}));

    // Frame 2: p3 drawn (life 1). Frame 3: it runs out and is released, not drawn.
    EXPECT_EQ(drawn(step(1)), 2u);
    EXPECT_EQ(drawn(step(1)), 1u);
    EXPECT_EQ(chain(e).size(), 1u);
    EXPECT_EQ(used(), 1u);
    EXPECT_TRUE(pools_consistent());

    // A particle that only hides stays in the chain, hidden, its life back at 0 each frame
    // (so it is still walked and moved), until its emitter goes.
    const uint32_t kept = spawn(e, 1);
    kit::w16(kept + game::mem::particle::flags, 0x0012);
    kit::call(game::ParticleSetVelocity, kept, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(drawn(step(1)) + drawn(step(1)), 2u) << "the head only";
    EXPECT_EQ(flags(kept), 0x0002u);
    EXPECT_EQ(life(kept), 0);
    EXPECT_EQ(kit::rf32(kept + game::mem::particle::position), 2.0f);
    EXPECT_EQ(chain(e).size(), 2u);
}

TEST_F(ParticleStepTest, AnEmitterThatRanOutLingersUntilItsParticlesAreGone) {
    create(16);
    const uint32_t e = new_emitter(2);
    spawn(e, 5);
    step(1);
    step(1);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 0);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0x8007u) << "a fresh particle holds the deferred release";
    for (int i = 0; i < 2; i++) step(1);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0x8007u);
    step(1);  // the particle runs out, then the emitter lets go in the same frame
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::flags), 0u);
    EXPECT_EQ(used(), 0u);
    EXPECT_EQ(emitters_used(), 0u);
}

TEST_F(ParticleStepTest, ADeltaChangesItsTargetsGroupsUnlessTheTargetIsFixed) {
    create(16);
    const uint32_t e = new_emitter();
    const uint32_t d = floats({0.5f, -1.0f, 2.0f, 4.0f});
    struct Case {
        const char* what;
        uint16_t target_flags, delta_flags;
        std::array<float, 18> want;  // position .. delta of the target after dt = 2
    };
    // Target start: position (1, 1, 1), velocity (0, 0, 0), size (1, 1), colour (0.5 each),
    // delta (1, 1, 1, 1); the multiplier 1 (planted), or d[3] = 4 with flag 0x0040.
    const Case cases[] = {
        {"position, velocity and colour", 0x0010, 0x0380,
         {2, -1, 5, 1, -2, 4, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"fixed: unchanged", 0x4010, 0x0380, {1, 1, 1, 0, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0, 0}},
        {"fixed: the delta group still", 0x4010, 0x0800, {1, 1, 1, 0, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 2, -1, 5, 9, 0, 0}},
        {"size, floored at 0, own multiplier", 0x0010, 0x0440, {1, 1, 1, 0, 0, 0, 5, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t t = spawn(e, 5);
        kit::w16(t + game::mem::particle::flags, c.target_flags);
        put(t + game::mem::particle::position, std::array<float, 16>{1, 1, 1, 0, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1});
        kit::call(game::ParticleApplyDelta, system_, d, c.delta_flags, id(t), 2.0f);
        EXPECT_TRUE(same_bits(get<18>(t + game::mem::particle::position), c.want)) << c.what;
    }

    // With 0x8000 every particle of the chain from the head on is a target, the owner of the
    // delta among them: its own delta grows by dt x m each time.
    const uint32_t e2 = new_emitter();
    const uint32_t a = spawn(e2, 5), b = spawn(e2, 5);
    const uint32_t head = kit::r32(e2 + game::mem::particle_emitter::head);
    put(b + game::mem::particle::delta, std::array<float, 4>{1, 0, 0, 0});
    kit::call(game::ParticleApplyDelta, system_, b + game::mem::particle::delta, 0x8800u, id(head), 1.0f);
    EXPECT_TRUE(same_bits(get<4>(head + game::mem::particle::delta), std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_TRUE(same_bits(get<4>(b + game::mem::particle::delta), std::array<float, 4>{2, 0, 0, 0}));
    EXPECT_TRUE(same_bits(get<4>(a + game::mem::particle::delta), std::array<float, 4>{2, 0, 0, 0})) << "after b, d reads 2";
    kit::call(game::ParticleApplyDelta, system_, d, 0x0080u, -1, 1.0f);  // no target: nothing
}

TEST_F(ParticleStepTest, AFloorBouncesAParticleBackByItsVelocity) {
    create(16);
    const uint32_t e = new_emitter();
    kit::call(game::EmitterSetFloor, e, 0.0f);
    const uint32_t p = spawn(e, 5);
    kit::call(game::ParticleSetPosition, p, 1.0f, 0.5f, 0.0f);
    kit::call(game::ParticleSetVelocity, p, 0.25f, -1.0f, 2.0f);
    kit::w16(p + game::mem::particle::target, 0xFFFF);
    kit::call(game::ParticleMove, system_, e, id(p), 1.0f);
    // Moved to y -0.5 below the floor, then taken back by the old velocity: y 0.5.
    EXPECT_TRUE(same_bits(get<3>(p + game::mem::particle::position), V3f{1.25f, 0.5f, 2.0f}));
    EXPECT_TRUE(same_bits(get<3>(p + game::mem::particle::velocity),
                          V3f{static_cast<float>(0.25 * 0.5), static_cast<float>(-1.0 * -0.75), static_cast<float>(2.0 * 0.5)}));
    // Above the floor: a plain move scaled by dt.
    kit::call(game::ParticleMove, system_, e, id(p), 2.0f);
    EXPECT_TRUE(same_bits(get<3>(p + game::mem::particle::position), V3f{1.25f + 0.125f * 2, 0.5f + 0.75f * 2, 2.0f + 1.0f * 2}));
}

TEST_F(ParticleStepTest, BrokenStatesStopTheGame) {
    struct Case {
        const char* what;
        void (*spoil)(uint32_t s, uint32_t e);
    };
    const Case cases[] = {
        {"a chain index above the count",
         [](uint32_t s, uint32_t e) {
             kit::w16(kit::r32(e + game::mem::particle_emitter::head) + game::mem::particle::next, static_cast<uint16_t>(kit::r16(s + game::mem::particle_system::particle_count) + 1));
         }},
        {"a negative chain index", [](uint32_t, uint32_t e) { kit::w16(kit::r32(e + game::mem::particle_emitter::head) + game::mem::particle::next, 0xFFFE); }},
        {"no head", [](uint32_t, uint32_t e) { kit::w32(e + game::mem::particle_emitter::head, 0); }},
        {"no texture item", [](uint32_t s, uint32_t) { kit::w32(kit::r32(s + game::mem::particle_system::texture_table), 0); }},
    };
    for (const Case& c : cases) {
        system_ = kit::alloc(game::mem::particle_system::size);
        create(16);
        const uint32_t e = new_emitter();
        // The head's delta would walk the spoilt chain before the step's own check can see it.
        kit::w16(kit::r32(e + game::mem::particle_emitter::head) + game::mem::particle::flags, 0x000A);
        c.spoil(system_, e);
        EXPECT_EQ(kit::crashed([&] { step(1); }), 0x800A842Cu) << c.what;
    }
}

// The display list of one particle, word for word.
TEST_F(ParticleStepTest, ADrawnParticleAppendsTheRenderStateAndThirteenCommands) {
    create(16);
    const uint32_t e = new_emitter();
    const uint32_t item = kit::r32(kit::r32(system_ + game::mem::particle_system::texture_table));
    const uint32_t p = spawn(e, 5);
    kit::w16(p + game::mem::particle::flags, 0x0010);
    kit::call(game::ParticleSetColour, p, 1.5f, 0.5f, 0.25f, 1.0f);
    kit::call(game::ParticleSetPosition, p, 1.0f, 2.0f, 3.0f);
    kit::call(game::ParticleSetSize, p, 2.0f, 4.0f);

    for (uint16_t frame_index : {uint16_t{0}, uint16_t{1}}) {
        const auto words = step(1, 1, frame_index);
        const uint32_t billboard = system_ + 0x348 + 64 * frame_index;
        const uint32_t scale_mtx = p + 0x60 + 64 * frame_index, translate_mtx = p + 0xE0 + 64 * frame_index;
        const std::vector<uint32_t> want = {
            0xE7000000, 0x00000000, 0xE3000A01, 0x00000000, 0xE3000800, 0x00000000, 0xE200001C, 0x00504A50,
            0xFC121824, 0xFF33FFFF, 0xE3001700, 0x00000000, 0xE3001801, 0x00000080, 0xE2001E01, 0x00000000,
            0xE3001A01, 0x00000000, 0xE3000F00, 0x00000000, 0xE3001001, 0x00000000, 0xE3001402, 0x00000C00,
            0xE3001201, 0x00002000, 0xE3000C00, 0x00080000, 0xE3000D01, 0x00000000, 0xD7000002, 0x80008000,
            0xD9000000, 0x00000000, 0xD9FFFFFF, 0x00200005, 0xE2001D00, 0x00000000,
            kPrepareMarker, item, kLoadMarker, item,
            // The head is hidden; then the particle. Colour 1.5 x 255 = 382 wraps to 0x7E.
            0xDA380003, translate_mtx, 0xDA380001, billboard, 0xDA380001, scale_mtx, 0x01004008, 0x800E6B10,
            0x02100000, 0x7E7F3FFF, 0x02140000, 1024, 0x02100002, 0x7E7F3FFF, 0x02140002, 2048u << 16 | 1024,
            0x02100004, 0x7E7F3FFF, 0x02140004, 0, 0x02100006, 0x7E7F3FFF, 0x02140006, 2048u << 16,
            0x06000204, 0x00040206};
        EXPECT_EQ(words, want) << frame_index;

        // The matrices are those of the library's builders: the billboard aligned with the
        // view, the size scaled by the game's factor, the position.
        const uint32_t m = kit::alloc(64);
        kit::call(game::guAlign, m, 0.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(kit::read_bytes(billboard, 64), kit::read_bytes(m, 64));
        kit::call(game::guScale, m, static_cast<float>(2.0 * 0.01), static_cast<float>(4.0 * 0.01), 0.0f);
        EXPECT_EQ(kit::read_bytes(scale_mtx, 64), kit::read_bytes(m, 64));
        kit::call(game::guTranslate, m, 1.0f, 2.0f, 3.0f);
        EXPECT_EQ(kit::read_bytes(translate_mtx, 64), kit::read_bytes(m, 64));
        kit::w16(p + game::mem::particle::life, 5);
    }
}

TEST_F(ParticleStepTest, ColourBrightnessAndOrientation) {
    create(16);
    const uint32_t e = new_emitter();
    const uint32_t item = kit::r32(kit::r32(system_ + game::mem::particle_system::texture_table));
    const uint32_t p = spawn(e, 5);
    kit::call(game::ParticleSetColour, p, 1.5f, 0.5f, 0.25f, 1.0f);
    const uint32_t dlp = kit::alloc_words({dl_buffer_});
    struct Case {
        float brightness;
        uint16_t flags;
        uint16_t frame_index;
        uint32_t colour, orientation;
    };
    const uint32_t orient = p + 0x160;
    const Case cases[] = {
        {1.0f, 0, 0, 0x7E7F3FFF, system_ + 0x348},
        {2.0f, 0, 1, 0x7E7F3FFF, system_ + 0x388},   // at or above the threshold: the colour alone
        {0.5f, 0, 0, 0xBF3F1F7F, system_ + 0x348},   // below: every component scaled, alpha too
        {1.0f, 0x0004, 0, 0x7E7F3FFF, orient},        // its own orientation, for both frames
        {1.0f, 0x0004, 1, 0x7E7F3FFF, orient},
    };
    for (const Case& c : cases) {
        kit::wf32(system_ + game::mem::particle_system::brightness, c.brightness);
        kit::w16(p + game::mem::particle::flags, c.flags);
        kit::w32(dlp, dl_buffer_);
        kit::call(game::ParticleDraw, dlp, system_, p, item, c.frame_index);
        EXPECT_EQ(kit::r32(dlp), dl_buffer_ + 0x68);
        EXPECT_EQ(kit::r32(dl_buffer_ + 8 + 4), c.orientation) << c.brightness << " " << c.flags;
        EXPECT_EQ(kit::r32(dl_buffer_ + 32 + 4), c.colour) << c.brightness << " " << c.flags;
    }
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ParticleDraw, dlp, system_, p, 0u, 0); }), 0x800A92FCu);
}

TEST_F(ParticleStepTest, TheSharedQuadIsBuiltOnceAndVerticesTruncateTowardZero) {
    create(16);
    const uint32_t item = kit::r32(kit::r32(system_ + game::mem::particle_system::texture_table));
    const uint32_t p = spawn(new_emitter(), 5);
    const uint32_t dlp = kit::alloc_words({dl_buffer_});
    kit::call(game::ParticleDraw, dlp, system_, p, item, 0);
    EXPECT_EQ(kit::r16(0x800E4AB4), 0u);
    struct Vertex {
        int16_t x, y, z;
        uint16_t flag;
        int16_t s, t;
        uint32_t rgba;
    };
    const Vertex want[4] = {{-100, 100, 0, 0, 0, 0x400, 0xFFFFFFFF},
                            {100, 100, 0, 0, 0x400, 0x400, 0xFFFFFFFF},
                            {-100, -100, 0, 0, 0, 0, 0xFFFFFFFF},
                            {100, -100, 0, 0, 0x400, 0, 0xFFFFFFFF}};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t v = 0x800E6B10 + 16 * i;
        EXPECT_EQ(kit::rs16(v), want[i].x) << i;
        EXPECT_EQ(kit::rs16(v + 2), want[i].y) << i;
        EXPECT_EQ(kit::rs16(v + 4), want[i].z) << i;
        EXPECT_EQ(kit::r16(v + 6), want[i].flag) << i;
        EXPECT_EQ(kit::rs16(v + 8), want[i].s) << i;
        EXPECT_EQ(kit::rs16(v + 10), want[i].t) << i;
        EXPECT_EQ(kit::r32(v + 12), want[i].rgba) << i;
    }
    // Not built again: a changed vertex stays.
    kit::w16(0x800E6B10, 7);
    kit::call(game::ParticleDraw, dlp, system_, p, item, 0);
    EXPECT_EQ(kit::rs16(0x800E6B10), 7);

    // VertexSet: x K truncated toward zero (-1.7 gives -1), the low halves of the stack words.
    const uint32_t v = kit::alloc(16);
    kit::call(game::VertexSet, v, -0.017f, 0.029f, 327.0f, 0x10005u, 0x1FFFFu, -2, 0x1AB, 0x2CD, 0x3EF, 0x401);
    EXPECT_EQ(kit::rs16(v), -1);
    EXPECT_EQ(kit::rs16(v + 2), 2);
    EXPECT_EQ(kit::rs16(v + 4), static_cast<int16_t>(32700));
    EXPECT_EQ(kit::r16(v + 6), 5u);
    EXPECT_EQ(kit::rs16(v + 8), -1);
    EXPECT_EQ(kit::rs16(v + 10), -2);
    EXPECT_EQ(kit::r32(v + 12), 0xABCDEF01u);
}

// Stand-ins for the matrix builders ParticleDraw calls. The faithful ones do what the library
// does (the identity with the arguments put in, the conversion); the marked ones leave a
// difference, so that a drawing that builds in place while one of them is patched is seen.
template <bool kTranslate, bool kMarked>
void builder_double(uint8_t*, recomp_context* ctx) {
    const uint32_t mf = kit::arg_u32(ctx, 0);
    for (uint32_t i = 0; i < 16; i++) kit::wf32(mf + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t c = 0; c < 3; c++) kit::w32(kTranslate ? mf + 48 + 4 * c : mf + 20 * c, kit::arg_u32(ctx, 1 + static_cast<int>(c)));
    if (kMarked) kit::wf32(mf + 60, 2.0f);
}
template <bool kMarked>
void f2l_double(uint8_t* rdram, recomp_context* ctx) {
    game::mtx_f2l(rdram, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1));
    if (kMarked) kit::w32(kit::arg_u32(ctx, 1) + 60, kit::r32(kit::arg_u32(ctx, 1) + 60) ^ 1u);
}
void fixed_marked(uint8_t*, recomp_context* ctx) {
    for (uint32_t i = 0; i < 64; i += 4) kit::w32(kit::arg_u32(ctx, 0) + i, 0xA5A5A5A5u);
}

// The scale and translation matrices built in place while nothing is patched give what the
// library's calls give, word for word: the display list, both matrices, the float temporary
// the builders leave on the console stack and the registers left behind, over sizes and
// positions that convert cleanly, overflow, are NaN, infinite or negative zero. With any of
// the builders or their callees patched, the drawing goes through the calls.
TEST_F(ParticleStepTest, MatricesBuiltInPlaceMatchTheLibrarysCalls) {
    create(16);
    const uint32_t item = kit::r32(kit::r32(system_ + game::mem::particle_system::texture_table));
    const uint32_t p = spawn(new_emitter(), 5);
    const uint32_t dlp = kit::alloc_words({dl_buffer_});
    kit::call(game::ParticleDraw, dlp, system_, p, item, 0);  // the shared quad, built once
    const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[29]);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Input {
        float w, h, x, y, z;
        uint16_t frame_index;
    };
    const Input inputs[] = {{2.0f, 4.0f, 1.0f, 2.0f, 3.0f, 0},      {0.5f, -3.0f, -0.0f, -1.25f, 1e-7f, 1},
                            {1e9f, 7.0f, 40000.0f, -40000.0f, 0.1f, 0}, {nan, 1.0f, inf, -inf, nan, 1},
                            {-0.0f, 0.0f, 32767.99f, -32768.0f, 1e30f, 0}};
    struct Patched {
        const char* what;
        std::vector<std::pair<GameFunction, GameFunction>> doubles;
    };
    const Patched cases[] = {
        {"nothing", {}},
        {"guScaleF", {{game::guScaleF, builder_double<false, true>}}},
        {"guTranslateF", {{game::guTranslateF, builder_double<true, true>}}},
        {"guMtxF2L", {{game::guMtxF2L, f2l_double<true>}}},
        {"guScale", {{game::guScale, fixed_marked}}},
        {"guTranslate", {{game::guTranslate, fixed_marked}}},
    };
    struct Outcome {
        std::vector<uint8_t> list, scale, translate, stack;
        std::vector<uint64_t> gpr;
    };
    auto draw = [&](const Input& in, const std::vector<std::pair<GameFunction, GameFunction>>& doubles) {
        kit::Doubles d;
        for (const auto& [original, replacement] : doubles) d.replace(original, replacement);
        kit::wf32(p + game::mem::particle::quad_size, in.w);
        kit::wf32(p + game::mem::particle::quad_size + 4, in.h);
        kit::call(game::ParticleSetPosition, p, in.x, in.y, in.z);
        for (uint32_t i = 0; i < 512; i += 4) kit::w32(sp - 512 + i, 0x5A5A0000u | i);
        kit::w32(dlp, dl_buffer_);
        kit::call(game::ParticleDraw, dlp, system_, p, item, in.frame_index);
        const recomp_context& ctx = kit::last_context();
        return Outcome{kit::read_bytes(dl_buffer_, 0x68), kit::read_bytes(p + 0x60 + 64u * in.frame_index, 64),
                       kit::read_bytes(p + 0xE0 + 64u * in.frame_index, 64), kit::read_bytes(sp - 512, 512),
                       std::vector<uint64_t>(ctx.gpr, ctx.gpr + 32)};
    };
    for (const Patched& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference goes through the calls: every builder's callee stands in, faithful
        // unless the case marks it.
        std::vector<std::pair<GameFunction, GameFunction>> through = {
            {game::guScaleF, builder_double<false, false>}, {game::guTranslateF, builder_double<true, false>}, {game::guMtxF2L, f2l_double<false>}};
        for (const auto& patched : c.doubles) {
            bool replaced = false;
            for (auto& t : through)
                if (t.first == patched.first) t.second = patched.second, replaced = true;
            if (!replaced) through.push_back(patched);
        }
        for (const Input& in : inputs) {
            const Outcome want = draw(in, through), got = draw(in, c.doubles);
            EXPECT_EQ(got.list, want.list) << in.w << " " << in.x;
            EXPECT_EQ(got.scale, want.scale) << in.w << " " << in.x;
            EXPECT_EQ(got.translate, want.translate) << in.w << " " << in.x;
            EXPECT_EQ(got.stack, want.stack) << in.w << " " << in.x;
            EXPECT_EQ(got.gpr, want.gpr) << in.w << " " << in.x;
        }
    }
}

}  // namespace
