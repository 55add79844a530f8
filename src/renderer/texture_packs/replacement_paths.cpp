// Ties a pack's database entries to the files the pack holds.
#include <algorithm>
#include <cctype>

#include "texture_packs/file_system.h"
#include "texture_packs/path_safety.h"
#include "texture_packs/replacement_database.h"

namespace Prism {

namespace {

void toSlashes(std::string& text) { std::replace(text.begin(), text.end(), '\\', '/'); }

std::string lowered(std::string text) {
    // Going through unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 may have as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The extension as a file-system path defines it: from the last '.', none for names
// whose only '.' is the first character.
std::string extensionOf(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    // A file named just ".png" therefore has no extension and is not taken as a picture by
    // resolvePaths.
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return fileName.substr(dot);
}

// The key under which a picture file is found by the auto-path scheme; false when the
// file takes no part in it.
bool autoPathKey(ReplacementAutoPath scheme, const std::string& fileName, std::string& key) {
    switch (scheme) {
    case ReplacementAutoPath::Prism:
        // Cuts at the first '.', not the last: "00AB.mip.dds" gives "00ab".
        key = lowered(fileName.substr(0, fileName.find('.')));
        return true;
    case ReplacementAutoPath::Rice: {
        size_t hash = fileName.find('#');
        size_t underscore = fileName.rfind('_');
        if (hash == std::string::npos || underscore == std::string::npos || underscore <= hash) {
            return false;
        }
        // Takes the text between the first '#' and the last '_': "GAME#1A2B#0#2_all.png" gives
        // "1a2b#0#2".
        key = lowered(fileName.substr(hash + 1, underscore - hash - 1));
        return true;
    }
    }
    return false;
}

}  // namespace

void ReplacementDatabase::resolvePaths(const FileSystem& fileSystem, uint32_t packIndex,
                                       ResolvedReplacementMap& resolvedMap,
                                       ReplacementPreloadSet* preloadSet) const {
    // The pack is listed once up front: files answers whether a database path exists, autoPaths
    // finds the file for a texture that names none.
    std::unordered_set<std::string> files;
    std::unordered_map<std::string, std::string> autoPaths;
    for (FileSystemIterator it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        std::string path = *it;
        toSlashes(path);
        files.insert(path);
        // For a file at the root rfind gives npos, and npos + 1 wraps to 0, so the whole path is
        // the name.
        std::string fileName = path.substr(path.rfind('/') + 1);
        std::string extension = lowered(extensionOf(fileName));
        if (extension != ".dds" && extension != ".png") {
            continue;
        }
        std::string key;
        if (autoPathKey(configuration.autoPath, fileName, key)) {
            autoPaths[key] = path;  // a later file with the same key wins
        }
    }

    auto registerFile = [&](uint64_t hash, const std::string& path, ReplacementOperation operation,
                            ReplacementShift shift) {
        // The map belongs to the caller and may already hold entries from another pack; those keep
        // their hash too.
        if (resolvedMap.count(hash) != 0) {
            return;  // the first entry registered for a hash wins
        }
        ResolvedReplacement resolved;
        resolved.packIndex = packIndex;
        resolved.hash = hash;
        resolved.relativePath = path;
        // The unfiltered values are kept beside the resolved ones so that applyOperationFilters
        // and applyShiftFilters can start over from them.
        resolved.originalOperation = operation;
        resolved.originalShift = shift;
        resolved.operation = resolveOperation(path, operation);
        resolved.shift = resolveShift(path, shift);
        // Tests the resolved operation, so a texture marked Auto is preloaded when a filter or the
        // default says so.
        if (resolved.operation == ReplacementOperation::Preload && preloadSet != nullptr) {
            preloadSet->insert(path);
        }
        resolvedMap.emplace(hash, std::move(resolved));
    };

    for (const ReplacementTexture& texture : textures) {
        if (texture.path.empty()) {
            std::string key;
            if (configuration.autoPath == ReplacementAutoPath::Prism) {
                // Compared as it stands with keys that autoPathKey has lowered, so the hash text
                // in the database has to be lower-case to match.
                key = texture.hashes.prism;
            } else if (configuration.autoPath == ReplacementAutoPath::Rice) {
                key = texture.hashes.rice;
            }
            if (auto found = autoPaths.find(key); found != autoPaths.end()) {
                // Under the Rice scheme too, the entry is registered by its prism hash; the rice
                // text serves only to find the file.
                registerFile(stringToHash(texture.hashes.prism), found->second, texture.operation,
                             texture.shift);
            }
            continue;
        }

        uint64_t hash = stringToHash(texture.hashes.prism);
        std::string databasePath = texture.path;
        toSlashes(databasePath);
        std::string base = removeKnownExtension(databasePath);
        // The extension in the database does not bind: "a/b.png" is tried as "a/b.dds" first, and
        // as "a/b.png" only if that is not found.
        for (const char* extension : ReplacementKnownExtensions) {
            std::string candidate = base + extension;
            // A database path never leads out of the pack, whatever the file system would do.
            std::string normal = utf8FromPath(pathFromUtf8(candidate).lexically_normal().generic_u8string());
            // Judged after normalising, so "a/../b.dds" counts as "b.dds", while the leading ".."
            // of "../b.dds" remains visible to the check.
            if (!isSafeRelativePath(normal)) {
                continue;
            }
            std::string found;
            // The listing is used when iteration produced one; a file system that lists nothing is
            // asked about each candidate instead.
            if (!files.empty()) {
                if (files.count(normal) != 0) {
                    found = normal;
                }
            } else {
                std::string canonical = fileSystem.canonicalPath(candidate);
                if (!canonical.empty() && fileSystem.exists(canonical)) {
                    found = canonical;
                }
            }
            if (!found.empty()) {
                toSlashes(found);
                registerFile(hash, found, texture.operation, texture.shift);
                // One file per texture is enough. When neither extension is found, the texture is
                // left out of the map without an error.
                break;
            }
        }
    }
}

void ReplacementDatabase::applyOperationFilters(ResolvedReplacementMap& resolvedMap) const {
    for (auto& [hash, resolved] : resolvedMap) {
        // Starts from the original value, so this can be repeated after the filters change.
        // Starting from the resolved one would not work: an Auto already turned into Stream would
        // count as explicit and skip the filters.
        resolved.operation = resolveOperation(resolved.relativePath, resolved.originalOperation);
    }
}

void ReplacementDatabase::applyShiftFilters(ResolvedReplacementMap& resolvedMap) const {
    for (auto& [hash, resolved] : resolvedMap) {
        // The stored path already has '/' separators, as the wildcards expect.
        resolved.shift = resolveShift(resolved.relativePath, resolved.originalShift);
    }
}

}  // namespace Prism
