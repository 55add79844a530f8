#pragma once
// The steps of loading replacement packs that do not touch the cache's threads: opening
// each pack (a folder or a zip archive), reading its database and low-mip cache, and handing
// the result to the replacement map. The texture cache runs them under its texture-map lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "rhi/rhi.h"
#include "texture_cache/replacement_map.h"

namespace Prism {

// Largest low-mip cache read: small versions of tens of thousands of pictures. The whole
// file becomes one upload buffer and its textures stay resident.
inline constexpr uint64_t LowMipCacheMaxBytes = uint64_t(256) << 20;

// What one load builds, pack by pack, before it replaces the replacement map's state.
struct LoadedPackSet {
    std::vector<ReplacementPack> packs;    // the packs that opened, in list order
    std::vector<std::string> packNames;    // each one's path as messages show it
    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    std::vector<ResolvedReplacementMap> resolvedMaps;
    std::vector<uint32_t> packHashVersions;
    std::vector<ReplacementPreloadSet> preloadSets;
    std::set<uint32_t> hashVersions;            // of the packs whose databases were taken
    std::optional<ReplacementDatabase> database;   // the database of a single folder
    bool singleDirectory = false;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> lowMipUploadBuffers;
    uint64_t lowMipBytes = 0;
};

// Opens every pack in order: an existing regular file as a zip archive, an existing folder
// as a folder (setting singleDirectory when it is the only pack). A pack that cannot be opened
// (missing, not a folder or archive, a broken archive, a path whose status cannot be read) is
// left out with one line on standard error naming it; the others still open. False when any
// was left out.
bool openReplacementPacks(const std::vector<ReplacementPack>& packs, LoadedPackSet& set);

// Reads each opened pack from the last to the first: its database (resolved against its
// files, kept when it is a single folder's) and its low-mip cache (at most
// LowMipCacheMaxBytes), whose textures go into
// `lowMipTextures` (a path held already, from a later pack, stays) with their copies
// recorded on the open `copyList`.
void readReplacementPacks(LoadedPackSet& set, rhi::RenderDevice& device, rhi::RenderCommandList& copyList,
                          std::unordered_map<std::string, LowMipTexture>& lowMipTextures);

// Makes the set the replacement map's packs: the packs that opened, file systems, resolved
// maps, hash versions (in
// use: ascending), preload sets as the streamed paths, one empty waiting list per pack, the
// single folder's database (an empty one when the folder has none), and the low-mip bytes
// counted as used and cached.
void installReplacementPacks(ReplacementMap& map, LoadedPackSet&& set);

}  // namespace Prism
