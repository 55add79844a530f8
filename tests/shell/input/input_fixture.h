#pragma once
// Shared set-up of the input tests: per-process scripted files named by the environment
// (set before anything reads it), SDL with the dummy video driver when there is no display,
// a settings folder, and every input module put back to its start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "kit.h"

namespace input_test {

// The scripted files of this process.
std::filesystem::path input_file();
std::filesystem::path pad_file();
void write_input(const std::string& text);
void write_pad(const std::string& text);

// SDL video and game controllers, started once per process.
void start_sdl();

class InputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes settings.json with this text and points the settings at its folder.
    void write_settings(const std::string& text);
    std::string settings_text() const;
    void advance(std::chrono::milliseconds ms) { clock_.advance(ms); }
    kit::TempDir dir_;
    kit::ManualClock clock_;
};

}  // namespace input_test
