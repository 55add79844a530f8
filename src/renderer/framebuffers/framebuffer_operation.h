#pragma once
// What must happen to GPU images before a framebuffer pair is drawn: a memory-image upload
// copied into a render target (kind 1), a tile copy (kind 2) or a reinterpretation (kind 3).
#include <cstdint>

namespace Prism {

struct FramebufferOperation {
    uint32_t kind = 0;
    uint32_t reserved = 0;
    // The fields of each kind, laid out from offset 8 as the operations read them.
    uint8_t fields[64] = {};
};
static_assert(sizeof(FramebufferOperation) == 72);

}  // namespace Prism
