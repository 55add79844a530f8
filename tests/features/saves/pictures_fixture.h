#pragma once
// Save pictures on a scratch folder: the game's small picture planted at 0x80400000 with its
// pointer in the word at 0x800DA4F0, the shell's capture as a double that keeps each request
// (answered at once with a planted read-back, or held for the test to answer), and pictures
// and JPEG files made by the test.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit.h"
#include "picture.h"
#include "saves/saves.h"

namespace pictest {

using PictureBytes = std::vector<uint8_t>;
using Done = std::function<void(std::vector<uint8_t>, uint32_t, uint32_t)>;

inline constexpr uint32_t kPicturePointer = 0x800DA4F0;
inline constexpr uint32_t kSmallPicture = 0x80400000;

// FNV-1a 64 over the 4096 bytes at a console address, in the game's byte order.
inline uint64_t fnv_at(uint32_t address) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < 4096; i++) h = (h ^ kit::r8(address + i)) * 0x100000001b3ull;
    return h;
}
inline std::string file_of(uint64_t id) {
    char s[24];
    std::snprintf(s, sizeof s, "%016" PRIx64 ".jpg", id);
    return s;
}
// A small picture at `address` patterned by `seed`; the held picture's word set to it.
inline uint64_t plant_small(uint32_t address, uint8_t seed, bool hold = true) {
    for (uint32_t i = 0; i < 4096; i++) kit::w8(address + i, static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8)));
    if (hold) kit::w32(kPicturePointer, address);
    return fnv_at(address);
}
// A smooth RGBA picture whose every pixel tells its place (JPEG keeps it within a few steps).
inline PictureBytes gradient(uint32_t w, uint32_t h, uint8_t alpha = 255) {
    PictureBytes b(std::size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t* p = &b[(std::size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            p[2] = uint8_t(128 + ((x + y) % 64));
            p[3] = alpha;
        }
    return b;
}
inline void append_to(void* ctx, void* data, int size) {
    auto* out = static_cast<PictureBytes*>(ctx);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
inline PictureBytes jpeg_of(const PictureBytes& rgba, uint32_t w, uint32_t h, int quality = 95) {
    PictureBytes out;
    stbi_write_jpg_to_func(append_to, &out, int(w), int(h), 4, rgba.data(), quality);
    return out;
}
struct Decoded {
    PictureBytes rgba;
    int w = 0, h = 0;
};
inline Decoded decode(const PictureBytes& jpeg) {
    Decoded d;
    int n = 0;
    stbi_uc* p = stbi_load_from_memory(jpeg.data(), int(jpeg.size()), &d.w, &d.h, &n, 4);
    if (p) d.rgba.assign(p, p + std::size_t(d.w) * d.h * 4);
    stbi_image_free(p);
    return d;
}
inline PictureBytes bytes_of(const std::filesystem::path& p) {
    const std::string s = kit::read_file(p);
    return PictureBytes(s.begin(), s.end());
}
inline void put(const std::filesystem::path& p, const PictureBytes& b) { kit::write_file(p, std::string(b.begin(), b.end())); }

// The mean and largest difference of the colour channels of two pictures of one size.
struct Difference {
    double mean = 0;
    int largest = 0;
};
inline Difference difference(const PictureBytes& a, const PictureBytes& b) {
    Difference d;
    if (a.size() != b.size() || a.empty()) return {1e9, 255};
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i++) {
        if (i % 4 == 3) continue;
        const int e = std::abs(int(a[i]) - int(b[i]));
        d.mean += e;
        d.largest = std::max(d.largest, e);
        n++;
    }
    d.mean /= double(n);
    return d;
}

struct CaptureRequest {
    uint32_t address = 0;
    float rect[4] = {};
    Done done;
};

// What the capture double does with a request.
struct CaptureDouble {
    std::mutex m;
    std::vector<CaptureRequest> requests;
    bool answer_at_once = true;
    PictureBytes pixels;
    uint32_t w = 0, h = 0;
};
inline CaptureDouble& capture() {
    static CaptureDouble c;
    return c;
}
inline void capture_region(uint32_t address, float l, float t, float r, float b, Done done) {
    CaptureDouble& c = capture();
    PictureBytes pixels;
    uint32_t w = 0, h = 0;
    bool now = false;
    {
        std::lock_guard lock(c.m);
        c.requests.push_back({address, {l, t, r, b}, done});
        now = c.answer_at_once;
        pixels = c.pixels;
        w = c.w;
        h = c.h;
    }
    if (now) done(std::move(pixels), w, h);
}

class PictureTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        morva::reset_save_pictures();
        morva::set_native_save_in_progress(false);
        {
            std::lock_guard lock(capture().m);
            capture().requests.clear();
            capture().answer_at_once = true;
            capture().pixels = gradient(128, 64);
            capture().w = 128;
            capture().h = 64;
        }
        morva::SavesServices services;
        services.renderer.capture_framebuffer_region = capture_region;
        morva::set_saves_services(services);
        morva_pictures_set_path(folder());
    }
    void TearDown() override {
        EXPECT_TRUE(morva::save_picture_writers_idle(std::chrono::seconds(60)));
        morva::set_saves_services({});
        morva_pictures_set_path({});
        morva::reset_save_pictures();
        RdramTest::TearDown();
    }
    std::filesystem::path folder() const { return dir / "saves" / "save-pictures"; }
    // The game takes its picture: the hook called as the game's copy routine left its
    // rectangle on the stack.
    void take(uint32_t left = 40, uint32_t top = 60, uint32_t right = 280, uint32_t bottom = 240) {
        kit::call(morva::morva_save_picture_taken, 0u, 0u, 0u, 0u, left, top, right, bottom);
    }
    void saved() { kit::call(morva::morva_save_picture_saved, 0u); }
    bool idle() { return morva::save_picture_writers_idle(std::chrono::seconds(60)); }
    std::vector<std::string> folder_names() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder(), ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    kit::TempDir dir;
};

}  // namespace pictest
