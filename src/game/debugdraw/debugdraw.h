#pragma once
// Drawing outside the widget system: debug text and a stretched rectangle into a display
// list, text and the fault report straight into a 16-bit picture, the capture of the frame
// buffer into a small image, and the developer performance meter.
//   text.cpp      the display-list debug text and the stretched white rectangle
//   fault.cpp     frame-buffer text and the fault report
//   capture.cpp   frame capture at 4, 8, 16 and 32 bits
//   meter.cpp     DrawPerfMeter
#include <cstdint>

#include "recomp/context.h"

namespace game {


GAME_FUNC(func_80007598);  // (gfx, text, x, y, u8 r, g, b, a) -> gfx
GAME_FUNC(func_80007000);  // (gfx, x0, y0, x1, u16 y1, u8 r, g, b, a) -> gfx
GAME_FUNC(func_80005270);  // (u16* picture, text, u16 x, u16 y, u8 r, g, b)
GAME_FUNC(func_80004E38);  // (fault information, u16* picture)
GAME_FUNC(func_80006984);  // (dst, u16 width, u16 height, u8 bits, u16 x0, y0, x1, y1)
GAME_FUNC(DrawPerfMeter);  // (gfx) -> gfx

}  // namespace game
