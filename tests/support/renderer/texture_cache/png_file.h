#pragma once
// A PNG file of width x height RGBA8 texels in a fixed pattern (shifted by `seed`), made with
// stb; `pixels`, when given, receives the texels the file holds.
#include <cstdint>
#include <vector>

#include <stb/stb_image_write.h>

namespace texturetest {

inline std::vector<uint8_t> makePNG(uint32_t width, uint32_t height, std::vector<uint8_t>* pixels = nullptr, uint8_t seed = 0) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i++) {
        rgba[i] = uint8_t(i * 13 + (i >> 7) + seed);
    }
    std::vector<uint8_t> file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &file, int(width), int(height), 4, rgba.data(), int(width * 4));
    if (pixels) *pixels = rgba;
    return file;
}

}  // namespace texturetest
