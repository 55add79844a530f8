#pragma once
#include <cstdint>

// Native menus, conversations and play modes take buttons from the game or add their own.
// The hooks set modes and windows here; every input sample applies the rules to its word.
namespace morva::input {

// Pending menu presses beyond the console buttons: right-stick flicks.
inline constexpr uint32_t flick_left = 0x20000;
inline constexpr uint32_t flick_right = 0x40000;

bool controls_card_visible();
void set_controls_card(bool visible);
void set_play_mode(int mode);
void set_conversation_mode(int mode);
bool conversation_skipping();
void set_stick_paging(bool on);
void set_menu_capture(uint16_t mask);
uint32_t take_menu_presses();
void capture_stick_flicks(bool on);
void inject_buttons(uint16_t word);
bool take_quicksave_request();

// Applies the rules to one sample's word (and stick Y where a capture says so). Returns
// true when START was taken from the word for a conversation.
bool apply_menu_rules(uint16_t& word, float& stick_y, float camera_x);

// Puts every mode, window and latch back to its start (tests only).
void reset_menu_rules_for_test();

}  // namespace morva::input
