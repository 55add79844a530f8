// Formatting a cartridge text into a text box's own buffer: the game's sprintf writes into a
// scratch on the console stack and the result is cut at the capacity the box recorded, so a
// long text or a wide number never runs past the buffer. Logged once per run.
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "memory/prelude.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game::hud {

namespace {
constexpr uint32_t kScratch = 512;  // a format of up to half of it with its numbers
}

void format_box_text(uint8_t* rdram, recomp_context* ctx, uint32_t box, uint32_t format, std::initializer_list<uint32_t> values) {
    const uint32_t buffer = abi::call(WidgetGetText, rdram, ctx, box);
    if (buffer == 0 || format == 0) return;
    const uint32_t capacity = recomp::mem_u16(rdram, widgets::data_of(rdram, box) + mem::text_data::capacity);
    if (capacity == 0) return;
    StackFrame scratch(ctx, kScratch + 16);
    // A format longer than half the scratch is refused, so the text and its numbers always fit.
    std::vector<uint32_t> words{scratch.base(), format};
    words.insert(words.end(), values.begin(), values.end());
    uint32_t length = 0;
    while (length < kScratch / 2 && recomp::mem_u8(rdram, format + length) != 0) length++;
    if (length >= kScratch / 2) {
        recomp::mem_u8(rdram, buffer) = 0;
        static std::atomic<bool> told_format{false};
        if (!told_format.exchange(true)) std::printf("Screens: a text too long to format was left out\n");
        return;
    }
    {
        StackFrame args(ctx, 4u * static_cast<uint32_t>(words.size()) + 16);
        for (uint32_t i = 0; i < words.size(); i++) {
            if (i < 4)
                recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), words[i]);
            else
                recomp::mem_u32(rdram, args.base() + 4 * i) = words[i];
        }
        sprintf(rdram, ctx);
    }
    uint32_t n = 0;
    while (recomp::mem_u8(rdram, scratch.base() + n) != 0 && n < kScratch - 1) n++;
    if (n >= capacity) {
        n = capacity - 1;
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) std::printf("Screens: a formatted text was cut to its box's %u bytes\n", capacity);
    }
    for (uint32_t i = 0; i < n; i++) recomp::mem_u8(rdram, buffer + i) = recomp::mem_u8(rdram, scratch.base() + i);
    recomp::mem_u8(rdram, buffer + n) = 0;
}

}  // namespace game::hud
