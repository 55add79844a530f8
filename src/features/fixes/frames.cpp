// Combat frame decorations: the redrawn frame pictures, glows and bars around each combatant's
// frame, and the pulsing highlight on a targeted combatant; the end of the frame's edge block.
#include <chrono>
#include <cmath>

#include "fixes/fixes.h"
#include "draw_kit/draw_kit.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"

namespace morva {
namespace fixes {
namespace {

constexpr double pi = 3.14159265358979323846;
// The most one frame's decorations write: two sprite modes, two fill lists of five rectangles.
constexpr uint32_t decoration_room = 1024;

// When this switch is set, the tired marker is drawn on a living combatant even if the stat is
// still above 0.
struct FrameState {
    LazySwitch tired{"MORVA_TIRED_TEST"};
};
FrameState g_frames;

// Writes one eight-byte command and returns the cursor just past it, so callers must carry the
// returned value on. There is no bounds test here: morva_combat_frames checks decoration_room
// before its first decoration.
uint32_t put_command(uint8_t* rdram, uint32_t cursor, uint32_t w0, uint32_t w1) {
    game::mem_u32(rdram, cursor) = w0;
    game::mem_u32(rdram, cursor + 4) = w1;
    return cursor + 8;
}
// A supplied clock wins over the steady clock, so the pulse follows whatever time the services
// report.
double clock_seconds() {
    if (fixes_services().seconds_now) return fixes_services().seconds_now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// In these three states combatant_glows drops the strong red glow and morva_combat_frames draws no
// target highlight.
bool fight_state_quiet(uint8_t s) { return s == 1 || s == 22 || s == 23; }

// Quarter pixels of a design coordinate, below 0 taken as 0, to 12 bits.
uint32_t quarter(float v, float scale) {
    // The cast truncates: 10.3 at scale 2 is 82.4 quarter pixels and becomes 82. The field spans 0
    // to 1023.75 pixels.
    const int32_t q = static_cast<int32_t>(v * scale * 4.0f);
    return static_cast<uint32_t>(q < 0 ? 0 : q) & 0xFFFu;
}

// Output size in pixels, with the factors that take 320 by 240 design coordinates to it; a 640 by
// 480 output gives 2 and 2.
struct Screen {
    uint32_t w, h;
    float sx, sy;
};
Screen screen_of(uint8_t* rdram) {
    Screen s;
    s.w = game::mem_u32(rdram, game::mem::gfx_req_width) & 0xFFFF;
    s.h = game::mem_u32(rdram, game::mem::gfx_req_height) & 0xFFFF;
    s.sx = static_cast<float>(s.w) / 320.0f;
    s.sy = static_cast<float>(s.h) / 240.0f;
    return s;
}
// Two commands, 16 bytes: the colour as red, green, blue, alpha from the top byte down, then the
// rectangle. The right and bottom edges go in the first word and the left and top edges in the
// second, each x above its y. Edges are given in design coordinates and scaled here.
uint32_t fill(uint8_t* rdram, uint32_t cursor, const Screen& s, uint32_t colour, float l, float t, float r, float b) {
    cursor = put_command(rdram, cursor, 0xFA000000u, colour);
    return put_command(rdram, cursor, 0xF6000000u | quarter(r, s.sx) << 12 | quarter(b, s.sy),
               quarter(l, s.sx) << 12 | quarter(t, s.sy));
}
// Sets up the modes the fills rely on, so it has to come before the first fill after any picture
// drawing. With five fills behind it a list takes 32 + 5 * 16 = 112 bytes.
uint32_t list_b(uint8_t* rdram, uint32_t cursor) {
    cursor = put_command(rdram, cursor, 0xE7000000u, 0);
    cursor = put_command(rdram, cursor, 0xE3000A01u, 0);
    cursor = put_command(rdram, cursor, 0xE200001Cu, 0x00504240u);
    return put_command(rdram, cursor, 0xFCFFFFFFu, 0xFFFDF6FBu);
}

}  // namespace

void reset_frames() { g_frames = {}; }

}  // namespace fixes

using namespace fixes;

uint32_t emit_sprite_mode_alpha(uint8_t* rdram, uint32_t cursor, uint32_t alpha) {
    return emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | (alpha & 0xFF));
}

// Decides from the frame's colour whether a glow is drawn. Nothing shows for zero alpha or when
// red and green are both under 40, so pure blue has none. Yellow such as (200, 180, 40) is refused
// because the two channels differ by just 20. Strong red such as (255, 0, 0) glows in state 10 but
// not in state 1.
bool combatant_glows(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t fight_state) {
    if (a == 0 || (r < 40 && g < 40)) return false;
    const int d = static_cast<int>(r) - static_cast<int>(g);
    if (r >= 151 && g >= 121 && b <= 59 && d >= -59 && d < 60) return false;
    if (r >= 151 && g <= 59 && fight_state_quiet(fight_state)) return false;
    return true;
}

// Leaves the frame level, finds the HUD entry that owns the widget, then adds glow, picture, bars
// and highlight in that order, later ones lying on top. Returns the advanced cursor, from which
// the caller's list has to go on.
uint32_t morva_combat_frames(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    // Done ahead of every test, so a frame that gets no decoration still leaves its level.
    const FrameLevel level = frame_edges_leave();
    const uint32_t combat = game::mem_u32(rdram, game::mem::combat_record), table = game::mem_u32(rdram, game::mem::hud_entries);
    // The frame widget is the one the frame stack kept at this level.
    const uint32_t widget = level.widget;
    uint32_t entry = 0;
    // Nested frames (level above 0) are not decorated. The pointer tests stand before the read of
    // the shown word because that read goes through widget.
    if (level.level == 0 && game::mem::valid_game_pointer(combat) && game::mem::valid_game_pointer(table) && game::mem::valid_game_pointer(widget) &&
        game::mem_u32(rdram, widget + game::mem::hud_image::shown) != 0) {
        const uint32_t count = recomp::mem_u8(rdram, game::mem::hud_roster_size);
        // The whole table is range-checked once, which lets the loop read its rows without further
        // tests. If no row matches, entry stays 0 and the decorations are skipped.
        if (words_at(table, uint64_t{game::mem::combat_hud_entry::size} * count))
            for (uint32_t i = 0; i < count; i++)
                if (game::mem_u32(rdram, table + game::mem::combat_hud_entry::size * i + game::mem::combat_hud_entry::portrait) == widget) {
                    entry = table + game::mem::combat_hud_entry::size * i;
                    break;
                }
    }
    if (entry != 0 && words_at(cursor, decoration_room)) {
        const FixesSettings set = fixes_settings();
        const Screen s = screen_of(rdram);
        // Position is signed, so a frame partly off the left or top keeps its negative origin
        // until quarter clamps it.
        const float x = recomp::mem_s16(rdram, widget + game::mem::widget::x), y = recomp::mem_s16(rdram, widget + game::mem::widget::y);
        const float width = recomp::mem_u16(rdram, widget + game::mem::widget::width), height = recomp::mem_u16(rdram, widget + game::mem::widget::height);
        const uint8_t state = recomp::mem_u8(rdram, game::mem::fight_state);
        const uint32_t index = recomp::mem_u8(rdram, entry + game::mem::combat_hud_entry::index);
        // Gates the art and the bars together; the target highlight further down does not depend
        // on it.
        const bool redrawn = set.textures && set.redrawn_art && width != 0 &&
                             game::mem::valid_game_pointer(game::mem_u32(rdram, widget + game::mem::widget::image));
        // Art and bars are laid out on a frame of 23 by 23 units, so a 46 wide frame has a unit of
        // 2 and the offsets below grow with the widget.
        const float ux = width / 23.0f, uy = height / 23.0f;
        GameCalls calls(rdram, ctx);
        if (redrawn) {
            const FixesServices& sv = fixes_services();
            const int picture = sv.find_ui_art ? sv.find_ui_art(rdram, game::mem_u32(rdram, entry + game::mem::combat_hud_entry::party) != 0 ? "frame_party" : "frame_enemy") : -1;
            const int glow = sv.find_ui_art ? sv.find_ui_art(rdram, "frame_glow") : -1;
            // Both pictures must be found: if one is absent neither is drawn, though the bars
            // still are.
            if (picture >= 0 && glow >= 0 && sv.draw_ui_art) {
                const uint32_t row = recomp::mem_u8(rdram, entry + game::mem::combat_hud_entry::slot), second = game::mem_u32(rdram, game::mem::hud_slots);
                // Row 255 means no slot, which leaves the frame without a glow but with its
                // picture.
                if (row != 255 && game::mem::valid_game_pointer(second) && words_at(second + game::mem::combat_hud_slot::size * row, 4)) {
                    const uint32_t rec = game::mem_u32(rdram, second + game::mem::combat_hud_slot::size * row + game::mem::combat_hud_slot::frame);
                    if (game::mem::valid_game_pointer(rec)) {
                        const uint8_t r = recomp::mem_u8(rdram, rec + game::mem::widget::red), g = recomp::mem_u8(rdram, rec + game::mem::widget::green),
                                      b = recomp::mem_u8(rdram, rec + game::mem::widget::blue), a = recomp::mem_u8(rdram, rec + game::mem::widget::alpha);
                        if (combatant_glows(r, g, b, a, state)) {
                            // Raised by 60 and capped, so 100 becomes 160 and 200 becomes 255.
                            // Without the cap the sum would spill into the blue byte of the packed
                            // colour.
                            const uint32_t alpha = a + 60u > 255u ? 255u : a + 60u;
                            cursor = emit_sprite_mode(rdram, cursor, uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | alpha);
                            // Drawn before the picture so that it lies beneath it, and starting
                            // two units further out: at x 100 with a unit of 2, the glow starts at
                            // 88 and the picture at 92.
                            cursor = sv.draw_ui_art(rdram, ctx, cursor, glow, (x - 6 * ux) * s.sx, (y - 6 * uy) * s.sy,
                                                    ux * s.sx, uy * s.sy);
                        }
                    }
                }
                // Back to opaque white, or the picture would take on the glow's tint.
                cursor = emit_sprite_mode(rdram, cursor, 0xFFFFFFFFu);
                cursor = sv.draw_ui_art(rdram, ctx, cursor, picture, (x - 4 * ux) * s.sx, (y - 4 * uy) * s.sy,
                                        ux * s.sx, uy * s.sy);
            }
            // The combatant array is read for indexes 0 to 17. Anything else gives 0, which falls
            // through the pointer tests below and draws no bars.
            const uint32_t combatant = index <= 17 ? game::mem_u32(rdram, combat + game::mem::combat_state::combatants + 4 * index) : 0;
            const uint32_t character = game::mem::valid_game_pointer(combatant) ? game::mem_u32(rdram, combatant + game::mem::combatant::character) : 0;
            const uint32_t stats = game::mem::valid_game_pointer(character) ? game::mem_u32(rdram, character + game::mem::character::stats) : 0;
            if (game::mem::valid_game_pointer(stats)) {
                const uint32_t h = calls(game::fn::GetHP, {character});
                const uint32_t m = calls(game::fn::GetMaxHP, {character}) & 0xFF;
                // Guards the health division; with a maximum of 0 both bars and the marker are
                // left out.
                if (m != 0) {
                    calls(game::fn::GetHealthColour, {game::mem::bar_colour, character});
                    const int32_t st = static_cast<int32_t>(calls(game::fn::GetStat, {stats, 5}));
                    const int32_t base = recomp::mem_u8(rdram, stats + game::mem::stats_record::trained + 5);
                    // Measuring against the larger of the two keeps a raised stat at a full bar:
                    // 12 of 20 gives 0.6, while 25 over a trained 20 gives 1. A limit of 0 gives
                    // an empty bar instead of a division by zero.
                    const int32_t limit = base > st ? base : st;
                    float fs = limit == 0 ? 0.0f : static_cast<float>(st) / static_cast<float>(limit);
                    fs = fs < 0 ? 0 : fs > 1 ? 1 : fs;
                    float fh = static_cast<float>(h) / static_cast<float>(m);
                    if (fh > 1) fh = 1;
                    // For a 46 by 46 frame at (100, 50), L is 103, R is 143 and B is 96. The
                    // health bar then runs from 86.6 to 90.8 down the screen, and half health ends
                    // it at 123.
                    const float L = x + 1.5f * ux, R = x + width - 1.5f * ux, B = y + height;
                    const uint32_t colour = uint32_t{recomp::mem_u8(rdram, game::mem::bar_colour)} << 24 |
                                            uint32_t{recomp::mem_u8(rdram, game::mem::bar_colour + 1)} << 16 |
                                            uint32_t{recomp::mem_u8(rdram, game::mem::bar_colour + 2)} << 8 | 0xFFu;
                    cursor = list_b(rdram, cursor);
                    // The translucent backing goes first, then a dark track and its coloured part
                    // for each bar; a fraction of 0 leaves the bare track.
                    cursor = fill(rdram, cursor, s, 0x000000B4u, L - 0.6f * ux, B - 5.3f * uy, R + 0.6f * ux, B - 0.7f * uy);
                    cursor = fill(rdram, cursor, s, 0x262626FFu, L, B - 4.7f * uy, R, B - 2.6f * uy);
                    if (fh > 0) cursor = fill(rdram, cursor, s, colour, L, B - 4.7f * uy, L + fh * (R - L), B - 2.6f * uy);
                    cursor = fill(rdram, cursor, s, 0x262626FFu, L, B - 2.2f * uy, R, B - 1.3f * uy);
                    if (fs > 0) cursor = fill(rdram, cursor, s, 0x4A9CFFFFu, L, B - 2.2f * uy, L + fs * (R - L), B - 1.3f * uy);
                    // The marker is for the living, when the stat has dropped below 1 or the
                    // switch is set. Unlike draw_ui_art it is passed unscaled design coordinates,
                    // with the screen size alongside.
                    if (h != 0 && (st < 1 || g_frames.tired.set()) && fixes_services().draw_tired_marker)
                        cursor = fixes_services().draw_tired_marker(rdram, ctx, cursor, static_cast<int>(x), static_cast<int>(y),
                                                                    static_cast<int>(width), static_cast<int>(height),
                                                                    static_cast<int>(s.w), static_cast<int>(s.h), ux, uy);
                }
            }
            // The fills changed the drawing modes, so the game's own routine sets up image drawing
            // again for what follows.
            cursor = calls(game::fn::BeginImageDrawing, {cursor, 6, s.w, s.h});
        }
        if (index <= 17 && !fight_state_quiet(state)) {
            // States 10 and 11 take their targets from a different mark array; a nonzero word
            // marks the combatant at that index.
            const uint32_t targets = combat + ((state == 10 || state == 11) ? game::mem::combat_state::marks_b : game::mem::combat_state::marks_a);
            if (game::mem_u32(rdram, targets + 4 * index) != 0) {
                // Swings from 0 to 1 and back every 0.9 seconds: 0 at the start of a cycle, 1 at
                // 0.45 seconds.
                const double j = 0.5 - 0.5 * std::cos(2.0 * pi * clock_seconds() / 0.9);
                // The inside goes from 0 to 80 and the border from 90 to 255, so both fit the
                // alpha byte they are combined into.
                const uint32_t af = static_cast<uint32_t>(80.0 * j), ae = static_cast<uint32_t>(165.0 * j + 90.0);
                const float x0 = x, y0 = y, x1 = x + width, y1 = y + height;
                cursor = list_b(rdram, cursor);
                cursor = fill(rdram, cursor, s, 0xFFFFFF00u | af, x0, y0, x1, y1);
                // The top and bottom strips include the corners and the side strips stop short of
                // them. An overlap would blend twice and show as brighter corners.
                cursor = fill(rdram, cursor, s, 0xFFFFFF00u | ae, x0 - 1, y0 - 1, x1 + 1, y0);
                cursor = fill(rdram, cursor, s, 0xFFFFFF00u | ae, x0 - 1, y1, x1 + 1, y1 + 1);
                cursor = fill(rdram, cursor, s, 0xFFFFFF00u | ae, x0 - 1, y0, x0, y1);
                cursor = fill(rdram, cursor, s, 0xFFFFFF00u | ae, x1, y0, x1 + 1, y1);
                cursor = calls(game::fn::BeginImageDrawing, {cursor, 6, s.w, s.h});
            }
        }
    }
    // Stands outside the decoration test because an edge block that was begun has to be closed
    // even when nothing was drawn.
    if (level.begun) cursor = write_edge_reset(rdram, cursor);
    return cursor;
}

// Reports the same two settings that gate the redrawn art above, without that code's tests on the
// individual widget.
uint32_t morva_redrawn_combat_bars(uint8_t*, recomp_context*) {
    const FixesSettings s = fixes_settings();
    return s.textures && s.redrawn_art ? 1u : 0u;
}

}  // namespace morva
