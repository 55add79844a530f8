// Collision bodies and the records they share by pointer: the set-up of a body, of a
// material and of motion parameters, the two velocity helpers, and the contact handlers
// (kinds 1, 2 and 4 on the body's material, kind 8 the one global handler).
#include "memory/prelude.h"
#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Takes the body from argument 0 and the handler's address from argument 1. The bit is only ever
// added here: storing a 0 handler leaves it set, so a set bit doesn't prove that the slot holds a
// handler.
void set_handler(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint16_t bit) {
    const uint32_t material = material_of(rdram, abi::arg(rdram, ctx, 0));
    mem_u32(rdram, material + slot) = abi::arg(rdram, ctx, 1);
    recomp::mem_u16(rdram, material + mem::collision_material::handler_mask) |= bit;
}

// Works on three consecutive floats at offsets 0, 4 and 8, with v the address of the other vector
// in game memory.
void add_velocity(uint8_t* rdram, uint32_t body, uint32_t v, bool subtract) {
    for (uint32_t i = 0; i < 12; i += 4) {
        const uint32_t a = body + mem::collision_body::velocity + i;
        st(rdram, a, subtract ? ld(rdram, a) - ld(rdram, v + i) : ld(rdram, a) + ld(rdram, v + i));
    }
}

}  // namespace

GAME_FUNC(BodyInit) {
    const uint32_t body = abi::arg(rdram, ctx, 0);
    // Arguments 1 to 7 go unconverted into the body's first seven words, offsets 0x00 to 0x18.
    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, body + 4 * i) = abi::arg(rdram, ctx, 1 + static_cast<int>(i));
    recomp::mem_u16(rdram, body + mem::collision_body::contacts) = 0;
    // Clearing the flags also drops left_world, which would otherwise make BodyStep return before
    // moving the body.
    recomp::mem_u16(rdram, body + mem::collision_body::flags) = 0;
    // The bound is exclusive, so this loop stops short of the profile pointer.
    for (uint32_t a = mem::collision_body::contact_normal; a < mem::collision_body::profile; a += 4) st(rdram, body + a, 0.0f);
}

GAME_FUNC(MaterialInit) {
    const uint32_t m = abi::arg(rdram, ctx, 0);
    for (uint32_t a = 0x08; a <= 0x10; a += 4) mem_u32(rdram, m + a) = 0;
    recomp::mem_u16(rdram, m + mem::collision_material::handler_mask) = 0;
    // The bound is inclusive, so handler4 itself is cleared; neither loop touches the word at
    // 0x14.
    for (uint32_t a = 0x18; a <= mem::collision_material::handler4; a += 4) mem_u32(rdram, m + a) = 0;
    // One default serves both fields, copied as a raw word.
    const uint32_t initial = mem_u32(rdram, mem::material_default);
    mem_u32(rdram, m + mem::collision_material::elasticity) = initial;
    mem_u32(rdram, m + mem::collision_material::retention) = initial;
}

GAME_FUNC(MotionParamsInit) {
    const uint32_t m = abi::arg(rdram, ctx, 0);
    mem_u32(rdram, m + mem::motion_params::damping) = mem_u32(rdram, mem::damping_default);
    // Zeroes only what lies below damping, so the default just stored survives. BodyStep
    // multiplies the velocity by that default in each sub-step.
    for (uint32_t a = 0; a < mem::motion_params::damping; a += 4) st(rdram, m + a, 0.0f);
}

GAME_FUNC(BodyAccelerate) { add_velocity(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), false); }
GAME_FUNC(BodyDecelerate) { add_velocity(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), true); }

// Storing 0 turns kind 8 off, since BodyCallHandler skips a zero handler.
GAME_FUNC(SetGlobalContactHandler) { mem_u32(rdram, mem::char_map) = abi::arg(rdram, ctx, 0); }

// Handlers live on the material: every body sharing it shares them.
GAME_FUNC(BodySetHandler1) { set_handler(rdram, ctx, mem::collision_material::handler1, 0x1); }
GAME_FUNC(BodySetHandler2) { set_handler(rdram, ctx, mem::collision_material::handler2, 0x2); }
GAME_FUNC(BodySetHandler4) { set_handler(rdram, ctx, mem::collision_material::handler4, 0x4); }

// Calls handler(body, argument). The material's mask is the raiser's business, not read here.
GAME_FUNC(BodyCallHandler) {
    const uint32_t kind = abi::arg(rdram, ctx, 0) & 0xFFFFu, body = abi::arg(rdram, ctx, 1), argument = abi::arg(rdram, ctx, 2);
    // Tested before the kind, so a body with this flag returns quietly even for a kind that would
    // crash below.
    if ((recomp::mem_u16(rdram, body + mem::collision_body::flags) & mem::collision_body::no_handlers) != 0) return;
    uint32_t handler;
    // The kind is matched as a whole value, not as a mask: 3 doesn't run handlers 1 and 2 but ends
    // in the crash.
    switch (kind) {
        case 1: handler = mem_u32(rdram, material_of(rdram, body) + mem::collision_material::handler1); break;
        case 2: handler = mem_u32(rdram, material_of(rdram, body) + mem::collision_material::handler2); break;
        case 4: handler = mem_u32(rdram, material_of(rdram, body) + mem::collision_material::handler4); break;
        case 8: handler = mem_u32(rdram, mem::char_map); break;
        default: crash_from(rdram, ctx, fn::BodyCallHandler);
    }
    // Zero means no handler is set, as MaterialInit leaves the material's slots.
    if (handler != 0) abi::call_at(rdram, ctx, handler, {body, argument});
}

}  // namespace game
