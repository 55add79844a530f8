#pragma once
// Shared by the mod tests: a fresh configuration folder with the generated test game
// registered (mod game id "morva"), mods written into its mods folder, and start_runtime run
// to its end at once so that it scans them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mod_builder.h"
#include "recomp/mods.h"
#include "recomp/runtime.h"
#include "start_game.h"

namespace mods_test {

namespace fs = std::filesystem;
using recomp::mods::ModOpenError;

inline std::string read_text(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

class ModsTest : public kit::StartGameTest {
protected:
    void SetUp() override {
        kit::StartGameTest::SetUp();
        fs::create_directories(mods());
    }
    fs::path mods() const { return dir_ / "mods"; }
    // Runs start_runtime with the exit already asked for: the folders are made, the mods
    // scanned and mods.json read, and nothing boots. Returns what it printed.
    std::string start_and_quit() {
        recomp::quit();
        testing::internal::CaptureStdout();
        recomp::start_runtime(config(nullptr));
        return testing::internal::GetCapturedStdout();
    }
    // A local context that takes mods of the game "morva", scanned from the mods folder.
    std::vector<recomp::mods::ModOpenErrorDetails> scan(recomp::mods::ModContext& context) {
        context.register_mod_game_id("morva");
        testing::internal::CaptureStdout();
        auto errors = context.scan_mod_folder(mods());
        testing::internal::GetCapturedStdout();
        return errors;
    }
};

}  // namespace mods_test
