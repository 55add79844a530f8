// Section frames and placing an actor on its section's ground.
#include <cmath>

#include "actors_fixture.h"

namespace actortest {
namespace {

// Checks the arithmetic between a section's own frame and the centred frame, then the search for
// ground that PlaceActor makes with rays. A section code holds the x slot in its high four bits
// and the z slot in its low four, with slot 1 in the middle. Random draws are replaced by a fixed
// half of their range, which makes the places tried after a miss computable, and counting the
// draws shows how often the actor was scattered.
class ActorPlaceTest : public ActorsTest {
protected:
    void SetUp() override {
        ActorsTest::SetUp();
        make_table(4);
        // The scatter's draws: the argument times one half, so each scatter is known.
        rec().at(0x80093428, "RandomFloatScaled", 2, [](uint8_t*, recomp_context* ctx) {
            // The result is returned in float register 0, so it has to be set there; the integer
            // returned below is not the draw. The range arrives as the bits of a float in the
            // second argument.
            recomp::set_fpr_float(ctx, 0, game::abi::arg_float_word(kit::arg_u32(ctx, 1)) * 0.5f);
            return 0u;
        });
    }
    // Returns 1 when ground was found and 0 when the search was given up.
    static uint32_t place(uint32_t a, float hint = 0.0f, int16_t mode = 0) {
        return kit::call(game::PlaceActor, a, hint, mode, 0).u32();
    }
};

// Slots 0, 1 and 2 give minus one section size, nothing and plus one. Code 0x21 is x slot 2 and z
// slot 1, so (kW, 0).
TEST_F(ActorPlaceTest, SectionOffsetsByCode) {
    const struct {
        uint8_t code;
        float x, z;
    } cases[] = {{0x11, 0, 0}, {0x00, -kW, -kD}, {0x22, kW, kD}, {0x02, -kW, kD}, {0x21, kW, 0}, {0x10, 0, -kD}};
    const uint32_t out = kit::alloc(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // Filled with 99 first, so that a component expected to be 0 must really have been
        // written.
        objtest::put(out, std::array<float, 2>{99, 99});
        kit::call(game::GetSectionOffset, c.code, out);
        EXPECT_EQ(objtest::get<2>(out), (std::array<float, 2>{c.x, c.z}));
    }
    // Slots out of range leave their component alone.
    objtest::put(out, std::array<float, 2>{99, 98});
    kit::call(game::GetSectionOffset, 0x33, out);
    EXPECT_EQ(objtest::get<2>(out), (std::array<float, 2>{99, 98}));
}

// Runs through all nine sections. The two-component routine goes out to the centred frame and the
// three-component one comes back, leaving the height of 7 alone.
TEST_F(ActorPlaceTest, TheTwoFrameConversionsUndoEachOther) {
    const uint32_t p2 = kit::alloc(8), p3 = kit::alloc(12);
    for (uint8_t x = 0; x < 3; x++)
        for (uint8_t z = 0; z < 3; z++) {
            const uint8_t code = static_cast<uint8_t>(x << 4 | z);
            SCOPED_TRACE(static_cast<int>(code));
            objtest::put(p2, std::array<float, 2>{3.25f, -1.5f});
            kit::call(game::SectionToCentred2, code, p2);
            EXPECT_EQ(objtest::get<2>(p2), (std::array<float, 2>{3.25f + (x - 1.0f) * kW, -1.5f + (z - 1.0f) * kD}));
            objtest::put(p3, std::array<float, 3>{kit::rf32(p2), 7.0f, kit::rf32(p2 + 4)});
            kit::call(game::CentredToSection3, code, p3);
            EXPECT_EQ(objtest::get<3>(p3), (std::array<float, 3>{3.25f, 7.0f, -1.5f}));
        }
    const uint32_t a = spawn(2, 3, 4, asset_);
    // The x slot is 2 and the z slot 0, so kW is added to x and kD is taken from z.
    kit::w8(a + game::mem::actor::code, 0x20);
    kit::call(game::ActorGetCentredPosition, a, p3);
    EXPECT_EQ(objtest::get<3>(p3), (std::array<float, 3>{2 + kW, 3, 4 - kD}));
    EXPECT_EQ(position(a), (std::array<float, 3>{2, 3, 4})) << "the actor keeps its own frame";
}

// All three ways of casting the ray end on the same floor, at the lift plus the actor's size of
// 0.75, with x and z unchanged. No draws may be taken, since a hint ray that misses is followed by
// a full ray at the same place before any scattering.
TEST_F(ActorPlaceTest, OnFlatGroundTheSphereRestsOnTheSurface) {
    const struct {
        float hint;
        int16_t mode;
        size_t draws;  // scatter draws taken
    } cases[] = {
        {0.0f, 0, 0},   // the full-height ray
        {0.5f, 1, 0},   // a hint ray that reaches the floor
        {20.0f, 1, 0},  // a hint ray with nothing in reach: the full ray at the same place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        rec().clear();
        const uint32_t a = spawn(5.5f, 30.0f, 9.25f, asset_, 0.75f);
        EXPECT_EQ(place(a, c.hint, c.mode), 1u);
        const auto p = position(a);
        EXPECT_EQ(p[0], 5.5f);
        EXPECT_EQ(p[2], 9.25f);
        EXPECT_NEAR(p[1], kLift + 0.75, 1e-5) << "the floor, the lift and the normal's share of the size";
        EXPECT_EQ(calls("RandomFloatScaled"), c.draws);
        kit::call(game::DespawnActor, a);
    }
}

TEST_F(ActorPlaceTest, WithNoGroundTheActorIsScatteredAndLeftAfterTheFifthRay) {
    // Section 0x22 has no record: every ray misses.
    const float k = 2.0f, m = 0.5f;
    // With every draw at half its range the angle is half a turn and r is 0.125, so one scatter
    // moves the actor by about (0.125, -0.125).
    const float angle = 6.2831855f * 0.5f, r = 0.25f * 0.5f;
    const float dx = k * (std::sin(angle) + m) * r, dz = k * (std::cos(angle) + m) * r;
    const float bound = 0.25f * k * (1.0f + std::fabs(m));
    ASSERT_LE(std::fabs(dx), bound);
    ASSERT_LE(std::fabs(dz), bound);
    const struct {
        int16_t mode;
        // Five rays in both modes. Mode 0 casts one and then one after each of four scatters; mode
        // 1 spends its first two, hint and full, on the starting place and has three scatters
        // left.
        int scatters;
    } cases[] = {{0, 4}, {1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        rec().clear();
        const uint32_t a = spawn(4, 3, 5, asset_);
        kit::w8(a + game::mem::actor::code, 0x22);
        EXPECT_EQ(place(a, 1.0f, c.mode), 0u);
        float x = 4, z = 5;
        // Added step by step, as the placing does, because the comparison is exact and a single
        // multiplication could round differently. Four scatters end near (4.5, 4.5).
        for (int i = 0; i < c.scatters; i++) x = x + dx, z = z + dz;
        EXPECT_EQ(position(a), (std::array<float, 3>{x, 3, z})) << "y untouched";
        // Each scatter takes two draws, one for the angle and one for the radius.
        EXPECT_EQ(calls("RandomFloatScaled"), static_cast<size_t>(2 * c.scatters));
        kit::call(game::DespawnActor, a);
    }
}

}  // namespace
}  // namespace actortest
