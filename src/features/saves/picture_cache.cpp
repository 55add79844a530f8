// The save pictures kept in memory (the six stored last), read back from their files when a
// save shows one again, and drawn in place of the game's 64x32 pictures: the page-draw hook
// notes each small picture drawn, and the renderer's texture replacement asks for the part of
// the high-resolution picture that stands for a texture inside one.
#include <stb/stb_image.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/files.h"
#include "pictures_local.h"
#include "saves_local.h"
#include "memory/memory.h"

namespace morva {
namespace saves {
namespace {

PictureState g_pictures;

// A picture file larger than this is no save picture; a side longer than this either.
inline constexpr uint64_t max_picture_file_bytes = 64ull << 20;
inline constexpr int max_picture_side = 8192;

// Pixel buffers a read-back reuses. Reading a save picture back fills a picture's worth of
// pixels (3.7 MB at 1280x720): taken fresh every time, its pages are faulted in again on every
// read, which costs more than the decoding. The pixels go into the buffer of a picture the
// cache let go of, when one of exactly their size is free (save pictures all have one size).
// Buffers are never bigger than what they hold, and the file's bytes are read into a buffer
// of their own: a read past either stays a read past an allocation. A kept buffer is no
// bigger than this.
inline constexpr std::size_t max_kept_buffer_bytes = 16u << 20;
inline constexpr std::size_t max_spare_pixel_buffers = 2;

std::mutex g_spare_mutex;
std::vector<std::vector<uint8_t>> g_spare_pixels;  // guarded by g_spare_mutex

std::vector<uint8_t> take_pixel_buffer(std::size_t bytes) {
    std::lock_guard lock(g_spare_mutex);
    for (auto it = g_spare_pixels.begin(); it != g_spare_pixels.end(); ++it)
        if (it->capacity() == bytes) {
            std::vector<uint8_t> out = std::move(*it);
            g_spare_pixels.erase(it);
            return out;
        }
    return {};
}

// A picture no one else holds gives its pixel buffer back.
void recycle_picture(std::shared_ptr<const SavePicture>& picture) {
    if (!picture || picture.use_count() != 1) return;
    // The cache made the picture, as a non-const object, and holds its only reference.
    std::vector<uint8_t> pixels = std::move(const_cast<SavePicture&>(*picture).rgba);
    picture.reset();
    if (pixels.capacity() == 0 || pixels.capacity() > max_kept_buffer_bytes) return;
    std::lock_guard lock(g_spare_mutex);
    if (g_spare_pixels.size() < max_spare_pixel_buffers) g_spare_pixels.push_back(std::move(pixels));
}

// The picture a file holds, or none: checked for its size before anything is decoded, so that
// no file can make the decoder ask for more memory than a save picture needs.
std::shared_ptr<const SavePicture> decode_picture_file(const std::filesystem::path& path) {
    std::string bytes;
    if (!platform::read_regular_file(path, bytes, max_picture_file_bytes).empty() || bytes.empty()) return nullptr;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = int(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &w, &h, &channels) || w <= 0 || h <= 0 || w > max_picture_side ||
        h > max_picture_side)
        return nullptr;
    stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
    if (pixels == nullptr) return nullptr;
    auto picture = std::make_shared<SavePicture>();
    picture->width = uint32_t(w);
    picture->height = uint32_t(h);
    const std::size_t count = std::size_t(w) * std::size_t(h) * 4;
    picture->rgba = take_pixel_buffer(count);
    picture->rgba.assign(pixels, pixels + count);
    stbi_image_free(pixels);
    return picture;
}

// The picture kept of a read-back: as it came up to 720 lines, else shrunk by the whole factor
// that brings it to 720 lines or fewer, each pixel the rounded mean of its block.
SavePicture keep_picture(std::vector<uint8_t> pixels, uint32_t w, uint32_t h) {
    SavePicture kept;
    if (h <= max_kept_lines) {
        kept.rgba = std::move(pixels);
        kept.width = w;
        kept.height = h;
        return kept;
    }
    const uint32_t n = (h + max_kept_lines - 1) / max_kept_lines;
    kept.width = w / n;
    kept.height = h / n;
    kept.rgba.resize(std::size_t(kept.width) * kept.height * 4);
    const uint32_t area = n * n;
    for (uint32_t y = 0; y < kept.height; y++) {
        for (uint32_t x = 0; x < kept.width; x++) {
            uint32_t sum[3] = {0, 0, 0};
            for (uint32_t dy = 0; dy < n; dy++) {
                const uint8_t* row = pixels.data() + (std::size_t(y * n + dy) * w + std::size_t(x) * n) * 4;
                for (uint32_t dx = 0; dx < n; dx++)
                    for (int c = 0; c < 3; c++) sum[c] += row[dx * 4 + c];
            }
            uint8_t* out = kept.rgba.data() + (std::size_t(y) * kept.width + x) * 4;
            for (int c = 0; c < 3; c++) out[c] = uint8_t((sum[c] + area / 2) / area);
            out[3] = 255;
        }
    }
    return kept;
}

void log_line(const char* format, auto... args) {
    if (!picture_log()) return;
    std::printf(format, args...);
    std::fflush(stdout);
}

}  // namespace

PictureState& picture_state() { return g_pictures; }

void store_save_picture(SavePictureId id, std::shared_ptr<const SavePicture> picture) {
    PictureState& s = g_pictures;
    s.cache[id] = std::move(picture);
    s.missing.erase(id);
    if (const auto it = std::find(s.order.begin(), s.order.end(), id); it != s.order.end()) s.order.erase(it);
    s.order.push_back(id);
    while (s.order.size() > max_cached_pictures) {
        if (const auto it = s.cache.find(s.order.front()); it != s.cache.end()) {
            recycle_picture(it->second);
            s.cache.erase(it);
        }
        s.order.pop_front();
    }
}

std::shared_ptr<const SavePicture> find_save_picture(std::unique_lock<std::mutex>& lock, SavePictureId id) {
    PictureState& s = g_pictures;
    if (const auto it = s.cache.find(id); it != s.cache.end()) return it->second;
    if (pictures_folder_locked().empty() || s.missing.count(id) != 0) return nullptr;
    const std::filesystem::path path = picture_path_locked(id);
    // A picture takes several frames' time to decode: the renderer's threads must not wait
    // for it, so the file is read with the lock let go.
    lock.unlock();
    std::shared_ptr<const SavePicture> picture = decode_picture_file(path);
    lock.lock();
    if (!picture) {
        s.missing.insert(id);
        return nullptr;
    }
    store_save_picture(id, picture);
    log_line("Save picture %016" PRIx64 ": read %s (%ux%u)\n", id, path.string().c_str(), picture->width,
             picture->height);
    return picture;
}

}  // namespace saves

using namespace saves;

void take_picture_done(SavePictureId id, std::vector<uint8_t> pixels, uint32_t width, uint32_t height) {
    if (pixels.empty() || width == 0 || height == 0 || pixels.size() != std::size_t(width) * height * 4) {
        log_line("Save picture %016" PRIx64 ": nothing to copy\n", id);
        return;
    }
    auto kept = std::make_shared<SavePicture>(keep_picture(std::move(pixels), width, height));
    log_line("Save picture %016" PRIx64 ": copied %ux%u, kept %ux%u\n", id, width, height, kept->width, kept->height);
    std::lock_guard lock(pictures_mutex());
    store_save_picture(id, std::move(kept));
}

std::shared_ptr<const SavePicture> lookup_save_picture(SavePictureId id) {
    std::unique_lock lock(pictures_mutex());
    return find_save_picture(lock, id);
}

void save_picture_drawn(uint8_t* rdram, uint32_t record) {
    if (!game::mem::valid_game_pointer(record)) return;
    if (recomp::mem_u16(rdram, record + mem::image_item::format) != 2 || recomp::mem_u16(rdram, record + mem::image_item::width) != 64 ||
        recomp::mem_u16(rdram, record + mem::image_item::height) != 32)
        return;
    const uint32_t pixels = recomp::mem_u32(rdram, record + mem::image_item::texels);
    if (!valid_picture_pointer(pixels)) return;
    const SavePictureId id = save_picture_id(rdram, pixels);
    const uint32_t address = pixels & 0x1FFFFFFFu;
    std::unique_lock lock(pictures_mutex());
    PictureState& s = g_pictures;
    s.rdram = rdram;
    const std::pair<uint32_t, SavePictureId> pair{address, id};
    if (std::find(s.drawn.begin(), s.drawn.end(), pair) != s.drawn.end()) return;
    if (!find_save_picture(lock, id)) return;
    std::erase_if(s.drawn, [&](const auto& p) { return p.first == address; });
    s.drawn.push_back(pair);
    if (s.drawn.size() > max_drawn_pictures) s.drawn.erase(s.drawn.begin());
    log_line("Save picture %016" PRIx64 ": drawn from %06X\n", id, address);
}

bool save_picture_texture(uint32_t a, uint16_t tw, uint16_t th, uint8_t format, uint8_t texel_size,
                          std::vector<uint8_t>& out, uint32_t& out_width, uint32_t& out_height) {
    if (tw == 0 || th == 0 || format != 0 || texel_size != 2) return false;
    std::lock_guard lock(pictures_mutex());
    const PictureState& s = g_pictures;
    if (s.rdram == nullptr) return false;
    const auto pair = std::find_if(s.drawn.begin(), s.drawn.end(), [a](const auto& p) {
        return p.first <= a && a - p.first < save_picture_bytes;
    });
    if (pair == s.drawn.end()) return false;
    if (save_picture_id(s.rdram, pair->first | recomp::rdram_base_address) != pair->second) return false;
    const auto cached = s.cache.find(pair->second);
    if (cached == s.cache.end()) return false;
    const SavePicture& picture = *cached->second;
    const uint32_t W = picture.width, H = picture.height;
    const uint32_t offset = a - pair->first;
    const uint32_t c = (offset / 2) % 64, r = offset / 128;
    const uint32_t x0 = c * W / 64, x1 = std::min(W, (c + tw) * W / 64);
    const uint32_t y0 = r * H / 32, y1 = std::min(H, (r + th) * H / 32);
    if (x0 >= x1 || y0 >= y1) return false;
    out.resize(std::size_t(x1 - x0) * (y1 - y0) * 4);
    for (uint32_t y = y0; y < y1; y++)
        std::copy_n(picture.rgba.data() + (std::size_t(y) * W + x0) * 4, std::size_t(x1 - x0) * 4,
                    out.data() + std::size_t(y - y0) * (x1 - x0) * 4);
    out_width = x1 - x0;
    out_height = y1 - y0;
    log_line("Save picture %016" PRIx64 ": replaces a %ux%u texture at %06X with %ux%u\n", pair->second, unsigned(tw),
             unsigned(th), a, out_width, out_height);
    return true;
}

bool save_picture_jpeg(uint8_t* rdram, std::vector<uint8_t>& jpeg) {
    const uint32_t p = recomp::mem_u32(rdram, game::mem::save_picture);
    if (!valid_picture_pointer(p)) return false;
    const SavePictureId id = save_picture_id(rdram, p);
    std::shared_ptr<const SavePicture> picture;
    {
        std::unique_lock lock(pictures_mutex());
        picture = find_save_picture(lock, id);
    }
    if (!picture) return false;
    jpeg = encode_jpeg(*picture, 90);
    return !jpeg.empty();
}

void reset_save_pictures() {
    std::lock_guard lock(pictures_mutex());
    for (auto& [id, picture] : g_pictures.cache) recycle_picture(picture);
    g_pictures = PictureState{};
}

}  // namespace morva
