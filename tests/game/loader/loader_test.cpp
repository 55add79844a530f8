// Cartridge reads through the loader thread on console threads, with a cartridge DMA double
// that copies from a generated image and logs each transfer.
#include <vector>

#include "audio/os_calls.h"
#include "console.h"
#include "consoleos/threads.h"
#include "function_table.h"
#include "heap/heap.h"
#include "kit.h"
#include "loader/loader.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace {

namespace ld = game::loader;

std::vector<uint8_t> g_rom;
struct Transfer {
    uint32_t rom, dst, count;
};
std::vector<Transfer> g_log;

// (io, priority, direction, cartridge address, destination, count, queue)
void pi_start_dma(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t rom = game::abi::arg(rdram, ctx, 3), dst = game::abi::arg(rdram, ctx, 4);
    const uint32_t count = game::abi::arg(rdram, ctx, 5), queue = game::abi::arg(rdram, ctx, 6);
    g_log.push_back({rom, dst, count});
    const uint32_t offset = rom & 0x0FFFFFFFu;
    for (uint32_t i = 0; i < count; i++) kit::w8(dst + i, offset + i < g_rom.size() ? g_rom[offset + i] : 0);
    kit::send(queue, 0, false);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

void register_once() {
    static bool done = false;
    if (done) return;
    done = true;
    recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
    recomp::clear_function_map();
    recomp::load_code_sections(game::code_rom_offset, game::mem::game_code_start, game::code_size);
}

class LoaderTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        register_once();
        g_rom.resize(0x10000);
        for (size_t i = 0; i < g_rom.size(); i++) g_rom[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
        g_log.clear();
        kit::call(game::HeapInit, 0x80400000u, 0x100000u);
        doubles_.at(game::fn::osPiStartDma_recomp, pi_start_dma);
    }
    uint32_t read(uint32_t dst, uint32_t rom, uint32_t count, uint32_t mode) {
        return kit::call(game::RomRead, dst, rom, count, mode, 0u, 0u).u32();
    }
    bool holds(uint32_t dst, uint32_t offset, uint32_t count) {
        for (uint32_t i = 0; i < count; i++)
            if (kit::r8(dst + i) != g_rom[offset + i]) return false;
        return true;
    }
};

TEST_F(LoaderTest, TwoThreadsReadInQueueOrderEachWithItsOwnReply) {
    const uint32_t a = 0x80500000u, b = 0x80510000u, c = 0x80520000u;
    std::vector<uint32_t> indices;
    {
        kit::ConsoleGame game;
        const uint32_t idle = game.create_idle();
        // The second reader (priority 10) queues its read while the first (8) still has a read
        // outstanding.
        const uint32_t second = game.create(7, 10, [&](uint8_t*, recomp_context*) {
            indices.push_back(read(b, 0x10000000u + 0x2000, 0x400, 1));
            EXPECT_TRUE(holds(b, 0x2000, 0x400));
        });
        const uint32_t first = game.create(2, 8, [&](uint8_t*, recomp_context*) {
            kit::call(game::osStartThread_recomp, idle);
            kit::call(game::StartLoaderThread, 9u, 3u);
            const uint32_t pending = read(c, 0xB0000000u + 0x3000, 0x10, 0);  // does not wait
            indices.push_back(pending);
            kit::call(game::osStartThread_recomp, second);
            indices.push_back(read(a, 0x1000, 0x800, 1));
            EXPECT_TRUE(holds(a, 0x1000, 0x800));
            EXPECT_EQ(kit::call(game::func_8009306C, pending, 1u).u32(), 1u);
            EXPECT_TRUE(holds(c, 0x3000, 0x10));
            EXPECT_EQ(kit::r8(game::mem::loader_in_use), 0);
            game.done();
        });
        game.start_first(first);
        ASSERT_TRUE(game.wait());
        game.finish();
    }
    // Served one at a time in the order queued, one transfer per read (never split).
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[0].rom, 0xB0003000u);
    EXPECT_EQ(g_log[1].rom, 0x10000000u + 0x2000);
    EXPECT_EQ(g_log[1].count, 0x400u);
    EXPECT_EQ(g_log[2].rom, 0x1000u);
    ASSERT_EQ(indices.size(), 3u);
    EXPECT_NE(indices[0], indices[1]);  // the outstanding read and the second thread's
}

TEST_F(LoaderTest, ReadThatDidNotWaitIsDoneOnlyAfterTheLoaderAnswered) {
    kit::call(game::LoaderInit);
    const uint32_t index = read(0x80500000u, 0x100, 0x20, 0);
    EXPECT_EQ(kit::r8(game::mem::loader_in_use), 1);
    EXPECT_EQ(kit::call(game::func_8009306C, index, 0u).u32(), 0u);  // nobody has answered yet
    // The loader's answer.
    kit::send(kit::r32(game::mem::requests) + index * game::mem::rom_request::size + game::mem::rom_request::reply_q, 0, false);
    EXPECT_EQ(kit::call(game::func_8009306C, index, 0u).u32(), 1u);
    EXPECT_EQ(kit::r8(game::mem::loader_in_use), 0);
}

TEST_F(LoaderTest, BadRequestsStopTheGame) {
    kit::call(game::LoaderInit);
    struct Case {
        uint32_t dst, rom, count, mode;
    } cases[] = {
        {0x80500004u, 0x100, 0x20, 1},  // destination 4- but not 8-aligned
        {0x80500000u, 0x101, 0x20, 1},  // odd cartridge address
        {0x80500000u, 0x100, 0x21, 1},  // odd count
        {0x80500000u, 0x100, 0x20, 2},  // no such mode
    };
    for (const Case& c : cases) {
        kit::call(game::LoaderInit);  // the stop leaves the lock taken
        EXPECT_THROW(read(c.dst, c.rom, c.count, c.mode), kit::GameCrash) << std::hex << c.dst << " " << c.rom;
    }
}

// The pool holds 8 requests: a ninth outstanding one stops the game instead of taking an index
// from past the free stack and writing a request record past the pool.
TEST_F(LoaderTest, NinthOutstandingRequestStopsTheGameInsteadOfWritingPastThePool) {
    kit::call(game::LoaderInit);
    const uint32_t pool = kit::r32(game::mem::requests);
    const uint32_t stack = kit::r32(game::mem::free_requests);
    std::vector<uint32_t> after(64);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(read(0x80500000u + 0x100 * i, 0x100, 0x20, 0), i);
    for (uint32_t i = 0; i < 64; i += 4) after[i / 4] = kit::r32(pool + ld::pool * game::mem::rom_request::size + i);
    const uint8_t past_stack = kit::r8(stack + 8);
    EXPECT_THROW(read(0x80509000u, 0x100, 0x20, 0), kit::GameCrash);
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(kit::r32(pool + ld::pool * game::mem::rom_request::size + i), after[i / 4]);
    EXPECT_EQ(kit::r8(stack + 8), past_stack);
    EXPECT_EQ(kit::r8(game::mem::loader_in_use), 8);
}

}  // namespace
