#pragma once
// Doubles for the item set-up and release of the character code, kept by the party menu's
// tests, written from what that code does: InitItem clears the 36-byte common item, stores the id and, for armour
// and shield ids (0x500..0x6FF), keeps three sub-records of the armour row in the game heap
// (the pair +0x26/+0x27 at +0x18, the carried spell +0x2B/+0x2C at +0x1C, the effect kind
// +0x2D with its factor +0x30 at +0x20), each only when the row has one. DestroyItem frees them.
#include <cstdint>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"

namespace itemdoubles {

inline constexpr uint32_t kInitItem = 0x80073EB0, kDestroyItem = 0x80073F58;
inline constexpr uint32_t kArmourTable = 0x800E0C40;  // word: header, +0x04 the 52-byte rows
inline constexpr uint32_t kTag = 0x80F0FF00;           // the doubles' own source tag
inline constexpr uint32_t kPairSize = 2, kSpellSize = 24, kEffectSize = 8;

inline void init_item(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t item = kit::arg_u32(ctx, 0), id = kit::arg_u32(ctx, 1) & 0xFFFFu;
    for (uint32_t i = 0; i < 36; i++) kit::w8(item + i, 0);
    kit::w16(item, static_cast<uint16_t>(id));
    if (id < 0x500 || id > 0x6FF) return;
    const uint32_t index = game::abi::call(game::LookupDatabaseIndex, rdram, ctx, id);
    const uint32_t row = kit::r32(kit::r32(kArmourTable) + 4) + 52 * index;
    if (kit::rs8(row + 0x26) != -1) {
        const uint32_t pair = game::heap_alloc(rdram, ctx, kPairSize, kTag, 1);
        kit::w8(pair, kit::r8(row + 0x26));
        kit::w8(pair + 1, kit::r8(row + 0x27));
        kit::w32(item + 0x18, pair);
    }
    if (kit::r8(row + 0x2B) != 0xFF) {
        const uint32_t spell = game::heap_alloc(rdram, ctx, kSpellSize, kTag, 2);
        kit::w8(spell, kit::r8(row + 0x2B));
        kit::w8(spell + 1, kit::r8(row + 0x2C));
        kit::w32(item + 0x1C, spell);
    }
    if (kit::r8(row + 0x2D) != 0) {
        const uint32_t effect = game::heap_alloc(rdram, ctx, kEffectSize, kTag, 3);
        kit::w8(effect, kit::r8(row + 0x2D));
        kit::w32(effect + 4, kit::r32(row + 0x30));
        kit::w32(item + 0x20, effect);
    }
}

inline void destroy_item(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t item = kit::arg_u32(ctx, 0);
    for (uint32_t at : {0x18u, 0x1Cu, 0x20u}) game::heap_free(rdram, ctx, kit::r32(item + at), kTag, 4);
}

// Puts both doubles in place, recorded as "InitItem" (item, id) and "DestroyItem" (item).
inline void install(kit::Recorder& rec) {
    rec.at(kInitItem, "InitItem", 2, [](uint8_t* rdram, recomp_context* ctx) {
        init_item(rdram, ctx);
        return 0u;
    });
    rec.at(kDestroyItem, "DestroyItem", 1, [](uint8_t* rdram, recomp_context* ctx) {
        destroy_item(rdram, ctx);
        return 0u;
    });
}

}  // namespace itemdoubles
