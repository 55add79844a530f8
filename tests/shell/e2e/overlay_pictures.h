#pragma once
// The three built-in pictures the stand-in game's overlay frame draws, at design positions
// clear of the overscan borders (scale 1 on a 320 x 240 screen).
namespace overlay_pictures {

struct Picture {
    const char* name;
    float x, y;
};
inline constexpr Picture kPictures[3] = {{"velmaran", 24.0f, 20.0f}, {"fast_forward", 280.0f, 20.0f}, {"kc_Enter", 40.0f, 200.0f}};

}  // namespace overlay_pictures
