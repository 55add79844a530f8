// The texture map's slots, adaptive eviction and replacement binding, the replacement map's
// use counts and pool budget, and the cache's deferred release of removed textures. Textures
// here have no GPU objects: only their sizes matter to these tables.
#include "texture_cache/texture_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "texture_cache/texture.h"
#include "texture_cache/frame_textures.h"
#include "texture_cache/texture_cache.h"

namespace {

using Prism::ReplacementMap;
using Prism::Texture;
using Prism::TextureLookup;
using Prism::TextureMap;

// The caller owns the result until it hands it to a map or a pool, so the tests delete only what
// the pool gives back. memorySize is the figure the pool adds up as bytes; the texture map tests
// that ignore the pool leave it at 0.
Texture* makeTexture(uint32_t width, uint32_t height, uint32_t mipmaps = 0, uint64_t memorySize = 0) {
    auto* texture = new Texture();
    texture->width = width;
    texture->height = height;
    texture->mipmaps = mipmaps;
    texture->memorySize = memorySize;
    return texture;
}

bool contains(const std::vector<Texture*>& list, const Texture* texture) {
    return std::find(list.begin(), list.end(), texture) != list.end();
}

// A texture's lifetime is its last use minus its creation frame, held between 8 and 128, and it is
// due once that many frames have passed since the last use. Created at 10 and last used at 19, it
// gets 9 frames: kept at 27 (19 + 8), evicted at 28 (19 + 9). Each case checks both sides of that
// edge.
TEST(TextureMap, EvictsAfterTheLifetimeClampedTo8Through128Frames) {
    const struct {
        const char* name;
        uint64_t created, lastUse, keptAt, evictedAt;
    } cases[] = {
        {"used only in its first frame: 8 frames", 100, 100, 107, 108},
        {"used for 50 frames: 50 frames", 0, 50, 99, 100},
        {"used for 500 frames: at most 128", 0, 500, 627, 628},
        {"used for 9 frames: 9 frames", 10, 19, 27, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextureMap map;
        map.add(0xA, c.created, makeTexture(16, 16));
        TextureLookup lookup;
        ASSERT_TRUE(map.get(0xA, c.lastUse, lookup));
        // The stale entry shows that evict empties the list even when it evicts nothing.
        std::vector<uint64_t> evicted = {0xDEAD};
        EXPECT_FALSE(map.evict(c.keptAt, evicted));
        EXPECT_TRUE(evicted.empty());
        // Looking up with the old frame number again keeps the last use where it was; a later
        // frame here would postpone the eviction expected next.
        EXPECT_TRUE(map.get(0xA, c.lastUse, lookup)) << "still in the map";
        ASSERT_TRUE(map.evict(c.evictedAt, evicted));
        EXPECT_EQ(evicted, std::vector<uint64_t>{0xA});
        EXPECT_FALSE(map.get(0xA, c.evictedAt, lookup));
        EXPECT_EQ(lookup.slot, 0u);
        EXPECT_EQ(map.evictedTextures.size(), 1u) << "the texture waits for the deferred release";
        EXPECT_TRUE(map.accessList.empty());
    }
}

TEST(TextureMap, EvictionWalkStopsAtTexturesOfTheCurrentFrame) {
    TextureMap map;
    map.add(1, 0, makeTexture(8, 8));
    map.add(2, 0, makeTexture(8, 8));
    map.add(3, 0, makeTexture(8, 8));
    TextureLookup lookup;
    // Created at 0 and last used at 10, it lives 10 frames and is due exactly at frame 20.
    map.get(1, 10, lookup);  // old, due
    map.get(2, 20, lookup);  // used in the current frame
    map.get(3, 20, lookup);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(20, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{1});
    EXPECT_EQ(map.accessList.size(), 2u);
    // Only textures used in frame 20 itself are left, so a second walk in that frame has nothing
    // to evict.
    EXPECT_FALSE(map.evict(20, evicted));
}

TEST(TextureMap, FreedSlotsAreReusedMostRecentFirstAndVersionsCountOn) {
    TextureMap map;
    for (uint64_t hash = 1; hash <= 3; hash++) {
        map.add(hash, 0, makeTexture(8, 8));
    }
    // Each add raises the global count by one, whichever slot it fills.
    EXPECT_EQ(map.globalVersion, 3u);
    TextureLookup lookup;
    map.get(2, 1, lookup);  // use order now: 1 (oldest), 2, 3
    map.get(3, 2, lookup);
    std::vector<uint64_t> evicted;
    // The last uses are 0, 1 and 2, and all three lifetimes are raised to the minimum of 8, so
    // everything is long due at frame 100.
    ASSERT_TRUE(map.evict(100, evicted));
    // Walked from the least recently used: slot 0 (hash 1), then slot 1 (hash 2), then slot 2.
    EXPECT_EQ(evicted, (std::vector<uint64_t>{1, 2, 3}));
    // Slots are pushed in eviction order and taken from the back, which is why the next add gets
    // slot 2.
    EXPECT_EQ(map.freeSpaces, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(map.versions, (std::vector<uint32_t>{1, 1, 1})) << "eviction leaves versions alone";

    map.add(10, 100, makeTexture(4, 4));
    map.add(11, 100, makeTexture(4, 4));
    ASSERT_TRUE(map.get(10, 100, lookup));
    EXPECT_EQ(lookup.slot, 2u) << "the most recently freed slot first";
    ASSERT_TRUE(map.get(11, 100, lookup));
    EXPECT_EQ(lookup.slot, 1u);
    // A slot's version rises when a new texture moves in, not when the old one leaves, so slots 2
    // and 1 go from 1 to 2 while slot 0, still free, stays at 1.
    EXPECT_EQ(map.versions[2], 2u);
    EXPECT_EQ(map.versions[1], 2u);
    EXPECT_EQ(map.versions[0], 1u);
    // Three adds, then two more; the three evictions between them do not count.
    EXPECT_EQ(map.globalVersion, 5u);
    EXPECT_EQ(map.slotCount(), 3u) << "no slot is added while free ones remain";
    // The reused slot must carry the new hash, since the old one (3) no longer belongs to it.
    EXPECT_EQ(map.hashes[2], 10u);
}

TEST(TextureMap, GetTwiceInAFrameKeepsOneListElement) {
    TextureMap map;
    map.add(7, 5, makeTexture(8, 8));
    map.add(8, 5, makeTexture(8, 8));
    TextureLookup lookup;
    map.get(7, 6, lookup);
    map.get(7, 6, lookup);
    ASSERT_EQ(map.accessList.size(), 2u);
    // Elements are pairs of slot and last used frame, newest at the front. A lookup moves the
    // slot's element there instead of adding another, so an old duplicate can't make a texture
    // look due while it is in use.
    EXPECT_EQ(map.accessList.front(), (std::pair<uint32_t, uint64_t>{0, 6}));
    EXPECT_EQ(map.accessList.back(), (std::pair<uint32_t, uint64_t>{1, 5}));
}

TEST(TextureMap, ReplacementBindingScalesCountsAndShift) {
    TextureMap map;
    ReplacementMap& replacements = map.replacementMap;
    Texture* first = makeTexture(64, 32, 3, 1000);
    Texture* second = makeTexture(32, 32, 1, 300);
    // The last argument puts the texture under the pool budget: its bytes are counted and, while
    // unused, it sits in the list that eviction draws from.
    replacements.addLoadedTexture(first, 0, "a.dds", true);
    replacements.addLoadedTexture(second, 0, "b.png", true);
    EXPECT_EQ(replacements.cachedBytes, 1300u);
    EXPECT_EQ(replacements.usedBytes, 0u);

    map.add(1, 0, makeTexture(16, 8));
    // The third argument is the half-texel shift flag, the fourth says whether the binding counts
    // as a use in the pool.
    map.replace(1, first, false, true);
    // Taken after the first binding, so the checks below measure only what later calls to replace
    // add.
    const uint32_t versionBound = map.versions[0];
    TextureLookup lookup;
    ASSERT_TRUE(map.get(1, 1, lookup));
    EXPECT_TRUE(lookup.replaced);
    // The scale is replacement size over original size on each axis: 64 / 16 and 32 / 8, both 4.
    // The third dimension below is the mipmap count.
    EXPECT_EQ(lookup.scale, (std::array<float, 2>{4.0f, 4.0f}));
    EXPECT_EQ(lookup.dimensions, (std::array<float, 3>{64.0f, 32.0f, 3.0f}));
    EXPECT_TRUE(lookup.hasMipmaps);
    EXPECT_FALSE(lookup.shiftedByHalf);
    EXPECT_EQ(replacements.usedBytes, 1000u);
    EXPECT_EQ(replacements.lru, std::list<Texture*>{second}) << "a texture in use cannot be evicted";

    // The same replacement again: only the shift changes.
    map.replace(1, first, true, true);
    EXPECT_EQ(map.versions[0], versionBound);
    // Counting the same binding twice would leave a use behind after the slot lets go, and the
    // texture could never be evicted from the pool.
    EXPECT_EQ(replacements.loadedByTexture.at(first)->references, 1u);
    ASSERT_TRUE(map.get(1, 1, lookup));
    EXPECT_TRUE(lookup.shiftedByHalf);

    // A different counted one: the old use is released before the new one is counted.
    map.replace(1, second, false, true);
    EXPECT_EQ(replacements.loadedByTexture.at(first)->references, 0u);
    EXPECT_EQ(replacements.loadedByTexture.at(second)->references, 1u);
    // The used bytes fall from 1000 to 0 as the first is released, then rise to 300 for the
    // second.
    EXPECT_EQ(replacements.usedBytes, 300u);
    EXPECT_EQ(replacements.lru, std::list<Texture*>{first}) << "released to the front of the list";
    // This time the slot shows another texture, so its version moves by one.
    EXPECT_EQ(map.versions[0], versionBound + 1);
    ASSERT_TRUE(map.get(1, 1, lookup));
    // The second replacement has a single level, which does not count as having mipmaps.
    EXPECT_FALSE(lookup.hasMipmaps);

    // Off: the TMEM texture's size and no scale, and the slot still counts as used.
    map.replacementsEnabled = false;
    ASSERT_TRUE(map.get(1, 40, lookup));
    EXPECT_FALSE(lookup.replaced);
    EXPECT_EQ(lookup.scale, (std::array<float, 2>{1.0f, 1.0f}));
    // The original was made with 0 mipmaps, yet the lookup reports a depth of 1.
    EXPECT_EQ(lookup.dimensions, (std::array<float, 3>{16.0f, 8.0f, 1.0f}));
    EXPECT_FALSE(lookup.shiftedByHalf);
    EXPECT_EQ(map.accessList.front(), (std::pair<uint32_t, uint64_t>{0, 40}));

    // Eviction of the slot releases its use.
    std::vector<uint64_t> evicted;
    // Replacements are still switched off here: the binding and its use outlast the switch, and
    // eviction must release them all the same.
    ASSERT_TRUE(map.evict(1000, evicted));
    EXPECT_EQ(replacements.usedBytes, 0u);
    // Releasing the last use does not free a pooled texture; both stay cached until the pool
    // itself evicts them.
    EXPECT_EQ(replacements.lru.size(), 2u);
    EXPECT_EQ(map.textureReplacements[0], nullptr);
    // Left set, the flag would make the slot's next texture release a use that it never took.
    EXPECT_FALSE(map.textureReplacementReferenceCounted[0]);
}

TEST(TextureMap, ReplaceOfAnUnknownHashChangesNothing) {
    TextureMap map;
    map.add(1, 0, makeTexture(8, 8));
    // A stack object will do because the binding is neither counted nor owned, so the map must not
    // free it.
    Texture replacement;
    replacement.width = 16;
    map.replace(2, &replacement, true, false);
    EXPECT_EQ(map.globalVersion, 1u);
    EXPECT_EQ(map.textureReplacements[0], nullptr);
}

// Textures made from pixels the shell supplied belong to no pack: the map keeps them and
// hands them to the deferred release when they are re-bound, evicted or never bound.
TEST(TextureMap, OwnedReplacementsAreReleasedWhenUnbound) {
    TextureMap map;
    map.add(1, 0, makeTexture(8, 8));
    map.add(2, 0, makeTexture(8, 8));
    Texture* dynamicFirst = makeTexture(16, 16);
    Texture* dynamicSecond = makeTexture(16, 16);
    // The fifth argument hands ownership to the map.
    map.replace(1, dynamicFirst, false, false, true);
    EXPECT_TRUE(map.evictedTextures.empty());
    map.replace(1, dynamicSecond, false, false, true);
    // The old texture is queued rather than deleted at once, because work already under way may
    // still read it.
    EXPECT_TRUE(contains(map.evictedTextures, dynamicFirst)) << "re-bound";

    Texture* orphan = makeTexture(4, 4);
    // Ownership passes even when the binding fails; otherwise nobody would free the texture.
    map.replace(99, orphan, false, false, true);
    EXPECT_TRUE(contains(map.evictedTextures, orphan)) << "its hash has no slot";

    std::vector<uint64_t> evicted;
    TextureLookup lookup;
    // Using hash 2 in frame 200 keeps its slot, so the eviction below takes only hash 1 and its
    // replacement.
    map.get(2, 200, lookup);
    ASSERT_TRUE(map.evict(200, evicted));
    EXPECT_TRUE(contains(map.evictedTextures, dynamicSecond)) << "evicted with its slot";

    // One still bound at destruction is freed with the map (the leak checker sees it).
    map.add(3, 200, makeTexture(8, 8));
    map.replace(3, makeTexture(16, 16), false, false, true);
}

TEST(ReplacementMap, EvictsUnusedTexturesOldestReleaseFirstDownToTheLimit) {
    ReplacementMap replacements;
    // Paths are kept in one set per pack, and the inserts below index the set of pack 0.
    replacements.streamedPaths.resize(1);
    Texture* a = makeTexture(8, 8, 1, 100);
    Texture* b = makeTexture(8, 8, 1, 200);
    Texture* c = makeTexture(8, 8, 1, 300);
    Texture* preloaded = makeTexture(8, 8, 1, 50);
    replacements.addLoadedTexture(a, 0, "a.png", true);
    replacements.addLoadedTexture(b, 0, "b.png", true);
    replacements.addLoadedTexture(c, 0, "c.png", true);
    // Not under the budget: its 50 bytes are left out of cachedBytes, and evict passes it over.
    replacements.addLoadedTexture(preloaded, 0, "p.png", false);
    for (const char* path : {"a.png", "b.png", "c.png"}) {
        replacements.streamedPaths[0].insert(path);
    }
    replacements.incrementTextureUsage(a);  // in use: not evictable
    replacements.limitBytes = 400;

    std::vector<Texture*> released;
    replacements.evict(released);
    EXPECT_EQ(released, std::vector<Texture*>{b}) << "the oldest unused one";
    // 100 + 200 + 300 is 600, over the limit of 400. Dropping b leaves exactly 400, which is
    // within the limit, so c stays.
    EXPECT_EQ(replacements.cachedBytes, 400u);
    EXPECT_EQ(replacements.findLoadedTexture(0, "b.png"), nullptr);
    EXPECT_EQ(replacements.streamedPaths[0].count("b.png"), 0u) << "a later use streams it again";
    EXPECT_EQ(replacements.findLoadedTexture(0, "p.png"), preloaded);

    delete b;   // released: the caller's now
    released.clear();
    // A limit of 0 can't be met while a is in use: its 100 bytes stay cached, so the limit bounds
    // only what is evictable.
    replacements.limitBytes = 0;
    replacements.evict(released);
    EXPECT_EQ(released, std::vector<Texture*>{c}) << "used and preloaded textures stay";
    EXPECT_EQ(replacements.findLoadedTexture(0, "a.png"), a);

    replacements.decrementTextureUsage(a);
    replacements.evict(released);
    // The list may still hold c from the call before, so only its newest entry is checked.
    EXPECT_EQ(released.back(), a);
    EXPECT_EQ(replacements.cachedBytes, 0u);
    EXPECT_EQ(replacements.usedBytes, 0u);
    for (Texture* texture : released) {
        delete texture;
    }

    released.clear();
    // Unlike evict, clear also gives back preloaded textures, and the caller must delete them.
    replacements.clear(released);
    EXPECT_EQ(released, std::vector<Texture*>{preloaded});
    EXPECT_TRUE(replacements.loadedTextures.empty());
    delete preloaded;
}

TEST(ReplacementMap, LoadedKeysSeparatePacksAndPaths) {
    EXPECT_NE(ReplacementMap::loadedKey(0, "a.png"), ReplacementMap::loadedKey(1, "a.png"));
    EXPECT_NE(ReplacementMap::loadedKey(0, "a.png"), ReplacementMap::loadedKey(0, "b.png"));
    ReplacementMap replacements;
    Texture* first = makeTexture(8, 8, 1, 10);
    Texture* second = makeTexture(8, 8, 1, 20);
    replacements.addLoadedTexture(first, 0, "a.png", true);
    // The same pack and path give the same key, so this load takes the place of the first: 10
    // bytes go out and 20 come in. The dropped texture must leave the list too, or eviction would
    // later reach it.
    replacements.addLoadedTexture(second, 0, "a.png", true);
    EXPECT_EQ(replacements.findLoadedTexture(0, "a.png"), second);
    EXPECT_EQ(replacements.cachedBytes, 20u) << "the first load of the file is dropped, not counted twice";
    EXPECT_EQ(replacements.lru, std::list<Texture*>{second});
}

// The cache is built with null pointers, so these tests exercise only its tables and counters.
// Direct changes to the map's entries are made under textureMapMutex.
class TextureCacheLock : public testing::Test {
protected:
    Prism::TextureCache cache{nullptr, nullptr, 1, nullptr};

    // Takes the mutex itself, so call it without holding the lock.
    size_t waitingForRelease() {
        std::lock_guard lock(cache.textureMapMutex);
        return cache.textureMap.evictedTextures.size();
    }

    void addAndEvict(uint64_t hash, uint64_t frame) {
        {
            // The inner scope ends the lock before cache.evict is called.
            std::lock_guard lock(cache.textureMapMutex);
            cache.textureMap.add(hash, frame, makeTexture(8, 8));
        }
        std::vector<uint64_t> evicted;
        // A texture never used after its creation gets the minimum lifetime, so frame + 8 is the
        // first frame that evicts it. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(cache.evict(frame + 8, evicted));
    }
};

// What a frame draws for a texture hash: the replacement bound to it while replacements are
// shown (decoded, at its own size, scale and mipmaps), else the texture made from texture
// memory, decoded only when the cache made an image of it (these have no GPU objects).
TEST_F(TextureCacheLock, AFrameDrawsAReplacementOnlyWhereOneIsBoundAndShown) {
    Texture* replacement = makeTexture(64, 32, 3, 1000);
    {
        std::lock_guard lock(cache.textureMapMutex);
        cache.textureMap.replacementMap.addLoadedTexture(replacement, 0, "a.dds", true);
        cache.textureMap.add(1, 0, makeTexture(16, 8));  // slot 0, replaced below
        cache.textureMap.add(2, 0, makeTexture(16, 4));  // slot 1, never replaced
        cache.textureMap.replace(1, replacement, false, true);
    }
    Prism::TextureCacheFrameSource frame(cache);
    const struct {
        const char* name;
        uint64_t hash;
        bool enabled;
        uint8_t developerToggle;
        bool decoded, mipmaps;
        float width, height, depth, scale;
    } cases[] = {
        {"replaced and shown", 1, true, 0, true, true, 64, 32, 3, 4},
        {"not replaced", 2, true, 0, false, false, 16, 4, 1, 1},
        {"replaced, hidden by the developer switch", 1, true, 1, false, false, 16, 8, 1, 1},
        {"replaced, replacements off", 1, false, 0, false, false, 16, 8, 1, 1},
    };
    for (const auto& c : cases) {
        // The rows share one cache, so each sets both switches anew; otherwise a row would inherit
        // the state of the one before.
        cache.textureMap.replacementsEnabled = c.enabled;
        cache.developerToggle = c.developerToggle;
        const Prism::TextureUse use = frame.useTexture(c.hash, 5);
        // Hashes 1 and 2 were added in order to an empty map, so they sit in slots 0 and 1. The
        // index stays the same whether or not the replacement is shown.
        EXPECT_EQ(use.index, uint32_t(c.hash - 1)) << c.name;
        EXPECT_EQ(use.decoded, c.decoded) << c.name;
        EXPECT_EQ(use.mipmaps, c.mipmaps) << c.name;
        EXPECT_EQ(use.dimensions.x, c.width) << c.name;
        EXPECT_EQ(use.dimensions.y, c.height) << c.name;
        EXPECT_EQ(use.dimensions.z, c.depth) << c.name;
        EXPECT_EQ(use.tcScale.x, c.scale) << c.name;
        EXPECT_EQ(use.tcScale.y, c.scale) << c.name;
    }
}

TEST_F(TextureCacheLock, EvictedTexturesLiveUntilTheCountNextFallsToZero) {
    // Two locks stand for two overlapping frames; the release comes only when the count goes from
    // 1 to 0.
    cache.incrementLock();
    cache.incrementLock();
    addAndEvict(1, 0);
    EXPECT_EQ(waitingForRelease(), 1u);
    cache.decrementLock();
    EXPECT_EQ(waitingForRelease(), 1u) << "work of one locked frame may still read it";
    cache.decrementLock();
    EXPECT_EQ(waitingForRelease(), 0u);

    addAndEvict(2, 100);  // evicted with nothing locked: still waits for the next pair
    EXPECT_EQ(waitingForRelease(), 1u);
    // Taking a lock frees nothing; the matching decrement does.
    cache.incrementLock();
    EXPECT_EQ(waitingForRelease(), 1u);
    cache.decrementLock();
    EXPECT_EQ(waitingForRelease(), 0u);
}

TEST_F(TextureCacheLock, LookupsAndPoolStatisticsGoThroughTheMap) {
    {
        std::lock_guard lock(cache.textureMapMutex);
        cache.textureMap.add(0x55, 3, makeTexture(32, 16));
    }
    // A value no slot has here, so the 0 checked below must come from the call.
    uint32_t slot = 99;
    // True means that the hash is in the map: no replacement was bound to it.
    EXPECT_TRUE(cache.getTextureReplacement(0x55, 4, slot));
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(cache.getTexture(slot)->width, 32u);
    EXPECT_FALSE(cache.getTextureReplacement(0x56, 4, slot));

    cache.setTexturePoolLimit(1234);
    // Each starts at a value other than the expected one, so a result left unwritten would fail.
    uint64_t used = 1, cached = 1, limit = 0;
    cache.getTexturePoolStats(used, cached, limit);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(cached, 0u);
    EXPECT_EQ(limit, 1234u);
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 0u) << "no division by an empty count";
}

}  // namespace
