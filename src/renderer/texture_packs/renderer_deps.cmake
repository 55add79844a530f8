# Texture packs: zip archives inflate with zlib (raw deflate) and zstd; the pack database
# and presets are JSON.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MORVA_ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(nlohmann_json REQUIRED)
target_link_libraries(morva_renderer_texture_packs PUBLIC ZLIB::ZLIB PkgConfig::MORVA_ZSTD nlohmann_json::nlohmann_json)
