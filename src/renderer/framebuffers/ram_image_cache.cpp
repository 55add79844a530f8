/*
 * Packs copied memory ranges into one growing buffer and looks them up by address and position.
 */
#include "framebuffers/ram_image_cache.h"

#include <cstring>

namespace Prism {

// Halving rounds down per row: 5 pixels of 4 bits give 2 bytes.
uint32_t imageBytes(uint32_t width, uint32_t height, uint32_t siz) { return height * ((width << (siz & 3u)) / 2u); }

void RAMImageCache::clear() {
    usedBytes = 0;
    entries.clear();
}

void RAMImageCache::add(uint32_t position, int32_t address, const uint8_t* bytes, uint32_t size) {
    uint32_t offset = usedBytes;
    usedBytes = offset + size;
    // Growth may move the buffer, so pointers from bytes() last only until the next add.
    if (data.size() < usedBytes) data.resize(static_cast<size_t>(usedBytes) * 3 / 2);
    if (size != 0) std::memcpy(data.data() + offset, bytes, size);
    entries.push_back({position, address, offset, size});
}

const RAMImageEntry* RAMImageCache::find(uint32_t position, int32_t address) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->address == address && it->position <= position) return &*it;
    }
    return nullptr;
}

}  // namespace Prism
