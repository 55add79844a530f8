// What a combatant's actor holds: the weapon and the second-hand item in actor slots 0 and 1
// with their attach codes, the model held while using an item, the first-hand model of a
// weapon carried in the second hand, the held-pose flag the world's animation reads; the
// first-hand model the world makes and where it sits; the character's slot entries applied
// to the combatant.
#include "memory/prelude.h"
#include "combat/local.h"
#include "models/models.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Gives the raw id; HasNoOffHandModel and IsBareHandedEntity turn it into a table index themselves
// through lookup.
uint32_t character_id(uint8_t* rdram, uint32_t c) { return mem_u16(rdram, character_of(rdram, c) + mem::character::id); }

// Where the first-hand model sits for the weapons that have their own offsets: the floats of
// the game data at these addresses, 0 for none.
struct HeldOffsets {
    // The index is compared with the result of lookup on a weapon's id, not with the id itself.
    // The other three are addresses in game memory, so the values are read at the time of use.
    uint32_t index, x, y, z;
};
// GetHeldModelOffsets scans the whole table without stopping at a match, so each index must stay
// unique or the later row would win.
constexpr HeldOffsets held_offsets[] = {
    {53, mem::held_offset_53_x, 0, 0},
    {54, mem::held_offset_54_x, 0, 0},
    {55, mem::held_offset_55_x, 0, 0},
    {56, mem::held_offset_56_x, 0, 0},
    {57, mem::held_offset_57_x, 0, 0},
    {58, mem::held_offset_58_x, 0, 0},
    {59, mem::held_offset_59_x, 0, 0},
    {60, mem::held_offset_60_x, 0, 0},
    {70, mem::held_offset_70_x, 0, 0},
    {94, mem::held_offset_94_x, mem::held_offset_94_y, 0},
    {95, mem::held_offset_95_x, mem::held_offset_95_y, 0},
    {96, mem::held_offset_96_x, mem::held_offset_96_y, 0},
    {97, mem::held_offset_97_x, mem::held_offset_97_y, 0},
    {98, mem::held_offset_98_x, 0, 0},
    {99, mem::held_offset_99_x, 0, 0},
    {100, mem::held_offset_100_x, 0, 0},
    {101, mem::held_offset_101_x, mem::held_offset_101_y, 0},
    {102, mem::held_offset_102_x, 0, mem::held_offset_102_z},
};
// Used when no row matches; its index is never compared. The y word directly follows the x word, 4
// bytes on, and z is 0.
constexpr HeldOffsets default_offsets{0, mem::held_offsets_default, mem::held_offsets_default + 4, 0};

// The float is passed on as its raw 32 bits, and the 0 given for a missing address is also the bit
// pattern of 0.0.
uint32_t offset_word(uint8_t* rdram, uint32_t at) { return at == 0 ? 0 : mem_u32(rdram, at); }

}  // namespace

// Empties both actor slots, picks a model and an attach code for each, then fills them again.
// Without an actor it returns before touching the attach codes or the pose flag.
GAME_FUNC(RefreshCombatantHeldModels) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t actor = actor_of(rdram, c);
    if (actor == 0) return;
    // AttachHeldModel leaves a slot alone when there is no model for it, so both slots have to be
    // released here first.
    abi::call_at(rdram, ctx, fn::ActorReleaseSlot, {actor, 1});
    abi::call_at(rdram, ctx, fn::ActorReleaseSlot, {actor, 0});
    // Default attach codes, 0 for slot 0 and 2 for slot 1; only a weapon from the off-hand list
    // replaces them below.
    mem_u8(rdram, c + mem::combatant::attach_0) = 0;
    mem_u8(rdram, c + mem::combatant::attach_1) = 2;
    uint32_t second = abi::call(GetCombatantOffHandModel, rdram, ctx, c);
    uint32_t first = no_held_model;
    const uint32_t mode = mem_u8(rdram, c + mem::combatant::attack_mode);
    // Using an item takes precedence over the weapon, while the second-hand model chosen above
    // stays.
    if (mode == mode_item) {
        first = item_use_model;
    } else if (mode != mode_none && weapon_of(rdram, c) != 0) {
        first = carried_weapon_model;
        // A listed weapon goes into slot 1, displacing the second-hand item's model, and slot 0
        // keeps carried_weapon_model.
        if (abi::call(IsOffHandWeapon, rdram, ctx, c) != 0) {
            // The two slots get codes 0 and 1 in an order set by the flag: nonzero gives slot 0
            // code 0 and slot 1 code 1, zero the reverse.
            const bool listed = mem_u32(rdram, c + mem::combatant::list_flag) != 0;
            mem_u8(rdram, c + mem::combatant::attach_0) = listed ? 0 : 1;
            mem_u8(rdram, c + mem::combatant::attach_1) = listed ? 1 : 0;
            second = abi::call(GetCombatantWeaponModel, rdram, ctx, c);
        } else {
            first = abi::call(GetCombatantWeaponModel, rdram, ctx, c);
        }
    }
    abi::call(SetHeldPoseFlag, rdram, ctx, c);
    abi::call(AttachHeldModel, rdram, ctx, c, 1, mem_u8(rdram, c + mem::combatant::attach_1), second);
    // The bare-handed test holds back slot 0 only; slot 1 has already been attached, and slot 0
    // stays as released.
    if (abi::call(IsBareHandedEntity, rdram, ctx, character_id(rdram, c)) == 0)
        abi::call(AttachHeldModel, rdram, ctx, c, 0, mem_u8(rdram, c + mem::combatant::attach_0), first);
}

// A character without a hand-items record holds nothing in the second hand.
GAME_FUNC(GetCombatantOffHandModel) {
    const uint32_t c = abi::a0(ctx);
    if (abi::call(HasNoOffHandModel, rdram, ctx, character_id(rdram, c)) != 0) {
        abi::ret(ctx, no_held_model);
        return;
    }
    const uint32_t hands = mem_u32(rdram, character_of(rdram, c) + mem::character::armour);
    // Both the pair and its shield entry may be null, and either case ends as no_held_model.
    const uint32_t item = hands != 0 ? mem_u32(rdram, hands + mem::armour_pair::shield) : 0;
    if (item == 0) {
        abi::ret(ctx, no_held_model);
        return;
    }
    const uint32_t model = abi::call(GetArmourTableModel, rdram, ctx, mem_u32(rdram, mem::armour_table), mem_u16(rdram, item + mem::item_base::id));
    // The armour table has its own "no model" value; it is translated so that AttachHeldModel has
    // a single value to test.
    abi::ret(ctx, model == no_armour_model ? no_held_model : model);
}

GAME_FUNC(GetCombatantWeaponModel) {
    const uint32_t weapon = weapon_of(rdram, abi::a0(ctx));
    if (weapon == 0) {
        abi::ret(ctx, no_held_model);
        return;
    }
    // The callee's return value is left in place as this function's result, so no other call may
    // follow it.
    abi::call(GetWeaponModelByIndex, rdram, ctx, lookup(rdram, ctx, mem_u16(rdram, weapon + mem::item_base::id)));
}

GAME_FUNC(IsOffHandWeapon) {
    const uint32_t weapon = weapon_of(rdram, abi::a0(ctx));
    // The null test comes first, so the id is never read through a null weapon. The list holds
    // looked-up indices.
    const bool listed = weapon != 0 && in_byte_list(rdram, mem::off_hand_weapons, weapon_list_bytes,
                                                    lookup(rdram, ctx, mem_u16(rdram, weapon + mem::item_base::id)));
    abi::ret(ctx, listed ? 1 : 0);
}

GAME_FUNC(AttachHeldModel) {
    const uint32_t c = abi::a0(ctx), slot = abi::a1(ctx), attach = abi::a2(ctx) & 0xFFu, model = abi::a3(ctx);
    const uint32_t actor = actor_of(rdram, c);
    // This makes no_held_model a valid argument: callers pass their choice on unchecked.
    if (model == no_held_model || actor == 0) return;
    const uint32_t instance = mem_u32(rdram, actor + mem::actor::model);
    // The answer is not used: the call stays for what the model code does on the way.
    if (instance != 0) abi::call(ModelHasSlot, rdram, ctx, mem_u32(rdram, instance + mem::animated_model::instance), attach);
    abi::call_at(rdram, ctx, fn::ActorSetSlot, {actor, slot, model});
    abi::call_at(rdram, ctx, fn::ActorSetSlotAttachPoint, {actor, slot, attach, 0, 0});
}

GAME_FUNC(SetHeldPoseFlag) {
    const uint32_t c = abi::a0(ctx);
    mem_u8(rdram, c + mem::combatant::held_pose) = 0;
    uint8_t pose = 0;
    if (mem_u8(rdram, c + mem::combatant::attack_mode) == mode_item) {
        // Item kinds 0 to 3 set the flag; kind 4 and above leave it 0.
        pose = mem_u8(rdram, c + mem::combatant::item_kind) < 4 ? 1 : 0;
    } else {
        const uint32_t weapon = weapon_of(rdram, c);
        // Either list is enough to set the flag, and pose_weapons is searched only when the
        // off-hand list has no match. No weapon leaves 0.
        if (weapon != 0)
            pose = abi::call(IsOffHandWeapon, rdram, ctx, c) != 0 ||
                           in_byte_list(rdram, mem::pose_weapons, weapon_list_bytes, lookup(rdram, ctx, mem_u16(rdram, weapon + mem::item_base::id)))
                       ? 1
                       : 0;
    }
    mem_u8(rdram, c + mem::combatant::held_pose) = pose;
}

GAME_FUNC(HasNoOffHandModel) {
    const uint32_t index = lookup(rdram, ctx, abi::a0(ctx));
    // A shield_rank of 0xFF in the character's table row marks one that shows no second-hand
    // model.
    abi::ret(ctx, mem_u8(rdram, record_at(rdram, entity, index) + mem::character_row::shield_rank) == 0xFFu ? 1 : 0);
}

GAME_FUNC(IsBareHandedEntity) {
    const uint32_t index = lookup(rdram, ctx, abi::a0(ctx));
    StackFrame locals(ctx, 0x20);
    const uint32_t list = locals.base() + 0x10;
    // The list is copied into this call's frame, and the search runs on the copy.
    copy_local(rdram, list, mem::bare_handed_entities, bare_handed_bytes);
    abi::ret(ctx, in_byte_list(rdram, list, bare_handed_bytes, index) ? 1 : 0);
}

// Returns a new model instance, or 0 when the first hand shows nothing. The bare-handed test comes
// before the item test, so such a character gets no item model either.
GAME_FUNC(CreateMainHandModel) {
    const uint32_t c = abi::a0(ctx);
    if (abi::call(IsBareHandedEntity, rdram, ctx, character_id(rdram, c)) != 0) {
        abi::ret(ctx, 0);
        return;
    }
    if (mem_u8(rdram, c + mem::combatant::attack_mode) == mode_item) {
        abi::ret(ctx, abi::call(CreateModelInstance, rdram, ctx, item_use_model));
        return;
    }
    const uint32_t weapon = weapon_of(rdram, c);
    if (weapon == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t index = lookup(rdram, ctx, mem_u16(rdram, weapon + mem::item_base::id));
    uint32_t model = abi::call(GetWeaponModelByIndex, rdram, ctx, index);
    // This must precede the substitution below: a listed weapon with no model of its own yields 0,
    // not carried_weapon_model.
    if (model == no_held_model) {
        abi::ret(ctx, 0);
        return;
    }
    if (in_byte_list(rdram, mem::off_hand_weapons, weapon_list_bytes, index)) model = carried_weapon_model;
    abi::ret(ctx, abi::call(CreateModelInstance, rdram, ctx, model));
}

// A combatant without a weapon (in the modes that read it) sits at the default pair, as one
// using an item does.
GAME_FUNC(GetHeldModelOffsets) {
    const uint32_t c = abi::a0(ctx), px = abi::a1(ctx), py = abi::a2(ctx), pz = abi::a3(ctx);
    const uint32_t mode = mem_u8(rdram, c + mem::combatant::attack_mode);
    // Higher modes leave the three outputs unwritten, so the caller's earlier values remain.
    if (mode > mode_thrown) return;
    const HeldOffsets* offsets = &default_offsets;
    const uint32_t weapon = weapon_of(rdram, c);
    if (mode != mode_item && weapon != 0) {
        // For example, index 102 takes x and z from the game data and gets y = 0, while index 52
        // has no row and keeps the default pair.
        const uint32_t index = lookup(rdram, ctx, mem_u16(rdram, weapon + mem::item_base::id));
        for (const HeldOffsets& o : held_offsets)
            if (o.index == index) offsets = &o;
    }
    mem_u32(rdram, px) = offset_word(rdram, offsets->x);
    mem_u32(rdram, py) = offset_word(rdram, offsets->y);
    mem_u32(rdram, pz) = offset_word(rdram, offsets->z);
}

GAME_FUNC(EquipCombatantSlots) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t character = character_of(rdram, c);
    // A character whose effects field is 0 has no entries to apply, so the combatant is left as it
    // is.
    if (mem_u32(rdram, character + mem::character::effects) == 0) return;
    for (uint32_t i = 0; i < slot_entry_count; i++) abi::call_at(rdram, ctx, fn::func_800724B8, {character, i, c});
}

}  // namespace game
