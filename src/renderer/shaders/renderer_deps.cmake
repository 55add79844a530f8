# The shader library's own shaders (prism_shader is described in src/renderer/CMakeLists.txt).
prism_shader(fullScreenVertexShader FILE ${CMAKE_CURRENT_LIST_DIR}/full_screen_vs.hlsl STAGE vs)

# The SPIR-V opcode names (for the specialiser's messages), read from the SPIR-V headers'
# opcode list once at configure time: one { opcode, "name" } line per opcode, first name wins.
find_path(SPIRV_HEADERS_INCLUDE spirv/unified1/spirv.hpp11 REQUIRED)
set(_spirv_names ${CMAKE_CURRENT_BINARY_DIR}/generated/spirv_opcode_names.inc)
if(NOT EXISTS ${_spirv_names} OR ${SPIRV_HEADERS_INCLUDE}/spirv/unified1/spirv.hpp11 IS_NEWER_THAN ${_spirv_names})
  file(STRINGS ${SPIRV_HEADERS_INCLUDE}/spirv/unified1/spirv.hpp11 _ops REGEX "^    Op[A-Z][A-Za-z0-9_]* = [0-9]+,")
  set(_seen)
  set(_text "")
  foreach(line ${_ops})
    string(REGEX REPLACE "^    (Op[A-Z][A-Za-z0-9_]*) = ([0-9]+),.*" "\\1;\\2" pair "${line}")
    list(GET pair 0 name)
    list(GET pair 1 value)
    if(NOT value IN_LIST _seen)
      list(APPEND _seen ${value})
      string(APPEND _text "{${value}u, \"${name}\"},\n")
    endif()
  endforeach()
  file(WRITE ${_spirv_names} "${_text}")
endif()
target_include_directories(morva_renderer PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated ${SPIRV_HEADERS_INCLUDE})
