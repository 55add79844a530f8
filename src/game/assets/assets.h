#pragma once
// Assets: the cartridge's numbered items, their directory, loading and per-kind handlers,
// and the two unpackers.
//   directory.cpp     InitAssetDirectory, GetAssetCount, GetAssetType, ReadAssetEntry,
//                     GetLoadedAsset
//   load.cpp          LoadBundleItem and its entry points, ReadBundleData, load mode, holder
//                     counts, ReleaseBundleItem
//   release.cpp       the release pattern every kind's release routine follows
//   handlers.cpp      relocation, set-up and release handlers of kinds 0 to 4 and models
//   kinds.cpp         handlers of kinds 6, 7 and 9 to 14, func_8009CFA8 (their sum)
//   hooks.inc         the edition's hook points on loading (set by the features; hooks.h,
//                     hooks.cpp)
//   unpack_lzo.cpp    DecompressLzo (LZO1X)
//   unpack_nrv2b.cpp  func_800A0700 (NRV2B, 8-bit)
#include <cstdint>

#include "recomp/context.h"

namespace game {

// The loader's globals in game memory.
namespace assets {
inline constexpr int kinds = 15;

// True for the kinds whose item is one block (header, then data).
inline bool single_block(int kind) { return kind >= 3 && kind <= 10 && kind != 6; }

// The release pattern: notes the heap's bytes in use, runs `own` (what the kind owns per
// record), frees the private data (or block) or releases the shared id, frees the record of
// a two-block item, and takes the freed bytes and one item off the kind's statistics.
// `data_offset` is where a two-block record keeps its data block, -1 for one-block kinds.
using ReleaseOwn = void (*)(uint8_t* rdram, recomp_context* ctx, uint32_t item);
void release_item(uint8_t* rdram, recomp_context* ctx, uint32_t item, int kind, int data_offset, uint32_t tag,
                  ReleaseOwn own = nullptr);

// Native forms of the loader's entry points.
uint32_t load_item(uint8_t* rdram, recomp_context* ctx, int32_t id);          // honours the mode
uint32_t load_shared(uint8_t* rdram, recomp_context* ctx, int32_t id);
int32_t holder_count(uint8_t* rdram, int32_t id);
}  // namespace assets

namespace unpack {
struct Result {
    int32_t code;      // 0, or the library's error code
    uint32_t out_len;  // bytes written
};
// Decoders that write at most `capacity` bytes at dst (and never past console memory).
Result lzo1x(uint8_t* rdram, uint32_t src, uint32_t src_len, uint32_t dst, uint32_t capacity);
Result nrv2b(uint8_t* rdram, uint32_t src, uint32_t src_len, uint32_t dst, uint32_t capacity);
}  // namespace unpack

// Directory.
GAME_FUNC(InitAssetDirectory);  // (directory, data base)
GAME_FUNC(GetAssetCount);       // () -> count
GAME_FUNC(GetAssetType);        // (id) -> s16 type or -1
GAME_FUNC(ReadAssetEntry);      // (16-byte buffer, id) -> s16 type or -1
GAME_FUNC(GetLoadedAsset);      // (id) -> shared item or 0

// Loading.
GAME_FUNC(SetBundleLoadPrivate);  // () -> 1
GAME_FUNC(SetBundleLoadShared);   // ()
GAME_FUNC(LoadBundleItem);        // (id) -> item
GAME_FUNC(LoadBundleItemPlain);   // (id) -> item, shared
GAME_FUNC(LoadTextItem);          // (id) -> item, shared, then the help-book hook
GAME_FUNC(LoadBundleResource);    // (id) -> item, private
GAME_FUNC(LoadAssetFirstWord);    // (id) -> first word of the record at the item's data word
GAME_FUNC(ReadBundleData);        // (address, stored, dst, unpacked, s16 packing) -> 1
GAME_FUNC(ReleaseBundleItem);     // (id) -> 1 when the shared block went
GAME_FUNC(GetBundleHolderCount);  // (id) -> s8 count
GAME_FUNC(func_8009930C);         // (address) -> *address += address

// Handlers of kinds 0 to 5 (relocation, set-up, release).
GAME_FUNC(SetItemDataAddress);   // (record, data) -> 0: the record's data word := data
GAME_FUNC(RelocateItemWords);    // (item) -> item
GAME_FUNC(RelocateItemTables);   // (item)
GAME_FUNC(SetupAttachmentItem);  // (item, data) -> 0
GAME_FUNC(RelocateNodeArray);    // (item)
GAME_FUNC(SetupBundle5Item);     // (item)
GAME_FUNC(ReleaseAssetHandle);   // kind 0
GAME_FUNC(ReleaseAssetItem);     // kind 3
GAME_FUNC(func_80099930);        // kind 4

// Handlers of kinds 6, 7, 9 to 14.
GAME_FUNC(BuildAnimationRecord);   // kind 6 set-up (record, data) -> 0
GAME_FUNC(FreeAnimationRecord);    // kind 6 release
GAME_FUNC(RelocateAnimatedModel);  // kind 7
GAME_FUNC(FreeAnimatedModel);      // kind 7 release
GAME_FUNC(SetAnimationSlotCount);  // (u8 n) -> n
GAME_FUNC(func_8009CFA8);          // (a, b) -> a + b: the relocations' sum
GAME_FUNC(RelocateResourceData);   // kind 9
GAME_FUNC(FreeResourceItem);       // kind 9 release
GAME_FUNC(FreeBundleResource);     // -> FreeResourceItem
GAME_FUNC(FreeKind10Item);
GAME_FUNC(ReleaseKind10Item);
GAME_FUNC(RelocateKind11Data);
GAME_FUNC(func_8009D59C);          // kind 11 release
GAME_FUNC(ReleaseKind11Item);      // -> func_8009D59C
GAME_FUNC(InitItemGroupData);      // kind 12: loads the members
GAME_FUNC(func_8009D2EC);          // kind 12 release
GAME_FUNC(ReleaseItemGroup);       // -> func_8009D2EC
GAME_FUNC(InitTextRecord);         // kind 13 set-up
GAME_FUNC(RelocateTextData);
GAME_FUNC(FreeTextItem);
GAME_FUNC(ReleaseTextItem);
GAME_FUNC(RelocateKind14Data);
GAME_FUNC(FreeKind14Item);
GAME_FUNC(ReleaseKind14Item);

// Unpackers.
GAME_FUNC(DecompressLzo);  // (src, src_len, dst, u32* out_len, 0) -> 0, -8 or -4
GAME_FUNC(func_800A0700);  // NRV2B: (src, src_len, dst, u32* out_len, 0) -> 0, -205 or -201

// Other names other code knows these addresses by.
inline constexpr auto& SetLoadPrivate = SetBundleLoadPrivate;
inline constexpr auto& SetLoadShared = SetBundleLoadShared;
inline constexpr auto& func_80098908 = InitAssetDirectory;
inline constexpr auto& func_800989F0 = ReadBundleData;
inline constexpr auto& func_80099260 = GetBundleHolderCount;
inline constexpr auto& func_80099274 = ReleaseBundleItem;
inline constexpr auto& func_800999E4 = ReleaseAssetItem;
inline constexpr auto& func_8009A3A4 = FreeAnimationRecord;
inline constexpr auto& func_8009A604 = FreeAnimatedModel;
inline constexpr auto& func_8009D150 = FreeResourceItem;
inline constexpr auto& func_8009D674 = ReleaseKind11Item;
inline constexpr auto& func_8009D72C = FreeTextItem;
inline constexpr auto& func_8009D824 = ReleaseTextItem;

}  // namespace game
