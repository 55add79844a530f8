// The flag table of the game in play: loaded from the cartridge when a game begins and freed
// when it ends. Reading and writing flags by id is the flag area's (flags/game_flags.cpp).
#include "memory/prelude.h"
#include "flags/flags.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u32;

GAME_FUNC(LoadFlagTable) {
    const uint32_t t = heap_alloc(rdram, ctx, world::flag_image_size, mem::world_tag, 1020);
    mem_u32(rdram, mem::flag_table) = t;
    call_game(rdram, ctx, RomRead, {t, world::flag_image, world::flag_image_size, 1, mem::world_tag, 1021});
    abi::call(FlagTableInit, rdram, ctx, t);
    abi::ret(ctx, 1);
}

GAME_FUNC(FreeFlagTable) {
    heap_free(rdram, ctx, mem_u32(rdram, mem::flag_table), mem::world_tag, 1029);
    mem_u32(rdram, mem::flag_table) = 0;
    abi::ret(ctx, 1);
}

}  // namespace game
