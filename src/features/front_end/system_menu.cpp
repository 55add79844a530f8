// The edition's entries in the game's system menu: the two settings entries, "Achievements"
// and "Quit to Title" added while the game builds the menu, a long menu lifted to fit, and
// the choice hook that answers these entries (and "Quick Load") before the game does.
#include <cstring>

#include "achievements/achievements.h"
#include "front_end_local.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace morva::front_end {

namespace system_menu {

// Third argument of TextBoxInit, next to the caption's address. It is not the caption's length,
// which add_entry measures for its own copy.
constexpr uint32_t caption_buffer = 400;

// Carries facts from one hook call to a later one: that the settings hook has run for this menu,
// that the quit question has been asked, where the quit entry stands, and that a return to the
// title was asked for.
struct SystemMenuState {
    bool settings_added = false;
    bool quit_pending = false;
    QuitEntry quit;
    bool return_to_title = false;
};
SystemMenuState g_menu;
// State of the page opened from the pause menu. morva_menu_choose fills it in, and a non-zero open
// makes that hook leave further choices to the game.
InGameSettingsState g_settings;

// The entry count of a list: the halfword at its data + 0x20 (0 when the data is unusable).
uint32_t list_count(uint8_t* rdram, uint32_t list) {
    const uint32_t data = recomp::mem_u32(rdram, list + game::mem::widget::class_data);
    return game::mem::valid_game_pointer(data) ? recomp::mem_u16(rdram, data + game::mem::list_data::count) : 0;
}

// One entry: its caption written at its fixed place, a TextBox widget with the id, appended.
bool add_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t caption_at, const char* caption,
               uint16_t id) {
    // Checked before allocating, so no widget is made when there is no list to append it to.
    if (!game::mem::valid_game_pointer(list)) return false;
    const uint32_t widget = game_call_at(rdram, ctx, game::fn::operator_new, {game::mem::widget::size});
    if (!game::mem::valid_game_pointer(widget)) return false;
    // The game can only address its own memory, so the host string is copied there first. The + 1
    // takes the closing zero along: "Display" copies 8 bytes.
    recomp::copy_to_rdram(rdram, caption_at, reinterpret_cast<const uint8_t*>(caption), std::strlen(caption) + 1);
    game_call_at(rdram, ctx, game::fn::TextBoxInit, {widget, caption_at, caption_buffer});
    // The id goes into the widget itself. Choices in this menu are told apart by id, whereas the
    // title's are told apart by caption.
    recomp::mem_u16(rdram, widget + game::mem::widget::half_5e) = id;
    game_call_at(rdram, ctx, game::fn::ListAppend, {list, widget});
    return true;
}

// Here s1 holds the address of a word that points to the list, so one more load is needed than in
// morva_title_add_continue, where s1 is the list itself. An unusable address gives 0, which the
// callers' pointer checks reject.
uint32_t menu_list(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t at = static_cast<uint32_t>(ctx->gpr[reg::s1]);
    return game::mem::valid_game_pointer(at) ? recomp::mem_u32(rdram, at) : 0;
}

}  // namespace system_menu

InGameSettingsState& ingame_settings() { return system_menu::g_settings; }
QuitEntry quit_entry() { return system_menu::g_menu.quit; }
bool quit_confirmation_pending() { return system_menu::g_menu.quit_pending; }
// Clears both records of the entry, the one here and the copy kept for set_quit_entry_text. With 0
// and -1 that function returns without writing, so it cannot follow a list that is gone. A return
// to the title already requested stays requested.
void forget_quit_entry() {
    system_menu::g_menu.quit = {};
    system_menu::g_menu.quit_pending = false;
    set_pause_quit_entry(0, -1);
}
// Only the question is withdrawn. The entry's place is kept, so the next choice asks again.
void cancel_quit_confirmation() { system_menu::g_menu.quit_pending = false; }
bool return_to_title_requested() { return system_menu::g_menu.return_to_title; }
void clear_return_to_title_request() { system_menu::g_menu.return_to_title = false; }

// Leaves alone the copy of the quit entry's place held with the title menu; reset_title_menu
// clears that one, and reset_front_end calls both.
void reset_system_menu() {
    system_menu::g_menu = {};
    system_menu::g_settings = {};
}

void add_achievements_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list) {
    if (!achievements::achievements_on()) return;
    system_menu::add_entry(rdram, ctx, list, game::mem::system_menu_achievements_caption, "Achievements", entry_achievements);
}

void add_quit_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list) {
    // Cleared before anything can fail, so an early return leaves no trace of the previous menu's
    // entry.
    system_menu::g_menu.quit = {};
    system_menu::g_menu.quit_pending = false;
    set_pause_quit_entry(0, -1);
    if (!game::mem::valid_game_pointer(list)) return;
    // Taken before the append, so the old count is the new entry's zero-based index: with 7
    // entries present, "Quit to Title" gets index 7 and the count becomes 8.
    const int32_t index = static_cast<int32_t>(system_menu::list_count(rdram, list));
    if (!system_menu::add_entry(rdram, ctx, list, game::mem::system_menu_quit_caption, "Quit to Title", entry_quit_to_title)) return;
    system_menu::g_menu.quit = {list, index};
    // set_quit_entry_text finds the caption through this same list and index, so both records must
    // change together.
    set_pause_quit_entry(list, index);
}

// False only means that the id is another entry's. A failed load still returns true, since the
// player has been answered with a toast and the game should not act on the choice as well.
bool quick_load_entry(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    if (id != entry_quick_load) return false;
    // The last-save slot is the title's "Continue": the quick save and the autosaves only.
    if (load_latest_save(rdram, ctx, {quick_save_slot, autosave_1_slot, autosave_2_slot})) {
        game_call_at(rdram, ctx, game::fn::LoadGame, {game::mem::save_buffer});
        game_call_at(rdram, ctx, game::fn::func_80048E18, {0, 0, 0, 0});
        return true;
    }
    // An empty name means no save was passed over for belonging to another variant; otherwise the
    // toast names that variant.
    const std::string& other = passed_over_variant();
    const std::string text = other.empty()
                                 ? std::string("No save to load")
                                 : "That save is from " + variant_display_name(other) + ": switch on the title screen";
    show_toast(text.c_str(), 2500);
    play_game_sound(rdram, ctx, sound_close, 60);
    return true;
}

// Needs two choices to quit. Returns 0 for another entry, 1 when the question was just asked and 2
// when it was confirmed; morva_menu_choose hands 1 and 2 on unchanged.
uint32_t quit_to_title_entry(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    if (id != entry_quit_to_title) return 0;
    if (!system_menu::g_menu.quit_pending) {
        system_menu::g_menu.quit_pending = true;
        // Works through the place recorded by add_quit_entry, and writes nothing if that entry was
        // not added.
        set_quit_entry_text(rdram, "Really Quit?");
        show_toast("Unsaved progress will be lost", 2500);
        play_game_sound(rdram, ctx, sound_close, 60);
        return 1;
    }
    // Cleared before acting, so a later choice starts with the question again.
    system_menu::g_menu.quit_pending = false;
    play_game_sound(rdram, ctx, sound_choose, 60);
    // In mode 3 the quit goes through fight_follow_up alone: neither the return_to_title flag nor
    // request_quit_to_title is used.
    if (recomp::mem_u8(rdram, game::mem::game_mode) == 3) {
        recomp::mem_u8(rdram, game::mem::fight_follow_up) = 0;
    } else {
        const uint32_t widget = static_cast<uint32_t>(ctx->gpr[reg::s2]);
        // Wipes the halfword in which add_entry stores ids, so the entry's id can no longer be
        // read from this widget.
        if (game::mem::valid_game_pointer(widget)) recomp::mem_u16(rdram, widget + game::mem::widget::half_5e) = 0;
        // Stays set until clear_return_to_title_request or reset_system_menu clears it.
        system_menu::g_menu.return_to_title = true;
        request_quit_to_title();
    }
    return 2;
}

}  // namespace morva::front_end

namespace game {

using namespace morva;
using namespace morva::front_end;
namespace sm = morva::front_end::system_menu;

GAME_FUNC(morva_menu_add_settings) {
    const uint32_t list = sm::menu_list(rdram, ctx);
    // Records that this hook ran, not that the entries were appended: it is set before add_entry,
    // whose results are ignored. morva_menu_add_entries reads it to avoid adding the pair twice.
    sm::g_menu.settings_added = true;
    sm::add_entry(rdram, ctx, list, game::mem::system_menu_display_caption, "Display", entry_display);
    sm::add_entry(rdram, ctx, list, game::mem::system_menu_velmaran_caption, "Velmaran", entry_velmaran);
}

GAME_FUNC(morva_menu_add_entries) {
    // Covers a menu for which the settings hook did not run. The settings then come just before
    // "Achievements" and "Quit to Title".
    if (!sm::g_menu.settings_added) morva_menu_add_settings(rdram, ctx);
    // Lowered for the next menu, which must decide afresh whether its settings are still to be
    // added.
    sm::g_menu.settings_added = false;
    const uint32_t list = sm::menu_list(rdram, ctx);
    add_achievements_entry(rdram, ctx, list);
    add_quit_entry(rdram, ctx, list);
}

GAME_FUNC(morva_menu_shift_long_list) {
    const uint32_t list = sm::menu_list(rdram, ctx);
    const uint32_t widget = static_cast<uint32_t>(ctx->gpr[reg::s2]);
    // Both pointers are checked before either widget moves, so the two cannot drift apart.
    if (!game::mem::valid_game_pointer(list) || !game::mem::valid_game_pointer(widget)) return;
    // Nine entries stay where they are; from ten on, both widgets rise by 8, for example from y 60
    // to 52.
    if (sm::list_count(rdram, list) < 10) return;
    recomp::mem_u16(rdram, list + game::mem::widget::y) = static_cast<uint16_t>(recomp::mem_u16(rdram, list + game::mem::widget::y) - 8);
    recomp::mem_u16(rdram, widget + game::mem::widget::y) = static_cast<uint16_t>(recomp::mem_u16(rdram, widget + game::mem::widget::y) - 8);
}

// Returns 0 to leave the choice to the game and non-zero when it was answered here. Quick load and
// quit are tried first because they open no page; the remaining ids fill in the page state below.
uint32_t morva_menu_choose(uint8_t* rdram, recomp_context* ctx) {
    const uint16_t id = static_cast<uint16_t>(ctx->gpr[3]);
    if (sm::g_settings.open) return 0;
    if (quick_load_entry(rdram, ctx, id)) return 1;
    if (sm::g_settings.open) return 0;
    if (const uint32_t r = quit_to_title_entry(rdram, ctx, id); r == 1 || r == 2) return r;
    if (id != entry_velmaran && id != entry_display && id != entry_achievements) return 0;
    InGameSettingsState& s = sm::g_settings;
    s.open = 1;
    // Page 1 is for "Display" and 0 for "Velmaran"; "Achievements" starts at 0 here and is changed
    // to 3 below.
    s.page = id == entry_display ? 1 : 0;
    // The registers hold the menu's values only for the moment of this call, so they are copied
    // into the state for later use.
    s.menu_s2 = static_cast<uint32_t>(ctx->gpr[reg::s2]);
    s.menu_s0 = static_cast<uint32_t>(ctx->gpr[reg::s0]);
    s.menu_word = game::mem::valid_game_pointer(s.menu_s0) ? recomp::mem_u32(rdram, s.menu_s0 + mem::widget::left_callback) : 0;
    s.fade = 0;
    s.previous = -1;
    // This function only raises the block; whatever closes the page has to lift it.
    block_game_input(true);
    if (id == entry_achievements) {
        achievements::load_achievements();
        s.page = 3;
        s.previous = -1;
        s.achievements_scroll = 0;
        s.achievements_selected = 0;
    }
    return 1;
}

}  // namespace game
