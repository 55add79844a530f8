// A generated test game started with start_game and start_runtime, quit from the event pump,
// and started again: the boot's work in rdram, the order of shutdown, and that every runtime
// thread has ended when start_runtime returns.
#include <gtest/gtest.h>
#include <xxhash.h>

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

#include "null_renderer.h"
#include "consoleos/consoleos.h"
#include "consoleos/timers.h"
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

constexpr uint32_t kMainOffset = 0x100, kIdleOffset = 0x200;  // in the code section
constexpr uint32_t kMainThread = 0x80400000, kIdleThread = 0x80400040;
constexpr uint32_t kQueue = 0x80400100, kQueueArray = 0x80400120;
constexpr uint32_t kTimer = 0x80400200, kDmaBuffer = 0x80400300;
constexpr uint32_t kStacks = 0x80410000;

// What the game saw, written on console threads and read by the test after start_runtime.
struct Observed {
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
} g;

std::vector<uint8_t> g_image;

uint64_t sx(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Calls into the operating-system layer the way translated code does.
void call(GameFunction f, uint8_t* rdram, recomp_context* ctx, std::initializer_list<uint32_t> args,
          std::initializer_list<uint32_t> stack = {}) {
    ctx->gpr[reg::sp] -= 0x40;
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    int i = 0;
    for (uint32_t a : args) ctx->gpr[reg::a0 + i++] = sx(a);
    int k = 0;
    for (uint32_t s : stack) recomp::mem_u32(rdram, sp + 16 + 4 * k++) = s;
    f(rdram, ctx);
    ctx->gpr[reg::sp] += 0x40;
}

void create_thread(uint8_t* rdram, recomp_context* ctx, uint32_t thread, uint32_t id, uint32_t offset, int32_t pri) {
    call(game::osCreateThread_recomp, rdram, ctx, {thread, id, 0x80000400u + offset, 0},
         {kStacks + 0x2000 * id, static_cast<uint32_t>(pri)});
}

uint32_t receive(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t slot = kQueue + 0x80;
    call(game::osRecvMesg_recomp, rdram, ctx, {kQueue, slot, 1});
    return recomp::mem_u32(rdram, slot);
}

}  // namespace

namespace game {

GAME_FUNC(test_idle_thread) { consoleos::run_idle_loop(rdram); }

// The game's main thread: a DMA of 7 bytes at an odd cartridge address, a periodic timer, a
// save-memory write; then it blocks for good.
GAME_FUNC(test_main_thread) {
    create_thread(rdram, ctx, kIdleThread, 1, kIdleOffset, 0);
    call(osStartThread_recomp, rdram, ctx, {kIdleThread});
    call(osCreateMesgQueue_recomp, rdram, ctx, {kQueue, kQueueArray, 8});
    call(osPiStartDma_recomp, rdram, ctx, {0, 0, 0, 0x10001003u}, {kDmaBuffer + 1, 7, kQueue});
    receive(rdram, ctx);
    for (int i = 0; i < 7; i++) g.dma_bytes[i] = recomp::mem_u8(rdram, kDmaBuffer + 1 + i);
    // Countdown 0, interval 1 ms (46,875 counts).
    call(osSetTimer_recomp, rdram, ctx, {kTimer, 0, 0, 0}, {0, 46875, kQueue, 0x7100});
    for (int i = 0; i < 3; i++)
        if (receive(rdram, ctx) == 0x7100) g.timer_messages++;
    for (int i = 0; i < 16; i++) recomp::mem_u8(rdram, kDmaBuffer + i) = static_cast<uint8_t>(0xA0 + i);
    recomp::do_dma(rdram, kQueue, kDmaBuffer, recomp::phys_save_base + 0x10, 16, 1);
    g.ran = true;
    for (;;) receive(rdram, ctx);
}

GAME_FUNC(test_entry) {
    g.entries++;
    g.on_start_thread = platform::thread_name() == platform::shorten_thread_name("Game Start Thread") &&
                        consoleos::is_game_thread() && consoleos::current_thread() == 0;
    g.boot_values = recomp::mem_u32(rdram, 0x80000300) == 1 && recomp::mem_u32(rdram, 0x80000308) == 0xB0000000u &&
                    recomp::mem_u32(rdram, 0x8000030C) == 0 && recomp::mem_u32(rdram, 0x80000318) == 0x800000;
    bool same = true;
    for (uint32_t i = 0; i < 0x100000; i += 0x1111)
        same = same && recomp::mem_u8(rdram, 0x80000400 + i) == g_image[0x1000 + i];
    g.code_copied = same;
    g.odd_float = ctx->odd_float == &ctx->fpr[0].u32.hi && ctx->float_mode == 0;
    ctx->gpr[reg::sp] = sx(0x803FFFF0);
    create_thread(rdram, ctx, kMainThread, 2, kMainOffset, 10);
    call(osStartThread_recomp, rdram, ctx, {kMainThread});  // from the "Game Start Thread": runs at once
}

}  // namespace game

namespace {

CodeFunction g_functions[] = {
    {game::test_main_thread, kMainOffset, 0x100},
    {game::test_idle_thread, kIdleOffset, 0x100},
};
CodeSection g_section{0x1000, 0x80000400, 0x100000, g_functions, 2, nullptr, 0, 0};

int host_thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

// The event pump: quits once the game has done its work and a few more pumps went by.
void pump(void*) {
    g.pumps++;
    if (g.ran && ++g.pumps_after_ran == 5) recomp::quit();
    if (g.pumps > 20000) recomp::quit();  // 20 s: the game never got there
}
void pump_then_quit(void*) {
    if (++g.pumps == 30) recomp::quit();
}
// Quits a few pumps after the boot reported an error (the start-up threads can take a while
// on a loaded machine), or after 20 s.
void pump_until_error(void*) {
    g.pumps++;
    if (g.error_shown && ++g.pumps_after_ran == 5) recomp::quit();
    if (g.pumps > 20000) recomp::quit();
}
void record_error(const char* text) {
    g.error = text;
    g.error_shown = true;
}

class RuntimeStartTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        g_image.assign(0x101000 + 0x40, 0);
        for (std::size_t i = 0; i < g_image.size(); i++) g_image[i] = static_cast<uint8_t>(i * 7 + 3);
        const uint8_t mark[] = {0x80, 0x37, 0x12, 0x40};
        std::copy(std::begin(mark), std::end(mark), g_image.begin());
        const std::string name = "MORVA TEST";
        std::copy(name.begin(), name.end(), g_image.begin() + 0x20);
        recomp::register_code_sections(&g_section, 1, 1);
        std::thread([] {}).join();  // a sanitizer starts its helper thread with the first thread
    }

    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("morva-start-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        recomp::reset_games_for_test();
        recomp::set_config_folder(dir_);
        recomp::GameEntry entry;
        entry.rom_hash = XXH3_64bits(g_image.data(), g_image.size());
        entry.internal_name = "MORVA TEST";
        entry.display_name = "Morva Test";
        entry.game_id = "test";
        entry.mod_game_id = "morva";
        entry.save_type = 3;  // SRAM, so the save writer has something to write
        entry.entrypoint_address = static_cast<int64_t>(0xFFFFFFFF80000400ull);
        entry.entrypoint = game::test_entry;
        recomp::register_game(entry);
        {
            std::ofstream f(dir_ / "image.z64", std::ios::binary);
            f.write(reinterpret_cast<const char*>(g_image.data()), static_cast<std::streamsize>(g_image.size()));
        }
        ASSERT_EQ(recomp::check_and_store_rom(dir_ / "image.z64", "test"), recomp::RomCheck::Valid);
        reset_observed();
        recomp::reset_runtime_for_test();
    }

    void TearDown() override {
        recomp::reset_runtime_for_test();
        fs::remove_all(dir_);
    }

    static void reset_observed() {
        g.entries = 0;
        g.on_start_thread = g.boot_values = g.code_copied = g.odd_float = false;
        std::fill(std::begin(g.dma_bytes), std::end(g.dma_bytes), 0);
        g.timer_messages = 0;
        g.ran = false;
        g.pumps = 0;
        g.pumps_after_ran = 0;
        g.error.clear();
        g.error_shown = false;
    }

    static recomp::RuntimeConfig config(void (*update)(void*)) {
        recomp::RuntimeConfig c;
        c.version = {0, 1, 0, "-dev"};
        c.window.update_gfx = update;
        c.error.message_box = record_error;
        c.renderer.create_render_context = kit::null_renderer;
        c.retry_when_full[5] = true;
        return c;
    }

    fs::path dir_;
};

TEST_F(RuntimeStartTest, BootsTheSelectedGameAndEndsEveryThreadOnQuit) {
    const int threads_before = host_thread_count();
    recomp::start_game("test");
    testing::internal::CaptureStdout();
    recomp::start_runtime(config(pump));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(g.entries, 1);
    EXPECT_TRUE(g.on_start_thread);
    EXPECT_TRUE(g.boot_values);
    EXPECT_TRUE(g.code_copied);
    EXPECT_TRUE(g.odd_float);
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
    for (int i = 0; i < 16; i++) EXPECT_EQ(static_cast<uint8_t>(save[0x10 + i]), 0xA0 + i);

    // The mod folders and the mod list path are in place for the mod system.
    EXPECT_TRUE(fs::is_directory(dir_ / "mods"));
    EXPECT_TRUE(fs::is_directory(dir_ / "mod_config"));
    EXPECT_EQ(recomp::mods::mod_context().mod_list_path(), dir_ / "mods.json");
    EXPECT_EQ(recomp::mods::mod_context().config_folder(), dir_ / "mod_config");
    EXPECT_EQ(recomp::get_mods_folder(), dir_ / "mods");
    EXPECT_EQ(recomp::get_runtime_version().suffix, "-dev");
}

TEST_F(RuntimeStartTest, StartsAndStopsRepeatedlyWithoutAThreadLeftBehind) {
    const int threads_before = host_thread_count();
    for (int run = 0; run < 15; run++) {
        reset_observed();
        recomp::reset_runtime_for_test();
        recomp::start_game("test");
        testing::internal::CaptureStdout();
        recomp::start_runtime(config(pump));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(g.ran) << "run " << run;
        ASSERT_EQ(g.timer_messages, 3) << "run " << run;
        ASSERT_EQ(host_thread_count(), threads_before) << "run " << run;
        ASSERT_EQ(recomp::rdram_base(), nullptr);
    }
}

TEST_F(RuntimeStartTest, QuitBeforeAnyGameIsSelectedEndsWithoutBooting) {
    const int threads_before = host_thread_count();
    recomp::quit();
    recomp::start_runtime(config(nullptr));
    EXPECT_EQ(g.entries, 0);
    EXPECT_EQ(recomp::game_status(), recomp::GameStatus::Quit);
    EXPECT_EQ(host_thread_count(), threads_before);
}

// Mod folders that cannot be made (files stand where they belong, as unwritable as a
// read-only data folder) give a line each, and the runtime goes on without mods.
TEST_F(RuntimeStartTest, ModFoldersThatCannotBeMadeLeaveTheRuntimeWithoutMods) {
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
        recomp::reset_runtime_for_test();
        testing::internal::CaptureStderr();
        recomp::parse_start_options(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()));
        std::string expected = c.err;
        if (expected.find("Possible options are:\n") != std::string::npos && expected.find("mode") == std::string::npos)
            expected += list;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << c.args.size();
        EXPECT_EQ(recomp::game_status(), c.status) << c.args.size();
    }
    // A game without a valid stored copy is named as such.
    fs::remove(recomp::stored_rom_path("test"));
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
TEST_F(RuntimeStartTest, ConsoleMemoryThatCannotBeReservedEndsWithExitCode1) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        if (!c.ok) continue;
        EXPECT_EQ(v->major, c.major) << c.text;
        EXPECT_EQ(v->minor, c.minor) << c.text;
        EXPECT_EQ(v->patch, c.patch) << c.text;
        EXPECT_EQ(v->suffix, c.suffix) << c.text;
    }
}

}  // namespace
