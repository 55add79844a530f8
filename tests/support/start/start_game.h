#pragma once
// The generated test game, started with start_game and start_runtime as the shell does it:
// StartGameTest registers it in a fresh configuration folder (dir_) for each test; config()
// makes a start record around an event pump; StartObserved holds what the game saw.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recomp/runtime_config.h"

namespace kit {

// Written on console threads, read by the test after start_runtime.
struct StartObserved {
    std::atomic<int> entries{0};
    bool on_start_thread = false;
    bool boot_values = false;
    bool code_copied = false;
    bool odd_float = false;
    uint32_t dma_bytes[7] = {};
    int timer_messages = 0;
    std::atomic<bool> ran{false};
    std::atomic<int> pumps{0};
    std::atomic<int> pumps_after_ran{0};
    std::string error;
    std::atomic<bool> error_shown{false};
};
StartObserved& start_observed();
// The cartridge image (made by SetUpTestSuite).
const std::vector<uint8_t>& start_game_image();

// Event pumps: quit once the game has done its work and a few more pumps went by (or after
// 20 s); quit at the 30th pump; quit a few pumps after the boot reported an error (the
// start-up threads can take a while on a loaded machine), or after 20 s.
void pump_until_ran(void*);
void pump_then_quit(void*);
void pump_until_error(void*);

class StartGameTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    static void reset_observed();
    // Version 0.1.0-dev, the pump, errors recorded, the null renderer.
    static recomp::RuntimeConfig config(void (*update)(void*));

    std::filesystem::path dir_;
};

}  // namespace kit
