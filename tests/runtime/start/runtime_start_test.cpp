// A generated test game started with start_game and start_runtime, quit from the event pump,
// and started again: the boot's work in rdram, the order of shutdown, and that every runtime
// thread has ended when start_runtime returns.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_game.h"
#include "consoleos/consoleos.h"
#include "consoleos/timers.h"
#include "mipsrecomp/decoder.h"
#include "platform/threads.h"
#include "recomp/games.h"
#include "recomp/heap.h"
#include "recomp/memory.h"
#include "recomp/mods.h"
#include "recomp/pi.h"
#include "recomp/run_state.h"
#include "recomp/runtime.h"
#include "recomp/sections.h"

namespace fs = std::filesystem;

namespace {

// One record shared by all the tests here, filled in while the test game and the pump run. The
// tests read it after start_runtime has returned, when the game's threads have ended.
kit::StartObserved& g = kit::start_observed();
const std::vector<uint8_t>& g_image = kit::start_game_image();
constexpr auto pump = kit::pump_until_ran;
constexpr auto pump_then_quit = kit::pump_then_quit;
constexpr auto pump_until_error = kit::pump_until_error;

// Linux lists one entry per thread of the process here, the caller's included; the dot entries are
// skipped. Tests compare counts from before and after a run, so threads that existed already do
// not matter.
int host_thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

class RuntimeStartTest : public kit::StartGameTest {};

TEST_F(RuntimeStartTest, BootsTheSelectedGameAndEndsEveryThreadOnQuit) {
    const int threads_before = host_thread_count();
    // The options outlive a test, so they are put back first: only then do the decode checks at
    // the end prove that this start set them.
    MipsRecomp::set_decoder_options({});  // every pseudo form on, as before any start
    recomp::start_game("test");
    testing::internal::CaptureStdout();
    // Returns only after the pump has asked to quit and shutdown is done, so what follows can read
    // g and the save file without waiting.
    recomp::start_runtime(config(pump));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(g.entries, 1);
    EXPECT_TRUE(g.on_start_thread);
    EXPECT_TRUE(g.boot_values);
    EXPECT_TRUE(g.code_copied);
    EXPECT_TRUE(g.odd_float);
    // An odd cartridge address and an odd length, so the copy cannot be made of whole words alone.
    for (int i = 0; i < 7; i++) EXPECT_EQ(g.dma_bytes[i], g_image[0x1003 + i]) << i;
    EXPECT_EQ(g.timer_messages, 3);
    EXPECT_TRUE(g.ran);
    EXPECT_GE(g.pumps, 5);
    EXPECT_NE(out.find("Initializing recomp heap at offset 0x01000000 with size 0x1F000000\n"), std::string::npos)
        << out;

    // Shut down: console memory released, every runtime thread joined, the save write on disk.
    EXPECT_EQ(recomp::rdram_base(), nullptr);
    EXPECT_EQ(host_thread_count(), threads_before);
    EXPECT_EQ(recomp::game_status(), recomp::GameStatus::Started) << "a started game stays started";
    std::ifstream f(dir_ / "saves" / "test.bin", std::ios::binary);
    std::vector<char> save((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(save.size(), 32768u);
    // The game wrote 0xA0 to 0xAF at offset 0x10; the file holds the whole 32 KiB save, not just
    // the part written.
    for (int i = 0; i < 16; i++) EXPECT_EQ(static_cast<uint8_t>(save[0x10 + i]), 0xA0 + i);

    // The mod folders and the mod list path are in place for the mod system.
    EXPECT_TRUE(fs::is_directory(dir_ / "mods"));
    EXPECT_TRUE(fs::is_directory(dir_ / "mod_config"));
    EXPECT_EQ(recomp::mods::mod_context().mods_config_path(), dir_ / "mods.json");
    EXPECT_EQ(recomp::mods::mod_context().mod_config_directory(), dir_ / "mod_config");
    EXPECT_EQ(recomp::get_mods_folder(), dir_ / "mods");
    EXPECT_EQ(recomp::get_runtime_version().suffix, "-dev");
    // The live recompiler's decoder reports the forms its operation tables are keyed for:
    // beq $a0, $zero stays beq, beq $zero, $zero is b.
    EXPECT_EQ(MipsRecomp::decode(0x10800003, 0x80000000).id, MipsRecomp::InstrId::beq);
    EXPECT_EQ(MipsRecomp::decode(0x10000003, 0x80000000).id, MipsRecomp::InstrId::b);
}

TEST_F(RuntimeStartTest, StartsAndStopsRepeatedlyWithoutAThreadLeftBehind) {
    const int threads_before = host_thread_count();
    for (int run = 0; run < 15; run++) {
        reset_observed();
        // A started game stays started after shutdown, so the status has to be cleared before the
        // next start. g is cleared too, or the last run's results would pass for this one's.
        recomp::reset_runtime_for_test();
        recomp::start_game("test");
        testing::internal::CaptureStdout();
        recomp::start_runtime(config(pump));
        // The text is not needed, but a capture must be closed before the next run opens another.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(g.ran) << "run " << run;
        ASSERT_EQ(g.timer_messages, 3) << "run " << run;
        ASSERT_EQ(host_thread_count(), threads_before) << "run " << run;
        ASSERT_EQ(recomp::rdram_base(), nullptr);
    }
}

TEST_F(RuntimeStartTest, QuitBeforeAnyGameIsSelectedEndsWithoutBooting) {
    const int threads_before = host_thread_count();
    // The quit is already in place when start_runtime begins, so no pump is needed to ask for it.
    recomp::quit();
    recomp::start_runtime(config(nullptr));
    EXPECT_EQ(g.entries, 0);
    EXPECT_EQ(recomp::game_status(), recomp::GameStatus::Quit);
    EXPECT_EQ(host_thread_count(), threads_before);
}

// Mod folders that cannot be made (files stand where they belong, as unwritable as a
// read-only data folder) give a line each, and the runtime goes on without mods.
TEST_F(RuntimeStartTest, ModFoldersThatCannotBeMadeLeaveTheRuntimeWithoutMods) {
    // A plain file in the folder's place makes the attempt fail for root as well, which read-only
    // permissions would not. Each stream is a temporary, closed before the runtime starts.
    for (const char* name : {"mods", "mod_config"}) std::ofstream(dir_ / name) << "a file";
    recomp::quit();
    testing::internal::CaptureStdout();
    recomp::start_runtime(config(nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* name : {"mods", "mod_config"}) {
        EXPECT_NE(out.find("Mods: cannot make " + (dir_ / name).string() + " (Not a directory); no mods this time\n"), std::string::npos)
            << out;
    }
    EXPECT_EQ(recomp::game_status(), recomp::GameStatus::Quit);
}

TEST_F(RuntimeStartTest, QuitWhileWaitingForTheGameEndsTheStartThread) {
    const int threads_before = host_thread_count();
    // No game is selected, so the start thread is still waiting when the thirtieth pump quits;
    // shutdown has to wake it, or joining it would hang.
    recomp::start_runtime(config(pump_then_quit));
    EXPECT_EQ(g.entries, 0);
    EXPECT_EQ(g.pumps, 30);
    EXPECT_EQ(recomp::game_status(), recomp::GameStatus::Quit);
    EXPECT_EQ(host_thread_count(), threads_before);
}

TEST_F(RuntimeStartTest, StoredImageThatFailsToReopenStopsTheBoot) {
    // A stored copy damaged after it was accepted: the re-checks delete it, and the boot
    // stops with the message instead of reading an empty image; the pump goes on until quit.
    recomp::start_game("test");
    {
        // in together with out keeps the rest of the file, where out alone would empty it. The
        // inner block closes the stream, so the changed byte reaches the file before the boot
        // reads it.
        std::fstream f(recomp::stored_rom_path("test"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0x2000);
        f.put('\x55');
    }
    testing::internal::CaptureStderr();
    recomp::start_runtime(config(pump_until_error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.entries, 0) << "the entry never runs without the image";
    EXPECT_EQ(g.error, "Error opening stored ROM! Please restart this program.");
    EXPECT_FALSE(fs::exists(recomp::stored_rom_path("test")));
    EXPECT_EQ(recomp::get_rom().second, 0u);
}

TEST_F(RuntimeStartTest, StartOptionsSelectARegisteredGameOrExplain) {
    // --game accepts only a game with a valid stored copy, so the copies are checked before the
    // cases run.
    recomp::check_all_stored_roms();
    struct Case {
        std::vector<const char*> args;
        const char* err;
        recomp::GameStatus status;
    };
    const std::string list = "\"morva\" (Morva Test)\n";
    const Case cases[] = {
        {{"prog"}, "", recomp::GameStatus::Waiting},
        {{"prog", "--game", "morva"}, "", recomp::GameStatus::Started},
        {{"prog", "--game", "other"}, "Game \"other\" is not available. Possible options are:\n", recomp::GameStatus::Waiting},
        {{"prog", "--game"}, "No argument was specified for the game. Possible options are:\n", recomp::GameStatus::Waiting},
        {{"prog", "--game-mode"},
         "No argument was specified for the game mode. The game must be specified first to show the options.\n",
         recomp::GameStatus::Waiting},
        {{"prog", "--game", "morva", "--game-mode", "hard"},
         "Game mode \"hard\" is not available. Possible options are:\n", recomp::GameStatus::Waiting},
        {{"prog", "--game", "morva", "--game-mode"},
         "No argument was specified for the game mode. Possible options are:\n", recomp::GameStatus::Waiting},
    };
    for (const Case& c : cases) {
        // A case may leave the status at Started, which would spoil the next one.
        recomp::reset_runtime_for_test();
        testing::internal::CaptureStderr();
        recomp::parse_start_options(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()));
        std::string expected = c.err;
        // Only messages about the game itself are followed by the list of games. Those about a
        // mode are told apart by the word "mode"; their list is empty, as the game has no modes
        // here.
        if (expected.find("Possible options are:\n") != std::string::npos && expected.find("mode") == std::string::npos)
            expected += list;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << c.args.size();
        EXPECT_EQ(recomp::game_status(), c.status) << c.args.size();
    }
    // A game without a valid stored copy is named as such.
    fs::remove(recomp::stored_rom_path("test"));
    // The game is registered afresh so that nothing found by the earlier check remains; with the
    // file gone it counts as having no ROM.
    recomp::reset_games_for_test();
    recomp::GameEntry entry;
    entry.display_name = "Morva Test";
    entry.game_id = "test";
    entry.mod_game_id = "morva";
    recomp::register_game(entry);
    recomp::reset_runtime_for_test();
    const char* args[] = {"prog", "--game", "morva"};
    testing::internal::CaptureStderr();
    recomp::parse_start_options(3, const_cast<char**>(args));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Game \"morva\" does not have a valid ROM. Please select a ROM on the launcher first.\n"
              "Game \"morva\" is not available. Possible options are:\n\"morva\" (Morva Test) (No ROM)\n");
    EXPECT_EQ(recomp::game_status(), recomp::GameStatus::Waiting);
}

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// Left out under the address and thread sanitizers, which map far more address space than the
// limit set here allows.
TEST_F(RuntimeStartTest, ConsoleMemoryThatCannotBeReservedEndsWithExitCode1) {
    // Text still in stdio buffers would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both streams go to the file, so the message is found whichever one it is written to.
        dup2(err, 1);
        dup2(err, 2);
        rlimit limit{1ull << 30, 1ull << 30};  // 1 GiB of address space: no room for 4 GiB
        setrlimit(RLIMIT_AS, &limit);
        recomp::start_runtime(config(nullptr));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream f(dir_ / "stderr.txt");
    const std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err.rfind("Failed to allocate memory!\n", 0), 0u) << err;
}
#endif

TEST(RuntimeVersionTest, ParsesThreeNumbersAndAnOptionalSuffix) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t major, minor, patch;
        const char* suffix;
    };
    // A major number of 65535 passes, while 65536, one more than 16 bits hold, does not. A suffix
    // has to begin with - or +, which is why 1.2.3beta is refused, and it is kept with that sign.
    // The numbers in refused rows are fillers and are not compared.
    const Case cases[] = {
        {"1.2.3", true, 1, 2, 3, ""},
        {"0.1.0-dev", true, 0, 1, 0, "-dev"},
        {"65535.0.7+build.5", true, 65535, 0, 7, "+build.5"},
        {"65536.0.0", false, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1..2", false, 0, 0, 0, ""},
        {"1.2.x", false, 0, 0, 0, ""},
        {"1.2.3beta", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"-1.2.3", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const auto v = recomp::parse_version(c.text);
        ASSERT_EQ(v.has_value(), c.ok) << c.text;
        // A refused text has no value, and reading through v would then be undefined.
        if (!c.ok) continue;
        EXPECT_EQ(v->major, c.major) << c.text;
        EXPECT_EQ(v->minor, c.minor) << c.text;
        EXPECT_EQ(v->patch, c.patch) << c.text;
        EXPECT_EQ(v->suffix, c.suffix) << c.text;
    }
}

}  // namespace
