// The buffer and register commands.
#include "asp_fixture.h"

namespace asptest {
namespace {

using audiokit::dmem_b;
using audiokit::dmem_h;
using audiokit::dmem_w;
using audiokit::run_list;
using audiokit::sample_area;
using audiokit::set_sample_area;

// Each test runs one or more commands through run_list and looks at what they leave in data memory
// or main memory. The register commands store their operands in halfwords from 0x360 on, and the
// later commands in a list take their buffers and counts from there, so set_buffers has to come
// before a load, save or interleave. Fill values around the targets show how far each command
// writes.
TEST_F(AspTest, SetBuffersMainAndAuxiliaryForms) {
    ASSERT_EQ(run_list({set_buffers(0x40, 0x180, 0x2E0)}), 1);
    EXPECT_EQ(dmem_h(0x360), 0x600);
    EXPECT_EQ(dmem_h(0x362), 0x740);
    EXPECT_EQ(dmem_h(0x364), 0x2E0);
    // The main form is repeated in the same list to show that the auxiliary form leaves its three
    // fields alone. All three auxiliary values are offsets, so even 0x30 becomes 0x5C0 + 0x30 =
    // 0x5F0.
    ASSERT_EQ(run_list({set_buffers(0x40, 0x180, 0x2E0), set_aux_buffers(0x10, 0x20, 0x30)}), 1);
    EXPECT_EQ(dmem_h(0x36A), 0x5D0);
    EXPECT_EQ(dmem_h(0x36C), 0x5E0);
    EXPECT_EQ(dmem_h(0x36E), 0x5F0);
    EXPECT_EQ(dmem_h(0x360), 0x600);
    EXPECT_EQ(dmem_h(0x362), 0x740);
    EXPECT_EQ(dmem_h(0x364), 0x2E0);
}

TEST_F(AspTest, SetVolumeFormsAndTheSharedLoopStateAddress) {
    struct Case {
        uint32_t flags;
        uint32_t imm, w1;
        std::vector<std::pair<uint32_t, int16_t>> expect;
    };
    // The second word is split into halves: 0x00018000 gives 0x0001 and 0x8000, which reads back
    // as -0x8000 because the halfwords are signed.
    const Case cases[] = {
        {0x06, 0x1111, 0, {{0x366, 0x1111}}},
        {0x04, 0x2222, 0, {{0x368, 0x2222}}},
        {0x02, 0x3333, 0x00018000, {{0x370, 0x3333}, {0x372, 0x0001}, {0x374, -0x8000}}},
        {0x00, 0x4444, 0x00020004, {{0x376, 0x4444}, {0x378, 0x0002}, {0x37A, 0x0004}}},
        {0x0E, 0x5555, 0x00006666, {{0x37C, 0x5555}, {0x37E, 0x6666}}},  // aux is tested first
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_list({op(9, c.flags, c.imm, c.w1)}), 1);
        for (auto [a, v] : c.expect) EXPECT_EQ(dmem_h(a), v) << std::hex << "flags " << c.flags << " at " << a;
    }
    // SetLoopState after the left target and rate replaces 0x370-0x373 with the resolved address.
    ASSERT_EQ(run_list({set_segment(3, 0x100000), op(9, 0x02, 0x3333, 0x00018000), op(15, 0, 0, 0x03000040)}), 1);
    EXPECT_EQ(dmem_w(0x370), 0x100040u);
    EXPECT_EQ(dmem_h(0x374), -0x8000);
}

TEST_F(AspTest, ClearBufferRoundsUpToWholeLines) {
    set_sample_area(0x20, std::vector<int16_t>(16, -1));
    // Only the length is rounded: 5 becomes 16, and the clear runs from the unaligned 0x23 to
    // 0x32.
    ASSERT_EQ(run_list({op(2, 0, 0x23, 5), op(2, 0, 0x10, 0)}), 1);
    for (uint32_t a = 0x20; a < 0x40; a++)
        EXPECT_EQ(dmem_b(0x5C0 + a), (a >= 0x23 && a <= 0x32) ? 0 : 0xFF) << std::hex << a;
}

TEST_F(AspTest, MoveBufferCopiesBlockByBlock) {
    std::vector<int16_t> src;
    for (int i = 0; i < 24; i++) src.push_back(static_cast<int16_t>(i + 1));
    set_sample_area(0x40, src);
    // The length 0x12 rounds up to two 16-byte blocks, and the destination overlaps the source
    // eight bytes further up.
    ASSERT_EQ(run_list({op(10, 0, 0x40, 0x0048 << 16 | 0x12)}), 1);
    // Block 1 moves samples 1-8 up by four; block 2 reads 0x50-0x5F after block 1 wrote it.
    const auto got = sample_area(0x40, 20);
    const std::vector<int16_t> want = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 13, 14, 15, 16};
    EXPECT_EQ(got, want);
    set_sample_area(0x100, src);
    ASSERT_EQ(run_list({op(10, 0, 0x110, 0x0100 << 16 | 0x20)}), 1);  // downwards copies correctly
    EXPECT_EQ(sample_area(0x100, 16), std::vector<int16_t>(src.begin() + 8, src.begin() + 24));
}

TEST_F(AspTest, LoadAndSaveBufferCopyExactCountsFromRoundedAddresses) {
    const uint32_t src = audiokit::audio_alloc(32);
    for (uint32_t i = 0; i < 32; i++) kit::w8(src + i, static_cast<uint8_t>(i + 1));
    // The low address bits are dropped, so the load at +3 starts at byte 0 of the source, as the
    // save at +5 below does in its target.
    ASSERT_EQ(run_list({set_buffers(0x100, 0x100, 11), op(4, 0, 0, phys(src) + 3)}), 1);
    for (uint32_t i = 0; i < 11; i++) EXPECT_EQ(dmem_b(0x6C0 + i), i + 1);
    EXPECT_EQ(dmem_b(0x6C0 + 11), 0);

    const uint32_t dst = audiokit::audio_alloc(32);
    // Covers bytes 8 to 11. The save replaces the first three, and the last must survive.
    kit::w32(dst + 8, 0xFFFFFFFF);
    ASSERT_EQ(run_list({set_buffers(0x100, 0x100, 11), op(4, 0, 0, phys(src)), op(6, 0, 0, phys(dst) + 5)}), 1);
    for (uint32_t i = 0; i < 11; i++) EXPECT_EQ(kit::r8(dst + i), i + 1);
    EXPECT_EQ(kit::r8(dst + 11), 0xFF) << "exactly the count is written";
}

TEST_F(AspTest, SegmentedAddressesAndTheCodebookLoad) {
    const uint32_t book = audiokit::audio_alloc(64);
    for (uint32_t i = 0; i < 40; i++) kit::w8(book + i, static_cast<uint8_t>(0x80 + i));
    // Placed 0x20 below the codebook, so that offset 0x20 in segment 6 lands on its first byte.
    const uint32_t base = phys(book) - 0x20;
    ASSERT_EQ(run_list({set_segment(6, 0xFF000000u | base), op(11, 0, 40, 0x06000020)}), 1);
    EXPECT_EQ(dmem_w(0x320 + 24), base) << "the entry's top byte is cleared";
    for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(dmem_b(0x4C0 + i), 0x80 + i);
}

TEST_F(AspTest, InterleaveWritesStereoPairsPerEightSamples) {
    std::vector<int16_t> l, r;
    for (int i = 0; i < 16; i++) {
        l.push_back(static_cast<int16_t>(100 + i));
        r.push_back(static_cast<int16_t>(-100 - i));
    }
    set_sample_area(0x200, l);
    set_sample_area(0x300, r);
    set_sample_area(0x400, std::vector<int16_t>(40, 7));
    // The last word holds the left offset in its high half and the right in its low half. The
    // count 0x12 rounds up to 32 bytes per channel, which makes 16 stereo pairs.
    ASSERT_EQ(run_list({set_buffers(0, 0x400, 0x12), op(13, 0, 0, 0x0200 << 16 | 0x0300)}), 1);
    const auto out = sample_area(0x400, 34);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(out[2 * i], 100 + i);
        EXPECT_EQ(out[2 * i + 1], -100 - i);
    }
    EXPECT_EQ(out[32], 7) << "64 bytes written";
}

}  // namespace
}  // namespace asptest
