// A problem report made by the player from the pause menu's settings list: the shell's report
// with the current save's picture and a save of this moment added, a notice and a menu sound
// that say whether it was written.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "saves/saves.h"
#include "memory/bounds.h"
#include "memory/memory.h"

namespace game {

using namespace morva::saves;

GAME_FUNC(report_problem_from_pause) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;
    std::vector<uint8_t> jpeg;
    if (morva::save_picture_jpeg(rdram, jpeg)) extra.emplace_back("screen.jpg", std::move(jpeg));

    if (recomp::mem_u8(rdram, game::mem::game_mode) != 3 && game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::field_state))) {
        // A load chosen in a fight may be waiting in the save buffer: its bytes go back once the
        // report has its copy.
        std::vector<uint8_t> waiting(morva::save_size);
        read_save_bytes(rdram, game::mem::save_buffer, waiting.data());
        morva::set_native_save_in_progress(true);
        const bool build_table = recomp::mem_u32(rdram, game::mem::crc_table_pointer) == 0;
        if (build_table) morva::saves::call_game(rdram, ctx, game::fn::BuildCrcTable, {});
        morva::saves::call_game(rdram, ctx, game::fn::SaveGameToBuffer, {game::mem::save_buffer});
        if (build_table) morva::saves::call_game(rdram, ctx, game::fn::FreeCrcTable, {});
        morva::set_native_save_in_progress(false);
        std::vector<uint8_t> save(morva::save_size);
        read_save_bytes(rdram, game::mem::save_buffer, save.data());
        write_save_bytes(rdram, game::mem::save_buffer, waiting.data());
        extra.emplace_back("saves/this-moment.sav", std::move(save));
    }

    const auto writer = morva::diagnostics_services().session.write_problem_report;
    const bool written = writer && !writer("Report a problem (the pause menu)", extra).empty();
    morva::show_toast(written ? "Report saved in the reports folder" : "Could not write the report", 2500);
    play_sound(rdram, ctx, written ? quicksaved_sound : refused_sound);
}

}  // namespace game
