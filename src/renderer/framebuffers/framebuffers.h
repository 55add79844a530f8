#pragma once
// The frame renderer's framebuffer-side records and maths. Which file holds what:
//   matrix_math.h              Float4, Float3x3, Float4x4 and the shared matrix tests, blends,
//                              projection readouts, randomFloat, barycentric2D
//   transform_interpolation.h  DecomposedTransform, decompose/recompose/blend,
//                              TransformInterpolationState (blending between game frames)
//   view_projection.h          decomposeViewProjection (view times perspective, split)
//   draw_call.h                DrawCall (a draw call as the workload keeps it)
//   projection.h               Projection (draw calls and lights of one projection)
//   ram_image_cache.h          RAMImageCache, RAMImageEntry, imageBytes
//   debug_draw.h               DebugDrawContext (immediate-mode debug primitives)
//   pixel_conversions.h        decodeRGBA16, decodeRGBA32, encodeRGBA32, decodeDepth16
