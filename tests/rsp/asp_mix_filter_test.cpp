// MixBuffers, EnvelopeMix and PoleFilter with the worked examples as golden vectors.
#include <algorithm>

#include "asp_fixture.h"

namespace asptest {
namespace {

using audiokit::dmem_h;
using audiokit::plant_dmem_h;
using audiokit::read_samples;
using audiokit::run_list;
using audiokit::sample_area;
using audiokit::set_sample_area;
using V = std::vector<int16_t>;

// Appends n copies of each value in order, so {{8192, 8}, {12288, 8}} becomes sixteen samples, one
// run for each group of eight.
V repeat(std::initializer_list<std::pair<int16_t, int>> runs) {
    V v;
    for (auto [value, n] : runs) v.insert(v.end(), n, value);
    return v;
}

// The gain 0x4000 is one half with 0x8000 as one: 1000 becomes 500 and 500 + 100 = 600, while
// -1000 gives -500 + 100 = -400. The last two pairs pass the 16-bit limits and must stop there
// instead of wrapping.
TEST_F(AspTest, MixBuffersAddsTheGainedSourceWithSaturation) {
    set_sample_area(0x100, {1000, -1000, 32767, -32768});
    set_sample_area(0x200, {100, 100, 32767, -32768});
    ASSERT_EQ(run_list({set_buffers(0, 0, 8), op(12, 0, 0x4000, 0x0100 << 16 | 0x0200)}), 1);
    EXPECT_EQ(sample_area(0x200, 4), V({600, -400, 32767, -32768}));

    set_sample_area(0x200, V(20, 5));
    ASSERT_EQ(run_list({set_buffers(0, 0, 0), op(12, 0, 0x4000, 0x0100 << 16 | 0x0200)}), 1);
    EXPECT_EQ(sample_area(0x200, 4), V(4, 5)) << "a count of 0 does nothing";
}

// Sets everything a fresh EnvelopeMix needs. The left volume heads for 0x7000 at a rate of
// 0x00018000, which is 1.5 in 16.16 fixed point, and the right for 0x1000 at 0x00008000, which is
// 0.5. The last command sets the dry gain 0x7FFF and the wet gain 0x4000.
std::vector<Command> envelope_setup(uint32_t count, int16_t vol_l, int16_t vol_r) {
    return {set_buffers(0x100, 0x200, count),
            set_aux_buffers(0x300, 0x400, 0x500),
            op(9, 0x06, static_cast<uint16_t>(vol_l), 0),
            op(9, 0x04, static_cast<uint16_t>(vol_r), 0),
            op(9, 0x02, 0x7000, 0x00018000),
            op(9, 0x00, 0x1000, 0x00008000),
            op(9, 0x08, 0x7FFF, 0x4000)};
}

// The count of 0x20 bytes is sixteen samples, two groups of eight with one volume each. Left goes
// from 0x4000 to 0x6000, so an input of 16384 gives 8192 and then 12288; right goes from 0x2000 to
// 0x1000, giving 4096 and then 2048. The wet outputs are half of these.
TEST_F(AspTest, EnvelopeMixFreshGoldenVector) {
    set_sample_area(0x100, V(32, 16384));
    const uint32_t state = audiokit::audio_alloc(80);
    auto list = envelope_setup(0x20, 0x4000, 0x2000);
    // Flag 0x01 starts from the volumes set above instead of the record, and 0x08 turns on the wet
    // outputs.
    list.push_back(op(3, 0x09, 0, phys(state)));
    ASSERT_EQ(run_list(list), 1);
    EXPECT_EQ(sample_area(0x200, 16), repeat({{8192, 8}, {12288, 8}}));
    EXPECT_EQ(sample_area(0x300, 16), repeat({{4096, 8}, {2048, 8}}));
    EXPECT_EQ(sample_area(0x400, 16), repeat({{4096, 8}, {6144, 8}}));
    EXPECT_EQ(sample_area(0x500, 16), repeat({{2048, 8}, {1024, 8}}));
    // The record keeps each side's volume as eight lanes of whole parts followed by eight of
    // fractions. It holds the volumes of the last group mixed, so a continuing command must step
    // the ramp before it mixes.
    EXPECT_EQ(read_samples(state, 8), V(8, 0x6000));
    EXPECT_EQ(read_samples(state + 0x10, 8), V(8, 0));
    EXPECT_EQ(read_samples(state + 0x20, 8), V(8, 0x1000));
    EXPECT_EQ(read_samples(state + 0x30, 8), V(8, 0));
    // Targets, rates and gains follow the lanes. Each 32-bit rate is stored high half first, so
    // the left 0x00018000 reads as 0x0001 and 0x8000.
    EXPECT_EQ(kit::r16(state + 0x40), 0x7000);
    EXPECT_EQ(kit::r16(state + 0x42), 0x0001);
    EXPECT_EQ(kit::r16(state + 0x44), 0x8000);
    EXPECT_EQ(kit::r16(state + 0x46), 0x1000);
    EXPECT_EQ(kit::r16(state + 0x48), 0x0000);
    EXPECT_EQ(kit::r16(state + 0x4A), 0x8000);
    EXPECT_EQ(kit::r16(state + 0x4C), 0x7FFF);
    EXPECT_EQ(kit::r16(state + 0x4E), 0x4000);
}

TEST_F(AspTest, EnvelopeMixGroupCountsAndContinuation) {
    set_sample_area(0x100, V(32, 16384));
    const uint32_t state = audiokit::audio_alloc(80);
    // Fresh with a count of 16 bytes still runs two groups.
    auto list = envelope_setup(0x10, 0x4000, 0x2000);
    list.push_back(op(3, 0x09, 0, phys(state)));
    ASSERT_EQ(run_list(list), 1);
    // The eight zeros after the two groups show that the minimum is two groups and no third is
    // written.
    EXPECT_EQ(sample_area(0x200, 24), repeat({{8192, 8}, {12288, 8}, {0, 8}}));
    // Continuing from the record: one group, one ramp step first (0x6000 -> 0x7000 limit).
    set_sample_area(0x200, V(24, 0));
    // No op 9 is sent here: the limit and the rate are those the first list left in the record.
    // One step takes 0x6000 to 0x9000, which is cut to 0x7000, and 16384 * 0x7000 / 0x8000 =
    // 14336.
    ASSERT_EQ(run_list({set_buffers(0x100, 0x200, 0x10), set_aux_buffers(0x300, 0x400, 0x500), op(3, 0x08, 0, phys(state))}), 1);
    EXPECT_EQ(sample_area(0x200, 16), repeat({{14336, 8}, {0, 8}}));
    EXPECT_EQ(read_samples(state, 1), V({0x7000}));
}

// The left volume starts at 0x7800 with a rising rate, already past its target, so the limit has
// to apply to the first group too. Without it the first sample would be 15360.
TEST_F(AspTest, EnvelopeMixStartAboveARisingTargetAndWithoutAuxOutputs) {
    set_sample_area(0x100, V(32, 16384));
    // The 99s are markers: a wet result written here would replace them.
    set_sample_area(0x400, V(16, 99));
    const uint32_t state = audiokit::audio_alloc(80);
    auto list = envelope_setup(0x20, 0x7800, 0x2000);
    list.push_back(op(3, 0x01, 0, phys(state)));  // no AuxOutputs: wet results go to scratch
    ASSERT_EQ(run_list(list), 1);
    EXPECT_EQ(sample_area(0x200, 1), V({14336})) << "starts at the target 0x7000";
    EXPECT_EQ(sample_area(0x400, 16), V(16, 99)) << "wet buffers untouched";
}

// An impulse of 16384, which is 1.0 with 14 fraction bits, exposes the scaled second row. With
// gain 0x2000 the first output is 8192 and the row is halved, so 500, 1000 and so on follow. With
// 0x4000 the row's factor, 4 * gain, wraps to 0 in 16 bits and the row becomes zeros.
TEST_F(AspTest, PoleFilterGoldenVectors) {
    struct Case {
        uint16_t gain;
        V out, row;
    };
    const Case cases[] = {
        {0x2000, {8192, 500, 1000, 1500, 2000, 2500, 3000, 3500}, {500, 1000, 1500, 2000, 2500, 3000, 3500, 4000}},
        {0x4000, {16384, 0, 0, 0, 0, 0, 0, 0}, V(8, 0)},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 8; i++) {
            plant_dmem_h(0x4C0 + 2 * i, 0);
            plant_dmem_h(0x4D0 + 2 * i, static_cast<int16_t>(1000 * (i + 1)));
        }
        set_sample_area(0x100, {16384, 0, 0, 0, 0, 0, 0, 0});
        const uint32_t state = audiokit::audio_alloc(8);
        ASSERT_EQ(run_list({set_buffers(0x100, 0x200, 0x10), op(14, 0x01, c.gain, phys(state))}), 1);
        EXPECT_EQ(sample_area(0x200, 8), c.out) << std::hex << c.gain;
        V row;
        for (uint32_t i = 0; i < 8; i++) row.push_back(dmem_h(0x4D0 + 2 * i));
        EXPECT_EQ(row, c.row);
        // The record takes the last four outputs, though the filter reads back only the final two.
        EXPECT_EQ(read_samples(state, 4), V(c.out.begin() + 4, c.out.end()));
    }
}

TEST_F(AspTest, PoleFilterContinuesFromItsRecordAndCountZeroDoesNothing) {
    for (uint32_t i = 0; i < 8; i++) {
        plant_dmem_h(0x4C0 + 2 * i, static_cast<int16_t>(100 * i));
        plant_dmem_h(0x4D0 + 2 * i, static_cast<int16_t>(-200 * i));
    }
    const uint32_t state = audiokit::audio_alloc(8);
    // The first two samples are fillers that must not affect the output. The others make both
    // products equal, so output i is 100 * i + 100 * i = 200 * i.
    audiokit::write_samples(state, {1, 2, 16384, -8192});
    set_sample_area(0x100, {0, 0, 0, 0, 0, 0, 0, 0});
    set_sample_area(0x200, V(8, 77));
    ASSERT_EQ(run_list({set_buffers(0x100, 0x200, 0), op(14, 0, 0x1000, phys(state))}), 1);
    EXPECT_EQ(sample_area(0x200, 8), V(8, 77));
    EXPECT_EQ(read_samples(state, 4), V({1, 2, 16384, -8192}));
    // With silence in, each output is (h1[i] * l1 + h2[i] * l2) >> 14 from the record's samples 2 and 3.
    ASSERT_EQ(run_list({set_buffers(0x100, 0x200, 0x10), op(14, 0, 0x1000, phys(state))}), 1);
    const V out = sample_area(0x200, 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], (100 * i * 16384 + -200 * i * -8192) >> 14) << i;
}

// PoleFilter written out from its formula: groups of eight, each output from the input, the
// two remembered outputs and the earlier inputs of its group; outputs 6 and 7 of a group are
// the memory of the next.
V pole_filter_reference(const V& x, int16_t gain, const V& h1, const V& h2) {
    // Kept as an unsigned 16-bit factor, so it scales the row by gain / 0x4000 until it wraps. A
    // gain of 0x2400 gives 0x9000, which turns a coefficient of 1200 into 675.
    const int32_t factor = (4 * gain) & 0xFFFF;
    int32_t h2s[8];
    for (int i = 0; i < 8; i++) h2s[i] = (h2[i] * factor) >> 16;
    V y;
    int32_t l1 = 0, l2 = 0;
    for (std::size_t g = 0; g < x.size(); g += 8) {
        for (int i = 0; i < 8; i++) {
            int64_t acc = int64_t{x[g + i]} * gain + int64_t{h1[i]} * l1 + int64_t{h2[i]} * l2;
            // Earlier inputs meet the scaled row in reverse: output 2 adds h2s[1] * x[g] and
            // h2s[0] * x[g + 1].
            for (int j = 0; j < i; j++) acc += int64_t{h2s[i - 1 - j]} * x[g + j];
            // The sum wraps to 32 bits before the shift and clamp. A sum of 0x80000000 therefore
            // ends as -32768, where clamping the 64-bit value would give 32767.
            const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(acc));
            y.push_back(static_cast<int16_t>(std::clamp(wrapped >> 14, -32768, 32767)));
        }
        l1 = y[g + 6];
        l2 = y[g + 7];
    }
    return y;
}

// The filter's memory carried from one group of eight to the next: within one command, from
// one command to the next through the state record, and from one audio task to the next. The
// library loads the coefficients before every PoleFilter (the command scales the second row
// in place), and so do these lists.
TEST_F(AspTest, PoleFilterCarriesItsMemoryBetweenGroups) {
    const int16_t gain = 0x2400;
    const V h1 = {-1800, 2600, -900, 3100, -2200, 1500, -400, 2900};
    const V h2 = {1200, -700, 2300, -1600, 800, -2500, 1900, -300};
    const V x = {9000, -4000, 12000, 300, -7000, 5000, -11000, 2500, 0, 0, 6000, -3000, 0, 800, -1500, 0};
    const V expected = pole_filter_reference(x, gain, h1, h2);
    ASSERT_NE(expected[6], expected[7]) << "the two remembered outputs must differ to tell them apart";

    const uint32_t book = audiokit::audio_alloc(32);
    V coefficients = h1;
    coefficients.insert(coefficients.end(), h2.begin(), h2.end());
    audiokit::write_samples(book, coefficients);
    const Command load_book = op(11, 0, 32, phys(book));
    // A group is eight samples or 16 bytes, so group 1 reads from 0x110 and writes to 0x210.
    auto pole = [&](uint32_t group, uint32_t count, uint32_t flags, uint32_t state) {
        return std::vector<Command>{load_book, set_buffers(0x100 + 16 * group, 0x200 + 16 * group, count),
                                    op(14, flags, static_cast<uint16_t>(gain), phys(state))};
    };
    auto join = [](std::vector<Command> a, const std::vector<Command>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    struct Way {
        const char* name;
        std::vector<std::vector<Command>> tasks;  // each task's output is read after it runs
    };
    const uint32_t state = audiokit::audio_alloc(8);
    // Only the first command of each way has flag 0x01; the later ones must pick up outputs 6 and
    // 7 from the record.
    const Way ways[] = {
        {"one command", {pole(0, 0x20, 0x01, state)}},
        {"two commands", {join(pole(0, 0x10, 0x01, state), pole(1, 0x10, 0x00, state))}},
        {"two tasks", {pole(0, 0x10, 0x01, state), pole(1, 0x10, 0x00, state)}},
    };
    set_sample_area(0x100, x);
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // Stale values prove that the fresh start ignores the record. They also erase the previous
        // way's result, which would otherwise satisfy the record check below even if nothing were
        // saved.
        audiokit::write_samples(state, {7, 7, 7, 7});
        V out;
        for (const auto& task : w.tasks) {
            ASSERT_EQ(run_list(task), 1);
            // The read position follows the samples collected so far: 0x200 for the first part,
            // and 0x210 once eight are in.
            const V part = sample_area(0x200 + 2 * static_cast<uint32_t>(out.size()), w.tasks.size() == 1 ? 16 : 8);
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_EQ(out, expected);
        EXPECT_EQ(read_samples(state, 4), V(expected.end() - 4, expected.end()));
    }
}

}  // namespace
}  // namespace asptest
