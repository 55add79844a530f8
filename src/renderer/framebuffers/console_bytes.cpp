#include "framebuffers/console_bytes.h"

#include <cstring>

namespace Prism {

namespace {

// Host offset in the span of the console byte at `address`, or -1 when the span lacks it.
int64_t hostOffset(uint32_t base, uint32_t size, uint64_t address) {
    const int64_t offset = int64_t(address ^ 3) - int64_t(base);
    return offset >= 0 && offset < int64_t(size) ? offset : -1;
}

uint32_t swapWord(uint32_t w) { return __builtin_bswap32(w); }

// The whole words of [address, address + count) that lie inside the span with the span's
// host words aligned on them: [first, last) in console addresses, both multiples of 4.
bool alignedRun(uint32_t base, uint32_t size, uint64_t address, uint32_t count, uint64_t& first, uint64_t& last) {
    if ((base & 3) != 0) return false;
    first = (address + 3) & ~uint64_t(3);
    last = (address + count) & ~uint64_t(3);
    const uint64_t spanEnd = uint64_t(base) + (size & ~3u);
    if (first < base) first = base;
    if (last > spanEnd) last = spanEnd;
    return first < last;
}

// Reverses the bytes of each of `words` 32-bit words, eight words at a time; the AVX2 clone
// (chosen when the program starts, where the processor has it) does the eight in one register.
__attribute__((target_clones("avx2", "default"))) void swapWords(uint8_t* dst, const uint8_t* src, size_t words) {
    typedef uint32_t Words __attribute__((vector_size(32)));
    size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        Words q;
        std::memcpy(&q, src + 4 * i, 32);
        q = (q << 24) | ((q << 8) & 0x00FF0000u) | ((q >> 8) & 0x0000FF00u) | (q >> 24);
        std::memcpy(dst + 4 * i, &q, 32);
    }
    for (; i < words; i++) {
        uint32_t w;
        std::memcpy(&w, src + 4 * i, 4);
        w = swapWord(w);
        std::memcpy(dst + 4 * i, &w, 4);
    }
}

}  // namespace

void readConsoleBytes(const MemorySpan& span, uint32_t address, uint8_t* out, uint32_t count) {
    const uint64_t end = uint64_t(address) + count;
    uint64_t first = 0, last = 0;
    const bool fast = alignedRun(span.base, span.size, address, count, first, last);
    auto byteAt = [&](uint64_t a) {
        const int64_t offset = hostOffset(span.base, span.size, a);
        out[a - address] = offset < 0 ? 0 : span.data[offset];
    };
    // Whole words inside the span are swapped together; the bytes around them one at a time.
    for (uint64_t a = address; a < (fast ? first : end); a++) byteAt(a);
    if (!fast) return;
    swapWords(out + (first - address), span.data + (first - span.base), size_t(last - first) / 4);
    for (uint64_t a = last; a < end; a++) byteAt(a);
}

void writeConsoleBytes(const MutableMemorySpan& span, uint32_t address, const uint8_t* in, uint32_t count) {
    const uint64_t end = uint64_t(address) + count;
    uint64_t first = 0, last = 0;
    const bool fast = alignedRun(span.base, span.size, address, count, first, last);
    auto byteAt = [&](uint64_t a) {
        const int64_t offset = hostOffset(span.base, span.size, a);
        if (offset >= 0) span.data[offset] = in[a - address];
    };
    for (uint64_t a = address; a < (fast ? first : end); a++) byteAt(a);
    if (!fast) return;
    swapWords(span.data + (first - span.base), in + (first - address), size_t(last - first) / 4);
    for (uint64_t a = last; a < end; a++) byteAt(a);
}

}  // namespace Prism
