#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "recomp/context.h"

// Cartridge DMA (the game's peripheral-interface transfers) and the cartridge's save memory.
// Reads copy straight from the runtime's cartridge image or the save buffer into rdram in
// console byte order and post the completion as a host message. Every transfer is clamped to
// the image, the save buffer and usable rdram; a clamped transfer is reported on standard
// error and never reads or writes past an end.
namespace recomp {

enum class SaveType : int32_t { None = 0, Eep4k = 1, Eep16k = 2, Sram = 3, Flashram = 4, AllowAll = 5 };

inline constexpr uint32_t phys_save_base = 0x08000000u;
inline constexpr uint32_t phys_rom_base = 0x10000000u;

// direction 0: cartridge -> rdram; 1: rdram -> cartridge save memory.
void do_dma(uint8_t* rdram, uint32_t queue, uint32_t rdram_address, uint32_t physical_address, uint32_t size,
            uint32_t direction);
// The ROM branch of do_dma without a completion message (the boot's code copy).
void do_rom_read(uint8_t* rdram, uint32_t rdram_address, uint32_t physical_address, uint32_t size);

// The runtime's cartridge image (normalised, big-endian).
void set_rom(std::vector<uint8_t> bytes);
std::pair<const uint8_t*, std::size_t> get_rom();

// Save memory.
void set_save_type(int32_t type);
SaveType get_save_type();
bool sram_allowed();
std::size_t save_size(int32_t type);
// At boot: the save file of the selected game, the buffer, and the save writer thread.
void init_saving(uint8_t* rdram, const std::string& game_id);
// Copies `size` bytes from rdram into the save buffer at `offset` and wakes the writer.
void save_write(uint8_t* rdram, uint32_t rdram_address, uint32_t offset, uint32_t size);
// Switches to saves/<folder>/<name>.bin (directly in saves when folder is empty) once any
// pending write has gone to the old file, and reads the new file into the buffer. Both names
// must be plain file names: no separators, "..", absolute paths or NUL; false (nothing
// changes) otherwise.
bool change_save_file(const std::string& folder, const std::string& name);
std::filesystem::path get_save_file_path();
// A copy of the save buffer (tests and tools).
std::vector<uint8_t> save_buffer_copy();
// Joins the writer (at shutdown, after the exit flag); anything still pending is written.
void join_save_writer();

// True when `name` can stand as one file-name component: not empty, no '/', '\\', ':' or
// NUL, not "." or "..".
bool is_plain_file_name(const std::string& name);

}  // namespace recomp

namespace game {
GAME_FUNC(osPiStartDma_recomp);      // message, priority, direction, cart address; rdram address, size, queue on the stack
GAME_FUNC(osEPiRawStartDma_recomp);  // never called by this game: fatal
}  // namespace game
