#pragma once
// The shader system's fixed half. Which file holds what:
//   shader_library.h          ShaderLibrary (the fixed pipelines and their layouts),
//                             PipelineEntry, PipelineEntryInfo, SamplerSet, builtinShaders
//   descriptor_sets.h         DescriptorSetHolder and the descriptor-set layout of every pass
//   pipeline_layout_builder.h PipelineLayoutBuilder
//   shader_interfaces.h       constant blocks and structured elements, read by C++ and HLSL
//   *.hlsl                    the shaders, listed in renderer_deps.cmake (prism_shader)
