// The synthesis library driving the microcode end to end: what comes out of the speakers.
#include <cmath>

#include "kit.h"
#include "synth_rig.h"

namespace {

using synthkit::channel;
// Plays 16-bit, 8-bit and ADPCM tables through the whole synthesiser and measures the rendered
// samples by frequency, amplitude, loudness or exact silence. A test starts the rig, builds a
// table, takes a voice and adds a player, whose callback starts or changes the voice when it falls
// due. The callback returns the microseconds until its next call, which decides the sample where
// the next event lands. Rendered frames collect in rig_.all as interleaved left and right samples,
// so the positions in the checks count from the latest start.
constexpr int kRate = 44100;

std::vector<int16_t> sine(int n, double freq, double amplitude) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / kRate)));
    return v;
}

class SoundTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        audiokit::audio_reset();
    }
    // Output adds up over the calls: 30 frames of 736 are 22080 samples per channel.
    void render(int frames, int samples = 736) {
        for (int i = 0; i < frames; i++) rig_.render(samples);
    }
    // A looping 440 Hz sine (44 whole cycles in the loop).
    uint32_t looping_sine() {
        // 4410 samples at 44100 Hz last 0.1 s, which is 44 cycles of 440 Hz, so the wrap joins in
        // phase. The count of -1 loops without end, and the table carries 32 more samples of the
        // same sine past the loop end.
        static const synthkit::Loop loop{0, 4410, -1, {}};
        return rig_.pcm16_table(sine(4410 + 32, 440, 16000), &loop);
    }
    synthkit::Rig rig_;
};

TEST_F(SoundTest, PitchSetsTheFrequencyOfSixteenBitAndAdpcmVoices) {
    rig_.start();
    const uint32_t pcm = looping_sine();
    const auto book = audiokit::tone_codebook(2 * M_PI * 440 / kRate);
    const uint32_t adpcm = rig_.adpcm_table(audiokit::adpcm_encode(sine(kRate, 440, 16000), book), book);
    struct Case {
        uint32_t table;
        float pitch;
        double freq;
    };
    for (const Case c : {Case{pcm, 1.0f, 440}, Case{pcm, 0.5f, 220}, Case{adpcm, 1.0f, 440}, Case{adpcm, 0.5f, 220}}) {
        // Each case restarts the synthesiser but plays tables built after the first start, so a
        // restart has to leave their memory intact.
        rig_.start();
        const uint32_t voice = rig_.new_voice();
        ASSERT_NE(voice, 0u);
        bool started = false;
        rig_.add_player([&](recomp_context* ctx) {
            // The player comes due again every 4410 samples, several times in this render. Without
            // the flag each call would start the voice afresh and break the tone being measured.
            if (!started) rig_.start_voice(ctx, voice, c.table, c.pitch, 0x7FFF, 64, 0, 0);
            started = true;
            return 100000u;
        });
        render(30);
        // The first 1000 samples are left out so that the onset does not disturb the measurement.
        const auto left = channel(rig_.all, 0, 1000);
        EXPECT_NEAR(audiokit::zero_crossing_frequency(left, kRate), c.freq, 1.0) << c.pitch;
        EXPECT_GT(audiokit::dft_amplitude(left, c.freq, kRate), 8000.0);
        // A pure tone has next to nothing at 1.5 times its frequency, so a high value here would
        // mean distortion or noise.
        EXPECT_LT(audiokit::dft_amplitude(left, c.freq * 1.5, kRate), 300.0);
    }
}

TEST_F(SoundTest, LevelsFollowVolumeAndPan) {
    struct Case {
        int16_t volume;
        uint8_t pan;
        double left, right;  // expected amplitude relative to full volume at centre
    };
    // Gains: pan table entry (a quarter cosine) times volume squared.
    auto pan_gain = [](int p) { return std::cos(p / 127.0 * M_PI / 2); };
    // The right side reads the pan table from the other end, at 127 - pan, so pan 64 gives
    // cos(64/127 of a quarter turn) = 0.703 on the left and entry 63, 0.711, on the right. Volume
    // 0x4000 is half of full scale, and its square gives the division by 4.
    const Case cases[] = {
        {0x7FFF, 64, pan_gain(64), pan_gain(63)},
        {0x4000, 64, pan_gain(64) / 4, pan_gain(63) / 4},
        {0x7FFF, 0, 1.0, 0.0},
        {0x7FFF, 127, 0.0, 1.0},
        {0x7FFF, 32, pan_gain(32), pan_gain(95)},
    };
    for (const Case& c : cases) {
        rig_.start();
        const uint32_t table = looping_sine();
        const uint32_t voice = rig_.new_voice();
        bool started = false;
        rig_.add_player([&](recomp_context* ctx) {
            if (!started) rig_.start_voice(ctx, voice, table, 1.0f, c.volume, c.pan, 0, 0);
            started = true;
            return 100000u;
        });
        render(10);
        // Dividing by 16000, the amplitude of the source sine, leaves the gain alone.
        const double l = audiokit::dft_amplitude(channel(rig_.all, 0, 2000), 440, kRate) / 16000;
        const double r = audiokit::dft_amplitude(channel(rig_.all, 1, 2000), 440, kRate) / 16000;
        EXPECT_NEAR(l, c.left, 0.01) << "volume " << c.volume << " pan " << int(c.pan);
        EXPECT_NEAR(r, c.right, 0.01) << "volume " << c.volume << " pan " << int(c.pan);
    }
}

TEST_F(SoundTest, TimedEventsApplyAtTheirSampleAndStopLeavesSilence) {
    rig_.start();
    const uint32_t table = looping_sine();
    const uint32_t voice = rig_.new_voice();
    int call = 0;
    // Each call makes one change, so the call number fixes its time. Calls fall due at multiples
    // of 4410, and events take effect at the multiple of 16 at or below: 4410 gives 4400, 8820
    // gives 8816 and 13230 gives 13216.
    rig_.add_player([&](recomp_context* ctx) {
        switch (call++) {
        case 0: rig_.start_voice(ctx, voice, table, 1.0f, 0x7FFF, 0, 0, 0); break;  // hard left
        case 1: rig_.set_pan(ctx, voice, 127); break;                              // at 4400: hard right
        case 2: rig_.set_pitch(ctx, voice, 0.5f); break;                           // at 8816
        case 3: rig_.stop_voice(ctx, voice); break;                                // at 13216
        default: break;
        }
        return 100000u;  // 4410 samples
    });
    render(30);
    const auto& out = rig_.all;
    EXPECT_GT(audiokit::rms(channel(out, 0, 0, 4400)), 5000);
    EXPECT_EQ(audiokit::rms(channel(out, 1, 0, 4400)), 0);
    // A new pan takes effect from sample 4400; the first group of eight still carries the old
    // volume (a fresh envelope starts from the current volume), then the left side is silent.
    EXPECT_GT(audiokit::rms(channel(out, 0, 4400, 4408)), 5000);
    EXPECT_EQ(audiokit::rms(channel(out, 0, 4408, 8816)), 0) << "the pan change lands on sample 4400";
    EXPECT_GT(audiokit::rms(channel(out, 1, 4400, 8816)), 5000);
    // The window opens at 9000, a little after the pitch change at 8816, so that only the new
    // pitch is counted.
    EXPECT_NEAR(audiokit::zero_crossing_frequency(channel(out, 1, 9000, 13216), kRate), 220, 2);
    EXPECT_GT(audiokit::rms(channel(out, 1, 13000, 13216)), 5000);
    // The output holds two values per sample time, so half its size is the end position for one
    // channel.
    EXPECT_EQ(audiokit::rms(channel(out, 1, 13216, out.size() / 2)), 0) << "silence after the stop";
    EXPECT_EQ(audiokit::rms(channel(out, 0, 13216, out.size() / 2)), 0);
}

TEST_F(SoundTest, LoopsRepeatTheirSectionAndEndsFallSilent) {
    // A 16-bit ramp 0..999 with a loop over 200..600 played twice more, then to the end.
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; i++) ramp[static_cast<size_t>(i)] = static_cast<int16_t>(20 * i);
    for (int kind : {1, 2}) {
        rig_.start();
        const synthkit::Loop loop{200, 600, 2, {}};
        uint32_t table;
        if (kind == 1) {
            table = rig_.pcm16_table(ramp, &loop);
        } else {
            std::vector<int8_t> bytes;
            // Keeping the top byte makes the 8-bit ramp a staircase: sample 100 is 2000, stored as
            // 7, which stands for 7 * 256 = 1792.
            for (int16_t s : ramp) bytes.push_back(static_cast<int8_t>(s >> 8));
            table = rig_.pcm8_table(bytes, &loop);
        }
        const uint32_t voice = rig_.new_voice(10, 1);  // unity pitch: samples as recorded
        bool started = false;
        rig_.add_player([&](recomp_context* ctx) {
            if (!started) rig_.start_voice(ctx, voice, table, 1.0f, 0x7FFF, 0, 0, 0);
            started = true;
            return 1000000u;
        });
        // Four frames give 2944 samples, enough for the 1800 that sound and the silence checked up
        // to 2400. The 1800 are 600 up to the loop end, two repeats of 400, and the last 400 of
        // the table.
        render(4);
        // The envelope gain scales every sample by the same factor: recover the sequence.
        const auto left = channel(rig_.all, 0);
        // Output 100 comes before the first wrap, so it must be table sample 100. Its known value
        // gives the gain, and this only works because unity pitch maps one output to one table
        // sample.
        const double g = left[100] / (kind == 1 ? 2000.0 : (2000 >> 8 << 8));
        std::vector<int> order;
        for (int i = 0; i < 1800; i++) order.push_back(static_cast<int>(std::lround(left[static_cast<size_t>(i)] / g)));
        auto expect_at = [&](int i, int sample) {
            const int want = kind == 1 ? 20 * sample : ((20 * sample) >> 8) << 8;
            // The 16-bit tolerance is one and a half ramp steps of 20. The 8-bit one is a little
            // over a quantising step of 256, so there a position is only known to within a stair
            // or so.
            EXPECT_NEAR(order[static_cast<size_t>(i)], want, kind == 1 ? 30 : 300) << "kind " << kind << " output " << i;
        };
        expect_at(599, 599);
        expect_at(600, 200);   // first wrap
        expect_at(1000, 200);  // second wrap
        expect_at(1399, 599);
        expect_at(1400, 600);  // count spent: plays on to the end
        expect_at(1799, 999);
        for (size_t i = 1800; i < 2400; i++) ASSERT_EQ(left[i], 0) << "kind " << kind << " silence past the end at " << i;
    }
}

TEST_F(SoundTest, AdpcmLoopsResumeFromTheirLoopState) {
    // A tone of 44 whole cycles looped forever from sample 16: the loop state is the decoded
    // frame that holds the loop start.
    rig_.start();
    const auto book = audiokit::tone_codebook(2 * M_PI * 440 / kRate);
    std::vector<int16_t> decoded;
    const auto frames = audiokit::adpcm_encode(sine(4410 + 16 + 64, 440, 16000), book, {}, &decoded);
    // The loop start, sample 16, opens the second 16-sample frame, so the state is decoded samples
    // 16 to 31. It comes from the encoder's decoded output, not from the sine, because prediction
    // continues from what the decoder really produced.
    const synthkit::Loop loop{16, 4410 + 16, -1, std::vector<int16_t>(decoded.begin() + 16, decoded.begin() + 32)};
    const uint32_t table = rig_.adpcm_table(frames, book, &loop);
    const uint32_t voice = rig_.new_voice();
    bool started = false;
    rig_.add_player([&](recomp_context* ctx) {
        if (!started) rig_.start_voice(ctx, voice, table, 1.0f, 0x7FFF, 0, 0, 0);
        started = true;
        return 1000000u;
    });
    render(40);  // 0.67 s: more than six passes of the loop
    const auto left = channel(rig_.all, 0, 100);
    EXPECT_NEAR(audiokit::zero_crossing_frequency(left, kRate), 440, 1.0);
    // The wraps fall at 4426 and then every 4410 samples, so this window also spans the sixth one,
    // at 26476.
    EXPECT_GT(audiokit::rms(channel(rig_.all, 0, 25000, 29000)), 10000) << "still playing after many loops";
    // The steepest step of the sine is 16000 * 2 * pi * 440 / 44100, about 1003. A bad join would
    // show as a jump above the limit of about 1304.
    EXPECT_LT(audiokit::max_step(left), 16000 * 2 * M_PI * 440 / kRate * 1.3) << "the loop joins without a click";
}

TEST_F(SoundTest, EffectUnitEchoesTheWetShare) {
    // One section: the output tap 0.2 s behind the input, feedback 0.5, full gain.
    audiokit::plant_preset(1, 16384, {{0, 8816, 0x4000, 0, 0x7FFF, 0, 0, 0}});
    synthkit::Options o;
    // The kind selects the preset planted above, which must be in place before the start because
    // set-up builds the unit from it.
    o.fx_kind = 1;
    rig_.start(o);
    const uint32_t table = looping_sine();
    const uint32_t voice = rig_.new_voice();
    int call = 0;
    rig_.add_player([&](recomp_context* ctx) {
        // The second 64, which the other tests leave at 0, sends part of the voice to the effect
        // unit.
        if (call == 0) rig_.start_voice(ctx, voice, table, 1.0f, 0x7FFF, 64, 64, 0);
        if (call == 1) rig_.stop_voice(ctx, voice);
        call++;
        return 50000u;  // 2205 samples: a burst of 2192
    });
    render(40);
    const auto left = channel(rig_.all, 0);
    EXPECT_GT(audiokit::rms(std::vector<double>(left.begin() + 200, left.begin() + 2000)), 3000);
    // The burst ends at 2192 and the first echo arrives at 8816, so this window lies wholly in the
    // gap.
    EXPECT_LT(audiokit::rms(std::vector<double>(left.begin() + 2400, left.begin() + 8800)), 1.0) << "quiet until the echo";
    const double echo = audiokit::rms(std::vector<double>(left.begin() + 9200, left.begin() + 10800));
    // The echoes cover 8816 to 11008 and 17632 to 19824. Both windows are 1600 samples long and
    // sit inside them, so their levels compare directly.
    const double second = audiokit::rms(std::vector<double>(left.begin() + 18000, left.begin() + 19600));
    EXPECT_GT(echo, 1000);
    EXPECT_GT(second, echo * 0.2) << "the feedback repeats it";
    // A feedback of 0x4000 is one half, so the second echo should be near half the first; the
    // limits of 0.2 and 0.8 leave room around that.
    EXPECT_LT(second, echo * 0.8);
    EXPECT_NEAR(audiokit::zero_crossing_frequency(std::vector<double>(left.begin() + 9200, left.begin() + 10800), kRate), 440, 5);
}

}  // namespace
