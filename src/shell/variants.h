#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "recomp/context.h"

// The four cartridge variants, storing images and choosing the session's variant.
namespace morva {

struct Variant {
    const char* game_id;
    const char* display_name;
    const char* name;         // "the original" for variant 0
    const char* description;  // "the NTSC-U 1.0 ROM", ...
    const char* pak_file;
};
// The row for a variant value (anything outside 1 to 3 is the original).
const Variant& variant_info(int variant);

// Expected image digests (XXH3-64), in variant order. They are build settings: the images
// are not ours to carry.
std::array<uint64_t, 4> built_in_digests();

// Registers the four entries with the runtime in the order 0..3.
void register_variants(GameFunction entry, const std::array<uint64_t, 4>& digests = built_in_digests());
bool variant_has_image(int variant);
bool variant_image_missing();
// Checks a file against the variants and stores it, or ends the process with its refusal.
void store_image(const std::filesystem::path& path);
// Offers the files of the ROMs folders next to the executable to the variants still
// missing an image. `exe_folder` empty: the executable's folder.
void scan_rom_folders(const std::filesystem::path& exe_folder = {});
// Makes sure the session's variant has an image; leaves the choice in game.rom_patch.
void choose_variant(int command_line_variant, bool report_run);

// What the shell's window layer provides: an information box and the file picker.
struct PickResult {
    enum Status { chosen, cancelled, no_picker, failed } status;
    std::string path;   // UTF-8, when chosen
    std::string error;  // when no_picker or failed
};
using InfoBoxHook = void (*)(const char* title, const char* text);
using FilePickerHook = PickResult (*)(const char* filter_name, const char* extensions);
void set_info_box_hook(InfoBoxHook hook);
void set_file_picker_hook(FilePickerHook hook);

}  // namespace morva
