// Two hooks on hot game paths. A music voice start with 500 restored samples loaded, for a
// wave record no sample replaces (the digest of its first 256 bytes, its name formatted, the
// two table lookups), against the same digest over 256 host bytes, the same snprintf and a
// std::unordered_map lookup among 500 names. One heap-trace event (memset's hook, the trace on:
// a 10-frame stack and the copy into the ring) against glibc's backtrace of 10 frames.
#include <benchmark/benchmark.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"
#include "sound/sound.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kRecord = 0x80100000, kData = 0x80101000;
std::filesystem::path g_folder;
std::filesystem::path folder() { return g_folder; }

std::string wav_of(uint32_t n) {
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; i++) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string data;
    for (uint32_t i = 0; i < n; i++) data += le(i * 37, 2);
    const std::string fmt = "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2);
    const std::string body = "WAVE" + fmt + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

void BM_VoiceStartWith500Samples(benchmark::State& state) {
    kit::TempDir dir;
    g_folder = dir.path();
    const auto pack = dir / "sample-packs" / "velmaran-samples";
    std::filesystem::create_directories(pack);
    for (uint32_t i = 0; i < 500; i++) kit::write_file(pack / (std::to_string(i + 100) + "-4-0000abcd.wav"), wav_of(i + 100));
    kit::reset();
    kit::write_string(game::mem::failure_format, "%d");
    kit::call(game::HeapInit, 0x80200000u, 0x200000u);
    morva::SoundServices s;
    s.settings.settings_folder = folder;
    morva::set_sound_services(s);
    morva::reset_restored_samples();
    kit::w32(kRecord + 0x0, 0x4);
    kit::w32(kRecord + 0x4, 4096);
    kit::w32(kRecord + 0x8, 2048);
    kit::w32(kRecord + 0xC, kData);
    for (uint32_t i = 0; i < 4096; i += 4) kit::w32(kData + i, i * 2654435761u);
    recomp_context ctx{};
    ctx.gpr[reg::sp] = 0xFFFFFFFF80180000ull;
    recomp::set_gpr32(&ctx, reg::a2, kRecord);
    morva::restore_sample(kit::rdram(), &ctx);  // the pack is read here, once
    for (auto _ : state) morva::restore_sample(kit::rdram(), &ctx);
    morva::reset_restored_samples();
    morva::set_sound_services({});
}
BENCHMARK(BM_VoiceStartWith500Samples);

void BM_DigestNameAndLookup(benchmark::State& state) {
    std::vector<uint8_t> data(4096);
    for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 131);
    std::unordered_map<std::string, std::vector<int16_t>> table;
    for (uint32_t i = 0; i < 500; i++) table.emplace(std::to_string(i + 100) + "-4-0000abcd", std::vector<int16_t>(i + 100));
    std::string name;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.data());
        uint32_t h = 0x811C9DC5u;
        for (std::size_t i = 0; i < 256; i++) h = (h ^ data[i]) * 16777619u;
        char text[40];
        const int n = std::snprintf(text, sizeof text, "%u-%u-%08x", 2048u, 4u, h);
        name.assign(text, static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(table.find(name));
    }
}
BENCHMARK(BM_DigestNameAndLookup);

void BM_TracedEvent(benchmark::State& state) {
    kit::reset();
    recomp_context ctx{};
    recomp::set_gpr32(&ctx, reg::a0, 0x80300000);
    recomp::set_gpr32(&ctx, reg::a2, 64);
    game::morva_heap_trace_call(kit::rdram(), &ctx, 1);  // the ring is made at the first event
    for (auto _ : state) game::morva_heap_trace_call(kit::rdram(), &ctx, 1);
    morva::reset_heap_trace();
}
BENCHMARK(BM_TracedEvent);

void BM_Backtrace10(benchmark::State& state) {
    void* frames[10];
    for (auto _ : state) benchmark::DoNotOptimize(backtrace(frames, 10));
}
BENCHMARK(BM_Backtrace10);

}  // namespace

int main(int argc, char** argv) {
    setenv("MORVA_HEAP_TRACE", "1", 1);
    return bench::run_with_ratios(argc, argv,
                                  {{"voice start vs digest, name and lookup:", "BM_VoiceStartWith500Samples",
                                    "BM_DigestNameAndLookup"},
                                   {"traced event vs backtrace of 10:", "BM_TracedEvent", "BM_Backtrace10"}});
}
