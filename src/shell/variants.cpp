/*
 * Manages the four cartridge variants: it registers each as a game of its own, stores the images
 * it is given or finds, and settles which variant this run plays. The variant's index, 0 to 3,
 * ties together the table, the digests, the box texts and the rom_patch setting. File names play
 * no part in recognising an image, which is offered under one game id after another until a check
 * accepts it. register_variants comes first, as the later steps ask about the ids it registers;
 * choose_variant comes last and ends with a playable variant, a fatal error or, on a report run,
 * possibly neither.
 */
#include "variants.h"

#include <cstdio>
#include <fstream>

#include "paths.h"
#include "recomp/fatal.h"
#include "recomp/games.h"
#include "settings.h"

#ifndef MORVA_DIGEST_ORIGINAL
// A digest defined by the build takes precedence; this default only lets the file compile without
// one.
#define MORVA_DIGEST_ORIGINAL 0
#endif
#ifndef MORVA_DIGEST_PATCH
#define MORVA_DIGEST_PATCH 0
#endif
#ifndef MORVA_DIGEST_PLUS
#define MORVA_DIGEST_PLUS 0
#endif
#ifndef MORVA_DIGEST_VANTOR
#define MORVA_DIGEST_VANTOR 0
#endif

namespace morva {
namespace fs = std::filesystem;

namespace {

// The position in this table is the variant's number everywhere else, saved rom_patch values
// included, so rows must not be reordered. Row 0 also stands in for any number out of range.
const Variant kVariants[4] = {
    {"morva.n64.us.1.0", "Morva Quennith: Brennoth", "the original", "the NTSC-U 1.0 ROM", "morva.mpk"},
    {"morva.n64.us.1.0.morva-patch", "Morva Quennith: Brennoth (Morva Patch)", "Morva Patch", "the Morva Patch ROM",
     "morva-patch.mpk"},
    {"morva.n64.us.1.0.morva-plus", "Morva Quennith: Brennoth (Morva Plus)", "Morva Plus", "the Morva Plus ROM",
     "morva-plus.mpk"},
    {"morva.n64.us.1.0.vantor-edition", "Morva Quennith: Brennoth (Vantor Edition)", "Vantor Edition",
     "the Vantor Edition ROM", "vantor-edition.mpk"},
};

// Same order as kVariants.
const char* const kBoxTexts[4] = {
    "Choose your Morva Quennith ROM: the North American 1.0 cartridge (.z64).\n\nIt is checked and kept, so this is "
    "only asked once. (Or put your ROMs in the ROMs folder next to the game: they're found by themselves.)",
    "Choose your Morva Quennith ROM with Morva Patch applied (.z64).\n\nIt is checked and kept, so this is only asked "
    "once.",
    "Choose your Morva Quennith ROM with Morva Plus applied (.z64).\n\nIt is checked and kept, so this is only asked "
    "once.",
    "Choose your Morva Quennith: Vantor Edition ROM (.z64).\n\nIt is checked and kept, so this is only asked once.",
};

// 32 MiB (32 * 1024 * 1024). The folder scan wants an exact match, so a file one byte longer is
// passed over.
constexpr uintmax_t kImageSize = 33554432;

// May stay null: choose_variant then goes to the picker without a box.
InfoBoxHook g_info_box = nullptr;
PickResult no_picker(const char*, const char*) {
    return {PickResult::no_picker, "", "no file dialog is available on this system"};
}
FilePickerHook g_file_picker = no_picker;

// Keeps an index inside the tables: 2 stays 2, while 7 and -1 both become 0.
int row(int variant) { return variant >= 1 && variant <= 3 ? variant : 0; }

}  // namespace

const Variant& variant_info(int variant) { return kVariants[row(variant)]; }

std::array<uint64_t, 4> built_in_digests() {
    return {static_cast<uint64_t>(MORVA_DIGEST_ORIGINAL), static_cast<uint64_t>(MORVA_DIGEST_PATCH),
            static_cast<uint64_t>(MORVA_DIGEST_PLUS), static_cast<uint64_t>(MORVA_DIGEST_VANTOR)};
}

void set_info_box_hook(InfoBoxHook hook) { g_info_box = hook; }
// A null hook brings back no_picker, so g_file_picker can be called without a check.
void set_file_picker_hook(FilePickerHook hook) { g_file_picker = hook ? hook : no_picker; }

// digests must be in kVariants order. The variants share the internal name, save type and entry
// function; only the hash, display name and game id change per round.
void register_variants(GameFunction entry, const std::array<uint64_t, 4>& digests) {
    recomp::GameEntry e;
    e.internal_name = "MORVA_QUENNITH";
    e.mod_game_id = "morva";
    e.save_type = 0;
    // 0x80000400 sign-extended to 64 bits, the form in which the N64's CPU holds a 32-bit address.
    e.entrypoint_address = static_cast<int64_t>(0xFFFFFFFF80000400ull);
    e.entrypoint = entry;
    for (int i = 0; i < 4; i++) {
        e.rom_hash = digests[i];
        e.display_name = kVariants[i].display_name;
        e.game_id = kVariants[i].game_id;
        recomp::register_game(e);
    }
}

bool variant_has_image(int variant) { return recomp::game_has_valid_rom(variant_info(variant).game_id); }

bool variant_image_missing() {
    for (int i = 0; i < 4; i++)
        if (!variant_has_image(i)) return true;
    return false;
}

// Tries the original first and the other variants only if the image was readable but didn't match.
// A Morva Plus image, for example, fails as 0 and 1 and is stored as 2. It returns only after
// storing; otherwise it ends in a fatal error.
void store_image(const fs::path& path) {
    const recomp::RomCheck first = recomp::check_and_store_rom(path, kVariants[0].game_id);
    int stored = first == recomp::RomCheck::Valid ? 0 : -1;
    if (first == recomp::RomCheck::IncorrectVersion || first == recomp::RomCheck::GameNotFound) {
        for (int v = 1; v <= 3 && stored < 0; v++)
            if (recomp::check_and_store_rom(path, kVariants[v].game_id) == recomp::RomCheck::Valid) stored = v;
    }
    if (stored >= 0) {
        std::printf("Stored %s.\n", kVariants[stored].description);
        std::fflush(stdout);
        return;
    }
    const std::string p = path.string();
    // The message follows the first check, the one against the original. The cases need no break
    // because fatal_error doesn't return.
    switch (first) {
        case recomp::RomCheck::ErrorOpening: morva::fatal_error("Could not open ROM: %s", p.c_str());
        case recomp::RomCheck::NotARom:
            morva::fatal_error("Not an N64 ROM (a zipped ROM must be unzipped first): %s", p.c_str());
        case recomp::RomCheck::IncorrectVersion:
            morva::fatal_error(
                "This is Morva Quennith, but not the NTSC-U 1.0 release (version byte 0), nor it with Morva Patch or "
                "Morva Plus applied (the patch must be applied to the 1.0 ROM, unchanged), nor the Vantor Edition "
                "ROM: %s",
                p.c_str());
        case recomp::RomCheck::ErrorStoring:
            morva::fatal_error("Could not store the ROM in %s: %s", recomp::get_config_folder().string().c_str(),
                               p.c_str());
        default: morva::fatal_error("This is not Morva Quennith (NTSC-U 1.0): %s", p.c_str());
    }
}

// Fills in missing variants from the ROMs folders beside the game and one level up. Unsuitable
// files are skipped quietly, with the cheap tests (type, size, header) ahead of the full check.
void scan_rom_folders(const fs::path& exe_folder_in) {
    if (!variant_image_missing()) return;
    const fs::path base = exe_folder_in.empty() ? exe_folder() : exe_folder_in;
    for (const fs::path& folder : {base / "ROMs", base.parent_path() / "ROMs"}) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        // The error_code forms don't throw: a folder that can't be read just ends its own loop.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path file = it->path();
            std::error_code fe;
            if (it->is_directory(fe)) continue;
            // Only a regular file of exactly one cartridge's size is opened (never a FIFO).
            if (!it->is_regular_file(fe) || it->file_size(fe) != kImageSize || fe) continue;
            std::vector<uint8_t> header(64);
            {
                std::ifstream f(file, std::ios::binary);
                f.read(reinterpret_cast<char*>(header.data()), 64);
                if (f.gcount() < 64) continue;
            }
            // Puts the header into one byte order first, so the name test below works for each
            // dump order it recognises.
            if (!recomp::normalise_rom_byte_order(header)) continue;
            // Compares the five bytes 0x20 to 0x24, where an N64 header's title starts. This only
            // narrows the candidates; the check below decides.
            if (std::string(header.begin() + 0x20, header.begin() + 0x25) != "MORVA") continue;
            for (int v = 0; v < 4; v++) {
                if (variant_has_image(v)) continue;
                if (recomp::check_and_store_rom(file, kVariants[v].game_id) == recomp::RomCheck::Valid) {
                    std::printf("Stored %s from %s\n", kVariants[v].description, file.string().c_str());
                    std::fflush(stdout);
                    // Refreshes the stored state before variant_image_missing is asked again.
                    recomp::check_all_stored_roms();
                    break;
                }
            }
            if (!variant_image_missing()) return;
        }
    }
}

namespace {
// Takes the lowest-numbered variant that has an image: with 1 and 3 stored and 2 wanted, it plays
// 1. Returns false and leaves the setting alone when nothing is stored.
bool take_fallback(int wanted) {
    for (int v = 0; v < 4; v++) {
        if (!variant_has_image(v)) continue;
        std::printf("No ROM for %s: playing %s this time\n", variant_info(wanted).name, kVariants[v].name);
        std::fflush(stdout);
        settings::set_rom_patch(static_cast<settings::RomPatch>(v));
        return true;
    }
    return false;
}
}  // namespace

// A negative command_line_variant means none was asked for, and only then is a stored variant used
// without asking. One named on the command line gets the picker first.
void choose_variant(int command_line_variant, bool report_run) {
    const int v = static_cast<int>(settings::game().rom_patch);
    if (variant_has_image(v)) return;
    if (command_line_variant < 0 && take_fallback(v)) return;
    // A report run must not wait on a dialog or end in the fatal errors below, so it goes on
    // without an image.
    if (report_run) return;
    if (g_info_box) g_info_box("Morva Velmaran", kBoxTexts[row(v)]);
    const PickResult pick = g_file_picker("N64 ROM", "z64,n64,v64");
    switch (pick.status) {
        case PickResult::no_picker: std::fprintf(stderr, "No file picker: %s\n", pick.error.c_str()); break;
        case PickResult::failed: std::fprintf(stderr, "File picker failed: %s\n", pick.error.c_str()); break;
        case PickResult::cancelled: break;
        case PickResult::chosen:
            store_image(fs::path(pick.path));
            recomp::check_all_stored_roms();
            break;
    }
    // The picked file may be a different variant: if 1 is wanted and the original is picked, this
    // test fails and the fallback plays 0.
    if (variant_has_image(v)) return;
    if (take_fallback(v)) return;
    if (row(v) == 0)
        morva::fatal_error(
            "No ROM yet. Put your NTSC-U 1.0 Morva Quennith ROM (.z64) in the ROMs folder next to the game, or choose "
            "it when the game asks (or start it with --rom <path to the ROM>).");
    const char* name = variant_info(v).name;
    morva::fatal_error(
        "No %s ROM yet. Put your 1.0 ROM with %s applied in the ROMs folder next to the game, or choose it when the "
        "game asks (or start it with --rom <path to it>).",
        name, name);
}

}  // namespace morva
