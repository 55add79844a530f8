// One second of game audio: a sound of 16 tracks started with DcmAddSound plays 16 voices
// (16-bit tones at pitches between 0.6 and 1.4), and 60 retraces go from the game side (the
// frame step, the sequencer and voice handlers, alAudioFrame, the audio task) through aspMain
// to the audio interface. The anchor is a plain C++ mix loop of the same voices (linear
// interpolation, volume and pan, stereo accumulation) over the same length.
// Counters: "audio_s_per_s" is the real-time factor; "outside_asp" the share of the time
// spent outside aspMain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "audio/os_calls.h"
#include "audio_kit.h"
#include "function_table.h"
#include "heap/heap.h"
#include "kit.h"
#include "recomp/sections.h"
#include "rsp/rsp.h"
#include "ratio_reporter.h"
#include "memory/memory.h"
#include "memory/records/libs.h"

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 16;
constexpr int kRetraces = 60;

// Bytes waiting in the audio interface's place: ai_set_next_buffer adds to it, ai_get_length
// reports it and the benchmark loop drains it once per retrace.
uint32_t g_queued = 0;
// Hands the requested rate back as the actual one, so the game works with exactly 44100.
void ai_set_frequency(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0])); }
void ai_get_length(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, g_queued); }
void ai_set_next_buffer(uint8_t*, recomp_context* ctx) {
    g_queued += static_cast<uint32_t>(ctx->gpr[reg::a1]);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

// Gives nine pitches in turn: voice 0 gets 0.6, voice 4 gets 1.0, voice 8 gets 1.4 and voice 9
// starts over at 0.6. Both benchmarks use it, so they resample by the same steps.
float pitch_of(int i) { return 0.6f + 0.8f * static_cast<float>(i % 9) / 8.0f; }

void set_up() {
    // The function map is filled once per process, while everything after this block is rebuilt
    // for every iteration.
    static bool registered = false;
    if (!registered) {
        registered = true;
        recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
        recomp::clear_function_map();
        recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
        // The three interface doubles are added after the code sections are loaded, so that they
        // take the place of the game's own entries.
        recomp::add_function(game::fn::osAiSetFrequency_recomp, ai_set_frequency);
        recomp::add_function(game::fn::osAiGetLength_recomp, ai_get_length);
        recomp::add_function(game::fn::osAiSetNextBuffer_recomp, ai_set_next_buffer);
    }
    kit::reset();
    audiokit::audio_reset();
    audiokit::plant_ucode_data();
    for (uint32_t i = 0; i < 0xF80; i += 4) kit::w32(game::mem::ucode_data + i, kit::r32(audiokit::ucode_data_address + i));
    audiokit::plant_synth_data();
    audiokit::plant_preset(1, 2048, {{0, 1024, 0, 0, 0, 0, 0, 0}});
    kit::w32(0x800E4E70u, 0);
    kit::w32(game::mem::tv_type, 1);
    const float bound = 2.0f;
    uint32_t w;
    // The word writer takes an integer, so the float's bits are copied over: 2.0 becomes
    // 0x40000000.
    std::memcpy(&w, &bound, 4);
    kit::w32(game::mem::pitch_bound, w);
    for (uint32_t i = 0; i < 4; i++) kit::w32(game::mem::pitch_table + 4 * i, 0);
    const uint32_t heap = audiokit::audio_alloc(0x100000);
    kit::call(game::HeapInit, heap, 0x100000u);
    // The heap and the rate are in place before AudioInit runs, and the sequencer is set up after
    // it.
    kit::w16(game::mem::rate, static_cast<uint16_t>(kRate));
    kit::call(game::AudioInit);
    kit::call(game::SoundSeqInit);

    // A 2 s tone of 100 samples per period.
    const uint32_t n = 2 * kRate;
    std::vector<int16_t> v(n);
    // The tone has 88200 samples. The highest pitch, 1.4, reads about 61740 of them in one second,
    // so no voice reaches the end during the run.
    for (uint32_t i = 0; i < n; i++) v[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * i / 100.0)));
    const uint32_t base = audiokit::audio_alloc(2 * n + 16);
    audiokit::write_samples(base, v);
    const uint32_t wave = audiokit::audio_alloc(16);
    kit::w32(wave + 0x04, 2 * n);
    kit::w32(wave + 0x08, 0xFFFFFFFFu);
    kit::w32(wave + 0x0C, base);
    const uint32_t instruments = audiokit::audio_alloc(16);
    kit::w32(instruments, wave);
    // Every track starts its voice on the first step: pitch (shift 2), volume, pan, start.
    std::vector<uint8_t> stream;
    for (int t = 0; t < kVoices; t++) {
        // The rate is stored in 14 bits with the shift of 2 above them. Pitch 0.6 gives 26460,
        // shifted down 6615, and with the shift bits 0x99D7, written as 0xD7 then 0x99. At pitch
        // 1.4 the shifted value is about 15435, still under the limit of 16383; unshifted it would
        // not fit.
        const uint32_t hz = static_cast<uint32_t>(pitch_of(t) * kRate);
        const uint32_t l = (2u << 14) | (hz >> 2);
        stream.insert(stream.end(), {0x72, static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8), 200,
                                     static_cast<uint8_t>(t * 16)});
    }
    // The waits follow the commands of all the tracks, so the stream is ordered by step and not by
    // track: 16 times 5 bytes, then 16 single bytes, 96 in all.
    for (int t = 0; t < kVoices; t++) stream.push_back(0xFF);  // long waits
    const uint32_t bytes = audiokit::audio_alloc(static_cast<uint32_t>(stream.size()));
    for (size_t i = 0; i < stream.size(); i++) kit::w8(bytes + static_cast<uint32_t>(i), stream[i]);
    const uint32_t def = audiokit::audio_alloc(0x18);
    kit::w32(def + game::mem::sound_def::tracks, kVoices);
    // The largest positive signed length keeps the sound from ending within the 60 retraces.
    kit::w32(def + game::mem::sound_def::length, 0x7FFFFFFF);
    kit::w32(def + game::mem::sound_def::instruments, instruments);
    kit::w32(def + game::mem::sound_def::stream, bytes);
    const uint32_t out = audiokit::audio_alloc(8);
    kit::call(game::DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u);
    // Cleared last, so that nothing queued during the set-up or the previous iteration counts in
    // the first retrace.
    g_queued = 0;
}

void BM_GameAudioSecond(benchmark::State& state) {
    double asp_s = 0, total_s = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        set_up();
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        for (int r = 0; r < kRetraces; r++) {
            // One retrace plays 44100 / 60 = 735 stereo samples of 4 bytes, 2940 bytes in all. The
            // comparison keeps the unsigned count from wrapping when less than that is queued.
            g_queued = g_queued > 735 * 4 ? g_queued - 735 * 4 : 0;
            // The step's result is where BuildAudioTask starts, and the task it builds is then run
            // from the task record, so these three calls must stay in this order.
            const uint32_t end = kit::call(game::AudioFrameStep).u32();
            kit::call(game::BuildAudioTask, end);
            const auto a = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(rsp::run_audio_task(kit::rdram(), game::mem::task + game::mem::sc_task::task));
            // Only the task run is added here; total_s covers the whole loop, and the difference
            // between them becomes outside_asp.
            asp_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
            samples += kit::r16(game::mem::frame_samples);
        }
        total_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    state.counters["audio_s_per_s"] = static_cast<double>(samples) / kRate / total_s;
    state.counters["outside_asp"] = (total_s - asp_s) / total_s;
    // Checks that the sound really plays: with 16 of the 32 voices taken, 16 are free and the
    // counter shows 16; any other number shows -1.
    state.counters["voices"] = kit::call(game::VoiceGetFreeCount).u32() == 32u - kVoices ? kVoices : -1;
}
BENCHMARK(BM_GameAudioSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same voices mixed by a plain loop.
void BM_PlainMixSecond(benchmark::State& state) {
    std::vector<int16_t> tone(2 * kRate);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * i / 100.0)));
    // Two 32-bit sums per sample for 44160 samples, which is 60 frames of 736. Sixteen voices can
    // add up to about 89600, too much for 16 bits.
    std::vector<int32_t> mix(2 * 44160);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0);
        for (int v = 0; v < kVoices; v++) {
            // The gains follow a cosine and a sine of the same angle, so every voice has the same
            // power wherever it is panned. The last angle is 1.5, just under a quarter turn, so
            // neither gain turns negative.
            const float step = pitch_of(v), left = std::cos(v * 0.1f) * 0.7f, right = std::sin(v * 0.1f) * 0.7f;
            float pos = 0;
            for (size_t i = 0; i < 44160; i++, pos += step) {
                // The whole part picks the sample and the fraction blends it with the next:
                // position 1.2 gives tone[1] plus 0.2 of the way to tone[2]. The highest index is
                // near 61824, inside the 88200 samples.
                const size_t k = static_cast<size_t>(pos);
                const float f = pos - static_cast<float>(k);
                const float s = tone[k] + f * static_cast<float>(tone[k + 1] - tone[k]);
                mix[2 * i] += static_cast<int32_t>(s * left);
                mix[2 * i + 1] += static_cast<int32_t>(s * right);
            }
        }
        benchmark::DoNotOptimize(mix.data());
    }
    // The value is the seconds of audio made by one iteration; the flag multiplies it by the
    // iterations and divides by the time, giving a real-time factor like the game side's.
    state.counters["audio_s_per_s"] = benchmark::Counter(44160.0 / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainMixSecond)->Unit(benchmark::kMillisecond);

}  // namespace
int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"a second of game audio / the plain mix", "BM_GameAudioSecond", "BM_PlainMixSecond"}});
}
