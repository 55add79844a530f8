// The program with a stand-in game entry and the digest of a generated image, for
// end-to-end tests of the real start-up order. MORVA_TEST_DIGEST names the original
// variant's digest (hex); MORVA_TEST_ENTRY picks what the stand-in game does:
//   "wait"   marks game frames until the player quits
//   "crash"  writes through a bad address
//   "freeze" marks frames for half a second, stops for three seconds, then marks again
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "consoleos/threads.h"
#include "platform/env.h"
#include "program.h"
#include "session.h"

namespace game {
GAME_FUNC(test_standin_entry) {
    const auto mode = platform::env_switch("MORVA_TEST_ENTRY").value_or("wait");
    if (mode == "crash") *reinterpret_cast<volatile uint32_t*>(16) = 1;
    const auto start = std::chrono::steady_clock::now();
    while (!morva::quitting.load()) {
        const auto t = std::chrono::steady_clock::now() - start;
        const bool marking = mode != "freeze" || t < std::chrono::milliseconds(500) || t > std::chrono::milliseconds(3500);
        if (marking) morva::mark_game_frame("test game");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw consoleos::thread_terminated();
}
}  // namespace game

int main(int argc, char** argv) {
    morva::ProgramOptions options;
    options.entry = game::test_standin_entry;
    if (const char* d = std::getenv("MORVA_TEST_DIGEST")) options.digests[0] = std::strtoull(d, nullptr, 16);
    if (const char* ms = std::getenv("MORVA_TEST_FREEZE_MS")) {
        morva::WatchdogTiming t;
        t.freeze_ms = std::atoll(ms);
        t.poll_ms = 100;
        t.resume_ms = 100;
        t.audio_wait_ms = 200;
        morva::set_watchdog_timing(t);
    }
    return morva::run_program(argc, argv, options);
}
