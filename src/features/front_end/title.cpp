// The title screen's layer: "Continue" added before the game's first entry, the choice hook
// that answers the edition's entries before the game does, the openers of the title's
// screens and the per-frame driver of the controls screen opened from the title.
#include <cstring>

#include "front_end_local.h"
#include "assets/hooks.h"
#include "screens/hooks.h"
#include "widgets/hooks.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace morva::front_end {

namespace {

constexpr uint32_t label_buffer_size = 400;
// Longer than any caption compared in morva_title_choose ("Achievements" has 12 characters), so a
// longer text cut at 16 cannot be mistaken for one of them. It also bounds the read when no
// closing zero turns up.
constexpr std::size_t caption_most = 16;

DisplayScreenState g_display;
ControlsPageState g_controls_page;
AchievementsScreenState g_achievements;
TitleControlsState g_title_controls;
// Null until install_front_end_hooks sets it; run_title_controls treats a null page as one that
// has closed.
ControlsPage g_page = nullptr;

// The position is the variant number used by variant_id and open_title_achievements, and the text
// is part of the achievements file names. Reordering or renaming would pair variants with other
// files.
constexpr const char* kVariantIds[variant_count] = {"morva", "morva-patch", "morva-plus", "vantor-edition"};

// The chosen entry's caption, or nothing when a link on the way is unusable.
std::optional<std::string> entry_caption(uint8_t* rdram, uint32_t entry) {
    // Follows three links, from entry to class data to text buffer, checking each address before
    // reading through it. No value makes morva_title_choose leave the choice to the game.
    if (!game::mem::valid_game_pointer(entry)) return std::nullopt;
    const uint32_t data = recomp::mem_u32(rdram, entry + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(data)) return std::nullopt;
    const uint32_t text = recomp::mem_u32(rdram, data + mem::text_data::buffer);
    if (text == 0 || !game::mem::valid_game_pointer(text)) return std::nullopt;
    std::string caption;
    for (std::size_t i = 0; i < caption_most; i++) {
        const uint8_t c = recomp::mem_u8(rdram, text + static_cast<uint32_t>(i));
        if (c == 0) break;
        caption += static_cast<char>(c);
    }
    return caption;
}

// Puts the screen's state back and gives input back to the game. It does not touch pointer_scene,
// so run_title_controls deals with that before calling it.
void close_title_controls() {
    TitleControlsState& t = g_title_controls;
    t.open = false;
    t.fade = 0;
    t.closing = false;
    t.frame = 0;
    t.hold = 0;
    t.previous = -1;
    block_game_input(false);
}

void continue_from_save(uint8_t* rdram, recomp_context* ctx) {
    // Includes the last-save slot that "Quick Load" leaves out.
    if (load_latest_save(rdram, ctx, {0, 1, 2, 3})) {
        // Raised before the load starts, so morva_title_choose swallows further choices meanwhile.
        // morva_title_add_continue lowers it if the title is built again.
        set_continue_in_progress(true);
        game_call_at(rdram, ctx, game::fn::LoadGame, {game::mem::save_buffer});
        game_call_at(rdram, ctx, game::fn::func_80043958, {0, 0, 0, 0});
        play_game_sound(rdram, ctx, sound_choose, 60);
        return;
    }
    // Nothing was started, so the flag stays down and the title menu keeps answering.
    const std::string& other = passed_over_variant();
    const std::string text =
        other.empty() ? std::string("No save to load") : "That save is from " + variant_display_name(other) + ": switch on the title screen";
    show_toast(text.c_str(), 2500);
    play_game_sound(rdram, ctx, sound_close, 60);
}

}  // namespace

// An index out of range gives an empty string rather than null, so the result can be used as text
// without a check.
const char* variant_id(int index) { return index >= 0 && index < variant_count ? kVariantIds[index] : ""; }

DisplayScreenState& display_screen() { return g_display; }
ControlsPageState& controls_page() { return g_controls_page; }
AchievementsScreenState& achievements_screen() { return g_achievements; }
TitleControlsState& title_controls() { return g_title_controls; }
void set_controls_page(ControlsPage page) { g_page = page; }

bool load_pending() { return continue_in_progress(); }

bool title_screen_open() {
    return g_display.open || g_title_controls.open || g_achievements.open || updates_screen().open ||
           fair_play_screen().open != 0;
}

// Reads the file of each variant, not just the running one, so the screen has them all at hand.
// Earlier state is dropped, and the files are read anew at each opening.
void open_title_achievements() {
    g_achievements = AchievementsScreenState{};
    for (int v = 0; v < variant_count; v++) {
        const std::filesystem::path folder = saves_folder();
        // Without a saves folder the map stays empty instead of a path being built from nothing.
        g_achievements.earned[static_cast<std::size_t>(v)] =
            folder.empty() ? EarnedMap{} : read_achievements_file(folder / ("achievements-" + std::string(kVariantIds[v]) + ".txt"));
    }
    const uint32_t patch = rom_patch();
    g_achievements.open = true;
    // Picks the variant shown first: patch 2 selects "morva-plus", while 0 or anything above 3
    // falls back to index 0, "morva".
    g_achievements.variant = patch >= 1 && patch <= 3 ? static_cast<int32_t>(patch) : 0;
    block_game_input(true);
}

void open_title_updates() {
    updates_screen() = UpdatesScreenState{};
    updates_screen().open = true;
    block_game_input(true);
    const FrontEndServices& s = front_end_services();
    // Starts a check only from state 0, so reopening the screen in another state does not start a
    // second one. A missing updater_state counts as 0, and a missing check_for_update means no
    // check.
    if ((s.updater.updater_state ? s.updater.updater_state() : 0) == 0 && s.updater.check_for_update) s.updater.check_for_update();
}

// Runs one frame of the controls page. The page's progress lives in g_title_controls between
// frames and is lent to the page through a host object. While the screen is closed, the cursor
// goes back as it came.
uint32_t run_title_controls(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    TitleControlsState& t = g_title_controls;
    if (!t.open) return cursor;
    // The title can go away while the page is open. Closing here lifts the input block, which
    // would otherwise outlast the screen.
    if (!game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word))) {
        if (t.pointer_scene) {
            // The pointer scene is ended first, because close_title_controls leaves it as it is.
            t.pointer_scene = false;
            if (front_end_services().input.set_pointer_scene) front_end_services().input.set_pointer_scene(0);
        }
        close_title_controls();
        return cursor;
    }
    const MenuInput in = read_menu_input(t.previous, t.hold);
    ControlsPageHost host{1, t.fade, t.closing, t.frame, 0};
    // With no page set, the screen counts as closed; otherwise it would stay open with the game's
    // input blocked and nothing to close it.
    const bool closed = g_page ? g_page(rdram, ctx, cursor, host, in) : true;
    // The host lives for this call only, so a fade or closing step would be lost without copying
    // it back.
    t.fade = host.fade;
    t.closing = host.closing;
    t.frame = host.frame;
    // Comes after the copies, so the cleared values are the ones that remain.
    if (closed) close_title_controls();
    return cursor;
}

// Returns the screens' state to its defaults. The installed hooks and the controls page stay,
// since install_front_end_hooks is what sets them. Both menu resets are needed because each holds
// its own record of the quit entry.
void reset_front_end() {
    updates_screen() = {};
    update_banner() = {};
    g_display = {};
    g_controls_page = {};
    g_achievements = {};
    g_title_controls = {};
    reset_system_menu();
    reset_title_menu();
    fair_play_screen() = {};
    pending_fair_play_rules() = {};
    forget_text_advances();
    reset_boxes();
}

void install_front_end_hooks() {
    game::hooks::set(game::hooks::screens::morva_title_choose, game::morva_title_choose);
    game::hooks::set(game::hooks::screens::morva_menu_add_settings, game::morva_menu_add_settings);
    game::hooks::set(game::hooks::screens::morva_menu_add_entries, game::morva_menu_add_entries);
    game::hooks::set(game::hooks::screens::morva_menu_shift_long_list, game::morva_menu_shift_long_list);
    game::hooks::set(game::hooks::screens::morva_menu_choose, game::morva_menu_choose);
    game::hooks::set(game::hooks::screens::morva_title_add_continue, game::morva_title_add_continue);
    game::hooks::set(game::hooks::screens::morva_title_box_layout, game::morva_title_box_layout);
    game::hooks::set(game::hooks::screens::morva_title_menu_entries, game::morva_title_menu_entries);
    game::hooks::set(game::hooks::screens::morva_title_menu_box, game::morva_title_menu_box);
    game::hooks::set(game::hooks::widgets::morva_image_widget_draw, game::morva_image_widget_draw);
    // Without this, "Controls" on the title would open and close again on the next run of
    // run_title_controls.
    set_controls_page(draw_controls_page);
    game::hooks::set(game::hooks::assets::text_loaded, [](uint8_t* rdram, recomp_context*, int32_t id, uint32_t item) {
        rebuild_help_book(rdram, id, item);
    });
}

}  // namespace morva::front_end

namespace game {

using namespace morva;
using namespace morva::front_end;

GAME_FUNC(morva_title_add_continue) {
    // The title is set up anew: a load that came back to it is over.
    set_continue_in_progress(false);
    const uint32_t list = static_cast<uint32_t>(ctx->gpr[reg::s1]);
    if (!game::mem::valid_game_pointer(list)) return;
    bool any = false;
    // Stops at the first usable slot. These are the four slots continue_from_save tries, so the
    // entry appears only if one of them can be used.
    for (int slot = 0; slot < 4 && !any; slot++) any = save_slot_usable(slot);
    if (!any) return;
    const uint32_t widget = game_call_at(rdram, ctx, game::fn::operator_new, {game::mem::widget::size});
    if (!game::mem::valid_game_pointer(widget)) return;
    static constexpr char caption[] = "Continue";
    // sizeof counts the closing zero, so 9 bytes are copied.
    recomp::copy_to_rdram(rdram, game::mem::continue_caption, reinterpret_cast<const uint8_t*>(caption), sizeof caption);
    game_call_at(rdram, ctx, game::fn::TextLabelInit, {widget, game::mem::continue_caption, label_buffer_size});
    game_call_at(rdram, ctx, game::fn::ListAppend, {list, widget});
}

// Returns 1 when the choice was answered here and 0 to leave it to the game. Entries are
// recognised by their exact caption, so a text changed where the menu is built must be changed
// here too.
uint32_t morva_title_choose(uint8_t* rdram, recomp_context* ctx) {
    // A load is under way, so the choice is swallowed; the game does not get to act on it either.
    if (load_pending()) return 1;
    const auto caption = entry_caption(rdram, static_cast<uint32_t>(ctx->gpr[reg::a1]));
    if (!caption) return 0;
    const std::string& c = *caption;
    if (c == "Display") {
        play_game_sound(rdram, ctx, sound_choose, 60);
        // The serial is carried over the reset, which would otherwise put it back to its default.
        // "Controls" does the same with its own.
        const int32_t serial = g_display.pointer_serial;
        g_display = DisplayScreenState{};
        g_display.pointer_serial = serial;
        g_display.open = true;
        block_game_input(true);
        return 1;
    }
    if (c == "Updates") {
        play_game_sound(rdram, ctx, sound_choose, 60);
        open_title_updates();
        return 1;
    }
    if (c == "Achievements") {
        play_game_sound(rdram, ctx, sound_choose, 60);
        open_title_achievements();
        return 1;
    }
    if (c == "Controls") {
        play_game_sound(rdram, ctx, sound_choose, 60);
        const int32_t serial = g_controls_page.pointer_serial;
        g_controls_page = ControlsPageState{};
        g_controls_page.pointer_serial = serial;
        g_controls_page.waiting_release = true;
        g_title_controls = TitleControlsState{};
        g_title_controls.open = true;
        block_game_input(true);
        return 1;
    }
    if (c == "New Game") {
        // Only a result of 1 means the rules screen took the choice; with any other, the game goes
        // on with its own "New Game".
        if (open_new_game_rules(ctx) == 1) {
            play_game_sound(rdram, ctx, sound_choose, 60);
            return 1;
        }
        return 0;
    }
    if (c == "Quit Game") {
        play_game_sound(rdram, ctx, sound_choose, 60);
        if (front_end_services().session.request_app_quit) front_end_services().session.request_app_quit();
        return 1;
    }
    if (c == "Continue") {
        continue_from_save(rdram, ctx);
        // Answered even when no save could be loaded, since continue_from_save has then shown its
        // toast.
        return 1;
    }
    return 0;
}

}  // namespace game
