#include "texture_cache/pack_loading.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "texture_cache/texture_cache.h"
#include "texture_packs/file_system_directory.h"
#include "texture_packs/file_system_zip.h"
#include "texture_packs/pack_database_loader.h"

namespace Prism {

bool openReplacementPacks(const std::vector<ReplacementPack>& packs, LoadedPackSet& set) {
    namespace fs = std::filesystem;
    for (const ReplacementPack& pack : packs) {
        std::error_code error;
        const fs::file_status status = fs::status(pack.path, error);
        if (error && status.type() != fs::file_type::not_found) {
            throw fs::filesystem_error("status", pack.path, error);
        }

        std::unique_ptr<FileSystem> fileSystem;
        if (status.type() == fs::file_type::regular) {
            fileSystem = FileSystemZip::create(pack.path, pack.rootFolder);
            if (fileSystem == nullptr) {
                fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return false;
            }
        } else if (status.type() == fs::file_type::directory) {
            // Checked again: the folder may have gone since its status was read.
            if (!fs::is_directory(pack.path, error)) {
                fprintf(stderr, "Failed to load file system as a directory for replacements.\n");
                return false;
            }
            fileSystem = std::make_unique<FileSystemDirectory>(pack.path);
            set.singleDirectory = packs.size() == 1;
        } else {
            fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
        set.fileSystems.push_back(std::move(fileSystem));
        set.resolvedMaps.emplace_back();
        set.packHashVersions.push_back(0);
        set.preloadSets.emplace_back();
    }
    return true;
}

void readReplacementPacks(LoadedPackSet& set, rhi::RenderDevice& device, rhi::RenderCommandList& copyList,
                          std::unordered_map<std::string, LowMipTexture>& lowMipTextures) {
    for (size_t i = set.fileSystems.size(); i-- > 0;) {
        const FileSystem& fileSystem = *set.fileSystems[i];
        std::optional<ReplacementDatabase> database =
            loadPackDatabase(fileSystem, uint32_t(i), set.resolvedMaps[i], &set.preloadSets[i]);
        if (database) {
            set.packHashVersions[i] = database->configuration.hashVersion;
            set.hashVersions.insert(database->configuration.hashVersion);
            if (set.singleDirectory) {
                set.database = std::move(database);
            }
        }

        const uint64_t size = fileSystem.fileSize(ReplacementLowMipCacheFilename);
        if (size == 0) continue;
        std::vector<uint8_t> bytes(size);
        if (!fileSystem.readFile(ReplacementLowMipCacheFilename, bytes.data(), bytes.size())) continue;
        std::unique_ptr<rhi::RenderBuffer>& uploadBuffer = set.lowMipUploadBuffers.emplace_back();
        if (!TextureCache::loadLowMipCache(device, copyList, bytes.data(), bytes.size(), uploadBuffer, lowMipTextures,
                                           set.lowMipBytes)) {
            fprintf(stderr, "Failed to load low mip cache.\n");
        }
    }
}

void installReplacementPacks(ReplacementMap& map, LoadedPackSet&& set) {
    map.hashVersionsInUse.assign(set.hashVersions.begin(), set.hashVersions.end());
    map.usedBytes += set.lowMipBytes;
    map.cachedBytes += set.lowMipBytes;
    map.fileSystems.clear();
    for (std::unique_ptr<FileSystem>& fileSystem : set.fileSystems) {
        map.fileSystems.push_back(std::move(fileSystem));
    }
    map.resolvedMaps = std::move(set.resolvedMaps);
    map.packHashVersions = std::move(set.packHashVersions);
    map.streamedPaths = std::move(set.preloadSets);
    map.waitingReplacements.assign(map.packHashVersions.size(), {});
    // Only a single folder's database can be edited and saved; a folder without one starts
    // an empty database rather than keeping the one of packs loaded before.
    map.singleDirectory = set.singleDirectory;
    if (set.singleDirectory) {
        map.database = set.database ? std::move(*set.database) : ReplacementDatabase{};
    }
}

}  // namespace Prism
