// The shell's start-up wiring of the features: the overlay's pass with the title's screens in
// its options piece, the title's choice hook, the kit's pictures and the fixes' overlay services.
#include <gtest/gtest.h>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "frame/hooks.h"
#include "hud/hooks.h"
#include "screens/hooks.h"
#include "bestiary/bestiary.h"
#include "overlay/overlay.h"
#include "saves/saves.h"
#include "shell_hooks.h"

namespace {

TEST(ShellHooks, WireTheOverlayTheFrontEndAndTheFixesTogether) {
    game::hooks::reset();
    morva::reset_overlay();
    morva::front_end::set_ui_art_table({});
    morva::install_shell_hooks();

    EXPECT_EQ(game::hooks::frame::frame_overlay.current(), &morva::draw_frame_overlay);
    EXPECT_EQ(game::hooks::screens::morva_title_choose.current(), &game::morva_title_choose);
    // The options slot runs the title's screens and the in-game options pages; the corner
    // indicators and the notices have their slots.
    EXPECT_EQ(morva::overlay_pieces().draw_options_overlay, &morva::draw_options_overlay);
    EXPECT_EQ(morva::options_pieces().achievements_page, &morva::front_end::draw_achievements_page);
    EXPECT_EQ(morva::hud_pieces().key_help_shown, &morva::front_end::help_book_loaded);
    ASSERT_NE(morva::hud_pieces().draw_bestiary_book, nullptr);
    ASSERT_NE(morva::hud_pieces().bestiary_book_closed, nullptr);
    EXPECT_TRUE(morva::hud_pieces().bestiary_book_closed());
    morva::bestiary_book().closing = true;  // still waiting for the buttons' release
    EXPECT_FALSE(morva::hud_pieces().bestiary_book_closed());
    morva::reset_bestiary_book();
    EXPECT_EQ(morva::overlay_pieces().draw_fps_counter, &morva::draw_fps_counter);
    EXPECT_EQ(morva::overlay_pieces().draw_notices, &morva::draw_notices);
    EXPECT_NE(morva::overlay_pieces().draw_fast_forward_mark, nullptr);
    // The game's system menu reaches the edition's entries, their choices and the quick load.
    EXPECT_EQ(game::hooks::screens::morva_menu_add_settings.current(), &game::morva_menu_add_settings);
    EXPECT_EQ(game::hooks::screens::morva_menu_add_entries.current(), &game::morva_menu_add_entries);
    EXPECT_EQ(game::hooks::screens::morva_menu_shift_long_list.current(), &game::morva_menu_shift_long_list);
    EXPECT_EQ(game::hooks::screens::morva_menu_choose.current(), &game::morva_menu_choose);
    EXPECT_EQ(game::hooks::screens::add_quick_load_entry.current(), &morva::add_quick_load_entry);
    EXPECT_EQ(game::hooks::screens::morva_fight_menu_entries.current(), &morva::morva_fight_menu_entries);
    EXPECT_EQ(game::hooks::hud::morva_menu_view_range.current(), &morva::morva_menu_view_range);
    EXPECT_EQ(game::hooks::screens::morva_skill_icon.current(), &morva::morva_item_row_icon);
    EXPECT_EQ(game::hooks::screens::morva_title_add_continue.current(), &game::morva_title_add_continue);
    EXPECT_EQ(game::hooks::screens::morva_title_box_layout.current(), &game::morva_title_box_layout);
    EXPECT_EQ(game::hooks::screens::morva_title_menu_entries.current(), &game::morva_title_menu_entries);
    EXPECT_EQ(game::hooks::screens::morva_title_menu_box.current(), &game::morva_title_menu_box);
    EXPECT_EQ(game::hooks::screens::morva_menu_rows_fix.current(), &morva::morva_menu_rows_fix);
    EXPECT_EQ(game::hooks::screens::morva_dialogue_band_cover.current(), &morva::morva_dialogue_band_cover);
    // The calendar page's A answers what the bestiary's label answers: nothing highlighted, 0.
    recomp_context ctx{};
    ctx.gpr[reg::v0] = 7;
    EXPECT_EQ(game::hooks::screens::morva_pause_menu_choose(nullptr, &ctx), 0u);

    const morva::front_end::UiArtTable& art = morva::front_end::ui_art_table();
    ASSERT_NE(art.find, nullptr);
    EXPECT_EQ(art.find("fast_forward"), 7);

    const morva::FixesServices& fixes = morva::fixes_services();
    ASSERT_NE(fixes.find_ui_art, nullptr);
    ASSERT_NE(fixes.draw_ui_art, nullptr);
    ASSERT_NE(fixes.overlay_frame, nullptr);
    // The title branding draws the version marks and opens the versions window.
    EXPECT_EQ(fixes.draw_version_marks, &morva::draw_version_marks);
    EXPECT_EQ(fixes.open_versions_panel, &morva::open_versions_window);
    const morva::OverlayServices& sv = morva::overlay_services();
    EXPECT_NE(sv.session.switch_variant, nullptr);
    EXPECT_NE(sv.session.mark_game_frame, nullptr);
    EXPECT_NE(sv.session.take_session_notice, nullptr);
    EXPECT_NE(sv.input.set_mouse_look_wanted, nullptr);
    EXPECT_NE(sv.renderer.shown_fps, nullptr);
    EXPECT_NE(sv.session.variant_stored, nullptr);
    morva::overlay_state().frame_count = 41;
    EXPECT_EQ(fixes.overlay_frame(), 41);

    game::hooks::reset();
    morva::reset_overlay();
    morva::front_end::set_ui_art_table({});
}

}  // namespace
