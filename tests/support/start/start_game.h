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

#include "recomp/games.h"
#include "recomp/runtime_config.h"

namespace game {
void test_add_one(uint8_t* rdram, recomp_context* ctx);
void test_twice(uint8_t* rdram, recomp_context* ctx);
void test_os_stub(uint8_t* rdram, recomp_context* ctx);
void test_patched(uint8_t* rdram, recomp_context* ctx);
}  // namespace game

namespace kit {

// Small functions of the generated game, each native (a stand-in) with its MIPS body in the
// image at its cartridge offset (code section: cartridge 0x1000, console 0x80000400):
//   add_one     v0 = a0 + 1      (addiu v0, a0, 1)
//   twice       v0 = a0 * 2      (sll v0, a0, 1)
//   os_stub     a runtime replacement: cartridge size 0, no MIPS body
//   patched     the edition's patch code replaces it: v0 = a0 + 7; the image still holds
//               the cartridge's body, v0 = a0 + 100 (tests register the patch section)
// Every body is 12 bytes (the instruction, jr ra, nop).
inline constexpr uint32_t start_game_code_rom = 0x1000;
inline constexpr uint32_t start_game_code_ram = 0x80000400;
inline constexpr uint32_t start_game_add_one = 0x80000700;
inline constexpr uint32_t start_game_twice = 0x80000740;
inline constexpr uint32_t start_game_os_stub = 0x80000780;
inline constexpr uint32_t start_game_patched = 0x800007C0;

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
    // Called first by the game's entry when set (on the "Game Start Thread", mods loaded).
    void (*on_entry)(uint8_t* rdram, recomp_context* ctx) = nullptr;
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
    // The game record SetUp registers (to register it changed, after reset_games_for_test).
    static recomp::GameEntry game_entry();

    std::filesystem::path dir_;
};

}  // namespace kit
