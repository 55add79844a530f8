#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Two plain-text files through which a test driver plays without devices. MORVA_INPUT_FILE
// holds inputs that count as held, a pointer position and mouse-look rates; MORVA_PAD_FILE
// holds a console button word and the sticks. Both are read again at every query.
namespace morva::input {

struct ScriptedInput {
    std::vector<uint32_t> held;  // binding words, in file order, duplicates kept
    float look_x = 0, look_y = 0;     // mouse-look rates, mouse units per second
    float point_x = -1, point_y = -1;  // pointer in the 320x240 game screen; -1, -1: none
};

// One reading of the scripted input file (the empty result when it is not configured or
// cannot be read).
ScriptedInput read_input_file();
// The reading rule for the file's first line.
ScriptedInput parse_input_line(std::string_view line);

// Extra bits of the scripted gamepad word, above the 16 console buttons.
inline constexpr uint32_t pad_camera_reset = 0x10000;
inline constexpr uint32_t pad_fast_forward = 0x20000;
inline constexpr uint32_t pad_redrawn_art = 0x40000;

struct PadReading {
    uint32_t word = 0;
    float stick_x = 0, stick_y = 0;
    bool has_camera = false;
    float camera_x = 0, camera_y = 0;
};
// One reading of the scripted gamepad file; nothing when it is not configured, cannot be
// opened, or its first three values do not read. Stick values are kept within -1..1.
std::optional<PadReading> read_pad_file();
// The reading rule for the gamepad file's text.
std::optional<PadReading> parse_pad_text(std::string_view text);

// Environment switches, each read once.
bool pad_file_configured();  // MORVA_PAD_FILE
bool real_pads_used();       // not MORVA_PAD_FILE, or MORVA_TEST_PAD with it
bool mouse_test_switch();    // MORVA_TEST_MOUSE
bool controls_log();         // MORVA_CONTROLS_LOG

}  // namespace morva::input
