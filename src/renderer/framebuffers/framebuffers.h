#pragma once
// The frame renderer: its records and maths, and the passes that draw a workload. Stands on
// common/, texture_packs/, gpu/, shaders/, records/ and texture_cache/. Which file holds what:
//   workload.h/.cpp            Workload (draw data, ranges, uploads, output buffers),
//                              FramebufferPair, TransformAddressIndex (transforms by the
//                              address of their matrix), the shader-side records, drawAttributeName,
//                              testBit, clearBits, isUnitTextureScale, formatString
//   projection.h/.cpp          Projection, LightSample, SceneLight, estimateSceneLight
//   ram_image_cache.h/.cpp     RAMImageCache, RAMImageEntry, imageBytes
//   framebuffer.h              Framebuffer
//   framebuffer_manager.h/.cpp FramebufferManager (framebuffers by address)
//   framebuffer_operation.h    FramebufferOperation
//   matrix_math.h              Float4, Float3x3, Float4x4 and the shared matrix tests, blends,
//                              projection readouts, randomFloat, barycentric2D
//   transform_interpolation.h  DecomposedTransform, decompose/recompose/blend,
//                              TransformInterpolationState (blending between game frames)
//   view_projection.h          decomposeViewProjection (view times perspective, split)
//   game_frame.h/.cpp         GameFrame (one game frame's workloads and projection groups),
//                              projectionsMatch, WorkloadInterpolation and its match records
//   game_frame_access.h        transform groups and vertex ranges of a workload's transforms
//   frame_matching.cpp         GameFrame::matchPrevious and matchGroups: pairing with the
//                              previous game frame, vertex deltas, worldTransformDistance
//   frame_interpolation.h/.cpp InterpolationContext, UploadBatch, interpolateProjections,
//                              interpolateWorldTransforms (one drawn frame between two)
//   game_frame_pass.h/.cpp     GameFramePass (a drawn frame's blending passes and their
//                              choice), GameFrameRecording
//   pair_targets.h/.cpp        syncTarget (a pair's target brought up to date before it
//                              draws), finishPairPicture (resolve into the interpolation
//                              target, gap fill)
//   debug_draw.h               DebugDrawContext (immediate-mode debug primitives)
//   pixel_conversions.h        decodeRGBA16, decodeRGBA32, encodeRGBA32, decodeDepth16
//   framebuffer_renderer.h     FramebufferRenderer (a workload's pairs as GPU commands),
//                              RenderInstruction, FramebufferRecord, RecordFramebufferParams,
//                              convertScissor, the texture and pipeline sources it reads,
//                              ShaderCachePipelines; framebuffer_renderer.cpp frame resources,
//                              framebuffer_instructions.cpp instructions,
//                              framebuffer_commands.cpp command recording
//   vertex_processor.h/.cpp    VertexProcessor (the GPU vertex and position-edit passes)
//   frame_textures.h/.cpp      TextureCacheFrameSource: the texture cache as the frame
//                              renderers see it
