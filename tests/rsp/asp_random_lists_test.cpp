// Random command lists: every run ends, with result 1 or 3, and nothing outside the 24-bit
// physical range of console memory is written (data memory is a fixed array; run under
// AddressSanitizer to see that no access leaves it).
#include <random>

#include "asp_fixture.h"
#include "fuzz.h"

namespace asptest {
namespace {

TEST_F(AspTest, RandomListsEndAndStayInsideTheirMemories) {
    constexpr uint32_t canary = 0x81000000u, canary_size = 0x10000;
    for (uint32_t i = 0; i < canary_size; i += 4) kit::w32(canary + i, 0xA5A5A5A5u ^ i);
    kit::Fuzz fuzz(20261214, 300);
    std::mt19937& rng = fuzz.rng;
    auto word = [&] { return static_cast<uint32_t>(rng()); };
    int finished = 0, unhandled = 0;
    for (int list = 0; list < fuzz.cases; list++) {
        SCOPED_TRACE(fuzz.at(list));
        std::vector<Command> cmds;
        const int n = 1 + static_cast<int>(rng() % 120);
        for (int c = 0; c < n; c++) {
            uint32_t w0 = word(), w1 = word();
            switch (rng() % 4) {
            case 0: break;                                                      // anything at all
            case 1: w0 &= 0x0FFFFFFF; break;  // opcodes 0-15
            case 2: w0 = ((rng() % 16) << 24) | (w0 & 0x00FF0000) | (w0 & 0xFFFF); break;
            default: w0 = ((rng() % 16) << 24) | (w0 & 0x00FF0000) | (w0 & 0x3FF); w1 &= 0x0F03FFFF; break;
            }
            cmds.push_back({w0, w1});
        }
        testing::internal::CaptureStdout();
        const int32_t result = audiokit::run_list(cmds);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result == 1 || result == 3) << result;
        (result == 1 ? finished : unhandled)++;
    }
    EXPECT_GT(finished, 0);
    EXPECT_GT(unhandled, 0);
    for (uint32_t i = 0; i < canary_size; i += 4) ASSERT_EQ(kit::r32(canary + i), 0xA5A5A5A5u ^ i) << i;
}

TEST_F(AspTest, LargestFieldsStayInBounds) {
    // Counts, offsets and segment numbers at their largest: every copy and loop wraps in data
    // memory and reaches console memory only through 24-bit physical addresses.
    const std::vector<Command> cmds = {
        op(2, 0, 0xFFFF, 0xFFFF),
        op(4, 0, 0, 0xFFFFFFFF),
        op(6, 0, 0, 0x0FFFFFFF),
        op(10, 0, 0xFFFF, 0xFFFFFFFF),
        op(11, 0, 0xFFFF, 0xFFFFFFFF),
        op(13, 0, 0, 0xFFFFFFFF),
        op(15, 0, 0, 0xFFFFFFFF),
        op(1, 0xFF, 0, 0xFFFFFFFF),
        op(1, 0x02, 0, 0xFFFFFFFF),
        op(5, 0xFF, 0xFFFF, 0xFFFFFFFF),
        op(9, 0x02, 0x7FFF, 0xFFFFFFFF),
        op(3, 0xFF, 0, 0xFFFFFFFF),
        op(3, 0x00, 0, 0xFF000000),
        op(12, 0, 0x8000, 0xFFFFFFFF),
        op(14, 0x00, 0xFFFF, 0xFFFFFFFF),
    };
    for (const Command& c : cmds) {
        EXPECT_EQ(audiokit::run_list({set_segment(15, 0xFFFFF8), set_buffers(0xFFFF, 0xFFFF, 0xFFFF),
                                      set_aux_buffers(0xFFFF, 0xFFFF, 0xFFFF), c}),
                  1)
            << std::hex << c.first;
    }
}

}  // namespace
}  // namespace asptest
