# The shader library's own shaders (prism_shader is described in src/renderer/CMakeLists.txt).
prism_shader(fullScreenVertexShader FILE ${CMAKE_CURRENT_LIST_DIR}/full_screen_vs.hlsl STAGE vs)
# Console framebuffer words to framebuffer textures and back, and the render-target passes.
set(_fb ${CMAKE_CURRENT_LIST_DIR})
prism_shader(fbChangesClear FILE ${_fb}/fb_changes.hlsl STAGE cs DEFINES CLEAR)
prism_shader(fbChangesCompare FILE ${_fb}/fb_changes.hlsl STAGE cs DEFINES COMPARE UNTYPED_STORAGE)
prism_shader(fbChangesFull FILE ${_fb}/fb_changes.hlsl STAGE cs UNTYPED_STORAGE)
prism_shader(fbChangesDrawColor FILE ${_fb}/fb_changes_draw.hlsl STAGE ps)
prism_shader(fbChangesDrawDepth FILE ${_fb}/fb_changes_draw.hlsl STAGE ps DEFINES DEPTH)
prism_shader(fbWriteColor FILE ${_fb}/fb_write.hlsl STAGE cs UNTYPED_STORAGE)
prism_shader(fbWriteDepth FILE ${_fb}/fb_write.hlsl STAGE cs DEFINES DEPTH UNTYPED_STORAGE)
prism_shader(fbWriteDepthMS FILE ${_fb}/fb_write.hlsl STAGE cs DEFINES DEPTH MULTISAMPLED UNTYPED_STORAGE)
prism_shader(boxFilter FILE ${_fb}/box_filter.hlsl STAGE cs UNTYPED_STORAGE)
prism_shader(textureResolve FILE ${_fb}/texture_resolve.hlsl STAGE ps PER_SAMPLE_COUNT)
