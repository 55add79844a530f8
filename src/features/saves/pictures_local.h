#pragma once
// What the two save-picture files share inside the area: the one mutex, the folder and the
// memory cache it guards, the log switch. The game's main thread, the renderer's workload
// thread (a picture answered) and a renderer thread (texture replacement) meet only here.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "saves.h"
#include "saves_local.h"

namespace morva::saves {

// Guards the folder and every member of PictureState.
std::mutex& pictures_mutex();
// The folder; the caller holds pictures_mutex.
const std::filesystem::path& pictures_folder_locked();
// The folder joined with "%016llx.jpg"; the caller holds pictures_mutex.
std::filesystem::path picture_path_locked(SavePictureId id);

struct PictureState {
    std::map<SavePictureId, std::shared_ptr<const SavePicture>> cache;  // at most 6
    std::deque<SavePictureId> order;                                     // stored, oldest first
    std::set<SavePictureId> missing;                                     // files that failed this run
    std::vector<std::pair<uint32_t, SavePictureId>> drawn;               // (physical address, id), oldest first
    uint8_t* rdram = nullptr;                                            // game memory as last seen
};
// The caller holds pictures_mutex.
PictureState& picture_state();
// With the mutex held by `lock`: the cached picture, else the one its file holds (then
// cached). A file is read and decoded with the lock let go for that time.
std::shared_ptr<const SavePicture> find_save_picture(std::unique_lock<std::mutex>& lock, SavePictureId id);
void store_save_picture(SavePictureId id, std::shared_ptr<const SavePicture> picture);

// MORVA_PICTURE_LOG, read once.
bool picture_log();
// A baseline JPEG of RGBA8 pixels at a quality; empty when the encoding failed.
std::vector<uint8_t> encode_jpeg(const SavePicture& picture, int quality);

// A small picture's address the hooks may follow: its 4096 bytes inside the game's memory.
inline bool valid_picture_pointer(uint32_t p) {
    return p != 0 && game::mem::valid_game_pointer(p) && game::mem::valid_game_pointer(p + save_picture_bytes - 4);
}

inline constexpr std::size_t max_cached_pictures = 6, max_drawn_pictures = 8, max_picture_files = 256;
inline constexpr uint32_t max_kept_lines = 720;

}  // namespace morva::saves
