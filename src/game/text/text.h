#pragma once
// Text unscrambling: the game's texts are stored scrambled with a self-keyed byte stream;
// the 16-byte working key comes from the base key in game data and two block values A, B.
//   key.cpp      the working key's set-up from A and B
//   stream.cpp   the decoding stream (unscrambles) and the encoding stream (scrambles)
//   text.cpp     UnscrambleText and ScrambleText
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace text {
inline constexpr uint32_t base_key = 0x800D69B0;  // 16 bytes of game data
inline constexpr uint32_t key_size = 16;
// The routine's own 8-bit mixing constants: the key inversion K0 and the masks M1, M2 of the
// key set-up. They must be the values the cartridge's texts were scrambled with.
inline constexpr uint8_t key_invert = 0xFF;
inline constexpr uint8_t first_mask = 0x5A;
inline constexpr uint8_t second_mask = 0xA5;
// The block values A and B the cinematic captions are unscrambled with. Placeholders until
// the cartridge's values are known: captions decode only once these are the cartridge's.
inline constexpr uint8_t caption_select_a = 0x2B;
inline constexpr uint16_t caption_select_b = 0x0107;
// The block values A and B the journal's records are unscrambled with. Placeholders until the
// cartridge's values are known: the journal reads right only once these are the cartridge's.
inline constexpr uint8_t journal_select_a = 0x4D;
inline constexpr uint16_t journal_select_b = 0x0213;
}  // namespace text

GAME_FUNC(TextKeyFirstByte);   // (u8 A, u16 B) -> u8
GAME_FUNC(TextKeySecondByte);  // (u8 A, u16 B) -> u8
GAME_FUNC(TextKeySetup);       // (key, u8 A, u16 B)
GAME_FUNC(TextStreamDecode);   // (buffer, key, u16 length): unscrambles in place
GAME_FUNC(func_800CB774);      // (buffer, key, u16 length): scrambles in place
GAME_FUNC(UnscrambleText);     // (buffer, u8 A, u16 B, u16 length) -> buffer
GAME_FUNC(ScrambleText);       // (buffer, u8 A, u16 B, u16 length) -> buffer

}  // namespace game
