// The WAV walker on damaged files: seeded mutations of good files, each exactly its own bytes
// on the heap, so a read past the file is a sanitizer report.
#include "fuzz.h"
#include "features/sound/sound_fixture.h"

namespace {

using namespace sndtest;

TEST(WavFuzzTest, NoReadPastTheFile) {
    kit::Fuzz fuzz(20261215, 4000);
    const std::string seeds[] = {
        mono16({1, 2, 3, 4, 5}),
        wav(chunk("LIST", "abc") + fmt_chunk(1, 16) + chunk("junk", "12345") + data_chunk({9, -9})),
        wav(fmt_chunk(2, 16) + data_chunk({1, 2})),
    };
    std::uniform_int_distribution<int> op(0, 3), byte(0, 255);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::string f = seeds[i % 3];
        const int edits = 1 + i % 6;
        for (int e = 0; e < edits && !f.empty(); e++) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, f.size() - 1)(fuzz.rng);
            switch (op(fuzz.rng)) {
                case 0: f[at] = static_cast<char>(byte(fuzz.rng)); break;
                case 1: f.resize(at); break;
                case 2: f.insert(at, 1, static_cast<char>(byte(fuzz.rng))); break;
                default:  // a size word made huge or odd
                    if (at + 4 <= f.size()) f.replace(at, 4, le32(0xFFFFFFF0u + static_cast<uint32_t>(byte(fuzz.rng) & 0xF)));
            }
        }
        std::vector<uint8_t> bytes(f.begin(), f.end());
        const auto got = morva::parse_wav(bytes.data(), bytes.size());
        if (got) {
            EXPECT_FALSE(got->empty());
            EXPECT_LE(got->size() * 2, bytes.size());
        }
    }
}

}  // namespace
