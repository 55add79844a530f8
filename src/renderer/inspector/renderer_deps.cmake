# The inspector draws with Dear ImGui (Debian's libimgui-dev): its library for the core and the
# SDL2 platform back end, and the Vulkan back end the package ships as source (found by the
# top-level CMakeLists.txt, also where dpkg left the package's documentation out), built here
# to load every Vulkan function through the device's own loader instead of binding to the
# loader library's symbols.
find_package(SDL2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MORVA_IMGUI REQUIRED IMPORTED_TARGET imgui=1.86)
add_library(morva_imgui_vulkan STATIC ${MORVA_IMGUI_VULKAN_SOURCE})
target_compile_definitions(morva_imgui_vulkan PUBLIC IMGUI_IMPL_VULKAN_NO_PROTOTYPES)
target_include_directories(morva_imgui_vulkan SYSTEM PRIVATE /usr/include/imgui/backends)
target_link_libraries(morva_imgui_vulkan PUBLIC PkgConfig::MORVA_IMGUI)
target_compile_options(morva_imgui_vulkan PRIVATE -w)
target_link_libraries(morva_renderer_inspector PUBLIC morva_imgui_vulkan PkgConfig::MORVA_IMGUI SDL2::SDL2)
target_include_directories(morva_renderer_inspector SYSTEM PUBLIC /usr/include/imgui)
