# The shader description's key is an XXH3 hash.
target_link_libraries(morva_renderer_shaders PUBLIC xxhash)

# The shader library's own shaders (prism_shader is described in src/renderer/CMakeLists.txt).
prism_shader(fullScreenVertexShader FILE ${CMAKE_CURRENT_LIST_DIR}/full_screen_vs.hlsl STAGE vs)

# The raster program (raster.hlsl): the ubershader pair, the six specialisable modules and the
# three post-blend passes.
set(_raster ${CMAKE_CURRENT_LIST_DIR})
prism_shader(rasterUberVS FILE ${_raster}/raster_uber.hlsl STAGE vs)
prism_shader(rasterUberPS FILE ${_raster}/raster_uber.hlsl STAGE ps RUNTIME_ARRAYS DUAL_SOURCE)
prism_shader(rasterUberPSMS FILE ${_raster}/raster_uber.hlsl STAGE ps RUNTIME_ARRAYS DUAL_SOURCE DEFINES RASTER_MULTISAMPLED)
prism_shader(rasterSpecializedVSSmooth FILE ${_raster}/raster_specialized.hlsl STAGE vs SPECIALISABLE
             DEFINES RASTER_VERTEX)
prism_shader(rasterSpecializedVSFlat FILE ${_raster}/raster_specialized.hlsl STAGE vs SPECIALISABLE
             DEFINES RASTER_VERTEX RASTER_FLAT)
prism_shader(rasterSpecializedPSSmooth FILE ${_raster}/raster_specialized.hlsl STAGE ps RUNTIME_ARRAYS DUAL_SOURCE SPECIALISABLE)
prism_shader(rasterSpecializedPSSmoothMS FILE ${_raster}/raster_specialized.hlsl STAGE ps RUNTIME_ARRAYS DUAL_SOURCE SPECIALISABLE
             DEFINES RASTER_MULTISAMPLED)
prism_shader(rasterSpecializedPSFlat FILE ${_raster}/raster_specialized.hlsl STAGE ps RUNTIME_ARRAYS DUAL_SOURCE SPECIALISABLE
             DEFINES RASTER_FLAT)
prism_shader(rasterSpecializedPSFlatMS FILE ${_raster}/raster_specialized.hlsl STAGE ps RUNTIME_ARRAYS DUAL_SOURCE SPECIALISABLE
             DEFINES RASTER_FLAT RASTER_MULTISAMPLED)
prism_shader(rasterPostBlendAdd FILE ${_raster}/raster_post_blend.hlsl STAGE ps DEFINES POST_BLEND_PASS=0)
prism_shader(rasterPostBlendSubtract FILE ${_raster}/raster_post_blend.hlsl STAGE ps DEFINES POST_BLEND_PASS=1)
prism_shader(rasterPostBlendSinglePass FILE ${_raster}/raster_post_blend.hlsl STAGE ps DEFINES POST_BLEND_PASS=2)

# Console framebuffer words to framebuffer textures and back.
set(_fb ${CMAKE_CURRENT_LIST_DIR})
prism_shader(fbChangesClear FILE ${_fb}/fb_changes.hlsl STAGE cs DEFINES CLEAR)
prism_shader(fbChangesCompare FILE ${_fb}/fb_changes.hlsl STAGE cs DEFINES COMPARE UNTYPED_STORAGE)
prism_shader(fbChangesFull FILE ${_fb}/fb_changes.hlsl STAGE cs UNTYPED_STORAGE)
prism_shader(fbChangesDrawColor FILE ${_fb}/fb_changes_draw.hlsl STAGE ps)
prism_shader(fbChangesDrawDepth FILE ${_fb}/fb_changes_draw.hlsl STAGE ps DEFINES DEPTH)
prism_shader(fbReinterpret FILE ${_fb}/fb_reinterpret.hlsl STAGE cs UNTYPED_STORAGE)
prism_shader(fbWriteColor FILE ${_fb}/fb_write.hlsl STAGE cs UNTYPED_STORAGE)
prism_shader(fbWriteDepth FILE ${_fb}/fb_write.hlsl STAGE cs DEFINES DEPTH UNTYPED_STORAGE)
prism_shader(fbWriteDepthMS FILE ${_fb}/fb_write.hlsl STAGE cs DEFINES DEPTH MULTISAMPLED UNTYPED_STORAGE)
prism_shader(tileCopy FILE ${_fb}/tile_copy.hlsl STAGE ps)
prism_shader(renderTargetDepthToColor FILE ${_fb}/fb_target_copy.hlsl STAGE ps)
prism_shader(renderTargetDepthToColorMS FILE ${_fb}/fb_target_copy.hlsl STAGE ps PER_SAMPLE_COUNT DEFINES MULTISAMPLED)
prism_shader(renderTargetColorToDepth FILE ${_fb}/fb_target_copy.hlsl STAGE ps DEFINES COLOR_TO_DEPTH)
prism_shader(renderTargetColorToDepthMS FILE ${_fb}/fb_target_copy.hlsl STAGE ps PER_SAMPLE_COUNT
             DEFINES COLOR_TO_DEPTH MULTISAMPLED)

# The geometry coprocessor's vertex work: screen-space and world-space vertices, the game's
# edits of transformed vertices, smooth normals and the vertex depth test.
set(_rsp ${CMAKE_CURRENT_LIST_DIR})
prism_shader(rspProcess FILE ${_rsp}/rsp_process.hlsl STAGE cs)
prism_shader(rspWorld FILE ${_rsp}/rsp_world.hlsl STAGE cs)
prism_shader(rspModify FILE ${_rsp}/rsp_modify.hlsl STAGE cs)
prism_shader(rspSmoothNormal FILE ${_rsp}/rsp_smooth_normal.hlsl STAGE cs)
prism_shader(rspVertexTestZ FILE ${_rsp}/rsp_vertex_test_z.hlsl STAGE cs)
prism_shader(rspVertexTestZMS FILE ${_rsp}/rsp_vertex_test_z.hlsl STAGE cs DEFINES MULTISAMPLED)

# Texture-memory tiles to float RGBA images for the texture cache.
prism_shader(textureDecode FILE ${CMAKE_CURRENT_LIST_DIR}/texture_decode.hlsl STAGE cs UNTYPED_STORAGE)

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
target_include_directories(morva_renderer_shaders PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated ${SPIRV_HEADERS_INCLUDE})
