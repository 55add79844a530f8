// Which pack file a cached texture resolves to (later packs first, re-hashing in a pack's own
// hash version), the refresh of every cached texture, and the dynamic replacement hook's
// size check. No device: the cache is made without workers and keeps its maps only.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>

#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "texture_cache/tmem_hash.h"

namespace {

using namespace Prism;

// Runs the cache's pack lookup on hand-filled replacement maps and compares the records that come
// out. setPacks lays down one empty map per pack, resolve files records in them, and run asks the
// cache which record a hash gets while holding textureMapMutex. setPacks has to come before
// resolve, since it empties the maps. The refresh of cached textures and the dynamic replacements
// are checked on the containers they fill, read under uploadQueueMutex.
class ReplacementResolve : public testing::Test {
protected:
    // The fixed seed gives the same 4096 bytes in each run. A row of 16 texels of 16 bits takes 32
    // bytes, which is the 4 words of 8 bytes in tile.line.
    void SetUp() override {
        std::mt19937 random(9106);
        for (uint8_t& b : tmem) b = uint8_t(random());
        tile.fmt = 0;
        tile.siz = 2;
        tile.line = 4;
    }

    // Packs with the given hash versions, each resolving nothing yet.
    void setPacks(std::initializer_list<uint32_t> versions) {
        ReplacementMap& map = cache.textureMap.replacementMap;
        map.packHashVersions = versions;
        map.resolvedMaps.assign(versions.size(), {});
        map.hashVersionsInUse.clear();
        for (uint32_t v : versions) {
            // Versions go in once and are then sorted: {5, 5, 5} leaves {5}, and {1, 5} stays {1,
            // 5}.
            if (std::find(map.hashVersionsInUse.begin(), map.hashVersionsInUse.end(), v) == map.hashVersionsInUse.end()) {
                map.hashVersionsInUse.push_back(v);
            }
        }
        std::sort(map.hashVersionsInUse.begin(), map.hashVersionsInUse.end());
    }
    // Files the record under its own hash. The pack index must be below the count given to
    // setPacks, and a second record for the same hash overwrites the first.
    void resolve(uint32_t pack, uint64_t hash, const std::string& path) {
        ResolvedReplacement record;
        record.packIndex = pack;
        record.hash = hash;
        record.relativePath = path;
        record.operation = ReplacementOperation::Stall;
        cache.textureMap.replacementMap.resolvedMaps[pack][hash] = record;
    }
    // An onlyHash of 0 filters nothing. Null bytes are swapped for the fixture's TMEM, so a lookup
    // without bytes has to call resolveReplacements directly.
    std::vector<ResolvedReplacement> run(uint64_t hash, bool decode, uint64_t onlyHash = 0, const uint8_t* bytes = nullptr) {
        std::vector<ResolvedReplacement> out;
        std::lock_guard lock(cache.textureMapMutex);
        cache.resolveReplacements(hash, 16, 8, 0, tile, bytes ? bytes : tmem.data(), decode, out, onlyHash);
        return out;
    }
    // Must hash the same bytes, size and tile as run does, or the records filed under it would not
    // be found.
    uint64_t version1() const { return hashTMEM(tmem.data(), tile, 16, 8, 0, 1); }

    TextureCache cache{nullptr, nullptr, 0, nullptr};
    std::array<uint8_t, 4096> tmem{};
    TileDescriptor tile;
};

TEST_F(ReplacementResolve, TheLastPackHoldingTheHashWins) {
    // The third pack stays empty, so the record of 0x77 has to come from pack 1, and that of 0x88
    // from pack 0, past two packs without it.
    setPacks({5, 5, 5});
    resolve(0, 0x77, "first.png");
    resolve(1, 0x77, "second.png");
    resolve(0, 0x88, "only-first.png");
    const auto both = run(0x77, true);
    ASSERT_EQ(both.size(), 1u) << "at most one record per texture";
    EXPECT_EQ(both[0].relativePath, "second.png");
    EXPECT_EQ(both[0].packIndex, 1u);
    const auto one = run(0x88, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].relativePath, "only-first.png");
    EXPECT_TRUE(run(0x99, true).empty());
}

TEST_F(ReplacementResolve, OlderHashVersionsAreRecomputedOnlyForDecodedTextures) {
    // If the two hashes were equal, the second record below would overwrite the first in pack 0.
    ASSERT_NE(version1(), 0x77u);
    setPacks({1, 5});
    resolve(0, version1(), "by-version-1.png");
    resolve(0, 0x77, "by-own-hash-in-old-pack.png");
    const struct {
        bool decode;
        const char* expected;
    } cases[] = {
        {true, "by-version-1.png"},              // the old pack is searched by the recomputed hash
        {false, "by-own-hash-in-old-pack.png"},  // without decoding, the cache's hash stands for every version
    };
    for (const auto& c : cases) {
        const auto out = run(0x77, c.decode);
        ASSERT_EQ(out.size(), 1u) << c.decode;
        EXPECT_EQ(out[0].relativePath, c.expected) << c.decode;
    }
    // Without a whole TMEM image there is nothing to recompute from.
    const auto noBytes = [&] {
        std::vector<ResolvedReplacement> out;
        std::lock_guard lock(cache.textureMapMutex);
        cache.resolveReplacements(0x77, 16, 8, 0, tile, nullptr, true, out, 0);
        return out;
    }();
    ASSERT_EQ(noBytes.size(), 1u);
    EXPECT_EQ(noBytes[0].relativePath, "by-own-hash-in-old-pack.png");
}

TEST_F(ReplacementResolve, OnlyHashSkipsPacksWhoseKeyDiffers) {
    setPacks({1, 5});
    resolve(0, version1(), "old.png");
    resolve(1, 0x77, "new.png");
    EXPECT_EQ(run(0x77, true, 0)[0].relativePath, "new.png");
    // Pack 0 is searched under version1(), which equals the filter, so its record is found
    // although the later pack holds one for 0x77.
    const auto old = run(0x77, true, version1());
    ASSERT_EQ(old.size(), 1u) << "the newer pack's key is 0x77, not the filter: skipped";
    EXPECT_EQ(old[0].relativePath, "old.png");
    EXPECT_TRUE(run(0x77, true, 0x1234).empty());
}

TEST_F(ReplacementResolve, HasReplacementLooksForTheHashAsItIs) {
    setPacks({1, 5});
    resolve(0, version1(), "old.png");
    resolve(1, 0x77, "new.png");
    EXPECT_TRUE(cache.hasReplacement(0x77));
    EXPECT_TRUE(cache.hasReplacement(version1()));
    EXPECT_FALSE(cache.hasReplacement(0x78));
}

TEST_F(ReplacementResolve, AfterClearNothingResolvesUntilPacksLoadAgain) {
    setPacks({5});
    resolve(0, 0x77, "a.png");
    std::vector<Texture*> released;
    cache.textureMap.replacementMap.clear(released);
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(run(0x77, true).empty()) << "no version in use: every key is 0";
    EXPECT_TRUE(cache.hasReplacement(0x77)) << "the resolved maps themselves stay";
}

TEST_F(ReplacementResolve, RefreshResolvesEveryCachedTextureIntoThePendingRecords) {
    setPacks({1, 5});
    resolve(0, version1(), "old.png");
    resolve(1, 0x77, "new.png");
    resolve(1, 0x99, "other.png");
    // Size, tile and TMEM bytes match those hashed by version1(); with other values the refresh
    // would recompute a different hash.
    auto textureOf = [&](bool decode) {
        auto* texture = new Texture();
        texture->width = 16;
        texture->height = 8;
        texture->loadTile = tile;
        texture->bytesTMEM.assign(tmem.begin(), tmem.end());
        texture->decodeTMEM = decode;
        return texture;
    };
    // Held to the end of the test, as refreshReplacements runs under the caller's lock;
    // pendingPaths takes uploadQueueMutex inside it.
    std::lock_guard lock(cache.textureMapMutex);
    cache.textureMap.add(0x77, 1, textureOf(true));
    cache.textureMap.add(0x99, 1, textureOf(false));
    // Not decoded, 0x55 is looked up as it is in both packs and finds nothing, so it adds no
    // record.
    cache.textureMap.add(0x55, 1, textureOf(false));
    auto pendingPaths = [&] {
        std::lock_guard queueLock(cache.uploadQueueMutex);
        std::vector<std::string> paths;
        for (const auto& record : cache.pendingReplacements) paths.push_back(record.relativePath);
        std::sort(paths.begin(), paths.end());
        return paths;
    };

    cache.refreshReplacements(false, 0);
    EXPECT_EQ(pendingPaths(), (std::vector<std::string>{"new.png", "other.png"}));
    cache.refreshReplacements(false, version1());
    EXPECT_EQ(pendingPaths(), (std::vector<std::string>{"new.png", "old.png", "other.png"}))
        << "only the texture whose version-1 hash is the filter, appended to what waits";
    // With true the waiting records are dropped first: three become the single one that matches
    // 0x99.
    cache.refreshReplacements(true, 0x99);
    EXPECT_EQ(pendingPaths(), (std::vector<std::string>{"other.png"}));
}

TEST(DynamicReplacement, TheByteCountMustBeWidthTimesHeightTimesFour) {
    TextureCache cache{nullptr, nullptr, 0, nullptr};
    // In the fourth row 32768 x 32769 x 4 is 4295098368, that is 2^32 + 131072, so a 32-bit
    // product would equal the 0x20000 bytes given.
    const struct {
        uint32_t width, height;
        size_t bytes;
        bool stored;
    } cases[] = {
        {4, 2, 32, true},
        {4, 2, 31, false},
        {4, 2, 33, false},
        {0x8000, 0x8001, 0x20000, false},  // the product wraps to this in 32 bits
        {4, 2, 0, true},                // no pixels: kept, and consumed without effect
    };
    for (const auto& c : cases) {
        TextureCache::DynamicReplacement replacement{std::vector<uint8_t>(c.bytes, 7), c.width, c.height};
        EXPECT_EQ(cache.setDynamicReplacement(0x42, std::move(replacement)), c.stored) << c.width << "x" << c.height << " " << c.bytes;
    }
    std::lock_guard lock(cache.uploadQueueMutex);
    // The count is checked first because operator[] would create a missing entry with empty bytes
    // and let the next check pass.
    ASSERT_EQ(cache.dynamicReplacements.count(0x42), 1u);
    EXPECT_TRUE(cache.dynamicReplacements[0x42].bytes.empty()) << "a later replacement replaces an earlier one";
}

}  // namespace
