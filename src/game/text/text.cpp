#include "memory/prelude.h"
#include "text/text.h"
#include "memory/memory.h"

namespace game {
namespace {

// Builds the working key on the console stack (base key, inverted, then mixed with A and B)
// and runs one of the two streams over the buffer.
void run(uint8_t* rdram, recomp_context* ctx, GameFunction stream) {
    const uint32_t buffer = abi::a0(ctx), a = abi::a1(ctx) & 0xFFu, b = abi::a2(ctx) & 0xFFFFu;
    const uint32_t length = abi::a3(ctx) & 0xFFFFu;
    StackFrame frame(ctx, 0x28);
    const uint32_t key = frame.base() + 0x10;
    for (uint32_t i = 0; i < text::key_size; i++) {
        const uint8_t w = recomp::mem_u8(rdram, mem::base_key + i);
        recomp::mem_u8(rdram, key + i) = static_cast<uint8_t>(text::key_invert - w);
    }
    abi::call(TextKeySetup, rdram, ctx, key, a, b);
    abi::call(stream, rdram, ctx, buffer, key, length);
    abi::ret(ctx, buffer);
}

}  // namespace

GAME_FUNC(UnscrambleText) { run(rdram, ctx, TextStreamDecode); }
GAME_FUNC(ScrambleText) { run(rdram, ctx, func_800CB774); }

}  // namespace game
