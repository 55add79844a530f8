#pragma once
// Record layouts of the world clock: the clock itself (its address in the word mem::clock_record)
// and the weather record its weather is stored into and fetched from. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// WorldClock (56 bytes): game time, the date's phases, the weather and the time-of-day offset.
namespace world_clock {
inline constexpr uint32_t size = 56;
inline constexpr uint32_t step = 0x00;        // u16: ticks per step
inline constexpr uint32_t phase = 0x02;       // u8: day phase, 4 at night
inline constexpr uint32_t cycle = 0x03;       // u8: phase of the 28-day cycle (the moon), 0 to 3
inline constexpr uint32_t weather = 0x04;     // u8: weather kind
inline constexpr uint32_t forced = 0x05;      // u8: forced-phase count
inline constexpr uint32_t rain = 0x06;        // u8: precipitation kind
inline constexpr uint32_t intensity = 0x08;   // f32: precipitation intensity
inline constexpr uint32_t fog = 0x0C;         // f32: fog amount (haze)
inline constexpr uint32_t lightning = 0x10;   // f32: lightning chance (storm strength)
inline constexpr uint32_t drift = 0x14;       // f32 x, y, z: drift vector, the weather's fall
inline constexpr uint32_t ticks = 0x20;       // word: game time in ticks
inline constexpr uint32_t region = 0x24;      // u8: region code
inline constexpr uint32_t offset = 0x28;      // f32: time-of-day offset
inline constexpr uint32_t target = 0x2C;      // f32: the offset's target
inline constexpr uint32_t rate = 0x30;        // f32: the offset's rate per step
inline constexpr uint32_t counter = 0x34;     // word: ticks counted in every mode
}  // namespace world_clock

// WeatherRecord (13 bytes, kept by the caller): the clock's weather, stored and fetched as one.
namespace weather_record {
inline constexpr uint32_t size = 13;
inline constexpr uint32_t intensity = 0x00;   // f32: precipitation intensity
inline constexpr uint32_t fog = 0x04;         // f32: fog amount
inline constexpr uint32_t lightning = 0x08;   // f32: lightning chance
inline constexpr uint32_t kind = 0x0C;        // u8: precipitation kind
}  // namespace weather_record

// ClockDate (6 bytes, filled by GetClockDate): the date parts of the clock's ticks, a byte each.
namespace clock_date {
inline constexpr uint32_t period = 0x00;  // 0 to 5
inline constexpr uint32_t week = 0x01;    // week within the period, 0 to 7
inline constexpr uint32_t day = 0x02, hour = 0x03, minute = 0x04, second = 0x05;
inline constexpr uint32_t size = 6;
}  // namespace clock_date

}  // namespace game::mem
