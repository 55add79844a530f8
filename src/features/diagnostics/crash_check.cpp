/*
 * Builds one note from the caller's address, the state of the free queue and heap, and up to 24
 * stack frames, then prints it, saves it and ends the process. Printing comes first, so the note
 * is out even if the file cannot be written.
 */
#include <cstdio>
#include <string>

#include "crash/crash.h"
#include "diagnostics/diagnostics.h"
#include "heap/heap.h"
#include "platform/files.h"
#include "platform/stack.h"
#include "recomp/errors.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game {

namespace {
}

GAME_FUNC(morva_crash_check) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "GAME CRASH (Crash::ManualCrash), called from %08x; free queue %u/256, %zu waiting; heap free %u bytes\n",
                  static_cast<uint32_t>(ctx->gpr[reg::ra]),
                  static_cast<unsigned>(recomp::mem_u16(rdram, game::mem::cinematic_hold)), morva::free_queue_waiting(),
                  recomp::mem_u32(rdram, game::mem::bytes_free));
    std::string note = line;
    for (const std::string& frame : platform::stack_text(0, 24)) note += "    " + frame + "\n";
    std::fputs(note.c_str(), stdout);
    std::fflush(stdout);

    const morva::DiagnosticsServices& services = morva::diagnostics_services();
    // Without a settings folder service, the note goes to the current directory.
    const std::filesystem::path folder = services.settings.settings_folder ? services.settings.settings_folder() : ".";
    std::string error;
    if (!platform::write_file_atomic(folder / "game-crash.txt", note, &error)) {
        std::printf("game-crash.txt could not be written: %s\n", error.c_str());
        std::fflush(stdout);
    }
    // Called after the note is saved, and optional: the process ends either way.
    if (services.session.crash_stop) services.session.crash_stop("The game stopped at its own crash check (game-crash.txt)");
    recomp::end_process(1);
}

}  // namespace game

namespace morva {
void install_crash_check() { game::set_crash_check(game::morva_crash_check); }
}  // namespace morva
