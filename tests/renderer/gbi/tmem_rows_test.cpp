// Every TMEM row copy this processor runs writes the same bytes as the RDP's layout rule:
// TMEM byte ((d + k) mod 4096) XOR rowXor receives console byte k of the row, the XOR
// alternating between rows. Shapes cover the vector tails, rows wrapping the TMEM end,
// overlapping rows and a first row with its halves exchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gbi/tmem_rows.h"

namespace gbitest {
namespace {

using namespace Prism;

struct Shape {
    const char* name;
    uint32_t d, words, count, rowBytes, lineBytes, rowXor;
};

// The layout rule, byte by byte; the source holds console byte a at host byte a ^ 3.
std::vector<uint8_t> expected(const std::vector<uint8_t>& source, const Shape& s) {
    std::vector<uint8_t> tmem(4096, 0xEE);
    uint32_t d = s.d, at = 0, x = s.rowXor;
    for (uint32_t row = 0; row < s.count; row++) {
        for (uint32_t k = 0; k < s.words * 8; k++) tmem[((d + k) & 4095u) ^ x] = source[(at + k) ^ 3u];
        d = (d + s.lineBytes) & 4095u;
        at += s.rowBytes;
        x ^= 4u;
    }
    return tmem;
}

TEST(TMEMRowsTest, EveryRoutineFollowsTheLayoutRule) {
    const Shape shapes[] = {
        {"one word", 0, 1, 1, 8, 8, 0},
        {"three words: a vector and a tail", 16, 3, 4, 24, 24, 0},
        {"five words, first row exchanged", 40, 5, 3, 40, 48, 4},
        {"eight words, the common 64-byte rows", 0, 8, 64, 64, 64, 0},
        {"a row across the TMEM end", 4072, 7, 2, 56, 64, 0},
        {"rows wider than their line overlap", 8, 6, 5, 48, 16, 4},
        {"source rows apart from TMEM rows", 64, 4, 9, 200, 32, 0},
    };
    std::vector<uint8_t> source(16384);
    for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    const std::vector<TMEMRowCopyRoutine> routines = availableTMEMRowCopies();
    ASSERT_FALSE(routines.empty());
    EXPECT_STREQ(routines.front().name, "portable");
    EXPECT_EQ(bestTMEMRowCopy().copy, routines.back().copy);
    for (const TMEMRowCopyRoutine& routine : routines) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(routine.name) + ": " + s.name);
            std::vector<uint8_t> tmem(4096, 0xEE);
            routine.copy(tmem.data(), s.d, source.data(), s.words, s.count, s.rowBytes, s.lineBytes, s.rowXor);
            const std::vector<uint8_t> want = expected(source, s);
            for (uint32_t a = 0; a < 4096; a++) ASSERT_EQ(tmem[a], want[a]) << "TMEM byte " << a;
        }
    }
}

}  // namespace
}  // namespace gbitest
