/*
 * Loads replacement packs in three steps that must run in order: open them, read their contents,
 * and install the result. The first two build up a LoadedPackSet, and the replacement map changes
 * only in the last. The set's per-pack vectors run in parallel, so one index means the same pack
 * in each of them. The low-mip upload buffers are not handed to the map; they stay in the set,
 * which has to outlive the execution of the recorded copies unless the caller moves them out.
 */
#include "texture_cache/pack_loading.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "texture_cache/texture_cache.h"
#include "texture_packs/file_system_directory.h"
#include "texture_packs/file_system_zip.h"
#include "texture_packs/pack_database_loader.h"
#include "texture_packs/path_safety.h"

namespace Prism {

// Appends to the set without clearing it, so a load starts with a fresh one.
bool openReplacementPacks(const std::vector<ReplacementPack>& packs, LoadedPackSet& set) {
    namespace fs = std::filesystem;
    bool all = true;
    for (const ReplacementPack& pack : packs) {
        const std::string name = utf8FromPath(pack.path);
        // Only reports the pack and marks the result; each use has to be followed by continue.
        auto skip = [&](const std::string& why) {
            fprintf(stderr, "Texture pack %s skipped: %s\n", name.c_str(), why.c_str());
            all = false;
        };
        std::error_code error;
        const fs::file_status status = fs::status(pack.path, error);
        // A missing pack may set the error code too. Its file type tells it apart, so it gets the
        // plain "not found" message further down.
        if (error && status.type() != fs::file_type::not_found) {
            skip("its status cannot be read (" + error.message() + ")");
            continue;
        }

        std::unique_ptr<FileSystem> fileSystem;
        if (status.type() == fs::file_type::regular) {
            fileSystem = FileSystemZip::create(pack.path, pack.rootFolder);
            if (fileSystem == nullptr) {
                skip("failed to load file system as a pack for replacements");
                continue;
            }
        } else if (status.type() == fs::file_type::directory) {
            // Checked again: the folder may have gone since its status was read.
            if (!fs::is_directory(pack.path, error)) {
                skip("failed to load file system as a directory for replacements");
                continue;
            }
            fileSystem = std::make_unique<FileSystemDirectory>(pack.path);
            // Counts the packs asked for, not those that opened: a folder listed beside a pack
            // that failed is not treated as single.
            set.singleDirectory = packs.size() == 1;
        } else {
            skip(status.type() == fs::file_type::not_found ? "not found" : "neither a folder nor a pack archive");
            continue;
        }
        // Reached only once nothing can fail any more. All six vectors grow together, so a skipped
        // pack uses up no index.
        set.packs.push_back(pack);
        set.packNames.push_back(name);
        set.fileSystems.push_back(std::move(fileSystem));
        set.resolvedMaps.emplace_back();
        set.packHashVersions.push_back(0);
        set.preloadSets.emplace_back();
    }
    return all;
}

void readReplacementPacks(LoadedPackSet& set, rhi::RenderDevice& device, rhi::RenderCommandList& copyList,
                          std::unordered_map<std::string, LowMipTexture>& lowMipTextures) {
    // Runs backwards because loadLowMipCache keeps a path that is already held, which lets later
    // packs win. Testing before decrementing keeps the unsigned index from wrapping and handles an
    // empty set.
    for (size_t i = set.fileSystems.size(); i-- > 0;) {
        const FileSystem& fileSystem = *set.fileSystems[i];
        const std::string& name = set.packNames[i];
        std::optional<ReplacementDatabase> database =
            loadPackDatabase(fileSystem, uint32_t(i), set.resolvedMaps[i], &set.preloadSets[i], name);
        // A pack without a database keeps hash version 0, adds nothing to hashVersions, and still
        // has its low-mip cache read.
        if (database) {
            set.packHashVersions[i] = database->configuration.hashVersion;
            set.hashVersions.insert(database->configuration.hashVersion);
            if (set.singleDirectory) {
                set.database = std::move(database);
            }
        }

        const uint64_t size = fileSystem.fileSize(ReplacementLowMipCacheFilename);
        if (size == 0) continue;
        // Tested before the allocation below, which takes the size as the file system reports it.
        if (size > LowMipCacheMaxBytes) {
            fprintf(stderr, "Texture pack %s: %s is %llu bytes, more than a low-mip cache can be (%llu MiB): not read\n",
                    name.c_str(), ReplacementLowMipCacheFilename, static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(LowMipCacheMaxBytes >> 20));
            continue;
        }
        std::vector<uint8_t> bytes(size);
        if (!fileSystem.readFile(ReplacementLowMipCacheFilename, bytes.data(), bytes.size())) continue;
        // Stays null when the file is bad or gives no textures, so the vector can hold empty
        // entries. The reference is used only in this pass, since the next emplace_back may move
        // the elements.
        std::unique_ptr<rhi::RenderBuffer>& uploadBuffer = set.lowMipUploadBuffers.emplace_back();
        // A failure here costs only the low-mip textures; the pack stays in the set.
        if (!TextureCache::loadLowMipCache(device, copyList, bytes.data(), bytes.size(), uploadBuffer, lowMipTextures,
                                           set.lowMipBytes)) {
            fprintf(stderr, "Texture pack %s: failed to load low mip cache.\n", name.c_str());
        }
    }
}

void installReplacementPacks(ReplacementMap& map, LoadedPackSet&& set) {
    map.packs = std::move(set.packs);
    map.packNames = std::move(set.packNames);
    // The set is already sorted and free of duplicates, so two packs with the same version give
    // one entry.
    map.hashVersionsInUse.assign(set.hashVersions.begin(), set.hashVersions.end());
    // Added to the totals, not assigned: bytes counted for earlier packs are not taken out here.
    map.usedBytes += set.lowMipBytes;
    map.cachedBytes += set.lowMipBytes;
    map.fileSystems.clear();
    for (std::unique_ptr<FileSystem>& fileSystem : set.fileSystems) {
        map.fileSystems.push_back(std::move(fileSystem));
    }
    map.resolvedMaps = std::move(set.resolvedMaps);
    map.packHashVersions = std::move(set.packHashVersions);
    map.streamedPaths = std::move(set.preloadSets);
    // Sized from the map's vector, so it must follow the move above; the set's own vector has been
    // moved from by then.
    map.waitingReplacements.assign(map.packHashVersions.size(), {});
    // Only a single folder's database can be edited and saved; a folder without one starts
    // an empty database rather than keeping the one of packs loaded before.
    map.singleDirectory = set.singleDirectory;
    // For any other set the map's database is left as it was, and map.singleDirectory is what
    // tells the two cases apart.
    if (set.singleDirectory) {
        map.database = set.database ? std::move(*set.database) : ReplacementDatabase{};
    }
}

}  // namespace Prism
