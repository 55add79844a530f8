#pragma once
// Save data helpers: the bit stream the game packs its saves with, and the CRC-32 that
// seals them.
//   bitstream.cpp   BitStreamWrite / Read / Skip, the single-bit routines, SetWordBit
//   crc.cpp         the CRC table on the heap, Crc32Words, sealing and verifying a block
//   crc_kernels.cpp the check-sum's routes: the game's loop, eight bytes a step, folding
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace crc {
inline constexpr uint32_t table_pointer = 0x800E6560;  // word: the table on the heap, 0 when none
inline constexpr uint32_t table_tag = 0x800D6AC0;      // source tag of the table's heap block
inline constexpr uint32_t polynomial = 0x04C11DB7;
// Native form of Crc32Words over a block in console memory (the table must exist).
uint32_t words(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t size);

// The check-sum over `count` console words (host order, as console memory keeps them): the
// words' polynomial modulo the CRC polynomial. Three routes that agree bit for bit; `words`
// takes the fastest one the processor has while the game's table holds the standard entries.
uint32_t words_plain(const uint32_t* table, const uint32_t* w, uint32_t count);  // the game's loop, one look-up a byte
uint32_t words_sliced(const uint32_t* w, uint32_t count);   // eight bytes a step, any processor
uint32_t words_folded(const uint32_t* w, uint32_t count);   // carry-less multiply: processors with pclmul only
// The standard table (256 entries, host order): what BuildCrcTable writes.
const uint32_t* standard_table();
}  // namespace crc

GAME_FUNC(BitStreamWrite);  // (cursor, u32 value, u32 n)
GAME_FUNC(BitStreamRead);   // (cursor, u32 n) -> u32
GAME_FUNC(BitStreamSkip);   // (cursor, s32 n) -> new position
GAME_FUNC(func_80002804);   // (u32 value, u32 bit) -> 0/1
GAME_FUNC(func_80002810);   // (u8* base, u32 bit) -> 0/1
GAME_FUNC(func_8000282C);   // (u8* base, u32 bit, u32 v)
GAME_FUNC(SetWordBit);      // (u32* word, u32 index, u32 bit)

GAME_FUNC(CrcTableEntry);    // (u8 i) -> u32
GAME_FUNC(Crc32Words);       // (block, u32 size) -> u32
GAME_FUNC(BuildCrcTable);    // ()
GAME_FUNC(FreeCrcTable);     // ()
GAME_FUNC(SealBufferCrc);    // (block, u32 size)
GAME_FUNC(VerifyBufferCrc);  // (block, u32 size) -> 1 intact, 0 otherwise

}  // namespace game
