#pragma once
// Fixture for the title screen and the options page: the window kit's fixture with the two
// classes' virtual tables planted, the system texts 159 to 161, the volume and display-mode
// data, and recording doubles, written from their documented rules, for the neighbouring
// screen code not built here: the options page build (four rows and their callbacks), closing
// its control, the title menu, the new-game page and its confirm, closing the options page.
// The sound, the video set-up and the controller flush are recorded.
#include <string>

#include "screens_kit_fixture.h"

namespace kittest {

inline constexpr uint32_t kOptionsBuild = 0x80041264, kCloseControl = 0x80042118;
inline constexpr uint32_t kShowMenu = 0x80043598, kShowNewGame = 0x800437F8, kNewGameConfirm = 0x80043CFC,
                          kCloseOptions = 0x80043D40;
inline constexpr uint32_t kPlaySound = 0x8004E150, kSetScreenMode = 0x800057E0, kFlushInput = 0x80092C4C;
inline constexpr uint32_t kTitleVtable = 0x800D0DB8, kOptionsVtable = 0x800D0CB8;
inline constexpr uint32_t kTitleRender = 0x80042AA8;
// The widget handler that calls the Start callback word (+0x20), in slot 20 of the title's table.
inline constexpr uint32_t kOnStart = 0x800ADE9C;
inline constexpr uint32_t kLevel0 = 0x800DA0E0, kLevel1 = 0x800DA0E4, kMode = 0x800D9688, kModeAllowed = 0x800D7EA4;
inline constexpr uint32_t kTextTable = 0x800DA0D8, kScreenWord = 0x800D9590;

class TitleTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        plant_base_slots(kTitleVtable);
        plant_vtable(kTitleVtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                    {8, kTitleRender}, {20, kOnStart}});
        plant_base_slots(kOptionsVtable);
        plant_vtable(kOptionsVtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                      {8, fn::group_render}});
        size_of(0x104, 100, 40);
        size_of(0x103, 80, 30);
        size_of(0x102, 50, 10);
        // System texts.
        const uint32_t table = kit::alloc(4 * 200, 8);
        kit::w32(kTextTable, table);
        for (uint32_t k : {159u, 160u, 161u, 162u}) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "text " + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        // Volume rows: steps 0.1, limits 1.0, the word stored at the limit 0.25.
        for (uint32_t a : {0x800D0D90u, 0x800D0D94u, 0x800D0D9Cu, 0x800D0DA8u}) kit::wf32(a, 0.1f);
        for (uint32_t a : {0x800D0D98u, 0x800D0DA4u}) kit::wf32(a, 1.0f);
        for (uint32_t a : {0x800D0DA0u, 0x800D0DACu}) kit::wf32(a, 0.25f);
        // Display modes: the two row-2 texts and the mode table.
        mode_text_[0] = kit::alloc(16, 8);
        mode_text_[1] = kit::alloc(16, 8);
        kit::write_string(mode_text_[0], "normal");
        kit::write_string(mode_text_[1], "wide");
        kit::w32(0x800D7EB0, mode_text_[0]);
        kit::w32(0x800D7EB4, mode_text_[1]);
        for (uint32_t m = 0; m < 2; m++) {
            kit::w16(0x800D7EBC + 6 * m, static_cast<uint16_t>(m == 0 ? 320 : 512));
            kit::w16(0x800D7EBC + 6 * m + 2, 240);
            kit::w8(0x800D7EBC + 6 * m + 5, static_cast<uint8_t>(m == 0 ? 16 : 32));
        }
        rec().at(kOptionsBuild, "OptionsBuild", 2, [](uint8_t*, recomp_context* ctx) {
            build_rows(kit::arg_u32(ctx, 0));
            return 0u;
        });
        rec().at(kCloseControl, "CloseControl", 1, [](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::r32(kit::arg_u32(ctx, 0) + game::mem::widget::class_data) + 0x28, 0);
            return 0u;
        });
        rec().at(kShowMenu, "ShowMenu", 1, [](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::r32(kit::arg_u32(ctx, 0) + game::mem::widget::class_data) + 0x24, 1);
            return 0u;
        });
        rec().at(kShowNewGame, "ShowNewGame", 1);
        rec().at(kNewGameConfirm, "NewGameConfirm", 1);
        rec().at(kCloseOptions, "CloseOptions", 2);
        rec().at(kPlaySound, "PlaySoundEffect", 6);
        rec().at(kSetScreenMode, "SetScreenMode", 3);
        rec().at(kFlushInput, "FlushControllerInput", 1);
        rec().clear();
    }

    // The page build's rows: four text boxes 20 apart from (70, 60), row 0 selected, the idle
    // colour (130, 80, 80), the left, right, up and B callbacks.
    static void build_rows(uint32_t page) {
        const uint32_t rows = kit::call(game::operator_new, 0x34).u32();
        for (uint32_t i = 0; i < 0x34; i++) kit::w8(rows + i, 0);
        kit::w32(page + game::mem::widget::class_data, rows);
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t row = kit::call(game::TextBoxInit, new_widget(), 0, 16).u32();
            kit::call(game::WidgetSetPosition, row, 70, 60 + 20 * i);
            add(page, row);
            kit::w32(rows + 0x0C + 4 * i, row);
        }
        kit::w32(rows + 0x00, kit::r32(rows + 0x0C));
        kit::w8(rows + 0x29, 130);
        kit::w8(rows + 0x2A, 80);
        kit::w8(rows + 0x2B, 80);
        kit::w32(page + 0x08, 0x800424BC);
        kit::w32(page + 0x10, 0x800421D8);
        kit::w32(page + 0x14, 0x80042330);
        kit::w32(page + 0x1C, 0x80042678);
    }

    // A title screen as its constructor makes it, listed in the window list when asked.
    uint32_t title(bool listed = false) {
        const uint32_t s = kit::call(game::operator_new, 0x90).u32();
        kit::call(game::WidgetGroupInit, s);
        kit::w32(s + game::mem::widget::vtable, kTitleVtable);
        kit::call(game::TitleScreenSetup, s);
        kit::w32(kScreenWord, s);
        if (listed) {
            kit::call(game::WidgetListAppend, window_list_, s);
            for (int i = 0; i < 8 && kit::r8(s + game::mem::widget::state) != 3; i++) list_update();  // active
        }
        return s;
    }
    static uint32_t record(uint32_t s) { return kit::r32(s + game::mem::widget::class_data); }
    static uint8_t page_number(uint32_t s) { return kit::r8(record(s) + 0x24); }
    static uint32_t rows_of(uint32_t page) { return kit::r32(page + game::mem::widget::class_data); }
    // An options page on its own (the system menu's flag 1).
    uint32_t options_page() {
        const uint32_t p = kit::call(game::operator_new, 0x84).u32();
        return kit::call(game::OptionsPageInit, p, 1).u32();
    }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec().calls_of("PlaySoundEffect")) out.push_back(c.args[1]);
        return out;
    }
    uint32_t mode_text_[2] = {};
    using ScreensTest::rec;
    const kit::Recorder& rec() const { return *rec_; }
};

}  // namespace kittest
