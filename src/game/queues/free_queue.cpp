// QueueFree: the object goes to the deferred free queue and its owner's word is cleared.
#include "abi.h"
#include "crash/crash.h"
#include "queues/queues.h"

namespace game {

GAME_FUNC(QueueFree) {
    using recomp::mem_u16;
    using recomp::mem_u32;
    const uint32_t queue = abi::a0(ctx), holder = abi::a1(ctx);
    const uint16_t kind = static_cast<uint16_t>(abi::a2(ctx)), frames = static_cast<uint16_t>(abi::a3(ctx));
    const uint32_t count = mem_u16(rdram, queue + queues::free_count);
    if (count >= queues::free_capacity || kind >= queues::free_kinds) crash_from(rdram, ctx, 0x800CC120);
    const uint32_t entry = queue + 8 * count;
    mem_u32(rdram, entry) = mem_u32(rdram, holder);
    mem_u16(rdram, entry + 4) = kind;
    mem_u16(rdram, entry + 6) = frames;
    mem_u16(rdram, queue + queues::free_count) = static_cast<uint16_t>(count + 1);
    mem_u32(rdram, holder) = 0;
}

}  // namespace game
