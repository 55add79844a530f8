// The jump patch keeps code write-xor-execute: thousands of patch and undo cycles, one of them
// on 16 bytes that straddle two pages, while the runtime's timer thread posts to a queue; the
// process's mappings are watched for the whole test program (wx_watcher). A patched function
// is seen as patched, and no longer once its bytes are back.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "consoleos/consoleos.h"
#include "consoleos/timers.h"
#include "console.h"
#include "kit.h"
#include "recomp/mod_patches.h"
#include "runtime/mipsrecomp/wx_watcher.h"

// Two pages of code of their own: `patch_page_standin` at the start of the first page with
// `patch_neighbour_standin` after it, `patch_straddle_standin` 8 bytes before
// the second page, so that its first 16 bytes lie on both. Each sets v0 (context slot 2) to 7.
asm(R"(
    .section .text.morva_patch_pages,"ax",@progbits
    .p2align 12
    .globl patch_page_standin
patch_page_standin:
    movq $7, 16(%rsi)
    ret
    .p2align 6, 0xcc
    .globl patch_neighbour_standin
patch_neighbour_standin:
    movq $9, 16(%rsi)
    ret
    .p2align 12, 0xcc
    .skip 4096 - 8, 0xcc
    .globl patch_straddle_standin
patch_straddle_standin:
    movq $7, 16(%rsi)
    ret
    .p2align 12, 0xcc
    .previous
)");
extern "C" void patch_page_standin(uint8_t* rdram, recomp_context* ctx);
extern "C" void patch_straddle_standin(uint8_t* rdram, recomp_context* ctx);
// On the first page too: code that runs while its page is patched.
extern "C" void patch_neighbour_standin(uint8_t* rdram, recomp_context* ctx);

namespace game {
GAME_FUNC(patch_target_double) { ctx->gpr[reg::v0] = 0x51; }
}  // namespace game

namespace {

using namespace std::chrono_literals;

class JumpPatchWxTest : public kit::RdramTest {
protected:
    void TearDown() override {
        consoleos::stop_timer_thread();
        consoleos::drop_host_messages();
        kit::RdramTest::TearDown();
    }
};

uint64_t v0_of(GameFunction f) {
    recomp_context ctx{};
    f(kit::rdram(), &ctx);
    return ctx.gpr[reg::v0];
}

TEST_F(JumpPatchWxTest, PatchAndUndoNeverLeaveCodeWritableAndExecutable) {
    const uint32_t queue = kit::mesg_queue(64);
    consoleos::start_timer_thread(rdram_);
    const uint32_t timer = kit::alloc(0x20, 8);
    const uint64_t one_ms = 46'875;  // counts
    kit::call(game::osSetTimer_recomp, timer, 0, one_ms, one_ms, queue, 0x10);

    const std::size_t reads_before = wxwatch::reads();
    struct Target {
        GameFunction f;
        void* page;
    };
    const long page = sysconf(_SC_PAGESIZE);
    const Target targets[] = {
        {patch_page_standin, reinterpret_cast<void*>(patch_page_standin)},
        {patch_straddle_standin, reinterpret_cast<char*>(patch_straddle_standin) + 8},  // the second page
    };
    ASSERT_EQ(reinterpret_cast<uintptr_t>(targets[1].page) % page, 0u);
    for (const Target& t : targets) {
        const auto original = recomp::mods::read_function_bytes(reinterpret_cast<void*>(t.f));
        for (int i = 0; i < 5000; i++) {
            recomp::mods::write_jump_patch(reinterpret_cast<void*>(t.f), reinterpret_cast<void*>(game::patch_target_double));
            if (i % 500 == 0) {
                ASSERT_EQ(v0_of(t.f), 0x51u) << i;
                ASSERT_TRUE(recomp::mods::has_jump_patch(reinterpret_cast<const void*>(t.f))) << i;
            }
            recomp::mods::restore_function_bytes(reinterpret_cast<void*>(t.f), original);
            if (i % 500 == 0) {
                ASSERT_EQ(v0_of(t.f), 7u) << i;
                ASSERT_FALSE(recomp::mods::has_jump_patch(reinterpret_cast<const void*>(t.f))) << i;
            }
        }
        EXPECT_EQ(recomp::mods::read_function_bytes(reinterpret_cast<void*>(t.f)), original);
        // Sealed again: read and execute, never write.
        EXPECT_EQ(wxwatch::permissions_at(reinterpret_cast<void*>(t.f)).substr(0, 3), "r-x");
        EXPECT_EQ(wxwatch::permissions_at(t.page).substr(0, 3), "r-x");
    }
    wxwatch::wait_for_reads(2);
    EXPECT_GT(wxwatch::reads(), reads_before);
    EXPECT_EQ(wxwatch::writable_executable_seen(), "");

    // The timer thread kept running: its messages still arrive after the cycles.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int received = 0;
    while (received < 3 && std::chrono::steady_clock::now() < deadline) {
        kit::on_game_thread([&] {
            while (kit::recv(queue, false).result == 0) received++;
        });
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(received, 3);
}

// Code that shares a page with a patched function (the patcher's own, the runtime's threads)
// keeps running while the patch goes in: the page never stops being executable.
TEST_F(JumpPatchWxTest, CodeOnThePatchedPageRunsWhileItIsPatched) {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> wrong{0};
    std::thread runner([&] {
        while (!stop.load()) {
            if (v0_of(patch_neighbour_standin) != 9u) wrong++;
            calls++;
        }
    });
    const auto original = recomp::mods::read_function_bytes(reinterpret_cast<void*>(patch_page_standin));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Enough cycles that the runner is inside its page during many of them.
    for (int i = 0; i < 2000 || (calls.load() < 1000 && std::chrono::steady_clock::now() < deadline); i++) {
        recomp::mods::write_jump_patch(reinterpret_cast<void*>(patch_page_standin),
                                       reinterpret_cast<void*>(game::patch_target_double));
        recomp::mods::restore_function_bytes(reinterpret_cast<void*>(patch_page_standin), original);
    }
    stop = true;
    runner.join();
    EXPECT_GE(calls.load(), 1000u);
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(v0_of(patch_page_standin), 7u);
    EXPECT_EQ(wxwatch::permissions_at(reinterpret_cast<void*>(patch_page_standin)).substr(0, 3), "r-x");
    EXPECT_EQ(wxwatch::writable_executable_seen(), "");
}

}  // namespace
