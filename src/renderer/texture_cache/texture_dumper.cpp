/*
 * Hashes texture memory with xxHash, hands each newly seen hash to the upload target, and writes
 * the raw material of a texture to disk while a dump folder is set. Tile textures, raw ranges and
 * already hashed tiles enter through separate methods that share knownHashes, so a hash is queued
 * again only after forgetTextures has removed it. Dumping is gated separately by dumpedHashes. The
 * load operation recorded for a texture-memory word leads back to the emulated memory its texels
 * came from, and bounds checks run before those bytes are written.
 */
#include "texture_cache/texture_dumper.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "texture_cache/tmem_hash.h"

namespace Prism {

namespace {

constexpr uint32_t DumpTMEMBytes = 4096;
// Texture memory as 64-bit words (512 x 8 = 4096 bytes); word numbers are taken modulo this before
// they index loadOperations.
constexpr uint32_t TMEMWords = 512;
constexpr uint32_t DumpSizeLimit = 4096;

const char* loadTypeName(int32_t type) {
    switch (type) {
        case 1: return "Block";
        case 2: return "TLUT";
        default: return "Tile";
    }
}

const char* tlutName(uint32_t tlut) {
    switch (tlut) {
        case 0x8000: return "RGBA16";
        case 0xC000: return "IA16";
        default: return "None";
    }
}

// The console's pixel-size field has two bits; a wider value must not shift by more.
int64_t pixelSize(uint8_t siz) { return siz & 3; }

// Bytes of one source row of a texture image.
int64_t imageRowBytes(const TextureImageDescriptor& texture) { return (int64_t(texture.width) << pixelSize(texture.siz)) >> 1; }

// Compares the size with what remains after the address, so no sum can overflow. With 0x400000
// usable bytes, address 0x3FFF00 passes with size 0x100 and fails with 0x101.
bool insideMemory(const TextureDumpView& view, int64_t address, int64_t size) {
    return address >= 0 && size >= 0 && address <= int64_t(view.rdramSize) && size <= int64_t(view.rdramSize) - address;
}

// Binary mode keeps bytes equal to a newline from being translated on Windows. A file that cannot
// be opened is skipped silently.
void writeBinary(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
    std::ofstream file(path, std::ios::binary);
    if (file.is_open()) {
        file.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
}

void writeJson(const std::filesystem::path& path, const nlohmann::json& document) {
    std::ofstream file(path);
    if (file.is_open()) {
        file << document.dump(4) << '\n';
    }
}

nlohmann::json loadJson(const LoadOperation& op) {
    return nlohmann::json{{"texture", op.texture}, {"tile", op.tile}, {"type", loadTypeName(op.type)}};
}

}  // namespace

SourceRange TextureDumper::loadSource(const LoadOperation& op) {
    SourceRange range;
    range.bytesPerRow = imageRowBytes(op.texture);
    // Drops the two fraction bits of the coordinate, then turns texels into bytes: pixel size 0 is
    // 4 bits, and each step doubles it. With uls 40 and size 2, 10 texels become 20 bytes.
    const int64_t x = (int64_t(op.tile.uls >> 2) << pixelSize(op.texture.siz)) >> 1;
    switch (op.type) {
        case 0: {
            range.address = int64_t(op.texture.address) + x + range.bytesPerRow * (op.tile.ult >> 2);
            // Both edges are inclusive, hence the + 1: ult 0 and lrt 124 give 32 rows. A lower
            // edge further above than one row makes the range invalid, with size 0.
            const int64_t rows = int64_t(op.tile.lrt >> 2) - int64_t(op.tile.ult >> 2) + 1;
            range.valid = rows >= 0;
            range.size = std::max<int64_t>(rows, 0) * range.bytesPerRow;
            break;
        }
        case 1: {
            range.address = int64_t(op.texture.address) + x + range.bytesPerRow * op.tile.ult;
            const int64_t texels = int64_t(op.tile.lrs) - int64_t(op.tile.uls);
            range.valid = texels >= 0;
            // A 64-bit word holds 16 texels of size 0 and 2 of size 3, so the shift counts whole
            // words after the first. A difference of 1023 at size 2 gives 255 x 8 + 8 = 2048
            // bytes.
            range.size = range.valid ? (texels >> (4 - pixelSize(op.tile.siz))) * 8 + 8 : 0;
            break;
        }
        default:
            range.address = int64_t(op.texture.address);
            range.size = 0;
            break;
    }
    return range;
}

uint64_t TextureDumper::hashRawRange(const uint8_t* tmem, uint32_t start, uint32_t length) {
    // The start is cut first so that the subtraction for the length cannot go below zero. Start
    // 4000 with length 200 hashes 96 bytes.
    start = std::min(start, DumpTMEMBytes);
    length = std::min(length, DumpTMEMBytes - start);
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, tmem + start, length);
    // The range after cutting is hashed too, so equal bytes at different places get different
    // hashes. Writing it byte by byte keeps the result independent of the host's byte order.
    const uint8_t range[4] = {uint8_t(start), uint8_t(start >> 8), uint8_t(length), uint8_t(length >> 8)};
    XXH3_64bits_update(state, range, sizeof(range));
    const uint64_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return hash;
}

uint64_t TextureDumper::loadTexture(const TextureDumpView& view, const TileDescriptor& tile, TextureUploadTarget& cache,
                                    uint64_t creationFrame, uint32_t width, uint32_t height, uint32_t tlut) {
    const uint64_t hash = hashTMEM(view.tmem, tile, width, height, tlut, TextureDumpHashVersion);
    // Only the first sighting gets past this insert; later draws just receive the hash.
    if (knownHashes.insert(hash).second) {
        if (view.dynamicReplacementCallback) {
            // The load that filled the tile's first word stands for the whole texture when its
            // source address is looked up.
            const LoadOperation& op = view.loadOperations[tile.tmem % TMEMWords];
            const auto address = uint32_t(loadSource(op).address);
            DynamicReplacement replacement;
            if (view.dynamicReplacementCallback(hash, address, uint16_t(width), uint16_t(height), tile.fmt, tile.siz, replacement)) {
                // Must come before the upload is queued: a replacement is bound when its texture
                // is created, which the upload thread may do as soon as it has the upload.
                cache.setDynamicReplacement(hash, std::move(replacement));
            }
        }
        cache.queueTMEMUpload(hash, creationFrame, view.tmem, DumpTMEMBytes, width, height, tlut, tile, true);
    }
    // Outside the first-sighting check, so textures already known when a folder is chosen are
    // still dumped at their next use.
    if (!view.dumpFolder.empty()) {
        dumpTexture(hash, view, tile, width, height, tlut);
    }
    return hash;
}

uint64_t TextureDumper::loadRawTexture(const TextureDumpView& view, const TileDescriptor& tile, TextureUploadTarget& cache,
                                       uint64_t creationFrame, uint32_t start, uint32_t length, uint32_t width, uint32_t height,
                                       uint32_t tlut) {
    const uint64_t hash = hashRawRange(view.tmem, start, length);
    if (knownHashes.insert(hash).second) {
        // The whole texture memory is queued although the hash covers just the range. With no
        // decode asked for, the tile and palette mode are left at their defaults; the caller's own
        // go to the dump alone.
        cache.queueTMEMUpload(hash, creationFrame, view.tmem, DumpTMEMBytes, width, height, 0, TileDescriptor{}, false);
    }
    const bool dumpable = width >= 1 && width <= DumpSizeLimit && height >= 1 && height <= DumpSizeLimit;
    if (!view.dumpFolder.empty() && dumpable) {
        dumpTexture(hash, view, tile, width, height, tlut);
    }
    return hash;
}

// The hash comes from the caller and is taken as it is; the upload carries no bytes.
void TextureDumper::reuseTexture(TextureUploadTarget& cache, uint64_t creationFrame, uint32_t width, uint32_t height, uint64_t hash) {
    if (knownHashes.insert(hash).second) {
        cache.queueTMEMUpload(hash, creationFrame, nullptr, 0, width, height, 0, TileDescriptor{}, false);
    }
}

// Leaves dumpedHashes alone, so a returning texture is uploaded again without being written again.
void TextureDumper::forgetTextures(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) {
        knownHashes.erase(hash);
    }
}

void TextureDumper::dumpTexture(uint64_t hash, const TextureDumpView& view, const TileDescriptor& tile, uint32_t width, uint32_t height,
                                uint32_t tlut) {
    // The hash is marked before anything is written, so a dump whose files fail to open is not
    // retried on every draw.
    if (!dumpedHashes.insert(hash).second) {
        return;
    }
    char base[64];
    // Sixteen hex digits and the hash version start each file name: hash 255 gives
    // 00000000000000ff.v5.tmem.
    std::snprintf(base, sizeof(base), "%016" PRIx64 ".v%u", hash, TextureDumpHashVersion);
    const auto file = [&](const char* suffix) { return view.dumpFolder / (std::string(base) + suffix); };

    writeBinary(file(".tmem"), view.tmem, DumpTMEMBytes);

    // The source texels: the larger of what the load brought in and what the tile reads.
    const LoadOperation& op = view.loadOperations[tile.tmem % TMEMWords];
    const SourceRange load = loadSource(op);
    int64_t bytesPerRow = load.bytesPerRow;
    // A block load's image width need not match the rows the tile samples, so the tile's stride,
    // counted in 64-bit words, is considered as well.
    if (op.type == 1) {
        bytesPerRow = std::max<int64_t>(bytesPerRow, int64_t(tile.line) * 8);
    }
    const int64_t rowBytes = std::max((int64_t(width) << pixelSize(tile.siz)) >> 1, bytesPerRow);
    // A tile 32 texels wide at size 2 needs 64 bytes a row, but an image row of 128 bytes wins;
    // over 32 rows that makes 4096 bytes, unless the load itself read more.
    const int64_t size = std::max(rowBytes * int64_t(height), load.size);
    // A load whose coordinates run backwards spans a wrapped, huge range: its description is
    // written, its bytes are not; so are the bytes of any range past the usable memory.
    if (size != 0 || !load.valid) {
        if (load.valid && insideMemory(view, load.address, size)) {
            writeBinary(file(".rice.rdram"), view.rdram + load.address, size_t(size));
        }
        writeJson(file(".rice.json"), loadJson(op));
    }

    if (tlut != 0) {
        // Palettes sit in the upper half of texture memory, from word 256. A 4-bit tile picks one
        // of 16 palettes of 16 words each, so palette 3 starts at word 304; the last starts at
        // 496, still inside the 512 load records.
        const uint32_t paletteWord = tile.siz == 0 ? 256 + 16 * (tile.palette & 15) : 256;
        const LoadOperation& pop = view.loadOperations[paletteWord];
        const int64_t pbpr = imageRowBytes(pop.texture);
        const int64_t paddress = int64_t(pop.texture.address) + pbpr * (pop.tile.ult >> 2) +
                                 ((int64_t(pop.tile.uls >> 2) << pixelSize(pop.texture.siz)) >> 1);
        const int64_t psize = (int64_t(pop.tile.lrt >> 2) - int64_t(pop.tile.ult >> 2)) * pbpr +
                              (int64_t(pop.tile.lrs >> 2) - int64_t(pop.tile.uls >> 2)) * 8 + 8;
        // Backwards coordinates can make the size zero or negative; then, as for a range outside
        // memory, just the description is written.
        if (psize > 0 && insideMemory(view, paddress, psize)) {
            writeBinary(file(".rice.palette.rdram"), view.rdram + paddress, size_t(psize));
        }
        writeJson(file(".rice.palette.json"), loadJson(pop));
    }

    writeJson(file(".tile.json"),
              nlohmann::json{{"height", height}, {"tile", tile}, {"tlut", tlutName(tlut)}, {"width", width}});
}

}  // namespace Prism
