#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "recomp/context.h"

// Saves and fair play.
//   paths.cpp        morva_pictures_set_path and its reader
//   pak_image.cpp    the Controller Pak image file: the console's four card accesses served
//                    from a 32 KiB file, created, reloaded when replaced on disk, rewritten
//                    after every block write; morva_pak_set_path
//   pak_backups.cpp  dated backups of the pack, kept copies, emulator pack files taken in
//   pak.h            the pack layer's shared record and steps (inside the area)
//   notices.cpp      show_toast: the one notice line over the game's picture

// The Controller Pak file (kept under the Controller Pak mutex). Set once before the game
// runs; an image already open stays open.
void morva_pak_set_path(const std::filesystem::path& path);
std::filesystem::path morva_pak_path();
// The save-pictures folder (kept under the save-pictures mutex).
void morva_pictures_set_path(const std::filesystem::path& folder);
std::filesystem::path morva_pictures_path();

namespace morva {

// What the Controller Pak store takes from the program above it.
struct PakServices {
    int (*save_backups)() = nullptr;   // the setting game.save_backups; none: 20, its default
    std::tm (*local_time)() = nullptr; // the local date and time for backup names; none: the system's
};
void set_pak_services(const PakServices& services);
// Makes the four replacements below the console's Controller Pak page store.
void install_pak_store();
// Forgets the path, the open image and the clocks, as at the start of a run (tests).
void reset_pak_store();

// Notices: one line over the game's picture, replaced by the next. Returns the monotonic
// time (ns) at which it stops being shown.
int64_t show_toast(const char* text, uint32_t duration_ms);
// A notice from start-up, shown for the first 15 seconds.
void show_startup_notice(const std::string& text);
// What the overlay draws now: the text and the time it has left; nothing when no notice is
// showing.
struct Notice {
    std::string text;
    int64_t ns_left = 0;
};
std::optional<Notice> current_notice();

}  // namespace morva

namespace game {
GAME_FUNC(osPfsIsPlug_recomp);       // queue (ignored), address of the plugged-pattern byte -> 0
GAME_FUNC(__osPfsGetStatus_recomp);  // queue (ignored), channel -> 0 for channel 0, else 1
GAME_FUNC(__osContRamRead_recomp);   // queue, channel, block, buffer -> 0, 1 or 4
GAME_FUNC(__osContRamWrite_recomp);  // queue, channel, block, buffer, force flag -> 0, 1 or 4
}  // namespace game
