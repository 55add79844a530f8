// The draw-call and scene presets: their JSON forms, the draw-call key and its matching, and
// the library's resolution of keys to materials.
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "records/draw_call.h"
#include "records/inspector_records.h"
#include "texture_packs/json_numbers.h"

using nlohmann::json;

namespace Prism {

namespace {

// Least significant byte first on a host of either byte order: 0x11223344 is stored as 44 33 22
// 11. keyImage needs this only where it cannot copy the words as they lie in memory.
void putLittle32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; i++) out[i] = uint8_t(value >> (8 * i));
}

void putLittle64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; i++) out[i] = uint8_t(value >> (8 * i));
}

// A missing key reads as 0 rather than failing, so a preset document may list only the words it
// cares about.
uint32_t u32Or(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? 0u : json_numbers::toUnsigned(*found);
}

uint64_t u64Or(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? 0u : json_numbers::toUnsigned64(*found);
}

// A key object: "textureHashes" (any value) stands for hashes that match nothing; "combine"
// holds both combine words and wins over "combineL"/"combineH".
DrawCallKey readKey(const json& k) {
    // Without this check a string or number would pass as an empty key, since find and contains
    // simply find nothing in a value that is not an object. The error makes readNamedPresets skip
    // the preset.
    if (!k.is_object()) throw json::type_error::create(302, "a draw-call key must be an object", &k);
    DrawCallKey key;
    if (k.contains("textureHashes")) {
        // All ones rather than 0, because 0 marks an empty slot and eight empty slots would match
        // a draw call without textures. The texture test then fails as long as it is switched on;
        // the other tests are not affected.
        for (uint64_t& hash : key.tmemHashes) hash = ~0ull;
    } else if (auto found = k.find("tmemHashes"); found != k.end()) {
        if (!found->is_array()) throw json::type_error::create(302, "\"tmemHashes\" must be an array", &*found);
        // Hashes past the eighth are ignored, and a shorter array leaves the remaining slots at 0.
        const size_t count = std::min<size_t>(found->size(), 8);
        for (size_t i = 0; i < count; i++) key.tmemHashes[i] = json_numbers::toUnsigned64((*found)[i]);
    }
    if (auto combine = k.find("combine"); combine != k.end()) {
        const uint64_t words = json_numbers::toUnsigned64(*combine);
        // The low half is the first word: 0x1122334455667788 gives combineL 0x55667788 and
        // combineH 0x11223344, the same split makeDrawCallKey applies to a draw call.
        key.combineL = uint32_t(words);
        key.combineH = uint32_t(words >> 32);
    } else {
        key.combineL = u32Or(k, "combineL");
        key.combineH = u32Or(k, "combineH");
    }
    key.otherModeL = u32Or(k, "otherModeL");
    key.otherModeH = u32Or(k, "otherModeH");
    key.geometryMode = u32Or(k, "geometryMode");
    return key;
}

// A missing word becomes 0, which compares no bits: an other-mode or geometry-mode test that is
// switched on with a zero mask passes for every draw call.
DrawCallMask readMask(const json& m) {
    if (!m.is_object()) throw json::type_error::create(302, "a draw-call mask must be an object", &m);
    DrawCallMask mask;
    mask.otherModeL = u32Or(m, "otherModeL");
    mask.otherModeH = u32Or(m, "otherModeH");
    mask.geometryMode = u32Or(m, "geometryMode");
    mask.attribute = u64Or(m, "attribute");
    return mask;
}

// Each value is 1 shifted by the matching DrawAttribute number: Texture 8, Combine 7, OtherMode 9,
// GeometryMode 11. Renumbering that enum without changing these would switch on the wrong tests.
constexpr uint64_t kTextureTest = 0x100;
constexpr uint64_t kCombineTest = 0x80;
constexpr uint64_t kOtherModeTest = 0x200;
constexpr uint64_t kGeometryModeTest = 0x800;

// Integers are accepted as well as fractions. The is_number check also turns away true and false,
// which get<float> would quietly convert to 1 and 0.
float floatOr(const json& object, const char* key, float missing) {
    auto found = object.find(key);
    if (found == object.end()) return missing;
    if (!found->is_number()) throw json::type_error::create(302, std::string("\"") + key + "\" must be a number", &*found);
    return found->get<float>();
}

// A colour: the first three numbers of an array; the fourth component is always 0.
float4 colorOr(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return float4{};
    const json& c = *found;
    if (!c.is_array()) throw json::type_error::create(302, std::string("\"") + key + "\" must be an array", &c);
    float4 color;
    // at() throws for an array of fewer than three elements. That error is a json::exception too,
    // so readNamedPresets skips the preset just as it does for a wrong type.
    color.x = c.at(0).get<float>();
    color.y = c.at(1).get<float>();
    color.z = c.at(2).get<float>();
    return color;
}

// The counterpart of colorOr: the fourth component is dropped here and comes back as 0.
json colorJson(const float4& c) { return json::array({c.x, c.y, c.z}); }

// Shared by both readPresets overloads; `kind` only words the messages. A preset whose readJson
// returns false is passed over silently and not counted, while one that throws is reported.
template <class Preset>
size_t readNamedPresets(const json& presets, std::map<std::string, Preset>& out, const char* kind) {
    if (!presets.is_object()) {
        std::fprintf(stderr, "Presets: the %s presets are not a JSON object; none read\n", kind);
        return 0;
    }
    size_t read = 0;
    for (const auto& [name, document] : presets.items()) {
        // A fresh preset for each entry, so nothing carries over from the one before and a read
        // that throws halfway is simply discarded.
        Preset preset;
        try {
            if (!preset.readJson(document)) continue;
        } catch (const json::exception& error) {
            std::fprintf(stderr, "Presets: %s preset \"%s\" skipped: %s\n", kind, name.c_str(), error.what());
            continue;
        }
        // Reached only after a complete read, so a refused document leaves an existing preset of
        // the same name as it was.
        out[name] = std::move(preset);
        read++;
    }
    return read;
}

// The key image, built where it is hashed.
void keyImage(const DrawCallKey& key, uint8_t out[DrawCallKey::imageSize]) {
    // The sixth word is the four zero bytes that fill the image to 64 + 24 = 88. Copying the key
    // structure itself would bring in its padding, whose bytes are not defined, and equal keys
    // could then hash differently.
    const uint32_t words[6] = {key.combineL, key.combineH, key.otherModeL, key.otherModeH, key.geometryMode, 0};
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, key.tmemHashes, 64);
        std::memcpy(out + 64, words, 24);
        return;
    }
    // Big-endian hosts write byte by byte and arrive at the same image, and so the same hash.
    for (int i = 0; i < 8; i++) putLittle64(out + 8 * i, key.tmemHashes[i]);
    for (int i = 0; i < 6; i++) putLittle32(out + 64 + 4 * i, words[i]);
}

}  // namespace

void DrawCallKey::image(uint8_t out[imageSize]) const { keyImage(*this, out); }

uint64_t DrawCallKey::hash() const {
    uint8_t bytes[imageSize];
    keyImage(*this, bytes);
    return XXH3_64bits(bytes, imageSize);
}

// Position and repetition do not matter: {7, 7, 9} is included in {9, 7}. An `a` without any hash
// is included in every `b`, so one direction alone does not show that two keys use the same
// textures.
bool textureHashesIncluded(const DrawCallKey& a, const DrawCallKey& b) {
    for (uint64_t hash : a.tmemHashes) {
        if (hash == 0) continue;
        bool found = false;
        for (uint64_t other : b.tmemHashes) {
            if (other == 0) break;
            if (other == hash) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

// The draw call's side of the comparison; presets get theirs from readKey. Slots that receive no
// hash keep the 0 they were constructed with.
DrawCallKey makeDrawCallKey(const DrawCall& call, const std::vector<DrawCallTile>& tiles) {
    DrawCallKey key;
    key.combineL = uint32_t(call.combine);
    key.combineH = uint32_t(call.combine >> 32);
    key.otherModeL = uint32_t(call.otherMode);
    key.otherModeH = uint32_t(call.otherMode >> 32);
    key.geometryMode = call.geometryMode;
    const uint32_t count = std::min<uint32_t>(call.tileCount, 8);
    for (uint32_t i = 0; i < count; i++) {
        // Widened before the addition so that a large tileIndex cannot wrap around to the start of
        // the list. A range that runs past the end of `tiles` just ends the loop.
        const size_t index = size_t(call.tileIndex) + i;
        if (index >= tiles.size()) break;
        const DrawCallTile& tile = tiles[index];
        if (tile.needsTileCopy == 0 && tile.textureHash != 0) key.tmemHashes[i] = tile.textureHash;
    }
    return key;
}

// Accepts two layouts: a "filter" object holding key and switches together, or separate "key" and
// "mask" objects. "filter" wins when both are present. A wrong type throws partway and leaves the
// fields assigned so far changed, so read into a preset that can be thrown away.
bool PresetDrawCall::readJson(const json& document) {
    if (!PresetBase::readJson(document)) return false;
    if (auto filter = document.find("filter"); filter != document.end()) {
        key = readKey(*filter);
        // The filter layout has no bit masks of its own, so every other-mode and geometry-mode bit
        // is compared.
        mask.otherModeL = mask.otherModeH = mask.geometryMode = 0xFFFFFFFFu;
        // A signed 32-bit value widened with its sign: -1 switches every test on.
        const int32_t attributes = int32_t(u32Or(*filter, "enabledAttributes"));
        mask.attribute = uint64_t(int64_t(attributes));
    } else {
        // Both objects are optional. Without "mask" the attribute word is 0, no test runs, and the
        // preset matches every draw call.
        auto k = document.find("key");
        key = k == document.end() ? DrawCallKey{} : readKey(*k);
        auto m = document.find("mask");
        mask = m == document.end() ? DrawCallMask{} : readMask(*m);
    }
    auto name = document.find("materialPresetName");
    materialPresetName = name == document.end() ? std::string() : name->get<std::string>();
    return true;
}

// Writes the "key" and "mask" layout even for a preset read from a "filter", whose full masks and
// widened attribute word are spelled out. All eight hash slots are written, empty ones as 0.
bool PresetDrawCall::writeJson(json& document) {
    if (!PresetBase::writeJson(document)) return false;
    json hashes = json::array();
    for (uint64_t hash : key.tmemHashes) hashes.push_back(hash);
    document["key"] = json{{"tmemHashes", hashes},
                           {"combineL", key.combineL},
                           {"combineH", key.combineH},
                           {"otherModeL", key.otherModeL},
                           {"otherModeH", key.otherModeH},
                           {"geometryMode", key.geometryMode}};
    document["mask"] = json{{"otherModeL", mask.otherModeL},
                            {"otherModeH", mask.otherModeH},
                            {"geometryMode", mask.geometryMode},
                            {"attribute", mask.attribute}};
    document["materialPresetName"] = materialPresetName;
    return true;
}

// `other` is the draw call's key. A test runs only if its attribute bit is set, and the first one
// that refuses ends the comparison.
bool PresetDrawCall::matches(const DrawCallKey& other) const {
    const uint64_t a = mask.attribute;
    // Inclusion both ways makes the two keys' hashes equal as sets, whatever order the tiles come
    // in.
    if ((a & kTextureTest) && !(textureHashesIncluded(key, other) && textureHashesIncluded(other, key))) return false;
    if ((a & kCombineTest) && key.combineL != other.combineL && key.combineH != other.combineH) return false;
    // XOR leaves the differing bits and the mask keeps those that count: 0x0C against 0x0F differs
    // by 0x03, which a mask of 0x0C reduces to 0, a match.
    if ((a & kOtherModeTest) && (((other.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
                                 ((other.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if ((a & kGeometryModeTest) && ((other.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) return false;
    return true;
}

namespace {

// Every field of two keys equal (the padding after them is not compared).
bool sameKey(const DrawCallKey& a, const DrawCallKey& b) {
    return std::memcmp(a.tmemHashes, b.tmemHashes, sizeof(a.tmemHashes)) == 0 && a.combineL == b.combineL &&
           a.combineH == b.combineH && a.otherModeL == b.otherModeL && a.otherModeH == b.otherModeH &&
           a.geometryMode == b.geometryMode;
}

}  // namespace

// The previous last key moves down and the older one drops out. The run is copied as offset and
// count, so the slot must have its final count before this is called.
void PresetLibrary::remember(const DrawCallKey& key, const ResolvedKey& slot) {
    earlierKey = lastKey;
    lastKey.key = key;
    lastKey.first = slot.first;
    lastKey.count = slot.count;
    lastKey.known = true;
}

// Linear probing from the hash's low bits, wrapping at the end: in a table of 1024, a taken slot
// 1023 leads on to slot 0. Returns the hash's own slot or the free one where it belongs. The table
// must not be empty, its size must be a power of two, and a free slot must exist, or the loop
// would not end.
PresetLibrary::ResolvedKey* PresetLibrary::findSlot(uint64_t hash) {
    const size_t mask = resolvedSlots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        ResolvedKey& slot = resolvedSlots[i];
        if (!slot.used || slot.hash == hash) return &slot;
    }
}

// Doubles the table, or makes the first one of 1024 slots. Entries are placed anew because a
// larger mask uses one more bit of the hash. Slot pointers taken before this call are no longer
// valid; the runs in keyMaterials stay where they are.
void PresetLibrary::grow() {
    std::vector<ResolvedKey> old = std::move(resolvedSlots);
    resolvedSlots.assign(old.empty() ? 1024 : old.size() * 2, ResolvedKey{});
    for (const ResolvedKey& entry : old) {
        if (entry.used) *findSlot(entry.hash) = entry;
    }
}

// Tries the two recent keys by plain comparison, then the table by hash, and only then walks the
// presets. Answers are kept as offsets because keyMaterials may move when it grows, which is also
// why each span is built at the moment of return.
std::span<const uint32_t> PresetLibrary::findMaterials(const DrawCallKey& key, const std::map<std::string, PresetMaterial>& library) {
    if (lastKey.known && sameKey(key, lastKey.key)) {
        return std::span<const uint32_t>(keyMaterials.data() + lastKey.first, lastKey.count);
    }
    // Two keys taking turns are both answered here: the earlier one without becoming the last.
    if (earlierKey.known && sameKey(key, earlierKey.key)) {
        return std::span<const uint32_t>(keyMaterials.data() + earlierKey.first, earlierKey.count);
    }
    const uint64_t h = key.hash();
    // findSlot cannot work on an empty table, which is the state before the first key is resolved.
    if (!resolvedSlots.empty()) {
        const ResolvedKey* seen = findSlot(h);
        if (seen->used) {
            remember(key, *seen);
            return std::span<const uint32_t>(keyMaterials.data() + seen->first, seen->count);
        }
    }
    // At most half full, so a probe ends soon.
    if ((resolvedCount + 1) * 2 > resolvedSlots.size()) grow();
    // Looked up only after grow, which may have moved every slot. A table of 1024 takes 512 keys;
    // the 513th makes 1026 > 1024 and doubles it.
    ResolvedKey* slot = findSlot(h);
    slot->used = true;
    slot->hash = h;
    slot->first = uint32_t(keyMaterials.size());
    resolvedCount++;
    // The map's name order decides the order of the materials. A key that matches nothing still
    // keeps its slot with a count of 0, so this walk is not repeated for it.
    for (const auto& [name, preset] : drawCalls) {
        if (!preset.enabled || !preset.matches(key)) continue;
        auto material = library.find(preset.materialPresetName);
        if (material == library.end()) continue;
        // The next free position is offered as the index and used only if the name is new, so it
        // agrees with the push_back that follows. Two matching presets naming one material share
        // its copy, but the index appears twice in the run.
        auto [known, first] = materialIndices.try_emplace(preset.materialPresetName, uint32_t(materials.size()));
        if (first) materials.push_back(material->second);
        keyMaterials.push_back(known->second);
    }
    // Must come before remember, which copies the count.
    slot->count = uint32_t(keyMaterials.size()) - slot->first;
    remember(key, *slot);
    return std::span<const uint32_t>(keyMaterials.data() + slot->first, slot->count);
}

size_t readPresets(const json& presets, std::map<std::string, PresetDrawCall>& out) {
    return readNamedPresets(presets, out, "draw-call");
}

size_t readPresets(const json& presets, std::map<std::string, PresetScene>& out) { return readNamedPresets(presets, out, "scene"); }

PresetScene::PresetScene() { enabled = true; }

// Assigns every field, so a missing key does not keep the constructor's value: without
// "giDiffuseStrength" the strength becomes 0, not 1.5. Only estimateAmbientLight and
// ambientLightIntensity fall back to their constructed values.
bool PresetScene::readJson(const json& document) {
    if (!PresetBase::readJson(document)) return false;
    auto estimate = document.find("estimateAmbientLight");
    // Only true or false will do; a number such as 1 throws.
    estimateAmbientLight = estimate == document.end() ? true : estimate->get<bool>();
    ambientLightIntensity = floatOr(document, "ambientLightIntensity", 0.03f);
    ambientBaseColor = colorOr(document, "ambientBaseColor");
    ambientNoGIColor = colorOr(document, "ambientNoGIColor");
    eyeLightDiffuseColor = colorOr(document, "eyeLightDiffuseColor");
    eyeLightSpecularColor = colorOr(document, "eyeLightSpecularColor");
    giDiffuseStrength = floatOr(document, "giDiffuseStrength", 0.0f);
    giBackgroundStrength = floatOr(document, "giBackgroundStrength", 0.0f);
    tonemapExposure = floatOr(document, "tonemapExposure", 0.0f);
    tonemapWhite = floatOr(document, "tonemapWhite", 0.0f);
    tonemapBlack = floatOr(document, "tonemapBlack", 0.0f);
    minLuminance = floatOr(document, "minLuminance", 0.0f);
    luminanceRange = floatOr(document, "luminanceRange", 0.0f);
    lumaUpdateTime = floatOr(document, "lumaUpdateTime", 0.0f);
    return true;
}

// Writes every key readJson looks for, so reading the result back uses none of its fallbacks.
// Floats widen to double exactly: 0.03f may appear as 0.029999999329447746 yet narrows back to the
// same float.
bool PresetScene::writeJson(json& document) {
    if (!PresetBase::writeJson(document)) return false;
    document["estimateAmbientLight"] = estimateAmbientLight;
    document["ambientLightIntensity"] = ambientLightIntensity;
    document["ambientBaseColor"] = colorJson(ambientBaseColor);
    document["ambientNoGIColor"] = colorJson(ambientNoGIColor);
    document["eyeLightDiffuseColor"] = colorJson(eyeLightDiffuseColor);
    document["eyeLightSpecularColor"] = colorJson(eyeLightSpecularColor);
    document["giDiffuseStrength"] = giDiffuseStrength;
    document["giBackgroundStrength"] = giBackgroundStrength;
    document["tonemapExposure"] = tonemapExposure;
    document["tonemapWhite"] = tonemapWhite;
    document["tonemapBlack"] = tonemapBlack;
    document["minLuminance"] = minLuminance;
    document["luminanceRange"] = luminanceRange;
    document["lumaUpdateTime"] = lumaUpdateTime;
    return true;
}

}  // namespace Prism
