#include "framebuffers/framebuffer_manager.h"

#include <algorithm>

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
