/*
 * Keeps a workload's per-frame records in storage that outlives the frame: counts say how much is
 * live, and a reset zeroes them without shrinking the draw call and light arrays. Draw calls and
 * lights are appended through those counts, overwriting old slots first. Copied image bytes go
 * into one shared buffer, which entries address by offset, so the buffer may move when it grows.
 */
#include "framebuffers/workload.h"

#include <cstring>

namespace Prism {

void DrawCallIndex::reset() {
    indexLists[0].clear();
    indexLists[1].clear();
    counters[0] = counters[1] = counters[2] = 0;
}

void Projection::reset() {
    kind = 0;
    transformIndex = 0;
    drawCallCount = 0;
    lightCount = 0;
    flag = 0;
    rect.reset();
    drawCallIndex.reset();
    // A reused projection must not feed last frame's samples into this frame's estimate.
    lightSamples.clear();
    ambientColorSum = Float4();
    ambientCount = 0;
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    drawCallCount++;
    size_t count = static_cast<size_t>(drawCallCount);
    if (drawCalls.size() < count) {
        if (drawCalls.capacity() < count) drawCalls.reserve(count * 2);
        drawCalls.resize(count);
    }
    drawCalls[count - 1] = drawCall;
    if (!drawCall.scissor.isNull()) rect.merge(drawCall.scissor);
}

void Projection::addLight(const LightProperties& light) {
    lightCount++;
    if (lights.capacity() < lightCount) lights.reserve(size_t{lightCount} * 2);
    if (lights.size() < lightCount) lights.resize(lightCount);
    lights[lightCount - 1] = light;
}

// Each step of siz doubles the row: a width of 32 at siz 2 gives 64 bytes a row. At siz 0 an odd
// width loses its half byte, so 5 gives 2.
uint32_t imageBytes(uint32_t width, uint32_t height, uint32_t siz) { return height * ((width << (siz & 3u)) / 2u); }

void RAMImageCache::clear() {
    usedBytes = 0;
    entries.clear();
}

void RAMImageCache::add(uint32_t position, int32_t address, const uint8_t* bytes, uint32_t size) {
    uint32_t offset = usedBytes;
    usedBytes = offset + size;
    if (data.size() < usedBytes) data.resize(static_cast<size_t>(usedBytes) * 3 / 2);
    if (size != 0) std::memcpy(data.data() + offset, bytes, size);
    entries.push_back({position, address, offset, size});
}

const RAMImageEntry* RAMImageCache::find(uint32_t position, int32_t address) const {
    // Searched from the last added entry, so of several copies of one address the latest added
    // that is not past the position wins.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->address == address && it->position <= position) return &*it;
    }
    return nullptr;
}

}  // namespace Prism
