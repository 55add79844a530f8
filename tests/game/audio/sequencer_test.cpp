// The sequencer's steps: first step on the first tick, tempo, waits, the mixing of volume and
// pan, the end of a stream with and without loop, and a new length.
#include "memory/prelude.h"
#include "audio_fixture.h"
#include "memory/memory.h"

namespace {

using namespace audiotest;

struct Play {
    uint32_t tick;
    uint16_t pitch;
    uint8_t volume, pan;
};
std::vector<Play> g_plays;
uint32_t g_tick = 0;

// VoicePlay as the sequencer sees it: always a voice, the slot numbered by the play.
void rec_play(uint8_t* rdram, recomp_context* ctx) {
    auto a = [&](int i) { return game::abi::arg(rdram, ctx, i); };
    g_plays.push_back({g_tick, static_cast<uint16_t>(a(7)), static_cast<uint8_t>(a(8)), static_cast<uint8_t>(a(9))});
    kit::w8(a(0), static_cast<uint8_t>(g_plays.size() & 31));
    kit::w32(a(1), static_cast<uint32_t>(1000 + g_plays.size()));
    recomp::set_gpr32(ctx, reg::v0, 1);
}

class SequencerTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        init_manager();
        init_sequencer();
        doubles_.replace(game::VoicePlay, rec_play);
        g_plays.clear();
        g_tick = 0;
    }
    uint32_t add(const std::vector<uint8_t>& stream, uint8_t volume, uint8_t pan, uint8_t loop, int32_t length, uint32_t* id) {
        const uint32_t bytes = kit::alloc(static_cast<uint32_t>(stream.size()) + 8, 8);
        for (size_t i = 0; i < stream.size(); i++) kit::w8(bytes + static_cast<uint32_t>(i), stream[i]);
        const uint32_t def = kit::alloc(0x18, 8);
        kit::w32(def + game::mem::sound_def::tracks, 1);
        kit::w32(def + game::mem::sound_def::length, static_cast<uint32_t>(stream.size()));
        kit::w32(def + game::mem::sound_def::loop, 0);
        kit::w32(def + game::mem::sound_def::instruments, kit::alloc(16, 16));
        kit::w32(def + game::mem::sound_def::stream, bytes);
        const uint32_t out = kit::alloc(8);
        EXPECT_EQ(kit::call(game::DcmAddSound, out, out + 4, def, static_cast<uint32_t>(volume), static_cast<uint32_t>(pan),
                            static_cast<uint32_t>(loop), static_cast<uint32_t>(length), 0u).u32(), 1u);
        *id = kit::r32(out + 4);
        return kit::r8(out);
    }
    void ticks(uint32_t n) {
        for (uint32_t i = 0; i < n; i++, g_tick++) EXPECT_EQ(kit::call(game::SoundSeqTick, game::mem::sound_seq_record).u32(), 1000u);
    }
};

TEST_F(SequencerTest, VolumeAndPanMixTheSoundsAndTheTracksValues) {
    struct Case {
        uint8_t sound_volume, sound_pan, track_volume_byte, track_pan;
        uint8_t volume, pan;
    } cases[] = {
        {255, 128, 255, 0, 239, 1},
        {255, 128, 255, 255, 239, 255},
        {255, 0, 255, 0, 239, 255},
        {128, 64, 64, 128, 64, 64},
        {200, 192, 16, 128, 50, 192},
    };
    for (const Case& c : cases) {
        g_plays.clear();
        uint32_t id = 0;
        const uint32_t e = add({0x32, c.track_volume_byte, c.track_pan}, c.sound_volume, c.sound_pan, 0, -1, &id);
        ticks(1);
        ASSERT_EQ(g_plays.size(), 1u);
        EXPECT_EQ(g_plays[0].volume, c.volume) << int(c.sound_volume) << " " << int(c.track_volume_byte);
        EXPECT_EQ(g_plays[0].pan, c.pan) << int(c.sound_pan) << " " << int(c.track_pan);
        kit::call(game::StopSoundSlot, e, id);
    }
}

TEST_F(SequencerTest, TempoAndWaitsPlaceTheSteps) {
    kit::w32(game::mem::pitch_table + 4, 7);
    // Step 0 (tick 0): tempo 125 (a step every 20 ticks) and start at pitch (1 << 1) + 7.
    // Step 1: wait 0x81, so steps 2 and 3 pass; step 4 starts again; step 5 tempo 0 (every
    // tick); step 6 starts.
    uint32_t id = 0;
    const uint32_t e = add({0x43, 0x01, 0x40, 0x40, 125, 0x81, 0x02, 0x01, 0x40, 0, 0x02, 0x80}, 255, 128, 0, -1, &id);
    ticks(20 * 5 + 3);
    ASSERT_EQ(g_plays.size(), 3u);
    EXPECT_EQ(g_plays[0].tick, 0u);
    EXPECT_EQ(g_plays[0].pitch, 9);
    EXPECT_EQ(g_plays[1].tick, 80u);
    EXPECT_EQ(g_plays[2].tick, 101u);
    EXPECT_EQ(kit::call(game::func_80090AC0, e, id).u32(), 103u);
}

TEST_F(SequencerTest, StreamEndStopsOrLoopsAndANewLengthRunsFromItsCall) {
    uint32_t id = 0;
    const uint32_t once = add({0x02}, 255, 128, 0, -1, &id);
    ticks(1);
    EXPECT_EQ(kit::call(game::func_80090AEC, once, id).u32(), 0u);  // stopped in the same step
    EXPECT_EQ(kit::r8(game::mem::sound_seq_in_use), 0);

    g_plays.clear();
    const uint32_t looped = add({0x02, 0x80}, 255, 128, 1, -1, &id);
    ticks(20 * 4 + 1);  // steps at 0, 20, 40, 60, 80: start, wait, start, wait, start
    EXPECT_EQ(g_plays.size(), 3u);
    EXPECT_EQ(kit::call(game::func_80090AEC, looped, id).u32(), 2u);

    EXPECT_EQ(kit::call(game::SetSoundDuration, looped, id, 10u).u32(), 1u);
    ticks(10);
    EXPECT_EQ(kit::call(game::func_80090AEC, looped, id).u32(), 2u);
    ticks(1);
    EXPECT_EQ(kit::call(game::func_80090AEC, looped, id).u32(), 0u);
    EXPECT_EQ(kit::call(game::SetSoundDuration, looped, id, 10u).u32(), 0u);  // a stopped sound refuses
}

}  // namespace
