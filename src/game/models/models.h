#pragma once
// Models: model items and their parts, model instances, node transforms, animation tracks and
// the animator that picks the next animation, and the texture sizes of meshes.
//   model_items.cpp     the model item's set-up and release, the mesh and texture releases,
//                       the relocation of animation tables
//   instances.cpp       creating, loading, preparing, drawing and releasing instances, the
//                       list of linked animation records and their binding, camera helpers
//   node_builders.cpp   a node's local matrix by its transform kind, the look-at builder,
//                       row scales
//   node_matrices.cpp   the node pass from a root transform, the camera node, fixed-point
//                       conversion, node offsets and deltas
//   tracks.cpp          key tracks, channels, the per-frame step and blend, restarts
//   animator.cpp        the animated model (kind 7): its set-up, branch choice, animation
//                       cache, root motion and release
//   emitter.cpp         the model display-list emitter: lights, the draw program (textures,
//                       node matrices, meshes, draws), colour, fog and blender of a mesh
//   hooks.inc           the edition's hook points on models (set by the features; hooks.h,
//                       hooks.cpp)
//
// The records (model instance, asset, animation record, animated model) are the memory map's,
// memory/records/models.h.
#include <cstdint>

#include "recomp/context.h"
#include "memory/models.h"
#include "memory/records/models.h"

namespace game {

namespace models {
// Byte scales of a mesh's colour: red, green, blue, alpha, and the constant its material's and
// mesh's transparencies are taken from.
inline constexpr uint32_t textured_scales[4] = {mem::textured_red_scale, mem::textured_green_scale,
                                                mem::textured_blue_scale, mem::textured_alpha_scale};
inline constexpr uint32_t untextured_scales[4] = {mem::untextured_red_scale, mem::untextured_green_scale,
                                                  mem::untextured_blue_scale, mem::mesh_transparency_base};

// Whether the node pass's kind-0 nodes in place (leading and walked) take the processor's AVX2
// where it has it: the same operations in the same order, in fewer instructions. On by default
// where the processor has it; a test turns it off to check the portable form as well.
bool wide_in_place();
void set_wide_in_place(bool on);

}  // namespace models

// Model items (kinds 5, 2) and animation tables.
GAME_FUNC(func_80099B6C);  // (model item) -> 0: set-up of kind 5
GAME_FUNC(func_80099F68);  // (model item): release of kind 5
GAME_FUNC(func_800997E0);  // (mesh item): release of kind 2
GAME_FUNC(func_8009A0F0);  // (animation table): relocation of kind 6

// Instances.
GAME_FUNC(CreateModelInstance);     // (model id) -> instance
GAME_FUNC(LoadModelInstance);       // (animated model id, effect context) -> animated model
GAME_FUNC(func_8009605C);           // (instance): releases the model item and the instance
GAME_FUNC(LinkModelInstance);       // (instance, record)
GAME_FUNC(UnlinkModelInstance);     // (record)
GAME_FUNC(BindModelAnimation);      // (instance, record)
GAME_FUNC(ReleaseAnimationRecord);  // (record)
GAME_FUNC(SetModelCameraParam);     // (instance, value)
GAME_FUNC(EmitModelMatrix);         // (gfx, instance) -> gfx
GAME_FUNC(PrepareModelInstance);    // (instance)
GAME_FUNC(DrawModelInstance);       // (gfx, instance) -> gfx
GAME_FUNC(DrawModelInstanceAt);     // (gfx, animated model) -> gfx
GAME_FUNC(func_80095B1C);           // (instance): reference positions from the node matrices
GAME_FUNC(func_80095DF0);           // (model item, x0, y0, x1, y1 on the stack): viewport

// Node transforms.
GAME_FUNC(BuildNodeMatrixKind0);     // (node, out)
GAME_FUNC(func_8009497C);            // (node, out): kind 1
GAME_FUNC(BuildNodeMatrixKind2);     // (node, out)
GAME_FUNC(BuildLookAtMatrix);        // (out, eye xyz, target xyz, up xyz), floats as words
GAME_FUNC(BuildNodeMatrixKind3);     // (node, out)
GAME_FUNC(BuildNodeMatrixKind4);     // (node, out)
GAME_FUNC(func_800951CC);            // (node, out): by the node's kind
GAME_FUNC(ApplyRowScales);           // (src, dst)
GAME_FUNC(CopyMatrixUnitScales);     // (src, dst)
GAME_FUNC(func_80095350);            // (node, parent): the hierarchy walk
GAME_FUNC(func_800953EC);            // (instance): node pass from the instance's root
GAME_FUNC(func_80095488);            // (instance, parent): node pass under a parent
GAME_FUNC(UpdateModelNodeMatrices);  // (instance, root)
GAME_FUNC(ConvertNodeMatrices);      // (instance)
GAME_FUNC(OffsetModelNodes);         // (instance, offset)
GAME_FUNC(UpdateNodeDeltas);         // (instance)

// Tracks and channels.
GAME_FUNC(func_80096BB4);         // (track): restart
GAME_FUNC(StepChannelTracks);     // (channel)
GAME_FUNC(ApplyChannel);          // (channel, weight as a word)
GAME_FUNC(func_80096C50);         // (channel, weight): a run of floats
GAME_FUNC(func_80096CA0);         // (channel, weight): a model node
GAME_FUNC(func_80096DE0);         // (channel): clears the targets
GAME_FUNC(ResetChannelTracks);    // (channel)
GAME_FUNC(ResetModelAnimation);   // (instance): frame 1, every track restarted
GAME_FUNC(UpdateModelAnimation);  // (instance)
GAME_FUNC(StepAnimationRecord);   // (record, steps)

// The animator.
GAME_FUNC(func_8009A514);           // (animated model, 0) -> 1: set-up of kind 7
GAME_FUNC(func_800961EC);           // (animator): links the current slot's record
GAME_FUNC(func_80096244);           // (animator): unlinks it
GAME_FUNC(func_80096298);           // (animator): restarts the instance's animation
GAME_FUNC(func_800962B4);           // (animator, branch entry): switch through the cache
GAME_FUNC(func_80096504);           // (animator) -> 1 at the end of the animation
GAME_FUNC(func_80096A2C);           // (animator) -> the instance's frame
GAME_FUNC(SelectAnimation);         // (animator, u16 request)
GAME_FUNC(ResumeAnimation);         // (animator)
GAME_FUNC(StartAnimationEffects);   // (animator)
GAME_FUNC(AnimateModel);            // (animator, s32 frames) -> 1 when it switched
GAME_FUNC(AnimateModelWithMotion);  // (animator): one frame with the edition's hooks
GAME_FUNC(func_80096154);           // (animator): releases it with its instance

// Display lists.
GAME_FUNC(func_80097A90);        // (gfx, instance) -> gfx: the model display-list emitter
GAME_FUNC(func_80097300);        // (gfx) -> gfx: render state reset, the model set-up list
GAME_FUNC(func_80097618);        // (gfx) -> gfx: colour, fog and blender of the current mesh
GAME_FUNC(func_800979DC);        // (vector): the viewer position

// Other names other code knows these addresses by.
inline constexpr auto& FreeModelInstance = func_8009605C;
inline constexpr auto& func_800960C4 = ReleaseAnimationRecord;
inline constexpr auto& func_800964B8 = ResumeAnimation;
inline constexpr auto& func_80096A38 = StartAnimationEffects;
inline constexpr auto& func_80095518 = UpdateModelNodeMatrices;
inline constexpr auto& func_80095254 = ApplyRowScales;
inline constexpr auto& func_80096EA8 = ResetModelAnimation;

}  // namespace game
