/*
 * Resolves the texture entries of a ReplacementDatabase against packs held in memory and compares
 * the outcome with the expected files. Most rules are rows of one table, run through a helper that
 * reduces a resolved map to hash and path. The other tests cover a pack that lists nothing, and
 * the operation, shift and preload data stored beside each path. In the last test the order of
 * calls matters, because one map is carried through a second resolution and then through repeated
 * filter passes.
 */
#include <gtest/gtest.h>

#include "renderer/texture_packs/pack_fixture.h"
#include "texture_packs/replacement_database.h"

using namespace Prism;
using packs_test::MemoryFileSystem;

namespace {

// An empty path makes the entry resolve automatically, by its prism or rice key against the file
// names of the pack. Fields not named here, such as the shift, keep their defaults, so a test that
// needs another value sets it afterwards.
ReplacementTexture entry(const std::string& path, const std::string& prism, const std::string& rice = "",
                         ReplacementOperation operation = ReplacementOperation::Auto) {
    return {.path = path, .hashes = {.prism = prism, .rice = rice}, .operation = operation};
}

// hash → path of one resolution.
std::map<uint64_t, std::string> resolved(const ReplacementDatabase& database, const FileSystem& pack,
                                         ReplacementPreloadSet* preloads = nullptr) {
    // Starts from an empty map on each call, because resolvePaths leaves hashes that are already
    // present as they are.
    ResolvedReplacementMap map;
    database.resolvePaths(pack, 0, map, preloads);
    // Copying into an ordered map of strings lets a whole result be compared with a literal,
    // whatever order the resolved map is walked in.
    std::map<uint64_t, std::string> result;
    for (const auto& [hash, replacement] : map) result[hash] = replacement.relativePath;
    return result;
}

TEST(ResolvePaths, ResolutionTable) {
    using Files = std::vector<std::string>;
    using Result = std::map<uint64_t, std::string>;
    // Hash texts are hexadecimal, so "01" becomes key 1 and "05" key 5. The expected path is
    // spelled as in the pack, even where the key was lower-cased for matching. For example, the
    // rice row takes A1B2C3D4#0#2 from between the first '#' and the '_', lower-cases it and
    // matches the entry's a1b2c3d4#0#2. The entry's own text is compared unchanged, which is why
    // an upper-case one finds nothing.
    struct Case {
        const char* what;
        ReplacementAutoPath scheme;
        Files files;
        std::vector<ReplacementTexture> textures;
        Result expected;
    } cases[] = {
        {"prism file key", ReplacementAutoPath::Prism, {"tex/0123456789ABCDEF.hd.png"},
         {entry("", "0123456789abcdef")}, {{0x0123456789abcdefull, "tex/0123456789ABCDEF.hd.png"}}},
        {"prism key of a plain name", ReplacementAutoPath::Prism, {"0123456789abcdef.png"},
         {entry("", "0123456789abcdef")}, {{0x0123456789abcdefull, "0123456789abcdef.png"}}},
        {"database keys are not lower-cased", ReplacementAutoPath::Prism, {"0123456789abcdef.png"},
         {entry("", "0123456789ABCDEF")}, {}},
        {"only known extensions", ReplacementAutoPath::Prism, {"00000000000000aa.jpg"},
         {entry("", "00000000000000aa")}, {}},
        {"rice key", ReplacementAutoPath::Rice, {"MY GAME#A1B2C3D4#0#2_all.png"},
         {entry("", "00000000000000cc", "a1b2c3d4#0#2")}, {{0xcc, "MY GAME#A1B2C3D4#0#2_all.png"}}},
        {"rice text upper case", ReplacementAutoPath::Rice, {"MY GAME#A1B2C3D4#0#2_all.png"},
         {entry("", "00000000000000cc", "A1B2C3D4#0#2")}, {}},
        {"rice '_' before '#'", ReplacementAutoPath::Rice, {"a_b#c.png"}, {entry("", "01", "")}, {}},
        {"later file of a key wins", ReplacementAutoPath::Prism, {"a/00000000000000aa.png", "b/00000000000000aa.dds"},
         {entry("", "00000000000000aa")}, {{0xaa, "b/00000000000000aa.dds"}}},
        {"dds before png", ReplacementAutoPath::Prism, {"ui/menu.png", "ui/menu.dds"},
         {entry("ui\\menu", "01")}, {{1, "ui/menu.dds"}}},
        {"known extension stripped", ReplacementAutoPath::Prism, {"ui/menu.png", "ui/menu.dds"},
         {entry("ui/menu.PNG", "01")}, {{1, "ui/menu.dds"}}},
        {"explicit paths are case-sensitive", ReplacementAutoPath::Prism, {"ui/menu.dds"}, {entry("UI/menu", "01")}, {}},
        {"normalised path", ReplacementAutoPath::Prism, {"ui/menu.png"}, {entry("ui/./menu.png", "01")},
         {{1, "ui/menu.png"}}},
        {"explicit path never falls back to auto", ReplacementAutoPath::Prism, {"00000000000000aa.png"},
         {entry("missing", "00000000000000aa")}, {}},
        {"first entry of a hash wins", ReplacementAutoPath::Prism, {"a.png", "b.png"},
         {entry("a", "05"), entry("b", "05")}, {{5, "a.png"}}},
        {"empty hash text is hash 0", ReplacementAutoPath::Prism, {"a.png", "b.png"}, {entry("a", ""), entry("b", "")},
         {{0, "a.png"}}},
        {"paths that climb out find nothing", ReplacementAutoPath::Prism, {"a.png", "../a.png"},
         {entry("../a", "01"), entry("x/../../a", "02")}, {}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(c.what);
        ReplacementDatabase database;
        database.configuration.autoPath = c.scheme;
        database.textures = c.textures;
        MemoryFileSystem pack(c.files);
        EXPECT_EQ(resolved(database, pack), c.expected);
    }
}

TEST(ResolvePaths, EmptyListingAsksTheFileSystem) {
    MemoryFileSystem pack({});
    pack.hidden = {"ui/menu.png", "00000000000000aa.png"};
    ReplacementDatabase database;
    // With nothing listed, the explicit path is still found by asking for the file itself. The
    // automatic entry needs a listed name to build a key from, so 0xaa stays unresolved.
    database.textures = {entry("ui/menu", "01"), entry("", "00000000000000aa")};
    EXPECT_EQ(resolved(database, pack), (std::map<uint64_t, std::string>{{1, "ui/menu.png"}}));
}

TEST(ResolvePaths, OperationsShiftsAndPreloads) {
    MemoryFileSystem pack({"ui/menu.dds", "world/rock.png"});
    ReplacementDatabase database;
    // Applies to the first entry only, whose path lies under ui/ and whose operation is Auto.
    database.operationFilters = {{"ui/*", ReplacementOperation::Preload}};
    database.textures = {entry("ui/menu", "01"), entry("world/rock", "02")};
    // Set explicitly so that later changes of the default shift must leave this entry alone.
    database.textures[1].shift = ReplacementShift::None;

    ResolvedReplacementMap map;
    ReplacementPreloadSet preloads;
    database.resolvePaths(pack, 3, map, &preloads);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[1].packIndex, 3u);
    EXPECT_EQ(map[1].operation, ReplacementOperation::Preload);
    // The requested operation is kept beside the effective one, which lets filters be applied
    // again later from the same starting point.
    EXPECT_EQ(map[1].originalOperation, ReplacementOperation::Auto);
    EXPECT_EQ(map[1].shift, ReplacementShift::Half);
    // No filter matches world/rock, so Auto ends up as Stream and the file stays out of the
    // preload set.
    EXPECT_EQ(map[2].operation, ReplacementOperation::Stream);
    EXPECT_EQ(preloads, (ReplacementPreloadSet{"ui/menu.dds"}));

    // A second call adds nothing for hashes already present.
    database.textures[0].path = "world/rock";
    // A fresh resolution would give hash 1 world/rock.png, so the old path shows that the first
    // result was kept.
    database.resolvePaths(pack, 4, map, &preloads);
    EXPECT_EQ(map[1].relativePath, "ui/menu.dds");

    // Re-applying filters after a default changed touches only what was Auto.
    database.configuration.defaultShift = ReplacementShift::None;
    database.applyShiftFilters(map);
    EXPECT_EQ(map[1].shift, ReplacementShift::None);
    EXPECT_EQ(map[2].shift, ReplacementShift::None);
    database.configuration.defaultShift = ReplacementShift::Half;
    database.applyShiftFilters(map);
    EXPECT_EQ(map[1].shift, ReplacementShift::Half);
    EXPECT_EQ(map[2].shift, ReplacementShift::None);  // given explicitly

    database.operationFilters.clear();
    // With the filter gone, hash 1 is worked out again from its original Auto and falls back from
    // Preload to Stream.
    database.applyOperationFilters(map);
    EXPECT_EQ(map[1].operation, ReplacementOperation::Stream);
    EXPECT_EQ(preloads.size(), 1u);  // the preload set is not touched

    ReplacementDatabase stream;
    stream.operationFilters = {{"ui/*", ReplacementOperation::Preload}};
    // The path matches the Preload filter, but an operation given in the entry outranks it.
    stream.textures = {entry("ui/menu", "01", "", ReplacementOperation::Stream)};
    ResolvedReplacementMap streamMap;
    ReplacementPreloadSet none;
    stream.resolvePaths(pack, 0, streamMap, &none);
    EXPECT_EQ(streamMap[1].operation, ReplacementOperation::Stream);
    EXPECT_TRUE(none.empty());
}

}  // namespace
