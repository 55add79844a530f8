# The texture cache hashes texture memory with XXH3 and decodes PNG files with stb_image.
target_link_libraries(morva_renderer_texture_cache PUBLIC xxhash PRIVATE stb)
