// The fade track: the reset, events firing by shot and time (the lower end included), an
// event of a later shot waiting, a passed event blocking the track, the lengths of fades and
// holds, the level and colour by kind, and nothing drawn once no frames are left.
#include "cinematic_fixture.h"
#include "memory/memory.h"

namespace cinetest {
namespace {

struct FadeEvent {
    uint8_t shot, kind;
    uint16_t time, length, hold;
};

class FadeTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        kit::wf64(game::mem::fade_step_span, 1.0);
        kit::wf32(game::mem::fade_clear_from, 1.0f);
        kit::wf32(game::mem::fade_max, 1.0f);
        kit::wf32(game::mem::fade_alpha_scale, 255.0f);
        kit::wf32(game::mem::fade_alpha_bound, 2147483648.0f);
        list_ = kit::alloc(0x100);
    }
    // Track 2 of the table holds the events; the shot count starts at 1.
    void track(const std::vector<FadeEvent>& events) {
        const uint32_t t = kit::alloc(8 * static_cast<uint32_t>(events.size() + 1));
        for (std::size_t i = 0; i < events.size(); i++) {
            const uint32_t e = t + 8 * static_cast<uint32_t>(i);
            kit::w8(e, events[i].shot);
            kit::w8(e + 1, events[i].kind);
            kit::w16(e + 2, events[i].time);
            kit::w16(e + 4, events[i].length);
            kit::w16(e + 6, events[i].hold);
        }
        kit::w8(t + 8 * static_cast<uint32_t>(events.size()), 0xFF);  // a shot no cinematic reaches
        kit::w32(game::mem::fade_tracks + 8, t);
        kit::call(game::ResetCinematicFade, 2);
        kit::call(game::CinematicCountShot);
        track_ = t;
    }
    uint32_t draw(uint32_t frames) { return kit::call(game::DrawCinematicFade, list_, frames).u32(); }
    static uint32_t next() { return kit::r32(game::mem::fade_next); }
    static uint16_t left() { return kit::r16(game::mem::fade_left); }
    uint32_t list_ = 0, track_ = 0;
};

TEST_F(FadeTest, ResetClearsTheFadeAndTakesTheTrack) {
    for (uint32_t a = game::mem::fade_red; a < game::mem::fade_red + 4; a++) kit::w8(a, 9);
    kit::wf32(game::mem::fade_amount, 0.5f);
    kit::wf32(game::mem::fade_step, 0.25f);
    kit::w16(game::mem::fade_left, 7);
    kit::w16(game::mem::shot_time, 30);
    kit::w16(game::mem::shot_count, 4);
    kit::w32(game::mem::fade_tracks + 12, 0x80E00000);
    kit::call(game::ResetCinematicFade, 3);
    EXPECT_EQ(kit::read_bytes(game::mem::fade_red, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(kit::rf32(game::mem::fade_amount), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::fade_step), 0.0f);
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(kit::r16(game::mem::shot_time), 0);
    EXPECT_EQ(kit::r16(game::mem::shot_count), 0);
    EXPECT_EQ(next(), 0x80E00000u);
    kit::w16(game::mem::shot_time, 12);
    EXPECT_EQ(kit::call(game::CinematicCountShot).u32(), 1u);
    EXPECT_EQ(kit::r16(game::mem::shot_time), 0);
}

// An event at time 5 (frame 10) fires on the call whose frames run from 10, and on the one
// whose frames end at 10; not on one that ends at 9.
TEST_F(FadeTest, AnEventFiresWhenItsTimeLiesInTheCallsFramesBothEndsIncluded) {
    const struct {
        uint16_t before, frames;
        bool fires;
    } cases[] = {{10, 4, true}, {6, 4, true}, {5, 4, false}, {11, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        track({{1, 1, 5, 4, 2}});
        kit::w16(game::mem::shot_time, c.before);
        draw(c.frames);
        EXPECT_EQ(kit::r16(game::mem::shot_time), c.before + c.frames);
        EXPECT_EQ(next(), c.fires ? track_ + 8 : track_);
    }
}

TEST_F(FadeTest, ALaterShotsEventWaitsAndAPassedOneBlocksTheTrack) {
    track({{2, 1, 3, 4, 0}, {2, 2, 20, 4, 0}});
    draw(8);  // shot 1: frames 0..8 cover the time, but not the shot
    EXPECT_EQ(next(), track_);
    kit::call(game::CinematicCountShot);
    draw(6);  // shot 2, frames 0..6 reach 6
    EXPECT_EQ(next(), track_ + 8);
    EXPECT_EQ(left(), 8u - 6u);

    // An event at frame 2 of a shot already at frame 3 never fires, nor does the one behind it.
    track({{1, 1, 1, 4, 0}, {1, 2, 8, 4, 0}});
    kit::w16(game::mem::shot_time, 3);
    rec().clear();
    for (int i = 0; i < 10; i++) draw(4);  // frames 3..43 pass both events' times
    EXPECT_EQ(next(), track_);
    EXPECT_EQ(left(), 0);
    EXPECT_TRUE(rects().empty());
}

// m below 5: both lengths count twice; from 5: the fade is 4 frames shorter and the hold 64
// frames longer.
TEST_F(FadeTest, FadeAndHoldLengthsByM) {
    const struct {
        uint16_t m, o;
        uint32_t fade, hold;
    } cases[] = {{1, 3, 2, 6}, {4, 3, 8, 6}, {5, 3, 6, 70}, {9, 0, 14, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m);
        track({{1, 1, 0, c.m, c.o}});
        draw(0);  // fires at frame 0 with no frame after it
        EXPECT_EQ(left(), c.fade + c.hold);
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_step), 1.0f / static_cast<float>(c.fade));
    }
}

// The frames of the call after the event count twice: an event at frame 0 on a call of 2
// frames moves the level by 4 steps.
TEST_F(FadeTest, KindsSetColourAndLevelAndTheOverlayIsDrawn) {
    const struct {
        uint8_t kind;
        std::vector<uint8_t> colour;
        float level;
    } cases[] = {
        {1, {0, 0, 0}, 0.5f}, {2, {255, 255, 255}, 0.5f}, {3, {255, 0, 0}, 0.5f}, {0, {9, 8, 7}, 0.5f},
        {7, {9, 8, 7}, 0.75f},  // retimes only: colour and level stay, the step is the fade's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        track({{1, c.kind, 0, 4, 1}});
        kit::write_bytes(game::mem::fade_red, std::vector<uint8_t>{9, 8, 7}.data(), 3);
        kit::wf32(game::mem::fade_amount, 0.25f);
        rec().clear();
        EXPECT_EQ(draw(2), list_ + 8 + 8);
        EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_amount), c.level);
        const auto alpha = static_cast<uint32_t>(c.level * 255.0f);
        EXPECT_EQ(kit::r8(game::mem::fade_alpha), alpha);
        EXPECT_EQ(left(), 8 + 2 - 4);
        ASSERT_EQ(args_of("BeginImageDrawing").size(), 1u);
        EXPECT_EQ(args_of("BeginImageDrawing")[0], (std::vector<uint32_t>{list_, 6, 320, 240}));
        EXPECT_EQ(rects(), (std::vector<TintedRect>{{0, 0, 320, 240, c.colour[0], c.colour[1], c.colour[2], alpha}}));
    }
}

// While frames are left the level moves on each call and is held to 0..max; at 0 frames left
// nothing is drawn, whatever alpha the last call left.
TEST_F(FadeTest, TheLevelIsHeldToItsRangeAndNoFramesLeftDrawNothing) {
    track({{1, 1, 0, 2, 1}});  // 4 fade frames, 2 hold frames
    draw(2);                   // 4 steps of 0.25: full
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_amount), 1.0f);
    EXPECT_EQ(left(), 2);
    draw(1);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_amount), 1.0f);
    EXPECT_EQ(kit::r8(game::mem::fade_alpha), 255);
    EXPECT_EQ(left(), 1);
    draw(5);  // fewer frames left than elapsed: none left, still drawn this once
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(rects().size(), 3u);
    rec().clear();
    EXPECT_EQ(draw(3), list_);
    EXPECT_EQ(kit::r8(game::mem::fade_alpha), 255);
    EXPECT_TRUE(rec().names().empty());

    // A clearing event falls to 0 and stays there.
    track({{1, 0, 0, 2, 0}});
    draw(1);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_amount), 0.5f);
    draw(1);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_amount), 0.25f);
    kit::w16(game::mem::fade_left, 3);
    draw(3);
    EXPECT_FLOAT_EQ(kit::rf32(game::mem::fade_amount), 0.0f);
    EXPECT_EQ(kit::r8(game::mem::fade_alpha), 0);
}

}  // namespace
}  // namespace cinetest
