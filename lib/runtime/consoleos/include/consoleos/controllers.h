#pragma once
#include <cstdint>

#include "recomp/context.h"
#include "recomp/runtime_config.h"

// Controllers and rumble: the console's status, pad and accessory records filled from the
// host's input callbacks.
namespace consoleos {

// OSContStatus (4 bytes a port), OSContPad (6 bytes a port) and the OSPfs fields used here.
namespace os_cont_status {
inline constexpr uint32_t type = 0x00;    // u16
inline constexpr uint32_t status = 0x02;  // u8
inline constexpr uint32_t error = 0x03;   // u8
inline constexpr uint32_t size = 4;
}  // namespace os_cont_status
namespace os_cont_pad {
inline constexpr uint32_t buttons = 0x00;  // u16
inline constexpr uint32_t stick_x = 0x02;  // s8
inline constexpr uint32_t stick_y = 0x03;  // s8
inline constexpr uint32_t error = 0x04;    // u8
inline constexpr uint32_t size = 6;
}  // namespace os_cont_pad
namespace os_pfs {
inline constexpr uint32_t status = 0x00;
inline constexpr uint32_t queue = 0x04;
inline constexpr uint32_t channel = 0x08;
inline constexpr uint32_t active_bank = 0x65;  // u8
}  // namespace os_pfs

inline constexpr uint8_t cont_no_response = 8;  // nothing connected
inline constexpr uint16_t cont_type_standard = 0x0005;
inline constexpr uint32_t max_controllers = 4;

// The host's input group of the start record.
void set_input_callbacks(const recomp::InputCallbacks& callbacks);
// How many ports the replacements serve (4 after osContInit, lowered by osContSetCh).
uint32_t controller_count();

struct StickValues {
    int8_t x;
    int8_t y;
};
// The console stick values for a host stick (x right, y up, each -1..1) behind the
// console's octagonal gate: 82 along an axis, 69 on each axis along a diagonal. NaN reads
// as 0 and values beyond -1..1 as the nearest end.
StickValues convert_stick(float x, float y);

// The Controller Pak page store: the console library's four card accesses, which the
// edition's features serve from an image file. Each takes the console arguments in a0-a3
// (and the stack) and answers in v0:
//   is_plug     (queue, address of the plugged-pattern byte)
//   get_status  (queue, channel)
//   ram_read    (queue, channel, block address, address of a 32-byte buffer)
//   ram_write   (the same, and a force flag on the stack)
// Until a store is installed every access answers 1 (no pack) and touches nothing.
struct PakStore {
    GameFunction is_plug;
    GameFunction get_status;
    GameFunction ram_read;
    GameFunction ram_write;
};
// Installs a store; null members answer 1.
void set_pak_store(const PakStore& store);
// The store in force (the Controller Pak library calls through it).
const PakStore& pak_store();

}  // namespace consoleos

namespace game {
GAME_FUNC(osContInit_recomp);           // queue (ignored), bit-pattern byte address, status array -> 0
GAME_FUNC(osContSetCh_recomp);          // count -> 0
GAME_FUNC(osContStartQuery_recomp);     // queue (ignored) -> 0
GAME_FUNC(osContGetQuery_recomp);       // status array
GAME_FUNC(osContStartReadData_recomp);  // queue (ignored) -> 0
GAME_FUNC(osContGetReadData_recomp);    // pad array
GAME_FUNC(osMotorInit_recomp);          // queue, accessory record, channel -> 0, 1, 4 or 11
GAME_FUNC(__osMotorAccess_recomp);      // accessory record, on -> 0 or 5
}  // namespace game
