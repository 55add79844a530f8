#pragma once
// The framebuffers the game draws into, by start address.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framebuffers/framebuffer.h"

namespace Prism {

class FramebufferManager {
public:
    // The framebuffer at `address`, created when missing, with its geometry updated: a
    // change of width or texel size restarts its height bookkeeping.
    Framebuffer* getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* get(uint32_t address);
    // Removes the framebuffer at each address; absent addresses are ignored.
    void discardFramebuffers(const std::vector<uint32_t>& addresses);

    std::unordered_map<uint32_t, Framebuffer> framebuffers;
};

}  // namespace Prism
