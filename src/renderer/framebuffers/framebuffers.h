#pragma once
// The frame renderer's records. Which file holds what:
//   workload.h/.cpp            Workload (draw data, ranges, uploads, output buffers),
//                              FramebufferPair, the shader-side records, drawAttributeName,
//                              testBit, clearBits, isUnitTextureScale, formatString
//   projection.h/.cpp          Projection, LightSample, SceneLight, estimateSceneLight
//   ram_image_cache.h          RAMImageCache, RAMImageEntry
//   framebuffer.h              Framebuffer
//   framebuffer_manager.h/.cpp FramebufferManager (framebuffers by address)
//   framebuffer_operation.h    FramebufferOperation
