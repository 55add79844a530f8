#pragma once
// The game flag network: one table of one-bit nodes, plain flags set by game code and
// computed flags that follow from other flags (all, any, exactly one, none, patterns,
// counts). Reading a computed flag brings the network up to date first.
//   table.cpp   init, get, set, update, gather and evaluate, key search
//   bits.cpp    bit arrays, bit count, saving and loading the plain flags
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace flags {
// GameFlagTable fields (offsets from the table).
inline constexpr uint32_t total_off = 0x00, plain_off = 0x04, changed_off = 0x06;
inline constexpr uint32_t nodes_off = 0x08, inputs_off = 0x0C, keys_off = 0x10;
// FlagNode fields (8 bytes per node).
inline constexpr uint32_t node_constant = 0, node_first_input = 2, node_kind = 4, node_op = 5, node_value = 6,
                          node_inputs = 7;
inline constexpr uint8_t kind_plain = 3;
// Nodes from this index on report their number (less it) to the game, and set the marker.
inline constexpr uint32_t reported_first = 5556;
inline constexpr uint32_t reported_marker = 3617;

// Marks the table changed and brings every computed flag up to date.
void mark_and_update(uint8_t* rdram, recomp_context* ctx, uint32_t table);
}  // namespace flags

GAME_FUNC(FlagTableFindKey);        // (table, u16 key) -> u16 value or 0xFFFF
GAME_FUNC(FlagTableInit);           // (table)
GAME_FUNC(FlagNodeGatherInputs);    // (table, node) -> pattern or count
GAME_FUNC(CountBits16);             // (v) -> set bits in the low 16
GAME_FUNC(FlagTableUpdate);         // (table)
GAME_FUNC(FlagTableMarkAndUpdate);  // (table)
GAME_FUNC(FlagTableSet);            // (table, index, value)
GAME_FUNC(FlagTableGet);            // (table, index) -> value
GAME_FUNC(FlagTableGetRaw);         // (table, index) -> stored value
GAME_FUNC(FlagTableNode);           // (table, index) -> node address
GAME_FUNC(BitArraySet);             // (bits, index, value, set masks, clear masks) -> new byte
GAME_FUNC(BitArrayTest);            // (bits, index, masks) -> 0/1
GAME_FUNC(FlagTableLoadBits);       // (table, bits)
GAME_FUNC(FlagTableSaveBits);       // (table, bits)

}  // namespace game
