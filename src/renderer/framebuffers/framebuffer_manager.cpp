/*
 * Tracks which memory ranges are framebuffers, which of them the CPU has rewritten, and which
 * texture-memory words were loaded from them. getOrCreate records an image's geometry; a load is
 * matched with findFramebuffer, turned into a pixel rectangle by makeTileCopyRegion and recorded
 * in tmemRanges by markTMEMFromFramebuffer, where queryTMEMTileCopy later looks for a copy that a
 * tile can sample. Separately, recorded hashes are compared with memory, and framebuffers that
 * differ become upload operations or discards. Tile copies are recycled by generation, which
 * endFrame advances.
 */
#include "framebuffers/framebuffer_manager.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "framebuffers/ram_image_cache.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_library.h"

namespace Prism {

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() {
    tileCopies.clear();
    reinterpretDescriptorSets.clear();
    placeholderTexture.reset();
}

Framebuffer* FramebufferManager::getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& f = framebuffers[address];
    // Both flags compare with the stored geometry, so they must be taken before the assignments
    // below. A framebuffer inserted just now is compared with its default values.
    f.widthChanged = width != f.width;
    f.sizChanged = siz != f.siz;
    if (f.widthChanged || f.sizChanged) {
        // Rows counted under another width or texel size do not describe the new layout, so the
        // maximum restarts instead of growing.
        f.maxHeight = height;
        f.syncedRows = 0;
    } else {
        f.maxHeight = std::max(f.maxHeight, height);
    }
    f.height = height;
    f.siz = siz;
    f.width = width;
    f.addressStart = address;
    // The end is exclusive and follows the height of this call, not maxHeight, so a shorter call
    // shrinks the range.
    f.addressEnd = address + f.imageRowBytes(width) * height;
    return &f;
}

Framebuffer* FramebufferManager::get(uint32_t address) {
    // Unlike getOrCreate, a lookup adds no entry. Map nodes do not move, so the pointer stays good
    // until that entry is erased.
    auto it = framebuffers.find(address);
    return it == framebuffers.end() ? nullptr : &it->second;
}

namespace {

// The host bytes of [address, address + size) that the memory image holds (the range is cut
// at the image's end).
struct HostRange {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

HostRange hostRange(const MemorySpan& rdram, uint32_t address, uint32_t size) {
    // The first test keeps the subtraction from wrapping. With base 0x1000 and size 0x100, a
    // request for 0x20 bytes at 0x10F0 has offset 0xF0 and is cut to 0x10 bytes.
    if (address < rdram.base || address - rdram.base >= rdram.size) return {};
    const uint32_t offset = address - rdram.base;
    return {rdram.data + offset, std::min(size, rdram.size - offset)};
}

uint64_t hashRange(const MemorySpan& rdram, uint32_t address, uint32_t size) {
    const HostRange range = hostRange(rdram, address, size);
    // An address outside the image hashes zero bytes, which gives one fixed value, so once
    // recorded it does not show up as a change again.
    return XXH3_64bits(range.data, range.size);
}

}  // namespace

void FramebufferManager::resetFrameCounts() {
    for (auto& [address, f] : framebuffers) {
        // Zero also means "not drawn since the reset": rehashUsedFramebuffers skips such
        // framebuffers until getOrCreate raises the value.
        f.maxHeight = 0;
        std::fill(std::begin(f.ditherCounts), std::end(f.ditherCounts), 0);
    }
}

void FramebufferManager::storeRAMImage(RAMImageCache& cache, const MemorySpan& rdram, const Framebuffer& framebuffer, uint32_t key,
                                       uint32_t bytes) {
    const HostRange range = hostRange(rdram, framebuffer.addressStart, bytes);
    cache.store(key, int32_t(framebuffer.addressStart), range.data, range.size);
}

void FramebufferManager::storeRAMImages(RAMImageCache& cache, const MemorySpan& rdram, uint32_t key) const {
    for (const auto& [address, f] : framebuffers) storeRAMImage(cache, rdram, f, key, f.ramHashBytes);
}

void FramebufferManager::findChangedFramebuffers(const MemorySpan& rdram, std::vector<Framebuffer*>& changed, bool update) {
    changed.clear();
    for (auto& [address, f] : framebuffers) {
        const uint64_t h = hashRange(rdram, f.addressStart, f.ramHashBytes);
        if (h == f.ramHash) continue;
        changed.push_back(&f);
        // Without the update the old hash stays, so the next call reports the same framebuffer
        // again.
        if (update) f.ramHash = h;
    }
}

void FramebufferManager::rehashUsedFramebuffers(const MemorySpan& rdram) {
    for (auto& [address, f] : framebuffers) {
        // Must run before resetFrameCounts, which zeroes the maxHeight tested here and would make
        // this skip everything.
        if (f.maxHeight != 0 && f.ramHashBytes != 0) f.ramHash = hashRange(rdram, f.addressStart, f.ramHashBytes);
    }
}

void FramebufferManager::uploadChangedFramebuffers(RenderWorker* worker, const std::vector<Framebuffer*>& changed,
                                                   const MemorySpan& rdram, bool allowDiscard,
                                                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                                   const ShaderLibrary& library) {
    operations.clear();
    for (Framebuffer* f : changed) {
        FramebufferTexture* texture = texturePool.acquire(worker, f->lastWriteFmt == 5, f->width, f->height, library.usesHDR);
        const uint32_t texels = f->uploadRAMImage(worker, *texture, rdram, 0, f->height, f->lastWriteFmt, false, library);
        // A texel takes 2^siz / 2 bytes: 100 texels at siz 2 give 400 >> 1 = 200 bytes. Halving
        // last keeps siz 0 (half a byte) right, and the count adds up over calls.
        f->cpuChangedBytes += int32_t((uint64_t{texels} << f->siz) >> 1);
        // The CPU rewrote a quarter of the image or more: drop the framebuffer rather than
        // patching its target.
        if (allowDiscard && uint32_t(std::max(f->cpuChangedBytes, 0)) >= f->ramHashBytes / 4) {
            discards.push_back(f->addressStart);
            continue;
        }
        FramebufferOperation op;
        op.kind = 1;
        // Offsets 0 and 8 are the AddressField and IdField that recordRAMCopy reads back, so the
        // two places must agree.
        std::memcpy(op.fields + 0, &f->addressStart, 4);
        std::memcpy(op.fields + 8, &texture->id, 8);
        operations.push_back(op);
    }
}

void FramebufferManager::endFrame() {
    texturePool.releaseAll();
    reinterpretationKeys.clear();
    // acquireTileCopy takes copies whose lastGeneration differs from this counter, so the
    // increment frees them without touching any of them.
    tileCopyGeneration++;
}

void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) framebuffers.erase(address);
}

void FramebufferManager::markOverlapped(const Framebuffer* written, uint32_t start, uint32_t end) {
    for (auto& [address, framebuffer] : framebuffers) {
        // The framebuffer is told apart by its address in the map, so `written` must point to the
        // map's own entry; with null, no framebuffer is exempt.
        if (&framebuffer != written && framebuffer.overlaps(start, end)) framebuffer.overlapped = 1;
    }
}

void FramebufferManager::clearTMEMOverlaps() {
    // The ranges themselves stay, so tiles can still find their copies; they just stop asking for
    // a flush.
    for (TMEMRange& range : tmemRanges) range.overlaps = 0;
}

}  // namespace Prism

namespace Prism {

Framebuffer* FramebufferManager::findFramebuffer(uint32_t start, uint32_t end) {
    Framebuffer* found = nullptr;
    for (auto& [address, framebuffer] : framebuffers) {
        if (!framebuffer.overlaps(start, end)) continue;
        if (found == nullptr || framebuffer.lastWriteTimestamp >= found->lastWriteTimestamp) found = &framebuffer;
    }
    return found;
}

TMEMTileCopyResult FramebufferManager::queryTMEMTileCopy(uint32_t a, uint32_t b, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                                         bool tlut, uint8_t palette) const {
    TMEMTileCopyResult result;
    const bool rgba32 = fmt == 0 && siz == 3;
    for (const TMEMRange& q : tmemRanges) {
        // Touching part of a pending range is enough to need a flush, while a copy is offered only
        // when one range contains the whole of [a, b).
        if (q.overlaps == 1 && a < q.end && q.start < b) result.needsFlush = 1;
        const TileCopyRegion& region = q.region;
        // Ranges fresh from markTMEMFromFramebuffer, or cut by clearTMEMRange, have an empty
        // rectangle: they count for the flush above but offer no copy.
        if (!(region.right > region.left && region.bottom > region.top)) continue;
        if (!(q.start <= a && b <= q.end)) continue;
        const uint32_t u = region.siz;
        const uint32_t t = region.lineWidth;
        uint32_t w = region.right - region.left;
        bool reinterpret;
        if (siz == 2 && u == 2) {
            // RGBA16 and depth share their bits: reading one as the other is no reinterpretation.
            const bool sameBits = (fmt == 5 && region.fmt == 0) || (fmt == 0 && region.fmt == 5);
            reinterpret = fmt != region.fmt && !sameBits;
        } else {
            // A source with siz 1 is reinterpreted even when the formats match.
            reinterpret = u == 1 || fmt != region.fmt;
        }
        if (lineWidth != t || siz != u) {
            if (t < lineWidth && siz < u) {
                // The tile has narrower texels, so its row must span the same bytes. A region of
                // siz 2 and line width 64 read at siz 1 needs line width 128, and its width
                // doubles. The bound of 32 keeps the shift defined.
                if (u - siz >= 32 || lineWidth != (t << (u - siz))) return result;
                w <<= (u - siz);
            } else if (siz > u && lineWidth < t) {
                // The opposite case: a line width of 64 at siz 2 read at siz 3 must be 32, and the
                // width halves.
                if (siz - u >= 32 || t != (lineWidth << (siz - u))) return result;
                w >>= (siz - u);
                lineWidth = t >> (siz - u);
            } else {
                // Line widths that do not describe the same row end the search with no copy id;
                // the flush flag gathered so far is kept.
                return result;
            }
            reinterpret = true;
        }
        if (rgba32) {
            // A 32-bit tile keeps its other half in the upper half of TMEM: the same copy
            // must have been loaded there too.
            const bool twin = std::any_of(tmemRanges.begin(), tmemRanges.end(), [&](const TMEMRange& r) {
                // markTMEMFromFramebuffer makes such a pair when split. If clearTMEMRange cut
                // either half, the bounds no longer match and the copy is refused.
                return r.tileCopyId == q.tileCopyId && r.start == q.start + 256 && r.end == q.end + 256;
            });
            if (!twin) return result;
        }
        result.tileCopyId = q.tileCopyId;
        result.width = w;
        result.height = region.bottom - region.top;
        result.lineWidth = lineWidth;
        // Size and format are those of the source, while width and lineWidth are already counted
        // in the tile's texels.
        result.siz = uint8_t(u);
        result.fmt = region.fmt;
        result.reinterpret = reinterpret ? 1 : 0;
        return result;
    }
    if (!tlut || result.needsFlush) return result;
    // The palette the tile reads may itself come from a framebuffer still being drawn.
    uint32_t paletteStart, paletteEnd;
    if (rgba32) {
        paletteStart = a + 256;
        paletteEnd = b + 256;
    } else if (siz != 0) {
        paletteStart = 256;
        paletteEnd = 512;
    } else {
        // Each 4-bit palette takes 16 words of the upper half: palette 3 is [304, 320).
        paletteStart = 256 + 16 * uint32_t{palette};
        paletteEnd = 272 + 16 * uint32_t{palette};
    }
    for (const TMEMRange& q : tmemRanges) {
        if (q.overlaps == 1 && paletteStart < q.end && q.start < paletteEnd) result.needsFlush = 1;
    }
    return result;
}

bool FramebufferManager::makeTileCopyRegion(const Framebuffer& f, uint32_t start, uint32_t end, uint32_t lineWidth,
                                            uint32_t rows, TileCopyRegion& out) {
    const uint32_t rowBytes = f.imageRowBytes(f.width);
    const uint32_t pixelBytes = (1u << f.siz) >> 1;
    // A 4-bit or empty image has no whole-byte pixels or rows to map a load onto.
    if (rowBytes == 0 || pixelBytes == 0) return false;
    if (start < f.addressStart) {
        // Whole rows forward until the load starts inside the image.
        const uint64_t moved = uint64_t{start} + (uint64_t{f.addressStart} - start + rowBytes - 1) / rowBytes * rowBytes;
        if (moved >= f.addressEnd) return false;
        start = static_cast<uint32_t>(moved);
    }
    if (start >= f.addressEnd || end <= start) return false;
    // Rows from the image's top that the load's end reaches, rounded up: an end 1000 bytes in,
    // with 640-byte rows, reaches 2. It caps the bottom below.
    const uint32_t coveredRows = (std::min(f.addressEnd, end) - f.addressStart + rowBytes - 1) / rowBytes;
    const uint32_t offset = start - f.addressStart;
    const uint32_t firstRow = offset / rowBytes;
    if (offset % pixelBytes != 0) return false;
    uint32_t top = offset / rowBytes;
    const uint32_t x = offset % rowBytes;
    const uint32_t shift = f.siz == 0 ? 1 : 0;
    const uint32_t left = (x / pixelBytes) << shift;
    // With no line width the rectangle runs to the row's end: siz 2, 640-byte rows and x = 40 give
    // left 20 and right 320.
    uint32_t right = lineWidth != 0 ? left + lineWidth : ((rowBytes - x) / pixelBytes + x / pixelBytes) << shift;
    uint32_t bottom;
    if (rows != 0) {
        bottom = top + rows;
    } else {
        // A load shorter than a row counts as one row; otherwise partial rows are dropped, so 1500
        // bytes of 640-byte rows make 2.
        const uint32_t k = rowBytes > end - start ? 1 : (end - start) / rowBytes;
        bottom = top + k;
        // A load of several rows must start at a row start.
        if (x != 0 && k > 1) return false;
    }
    top = std::max(top, firstRow);
    right = std::min(right, f.width);
    bottom = std::min({bottom, f.height, coveredRows});
    if (bottom <= top || right <= left) return false;
    // The stored line width stays the load's own even when the right edge was clipped to the
    // image.
    out = TileCopyRegion{f.addressStart, f.siz, f.lastWriteFmt, left, top, right, bottom,
                         lineWidth != 0 ? lineWidth : right - left, f.dominantDitherMode()};
    return true;
}

void FramebufferManager::markTMEMFromFramebuffer(uint32_t address, uint32_t tmem, uint32_t words, uint32_t mask,
                                                 bool split, bool overlaps, std::vector<TMEMRange*>* made) {
    if (made != nullptr) made->clear();
    const uint32_t start = tmem & mask;
    auto add = [&](uint32_t first) {
        TMEMRange range;
        range.start = first;
        range.end = first + words;
        // Only the address is known here. The rectangle and the copy id keep their defaults, to be
        // completed through `made`.
        range.region.address = address;
        range.overlaps = overlaps ? 1 : 0;
        tmemRanges.push_back(range);
    };
    add(start);
    if (split) add(start + 256);
    if (made != nullptr) {
        // Pointers only after every append: the list may have moved.
        const size_t count = split ? 2 : 1;
        // These pointers last only until tmemRanges next grows or loses an element.
        for (size_t i = tmemRanges.size() - count; i < tmemRanges.size(); i++) made->push_back(&tmemRanges[i]);
    }
}

void FramebufferManager::clearTMEMRange(uint32_t tmem, uint32_t words, uint32_t mask) {
    const uint32_t size = mask + 1;
    uint32_t a = tmem & mask;
    uint32_t e = a + words;
    if (e > size) {
        // The range wraps: clear up to the end, then the wrapped remainder from 0.
        const uint32_t first = a;
        // With mask 511, tmem 500 and 20 words, this clears [500, 512) and the loop below clears
        // [0, 8). The inner call ends exactly at the size, so it does not recurse again.
        clearTMEMRange(first, size - first, mask);
        a = 0;
        e = std::min(first + words - size, first);
    }
    // Taken before the loop, so the remainders appended below are not visited. Emptied ranges are
    // erased after it, which keeps the indices steady.
    const size_t count = tmemRanges.size();
    for (size_t i = 0; i < count; i++) {
        TMEMRange& q = tmemRanges[i];
        if (!(q.start < e && a < q.end)) continue;
        if (q.start >= a && q.end <= e) {
            q.end = q.start;
        } else if (q.start < a && q.end <= e) {
            q.end = a;
        } else if (q.start <= a && q.end > e) {
            // The cleared words lie inside the range: clearing [16, 32) of [0, 64) leaves [0, 16)
            // and [32, 64).
            TMEMRange rest = q;
            rest.start = e;
            rest.region = TileCopyRegion();
            q.end = a;
            q.region = TileCopyRegion();
            // The append may reallocate and leave q dangling, so q is finished before it and not
            // touched afterwards.
            tmemRanges.push_back(rest);
            continue;
        } else {
            q.start = e;
        }
        // A cut range no longer matches its rectangle, so it stops offering a copy, but its
        // overlaps flag still asks for a flush.
        q.region = TileCopyRegion();
    }
    std::erase_if(tmemRanges, [](const TMEMRange& q) { return q.start == q.end; });
}

uint64_t FramebufferManager::acquireTileCopy(uint32_t width, uint32_t height) {
    const uint32_t roundedWidth = (width + 31u) & ~31u;
    const uint32_t roundedHeight = (height + 31u) & ~31u;
    // A copy of the same rounded size not yet used this generation is reused; else a new one.
    TileCopy* found = nullptr;
    for (auto& [id, copy] : tileCopies) {
        if (copy.lastGeneration != tileCopyGeneration && copy.textureWidth == roundedWidth &&
            copy.textureHeight == roundedHeight) {
            found = &copy;
            break;
        }
    }
    if (found == nullptr) {
        // Ids start at 1 because 0 means "no copy" in a query result.
        const uint64_t id = tileCopies.empty() ? 1 : tileCopies.rbegin()->first + 1;
        found = &tileCopies[id];
        found->id = id;
    }
    found->width = width;
    found->height = height;
    found->lastGeneration = tileCopyGeneration;
    return found->id;
}


}  // namespace Prism
