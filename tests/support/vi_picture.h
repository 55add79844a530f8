#pragma once
// The video-interface registers of the console's plain low-resolution picture: 320 pixels
// wide, 240 lines, progressive, 16-bit, no gamma, whose framebuffer starts at `framebuffer`
// (scan-out starts one line in).
#include <cstdint>

#include "vi/vi.h"

namespace kit {

inline Prism::VI lowResolutionVI(uint32_t framebuffer) {
    Prism::VI vi;
    vi.status = 2;
    vi.origin = framebuffer + 640;
    vi.width = 320;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

}  // namespace kit
