#pragma once
// The renderer's state of replacement textures: the loaded packs and their file systems, per
// pack the hashes resolved to files, the replacement textures loaded now (with use counts and
// a least-recently-used list bounded by the texture pool limit) and the low-mip stand-ins.
// Guarded by the texture cache's texture-map mutex, like the texture map that holds it.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "texture_packs/file_system.h"
#include "texture_packs/replacement_database.h"

namespace Prism {

struct Texture;

// One source of replacements: a folder or a zip archive (starting at `rootFolder` inside it).
struct ReplacementPack {
    std::filesystem::path path;
    std::string rootFolder;
};

struct LoadedReplacement {
    uint32_t packIndex = 0;
    std::string relativePath;
    Texture* texture = nullptr;  // owned until handed out for release
    uint32_t references = 0;     // cached textures using it while it is evictable
    std::optional<std::list<Texture*>::iterator> lruPosition;
};

struct LowMipTexture {
    std::unique_ptr<Texture> texture;
    bool transitioned = false;  // its move to shader reading has been recorded
};

class ReplacementMap {
public:
    ReplacementMap();
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    // The key of a pack's file among the loaded textures.
    static uint64_t loadedKey(uint32_t packIndex, const std::string& relativePath);

    // Evictable textures count their memory in `cachedBytes` here; the caller counts the others.
    void addLoadedTexture(Texture* texture, uint32_t packIndex, const std::string& relativePath, bool evictable);
    Texture* findLoadedTexture(uint32_t packIndex, const std::string& relativePath) const;
    bool isEvictable(const Texture* texture) const { return loadedByTexture.count(const_cast<Texture*>(texture)) != 0; }

    // Only for evictable textures: a texture in use leaves the eviction list and counts as used.
    void incrementTextureUsage(Texture* texture);
    void decrementTextureUsage(Texture* texture);

    // Drops unused evictable textures, oldest release first, until the pool fits its limit.
    void evict(std::vector<Texture*>& released);
    // Hands every loaded and low-mip texture out and forgets the packs' loaded state.
    void clear(std::vector<Texture*>& released);

    std::unordered_map<uint64_t, LoadedReplacement> loadedTextures;
    std::unordered_map<Texture*, LoadedReplacement*> loadedByTexture;
    std::list<Texture*> lru;
    std::vector<uint32_t> hashVersionsInUse;
    std::unordered_map<std::string, LowMipTexture> lowMipTextures;
    // Shared with the stream threads, which read a pack's files without the lock: a reload
    // cannot free a file system while one of them is reading it.
    std::vector<std::shared_ptr<FileSystem>> fileSystems;
    std::vector<ResolvedReplacementMap> resolvedMaps;
    std::vector<uint32_t> packHashVersions;
    std::vector<std::unordered_set<std::string>> streamedPaths;
    std::vector<std::multimap<std::string, ResolvedReplacement>> waitingReplacements;
    std::vector<ReplacementPack> packs;
    std::vector<std::string> packNames;   // each pack's path as messages show it
    // Editing the database of a pack loaded as the only folder (nothing happens otherwise).
    // The setters and updateEntry answer whether pack 0's resolved record of the hash
    // changed, so the caller re-resolves the textures that use it.
    bool setEntryShift(uint64_t hash, ReplacementShift shift);
    bool setEntryOperation(uint64_t hash, ReplacementOperation operation);
    bool updateEntry(uint64_t hash, const ReplacementTexture& entry);
    // True when the defaults changed (every record of pack 0 is resolved again).
    bool setDefaultShift(ReplacementShift shift);
    bool setDefaultOperation(ReplacementOperation operation);
    // Keeps the entries with a path and those whose hash resolved to a file of pack 0.
    void removeUnusedEntries();
    // The database as JSON (four-space indentation, a line end); false on a JSON error
    // (reported on standard error) or a stream left bad.
    bool saveDatabase(std::ostream& stream) const;
    // prism.json of the folder, written through "prism.json.new" (synced to disk first), the
    // previous file kept as "prism.json.old". False, with the system's message on standard
    // error, when a step fails; false without a message when no single folder is loaded.
    bool saveDatabaseFile() const;

    uint64_t usedBytes = 0;
    uint64_t cachedBytes = 0;
    uint64_t limitBytes = 0;
    ReplacementDatabase database;
    bool singleDirectory = false;
    // Counts pack loads and clears; records, stream requests and results carry the value
    // they were made under.
    uint64_t packGeneration = 0;
};

}  // namespace Prism
