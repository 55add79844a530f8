/*
 * Loads one pack's database in stages: size check, read, parse, version check, path resolution,
 * and only then the merge into the caller's containers. The stages before the merge work on local
 * data, and exceptions from reading, parsing or resolving become a message and an empty result.
 */
#include "texture_packs/pack_database_loader.h"

#include <cstdio>
#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

#include "texture_packs/file_system.h"

namespace Prism {

std::optional<ReplacementDatabase> loadPackDatabase(const FileSystem& fileSystem, uint32_t packIndex,
                                                    ResolvedReplacementMap& resolvedMap,
                                                    ReplacementPreloadSet* preloadSet, const std::string& packName) {
    ReplacementDatabase database;
    try {
        uint64_t size = fileSystem.fileSize(ReplacementDatabaseFilename);
        // An empty database ends the load without a message.
        if (size == 0) {
            return std::nullopt;
        }
        if (size > PackDatabaseMaxBytes) {
            fprintf(stderr, "Texture pack %s: %s is %llu bytes, more than a pack database can be (%llu MiB): not read\n",
                    packName.c_str(), ReplacementDatabaseFilename, static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(PackDatabaseMaxBytes >> 20));
            return std::nullopt;
        }
        std::vector<uint8_t> bytes(size);
        if (!fileSystem.readFile(ReplacementDatabaseFilename, bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        database = parseReplacementDatabase(bytes.data(), bytes.size());
    } catch (const nlohmann::json::exception& error) {
        // The JSON handler has to stand before the general one, since the library's exceptions
        // derive from std::exception.
        fprintf(stderr, "Texture pack %s: JSON parsing error: %s\n", packName.c_str(), error.what());
        return std::nullopt;
    } catch (const std::exception& error) {
        fprintf(stderr, "Texture pack %s: failed to read its database: %s\n", packName.c_str(), error.what());
        return std::nullopt;
    }
    if (database.configuration.hashVersion >= 6) {
        return std::nullopt;
    }

    // Resolved into fresh containers so that a failure half-way leaves nothing behind.
    ResolvedReplacementMap packMap;
    try {
        database.resolvePaths(fileSystem, packIndex, packMap, nullptr);
    } catch (const std::exception& error) {
        fprintf(stderr, "Texture pack %s: failed to resolve its replacements: %s\n", packName.c_str(), error.what());
        return std::nullopt;
    }
    // A hash already in resolvedMap keeps its entry, so what was merged earlier wins. The preload
    // set takes a path only when its entry was really added; a replacement that lost its place is
    // not preloaded.
    for (auto& [hash, resolved] : packMap) {
        if (resolvedMap.emplace(hash, resolved).second && preloadSet != nullptr &&
            resolved.operation == ReplacementOperation::Preload) {
            preloadSet->insert(resolved.relativePath);
        }
    }
    return database;
}

}  // namespace Prism
