// The lock of a map object tried by the party: the verdict shown in the field's message
// window and, on success, the object opened when the player closes it.
#include "characters/characters.h"
#include "hud/local.h"
#include "world/map_objects.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

namespace {
using namespace hud;
}  // namespace

GAME_FUNC(TryUnlockObject) {
    const uint32_t object = abi::a0(ctx);
    const uint32_t lock = object + (mem_u16(rdram, object + mem::map_object::kind) == mem::map_object::kind_container
                                                   ? mem::map_object_container::check
                                                   : mem::map_object_exit::check);
    // The level is the low byte of the lock word.
    const uint32_t ok = abi::call(ThiefLockCheck, rdram, ctx, mem_u32(rdram, mem::party_record), mem_u8(rdram, lock + 1),
                                  mem::text_buffer);
    const uint32_t window = abi::call(ShowFieldMessage, rdram, ctx, mem::text_buffer);
    if (ok == 0) return;
    mem_u32(rdram, window + mem::widget::a_callback) = fn::func_8002A3B0;
    mem_u32(rdram, window + mem::widget::b_callback) = fn::func_8002A3B0;
    mem_u32(rdram, window + mem::widget::class_data) = object;
    // Cleared at once: using the object again before the message closes finds it unlocked.
    mem_u16(rdram, lock) = 0;
}

GAME_FUNC(func_8002A3B0) {
    const uint32_t window = abi::a1(ctx);
    abi::call(WidgetSetState, rdram, ctx, window, 5);
    mem_u32(rdram, mem::map_object_message_box) = 0;
    const uint32_t object = mem_u32(rdram, window + mem::widget::class_data);
    if (object != 0) {
        if (mem_u16(rdram, object + mem::map_object::kind) == mem::map_object::kind_exit)
            abi::call(SetGameFlag, rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::unlocked_flag), 1);
        abi::call(CallObjectHandler, rdram, ctx, object, 0x7FFF, 0);
    }
    abi::ret(ctx, 0);
}

}  // namespace game
