// The title screen in mode 15: frames counted by controller events, the menu's choices (the
// cinematic once the fade is exactly 0, the game once no fade runs, a shared choice callback
// in their place), the backdrop views' cycle, the backdrop fading out near its end and being
// stopped, and leaving: the menu, the view and the title sound freed and the next set-up
// armed. The window list, the title menu, the world's camera, map and clock routines, the
// model's animation step and the cinematic's start are recording doubles.
#include "cinematic_fixture.h"
#include "memory/memory.h"

namespace titletest {
namespace {

using namespace cinetest;

namespace tt {
// Game addresses at which the recorder installs its doubles. The last one, choice_double, is what
// a test stores as the shared callback, so that a call through the stored address gets recorded.
inline constexpr uint32_t list_update = 0x800AD10C, list_send = 0x800AD2D4, list_append = 0x800AD320,
                          list_remove = 0x800AD3E4, list_render = 0x800AD450;
inline constexpr uint32_t anim_speed = 0x8009E4E0, anim_update = 0x80097098, camera_vectors = 0x8009F200;
inline constexpr uint32_t start_cinematic = 0x80053880, sound_sources = 0x8004ECA0;
inline constexpr uint32_t choice_double = 0x80F20000;
}  // namespace tt

// kViewFrames is the animation length given to each backdrop view; the tests of the view's end
// count back from it. kTitleSound is just a recognisable address to find again in the free queue.
constexpr uint32_t kViewFrames = 600, kTitleSound = 0x80A00000;

// Runs the title mode against doubles whose answers the tests steer through members: chosen_ is
// what the menu's input call returns and map_change_ is what the map check returns. Levels and
// states of the fade are written by the tests themselves, which lets them stop a fade at any
// point.
class TitleTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        kit::plant_printf_tables();
        kit::write_string(game::mem::title_status_text, "title");
        kit::w8(game::mem::game_mode, ev::title_mode);
        windows_ = kit::alloc(8);
        kit::w32(game::mem::window_list, windows_);
        // Each view gets its own numbers, so a field taken from the wrong view or the wrong column
        // shows. View 2, for instance, has item 102, map position 12, 22, row 32 and column 42.
        for (uint32_t v = 0; v < ev::view_count; v++) {
            const uint32_t e = game::mem::backdrop_views + game::mem::backdrop_view_entry::size * v;
            kit::w32(e + game::mem::backdrop_view_entry::item, 100 + v);
            kit::w16(e + game::mem::backdrop_view_entry::map_x, static_cast<uint16_t>(10 + v));
            kit::w16(e + game::mem::backdrop_view_entry::map_z, static_cast<uint16_t>(20 + v));
            kit::w16(e + game::mem::backdrop_view_entry::row, static_cast<uint16_t>(30 + v));
            kit::w16(e + game::mem::backdrop_view_entry::column, static_cast<uint16_t>(40 + v));
            const uint32_t item = kit::alloc(0x30), animation = kit::alloc(0x10);
            // An item points to its animation header, which holds the length in frames; the
            // backdrop step needs that length to know when the end is near.
            kit::w32(item + game::mem::animation_record::header, animation);
            kit::w32(animation, 9000 + v);
            kit::w32(animation + game::mem::animation_header::length, kViewFrames);
            items_[100 + v] = item;
        }
        // The fade speeds all differ, so a test can tell which one was used, and they are binary
        // fractions, so comparing floats for equality is exact.
        kit::wf32(game::mem::title_view_fade_speed, 0.125f);
        kit::wf64(game::mem::backdrop_end_frames, 30.0);
        kit::wf64(game::mem::backdrop_fade_from, 1.0);
        kit::wf32(game::mem::backdrop_fade_speed, 0.25f);
        kit::wf32(game::mem::backdrop_faded_in, 1.0f);
        kit::wf32(game::mem::backdrop_next_speed, 0.375f);
        kit::wf32(game::mem::title_cinematic_speed, 0.0625f);
        kit::wf32(game::mem::title_field_speed, 0.03125f);
        kit::wf32(game::mem::leave_level_value, 0.75f);
        kit::wf32(game::mem::title_text_fade, 0.5f);

        auto& r = rec();
        r.at(tt::list_update, "WidgetListUpdate", 2);
        // The answer is read at each call, so a test chooses an entry by setting chosen_ and must
        // set it back to 0 to keep later steps from choosing again.
        r.at(tt::list_send, "WidgetListSendInput", 2, [this](uint8_t*, recomp_context*) { return chosen_; });
        r.at(tt::list_append, "WidgetListAppend", 2, [](uint8_t*, recomp_context*) { return 1u; });
        r.at(tt::list_remove, "WidgetListRemove", 2, [](uint8_t*, recomp_context*) { return 1u; });
        // Returns the display list pointer moved on by 8, as if one command had been written.
        r.at(tt::list_render, "WidgetListRender", 6, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
        // The title menu: a widget whose data's +0x24 is the chosen entry's kind.
        r.at(game::fn::func_800427B0, "TitleMenuInit", 1, [this](uint8_t*, recomp_context* ctx) {
            // Makes a real widget out of the memory the game allocated. The menu's data is
            // allocated anew at each set-up, so tests write the entry's kind after entering, never
            // before.
            const uint32_t menu = kit::arg_u32(ctx, 0);
            kit::call(game::WidgetInit, menu);
            menu_data_ = kit::alloc(0x40);
            kit::w32(menu + game::mem::widget::class_data, menu_data_);
            return menu;
        });
        r.at(game::fn::func_800439A8, "TitleMenuAction", 1);
        r.at(game::fn::StoreClockRecord, "StoreClockRecord", 2, [this](uint8_t*, recomp_context* ctx) {
            // The 13 bytes are copied during the call, since the recorder keeps just the address
            // and the record behind it may be gone when the test looks.
            clock_record_ = kit::read_bytes(kit::arg_u32(ctx, 1), 13);
            return 0u;
        });
        r.at(game::fn::EnterWorld, "UpdateWorldFrame", 2);
        r.at(game::fn::PlaceViewInCell, "PlaceCamera", 4);
        r.at(game::fn::CheckMapHeap, "MapMustChange", 0, [this](uint8_t*, recomp_context*) { return map_change_; });
        r.at(game::fn::FlushMapMemory, "ChangeMap", 0);
        r.at(game::fn::LoadMapSection, "LoadMapSection", 3);
        // The first argument points to the display list pointer, which is advanced by 8 in place.
        // Callers use this to see whether the camera step ran.
        r.at(game::fn::UpdateFieldView, "UpdateCamera", 3, [](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 0), kit::r32(kit::arg_u32(ctx, 0)) + 8);
            return 0u;
        });
        r.at(game::fn::LeaveWorld, "SetMapLoadState", 1);
        r.at(tt::anim_speed, "ModelSetAnimationSpeed", 2);
        r.at(tt::anim_update, "UpdateModelAnimation", 1);
        r.at(tt::camera_vectors, "ModelGetCameraVectors", 4, [](uint8_t*, recomp_context*) { return 1u; });
        r.at(tt::start_cinematic, "StartCinematic", 3);
        r.at(tt::sound_sources, "UpdateSoundSources", 3, [this](uint8_t*, recomp_context* ctx) {
            // Copies the three coordinates of the listener while the pointer is still good.
            listener_point_ = kit::read_bytes(kit::arg_u32(ctx, 1), 12);
            return 0u;
        });
        r.at(tt::choice_double, "ChoiceCallback", 0);
        list_ = kit::alloc(0x100);
        pdl_ = kit::alloc(8);
    }

    uint32_t step() {
        // The list pointer is set back to the start for each step, so any number of steps fits in
        // the same buffer.
        kit::w32(pdl_, list_);
        return kit::call(game::events::TitleModeStep, pdl_).u32();
    }
    // Enters the title screen: the first step sets it up (the menu and view 0, fading in).
    void enter() {
        // Asks for the set-up that the next step carries out. The records are cleared at the end,
        // so a test sees just its own calls; the ASSERT checks leave this helper alone, not the
        // test that called it.
        kit::w8(game::mem::title_setup_due, 1);
        step();
        ASSERT_NE(kit::r32(game::mem::title_screen_word), 0u);
        ASSERT_NE(kit::r32(game::mem::backdrop_instance), 0u);
        rec().clear();
    }
    static float fade_level() { return kit::rf32(game::mem::fade_level); }
    // Reads the free queue as pairs of address and kind. Entries are 8 bytes, a word and a
    // halfword at +4, and the count lies behind them at +0x800.
    static std::vector<std::pair<uint32_t, uint32_t>> queued() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < kit::r16(game::mem::far_cells_free_queue + 0x800); i++)
            out.push_back({kit::r32(game::mem::far_cells_free_queue + 8 * i), kit::r16(game::mem::far_cells_free_queue + 8 * i + 4)});
        return out;
    }

    uint32_t windows_ = 0, menu_data_ = 0, list_ = 0, pdl_ = 0;
    uint32_t chosen_ = 0, map_change_ = 0;
    std::vector<uint8_t> clock_record_, listener_point_;
};

TEST_F(TitleTest, EnteringBuildsTheMenuAndTheFirstView) {
    // The starting values are deliberately stale. With the fade-out mark left at 1, starting a
    // view would move on to view 3, so keeping view 2 shows that entering does not count as a
    // change of view.
    kit::w16(game::mem::backdrop_view, 2);
    kit::w8(game::mem::backdrop_fading, 1);
    kit::w8(game::mem::title_setup_due, 1);
    kit::w8(game::mem::title_choice, 2);
    kit::w32(game::mem::entry_x, 0x11111111);
    kit::w32(game::mem::entry_z, 0x22222222);
    EXPECT_EQ(step(), ev::title_mode);
    EXPECT_EQ(kit::r32(game::mem::entry_x), 0u);
    EXPECT_EQ(kit::r32(game::mem::entry_z), 0u);
    EXPECT_EQ(kit::r8(game::mem::title_setup_due), 0);
    EXPECT_EQ(kit::r8(game::mem::title_choice), 0);
    const uint32_t menu = kit::r32(game::mem::title_screen_word);
    EXPECT_EQ(args_of("WidgetListAppend"), (std::vector<std::vector<uint32_t>>{{windows_, menu}}));
    EXPECT_EQ(kit::r16(game::mem::backdrop_view), 2) << "the view survives between visits";
    // The view's row and column become the centre of the section grid (30 + 2 and 40 + 2), and its
    // map position becomes the view position (10 + 2 and 20 + 2).
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 32);
    EXPECT_EQ(kit::r16(game::mem::section_grid_centre_z), 42);
    EXPECT_EQ(kit::r16(game::mem::view_x), 12);
    EXPECT_EQ(kit::r16(game::mem::view_z), 22);
    EXPECT_EQ(kit::r16(game::mem::map_id_2), 0xFFFF);
    EXPECT_EQ(args_of("UpdateWorldFrame"), (std::vector<std::vector<uint32_t>>{{2, 0}}));
    EXPECT_EQ(kit::r32(game::mem::backdrop_item), items_[102]);
    EXPECT_EQ(args_of("LinkModelInstance"),
              (std::vector<std::vector<uint32_t>>{{kit::r32(game::mem::backdrop_instance), items_[102]}}));
    EXPECT_EQ(kit::r16(game::mem::fade_state), 2);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.125f);
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "title");
}

TEST_F(TitleTest, FramesAreTheControllerEventsTaken) {
    enter();
    // Zero events is a case of its own: the menu is neither updated nor sent input, yet the screen
    // is still drawn once.
    for (uint32_t n : {0u, 3u, 1u}) {
        SCOPED_TRACE(n);
        rec().clear();
        events(n);
        // A fade held halfway keeps the backdrop from starting its fade-out or being stopped, so
        // the calls depend on the number of events alone.
        kit::wf32(game::mem::fade_level, 0.5f);
        kit::w16(game::mem::fade_state, 2);
        EXPECT_EQ(step(), ev::title_mode);
        EXPECT_EQ(kit::rf32(game::mem::ticks), static_cast<float>(n));
        EXPECT_EQ(count_of("WidgetListUpdate"), n);
        for (const auto& a : args_of("WidgetListUpdate")) EXPECT_EQ(a, (std::vector<uint32_t>{windows_, 1}));
        EXPECT_EQ(count_of("WidgetListSendInput"), n);
        // The model's animation speed is the number of events as an integer, so the backdrop keeps
        // pace with the frames counted: three events advance it by 3.
        EXPECT_EQ(args_of("ModelSetAnimationSpeed"),
                  (std::vector<std::vector<uint32_t>>{{kit::r32(game::mem::backdrop_instance), n}}));
        EXPECT_EQ(args_of("UpdateSky")[0][1], n);
        EXPECT_EQ(count_of("WidgetListRender"), 1u);
    }
}

// Kind 6 fades out and starts cinematic 0 only once the fade level is exactly 0.
TEST_F(TitleTest, TheCinematicStartsWhenTheFadeReachesZero) {
    enter();
    kit::w8(menu_data_ + game::mem::title_screen::page_record::number, ev::kind_cinematic);
    // The choice needs both: an answer other than 0 from the menu and an event that makes the step
    // ask for it.
    chosen_ = 1;
    events(1);
    kit::wf32(game::mem::fade_level, 1.0f);
    EXPECT_EQ(step(), ev::title_mode);
    // Without this the next step with an event would take the choice again.
    chosen_ = 0;
    EXPECT_EQ(kit::r8(game::mem::title_choice), ev::choice_cinematic);
    EXPECT_EQ(kit::r16(game::mem::fade_state), ev::fade_mode_out);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.0625f);
    // 1e-30 is far too small to see but still above 0, so it shows that the level is compared with
    // exactly 0 and not with a small threshold.
    for (float level : {0.5f, 1e-30f}) {
        rec().clear();
        kit::wf32(game::mem::fade_level, level);
        EXPECT_EQ(step(), ev::title_mode) << level;
        EXPECT_EQ(count_of("StartCinematic"), 0u) << level;
        EXPECT_EQ(count_of("WidgetListRender"), 1u) << "drawn while the level is above 0";
    }
    rec().clear();
    kit::wf32(game::mem::fade_level, 0.0f);
    // The step's result is the mode to go on in: 14 once the cinematic has been started, where it
    // was title_mode until then.
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(args_of("StartCinematic"), (std::vector<std::vector<uint32_t>>{{0, 1, 1}}));
    EXPECT_EQ(count_of("WidgetListRender"), 0u);
    // Leaving arms the set-up again, so a later return to the title screen builds a new menu in
    // place of the one just given up.
    EXPECT_EQ(kit::r8(game::mem::title_setup_due), 1);
    EXPECT_EQ(kit::r32(game::mem::title_screen_word), 0u);
}

TEST_F(TitleTest, PlayingStartsModeOneOnceTheFadeIsOver) {
    enter();
    kit::w8(menu_data_ + game::mem::title_screen::page_record::number, ev::kind_field);
    chosen_ = 1;
    events(1);
    EXPECT_EQ(step(), ev::title_mode);
    chosen_ = 0;
    EXPECT_EQ(kit::r8(game::mem::title_choice), ev::choice_field);
    EXPECT_EQ(kit::r16(game::mem::fade_state), ev::fade_mode_out);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.03125f);
    // Unlike the cinematic, this choice waits for the fade state and not for the level. The state
    // is still fade_mode_out here, so the mode stays.
    EXPECT_EQ(step(), ev::title_mode) << "the fade still runs";
    // Ends the fade by hand, after which the very next step returns mode 1.
    kit::w16(game::mem::fade_state, 0);
    rec().clear();
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(count_of("WidgetListRender"), 0u);
    EXPECT_EQ(kit::r8(game::mem::title_setup_due), 1);
}

TEST_F(TitleTest, OtherChoicesAndTheSharedCallback) {
    // In each case the choice and the fade state must stay 0. The last case uses the cinematic's
    // kind, which would set both, to show that a callback takes its place entirely.
    struct Case {
        const char* name;
        uint32_t kind, callback;
        std::size_t actions, callbacks;
    } cases[] = {
        {"kind 11: the menu's action", ev::kind_menu_action, 0, 1, 0},
        {"kind 3: nothing", 3, 0, 0, 0},
        {"a callback set: called instead of kind 6", ev::kind_cinematic, tt::choice_double, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter();
        kit::w8(menu_data_ + game::mem::title_screen::page_record::number, static_cast<uint8_t>(c.kind));
        kit::w32(game::mem::close_handler, c.callback);
        // Entering left a fade-in running. It is cleared so that a fade started by the choice
        // would be noticed below.
        kit::w16(game::mem::fade_state, 0);
        chosen_ = 1;
        events(1);
        EXPECT_EQ(step(), ev::title_mode);
        chosen_ = 0;
        EXPECT_EQ(kit::r8(game::mem::title_choice), 0);
        EXPECT_EQ(kit::r16(game::mem::fade_state), 0);
        EXPECT_EQ(count_of("TitleMenuAction"), c.actions);
        if (c.actions) {
            EXPECT_EQ(args_of("TitleMenuAction")[0][0], kit::r32(game::mem::title_screen_word));
        }
        EXPECT_EQ(count_of("ChoiceCallback"), c.callbacks);
        kit::w32(game::mem::close_handler, 0);
        // Each pass enters anew, so the menu and the view of this one are given up first.
        kit::call(game::TitleScreenLeave);
    }
}

TEST_F(TitleTest, ViewsCycleAndPassOverViewFourWithTheSmallerMemory) {
    struct Case {
        // With 0 here, view 4 is passed over and 3 is followed by 5; with 1 it takes its turn.
        // Either way 5 is followed by 0.
        uint16_t large;
        std::vector<uint16_t> views;
    } cases[] = {{0, {1, 2, 3, 5, 0, 1}}, {1, {1, 2, 3, 4, 5, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.large);
        kit::w16(game::mem::streaming_hold, c.large);
        kit::w16(game::mem::backdrop_view, 0);
        for (uint16_t want : c.views) {
            // The view moves on only while this mark is set, so it is set again before each start.
            // The check after the loop clears it and gets the same view back.
            kit::w8(game::mem::backdrop_fading, 1);
            kit::call(game::TitleStartBackdropView);
            EXPECT_EQ(kit::r16(game::mem::backdrop_view), want);
            EXPECT_EQ(kit::r32(game::mem::backdrop_item), items_[100 + want]);
            EXPECT_EQ(kit::r16(game::mem::section_grid_centre_x), 30 + want);
        }
        kit::w8(game::mem::backdrop_fading, 0);
        kit::call(game::TitleStartBackdropView);
        EXPECT_EQ(kit::r16(game::mem::backdrop_view), c.views.back()) << "no fade-out: the same view";
    }
}

// Near the end of its animation (600 frames, 30 before the end, 2 elapsed) at full level the
// backdrop fades out; once faded out with no fade running it is stopped and freed; without
// a view, the next is placed and faded in once the free queue is empty.
TEST_F(TitleTest, TheBackdropFadesOutNearItsEndAndTheNextViewFollows) {
    // The test follows one view through its life: running, fading out, stopped, waiting for the
    // free queue, and replaced by the next.
    enter();
    const uint32_t instance = kit::r32(game::mem::backdrop_instance), item = kit::r32(game::mem::backdrop_item);
    kit::wf32(game::mem::ticks, 2.0f);
    kit::w16(game::mem::fade_state, 0);
    kit::wf32(game::mem::fade_level, 1.0f);
    kit::w16(instance + game::mem::model_instance::frame, 567);  // 600 - 30 - 2 = 568 is still ahead
    const uint32_t l0 = kit::alloc(8);
    EXPECT_EQ(kit::call(game::TitleBackdropStep, l0).u32(), l0 + 8) << "the camera stepped";
    EXPECT_EQ(kit::r8(game::mem::backdrop_fading), 0);
    // At 568 = 600 - 30 - 2 the end counts as near, so the comparison includes the limit itself;
    // one frame earlier nothing happened.
    kit::w16(instance + game::mem::model_instance::frame, 568);
    kit::call(game::TitleBackdropStep, l0);
    EXPECT_EQ(kit::r8(game::mem::backdrop_fading), 1);
    EXPECT_EQ(kit::r16(game::mem::fade_state), ev::fade_mode_out);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.25f);
    EXPECT_EQ(args_of("PlaceCamera").back()[0], game::mem::camera_record);
    EXPECT_EQ(args_of("PlaceCamera").back()[1], game::mem::camera_rig);

    // Sets the state in which the view is stopped: the mark still set from the step above, no fade
    // running and the level at 0.
    rec().clear();
    kit::w16(game::mem::fade_state, 0);
    kit::wf32(game::mem::fade_level, 0.0f);
    // The list pointer comes back unchanged, so the camera step is left out once the view has been
    // stopped.
    EXPECT_EQ(kit::call(game::TitleBackdropStep, l0).u32(), l0);
    EXPECT_EQ(args_of("SetMapLoadState"), (std::vector<std::vector<uint32_t>>{{0}}));
    EXPECT_EQ(args_of("UnlinkModelInstance"), (std::vector<std::vector<uint32_t>>{{item}}));
    // The instance is queued before its item, with kinds 1 and 2. Nothing is released yet; the
    // addresses merely wait in the queue.
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{{instance, 1}, {item, 2}}));
    EXPECT_EQ(kit::r32(game::mem::backdrop_instance), 0u);

    // The next view waits until the free queue has released the last one.
    rec().clear();
    kit::call(game::TitleBackdropStep, l0);
    EXPECT_EQ(kit::r32(game::mem::backdrop_instance), 0u);
    // Stands in for the release by setting the queue's count to 0; with the two entries still
    // counted, the step before started no view.
    kit::w16(game::mem::far_cells_free_queue + 0x800, 0);
    kit::call(game::TitleBackdropStep, l0);
    // The mark survived the stop, so starting a view moved on from 0 to 1. This fade-in uses
    // backdrop_next_speed, 0.375, where entering the screen uses 0.125.
    EXPECT_EQ(kit::r16(game::mem::backdrop_view), 1);
    EXPECT_NE(kit::r32(game::mem::backdrop_instance), 0u);
    EXPECT_EQ(kit::r16(game::mem::fade_state), ev::fade_mode_in);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.375f);
}

// The backdrop's fade-out mark is cleared once no fade runs and the level is back at the
// faded-in level (1.0 here), not before.
TEST_F(TitleTest, TheFadeOutMarkClearsAtTheFadedInLevel) {
    // Both conditions are needed: at level 0.5 without a fade, or at level 1.0 with one still
    // running, the mark stays. None of the cases has the level at 0, so the view itself is kept
    // throughout.
    struct Case {
        uint16_t fade;
        float level;
        uint8_t mark;
    } cases[] = {{0, 1.0f, 0}, {0, 0.5f, 1}, {2, 1.0f, 1}};
    enter();
    const uint32_t l0 = kit::alloc(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fade) + " " + std::to_string(c.level));
        kit::w8(game::mem::backdrop_fading, 1);
        kit::w16(game::mem::fade_state, c.fade);
        kit::wf32(game::mem::fade_level, c.level);
        kit::call(game::TitleBackdropStep, l0);
        EXPECT_EQ(kit::r8(game::mem::backdrop_fading), c.mark);
        EXPECT_NE(kit::r32(game::mem::backdrop_instance), 0u);
    }
}

TEST_F(TitleTest, AMapChangeLoadsTheSectionInsteadOfTheCameraStep) {
    enter();
    // Halfway through a fade the step neither starts a fade-out nor stops the view, which leaves
    // the map check to decide what it does.
    kit::w16(game::mem::fade_state, 2);
    kit::wf32(game::mem::fade_level, 0.5f);
    map_change_ = 1;
    const uint32_t l0 = kit::alloc(8);
    EXPECT_EQ(kit::call(game::TitleBackdropStep, l0).u32(), l0);
    EXPECT_EQ(count_of("ChangeMap"), 1u);
    EXPECT_EQ(kit::r32(game::mem::section_grid_heap_short), 1u);
    // 30 and 40 are the row and column of view 0, the view that entering placed.
    EXPECT_EQ(args_of("LoadMapSection"), (std::vector<std::vector<uint32_t>>{{30, 40, 1}}));
    EXPECT_EQ(count_of("UpdateCamera"), 0u);
}

// Leaving frees the menu (kind 6), the view (kinds 1 and 2) and the title sound (kind 8) and
// stops the sound; an entry of kind 7 keeps a place offset, others forget the party's block.
TEST_F(TitleTest, LeavingFreesTheMenuTheViewAndTheSound) {
    struct Case {
        uint8_t kind;
        uint16_t extra, block;
    } cases[] = {{ev::kind_cinematic, 0, 0xFFFF}, {ev::kind_keep_origin, 10, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        enter();
        // Nothing empties the queue in this test, so the entries of the previous case would
        // otherwise stand before the ones checked here.
        kit::w16(game::mem::far_cells_free_queue + 0x800, 0);
        const uint32_t menu = kit::r32(game::mem::title_screen_word), instance = kit::r32(game::mem::backdrop_instance),
                       item = kit::r32(game::mem::backdrop_item);
        kit::w8(menu_data_ + game::mem::title_screen::page_record::number, c.kind);
        kit::w32(game::mem::title_sound_item, kTitleSound);
        kit::w32(game::mem::title_sound_slot, 0x00000007);
        kit::w32(game::mem::title_sound_handle, 0x55);
        // A value other than 0xFFFF is planted so the two outcomes differ: ordinary kinds
        // overwrite it with 0xFFFF, while kind_keep_origin leaves 0x1234.
        kit::w16(game::mem::party_block_none, 0x1234);
        kit::w16(game::mem::section_grid_map_id, 3);
        kit::w16(game::mem::section_grid_map_id_3, 4);
        kit::call(game::TitleScreenLeave);
        EXPECT_EQ(args_of("WidgetListRemove"), (std::vector<std::vector<uint32_t>>{{windows_, menu}}));
        // The order is part of the check: the menu, the instance, its item and last the sound.
        EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                {menu, 6}, {instance, 1}, {item, 2}, {kTitleSound, 8}}));
        EXPECT_EQ(kit::r32(game::mem::title_screen_word), 0u);
        EXPECT_EQ(kit::r32(game::mem::title_sound_item), 0u);
        EXPECT_EQ(args_of("StopSoundSlot"), (std::vector<std::vector<uint32_t>>{{7, 0x55}}));
        EXPECT_EQ(kit::r16(game::mem::section_grid_map_id), 0);
        // This is the place offset: 10 for kind_keep_origin and 0 otherwise, while the map ids on
        // either side are cleared in both cases.
        EXPECT_EQ(kit::r16(game::mem::map_id_2), c.extra);
        EXPECT_EQ(kit::r16(game::mem::section_grid_map_id_3), 0);
        EXPECT_EQ(kit::r16(game::mem::party_block_none), c.block);
        EXPECT_EQ(kit::r32(game::mem::leave_sound), 9721u);
        EXPECT_EQ(kit::rf32(game::mem::leave_level), 0.75f);
    }
}

TEST_F(TitleTest, TheTitleSoundFollowsTheVolumeSettingAndTheListenerTheParty) {
    enter();
    kit::w32(game::mem::title_sound_item, kTitleSound);
    kit::w32(game::mem::title_sound_slot, 0x00000004);
    kit::w32(game::mem::title_sound_handle, 0x66);
    kit::wf32(game::mem::ambient_volume, 0.5f);
    kit::wf32(game::mem::title_volume_factor, 300.0f);
    step();
    // The volume is the setting times the factor, passed as an integer: 0.5 * 300 = 150. The slot
    // and the handle go along to name the sound.
    EXPECT_EQ(args_of("SetSoundVolume"), (std::vector<std::vector<uint32_t>>{{4, 0x66, 150}}));
    EXPECT_EQ(args_of("UpdateSoundSources")[0][0], game::mem::sound_manager);
    EXPECT_EQ(args_of("UpdateSoundSources")[0][2], 1u);
    EXPECT_EQ(listener_point_, std::vector<uint8_t>(12, 0)) << "no party: the point (0, 0, 0)";
    // With an actor in field_state, the listener is the address of the point at +0x68 inside it,
    // so here the pointer itself is compared. Without one, the bytes had to be compared instead.
    const uint32_t actor = kit::alloc(0x80);
    kit::w32(game::mem::field_state, actor);
    rec().clear();
    step();
    EXPECT_EQ(args_of("UpdateSoundSources")[0], (std::vector<uint32_t>{game::mem::sound_manager, actor + 0x68, 1}));
    // With kind 2 here, one step stores the clock record once, from 13 bytes that are all 0.
    kit::w16(game::mem::entry_world_kind, 2);
    rec().clear();
    step();
    const auto clock = args_of("StoreClockRecord");
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_EQ(clock[0][0], kit::r32(game::mem::clock_record));
    EXPECT_EQ(clock_record_, std::vector<uint8_t>(13, 0));
}

}  // namespace
}  // namespace titletest
