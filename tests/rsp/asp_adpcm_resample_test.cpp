// DecodeAdpcm and Resample with the worked examples as golden vectors.
#include <algorithm>
#include <random>

#include "asp_fixture.h"

namespace asptest {
namespace {

using audiokit::plant_dmem_b;
using audiokit::plant_dmem_h;
using audiokit::read_samples;
using audiokit::run_list;
using audiokit::sample_area;
using audiokit::set_sample_area;
using V = std::vector<int16_t>;

// Each test plants frames, a codebook, samples or a state record, runs a short command list, and
// compares the output in data memory and the record saved in main memory with expected values.
// Buffer offsets such as these count from 0x5C0 in data memory. Decoding is checked against fixed
// vectors and by splitting one call into two. Resampling is checked with a table that passes one
// tap through, with the cubic table, and against a plain reference working on a copy of data
// memory, which has to be taken after the input is planted.
constexpr uint32_t kIn = 0x100, kOut = 0x200;

// A frame is nine bytes: the header, then sixteen 4-bit residuals. These run 1 to 7, then -8 to
// -1, then 0, so each output sample shows which residual it came from.
void plant_frame(uint32_t offset, uint8_t header) {
    const uint8_t data[9] = {header, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (uint32_t i = 0; i < 9; i++) plant_dmem_b(0x5C0 + offset + i, data[i]);
}

// Fills the two eight-entry rows of the first predictor, the one chosen by a header whose low
// nibble is 0.
void plant_book(int16_t b0, int16_t b1) {
    for (uint32_t i = 0; i < 8; i++) {
        plant_dmem_h(0x4C0 + 2 * i, b0);
        plant_dmem_h(0x4D0 + 2 * i, b1);
    }
}

TEST_F(AspTest, DecodeAdpcmGoldenFrames) {
    struct Case {
        uint8_t header;
        int16_t b1;
        V want;
    };
    // The header's high nibble is a left shift: 0x20 turns residual 1 into 4, and 0xF0 gives the
    // same as 0xC0 because the shift stops at 12. In the first case a second row of 0x800, which
    // is 1.0, adds up the residuals: 1, 1 + 2 = 3, 3 + 3 = 6, up to 28, then 28 - 8 = 20.
    const Case cases[] = {
        {0x00, 0x800, {1, 3, 6, 10, 15, 21, 28, 20, 13, 7, 2, -2, -5, -7, -8, -8}},
        {0x20, 0, {4, 8, 12, 16, 20, 24, 28, -32, -28, -24, -20, -16, -12, -8, -4, 0}},
        {0xC0, 0, {4096, 8192, 12288, 16384, 20480, 24576, 28672, -32768, -28672, -24576, -20480, -16384, -12288, -8192, -4096, 0}},
        {0xF0, 0, {4096, 8192, 12288, 16384, 20480, 24576, 28672, -32768, -28672, -24576, -20480, -16384, -12288, -8192, -4096, 0}},
    };
    for (const Case& c : cases) {
        plant_frame(kIn, c.header);
        plant_book(0, c.b1);
        const uint32_t state = audiokit::audio_alloc(32);
        ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0x20), op(1, 0x01, 0, phys(state))}), 1);
        // The output starts with the 16 samples of the starting state, so the decoded frame begins
        // 32 bytes in.
        EXPECT_EQ(sample_area(kOut + 32, 16), c.want) << "header " << int(c.header);
        EXPECT_EQ(read_samples(state, 16), c.want) << "the record holds the last 16 samples";
    }
}

TEST_F(AspTest, DecodeAdpcmContinuesFromItsRecordAndFromTheLoopState) {
    // Two frames in one call equal one frame, then one more continuing from the record.
    const auto book = audiokit::tone_codebook(0.3);
    for (uint32_t i = 0; i < 16; i++) plant_dmem_h(0x4C0 + 2 * i, book[i]);
    const uint8_t frames[18] = {0x31, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                0x50, 0x7F, 0x80, 0x01, 0x23, 0xFE, 0xDC, 0x45, 0x67};
    for (uint32_t i = 0; i < 18; i++) plant_dmem_b(0x5C0 + kIn + i, frames[i]);
    const uint32_t whole = audiokit::audio_alloc(32), part = audiokit::audio_alloc(32);
    ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0x40), op(1, 0x01, 0, phys(whole))}), 1);
    const V both = sample_area(kOut + 32, 32);
    // Flag 0x01 starts from silence and 0x00 from the record, so the second command picks up where
    // the first one saved. Its frame lies nine bytes further on.
    ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0x20), op(1, 0x01, 0, phys(part)),
                        set_buffers(kIn + 9, kOut, 0x20), op(1, 0x00, 0, phys(part))}), 1);
    EXPECT_EQ(sample_area(kOut + 32, 16), V(both.begin() + 16, both.end()));
    EXPECT_EQ(read_samples(whole, 16), read_samples(part, 16));

    // UseLoopState starts from the loop record and still saves into its own record.
    const uint32_t loop = audiokit::audio_alloc(32), own = audiokit::audio_alloc(32);
    audiokit::write_samples(loop, V(both.begin(), both.begin() + 16));
    // A decoy: were the decoder to start from its own record instead of the loop record, 1234
    // would feed into the prediction.
    audiokit::write_samples(own, V(16, 1234));
    for (uint32_t i = 0; i < 9; i++) plant_dmem_b(0x5C0 + kIn + i, frames[9 + i]);
    ASSERT_EQ(run_list({op(15, 0, 0, phys(loop)), set_buffers(kIn, kOut, 0x20), op(1, 0x02, 0, phys(own))}), 1);
    EXPECT_EQ(sample_area(kOut + 32, 16), V(both.begin() + 16, both.end()));
    EXPECT_EQ(read_samples(own, 16), V(both.begin() + 16, both.end()));
}

TEST_F(AspTest, DecodeAdpcmCountZeroSavesTheStartingStateBack) {
    const uint32_t state = audiokit::audio_alloc(32);
    V start;
    for (int i = 0; i < 16; i++) start.push_back(static_cast<int16_t>(-50 * i));
    audiokit::write_samples(state, start);
    ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0), op(1, 0, 0, phys(state))}), 1);
    EXPECT_EQ(sample_area(kOut, 16), start);
    EXPECT_EQ(read_samples(state, 16), start);
}

class AspPassTableTest : public AspTest {
protected:
    void SetUp() override {
        // Chosen before the base SetUp runs, so that the setting is in place when the fixture
        // prepares its data.
        values_.table = audiokit::ResampleTable::pass;
        AspTest::SetUp();
        V input;
        for (int i = 1; i <= 40; i++) input.push_back(static_cast<int16_t>(100 * i));
        set_sample_area(kIn, input);
    }
};

TEST_F(AspPassTableTest, ResampleGoldenVectors) {
    struct Case {
        uint32_t pitch;
        V outputs, history;
        uint16_t tail_length;
        V tail;
    };
    // Pitch 0x8000 moves one sample per output and 0x4000 half a sample. The pass table returns
    // the second of four taps, so three zeros of history come before 100. After eight outputs at
    // 0x4000 the position is four samples on, in the middle of a 16-byte line: the whole line is
    // saved as the tail, with 8 as the number of its bytes still unread.
    const Case cases[] = {
        {0x8000, {0, 0, 0, 100, 200, 300, 400, 500}, {500, 600, 700, 800}, 0,
         {900, 1000, 1100, 1200, 1300, 1400, 1500, 1600}},
        {0x4000, {0, 0, 0, 0, 0, 0, 100, 100}, {100, 200, 300, 400}, 8, {100, 200, 300, 400, 500, 600, 700, 800}},
    };
    for (const Case& c : cases) {
        const uint32_t state = audiokit::audio_alloc(32);
        ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0x10), op(5, 0x01, c.pitch, phys(state))}), 1);
        EXPECT_EQ(sample_area(kOut, 8), c.outputs) << std::hex << c.pitch;
        EXPECT_EQ(read_samples(state, 4), c.history);
        EXPECT_EQ(kit::r16(state + 8), 0) << "phase";
        EXPECT_EQ(kit::r16(state + 10), c.tail_length);
        EXPECT_EQ(read_samples(state + 16, 8), c.tail);
    }
}

TEST_F(AspPassTableTest, ResampleReplaysTheSavedTailAndCountZeroMakesOneGroup) {
    const uint32_t state = audiokit::audio_alloc(32);
    audiokit::write_samples(state, {1, 2, 3, 4});
    kit::w16(state + 8, 0);
    kit::w16(state + 10, 6);
    audiokit::write_samples(state + 16, {11, 12, 13, 14, 15, 16, 17, 18});
    // Six tail bytes are the last three samples, 16, 17 and 18. They go between the history 1 to 4
    // and the new input, and the second tap of each step gives 2, 3, 4, 16, 17, 18, 100, 200.
    ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0), op(5, 0x02, 0x8000, phys(state))}), 1);
    EXPECT_EQ(sample_area(kOut, 8), V({2, 3, 4, 16, 17, 18, 100, 200}));
}

TEST_F(AspTest, ResampleAtUnityPitchWithTheCubicTableReproducesItsInput) {
    V input;
    for (int i = 0; i < 64; i++) input.push_back(static_cast<int16_t>(1000 * ((i * 7) % 13) - 6000));
    set_sample_area(kIn, input);
    const uint32_t state = audiokit::audio_alloc(32);
    ASSERT_EQ(run_list({set_buffers(kIn, kOut, 0x40), op(5, 0x01, 0x8000, phys(state))}), 1);
    const V out = sample_area(kOut, 32);
    for (int n = 3; n < 32; n++) EXPECT_NEAR(out[n], input[n - 3], 1) << n;  // three samples of history delay
}

}  // namespace
}  // namespace asptest

namespace asptest {
namespace {

// The resampler's schedule written out plainly on a copy of data memory, output by output.
struct ReferenceResample {
    std::vector<int16_t> mem;  // data memory as halfwords at even addresses
    // Addresses wrap at 4 KB, as data memory does.
    int16_t at(uint32_t a) const { return mem[(a & 0xFFF) / 2]; }
    static int16_t sat(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
    void run(uint32_t in, uint32_t out, uint32_t count, uint32_t pitch, const V& history, uint16_t phase) {
        const uint32_t hist = in - 8;
        for (uint32_t k = 0; k < 4; k++) mem[((hist + 2 * k) & 0xFFF) / 2] = history[k];
        // Whole groups of eight, at least one: 0x140 bytes give 20 groups or 160 outputs, and a
        // count of 0 still gives 8.
        const uint32_t outputs = 8 * std::max(1u, (count + 15) / 16);
        uint32_t p = phase;
        for (uint32_t n = 0; n < outputs; n++, p += 2 * pitch) {
            // The top six bits of the fraction pick one of 64 rows of four coefficients: a
            // fraction of 0x8000 is row 32, at 0xC0 + 256 = 0x1C0.
            const uint32_t e = 0xC0 + 8 * ((p & 0xFFFF) >> 10);
            int64_t r[4];
            for (uint32_t t = 0; t < 4; t++) r[t] = sat((2 * static_cast<int64_t>(at(hist + 2 * ((p >> 16) + t))) * at(e + 2 * t) + 0x8000) >> 16);
            // Saturating in pairs matters: 40000 and -10000 give 32767 - 10000 = 22767, not 30000.
            // Storing each output at once lets later taps read it where the buffers overlap.
            mem[((out + 2 * n) & 0xFFF) / 2] = sat(sat(r[0] + r[1]) + sat(r[2] + r[3]));
        }
    }
};

TEST_F(AspTest, ResampleMatchesAPlainReferenceInEveryLayout) {
    std::mt19937 rng(20261214);
    struct Layout {
        uint32_t in, out, pitch;
    };
    // Outputs apart from the taps; outputs ending on the history (the library's layout);
    // a pitch so low that outputs overwrite taps still to be read; outputs above the input.
    const Layout layouts[] = {{0x600, 0x000, 0}, {0x140, 0x000, 0}, {0x140, 0x000, 0x0080}, {0x100, 0x150, 0}, {0x108, 0x000, 0}};
    for (const Layout& l : layouts) {
        for (int round = 0; round < 20; round++) {
            V input(300);
            for (auto& v : input) v = static_cast<int16_t>(rng());
            set_sample_area(l.in, input);
            // Random pitches run from 0x1000 to 0xFFFF, which still fits the command's 16-bit
            // field.
            const uint32_t pitch = l.pitch ? l.pitch : 0x1000 + rng() % 0xF000;
            const V history = {static_cast<int16_t>(rng()), static_cast<int16_t>(rng()), static_cast<int16_t>(rng()), static_cast<int16_t>(rng())};
            const uint16_t phase = static_cast<uint16_t>(rng());
            const uint32_t state = audiokit::audio_alloc(32);
            audiokit::write_samples(state, history);
            kit::w16(state + 8, phase);

            ReferenceResample ref;
            for (uint32_t a = 0; a < 0xF80; a += 2) ref.mem.push_back(static_cast<int16_t>(kit::r16(audiokit::ucode_data_address + a)));
            // Pads the copy to the full 4 KB, so that any wrapped address is a valid index.
            ref.mem.resize(2048);
            ref.run(0x5C0 + l.in, 0x5C0 + l.out, 0x140, pitch, history, phase);

            ASSERT_EQ(run_list({set_buffers(l.in, l.out, 0x140), op(5, 0, pitch, phys(state))}), 1);
            for (uint32_t n = 0; n < 160; n++)
                ASSERT_EQ(audiokit::dmem_h(0x5C0 + l.out + 2 * n), ref.at(0x5C0 + l.out + 2 * n))
                    << std::hex << "in " << l.in << " out " << l.out << " pitch " << pitch << " output " << std::dec << n;
        }
    }
}

}  // namespace
}  // namespace asptest
