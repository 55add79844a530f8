// Backslash escapes in a game text turned into their bytes in place: "\xHH" becomes the byte
// HH and "\n" a line break. The string keeps its length: the places an escape leaves over are
// filled with '#'.
#include "memory/prelude.h"
#include "text/text.h"
#include "memory/memory.h"

namespace game {

namespace {

// The value of an escape's hex digit as the game reads it: c - '0' below 'A', else c - 'A' + 10.
uint32_t escape_digit(uint8_t c) { return c < 'A' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10); }

}  // namespace

GAME_FUNC(UnescapeText) {
    const uint32_t text = abi::a0(ctx);
    if (text == 0) return;
    uint32_t p = text;
    while (mem_u8(rdram, p) != 0) {
        if (mem_u8(rdram, p) == '\\') {
            const uint8_t next = mem_u8(rdram, p + 1);
            // Each byte is looked at only while the ones before it are not the end.
            if (next == 'x' && mem_u8(rdram, p + 2) != 0 && mem_u8(rdram, p + 3) != 0) {
                const uint32_t high = escape_digit(mem_u8(rdram, p + 2)), low = escape_digit(mem_u8(rdram, p + 3));
                mem_u8(rdram, p) = static_cast<uint8_t>((high << 4) + low);
                for (uint32_t k = 1; k <= 3; k++) mem_u8(rdram, p + k) = text::escape_filler;
                p += 4;
                continue;
            }
            if (next == 'n') {
                mem_u8(rdram, p) = '\n';
                mem_u8(rdram, p + 1) = text::escape_filler;
                p += 2;
                continue;
            }
        }
        p++;
    }
}

}  // namespace game
