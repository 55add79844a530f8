# The application reads the function keys from SDL's events.
find_package(SDL2 REQUIRED)
target_link_libraries(morva_renderer_application PUBLIC SDL2::SDL2)
