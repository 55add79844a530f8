// The sky record: kinds and pictures, cross-fades chosen or not, the row buffer's life, the
// reset of the light colours; then the sky's frame: backdrops by kind, the lightning roll
// and its thunder, the fill below the sky lines with the edition's two hooks, the end of a
// cross-fade and the dimming ramp.
#include "sky_fixture.h"

#include "libs/math/math.h"
#include "objects/objects.h"
#include "random/random.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace {

using namespace skytest;

// Drives the sky's set-up calls and checks the outcome twice over: in the sky record, read
// straight from game memory, and in the image loads and frees that the doubles recorded.
class SkyStateTest : public SkyTest {
protected:
    // Puts the sky in `kind` with `picture` current (loaded through the code's own path).
    void sky(int16_t kind, int16_t picture) {
        // Zero frames asks for a switch without a cross-fade. The frame count goes in as raw bits
        // because a float that follows integer arguments travels in a general register. The record
        // is cleared afterwards, so a test counts only the calls it makes itself.
        kit::call(game::SetUpSky, kind, picture, bits(0.0f));
        rec_->clear();
    }
    static int16_t kind() { return kit::rs16(game::mem::sky_state + game::mem::sky_record::kind); }
    static float fade_step() { return kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_step); }
    // Address of the row buffer, 0 while the sky holds none.
    static uint32_t rows() { return kit::r32(game::mem::sky_state + game::mem::sky_record::rows); }
};

TEST_F(SkyStateTest, InitSkyLeavesABlackSkyWithoutPicturesAndTheBlendAtItsStart) {
    // Differs from the 1.0 the fixture planted, so finding 0.75 in both blend fields shows that
    // they were read from this constant during the call.
    kit::wf32(game::mem::sky_blend_start, 0.75f);
    kit::call(0x8001C17Cu);  // the boot's call
    EXPECT_EQ(kind(), sk::kind_black);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend), 0.75f);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend_target), 0.75f);
    EXPECT_EQ(rows(), 0u);
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(frees(), 0u);
}

// A black sky has no picture to fade from, so the 600 frames asked for have no effect: the picture
// goes straight into the current slot and the fade step stays 0.
TEST_F(SkyStateTest, AnOpenSkyFromABlackOneSwitchesAtOnce) {
    sky(sk::kind_black, 0);
    kit::call(game::SetUpSky, sk::kind_open, 5, bits(600.0f));
    EXPECT_EQ(kind(), sk::kind_open);
    EXPECT_EQ(slot_index(game::mem::sky_record::current), 5);
    // Picture 5 has image id 105, and the load double gives odd ids the second picture's texels.
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::current + game::mem::sky_picture_slot::texels), texels_[1]);
    EXPECT_EQ(slot_image(game::mem::sky_record::next), 0u);
    EXPECT_EQ(fade_step(), 0.0f);
    EXPECT_NE(rows(), 0u) << "the row buffer comes with the first open sky";
    EXPECT_EQ(loads(), std::vector<uint32_t>{picture_id(5)});
}

TEST_F(SkyStateTest, AnotherPictureOfTheSameKindCrossFadesOrSwitchesByItsFrames) {
    struct Case {
        int16_t from_kind, from_picture, to_kind;
        float frames;
        bool fades;
    };
    // A cross-fade needs the same kind, a frame count above zero and a loaded current picture. The
    // second case lacks the frames, the third changes the kind, and the last starts from picture
    // 0, which loads no image into an empty slot.
    for (const Case c : {Case{3, 4, 3, 600.0f, true}, Case{3, 4, 3, 0.0f, false}, Case{3, 4, 4, 300.0f, false},
                         Case{4, 4, 4, 120.0f, true}, Case{3, 0, 3, 600.0f, false}}) {
        SCOPED_TRACE(testing::Message() << c.from_kind << " with " << c.from_picture << " -> " << c.to_kind << " over "
                                        << c.frames);
        // Set to 3 rather than the planted 1 so that the step visibly depends on it: 3 / 600 gives
        // 0.005 a frame.
        kit::wf32(game::mem::sky_fade_numerator, 3.0f);
        // Going through black empties the slots left by the case before. Without it the last case
        // would find a loaded slot, where picture 0 does load an image.
        sky(sk::kind_black, 0);
        sky(c.from_kind, c.from_picture);
        // Must be read before the call, since a switch overwrites the slot and the freed item
        // could no longer be compared.
        const uint32_t old_image = slot_image(game::mem::sky_record::current);
        kit::call(game::SetUpSky, c.to_kind, 7, bits(c.frames));
        EXPECT_EQ(kind(), c.to_kind);
        if (c.fades) {
            EXPECT_EQ(slot_index(game::mem::sky_record::current), c.from_picture);
            EXPECT_EQ(slot_image(game::mem::sky_record::current), old_image);
            EXPECT_EQ(slot_index(game::mem::sky_record::next), 7);
            EXPECT_EQ(fade_step(), 3.0f / c.frames);
            EXPECT_EQ(frees(), 0u);
        } else {
            EXPECT_EQ(slot_index(game::mem::sky_record::current), 7);
            EXPECT_EQ(slot_image(game::mem::sky_record::next), 0u);
            EXPECT_EQ(fade_step(), 0.0f);
            // A switch frees the old image exactly once, and frees nothing when the current slot
            // held none.
            ASSERT_EQ(frees(), old_image != 0 ? 1u : 0u);
            if (old_image != 0) {
                EXPECT_EQ(rec_->calls_of("free")[0].args[0], old_image);
            }
        }
        // Both outcomes load picture 7 once; a cross-fade puts it in the next slot, a switch in
        // the current one.
        EXPECT_EQ(loads(), std::vector<uint32_t>{picture_id(7)});
    }
}

TEST_F(SkyStateTest, TheSameKindAndPictureOnlyStopsTheFade) {
    sky(sk::kind_black, 0);
    sky(sk::kind_open, 3);
    // Starts a fade from 3 to 6. The request for 3 below then matches the current picture, not the
    // next one, and so cancels the fade without loading or freeing.
    kit::call(game::SetUpSky, sk::kind_open, 6, bits(600.0f));
    // Planted because no frame runs here to move the fade; a position already at 0 could not show
    // the reset.
    kit::wf32(game::mem::sky_state + game::mem::sky_record::fade_position, 0.25f);
    rec_->clear();
    kit::call(game::SetUpSky, sk::kind_open, 3, bits(600.0f));
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_position), 0.0f);
    EXPECT_EQ(fade_step(), 0.0f);
    EXPECT_EQ(slot_index(game::mem::sky_record::next), 6) << "next stays loaded";
    EXPECT_TRUE(rec_->calls().empty());
}

TEST_F(SkyStateTest, KindsWithoutPicturesFreeTheRowsAndBothPictures) {
    for (const int16_t k : {int16_t{2}, int16_t{5}}) {
        SCOPED_TRACE(k);
        sky(sk::kind_black, 0);
        sky(sk::kind_open, 3);
        // The fade keeps both slots loaded, so the change of kind has two images to free.
        kit::call(game::SetUpSky, sk::kind_open, 6, bits(600.0f));
        const uint32_t a = slot_image(game::mem::sky_record::current), b = slot_image(game::mem::sky_record::next);
        // Measured while the row buffer is still allocated. The free double only records its call,
        // so growth after the change of kind cannot come from the pictures.
        const uint32_t free_before = kit::call(game::HeapLargestFree).u32();
        rec_->clear();
        // Picture 1 is ignored for these kinds: both slot indexes end at 0 and no load is
        // recorded.
        kit::call(game::SetUpSky, k, 1, bits(600.0f));
        EXPECT_EQ(kind(), k);
        EXPECT_EQ(rows(), 0u);
        EXPECT_GT(kit::call(game::HeapLargestFree).u32(), free_before) << "the row buffer went back to the heap";
        ASSERT_EQ(frees(), 2u);
        EXPECT_EQ(rec_->calls_of("free")[0].args[0], a);
        EXPECT_EQ(rec_->calls_of("free")[1].args[0], b);
        EXPECT_EQ(slot_index(game::mem::sky_record::current), 0);
        EXPECT_EQ(slot_index(game::mem::sky_record::next), 0);
        EXPECT_TRUE(loads().empty());
    }
}

TEST_F(SkyStateTest, PictureZeroIntoAnEmptySlotLoadsNothingButReplacesALoadedOne) {
    // A slot outside the sky record, to test the call by itself. It has to start out empty, so the
    // test leans on fresh memory from kit::alloc reading as zero.
    const uint32_t slot = kit::alloc(12);
    kit::call(game::SetSkyPicture, slot, 0);
    EXPECT_TRUE(rec_->calls().empty());
    EXPECT_EQ(kit::r32(slot + game::mem::sky_picture_slot::image), 0u);
    kit::call(game::SetSkyPicture, slot, 8);
    const uint32_t loaded = kit::r32(slot + game::mem::sky_picture_slot::image);
    rec_->clear();
    kit::call(game::SetSkyPicture, slot, 0);
    // The order matters here: the old image is freed before the new one is loaded. Index 0 is a
    // real picture, id 100, once the slot has held another.
    EXPECT_EQ(rec_->names(), (std::vector<std::string>{"free", "load"}));
    EXPECT_EQ(rec_->calls_of("free")[0].args[0], loaded);
    EXPECT_EQ(loads(), std::vector<uint32_t>{picture_id(0)});
    EXPECT_EQ(kit::rs16(slot + game::mem::sky_picture_slot::index), 0);
}

TEST_F(SkyStateTest, ResetSkyClearsLightsAToCAndAsksTheFrameToKeepThemClear) {
    // Steps by one word from light A to light E, which relies on the five colours lying next to
    // each other. The marker value shows which of them the reset left alone.
    for (uint32_t l = game::mem::sky_record::light_a; l <= game::mem::sky_record::light_e; l += 4) kit::w32(game::mem::sky_state + l, 0x11223344);
    kit::call(game::ResetSky);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_a), 0u);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_b), 0u);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_c), 0u);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_d), 0x11223344u);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_e), 0x11223344u);
    EXPECT_EQ(kit::r32(game::mem::sky_reset_request), 1u);
}

// The step is signed and starts from the present blend, not from the last target: (0.25 - 0.5) /
// 50 is -0.005 a frame. Both arguments are leading floats, so they are passed as floats and not as
// bits.
TEST_F(SkyStateTest, SetSkyBlendStepsFromTheBlendOfTheMoment) {
    kit::wf32(game::mem::sky_state + game::mem::sky_record::blend, 0.5f);
    kit::call(game::SetSkyBlend, 0.25f, 50.0f);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend_target), 0.25f);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend_step), (0.25f - 0.5f) / 50.0f);
}

// ---- The sky's frame ----

class SkyFrameTest : public SkyStateTest {
protected:
    // Start of the command list handed to UpdateSky. The image set-up and rectangle doubles each
    // return their pointer plus 8, so an address in the list tells how many commands came before
    // it.
    uint32_t dl_ = 0;
    void SetUp() override {
        SkyStateTest::SetUp();
        dl_ = kit::alloc(0x4000);
        // Looking straight ahead: the eye level with the aim point.
        kit::wf32(game::mem::camera_rig, 0.0f), kit::wf32(game::mem::camera_rig + 4, 5.0f), kit::wf32(game::mem::camera_rig + 8, 10.0f);
        // Eye (0, 5, 10) and aim (0, 5, 0) share the same height, so the view has no upward or
        // downward part and the sky lines start at the top of the screen.
        kit::wf32(game::mem::sky_aim, 0.0f), kit::wf32(game::mem::sky_aim + 4, 5.0f), kit::wf32(game::mem::sky_aim + 8, 0.0f);
        kit::wf32(game::mem::vec3_min_divisor, 0.001f);
        // Computes the sine on the host: the argument arrives in float register 12 and the result
        // goes back in register 0.
        doubles_.replace(game::sinf, [](uint8_t*, recomp_context* ctx) {
            recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12)));
        });
        // A known seed, so a test can tell from the state alone whether a number was drawn.
        kit::w32(game::mem::random_state, 0x12345678);
    }
    // Runs one update that counts for the given number of frames and returns the end of the
    // command list.
    uint32_t update(int16_t frames = 1) { return kit::call(game::UpdateSky, dl_, frames).u32(); }
    std::vector<kit::Call> rects() const { return rec_->calls_of("rect"); }
    // The expected words of a full-width rectangle: left, top, right, bottom, then R, G, B and
    // alpha. The command pointer is left out, and tail() drops it from the recorded call to match.
    static std::vector<uint32_t> rect_args(uint32_t y0, uint32_t y1, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return {0, y0, 320, y1, r, g, b, a};
    }
    static std::vector<uint32_t> tail(const kit::Call& c) { return {c.args.begin() + 1, c.args.end()}; }
    static void storm(uint32_t clock, float s) { kit::wf32(clock + game::mem::world_clock::lightning, s); }
};

TEST_F(SkyFrameTest, WithoutAStormNoRandomNumberIsDrawnAndNoLightningStrikes) {
    sky(sk::kind_open, 1);
    storm(clock_, 0.0f);
    // The counter wraps at 20, so this update does reach the count on which lightning may strike;
    // only the storm strength of 0 prevents it.
    kit::w16(game::mem::sky_lightning_counter, 19);  // counts on to 0
    update();
    EXPECT_EQ(kit::r32(game::mem::random_state), 0x12345678u);
    EXPECT_TRUE(rec_->calls_of("sound").empty());
    EXPECT_EQ(kit::rs16(game::mem::sky_lightning_counter), 0);
}

TEST_F(SkyFrameTest, AStormDrawsOneNumberEveryFrameButStrikesOnlyOnCounterZero) {
    sky(sk::kind_open, 1);
    storm(clock_, 1.0f);
    kit::wf64(game::mem::sky_chance_factor, 2.0);  // 2 x 1 is above any number below 1: only the counter holds it
    kit::w16(game::mem::sky_lightning_counter, 4);
    const uint32_t copy = kit::alloc(8);
    kit::w32(copy, 0x12345678);
    // Advances a copy of the seed by one draw. Equality with the game's state then rules out both
    // no draw and a second one.
    kit::call(game::RandomFloatBetween, copy, bits(0.0f), bits(1.0f));
    update();
    EXPECT_EQ(kit::r32(game::mem::random_state), kit::r32(copy)) << "exactly one number drawn";
    EXPECT_TRUE(rec_->calls_of("sound").empty());
    EXPECT_EQ(kit::rs16(game::mem::sky_lightning_counter), 5);
}

TEST_F(SkyFrameTest, ALightningFrameIsWhiteWithThunder) {
    // Fifth argument of the sound call for each roll; rolls 1 and 3 share 360. Roll 2, for
    // example, must play sound 1822 with 420.
    constexpr uint32_t kValue[4] = {240, 360, 420, 360};
    kit::wf32(game::mem::effect_volume, 0.8f);
    kit::wf64(game::mem::sky_chance_factor, 2.0);  // always above a number below 1
    // Static so that the double can read it without a capture while the loop changes it between
    // passes.
    static uint32_t roll = 0;
    rec().at(kRandomUnsigned, "roll", 3, [](uint8_t*, recomp_context*) { return roll; });
    for (uint32_t n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        roll = n;
        sky(sk::kind_black, 0);
        sky(sk::kind_open, 1);
        storm(clock_, 1.0f);
        // Steps to 0 in this update, the count on which a strike is allowed. With the chance
        // factor at 2 the strike is then certain, which leaves only the roll to vary.
        kit::w16(game::mem::sky_lightning_counter, 19);
        update();
        ASSERT_EQ(rects().size(), 1u) << "no gradient on a lightning frame";
        EXPECT_EQ(tail(rects()[0]), rect_args(0, 240, 255, 255, 255, 0));
        EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_a), 0xFFFFFFFFu);
        EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_b), 0xFFFFFFFFu);
        EXPECT_NE(kit::r32(game::mem::sky_state + game::mem::sky_record::light_c), 0xFFFFFFFFu) << "C comes from the pictures";
        EXPECT_EQ(kit::r8(game::mem::sky_state + game::mem::sky_record::light_c + 3), 255);
        ASSERT_EQ(rec_->calls_of("sound").size(), 1u);
        const auto s = rec_->calls_of("sound")[0].args;
        EXPECT_EQ(s, (std::vector<uint32_t>{game::mem::sound_manager, 1820 + n, bits(0.0f), bits(0.8f), kValue[n], 0}));
    }
}

TEST_F(SkyFrameTest, ABlackSkyIsABlackRectangleWithGreyLights) {
    sky(sk::kind_black, 0);
    // The request stays pending through a black frame. Lights A and B still come out grey, while C
    // reads zero.
    kit::w32(game::mem::sky_reset_request, 1);
    update();
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_EQ(tail(rects()[0]), rect_args(0, 240, 0, 0, 0, 0));
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_a), 0x60606060u);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_b), 0x60606060u);
    EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_c), 0u);
    EXPECT_EQ(kit::r32(game::mem::sky_reset_request), 1u) << "only an open or covered sky ends the request";
}

TEST_F(SkyFrameTest, OtherKindsDrawNothingAndLeaveTheLightsWhiteOrClearedOnRequest) {
    for (const int16_t k : {int16_t{0}, int16_t{1}, int16_t{5}}) {
        for (const uint32_t request : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "kind " << k << " request " << request);
            // Written straight into the record, so no set-up call takes part and only the frame's
            // own handling of the kind is tested.
            kit::w16(game::mem::sky_state + game::mem::sky_record::kind, static_cast<uint16_t>(k));
            kit::w32(game::mem::sky_reset_request, request);
            rec_->clear();
            const uint32_t end = update();
            EXPECT_TRUE(rects().empty());
            EXPECT_EQ(end, dl_ + 8) << "only the image set-up";
            const uint32_t want = request ? 0u : 0xFFFFFFFFu;
            EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_a), want);
            EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_b), want);
            EXPECT_EQ(kit::r32(game::mem::sky_state + game::mem::sky_record::light_c), want);
            EXPECT_EQ(kit::r32(game::mem::sky_reset_request), request);
        }
    }
}

TEST_F(SkyFrameTest, AnOpenSkyDrawsItsLinesAndCarriesTheLowestDown) {
    sky(sk::kind_open, 1);
    kit::w32(game::mem::sky_reset_request, 1);
    update();
    const auto r = rects();
    // The lines cover y 0 to 198, one buffer entry each. The fill starts at 198 as well, so it
    // draws over the last line in that line's own colour and continues to the bottom of the
    // screen.
    ASSERT_EQ(r.size(), 200u) << "199 lines and the fill";
    const uint32_t rows = kit::r32(game::mem::sky_state + game::mem::sky_record::rows);
    // Samples the first, a middle and the last line. Each entry is four bytes, in the order R, G,
    // B, alpha.
    for (uint32_t i : {0u, 100u, 198u}) {
        const uint32_t w = rows + 4 * i;
        EXPECT_EQ(tail(r[i]), rect_args(i, i + 1, kit::r8(w), kit::r8(w + 1), kit::r8(w + 2), kit::r8(w + 3)));
    }
    const uint32_t last = rows + 4 * 198;
    EXPECT_EQ(tail(r[199]), rect_args(198, 240, kit::r8(last), kit::r8(last + 1), kit::r8(last + 2), kit::r8(last + 3)));
    EXPECT_EQ(r[199].args[0], dl_ + 8 + 199 * 8) << "the fill follows the lines";
    EXPECT_EQ(kit::r32(game::mem::sky_reset_request), 0u);
    EXPECT_EQ(kit::r8(game::mem::sky_state + game::mem::sky_record::light_e + 3), 255) << "lights refilled from the pictures";
}

TEST_F(SkyFrameTest, LookingSteeplyDownLeavesNoSkyLinesAndABlackFill) {
    sky(sk::kind_open, 1);
    // Eye (0, 15, 0) above aim (0, 5, 0) points straight down. The shift of 240 x sin(1) is about
    // 202 lines, more than the 199 there are, so none is left and the fill has no colour to carry.
    kit::wf32(game::mem::camera_rig + 4, 15.0f);  // straight down: 240 x sin(1) lines below the top
    kit::wf32(game::mem::camera_rig + 8, 0.0f);
    update();
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_EQ(tail(rects()[0]), rect_args(0, 240, 0, 0, 0, 0));
}

TEST_F(SkyFrameTest, ACoveredSkyBlacksOutTheScreen) {
    sky(sk::kind_covered, 1);
    kit::w32(game::mem::sky_reset_request, 1);
    update();
    EXPECT_EQ(kit::r32(game::mem::sky_reset_request), 0u);
    EXPECT_EQ(kit::r8(game::mem::sky_state + game::mem::sky_record::light_c + 3), 255) << "lights refilled from the pictures";
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_EQ(tail(rects()[0]), rect_args(0, 240, 0, 0, 0, 0));
    // The time of day is still read once, although no sky line is drawn: the lights depend on the
    // pictures even under a covered sky.
    EXPECT_EQ(rec_->calls_of("time").size(), 1u);
}

// The fill hook draws two bands of its own and hands back a lower line and a darker colour;
// the bottom and alpha stay the game's.
TEST_F(SkyFrameTest, TheSkyFillHookSeesTheFillAndMayChangeIt) {
    sky(sk::kind_open, 1);
    // The hook sees the fill as a pending call: pointer in a0, left in a1, top in a2, then bottom,
    // R, G, B and alpha on the stack from sp + 0x10.
    game::hooks::set(game::hooks::world::morva_sky_fill, [](uint8_t* rdram, recomp_context* ctx) {
        const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
        EXPECT_EQ(recomp::mem_u32(rdram, sp + 0x10), 240u);
        EXPECT_EQ(static_cast<uint32_t>(ctx->gpr[reg::a2]), 198u);
        // Room for two 8-byte commands of the hook's own; the fill must then be placed after them.
        recomp::set_gpr32(ctx, reg::a0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 16);
        recomp::set_gpr32(ctx, reg::a2, 202);
        // The left edge, the bottom (99) and the alpha (4) are changed only to show that the game
        // ignores them: the fill keeps 0, 240 and the row's alpha.
        recomp::set_gpr32(ctx, reg::a1, 77);
        recomp::mem_u32(rdram, sp + 0x10) = 99;
        recomp::mem_u32(rdram, sp + 0x14) = 1;
        recomp::mem_u32(rdram, sp + 0x18) = 2;
        recomp::mem_u32(rdram, sp + 0x1C) = 3;
        recomp::mem_u32(rdram, sp + 0x20) = 4;
    });
    const uint32_t rows = kit::r32(game::mem::sky_state + game::mem::sky_record::rows);
    // Marks the alpha of the lowest line. It reaches the fill unchanged, so the frame does not
    // rewrite this byte when it works out the row colours.
    kit::w8(rows + 4 * 198 + 3, 0x5A);
    const uint32_t end = update();
    const auto fill = rects().back();
    EXPECT_EQ(fill.args, (std::vector<uint32_t>{dl_ + 8 + 199 * 8 + 16, 0, 202, 320, 240, 1, 2, 3, 0x5A}));
    // The set-up command, 199 lines, the hook's 16 bytes and the fill's own 8.
    EXPECT_EQ(end, dl_ + 8 + 199 * 8 + 16 + 8);
}

TEST_F(SkyFrameTest, TheStormHookMayMoveTheLightningCounter) {
    sky(sk::kind_open, 1);
    game::hooks::set(game::hooks::world::morva_storm, [](uint8_t*, recomp_context* ctx) {
        // The hook receives the counter before it is advanced. Its 12 is then counted on like a
        // normal value, which gives 13.
        EXPECT_EQ(static_cast<uint32_t>(ctx->gpr[reg::a2]), 7u);
        recomp::set_gpr32(ctx, reg::a2, 12);
    });
    kit::w16(game::mem::sky_lightning_counter, 7);
    update();
    EXPECT_EQ(kit::rs16(game::mem::sky_lightning_counter), 13);
}

TEST_F(SkyFrameTest, TheCrossFadeEndsWithNextAsCurrent) {
    sky(sk::kind_open, 3);
    kit::wf32(game::mem::sky_fade_numerator, 1.0f);
    kit::call(game::SetUpSky, sk::kind_open, 6, bits(4.0f));  // 0.25 a frame
    update(2);
    EXPECT_EQ(slot_index(game::mem::sky_record::next), 6) << "half way";
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_position), 0.5f);
    rec_->clear();
    // Two more frames bring the position from 0.5 to the planted fade end of 1.0, which finishes
    // the fade within this update.
    update(2);
    EXPECT_EQ(slot_index(game::mem::sky_record::current), 6);
    EXPECT_EQ(slot_index(game::mem::sky_record::next), 0);
    EXPECT_EQ(slot_image(game::mem::sky_record::next), 0u);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_position), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_step), 0.0f);
    // Nothing is moved between the slots: picture 3 and the next slot's copy of 6 are both freed,
    // and 6 is loaded anew into the current slot. The texel address therefore changes hands here.
    EXPECT_EQ(frees(), 2u);
    EXPECT_EQ(loads(), std::vector<uint32_t>{picture_id(6)});
}

TEST_F(SkyFrameTest, TheDimmingRampStepsByFramesAndSnaps) {
    sky(sk::kind_black, 0);
    kit::wf32(game::mem::sky_state + game::mem::sky_record::blend, 0.5f);
    kit::wf32(game::mem::sky_state + game::mem::sky_record::blend_target, 1.0f);
    kit::wf32(game::mem::sky_state + game::mem::sky_record::blend_step, 0.01f);
    float want = 0.5f;
    // Each update moves by 0.01 x 2 = 0.02, so the distance of 0.5 takes about 25 updates. The
    // remaining ones check that the blend then stays at its target.
    for (int frame = 0; frame < 30; frame++) {
        update(2);
        // Worked out in single precision and in the same steps as the expected blend, because the
        // comparison below is exact and allows no rounding difference.
        const float s = 0.01f * 2.0f;
        // Snaps once the step is at least as long as the distance left, so the ramp cannot
        // overshoot, and rounding cannot leave it just short of the target.
        if (std::fabs(s) >= std::fabs(1.0f - want)) {
            want = 1.0f;
        } else {
            want = want + s;
        }
        ASSERT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend), want) << "frame " << frame;
    }
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend), 1.0f);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::blend_step), 0.0f);
}

}  // namespace
