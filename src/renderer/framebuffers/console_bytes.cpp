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

}  // namespace

void readConsoleBytes(const MemorySpan& span, uint32_t address, uint8_t* out, uint32_t count) {
    uint64_t first = 0, last = 0;
    const bool fast = alignedRun(span.base, span.size, address, count, first, last);
    for (uint64_t a = address, end = uint64_t(address) + count; a < end; a++) {
        if (fast && a == first) {
            // Whole words: one swap each.
            for (; a < last; a += 4) {
                uint32_t w;
                std::memcpy(&w, span.data + (a - span.base), 4);
                w = swapWord(w);
                std::memcpy(out + (a - address), &w, 4);
            }
            if (a >= end) break;
        }
        const int64_t offset = hostOffset(span.base, span.size, a);
        out[a - address] = offset < 0 ? 0 : span.data[offset];
    }
}

void writeConsoleBytes(const MutableMemorySpan& span, uint32_t address, const uint8_t* in, uint32_t count) {
    uint64_t first = 0, last = 0;
    const bool fast = alignedRun(span.base, span.size, address, count, first, last);
    for (uint64_t a = address, end = uint64_t(address) + count; a < end; a++) {
        if (fast && a == first) {
            for (; a < last; a += 4) {
                uint32_t w;
                std::memcpy(&w, in + (a - address), 4);
                w = swapWord(w);
                std::memcpy(span.data + (a - span.base), &w, 4);
            }
            if (a >= end) break;
        }
        const int64_t offset = hostOffset(span.base, span.size, a);
        if (offset >= 0) span.data[offset] = in[a - address];
    }
}

}  // namespace Prism
