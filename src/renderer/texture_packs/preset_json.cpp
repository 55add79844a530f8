/*
 * Converts material and light presets to and from JSON. The free to_json and from_json functions
 * handle the value types and are found by the JSON library through argument-dependent lookup, so
 * they must stay in this namespace; the preset classes call them implicitly through get, value and
 * assignment. Each derived preset runs the PresetBase step first and then its own keys. Reading
 * signals a missing required section with false, while a value of the wrong type raises the
 * library's exception.
 */
#include "texture_packs/preset_json.h"

#include <nlohmann/json.hpp>

#include "texture_packs/json_numbers.h"

using nlohmann::json;

namespace Prism {

void to_json(json& j, const float3& value) { j = json::array({value.x, value.y, value.z}); }

// at() raises when the array is too short or the value is not an array; elements past the third
// are ignored.
void from_json(const json& j, float3& value) {
    value.x = j.at(0).get<float>();
    value.y = j.at(1).get<float>();
    value.z = j.at(2).get<float>();
}

void to_json(json& j, const float4& value) { j = json::array({value.x, value.y, value.z, value.w}); }

void from_json(const json& j, float4& value) {
    value.x = j.at(0).get<float>();
    value.y = j.at(1).get<float>();
    value.z = j.at(2).get<float>();
    value.w = j.at(3).get<float>();
}

// The key names are the stored format: from_json below must use the same spelling, or a saved
// value silently reads back as its default.
void to_json(json& j, const MaterialProperties& value) {
    j = json::object();
    j["ignoreNormalFactor"] = value.ignoreNormalFactor;
    j["uvDetailScale"] = value.uvDetailScale;
    j["reflectionFactor"] = value.reflectionFactor;
    j["reflectionFresnelFactor"] = value.reflectionFresnelFactor;
    j["roughnessFactor"] = value.roughnessFactor;
    j["refractionFactor"] = value.refractionFactor;
    j["shadowCatcherFactor"] = value.shadowCatcherFactor;
    j["specularColor"] = value.specularColor;
    j["specularExponent"] = value.specularExponent;
    j["solidAlphaMultiplier"] = value.solidAlphaMultiplier;
    j["shadowAlphaMultiplier"] = value.shadowAlphaMultiplier;
    j["depthOrderBias"] = value.depthOrderBias;
    j["depthDecalBias"] = value.depthDecalBias;
    j["shadowRayBias"] = value.shadowRayBias;
    j["selfLight"] = value.selfLight;
    j["lightGroupMaskBits"] = value.lightGroupMaskBits;
    j["diffuseColorMix"] = value.diffuseColorMix;
    j["rspLightDiffuseMix"] = value.rspLightDiffuseMix;
    j["enabledAttributes"] = value.enabledAttributes;
}

// Every field is assigned, so a key that is absent resets its field to the default here instead of
// keeping what `value` held. A key that is present with an unfit type raises.
void from_json(const json& j, MaterialProperties& value) {
    value.ignoreNormalFactor = j.value("ignoreNormalFactor", 0.0f);
    value.uvDetailScale = j.value("uvDetailScale", 0.0f);
    value.reflectionFactor = j.value("reflectionFactor", 0.0f);
    value.reflectionFresnelFactor = j.value("reflectionFresnelFactor", 0.0f);
    value.roughnessFactor = j.value("roughnessFactor", 0.0f);
    value.refractionFactor = j.value("refractionFactor", 0.0f);
    value.shadowCatcherFactor = j.value("shadowCatcherFactor", 0.0f);
    // The defaults for specularColor, its exponent and the two alpha multipliers are 1; the other
    // fields default to 0.
    value.specularColor = j.value("specularColor", float3{1.0f, 1.0f, 1.0f});
    value.specularExponent = j.value("specularExponent", 1.0f);
    value.solidAlphaMultiplier = j.value("solidAlphaMultiplier", 1.0f);
    value.shadowAlphaMultiplier = j.value("shadowAlphaMultiplier", 1.0f);
    value.depthOrderBias = j.value("depthOrderBias", 0.0f);
    value.depthDecalBias = j.value("depthDecalBias", 0.0f);
    value.shadowRayBias = j.value("shadowRayBias", 0.0f);
    value.selfLight = j.value("selfLight", float3{});
    // Bit masks go through unsignedOr so that negative or fractional numbers convert in a defined
    // way: -1 gives all 32 bits set.
    value.lightGroupMaskBits = json_numbers::unsignedOr(j, "lightGroupMaskBits", 0);
    value.diffuseColorMix = j.value("diffuseColorMix", float4{});
    value.rspLightDiffuseMix = j.value("rspLightDiffuseMix", 0.0f);
    value.enabledAttributes = json_numbers::unsignedOr(j, "enabledAttributes", 0);
}

void to_json(json& j, const LightProperties& value) {
    j = json::object();
    j["position"] = value.position;
    j["direction"] = value.direction;
    j["attenuationRadius"] = value.attenuationRadius;
    j["pointRadius"] = value.pointRadius;
    j["spotFalloffCosine"] = value.spotFalloffCosine;
    j["spotMaxCosine"] = value.spotMaxCosine;
    j["diffuseColor"] = value.diffuseColor;
    j["specularColor"] = value.specularColor;
    j["shadowOffset"] = value.shadowOffset;
    j["attenuationExponent"] = value.attenuationExponent;
    j["flickerIntensity"] = value.flickerIntensity;
    j["groupBits"] = value.groupBits;
}

// An empty object gives a usable light rather than a zeroed one: white, pointing down the y axis,
// with an attenuation radius of 500.
void from_json(const json& j, LightProperties& value) {
    value.position = j.value("position", float3{});
    value.direction = j.value("direction", float3{0.0f, -10.0f, 0.0f});
    value.attenuationRadius = j.value("attenuationRadius", 500.0f);
    value.pointRadius = j.value("pointRadius", 5.0f);
    value.spotFalloffCosine = j.value("spotFalloffCosine", 1.0f);
    value.spotMaxCosine = j.value("spotMaxCosine", 1.0f);
    value.diffuseColor = j.value("diffuseColor", float3{1.0f, 1.0f, 1.0f});
    value.specularColor = j.value("specularColor", float3{0.5f, 0.5f, 0.5f});
    value.shadowOffset = j.value("shadowOffset", 5.0f);
    value.attenuationExponent = j.value("attenuationExponent", 1.0f);
    value.flickerIntensity = j.value("flickerIntensity", 0.0f);
    // The default is 1, so a light without this key belongs to the lowest group bit and not to
    // none.
    value.groupBits = json_numbers::unsignedOr(j, "groupBits", 1);
}

// A missing flag means disabled. A document that is not an object raises in value().
bool PresetBase::readJson(const json& document) {
    enabled = document.value("enabled", false);
    return true;
}

// Adds its key to whatever the document already holds; a null document becomes an object.
bool PresetBase::writeJson(json& document) {
    document["enabled"] = enabled;
    return true;
}

// "description" is the only required key. When it is missing the result is false, but `enabled`
// has already been overwritten by the base step; the other fields keep their values.
bool PresetMaterial::readJson(const json& document) {
    if (!PresetBase::readJson(document)) {
        return false;
    }
    auto found = document.find("description");
    if (found == document.end()) {
        return false;
    }
    // The conversion finishes before the assignment, so one that raises leaves the old description
    // in place.
    description = found->get<MaterialProperties>();
    lightPresetName = document.value("lightPresetName", std::string());
    lightPrimColorTint = document.value("lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = document.value("lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = document.value("lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = document.value("lightEnvAlphaAttenuation", 0.0f);
    // Scale and interpolation default to 1 and true, unlike the tints and attenuations, which
    // default to 0.
    lightScale = document.value("lightScale", 1.0f);
    interpolationEnabled = document.value("interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(json& document) {
    if (!PresetBase::writeJson(document)) {
        return false;
    }
    document["description"] = description;
    document["lightPresetName"] = lightPresetName;
    document["lightPrimColorTint"] = lightPrimColorTint;
    document["lightPrimAlphaAttenuation"] = lightPrimAlphaAttenuation;
    document["lightEnvColorTint"] = lightEnvColorTint;
    document["lightEnvAlphaAttenuation"] = lightEnvAlphaAttenuation;
    document["lightScale"] = lightScale;
    document["interpolationEnabled"] = interpolationEnabled;
    return true;
}

// Adds to `lights` without clearing it: entries under other names stay, and a name that occurs
// twice keeps the later element.
bool PresetLights::readJson(const json& document) {
    if (!PresetBase::readJson(document)) {
        return false;
    }
    auto found = document.find("lights");
    if (found == document.end()) {
        return false;
    }
    // get_ref raises unless "lights" really is an array; a plain loop would also accept an object
    // and walk its values.
    for (const json& element : found->get_ref<const json::array_t&>()) {
        std::string name = element.value("name", std::string());
        // An element without a name, a description or a flag is passed over: nothing is
        // read that is not there.
        if (name.empty() || !element.contains("description") || !element.contains("enabled")) {
            continue;
        }
        PresetLightEntry entry;
        entry.description = element.at("description").get<LightProperties>();
        // The flag must be a JSON boolean, as a number raises. Elements handled before a raising
        // one are already stored by then.
        entry.enabled = element.at("enabled").get<bool>();
        lights[name] = entry;
    }
    return true;
}

// The map key is written as "name" inside each element, which is where readJson takes it from
// again.
bool PresetLights::writeJson(json& document) {
    bool result = PresetBase::writeJson(document);
    if (!result) {
        return false;
    }
    for (const auto& [name, entry] : lights) {
        json light = json::object();
        light["name"] = name;
        light["description"] = entry.description;
        light["enabled"] = entry.enabled;
        // The first push_back turns the newly created null value into an array. If the document
        // already has a "lights" array, the elements are appended to it.
        document["lights"].push_back(std::move(light));
    }
    return result;
}

}  // namespace Prism
