// The model of an armour-table entry or a weapon, and the picture key of a spell: fixed
// tables, the armour models in the code, the weapon models and spell keys in the game data
// (their values copied to the stack as the game's local arrays are, one copy per call).
#include <iterator>

#include "memory/prelude.h"
#include "databases/databases.h"
#include "memory/memory.h"

namespace game {

using namespace databases;

namespace {

constexpr uint32_t first_modelled_armour = 51;
constexpr uint16_t armour_models[] = {13595, 13597, 13628, 13632, 13634, 13606, 13601, 13620, 13618,
                                      13615, 13626, 13608, 13599, 13630, 13623, 13610, 13603};
constexpr uint32_t no_key = 0xFF;

}  // namespace

GAME_FUNC(GetArmourTableModel) {
    const uint32_t index = lookup(rdram, ctx, abi::a1(ctx));
    const uint32_t n = index - first_modelled_armour;
    abi::ret(ctx, index >= first_modelled_armour && n < std::size(armour_models) ? armour_models[n] : no_armour_model);
}

GAME_FUNC(GetArmourTableModelOrNone) {
    const uint32_t model = abi::call(GetArmourTableModel, rdram, ctx, header_of(rdram, armour), abi::a0(ctx) & 0xFFFFu);
    abi::ret(ctx, model == no_armour_model ? 0xFFFFFFFFu : model);
}

// Only the keys that have a value are walked: a list without its end answers -1 after them.
GAME_FUNC(GetWeaponModelByIndex) {
    const uint32_t index = abi::a0(ctx) & 0xFFu;
    StackFrame locals(ctx, 0x98);
    const uint32_t values = locals.base() + 0x10;
    copy_local(rdram, values, mem::weapon_model_values, 2 * weapon_model_count);
    uint32_t model = 0xFFFFFFFFu;
    for (uint32_t j = 0; j < weapon_model_count; j++) {
        const uint32_t key = mem_u8(rdram, mem::hud_weapon_indices + j);
        if (key == no_key) break;
        if (key == index) {
            model = mem_u16(rdram, values + 2 * j);
            break;
        }
    }
    abi::ret(ctx, model);
}

GAME_FUNC(GetWeaponModel) {
    abi::call(GetWeaponModelByIndex, rdram, ctx, lookup(rdram, ctx, abi::a0(ctx)));
}

GAME_FUNC(GetSpellPictureKey) {
    const uint32_t k = lookup(rdram, ctx, abi::a1(ctx));
    StackFrame locals(ctx, 0x80);
    const uint32_t pairs = locals.base() + 0x10;
    copy_local(rdram, pairs, mem::spell_picture_pairs, 2 * spell_picture_count);
    uint32_t picture = 0;
    for (uint32_t j = 0; j < spell_picture_count; j++) {
        const uint32_t key = mem_u8(rdram, pairs + 2 * j);
        if (key == no_key) break;
        if (key == k) {
            picture = mem_u8(rdram, pairs + 2 * j + 1);
            break;
        }
    }
    abi::ret(ctx, picture);
}

}  // namespace game
