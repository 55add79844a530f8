#include <cstdio>
#include <string>

#include "heap/heap.h"
#include "recomp/memory.h"

namespace game::heap {

// The game's failure format takes one number. Its integer conversions (with flags and a
// width) are filled in; any other byte is copied as it stands. The text is cut to fit the
// record's 256-byte message with its terminating zero.
void write_failure(uint8_t* rdram, int32_t number) {
    std::string out;
    uint32_t p = failure_format;
    for (int guard = 0; guard < 1024 && out.size() < message_size - 1; guard++) {
        const char c = static_cast<char>(recomp::mem_u8(rdram, p++));
        if (c == 0) break;
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        std::string conversion = "%";
        char k = static_cast<char>(recomp::mem_u8(rdram, p));
        while (k == '-' || k == '0' || k == '+' || k == ' ' || (k >= '1' && k <= '9') ||
               (conversion.size() > 1 && k >= '0' && k <= '9')) {
            conversion.push_back(k);
            k = static_cast<char>(recomp::mem_u8(rdram, ++p));
        }
        if (k == '%') {
            out.push_back('%');
            p++;
        } else if (k == 'd' || k == 'i' || k == 'u' || k == 'x' || k == 'X') {
            conversion.push_back(k);
            p++;
            char text[64];
            if (k == 'd' || k == 'i')
                std::snprintf(text, sizeof text, conversion.c_str(), number);
            else
                std::snprintf(text, sizeof text, conversion.c_str(), static_cast<unsigned>(number));
            out += text;
        } else {
            out += conversion;
        }
    }
    if (out.size() > message_size - 1) out.resize(message_size - 1);
    for (std::size_t i = 0; i < out.size(); i++)
        recomp::mem_u8(rdram, message + static_cast<uint32_t>(i)) = static_cast<uint8_t>(out[i]);
    recomp::mem_u8(rdram, message + static_cast<uint32_t>(out.size())) = 0;
}

}  // namespace game::heap
