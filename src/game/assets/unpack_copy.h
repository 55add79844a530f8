#pragma once
// Byte copies inside console memory with the decoders' forward, byte-by-byte meaning
// (a copy that overlaps its own output repeats earlier bytes), done a word at a time where
// source and destination share their position inside a word.
#include <cstdint>
#include <cstring>

namespace game::unpack {

// `dst` and `src` are offsets into rdram (console address - 0x80000000); dst > src or the
// ranges do not overlap.
inline void copy_forward(uint8_t* r, uint32_t dst, uint32_t src, uint32_t n) {
    const uint32_t d = dst - src;
    if (n >= 12 && ((dst ^ src) & 3) == 0 && (src > dst || d >= 4)) {
        while (dst & 3) {
            r[dst ^ 3] = r[src ^ 3];
            dst++, src++, n--;
        }
        const uint32_t words = n >> 2;
        if (src > dst || d >= 4 * words) {
            std::memcpy(r + dst, r + src, 4u * words);
        } else {
            uint32_t* o = reinterpret_cast<uint32_t*>(r + dst);
            const uint32_t* i = reinterpret_cast<const uint32_t*>(r + src);
            for (uint32_t k = 0; k < words; k++) o[k] = i[k];
        }
        dst += 4 * words, src += 4 * words, n -= 4 * words;
    }
    while (n--) {
        r[dst ^ 3] = r[src ^ 3];
        dst++, src++;
    }
}

}  // namespace game::unpack
