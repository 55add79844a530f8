#pragma once
// The image drawing's game data as the picture tests plant it: a 320 x 240 screen, 10.2
// corners, 1:1 steps, the game's own conversion bounds and a white, opaque 8 x 8 tint texture.
#include "gfx/gfx.h"
#include "kit.h"
#include "widgets/widgets.h"

namespace picturedata {

inline void plant_image_drawing_data() {
    kit::wf32(0x800D5524, 320.0f);
    kit::wf32(0x800D5528, 240.0f);
    kit::wf32(0x800D552C, 4.0f);
    kit::wf32(0x800D5530, 1024.0f);
    kit::wf32(0x800D5588, 4.0f);
    kit::wf32(0x800D55DC, 1.0f);
    kit::wf32(0x800D55E0, 1024.0f);
    for (uint32_t i = 0; i < 4; i++) kit::wf32(game::widgets::image_thresholds + 4 * i, 2147483648.0f);
    for (uint32_t i = 0; i < 64; i++) kit::w8(game::gfx::tint_texture + i, 0xFF);
}

}  // namespace picturedata
