#include "memory/prelude.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {

GAME_FUNC(operator_new) { abi::call(HeapAlloc, rdram, ctx, abi::a0(ctx), mem::new_delete_tag, 0); }

GAME_FUNC(operator_delete) { abi::call(HeapFree, rdram, ctx, abi::a0(ctx), mem::new_delete_tag, 0); }

GAME_FUNC(func_8008EEC0) { crash_from(rdram, ctx, fn::func_8008EEC0); }

}  // namespace game
