// Save pictures taken and written: when the game takes its small save picture the renderer is
// asked for the same part of its own frame buffer; when the game copies the small picture into
// the data of one of its own saves, the high-resolution one is written as
// "save-pictures/<id>.jpg" by a detached writer thread, and the folder kept to 256 pictures.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/env.h"
#include "platform/files.h"
#include "pictures_local.h"
#include "saves_local.h"
#include "memory/memory.h"

namespace morva {
namespace saves {
namespace {

// One file to write, owned by its writer thread.
struct SavePictureJob {
    SavePictureId id = 0;
    // Shared with the cache: if the cache drops the picture meanwhile, this reference keeps the
    // pixels alive and out of the spare buffers until the file is written.
    std::shared_ptr<const SavePicture> picture;
    std::filesystem::path path;
};

// The writers still running (tests wait for them to end).
std::mutex g_writers_mutex;
std::condition_variable g_writers_done;
// Guarded by g_writers_mutex.
int g_writers = 0;

// The JPEG encoder hands its output over in pieces, so each call adds to the end of the vector
// passed as context.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Keeps the newest 256 ".jpg" files of the folder; the file just written is never one to go,
// whatever its time stamp says.
void prune_pictures(const std::filesystem::path& written) {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    const fs::path folder = written.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (p.extension() != ".jpg") continue;
        std::error_code time_ec;
        fs::file_time_type t = fs::last_write_time(p, time_ec);
        // A file whose time cannot be read counts as the oldest, so it is among the first to go.
        if (time_ec) t = fs::file_time_type::min();
        files.emplace_back(t, p);
    }
    if (files.size() <= max_picture_files) return;
    std::sort(files.begin(), files.end());
    // With 258 files the excess is 2. If the file just written sorts first, it is passed over
    // without being counted, and the second and third go instead.
    std::size_t excess = files.size() - max_picture_files;
    for (const auto& [time, path] : files) {
        if (excess == 0) break;
        if (path == written) continue;
        fs::remove(path, ec);
        excess--;
    }
}

// Runs on the writer thread without pictures_mutex, so encoding and disk work hold up neither the
// game nor the renderer.
void write_save_picture(SavePictureJob job) {
    std::error_code ec;
    std::filesystem::create_directories(job.path.parent_path(), ec);
    const std::vector<uint8_t> jpeg = encode_jpeg(*job.picture, 95);
    std::string error;
    // A picture saved twice in a row can have two writers on the same path at once, hence a
    // temporary name of its own for each.
    const bool written =
        !jpeg.empty() &&
        platform::write_file_atomic(job.path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()),
                                    &error, nullptr, platform::FolderSync::after_rename, nullptr,
                                    platform::TempName::unique);
    if (!written) {
        std::fprintf(stderr, "Save picture: could not write %s.tmp\n", job.path.string().c_str());
        if (!error.empty()) std::fprintf(stderr, "Save picture: %s\n", error.c_str());
        return;
    }
    if (picture_log()) {
        std::printf("Save picture %016" PRIx64 ": wrote %s\n", job.id, job.path.string().c_str());
        std::fflush(stdout);
    }
    prune_pictures(job.path);
}

void start_writer(SavePictureJob job) {
    {
        // Counted before the thread exists: counted inside it, a wait begun right after this call
        // could find zero writers and end too early.
        std::lock_guard lock(g_writers_mutex);
        g_writers++;
    }
    auto body = [](SavePictureJob j) {
        write_save_picture(std::move(j));
        std::lock_guard lock(g_writers_mutex);
        g_writers--;
        g_writers_done.notify_all();
    };
    // Copied first, because the job is moved away below and the catch block still needs the path.
    const std::string path = job.path.string();
    try {
        std::thread(body, std::move(job)).detach();
    } catch (const std::system_error& e) {
        // The game goes on; only this file is not written.
        std::fprintf(stderr, "Save picture: could not start the writer of %s: %s\n", path.c_str(), e.what());
        // The thread never ran, so its body cannot lower the count; without this a wait for idle
        // writers would last until its deadline.
        std::lock_guard lock(g_writers_mutex);
        g_writers--;
        g_writers_done.notify_all();
    }
}

// The game's current small picture, when it holds one the hooks may follow.
std::optional<uint32_t> held_picture(uint8_t* rdram) {
    const uint32_t p = recomp::mem_u32(rdram, game::mem::save_picture);
    if (!valid_picture_pointer(p)) return std::nullopt;
    return p;
}

}  // namespace

std::filesystem::path picture_path_locked(SavePictureId id) {
    char name[24];
    // Sixteen digits, ".jpg" and the terminator take 21 of the 24 bytes. Id 0x1f gives
    // "000000000000001f.jpg".
    std::snprintf(name, sizeof name, "%016" PRIx64 ".jpg", id);
    return pictures_folder_locked() / name;
}

bool picture_log() {
    static const bool on = platform::env_switch("MORVA_PICTURE_LOG").has_value();
    return on;
}

std::vector<uint8_t> encode_jpeg(const SavePicture& picture, int quality) {
    std::vector<uint8_t> out;
    // The encoder reads width * height * 4 bytes without knowing the buffer's length, so a size
    // that does not match is turned away here.
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::size_t(picture.width) * picture.height * 4)
        return out;
    if (stbi_write_jpg_to_func(append_bytes, &out, int(picture.width), int(picture.height), 4, picture.rgba.data(),
                               quality) == 0)
        out.clear();
    return out;
}

}  // namespace saves

using namespace saves;

// Hashes the small picture's bytes, so the same pixels give the same id at whatever address they
// lie. Files are named by this id: a change to the hash would leave the pictures already written
// unfound.
SavePictureId save_picture_id(uint8_t* rdram, uint32_t address) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < save_picture_bytes; i++) h = (h ^ recomp::mem_u8(rdram, address + i)) * 0x100000001b3ull;
    return h;
}

std::filesystem::path save_picture_path(SavePictureId id) {
    std::lock_guard lock(pictures_mutex());
    return picture_path_locked(id);
}

void set_native_save_in_progress(bool on) { state().native_save_in_progress = on; }

void morva_save_picture_taken(uint8_t* rdram, recomp_context* ctx) {
    const auto p = held_picture(rdram);
    if (!p) return;
    // Taken now and captured by value below, since the game may have changed its small picture by
    // the time the renderer answers.
    const SavePictureId id = save_picture_id(rdram, *p);
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    float rect[4];
    // Each corner coordinate is the low 16 bits of a stack word: 0x0001013F gives 319.
    for (uint32_t i = 0; i < 4; i++) rect[i] = float(recomp::mem_u32(rdram, sp + 0x10 + 4 * i) & 0xFFFFu);
    const uint32_t index = recomp::mem_u8(rdram, game::mem::gfx_frame_index);
    // The index picks one of the 4-byte frame buffer pointers; the mask makes it a physical
    // address, 0x80200000 becoming 0x00200000.
    const uint32_t frame = recomp::mem_u32(rdram, game::mem::gfx_frame_buffer + 4 * index) & 0x1FFFFFFFu;
    {
        std::lock_guard lock(pictures_mutex());
        // Kept so that the texture replacement, which is given no memory pointer, can hash the
        // small picture again.
        picture_state().rdram = rdram;
    }
    if (picture_log()) {
        std::printf("Save picture %016" PRIx64 ": taken from %06X (%.0f,%.0f to %.0f,%.0f)\n", id, frame, rect[0],
                    rect[1], rect[2], rect[3]);
        std::fflush(stdout);
    }
    auto done = [id](std::vector<uint8_t> pixels, uint32_t width, uint32_t height) {
        take_picture_done(id, std::move(pixels), width, height);
    };
    if (const auto capture = saves_services().renderer.capture_framebuffer_region)
        capture(frame, rect[0], rect[1], rect[2], rect[3], done);
    else
        done({}, 0, 0);
}

void morva_save_picture_saved(uint8_t* rdram, recomp_context*) {
    const auto p = held_picture(rdram);
    if (!p || native_save_in_progress()) return;
    const SavePictureId id = save_picture_id(rdram, *p);
    // Held while start_writer takes g_writers_mutex. The writers never take pictures_mutex, so the
    // two are locked in one order only.
    std::lock_guard lock(pictures_mutex());
    const PictureState& s = picture_state();
    // Looks in memory only, not through find_save_picture: a picture that would have to come from
    // its file needs no writing.
    const auto it = s.cache.find(id);
    if (it != s.cache.end() && !pictures_folder_locked().empty()) {
        start_writer(SavePictureJob{id, it->second, picture_path_locked(id)});
    } else if (picture_log()) {
        std::printf("Save picture %016" PRIx64 ": saved without a copy\n", id);
        std::fflush(stdout);
    }
}

// True once no writer runs, false if some still do at the deadline; a deadline of zero just
// checks.
bool save_picture_writers_idle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(g_writers_mutex);
    return g_writers_done.wait_for(lock, deadline, [] { return g_writers == 0; });
}

}  // namespace morva
