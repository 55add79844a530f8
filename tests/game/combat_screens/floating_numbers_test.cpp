// Floating numbers: the picture built from digit pictures, the set-up by kind, rising and
// fading over 120 ticks, the pool of 16 and the numbers that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "screens_fixture.h"
#include "memory/memory.h"

namespace screenstest {
namespace {

// The index is the digit and the value is the bundle item its picture is asked for by, so item 22
// is digit 0 and item 16 is digit 9. The LoadBundleItem double below searches it backwards, so a
// changed item id has to be changed here too.
constexpr uint32_t kDigitAssets[10] = {22, 17, 21, 20, 15, 14, 19, 18, 13, 16};
constexpr float kHeight = 1.25f;

// A digit picture's pixel: unique per digit and place, never 0.
uint8_t digit_pixel(uint32_t digit, uint32_t row, uint32_t col) { return static_cast<uint8_t>(1 + digit * 16 + ((row + col) & 15)); }

// SetUp plants the constants and doubles first and creates the pool last, because creating it
// already loads the ten digit pictures through the LoadBundleItem double. Each test then shows
// numbers over target_ and reads the pool's entries straight from memory.
class NumbersTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // The expected values in the tests are worked out from these same numbers, for example 8
        // and 2 as the starting width and height of kind 0 and 120 as the life in ticks. Changing
        // one here means changing the sums below.
        kit::wf32(0x800D4A74, 8.0f);
        kit::wf32(0x800D4A78, 2.0f);
        kit::wf32(0x800D4A80, 0.1f);
        kit::wf32(0x800D4A84, 0.5f);
        kit::wf32(0x800D4A88, 6.0f);
        kit::wf32(0x800D4A8C, 1.5f);
        kit::wf32(0x800D4A94, 0.2f);
        kit::wf32(0x800D4AA0, 120.0f);
        kit::wf32(0x800D4AA4, 3.14159274f);
        kit::wf32(0x800D4AA8, 255.0f);
        kit::wf32(0x800D4AB0, 0.01f);
        kit::wf32(0x800D4AB4, 0.02f);
        // The camera stands at (0, 4, 0), which is why the expected distances and directions
        // subtract 4 from y and leave x and z as they are.
        kit::wf32(game::mem::camera_rig, 0.0f);
        kit::wf32(game::mem::camera_rig + 4, 4.0f);
        kit::wf32(game::mem::camera_rig + 8, 0.0f);
        rec().at(kLoadBundleItem, "LoadBundleItem", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t id = kit::arg_u32(ctx, 0);
            uint32_t digit = 0;
            while (kDigitAssets[digit] != id) digit++;
            const uint32_t asset = kit::alloc(0x20), pixels = kit::alloc(256);
            // The pixel pointer sits at 0x1C, the last word of the 0x20 bytes allocated for the
            // asset.
            kit::w32(asset + 0x10 + 0x0C, pixels);
            for (uint32_t r = 0; r < 16; r++)
                for (uint32_t c = 0; c < 16; c++) kit::w8(pixels + 16 * r + c, digit_pixel(digit, r, c));
            return asset;
        });
        rec().at(kGetIdHeight, "GetIdHeight", 2, [](uint8_t*, recomp_context* ctx) {
            // The height is a float result and so goes back in f0; the 0 returned afterwards
            // carries nothing.
            recomp::set_fpr_float(ctx, 0, kHeight);
            return 0u;
        });
        target_ = actor(0, 3.0f, 4.0f, 4.0f, 0.5f);
        kit::w16(target_ + 0x756, 0x0203);
        // Measured before the pool exists, so that the test of CreateFloatingNumbers and
        // FreeFloatingNumbers can compare against a heap without it.
        heap_before_ = heap_free_bytes();
        kit::call(game::CreateFloatingNumbers);
    }
    // An entry is 656 (0x290) bytes, and the pool's address is read anew on each call.
    uint32_t entry(uint32_t slot) const {
        return kit::r32(game::mem::numbers + 0x28) + 656 * slot;
    }
    uint8_t live() const { return kit::r8(game::mem::numbers + 0x30); }
    uint32_t draw(uint32_t ticks) { return kit::call(game::DrawFloatingNumbers, dl_, ticks).u32(); }
    uint32_t target_ = 0, heap_before_ = 0, dl_ = 0x90F00000;
};

TEST_F(NumbersTest, DigitsAreCentredInTheSixtyFourPixelRow) {
    struct Case {
        int32_t n;
        std::vector<uint32_t> digits;
        // The first column of the first digit, (64 - 16 * digits) / 2: one digit starts at 24, two
        // at 16 and three at 8.
        uint32_t left;
    } cases[] = {
        {7, {7}, 24}, {42, {4, 2}, 16}, {305, {3, 0, 5}, 8},
        // Numbers the picture cannot hold show the nearest that fits.
        {0, {1}, 24}, {-5, {1}, 24}, {1000, {9, 9, 9}, 8}, {999, {9, 9, 9}, 8}, {1, {1}, 24},
    };
    uint32_t slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        kit::call(game::ShowFloatingNumber, target_, 0, c.n);
        // Nothing is drawn between the cases, so no number expires and each show takes the next
        // slot, beginning with 0.
        const uint32_t e = entry(slot++), pixels = kit::r32(e + 0x260);
        for (uint32_t r = 0; r < 16; r++)
            for (uint32_t col = 0; col < 64; col++) {
                // Columns beside the digits must be 0. As digit_pixel never gives 0, a digit that
                // is shifted or missing cannot pass for background.
                uint8_t want = 0;
                if (col >= c.left && col < c.left + 16 * c.digits.size()) {
                    // For 305, which starts at column 8, column 30 gives (30 - 8) / 16 = 1, the
                    // digit 0, and 22 % 16 = 6, its seventh column.
                    const uint32_t k = (col - c.left) / 16;
                    want = digit_pixel(c.digits[k], r, (col - c.left) % 16);
                }
                ASSERT_EQ(kit::r8(pixels + 64 * r + col), want) << "row " << r << " column " << col;
            }
        // The entry holds pointers into itself, here and at 0x250, so copying its bytes to another
        // slot would leave them aimed at the old one.
        EXPECT_EQ(kit::r32(e), e + 0x240);
        EXPECT_EQ(kit::r32(e + 0x250), e + 0x254);
        EXPECT_EQ(kit::r16(e + 0x254), 3u);
        EXPECT_EQ(kit::r8(e + 0x258), 64u);
        // The picture record's own width and height, which the quad drawer spans.
        EXPECT_EQ(kit::r8(e + 0x244), 64u);
        EXPECT_EQ(kit::r8(e + 0x245), 16u);
        EXPECT_EQ(kit::r8(e + 0x259), 16u);
        EXPECT_EQ(kit::r8(e + 0x25A), 1u);
        EXPECT_EQ(kit::r16(e + 0x238), 1u);
        // The in-use flag: 1 while the number is shown and 0 again once it has expired.
        EXPECT_EQ(kit::r8(e + 0x28A), 1u);
    }
}

TEST_F(NumbersTest, KindsRiseOrSinkAndFadeOutOrIn) {
    kit::call(game::ShowFloatingNumber, target_, 0, 12);
    kit::call(game::ShowFloatingNumber, target_, 1, 12);
    const uint32_t rising = entry(0), sinking = entry(1);
    // The target's y of 4, less its 0.5, plus the height double's 1.25 gives 4.75. Kind 1 starts
    // 0.5 higher at 5.25. Both are exact in binary, so they can be compared with EXPECT_EQ.
    const float y0 = 4.0f - 0.5f + kHeight;
    EXPECT_EQ(kit::rf32(rising + 0x270), y0);
    EXPECT_EQ(kit::rf32(sinking + 0x270), y0 + 0.5f);
    EXPECT_EQ(kit::rf32(rising + 0x278), 8.0f);
    EXPECT_EQ(kit::rf32(sinking + 0x27C), 1.5f);
    // The distance from the camera to the starting place: sqrt(9 + 0.5625 + 16), about 5.056. The
    // entry stores it times 0.1 for kind 0 and times 0.2 for kind 1, and that product scales the
    // movement and growth checked below.
    const float d0 = std::sqrt(3.0f * 3.0f + (y0 - 4.0f) * (y0 - 4.0f) + 16.0f);
    const float d1 = std::sqrt(3.0f * 3.0f + (y0 + 0.5f - 4.0f) * (y0 + 0.5f - 4.0f) + 16.0f);
    EXPECT_FLOAT_EQ(kit::rf32(rising + 0x280), d0 * 0.1f);
    EXPECT_FLOAT_EQ(kit::rf32(sinking + 0x280), d1 * 0.2f);
    // The direction sign, which turns the same sine into a rise for kind 0 and a descent for kind
    // 1.
    EXPECT_EQ(kit::rs8(rising + 0x288), 1);
    EXPECT_EQ(kit::rs8(sinking + 0x288), -1);
    EXPECT_EQ((std::vector<uint8_t>{kit::r8(rising + 0x208), kit::r8(rising + 0x209), kit::r8(rising + 0x20A)}),
              (std::vector<uint8_t>{255, 255, 128}));
    EXPECT_EQ((std::vector<uint8_t>{kit::r8(sinking + 0x214), kit::r8(sinking + 0x215), kit::r8(sinking + 0x216)}),
              (std::vector<uint8_t>{128, 128, 255}));

    // The four corner colours are four bytes each from 0x208, so the alphas are every fourth byte
    // from 0x20B.
    const auto alphas = [](uint32_t e) {
        return std::vector<uint8_t>{kit::r8(e + 0x20B), kit::r8(e + 0x20F), kit::r8(e + 0x213), kit::r8(e + 0x217)};
    };
    // A draw uses the age as it stands and adds the ticks afterwards, so the first one shows age 0
    // whatever ticks it is given.
    draw(6);  // age 0: the starting alphas
    EXPECT_EQ(alphas(rising), std::vector<uint8_t>(4, 255));
    EXPECT_EQ(alphas(sinking), std::vector<uint8_t>(4, 0));
    // These draw ages 6, 12, 18 and 24 and leave the age at 30. The records are then cleared so
    // that only the next frame is examined.
    for (int i = 0; i < 4; i++) draw(6);
    rec().clear();
    views_.clear();
    draw(6);  // age 30: o = +-sin(pi / 4), 255 o = +-180.3
    // The product is cut to a whole number before the subtraction: 255 - 180 = 75, where cutting
    // 255 - 180.3 afterwards would give 74.
    EXPECT_EQ(alphas(rising), std::vector<uint8_t>(4, 75));
    EXPECT_EQ(alphas(sinking), std::vector<uint8_t>(4, 180));  // 0 - (-180), modulo 256
    const auto drawn = rec().calls_of("MapViewDraw");
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(views_.size(), 2u);
    const float o = std::sin(3.14159274f * 30.0f / 120.0f);
    EXPECT_EQ(drawn[0].args[1], rising);
    const View& v = views_[0];
    EXPECT_EQ(v.x, 3.0f);
    constexpr float kSinError = 1e-5f;  // the planted sine's, relative to the host's
    // With o about 0.707 and a stored distance factor of about 0.506, y goes from 4.75 to about
    // 4.7536, while the width grows from 8 to about 8.358.
    EXPECT_NEAR(v.y, y0 + o * 0.01f * (d0 * 0.1f), kSinError);
    EXPECT_EQ(v.z, 4.0f);
    EXPECT_NEAR(v.w, 8.0f + d0 * 0.1f * o, kSinError);
    EXPECT_NEAR(v.h, 2.0f + o * 0.02f * (d0 * 0.1f), kSinError);
    // The direction is taken from the camera to the place already moved this frame, not to the
    // starting place.
    const float len = std::sqrt(v.x * v.x + (v.y - 4.0f) * (v.y - 4.0f) + v.z * v.z);
    EXPECT_NEAR(v.dx, v.x / len, 1e-5f);
    EXPECT_NEAR(v.dy, (v.y - 4.0f) / len, 1e-5f);
    EXPECT_NEAR(v.dz, v.z / len, 1e-5f);
    EXPECT_NEAR(views_[1].y, y0 + 0.5f - o * 0.01f * (d1 * 0.2f), kSinError);  // the sinking one goes down
    EXPECT_EQ(rec().calls_of("NumberPictureSetup")[0].args[1], rising);
}

TEST_F(NumbersTest, AtSixTicksANumberDrawsTwentyTimesAndGoesOnTheTwentyFirst) {
    const uint32_t before_show = heap_free_bytes();
    kit::call(game::ShowFloatingNumber, target_, 0, 5);
    // The twenty draws show ages 0 to 114 in steps of 6.
    for (int i = 0; i < 20; i++) EXPECT_EQ(draw(6), dl_ + 24) << i;  // state, set-up, quad
    // The age has reached the limit but the number still holds its slot; it is the next draw that
    // finds 120 and removes it.
    EXPECT_EQ(kit::rs32(entry(0) + 0x284), 120);
    EXPECT_EQ(count("MapViewDraw"), 20u);
    EXPECT_EQ(draw(6), dl_ + 8);  // only the render state
    EXPECT_EQ(count("MapViewDraw"), 20u);
    EXPECT_EQ(live(), 0u);
    EXPECT_EQ(kit::r8(entry(0) + 0x28A), 0u);
    EXPECT_EQ(kit::r32(entry(0) + 0x260), 0u);
    EXPECT_EQ(heap_free_bytes(), before_show);  // its pixels went back
    const auto states = rec().calls_of("EmitPictureRenderState");
    // The render state is emitted on each draw call, including the last one, which had no number
    // to draw.
    ASSERT_EQ(states.size(), 21u);
    EXPECT_EQ(states[0].args[1], 9u);
}

TEST_F(NumbersTest, ASeventeenthIsDroppedWhileSixteenLive) {
    for (int i = 0; i < 16; i++) kit::call(game::ShowFloatingNumber, target_, 0, 100 + i);
    EXPECT_EQ(live(), 16u);
    const uint32_t free_bytes = heap_free_bytes();
    // The stack of free slots, one byte each. Comparing all 16 bytes shows that the dropped number
    // neither took a slot nor wrote over one.
    const std::vector<uint8_t> stack = kit::read_bytes(kit::r32(game::mem::numbers + 0x2C), 16);
    kit::call(game::ShowFloatingNumber, target_, 0, 7);
    EXPECT_EQ(live(), 16u);
    // No pixels may stay allocated for a number that got no slot.
    EXPECT_EQ(heap_free_bytes(), free_bytes);
    EXPECT_EQ(kit::read_bytes(kit::r32(game::mem::numbers + 0x2C), 16), stack);
    // Slots come back last in, first out.
    for (int i = 0; i < 21; i++) draw(6);
    EXPECT_EQ(live(), 0u);
    kit::call(game::ShowFloatingNumber, target_, 1, 3);
    // All sixteen expire in the same draw, and slot 15 comes back last, so it is the first handed
    // out again.
    EXPECT_EQ(kit::r8(entry(15) + 0x28A), 1u);
}

TEST_F(NumbersTest, CreateAndFreeLeaveTheHeapAsItWas) {
    std::vector<uint32_t> digits;
    // Read before the free, which clears these words.
    for (uint32_t i = 0; i < 10; i++) digits.push_back(kit::r32(game::mem::numbers + 4 * i));
    // Both numbers are still live at the free, so their pixels have to go back together with the
    // pool.
    kit::call(game::ShowFloatingNumber, target_, 0, 8);
    kit::call(game::ShowFloatingNumber, target_, 1, 80);
    kit::call(game::FreeFloatingNumbers);
    EXPECT_EQ(heap_free_bytes(), heap_before_);
    const uint32_t queue = game::mem::far_cells_free_queue;
    // The digit pictures are queued for freeing rather than freed at once. The count is at 0x800
    // and each 8-byte entry holds a pointer and then a kind, here 3.
    ASSERT_EQ(kit::r16(queue + 0x800), 10u);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(kit::r32(queue + 8 * i), digits[i]);
        EXPECT_EQ(kit::r16(queue + 8 * i + 4), 3u);
    }
    // Thirteen words: the ten digit pictures, the pool, the slot stack and the live count.
    for (uint32_t k = 0; k < 52; k += 4) EXPECT_EQ(kit::r32(game::mem::numbers + k), 0u);
}

// The view direction is normalised in place while guNormalize is unpatched. Patched, it is
// called for every number drawn and what it leaves is drawn: a double doing the game's
// arithmetic leaves the same quads, a0..a3, f12 and f0 and the words below the stack pointer as
// the in-place run; one that leaves the direction alone has it drawn as it is.
TEST_F(NumbersTest, APatchedNormalizeIsCalledForEveryNumberAndWhatItLeavesDrawn) {
    kit::call(game::ShowFloatingNumber, target_, 0, 12);
    kit::call(game::ShowFloatingNumber, target_, 1, 12);
    struct Drawn {
        std::vector<float> views;
        std::vector<uint32_t> words;
    };
    const auto run = [&] {
        // Each run draws age 30 again, since the draw before it moved the ages on to 36 and the
        // runs could not be compared otherwise.
        for (uint32_t slot : {0u, 1u}) kit::w32(entry(slot) + 0x284, 30);
        views_.clear();
        draw(6);
        Drawn r;
        for (const View& v : views_) r.views.insert(r.views.end(), {v.x, v.y, v.z, v.dx, v.dy, v.dz, v.w, v.h});
        // Registers are taken straight after the draw, along with the sixteen words it left below
        // the stack pointer.
        const recomp_context& c = kit::last_context();
        for (int g : {reg::a0, reg::a1, reg::a2, reg::a3}) r.words.push_back(static_cast<uint32_t>(c.gpr[g]));
        r.words.push_back(c.fpr[12].u32.lo);
        r.words.push_back(c.fpr[0].u32.lo);
        const uint32_t sp = static_cast<uint32_t>(c.gpr[reg::sp]);
        for (uint32_t k = 4; k <= 64; k += 4) r.words.push_back(kit::r32(sp - k));
        return r;
    };
    const Drawn in_place = run();
    ASSERT_EQ(in_place.views.size(), 16u);
    // The double captures nothing, so what it shares with the test is static and has to be set
    // again before each run.
    static uint32_t calls;
    static bool game_arithmetic;
    kit::Doubles doubles;
    doubles.replace(game::guNormalize, [](uint8_t*, recomp_context* ctx) {
        calls++;
        if (!game_arithmetic) return;
        const uint32_t px = kit::arg_u32(ctx, 0), py = kit::arg_u32(ctx, 1), pz = kit::arg_u32(ctx, 2);
        // The order of the additions and the multiplication by a reciprocal matter: float rounding
        // depends on both, and the results are compared exactly.
        const float x = kit::rf32(px), y = kit::rf32(py), z = kit::rf32(pz), square = (x * x + y * y) + z * z;
        const float k = 1.0f / std::sqrt(square);
        kit::wf32(px, x * k);
        kit::wf32(py, y * k);
        kit::wf32(pz, z * k);
        recomp::set_fpr_float(ctx, 12, square);
        recomp::set_fpr_float(ctx, 0, std::sqrt(square));
    });
    for (bool arithmetic : {true, false}) {
        SCOPED_TRACE(arithmetic);
        calls = 0;
        game_arithmetic = arithmetic;
        const Drawn called = run();
        EXPECT_EQ(calls, 2u);
        if (arithmetic) {
            EXPECT_EQ(called.views, in_place.views);
            EXPECT_EQ(called.words, in_place.words);
        } else {
            ASSERT_EQ(called.views.size(), 16u);
            EXPECT_EQ(called.views[3], called.views[0] - 0.0f);   // x less the camera's 0
            EXPECT_EQ(called.views[4], called.views[1] - 4.0f);
            // Normalised, dx is about 0.593 instead of 3, so this shows that the double's result
            // really reached the quad.
            EXPECT_NE(called.views[3], in_place.views[3]);
        }
    }
}

TEST_F(NumbersTest, QuadColoursSetAllFour) {
    const uint32_t rec_at = kit::alloc(0x220);
    // Only the low byte of each argument may be stored: 0x101 becomes 1 and 0x404 becomes 4.
    kit::call(game::SetQuadColours, rec_at, 0x101, 0x202, 0x303, 0x404);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(kit::read_bytes(rec_at + 0x208 + 4 * i, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The bytes just before and just after the sixteen colour bytes must stay untouched.
    EXPECT_EQ(kit::r8(rec_at + 0x207), 0u);
    EXPECT_EQ(kit::r8(rec_at + 0x218), 0u);
}

}  // namespace
}  // namespace screenstest
