// The generated test game: a small cartridge image whose code section holds three native game
// functions (an entry that starts a main and an idle thread; the main thread does a DMA, runs
// a timer, writes save memory and then blocks), registered as game "test" with mod game id
// "morva" and stored in a fresh configuration folder for each test.
#include "start_game.h"

#include <xxhash.h>

#include <fstream>
#include <thread>

#include "consoleos/consoleos.h"
#include "null_renderer.h"
#include "platform/threads.h"
#include "recomp/games.h"
#include "recomp/memory.h"
#include "recomp/pi.h"
#include "recomp/run_state.h"
#include "recomp/runtime.h"
#include "recomp/sections.h"

namespace fs = std::filesystem;

namespace kit {

StartObserved& start_observed() {
    static StartObserved observed;
    return observed;
}

namespace {
constexpr uint32_t kMainOffset = 0x100, kIdleOffset = 0x200;  // in the code section
constexpr uint32_t kMainThread = 0x80400000, kIdleThread = 0x80400040;
constexpr uint32_t kQueue = 0x80400100, kQueueArray = 0x80400120;
constexpr uint32_t kTimer = 0x80400200, kDmaBuffer = 0x80400300;
constexpr uint32_t kStacks = 0x80410000;

StartObserved& g = start_observed();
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
}  // namespace kit

namespace game {
using namespace kit;


GAME_FUNC(test_idle_thread) { consoleos::run_idle_loop(rdram); }

// Mods patch jumps into these while the runtime's other threads run (the event pump, the
// video interface): each starts a page of its own in a section of its own, the last page
// closed by a pad, so that the moment a patched page is writable and not executable never
// catches other code.
#define START_GAME_PATCHABLE(name)                                              \
    __attribute__((noipa, aligned(4096), section(".text.start_game_patchable"))) void name( \
        [[maybe_unused]] uint8_t* rdram, recomp_context* ctx)
START_GAME_PATCHABLE(test_add_one) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 1); }
START_GAME_PATCHABLE(test_twice) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) << 1); }
START_GAME_PATCHABLE(test_os_stub) { recomp::set_gpr32(ctx, reg::v0, 0); }
START_GAME_PATCHABLE(test_patched) { recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a0]) + 7); }
START_GAME_PATCHABLE(test_patchable_pad) { ctx->gpr[reg::v0] = 0; }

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
    if (g.on_entry) g.on_entry(rdram, ctx);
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

namespace kit {
namespace {

CodeFunction g_functions[] = {
    {game::test_main_thread, kMainOffset, 0x100},
    {game::test_idle_thread, kIdleOffset, 0x100},
    {game::test_add_one, start_game_add_one - start_game_code_ram, 12},
    {game::test_twice, start_game_twice - start_game_code_ram, 12},
    {game::test_os_stub, start_game_os_stub - start_game_code_ram, 0},
    {game::test_patched, start_game_patched - start_game_code_ram, 12},
};
CodeSection g_section{start_game_code_rom, start_game_code_ram, 0x100000, g_functions, std::size(g_functions),
                      nullptr, 0, 0};

// A MIPS body (one instruction, jr ra, nop) at a function's cartridge offset, big-endian.
void plant_body(uint32_t address, uint32_t instruction) {
    const uint32_t words[3] = {instruction, 0x03E00008u, 0};
    const std::size_t at = start_game_code_rom + (address - start_game_code_ram);
    for (int w = 0; w < 3; w++)
        for (int b = 0; b < 4; b++) g_image[at + 4 * w + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
}

}  // namespace

// The event pump: quits once the game has done its work and a few more pumps went by.
void pump_until_ran(void*) {
    g.pumps++;
    if (g.ran && ++g.pumps_after_ran == 5) recomp::quit();
    if (g.pumps > 20000) recomp::quit();  // 20 s: the game never got there
}
void pump_then_quit(void*) {
    if (++g.pumps == 30) recomp::quit();
}
void pump_until_error(void*) {
    g.pumps++;
    if (g.error_shown && ++g.pumps_after_ran == 5) recomp::quit();
    if (g.pumps > 20000) recomp::quit();
}
namespace {
void record_error(const char* text) {
    g.error = text;
    g.error_shown = true;
}

}  // namespace

void StartGameTest::SetUpTestSuite() {
        g_image.assign(0x101000 + 0x40, 0);
        for (std::size_t i = 0; i < g_image.size(); i++) g_image[i] = static_cast<uint8_t>(i * 7 + 3);
        const uint8_t mark[] = {0x80, 0x37, 0x12, 0x40};
        std::copy(std::begin(mark), std::end(mark), g_image.begin());
        const std::string name = "MORVA TEST";
        std::copy(name.begin(), name.end(), g_image.begin() + 0x20);
        plant_body(start_game_add_one, 0x24820001u);  // addiu v0, a0, 1
        plant_body(start_game_twice, 0x00041040u);    // sll v0, a0, 1
        plant_body(start_game_patched, 0x24820064u);  // addiu v0, a0, 100
        recomp::register_code_sections(&g_section, 1, 1);
        std::thread([] {}).join();  // a sanitizer starts its helper thread with the first thread
}

recomp::GameEntry StartGameTest::game_entry() {
        recomp::GameEntry entry;
        entry.rom_hash = XXH3_64bits(g_image.data(), g_image.size());
        entry.internal_name = "MORVA TEST";
        entry.display_name = "Morva Test";
        entry.game_id = "test";
        entry.mod_game_id = "morva";
        entry.save_type = 3;  // SRAM, so the save writer has something to write
        entry.entrypoint_address = static_cast<int64_t>(0xFFFFFFFF80000400ull);
        entry.entrypoint = game::test_entry;
        return entry;
}

void StartGameTest::SetUp() {
        dir_ = fs::temp_directory_path() / ("morva-start-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        recomp::reset_games_for_test();
        recomp::set_config_folder(dir_);
        const recomp::GameEntry entry = game_entry();
        recomp::register_game(entry);
        {
            std::ofstream f(dir_ / "image.z64", std::ios::binary);
            f.write(reinterpret_cast<const char*>(g_image.data()), static_cast<std::streamsize>(g_image.size()));
        }
        ASSERT_EQ(recomp::check_and_store_rom(dir_ / "image.z64", "test"), recomp::RomCheck::Valid);
        reset_observed();
        recomp::reset_runtime_for_test();
}

void StartGameTest::TearDown() {
        recomp::reset_runtime_for_test();
        fs::remove_all(dir_);
}

void StartGameTest::reset_observed() {
        g.entries = 0;
        g.on_start_thread = g.boot_values = g.code_copied = g.odd_float = false;
        std::fill(std::begin(g.dma_bytes), std::end(g.dma_bytes), 0);
        g.timer_messages = 0;
        g.ran = false;
        g.pumps = 0;
        g.pumps_after_ran = 0;
        g.error.clear();
        g.error_shown = false;
        g.on_entry = nullptr;
}

recomp::RuntimeConfig StartGameTest::config(void (*update)(void*)) {
        recomp::RuntimeConfig c;
        c.version = {0, 1, 0, "-dev"};
        c.window.update_gfx = update;
        c.error.message_box = record_error;
        c.renderer.create_render_context = kit::null_renderer;
        c.retry_when_full[5] = true;
        return c;
}


const std::vector<uint8_t>& start_game_image() { return g_image; }

}  // namespace kit
