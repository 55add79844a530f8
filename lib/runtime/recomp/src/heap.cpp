/*
 * Hands out and takes back blocks from a region of the console's memory, linking everything by
 * offsets from the region's start instead of pointers. Fragments form one chain in address order,
 * and the free ones also sit on a list per power-of-two size bin, with a mask telling which bins
 * hold something. Allocation takes a fragment from a bin where each one is large enough and splits
 * off the excess; release merges with free neighbours. init_recomp_heap has to run first, because
 * it sets the base offset that the other entry points share. The two game functions translate
 * between console addresses and host pointers.
 */
#include "recomp/heap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "recomp/memory.h"

namespace recomp {
namespace {

constexpr uint32_t header_size = sizeof(HeapHeader);  // the first fragment's offset
constexpr uint32_t fragment_header = 16;
constexpr uint32_t min_fragment = 32;

// Offset 0 can stand for "none" because the heap header lies there. The bin links overlay the
// start of the payload, so they mean something only while the fragment is free; its owner
// overwrites them.
struct Fragment {
    uint32_t next;  // address order; 0 = last
    uint32_t prev;  // 0 = first
    uint32_t size;  // including this header; a multiple of 32
    uint8_t used;
    uint8_t pad[3];
    // Free fragments only: the links of their bin's list.
    uint32_t next_free;
    uint32_t prev_free;
};
static_assert(offsetof(Fragment, next_free) == fragment_header);

uint32_t g_heap_base = 0;

inline uint8_t* base_of(HeapHeader* h) { return reinterpret_cast<uint8_t*>(h); }
inline Fragment* at(HeapHeader* h, uint32_t offset) { return reinterpret_cast<Fragment*>(base_of(h) + offset); }
inline uint32_t offset_of(HeapHeader* h, const Fragment* f) {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(f) - base_of(h));
}
// Bin n holds sizes from 32 << n up to, but not including, 64 << n: 32 gives 0, 64 and 96 give 1,
// 128 gives 2. A size below 32 has no bin.
inline uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size / min_fragment)) - 1; }

void push(HeapHeader* h, Fragment* f) {
    const uint32_t bin = bin_of(f->size);
    const uint32_t self = offset_of(h, f);
    f->prev_free = 0;
    f->next_free = h->bins[bin];
    if (h->bins[bin] != 0) at(h, h->bins[bin])->prev_free = self;
    h->bins[bin] = self;
    h->mask |= 1u << bin;
}

// The bin is worked out from the current size, so a fragment must be unlinked before its size
// changes and pushed again only afterwards.
void unlink(HeapHeader* h, Fragment* f) {
    const uint32_t bin = bin_of(f->size);
    if (f->prev_free != 0)
        at(h, f->prev_free)->next_free = f->next_free;
    else
        h->bins[bin] = f->next_free;
    if (f->next_free != 0) at(h, f->next_free)->prev_free = f->prev_free;
    if (h->bins[bin] == 0) h->mask &= ~(1u << bin);
    f->next_free = f->prev_free = 0;
}

}  // namespace

HeapHeader* heap_init(void* base, uint32_t size) {
    // Room for one 32-byte fragment is the minimum, which also keeps capacity - fragment_header in
    // heap_block_alloc from wrapping.
    if (base == nullptr || (reinterpret_cast<uintptr_t>(base) & 15u) != 0 || size < header_size + 32) return nullptr;
    uint32_t room = size - header_size;
    // With this cap the largest fragment is 2^31 bytes, in bin 26, and a rounded request still
    // fits 32 bits.
    if (room > 0x80000000u) room = 0x80000000u;
    auto* h = static_cast<HeapHeader*>(base);
    std::memset(h, 0, sizeof *h);
    h->capacity = room & ~(min_fragment - 1);
    Fragment* first = at(h, header_size);
    std::memset(first, 0, sizeof *first);
    first->size = h->capacity;
    push(h, first);
    return h;
}

void* heap_block_alloc(HeapHeader* h, uint32_t amount) {
    if (amount > h->peak_request) h->peak_request = amount;
    if (amount == 0) return nullptr;
    if (amount > h->capacity - fragment_header) {
        h->out_of_memory++;
        return nullptr;
    }
    // Rounding up to a power of two means that any fragment in first_bin or above fits without
    // searching a list: 100 bytes become 116 with the header, then 128, bin 2. The price is that a
    // request can fail although a fragment would just hold it, such as 60 bytes from a single
    // 96-byte fragment.
    const uint64_t want = std::bit_ceil(std::max<uint64_t>(uint64_t{amount} + fragment_header, min_fragment));
    const uint32_t first_bin = static_cast<uint32_t>(std::countr_zero(want)) - 5;
    const uint32_t candidates = first_bin >= 32 ? 0 : h->mask & (~0u << first_bin);
    if (candidates == 0) {
        h->out_of_memory++;
        return nullptr;
    }
    Fragment* f = at(h, h->bins[std::countr_zero(candidates)]);
    unlink(h, f);
    const uint32_t size = static_cast<uint32_t>(want);
    // Both sizes are multiples of 32, so the leftover is either zero or large enough to be a
    // fragment of its own.
    const uint32_t leftover = f->size - size;
    f->size = size;
    if (leftover >= min_fragment) {
        const uint32_t self = offset_of(h, f);
        Fragment* rest = at(h, self + size);
        rest->size = leftover;
        rest->used = 0;
        rest->prev = self;
        rest->next = f->next;
        if (f->next != 0) at(h, f->next)->prev = self + size;
        f->next = self + size;
        push(h, rest);
    }
    f->used = 1;
    h->allocated += f->size;
    if (h->allocated > h->peak_allocated) h->peak_allocated = h->allocated;
    return reinterpret_cast<uint8_t*>(f) + fragment_header;
}

void heap_block_free(HeapHeader* h, void* pointer) {
    if (pointer == nullptr) return;
    const auto payload = reinterpret_cast<uintptr_t>(pointer);
    const auto first = reinterpret_cast<uintptr_t>(base_of(h)) + header_size + fragment_header;
    const uintptr_t end = reinterpret_cast<uintptr_t>(base_of(h)) + header_size + h->capacity;
    Fragment* f = reinterpret_cast<Fragment*>(payload - fragment_header);
    // The range and alignment tests come first, since only then may the header in front of the
    // payload be read.
    if (payload < first || payload >= end || (payload - first) % min_fragment != 0 || f->used != 1 ||
        f->size < min_fragment) {
        std::fprintf(stderr, "Recomp heap: ignoring a release of 0x%08X, which is not a block in use\n",
                     static_cast<uint32_t>(payload - reinterpret_cast<uintptr_t>(base_of(h))));
        return;
    }
    f->used = 0;
    h->allocated -= f->size;
    Fragment* prev = f->prev != 0 ? at(h, f->prev) : nullptr;
    Fragment* next = f->next != 0 ? at(h, f->next) : nullptr;
    // Merging with each free neighbour keeps the rule that no two adjacent fragments are both
    // free.
    if (prev && prev->used) prev = nullptr;
    if (next && next->used) next = nullptr;
    Fragment* merged = f;
    if (prev) {
        unlink(h, prev);
        prev->size += f->size;
        prev->next = f->next;
        if (f->next != 0) at(h, f->next)->prev = offset_of(h, prev);
        // The absorbed header stays in memory; its zero size makes a repeated release of the same
        // pointer fail the check above.
        f->size = 0;
        merged = prev;
    }
    if (next) {
        unlink(h, next);
        merged->size += next->size;
        merged->next = next->next;
        if (next->next != 0) at(h, next->next)->prev = offset_of(h, merged);
        next->size = 0;
    }
    push(h, merged);
}

void init_recomp_heap(uint8_t* rdram, uint32_t mod_area_end) {
    g_heap_base = ((mod_area_end + 15u) & ~15u) - rdram_base_address;
    const uint32_t size = rdram_usable_size - g_heap_base;
    std::printf("Initializing recomp heap at offset 0x%08X with size 0x%08X\n", g_heap_base, size);
    std::fflush(stdout);
    heap_init(rdram + g_heap_base, size);
}

uint32_t recomp_heap_base() { return g_heap_base; }

void* recomp_heap_alloc(uint8_t* rdram, uint32_t size) {
    return heap_block_alloc(reinterpret_cast<HeapHeader*>(rdram + g_heap_base), size);
}

void recomp_heap_free(uint8_t* rdram, void* pointer) {
    heap_block_free(reinterpret_cast<HeapHeader*>(rdram + g_heap_base), pointer);
}

}  // namespace recomp

namespace game {

GAME_FUNC(recomp_alloc) {
    void* p = recomp::recomp_heap_alloc(rdram, static_cast<uint32_t>(ctx->gpr[reg::a0]));
    const uint32_t address =
        p ? static_cast<uint32_t>(static_cast<uint8_t*>(p) - rdram) + recomp::rdram_base_address : 0;
    recomp::set_gpr32(ctx, reg::v0, address);
}

GAME_FUNC(recomp_free) {
    const uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    // Zero has to be caught here, because after translation it would no longer be a null pointer
    // for heap_block_free to recognise.
    if (address == 0) return;
    recomp::recomp_heap_free(rdram, rdram + recomp::rdram_offset(address));
}

}  // namespace game
