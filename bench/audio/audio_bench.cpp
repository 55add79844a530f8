// One second of 44.1 kHz stereo with 16 and 32 playing voices (ADPCM and 16-bit tables at
// pitches between 0.6 and 1.4), rendered through the synthesis library and aspMain, and
// through aspMain alone on the same lists; the anchor is a plain C++ mix loop of the same
// voices (linear interpolation, volume and pan, stereo accumulation) over the same length.
// The counter "audio_s_per_s" is the real-time factor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kit.h"
#include "ratio_reporter.h"
#include "synth_rig.h"

namespace {

// Measures how much faster than real time voices are synthesised, in three ways. set_up plants two
// sine tables and a player that starts the voices; one benchmark times the whole render, another
// renders first, saves the command lists and times only their replay, and a third mixes equivalent
// voices in plain C++. All three cover 60 frames of 736 stereo samples per iteration, so their
// times compare directly.
constexpr int kRate = 44100;
constexpr int kFrame = 736;
constexpr int kFrames = 60;  // 44160 samples: one second

std::vector<int16_t> tone(int n, double freq) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * freq * i / kRate)));
    return v;
}

// Cycles through nine pitches: voice 0 gets 0.6, voice 4 gets 1.0, voice 8 gets 1.4 and voice 9
// starts again at 0.6.
float pitch_of(int i) { return 0.6f + 0.8f * static_cast<float>(i % 9) / 8.0f; }

// Sets up a synthesiser with `voices` voices started at sample 0.
void set_up(synthkit::Rig& rig, int voices) {
    kit::reset();
    audiokit::audio_reset();
    synthkit::Options o;
    o.voices = 32;
    o.updates = 96;
    o.heap_size = 0x100000;
    rig.start(o);
    const auto book = audiokit::tone_codebook(2 * M_PI * 440 / kRate);
    // Three seconds of samples outlast the run: at pitch 1.4 a voice uses about 1.4 * 44160 =
    // 61824 of the 132300, so no ADPCM voice runs out.
    const uint32_t adpcm = rig.adpcm_table(audiokit::adpcm_encode(tone(3 * kRate, 440), book), book);
    // The 4410-sample loop holds exactly 44 periods of 440 Hz, so the wrap has no jump. Being
    // static, it stays valid after this function returns.
    static const synthkit::Loop loop{0, 4410, -1, {}};
    const uint32_t pcm = rig.pcm16_table(tone(4410 + 32, 440), &loop);
    std::vector<uint32_t> v;
    for (int i = 0; i < voices; i++) v.push_back(rig.new_voice());
    bool started = false;
    // The player runs during later renders, so it takes the handles by value; the rig is held by
    // reference and must outlive it. The flag is the lambda's own copy, so the voices start on the
    // first call only.
    rig.add_player([&rig, v, adpcm, pcm, started](recomp_context* ctx) mutable {
        if (!started)
            for (size_t i = 0; i < v.size(); i++)
                rig.start_voice(ctx, v[i], i % 2 ? pcm : adpcm, pitch_of(static_cast<int>(i)), 0x6000,
                                static_cast<uint8_t>((i * 37) % 128), 0, 0);
        started = true;
        return 1000000u;
    });
}

void BM_LibraryAndAspMain(benchmark::State& state) {
    synthkit::Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        set_up(rig, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int f = 0; f < kFrames; f++) rig.render(kFrame);
    }
    // One iteration makes 44160 / 44100, about 1.001 seconds of audio; the rate divides the total
    // by the measured time, so 10 ms per iteration reads as about 100.
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * kFrame / kRate,
                                                         benchmark::Counter::kIsRate);
}

void BM_AspMainOnly(benchmark::State& state) {
    synthkit::Rig rig;
    set_up(rig, static_cast<int>(state.range(0)));
    // Keep every frame's list: copy them one after another into a list area of their own.
    std::vector<std::pair<uint32_t, int32_t>> lists;
    uint32_t at = 0x80400000u;
    for (int f = 0; f < kFrames; f++) {
        rig.render(kFrame);
        const int32_t bytes = 8 * rig.last_command_count;
        // Every frame's list is read from the same address, so it is copied before the next render
        // can replace it.
        for (int32_t i = 0; i < bytes; i += 4) kit::w32(at + static_cast<uint32_t>(i), kit::r32(audiokit::list_address + static_cast<uint32_t>(i)));
        lists.push_back({at, bytes});
        // Moves on by a multiple of 64 and leaves a gap of at most 64 bytes: a list of 128 bytes
        // advances by 192.
        at += static_cast<uint32_t>(bytes + 64) & ~63u;
    }
    for (auto _ : state)
        for (const auto& [list, bytes] : lists) benchmark::DoNotOptimize(audiokit::run_raw(list, bytes));
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * kFrame / kRate,
                                                         benchmark::Counter::kIsRate);
    state.counters["commands_per_frame"] = static_cast<double>(lists.back().second / 8);
}

// The anchor: the same voices mixed by a plain loop.
void BM_PlainMixLoop(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const auto table = tone(4410 + 4, 440);
    // Sums are 32-bit because 32 voices at up to 12000 * 0x4800 / 32768 = 6750 each can reach
    // 216000, far beyond 16 bits; the clamp comes after the last voice.
    std::vector<int32_t> acc(2 * kFrame);
    std::vector<int16_t> out(2 * kFrame);
    std::vector<double> phase(static_cast<size_t>(voices));
    for (auto _ : state) {
        for (int f = 0; f < kFrames; f++) {
            std::fill(acc.begin(), acc.end(), 0);
            for (int v = 0; v < voices; v++) {
                const double step = pitch_of(v);
                const double pan = ((v * 37) % 128) / 127.0 * M_PI / 2;
                const int32_t gl = static_cast<int32_t>(0x4800 * std::cos(pan)), gr = static_cast<int32_t>(0x4800 * std::sin(pan));
                double p = phase[static_cast<size_t>(v)];
                for (int i = 0; i < kFrame; i++) {
                    const int k = static_cast<int>(p);
                    const double fr = p - k;
                    // At p = 10.25 this is three quarters of sample 10 and a quarter of sample 11.
                    // k is at most 4409, so k + 1 stays inside the table.
                    const int32_t s = static_cast<int32_t>(table[static_cast<size_t>(k)] + fr * (table[static_cast<size_t>(k) + 1] - table[static_cast<size_t>(k)]));
                    acc[static_cast<size_t>(2 * i)] += (s * gl) >> 15;
                    acc[static_cast<size_t>(2 * i + 1)] += (s * gr) >> 15;
                    p += step;
                    // Subtracting keeps the fraction, 4410.3 becoming 0.3; once is enough, as a
                    // step is at most 1.4.
                    if (p >= 4410) p -= 4410;
                }
                phase[static_cast<size_t>(v)] = p;
            }
            for (size_t i = 0; i < acc.size(); i++) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * kFrame / kRate,
                                                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LibraryAndAspMain)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AspMainOnly)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMixLoop)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
        {{"aspMain alone, 16 voices vs plain mix loop:", "BM_AspMainOnly/16", "BM_PlainMixLoop/16"},
         {"aspMain alone, 32 voices vs plain mix loop:", "BM_AspMainOnly/32", "BM_PlainMixLoop/32"}});
}
