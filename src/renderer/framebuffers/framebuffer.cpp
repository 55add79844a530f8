/*
 * Moves a framebuffer's pixels between console memory and GPU textures, and tallies which dither
 * mode its draws used. Uploads read rows from memory, or from a cached copy of it, into ramImage
 * and pass them to the transfer object. The way back has two steps: queueReadback encodes the
 * rows, and writeReadbackToRAM later fetches them and stores them in memory. Both directions share
 * ramImage as scratch space, which grows when needed and holds nothing worth keeping between
 * calls.
 */
#include "framebuffers/framebuffer.h"

#include <algorithm>

#include "framebuffers/framebuffer_texture_pool.h"
#include "framebuffers/ram_image_cache.h"
#include "shaders/shader_library.h"

namespace Prism {

void Framebuffer::addDitherCounts(int32_t magicSquare, int32_t bayer, int32_t noise, int32_t none) {
    ditherCounts[0] += magicSquare;
    ditherCounts[1] += bayer;
    ditherCounts[2] += noise;
    ditherCounts[3] += none;
}

// Returns the index of the largest tally, in the argument order of addDitherCounts. The comparison
// is strict, so a tie goes to the lower index: 3, 5, 5, 0 gives 1, and no counts at all give 0.
uint32_t Framebuffer::dominantDitherMode() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (uint32_t(ditherCounts[i]) > uint32_t(ditherCounts[best])) best = i;
    }
    return best;
}

uint32_t Framebuffer::uploadRAMImage(RenderWorker* worker, FramebufferTexture& texture, const MemorySpan& ram, uint32_t firstRow,
                                     uint32_t rowCount, uint32_t fmt, bool full, const ShaderLibrary& library) {
    const uint64_t bytes = uint64_t(rowCount) * imageRowBytes(width);
    // The product is taken in 64 bits so that an oversized image is refused here and not wrapped;
    // 0 tells the caller nothing was uploaded.
    if (bytes == 0 || bytes > UINT32_MAX) return 0;
    if (ramImage.size() < bytes) ramImage.resize(bytes);
    const uint32_t address = addressStart + firstRow * imageRowBytes(width);
    readConsoleBytes(ram, address, ramImage.data(), uint32_t(bytes));
    return transfer.uploadRAMImage(worker, texture, width, rowCount, siz, fmt, ramImage.data(), full, library);
}

FramebufferTexture* Framebuffer::uploadRAMToNewTexture(RenderWorker* worker, FramebufferTexturePool& pool, uint32_t kind, uint32_t fmt,
                                                       const MemorySpan& ram, uint32_t firstRow, uint32_t rowCount,
                                                       const ShaderLibrary& library) {
    FramebufferTexture* texture = pool.acquire(worker, kind == DepthKind, width, rowCount, library.usesHDR);
    if (uploadRAMImage(worker, *texture, ram, firstRow, rowCount, fmt, true, library) == 0) return nullptr;
    return texture;
}

FramebufferTexture* Framebuffer::copyRAMToTexture(RenderWorker* worker, const RAMImageCache& cache, FramebufferTexturePool& pool,
                                                  uint32_t kind, uint32_t fmt, uint32_t cacheKey, uint32_t firstRow, uint32_t rowCount,
                                                  const ShaderLibrary& library) {
    const uint32_t address = addressStart + firstRow * imageRowBytes(width);
    const RAMImageEntry* entry = cache.find(cacheKey, int32_t(address));
    if (entry == nullptr) return nullptr;
    // The cached bytes are the memory image's host bytes from `address` on.
    const MemorySpan span{cache.bytes(*entry), address, entry->size};
    // The span's base equals the address uploadRAMImage works out again from firstRow, so reading
    // begins at the entry's first byte.
    return uploadRAMToNewTexture(worker, pool, kind, fmt, span, firstRow, rowCount, library);
}

void Framebuffer::queueReadback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                                uint32_t fmt, uint32_t readbackIndex, const ShaderLibrary& library) {
    // The dither mode is settled now; counts added after this call don't change the queued encode.
    transfer.encodeToRAM(worker, target, width, rowStart, rowEnd, siz, fmt, dominantDitherMode(), readbackIndex, library);
}

void Framebuffer::writeReadbackToRAM(const MutableMemorySpan& ram, uint32_t width, uint32_t first, uint32_t end) {
    // Each step of siz doubles the pixel size, starting from half a byte: width 320 with siz 2
    // gives 1280 >> 1 = 640 bytes.
    const uint64_t rowBytes = (uint64_t(width) << siz) >> 1;
    if (end <= first || rowBytes == 0) return;
    // A picture reaching past the memory image (an address near its end, a tall height) gets
    // back only the whole rows inside it: a part row would leave the game a torn line.
    const uint64_t spanEnd = uint64_t(ram.base) + ram.size;
    // Must come before the subtraction below, which would wrap for a start beyond the span.
    if (addressStart < ram.base || addressStart >= spanEnd) return;
    // With 1000 bytes left and 640 per row, end becomes 1, so only row 0 can be written.
    end = uint32_t(std::min<uint64_t>(end, (spanEnd - addressStart) / rowBytes));
    if (end <= first) return;
    const uint64_t total = uint64_t(end - first) * rowBytes;
    if (total > UINT32_MAX) return;
    if (ramImage.size() < total) ramImage.resize(total);
    if (!transfer.readEncodedRows(first, end, width, siz, ramImage.data())) return;
    // The buffer starts at row first, not row 0, so the destination is moved on by the same number
    // of rows.
    writeConsoleBytes(ram, uint32_t(addressStart + first * rowBytes), ramImage.data(), uint32_t(total));
}

}  // namespace Prism
