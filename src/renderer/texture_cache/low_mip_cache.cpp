/*
 * Parses a low-mip cache and turns its usable records into textures. readLowMipRecords walks the
 * whole file and checks it before loadLowMipCache creates anything on the device, so one bad
 * record rejects the file with no textures made. The loader then picks one record per path, puts
 * the file unchanged into one upload buffer, and records a barrier and the copies. Because the
 * buffer mirrors the file, a level's file offset is also its buffer offset. The copies are only
 * recorded here, so the caller must keep the upload buffer alive until the command list has
 * finished.
 */
#include "texture_cache/low_mip_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "rhi/rhi.h"
#include "texture_cache/dds.h"
#include "texture_cache/replacement_map.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"

namespace Prism {

namespace {

// Seven 32-bit fields, from the magic to the path length.
constexpr uint64_t RecordHeaderSize = 28;

// Built byte by byte because a record can start at any offset: the previous one ends without
// padding. Callers check the bounds.
uint32_t readLittleEndian32(const uint8_t* bytes, uint64_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

uint64_t alignData(uint64_t offset) {
    return (offset + LowMipCacheDataAlignment - 1) / LowMipCacheDataAlignment * LowMipCacheDataAlignment;
}

// The typeless BC5, BC6H and BC7 codes have no block layout the device can copy.
bool isCopyableFormat(uint32_t dxgiFormat, uint32_t renderFormat) {
    // The test of the element size also protects layOutLevels, which divides by it and runs only
    // for records that pass here.
    return renderFormat != 0 && dxgiFormat != 82 && dxgiFormat != 94 && dxgiFormat != 97 &&
           rhi::RenderFormatSize(rhi::RenderFormat(renderFormat)) != 0;
}

// Fills the copy footprint of every level. False when a level's rows, at the stored pitch,
// would need more bytes than the level holds (the copy would read into the next level or
// past the end of the file).
bool layOutLevels(LowMipRecord& record, const std::vector<uint32_t>& rowPitches) {
    const auto format = rhi::RenderFormat(record.renderFormat);
    const uint64_t elementBytes = rhi::RenderFormatSize(format);
    const uint32_t block = rhi::RenderFormatBlockWidth(format);
    for (uint32_t i = 0; i < record.mipCount; i++) {
        LowMipLevel& level = record.levels[i];
        level.width = std::max(1u, record.width >> i);
        level.height = std::max(1u, record.height >> i);
        // Rows of blocks for a compressed format. The height is at least 1, so this is too, and
        // rows - 1 below cannot wrap.
        const uint64_t rows = (uint64_t(level.height) + block - 1) / block;
        const uint64_t rowBytes = (uint64_t(level.width) + block - 1) / block * elementBytes;
        // The copy takes its row length in texels, so the stored pitch is rounded up to whole
        // elements and the check uses the rounded value, which is what the copy will step by. A
        // pitch of 250 with 4-byte elements becomes 63 elements, or 252 bytes.
        const uint64_t elementsPerRow = (uint64_t(rowPitches[i]) + elementBytes - 1) / elementBytes;
        const uint64_t pitch = elementsPerRow * elementBytes;
        // The last row needs no padding after it: 4 rows of 64 bytes at a pitch of 256 need 3 *
        // 256 + 64 = 832 bytes, not 1024.
        if (pitch < rowBytes || (rows - 1) * pitch + rowBytes > level.size) {
            return false;
        }
        level.rowWidth = uint32_t(elementsPerRow * block);
    }
    return true;
}

}  // namespace

// Expects a DXGI number, not a render format: 72 is sRGB here, while toRenderFormat turns it into
// 56.
bool isSrgbFormat(uint32_t dxgiFormat) {
    switch (dxgiFormat) {
        case 29: case 72: case 75: case 78: case 91: case 93: case 99:
            return true;
        default:
            // The ASTC sRGB codes: every fourth code from 135 to 187.
            return dxgiFormat >= 135 && dxgiFormat <= 187 && (dxgiFormat - 135) % 4 == 0;
    }
}

// An empty file is valid and gives no records. On false, the vector may still hold the records
// read before the bad one, so it must not be used.
bool readLowMipRecords(const uint8_t* bytes, size_t size, std::vector<LowMipRecord>& records) {
    records.clear();
    uint64_t cursor = 0;
    while (cursor < size) {
        if (size - cursor < RecordHeaderSize) return false;
        if (readLittleEndian32(bytes, cursor) != LowMipCacheMagic || readLittleEndian32(bytes, cursor + 4) > LowMipCacheMaxVersion) return false;
        LowMipRecord record;
        record.width = readLittleEndian32(bytes, cursor + 8);
        record.height = readLittleEndian32(bytes, cursor + 12);
        record.dxgiFormat = readLittleEndian32(bytes, cursor + 16);
        record.renderFormat = toRenderFormat(record.dxgiFormat);
        record.mipCount = readLittleEndian32(bytes, cursor + 20);
        const uint64_t pathLength = readLittleEndian32(bytes, cursor + 24);
        const uint64_t arrays = cursor + RecordHeaderSize;
        // Computed in 64 bits, so a huge mip count cannot wrap. The test below must stay ahead of
        // the resize calls: it limits the mip count to what the file can hold before memory is
        // taken for it.
        const uint64_t pathStart = arrays + 8 * uint64_t(record.mipCount);
        if (pathStart > size || pathLength > size - pathStart) return false;

        record.path.assign(reinterpret_cast<const char*>(bytes + pathStart), pathLength);
        // Both spellings of a path must give the same key in the maps of loadLowMipCache.
        std::replace(record.path.begin(), record.path.end(), '\\', '/');
        record.levels.resize(record.mipCount);
        std::vector<uint32_t> rowPitches(record.mipCount);
        uint64_t data = pathStart + pathLength;
        for (uint32_t i = 0; i < record.mipCount; i++) {
            LowMipLevel& level = record.levels[i];
            level.size = readLittleEndian32(bytes, arrays + 4 * uint64_t(i));
            // The pitches follow all the sizes: with 3 levels the sizes lie at 0, 4 and 8 from the
            // arrays' start and the pitches at 12, 16 and 20.
            rowPitches[i] = readLittleEndian32(bytes, arrays + 4 * (uint64_t(record.mipCount) + i));
            level.offset = alignData(data);
            // Alignment alone can carry the offset past the end, so it is tested before the
            // subtraction.
            if (level.offset > size || level.size > size - level.offset) return false;
            data = level.offset + level.size;
            record.memorySize += level.size;
        }

        const uint32_t largest = std::max(record.width, record.height);
        // An unusable record does not fail the file, but its data was still bounds-checked above
        // because the cursor has to step over it. The level limit also keeps the shifts in
        // layOutLevels below 32.
        record.usable = isCopyableFormat(record.dxgiFormat, record.renderFormat) && record.mipCount > 0 && record.width > 0 &&
                        record.height > 0 && record.mipCount <= uint32_t(std::bit_width(largest));
        if (record.usable && !layOutLevels(record, rowPitches)) return false;
        records.push_back(std::move(record));
        // Each pass moves on by at least the 28 header bytes, so the loop ends even for records
        // without levels.
        cursor = data;
    }
    return true;
}

// False means a bad file only. With nothing to create it returns true and leaves uploadBuffer as
// it was, so the caller may be left with a null buffer.
bool TextureCache::loadLowMipCache(rhi::RenderDevice& device, rhi::RenderCommandList& copyList, const uint8_t* bytes, size_t size,
                                   std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                   std::unordered_map<std::string, LowMipTexture>& lowMipTextures, uint64_t& lowMipBytes) {
    std::vector<LowMipRecord> records;
    if (!readLowMipRecords(bytes, size, records)) {
        return false;
    }

    // A path already held came from a pack later in the list, which wins. Of two records of
    // one path in this file the later is the one kept: the earlier is never created, so no
    // copy is recorded into a texture that would be freed before the list runs.
    const uint32_t maxTextureSize = device.getCapabilities().maxTextureSize;
    std::unordered_map<std::string, size_t> chosen;
    for (size_t r = 0; r < records.size(); r++) {
        const LowMipRecord& record = records[r];
        const bool fits = maxTextureSize == 0 || (record.width <= maxTextureSize && record.height <= maxTextureSize);
        if (record.usable && fits && lowMipTextures.find(record.path) == lowMipTextures.end()) {
            // Overwriting makes the later record win, but only among those that pass the test: if
            // records 0 and 3 share a path and 3 is too large for the device, 0 is kept.
            chosen[record.path] = r;
        }
    }
    if (chosen.empty()) {
        return true;
    }

    // The whole file is uploaded even if few records were chosen, because level offsets count from
    // its first byte.
    uploadBuffer = device.createBuffer(rhi::RenderBufferDesc::UploadBuffer(size));
    std::memcpy(uploadBuffer->map(), bytes, size);
    uploadBuffer->unmap();

    std::vector<rhi::RenderTextureBarrier> barriers;
    // Copies are collected first so that one barrier call can prepare every texture before any
    // copy is recorded. The raw pointers stay valid when the owning Texture is handed to the map,
    // since the object itself does not move.
    std::vector<std::pair<rhi::RenderTextureCopyLocation, rhi::RenderTextureCopyLocation>> copies;
    for (size_t r = 0; r < records.size(); r++) {
        const LowMipRecord& record = records[r];
        const auto found = chosen.find(record.path);
        if (found == chosen.end() || found->second != r) continue;

        const auto format = rhi::RenderFormat(record.renderFormat);
        auto texture = std::make_unique<Texture>();
        texture->texture = device.createTexture(rhi::RenderTextureDesc::Texture2D(record.width, record.height, record.mipCount, format));
        texture->width = record.width;
        texture->height = record.height;
        texture->mipmaps = record.mipCount;
        texture->format = record.renderFormat;
        texture->memorySize = record.memorySize;
        barriers.push_back({texture->texture.get(), rhi::RenderTextureLayout::COPY_DEST});
        for (uint32_t i = 0; i < record.mipCount; i++) {
            const LowMipLevel& level = record.levels[i];
            copies.emplace_back(rhi::RenderTextureCopyLocation::Subresource(texture->texture.get(), i),
                                rhi::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), format, level.width,
                                                                                level.height, 1, level.rowWidth, level.offset));
        }
        lowMipBytes += record.memorySize;
        LowMipTexture& entry = lowMipTextures[record.path];
        entry.texture = std::move(texture);
        // The list leaves the texture in the COPY_DEST layout; no barrier to another layout is
        // recorded here.
        entry.transitioned = false;
    }

    copyList.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (const auto& [destination, source] : copies) {
        copyList.copyTextureRegion(destination, source);
    }
    return true;
}

}  // namespace Prism
