/*
 * Turns the game's controller and rumble calls into calls on the host's input callbacks and writes
 * the answers into the game's records in rdram. Starting a query or a read only posts the serial
 * event; the device state is fetched when the matching get call comes. The query and the read
 * cover the ports counted in g_count, which initialisation resets and osContSetCh lowers. Rumble
 * works only on a record that osMotorInit has marked ready.
 */
#include "consoleos/controllers.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "consoleos/events.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace consoleos {
namespace {

recomp::InputCallbacks g_input;
std::atomic<uint32_t> g_count{max_controllers};

// Fills the status records of the served ports; a port without a response keeps its type
// and status bytes.
void fill_status(uint8_t* rdram, uint32_t array, uint32_t ports) {
    for (uint32_t i = 0; i < ports; i++) {
        const uint32_t rec = array + i * os_cont_status::size;
        if (g_input.get_connected_device_info == nullptr) {
            recomp::mem_u8(rdram, rec + os_cont_status::error) = cont_no_response;
            continue;
        }
        const recomp::ControllerDeviceInfo info = g_input.get_connected_device_info(static_cast<int>(i));
        if (info.kind == 0) {
            recomp::mem_u8(rdram, rec + os_cont_status::error) = cont_no_response;
            continue;
        }
        // A device of another non-zero kind gets type 0 but still error 0, so it counts as
        // present.
        recomp::mem_u16(rdram, rec + os_cont_status::type) = info.kind == 1 ? cont_type_standard : 0;
        recomp::mem_u8(rdram, rec + os_cont_status::status) = info.accessory != 0 ? 1 : 0;
        recomp::mem_u8(rdram, rec + os_cont_status::error) = 0;
    }
}

// Stands in for a pak function the host leaves out, answering 1 in v0. The table therefore never
// holds a null pointer and callers need no test.
void no_pack(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 1); }
PakStore g_pak_store{no_pack, no_pack, no_pack, no_pack};

float clamp_axis(float v) {
    // std::clamp hands a NaN back unchanged, so it has to be caught first.
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

void set_input_callbacks(const recomp::InputCallbacks& callbacks) { g_input = callbacks; }

void set_pak_store(const PakStore& store) {
    g_pak_store.is_plug = store.is_plug ? store.is_plug : no_pack;
    g_pak_store.get_status = store.get_status ? store.get_status : no_pack;
    g_pak_store.ram_read = store.ram_read ? store.ram_read : no_pack;
    g_pak_store.ram_write = store.ram_write ? store.ram_write : no_pack;
}
const PakStore& pak_store() { return g_pak_store; }
uint32_t controller_count() { return g_count.load(); }

// Maps a round host stick onto an eight-sided range: full tilt reaches about 82 along an axis and
// 69 on both axes at a diagonal. The length is capped at 1, so an input of (1, 1) counts as full
// tilt, not more, and both results fit in a signed byte.
StickValues convert_stick(float x, float y) {
    // A scripted or faulty source may hand anything; the conversion expects -1..1.
    x = clamp_axis(x);
    y = clamp_axis(y);
    const float xx = x * x;
    const float yy = y * y;
    const float sum = xx + yy;
    const float m = std::min(1.0f, std::sqrt(sum));
    const float theta = std::atan2(y, x);
    // The angle to the nearest axis, 0 to pi/4.
    float a = std::fmod(theta + 6.2831855f, 1.5707964f);
    // The full turn added above keeps the remainder from going negative for angles below the x
    // axis. Folding at 45 degrees makes all eight sectors alike: 60 degrees counts as 30.
    if (a > 0.7853982f) a = 1.5707964f - a;
    const float edge = 3.1415927f - a;
    const float angle = edge - 1.3941457f;
    // The sine rule gives the distance to the straight edge of the sector. On an axis sin(angle)
    // is about 0.984 and r about 82; at 45 degrees it is about 0.820 and r about 98.4, of which
    // each axis gets 69.6, cut to 69.
    const float r = 80.7239f / std::sin(angle) * m;
    const float sx = std::cos(theta) * r;
    const float sy = std::sin(theta) * r;
    return {static_cast<int8_t>(recomp::trunc_w_s(sx)), static_cast<int8_t>(recomp::trunc_w_s(sy))};
}

}  // namespace consoleos

namespace game {
using namespace consoleos;

GAME_FUNC(osContInit_recomp) {
    g_count.store(max_controllers);
    const uint32_t pattern_address = recomp::gpr32(ctx, reg::a1);
    const uint32_t array = recomp::gpr32(ctx, reg::a2);
    recomp::mem_u8(rdram, pattern_address) = 0;
    fill_status(rdram, array, max_controllers);
    uint8_t pattern = 0;
    // Bit i stands for port i, judged by the error byte fill_status has just written: ports 0 and
    // 2 answering give 5.
    for (uint32_t i = 0; i < max_controllers; i++)
        if (recomp::mem_u8(rdram, array + i * os_cont_status::size + os_cont_status::error) == 0) pattern |= 1u << i;
    recomp::mem_u8(rdram, pattern_address) = pattern;
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(osContSetCh_recomp) {
    // Only the low byte counts, so 0x102 asks for 2 ports. Zero is accepted and makes later
    // queries and reads touch no record.
    const uint32_t count = recomp::gpr32(ctx, reg::a0) & 0xFF;
    g_count.store(count < max_controllers ? count : max_controllers);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(osContStartQuery_recomp) {
    post_event_message(os_event::si, MessageSource::serial);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(osContGetQuery_recomp) { fill_status(rdram, recomp::gpr32(ctx, reg::a0), g_count.load()); }

GAME_FUNC(osContStartReadData_recomp) {
    // The poll comes before the message, so a game woken by the message reads input no older than
    // this poll.
    if (g_input.poll_input) g_input.poll_input();
    post_event_message(os_event::si, MessageSource::serial);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(osContGetReadData_recomp) {
    const uint32_t array = recomp::gpr32(ctx, reg::a0);
    const uint32_t ports = g_count.load();
    for (uint32_t i = 0; i < ports; i++) {
        uint16_t buttons = 0;
        float x = 0.0f, y = 0.0f;
        // A port without input keeps its whole record as it was, including the error byte.
        if (g_input.get_input == nullptr || !g_input.get_input(static_cast<int>(i), &buttons, &x, &y)) continue;
        const StickValues stick = convert_stick(x, y);
        const uint32_t rec = array + i * os_cont_pad::size;
        recomp::mem_u16(rdram, rec + os_cont_pad::buttons) = buttons;
        recomp::mem_s8(rdram, rec + os_cont_pad::stick_x) = stick.x;
        recomp::mem_s8(rdram, rec + os_cont_pad::stick_y) = stick.y;
        recomp::mem_u8(rdram, rec + os_cont_pad::error) = 0;
    }
}

// Fills the pak record whatever the outcome, but sets status 8 only for a device of kind 1 with
// accessory 1. Answers 0 when ready, 1 without an accessory, 11 for another accessory and 4 when
// the device is of another kind or no device callback is set.
GAME_FUNC(osMotorInit_recomp) {
    const uint32_t record = recomp::gpr32(ctx, reg::a1);
    const uint32_t channel = recomp::gpr32(ctx, reg::a2);
    recomp::mem_u32(rdram, record + os_pfs::status) = 0;
    recomp::mem_u32(rdram, record + os_pfs::queue) = recomp::gpr32(ctx, reg::a0);
    recomp::mem_u32(rdram, record + os_pfs::channel) = channel;
    recomp::mem_u8(rdram, record + os_pfs::active_bank) = 0xFF;
    uint32_t result = 4;  // no rumble accessory answers
    if (g_input.get_connected_device_info != nullptr) {
        const recomp::ControllerDeviceInfo info = g_input.get_connected_device_info(static_cast<int>(channel));
        if (info.kind != 1)
            result = 4;
        else if (info.accessory == 0)
            result = 1;
        else if (info.accessory != 1)
            result = 11;
        else {
            recomp::mem_u32(rdram, record + os_pfs::status) = 8;
            result = 0;
        }
    }
    recomp::set_gpr32(ctx, reg::v0, result);
}

GAME_FUNC(__osMotorAccess_recomp) {
    const uint32_t record = recomp::gpr32(ctx, reg::a0);
    // This bit is set by a successful osMotorInit; without it the call answers 5 and the host is
    // not asked to rumble.
    if ((recomp::mem_u32(rdram, record + os_pfs::status) & 0x08) == 0) {
        recomp::set_gpr32(ctx, reg::v0, 5);
        return;
    }
    if (g_input.set_rumble)
        g_input.set_rumble(static_cast<int>(recomp::mem_u32(rdram, record + os_pfs::channel)), recomp::gpr32(ctx, reg::a1) != 0);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

}  // namespace game
