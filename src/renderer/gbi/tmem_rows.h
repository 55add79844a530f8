#pragma once
// Rows of console 64-bit words copied into the 4096-byte TMEM as the RDP lays them out: each
// 32-bit word byte-swapped out of the memory image's host words, and on every other row the
// two 32-bit halves of each word exchanged. One routine per instruction set; the replay uses
// the best the processor runs.
#include <cstdint>
#include <vector>

namespace Prism {

// TMEM's size in bytes.
inline constexpr uint32_t tmemBytes = 4096;

// `count` rows of `words` whole words from `source` (host words of the memory image, `rowBytes`
// apart) into `tmem` from byte d (a multiple of 8), `lineBytes` apart there and wrapping at
// its end; the halves are exchanged on the first row when rowXor is 4, then on every other.
using TMEMRowCopy = void (*)(uint8_t* tmem, uint32_t d, const uint8_t* source, uint32_t words, uint32_t count,
                             uint32_t rowBytes, uint32_t lineBytes, uint32_t rowXor);

struct TMEMRowCopyRoutine {
    const char* name;
    TMEMRowCopy copy;
};

// The routines this processor runs, the portable one first and the best last.
std::vector<TMEMRowCopyRoutine> availableTMEMRowCopies();
const TMEMRowCopyRoutine& bestTMEMRowCopy();

}  // namespace Prism
