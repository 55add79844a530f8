// Voices, the voice handler, sound slots and the frame sizing of the audio manager.
#include <cstring>

#include "memory/prelude.h"
#include "audio_fixture.h"
#include "libs/audio/audio.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace {

using namespace audiotest;
namespace am = game::audio_mgr;
namespace sctask = game::mem::sc_task;
namespace ostask = game::mem::os_task;

// What the voice handler asked of the synthesiser.
struct SynthCall {
    char kind;  // 'S' start, 'P' pitch, 'V' volume, 'N' pan, 'X' stop
    // Address of the voice slot record, which the game passes as the synthesiser's voice: the
    // start test compares it with slot(s).
    uint32_t voice;
    // Playback ratio against 44100 Hz, so a pitch of 22050 arrives as 0.5. Recorded for starts and
    // pitch changes, 0 for the rest.
    float pitch;
    int32_t volume;
    // The pan is on the synthesiser's 0 to 127 scale. The ramp is recorded for starts and volume
    // changes; the other kinds leave it 0.
    uint32_t pan, ramp;
};
// Filled in call order by the recorders below. It outlives a single test, so SetUp empties it, and
// tests clear it again before the step they want to look at alone.
std::vector<SynthCall> g_calls;

// The game passes the pitch ratio as the raw bits of a float in an integer argument. Copying the
// bytes keeps the bits, where a cast would convert the number.
float word_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
uint32_t a(recomp_context* ctx, int i) { return game::abi::arg(kit::rdram(), ctx, i); }
// Arguments 0, 2 and 6 are not recorded. The volume is narrowed to a signed 16-bit value and the
// pan to its low byte, so stray upper bits of the argument words cannot upset a comparison.
void rec_start(uint8_t*, recomp_context* ctx) {
    g_calls.push_back({'S', a(ctx, 1), word_float(a(ctx, 3)), static_cast<int16_t>(a(ctx, 4)), a(ctx, 5) & 0xFF, a(ctx, 7)});
}
void rec_pitch(uint8_t*, recomp_context* ctx) { g_calls.push_back({'P', a(ctx, 1), word_float(a(ctx, 2)), 0, 0, 0}); }
void rec_volume(uint8_t*, recomp_context* ctx) { g_calls.push_back({'V', a(ctx, 1), 0, static_cast<int16_t>(a(ctx, 2)), 0, a(ctx, 3)}); }
void rec_pan(uint8_t*, recomp_context* ctx) { g_calls.push_back({'N', a(ctx, 1), 0, 0, a(ctx, 2) & 0xFF, 0}); }
void rec_stop(uint8_t*, recomp_context* ctx) { g_calls.push_back({'X', a(ctx, 1), 0, 0, 0, 0}); }

// Each test starts with a freshly set up manager, one wave and no recorded calls. Playing,
// changing or stopping a voice only marks request bits in its slot; nothing reaches the
// synthesiser until handler() runs, so tests can check the bits first and the resulting calls
// afterwards.
class VoicesTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        init_manager();
        wave_ = sine_wave(100, 100, 8000);
        g_calls.clear();
    }
    // Kept out of SetUp because tests that look only at slots and request bits never run the
    // handler. Must be called before handler() in a test that reads g_calls.
    void record_synth() {
        doubles_.replace(game::alSynStartVoiceParams, rec_start);
        doubles_.replace(game::alSynSetPitch, rec_pitch);
        doubles_.replace(game::alSynSetVol, rec_volume);
        doubles_.replace(game::alSynSetPan, rec_pan);
        doubles_.replace(game::alSynStopVoice, rec_stop);
    }
    // Runs one pass of the voice handler by hand, which turns the pending request bits of the
    // slots into synthesiser calls.
    void handler() { EXPECT_EQ(kit::call(game::func_800900E4, game::mem::audio_mgr_record).u32(), 1000u); }
    uint32_t slot(uint32_t i) { return am::slot(rdram_, i); }
    uint32_t wave_ = 0;
};

// At 44100 Hz and 60 retraces a second: 44100 / 60 + 1 = 736, already a multiple of 16. The
// maximum is 80 above it, 816.
TEST_F(VoicesTest, SetUpSizesFramesFromTheRate) {
    EXPECT_EQ(kit::r16(game::mem::nominal), 736);
    EXPECT_EQ(kit::r16(game::mem::minimum), 736);
    EXPECT_EQ(kit::r16(game::mem::maximum), 816);
    // 255 is no buffer index: no frame has been built yet, so the first frame step has nothing to
    // hand over.
    EXPECT_EQ(kit::r8(game::mem::play_index), 255);
    EXPECT_EQ(kit::call(game::VoiceGetFreeCount).u32(), 32u);
    // PAL: rate / 50 + 1 rounded up to 16.
    kit::w32(0x800E4E70u, 0);
    // Type 0 selects the 50 Hz size: 44100 / 50 + 1 = 883, rounded up to 896.
    kit::w32(game::mem::tv_type, 0);
    init_manager();
    EXPECT_EQ(kit::r16(game::mem::nominal), 896);
    kit::w32(0x800E4E70u, 0);
    // A type the set-up does not accept must halt the game instead of leaving some default frame
    // size.
    kit::w32(game::mem::tv_type, 3);
    EXPECT_THROW(init_manager(), kit::GameCrash);
}

TEST_F(VoicesTest, StartCarriesPitchVolumeAndPanToTheSynthesiser) {
    record_synth();
    // Volume is multiplied by 64 (255 gives 16320, 0x3FC0) and pan is halved (255 gives 127, 129
    // gives 64). A pitch of 60000 would be a ratio of about 1.36; the start carries 1.125 in its
    // place.
    struct Case {
        uint16_t pitch;
        uint8_t volume, pan;
        float ratio;
        int32_t synth_volume;
        uint32_t synth_pan;
    } cases[] = {
        {22050, 255, 255, 0.5f, 0x3FC0, 127},
        {44100, 0, 0, 1.0f, 0, 0},
        {0, 128, 129, 0.0f, 0x2000, 64},
        {60000, 1, 128, 1.125f, 64, 64},  // above the bound: the start replacement
    };
    for (const Case& c : cases) {
        g_calls.clear();
        uint32_t s = 0, id = 0;
        ASSERT_EQ(voice_play(wave_, c.pitch, c.volume, c.pan, 0, &s, &id), 1u);
        // The play has only left its request; the synthesiser is called in the handler pass that
        // follows.
        EXPECT_EQ(kit::r8(slot(s) + game::mem::voice_slot::requests), game::mem::voice_slot::request_start);
        handler();
        ASSERT_EQ(g_calls.size(), 2u);  // stop, then start
        EXPECT_EQ(g_calls[0].kind, 'X');
        EXPECT_EQ(g_calls[1].kind, 'S');
        EXPECT_EQ(g_calls[1].voice, slot(s));
        EXPECT_FLOAT_EQ(g_calls[1].pitch, c.ratio) << c.pitch;
        EXPECT_EQ(g_calls[1].volume, c.synth_volume);
        EXPECT_EQ(g_calls[1].pan, c.synth_pan);
        EXPECT_EQ(g_calls[1].ramp, 1000u);
        EXPECT_EQ(kit::r8(slot(s) + game::mem::voice_slot::requests), 0);
        // The voice's own wave-table record: base, length, 16-bit type.
        EXPECT_EQ(kit::r32(slot(s) + game::mem::voice_slot::table), kit::r32(wave_ + 0x0C));
        EXPECT_EQ(kit::r32(slot(s) + game::mem::voice_slot::table + 4), kit::r32(wave_ + 0x04));
        EXPECT_EQ(kit::r8(slot(s) + game::mem::voice_slot::table + 8), 1);
    }
}

TEST_F(VoicesTest, ChangesAndStopReachTheSynthesiserOnlyForTheCurrentId) {
    record_synth();
    uint32_t s = 0, id = 0;
    ASSERT_EQ(voice_play(wave_, 44100, 100, 128, 0, &s, &id), 1u);
    // Carries out the start, so that the request bits checked below come from the three changes
    // alone.
    handler();
    g_calls.clear();
    EXPECT_EQ(kit::call(game::func_8008F968, s, id, 11025u).u32(), 1u);
    EXPECT_EQ(kit::call(game::VoiceSetVolume, s, id, 200u).u32(), 1u);
    EXPECT_EQ(kit::call(game::VoiceSetPan, s, id, 40u).u32(), 1u);
    EXPECT_EQ(kit::call(game::VoiceSetPan, s, id + 1, 99u).u32(), 0u);  // a stale id changes nothing
    // Changes gather as separate bits, and one handler pass then carries them out in the order
    // pitch, volume, pan, whatever the order of the requests.
    EXPECT_EQ(kit::r8(slot(s) + game::mem::voice_slot::requests), game::mem::voice_slot::request_pitch | game::mem::voice_slot::request_volume | game::mem::voice_slot::request_pan);
    handler();
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].kind, 'P');
    // 11025 / 44100 = 0.25.
    EXPECT_FLOAT_EQ(g_calls[0].pitch, 0.25f);
    EXPECT_EQ(g_calls[1].kind, 'V');
    EXPECT_EQ(g_calls[1].volume, 200 * 64);
    EXPECT_EQ(g_calls[2].kind, 'N');
    EXPECT_EQ(g_calls[2].pan, 20u);

    g_calls.clear();
    EXPECT_EQ(kit::call(game::VoiceStop, s, id).u32(), 1u);
    // The first stop ended the id, so the second is refused. The slot already counts as free
    // before the handler has told the synthesiser.
    EXPECT_EQ(kit::call(game::VoiceStop, s, id).u32(), 0u);
    EXPECT_EQ(kit::call(game::VoiceGetState, s).u32(), 0u);
    EXPECT_EQ(kit::call(game::VoiceGetFreeCount).u32(), 32u);
    handler();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, 'X');
}

// The stop replaces the pending start and volume bits instead of joining them; otherwise the next
// handler pass would start a voice whose slot has already been given up.
TEST_F(VoicesTest, StopBeforeTheStartWasCarriedOutCancelsIt) {
    uint32_t s = 0, id = 0;
    ASSERT_EQ(voice_play(wave_, 44100, 100, 128, 0, &s, &id), 1u);
    kit::call(game::VoiceSetVolume, s, id, 5u);
    EXPECT_EQ(kit::call(game::VoiceStop, s, id).u32(), 1u);
    EXPECT_EQ(kit::r8(slot(s) + game::mem::voice_slot::requests), game::mem::voice_slot::request_stop);
}

TEST_F(VoicesTest, AllVoicesBusyRefusesOrStealsTheOldest) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 32; i++) {
        uint32_t s = 0, id = 0;
        ASSERT_EQ(voice_play(wave_, 44100, 100, 128, 0, &s, &id), 1u);
        EXPECT_EQ(s, i);
        ids.push_back(id);
    }
    EXPECT_EQ(kit::call(game::VoiceGetFreeCount).u32(), 0u);
    // Voice 5 ends and is taken again: the oldest playing voice is then voice 0.
    kit::call(game::VoiceStop, 5u, ids[5]);
    // Slot 5 is the only free one, so it is taken without stealing, and its new id makes it the
    // youngest voice.
    uint32_t s = 0, id = 0;
    ASSERT_EQ(voice_play(wave_, 44100, 100, 128, 0, &s, &id), 1u);
    EXPECT_EQ(s, 5u);

    // With 0 as its fifth argument voice_play may not steal. The locals start at 0, so the 0xEE
    // patterns checked below are what the fixture's helper reads back when the game writes no
    // outputs.
    uint32_t none_slot = 0, none_id = 0;
    EXPECT_EQ(voice_play(wave_, 44100, 100, 128, 0, &none_slot, &none_id), 0u);
    EXPECT_EQ(none_slot, 0xEEu);  // outputs untouched
    EXPECT_EQ(none_id, 0xEEEEEEEEu);

    ASSERT_EQ(voice_play(wave_, 22050, 100, 128, 1, &s, &id), 1u);
    EXPECT_EQ(s, 0u);
    // A steal keeps both bits, so one handler pass ends the old sound and starts the new one.
    EXPECT_EQ(kit::r8(slot(0) + game::mem::voice_slot::requests), game::mem::voice_slot::request_stop | game::mem::voice_slot::request_start);
    EXPECT_EQ(kit::call(game::VoiceSetVolume, 0u, ids[0], 1u).u32(), 0u);  // the old id is dead
    EXPECT_EQ(kit::call(game::VoiceSetVolume, 0u, id, 1u).u32(), 1u);
    // Stealing swaps one voice for another, so the count in use stays at 32.
    EXPECT_EQ(kit::r8(game::mem::voices_used), 32);
}

TEST_F(VoicesTest, DcmAddSoundWithEverySlotBusyWritesZeroToBothOutputs) {
    init_sequencer();
    const uint32_t def = kit::alloc(0x18);
    kit::w32(def, 1);
    const uint32_t out = kit::alloc(8);
    for (uint32_t i = 0; i < 32; i++) {
        ASSERT_EQ(kit::call(game::DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u).u32(), 1u);
        EXPECT_EQ(kit::r8(out), i);
        EXPECT_EQ(kit::r32(out + 4), i + 1);
    }
    // Patterns that differ from the expected zeros show that the refused call really writes both
    // outputs, unlike a refused VoicePlay.
    kit::w8(out, 0xEE);
    kit::w32(out + 4, 0xEEEEEEEEu);
    EXPECT_EQ(kit::call(game::DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u).u32(), 0u);
    EXPECT_EQ(kit::r8(out), 0);
    EXPECT_EQ(kit::r32(out + 4), 0u);
    // A stopped sound frees its entry for the next one.
    EXPECT_EQ(kit::call(game::StopSoundSlot, 7u, 8u).u32(), 1u);
    EXPECT_EQ(kit::call(game::StopSoundSlot, 7u, 8u).u32(), 0u);
    EXPECT_EQ(kit::call(game::DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u).u32(), 1u);
    EXPECT_EQ(kit::r8(out), 7);
    // Ids count on from 32, and the refused call used none up. The reused entry 7 held id 8
    // before, so that old id no longer matches.
    EXPECT_EQ(kit::r32(out + 4), 33u);
}

TEST_F(VoicesTest, EightBitSamplesAreWidenedIntoThePool) {
    const uint32_t bytes = kit::alloc(8);
    // The bytes 0x81, 0x91 up to 0xC1 have their top bit set; each becomes the high byte of a
    // 16-bit sample, 0x81 giving 0x8100.
    for (uint32_t i = 0; i < 5; i++) kit::w8(bytes + i, static_cast<uint8_t>(0x10 * i + 0x81));
    EXPECT_EQ(kit::call(game::func_8009001C, bytes, 5u, 1u).u32(), bytes);  // other formats pass through
    EXPECT_EQ(kit::call(game::AudioGetDmaBytesUsed).u32(), 0u);
    const uint32_t at = kit::call(game::func_8009001C, bytes, 5u, 2u).u32();
    EXPECT_EQ(at, kit::r32(game::mem::pool_base));
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(kit::r16(at + 2 * i), static_cast<uint16_t>((0x10 * i + 0x81) << 8));
    EXPECT_EQ(kit::call(game::AudioGetDmaBytesUsed).u32(), 16u);  // end 10 rounded down to 8, plus 8
    // 10240 samples widen to 20480 bytes, more than the pool has left, and that halts the game.
    EXPECT_THROW(kit::call(game::func_8009001C, bytes, 10240u, 2u), kit::GameCrash);
}

// Frame sizes follow the queue: ((nominal - queued) down to 16) + 80, never below the nominal
// count and never above what an output buffer holds, however much is queued.
TEST_F(VoicesTest, FrameSizeFollowsWhatIsStillQueued) {
    // With 64 queued, 736 - 64 = 672 is a multiple of 16 and gives 752; with 65, 671 drops to 656
    // and gives 736. The huge amounts make the difference strongly negative: for 300 * 816 it is
    // -244064, which cut to 16 bits would read as 18080 and pass for a large frame.
    struct Case {
        uint32_t queued_samples;
        uint32_t frame;
    } cases[] = {{0, 816}, {16, 800}, {64, 752}, {65, 736}, {736, 736}, {816, 736}, {300 * 816, 736}, {0x3FFFFFFFu, 736}};
    const uint32_t pool = kit::r32(game::mem::pool_base);
    // The expected sizes need the queue to read back exactly what each case sets, although the
    // steps also hand frames over.
    ai().queues = false;
    for (const Case& c : cases) {
        // A stereo frame is two 16-bit samples, four bytes. The last case comes to 0xFFFFFFFC, the
        // largest such amount a 32-bit word holds.
        ai().queued_bytes = c.queued_samples * 4;
        kit::w32(pool, 0xC0FFEE00u);  // the pool lies right after the third output buffer
        // Read before the step, because the step moves on: the buffer just filled becomes the one
        // to play, and the fill index goes round the three buffers.
        const uint8_t fill = kit::r8(game::mem::fill_index);
        kit::call(game::AudioFrameStep);
        EXPECT_EQ(kit::call(game::AudioGetFrameSamples).u32(), c.frame) << c.queued_samples;
        EXPECT_EQ(kit::r32(pool), 0xC0FFEE00u) << c.queued_samples;
        EXPECT_EQ(kit::r8(game::mem::play_index), fill);
        EXPECT_EQ(kit::r8(game::mem::fill_index), (fill + 1) % 3);
    }
    // The first retrace hands nothing over; each later one the frame built before it.
    ASSERT_EQ(ai().handed_bytes.size(), std::size(cases) - 1);
    EXPECT_EQ(ai().handed_bytes[0], 816u * 4);
    EXPECT_EQ(ai().handed_bytes[1], 800u * 4);
}

TEST_F(VoicesTest, AudioTaskNamesTheListAndTheCompletionQueue) {
    const uint32_t list = kit::r32(game::mem::command_list);
    // The argument is the end of the command list; the task's data size is its distance from the
    // start, here 0x40.
    kit::call(game::BuildAudioTask, list + 0x40);
    const uint32_t t = game::mem::task + sctask::task;
    EXPECT_EQ(kit::r32(game::mem::task + sctask::flags), 2u);
    EXPECT_EQ(kit::r32(t + ostask::type), 2u);
    EXPECT_EQ(kit::r32(t + ostask::ucode_boot), game::mem::boot_ucode);
    EXPECT_EQ(kit::r32(t + ostask::ucode_boot_size), 208u);
    EXPECT_EQ(kit::r32(t + ostask::ucode), game::mem::ucode);
    EXPECT_EQ(kit::r32(t + ostask::ucode_data), game::mem::ucode_data);
    EXPECT_EQ(kit::r32(t + ostask::ucode_data_size), 2048u);
    EXPECT_EQ(kit::r32(t + ostask::data_ptr), list);
    EXPECT_EQ(kit::r32(t + ostask::data_size), 0x40u);
    // The scheduler posts this message to this queue when the task has ended, which is how the
    // audio thread learns of it.
    EXPECT_EQ(kit::r32(game::mem::task + sctask::queue), game::mem::done_q);
    EXPECT_EQ(kit::r32(game::mem::task + sctask::message), game::mem::done_msg);
}

}  // namespace
