#pragma once
// Byte copies inside console memory with the decoders' forward, byte-by-byte meaning (a copy
// that overlaps its own output repeats earlier bytes), done a word at a time. Console memory
// keeps each aligned 32-bit word in host order, so four console bytes at any offset are a
// funnel shift of two host words.
#include <cstdint>
#include <cstring>

namespace game::unpack {

inline void copy_bytes(uint8_t* r, uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) r[(dst + i) ^ 3u] = r[(src + i) ^ 3u];
}

// `dst` and `src` are offsets into rdram (console address - 0x80000000).
inline void copy_forward(uint8_t* r, uint32_t dst, uint32_t src, uint32_t n) {
    if (n < 8) {
        copy_bytes(r, dst, src, n);
        return;
    }
    if (src < dst && dst - src < 4) {
        // A run with a period under a word: once one common multiple of the period and 4 is
        // written, the rest repeats at that distance, which keeps source and destination in
        // step inside their words.
        const uint32_t step = dst - src == 3 ? 12 : 4;
        const uint32_t head = n < step ? n : step;
        copy_bytes(r, dst, src, head);
        dst += head, n -= head;
        src = dst - step;
    }
    while ((dst & 3) != 0 && n != 0) {
        r[dst ^ 3u] = r[src ^ 3u];
        dst++, src++, n--;
    }
    const uint32_t words = n >> 2;
    uint32_t* o = reinterpret_cast<uint32_t*>(r + dst);
    if ((src & 3) == 0) {
        const uint32_t* i = reinterpret_cast<const uint32_t*>(r + src);
        if (src > dst || dst - src >= 4 * words)
            std::memmove(o, i, 4u * words);
        else
            for (uint32_t k = 0; k < words; k++) o[k] = i[k];
    } else {
        const uint32_t shift = (src & 3) * 8;
        const uint32_t* i = reinterpret_cast<const uint32_t*>(r + (src & ~3u));
        uint32_t w0 = i[0];
        for (uint32_t k = 0; k < words; k++) {
            const uint32_t w1 = i[k + 1];
            o[k] = (w0 << shift) | (w1 >> (32 - shift));
            w0 = w1;
        }
    }
    dst += 4 * words, src += 4 * words, n -= 4 * words;
    copy_bytes(r, dst, src, n);
}

}  // namespace game::unpack
