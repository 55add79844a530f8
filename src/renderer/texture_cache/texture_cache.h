#pragma once
// The cache of textures made from the console's texture memory and from replacement packs.
// Stands on common/, texture_packs/, gpu/, shaders/ and records/.
// Uploads are queued by the interpreter and turned into GPU textures in batches on the
// cache's upload thread (a copy of the TMEM bytes, and a decode into RGBA8 on the graphics
// queue when asked); the same thread binds each new texture's replacement: one already
// loaded, one it reads itself (stall), a low-mip stand-in while a stream thread reads the
// file, or pixels the shell supplied. Everything is published in the texture map only once
// the GPU has finished the batch. Where things are:
//   texture.h              the Texture record; texture_from_image.cpp fills it from files
//   texture_map.h          slots of cached textures, adaptive eviction
//   replacement_map.h      loaded replacement textures, their use counts and pool budget
//   texture_upload.cpp     the upload thread
//   texture_stream.cpp     the stream threads
//   texture_replacements.cpp  resolving hashes to pack files, the dynamic replacement hook
//   dds.h                  DDS header decode, DXGI formats, staging layout of the mips
//   tmem_hash.h            the 64-bit hash of a texture-memory load
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "rhi/rhi.h"
#include "texture_cache/texture_map.h"
#include "texture_cache/texture_upload_target.h"
#include "texture_packs/rdp_records.h"
#include "texture_packs/replacement_database.h"

namespace Prism {

struct Texture;
struct LowMipTexture;

class BoxFilterDescriptorSet;
class FileSystem;
class RenderWorker;
class ShaderLibrary;

// One texture-memory load waiting for the upload thread.
struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    TileDescriptor loadTile;
    std::vector<uint8_t> bytesTMEM;  // the 4096 TMEM bytes, or empty
    bool decodeTMEM = false;
};

// A pack file to be read by a stream thread; fileSystemIndex is the pack's index.
struct StreamDescription {
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    bool fromPreload = false;
    uint64_t generation = 0;   // of the pack list the request names a pack of
};

// A texture a stream thread made, owned by the record until the upload thread publishes it.
struct StreamResult {
    Texture* texture = nullptr;
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    bool fromPreload = false;
    uint64_t generation = 0;
};

// The bytes as a TMEM image to hash, or null when they are not a whole one.
inline const uint8_t* wholeTMEM(const std::vector<uint8_t>& bytes) { return bytes.size() >= 4096 ? bytes.data() : nullptr; }

// Reads a whole pack file into `bytes`. False (and `bytes` left empty) for a missing or empty
// file, one larger than `maximumBytes` (with a line naming the pack and the file), one whose
// buffer cannot be allocated, or a failed read.
bool readReplacementFile(const FileSystem& fileSystem, const std::string& relativePath, std::vector<uint8_t>& bytes,
                         uint64_t maximumBytes, const std::string& packName);
// Reads a replacement picture (readReplacementFile, files up to `fileLimit`) and answers the
// bytes its texture takes, from its header; 0, with nothing to load, for a file that cannot be
// read or is no usable picture, and for a picture whose texture would take more than
// `imageLimit` (one line naming the pack and the file, once per file).
uint64_t readReplacementImage(rhi::RenderDevice* device, const FileSystem& fileSystem, const std::string& relativePath,
                              std::vector<uint8_t>& bytes, uint64_t fileLimit, uint64_t imageLimit, const std::string& packName);

// The texture dumper hands it new hashes through TextureUploadTarget.
class TextureCache : public TextureUploadTarget {
public:
    // Pixels the shell made for a hash: width x height RGBA8 texels, rows top to bottom.
    using DynamicReplacement = Prism::DynamicReplacement;

    // One of the threads that read streamed pack files and make their textures, each on a
    // copy-queue worker of its own.
    class StreamThread {
    public:
        explicit StreamThread(TextureCache* textureCache);
        StreamThread(const StreamThread&) = delete;
        StreamThread& operator=(const StreamThread&) = delete;
        ~StreamThread();
        void loop();

        std::unique_ptr<RenderWorker> worker;
        TextureCache* textureCache = nullptr;
        std::unique_ptr<std::thread> thread;
        std::atomic<bool> running{false};
        std::unique_ptr<rhi::RenderBuffer> stagingBuffer;
    };

    // A replacement picture whose texture would take more is not loaded (nor a file larger
    // than that read): a small file can declare a picture of gigabytes. Far below what a
    // device can hold (16384 x 16384 RGBA8 is 1 GiB), well above what a pack needs.
    static constexpr uint64_t DefaultReplacementImageLimitBytes = 128ull << 20;

    // Without workers (null) the cache keeps its maps only: no GPU objects and no threads.
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount, ShaderLibrary* shaderLibrary);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache() override;

    // Copies up to 4096 bytes (none for a null pointer or a count of 0) into a new upload and
    // wakes the upload thread.
    void queueTMEMUpload(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount, uint32_t width,
                         uint32_t height, uint32_t tlut, const TileDescriptor& loadTile, bool decodeTMEM) override;
    // Returns once every upload queued before the call is in the texture map.
    void waitForUploads();
    // Pixels for a hash, bound when its texture is next created, over any pack replacement.
    // Refused (false, nothing stored) when the byte count is not width x height x 4; empty
    // bytes are stored and consumed without effect.
    bool setDynamicReplacement(uint64_t hash, DynamicReplacement&& replacement) override;
    // Appends at most one record: the last pack holding the texture's hash in that pack's hash
    // version. With onlyHash non-zero, packs whose key differs from it are skipped. `tmem` may
    // be null (then the cache's own hash stands for every version). Caller holds
    // textureMapMutex.
    void resolveReplacements(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const TileDescriptor& loadTile,
                             const uint8_t* tmem, bool decodeTMEM, std::vector<ResolvedReplacement>& out, uint64_t onlyHash);
    // Whether any pack resolves this hash as it is (no re-hashing per version).
    bool hasReplacement(uint64_t hash);
    // Re-resolves every cached texture into the pending records and wakes the upload thread.
    // Caller holds textureMapMutex.
    void refreshReplacements(bool dropPending, uint64_t onlyHash);
    // Empties the stream queue first when asked; returns once no stream thread has work.
    void waitForAllStreamThreads(bool clearQueueImmediately);

    // Bytes the loaded replacement textures may take.
    void setTexturePoolLimit(uint64_t bytes);
    // Bytes a pack load's preloads may take together, besides keeping within what the pool has
    // left (no other bound until set); set before packs load.
    void setPreloadLimit(uint64_t bytes);
    // Bytes one replacement picture's texture may take, and its file; set before packs load.
    void setReplacementImageLimit(uint64_t bytes);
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
    bool takeReleasedTextures(uint64_t frame, std::vector<uint64_t>& evictedHashes) { return evict(frame, evictedHashes); }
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
    // The bytes loadTextureFromBytes would make the texture of (its staging size, as the pool
    // counts it), read from the file's header alone; 0 for a file it would not make one of.
    static uint64_t textureBytesOfImage(rhi::RenderDevice* device, const uint8_t* bytes, size_t size);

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

    // Unloads every replacement texture and forgets what the stream workers were doing; the
    // packs' files stay resolved, but no texture resolves to a replacement until packs load.
    void clearReplacements();
    // Replaces the packs in use by `packs` (folders or zip archives, the later pack winning),
    // with their low-mip textures and preloaded textures resident when it returns. False at
    // the first pack that cannot be opened (with a message), no pack being in use then.
    bool loadReplacementPacks(const std::vector<ReplacementPack>& packs);
    bool loadReplacementPack(const ReplacementPack& pack);
    // Makes a picture file of the folder loaded as the only pack (`relativePath`, '/' or '\'
    // separators) the replacement of `hash`, in its database and on screen. False when no
    // single folder is loaded or the file cannot be read or made a texture.
    bool addReplacement(uint64_t hash, const std::string& relativePath, uint32_t shift);

    // After the replacement map's file systems changed (caller holds textureMapMutex): a new
    // pack generation, and the file systems handed to the stream threads with it.
    void publishPackFileSystems();

    void uploadThreadLoop();

    ShaderLibrary* shaderLibrary = nullptr;
    std::vector<TextureUpload> uploadQueue;
    std::vector<ResolvedReplacement> pendingReplacements;
    std::vector<StreamResult> streamResults;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> tmemUploadBuffers;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> replacementUploadBuffers;
    std::vector<std::unique_ptr<BoxFilterDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadQueueMutex;  // the three queues above and dynamicReplacements
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    // What the stream threads read packs through, and the generation it belongs to; guarded
    // by streamDescriptionMutex, so the threads never need the texture-map lock.
    std::vector<std::shared_ptr<FileSystem>> streamFileSystems;
    std::vector<std::string> streamPackNames;
    uint64_t streamPackGeneration = 0;
    // What preloads may still take of the texture pool: its limit, less what a pack load found
    // in use (low-mip textures) and what preloads took since, but never more than the preload
    // limit left (then preloadBudgetIsLimit); streamDescriptionMutex.
    uint64_t preloadBudgetBytes = 0;
    uint64_t preloadLimitBytes = UINT64_MAX;
    bool preloadBudgetIsLimit = false;
    std::deque<StreamDescription> streamDescriptionQueue;
    std::mutex streamDescriptionMutex;  // the queue and streamThreadsActive
    std::condition_variable streamDescriptionChanged;
    int32_t streamThreadsActive = 0;
    std::list<std::unique_ptr<StreamThread>> streamThreads;
    std::mutex streamPerformanceMutex;
    uint64_t streamLoadMicroseconds = 0;
    uint64_t streamLoadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;  // guards textureMap, its replacement map and lockCounter
    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    std::unique_ptr<rhi::RenderCommandList> loaderCommandList;
    std::unique_ptr<rhi::RenderCommandFence> loaderCommandFence;
    std::unique_ptr<rhi::RenderCommandSemaphore> uploadSemaphore;
    std::unique_ptr<rhi::RenderPool> uploadPool;
    std::mutex uploadPoolMutex;
    int32_t lockCounter = 0;
    std::unordered_map<uint64_t, DynamicReplacement> dynamicReplacements;
    uint32_t streamWorkerCount = 0;
    std::atomic<uint64_t> maximumReplacementFileBytes{DefaultReplacementImageLimitBytes};
    std::atomic<uint64_t> replacementImageLimitBytes{DefaultReplacementImageLimitBytes};
    // A developer switch (F4) the framebuffer renderer copies into its per-frame state.
    uint8_t developerToggle = 0;

    // A preload of `bytes` takes its share of what is left for preloads; false, with a line
    // naming the pack and the file, when that is not enough (the file is then loaded when first
    // drawn, and may be evicted like any other).
    bool takePreloadBudget(uint64_t bytes, const std::string& packName, const std::string& relativePath);
    void returnPreloadBudget(uint64_t bytes);

private:
    // Publishes a finished stream's texture and releases the records parked for its path.
    void takeStreamResults(std::vector<StreamResult>& results, std::vector<ResolvedReplacement>& records,
                           std::vector<rhi::RenderTextureBarrier>& afterBarriers);
};

}  // namespace Prism
