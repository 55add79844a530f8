// The melody on the real runtime: start_runtime boots a test game whose main thread sets up
// the game's scheduler, audio thread and sequencer and starts the melody with DcmAddSound.
// The runtime's VI thread sends the retraces, its task thread runs aspMain on the audio
// tasks, and the audio interface hands every frame to the start record's audio callbacks,
// which answer with queued amounts the test chooses. The result is kept as
// game_audio_runtime.wav; the checks hold for that file.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "null_renderer.h"
#include "audio/audio.h"
#include "audio_fixture.h"
#include "console.h"
#include "consoleos/consoleos.h"
#include "function_table.h"
#include "libs/sched/sched.h"
#include "recomp/games.h"
#include "recomp/memory.h"
#include "recomp/runtime.h"
#include "recomp/runtime_config.h"
#include "recomp/sections.h"
#include "rsp/rsp.h"
#include "memory/memory.h"

namespace fs = std::filesystem;

namespace {

using namespace audiotest;

constexpr uint32_t kMainOffset = 0x000, kIdleOffset = 0x100;  // in the test's code section
constexpr uint32_t kSectionRom = 0xF0000;                     // after the game's code
constexpr uint32_t kSectionRam = game::mem::game_code_start + (kSectionRom - game::code_rom_offset);
constexpr uint32_t kScheduler = 0x800DAA00u;
constexpr int kFrames = 100;  // handed frames before the pump quits: about 1.7 s

// The queued amounts (in frames of the audio interface) the length callback answers in turn,
// and the frame the game sizes from each: 816 samples less what is queued beyond a frame,
// in steps of 16, between 736 and 816. Far more than a frame queued gives the minimum.
const std::map<uint32_t, uint32_t> kSizeFor = {
    {0, 816}, {200, 800}, {220, 768}, {240, 752}, {260, 736}, {5000, 736},
};
constexpr uint32_t kReported[] = {0, 200, 220, 240, 260, 5000};

struct Handed {
    uint32_t frames;      // stereo frames in the buffer
    uint32_t sized_from;  // the amount answered before it was built
    uint64_t retrace;     // retraces seen when it was handed
};

// What the callbacks saw, written on runtime threads.
struct Observed {
    std::mutex m;
    std::vector<int16_t> played;
    std::vector<Handed> handed;
    uint32_t last_reported = 0;
    size_t next_report = 0;
    uint32_t frequency = 0;
    std::atomic<uint64_t> retraces{0};
    std::atomic<int> handed_count{0};
    std::atomic<bool> melody_started{false};
    std::string error;
} g;

std::vector<uint8_t> g_image;

void queue_samples(int16_t* samples, uint32_t count) {
    // The buffer lies in console memory in its word layout: read it by console address.
    const uint32_t address =
        static_cast<uint32_t>(reinterpret_cast<uint8_t*>(samples) - recomp::rdram_base()) + recomp::rdram_base_address;
    const auto v = audiokit::read_samples(address, count);
    std::lock_guard lock(g.m);
    g.played.insert(g.played.end(), v.begin(), v.end());
    g.handed.push_back({count / 2, g.last_reported, g.retraces.load()});
    g.handed_count++;
}
uint32_t frames_remaining() {
    std::lock_guard lock(g.m);
    g.last_reported = kReported[g.next_report++ % std::size(kReported)];
    return g.last_reported;
}
void set_frequency(uint32_t hz) {
    std::lock_guard lock(g.m);
    g.frequency = hz;
}
void on_retrace() { g.retraces++; }
void record_error(const char* text) { g.error = text; }

recomp::RspUcodeFunc* microcode(const consoleos::renderer::OSTask* task) { return task->type == 2 ? aspMain : nullptr; }

std::chrono::steady_clock::time_point g_pump_start;
// Quits once enough frames were handed, or after 60 s (the checks then tell what was missing).
void pump(void*) {
    if (g.handed_count >= kFrames || std::chrono::steady_clock::now() - g_pump_start > std::chrono::seconds(60))
        recomp::quit();
}

}  // namespace

namespace game {

GAME_FUNC(test_audio_idle) { consoleos::run_idle_loop(rdram); }

// The game's side: data, scheduler, audio thread, sequencer, the melody; then it waits for good.
GAME_FUNC(test_audio_main) {
    const uint32_t idle = kit::alloc(0x200, 16), idle_stack = kit::alloc(0x2000, 16);
    kit::call(osCreateThread_recomp, idle, 1u, kSectionRam + kIdleOffset, 0u, idle_stack + 0x2000, 0u);
    kit::call(osStartThread_recomp, idle);
    plant_audio_data();
    const uint32_t def = melody_definition();
    const uint32_t stack = kit::alloc(0x2000, 16);
    kit::call(osCreateScheduler, kScheduler, stack + 0x2000, 12u, 2u, 1u);
    kit::call(StartAudioThread, kScheduler, static_cast<uint32_t>(kRate), 11u, 5u);
    kit::call(SoundSeqInit);
    const uint32_t out = kit::alloc(8, 8);
    kit::call(DcmAddSound, out, out + 4, def, 255u, 128u, 0u, 0xFFFFFFFFu, 0u);
    g.melody_started = true;
    const uint32_t q = kit::mesg_queue(1);
    for (;;) kit::recv(q, true);
}

GAME_FUNC(test_audio_entry) {
    ctx->gpr[reg::sp] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(0x803FFFF0u)));
    const uint32_t main = kit::alloc(0x200, 16), main_stack = kit::alloc(0x4000, 16);
    kit::call(osCreateThread_recomp, main, 2u, kSectionRam + kMainOffset, 0u, main_stack + 0x4000, 10u);
    kit::call(osStartThread_recomp, main);  // from the "Game Start Thread": runs at once
}

}  // namespace game

namespace {

CodeFunction g_functions[] = {
    {game::test_audio_main, kMainOffset, 0x100},
    {game::test_audio_idle, kIdleOffset, 0x100},
};
CodeSection g_sections[2];

std::vector<double> window(const std::vector<int16_t>& out, int which, double from_s, double to_s) {
    std::vector<double> v;
    const size_t from = static_cast<size_t>(from_s * kRate), to = static_cast<size_t>(to_s * kRate);
    for (size_t i = from; i < to && 2 * i + 1 < out.size(); i++) v.push_back(out[2 * i + static_cast<size_t>(which)]);
    return v;
}
double onset(const std::vector<int16_t>& out, int which, double from_s, int level) {
    for (size_t i = static_cast<size_t>(from_s * kRate); 2 * i + 1 < out.size(); i++)
        if (std::abs(out[2 * i + static_cast<size_t>(which)]) > level) return static_cast<double>(i) / kRate;
    return -1;
}

TEST(RuntimeAudioTest, AudioThreadHandsOneFramePerRetraceSizedFromTheQueue) {
    // A cartridge image whose code area is empty: every game function is native.
    g_image.assign(0x101000 + 0x40, 0);
    const uint8_t mark[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(mark), std::end(mark), g_image.begin());
    const std::string name = "MORVA AUDIO";
    std::copy(name.begin(), name.end(), g_image.begin() + 0x20);
    g_sections[0] = *game::code_section();
    g_sections[1] = CodeSection{kSectionRom, kSectionRam, 0x200, g_functions, 2, nullptr, 0,
                                game::code_section_index == 0 ? 1u : 0u};
    recomp::register_code_sections(g_sections, 2, game::total_section_count);

    const fs::path dir = fs::temp_directory_path() / ("morva-audio-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    recomp::reset_games_for_test();
    recomp::set_config_folder(dir);
    recomp::GameEntry entry;
    entry.rom_hash = XXH3_64bits(g_image.data(), g_image.size());
    entry.internal_name = "MORVA AUDIO";
    entry.display_name = "Morva Audio";
    entry.game_id = "audio";
    entry.mod_game_id = "morva";
    entry.entrypoint_address = static_cast<int64_t>(0xFFFFFFFF80000400ull);
    entry.entrypoint = game::test_audio_entry;
    recomp::register_game(entry);
    {
        std::ofstream f(dir / "image.z64", std::ios::binary);
        f.write(reinterpret_cast<const char*>(g_image.data()), static_cast<std::streamsize>(g_image.size()));
    }
    ASSERT_EQ(recomp::check_and_store_rom(dir / "image.z64", "audio"), recomp::RomCheck::Valid);
    recomp::reset_runtime_for_test();

    recomp::RuntimeConfig c;
    c.version = {0, 1, 0, "-dev"};
    c.window.update_gfx = pump;
    c.error.message_box = record_error;
    c.renderer.create_render_context = kit::null_renderer;
    c.rsp.get_rsp_microcode = microcode;
    c.audio.queue_samples = queue_samples;
    c.audio.get_frames_remaining = frames_remaining;
    c.audio.set_frequency = set_frequency;
    c.events.vi_callback = on_retrace;
    const bool retry[7] = {true, true, true, true, false, true, true};  // as the shell sets them
    std::copy(std::begin(retry), std::end(retry), c.retry_when_full);
    recomp::start_game("audio");
    g_pump_start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    recomp::start_runtime(c);
    testing::internal::GetCapturedStdout();
    recomp::reset_runtime_for_test();
    fs::remove_all(dir);

    // Every runtime thread has ended: what the callbacks saw is settled.
    EXPECT_EQ(g.error, "");
    EXPECT_TRUE(g.melody_started);
    EXPECT_EQ(g.frequency, static_cast<uint32_t>(kRate));
    const auto& out = g.played;
    audiokit::write_wav("game_audio_runtime.wav", out, kRate);
    ASSERT_GE(g.handed.size(), static_cast<size_t>(kFrames));

    // Each frame is sized from what was queued when it was built.
    std::map<uint32_t, int> seen;
    int wrong = 0;
    std::string first_wrong;
    for (size_t i = 0; i < g.handed.size(); i++) {
        const Handed& h = g.handed[i];
        seen[h.sized_from]++;
        if (h.frames == kSizeFor.at(h.sized_from)) continue;
        if (wrong++ == 0)
            first_wrong = "frame " + std::to_string(i) + ": " + std::to_string(h.frames) + " built with " +
                          std::to_string(h.sized_from) + " queued";
    }
    EXPECT_EQ(wrong, 0) << first_wrong;
    EXPECT_EQ(seen.size(), kSizeFor.size());

    // About one frame per retrace: the retraces between the first and the last handed frame
    // against the frames handed in between. Never ahead; behind where the game's threads missed
    // retraces, as they do on the console when a full message queue drops them: a machine busy
    // with other work has handed seven frames for every ten retraces. A frame every other
    // retrace is half of them at most.
    const double retraces = static_cast<double>(g.handed.back().retrace - g.handed.front().retrace);
    const double frames = static_cast<double>(g.handed.size() - 1);
    EXPECT_LE(frames, retraces + 2) << retraces;
    EXPECT_GE(frames, 0.55 * retraces) << retraces;

    // The melody: its first note on the left at 441 Hz, the second 500 ms later on the right
    // at 330.75 Hz (the frames before DcmAddSound are silent).
    const double start = onset(out, 0, 0.0, 2000);
    ASSERT_GE(start, 0.0);
    ASSERT_GT(out.size(), static_cast<size_t>(2 * (start + 1.0) * kRate));
    EXPECT_NEAR(audiokit::zero_crossing_frequency(window(out, 0, start + 0.05, start + 0.45), kRate), 441.0, 2.0);
    EXPECT_GT(audiokit::rms(window(out, 0, start + 0.05, start + 0.45)),
              20 * audiokit::rms(window(out, 1, start + 0.05, start + 0.45)) + 1);
    EXPECT_NEAR(onset(out, 1, start + 0.2, 2000) - start, 0.5, 0.005);
    EXPECT_NEAR(audiokit::zero_crossing_frequency(window(out, 1, start + 0.55, start + 0.95), kRate), 330.75, 2.0);
}

}  // namespace
