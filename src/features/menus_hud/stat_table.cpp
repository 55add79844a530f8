/*
 * Draws a party member's six statistics as a row of boxes with one line of text beneath.
 * draw_stat_table finds the values by following pointers from the noted panel screen, and takes
 * the marked box and any message from g_state, which callers change through stat_table,
 * show_stat_table_message and reset_stat_table. The line shows a message first, then the training
 * prompt for the marked row, and otherwise the experience line from base_line.
 */
#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

const char* const stat_abbreviations[6] = {"Int", "Wil", "Dex", "End", "Str", "Sta"};
const char* const stat_names[6] = {"Intelligence", "Willpower", "Dexterity", "Endurance", "Strength", "Stamina"};

namespace {
StatTableState g_state;

constexpr int32_t colour_highlight = 0x4B3174;
constexpr std::size_t base_line_limit = 28;

// A bad pointer reads as 0, which for a difference means that no change is drawn.
int32_t shown_number(uint8_t* rdram, uint32_t widget) {
    return game::mem::valid_game_pointer(widget) ? recomp::mem_s16(rdram, widget + game::mem::widget::half_5e) : 0;
}

std::string base_line(uint8_t* rdram, uint32_t panel) {
    const std::string next = game_widget_text(rdram, recomp::mem_u32(rdram, panel + mem::attributes_panel::value3));
    if (next.empty()) return {};
    const std::string total = game_widget_text(rdram, recomp::mem_u32(rdram, panel + mem::attributes_panel::value2));
    std::string line = "Next level " + next;
    if (!total.empty()) line += "   Total " + total;
    // The total is dropped once the line reaches 28 characters. The fixed words take 20, so the
    // two numbers may have seven digits between them: "500" and "9000" fit, "4500" and "9000" do
    // not.
    return line.size() >= base_line_limit ? "Next level " + next : line;
}
}  // namespace

StatTableState& stat_table() { return g_state; }

// Follows the widget to its class data and from there to the text buffer; only the last pointer is
// tested here, and a bad one gives an empty string.
std::string game_widget_text(uint8_t* rdram, uint32_t widget) {
    const uint32_t data = word_at(rdram, widget, mem::widget::class_data);
    const uint32_t text = word_at(rdram, data, mem::text_data::buffer);
    return game::mem::valid_game_pointer(text) ? game_string(rdram, text, 60) : std::string();
}

// Returns the cursor past the commands written, and the caller must go on from there. Nothing is
// written before the count test, so a bad pointer or count hands the cursor back unchanged.
uint32_t draw_stat_table(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int alpha) {
    const uint32_t screen = noted_panel_screen();
    const uint32_t panel = word_at(rdram, screen, mem::character_screen::attributes);
    const uint32_t list = word_at(rdram, panel, mem::list_panel::list);
    const uint32_t data = word_at(rdram, list, game::mem::widget::class_data);
    const uint32_t entries = word_at(rdram, data, game::mem::list_data::entries);
    if (!game::mem::valid_game_pointer(screen) || !game::mem::valid_game_pointer(panel) || !game::mem::valid_game_pointer(list) ||
        !game::mem::valid_game_pointer(data) || !game::mem::valid_game_pointer(entries))
        return cursor;
    const uint32_t count = recomp::mem_u16(rdram, data + game::mem::list_data::count);
    if (count == 0 || count > 8) return cursor;

    cursor = fe::emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | static_cast<uint32_t>(alpha & 0xFF));
    for (int i = 0; i < 6; i++) {
        const float left = 161.25f + 22.5f * static_cast<float>(i);
        const bool on = g_state.active && i == g_state.row;
        cursor = draw_page_picture(rdram, cursor, on ? "mc_stat_on" : "mc_stat", left, 98.6f, left + 22.0f, 119.6f);
    }
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    // The list may hold up to 8 entries, but there are only six boxes and six labels.
    for (uint32_t i = 0; i < count && i < 6; i++) {
        const uint32_t entry = recomp::mem_u32(rdram, entries + 4 * i);
        if (!game::mem::valid_game_pointer(entry)) continue;
        // This is the middle of the box drawn above: for i = 2 the box runs from 206.25 to 228.25,
        // and x is 161 + 22.5 * 2.5 = 217.25.
        const float x = 161.0f + 22.5f * (static_cast<float>(i) + 0.5f);
        const bool on = g_state.active && static_cast<int32_t>(i) == g_state.row;
        cursor = draw_page_text(rdram, ctx, cursor, stat_abbreviations[i], x, 99.4f, 0.46f, colour_label, false, true, alpha);
        cursor = draw_page_text(rdram, ctx, cursor, std::to_string(shown_number(rdram, recomp::mem_u32(rdram, entry + mem::attributes_panel::value))),
                                x, 104.0f, 0.86f, on ? colour_highlight : colour_attribute, false, true, alpha);
        const int32_t change = shown_number(rdram, recomp::mem_u32(rdram, entry + mem::attributes_panel::difference));
        // to_string writes a minus itself, so only a rise needs its sign added: 3 becomes "(+3)"
        // and -2 becomes "(-2)".
        if (change != 0)
            cursor = draw_page_text(rdram, ctx, cursor, "(" + std::string(change > 0 ? "+" : "") + std::to_string(change) + ")",
                                    x, 112.6f, 0.46f, change > 0 ? colour_better : colour_worse, false, true, alpha);
    }

    // An unset keyboard_mode counts as a controller, which gives the A and B labels.
    const bool keys = menus_hud_services().input.keyboard_mode && menus_hud_services().input.keyboard_mode();
    const std::string confirm = keys ? fe::action_key_label(8) : "A", back = keys ? fe::action_key_label(9) : "B";
    std::string line;
    int32_t colour = colour_attribute;
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    const uint32_t member_index = recomp::mem_u8(rdram, screen + mem::character_screen::member);
    const uint32_t member = member_index < 4 ? word_at(rdram, party, mem::party::members + 4 * member_index) : 0;
    const uint32_t statistics = word_at(rdram, member, mem::character::stats), experience = word_at(rdram, member, mem::character::experience);
    if (g_state.message_frames >= 1) {
        line = g_state.message;
        colour = colour_worse;
    } else if (g_state.active && g_state.row >= 0 && g_state.row < 6 && game::mem::valid_game_pointer(party) &&
               game::mem::valid_game_pointer(member) && game::mem::valid_game_pointer(statistics) && game::mem::valid_game_pointer(experience)) {
        const int32_t cost = static_cast<int32_t>(
            fe::game_call_at(rdram, ctx, game::fn::GetStatRaiseCost, {statistics, static_cast<uint32_t>(g_state.row)}));
        // confirm_row names the row whose question is open; once another row is marked the two
        // differ and the plain offer is shown again.
        if (g_state.confirm_row == g_state.row) {
            line = "Train " + std::string(stat_names[g_state.row]) + " for " + std::to_string(cost) + " XP?  " + confirm +
                   ": yes  " + back + ": no";
            colour = colour_highlight;
        } else {
            line = confirm + ": train for " + std::to_string(cost) + " XP   (you have " +
                   std::to_string(recomp::mem_s32(rdram, experience + mem::experience_record::spendable)) + ")";
        }
    } else {
        line = base_line(rdram, panel);
    }
    if (!line.empty()) cursor = draw_page_text(rdram, ctx, cursor, line, 162.0f, 122.6f, 0.5f, colour, false, false, alpha);
    return cursor;
}

// Withdraws an open question too: the prompt needs a row of 0 or more, so a confirm_row of -1
// cannot match it and the plain offer returns after the message.
void show_stat_table_message(uint8_t* rdram, recomp_context* ctx, const std::string& text) {
    g_state.message = text;
    g_state.message_frames = stat_message_frames;
    g_state.confirm_row = -1;
    fe::play_game_sound(rdram, ctx, fe::sound_close, 60);
}

void reset_stat_table() { g_state = {}; }

}  // namespace morva::menus_hud
