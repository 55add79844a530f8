# The draw-call presets hash their keys with XXH3.
target_link_libraries(morva_renderer_records PUBLIC xxhash)
