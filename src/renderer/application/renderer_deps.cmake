# The application's window is an SDL window.
find_package(SDL2 REQUIRED)
target_link_libraries(morva_renderer PUBLIC SDL2::SDL2)
