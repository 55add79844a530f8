// The weather's frame: rain starting from none with the stormy picture, its effect steered
// and its sound following the intensity; a lowered target; a change of kind that lets the
// old effect run out before the new one starts; the end of weather fading the sky back; a
// covered sky removing everything; the haze easing; a kind the game does not know.
#include "weather_fixture.h"
#include "memory/memory.h"

namespace {

using namespace weathertest;

// Runs UpdateWeather frame by frame on one weather record and checks what each frame leaves in the
// record, the sky state, the emitter slots and the recorded sound calls. A test sets a kind, an
// intensity and a haze through targets, then calls update, and the results carry over into the
// next update, so the order of calls matters. The effect is steered and the old kind ended by the
// intensity found at the start of a frame, before it moves, which is why several results show up
// one update late.
class UpdateWeatherTest : public WeatherTest {
protected:
    static constexpr uint32_t W = game::mem::section_grid_weather;
    // Differs from picture 2, which the rain brings in, so a switch in either direction is
    // visible.
    static constexpr int16_t kMapPicture = 5;

    void SetUp() override {
        WeatherTest::SetUp();
        kit::call(game::SetUpSky, sk::kind_open, kMapPicture, bits(0.0f));
        // ClearWeather zeroes the start of the record, so the map's picture is written after it.
        kit::call(game::ClearWeather, W);
        kit::w16(W + game::mem::weather_state::map_picture, kMapPicture);
        // Facing along +x with no z part makes the distance ahead readable as the x of the spawn
        // offset.
        kit::wf32(game::mem::weather_forward_x, 1.0f);
        kit::wf32(game::mem::weather_forward_z, 0.0f);
        kit::wf32(clock_ + game::mem::world_clock::drift, 0.0f);
        kit::wf32(clock_ + game::mem::world_clock::drift + 4, -0.5f);
        kit::wf32(clock_ + game::mem::world_clock::drift + 8, 0.25f);
    }
    // The frame count scales the haze step, for example 2 x 0.002 = 0.004 for one call with the
    // default.
    void update(int16_t frames = 2) { kit::call(game::UpdateWeather, W, frames); }
    static uint32_t emitter() { return kit::r32(W + game::mem::weather_state::emitter); }
    static float intensity() { return kit::rf32(W + game::mem::weather_state::intensity); }
    static int16_t active() { return kit::rs16(W + game::mem::weather_state::active); }
    std::vector<uint32_t> volumes() const {
        std::vector<uint32_t> v;
        for (const auto& c : rec_.calls_of("volume")) v.push_back(c.args[2]);
        return v;
    }
};

TEST_F(UpdateWeatherTest, RainFromNoneSwitchesTheSkyMakesTheEffectAndStartsTheSound) {
    targets(1, 1.0f);
    update();
    EXPECT_EQ(active(), 1);
    EXPECT_EQ(kit::rs16(game::mem::weather_sky_switched), 1);
    EXPECT_EQ(kit::rs16(game::mem::sky_state + game::mem::sky_record::next + game::mem::sky_picture_slot::index), 2) << "picture 2 fades in";
    // At 1/600 a step, a full fade takes 600 steps.
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_step), 1.0f / 600.0f);

    const uint32_t e = emitter();
    ASSERT_NE(e, 0u);
    EXPECT_EQ(emitters_used(), 2u);
    EXPECT_EQ(kit::r16(e + game::mem::particle_emitter::texture), 4);
    const uint32_t splash = kit::r32(e + game::mem::particle_emitter::user2);
    EXPECT_EQ(kit::r16(splash + game::mem::particle_emitter::texture), 16);
    EXPECT_EQ(kit::r32(splash + game::mem::particle_emitter::on_emit), game::fn::SpawnWeatherSplash);
    EXPECT_EQ(fvs(e + game::mem::particle_emitter::colour, 4), (std::vector<float>{0.6f, 0.7f, 0.9f, 0.5f}));
    EXPECT_EQ(kit::r32(e + game::mem::particle_emitter::user), game::mem::sky_aim);
    // Steered with the intensity of the frame's start (0): 4 ahead, 10 - (0 - 0.5) up.
    EXPECT_EQ(fvs(e + game::mem::particle_emitter::spawn_offset, 3), (std::vector<float>{4.0f, 10.5f, 0.0f}));
    EXPECT_EQ(fv(e + game::mem::particle_emitter::spawn_range), 6.0f);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::emit_period), 5);
    EXPECT_EQ(kit::rs16(splash + game::mem::particle_emitter::emit_period), 3);
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::spawn_life), 240);
    const uint32_t rr = kit::r32(e + game::mem::particle_emitter::head);
    // The clock's drift is added to the rain's own fall: y is -0.5 - 0.2 = -0.7, while z passes
    // through as 0.25. The sum is made in double and narrowed once, to match the stored float
    // exactly.
    EXPECT_EQ(fvs(rr + game::mem::particle::delta, 3), (std::vector<float>{0.0f, static_cast<float>(-0.5 + -0.2), 0.25f}));
    EXPECT_EQ(kit::rs16(e + game::mem::particle_emitter::life), 300);
    EXPECT_EQ(kit::rs16(splash + game::mem::particle_emitter::life), 300);

    // Raised after the steering, so the offset above still reflects 0 while the record already
    // holds 0.25.
    EXPECT_EQ(intensity(), 0.25f);
    ASSERT_EQ(rec_.calls_of("load sound").size(), 1u);
    EXPECT_EQ(rec_.calls_of("load sound")[0].args[0], 1819u);
    // Fatal if the count is wrong, because the next check indexes the first call.
    ASSERT_EQ(rec_.calls_of("add sound").size(), 1u);
    // The sound is given the addresses of the record's slot and handle fields and a start volume
    // of 0; the volume call that follows makes it audible.
    EXPECT_EQ(rec_.calls_of("add sound")[0].args,
              (std::vector<uint32_t>{W + game::mem::weather_state::sound_slot, W + game::mem::weather_state::sound_handle, 0x80123408, 0, 128, 1, 0xFFFFFFFFu, 0}));
    // 2 x (100 x 0.25) = 50, at half the effect volume.
    EXPECT_EQ(rec_.calls_of("volume")[0].args, (std::vector<uint32_t>{5, 0x777, 25}));

    update();
    EXPECT_EQ(intensity(), 0.5f);
    EXPECT_EQ(volumes(), (std::vector<uint32_t>{25, 50}));
    EXPECT_EQ(rec_.calls_of("add sound").size(), 1u);
    EXPECT_EQ(emitter(), e) << "made once";
}

TEST_F(UpdateWeatherTest, TheIntensityClimbsToTheTargetSnapsDownAndStaysUnderTheMaximum) {
    targets(1, 5.0f);
    // Six updates of 0.25 reach 1.5, and the two further ones show that it stays there.
    for (int i = 0; i < 8; i++) update();
    EXPECT_EQ(intensity(), 1.5f) << "held to the maximum";
    EXPECT_EQ(volumes().back(), 127u) << "2 x 150 = 300 capped at 255, at half volume";
    targets(1, 1.4f);
    update();
    EXPECT_EQ(intensity(), 1.4f) << "a little below: down at once";
    // A fall of 1.1 is also taken in a single update. While the kind stays the same only a rise
    // goes by steps; a change of kind lowers the intensity by steps too.
    targets(1, 0.3f);
    update();
    EXPECT_EQ(intensity(), 0.3f);
}

TEST_F(UpdateWeatherTest, FromRainToFlakesTheOldEffectRunsOutFirst) {
    targets(1, 1.0f);
    update();
    const uint32_t rain = emitter();
    // This update only lets go of the rain: the emitter link is cleared and the intensity falls to
    // 0, but the kind and the sound stay until the next update finds the 0.
    targets(2, 1.0f);
    update();
    EXPECT_EQ(emitter(), 0u) << "forgotten";
    EXPECT_EQ(emitters_used(), 2u) << "not released";
    EXPECT_EQ(active(), 1);
    EXPECT_EQ(intensity(), 0.0f) << "0.25 - 0.25 x 2, held at 0";
    EXPECT_TRUE(rec_.calls_of("stop sound").empty());

    update();
    EXPECT_EQ(rec_.calls_of("stop sound").size(), 1u);
    EXPECT_EQ(rec_.calls_of("stop sound")[0].args, (std::vector<uint32_t>{5, 0x777}));
    EXPECT_EQ(kit::r32(W + game::mem::weather_state::sound_item), 0u);
    EXPECT_EQ(active(), 2);
    const uint32_t flakes = emitter();
    ASSERT_NE(flakes, 0u);
    EXPECT_NE(flakes, rain);
    // Two slots for the flakes and two for the rain, whose pair is still living out its remaining
    // life.
    EXPECT_EQ(emitters_used(), 4u);
    EXPECT_EQ(fvs(flakes + game::mem::particle_emitter::colour, 4), (std::vector<float>{0.95f, 0.95f, 0.95f, 0.95f}));
    EXPECT_EQ(kit::r16(flakes + game::mem::particle_emitter::texture), 0);
    EXPECT_EQ(kit::r32(kit::r32(flakes + game::mem::particle_emitter::user2) + game::mem::particle_emitter::on_emit), 0u) << "no splashes of their own";
    // Flakes at intensity 0: period 12, life 200, the fall lowered by 0.01.
    EXPECT_EQ(kit::rs16(flakes + game::mem::particle_emitter::emit_period), 12);
    EXPECT_EQ(kit::rs16(flakes + game::mem::particle_emitter::spawn_life), 200);
    EXPECT_EQ(fv(kit::r32(flakes + game::mem::particle_emitter::head) + game::mem::particle::delta + 4), static_cast<float>(-0.5 - (0.05 * 0.0 + 0.01)));
    EXPECT_EQ(kit::rs16(game::mem::weather_sky_switched), 1) << "the sky keeps picture 2";
    EXPECT_EQ(rec_.calls_of("load sound").size(), 1u) << "flakes are silent";
}

TEST_F(UpdateWeatherTest, EndingTheWeatherFadesTheMapsPictureBack) {
    targets(1, 1.0f);
    update();
    kit::call(game::SetUpSky, sk::kind_open, 2, bits(0.0f));  // the fade to picture 2 has ended
    // Kind 0 takes the same way out as a change of kind: 0.25 falls to 0 in this update, and the
    // one after it stops the sound and clears the active kind.
    targets(0, 0.0f);
    update();
    EXPECT_EQ(kit::rs16(game::mem::weather_sky_switched), 0);
    EXPECT_EQ(kit::rs16(game::mem::sky_state + game::mem::sky_record::next + game::mem::sky_picture_slot::index), kMapPicture);
    EXPECT_EQ(kit::rf32(game::mem::sky_state + game::mem::sky_record::fade_step), 1.0f / 600.0f);
    EXPECT_EQ(emitter(), 0u);
    EXPECT_EQ(intensity(), 0.0f);
    EXPECT_TRUE(rec_.calls_of("stop sound").empty()) << "the frame after the intensity reached 0";
    update();
    EXPECT_EQ(rec_.calls_of("stop sound").size(), 1u);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(emitter(), 0u);
}

TEST_F(UpdateWeatherTest, ACoveredSkyReleasesTheSlotsStopsTheSoundAndClearsTheHaze) {
    targets(1, 1.0f, 0.4f);
    update();
    ASSERT_EQ(emitters_used(), 2u);
    // Only the kind is written, leaving the rest of the sky state as the rain set it. Under cover
    // the slots are released at once instead of running out.
    kit::w16(game::mem::sky_state + game::mem::sky_record::kind, static_cast<uint16_t>(sk::kind_covered));
    update();
    EXPECT_EQ(emitters_used(), 0u);
    EXPECT_TRUE(pools_consistent());
    EXPECT_EQ(emitter(), 0u);
    EXPECT_EQ(rec_.calls_of("stop sound").size(), 1u);
    EXPECT_EQ(kit::rf32(W + game::mem::weather_state::haze), 0.0f);
    EXPECT_EQ(intensity(), 0.5f) << "the intensity keeps following its target";
    update();
    EXPECT_EQ(emitters_used(), 0u) << "nothing made under cover";
    // Still the one load from the start of the rain, so no sound was loaded under cover either.
    EXPECT_EQ(rec_.calls_of("load sound").size(), 1u);
    kit::w16(game::mem::sky_state + game::mem::sky_record::kind, static_cast<uint16_t>(sk::kind_open));
    update();
    EXPECT_EQ(emitters_used(), 2u) << "back at once under an open sky";
}

TEST_F(UpdateWeatherTest, TheHazeStepsTowardItsTargetAndSnapsWhenClose) {
    // The haze goes 0.004, 0.008, 0.012. At 0.008 it is still 0.012 short and takes another step;
    // at 0.012 only 0.008 is missing, less than 0.01, so the fourth update sets 0.02.
    targets(0, 0.0f, 0.02f);
    update();
    const float first = static_cast<float>(0.0 + 2 * 0.002);
    EXPECT_EQ(kit::rf32(W + game::mem::weather_state::haze), first);
    update();
    EXPECT_EQ(kit::rf32(W + game::mem::weather_state::haze), static_cast<float>(static_cast<double>(first) + 2 * 0.002));
    update();
    update();
    EXPECT_EQ(kit::rf32(W + game::mem::weather_state::haze), 0.02f) << "snapped once closer than 0.01";
    targets(0, 0.0f, 0.0f);
    update();
    // The way down uses 0.004 a frame, twice the rate of the way up, so one update takes 0.02 to
    // 0.012.
    EXPECT_EQ(kit::rf32(W + game::mem::weather_state::haze), static_cast<float>(static_cast<double>(0.02f) - 2 * 0.004));
}

TEST_F(UpdateWeatherTest, AKindTheGameDoesNotKnowStopsWhenTheEffectIsMade) {
    // 3 is the first value past the rain (1) and the flakes (2), and 255 is the largest the byte
    // can hold.
    for (const uint8_t kind : {uint8_t{3}, uint8_t{255}}) {
        SCOPED_TRACE(kind);
        kit::call(game::ClearWeather, W);
        targets(kind, 1.0f);
        EXPECT_EQ(kit::crashed([&] { update(); }), std::optional<uint32_t>(game::fn::UpdateWeather));
    }
    kit::w16(game::mem::sky_state + game::mem::sky_record::kind, static_cast<uint16_t>(sk::kind_covered));
    kit::call(game::ClearWeather, W);
    EXPECT_FALSE(kit::crashed([&] { update(); })) << "no effect is made under cover";
}

TEST_F(UpdateWeatherTest, ClearWeatherClearsTheRecordOnly) {
    // Ten words are filled but nine are cleared; the tenth is a guard that shows the clear stops
    // at 36 bytes.
    for (uint32_t i = 0; i < 40; i += 4) kit::w32(W + i, 0xFFFFFFFF);
    kit::call(game::ClearWeather, W);
    for (uint32_t i = 0; i < 36; i += 4) EXPECT_EQ(kit::r32(W + i), 0u) << i;
    EXPECT_EQ(kit::r32(W + 36), 0xFFFFFFFFu);
}

}  // namespace
