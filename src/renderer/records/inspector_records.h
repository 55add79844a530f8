#pragma once
// The inspector's state that the renderer state owns: the debugger's camera and selection,
// the draw-call, material, light and scene presets, and the preset editors. The inspector
// windows read and edit them; the display-list side only reads the few fields it names.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/vector_types.h"
#include "texture_packs/preset_json.h"

namespace Prism {

struct DrawCall;
struct DrawCallTile;

// What identifies a draw call for the presets: its tiles' texture hashes (0 for a slot
// without a texture), combine words, other-mode words and geometry mode.
struct DrawCallKey {
    uint64_t tmemHashes[8] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;

    // The 88 bytes the key is hashed as: the hashes, the five words (little-endian), four
    // zero bytes.
    static constexpr size_t imageSize = 88;
    void image(uint8_t out[imageSize]) const;
    uint64_t hash() const;
};

// Which parts of a key a preset tests: the other-mode and geometry-mode bits compared, and
// the tests switched on by draw-attribute bit (Combine, Texture, OtherMode, GeometryMode).
struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint64_t attribute = 0;
};

// Every texture hash of `a` that is not 0 is found in `b` before b's first empty slot.
bool textureHashesIncluded(const DrawCallKey& a, const DrawCallKey& b);

// The key of a draw call: its words, and the hashes of its tiles (at most eight, from its
// range of `tiles`) that sample a texture rather than a framebuffer copy.
DrawCallKey makeDrawCallKey(const DrawCall& call, const std::vector<DrawCallTile>& tiles);

// A draw-call preset: which draw calls it matches and the material it gives them. The JSON
// library's type error escapes readJson for a value of the wrong type.
class PresetDrawCall : public PresetBase {
public:
    PresetDrawCall() { enabled = true; }
    bool readJson(const nlohmann::json& document) override;
    bool writeJson(nlohmann::json& document) override;
    bool matches(const DrawCallKey& other) const;

    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;
};

// The scene's lighting and tone-mapping values. A newly made preset holds the defaults
// below; readJson takes 0 (black) for most keys a document lacks.
class PresetScene : public PresetBase {
public:
    PresetScene();
    bool readJson(const nlohmann::json& document) override;
    bool writeJson(nlohmann::json& document) override;

    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    float4 ambientBaseColor{0.03f, 0.03f, 0.03f, 0.0f};
    float4 ambientNoGIColor{0.03f, 0.03f, 0.03f, 0.0f};
    float4 eyeLightDiffuseColor{0.008f, 0.008f, 0.008f, 0.0f};
    float4 eyeLightSpecularColor{0.004f, 0.004f, 0.004f, 0.0f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;
};

// Presets by name from a JSON object of preset objects, added to (or replacing those of) `out`.
// A preset the JSON library refuses (a value of the wrong type) is skipped with one line on
// standard error; the others are read. The number read.
size_t readPresets(const nlohmann::json& presets, std::map<std::string, PresetDrawCall>& out);
size_t readPresets(const nlohmann::json& presets, std::map<std::string, PresetScene>& out);

// The mouse position the free camera's last drag step saw (x, y and two words carried along).
struct DebuggerCamera {
    int32_t previousMouse[4] = {};
};

// A draw call of the inspected frame: pair, projection within the pair, call within the projection.
struct PickedCall {
    uint32_t pair = 0;
    uint32_t projection = 0;
    uint32_t call = 0;
    bool operator==(const PickedCall&) const = default;
};

struct Workload;

// The debugger's view switches, selection and navigation. Every workload carries a copy of
// the view switches and the free camera.
struct DebuggerState {
    // The free camera: view matrix, its inverse, projection (rows of four; translation in the
    // last row), clip distances and vertical field of view (radians).
    float4x4 camera = float4x4::identity();
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fieldOfView = 0.75f;
    int32_t selectedFramebufferPair = -1;  // the pair presented alone; -1 the normal picture
    int32_t selectedProjection = -1;
    int32_t selectedDrawCall = -1;         // frame-wide cut-off: calls 0..value drawn; -1 all
    bool paused = false;
    bool freeCamera = false;
    uint32_t highlightedFramebufferAddress = 0;  // the viewed pair's colour (or depth) image

    int32_t targetLoadOperation = -1;
    int32_t targetTile = -1;
    uint32_t targetPair = 0, targetProjection = 0, targetCall = 0;
    bool hovered = false;  // whether hoveredCall names a call this frame
    PickedCall hoveredCall;
    bool jumpRequested = false;
    std::vector<PickedCall> pickedCalls;
    bool viewDepthBuffer = false;
    float interpolationWeight = 1.0f;
    float cameraControl = 0.0f;
    float4x4 inverseCamera;
    float4x4 cameraProjection;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

    bool hasSelection() const { return selectedFramebufferPair >= 0; }
    // Takes the free camera from a projection of the workload: its view and projection
    // matrices, with near, far and field of view worked out from the projection.
    void setCameraFromProjection(const Workload& workload, uint32_t pair, uint32_t projection);
};

// The draw-call presets by name and what they resolved to. A key is resolved against the
// presets at its first draw call and never again: later edits of the presets do not change
// the answer of a key already seen, and every map only grows.
struct PresetLibrary {
    // The positions in `materials` of the materials of every enabled preset that matches the
    // key, in preset name order; a preset naming a material `library` lacks adds nothing.
    // Valid until the next call.
    std::span<const uint32_t> findMaterials(const DrawCallKey& key, const std::map<std::string, PresetMaterial>& library);
    size_t resolvedKeyCount() const { return resolvedCount; }

    std::map<std::string, PresetDrawCall> drawCalls;
    std::vector<PresetMaterial> materials;  // copies, in the order they were first used
    std::unordered_map<std::string, uint32_t> materialIndices;

private:
    // Every key resolved so far, by the hash of its image (already uniform, so its low bits
    // pick the slot): an open-addressed table of a power-of-two size, each slot naming its
    // answer's run in `keyMaterials`. A draw costs one hash and, mostly, one slot.
    struct ResolvedKey {
        uint64_t hash = 0;
        uint32_t first = 0;
        uint32_t count = 0;
        bool used = false;
    };
    ResolvedKey* findSlot(uint64_t hash);
    void grow();
    void remember(const DrawCallKey& key, const ResolvedKey& slot);
    std::vector<ResolvedKey> resolvedSlots;
    size_t resolvedCount = 0;
    std::vector<uint32_t> keyMaterials;
    // The last two keys resolved through the table and their answers' runs: draws in a row
    // mostly share their key or go back and forth between two, and a key's answer never changes
    // once found.
    struct RecentKey {
        DrawCallKey key;
        uint32_t first = 0;
        uint32_t count = 0;
        bool known = false;
    };
    RecentKey lastKey;
    RecentKey earlierKey;
};

// The draw-call preset being edited.
struct PresetInspector {
    static constexpr const char* windowName = "Draw call library";
    // Takes a draw call's key with every test enabled, and brings the library's window forward.
    void loadFromDrawCall(const DrawCallKey& key);

    std::string newPresetName = "New preset name";
    std::string deleteButtonText = "Delete preset";
    char textBuffer[257] = {};
    PresetDrawCall drawCall;
    bool pending = false;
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
