#pragma once
// The shader system's fixed half: pipelines, layouts, the raster shaders and their cache.
// Stands on common/ and lib/rhi. Which file holds what:
//   shader_library.h          ShaderLibrary (the fixed pipelines and their layouts),
//                             PipelineEntry, PipelineEntryInfo, SamplerSet, builtinShaders
//   descriptor_sets.h         DescriptorSetHolder and the descriptor-set layout of every pass
//   pipeline_layout_builder.h PipelineLayoutBuilder
//   shader_interfaces.h       constant blocks and structured elements, read by C++ and HLSL
//   raster_interfaces.h       the raster program's records (RenderParams, RDPParams, RDPTile,
//                             GPUTile, RenderIndices, FrameParams, FramebufferParams,
//                             RasterParams) and the flag bits it reads, read by C++ and HLSL
//   shader_description.h      ShaderDescription (what a raster shader is specialised on): its
//                             hash and its HLSL form
//   raster.hlsl               RasterVS and RasterPS: texturing, combiner, blender, coverage
//   raster_uber.hlsl          the ubershader pair (words from DynamicRenderParams)
//   raster_specialized.hlsl   the six specialisable modules (words as specialisation constants)
//   raster_post_blend.hlsl    the three post-blend passes of noise-dithered rectangles
//   tmem_decode.hlsl          one TMEM texel as 8-bit RGBA (shared with the texture decode pass)
//   spirv_module.h            SpirvModule (a parsed SPIR-V module: instructions, dependency
//                             graph, specialization constants, evaluation order), OperandLayout
//   spirv_specializer.h       SpirvSpecializer, SpecializationConstant (constants patched,
//                             branches folded, dead blocks pruned)
//   raster_specialization.h   the raster modules' ten slots, prepareRasterSpecializers,
//                             specializeRasterStages
//   raster_shader.h           RasterShader (one description's specialised pipeline),
//                             RasterPipelineRequest, createRasterPipeline, the raster vertex
//                             layout and the fixed-function state of a description
//   raster_shader_uber.h      RasterShaderUber (the ubershader pair, the raster pipeline layout,
//                             eight pipelines made on creation threads, three post-blend ones)
//   shader_cache.h            ShaderCache (compiler threads "Prism Shader"), RasterShaderBuilder,
//                             DeviceRasterShaderBuilder
//   shader_compiler.h         ShaderCompiler (the DXIL front end; no back end here)
//   *.hlsl                    the shaders, listed in renderer_deps.cmake (prism_shader)
