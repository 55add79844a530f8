#pragma once
// Assets: the cartridge's numbered items, their directory, loading and per-kind handlers,
// and the two unpackers.
//   directory.cpp     InitAssetDirectory, GetAssetCount, GetAssetType, ReadAssetEntry,
//                     GetLoadedAsset
//   load.cpp          LoadBundleItem and its entry points, ReadBundleData, holder counts,
//                     ReleaseBundleItem, load mode
//   handlers.cpp      relocation, set-up and release handlers of kinds 0 to 5
//   kinds.cpp         handlers of kinds 6, 7 and 9 to 14
//   unpack_lzo.cpp    DecompressLzo (LZO1X)
//   unpack_nrv2b.cpp  func_800A0700 (NRV2B, 8-bit)
//   state.h           the loader's globals in game memory (addresses)
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace unpack {
struct Result {
    int32_t code;      // 0, or the library's error code
    uint32_t out_len;  // bytes written
};
// Decoders that write at most `capacity` bytes at dst (and never past console memory).
Result lzo1x(uint8_t* rdram, uint32_t src, uint32_t src_len, uint32_t dst, uint32_t capacity);
Result nrv2b(uint8_t* rdram, uint32_t src, uint32_t src_len, uint32_t dst, uint32_t capacity);
}  // namespace unpack

GAME_FUNC(DecompressLzo);  // (src, src_len, dst, u32* out_len, 0) -> 0, -8 or -4
GAME_FUNC(func_800A0700);  // NRV2B: (src, src_len, dst, u32* out_len, 0) -> 0, -205 or -201

}  // namespace game
