#pragma once
// The item containers' virtual tables where the game data has them, built over the real
// functions (each entry {adjustment 0, the function's console address}): the bag's, the party
// inventory's and their base classes'.
#include <cstdint>
#include <initializer_list>

#include "characters/characters.h"
#include "kit.h"
#include "memory/memory.h"

namespace chartest {

inline void plant_container_vtables() {
    namespace ch = game::characters;
    const auto table = [](uint32_t at, std::initializer_list<uint32_t> functions) {
        uint32_t slot = 1;
        for (uint32_t f : functions) {
            kit::w32(at + 8 * slot, 0);
            kit::w32(at + 8 * slot + 4, f);
            slot++;
        }
    };
    table(game::mem::bag_vtable, {0x80072E94, 0x80072EEC, 0x80072F20, 0x80072F9C, 0x80072FA4, 0x80072FAC, 0x800730A8,
                           0x8007311C, 0x80073124, 0x8007312C, 0x8007316C, 0x800731A8, 0x80073244});
    table(game::mem::inventory_vtable, {0x800732D4, 0x8007332C, 0x80073360, 0x800733EC, 0x800734C4, 0x80073574, 0x80073688,
                                 0x800736FC, 0x80073704, 0x8007370C, 0x8007374C, 0x80073788, 0x80073868});
    table(game::mem::bag_base_vtable, {0x8007326C});
    table(game::mem::inventory_base_vtable, {0x80073E7C});
}

}  // namespace chartest
