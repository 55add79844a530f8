# The window the present queue draws into is an SDL window.
find_package(SDL2 REQUIRED)
target_link_libraries(morva_renderer_queues PUBLIC SDL2::SDL2)
