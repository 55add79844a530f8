#pragma once
// Text unscrambling: the game's texts are stored scrambled with a self-keyed byte stream;
// the 16-byte working key comes from the base key in game data and two block values A, B.
//   key.cpp      the working key's set-up from A and B
//   stream.cpp   the decoding stream (unscrambles) and the encoding stream (scrambles)
//   text.cpp     UnscrambleText and ScrambleText
//   tables.cpp   text tables (LoadTextTable, FreeTextTable) and the main text table
//   escapes.cpp  backslash escapes turned into their bytes in place (UnescapeText)
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace text {
inline constexpr uint32_t key_size = 16;
// What fills the places an escape leaves over when it becomes its byte.
inline constexpr uint8_t escape_filler = '#';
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

// Text tables: a packed block {u16 unpacked length, LZO1X stream} unpacks to {u16 count,
// entries {u8 length L, L scrambled bytes}}; the table is an array of pointers to the texts.
// The block values A and B the tables' texts are unscrambled with. Placeholders until the
// cartridge's values are known.
inline constexpr uint8_t table_select_a = 0x3C;
inline constexpr uint16_t table_select_b = 0x0185;
// Game data: the loader's source tag for its heap blocks and cartridge reads (placeholder
// address until the cartridge's data is mapped).
inline constexpr uint32_t table_header_size = 8;

// The main text table: held while the game runs, with the twenty group words that point at
// runs of its texts.
inline constexpr uint32_t main_table_rom = 0xB1FE7B80, main_table_end = 0xB1FEA3B0;
struct TextGroup {
    uint32_t word;   // game word that receives the element's address
    uint32_t first;  // text number of the group's first text
};
// In the order the loader writes them.
inline constexpr TextGroup main_groups[] = {
    {mem::texts_234, 234},     {mem::texts_237, 237},          {mem::element_names, 241}, {mem::reason_texts, 258},
    {mem::hud_texts_271, 271}, {mem::weapon_class_names, 283}, {mem::texts_294, 294},     {mem::texts_297, 297},
    {mem::stat_names, 303},    {mem::texts_310, 310},          {mem::texts_313, 313},     {mem::texts_318, 318},
    {mem::texts_322, 322},     {mem::texts_328, 328},          {mem::texts_335, 335},     {mem::texts_343, 343},
    {mem::texts_346, 346},     {mem::appraise_texts, 384},     {mem::texts_88, 88},       {mem::texts_95, 95},
};
}  // namespace text

GAME_FUNC(TextKeyFirstByte);   // (u8 A, u16 B) -> u8
GAME_FUNC(TextKeySecondByte);  // (u8 A, u16 B) -> u8
GAME_FUNC(TextKeySetup);       // (key, u8 A, u16 B)
GAME_FUNC(TextStreamDecode);   // (buffer, key, u16 length): unscrambles in place
GAME_FUNC(func_800CB774);      // (buffer, key, u16 length): scrambles in place
GAME_FUNC(UnscrambleText);     // (buffer, u8 A, u16 B, u16 length) -> buffer
GAME_FUNC(ScrambleText);       // (buffer, u8 A, u16 B, u16 length) -> buffer

GAME_FUNC(LoadTextTable);      // (cartridge address, stored size) -> table
GAME_FUNC(FreeTextTable);      // (table)
GAME_FUNC(LoadTextScreen);     // (): loads the main text table and sets its group words
GAME_FUNC(func_8008374C);      // (): releases the main text table
GAME_FUNC(UnescapeText);       // (string or 0)

}  // namespace game
