// The demo: three notes on two voices with panning and echo, rendered through the synthesis
// library and aspMain and kept as audio_demo.wav next to this test binary for a person to
// listen to; the checks below hold for the file as written.
#include <cmath>
#include <filesystem>

#include "kit.h"
#include "synth_rig.h"

namespace demo_test {
namespace {

using synthkit::channel;
constexpr int kRate = 44100;
constexpr size_t kCall = 4400;  // player calls every 100 ms land on multiples of 4400 samples here

std::vector<int16_t> sine(int n, double freq, double amplitude) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / kRate)));
    return v;
}

std::vector<double> slice(const std::vector<int16_t>& out, int which, double from_s, double to_s) {
    return channel(out, which, static_cast<size_t>(from_s * kRate), static_cast<size_t>(to_s * kRate));
}

class AudioDemoTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        audiokit::audio_reset();
    }
};

TEST_F(AudioDemoTest, TwoVoicesWithPanningAndEcho) {
    // Echo: one section 0.25 s behind the input with feedback 0.4.
    audiokit::plant_preset(1, 16384, {{0, 11024, 0x3333, 0, 0x6000, 0, 0, 0}});
    synthkit::Options o;
    o.fx_kind = 1;
    synthkit::Rig rig;
    rig.start(o);

    // Voice A plays an ADPCM tone table, voice B a looping 16-bit sine.
    const auto book = audiokit::tone_codebook(2 * M_PI * 440 / kRate);
    const uint32_t adpcm = rig.adpcm_table(audiokit::adpcm_encode(sine(2 * kRate, 440, 16000), book), book);
    const synthkit::Loop loop{0, 4410, -1, {}};
    const uint32_t pcm = rig.pcm16_table(sine(4410 + 32, 440, 16000), &loop);
    const uint32_t a = rig.new_voice(), b = rig.new_voice();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);

    // Score, one step per player call (100 ms): volumes ramp in over 30 ms and out over
    // 40 ms before each stop, so nothing clicks.
    int step = 0;
    rig.add_player([&](recomp_context* ctx) {
        switch (step++) {
        case 0: rig.start_voice(ctx, a, adpcm, 1.0f, 0x7000, 20, 30, 30000); break;   // A4 left
        case 4: rig.set_volume(ctx, a, 0, 40000); break;
        case 5:
            rig.stop_voice(ctx, a);
            rig.start_voice(ctx, b, pcm, 0.5f, 0x7000, 107, 30, 30000);  // A3 right
            break;
        case 9: rig.set_volume(ctx, b, 0, 40000); break;
        case 10:
            rig.stop_voice(ctx, b);
            rig.start_voice(ctx, a, adpcm, 0.75f, 0x5000, 64, 30, 30000);  // E4 centre, softer
            break;
        case 11: rig.start_voice(ctx, b, pcm, 0.5f, 0x5000, 64, 30, 30000); break;  // with A3
        case 14:
            rig.set_volume(ctx, a, 0, 40000);
            rig.set_volume(ctx, b, 0, 40000);
            break;
        case 15:
            rig.stop_voice(ctx, a);
            rig.stop_voice(ctx, b);
            break;
        default: break;
        }
        return 100000u;
    });
    for (int i = 0; i < 150; i++) rig.render(736);  // 2.5 s
    const auto& out = rig.all;
    audiokit::write_wav("audio_demo.wav", out, kRate);
    ASSERT_TRUE(std::filesystem::exists("audio_demo.wav"));

    // Pitch 1.0 is 440 Hz (before the first echo arrives at 0.25 s).
    EXPECT_NEAR(audiokit::zero_crossing_frequency(slice(out, 0, 0.05, 0.24), kRate), 440, 1.5);
    // Pitch 0.5 is 220 Hz: the second note's window, right channel (its DFT bin dominates
    // the echoes of the first note).
    const auto b_right = channel(out, 1, 5 * kCall + 2000, 9 * kCall);
    EXPECT_GT(audiokit::dft_amplitude(b_right, 220, kRate), 5 * audiokit::dft_amplitude(b_right, 440, kRate));
    EXPECT_NEAR(audiokit::zero_crossing_frequency(channel(out, 1, 5 * kCall + 2000, 5 * kCall + 11000), kRate), 220, 3);

    // Levels follow pan: A at pan 20 is louder left by the pan table's ratio, B at 107 right.
    auto gain = [](int p) { return std::cos(p / 127.0 * M_PI / 2); };
    const double a_l = audiokit::dft_amplitude(slice(out, 0, 0.05, 0.24), 440, kRate);
    const double a_r = audiokit::dft_amplitude(slice(out, 1, 0.05, 0.24), 440, kRate);
    EXPECT_NEAR(a_l / a_r, gain(20) / gain(107), 0.05 * gain(20) / gain(107));
    const double b_l = audiokit::dft_amplitude(channel(out, 0, 5 * kCall + 2000, 5 * kCall + 10000), 220, kRate);
    const double b_r = audiokit::dft_amplitude(channel(out, 1, 5 * kCall + 2000, 5 * kCall + 10000), 220, kRate);
    EXPECT_NEAR(b_r / b_l, gain(20) / gain(107), 0.1 * gain(20) / gain(107));
    // Levels follow volume: the third note (volume 0x5000 at the centre) against the first
    // (0x7000 at pan 20): squared volumes times the pan gains.
    const double c_l = audiokit::dft_amplitude(channel(out, 0, 10 * kCall + 2000, 10 * kCall + 10000), 330, kRate);
    const double want = (std::pow(0x5000, 2) / std::pow(0x7000, 2)) * gain(64) / gain(20);
    EXPECT_NEAR(c_l / a_l, want, 0.1 * want);

    // Echo: the first note comes back 0.25 s later in both channels.
    EXPECT_GT(audiokit::dft_amplitude(slice(out, 1, 0.30, 0.40), 440, kRate), 1.5 * a_r);

    // No clicks: no step between neighbouring samples beyond what the tones themselves make.
    for (int which : {0, 1}) EXPECT_LT(audiokit::max_step(channel(out, which)), 1800) << "channel " << which;
    // And silence once the echoes have died away.
    EXPECT_LT(audiokit::rms(slice(out, 0, 2.45, 2.5)), 200);
}

}  // namespace
}  // namespace demo_test
