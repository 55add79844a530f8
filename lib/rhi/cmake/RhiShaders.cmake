# HLSL shaders compiled to SPIR-V at build time, validated, and embedded as byte arrays.
#
#   rhi_add_shader(<target> FILE <file.hlsl> ENTRY <entry> STAGE <vs|ps|cs|gs> NAME <name>
#                  [DEFINES <NAME=VALUE>...] [INCLUDES <dir>...] [DUAL_SOURCE] [RUNTIME_ARRAYS]
#                  [SPECIALISABLE] [UNTYPED_STORAGE])
#
# DEFINES: preprocessor definitions, so one source can give several variants (each under its
# own NAME). INCLUDES: folders searched for #include after the shader's own folder; included
# files are tracked, a change to one rebuilds the shader.
# RUNTIME_ARRAYS: the shader's arrays of textures and samplers are open-ended (declare them
# unsized, `Texture2D<float4> gTextures[];`), for descriptor sets with a boundless last range
# of any size.
# SPECIALISABLE: the module is specialised by the renderer's own SPIR-V specialiser, which
# reads a fixed set of instructions and no loop-carried values: spirv-opt inlines functions,
# keeps values in SSA form (so the constants flow straight into the instructions that fold),
# unrolls loops and strips debug information, glslang's OpSpecConstantOps
# become plain instructions atop the entry function (rhi_spirv_specialisable lower), and the
# embedded module must pass rhi_spirv_specialisable check.
# UNTYPED_STORAGE: storage images and storage texel buffers are declared without a format
# (the compiler would otherwise fix one from the element type, e.g. R32ui for uint), so one
# shader can write views of several formats (R8_UINT, R16_UINT, RGBA8, RGBA16); the device
# needs shaderStorageImageWriteWithoutFormat.
#
# Adds <name>.cpp to <target> and puts <name>.h (declaring shaders::<name> and
# shaders::<name>Size) on its include path. Vertex shaders flip Y so clip space follows the
# Direct3D convention the renderer's shaders are written for. The target is SPIR-V 1.3
# (Vulkan 1.1): glslang's HLSL front end decorates storage buffers the pre-1.4 way.
#
#   rhi_shader_table(<target> NAME <symbol>)
#
# Gives <target> one table of every shader added to it with rhi_add_shader in this folder
# (also those added after this call): `shaders::<symbol>`, an rhi::EmbeddedShaderTable
# declared in <symbol>.h. Shaders are looked up by NAME; the DXIL form is never built here,
# so every entry's DXIL bytes are empty.
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)
find_program(SPIRV_OPT spirv-opt)

function(rhi_add_shader target)
  cmake_parse_arguments(S "DUAL_SOURCE;RUNTIME_ARRAYS;SPECIALISABLE;UNTYPED_STORAGE" "FILE;ENTRY;STAGE;NAME" "DEFINES;INCLUDES" ${ARGN})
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
  if(S_UNTYPED_STORAGE)
    list(APPEND extra --no-storage-format)
  endif()
  foreach(d ${S_DEFINES})
    list(APPEND extra -D${d})
  endforeach()
  foreach(i ${S_INCLUDES})
    get_filename_component(i ${i} ABSOLUTE)
    list(APPEND extra -I${i})
  endforeach()
  set(embed_flags)
  if(S_DUAL_SOURCE)
    list(APPEND embed_flags --dual-source)
  endif()
  if(S_RUNTIME_ARRAYS)
    list(APPEND embed_flags --runtime-arrays)
  endif()
  set(embed_input ${raw})
  set(prepare)
  set(final_check)
  set(tools rhi_spirv_embed)
  if(S_SPECIALISABLE)
    if(NOT SPIRV_OPT)
      message(FATAL_ERROR "rhi_add_shader: SPECIALISABLE needs spirv-opt")
    endif()
    set(opt ${dir}/${S_NAME}.opt.spv)
    set(embed_input ${dir}/${S_NAME}.lowered.spv)
    set(prepare
      COMMAND ${SPIRV_OPT} --target-env=vulkan1.1 -O --loop-unroll --strip-debug ${raw} -o ${opt}
      COMMAND rhi_spirv_specialisable lower ${opt} ${embed_input})
    set(final_check COMMAND rhi_spirv_specialisable check ${spv})
    list(APPEND tools rhi_spirv_specialisable)
  endif()
  add_custom_command(
    OUTPUT ${raw} ${dir}/${S_NAME}.cpp ${dir}/${S_NAME}.h ${spv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${GLSLANG_VALIDATOR} -D -V --target-env vulkan1.1 --hlsl-offsets -S ${stage} -e ${S_ENTRY} ${extra}
            --depfile ${dir}/${S_NAME}.d -o ${raw} ${src}
    ${prepare}
    COMMAND rhi_spirv_embed ${embed_input} ${spv} ${S_NAME} ${dir}/${S_NAME}.h ${dir}/${S_NAME}.cpp ${embed_flags}
    COMMAND ${SPIRV_VAL} --target-env vulkan1.1 ${spv}
    ${final_check}
    DEPENDS ${src} ${tools}
    DEPFILE ${dir}/${S_NAME}.d
    COMMENT "Shader ${S_NAME} (${S_FILE})"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${S_NAME}.cpp)
  target_include_directories(${target} PRIVATE ${dir})
  set_property(TARGET ${target} APPEND PROPERTY RHI_SHADER_LIST "${S_NAME}:${S_ENTRY}")
endfunction()

function(rhi_shader_table target)
  cmake_parse_arguments(T "" "NAME" "" ${ARGN})
  if(NOT T_NAME)
    message(FATAL_ERROR "rhi_shader_table: NAME is required")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  file(MAKE_DIRECTORY ${dir})
  set(header "#pragma once\n#include \"rhi/shader_table.h\"\nnamespace shaders {\nextern const rhi::EmbeddedShaderTable ${T_NAME};\n}\n")
  _rhi_write_if_changed(${dir}/${T_NAME}.h "${header}")
  target_sources(${target} PRIVATE ${dir}/${T_NAME}.cpp)
  set_source_files_properties(${dir}/${T_NAME}.cpp PROPERTIES GENERATED ON)
  target_include_directories(${target} PRIVATE ${dir})
  # The list is complete only once the whole folder has been read.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _rhi_write_shader_table [[${target}]] [[${T_NAME}]] [[${dir}]])")
endfunction()

# Rewrites the file only when its text changes, so what includes it is not rebuilt.
function(_rhi_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

function(_rhi_write_shader_table target name dir)
  get_target_property(list ${target} RHI_SHADER_LIST)
  if(NOT list)
    set(list)
  endif()
  list(SORT list)
  set(decls "")
  set(rows "")
  foreach(item ${list})
    string(REPLACE ":" ";" parts ${item})
    list(GET parts 0 shader)
    list(GET parts 1 entry)
    string(APPEND decls "extern const uint8_t ${shader}[];\nextern const size_t ${shader}Size;\n")
    string(APPEND rows "    {\"${shader}\", \"${entry}\", ${shader}, ${shader}Size, nullptr, 0},\n")
  endforeach()
  list(LENGTH list count)
  set(body "// Generated by rhi_shader_table: every shader of ${target}.\n#include <cstddef>\n#include <cstdint>\n#include \"${name}.h\"\nnamespace shaders {\n${decls}")
  if(count EQUAL 0)
    string(APPEND body "const rhi::EmbeddedShaderTable ${name}{nullptr, 0};\n}\n")
  else()
    string(APPEND body "static const rhi::EmbeddedShader ${name}Entries[] = {\n${rows}};\nconst rhi::EmbeddedShaderTable ${name}{${name}Entries, ${count}};\n}\n")
  endif()
  _rhi_write_if_changed(${dir}/${name}.cpp "${body}")
endfunction()
