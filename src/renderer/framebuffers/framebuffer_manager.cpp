#include "framebuffers/framebuffer_manager.h"

#include <algorithm>
#include <cstring>

namespace Prism {

Framebuffer* FramebufferManager::getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& f = framebuffers[address];
    f.widthChanged = width != f.width;
    f.sizChanged = siz != f.siz;
    if (f.widthChanged || f.sizChanged) {
        f.maxHeight = height;
        f.syncedRows = 0;
    } else {
        f.maxHeight = std::max(f.maxHeight, height);
    }
    f.height = height;
    f.siz = siz;
    f.width = width;
    f.addressStart = address;
    f.addressEnd = address + f.imageRowBytes(width) * height;
    return &f;
}

Framebuffer* FramebufferManager::get(uint32_t address) {
    auto it = framebuffers.find(address);
    return it == framebuffers.end() ? nullptr : &it->second;
}

void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) framebuffers.erase(address);
}

void FramebufferManager::markOverlapped(const Framebuffer* written, uint32_t start, uint32_t end) {
    for (auto& [address, framebuffer] : framebuffers) {
        if (&framebuffer != written && framebuffer.overlaps(start, end)) framebuffer.overlapped = 1;
    }
}

void FramebufferManager::clearTMEMOverlaps() {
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
    const uint32_t coveredRows = (std::min(f.addressEnd, end) - f.addressStart + rowBytes - 1) / rowBytes;
    const uint32_t offset = start - f.addressStart;
    const uint32_t firstRow = offset / rowBytes;
    if (offset % pixelBytes != 0) return false;
    uint32_t top = offset / rowBytes;
    const uint32_t x = offset % rowBytes;
    const uint32_t shift = f.siz == 0 ? 1 : 0;
    const uint32_t left = (x / pixelBytes) << shift;
    uint32_t right = lineWidth != 0 ? left + lineWidth : ((rowBytes - x) / pixelBytes + x / pixelBytes) << shift;
    uint32_t bottom;
    if (rows != 0) {
        bottom = top + rows;
    } else {
        const uint32_t k = rowBytes > end - start ? 1 : (end - start) / rowBytes;
        bottom = top + k;
        // A load of several rows must start at a row start.
        if (x != 0 && k > 1) return false;
    }
    top = std::max(top, firstRow);
    right = std::min(right, f.width);
    bottom = std::min({bottom, f.height, coveredRows});
    if (bottom <= top || right <= left) return false;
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
        range.region.address = address;
        range.overlaps = overlaps ? 1 : 0;
        tmemRanges.push_back(range);
    };
    add(start);
    if (split) add(start + 256);
    if (made != nullptr) {
        // Pointers only after every append: the list may have moved.
        const size_t count = split ? 2 : 1;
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
        clearTMEMRange(first, size - first, mask);
        a = 0;
        e = std::min(first + words - size, first);
    }
    const size_t count = tmemRanges.size();
    for (size_t i = 0; i < count; i++) {
        TMEMRange& q = tmemRanges[i];
        if (!(q.start < e && a < q.end)) continue;
        if (q.start >= a && q.end <= e) {
            q.end = q.start;
        } else if (q.start < a && q.end <= e) {
            q.end = a;
        } else if (q.start <= a && q.end > e) {
            TMEMRange rest = q;
            rest.start = e;
            rest.region = TileCopyRegion();
            q.end = a;
            q.region = TileCopyRegion();
            tmemRanges.push_back(rest);
            continue;
        } else {
            q.start = e;
        }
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
        const uint64_t id = tileCopies.empty() ? 1 : tileCopies.rbegin()->first + 1;
        found = &tileCopies[id];
        found->id = id;
    }
    found->width = width;
    found->height = height;
    found->lastGeneration = tileCopyGeneration;
    return found->id;
}

FramebufferOperation FramebufferManager::makeTileCopyOperation(uint64_t id, const TileCopyRegion& region) {
    FramebufferOperation op;
    op.kind = 2;
    // Offsets from the record's start: 8 the framebuffer address, 16 the id, 24 the region.
    std::memcpy(op.fields + 0, &region.address, 4);
    std::memcpy(op.fields + 8, &id, 8);
    std::memcpy(op.fields + 16, &region, sizeof(region));
    return op;
}

}  // namespace Prism
