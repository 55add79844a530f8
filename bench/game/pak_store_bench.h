#pragma once
// The card benches' start: the game's functions on a fresh page store in a temporary folder
// (no backups kept, its "created ..." notice sent away), the inode cache empty and room for
// four controllers' records.
#include <cstdio>

#include "controller/controller.h"
#include "kit.h"
#include "recorder.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace pakbench {

inline int no_backups() { return 0; }

inline void open_pak_store(const kit::TempDir& dir) {
    kit::reset();
    kit::load_game_functions();
    morva::reset_pak_store();
    morva::SavesServices services;
    services.settings.save_backups = no_backups;
    morva::set_saves_services(services);
    morva_pak_set_path(dir / "morva.mpk");
    morva::install_pak_store();
    static std::FILE* null = std::freopen("/dev/null", "w", stderr);  // "created ..."
    (void)null;
    kit::w32(0x800E4CE0, 0xFFFFFFFFu);  // the inode cache starts empty
    const uint32_t records = kit::alloc(game::mem::controller_record::size * 4);
    kit::w32(game::mem::records, records);
}

}  // namespace pakbench
