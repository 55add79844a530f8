#pragma once
// The texture tiles of a draw call: which texels the combiner reads, the tile records
// snapshotted at set-up, and their validation when the frame is submitted.
#include <cstdint>

#include "records/draw_call.h"

namespace Prism {

struct Workload;

// The canonical codes of one combiner cycle's inputs: colour a-d (0 combined, 1 texel 0,
// 2 texel 1, 3 primitive, 4 shade, 5 environment, 6 centre, 7 scale, 8 combined alpha,
// 9 texel 0 alpha, 10 texel 1 alpha, 11 primitive alpha, 12 shade alpha, 13 environment
// alpha, 14 LOD fraction, 15 primitive LOD fraction, 16 noise, 17 K4, 18 K5, 19 one,
// 20 zero) and alpha a-d (0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade,
// 5 environment, 6 LOD fraction, 7 primitive LOD fraction, 8 one, 9 zero). The raw fields
// are kept for the rules that read them unmapped.
struct CombinerCycle {
    uint8_t a = 0, b = 0, c = 0, d = 0;
    uint8_t alphaA = 0, alphaB = 0, alphaC = 0, alphaD = 0;
    uint8_t rawA = 0, rawB = 0, rawC = 0, rawD = 0;
};
// `second` picks the second cycle's fields (the ones a one-cycle draw uses).
CombinerCycle combinerCycle(uint64_t combine, bool second);

// Other mode H cycle type: 0 one cycle, 1 two cycles, 2 copy, 3 fill.
inline uint32_t cycleTypeOf(uint64_t otherMode) { return static_cast<uint32_t>(otherMode >> 52) & 3u; }
inline bool textureLODOf(uint64_t otherMode) { return ((otherMode >> 48) & 1u) != 0; }

// The cycles of a combine word a draw of `cycleType` reads: the first only in two-cycle
// draws (one-cycle draws use the second cycle's fields), none in copy or fill mode.
struct CombinerCycles {
    CombinerCycles(uint64_t combine, uint32_t cycleType) {
        if (cycleType > 1) return;
        second = combinerCycle(combine, true);
        if (cycleType == 1) first = combinerCycle(combine, false);
    }
    CombinerCycle first, second;
};

// Whether the combine reads texel 0 (`texel` 0) or texel 1 (`texel` 1).
bool combinerUsesTexel(uint64_t combine, uint64_t otherMode, uint32_t texel, bool oneCycleStrict);
bool combinerUsesTexel(const CombinerCycles& cycles, uint32_t cycleType, uint32_t texel, bool oneCycleStrict);

// Bytes of TMEM a tile of that sampled extent can address.
uint32_t tileByteSpan(const TileDescriptor& tile, uint32_t sampledWidth, uint32_t sampledHeight);
// Whether that many bytes pass TMEM for the tile: 2048 bytes when TLUT mode is on or the
// tile is 32-bit RGBA, else 4096.
bool tileExceedsTMEM(const TileDescriptor& tile, uint32_t span, uint32_t tlutMode);

// Checks the frame's tile records against the texture coordinates the draws used: a
// framebuffer tile that samples past its region stops sampling it, oversized tiles are
// shrunk to what was used; developer messages report suspicious tiles.
void validateDrawCallTiles(Workload& workload, bool developerMode);

}  // namespace Prism
