// List fetch, segment 0, handler table dispatch and the failure dump.
#include <gmock/gmock.h>

#include "asp_fixture.h"

namespace asptest {
namespace {

using audiokit::dmem_w;
using audiokit::run_list;
using audiokit::run_raw;

TEST_F(AspTest, LongListIsFetchedInChunksAndRunsInOrder) {
    // 46 commands: 40 in the first chunk of 320 bytes, 6 in a second of 48 bytes. Each sets
    // segment i % 16 to i, so the last writer of every segment shows the order.
    std::vector<Command> list;
    for (uint32_t i = 0; i < 46; i++) list.push_back(set_segment(i % 16, 0x1000 + i));
    EXPECT_EQ(run_list(list), 1);
    for (uint32_t seg = 0; seg < 16; seg++) {
        const uint32_t last = seg + 16 * ((45 - seg) / 16);
        EXPECT_EQ(dmem_w(0x320 + 4 * seg), 0x1000 + last) << "segment " << seg;
    }
}

TEST_F(AspTest, PartialLastCommandRunsWithStaleChunkBytes) {
    // The chunk buffer starts each run with the microcode data's bytes at 0x380: a list of 12
    // bytes runs its first command, then one made of its last 4 bytes and 4 of those bytes.
    audiokit::set_ucode_half(0x38C, 0x05AB);
    audiokit::set_ucode_half(0x38E, 0xCDEF);
    kit::w32(audiokit::list_address, 0x00000000);  // NoOp
    kit::w32(audiokit::list_address + 4, 0);
    kit::w32(audiokit::list_address + 8, 0x07000000);  // SetSegment, w1 from the stale bytes
    EXPECT_EQ(run_raw(audiokit::list_address, 12), 1);
    EXPECT_EQ(dmem_w(0x320 + 4 * 5), 0xABCDEFu);
}

TEST_F(AspTest, SegmentZeroIsClearedBeforeTheFirstCommand) {
    kit::w32(audiokit::ucode_data_address + 0x320, 0x00123450);  // segment 0 in the data
    const uint32_t source = audiokit::audio_alloc(16);
    kit::w32(source, 0x11223344);
    EXPECT_EQ(run_list({set_buffers(0x40, 0, 8), op(4, 0, 0, phys(source))}), 1);
    EXPECT_EQ(audiokit::dmem_w(0x600), 0x11223344u);
}

TEST_F(AspTest, EmptyOrNegativeSizeEndsAtOnce) {
    kit::w32(audiokit::ucode_data_address + 0x320, 0x00123450);
    for (int32_t size : {0, -8}) {
        EXPECT_EQ(run_raw(audiokit::list_address, size), 1);
        EXPECT_EQ(dmem_w(0x320), 0x00123450u) << "the list was not read, segment 0 not cleared";
    }
}

std::string dump_line(const char* head, int first, const std::vector<uint32_t>& r) {
    char buf[256];
    std::string s = head;
    for (int i = first; i < first + 8; i++) {
        std::snprintf(buf, sizeof buf, i % 8 == 7 ? "r%-2d = %08X\n" : "r%-2d = %08X ", i, r[i]);
        s += buf;
    }
    return s;
}

TEST_F(AspTest, UnknownHandlerAddressPrintsDumpAndReturnsThree) {
    audiokit::set_ucode_half(0x10 + 2 * 3, 0x1234);  // opcode 3 names no handler
    testing::internal::CaptureStdout();
    const int32_t result = run_list({{0, 0}, {0x03000000, 0}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 3);
    const auto nl = out.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_THAT(out.substr(0, nl + 1),
                testing::MatchesRegex("Unhandled jump target 0x1234 in microcode aspMain, coming from \\[[a-z_]+\\.cpp:[0-9]+\\]\n"));
    std::vector<uint32_t> r(32, 0);
    r[1] = 0x380;        // data-memory address of the last copy (the chunk)
    r[2] = 0x1234;       // the table entry just read
    r[3] = 15;           // length minus one of the last copy
    r[23] = 0xF90;
    r[24] = 0x360;
    r[26] = 0x03000000;  // the command's first word
    r[28] = audiokit::list_address + 16;
    r[29] = 0x390;
    const std::string dump = dump_line("Register dump: ", 0, r) + dump_line("               ", 8, r) +
                             dump_line("               ", 16, r) + dump_line("               ", 24, r);
    EXPECT_EQ(out.substr(nl + 1), dump);
}

TEST_F(AspTest, OnlyTheLowSevenOpcodeBitsSelectASlot) {
    // Opcodes 0x10 and 0x90 both read the halfword at 0x030, the first nibble mask 0xF000,
    // which is no handler; printed sign-extended.
    for (uint32_t opcode : {0x10u, 0x90u}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_list({{opcode << 24, 0}}), 3);
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    testing::StartsWith("Unhandled jump target 0xFFFFF000 in microcode aspMain"));
    }
    audiokit::set_ucode_half(0x30, 0x12D0);  // now SetSegment
    EXPECT_EQ(run_list({{0x90000000u, 0x03000040}}), 1);
    EXPECT_EQ(dmem_w(0x32C), 0x40u);
}

TEST_F(AspTest, RunnerCopiesTaskRecordAndAlignedMicrocodeData) {
    kit::w32(0x801234A8u, 0xCAFEF00D);  // microcode data at a physical address rounded down
    kit::w32(audiokit::task_address + 0x18, 0);
    for (uint32_t i = 0; i < 64; i += 4) kit::w32(audiokit::task_address + i, 0x100 + i);
    kit::w32(audiokit::task_address + 0x18, 0x801234ABu);
    kit::w32(audiokit::task_address + 0x34, 0);  // empty list
    EXPECT_EQ(rsp::run_audio_task(kit::rdram(), audiokit::task_address), 1);
    EXPECT_EQ(dmem_w(0x000), 0xCAFEF00Du);
    EXPECT_EQ(dmem_w(0xFC0), 0x100u);
    EXPECT_EQ(dmem_w(0xFF0), 0x130u);
}

}  // namespace
}  // namespace asptest
