/*
 * Draws the fault report by writing pixels directly into a 16-bit picture of 400 pixels a row. The
 * report formats each value into one line buffer on its stack and draws it before the next sprintf
 * overwrites it. A flag in the fault information chooses between the faulted thread's registers
 * and a short notice; both forms end with the phase text.
 */
#include "memory/prelude.h"
#include "crash/crash.h"
#include "debugdraw/debugdraw.h"
#include "memory/memory.h"
#include "memory/records/libs.h"
#include "memory/records/crash.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {
constexpr uint32_t kYellow[3] = {255, 255, 0};
constexpr uint32_t kGreen[3] = {0, 255, 0};

void text(uint8_t* rdram, recomp_context* ctx, uint32_t picture, uint32_t s, uint32_t x, uint32_t y, const uint32_t* rgb) {
    abi::call_at(rdram, ctx, fn::func_80005270, {picture, s, x, y, rgb[0], rgb[1], rgb[2]});
}
// The position depends on the string, so a line must be formatted before it is centred.
uint32_t centre(uint8_t* rdram, recomp_context* ctx, uint32_t s) { return abi::call(FaultTextCenterX, rdram, ctx, s); }
}  // namespace

GAME_FUNC(func_80005270) {
    const uint32_t picture = abi::a0(ctx), s = abi::a1(ctx);
    const uint32_t start_x = abi::a2(ctx) & 0xFFFF;
    uint32_t x = start_x, y = abi::a3(ctx) & 0xFFFF;
    const uint32_t r = abi::arg(rdram, ctx, 4) & 0xFF, g = abi::arg(rdram, ctx, 5) & 0xFF, b = abi::arg(rdram, ctx, 6) & 0xFF;
    // Packs five bits a colour with the lowest bit set: yellow (255, 255, 0) gives 0xFFC1.
    const uint16_t colour = static_cast<uint16_t>(((r << 8) & 0xF800u) | ((g << 3) & 0x7C0u) | ((b >> 2) & 0x3Eu) | 1u);
    for (uint32_t i = 0;; i++) {
        const uint8_t ch = mem_u8(rdram, s + i);
        if (ch == 0) break;
        // The wrap is tested before drawing, so the character that meets the limit opens the next
        // line. From x 30, 43 characters fit, the last at 366. A newline arriving at the limit
        // moves down only once.
        if (ch == 10 || x >= 370) {
            y += 10;
            x = start_x;
            if (ch == 10) continue;
        }
        // Glyphs take eight bytes each and the font starts at code 32, hence the 256 taken off:
        // 'A' (65) lies at byte 264.
        const uint32_t glyph = mem::fault_font + 8u * ch - 256u;
        for (uint32_t row = 0; row < 8; row++) {
            const uint32_t bits = mem_u8(rdram, glyph + row);
            // Only set bits are written, so the background shows through. At k 0 the shift empties
            // the byte, which leaves column 0 untouched and puts bit 7 in column 1.
            for (uint32_t k = 0; k < 8; k++)
                if ((bits >> (8 - k)) & 1u) mem_u16(rdram, picture + 2u * ((y + row) * 400u + x + k)) = colour;
        }
        x += 8;
    }
}

GAME_FUNC(func_80004E38) {
    const uint32_t fault = abi::a0(ctx), picture = abi::a1(ctx);
    StackFrame locals(ctx, 256);
    const uint32_t line = locals.base();
    abi::call(FillFaultScreen, rdram, ctx, picture, 0x0843);
    abi::call_at(rdram, ctx, fn::sprintf, {line, mem::fmt_title});
    text(rdram, ctx, picture, line, centre(rdram, ctx, line), 20, kYellow);
    uint32_t next;
    if (mem_u8(rdram, fault + mem::crash_info::form_flag) == 0) {
        const uint32_t t = abi::call_at(rdram, ctx, fn::__osGetCurrFaultedThread, {});
        text(rdram, ctx, picture, mem::fmt_label_thread, 20, 38, kYellow);
        abi::call_at(rdram, ctx, fn::sprintf, {line, mem::fmt_thread, mem_u32(rdram, t + mem::os_thread::id)});
        text(rdram, ctx, picture, line, 30, 47, kGreen);
        text(rdram, ctx, picture, mem::fmt_label_pc, 20, 65, kYellow);
        abi::call_at(rdram, ctx, fn::sprintf, {line, mem::fmt_address, mem_u32(rdram, t + mem::os_thread::pc)});
        text(rdram, ctx, picture, line, 30, 74, kGreen);
        text(rdram, ctx, picture, mem::fmt_label_ra, 20, 92, kYellow);
        abi::call_at(rdram, ctx, fn::sprintf, {line, mem::fmt_address, mem_u32(rdram, t + mem::os_thread::ra_low)});
        text(rdram, ctx, picture, line, 30, 101, kGreen);
        text(rdram, ctx, picture, mem::fmt_label_cause, 20, 119, kYellow);
        const uint32_t cause = mem_u32(rdram, t + mem::os_thread::cause);
        namespace entry = mem::fault_cause_entry;
        // An entry with mask 0 ends the table. Each match formats over the one before, so the last
        // matching entry is the one drawn.
        for (uint32_t e = mem::status_table; mem_u32(rdram, e + entry::mask) != 0; e += entry::size)
            if ((mem_u32(rdram, e + entry::mask) & cause) == mem_u32(rdram, e + entry::value))
                abi::call_at(rdram, ctx, fn::sprintf, {line, mem::fmt_cause, mem_u32(rdram, e + entry::text)});
        text(rdram, ctx, picture, line, 30, 128, kGreen);
        // The y where the shared phase lines begin: sections are 18 pixels apart, with each value
        // 9 below its label, so 128 is followed by 146.
        next = 146;
    } else {
        text(rdram, ctx, picture, mem::fmt_notice, centre(rdram, ctx, mem::fmt_notice), 29, kYellow);
        next = 47;
    }
    text(rdram, ctx, picture, mem::fmt_label_phase, 20, next, kYellow);
    text(rdram, ctx, picture, mem::text_buffer, 30, next + 9, kGreen);
}

}  // namespace game
