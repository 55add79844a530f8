// The front end's side of the shell's input and settings: the game's input held back, the
// cartridge variant, the menu input words from the last sample and the names of bound keys.
#include "front_end_local.h"

namespace morva::front_end {

void block_game_input(bool blocked) {
    const FrontEndServices& sv = front_end_services();
    if (sv.input.set_game_input_blocked) sv.input.set_game_input_blocked(blocked);
}

uint32_t rom_patch() {
    const FrontEndServices& sv = front_end_services();
    return sv.settings.rom_patch ? sv.settings.rom_patch() : 0;
}

std::string action_key_label(int action) {
    const FrontEndServices& sv = front_end_services();
    if (sv.controls.binding && sv.controls.binding_name)
        for (int slot = 0; slot < 2; slot++) {
            const uint32_t word = sv.controls.binding(action, slot);
            if ((word & 0xFFu) != 0) return sv.controls.binding_name(word);
        }
    return "no key";
}

MenuInput read_menu_input(int32_t& previous, int32_t& hold) {
    const FrontEndServices& sv = front_end_services();
    uint16_t buttons = 0;
    float x = 0, y = 0;
    if (sv.input.last_sample) sv.input.last_sample(&buttons, &x, &y);
    return menu_input_from(buttons, x, y, previous, hold);
}

}  // namespace morva::front_end
