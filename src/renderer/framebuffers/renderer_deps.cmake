# Frame matching and the framebuffer and target managers hash with XXH3.
target_link_libraries(morva_renderer_framebuffers PUBLIC xxhash)
