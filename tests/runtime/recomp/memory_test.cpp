/*
 * Checks how console memory maps onto host memory, where that memory ends, and how a
 * recomp_context keeps its floating-point registers and status. The memory tests mostly write with
 * one access width and read with another, so an error in byte order shows up as moved bytes. Tests
 * built on the fixture work in its rdram_, while the context tests need only a context of their
 * own. Cases that end the process run in a child.
 */
#include "kit.h"
#include "recomp/recomp.h"

namespace {

using kit::RdramTest;
using MemoryTest = RdramTest;

TEST_F(MemoryTest, WordBytesAndHalfwordsFollowTheConsoleOrder) {
    kit::w32(0x80000400, 0x11223344);
    EXPECT_EQ(kit::r8(0x80000400), 0x11);
    EXPECT_EQ(kit::r8(0x80000401), 0x22);
    EXPECT_EQ(kit::r8(0x80000402), 0x33);
    EXPECT_EQ(kit::r8(0x80000403), 0x44);
    EXPECT_EQ(kit::r16(0x80000400), 0x1122);
    EXPECT_EQ(kit::r16(0x80000402), 0x3344);
    // The word itself is in host order at its own offset.
    uint32_t host;
    std::memcpy(&host, rdram_ + 0x400, 4);
    EXPECT_EQ(host, 0x11223344u);
}

TEST_F(MemoryTest, DoublewordIsHighWordThenLowWord) {
    kit::w64(0x80000410, 0x0102030405060708ull);
    EXPECT_EQ(kit::r32(0x80000410), 0x01020304u);
    EXPECT_EQ(kit::r32(0x80000414), 0x05060708u);
    kit::wf64(0x80000418, 1.5);
    EXPECT_EQ(kit::r32(0x80000418), 0x3FF80000u);
}

TEST_F(MemoryTest, ByteStreamsCopyThroughTheByteRule) {
    const uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    // The odd start covers a partial word of three bytes followed by a full one; the byte at
    // 0x80001000 stays zero.
    recomp::copy_to_rdram(rdram_, 0x80001001, bytes, 7);
    EXPECT_EQ(kit::r32(0x80001000), 0x00010203u);
    EXPECT_EQ(kit::r32(0x80001004), 0x04050607u);
    EXPECT_EQ(kit::read_bytes(0x80001001, 7), std::vector<uint8_t>(bytes, bytes + 7));
}

TEST_F(MemoryTest, ResetZeroesConsoleMemory) {
    kit::w32(0x80400000, 0xDEADBEEF);
    kit::reset();
    EXPECT_EQ(kit::r32(0x80400000), 0u);
}

TEST(MemoryDeathTest, AccessBeyondTheUsablePartFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t* rdram = kit::rdram();
    // The last usable word is fine.
    recomp::mem_u32(rdram, 0x9FFFFFFC) = 1;
    EXPECT_DEATH({ recomp::mem_u32(rdram, 0xA0000000) = 1; }, "");
    EXPECT_DEATH({ recomp::mem_u32(rdram, 0x7FFFFFFC) = 1; }, "");
    // volatile keeps the compiler from dropping a read whose value is not used.
    EXPECT_DEATH({ volatile uint32_t v = recomp::mem_u32(rdram, 0xFFFFFFF0); (void)v; }, "");
}

TEST(ContextTest, FreshContextAndOddFloats) {
    recomp_context ctx;
    recomp::init_context(&ctx);
    EXPECT_EQ(ctx.status, 0u);
    EXPECT_EQ(ctx.float_mode, 0);
    // FR = 0: f1 is the high half of f0.
    recomp::fpr_word(&ctx, 1) = 0xAABBCCDD;
    EXPECT_EQ(ctx.fpr[0].u32.hi, 0xAABBCCDDu);
    recomp::fpr_word(&ctx, 3) = 0x12345678;
    EXPECT_EQ(ctx.fpr[2].u32.hi, 0x12345678u);
    // FR = 1: f1 is its own register.
    recomp::cop0_status_write(&ctx, 0x04000000);
    EXPECT_EQ(ctx.float_mode, 1);
    EXPECT_EQ(ctx.status, 0x04000000u);
    recomp::fpr_word(&ctx, 1) = 0x01010101;
    EXPECT_EQ(ctx.fpr[1].u32.lo, 0x01010101u);
    EXPECT_EQ(ctx.fpr[0].u32.hi, 0xAABBCCDDu);
    EXPECT_EQ(recomp::cop0_status_read(&ctx), 0x04000000u);
    // Clearing the bit must point odd_float back into f0, or odd registers would go on using their
    // own slots.
    recomp::cop0_status_write(&ctx, 0);
    EXPECT_EQ(ctx.odd_float, &ctx.fpr[0].u32.hi);
}

TEST(ContextDeathTest, StatusWriteOfOtherBitsIsFatal) {
    recomp_context ctx;
    recomp::init_context(&ctx);
    // 0x04000000 is the accepted bit; taking it out of 0x04000401 leaves the reported 0x00000401.
    auto r = kit::run_forked([&] { recomp::cop0_status_write(&ctx, 0x04000401); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Unhandled status register bits changed: 0x00000401\n");
}

}  // namespace
