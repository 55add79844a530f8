// Draw-call and scene presets: their JSON forms (the newer "filter" layout and the older "key"
// and "mask" one), matching, the library's resolution of keys to materials, the draw-call key
// of a draw, and bad or random JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "fuzz.h"
#include "records/draw_call.h"
#include "records/inspector_records.h"

namespace {

using nlohmann::json;
using namespace Prism;

// Copies the bytes of the float, so the scene tests compare exact bit patterns. A plain float
// comparison would accept -0.0 for 0.0.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Reads into a new preset, so a field missing from the text shows what readJson does on its own. A
// false answer is recorded without stopping the caller, which still gets the preset back.
PresetDrawCall readPreset(const char* text) {
    PresetDrawCall preset;
    EXPECT_TRUE(preset.readJson(json::parse(text)));
    return preset;
}

// One document and the key and mask it must give. A shorter initializer list leaves the remaining
// hashes at zero, so {kOnes, 7} also expects slots 2 to 7 to be empty.
struct KeyReadCase {
    const char* name;
    const char* document;
    uint64_t hashes[8];
    uint32_t combineL, combineH;
    // The four values stand in the order otherModeL, otherModeH, geometryMode, attribute; an empty
    // list expects zeros.
    DrawCallMask mask;
};

class PresetDrawCallRead : public ::testing::TestWithParam<KeyReadCase> {};

// Expected both for a "textureHashes" document and for an attribute mask widened from -1. It is
// the same number as the 18446744073709551615 in one of the documents.
constexpr uint64_t kOnes = ~0ull;

TEST_P(PresetDrawCallRead, GivesTheKeyAndMaskOfItsLayout) {
    const KeyReadCase& c = GetParam();
    const PresetDrawCall preset = readPreset(c.document);
    for (int i = 0; i < 8; i++) EXPECT_EQ(preset.key.tmemHashes[i], c.hashes[i]) << "slot " << i;
    EXPECT_EQ(preset.key.combineL, c.combineL);
    EXPECT_EQ(preset.key.combineH, c.combineH);
    EXPECT_EQ(preset.mask.otherModeL, c.mask.otherModeL);
    EXPECT_EQ(preset.mask.otherModeH, c.mask.otherModeH);
    EXPECT_EQ(preset.mask.geometryMode, c.mask.geometryMode);
    EXPECT_EQ(preset.mask.attribute, c.mask.attribute);
}

// "textureHashes" overrules "tmemHashes" beside it, and "combine" overrules the separate words:
// 81985529216486895 is 0x0123456789ABCDEF, so combineL is 0x89ABCDEF and combineH 0x01234567. A
// "filter" turns the three mode masks to all ones, while a bare "mask" is taken as written.
// "enabledAttributes" goes through a signed 32-bit value: 2147483648 is 0x80000000 and widens to
// 0xFFFFFFFF80000000. With the attribute missing, the mask is 0 and no test is on.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PresetDrawCallRead,
    ::testing::Values(
        KeyReadCase{"TextureHashesMeansAllOnes", R"({"key": {"textureHashes": [1, 2], "tmemHashes": [5]}})",
                    {kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kOnes}, 0, 0, {}},
        KeyReadCase{"NineHashesKeepEight", R"({"key": {"tmemHashes": [1,2,3,4,5,6,7,8,9]}})", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, {}},
        KeyReadCase{"TwoHashesFillWithZeros", R"({"key": {"tmemHashes": [18446744073709551615, 7]}})", {kOnes, 7}, 0, 0, {}},
        KeyReadCase{"CombineBeatsCombineL", R"({"key": {"combine": 81985529216486895, "combineL": 5, "combineH": 6}})", {},
                    0x89ABCDEFu, 0x01234567u, {}},
        KeyReadCase{"CombineLAndH", R"({"key": {"combineL": 5, "combineH": 6}})", {}, 5, 6, {}},
        KeyReadCase{"FilterMinusOneEnablesEverything", R"({"filter": {"enabledAttributes": -1}})", {}, 0, 0,
                    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, kOnes}},
        KeyReadCase{"FilterAttributesSignExtend", R"({"filter": {"enabledAttributes": 2147483648}})", {}, 0, 0,
                    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFF80000000ull}},
        KeyReadCase{"FilterWithoutAttributesTestsNothing", R"({"filter": {"combineL": 3}})", {}, 3, 0,
                    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
        KeyReadCase{"OlderMask", R"({"mask": {"otherModeL": 1, "otherModeH": 2, "geometryMode": 3, "attribute": 4294967296}})",
                    {}, 0, 0, {1, 2, 3, 0x100000000ull}},
        KeyReadCase{"NothingGivesZeros", R"({})", {}, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The default of "enabled" depends on where the preset comes from: true for one made in code,
// false for one read from a document that doesn't mention it.
TEST(PresetDrawCall, ReadsEnabledAndNameAndANewOneIsEnabledWithZeros) {
    const PresetDrawCall fresh;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.mask.attribute, 0u);
    EXPECT_EQ(fresh.key.tmemHashes[0], 0u);
    EXPECT_TRUE(fresh.materialPresetName.empty());

    const PresetDrawCall read = readPreset(R"({"materialPresetName": "water"})");
    EXPECT_FALSE(read.enabled);  // "enabled" missing
    EXPECT_EQ(read.materialPresetName, "water");
    EXPECT_TRUE(readPreset(R"({"enabled": true})").enabled);
}

// Reading a "filter" and writing it gives "key" and "mask", so the layout changes but the meaning
// must not. 4294967298 is 0x100000002, which splits into combineL 2 and combineH 1, and the
// attributes 256 move to the mask.
TEST(PresetDrawCall, WritesTheOlderLayoutAndReadsItBack) {
    PresetDrawCall preset = readPreset(R"({"enabled": true, "filter": {"tmemHashes": [9, 10], "combine": 4294967298,
        "otherModeL": 11, "otherModeH": 12, "geometryMode": 13, "enabledAttributes": 256}, "materialPresetName": "m"})");
    json written;
    ASSERT_TRUE(preset.writeJson(written));
    EXPECT_FALSE(written.contains("filter"));
    EXPECT_EQ(written["key"]["tmemHashes"], json::parse("[9,10,0,0,0,0,0,0]"));
    EXPECT_EQ(written["key"]["combineL"], 2u);
    EXPECT_EQ(written["key"]["combineH"], 1u);
    // The document never gave this mask; reading the "filter" filled it with ones, and writing has
    // to spell that out because a "mask" gets no such filling when read.
    EXPECT_EQ(written["mask"]["otherModeL"], 0xFFFFFFFFu);
    EXPECT_EQ(written["mask"]["attribute"], 256u);
    EXPECT_EQ(written["materialPresetName"], "m");
    EXPECT_EQ(written["enabled"], true);

    PresetDrawCall back;
    // Starts from the opposite value, so the true checked below can only come from the document.
    back.enabled = false;
    ASSERT_TRUE(back.readJson(written));
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.key.tmemHashes[1], 10u);
    EXPECT_EQ(back.key.combineL, 2u);
    EXPECT_EQ(back.key.otherModeH, 12u);
    EXPECT_EQ(back.key.geometryMode, 13u);
    EXPECT_EQ(back.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(back.mask.attribute, 256u);
}

// Expects type_error itself, not the library's base class: a typing mistake in one of these
// documents would raise a parse error and fail here instead of passing unnoticed.
TEST(PresetDrawCall, WrongJsonTypesRaiseTheLibrarysTypeError) {
    const char* documents[] = {
        R"({"key": {"tmemHashes": "1"}})",   R"({"key": {"combineL": "5"}})",  R"({"mask": {"attribute": [1]}})",
        R"({"filter": {"enabledAttributes": {}}})", R"({"materialPresetName": 3})", R"({"key": 4})",
        R"({"enabled": "yes"})",
    };
    for (const char* document : documents) {
        PresetDrawCall preset;
        EXPECT_THROW(preset.readJson(json::parse(document)), json::type_error) << document;
    }
}

// Fills the hash slots from slot 0 on and leaves the rest at zero, which means no texture. The
// list may hold at most eight hashes, the number of slots in a key.
DrawCallKey keyWith(std::initializer_list<uint64_t> hashes, uint32_t combineL = 0, uint32_t combineH = 0) {
    DrawCallKey key;
    int i = 0;
    for (uint64_t h : hashes) key.tmemHashes[i++] = h;
    key.combineL = combineL;
    key.combineH = combineH;
    return key;
}

// The attribute argument replaces the one inside the mask, so the fourth number of a mask given in
// the match cases has no effect. The preset stays enabled, as a new one is.
PresetDrawCall presetWith(const DrawCallKey& key, uint64_t attribute, DrawCallMask mask = {}) {
    PresetDrawCall preset;
    preset.key = key;
    preset.mask = mask;
    preset.mask.attribute = attribute;
    return preset;
}

// A preset, the key of a draw call, and whether the preset must accept it.
struct MatchCase {
    const char* name;
    PresetDrawCall preset;
    DrawCallKey call;
    bool matches;
};

class PresetMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PresetMatching, FollowsTheEnabledTests) {
    EXPECT_EQ(GetParam().preset.matches(GetParam().call), GetParam().matches);
}

// Sets the three mode words alone; hashes and combine words stay as in a new key.
DrawCallKey modes(uint32_t l, uint32_t h, uint32_t geometry) {
    DrawCallKey key;
    key.otherModeL = l;
    key.otherModeH = h;
    key.geometryMode = geometry;
    return key;
}

// The attribute bits choose the tests: 0x80 combine, 0x100 texture hashes, 0x200 both other mode
// words, 0x800 geometry mode; 0x400 and 0x1 choose none. One equal combine word is enough: a
// preset of 5, 6 accepts 5, 7 and 4, 6 but not 4, 7. Hashes match in any order, up to the first
// empty slot of the call. Mode words are compared under their mask: 0xF0 and 0x00 agree under
// 0x0F, while 0xF0 and 0x70 differ under 0xF0.
INSTANTIATE_TEST_SUITE_P(
    Tests, PresetMatching,
    ::testing::Values(
        MatchCase{"AllOnesMatchNoTexturedCall", readPreset(R"({"key": {"textureHashes": 0}, "mask": {"attribute": 256}})"),
                  keyWith({5}), false},
        MatchCase{"AllOnesMatchNoUntexturedCall", readPreset(R"({"key": {"textureHashes": 0}, "mask": {"attribute": 256}})"),
                  keyWith({}), false},
        MatchCase{"ZeroHashesMatchUntextured", presetWith(keyWith({}), 0x100), keyWith({}), true},
        MatchCase{"ZeroHashesRefuseTextured", presetWith(keyWith({}), 0x100), keyWith({7}), false},
        MatchCase{"SameHashesOtherOrder", presetWith(keyWith({1, 2}), 0x100), keyWith({2, 1}), true},
        MatchCase{"HashAfterAnEmptySlotIsNotSeen", presetWith(keyWith({1, 2}), 0x100), keyWith({1, 0, 2}), false},
        MatchCase{"ExtraHashInCall", presetWith(keyWith({1}), 0x100), keyWith({1, 3}), false},
        MatchCase{"TextureTestOffIgnoresHashes", presetWith(keyWith({1}), 0x80, {}), keyWith({9}, 0, 0), true},
        MatchCase{"CombineEitherWordL", presetWith(keyWith({}, 5, 6), 0x80), keyWith({}, 5, 7), true},
        MatchCase{"CombineEitherWordH", presetWith(keyWith({}, 5, 6), 0x80), keyWith({}, 4, 6), true},
        MatchCase{"CombineNeither", presetWith(keyWith({}, 5, 6), 0x80), keyWith({}, 4, 7), false},
        MatchCase{"OtherModeMaskedBitsOnly", presetWith(modes(0xF0, 0, 0), 0x200, {0x0F, 0, 0, 0}), modes(0x00, 0x1234, 0), true},
        MatchCase{"OtherModeLDiffers", presetWith(modes(0xF0, 0, 0), 0x200, {0xF0, 0, 0, 0}), modes(0x70, 0, 0), false},
        MatchCase{"OtherModeHDiffers", presetWith(modes(0, 2, 0), 0x200, {0, 2, 0, 0}), modes(0, 0, 0), false},
        MatchCase{"GeometryModeDiffers", presetWith(modes(0, 0, 4), 0x800, {0, 0, 4, 0}), modes(0, 0, 0), false},
        MatchCase{"GeometryModeOffIgnored", presetWith(modes(0, 0, 4), 0x200, {0, 0, 4, 0}), modes(0, 0, 0), true},
        MatchCase{"OtherBitsDoNothing", presetWith(keyWith({}, 1, 1), 0x400 | 0x1), keyWith({3}, 2, 2), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The roughness serves as a label: the library tests tell by it which material, and which version
// of it, was copied.
PresetMaterial material(float roughness) {
    PresetMaterial m;
    m.description.roughnessFactor = roughness;
    return m;
}

// The answer has one index for each matching preset whose material exists, while the library's own
// material list holds a material once however many presets name it.
TEST(PresetLibraryTest, TwoPresetsOfOneMaterialGiveItOnceInTheUsedListAndTwiceInTheAnswer) {
    PresetLibrary library;
    library.drawCalls["a"] = presetWith(keyWith({}, 5, 6), 0x80);
    library.drawCalls["a"].materialPresetName = "stone";
    // Shares combineL 5 with the key asked below and nothing else; "c" shares combineH 6. Either
    // word is enough for the combine test, so both match.
    library.drawCalls["b"] = presetWith(keyWith({}, 5, 0), 0x80);
    library.drawCalls["b"].materialPresetName = "stone";
    library.drawCalls["c"] = presetWith(keyWith({}, 0, 6), 0x80);
    library.drawCalls["c"].materialPresetName = "wood";
    library.drawCalls["d"] = presetWith(keyWith({}, 5, 6), 0x80);
    library.drawCalls["d"].materialPresetName = "missing";
    library.drawCalls["e"] = presetWith(keyWith({}, 5, 6), 0x80);
    // Names a material that exists and has a matching key, so being disabled is the one thing that
    // keeps a second index 1 out of the answer.
    library.drawCalls["e"].materialPresetName = "wood";
    library.drawCalls["e"].enabled = false;
    const std::map<std::string, PresetMaterial> materials{{"stone", material(0.5f)}, {"wood", material(0.25f)}};

    const std::span<const uint32_t> found = library.findMaterials(keyWith({}, 5, 6), materials);
    // Copied into a vector because std::span has no equality operator.
    const std::vector<uint32_t> answer(found.begin(), found.end());
    EXPECT_EQ(answer, (std::vector<uint32_t>{0, 0, 1}));  // a, b (stone), c (wood); d missing, e off
    ASSERT_EQ(library.materials.size(), 2u);
    EXPECT_EQ(library.materials[0].description.roughnessFactor, 0.5f);
    EXPECT_EQ(library.materials[1].description.roughnessFactor, 0.25f);
    // Maps the name of a material to its position in library.materials, the same number the
    // answers hold.
    EXPECT_EQ(library.materialIndices.at("wood"), 1u);
}

// The first answer for a key is kept, even an empty one. Changes to the presets or the material
// map therefore reach only keys that haven't been asked before.
TEST(PresetLibraryTest, AMissingMaterialAddsNothingAndAResolvedKeyNeverChanges) {
    PresetLibrary library;
    library.drawCalls["a"] = presetWith(keyWith({}, 5, 6), 0x80);
    library.drawCalls["a"].materialPresetName = "glass";
    std::map<std::string, PresetMaterial> materials;
    const DrawCallKey key = keyWith({}, 5, 6);
    EXPECT_TRUE(library.findMaterials(key, materials).empty());
    EXPECT_TRUE(library.materials.empty());

    // The material appears and a second preset is added: the key was resolved already.
    materials["glass"] = material(1.0f);
    // The copy names "glass" as well, so a key that matches one of the two presets matches both.
    library.drawCalls["b"] = library.drawCalls["a"];
    EXPECT_TRUE(library.findMaterials(key, materials).empty());
    // A new key sees both.
    const std::span<const uint32_t> both = library.findMaterials(keyWith({}, 5, 7), materials);
    // Two presets give two entries, both pointing at the single copy made of the material.
    EXPECT_EQ(std::vector<uint32_t>(both.begin(), both.end()), (std::vector<uint32_t>{0, 0}));
    // Editing the material later does not change the copy in use.
    materials["glass"] = material(2.0f);
    // This key matches through combineH 6 and so resolves "glass" once more with its new value.
    // The material is already in the library under that name, and the copy from the first time
    // stays at 1.0.
    library.findMaterials(keyWith({}, 6, 6), materials);
    EXPECT_EQ(library.materials[0].description.roughnessFactor, 1.0f);
}

// Fills the library with 5000 keys, then asks for them all again without any presets. A key that
// was lost while the table grew would be resolved anew, find nothing, and show up as an even key
// with an empty answer.
TEST(PresetLibraryTest, ThousandsOfKeysKeepTheirAnswersAsTheTableGrows) {
    PresetLibrary library;
    library.drawCalls["a"] = presetWith(keyWith({}, 5, 0), 0x80);
    library.drawCalls["a"].materialPresetName = "stone";
    std::map<std::string, PresetMaterial> materials{{"stone", material(0.5f)}};
    constexpr uint32_t kCount = 5000;
    const auto keyOf = [](uint32_t i) {
        // Even keys carry the preset's combineL 5 and match; odd ones carry 6. The combineH of 1
        // differs from the preset's 0, so it can't make an odd key match by the other word.
        DrawCallKey key = keyWith({i}, i % 2 == 0 ? 5u : 6u, 1);
        key.geometryMode = i;
        return key;
    };
    for (uint32_t i = 0; i < kCount; i++) EXPECT_EQ(library.findMaterials(keyOf(i), materials).size(), i % 2 == 0 ? 1u : 0u) << i;
    library.drawCalls.clear();  // answers stay those found first
    for (uint32_t i = 0; i < kCount; i++) {
        const std::span<const uint32_t> answer = library.findMaterials(keyOf(i), materials);
        ASSERT_EQ(answer.size(), i % 2 == 0 ? 1u : 0u) << i;
        if (!answer.empty()) { EXPECT_EQ(answer[0], 0u); }
    }
    // Keys that matched nothing count too, and the second round added none.
    EXPECT_EQ(library.resolvedKeyCount(), kCount);
    // The 2500 matching keys share one copy of the material.
    EXPECT_EQ(library.materials.size(), 1u);
}

// A key asked right after another that differs in one field is a key of its own: resolved
// after the presets went away it finds nothing, while the first key keeps its answer.
TEST(PresetLibraryTest, AKeyDifferingFromTheLastInOneFieldIsResolvedOnItsOwn) {
    // Every field has its own nonzero value, none of them 99, so writing 99 into one field below
    // always makes a different key.
    const DrawCallKey base = [] {
        DrawCallKey key = keyWith({1, 2, 3, 4, 5, 6, 7, 8}, 10, 11);
        key.otherModeL = 12;
        key.otherModeH = 13;
        key.geometryMode = 14;
        return key;
    }();
    // Thirteen variants of the base, eight hashes and five words, each with a name for the failure
    // message. A field left out of the key comparison fails under its own name.
    std::vector<std::pair<std::string, DrawCallKey>> changes;
    for (int i = 0; i < 8; i++) {
        DrawCallKey key = base;
        key.tmemHashes[i] = 99;
        changes.emplace_back("texture hash " + std::to_string(i), key);
    }
    // Walks the words through member pointers. Only the first entry has to spell out std::pair;
    // the others take their type from it.
    for (auto [name, word] : {std::pair{"combine L", &DrawCallKey::combineL}, {"combine H", &DrawCallKey::combineH},
                              {"other mode L", &DrawCallKey::otherModeL}, {"other mode H", &DrawCallKey::otherModeH},
                              {"geometry mode", &DrawCallKey::geometryMode}}) {
        DrawCallKey key = base;
        key.*word = 99;
        changes.emplace_back(name, key);
    }
    const std::map<std::string, PresetMaterial> materials{{"stone", material(0.5f)}};
    for (const auto& [name, changed] : changes) {
        SCOPED_TRACE(name);
        PresetLibrary library;
        library.drawCalls["any"] = presetWith({}, 0);  // no test: every key matches
        library.drawCalls["any"].materialPresetName = "stone";
        EXPECT_EQ(library.findMaterials(base, materials).size(), 1u);
        library.drawCalls.clear();
        // The presets are gone, so an empty answer proves the key was looked up as a new one.
        // Taken for the base, it would have brought back the base's one material.
        EXPECT_TRUE(library.findMaterials(changed, materials).empty());
        // Asked twice on purpose: the first call follows a different key, the second repeats the
        // key just asked. Both must give the stored answer.
        EXPECT_EQ(library.findMaterials(base, materials).size(), 1u);
        EXPECT_EQ(library.findMaterials(base, materials).size(), 1u);

        // The same with another key resolved in between: the base is then the earlier of the two
        // keys the library keeps at hand, and the changed key must not be taken for it either.
        PresetLibrary between;
        between.drawCalls["any"] = presetWith({}, 0);
        between.drawCalls["any"].materialPresetName = "stone";
        // Shares no field value with the base, apart from those left at their defaults, and
        // matches as well because the preset tests nothing.
        const DrawCallKey other = keyWith({21, 22}, 23, 24);
        EXPECT_EQ(between.findMaterials(base, materials).size(), 1u);
        EXPECT_EQ(between.findMaterials(other, materials).size(), 1u);
        between.drawCalls.clear();
        EXPECT_TRUE(between.findMaterials(changed, materials).empty());
        EXPECT_EQ(between.findMaterials(other, materials).size(), 1u);
        EXPECT_EQ(between.findMaterials(base, materials).size(), 1u);
        // The empty answer is stored like any other, and must not be replaced by that of the base
        // asked just before.
        EXPECT_TRUE(between.findMaterials(changed, materials).empty());
    }
}

// The image is 88 bytes: eight hashes of 8 bytes make 64, five words of 4 bytes make 20, and four
// zero bytes end it.
TEST(DrawCallKeyTest, ImageIsTheHashesTheWordsLittleEndianAndFourZeros) {
    DrawCallKey key = keyWith({0x0102030405060708ull}, 0xA1A2A3A4u, 0xB1B2B3B4u);
    key.otherModeL = 0xC1C2C3C4u;
    key.otherModeH = 0xD1D2D3D4u;
    key.geometryMode = 0xE1E2E3E4u;
    uint8_t image[88];
    // Fills the buffer with a nonzero value first, so the zeros checked below must have been
    // written by image().
    std::memset(image, 0xEE, sizeof(image));
    key.image(image);
    const uint8_t expectedStart[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(image, expectedStart, 8), 0);
    for (int i = 8; i < 64; i++) EXPECT_EQ(image[i], 0) << i;
    // The order is combineL, combineH, otherModeL, otherModeH, geometryMode, each with its lowest
    // byte first, then the four zeros.
    const uint8_t words[24] = {0xA4, 0xA3, 0xA2, 0xA1, 0xB4, 0xB3, 0xB2, 0xB1, 0xC4, 0xC3, 0xC2, 0xC1,
                               0xD4, 0xD3, 0xD2, 0xD1, 0xE4, 0xE3, 0xE2, 0xE1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image + 64, words, 24), 0);
}

// The 64-bit combine and other mode split into a low word (L) and a high word (H). The hashes come
// from the tiles starting at tileIndex, one slot for each tile.
TEST(DrawCallKeyTest, MakeTakesTheCallsWordsAndItsTexturedTilesOnly) {
    DrawCall call;
    call.combine = 0x1111111122222222ull;
    call.otherMode = 0x3333333344444444ull;
    call.geometryMode = 0x55u;
    call.tileIndex = 2;
    call.tileCount = 9;
    std::vector<DrawCallTile> tiles(12);
    for (size_t i = 0; i < tiles.size(); i++) tiles[i].textureHash = 100 + i;
    tiles[3].needsTileCopy = 1;  // samples a framebuffer copy
    tiles[4].textureHash = 0;
    const DrawCallKey key = makeDrawCallKey(call, tiles);
    EXPECT_EQ(key.combineL, 0x22222222u);
    EXPECT_EQ(key.combineH, 0x11111111u);
    EXPECT_EQ(key.otherModeL, 0x44444444u);
    EXPECT_EQ(key.otherModeH, 0x33333333u);
    EXPECT_EQ(key.geometryMode, 0x55u);
    // Nine tiles from index 2 would run to tile 10, but the key ends with tile 9 in its eighth
    // slot. Tile 3, which needs a copy, and tile 4, which has no hash, leave their slots at zero;
    // later tiles don't move up to fill them.
    const uint64_t expected[8] = {102, 0, 0, 105, 106, 107, 108, 109};  // tiles 2..9, at most eight
    for (int i = 0; i < 8; i++) EXPECT_EQ(key.tmemHashes[i], expected[i]) << i;

    // Nine tiles from index 10 would reach tile 18, but the list ends at 11. Two hashes are taken
    // and the remaining slots stay empty.
    call.tileIndex = 10;  // a range running past the list keeps what is there
    const DrawCallKey cut = makeDrawCallKey(call, tiles);
    EXPECT_EQ(cut.tmemHashes[0], 110u);
    EXPECT_EQ(cut.tmemHashes[1], 111u);
    EXPECT_EQ(cut.tmemHashes[2], 0u);
}

// A missing field doesn't always give the value of a new preset. After reading an empty object,
// estimateAmbientLight and ambientLightIntensity are as in a new one, "enabled" is false, and the
// colours and remaining numbers are zero.
TEST(PresetSceneTest, EmptyDocumentDiffersFromANewPreset) {
    const PresetScene fresh;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_TRUE(fresh.estimateAmbientLight);
    const uint32_t freshBits[] = {bitsOf(fresh.ambientLightIntensity), bitsOf(fresh.ambientBaseColor.x),
                                  bitsOf(fresh.ambientNoGIColor.z),    bitsOf(fresh.eyeLightDiffuseColor.y),
                                  bitsOf(fresh.eyeLightSpecularColor.x), bitsOf(fresh.giDiffuseStrength),
                                  bitsOf(fresh.giBackgroundStrength), bitsOf(fresh.tonemapExposure),
                                  bitsOf(fresh.tonemapWhite),         bitsOf(fresh.tonemapBlack),
                                  bitsOf(fresh.minLuminance),         bitsOf(fresh.luminanceRange),
                                  bitsOf(fresh.lumaUpdateTime),       bitsOf(fresh.ambientBaseColor.w)};
    // Listed in the order of freshBits, and the two must stay equally long. The patterns are those
    // of the nearest floats: 0x3CF5C28F is 0.03, 0x3FC00000 is 1.5, 0x3F866666 is 1.05.
    const uint32_t expectedBits[] = {0x3CF5C28F, 0x3CF5C28F, 0x3CF5C28F, 0x3C03126F, 0x3B83126F, 0x3FC00000, 0x3F000000,
                                     0x3EB33333, 0x3F866666, 0,          0x3E99999A, 0,          0x3F8CCCCD, 0};
    for (size_t i = 0; i < std::size(expectedBits); i++) EXPECT_EQ(freshBits[i], expectedBits[i]) << i;

    PresetScene read;
    ASSERT_TRUE(read.readJson(json::object()));
    EXPECT_FALSE(read.enabled);
    EXPECT_TRUE(read.estimateAmbientLight);
    EXPECT_EQ(bitsOf(read.ambientLightIntensity), 0x3CF5C28Fu);
    for (const float4* c : {&read.ambientBaseColor, &read.ambientNoGIColor, &read.eyeLightDiffuseColor, &read.eyeLightSpecularColor}) {
        EXPECT_EQ(c->x, 0.0f);
        EXPECT_EQ(c->y, 0.0f);
        EXPECT_EQ(c->z, 0.0f);
        EXPECT_EQ(c->w, 0.0f);
    }
    for (float v : {read.giDiffuseStrength, read.giBackgroundStrength, read.tonemapExposure, read.tonemapWhite, read.tonemapBlack,
                    read.minLuminance, read.luminanceRange, read.lumaUpdateTime}) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(PresetSceneTest, ANewPresetWrittenAndReadBackKeepsItsValuesAndColoursHaveThreeNumbers) {
    PresetScene fresh;
    json written;
    ASSERT_TRUE(fresh.writeJson(written));
    EXPECT_EQ(written["ambientBaseColor"].size(), 3u);
    EXPECT_EQ(written["enabled"], true);
    PresetScene back;
    // Differs from the default, so the 1.05 checked below has to come from the document.
    back.tonemapWhite = 9.0f;
    ASSERT_TRUE(back.readJson(written));
    EXPECT_TRUE(back.enabled);
    // The JSON value keeps numbers as doubles, which hold any float exactly, so the bits come back
    // unchanged.
    EXPECT_EQ(bitsOf(back.tonemapWhite), 0x3F866666u);
    EXPECT_EQ(bitsOf(back.lumaUpdateTime), 0x3F8CCCCDu);
    EXPECT_EQ(bitsOf(back.eyeLightSpecularColor.y), 0x3B83126Fu);
    EXPECT_EQ(bitsOf(back.minLuminance), 0x3E99999Au);

    // Four numbers keep three and a fourth component of 0; written back as three.
    PresetScene four;
    ASSERT_TRUE(four.readJson(json::parse(R"({"ambientBaseColor": [0.5, 0.25, 0.125, 7]})")));
    EXPECT_EQ(four.ambientBaseColor.z, 0.125f);
    // The 7 in the document is dropped instead of being stored or refused.
    EXPECT_EQ(four.ambientBaseColor.w, 0.0f);
    json again;
    four.writeJson(again);
    // These three fractions are exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(again["ambientBaseColor"], json::parse("[0.5, 0.25, 0.125]"));
}

// Expects the base class of the library's errors, unlike the draw-call test, because a colour of
// two numbers has the right type and fails for its length. A number isn't accepted as a bool
// either.
TEST(PresetSceneTest, WrongTypesAndShortColoursFail) {
    const char* documents[] = {R"({"estimateAmbientLight": 1})", R"({"tonemapWhite": "1"})", R"({"ambientBaseColor": [1, 2]})",
                               R"({"ambientNoGIColor": 3})", R"({"eyeLightDiffuseColor": ["a", 1, 2]})"};
    for (const char* document : documents) {
        PresetScene scene;
        EXPECT_THROW(scene.readJson(json::parse(document)), json::exception) << document;
    }
}

// Random JSON of every type, nested: reading either preset answers or raises the library's
// own error, nothing else.
json randomJson(std::mt19937& rng, int depth) {
    // Field names of both presets, so that random objects often reach the code that reads a field
    // instead of being ignored as unknown.
    static const char* const keys[] = {"enabled", "filter", "key", "mask", "tmemHashes", "textureHashes", "combine", "combineL",
                                       "combineH", "otherModeL", "geometryMode", "attribute", "enabledAttributes",
                                       "materialPresetName", "ambientBaseColor", "tonemapWhite", "estimateAmbientLight"};
    // Below depth 3 only the six plain kinds are drawn. Arrays and objects therefore occur at
    // depths 0 to 3, and the recursion ends at depth 4 at the latest.
    switch (rng() % (depth > 3 ? 6 : 8)) {
        case 0: return nullptr;
        case 1: return bool(rng() & 1);
        // Subtracts 0, 2^31 or 2^32 from a 32-bit number, which gives values from -2^32 to 2^32 -
        // 1, on both sides of the 32-bit limits.
        case 2: return int64_t(rng()) - int64_t(1u << 31) * int64_t(rng() % 3);
        // Shifts by up to 39 bits, so many values need more than 32 bits; bits pushed past the
        // 64th are dropped.
        case 3: return uint64_t(rng()) << (rng() % 40);
        // The exponent runs from -100 to 99, so the result is always finite: JSON has no form for
        // infinity or NaN.
        case 4: return std::ldexp(double(int32_t(rng())), int(rng() % 200) - 100);
        case 5: return std::string(rng() % 4, 'x');
        case 6: {
            // Starts as an explicit array, since a default json is null and would stay null when
            // no element is added.
            json array = json::array();
            // Zero to nine elements, so a colour can come out shorter than its three numbers and a
            // hash list longer than its eight slots.
            for (uint32_t i = rng() % 10; i > 0; i--) array.push_back(randomJson(rng, depth + 1));
            return array;
        }
        default: {
            json object = json::object();
            // A name drawn twice overwrites its earlier value, so the object may end up with fewer
            // members than were drawn.
            for (uint32_t i = rng() % 6; i > 0; i--) object[keys[rng() % std::size(keys)]] = randomJson(rng, depth + 1);
            return object;
        }
    }
}

TEST(PresetFuzz, RandomDocumentsAnswerOrRaiseTheJsonError) {
    kit::Fuzz fuzz(0x108u, 4000);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // Made outside the try blocks, so an error while building the document fails the test
        // instead of counting as a refusal.
        const json document = randomJson(fuzz.rng, 0);
        PresetDrawCall drawCall;
        PresetScene scene;
        // The two reads have separate try blocks, so a document the first preset refuses still
        // reaches the second. The answer itself isn't checked; an exception of another type
        // escapes and fails the test.
        try {
            drawCall.readJson(document);
        } catch (const json::exception&) {
        }
        try {
            scene.readJson(document);
        } catch (const json::exception&) {
        }
    }
}

}  // namespace

namespace {

// One faulty entry must not cost the user the rest of the file: readPresets reports it on stderr,
// leaves it out of the map and returns how many presets it did read.
TEST(PresetLibraryRead, APresetOfWrongTypesIsSkippedWithALineAndTheOthersAreRead) {
    std::map<std::string, Prism::PresetDrawCall> drawCalls;
    ::testing::internal::CaptureStderr();
    const size_t read = Prism::readPresets(nlohmann::json::parse(R"({"good": {"materialPresetName": "m"},
        "bad": {"key": {"combineL": "five"}}, "alsoGood": {"enabled": true}})"), drawCalls);
    // Ends the capture as well as reading it. GoogleTest allows one capture of stderr at a time,
    // so each has to be fetched before the next begins.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(drawCalls.count("bad"), 0u);
    EXPECT_EQ(drawCalls.at("good").materialPresetName, "m");
    EXPECT_TRUE(drawCalls.at("alsoGood").enabled);
    EXPECT_NE(errors.find("Presets: draw-call preset \"bad\" skipped: "), std::string::npos) << errors;
    // One skipped preset gives exactly one line, and the two good ones print nothing.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);

    std::map<std::string, Prism::PresetScene> scenes;
    ::testing::internal::CaptureStderr();
    // The same function reads scene presets, chosen by the type of the map. The empty object "b"
    // counts as read, while the array given for a number makes "a" fail.
    EXPECT_EQ(Prism::readPresets(nlohmann::json::parse(R"({"a": {"tonemapWhite": []}, "b": {}})"), scenes), 1u);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("scene preset \"a\" skipped"), std::string::npos);
    EXPECT_EQ(scenes.count("b"), 1u);
    ::testing::internal::CaptureStderr();
    // An array at the top holds no named presets, so nothing is read and the reason is printed; no
    // exception reaches the caller.
    EXPECT_EQ(Prism::readPresets(nlohmann::json::parse("[1]"), scenes), 0u);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a JSON object"), std::string::npos);
}

}  // namespace
