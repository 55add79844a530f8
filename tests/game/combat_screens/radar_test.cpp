// The combat radar: its place, its pulse, and every dot against the radar's rules worked out
// on the host over seeded actor positions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "hud_fixture.h"
#include "combat_screens/hooks.h"

namespace hudtest {
namespace {

class RadarTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        radar_ = kit::call(game::CombatRadarInit, kit::call(game::operator_new, 132).u32()).u32();
    }
    uint32_t actor(uint32_t i) const { return actors_ + kActorBytes * i; }
    // `n` fighters in the actor table and the fight's record, the first one leading.
    void line_up(uint32_t n) {
        kit::w16(kActorCount, static_cast<uint16_t>(n));
        kit::w16(kLeader, 0);
        kit::w8(record_ + 1, static_cast<uint8_t>(n));
        for (uint32_t i = 0; i < n; i++) kit::w32(kActorTable + 4 * i, actor(i));
    }
    void place(uint32_t i, float x, float z, bool party_side, bool active = true) {
        kit::w16(actor(i) + 2, active ? 1 : 0);
        kit::wf32(actor(i) + 0x68, x);
        kit::wf32(actor(i) + 0x70, z);
        kit::w8(actor(i) + 0x70A, party_side ? 1 : 0);
    }
    std::vector<widgettest::WidgetTest::TintedRect> render() {
        rec().clear();
        kit::call(game::CombatRadarRender, radar_, kGfx, 0, 0, 320, 240);
        return rects();
    }
    uint32_t radar_ = 0;
};

TEST_F(RadarTest, ItSitsAtTheLowerRightWithItsBackgroundCentred) {
    EXPECT_EQ(kit::r32(radar_ + 0x78), kRadarTable);
    EXPECT_EQ(kit::rs16(radar_ + 0x60), 274);
    EXPECT_EQ(kit::rs16(radar_ + 0x62), 199);
    EXPECT_EQ(kit::r8(radar_ + 0x5B), 164u);
    const uint32_t background = kit::r32(radar_ + 0x7C);
    EXPECT_EQ(pictures_.at(kit::r32(background + 0x6C)), 27u);
    EXPECT_EQ(kit::rs16(background + 0x60), 274 - 64 / 2 + 1);
    EXPECT_EQ(kit::rs16(background + 0x62), 199 - 48 / 2 + 1);
    EXPECT_EQ(kit::r8(background + 0x5B), 164u);
    EXPECT_EQ(kit::r32(background + 0x44), radar_);
}

TEST_F(RadarTest, ThePulseRunsDownToMinus150AndBack) {
    std::vector<int32_t> want;
    for (int32_t v = -4; v >= -148; v -= 4) want.push_back(v);
    want.push_back(-150);
    for (int32_t v = -146; v <= -2; v += 4) want.push_back(v);
    want.push_back(0);
    want.push_back(-4);
    want.push_back(-8);
    EXPECT_EQ(kit::rs16(radar_ + 0x80), 0);
    for (size_t i = 0; i < want.size(); i++) {
        kit::w8(kit::r32(radar_ + 0x7C) + 0x5B, 0);
        kit::call(game::CombatRadarUpdate, radar_);
        ASSERT_EQ(kit::rs16(radar_ + 0x80), want[i]) << i;
        ASSERT_EQ(kit::r8(kit::r32(radar_ + 0x7C) + 0x5B), 164u);  // the background takes the alpha
    }
}

// The dot of one actor by the radar's rules: colour by side, dimmed or pulsed while a target
// is chosen, the offset turned and scaled, kept on the rim and halved beyond the radius.
struct Dot {
    int32_t x, y;
    uint32_t r, g, b, a;
};
Dot expected_dot(float dx, float dz, bool leader, bool party, uint8_t mode, bool marked, int16_t pulse, float c,
                 float s, float scale) {
    uint32_t rgb[3] = {150, 0, 0};
    if (leader) {
        rgb[1] = 150;
    } else if (party) {
        rgb[0] = 0;
        rgb[1] = 150;
    }
    if (mode == 18 || mode == 10 || mode == 11) {
        for (uint32_t& v : rgb) v = marked ? (v != 0 ? (v + static_cast<uint8_t>(pulse)) & 0xFF : 0) : v / 2;
    }
    float vx = (c * dz - s * dx) * kK, vy = (c * dx + s * dz) * kK;
    const float length = std::sqrt(vx * vx + vy * vy);
    if (length > kR) {
        for (uint32_t& v : rgb) v /= 2;
        vx = vx / length * kR;
        vy = vy / length * kR;
    }
    const int32_t px = 274 + static_cast<int32_t>(vx), py = 199 - static_cast<int32_t>(vy);
    const auto sc = [scale](uint32_t v) { return static_cast<uint32_t>(static_cast<float>(v) * scale) & 0xFF; };
    return {px, py, sc(rgb[0]), sc(rgb[1]), sc(rgb[2]), sc(164)};
}

TEST_F(RadarTest, EveryDotIsWhereAndAsTheRulesPutIt) {
    std::mt19937 rng(1094);
    std::uniform_real_distribution<float> pos(-150.0f, 150.0f);
    constexpr uint32_t kLeaderAt = 5;
    // Combatants: actors 0..17 stand for combatant indices 0..17; marks on the odd ones.
    kit::w8(record_ + 1, 18);
    for (uint32_t i = 0; i < 18; i++) {
        kit::w32(kActorTable + 4 * i, actor(i));
        kit::w32(record_ + 0x4F54 + 4 * i, i % 2);
    }
    struct Case {
        uint8_t mode;
        float angle, scale;
        int16_t pulse;
    } cases[] = {{1, 0.0f, 1.0f, 0}, {1, 0.9f, 0.75f, -20}, {18, 2.5f, 1.0f, -36},
                 {10, -1.2f, 1.0f, -150}, {11, 0.3f, 0.5f, -4}, {14, 0.3f, 1.0f, -40}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(int(cs.mode));
        const float c = std::cos(cs.angle), s = std::sin(cs.angle);
        kit::wf32(kTurnC, c);
        kit::wf32(kTurnS, s);
        kit::wf32(kGameScale, cs.scale);
        kit::w8(kFieldMode, cs.mode);
        kit::w16(radar_ + 0x80, static_cast<uint16_t>(cs.pulse));
        kit::w16(kActorCount, 64);
        kit::w16(kLeader, kLeaderAt);
        std::vector<Dot> want;
        for (uint32_t i = 0; i < 64; i++) {
            const bool active = rng() % 5 != 0 || i == kLeaderAt;
            place(i, pos(rng), pos(rng), rng() % 2 == 0, active);
        }
        const float lx = kit::rf32(actor(kLeaderAt) + 0x68), lz = kit::rf32(actor(kLeaderAt) + 0x70);
        for (uint32_t i = 0; i < 64; i++) {
            if (kit::r16(actor(i) + 2) == 0) continue;
            const bool marked = i < 18 && i % 2 == 1;
            want.push_back(expected_dot(kit::rf32(actor(i) + 0x68) - lx, kit::rf32(actor(i) + 0x70) - lz, i == kLeaderAt,
                                        kit::r8(actor(i) + 0x70A) != 0, cs.mode, marked, cs.pulse, c, s, cs.scale));
        }
        const auto got = render();
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); k++) {
            SCOPED_TRACE(k);
            const Dot& d = want[k];
            EXPECT_EQ(got[k], (widgettest::WidgetTest::TintedRect{uint32_t(d.x), uint32_t(d.y), uint32_t(d.x + 2),
                                                                  uint32_t(d.y + 2), d.r, d.g, d.b, d.a}));
        }
    }
}

TEST_F(RadarTest, TheEdgeCasesOfTheRim) {
    line_up(4);
    place(0, 10.0f, 20.0f, true);
    place(1, 10.0f + kR / kK, 20.0f, false);   // exactly R away (turned by c = 1, s = 0: along y)
    place(2, 10.0f, 20.0f + 4 * kR / kK, false);  // far beyond R, to the right
    place(3, 10.0f, 20.0f - 0.5f, false, false);  // inactive
    kit::w8(kFieldMode, 1);
    using TR = widgettest::WidgetTest::TintedRect;
    EXPECT_EQ(render(), (std::vector<TR>{{274, 199, 276, 201, 150, 150, 0, 164},
                                         {274, 159, 276, 161, 150, 0, 0, 164},
                                         {314, 199, 316, 201, 75, 0, 0, 164}}));
    // Choosing a spell target: an unmarked foe beyond R is halved twice; a marked one keeps
    // its zero channels at 0 while red pulses.
    kit::w8(kFieldMode, 10);
    kit::w16(radar_ + 0x80, static_cast<uint16_t>(-50));
    kit::w32(record_ + 0x4F54 + 4 * 1, 1);
    EXPECT_EQ(render(), (std::vector<TR>{{274, 199, 276, 201, 75, 75, 0, 164},
                                         {274, 159, 276, 161, 100, 0, 0, 164},
                                         {314, 199, 316, 201, 37, 0, 0, 164}}));
    // No active actor, or no actor records at all: the background alone.
    for (uint32_t i = 0; i < 4; i++) kit::w16(actor(i) + 2, 0);
    EXPECT_TRUE(render().empty());
    EXPECT_EQ(rec().calls_of("DrawImageRegion").size(), 1u);
    for (uint32_t i = 0; i < 4; i++) kit::w16(actor(i) + 2, 1);
    kit::w32(kActorRecords, 0);
    EXPECT_TRUE(render().empty());
    EXPECT_EQ(rec().calls_of("DrawImageRegion").size(), 1u);
}

// The dots' offset lengths are worked out in place while Vec2Length is unpatched. Patched, it
// is called for every dot and its answer is the one used: a double giving the true length
// leaves the same dots and the same a0, f12 and f0 behind as the in-place run; one giving 0
// keeps the far dot where it is, at full colour.
TEST_F(RadarTest, APatchedLengthIsCalledForEveryDotAndItsAnswerUsed) {
    line_up(3);
    place(0, 10.0f, 20.0f, true);
    place(1, 10.0f + 0.5f * kR / kK, 20.0f, false);
    place(2, 10.0f, 20.0f + 4 * kR / kK, false);
    kit::w8(kFieldMode, 1);
    struct Registers {
        uint64_t a0;
        uint32_t f12, f0;
        bool operator==(const Registers&) const = default;
    };
    const auto registers = [] {
        const recomp_context& c = kit::last_context();
        return Registers{c.gpr[reg::a0], c.fpr[12].u32.lo, c.fpr[0].u32.lo};
    };
    const auto in_place = render();
    const Registers in_place_registers = registers();
    ASSERT_EQ(in_place.size(), 3u);
    static uint32_t calls;
    static bool true_length;
    kit::Doubles doubles;
    doubles.replace(game::Vec2Length, [](uint8_t*, recomp_context* ctx) {
        calls++;
        const uint32_t v = kit::arg_u32(ctx, 0);
        const float x = kit::rf32(v), y = kit::rf32(v + 4), square = x * x + y * y;
        recomp::set_fpr_float(ctx, 12, square);
        recomp::set_fpr_float(ctx, 0, true_length ? std::sqrt(square) : 0.0f);
    });
    using TR = widgettest::WidgetTest::TintedRect;
    for (bool truth : {true, false}) {
        SCOPED_TRACE(truth);
        calls = 0;
        true_length = truth;
        const auto got = render();
        EXPECT_EQ(calls, 3u);
        if (truth) {
            EXPECT_EQ(got, in_place);
            EXPECT_EQ(registers(), in_place_registers);
        } else {
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[2], (TR{274 + static_cast<uint32_t>(4 * kR), 199, 276 + static_cast<uint32_t>(4 * kR), 201, 150, 0, 0, 164}));
            EXPECT_NE(got[2], in_place[2]);
        }
    }
}

// Far dots are brought to the rim with Vec2Normalize worked out in place while it is
// unpatched. Patched, it is called for every far dot and what it leaves is used: a double doing
// the game's arithmetic leaves the same dots, the same a0, f12 and f0 and the same offset words
// below the stack pointer as the in-place run, with the floor divisor used for a length below
// it; one that leaves the offset alone puts the far dot off the rim.
TEST_F(RadarTest, APatchedNormalizeIsCalledForEveryFarDotAndWhatItLeavesUsed) {
    line_up(3);
    place(0, 10.0f, 20.0f, true);
    place(1, 10.0f, 20.0f + 4 * kR / kK, false);
    place(2, 10.0f - 3 * kR / kK, 20.0f + 2 * kR / kK, false);
    kit::w8(kFieldMode, 1);
    struct Left {
        uint64_t a0;
        uint32_t f12, f0, x, y;
        bool operator==(const Left&) const = default;
    };
    const auto left = [] {
        const recomp_context& c = kit::last_context();
        const uint32_t v = static_cast<uint32_t>(c.gpr[reg::sp]) - 8;
        return Left{c.gpr[reg::a0], c.fpr[12].u32.lo, c.fpr[0].u32.lo, kit::r32(v), kit::r32(v + 4)};
    };
    static uint32_t calls;
    static bool game_arithmetic;
    kit::Doubles doubles;
    using TR = widgettest::WidgetTest::TintedRect;
    for (float floor : {1e-6f, 1e9f}) {
        SCOPED_TRACE(floor);
        kit::wf32(game::mem::vec2_min_divisor, floor);
        const auto in_place = render();
        const Left in_place_left = left();
        ASSERT_EQ(in_place.size(), 3u);
        if (floor > 1.0f) {  // the offset shrunk to nothing
            EXPECT_EQ(in_place[1], (TR{274, 199, 276, 201, 75, 0, 0, 164}));
        }
        doubles.replace(game::Vec2Normalize, [](uint8_t*, recomp_context* ctx) {
            calls++;
            if (!game_arithmetic) return;
            const uint32_t v = kit::arg_u32(ctx, 0);
            const float x = kit::rf32(v), y = kit::rf32(v + 4), square = y * y + x * x, length = std::sqrt(square);
            const float most = kit::rf32(game::mem::vec2_min_divisor), d = most > length ? most : length;
            kit::wf32(v, x / d);
            kit::wf32(v + 4, y / d);
            recomp::set_fpr_float(ctx, 12, square);
            recomp::set_fpr_float(ctx, 0, d);
        });
        for (bool arithmetic : {true, false}) {
            SCOPED_TRACE(arithmetic);
            calls = 0;
            game_arithmetic = arithmetic;
            const auto got = render();
            EXPECT_EQ(calls, 2u);
            if (arithmetic) {
                EXPECT_EQ(got, in_place);
                EXPECT_EQ(left(), in_place_left);
            } else {
                ASSERT_EQ(got.size(), 3u);
                EXPECT_NE(got[1], in_place[1]);
            }
        }
        doubles.restore();
    }
}

// The four channels of a dot are faded together: every one must come out as the game's
// float-to-unsigned conversion of its product gives it, low byte kept, for fades that give
// fractions, negatives, products past a byte, at and past 2^31, infinities and NaN.
TEST_F(RadarTest, EveryChannelIsFadedAsTheConversionGivesIt) {
    line_up(3);
    place(0, 10.0f, 20.0f, true);                       // the leader: red and green
    place(1, 10.0f + 0.5f * kR / kK, 20.0f, true);      // the party: green
    place(2, 10.0f, 20.0f + 4 * kR / kK, false);         // a far foe: red halved
    kit::w8(kFieldMode, 1);
    const auto converted = [](uint32_t channel, float fade) {
        const float v = static_cast<float>(channel) * fade;
        const uint32_t word = v >= 2147483648.0f ? static_cast<uint32_t>(recomp::trunc_w_s(v - 2147483648.0f)) | 0x80000000u
                                                 : static_cast<uint32_t>(recomp::trunc_w_s(v));
        return word & 0xFFu;
    };
    const uint32_t colours[3][3] = {{150, 150, 0}, {0, 150, 0}, {75, 0, 0}};
    for (float fade : {0.999f, -1.0f, -0.6f, 1.7f, 3.0f, 1e7f, 14316558.0f, 2147483648.0f / 150.0f, 3e7f, 1e30f,
                       INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(fade);
        kit::wf32(kGameScale, fade);
        const auto got = render();
        ASSERT_EQ(got.size(), 3u);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(got[i].r, converted(colours[i][0], fade)) << i;
            EXPECT_EQ(got[i].g, converted(colours[i][1], fade)) << i;
            EXPECT_EQ(got[i].b, converted(colours[i][2], fade)) << i;
            EXPECT_EQ(got[i].a, converted(164, fade)) << i;
        }
    }
}

// sqrtf is asked once a frame whether it runs as built. Patched, it is called for every dot's
// length and every far dot's normalising: a double giving the true root leaves the same dots
// and the same f12 and f0 as the in-place run; one giving a root of 0 keeps the far dot where
// its offset puts it, and the floor divisor brings it in no further.
TEST_F(RadarTest, APatchedSquareRootIsCalledForEveryLengthAndItsAnswerUsed) {
    line_up(3);
    place(0, 10.0f, 20.0f, true);
    place(1, 10.0f + 0.5f * kR / kK, 20.0f, false);
    place(2, 10.0f - 3 * kR / kK, 20.0f + 2 * kR / kK, false);
    kit::w8(kFieldMode, 1);
    const auto floats = [] {
        const recomp_context& c = kit::last_context();
        return std::pair<uint32_t, uint32_t>{c.fpr[12].u32.lo, c.fpr[0].u32.lo};
    };
    const auto in_place = render();
    const auto in_place_floats = floats();
    ASSERT_EQ(in_place.size(), 3u);
    static uint32_t calls;
    static bool true_root;
    kit::Doubles doubles;
    doubles.replace(game::sqrtf, [](uint8_t*, recomp_context* ctx) {
        calls++;
        const float x = recomp::fpr_float(ctx, 12);
        recomp::set_fpr_float(ctx, 0, true_root ? std::sqrt(x) : 0.0f);
    });
    for (bool truth : {true, false}) {
        SCOPED_TRACE(truth);
        calls = 0;
        true_root = truth;
        const auto got = render();
        ASSERT_EQ(got.size(), 3u);
        if (truth) {
            EXPECT_EQ(calls, 4u);  // three lengths, one far dot normalised
            EXPECT_EQ(got, in_place);
            EXPECT_EQ(floats(), in_place_floats);
        } else {
            EXPECT_EQ(calls, 3u);  // no length passes the radius
            EXPECT_EQ(got[0], in_place[0]);
            EXPECT_NE(got[2], in_place[2]);
        }
    }
}

TEST_F(RadarTest, TheMarkIsTheCombatantsWordAndZeroForOthers) {
    kit::w8(record_ + 1, 3);
    for (uint32_t i = 0; i < 3; i++) {
        kit::w32(kActorTable + 4 * i, actor(i));
        kit::w32(record_ + 0x4F54 + 4 * i, 0x100 + i);
    }
    EXPECT_EQ(kit::call(game::CombatRadarActorMark, actor(2)).u32(), 0x102u);
    EXPECT_EQ(kit::call(game::CombatRadarActorMark, actor(0)).u32(), 0x100u);
    EXPECT_EQ(kit::call(game::CombatRadarActorMark, actor(3)).u32(), 0u);  // beyond the count
    kit::w32(kActorTable + 12, actor(3));
    EXPECT_EQ(kit::call(game::CombatRadarActorMark, actor(3)).u32(), 0u);
}

TEST_F(RadarTest, TheEditionsEdgesWrapItsDrawing) {
    static std::vector<uint32_t> seen;
    seen.clear();
    game::hooks::set(game::hooks::combat_screens::morva_combat_edges_begin, [](uint8_t*, recomp_context*, uint32_t cursor) {
        seen.push_back(cursor);
        return cursor + 40;
    });
    game::hooks::set(game::hooks::combat_screens::morva_combat_edges_end, [](uint8_t*, recomp_context*, uint32_t cursor) {
        seen.push_back(cursor);
        return cursor + 24;
    });
    kit::w16(kActorCount, 1);
    place(0, 0.0f, 0.0f, true);
    const uint32_t end = kit::call(game::CombatRadarRender, radar_, kGfx, 0, 0, 320, 240).u32();
    // Begin at the list's start; the background and one dot (8 bytes each here); end last.
    EXPECT_EQ(seen, (std::vector<uint32_t>{kGfx, kGfx + 40 + 16}));
    EXPECT_EQ(end, kGfx + 40 + 16 + 24);
}

}  // namespace
}  // namespace hudtest
