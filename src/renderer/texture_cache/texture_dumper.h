#pragma once
// Between the display-list interpreter and the texture cache: every texture hash a draw uses
// is handed to the cache once (its texture memory queued for upload), the shell's dynamic
// replacement hook is asked about it once, and, while a dump folder is set, the texture's raw
// material is written there once per run for pack authors: the texture memory, the source
// texels in the emulated memory with the load that brought them in, the palette with its
// load, and the tile that sampled them. Used on the interpreter's thread only.
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "records/console_records.h"
#include "texture_cache/texture_upload_target.h"

namespace Prism {

constexpr uint32_t TextureDumpHashVersion = 5;

// The renderer state the dumper reads.
struct TextureDumpView {
    const uint8_t* rdram = nullptr;
    uint32_t rdramSize = 0;                          // usable bytes; nothing past them is read
    const uint8_t* tmem = nullptr;                   // 4096 bytes
    const LoadOperation* loadOperations = nullptr;   // 512: the load that filled each 64-bit word
    std::filesystem::path dumpFolder;                // empty: no dumping
    DynamicReplacementCallback dynamicReplacementCallback;   // may be empty
};

// A range of the emulated memory that a load read, in 64 bits so no difference wraps.
// `valid` is false when the load's coordinates run backwards.
struct SourceRange {
    int64_t address = 0;
    int64_t size = 0;
    int64_t bytesPerRow = 0;
    bool valid = true;
};

class TextureDumper {
public:
    // A tile's texture: hashed (version 5) from texture memory, queued once per hash for
    // upload and decoding, and dumped while a folder is set.
    uint64_t loadTexture(const TextureDumpView& view, const TileDescriptor& tile, TextureUploadTarget& cache, uint64_t creationFrame,
                         uint32_t width, uint32_t height, uint32_t tlut);
    // Raw texture memory [start, start + length) (sampled undecoded, or a palette): hashed with
    // its range, queued without decoding, and dumped only for sizes of 1 to 4096 each way.
    uint64_t loadRawTexture(const TextureDumpView& view, const TileDescriptor& tile, TextureUploadTarget& cache, uint64_t creationFrame,
                            uint32_t start, uint32_t length, uint32_t width, uint32_t height, uint32_t tlut);
    // A tile that already carries its hash: queued once, without texture memory; never dumped.
    void reuseTexture(TextureUploadTarget& cache, uint64_t creationFrame, uint32_t width, uint32_t height, uint64_t hash);
    // Hashes the cache evicted: their next use queues them again (they are not dumped again).
    void forgetTextures(const std::vector<uint64_t>& hashes);
    void dumpTexture(uint64_t hash, const TextureDumpView& view, const TileDescriptor& tile, uint32_t width, uint32_t height,
                     uint32_t tlut);

    // The memory a load read, by its type (0 tile, 1 block, others no source).
    static SourceRange loadSource(const LoadOperation& op);
    // The hash of a raw range; the range is cut at the end of texture memory.
    static uint64_t hashRawRange(const uint8_t* tmem, uint32_t start, uint32_t length);

    std::set<uint64_t> knownHashes;
    std::set<uint64_t> dumpedHashes;   // a hash is dumped once per dump folder chosen
};

}  // namespace Prism
