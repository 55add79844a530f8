# HLSL shaders compiled to SPIR-V at build time, validated, and embedded as byte arrays.
#
#   rhi_add_shader(<target> FILE <file.hlsl> ENTRY <entry> STAGE <vs|ps|cs|gs> NAME <name>
#                  [DUAL_SOURCE] [RUNTIME_ARRAYS])
#
# RUNTIME_ARRAYS: the shader's arrays of textures and samplers are open-ended (declare them
# unsized, `Texture2D<float4> gTextures[];`), for descriptor sets with a boundless last range
# of any size.
#
# Adds <name>.cpp to <target> and puts <name>.h (declaring shaders::<name> and
# shaders::<name>Size) on its include path. Vertex shaders flip Y so clip space follows the
# Direct3D convention the renderer's shaders are written for. The target is SPIR-V 1.3
# (Vulkan 1.1): glslang's HLSL front end decorates storage buffers the pre-1.4 way.
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)

function(rhi_add_shader target)
  cmake_parse_arguments(S "DUAL_SOURCE;RUNTIME_ARRAYS" "FILE;ENTRY;STAGE;NAME" "" ${ARGN})
  set(stage_vs vert)
  set(stage_ps frag)
  set(stage_cs comp)
  set(stage_gs geom)
  set(stage ${stage_${S_STAGE}})
  if(NOT stage)
    message(FATAL_ERROR "rhi_add_shader: unknown stage ${S_STAGE}")
  endif()
  get_filename_component(src ${S_FILE} ABSOLUTE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  set(raw ${dir}/${S_NAME}.raw.spv)
  set(spv ${dir}/${S_NAME}.spv)
  set(extra)
  if(S_STAGE STREQUAL "vs")
    list(APPEND extra --invert-y)
  endif()
  set(embed_flags)
  if(S_DUAL_SOURCE)
    list(APPEND embed_flags --dual-source)
  endif()
  if(S_RUNTIME_ARRAYS)
    list(APPEND embed_flags --runtime-arrays)
  endif()
  add_custom_command(
    OUTPUT ${dir}/${S_NAME}.cpp ${dir}/${S_NAME}.h ${spv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${GLSLANG_VALIDATOR} -D -V --target-env vulkan1.1 --hlsl-offsets -S ${stage} -e ${S_ENTRY} ${extra} -o ${raw} ${src}
    COMMAND rhi_spirv_embed ${raw} ${spv} ${S_NAME} ${dir}/${S_NAME}.h ${dir}/${S_NAME}.cpp ${embed_flags}
    COMMAND ${SPIRV_VAL} --target-env vulkan1.1 ${spv}
    DEPENDS ${src} rhi_spirv_embed
    COMMENT "Shader ${S_NAME} (${S_FILE})"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${S_NAME}.cpp)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
