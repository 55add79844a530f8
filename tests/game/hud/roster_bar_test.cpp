// The portrait bar: its slide, four frames in their colours, the portraits with the tint built
// from the last frame colour, ScaleRgba's truncation, and the edition's roster taking over.
#include <gtest/gtest.h>

#include "game/hud/field_hud_fixture.h"
#include "hud/hooks.h"
#include "hud/hud.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

// Four RGBA colours, one for each frame from left to right. The fourth one's blue, 120, also feeds
// the portrait tint.
constexpr uint8_t kColours[16] = {200, 100, 50, 255, 10, 20, 30, 40, 60, 70, 80, 90, 100, 110, 120, 130};

class RosterBarTest : public FieldHudTest {
protected:
    void SetUp() override {
        FieldHudTest::SetUp();
        kit::write_bytes(game::mem::hud_roster_colours, kColours, 16);
        kit::wf32(game::mem::hud_roster_frame_scale, 1.0f);
        // The scales are 0.5, 0.6, 0.7 and 0.8, so a portrait's scale tells which slot it was
        // drawn for.
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::hud_roster_portrait_scales + 4 * i, 0.5f + 0.1f * static_cast<float>(i));
        kit::call(game::LoadRosterFrame);
        party_ = kit::alloc(0x28);
        kit::w32(game::mem::party_record, party_);
    }
    // Puts a new member in the party's pointer array at the given slot. The portrait's address
    // lies at 0x44 in the member and is written only when one is asked for.
    uint32_t member(uint32_t slot, bool portrait) {
        const uint32_t m = kit::alloc(0x48);
        if (portrait) kit::w32(m + 0x44, image_item(0, 24, 24));
        kit::w32(party_ + 4 * slot, m);
        return m;
    }
    // Clears the recorder first, so images() afterwards holds this call's pictures alone. The
    // result is the draw cursor after the bar.
    uint32_t bar(uint32_t direction) {
        rec().clear();
        return kit::call(game::DrawRosterBar, widgettest::kGfx, direction).u32();
    }
    static uint16_t position() { return kit::r16(game::mem::hud_roster_position); }
    static uint32_t done(uint32_t direction) { return kit::call(game::IsRosterSlideDone, direction).u32(); }
    uint32_t party_ = 0;
};

// The limit is tested before the step and the result is not clamped, so the bar can pass it:
// direction 1 moves 186 to 182 but leaves 185, and direction 0 moves 239 to 243 but leaves 240.
// Any other direction tried here stays put and counts as done.
TEST_F(RosterBarTest, TheBarSlidesFourPixelsAFrameAndStops) {
    struct Case {
        uint16_t from;
        uint32_t direction;
        std::vector<uint16_t> then;  // the position after each call
        uint32_t done;                // IsRosterSlideDone(direction) at the end
    } cases[] = {
        {188, 1, {184, 184}, 1},
        {240, 1, {236, 232, 228}, 0},
        {186, 1, {182, 182}, 1},
        {185, 1, {185}, 1},
        {239, 0, {243}, 1},
        {238, 0, {242, 242}, 1},
        {184, 0, {188, 192}, 0},
        {240, 0, {240}, 1},
        {200, 2, {200, 200}, 1},
        {200, 7, {200}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " direction " + std::to_string(c.direction));
        // The position is global and outlives a case, so each case sets its own start; the calls
        // inside a case build on one another.
        kit::w16(game::mem::hud_roster_position, c.from);
        for (uint16_t want : c.then) {
            bar(c.direction);
            EXPECT_EQ(position(), want);
            // The frames are drawn where the bar now is.
            EXPECT_FLOAT_EQ(images()[0].y, static_cast<float>(want));
        }
        EXPECT_EQ(done(c.direction), c.done);
    }
}

// Direction 1 is done below 186 and direction 0 from 240 up. The position compares as unsigned:
// 0xFFFF is 65535, done for 0 and not for 1, where a signed -1 would give the reverse.
TEST_F(RosterBarTest, IsSlideDoneReadsThePositionAlone) {
    struct Case {
        uint16_t at;
        uint32_t in, out, other;
    } cases[] = {{185, 1, 0, 1}, {186, 0, 0, 1}, {239, 0, 0, 1}, {240, 0, 1, 1}, {0, 1, 0, 1}, {0xFFFF, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        kit::w16(game::mem::hud_roster_position, c.at);
        EXPECT_EQ(done(1), c.in);
        EXPECT_EQ(done(0), c.out);
        EXPECT_EQ(done(2), c.other);
    }
}

// Frames stand 38 pixels apart from x 84, and a portrait sits 6 right of and 6 below its frame:
// slot 3 is at 84 + 3 * 38 = 198, its portrait at 204. All four frames come before the first
// portrait.
TEST_F(RosterBarTest, FramesForEverySlotPortraitsForMembersThatHaveThem) {
    kit::w16(game::mem::hud_roster_position, 200);
    const uint32_t m0 = member(0, true), m3 = member(3, true);
    member(2, false);  // a member without a portrait
    // Direction 2 keeps the bar at 200, so the expected y values need no slide step.
    const uint32_t end = bar(2);
    const uint32_t frame = kit::r32(game::mem::hud_roster_frame);
    // Brightness 1: the frames keep their colours; the tint is (255, 255, B, 128) with B the
    // fourth colour's blue.
    expect_draws(images(), {{frame, 84, 200, 1.0f, 200, 100, 50, 255},
                            {frame, 122, 200, 1.0f, 10, 20, 30, 40},
                            {frame, 160, 200, 1.0f, 60, 70, 80, 90},
                            {frame, 198, 200, 1.0f, 100, 110, 120, 130},
                            {kit::r32(m0 + 0x44), 90, 206, 0.5f, 255, 255, 120, 128},
                            {kit::r32(m3 + 0x44), 204, 206, 0.8f, 255, 255, 120, 128}});
    // One 8-byte command begins the drawing, then four frames and two portraits take 8 bytes each.
    EXPECT_EQ(end, widgettest::kGfx + 8 * 7);
}

TEST_F(RosterBarTest, BrightnessScalesTheFramesAndTheTintTwiceOverForBlue) {
    kit::wf32(game::mem::fade_level, 0.5f);
    // Direction 1 takes one step before drawing, so the frames land at 186 and the portrait at
    // 192.
    kit::w16(game::mem::hud_roster_position, 190);
    const uint32_t m1 = member(1, true);
    bar(1);
    const uint32_t frame = kit::r32(game::mem::hud_roster_frame);
    // The tint's blue was scaled with the fourth frame (120 -> 60), then once more (30).
    expect_draws(images(), {{frame, 84, 186, 1.0f, 100, 50, 25, 127},
                            {frame, 122, 186, 1.0f, 5, 10, 15, 20},
                            {frame, 160, 186, 1.0f, 30, 35, 40, 45},
                            {frame, 198, 186, 1.0f, 50, 55, 60, 65},
                            {kit::r32(m1 + 0x44), 128, 192, 0.6f, 127, 127, 30, 64}});
}

// The product is cut toward zero and its low byte kept, without saturation: 3 * 0.5 = 1.5 gives 1,
// 200 * 2 = 400 gives 144, and 255 * 2 = 510 gives 254.
TEST_F(RosterBarTest, ScaleRgbaTruncatesEachByte) {
    struct Case {
        std::array<uint8_t, 4> in;
        float factor;
        std::array<uint8_t, 4> out;
    } cases[] = {
        {{255, 128, 3, 1}, 0.5f, {127, 64, 1, 0}},
        {{255, 128, 3, 1}, 1.0f, {255, 128, 3, 1}},
        {{200, 100, 0, 255}, 2.0f, {400 & 0xFF, 200, 0, 510 & 0xFF}},
        {{10, 20, 30, 40}, 0.0f, {0, 0, 0, 0}},
        // From 2^31 up the conversion takes 2^31 off and sets bit 31: low bytes 0 here.
        {{128, 129, 255, 1}, 16777216.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t from = kit::alloc(4), to = kit::alloc(4);
        kit::write_bytes(from, c.in.data(), 4);
        // The factor is passed as the float's bit pattern, not as a converted integer.
        kit::call(game::ScaleRgba, from, to, game::abi::float_bits(c.factor));
        const auto got = kit::read_bytes(to, 4);
        EXPECT_EQ(std::vector<uint8_t>(c.out.begin(), c.out.end()), got) << c.factor;
        // In place as well.
        kit::call(game::ScaleRgba, from, from, game::abi::float_bits(c.factor));
        // With source and target the same, each byte has to be read before it is overwritten; the
        // result must match the separate copy.
        EXPECT_EQ(kit::read_bytes(from, 4), got);
    }
}

// A nonzero return claims the bar, and v0 then carries the cursor that DrawRosterBar hands back,
// here 0x100 past the one it was given in a0.
uint32_t roster_taken(uint8_t*, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 0x100);
    return 1;
}
// Declines but leaves a junk value in v0, so the test fails if that value is taken for the cursor.
uint32_t roster_declined(uint8_t*, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, 0xDEAD);
    return 0;
}

TEST_F(RosterBarTest, TheEditionsRosterTakesOverWhenItAnswers) {
    game::hooks::set(game::hooks::hud::morva_party_roster, roster_taken);
    kit::w16(game::mem::hud_roster_position, 200);
    EXPECT_EQ(bar(1), widgettest::kGfx + 0x100);
    EXPECT_EQ(position(), 200);  // the hook slides its own roster
    EXPECT_TRUE(images().empty());
    EXPECT_TRUE(rec().calls_of("BeginImageDrawing").empty());

    game::hooks::set(game::hooks::hud::morva_party_roster, roster_declined);
    // The normal path runs again: the begin command and four frames, with no portraits because the
    // party has no members, and one step from 200 to 196.
    EXPECT_EQ(bar(1), widgettest::kGfx + 8 * 5);
    EXPECT_EQ(position(), 196);
}

}  // namespace
}  // namespace fieldhud
