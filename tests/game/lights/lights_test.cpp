// The dynamic point lights: the reach of a light, delays and lifetimes, the ping-pong fade,
// two models in one frame, the colour blend, the crash checks and the line of sight through the
// collision grid (with the cast's extra words given as 0).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "game/objects/collision_fixture.h"
#include "memory/prelude.h"
#include "recorder.h"
#include "lights/lights.h"
#include "memory/memory.h"

namespace lighttest {
namespace {

constexpr uint32_t kModelAddLight = 0x8009E838, kRandomFloatBetween = 0x80093470;

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | a;
}

// A light as ModelAddLight received it.
struct Lit {
    uint32_t model, intensity;
    float dx, dy, dz;
    uint32_t r, g, b, a, extra;
};

// An empty light table with its slots' handles (defined with the wall tests below).
uint32_t new_light_table();

class LightsTest : public objtest::CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        kit::load_game_functions();
        rec_ = std::make_unique<kit::Recorder>();
        // One unit of phase, all rates 1, a fade period of 1, the pulse around its middle.
        kit::wf32(game::mem::l_unit, 1.0f);
        kit::wf32(game::mem::l_rate_k, 1.0f);
        kit::wf32(game::mem::l_fade_k, 1.0f);
        kit::wf32(game::mem::l_fade_period, 1.0f);
        kit::wf64(game::mem::l_pulse_num, 1.0);
        kit::wf32(game::mem::l_pulse_period, 4.0f);
        kit::wf32(game::mem::l_pulse_freq, 1.0f);
        kit::wf32(game::mem::l_pulse_depth, 0.5f);
        kit::wf32(game::mem::l_intensity, 255.0f);
        kit::wf32(game::mem::l_blend_most, 1.0f);
        kit::wf32(0x800DA0C8, 1.0f);  // the world light factor
        kit::w16(game::mem::drawing_light_counter, 0x1234);
        kit::w32(game::mem::frame_counter, 1);
        table_ = kit::alloc(game::mem::light_table::size);
        for (uint32_t i = 0; i < game::mem::light_table::slot_count; i++) {
            const uint32_t handle = kit::alloc(8);
            kit::w16(handle + game::mem::light_handle::index, static_cast<uint16_t>(i));
            kit::w32(slot(i) + game::mem::light_slot::handle, handle);
        }
        // The map screens' services: the wrap takes the period off once past it; removal
        // clears the handle's active word.
        rec().at(game::fn::func_8004D150, "PhaseWrap", 0, [](uint8_t*, recomp_context* ctx) {
            const float p = recomp::fpr_float(ctx, 12), period = recomp::fpr_float(ctx, 14);
            recomp::set_fpr_float(ctx, 0, p > period ? p - period : p);
            return 0u;
        });
        rec().at(game::fn::func_8004DBE0, "LightRemove", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w16(handle(static_cast<uint32_t>(kit::arg_u32(ctx, 1))) + game::mem::light_handle::active, 0);
            return 0u;
        });
        rec().at(kModelAddLight, "ModelAddLight", 10);
        rec().at(kRandomFloatBetween, "RandomFloatBetween", 3, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, 0.75f);
            return 0u;
        });
    }
    void TearDown() override {
        rec_.reset();
        CollisionTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }
    uint32_t slot(uint32_t i) const { return table_ + game::mem::light_slot::size * i; }
    uint32_t handle(uint32_t i) const { return kit::r32(slot(i) + game::mem::light_slot::handle); }

    // LightAdd at `pos` with a radius of 10.
    uint32_t add(std::array<float, 3> pos, uint16_t kind, float rate, uint32_t a, uint32_t b, uint16_t lifetime = 0) {
        return kit::call(game::LightAdd, table_, lifetime, objtest::floats(pos), 10.0f, kind, objtest::bits(rate), a, b).u32();
    }
    // Lights the model at `point` with the first `count` slots.
    void apply(uint32_t model, std::array<float, 3> point, uint32_t owner = 0, int16_t count = 16, int16_t ticks = 1) {
        kit::call(game::ApplyLights, model, owner, objtest::floats(point), table_, count, ticks);
    }
    std::vector<Lit> lit() const {
        std::vector<Lit> out;
        for (const kit::Call& c : rec_->calls_of("ModelAddLight")) {
            const auto& a = c.args;
            out.push_back({a[0], a[1], game::abi::arg_float_word(a[2]), game::abi::arg_float_word(a[3]),
                           game::abi::arg_float_word(a[4]), a[5], a[6], a[7], a[8], a[9]});
        }
        return out;
    }
    static std::array<uint8_t, 4> working(uint32_t slot_address) {
        const uint32_t c = slot_address + game::mem::light_slot::working;
        return {kit::r8(c), kit::r8(c + 1), kit::r8(c + 2), kit::r8(c + 3)};
    }
    void next_frame() { kit::w32(game::mem::frame_counter, kit::r32(game::mem::frame_counter) + 1); }
    // The ModelAddLight calls, as received, of a new frame in which `lit` runs.
    std::vector<std::vector<uint32_t>> lights_added(const std::function<void()>& lit) {
        rec().clear();
        next_frame();
        lit();
        std::vector<std::vector<uint32_t>> out;
        for (const kit::Call& c : rec().calls_of("ModelAddLight")) out.push_back(c.args);
        return out;
    }

    // The wall tests' two lights over a model at (4, 1, 8): the first, at (1, 1, 8), tests its line
    // of sight only from the third pass on and only when `second_sight`; the second, at
    // (12, 1, 8), always. Two passes run (the second remembers); the pass is given back.
    std::function<std::vector<std::vector<uint32_t>>()> wall_lights(uint32_t grid, bool second_sight) {
        const uint32_t table = new_light_table();
        const uint32_t second = kit::call(game::LightAdd, table, 0, objtest::floats({1, 1, 8}), 10.0f, 0, 0, rgba(200, 0, 0, 255), 0).u32();
        const uint32_t light = kit::call(game::LightAdd, table, 0, objtest::floats({12, 1, 8}), 10.0f, 0, 0, rgba(0, 200, 0, 255), 0).u32();
        kit::call(game::LightSetFlags, light, game::mem::light_slot::sight);
        const uint32_t model = kit::alloc(16), point = objtest::floats({4, 1, 8});
        auto pass = [this, model, grid, point, table] {
            return lights_added([&] { kit::call(game::ApplyLights, model, grid, point, table, 2, 1); });
        };
        pass();
        pass();  // asked again: remembered from here on
        if (second_sight) kit::call(game::LightSetFlags, second, game::mem::light_slot::sight);
        return pass;
    }

    std::unique_ptr<kit::Recorder> rec_;
    uint32_t table_ = 0;
};

// The slot's and the handle's fields at their offsets in console memory.
TEST_F(LightsTest, AddFillsTheNextSlot) {
    const uint32_t first = add({1, 2, 3}, 0, 0.0f, rgba(200, 100, 50, 255), rgba(1, 2, 3, 4), 30);
    EXPECT_EQ(first, slot(0));
    EXPECT_EQ(add({0, 0, 0}, 2, 3.0f, 0, 0), slot(1));
    EXPECT_EQ(kit::rs16(table_ + game::mem::light_table::used), 2);
    EXPECT_EQ(objtest::get<3>(first), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(kit::rf32(first + 0x0C), 10.0f);
    EXPECT_EQ(kit::r16(first + 0x14), 0x8000u);
    EXPECT_EQ(kit::r16(first + 0x16), 2u);
    EXPECT_EQ(working(first), (std::array<uint8_t, 4>{200, 100, 50, 255}));  // steady: colour A
    EXPECT_EQ(kit::r32(first + 0x30), rgba(1, 2, 3, 4));
    EXPECT_EQ(kit::r32(first + 0x24), handle(0));
    EXPECT_EQ(kit::r16(handle(0) + 2), 1u);
    EXPECT_EQ(kit::rs16(handle(0) + 4), 30);
    EXPECT_EQ(kit::rf32(slot(1) + 0x3C), 3.0f);
    kit::call(game::LightSetFlags, slot(1), 0x1001);
    EXPECT_EQ(kit::r16(slot(1) + 0x14), 0x9001u);
}

// k = (radius - d) / radius: none at the radius, 1 at the light; the colour and the
// intensity 255 k, the direction toward the light.
TEST_F(LightsTest, TheReachOfALight) {
    add({0, 10, 0}, 0, 0.0f, rgba(200, 100, 50, 255), 0);
    struct Case {
        float y;  // the model's height below the light at (0, 10, 0)
        bool lit;
        std::array<uint32_t, 5> rgbai;
    };
    for (const Case& c : {Case{0.0f, false, {}}, Case{-0.5f, false, {}}, Case{10.0f, true, {200, 100, 50, 255, 255}},
                          Case{5.0f, true, {100, 50, 25, 127, 127}}}) {
        SCOPED_TRACE(c.y);
        rec().clear();
        kit::call(game::LightInit, slot(0), objtest::floats({0, 10, 0}), 10.0f, 0, 0, rgba(200, 100, 50, 255), 0);
        next_frame();
        const uint32_t model = kit::alloc(16);
        apply(model, {0, c.y, 0});
        if (!c.lit) {
            EXPECT_TRUE(lit().empty());
            continue;
        }
        ASSERT_EQ(lit().size(), 1u);
        const Lit l = lit()[0];
        EXPECT_EQ(l.model, model);
        EXPECT_EQ((std::array<uint32_t, 5>{l.r, l.g, l.b, l.a, l.intensity}), c.rgbai);
        EXPECT_EQ(l.extra, 0x1234u);
        if (c.y < 10.0f) {
            EXPECT_EQ((std::array<float, 3>{l.dx, l.dy, l.dz}), (std::array<float, 3>{0, 1, 0}));
        }
    }
}

// A light's distance is worked out in place only while none of its routines is patched: a
// double in the place of any of them (here one that puts every light far away, or a difference
// of zero that puts it at the model) decides the light's reach and strength.
void far_away(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, 1.0e9f); }
void no_difference(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < 12; i += 4) recomp::mem_u32(rdram, kit::arg_u32(ctx, 0) + i) = 0;
}

TEST_F(LightsTest, APatchedDistanceRoutineDecidesTheReach) {
    add({0, 10, 0}, 0, 0.0f, rgba(200, 100, 50, 255), 0);
    const struct {
        const char* what;
        GameFunction routine, replacement;
        uint32_t intensity;  // 0: out of reach
    } cases[] = {{"Vec3Distance", game::Vec3Distance, far_away, 0},
                 {"Vec3Length", game::Vec3Length, far_away, 0},
                 {"sqrtf", game::sqrtf, far_away, 0},
                 {"Vec3Sub", game::Vec3Sub, no_difference, 255},
                 {"none", nullptr, nullptr, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        kit::call(game::LightInit, slot(0), objtest::floats({0, 10, 0}), 10.0f, 0, 0, rgba(200, 100, 50, 255), 0);
        next_frame();
        kit::Doubles patch;
        if (c.routine != nullptr) patch.replace(c.routine, c.replacement);
        apply(kit::alloc(16), {0, 5, 0});
        patch.restore();
        if (c.intensity == 0) {
            EXPECT_TRUE(lit().empty());
            continue;
        }
        ASSERT_EQ(lit().size(), 1u);
        EXPECT_EQ(lit()[0].intensity, c.intensity);
    }
}

TEST_F(LightsTest, ADelayOfFiveIsDarkForFiveTicks) {
    add({0, 0, 0}, 0, 0.0f, rgba(200, 200, 200, 200), 0);
    kit::w16(handle(0) + game::mem::light_handle::delay, 5);
    for (int tick = 0; tick < 5; tick++) {
        next_frame();
        apply(kit::alloc(16), {1, 0, 0});
        EXPECT_TRUE(lit().empty()) << tick;
        kit::call(game::LightsTick, table_, 1);
    }
    EXPECT_EQ(kit::rs16(handle(0) + game::mem::light_handle::delay), 0);
    next_frame();
    apply(kit::alloc(16), {1, 0, 0});
    EXPECT_EQ(lit().size(), 1u);
    // A step longer than what is left ends at 0.
    kit::w16(handle(0) + game::mem::light_handle::delay, 2);
    kit::call(game::LightsTick, table_, 5);
    EXPECT_EQ(kit::rs16(handle(0) + game::mem::light_handle::delay), 0);
}

TEST_F(LightsTest, ALifetimeOfThirtyEndsAfterThirtyTicks) {
    add({0, 0, 0}, 0, 0.0f, 0, 0, 30);
    add({0, 0, 0}, 0, 0.0f, 0, 0, 0);  // no lifetime: never ends
    // A slot whose handle is not active is not counted down.
    kit::w16(handle(2) + game::mem::light_handle::lifetime, 3);
    for (int tick = 0; tick < 29; tick++) kit::call(game::LightsTick, table_, 1);
    EXPECT_TRUE(rec().calls_of("LightRemove").empty());
    EXPECT_EQ(kit::rs16(handle(0) + game::mem::light_handle::lifetime), 1);
    kit::call(game::LightsTick, table_, 1);
    ASSERT_EQ(rec().calls_of("LightRemove").size(), 1u);
    EXPECT_EQ(rec().calls_of("LightRemove")[0].args, (std::vector<uint32_t>{table_, 0}));
    for (int tick = 0; tick < 40; tick++) kit::call(game::LightsTick, table_, 1);
    EXPECT_EQ(rec().calls_of("LightRemove").size(), 1u);
    EXPECT_EQ(kit::rs16(handle(2) + game::mem::light_handle::lifetime), 3);
}

// Kind 1 with rate 4 moves a quarter of the way per tick: red to blue, then the colours are
// swapped and it fades back.
TEST_F(LightsTest, APingPongFadeFromRedToBlueAndBack) {
    add({0, 0, 0}, 1, 4.0f, rgba(255, 0, 0, 255), rgba(0, 0, 255, 255));
    const std::array<std::array<uint8_t, 4>, 6> want{{{192, 0, 63, 255},
                                                       {128, 0, 127, 255},
                                                       {64, 0, 191, 255},
                                                       {0, 0, 255, 255},
                                                       {63, 0, 192, 255},
                                                       {127, 0, 128, 255}}};
    for (std::size_t f = 0; f < want.size(); f++) {
        next_frame();
        apply(kit::alloc(16), {0, 0, 0});
        EXPECT_EQ(working(slot(0)), want[f]) << "frame " << f;
    }
    EXPECT_EQ(kit::r32(slot(0) + game::mem::light_slot::colour_a), rgba(0, 0, 255, 255));
    EXPECT_EQ(kit::r32(slot(0) + game::mem::light_slot::colour_b), rgba(255, 0, 0, 255));
}

// One frame, two models: the animation runs once and the working colour is scaled by the
// first model's k; the world factor is applied again for every model.
TEST_F(LightsTest, TwoModelsInOneFrame) {
    add({0, 0, 0}, 1, 4.0f, rgba(200, 200, 200, 200), rgba(200, 200, 200, 200));
    kit::wf32(0x800DA0C8, 0.5f);
    next_frame();
    const uint32_t first = kit::alloc(16), second = kit::alloc(16);
    apply(first, {5, 0, 0});   // k = 0.5
    apply(second, {0, 0, 0});  // k = 1
    EXPECT_EQ(kit::rf32(slot(0) + game::mem::light_slot::phase), 0.25f);
    ASSERT_EQ(lit().size(), 2u);
    EXPECT_EQ((std::array<uint32_t, 5>{lit()[0].r, lit()[0].a, lit()[0].intensity, 0, 0}),
              (std::array<uint32_t, 5>{50, 50, 127, 0, 0}));
    EXPECT_EQ((std::array<uint32_t, 5>{lit()[1].r, lit()[1].a, lit()[1].intensity, 0, 0}),
              (std::array<uint32_t, 5>{25, 25, 255, 0, 0}));
    // The next frame animates again.
    next_frame();
    apply(first, {5, 0, 0});
    EXPECT_EQ(kit::rf32(slot(0) + game::mem::light_slot::phase), 0.5f);
}

TEST_F(LightsTest, LerpRgbaBlendsPerByteWithinZeroToOne) {
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t want;
    };
    for (const Case c : {Case{rgba(200, 200, 200, 200), rgba(100, 100, 100, 100), 0.5f, rgba(150, 150, 150, 150)},
                         Case{rgba(200, 0, 10, 255), rgba(100, 255, 20, 0), -1.0f, rgba(200, 0, 10, 255)},
                         Case{rgba(200, 0, 10, 255), rgba(100, 255, 20, 0), 3.0f, rgba(100, 255, 20, 0)},
                         Case{rgba(100, 0, 255, 1), rgba(200, 255, 0, 0), 0.5f, rgba(150, 127, 128, 1)}}) {
        SCOPED_TRACE(c.t);
        const uint32_t pair = kit::alloc_words({c.a, c.b}), out = kit::alloc(4);
        kit::call(game::LerpRgba, pair, out, objtest::bits(c.t));
        EXPECT_EQ(kit::r32(out), c.want);
    }
    const uint32_t x = kit::alloc_words({rgba(1, 2, 3, 4), rgba(9, 9, 9, 9)}), y = kit::alloc_words({rgba(5, 6, 7, 8)});
    kit::call(game::SwapRgba, x, y);
    EXPECT_EQ(kit::r32(x), rgba(5, 6, 7, 8));
    EXPECT_EQ(kit::r32(y), rgba(1, 2, 3, 4));
    kit::call(game::ScaleRgbaInPlace, x, objtest::bits(20.0f));
    EXPECT_EQ(kit::r32(x), rgba(100, 120, 140, 160));
    EXPECT_EQ(kit::r32(x + 4), rgba(9, 9, 9, 9));  // only the colour's four bytes
}

TEST_F(LightsTest, ASeventeenthLightOrAFifthKindStopsTheGame) {
    for (int i = 0; i < 16; i++) add({0, 0, 0}, 0, 0.0f, 0, 0);
    EXPECT_TRUE(kit::crashed([&] { add({0, 0, 0}, 0, 0.0f, 0, 0); }).has_value());
    EXPECT_EQ(kit::rs16(table_ + game::mem::light_table::used), 16);
    kit::w16(table_ + game::mem::light_table::used, 0);
    EXPECT_TRUE(kit::crashed([&] { add({0, 0, 0}, 4, 1.0f, 0, 0); }).has_value());
}

// A wall between the light and the model hides it only with the line-of-sight flag. The cast
// gets no output words: stack words planted where the caller's frame would hold garbage point at
// a buffer that must stay untouched.
TEST_F(LightsTest, LineOfSightThroughTheCollisionGrid) {
    objtest::HostGrid grid(8, 8, 1.0f);
    for (const auto& t : objtest::wall_x(4.0f, 1.0f, 0.0f, 8.0f)) grid.list_everywhere(grid.add(t));
    const uint32_t owner = grid.build();
    const uint32_t sentinel = kit::alloc(64);
    for (uint32_t i = 0; i < 64; i += 4) kit::w32(sentinel + i, 0x5A5A5A5A);
    for (uint32_t a = kit::stack_top - 0x2000; a < kit::stack_top; a += 4) kit::w32(a, sentinel);

    add({6, 1, 4}, 0, 0.0f, rgba(200, 200, 200, 255), 0);
    next_frame();
    apply(kit::alloc(16), {2, 1, 4}, owner);
    EXPECT_EQ(lit().size(), 1u);  // without the flag the wall does not matter
    kit::call(game::LightSetFlags, slot(0), game::mem::light_slot::sight);
    rec().clear();
    next_frame();
    apply(kit::alloc(16), {2, 1, 4}, owner);
    EXPECT_TRUE(lit().empty());
    next_frame();
    apply(kit::alloc(16), {5, 1, 4}, owner);  // same side as the light
    EXPECT_EQ(lit().size(), 1u);
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(kit::r32(sentinel + i), 0x5A5A5A5Au);
}

// A field for the remembered line-of-sight answers: a wall across an 8 x 8 grid at x = 4
// facing +x (the triangles a, b, c and a, c, d of its corners a (4, 0, 0), b (4, 4, 0),
// c (4, 4, 8), d (4, 0, 8)), listed everywhere or only in column 0; two lights that test the
// line of sight at x = 6 and one that does not at x = 1; three models, two of them behind
// the wall.
struct SightField {
    uint32_t grid = 0, table = 0;
    std::vector<uint32_t> models, points;

    uint32_t triangle(uint32_t i) const { return kit::r32(grid + game::mem::collision_grid::triangles) + 32 * i; }
    uint32_t vertex(uint32_t tri, uint32_t k) const { return kit::r32(triangle(tri) + 4 * k); }
    uint32_t cell(int col, int row) const { return kit::r32(grid + game::mem::collision_grid::cells) + 20u * (row * 8 + col); }
    uint32_t slot(uint32_t i) const { return table + game::mem::light_slot::size * i; }
};

uint32_t new_light_table() {
    const uint32_t table = kit::alloc(game::mem::light_table::size);
    for (uint32_t i = 0; i < game::mem::light_table::slot_count; i++) {
        const uint32_t handle = kit::alloc(8);
        kit::w16(handle + game::mem::light_handle::index, static_cast<uint16_t>(i));
        kit::w32(table + game::mem::light_slot::size * i + game::mem::light_slot::handle, handle);
    }
    return table;
}

SightField sight_field(bool wall_in_column_zero_only) {
    objtest::HostGrid g(8, 8, 1.0f);
    for (const auto& t : objtest::wall_x(4.0f, 1.0f, 0.0f, 8.0f)) {
        const uint16_t i = g.add(t);
        if (!wall_in_column_zero_only) {
            g.list_everywhere(i);
            continue;
        }
        for (int row = 0; row < 8; row++) g.list(0, row, i);
    }
    SightField f;
    f.grid = g.build();
    f.table = new_light_table();
    struct Light {
        std::array<float, 3> pos;
        uint32_t colour;
        bool sight;
    };
    for (const Light& l : {Light{{6, 1, 2}, rgba(200, 0, 0, 255), true}, Light{{6, 1, 6}, rgba(0, 200, 0, 255), true},
                           Light{{1, 1, 4}, rgba(0, 0, 200, 255), false}}) {
        const uint32_t slot = kit::call(game::LightAdd, f.table, 0, objtest::floats(l.pos), 10.0f, 0, 0, l.colour, 0).u32();
        if (l.sight) kit::call(game::LightSetFlags, slot, game::mem::light_slot::sight);
    }
    for (const std::array<float, 3>& p : {std::array<float, 3>{2, 1, 2}, {5, 1, 6}, {2, 1, 6}}) {
        f.models.push_back(kit::alloc(16));
        f.points.push_back(objtest::floats(p));
    }
    return f;
}

// Vec3Dot as the game computes it: standing in its place, it makes every cast go through its
// calls, so that nothing is remembered.
void dot_in_place(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t a = kit::arg_u32(ctx, 0), b = kit::arg_u32(ctx, 1);
    auto f = [&](uint32_t x) { return recomp::load_f32(rdram, x); };
    recomp::set_fpr_float(ctx, 0, (f(a) * f(b) + f(a + 4) * f(b + 4)) + f(a + 8) * f(b + 8));
}

// After `write` changes what a cast reads, the next `pass` answers as a pass that remembers
// nothing (every cast through its calls), and that answer differs from `before`: the write
// mattered.
template <class Pass>
void expect_pass_follows(Pass pass, const decltype(std::declval<Pass>()())& before, const std::function<void()>& write) {
    write();
    const auto after = pass();
    decltype(pass()) fresh;
    {
        kit::Doubles through;
        through.replace(game::Vec3Dot, dot_in_place);
        fresh = pass();
    }
    EXPECT_NE(fresh, before) << "the write must matter";
    EXPECT_EQ(after, fresh);
}

// Vec3Distance by its own steps (the difference by Vec3Sub, its length by Vec3Length): standing in
// its place, it makes the light pass ask it instead of working the distance out itself.
void distance_by_calls(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t p = kit::arg_u32(ctx, 0), q = kit::arg_u32(ctx, 1);
    game::StackFrame frame(ctx, 16);
    game::call_game(rdram, ctx, game::Vec3Sub, {frame.base(), p, q});
    game::call_game(rdram, ctx, game::Vec3Length, {frame.base()});
}

// The lights a frame gives the field's models, as ModelAddLight received them.
using Lighting = std::vector<std::vector<uint32_t>>;

// The answers a frame remembers serve the next one only while nothing they read changed:
// after each change the frame is lit exactly as a computation that remembers nothing and calls
// every routine lights it, and differently from the frame before the change (so a remembered
// answer kept too long would show).
TEST_F(LightsTest, RememberedSightAnswersFollowEveryChange) {
    namespace o = game::objects;
    auto frame = [&](const SightField& f) {
        kit::w32(game::mem::current_map, f.grid);
        return lights_added([&] {
            for (std::size_t m = 0; m < f.models.size(); m++)
                kit::call(game::ApplyWorldLights, f.table, f.models[m], f.points[m], 1);
        });
    };
    auto set_x = [](uint32_t v, float x) { kit::wf32(v, x); };
    struct Case {
        const char* what;
        bool column_zero_only;
        std::function<void(SightField&)> change;
    };
    const Case cases[] = {
        {"the wall moved behind the lights", false,
         [&](SightField& f) {
             for (uint32_t t = 0; t < 2; t++)
                 for (uint32_t k = 0; k < 3; k++) set_x(f.vertex(t, k), 7.0f);
         }},
        {"the wall turned away", false,
         [](SightField& f) {
             for (uint32_t t = 0; t < 2; t++) kit::wf32(f.triangle(t) + game::mem::collision_triangle::normal, -1.0f);
         }},
        {"two corners moved, read only by the inside test", false,
         [](SightField& f) {
             for (uint32_t t = 0; t < 2; t++)
                 for (uint32_t k = 1; k < 3; k++)
                     if (kit::rf32(f.vertex(t, k) + 8) == 8.0f) kit::wf32(f.vertex(t, k) + 8, 1.0f);
         }},
        {"the wall listed in one more cell", true,
         [](SightField& f) {
             const uint32_t cell = f.cell(4, 2), list = kit::r32(cell + game::mem::collision_cell::triangles);
             kit::w16(list, 0);
             kit::w16(list + 2, 1);
             kit::w16(cell + game::mem::collision_cell::triangle_count, 2);
         }},
        {"the cell-range margin grew", true, [](SightField&) { kit::wf32(game::mem::cell_range_margin, 1.5f); }},
        {"the triangle array replaced", false,
         [](SightField& f) {
             const uint32_t copy = kit::alloc(64);
             for (uint32_t i = 0; i < 64; i += 4) kit::w32(copy + i, kit::r32(f.triangle(0) + i));
             for (uint32_t t = 0; t < 2; t++) kit::wf32(copy + 32 * t + game::mem::collision_triangle::normal, -1.0f);
             kit::w32(f.grid + game::mem::collision_grid::triangles, copy);
         }},
        {"a light moved", false, [](SightField& f) { kit::wf32(f.slot(0), 3.0f); }},
        {"a model moved", false, [](SightField& f) { kit::wf32(f.points[0], 5.0f); }},
        {"a light switched off", false,
         [](SightField& f) { kit::w16(f.slot(0) + game::mem::light_slot::flags, kit::r16(f.slot(0) + game::mem::light_slot::flags) & 0x7FFF); }},
        {"another grid in the world record", false, [](SightField& f) { f.grid = objtest::HostGrid(8, 8).build(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::wf32(game::mem::cell_range_margin, objtest::kCellMargin);
        SightField f = sight_field(c.column_zero_only);
        const Lighting before = frame(f);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(frame(f), before) << "an unchanged frame";
        c.change(f);
        const Lighting remembered = frame(f);
        Lighting fresh;
        {
            kit::Doubles through;
            through.replace(game::Vec3Dot, dot_in_place);
            through.replace(game::Vec3Distance, distance_by_calls);
            fresh = frame(f);
        }
        EXPECT_NE(fresh, before) << "the change must matter";
        EXPECT_EQ(remembered, fresh);
    }
}

// A wall across a 16 x 16 grid at x = 8 facing +x (the triangles a, b, c and a, c, d of its
// corners a (8, 0, 0), b (8, 4, 0), c (8, 4, 16), d (8, 0, 16)), listed in one cell only, and a
// light testing the line of sight from (12, 1, 8) to a model at (4, 1, 8): its cast visits
// columns 3 to 15 of every row, and the sight line meets the wall's plane at (8, 1, 8), inside
// a, c, d while d lies at z = 16, outside it once d is at z = 1. Remembered answers are
// compared with memory by blocks of cells; between two passes one coordinate of d is written:
// the next pass lights the model exactly as a computation that remembers nothing, wherever the
// listing cell lies among the cells the cast visits. A second light at (1, 1, 8), before it in
// the table, may test its line of sight too (from the pass before the write): its cast, over
// columns 0 to 4 of rows 4 to 11, is remembered in the pass after the write, taking cells into
// the copy beside the written one before the first light's answer is asked again.
TEST_F(LightsTest, RememberedSightAnswersFollowAVertexWrittenBetweenTwoPasses) {
    struct Case {
        int col, row;        // the one cell listing the wall
        float d_from, d_to;  // the z of corner d before and after the write
        bool second_sight;   // the second light tests its line of sight
    };
    const Case cases[] = {{3, 0, 16, 1, false},  {15, 15, 16, 1, false}, {3, 15, 1, 16, false}, {15, 0, 1, 16, false},
                          {4, 4, 16, 1, false},  {7, 7, 1, 16, false},   {8, 3, 16, 1, false},  {11, 12, 1, 16, false},
                          {3, 8, 16, 1, true},   {3, 8, 1, 16, true},    {4, 11, 16, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.col << "," << c.row << ", d.z " << c.d_from << " to " << c.d_to
                                        << (c.second_sight ? ", two lines of sight" : ""));
        objtest::HostGrid g(16, 16, 1.0f);
        for (const auto& t : objtest::wall_x(8.0f, 1.0f, 0.0f, 16.0f)) g.list(c.col, c.row, g.add(t));
        const uint32_t grid = g.build();
        const uint32_t d = kit::r32(kit::r32(grid + game::mem::collision_grid::triangles) + 32 + 8);  // a, c, d's third
        kit::wf32(d + 8, c.d_from);
        const auto pass = wall_lights(grid, c.second_sight);
        const Lighting before = pass();
        expect_pass_follows(pass, before, [&] { kit::wf32(d + 8, c.d_to); });
    }
}

// The same wall, listed in cell (3, 8) only, with corner d moved to where its 12 bytes end a
// page of 4 KiB, cross into the next one or begin one: remembered answers keep their copy by
// pages and compare it in spans cut at the pages' ends. Between two passes one byte is written:
// the high byte of d's z, which on the host is the last of the corner's bytes (console words
// are kept byte-swapped), turning z from 16 into 1 or back. When the second light tests its
// line of sight too, its answer, remembered after the write, reads the same cell: the byte lies
// in both answers' copies.
TEST_F(LightsTest, RememberedSightAnswersFollowTheLastByteOfACornerAtAPageEnd) {
    struct Case {
        uint32_t before_page_end;  // of the corner's first byte
        float d_from;              // 16 or 1, the z of corner d before the write
        bool second_sight;         // the second light tests its line of sight
    };
    const Case cases[] = {{12, 16, false}, {12, 1, true}, {8, 16, false}, {8, 1, false}, {8, 16, true},
                          {4, 1, true},    {4096, 16, false}, {4096, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before_page_end << " bytes before a page's end, d.z " << c.d_from
                                        << (c.second_sight ? ", two lines of sight" : ""));
        objtest::HostGrid g(16, 16, 1.0f);
        for (const auto& t : objtest::wall_x(8.0f, 1.0f, 0.0f, 16.0f)) g.list(3, 8, g.add(t));
        const uint32_t grid = g.build();
        const uint32_t third = kit::r32(grid + game::mem::collision_grid::triangles) + 32 + 8;  // a, c, d's pointer to d
        const uint32_t d = kit::alloc(2 * 4096, 4096) + 4096 - c.before_page_end;
        for (uint32_t i = 0; i < 12; i += 4) kit::w32(d + i, kit::r32(kit::r32(third) + i));
        kit::w32(third, d);
        kit::wf32(d + 8, c.d_from);
        const auto pass = wall_lights(grid, c.second_sight);
        const Lighting before = pass();
        // 16.0f is 0x41800000, 1.0f 0x3F800000.
        expect_pass_follows(pass, before, [&] { kit::w8(d + 8, c.d_from == 16 ? 0x3F : 0x41); });
    }
}

// The same wall in cell (3, 8) and the light at (12, 1, 8) over two models behind it, at
// (4, 1, 8) and (4, 1, 7): both sight lines meet the wall's plane inside a, c, d while d lies at
// z = 16, outside it once d is at z = 1. The first model's answer is remembered, corner d is
// written, the second model's answer is remembered over the written corner, then d is written
// back: the second answer must follow the write back, so the copy it is compared with must
// hold what its own cast read, not what the first answer's cast read.
TEST_F(LightsTest, RememberedSightAnswersFollowACornerWrittenBack) {
    for (const float d_from : {16.0f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "d.z " << d_from);
        objtest::HostGrid g(16, 16, 1.0f);
        for (const auto& t : objtest::wall_x(8.0f, 1.0f, 0.0f, 16.0f)) g.list(3, 8, g.add(t));
        const uint32_t grid = g.build();
        const uint32_t corner = kit::r32(kit::r32(grid + game::mem::collision_grid::triangles) + 32 + 8) + 8;  // a, c, d's third
        kit::wf32(corner, d_from);
        const uint32_t table = new_light_table();
        const uint32_t light = kit::call(game::LightAdd, table, 0, objtest::floats({12, 1, 8}), 10.0f, 0, 0, rgba(0, 200, 0, 255), 0).u32();
        kit::call(game::LightSetFlags, light, game::mem::light_slot::sight);
        const uint32_t model = kit::alloc(16), first = objtest::floats({4, 1, 8}), second = objtest::floats({4, 1, 7});
        auto pass = [&](uint32_t point) {
            return lights_added([&] { kit::call(game::ApplyLights, model, grid, point, table, 1, 1); });
        };
        pass(first);
        pass(first);  // asked again: remembered from here on
        kit::wf32(corner, d_from == 16.0f ? 1.0f : 16.0f);
        pass(second);
        const Lighting before = pass(second);  // remembered over the written corner
        expect_pass_follows([&] { return pass(second); }, before, [&] { kit::wf32(corner, d_from); });
    }
}

// The wall and the two lights above, both testing the line of sight, the first at (1, 1, 8)
// (clear whatever the corner) with the wall's one cell at (3, 8) inside its cast: its question
// finds that cell's block current before the second one is asked. Between the two questions of
// one pass a double called by the pass writes the corner: ModelAddLight, called for the clear
// first light, or the phase wrap of the first light's fade, which runs after its question. The
// second light's answer must follow the write in that same pass.
TEST_F(LightsTest, RememberedSightAnswersFollowACornerWrittenByACallBetweenTwoQuestions) {
    uint32_t corner = 0;
    float written = 0.0f;
    std::string writer;
    auto write = [&](const std::string& who) {
        if (who == writer) kit::wf32(corner, written);
    };
    rec().at(kModelAddLight, "ModelAddLight", 10, [&](uint8_t*, recomp_context*) {
        write("ModelAddLight");
        return 0u;
    });
    rec().at(game::fn::func_8004D150, "PhaseWrap", 0, [&](uint8_t*, recomp_context* ctx) {
        const float p = recomp::fpr_float(ctx, 12), period = recomp::fpr_float(ctx, 14);
        recomp::set_fpr_float(ctx, 0, p > period ? p - period : p);
        write("PhaseWrap");
        return 0u;
    });
    struct Case {
        const char* writer;
        uint16_t first_kind;  // 1: a fade, whose phase wrap is called after its question
        float d_from, d_to;   // the z of corner d before and after the write
    };
    const Case cases[] = {{"ModelAddLight", 0, 16, 1}, {"ModelAddLight", 0, 1, 16}, {"PhaseWrap", 1, 16, 1}, {"PhaseWrap", 1, 1, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.writer << ", d.z " << c.d_from << " to " << c.d_to);
        writer.clear();
        objtest::HostGrid g(16, 16, 1.0f);
        for (const auto& t : objtest::wall_x(8.0f, 1.0f, 0.0f, 16.0f)) g.list(3, 8, g.add(t));
        const uint32_t grid = g.build();
        corner = kit::r32(kit::r32(grid + game::mem::collision_grid::triangles) + 32 + 8) + 8;  // a, c, d's third
        kit::wf32(corner, c.d_from);
        written = c.d_to;
        const uint32_t table = new_light_table();
        // One colour at both ends of the fade: its light looks the same in every frame.
        const uint32_t first = kit::call(game::LightAdd, table, 0, objtest::floats({1, 1, 8}), 10.0f, c.first_kind, objtest::bits(4.0f),
                                         rgba(200, 0, 0, 255), rgba(200, 0, 0, 255))
                                   .u32();
        const uint32_t second = kit::call(game::LightAdd, table, 0, objtest::floats({12, 1, 8}), 10.0f, 0, 0, rgba(0, 200, 0, 255), 0).u32();
        for (const uint32_t light : {first, second}) kit::call(game::LightSetFlags, light, game::mem::light_slot::sight);
        const uint32_t model = kit::alloc(16), point = objtest::floats({4, 1, 8});
        auto pass = [&] { return lights_added([&] { kit::call(game::ApplyLights, model, grid, point, table, 2, 1); }); };
        pass();
        const Lighting before = pass();  // asked again: remembered from here on
        expect_pass_follows(pass, before, [&] { writer = c.writer; });
    }
}

// The same wall and lights with every routine the pass calls as built: the two casts share one
// pass. The wall's one cell lies where the first light's question compares it, or where only the
// second light's does. A corner written before the pass must be seen by the second light's
// remembered answer. The lights are read from the model's own records.
TEST_F(LightsTest, CastsSharingAPassFollowACornerWrittenBeforeIt) {
    rec_.reset();  // ModelAddLight and the rest as built
    struct Case {
        int col;             // of the wall's cell, in row 8
        float d_from, d_to;  // the z of corner d before and after the write
    };
    const Case cases[] = {{3, 16, 1}, {3, 1, 16}, {12, 16, 1}, {12, 1, 16}};
    for (const auto& [col, d_from, d_to] : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << col << ",8, d.z " << d_from << " to " << d_to);
        objtest::HostGrid g(16, 16, 1.0f);
        for (const auto& t : objtest::wall_x(8.0f, 1.0f, 0.0f, 16.0f)) g.list(col, 8, g.add(t));
        const uint32_t grid = g.build();
        const uint32_t corner = kit::r32(kit::r32(grid + game::mem::collision_grid::triangles) + 32 + 8) + 8;  // a, c, d's third
        kit::wf32(corner, d_from);
        const uint32_t table = new_light_table();
        for (const auto& [pos, colour] : {std::pair{std::array<float, 3>{1, 1, 8}, rgba(200, 0, 0, 255)}, std::pair{std::array<float, 3>{12, 1, 8}, rgba(0, 200, 0, 255)}}) {
            const uint32_t light = kit::call(game::LightAdd, table, 0, objtest::floats(pos), 10.0f, 0, 0, colour, 0).u32();
            kit::call(game::LightSetFlags, light, game::mem::light_slot::sight);
        }
        const uint32_t model = kit::alloc(game::mem::model_instance::lights_used + 4), point = objtest::floats({4, 1, 8});
        auto pass = [&] {
            next_frame();
            kit::call(game::ModelResetLights, model);
            kit::call(game::ApplyLights, model, grid, point, table, 2, 1);
            std::vector<uint32_t> out{kit::r32(model + game::mem::model_instance::lights_used)};
            for (uint32_t i = 0; i < 16 * out[0]; i += 4) out.push_back(kit::r32(model + game::mem::model_instance::lights + i));
            return out;
        };
        pass();
        const std::vector<uint32_t> before = pass();  // asked again: remembered from here on
        expect_pass_follows(pass, before, [&] { kit::wf32(corner, d_to); });
    }
}

// While RayCastCollision itself has a double, every line of sight is asked of it.
TEST_F(LightsTest, ALineOfSightIsAlwaysCastWhileTheCastIsReplaced) {
    const SightField f = sight_field(false);
    kit::w32(game::mem::current_map, f.grid);
    rec().at(0x800A42E8, "RayCastCollision", 7);
    for (int frame = 0; frame < 3; frame++) {
        next_frame();
        kit::call(game::ApplyWorldLights, f.table, f.models[0], f.points[0], 1);
    }
    EXPECT_EQ(rec().calls_of("RayCastCollision").size(), 6u) << "two lights with the test, three frames";
}

// The world's table goes through the world record's collision owner with 16 slots; an
// owner's own table through its slot word (+0x44) and count (+0x28).
TEST_F(LightsTest, WorldAndOwnerEntryPoints) {
    add({0, 0, 0}, 0, 0.0f, rgba(10, 20, 30, 40), 0);
    rec().at(0x8004D384, "ApplyLights", 6);
    kit::w32(game::mem::current_map, 0x80123400);
    kit::call(game::ApplyWorldLights, table_, 0x80200000, 0x80300000, 3);
    const uint32_t owner = kit::alloc(0x48);
    kit::w32(owner + 0x44, table_);
    kit::w16(owner + 0x28, 5);
    kit::call(game::func_8004D9B0, 0x80200000, owner, 0x80300000, 0x10002);
    const auto calls = rec().calls_of("ApplyLights");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{0x80200000, 0x80123400, 0x80300000, table_, 16, 3}));
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{0x80200000, owner, 0x80300000, table_, 5, 2}));
}

TEST_F(LightsTest, ClearAllRemovesEveryActiveLight) {
    add({0, 0, 0}, 0, 0.0f, 0, 0);
    add({0, 0, 0}, 0, 0.0f, 0, 0);
    add({0, 0, 0}, 0, 0.0f, 0, 0);
    kit::w16(handle(1) + game::mem::light_handle::active, 0);
    kit::w16(table_ + game::mem::light_table::cleared, 9);
    kit::call(game::LightsClearAll, table_);
    EXPECT_EQ(kit::r16(table_ + game::mem::light_table::cleared), 0u);
    const auto calls = rec().calls_of("LightRemove");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[1], 0u);
    EXPECT_EQ(calls[1].args[1], 2u);
}

}  // namespace
}  // namespace lighttest
