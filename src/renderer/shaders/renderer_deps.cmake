# The shader library's own shaders (prism_shader is described in src/renderer/CMakeLists.txt).
prism_shader(fullScreenVertexShader FILE ${CMAKE_CURRENT_LIST_DIR}/full_screen_vs.hlsl STAGE vs)
