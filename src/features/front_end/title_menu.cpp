// The edition's entries in the game's title menu ("Display", "Controls", "Achievements",
// "Updates", "Quit Game"), the menu kept centred and its box made taller to hold them; and the
// caption of the pause menu's quit entry, rewritten in place as the player chooses it.
#include <cstring>
#include <string>

#include "achievements/achievements.h"
#include "front_end_local.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace morva {

using namespace saves;

namespace {

constexpr uint32_t label_buffer_size = 400;
constexpr int32_t entry_height = 19, shown_without_moving = 3;
constexpr int moved_children = 9;

uint32_t g_title_menu = 0;
uint32_t g_pause_menu = 0;
int32_t g_quit_entry_index = -1;

using achievements::achievements_on;

// The running version as the saves were handed it (the title shows it beside the saves).
std::string running_version() { return saves_services().updater.running_version ? saves_services().updater.running_version() : ""; }

// A new widget from the game's allocator; 0 when the game gave no usable one.
uint32_t new_widget(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t w = call_game(rdram, ctx, game::fn::operator_new, {game::mem::widget::size});
    return game::mem::valid_game_pointer(w) ? w : 0;
}

// Writes the caption, makes the widget a text label showing it and appends it to the list.
void append_label(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t widget, const char* caption,
                  uint32_t at) {
    recomp::copy_to_rdram(rdram, at, reinterpret_cast<const uint8_t*>(caption),
                          static_cast<uint32_t>(std::strlen(caption) + 1));
    call_game(rdram, ctx, game::fn::TextLabelInit, {widget, at, label_buffer_size});
    call_game(rdram, ctx, game::fn::ListAppend, {list, widget});
}

// The list's entry count, 0 without list data.
uint32_t entry_count(uint8_t* rdram, uint32_t widget) {
    const uint32_t data = recomp::mem_u32(rdram, widget + game::mem::widget::class_data);
    return game::mem::valid_game_pointer(data) ? recomp::mem_u16(rdram, data + game::mem::list_data::count) : 0;
}

void move_up(uint8_t* rdram, uint32_t widget, int32_t h) {
    recomp::mem_u16(rdram, widget + game::mem::widget::y) = static_cast<uint16_t>(recomp::mem_u16(rdram, widget + game::mem::widget::y) - h);
}

}  // namespace

namespace front_end {
void reset_title_menu() {
    g_title_menu = 0;
    g_pause_menu = 0;
    g_quit_entry_index = -1;
}
}  // namespace front_end

uint32_t title_menu() { return g_title_menu; }

void set_pause_quit_entry(uint32_t pause_menu, int32_t quit_entry_index) {
    g_pause_menu = pause_menu;
    g_quit_entry_index = quit_entry_index;
}

void set_quit_entry_text(uint8_t* rdram, const char* text) {
    if (!game::mem::valid_game_pointer(g_pause_menu) || g_quit_entry_index < 0) return;
    const uint32_t data = recomp::mem_u32(rdram, g_pause_menu + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(data)) return;
    const uint32_t entries = recomp::mem_u32(rdram, data + game::mem::list_data::entries);
    if (!game::mem::valid_game_pointer(entries)) return;
    const uint32_t entry = recomp::mem_u32(rdram, entries + 4 * static_cast<uint32_t>(g_quit_entry_index));
    if (!game::mem::valid_game_pointer(entry)) return;
    const uint32_t text_data = recomp::mem_u32(rdram, entry + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(text_data)) return;
    const uint32_t buffer = recomp::mem_u32(rdram, text_data + game::mem::text_data::buffer);
    if (!game::mem::valid_game_pointer(buffer)) return;
    recomp::copy_to_rdram(rdram, buffer, reinterpret_cast<const uint8_t*>(text),
                          static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace morva

namespace game {

using namespace morva;
using namespace morva::saves;

GAME_FUNC(morva_title_menu_entries) {
    const uint32_t list = static_cast<uint32_t>(ctx->gpr[reg::s1]);
    if (!game::mem::valid_game_pointer(list)) return;
    const uint32_t controls = new_widget(rdram, ctx);
    const uint32_t display = new_widget(rdram, ctx);
    if (controls == 0) return;
    if (display != 0) append_label(rdram, ctx, list, display, "Display", game::mem::caption_display);
    append_label(rdram, ctx, list, controls, "Controls", game::mem::caption_controls);
    if (achievements_on())
        if (const uint32_t w = new_widget(rdram, ctx)) append_label(rdram, ctx, list, w, "Achievements", game::mem::system_menu_achievements_caption);
    if (!running_version().empty())
        if (const uint32_t w = new_widget(rdram, ctx)) append_label(rdram, ctx, list, w, "Updates", game::mem::caption_updates);
    const uint32_t quit = new_widget(rdram, ctx);
    if (quit == 0) return;
    append_label(rdram, ctx, list, quit, "Quit Game", game::mem::caption_quit_game);

    // Keep the grown menu centred.
    const int32_t n = static_cast<int32_t>(entry_count(rdram, list));
    const int32_t h = ((n > shown_without_moving ? n : shown_without_moving) * entry_height - 57) / 2;
    move_up(rdram, list, h);
    uint32_t child = recomp::mem_u32(rdram, list + game::mem::widget::first_child);
    for (int k = 0; k < moved_children && game::mem::valid_game_pointer(child); k++) {
        move_up(rdram, child, h);
        child = recomp::mem_u32(rdram, child + game::mem::widget::next);
    }
}

GAME_FUNC(morva_title_menu_box) {
    const uint32_t menu = static_cast<uint32_t>(ctx->gpr[reg::v1]);
    g_title_menu = menu;
    if (!game::mem::valid_game_pointer(menu) || !game::mem::valid_game_pointer(recomp::mem_u32(rdram, menu + game::mem::widget::class_data))) return;
    const uint32_t n = entry_count(rdram, menu);
    if (n <= static_cast<uint32_t>(shown_without_moving)) return;
    const uint32_t a3 = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const uint32_t bottom = ((a3 >> 16) + static_cast<uint32_t>(entry_height) * (n - 3)) & 0xFFFFu;
    recomp::set_gpr32(ctx, reg::a3, bottom << 16);
}

}  // namespace game
