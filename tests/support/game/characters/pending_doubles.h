#pragma once
// Recording doubles for the parts of the character code not built yet, written from what
// those parts do: spell records and lists, status effects, potion slots, and equipment put on
// a character. Each is recorded under its name with its arguments. They stay simple where the
// tests do not look: a spell record keeps its id and rank only, a status effect leaves its
// school byte alone, an equipped piece is a cleared record holding its id, and removing a
// potion effect undoes nothing.
//
// The blocks they make and free go through `Blocks`: the game heap by default, or a test's
// tracked heap, so that they do not count among the heap calls of the code under test.
#include <cstdint>
#include <functional>
#include <map>

#include "memory/prelude.h"
#include "heap/heap.h"
#include "recomp/sections.h"
#include "save/save.h"
#include "characters/characters.h"
#include "kit.h"
#include "recorder.h"
#include "memory/memory.h"

namespace pending {

namespace ch = game::characters;

// Making and freeing the doubles' own blocks (left uncleared, as the heap gives them).
struct Blocks {
    std::function<uint32_t(uint32_t size, uint32_t tag)> make;
    std::function<void(uint32_t block, uint32_t tag)> drop;
};
inline Blocks game_heap() {
    return {[](uint32_t size, uint32_t tag) { return kit::call(game::HeapAlloc, size, tag, 0).u32(); },
            [](uint32_t block, uint32_t tag) { kit::call(game::HeapFree, block, tag, 0); }};
}

// Status-effect records: InitStatusEffect fills one, ReleaseStatusVisual only records.
inline void install_effect_records(kit::Recorder& rec) {
    rec.at(game::fn::InitStatusEffect, "InitStatusEffect", 6, [](uint8_t*, recomp_context* ctx) {
        const uint32_t e = kit::arg_u32(ctx, 0);
        kit::w8(e + 0x00, static_cast<uint8_t>(kit::arg_u32(ctx, 1)));
        kit::w8(e + 0x01, static_cast<uint8_t>(kit::arg_u32(ctx, 2)));
        kit::w8(e + 0x03, static_cast<uint8_t>(kit::arg_u32(ctx, 4)));
        kit::w32(e + 0x04, kit::arg_u32(ctx, 5));
        kit::w32(e + 0x08, kit::arg_u32(ctx, 3));
        kit::w32(e + 0x14, 0xFFFF);
        return 0u;
    });
    rec.at(game::fn::ReleaseStatusVisual, "ReleaseStatusVisual", 1);
}

// Spell records, spell lists and the spell-charge blocks of items.
inline void install_spells(kit::Recorder& rec, const Blocks& blocks) {
    rec.at(game::fn::InitSpell, "InitSpell", 3, [](uint8_t*, recomp_context* ctx) {
        const uint32_t r = kit::arg_u32(ctx, 0);
        kit::w16(r + 0x00, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
        kit::w8(r + 0x14, static_cast<uint8_t>(kit::arg_u32(ctx, 2)));
        kit::w32(r + 0x0C, 0);
        kit::w32(r + 0x10, 0);
        return 0u;
    });
    rec.at(game::fn::AllocSpellList, "AllocSpellList", 2, [blocks](uint8_t*, recomp_context* ctx) {
        const uint32_t list = kit::arg_u32(ctx, 0), n = kit::arg_u32(ctx, 1) & 0xFF;
        uint32_t array = 0;
        if (n != 0) {
            array = blocks.make(4 * n, game::mem::spell_tag);
            for (uint32_t j = 0; j < n; j++) kit::w32(array + 4 * j, 0);
        }
        kit::w32(list, array);
        kit::w8(list + 4, 0);
        return 0u;
    });
    rec.at(game::fn::FreeSpellEntries, "FreeSpellEntries", 1, [blocks](uint8_t*, recomp_context* ctx) {
        const uint32_t list = kit::arg_u32(ctx, 0), array = kit::r32(list);
        if (array == 0) return 0u;
        for (uint32_t j = 0; j < kit::r8(list + 4); j++) {
            const uint32_t r = kit::r32(array + 4 * j);
            if (r == 0) continue;
            kit::call(game::FreeItemBuffers, r);
            blocks.drop(r, game::mem::spell_tag);
            kit::w32(array + 4 * j, 0);
        }
        blocks.drop(array, game::mem::spell_tag);
        kit::w32(list, 0);
        return 0u;
    });
    rec.at(game::fn::NewItemSpellCharge, "NewItemSpellCharge", 4, [blocks](uint8_t*, recomp_context* ctx) {
        const uint32_t h = kit::arg_u32(ctx, 0), position = kit::arg_u32(ctx, 1) & 0xFF;
        const uint32_t spell = blocks.make(game::mem::spell_record::size, game::mem::spell_tag);
        kit::w32(h, spell);
        kit::call(game::fn::InitSpell, spell, 0x300u | kit::r8(0x800E2B40 + position), kit::arg_u32(ctx, 3) & 0xFF);
        kit::w8(h + 4, static_cast<uint8_t>(kit::arg_u32(ctx, 2)));
        return 0u;
    });
    rec.at(game::fn::FreeItemSpellCharge, "FreeItemSpellCharge", 1, [blocks](uint8_t*, recomp_context* ctx) {
        const uint32_t h = kit::arg_u32(ctx, 0), spell = kit::r32(h);
        if (spell == 0) return 0u;
        kit::call(game::FreeItemBuffers, spell);
        blocks.drop(spell, game::mem::spell_tag);
        kit::w32(h, 0);
        return 0u;
    });
}

// Current Endurance, Stamina and level back to 0.
inline void install_drain_hit_points(kit::Recorder& rec) {
    rec.at(game::fn::func_80071E28, "func_80071E28", 1, [](uint8_t*, recomp_context* ctx) {
        const uint32_t s = kit::r32(kit::arg_u32(ctx, 0) + game::mem::character::stats);
        for (uint32_t i : {ch::endurance, ch::stamina, ch::level})
            kit::call(game::AddStatDelta, s, i, -kit::call(game::GetStat, s, i).s32());
        return 0u;
    });
}

// The status-effect and potion slots of a character: ending one effect, freeing them all.
inline void install_effect_slots(kit::Recorder& rec, const Blocks& blocks) {
    const auto end = [blocks](uint32_t c, uint32_t slot) {
        const uint32_t at = kit::r32(c + game::mem::character::effects) + 4 * slot, e = kit::r32(at);
        if (e == 0) return;
        kit::call(game::fn::ReleaseStatusVisual, e);
        blocks.drop(e, game::mem::characters_tag);
        kit::w32(at, 0);
    };
    rec.at(game::fn::func_800724B8, "func_800724B8", 3, [end](uint8_t*, recomp_context* ctx) {
        end(kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1) & 0xFF);
        return 0u;
    });
    rec.at(game::fn::FreeAllEffects, "FreeAllEffects", 1, [end](uint8_t*, recomp_context* ctx) {
        const uint32_t c = kit::arg_u32(ctx, 0);
        if (kit::r32(c + game::mem::character::effects) != 0)
            for (uint32_t j = 0; j < ch::effect_slots; j++) end(c, j);
        return 0u;
    });
    rec.at(game::fn::RemoveAllPotionEffects, "RemoveAllPotionEffects", 1, [blocks](uint8_t*, recomp_context* ctx) {
        const uint32_t slots = kit::r32(kit::arg_u32(ctx, 0) + game::mem::character::potions);
        if (slots == 0) return 0u;
        for (uint32_t j = 0; j < ch::potion_slots; j++)
            if (const uint32_t p = kit::r32(slots + 4 * j); p != 0) {
                blocks.drop(p, game::mem::characters_tag);
                kit::w32(slots + 4 * j, 0);
            }
        return 0u;
    });
    install_drain_hit_points(rec);
}

// Equipment put on by the set-up: the armour pair's slots and the weapon. A shield is refused
// (1) to a character without the Shield skill; a weapon is refused with the code `refusals`
// gives its id (none: 0, taken).
struct Equipment {
    std::map<uint16_t, uint32_t> refusals;
    void install(kit::Recorder& rec, const Blocks& blocks) {
        const auto piece = [blocks](uint32_t c, uint32_t slot, uint32_t id) {
            const uint32_t a = blocks.make(40, game::mem::characters_tag);
            for (uint32_t i = 0; i < 40; i += 4) kit::w32(a + i, 0);
            kit::w16(a, static_cast<uint16_t>(id));
            kit::w32(kit::r32(c + game::mem::character::armour) + 4 * slot, a);
        };
        rec.at(game::fn::CharacterAddArmour, "CharacterAddArmour", 3, [piece](uint8_t*, recomp_context* ctx) {
            piece(kit::arg_u32(ctx, 0), 0, kit::arg_u32(ctx, 1) & 0xFFFF);
            return 0u;
        });
        rec.at(game::fn::CharacterAddShield, "CharacterAddShield", 3, [piece](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 0);
            if (kit::call(game::GetSkillLevelC, kit::r32(c + game::mem::character::skills)).u32() == 0) return 1u;
            piece(c, 1, kit::arg_u32(ctx, 1) & 0xFFFF);
            return 0u;
        });
        rec.at(game::fn::CharacterAddWeapon, "CharacterAddWeapon", 3, [this, blocks](uint8_t*, recomp_context* ctx) {
            const uint32_t c = kit::arg_u32(ctx, 0);
            const uint16_t id = static_cast<uint16_t>(kit::arg_u32(ctx, 1));
            if (auto r = refusals.find(id); r != refusals.end()) return r->second;
            const uint32_t w = blocks.make(44, game::mem::characters_tag);
            for (uint32_t i = 0; i < 44; i += 4) kit::w32(w + i, 0);
            kit::w16(w, id);
            kit::w32(c + game::mem::character::weapon, w);
            return 0u;
        });
    }
};

// The world's item records in the save stream (28 bits: 13 id, 5 charges, 10 modifier), as
// the world's save code writes and reads them, for as long as that code is not built: each is
// put in place only when no function answers at its address. The modifier read back is a heap
// block under the reader's tag.
inline constexpr uint32_t kItemBonusTag = 0x800CDDB0;
inline void write_item_stand_in(uint8_t* rdram, recomp_context* ctx) {
    namespace abi = game::abi;
    using recomp::mem_u32;
    using recomp::mem_u8;
    const uint32_t cursor = abi::a0(ctx), item = abi::a1(ctx);
    if (item == 0 || recomp::mem_u16(rdram, item) == 0) {
        abi::call(game::BitStreamSkip, rdram, ctx, cursor, 28);
        return;
    }
    const uint32_t charge = mem_u32(rdram, item + game::mem::item_base::charge), m = mem_u32(rdram, item + game::mem::item_base::modifier);
    abi::call(game::BitStreamWrite, rdram, ctx, cursor, recomp::mem_u16(rdram, item), 13);
    abi::call(game::BitStreamWrite, rdram, ctx, cursor, charge == 0 ? 0u : mem_u8(rdram, charge + game::mem::item_spell_charge::charges), 5);
    if (m == 0)
        abi::call(game::BitStreamSkip, rdram, ctx, cursor, 10);
    else
        abi::call(game::BitStreamWrite, rdram, ctx, cursor,
                  mem_u8(rdram, m) * 128u + ((mem_u8(rdram, m + 1) + 50u) & 0x7Fu), 10);
}
inline void read_item_stand_in(uint8_t* rdram, recomp_context* ctx) {
    namespace abi = game::abi;
    using recomp::mem_u32;
    const uint32_t cursor = abi::a0(ctx), item = abi::a1(ctx);
    if (item == 0) {
        abi::call(game::BitStreamSkip, rdram, ctx, cursor, 28);
        return;
    }
    const uint32_t id = abi::call(game::BitStreamRead, rdram, ctx, cursor, 13);
    if (id == 0) {
        abi::call(game::BitStreamSkip, rdram, ctx, cursor, 15);
        return;
    }
    abi::call(game::ItemKindSetup, rdram, ctx, item, id);
    const uint32_t charges = abi::call(game::BitStreamRead, rdram, ctx, cursor, 5);
    if (const uint32_t charge = mem_u32(rdram, item + game::mem::item_base::charge); charge != 0)
        recomp::mem_u8(rdram, charge + game::mem::item_spell_charge::charges) = static_cast<uint8_t>(charges);
    if (const uint32_t old = mem_u32(rdram, item + game::mem::item_base::modifier); old != 0)
        game::heap_free(rdram, ctx, old, kItemBonusTag, 0);
    const uint32_t v = abi::call(game::BitStreamRead, rdram, ctx, cursor, 10);
    uint32_t m = 0;
    if (v != 0) {
        m = game::heap_alloc(rdram, ctx, 2, kItemBonusTag, 0);
        abi::call(game::SetItemModifier, rdram, ctx, m, (v >> 7) & 0xFF, (v & 0x7F) - 50);
    }
    mem_u32(rdram, item + game::mem::item_base::modifier) = m;
}
// Recorded, in a test.
inline void install_item_stream(kit::Recorder& rec) {
    if (recomp::find_function(game::fn::WriteItem) == nullptr)
        rec.at(game::fn::WriteItem, "WriteItem", 2, [](uint8_t* rdram, recomp_context* ctx) {
            write_item_stand_in(rdram, ctx);
            return 0u;
        });
    if (recomp::find_function(game::fn::ReadItem) == nullptr)
        rec.at(game::fn::ReadItem, "ReadItem", 2, [](uint8_t* rdram, recomp_context* ctx) {
            read_item_stand_in(rdram, ctx);
            return 0u;
        });
}

// What the character code calls of parts not built yet around equipment: the limits of a
// statistic change (the shift as asked), the worn effect given (recorded only) and the end of
// an effect's visual (recorded).
inline void install_equipment_limits(kit::Recorder& rec) {
    const auto as_asked = [](uint8_t*, recomp_context* ctx) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(kit::arg_u32(ctx, 2))));
    };
    rec.at(game::fn::ClampRaiseDelta, "ClampRaiseDelta", 3, as_asked);
    rec.at(game::fn::ClampLowerDelta, "ClampLowerDelta", 3, as_asked);
    rec.at(game::fn::ApplyItemEnchantment, "ApplyItemEnchantment", 2);
    rec.at(game::fn::EndEffect, "EndEffect", 1);
}

// What the slots' own code calls outside this area, when the tests run that code: the hit
// points drained at death and the end of an effect's visual (recorded).
inline void install_outside_effects(kit::Recorder& rec) {
    install_drain_hit_points(rec);
    rec.at(game::fn::EndEffect, "EndEffect", 1);
}

}  // namespace pending
