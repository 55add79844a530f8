// The field HUD's records: its state, which the native menus' hooks fill during the game's
// frame and the overlay's field HUD pass reads and clears, and the pieces the menus lend it.
#include "menus_hud/menus_hud.h"

namespace morva {
namespace {
FieldHudState g_field_hud_state;
HudPieces g_hud_pieces;
}  // namespace

FieldHudState& field_hud_state() { return g_field_hud_state; }
HudPieces& hud_pieces() { return g_hud_pieces; }

}  // namespace morva
