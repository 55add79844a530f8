#pragma once
// The cache of textures made from the console's texture memory and from replacement packs.
// What exists so far is its construction (the render workers its uploads run on, the number
// of stream workers, the shader library its decoding comes from), the texture map with its
// eviction and deferred release, the memory budget of loaded replacement textures, and
// texture creation from image files. Where things are:
//   texture.h              the Texture record; texture_from_image.cpp fills it from files
//   texture_map.h          slots of cached textures, adaptive eviction
//   replacement_map.h      loaded replacement textures, their use counts and pool budget
//   dds.h                  DDS header decode, DXGI formats, staging layout of the mips
//   tmem_hash.h            the 64-bit hash of a texture-memory load
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "rhi/rhi.h"
#include "texture_cache/texture_map.h"

namespace Prism {

struct Texture;
struct LowMipTexture;

class RenderWorker;
class ShaderLibrary;

class TextureCache {
public:
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* shaderLibrary);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Bytes the loaded replacement textures may take.
    void setTexturePoolLimit(uint64_t bytes);
    void setMemoryBudget(uint64_t bytes) { setTexturePoolLimit(bytes); }
    void getTexturePoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& limitBytes);
    void poolStatistics(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& limitBytes) {
        getTexturePoolStats(usedBytes, cachedBytes, limitBytes);
    }

    // The slot must be one that getTextureReplacement gave for the current frame.
    Texture* getTexture(uint32_t slot);
    // Finds the hash's slot and marks it used at `frame`; false (slot 0) for an unknown hash.
    bool getTextureReplacement(uint64_t hash, uint64_t frame, TextureLookup& lookup);
    bool getTextureReplacement(uint64_t hash, uint64_t frame, uint32_t& slot);
    bool useTexture(uint64_t hash, uint64_t frame, TextureLookup& lookup) { return getTextureReplacement(hash, frame, lookup); }

    // Slots unused for their keep-alive window leave the map; their textures live on until
    // the lock count next falls to 0. True when any hash was evicted.
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes);
    // While the lock count is above 0, recorded GPU work may still read removed textures.
    void incrementLock();
    void decrementLock();

    // Mean time the stream workers spent reading a file, in microseconds (0 before any).
    uint64_t getAverageStreamLoadTime();
    uint64_t averageStreamTime() { return getAverageStreamLoadTime(); }

    // A new texture from the bytes of a DDS or PNG file, its copy recorded on the list the
    // caller began (the caller submits it and keeps `staging` until it has run, then moves the
    // texture to shader reading). Null, with nothing created and `staging` untouched, for any
    // other or unusable file, or one larger than the device's largest texture.
    static Texture* loadTextureFromBytes(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                                         size_t size, std::unique_ptr<rhi::RenderBuffer>& staging);

    // Makes a texture of every usable record of a pack's low-mip cache file whose path is not
    // in `lowMipTextures` yet, inserts them there and adds their bytes to `lowMipBytes`. The
    // file is copied into a new `uploadBuffer`, which the caller keeps until `copyList` (open,
    // recorded on here: one barrier call, then one copy per level) has run. False for a bad
    // file, with nothing created, inserted or recorded.
    static bool loadLowMipCache(rhi::RenderDevice& device, rhi::RenderCommandList& copyList, const uint8_t* bytes, size_t size,
                                std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                std::unordered_map<std::string, LowMipTexture>& lowMipTextures, uint64_t& lowMipBytes);

    // Editing the database of a pack loaded as the only folder; nothing happens otherwise.
    // Shift and operation are ReplacementShift and ReplacementOperation values.
    void setReplacementShift(uint64_t hash, uint32_t shift);
    void setReplacementOperation(uint64_t hash, uint32_t operation);
    void setReplacementDefaultShift(uint32_t shift);
    void setReplacementDefaultOperation(uint32_t operation);
    // The caller holds textureMapMutex.
    void updateReplacementEntry(uint64_t hash, const ReplacementTexture& entry);
    void removeUnusedReplacementEntries();
    bool saveReplacementDatabase();

    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    uint32_t streamWorkerCount = 0;
    ShaderLibrary* shaderLibrary = nullptr;

    std::mutex streamPerformanceMutex;
    uint64_t streamLoadMicroseconds = 0;
    uint64_t streamLoadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;  // guards textureMap, its replacement map and lockCounter
    int32_t lockCounter = 0;
};

}  // namespace Prism
