/*
 * Decodes UTF-8 strictly, one wide character per code point. The lead byte fixes how many
 * continuation bytes follow, which of its bits count, and the smallest value that length may
 * carry; each continuation byte then adds six bits. Malformed input ends in invalid(), which
 * throws, so no partial text is returned.
 */
#include "common/utf8.h"

#include <climits>

namespace Prism {
namespace {

[[noreturn]] void invalid() {
    throw win32::Utf8ConversionException("Invalid UTF-8 sequence found in input string.",
                                         win32::errorNoUnicodeTranslation);
}

}  // namespace

std::wstring utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");

    std::wstring out;
    // No character takes less than one byte, so the byte count is enough room.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        unsigned char lead = *p++;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1Fu, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0Fu, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07u, min = 0x10000;
        } else {
            invalid();  // continuation byte, overlong two-byte lead, or beyond U+10FFFF
        }
        // Tested before the loop, which reads without checking for the end.
        if (end - p < extra) invalid();
        for (int i = 0; i < extra; i++) {
            unsigned char c = *p++;
            if ((c & 0xC0u) != 0x80u) invalid();
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // E2 82 AC builds 0x2, 0x82, 0x20AC and passes; E0 80 80 builds 0, below its minimum of
        // 0x800, and is refused as overlong.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) invalid();
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

}  // namespace Prism
