// The fair-play rules screen shown before a new game: seven rules switched on or off in a
// panel over the title menu, then the game's own new game started with them.
#include <cmath>
#include <cstdio>

#include "front_end_local.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace {

// A row is known by its index alone: row_byte, fair_row_available and achievement_text all use the
// same numbers, so moving an entry in the table means changing those too.
struct RuleRow {
    const char* name;
    const char* line1;
    const char* line2;
    const char* achievement;
};
// Row 6's first line names where the stock comes from and credits that edition's author;
// the wording is a placeholder until the credit is settled.
constexpr RuleRow kRows[fair_rows] = {
    {"Healer rule", "A healer can't lay hands on someone who", "healed them since the party last rested.", "Honest Healer"},
    {"Fair trade", "A shop never sells an item for less than", "it would pay you for it.", "Fair Trader"},
    {"Honest alchemy", "A potion sells for no more than", "its ingredients cost.", "True Alchemist"},
    {"Fights stay won", "Monsters you have beaten don't come back", "when you return (the original's few did).", "Settled Scores"},
    {"Chests stay empty", "A chest you have emptied stays empty (the", "original refilled a few; plants regrow).", "Fair Finder"},
    {"Treasure sparkle", "A star shows the chests and hidden treasure", "near you that you can see, until opened.", "Keen Eye"},
    {"Better shops", "Shops carry the Vantor Edition's stock (by its author):", "fuller, and fitting each trade.", "Old Stock"},
};

constexpr int32_t colour_title = 0xE8C060, colour_sub = 0xC8BFA8, colour_text = 0xF2E6C8, colour_dim = 0x8C8470,
                  colour_warn = 0xE8A050;

FairPlayScreenState g_screen;
// Kept apart from g_screen because finish resets the screen before it hands these rules over.
// Until then changes touch only this copy.
FairPlayRules g_pending;

// Returns a pointer into `r`, so the caller can flip the rule in place. Any row outside 0 to 5
// gives better_shops, so callers must keep to 0 to 6.
bool* row_byte(FairPlayRules& r, int row) {
    switch (row) {
        case 0: return &r.healer_rule;
        case 1: return &r.fair_trade_rule;
        case 2: return &r.honest_alchemy;
        case 3: return &r.fights_stay_won;
        case 4: return &r.chests_stay_empty;
        case 5: return &r.treasure_sparkle;
        default: return &r.better_shops;
    }
}

// Closed, as at the start, the game's input given back.
void close_screen() {
    // The serial outlives the reset, so an old pointer position isn't taken as new at the next
    // opening. Everything else is lost, including `begin` and the title arguments.
    const int32_t serial = g_screen.pointer_serial;
    g_screen = FairPlayScreenState{};
    g_screen.pointer_serial = serial;
    block_game_input(false);
}

// Runs only when fully faded in and not closing. Pointer and up or down are handled first, so a
// flip in the same frame falls on the row just reached.
void take_input(uint8_t* rdram, recomp_context* ctx, const MenuInput& in, uint32_t variant) {
    FairPlayScreenState& s = g_screen;
    const FrontEndServices& sv = front_end_services();
    float px = 0, py = 0;
    int serial = 0;
    if (sv.input.pointer_position && sv.input.pointer_position(&px, &py, &serial) && serial != s.pointer_serial) {
        s.pointer_serial = serial;
        if (px >= 42.0f && px <= 274.0f) {
            // Rows are 11 units high from 54: py 90 gives 36 / 11, floored to row 3. Above 54 the
            // result is negative and is refused.
            const float row = std::floor((py - 54.0f) / 11.0f);
            if (row >= 0.0f && row <= 6.0f && static_cast<int32_t>(row) != s.selected) {
                s.selected = static_cast<int32_t>(row);
                play_game_sound(rdram, ctx, sound_move, 30);
            }
        }
    }
    if (in.repeat & button::up) {
        // Six is fair_rows - 1, one step back without going negative: row 0 goes to 6, row 3 to 2.
        s.selected = (s.selected + 6) % fair_rows;
        play_game_sound(rdram, ctx, sound_move, 30);
    }
    if (in.repeat & button::down) {
        s.selected = (s.selected + 1) % fair_rows;
        play_game_sound(rdram, ctx, sound_move, 30);
    }
    // Each rule has two states, so left and right do the same: one flip per repeat.
    if (in.repeat & (button::left | button::right)) {
        // An unavailable row can still be selected, so its explanation can be read, but a change
        // only plays the closing sound.
        if (!fair_row_available(s.selected, variant)) {
            play_game_sound(rdram, ctx, sound_close, 60);
        } else {
            bool* b = row_byte(g_pending, s.selected);
            *b = !*b;
            play_game_sound(rdram, ctx, sound_choose, 60);
        }
    }
    if (in.pressed & button::a) {
        s.closing = 1;
        // Tells finish to start the game; B and Start leave it at 0 and merely close. A wins when
        // pressed together with them.
        s.begin = 1;
        play_game_sound(rdram, ctx, sound_choose, 60);
    } else if (in.pressed & (button::b | button::start)) {
        s.closing = 1;
        play_game_sound(rdram, ctx, sound_close, 60);
    }
}

// Gives the line under the rule's description and sets `colour` with it, from the pending rules as
// they stand this frame.
std::string achievement_text(int row, uint32_t variant, int32_t& colour) {
    const bool on = fair_row_on(g_pending, row);
    // Rows 0 to 4 cost their achievement when off, rows 5 and 6 when on. So the healer rule warns
    // while off and the treasure sparkle while on.
    const bool warn = row <= 4 ? !on : on;
    colour = warn ? colour_warn : colour_dim;
    // One string, appended to and returned: GCC 12 reports false out-of-bounds copies in the
    // temporaries of std::string's `+` once this is inlined.
    std::string text;
    // The unavailable cases come first; otherwise these rows would get a line about an
    // achievement.
    if (row == 6 && !fair_row_available(6, variant))
        text = variant == 3 ? "Vantor Edition's shops are its own fix." : "This version keeps its own shops.";
    else if (row == 1 && !fair_row_available(1, variant))
        text = "Vantor Edition's shops are its own fix.";
    else if (row == 5)
        text.append("On (for good): the achievement ").append(kRows[5].achievement).append(" can't be earned.");
    else if (row == 6)
        text.append("On: the achievement ").append(kRows[6].achievement).append(" can't be earned in this game.");
    else
        text.append("Off: the achievement ").append(kRows[row].achievement).append(" can't be earned in this game.");
    return text;
}

uint32_t draw(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t variant) {
    FairPlayScreenState& s = g_screen;
    s.frame++;
    const int32_t a = s.alpha;
    cursor = draw_panel_frame(rdram, ctx, cursor, 40.0f, 20.0f, 280.0f, 194.0f, a);
    cursor = begin_game_image_mode(rdram, ctx, cursor);
    cursor = draw_game_text(rdram, ctx, cursor, "Fair Play", 160.0f, 33.0f, 0.9f, colour_title, a, false, true);
    cursor = draw_game_text(rdram, ctx, cursor, "Fixes for the original's loopholes, and a help, set for the whole game.",
                            160.0f, 46.0f, 0.5f, colour_sub, a, false, true);
    const int32_t pulse = highlight_pulse(static_cast<int32_t>(s.frame));
    for (int i = 0; i < fair_rows; i++) {
        const float y = 58.0f + 11.0f * static_cast<float>(i);
        const bool available = fair_row_available(i, variant), on = fair_row_on(g_pending, i);
        // Unavailable comes before selected, so such a row stays dim without a pulse; the text
        // below the list still shows that it is selected.
        const int32_t name_colour = !available ? colour_dim : i == s.selected ? pulse : colour_text;
        cursor = draw_game_text(rdram, ctx, cursor, kRows[i].name, 50.0f, y, 0.7f, name_colour, a, false, false);
        const char* state = !available ? "Not here" : on ? "On" : "Off";
        cursor = draw_game_text(rdram, ctx, cursor, state, 270.0f, y, 0.7f, on ? colour_title : colour_dim, a, true, false);
    }
    // The description and the achievement line belong to the selected row, so `selected` must stay
    // within the table.
    const RuleRow& row = kRows[s.selected];
    cursor = draw_game_text(rdram, ctx, cursor, row.line1, 160.0f, 138.0f, 0.55f, colour_text, a, false, true);
    cursor = draw_game_text(rdram, ctx, cursor, row.line2, 160.0f, 147.0f, 0.55f, colour_text, a, false, true);
    int32_t colour = colour_dim;
    const std::string line = achievement_text(s.selected, variant, colour);
    cursor = draw_game_text(rdram, ctx, cursor, line, 160.0f, 159.0f, 0.5f, colour, a, false, true);
    const bool keys = front_end_services().input.keyboard_mode && front_end_services().input.keyboard_mode();
    const std::string prompt = (keys ? action_key_label(8) : std::string("A")) + ": begin   left / right: change   " +
                               (keys ? action_key_label(9) : std::string("B")) + ": back";
    return draw_game_text(rdram, ctx, cursor, prompt, 160.0f, 167.0f, 0.55f, colour_sub, a, false, true);
}

// Runs once the fade is over and no button is held, both for a start and for a cancel.
uint32_t finish(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    // Both values are copied out first, because close_screen clears the record that holds them.
    const bool begin = g_screen.begin != 0;
    const std::array<int32_t, 2> args = g_screen.title_args;
    close_screen();
    if (!begin) return cursor;
    // The chosen rules are the game's; the test switch's containers and the healings counted
    // are settled there.
    fair_play_start_new_game(g_pending);
    std::printf("Fair play: new game, rules %s\n", fair_play_rules_word().c_str());
    std::fflush(stdout);
    // While this is 1, open_new_game_rules returns 0 instead of opening the screen again, so the
    // repeated choice can go through to the game. It must be set after close_screen, which would
    // clear it, and cleared after the call so that the next new game asks again.
    g_screen.reentry = 1;
    // Repeats the title choice with the arguments saved when the screen opened.
    game_call_at(rdram, ctx, game::fn::TitleMenuChoose, {static_cast<uint32_t>(args[0]), static_cast<uint32_t>(args[1]), 0, 0});
    g_screen.reentry = 0;
    return cursor;
}

}  // namespace

FairPlayScreenState& fair_play_screen() { return g_screen; }
FairPlayRules& pending_fair_play_rules() { return g_pending; }

// Row 6 can be changed only with variant 0, row 1 with any but 3, the others with all.
bool fair_row_available(int row, uint32_t variant) {
    if (row == 6) return variant == 0;
    if (row == 1) return variant != 3;
    return true;
}

// The cast only lets row_byte serve const rules too; nothing is written through it.
bool fair_row_on(const FairPlayRules& rules, int row) { return *row_byte(const_cast<FairPlayRules&>(rules), row); }

// Returns 1 when the screen has opened and 0 when finish is repeating the choice.
uint32_t open_new_game_rules(recomp_context* ctx) {
    if (g_screen.reentry != 0) return 0;
    const int32_t serial = g_screen.pointer_serial;
    g_screen = FairPlayScreenState{};
    g_screen.open = 1;
    g_screen.pointer_serial = serial;
    // Saved now because finish needs them many frames later, when the registers hold other values.
    g_screen.title_args = {static_cast<int32_t>(ctx->gpr[reg::a0]), static_cast<int32_t>(ctx->gpr[reg::a1])};
    g_pending = FairPlayRules{};
    // Starts off with variant 3, where the row can't be changed; the other rules start from the
    // defaults of FairPlayRules.
    g_pending.fair_trade_rule = rom_patch() != 3;
    block_game_input(true);
    return 1;
}

uint32_t draw_fair_play_screen(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    FairPlayScreenState& s = g_screen;
    if (s.open == 0) return cursor;
    // Without the title, a pending start is dropped too: close_screen clears `begin` and finish
    // isn't reached.
    if (!game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word))) {
        close_screen();
        return cursor;
    }
    const uint32_t variant = rom_patch();
    const MenuInput in = read_menu_input(s.previous, s.repeat);
    if (s.closing == 0 && s.alpha == 255) take_input(rdram, ctx, in, variant);
    // Closing from 255 runs 195, 135, 75, 15, -45, so finish can run on the fifth frame. If a
    // button is still held, the screen goes on being drawn at alpha 0 until it is let go.
    const int32_t unclamped = s.alpha + (s.closing ? -60 : 60);
    s.alpha = unclamped < 0 ? 0 : unclamped > 255 ? 255 : unclamped;
    if (s.closing != 0 && unclamped <= 0 && in.held == 0) return finish(rdram, ctx, cursor);
    return draw(rdram, ctx, cursor, variant);
}

}  // namespace morva::front_end
