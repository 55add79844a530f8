#pragma once
// The Controller Pak library: the card's file system and the start-up of a card handle.
//   pak.h          transfers to the page store, bank selection, identity check, inode pages
//                  (shared by the two files below; inside the area)
//   files.cpp      find, create, delete, describe, free space, read and write; bcopy, bcmp,
//                  __osSumcalc
//   startup.cpp    osPfsInitPak, osPfsRepairId, osGbpakInit and the identity block routines
#include <cstdint>

#include "memory/records/libs.h"
#include "recomp/context.h"

namespace game {

namespace pfs {
// The card's records: mem::pfs_handle, mem::pfs_dir, mem::pfs_state, mem::pfs_id
// (memory/records/libs.h).

// Result codes.
inline constexpr uint32_t err_nopack = 1, err_new_pack = 2, err_inconsistent = 3, err_contrfail = 4;
inline constexpr uint32_t err_invalid = 5, err_bad_data = 6, data_full = 7, dir_full = 8, err_exist = 9;
inline constexpr uint32_t err_id_fatal = 10, err_device = 11;

// Inode entries.
inline constexpr uint16_t page_end = 0x0001, page_free = 0x0003;

// Card layout: block addresses.
inline constexpr uint32_t block_size = 32, page_blocks = 8, pages_per_bank = 128;
inline constexpr uint32_t bank_register = 1024, label_block = 7, ram_check_block = 0;
inline constexpr uint32_t id_areas[4] = {1, 3, 4, 6};

// osGbpakInit's private queue, message slot and timer.
inline constexpr uint64_t gb_power_ticks = 9'000'000;  // 0.192 s at 46.875 MHz

}  // namespace pfs

GAME_FUNC(osPfsFindFile);        // (pfs, u16 company, u32 game, name or 0, ext or 0, s32* file) -> code
GAME_FUNC(osPfsAllocateFile);    // (pfs, u16 company, u32 game, name, ext, s32 size, s32* file) -> code
GAME_FUNC(osPfsDeleteFile);      // (pfs, u16 company, u32 game, name or 0, ext or 0) -> code
GAME_FUNC(osPfsFileState);       // (pfs, s32 file, OSPfsState*) -> code
GAME_FUNC(osPfsFreeBlocks);      // (pfs, s32* bytes) -> code
GAME_FUNC(osPfsReadWriteFile);   // (pfs, s32 file, u8 flag, s32 offset, s32 count, buffer) -> code
GAME_FUNC(__osCheckId);          // (pfs) -> 0, 2 or a transfer code
GAME_FUNC(__osPfsSelectBank);    // (pfs, u8 bank) -> code
GAME_FUNC(__osPfsRWInode);       // (pfs, inode, u8 flag, u8 bank) -> code
GAME_FUNC(__osPfsClaimPages);    // (pfs, inode, s32 wanted, s32* first, u8 bank, s32* claimed, s32* last) -> 0
GAME_FUNC(__osPfsReleasePages);  // (pfs, inode, u8 first, u8 bank, u16* final link) -> 0 or 3
GAME_FUNC(bcopy);                // (source, destination, count) -> destination
GAME_FUNC(bcmp);                 // (a, b, count) -> 0 equal, 1 not
GAME_FUNC(__osSumcalc);          // (bytes, s32 count) -> u16 sum

GAME_FUNC(osPfsInitPak);          // (queue, pfs, s32 channel) -> code
GAME_FUNC(osPfsRepairId);         // (pfs) -> code
GAME_FUNC(osGbpakInit);           // (queue, pfs, s32 channel) -> code
GAME_FUNC(__osGetId);             // (pfs) -> code
GAME_FUNC(__osCheckPackId);       // (pfs, 32-byte buffer) -> 0 or 10
GAME_FUNC(__osRepairPackId);      // (pfs, damaged id, new id buffer) -> code
GAME_FUNC(__osIdCheckSum);        // (id, u16* sum, u16* inverted sum)
GAME_FUNC(__osPfsCheckRamArea);   // (pfs) -> 0 or 11
inline constexpr GameFunction func_800BD5D0 = osPfsRepairId;

}  // namespace game
