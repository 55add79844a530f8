#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recomp/context.h"

// The games the shell registers, their cartridge images and the stored copies.
namespace recomp {

// No cartridge is larger than 64 MiB; a bigger image (or a patch that would build one) is
// refused without reading or reserving it whole.
inline constexpr uint64_t max_image_size = 64ull * 1024 * 1024;

struct GameEntry {
    uint64_t rom_hash = 0;        // XXH3-64 of the whole normalised image
    std::string internal_name;    // as the cartridge header holds it at 0x20
    std::string display_name;     // must not be empty
    std::string game_id;          // key of the game map; names the stored copy "<id>.z64"
    std::string mod_game_id;      // empty: the game takes no mods
    int32_t save_type = 0;
    std::vector<uint8_t> (*decompression_routine)(const std::vector<uint8_t>&) = nullptr;
    bool has_compressed_code = false;
    int64_t entrypoint_address = 0;
    GameFunction entrypoint = nullptr;
    GameFunction thread_create_callback = nullptr;
    GameFunction on_init_callback = nullptr;
};

enum class RomCheck : int {
    Valid = 0,
    ErrorOpening = 1,
    NotARom = 2,
    IncorrectRom = 3,
    IncorrectVersion = 5,
    GameNotFound = 6,
    // A matching image whose stored copy could not be written: never reported as accepted.
    ErrorStoring = 4,
};

void set_config_folder(const std::filesystem::path& path);
std::filesystem::path get_config_folder();

bool register_game(const GameEntry& entry);
RomCheck check_and_store_rom(const std::filesystem::path& path, const std::string& game_id);
void check_all_stored_roms();
bool game_has_valid_rom(const std::string& game_id);
bool reopen_stored_rom(const std::string& game_id);
void list_games();

// The registered entry, or nullptr.
const GameEntry* find_game(const std::string& game_id);
// Registered game ids in map order.
std::vector<std::string> registered_game_ids();
// Path of a game's stored copy.
std::filesystem::path stored_rom_path(const std::string& game_id);
// The cartridge image of the game being booted (normalised, big-endian; kept with the
// cartridge DMA, pi.h).
const std::vector<uint8_t>& rom_image();

// Normalises a cartridge image to big-endian in place (after padding to a multiple of 4).
// Returns false when the first bytes are none of the three byte-order marks.
bool normalise_rom_byte_order(std::vector<uint8_t>& bytes);

// Forgets every registration, the valid set and the image (tests only).
void reset_games_for_test();

}  // namespace recomp
