// Map objects of every kind, dispatched through the three kind handler tables (use, may use,
// presence); the model switch of a model object; the flag conditions every kind tests.
#include "world/map_objects_local.h"

#include "queues/queues.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

// The handler of the object's kind in a table. A kind past the table reads on into other game
// data, and a word there that names no game function stops the program in get_function.
GameFunction kind_handler(uint8_t* rdram, uint32_t table, uint32_t object) {
    return recomp::get_function(mem_u32(rdram, table + 4 * m::kind_of(rdram, object)));
}

}  // namespace

GAME_FUNC(CallObjectHandler) {
    const uint32_t object = abi::a0(ctx), a1 = abi::a1(ctx) & 0xFFFFu, a2 = abi::a2(ctx), a3 = abi::a3(ctx);
    abi::call(kind_handler(rdram, mem::map_object_use_table, object), rdram, ctx, object, a2, a3, a1);
}

GAME_FUNC(CallObjectHandlerB) {
    const uint32_t object = abi::a0(ctx);
    abi::call(kind_handler(rdram, mem::map_object_may_use_table, object), rdram, ctx, object, abi::a1(ctx), abi::a2(ctx), abi::a3(ctx));
}

GAME_FUNC(CallObjectHandlerC) {
    const uint32_t object = abi::a0(ctx);
    abi::call(kind_handler(rdram, mem::map_object_presence_table, object), rdram, ctx, object, abi::a1(ctx), abi::a2(ctx),
              abi::a3(ctx));
}

GAME_FUNC(SetObjectModelState) {
    const uint32_t owner = abi::a0(ctx), state = abi::a1(ctx) & 0xFFFFu, section = abi::a2(ctx);
    const uint32_t model = m::model_of(rdram, ctx, section, owner);
    if (mem_u32(rdram, model + mem::map_object_model::instance) != 0) {
        const uint32_t kind = (mem_u16(rdram, model + mem::map_object_model::prop_flags) & mem::map_object_model::animated) == 0 ? 1 : 0;
        abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, model + mem::map_object_model::instance, kind, 0);
        mem_u32(rdram, model + mem::map_object_model::instance) = 0;
    }
    mem_u32(rdram, model + mem::map_object_model::model_id) = mem_u32(rdram, model + mem::map_object_model::model_id + mem::map_object_model::entry_size * state);
}

GAME_FUNC(TestGameFlag) { abi::ret(ctx, m::game_flag(rdram, ctx, abi::a0(ctx))); }

GAME_FUNC(TestFlagXorBit8) {
    const uint32_t bit = (abi::a1(ctx) >> 8) & 1;
    abi::ret(ctx, m::game_flag(rdram, ctx, abi::a0(ctx)) ^ bit);
}

GAME_FUNC(TestFlagXorMask) {
    const uint32_t flags = abi::a1(ctx) & 0xFFFFu, mask = abi::a2(ctx);
    abi::ret(ctx, m::game_flag(rdram, ctx, abi::a0(ctx)) ^ ((flags & mask) != 0 ? 1 : 0));
}

GAME_FUNC(SetFlagUnlessMask) {
    const uint32_t id = abi::a0(ctx), value = (abi::a1(ctx) & abi::a2(ctx)) == 0 ? 1 : 0;
    m::set_game_flag(rdram, ctx, id, value);
}

GAME_FUNC(IsObjectPresent) {
    const uint32_t object = abi::a0(ctx);
    const uint32_t bit = (m::flags_of(rdram, object) >> 7) & 1;
    abi::ret(ctx, (m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object::presence)) ^ bit) & 0xFF);
}

GAME_FUNC(ObjectPresenceHandler) { abi::ret(ctx, abi::call(IsObjectPresent, rdram, ctx, abi::a0(ctx))); }

GAME_FUNC(ObjectConditionHandler) { abi::ret(ctx, m::presence_condition(rdram, ctx, abi::a0(ctx))); }

GAME_FUNC(ReturnTrue) { abi::ret(ctx, 1); }

}  // namespace game
