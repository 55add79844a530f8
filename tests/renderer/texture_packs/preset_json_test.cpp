/*
 * Pins how presets and descriptor records are converted to and from JSON, and how loosely typed
 * JSON numbers become 64-bit integers. Most tests parse a small literal document, read it into a
 * preset and check the members, then write the preset and check the keys, their order and the
 * number forms. Two kinds of refusal are kept apart: a missing main section makes readJson return
 * false, while a value of the wrong type raises a nlohmann::json exception.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "texture_packs/json_numbers.h"
#include "texture_packs/preset_json.h"
#include "texture_packs/rdp_records.h"

using nlohmann::json;
using namespace Prism;

namespace {

TEST(PresetJson, MaterialDefaultsAndMissingDescription) {
    PresetMaterial material;
    // Set beforehand so that the false expected below can only come from reading: a missing
    // "enabled" key resets the member.
    material.enabled = true;
    ASSERT_TRUE(material.readJson(json::parse(R"({"description": {}})")));
    EXPECT_FALSE(material.enabled);
    const MaterialProperties& d = material.description;
    EXPECT_EQ(d.specularColor.x, 1.0f);
    EXPECT_EQ(d.specularColor.z, 1.0f);
    EXPECT_EQ(d.specularExponent, 1.0f);
    EXPECT_EQ(d.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.selfLight.y, 0.0f);
    EXPECT_EQ(d.diffuseColorMix.w, 0.0f);
    EXPECT_EQ(d.lightGroupMaskBits, 0u);
    EXPECT_EQ(d.roughnessFactor, 0.0f);
    EXPECT_EQ(material.lightPresetName, "");
    EXPECT_EQ(material.lightScale, 1.0f);
    EXPECT_TRUE(material.interpolationEnabled);

    PresetMaterial noDescription;
    // Reading stops part way: "enabled" is taken from the document, but lightScale shows neither
    // the document's 4 nor the default 1 that an empty description gives above.
    EXPECT_FALSE(noDescription.readJson(json::parse(R"({"enabled": true, "lightScale": 4})")));
    EXPECT_TRUE(noDescription.enabled);
    EXPECT_EQ(noDescription.lightScale, 0.0f);
}

TEST(PresetJson, MaterialRoundTripAndNumberForms) {
    PresetMaterial material;
    material.enabled = true;
    // 0.1 has no exact float form, so the written text shows the value widened to double,
    // 0.10000000149011612, and narrowing it on reading gives the same float back.
    material.description.uvDetailScale = 0.1f;
    material.description.specularColor = {0.2f, 0.3f, 0.4f};
    material.description.diffuseColorMix = {1, 2, 3, 4};
    // The top bit is set, so passing through a signed 32-bit value would write a negative number.
    material.description.enabledAttributes = 0x80000001u;
    material.lightPresetName = "torch";
    material.interpolationEnabled = false;
    json document;
    ASSERT_TRUE(material.writeJson(document));
    // These counts catch a member that was added or dropped on one side only. The 9 top-level keys
    // include "description" itself.
    EXPECT_EQ(document["description"].size(), 19u);
    EXPECT_EQ(document.size(), 9u);
    std::string text = document.dump();
    EXPECT_NE(text.find("\"uvDetailScale\":0.10000000149011612"), std::string::npos) << text;
    EXPECT_TRUE(document["description"]["enabledAttributes"].is_number_unsigned());
    // Keys come out sorted whatever order they were set in.
    EXPECT_LT(text.find("\"depthDecalBias\""), text.find("\"depthOrderBias\""));

    PresetMaterial back;
    ASSERT_TRUE(back.readJson(document));
    EXPECT_EQ(back.description.uvDetailScale, 0.1f);
    EXPECT_EQ(back.description.specularColor.y, 0.3f);
    EXPECT_EQ(back.description.diffuseColorMix.w, 4.0f);
    EXPECT_EQ(back.description.enabledAttributes, 0x80000001u);
    EXPECT_EQ(back.lightPresetName, "torch");
    EXPECT_FALSE(back.interpolationEnabled);

    // Any number or a boolean is read into a float member; vectors ignore extra elements.
    PresetMaterial forms;
    // The fourth vector element, 9, is dropped, true becomes 1, 2.9 is cut to 2 for the integer
    // mask, and the integer 7 is accepted for a float.
    ASSERT_TRUE(forms.readJson(json::parse(
        R"({"description": {"specularColor": [0.2, 0.3, 0.4, 9], "roughnessFactor": true,
            "lightGroupMaskBits": 2.9, "specularExponent": 7}})")));
    EXPECT_EQ(forms.description.specularColor.z, 0.4f);
    EXPECT_EQ(forms.description.roughnessFactor, 1.0f);
    EXPECT_EQ(forms.description.lightGroupMaskBits, 2u);
    EXPECT_EQ(forms.description.specularExponent, 7.0f);
}

// The messages are searched as parts of what(), which also contains the exception's name, so
// "out_of_range" matches the error for the missing third vector element. The last two cases show
// that the description and the document itself must be objects.
TEST(PresetJson, MalformedValuesRaise) {
    struct Case {
        const char* document;
        const char* message;
    } cases[] = {
        {R"({"description": {"specularColor": [0.2, 0.3]}})", "out_of_range"},
        {R"({"description": {"selfLight": 3}})", "cannot use at() with number"},
        {R"({"description": {"roughnessFactor": "high"}})", "type must be number, but is string"},
        {R"({"description": 5})", "cannot use value() with number"},
        {R"([1])", "cannot use value() with array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        PresetMaterial material;
        try {
            material.readJson(json::parse(c.document));
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const json::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(PresetJson, Lights) {
    PresetLights lights;
    // Reading adds to the map instead of replacing it, so this light has to survive the call.
    lights.lights["keep"] = {};
    // An entry with an empty name or without "enabled" is skipped without failing the read. The
    // name "b" occurs twice, and the later entry wins with radius 3 and enabled true.
    ASSERT_TRUE(lights.readJson(json::parse(R"({
        "enabled": true,
        "lights": [
            {"name": "b", "description": {"pointRadius": 2}, "enabled": false},
            {"name": "", "description": {"pointRadius": 9}, "enabled": true},
            {"name": "incomplete", "description": {}},
            {"name": "a", "description": {}, "enabled": true},
            {"name": "b", "description": {"pointRadius": 3}, "enabled": true}
        ]})")));
    EXPECT_TRUE(lights.enabled);
    // Checked before the lookups below, since operator[] on the map would insert a missing name
    // and change the count.
    ASSERT_EQ(lights.lights.size(), 3u);  // keep, a, b
    EXPECT_EQ(lights.lights["b"].description.pointRadius, 3.0f);
    EXPECT_TRUE(lights.lights["b"].enabled);
    // This entry had an empty description, so the values below are the defaults for a light.
    const LightProperties& a = lights.lights["a"].description;
    EXPECT_EQ(a.direction.y, -10.0f);
    EXPECT_EQ(a.attenuationRadius, 500.0f);
    EXPECT_EQ(a.pointRadius, 5.0f);
    EXPECT_EQ(a.specularColor.x, 0.5f);
    EXPECT_EQ(a.diffuseColor.x, 1.0f);
    EXPECT_EQ(a.shadowOffset, 5.0f);
    EXPECT_EQ(a.groupBits, 1u);

    json written;
    ASSERT_TRUE(lights.writeJson(written));
    ASSERT_EQ(written["lights"].size(), 3u);
    // Lights are written in name order, not in the order they were read: a, b, keep.
    EXPECT_EQ(written["lights"][0]["name"], "a");
    EXPECT_EQ(written["lights"][2]["name"], "keep");
    std::string text = written["lights"][0]["description"].dump();
    EXPECT_LT(text.find("attenuationExponent"), text.find("attenuationRadius"));
    EXPECT_LT(text.find("attenuationRadius"), text.find("diffuseColor"));

    // The number 1 is not accepted as a boolean here, although the entry is otherwise complete.
    EXPECT_THROW(PresetLights().readJson(json::parse(R"({"lights": [{"name": "x", "description": {}, "enabled": 1}]})")),
                 json::type_error);

    // With no lights the "lights" key is left out altogether. Writing still succeeds, but reading
    // that document back returns false.
    PresetLights empty;
    json onlyEnabled;
    ASSERT_TRUE(empty.writeJson(onlyEnabled));
    EXPECT_EQ(onlyEnabled, json::parse(R"({"enabled": false})"));
    EXPECT_FALSE(PresetLights().readJson(onlyEnabled));
}

TEST(PresetJson, RdpRecords) {
    TileDescriptor tile;
    tile.masks = 5;
    tile.shifts = 15;
    // 300 does not fit in 8 bits; a narrowing conversion would write 44.
    tile.line = 300;
    tile.lrt = 0xFFFF;
    json written = tile;
    EXPECT_EQ(written.size(), 15u);
    EXPECT_EQ(written["masks"], 5u);
    EXPECT_EQ(written["shifts"], 15u);
    EXPECT_EQ(written["line"], 300u);
    EXPECT_EQ(written["lrt"], 65535u);
    EXPECT_TRUE(written["fmt"].is_number_unsigned());

    // The address has its top bit set and must be written as 2148676694, not as a negative number.
    TextureImageDescriptor image{.address = 0x80123456u, .fmt = 2, .siz = 1, .width = 320};
    EXPECT_EQ(json(image), json::parse(R"({"address": 2148676694, "fmt": 2, "siz": 1, "width": 320})"));
}

}  // namespace

namespace {

// Any JSON number as a 64-bit unsigned value: integers as they are (negative ones wrap),
// fractions cut toward zero, fractions outside the 64-bit range 0; other types raise.
TEST(JsonNumbers, SixtyFourBitReadsOfEveryKindOfNumber) {
    // 18446744073709549568 is 2^64 - 2048, the largest double below 2^64. On the negative side
    // -2^63 is still converted and wraps to 0x8000000000000000, while -9.3e18 lies below it and
    // gives 0. -1.5 is first cut to -1, then wraps to all ones.
    const struct {
        const char* text;
        uint64_t expected;
    } cases[] = {
        {"18446744073709551615", 0xFFFFFFFFFFFFFFFFull},
        {"-1", 0xFFFFFFFFFFFFFFFFull},
        {"-9223372036854775808", 0x8000000000000000ull},
        {"2.9", 2},
        {"-1.5", 0xFFFFFFFFFFFFFFFFull},
        {"1.8446744073709550e19", 18446744073709549568ull},
        {"1.8446744073709552e19", 0},  // 2^64: one past the range
        {"-9.223372036854775808e18", 0x8000000000000000ull},
        {"-9.3e18", 0},
        {"1e300", 0},
        {"true", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Prism::json_numbers::toUnsigned64(nlohmann::json::parse(c.text)), c.expected) << c.text;
    }
    // The parsed text includes the quotes, so this is a JSON string holding a digit, not a number.
    EXPECT_THROW(Prism::json_numbers::toUnsigned64(nlohmann::json::parse("\"1\"")), nlohmann::json::type_error);
    EXPECT_THROW(Prism::json_numbers::toUnsigned64(nlohmann::json::parse("[1]")), nlohmann::json::type_error);
}

}  // namespace
