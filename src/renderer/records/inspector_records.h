#pragma once
// The inspector's state that the renderer state owns: the debugger's camera and selection,
// the draw-call, material, light and scene presets, and the preset editors. The inspector
// windows read and edit them; the display-list side only reads the few fields it names.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/vector_types.h"
#include "texture_packs/preset_json.h"

namespace Prism {

// A draw-call preset: which draw calls it matches and the material it gives them.
class PresetDrawCall : public PresetBase {};

class PresetScene : public PresetBase {};

struct DebuggerCamera {};

struct DebuggerState {
    float4x4 camera = float4x4::identity();
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fieldOfView = 0.75f;
    int32_t selectedFramebufferPair = -1;
    int32_t selectedProjection = -1;
    int32_t selectedDrawCall = -1;
    bool paused = false;
    bool freeCamera = false;
    uint32_t highlightedFramebufferAddress = 0;

    bool hasSelection() const { return selectedFramebufferPair >= 0; }
};

struct PresetLibrary {
    std::map<std::string, PresetDrawCall> drawCalls;
    std::vector<PresetMaterial> materials;  // indexed by a match's material index
    std::unordered_map<uint64_t, uint32_t> drawCallsByKey;
    std::unordered_map<uint64_t, uint32_t> materialsByKey;
    std::unordered_map<uint64_t, uint32_t> materialIndices;
};

struct PresetInspector {
    PresetDrawCall drawCall;
};

// The editor of one kind of named preset.
struct NamedPresetInspector {
    std::string newPresetName = "New preset name";
    std::string deleteButtonText = "Delete preset";
    char textBuffer[257] = {};
    std::string selectedName;
    std::string renameName;
};

}  // namespace Prism
