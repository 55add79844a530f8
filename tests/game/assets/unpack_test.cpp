// LZO1X and NRV2B streams made by the reference libraries, decoded on console memory.
#include <lzo/lzo1x.h>
#include <ucl/ucl.h>

#include <random>

#include "assets/assets.h"
#include "fuzz.h"
#include "kit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The generator has a fixed seed, so the same kind, length and seed give the same bytes on each
// run. A kind that matches none of the three names tested here falls through to the mixed data.
Bytes sample(const std::string& kind, std::size_t n, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    Bytes b(n);
    if (kind == "zeros") return b;
    if (kind == "random") {
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        return b;
    }
    if (kind == "text") {
        const std::string words[] = {"the ", "sword ", "of ", "Morva ", "lies ", "beneath ", "stone ", "\n"};
        std::size_t i = 0;
        while (i < n) {
            const std::string& w = words[rng() % 8];
            // The bound is tested per character, so the last word is cut and the result has
            // exactly n bytes.
            for (char c : w)
                if (i < n) b[i++] = static_cast<uint8_t>(c);
        }
        return b;
    }
    // "mixed": runs, short repeats, far repeats and noise
    for (std::size_t i = 0; i < n; i++) {
        // One draw picks the source of the byte. Past 70000 bytes the shares are 20% far repeats,
        // 30% nearer repeats, 30% copies of the previous byte and 20% noise. Far repeats lie 69951
        // to 70000 bytes back, so samples of 20000 bytes or fewer contain none.
        const uint32_t r = rng() % 100;
        if (i > 70000 && r < 20)
            b[i] = b[i - 70000 + (rng() % 50)];
        else if (i > 3000 && r < 50)
            b[i] = b[i - 2049 - (rng() % 1000)];
        else if (i > 0 && r < 80)
            b[i] = b[i - 1];
        else
            b[i] = static_cast<uint8_t>(rng());
    }
    return b;
}

Bytes lzo_pack(const Bytes& in) {
    // The library must be initialised before its other calls; the static runs that once and keeps
    // the outcome for later calls.
    static bool ready = lzo_init() == LZO_E_OK;
    EXPECT_TRUE(ready);
    // Data that does not compress grows, so the buffer has the library's worst-case size: 5000
    // bytes of input get 5000 + 312 + 64 + 3 = 5379.
    Bytes out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<uint8_t> wrk(LZO1X_1_MEM_COMPRESS);
    lzo_uint len = out.size();
    EXPECT_EQ(lzo1x_1_compress(in.data(), in.size(), out.data(), &len, wrk.data()), LZO_E_OK);
    // Trimming makes the vector's size the exact stream length, which the tests pass on as the
    // source length; spare bytes would count as unread input.
    out.resize(len);
    return out;
}

Bytes ucl_pack(const Bytes& in) {
    static bool ready = ucl_init() == UCL_E_OK;
    EXPECT_TRUE(ready);
    // Room for growth here too: 4000 bytes of input get 4000 + 500 + 256 = 4756.
    Bytes out(in.size() + in.size() / 8 + 256);
    ucl_uint len = static_cast<ucl_uint>(out.size());
    EXPECT_EQ(ucl_nrv2b_99_compress(in.data(), static_cast<ucl_uint>(in.size()), out.data(), &len, nullptr, 8,
                                    nullptr, nullptr),
              UCL_E_OK);
    out.resize(len);
    return out;
}

class UnpackTest : public kit::RdramTest {
protected:
    // The areas must not overlap: the stream has 3 MB before the output begins, and the length
    // word lies 512 KB below the stream.
    static constexpr uint32_t kSrc = 0x80100000, kDst = 0x80400000, kLen = 0x80080000;

    struct Run {
        int32_t result;
        uint32_t length;
        Bytes out;
    };
    // src_len is separate from the vector's size so that a test can misstate the length while the
    // whole stream stays in memory. out_size bytes are read back whatever the result, so output
    // can be compared after an error too.
    Run run(GameFunction f, const Bytes& packed, uint32_t src_len, std::size_t out_size) {
        kit::write_bytes(kSrc, packed.data(), packed.size());
        // The marker equals no expected length, so a decoder that fails to store one is noticed.
        kit::w32(kLen, 0xDEADBEEF);
        const auto r = kit::call(f, kSrc, src_len, kDst, kLen, 0);
        return {r.s32(), kit::r32(kLen), kit::read_bytes(kDst, out_size)};
    }
};

TEST_F(UnpackTest, LibraryLzoStreamsDecodeToTheirInput) {
    // Lengths 1 to 3 start with a short literal and length 4 with a literal run, which the format
    // continues differently. Zeros give very long matches and random bytes long literal runs.
    const std::pair<std::string, std::size_t> cases[] = {{"text", 1},   {"text", 2},      {"text", 3},
                                                         {"text", 4},   {"zeros", 100000}, {"random", 5000},
                                                         {"text", 70000}, {"mixed", 300000}};
    for (const auto& [kind, n] : cases) {
        SCOPED_TRACE(kind + " " + std::to_string(n));
        const Bytes in = sample(kind, n);
        const Bytes packed = lzo_pack(in);
        const Run r = run(game::DecompressLzo, packed, static_cast<uint32_t>(packed.size()), n);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.length, n);
        EXPECT_TRUE(r.out == in);
    }
}

TEST_F(UnpackTest, ShortLiteralStartContinuesWithTheNextInstruction) {
    for (std::size_t n = 1; n <= 3; n++) {
        const Bytes in = sample("random", n, 7);
        const Bytes packed = lzo_pack(in);
        // A first byte above 17 holds the literal count plus 17, so two literals give 19. Without
        // this check the test could pass on a stream that starts another way.
        ASSERT_EQ(packed[0], 17 + n);  // a first byte of 18 to 20
        const Run r = run(game::DecompressLzo, packed, static_cast<uint32_t>(packed.size()), n);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.out == in);
    }
}

TEST_F(UnpackTest, LzoSourceLengthOneOffGivesTheLibraryResults) {
    const Bytes in = sample("mixed", 20000);
    const Bytes packed = lzo_pack(in);
    const uint32_t n = static_cast<uint32_t>(packed.size());
    // The stream ends in a marker that carries no data, so the output is complete in both cases.
    // One byte too many leaves input unread after the marker (-8); one too few ends the input
    // inside it (-4).
    const std::pair<uint32_t, int32_t> cases[] = {{n + 1, -8}, {n - 1, -4}};
    for (const auto& [len, expected] : cases) {
        const Run r = run(game::DecompressLzo, packed, len, in.size());
        EXPECT_EQ(r.result, expected);
        EXPECT_EQ(r.length, in.size());
        EXPECT_TRUE(r.out == in);
    }
}

// A match whose distance reaches before the start of the output, in each of the stream's match
// forms: the library's safe decoder refuses it with LZO_E_LOOKBEHIND_OVERRUN, and so does the
// game's, having written only the literals before it. Console memory just before the
// destination holds marked bytes, which must not be copied in.
TEST_F(UnpackTest, LzoMatchBeforeTheOutputIsRefused) {
    struct Case {
        const char* form;
        Bytes stream;
        uint32_t literals;
    };
    // With one byte written, the short, near and middle forms ask for distance 2. The form after a
    // literal run starts at distance 2049, with four bytes written, and the far form here asks for
    // 16385.
    const Case cases[] = {
        {"short match after a literal", {0x12, 'A', 0x04, 0x00, 0x11, 0x00}, 1},
        {"match after a literal run", {0x01, 'A', 'B', 'C', 'D', 0x00, 0x00, 0x11, 0x00, 0x00}, 4},
        {"near match", {0x12, 'A', 0x44, 0x00, 0x11, 0x00, 0x00}, 1},
        {"middle match", {0x12, 'A', 0x21, 0x04, 0x00, 0x11, 0x00, 0x00}, 1},
        {"far match", {0x12, 'A', 0x11, 0x04, 0x00, 0x11, 0x00, 0x00}, 1},
    };
    static const bool ready = lzo_init() == LZO_E_OK;
    ASSERT_TRUE(ready);
    constexpr uint32_t kGuard = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Bytes library_out(64);
        lzo_uint library_len = library_out.size();
        ASSERT_EQ(lzo1x_decompress_safe(c.stream.data(), c.stream.size(), library_out.data(), &library_len, nullptr),
                  LZO_E_LOOKBEHIND_OVERRUN);
        // The hand-written literal count is confirmed against the library before the game's
        // decoder is held to it.
        ASSERT_EQ(library_len, c.literals);

        // The byte just before the destination becomes 0xBF, which is what a distance of 2 after
        // one literal would copy.
        for (uint32_t a = kDst - kGuard; a < kDst; a++) kit::w8(a, static_cast<uint8_t>(0x80 | (a & 0x3F)));
        // The fill shows any byte written after the literals, since the comparison covers all 64.
        for (uint32_t a = kDst; a < kDst + kGuard; a++) kit::w8(a, 0xA5);
        const Run r = run(game::DecompressLzo, c.stream, static_cast<uint32_t>(c.stream.size()), kGuard);
        EXPECT_EQ(r.result, LZO_E_LOOKBEHIND_OVERRUN);
        EXPECT_EQ(r.length, c.literals);
        Bytes expected(kGuard, 0xA5);
        std::copy(library_out.begin(), library_out.begin() + c.literals, expected.begin());
        EXPECT_TRUE(r.out == expected) << "nothing from before the destination is copied";
    }
}

TEST_F(UnpackTest, LibraryNrv2bStreamsDecodeToTheirInput) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"text", 1}, {"text", 9}, {"zeros", 100000}, {"random", 5000}, {"text", 70000}, {"mixed", 300000}};
    for (const auto& [kind, n] : cases) {
        SCOPED_TRACE(kind + " " + std::to_string(n));
        const Bytes in = sample(kind, n);
        const Bytes packed = ucl_pack(in);
        const Run r = run(game::func_800A0700, packed, static_cast<uint32_t>(packed.size()), n);
        EXPECT_EQ(r.result, UCL_E_OK);
        EXPECT_EQ(r.length, n);
        EXPECT_TRUE(r.out == in);
    }
    const Bytes in = sample("mixed", 4000);
    const Bytes packed = ucl_pack(in);
    // Only the stated length changes, by one in each direction; the stream in memory stays whole.
    EXPECT_EQ(run(game::func_800A0700, packed, static_cast<uint32_t>(packed.size()) + 1, in.size()).result,
              UCL_E_INPUT_NOT_CONSUMED);
    EXPECT_EQ(run(game::func_800A0700, packed, static_cast<uint32_t>(packed.size()) - 1, in.size()).result,
              UCL_E_INPUT_OVERRUN);
}

// Damaged streams (bytes flipped, cut short, pure noise) given a capacity: nothing outside
// [dst, dst + capacity) changes, whatever the stream says.
TEST_F(UnpackTest, MalformedStreamsNeverWriteOutsideTheDestination) {
    const Bytes in = sample("mixed", 6000);
    const Bytes good[2] = {lzo_pack(in), ucl_pack(in)};
    kit::Fuzz fuzz(99, 400);  // per codec
    std::mt19937& rng = fuzz.rng;
    // The capacity is below the 6000 bytes the undamaged streams decode to, so a stream that
    // survives its damage well enough still runs into the limit.
    constexpr uint32_t kCap = 4096, kGuard = 256;
    for (int codec = 0; codec < 2; codec++)
        for (int trial = 0; trial < fuzz.cases; trial++) {
            SCOPED_TRACE(fuzz.at(trial) + (codec == 0 ? ", LZO1X" : ", NRV2B"));
            Bytes s = good[codec];
            // Trials rotate through three kinds of damage: noise over the full length, flips
            // alone, and flips followed by a cut to half. Trial 8, for example, gets two flips and
            // is then cut.
            if (trial % 3 == 0) {
                for (auto& x : s) x = static_cast<uint8_t>(rng());
            } else {
                // The XOR value is 1 to 255, never 0, so each flip changes the byte it hits.
                for (int k = 0; k < 1 + trial % 7; k++) s[rng() % s.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                if (trial % 3 == 2) s.resize(s.size() / 2);
            }
            kit::write_bytes(kSrc, s.data(), s.size());
            // Refilled for each trial, so that a stray write is seen in the trial that made it.
            for (uint32_t a = kDst - kGuard; a < kDst + kCap + kGuard; a++) kit::w8(a, 0xA5);
            const auto res = codec == 0 ? game::unpack::lzo1x(rdram_, kSrc, static_cast<uint32_t>(s.size()), kDst, kCap)
                                        : game::unpack::nrv2b(rdram_, kSrc, static_cast<uint32_t>(s.size()), kDst, kCap);
            EXPECT_LE(res.out_len, kCap);
            for (uint32_t a = kDst - kGuard; a < kDst; a++) ASSERT_EQ(kit::r8(a), 0xA5) << "codec " << codec;
            for (uint32_t a = kDst + kCap; a < kDst + kCap + kGuard; a++) ASSERT_EQ(kit::r8(a), 0xA5) << "codec " << codec;
        }
}

// Without a capacity (the game's own entry points) output stops at the end of console memory.
TEST_F(UnpackTest, GameEntryPointsStopAtTheEndOfConsoleMemory) {
    const Bytes in = sample("zeros", 5000);
    // Only 1000 bytes remain before the end of usable memory, while the streams decode to 5000.
    const uint32_t dst = 0x80000000u + recomp::rdram_usable_size - 1000;
    const Bytes packed[2] = {lzo_pack(in), ucl_pack(in)};
    const GameFunction fns[2] = {game::DecompressLzo, game::func_800A0700};
    // -5 is the LZO library's code for output overrun.
    const int32_t overrun[2] = {-5, UCL_E_OUTPUT_OVERRUN};
    for (int c = 0; c < 2; c++) {
        kit::write_bytes(kSrc, packed[c].data(), packed[c].size());
        const auto r = kit::call(fns[c], kSrc, static_cast<uint32_t>(packed[c].size()), dst, kLen, 0);
        EXPECT_EQ(r.s32(), overrun[c]);
        EXPECT_LE(kit::r32(kLen), 1000u);
    }
}

}  // namespace
