// The overlay frame's record and piece slots: the pass below every screen owns nothing else,
// so the record lives with the kit the screens share; and the key help's word for a button.
#include <cstdio>

#include "draw_kit/draw_kit.h"

namespace morva {
namespace {
OverlayState g_overlay_state;
OverlayPieces g_overlay_pieces;
}  // namespace

OverlayState& overlay_state() { return g_overlay_state; }
OverlayPieces& overlay_pieces() { return g_overlay_pieces; }

std::string key_help_text(bool use_name, uint32_t code, const char* name) {
    if (use_name) return name ? name : "";
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", code & 0xFFu);
    return buf;
}

}  // namespace morva
