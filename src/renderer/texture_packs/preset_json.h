#pragma once
// Presets that describe how draw calls are shaded, and the JSON forms of them and of the
// small vectors they use.
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/vector_types.h"

namespace Prism {

struct MaterialProperties {
    float rspLightDiffuseMix = 0.0f;
    uint32_t reserved = 0;  // kept in memory only; the JSON form does not carry it
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float3 specularColor;
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float3 selfLight;
    uint32_t lightGroupMaskBits = 0;
    float4 diffuseColorMix;
    uint32_t enabledAttributes = 0;
};

struct LightProperties {
    float3 position;
    float3 direction;
    float3 diffuseColor;
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float3 specularColor;
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;
};

class PresetBase {
public:
    virtual ~PresetBase() = default;
    virtual bool readJson(const nlohmann::json& document);
    virtual bool writeJson(nlohmann::json& document);

    bool enabled = false;
};

class PresetMaterial : public PresetBase {
public:
    // False when the document has no "description" ("enabled" is read all the same).
    bool readJson(const nlohmann::json& document) override;
    bool writeJson(nlohmann::json& document) override;

    MaterialProperties description;
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 0.0f;
    bool interpolationEnabled = false;
};

struct PresetLightEntry {
    LightProperties description;
    bool enabled = false;
};

class PresetLights : public PresetBase {
public:
    // False when the document has no "lights". Lights named in the document are added or
    // overwritten; the others stay.
    bool readJson(const nlohmann::json& document) override;
    bool writeJson(nlohmann::json& document) override;

    std::map<std::string, PresetLightEntry> lights;
};

void to_json(nlohmann::json& j, const float3& value);
void from_json(const nlohmann::json& j, float3& value);
void to_json(nlohmann::json& j, const float4& value);
void from_json(const nlohmann::json& j, float4& value);
void to_json(nlohmann::json& j, const MaterialProperties& value);
void from_json(const nlohmann::json& j, MaterialProperties& value);
void to_json(nlohmann::json& j, const LightProperties& value);
void from_json(const nlohmann::json& j, LightProperties& value);

}  // namespace Prism
