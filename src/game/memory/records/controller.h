#pragma once
// Record layouts of the controllers: the per-controller record (an array of them, its address in
// the word mem::records) with its ring of input events, the input event the screens, the widgets
// and the world read (an actor's control input is one too, at mem::actor::control), and the
// button bits of the event's words. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The per-controller record (120 bytes), record c at [mem::records] + size * c.
namespace controller_record {
inline constexpr uint32_t size = 120;
inline constexpr uint32_t ring = 0x00;              // word: the event ring (ring_events input events)
inline constexpr uint32_t ring_events = 128;
inline constexpr uint32_t pfs = 0x04;               // the channel's Controller Pak handle (104 bytes)
inline constexpr uint32_t dead_x = 0x6C, dead_y = 0x70;  // f32: the stick's dead zones
inline constexpr uint32_t read = 0x74;              // u8: the next event to take
inline constexpr uint32_t write = 0x75;             // u8: the last event written
inline constexpr uint32_t queued = 0x76;            // u8: events in the ring
inline constexpr uint32_t valid = 0x77;             // u8: 1 when the last poll read the controller
}  // namespace controller_record

// The input event (52 bytes): one poll of a controller.
namespace input_event {
inline constexpr uint32_t size = 52;
inline constexpr uint32_t stick_x = 0x00, stick_y = 0x04;  // f32: normalised, 0 inside the dead zone
inline constexpr uint32_t pressed = 0x08;           // u32: the buttons new since the previous poll
inline constexpr uint32_t held = 0x0C;              // u32: the buttons held, with the stick's directions
inline constexpr uint32_t held_high = 0x0D;         // u8: the held word's bits 16-23, read alone
inline constexpr uint32_t holds = 0x10;             // u16[18]: polls each button or direction has been held
}  // namespace input_event

// Bits of the input event's pressed and held words: the console's buttons, then the stick's
// directions.
namespace button {
inline constexpr uint32_t a = 0x8000, b = 0x4000, z = 0x2000, start = 0x1000;
inline constexpr uint32_t up = 0x0800, down = 0x0400, left = 0x0200, right = 0x0100;  // the D-pad
inline constexpr uint32_t dpad = up | down | left | right;
inline constexpr uint32_t l = 0x0020, r = 0x0010;
inline constexpr uint32_t c_up = 0x0008, c_down = 0x0004, c_left = 0x0002, c_right = 0x0001;
inline constexpr uint32_t stick_left = 0x10000, stick_right = 0x20000, stick_down = 0x40000, stick_up = 0x80000;
}  // namespace button

}  // namespace game::mem
