// The controls rebinding page: the 24 actions with their two bindings each, the three mouse
// options and the reset, keys captured for a chosen binding and every change reported in the
// message line. Stand-alone from the title (layout 1) or inside the in-game settings screen
// (layout 0).
#include <cmath>
#include <cstdio>

#include "front_end_local.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace controls_page_parts {

// Runs a scrolling list of action rows, mouse options and a reset, drawn in one of two layouts.
// Each frame takes the pointer, then does one of three things: waits for the buttons to be
// released, captures a key, or browses. After that it scrolls, counts down the message, steps the
// fade and draws. Selection, capture and message live in the shared page state, while fade, frame
// and closing belong to the host, whose owner learns from a true result that the page has
// finished.
constexpr int visible_rows = 12;
// In rising order, as stepping moves by index. The count 7 and last index 6 are written out in
// step_mouse_setting and must follow a change here.
constexpr float sensitivity_steps[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f};

// Built on first use and then kept. The order array gives the order on screen, so actions 4 to 7
// come after 22. The four rows after the actions take indexes 24 to 27 with kinds 1 to 4; it is
// the kind that tells them apart, as all four carry the same action number.
const ControlsRow* rows() {
    static const ControlsRow* table = [] {
        static ControlsRow r[controls_row_count];
        constexpr int order[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 4, 5, 6, 7, 23};
        for (int i = 0; i < 24; i++) r[i] = {0, order[i]};
        for (int k = 1; k <= 4; k++) r[23 + k] = {k, 8};
        return r;
    }();
    return table;
}

struct Layout {
    bool panel;
    float title_x, title_y, title_scale;
    int32_t title_colour;
    float row_y, label_x, slot_x[2], value_x;
    int32_t normal, dim;
    float counter_y, bottom_y;
    // Pointer limits: the left and right edges, the top from which rows are counted, and the x
    // where the second binding begins. The layouts are filled by position, so a field added in the
    // middle shifts the values after it.
    float area_left, area_right, origin, split;
};
constexpr Layout k_layouts[2] = {
    {false, 181, 24, 1.0f, 0x825050, 52, 76, {168, 230}, 286, 0x825050, 0xA09090, 24, 170.2f, 68, 290, 52, 226},
    {true, 160, 33, 0.9f, 0xE8C060, 56, 54, {152, 212}, 266, 0xF2E6C8, 0x8C8470, 35, 174.2f, 46, 270, 50, 208},
};

const FrontEndServices& sv() { return front_end_services(); }
uint32_t binding_of(int action, int slot) { return sv().controls.binding ? sv().controls.binding(action, slot) : 0; }
std::string name_of(uint32_t word) { return sv().controls.binding_name ? sv().controls.binding_name(word) : std::string(); }
std::string action_label_of(int action) {
    const char* l = sv().controls.action_label ? sv().controls.action_label(action) : nullptr;
    return l ? l : "";
}
// Tells the input side and keeps a copy of the state for the title's controls. Capture sets 1 when
// it starts, and every way out of it has to set 0 again.
void pointer_scene(int scene) {
    if (sv().input.set_pointer_scene) sv().input.set_pointer_scene(scene);
    title_controls().pointer_scene = scene != 0;
}
bool mouse_look() { return sv().controls.mouse_look ? sv().controls.mouse_look() : true; }
float sensitivity() { return sv().controls.mouse_sensitivity ? sv().controls.mouse_sensitivity() : 1.0f; }
bool invert_y() { return sv().controls.mouse_invert_y ? sv().controls.mouse_invert_y() : false; }

std::string row_label(const ControlsRow& r) {
    switch (r.kind) {
        case 0: return action_label_of(r.action);
        case 1: return "Mouse look";
        case 2: return "Mouse sensitivity";
        case 3: return "Mouse tilt inverted";
        default: return "Reset to defaults";
    }
}

int32_t pulse(int layout, int32_t frame) {
    if (layout != 0) return highlight_pulse(frame);
    const float t = pulse_phase(frame);
    const int32_t r = static_cast<int32_t>(68.0f + 83.0f * t + 0.5f), g = static_cast<int32_t>(42.0f + 99.0f * t + 0.5f),
                  b = static_cast<int32_t>(34.0f + 157.0f * t + 0.5f);
    return (r << 16) | (g << 8) | b;
}

void play(uint8_t* rdram, recomp_context* ctx, uint32_t id, int32_t parameter) {
    // Without a context the page still works, just silently.
    if (ctx) play_game_sound(rdram, ctx, id, parameter);
}

// Runs while a binding waits for its key and ends on pad B or on the first event. No event leaves
// the capture running for the next frame.
void capture(uint8_t* rdram, recomp_context* ctx, ControlsPageHost& host, const MenuInput& in) {
    ControlsPageState& s = controls_page();
    // B must be held on the pad itself to cancel, so that a keyboard key standing for B can still
    // be captured as a binding.
    if ((in.pressed & button::b) && sv().input.pad_b_held && sv().input.pad_b_held()) {
        s.capturing = false;
        pointer_scene(0);
        s.waiting_release = true;
        return;
    }
    uint32_t word = 0;
    if (!sv().input.next_binding_event || !sv().input.next_binding_event(&word)) return;
    s.capturing = false;
    pointer_scene(0);
    // The key just captured may also be a menu button; browsing waits until it is up, or the same
    // press would act on the list.
    s.waiting_release = true;
    const int action = rows()[s.selected].action;
    // The escape and reserved keys end the capture with a message and leave the bindings as they
    // were.
    if (sv().controls.is_escape_key && sv().controls.is_escape_key(word)) {
        set_controls_message("Cancelled");
    } else if (sv().controls.is_reserved_key && sv().controls.is_reserved_key(word)) {
        set_controls_message(name_of(word) + " is the game's own key");
    } else {
        // The result names the action that lost the key: a negative value or the action itself
        // means nothing was taken from another, and anything else is named in the message.
        const int r = sv().controls.set_binding ? sv().controls.set_binding(action, s.slot, word) : -1;
        set_controls_message(r < 0 || r == action ? name_of(word) + " bound"
                                                  : name_of(word) + " moved here from " + action_label_of(r));
        play(rdram, ctx, sound_choose, 60);
    }
    (void)host;
}

void browse(uint8_t* rdram, recomp_context* ctx, ControlsPageHost& host, const MenuInput& in) {
    ControlsPageState& s = controls_page();
    if (in.repeat & button::up) {
        s.selected = (s.selected + controls_row_count - 1) % controls_row_count;
        // Moving away disarms the reset, so the two presses it needs must come without a change of
        // row between them.
        s.reset_armed = false;
        play(rdram, ctx, sound_move, 30);
    }
    if (in.repeat & button::down) {
        s.selected = (s.selected + 1) % controls_row_count;
        s.reset_armed = false;
        play(rdram, ctx, sound_move, 30);
    }
    const ControlsRow& row = rows()[s.selected];
    if (row.kind == 4) {
        if (in.pressed & button::a) {
            // The first press arms and changes the prompt; the second one resets.
            if (s.reset_armed) {
                if (sv().controls.reset_controls) sv().controls.reset_controls();
                s.reset_armed = false;
                set_controls_message("Back to the defaults");
            } else {
                s.reset_armed = true;
            }
            play(rdram, ctx, sound_choose, 60);
        }
    } else if (row.kind == 0) {
        if (in.pressed & button::left) {
            s.slot = 0;
            play(rdram, ctx, sound_move, 30);
        }
        if (in.pressed & button::right) {
            s.slot = 1;
            play(rdram, ctx, sound_move, 30);
        }
        if (in.pressed & button::a) {
            s.capturing = true;
            pointer_scene(1);
            s.message.clear();
            // The low byte of a binding is zero when the slot is empty, so clearing an empty slot
            // does nothing and makes no sound.
            s.message_timer = 180;
        } else if ((in.pressed & button::c_up) && (binding_of(row.action, s.slot) & 0xFFu) != 0) {
            if (sv().controls.clear_binding) sv().controls.clear_binding(row.action, s.slot);
            set_controls_message("Cleared");
            play(rdram, ctx, sound_choose, 60);
        }
    } else {
        if (in.pressed & button::a) {
            step_mouse_setting(row.kind, +1);
            play(rdram, ctx, sound_choose, 60);
        } else if (in.repeat & (button::left | button::right)) {
            step_mouse_setting(row.kind, (in.repeat & button::left) ? -1 : +1);
            play(rdram, ctx, sound_choose, 60);
        }
    }
    // Stands outside the row cases, so leaving works on any row.
    if (in.pressed & (button::b | button::start)) {
        host.closing = true;
        play(rdram, ctx, sound_close, 60);
    }
}

void take_pointer(uint8_t* rdram, recomp_context* ctx, const Layout& l) {
    ControlsPageState& s = controls_page();
    float px = 0, py = 0;
    int serial = 0;
    if (!sv().input.pointer_position || !sv().input.pointer_position(&px, &py, &serial) || serial == s.pointer_serial) return;
    // Stored before the area tests, so a pointer resting elsewhere is not looked at again and
    // leaves the selection to the buttons.
    s.pointer_serial = serial;
    if (px < l.area_left || px > l.area_right) return;
    // Rows are 9.6 units high and start 2 units above the origin: with origin 52, y 80 gives 30 /
    // 9.6, so the fourth visible row.
    const float r = std::floor((py - l.origin + 2.0f) / 9.6f);
    const int shown = std::min(visible_rows, controls_row_count - s.scroll);
    if (r < 0.0f || r >= static_cast<float>(shown)) return;
    const int row = s.scroll + static_cast<int>(r);
    const int slot = rows()[row].kind == 0 && px >= l.split ? 1 : 0;
    // Movement within the same slot changes nothing, so it makes no sound and an armed reset stays
    // armed.
    if (row == s.selected && slot == s.slot) return;
    s.selected = row;
    s.slot = slot;
    s.reset_armed = false;
    play(rdram, ctx, sound_move, 30);
}

std::string sensitivity_text(float v) {
    char buf[32];
    // Two significant digits without trailing zeros: 0.25 reads 0.25x and 1.0 reads 1x.
    std::snprintf(buf, sizeof buf, "%.2gx", static_cast<double>(v));
    return buf;
}

uint32_t draw(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const ControlsPageHost& host) {
    const ControlsPageState& s = controls_page();
    const Layout& l = k_layouts[host.from_title != 0 ? 1 : 0];
    const int layout = host.from_title != 0 ? 1 : 0;
    const int32_t a = host.fade;
    if (l.panel) cursor = draw_panel_frame(rdram, ctx, cursor, 40.0f, 20.0f, 280.0f, 200.0f, a);
    cursor = begin_game_image_mode(rdram, ctx, cursor);
    cursor = draw_game_text(rdram, ctx, cursor, "Controls", l.title_x, l.title_y, l.title_scale, l.title_colour, a, false,
                            true);
    const int32_t pulse_rgb = pulse(layout, host.frame);
    const int last = std::min(controls_row_count, s.scroll + visible_rows);
    for (int i = s.scroll; i < last; i++) {
        const ControlsRow& row = rows()[i];
        const float y = l.row_y + 9.6f * static_cast<float>(i - s.scroll);
        const bool selected = i == s.selected;
        const int32_t colour = selected ? pulse_rgb : l.normal;
        cursor = draw_game_text(rdram, ctx, cursor, row_label(row), l.label_x, y, 0.6f, colour, a, false, false);
        if (row.kind == 0) {
            for (int slot = 0; slot < 2; slot++) {
                const uint32_t word = binding_of(row.action, slot);
                const bool here = selected && slot == s.slot;
                const std::string text = here && s.capturing ? std::string("Press a key") : name_of(word);
                // The chosen slot pulses even when it is empty; other empty slots are dimmed.
                const int32_t c = here ? pulse_rgb : (word & 0xFFu) == 0 ? l.dim : l.normal;
                cursor = draw_game_text(rdram, ctx, cursor, text, l.slot_x[slot], y, 0.6f, c, a, false, false);
            }
            continue;
        }
        std::string value;
        if (row.kind == 1) value = mouse_look() ? "On" : "Off";
        if (row.kind == 3) value = invert_y() ? "On" : "Off";
        if (row.kind == 2) value = sensitivity_text(sensitivity());
        if (row.kind == 4 && s.reset_armed) value = "A again to reset";
        if (!value.empty()) cursor = draw_game_text(rdram, ctx, cursor, value, l.value_x, y, 0.6f, colour, a, true, false);
    }
    const std::string counter = std::to_string(s.selected + 1) + " / " + std::to_string(controls_row_count);
    cursor = draw_game_text(rdram, ctx, cursor, counter, l.value_x, l.counter_y, 0.55f, l.normal, a, true, false);
    std::string bottom;
    // The capture prompt comes before any message, and a message comes before the button hints,
    // which return when its timer runs out.
    if (s.capturing) {
        bottom = "Press a key, a mouse button or the wheel (Esc: cancel)";
    } else if (s.message_timer > 0 && !s.message.empty()) {
        bottom = s.message;
    } else {
        const bool keys = sv().input.keyboard_mode && sv().input.keyboard_mode();
        const std::string ka = keys ? action_key_label(8) : "A", ky = keys ? action_key_label(11) : "Y",
                          kb = keys ? action_key_label(9) : "B";
        bottom = rows()[s.selected].kind == 0 ? ka + ": bind   " + ky + ": clear   " + kb + ": back"
                                               : ka + " / left / right: change   " + kb + ": back";
    }
    return draw_game_text(rdram, ctx, cursor, bottom, l.title_x, l.bottom_y, 0.6f, l.normal, a, false, true);
}

}  // namespace controls_page_parts

const ControlsRow& controls_row(int index) {
    // An index out of range gives the first or last row instead of reading outside the table.
    return controls_page_parts::rows()[index < 0 ? 0 : index >= controls_row_count ? controls_row_count - 1 : index];
}

void set_controls_message(const std::string& text) {
    controls_page().message = text;
    // Counted down once per call of draw_controls_page, so the text lasts 180 frames. A new
    // message starts the count again.
    controls_page().message_timer = 180;
}

// The two switches flip whatever the delta is; only the sensitivity uses its sign.
void step_mouse_setting(int kind, int delta) {
    namespace cp = controls_page_parts;
    const FrontEndServices& s = cp::sv();
    if (kind == 1) {
        if (s.controls.set_mouse_look) s.controls.set_mouse_look(!cp::mouse_look());
    } else if (kind == 3) {
        if (s.controls.set_mouse_invert_y) s.controls.set_mouse_invert_y(!cp::invert_y());
    } else if (kind == 2) {
        // Steps from the index found for the current value and stops at the ends: index 3 (1.0)
        // with +1 gives 1.5, and index 6 (3.0) with +1 stays at 3.0.
        int i = nearest_choice(cp::sensitivity_steps, 7, cp::sensitivity()) + delta;
        i = i < 0 ? 0 : i > 6 ? 6 : i;
        if (s.controls.set_mouse_sensitivity) s.controls.set_mouse_sensitivity(cp::sensitivity_steps[i]);
    }
}

bool draw_controls_page(uint8_t* rdram, recomp_context* ctx, uint32_t& cursor, ControlsPageHost& host,
                        const MenuInput& in) {
    namespace cp = controls_page_parts;
    ControlsPageState& s = controls_page();
    s.selected = s.selected < 0 ? 0 : s.selected >= controls_row_count ? controls_row_count - 1 : s.selected;
    const cp::Layout& l = cp::k_layouts[host.from_title != 0 ? 1 : 0];
    const bool enabled = !host.closing && host.fade == 255;
    // The pointer is ignored during a capture, since the captured key goes to whatever row and
    // slot are selected when it arrives.
    if (enabled && !s.capturing) cp::take_pointer(rdram, ctx, l);
    // Comes before the other cases, and the frame that sees the release does nothing else, so
    // browsing starts again with the next frame's input.
    if (s.waiting_release) {
        if (in.held == 0) s.waiting_release = false;
    } else if (s.capturing) {
        if (enabled) cp::capture(rdram, ctx, host, in);
    } else if (enabled) {
        cp::browse(rdram, ctx, host, in);
    }
    if (s.selected < s.scroll) s.scroll = s.selected;
    // Selecting row 15 with 12 visible scrolls to 4, which makes it the last row shown.
    if (s.selected >= s.scroll + cp::visible_rows) s.scroll = s.selected - (cp::visible_rows - 1);
    if (s.message_timer > 0) s.message_timer--;
    const int32_t next = host.fade + (host.closing ? -60 : 60);
    host.fade = next < 0 ? 0 : next > 255 ? 255 : next;
    // The menu behind fades against the page and is fully back at 255 when the page reaches 0.
    if (host.menu != 0 && ctx) game_call_at(rdram, ctx, game::fn::WidgetSetAlphaTree, {host.menu, static_cast<uint32_t>(255 - host.fade)});
    if (host.closing && host.fade == 0) {
        // Stays unfinished until the buttons are up, so the closing press is not left for whatever
        // takes input next.
        if (in.held != 0) return false;
        // A and B pressed together can start a capture and close the page in one frame. The
        // capture is ended here so that the pointer scene does not stay set after the page is
        // gone.
        if (s.capturing) {
            s.capturing = false;
            cp::pointer_scene(0);
        }
        return true;
    }
    host.frame++;
    cursor = cp::draw(rdram, ctx, cursor, host);
    return false;
}

}  // namespace morva::front_end
