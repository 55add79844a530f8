# The display-list interpreter reads the memory image's layout from the runtime and hashes
# microcode with XXH3; the workload's buffers are render-interface objects.
target_link_libraries(morva_renderer_gbi PUBLIC morva_runtime morva_rhi xxhash)
