/*
 * Writes texel arrays as PNG files named after the running GoogleTest test. writeTestPicture()
 * picks a name, writePicture() enlarges and encodes the texels, and picturePath() decides the
 * folder for both the write and the failure message. The per-name counts live as long as the
 * process and are guarded by a mutex.
 */
#include "picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace testkit {

std::string picturePath(const std::string& file) {
    const std::filesystem::path path(file);
    if (path.is_absolute()) return file;
    const std::filesystem::path folder(MORVA_TEST_OUTPUT_DIR);
    // With the error code a failure here does not throw; it shows later as a failed write.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return (folder / path).string();
}

bool writePicture(const std::string& file, const uint32_t* texels, uint32_t width, uint32_t height, uint32_t zoom, bool opaque) {
    if (width == 0 || height == 0 || zoom == 0) return false;
    const std::string path = picturePath(file);
    const uint32_t channels = opaque ? 3 : 4;
    const size_t outWidth = size_t(width) * zoom, outHeight = size_t(height) * zoom;
    std::vector<uint8_t> bytes(outWidth * outHeight * channels);
    for (size_t y = 0; y < outHeight; y++) {
        for (size_t x = 0; x < outWidth; x++) {
            // Integer division repeats texels: at zoom 3, output columns 0 to 2 read texel 0 and
            // column 3 reads texel 1.
            const uint32_t t = texels[(y / zoom) * width + x / zoom];
            uint8_t* out = &bytes[(y * outWidth + x) * channels];
            // Bytes are taken from the low end, R first, so three channels simply stop before
            // alpha.
            for (uint32_t c = 0; c < channels; c++) out[c] = uint8_t(t >> (8 * c));
        }
    }
    return stbi_write_png(path.c_str(), int(outWidth), int(outHeight), int(channels), bytes.data(), int(outWidth * channels)) != 0;
}

std::string pictureName(const std::string& suffix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "picture";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name + suffix + ".png";
}

void writeTestPicture(const uint32_t* texels, uint32_t width, uint32_t height, uint32_t zoom, bool opaque) {
    static std::mutex mutex;
    static std::map<std::string, uint32_t> counts;
    std::string base = pictureName();
    uint32_t n;
    {
        std::lock_guard lock(mutex);
        n = ++counts[base];
    }
    const std::string file = n == 1 ? base : pictureName("_" + std::to_string(n));
    EXPECT_TRUE(writePicture(file, texels, width, height, zoom, opaque)) << "could not write " << picturePath(file);
}

} // namespace testkit
