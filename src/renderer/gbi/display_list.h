#pragma once
// The display-list command word and the handler signatures every command set uses.
#include <cstdint>

namespace Prism {

struct RendererState;

// A cursor into a command list: 8-byte commands read as two 32-bit words in host order,
// w0 first. The opcode is bits 24-31 of w0 (the byte at offset 3 in host memory).
using DisplayListCursor = const uint32_t*;

// A command handler. It may move the cursor: null ends the walk, a jump leaves it on the
// target minus one command (the walk steps past it), and a command that consumes the
// following words leaves it on the last of them.
using GBIHandler = void (*)(RendererState* state, DisplayListCursor* cursor);
// The task-start and mid-list reset handlers of a command set.
using GBIResetHandler = void (*)(RendererState* state);

inline uint32_t opcodeOf(DisplayListCursor command) { return command[0] >> 24; }

// (word >> shift) & ((1 << width) - 1), shift and width each taken modulo 32.
inline uint32_t extractBits(uint32_t word, uint32_t shift, uint32_t width) {
    return (word >> (shift & 31u)) & ((1u << (width & 31u)) - 1u);
}
inline uint32_t extractW0(DisplayListCursor command, uint32_t shift, uint32_t width) {
    return extractBits(command[0], shift, width);
}
inline uint32_t extractW1(DisplayListCursor command, uint32_t shift, uint32_t width) {
    return extractBits(command[1], shift, width);
}

}  // namespace Prism
