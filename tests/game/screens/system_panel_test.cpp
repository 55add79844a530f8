// The system page: its set-up by mode, the sub-screens' cross-fade by 60, a switch back that
// reuses the sub-screen built the first time, Start by mode (the options window leaves only
// when it reports done, the sound list always), the save switch and its action, the
// destructor, and a scripted run from the main list to the sound list and back.
#include <string>

#include "hooks/hooks.h"
#include "game/screens/screens_kit_fixture.h"
#include "memory/memory.h"

namespace kittest {
namespace {

inline constexpr uint32_t kPanelVt = 0x800D0A48, kOptionsVt2 = 0x800D0CB8, kWindowWord = 0x800D9558;
inline constexpr uint32_t kSoundListNew = 0x800443B0, kSaveOpener = 0x8007C5F0, kLoadOpener2 = 0x8007C68C;
inline constexpr uint32_t kSaveShown = 0x800DEAC0;

class SystemPanelTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        game::hooks::reset();
        plant_base_slots(kPanelVt);
        plant_vtable(kPanelVt, {{1, 0x8003F454}, {2, fn::group_kind}, {5, 0x8003F81C}, {8, 0x8003F6E0},
                                {20, 0x800ADE9C}});
        plant_base_slots(kOptionsVt2);
        plant_vtable(kOptionsVt2, {{1, 0x8004119C}, {2, fn::group_kind}, {5, 0x80041F00}, {8, 0x800419C8},
                                   {20, 0x800ADE9C}});
        plant_text_data();
        const uint32_t table = kit::alloc(4 * 400, 8);
        kit::w32(0x800DA0D8, table);
        for (uint32_t k : {160u, 161u, 162u, 163u, 164u, 165u, 166u, 170u, 171u, 172u, 173u, 377u}) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "text " + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        kit::write_string(0x800D0A40, "Quit");
        for (uint32_t m = 0; m < 2; m++) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "mode");
            kit::w32(0x800D7EB0 + 4 * m, t);
        }
        sub_class_ = recording_class({1, 20}, [this](uint8_t*, recomp_context*) { return start_answer_; });
        plant_vtable(sub_class_, {{2, fn::group_kind}});
        rec().at(kSoundListNew, "SoundListNew", 1, [this](uint8_t*, recomp_context*) {
            return widget_of(sub_class_);
        });
        rec().at(kSaveOpener, "OpenSave", 6, [this](uint8_t*, recomp_context*) { return widget_of(sub_class_); });
        rec().at(kLoadOpener2, "OpenLoad", 7, [this](uint8_t*, recomp_context*) { return widget_of(sub_class_); });
        rec().at(0x8004E150, "PlaySoundEffect", 6);
        // The party panel of the options window's overlay, and the party it is made for.
        rec().at(0x8002CE10, "NameEntryInit", 3, [](uint8_t*, recomp_context* ctx) {
            return kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        });
        const uint32_t party = kit::alloc(8, 8), member = kit::alloc(8, 8);
        kit::w32(0x800D9684, party);
        kit::w32(party, member);
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        record_draws();
        rec().clear();
    }
    void TearDown() override {
        game::hooks::reset();
        ScreensTest::TearDown();
    }
    // A panel as the menu's creator makes it, named by the in-game menu's window.
    uint32_t panel(uint8_t mode) {
        const uint32_t p = kit::call(game::SystemMenuInit, kit::call(game::operator_new, 0x80).u32()).u32();
        const uint32_t window = kit::alloc(game::mem::widget::size, 8), window_data = kit::alloc(16, 8);
        kit::w32(window + game::mem::widget::class_data, window_data);
        kit::w32(window_data, p);
        kit::w32(kWindowWord, window);
        kit::call(game::func_8003F594, p, mode);
        return p;
    }
    static uint32_t record(uint32_t p) { return kit::r32(p + game::mem::widget::class_data); }
    static uint8_t mode(uint32_t p) { return kit::r8(record(p) + 0x18); }
    static uint32_t shown(uint32_t p) { return kit::r32(record(p) + 0x10); }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec_->calls_of("PlaySoundEffect")) out.push_back(c.args[1]);
        return out;
    }
    uint32_t sub_class_ = 0, start_answer_ = 0;
};

// Set-up by mode: the mode's sub-screen shown at full alpha, the record's mode, the seven
// callbacks, the controller flushed; the sound list arranged with its colours.
TEST_F(SystemPanelTest, SetupByMode) {
    struct Case {
        uint8_t mode;
        uint32_t field;
    } cases[] = {{0, 0x00}, {1, 0x08}, {2, 0x04}, {3, 0x0C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        rec().clear();
        const uint32_t p = panel(c.mode);
        EXPECT_EQ(mode(p), c.mode);
        ASSERT_NE(shown(p), 0u);
        EXPECT_EQ(shown(p), kit::r32(record(p) + c.field));
        EXPECT_EQ(kit::r8(p + 0x7C), 255);
        EXPECT_EQ(kit::r8(shown(p) + game::mem::widget::alpha), 255);
        const uint32_t cb[7] = {0x80040290, 0x800402C0, 0x80040230, 0x80040260, 0x800403AC, 0x800402F0, 0x80040568};
        for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(p + 0x08 + 4 * i), cb[i]) << i;
        EXPECT_EQ(rec_->calls_of("FlushControllerInput").size(), c.mode == 1 ? 2u : 1u) << "the options window flushes too";
        EXPECT_EQ(rec_->calls_of("SoundListNew").size(), c.mode == 2 ? 1u : 0u);
    }
}

// A switch cross-fades by 60 a frame: the new sub-screen 0, 60, .., 240, 255; the previous one
// 255, 195, .., 15, 0. Switching back reuses the sub-screen made the first time.
TEST_F(SystemPanelTest, CrossFadeAndReuse) {
    const uint32_t p = panel(0);
    const uint32_t list = shown(p);
    kit::call(game::func_8003FE34, p);
    const uint32_t sounds_page = shown(p);
    EXPECT_EQ(kit::r32(record(p) + 0x14), list);
    EXPECT_EQ(kit::r32(p + game::mem::widget::first_child), sounds_page) << "the previous sub-screen is no child";
    std::vector<std::array<int, 2>> seen;
    for (int i = 0; i < 6; i++) {
        kit::call(game::func_8003F81C, p);
        seen.push_back({kit::r8(sounds_page + game::mem::widget::alpha), kit::r8(list + game::mem::widget::alpha)});
    }
    EXPECT_EQ(seen, (std::vector<std::array<int, 2>>{{60, 195}, {120, 135}, {180, 75}, {240, 15}, {255, 0}, {255, 0}}));
    kit::call(game::SystemMenuShowMain, p);
    EXPECT_EQ(shown(p), list);
    kit::call(game::func_8003FE34, p);
    EXPECT_EQ(shown(p), sounds_page);
    EXPECT_EQ(rec_->calls_of("SoundListNew").size(), 1u);
}

// Start by mode: on the list the panel itself; on the options window back to the list only
// when the window reports done (overlay hidden); on the sound list always back; on the save
// screen the screen's answer.
TEST_F(SystemPanelTest, StartByMode) {
    {
        const uint32_t p = panel(0);
        EXPECT_EQ(kit::call(game::func_80040568, 0, p).u32(), p);
    }
    {
        const uint32_t p = panel(1);
        const uint32_t options = shown(p);
        kit::call(game::func_80042124, options);  // the party panel over the window
        EXPECT_EQ(kit::call(game::func_80040568, 0, p).u32(), 0u);
        EXPECT_EQ(mode(p), 1) << "the overlay took Start";
        kit::call(game::func_80042118, options);
        EXPECT_EQ(kit::call(game::func_80040568, 0, p).u32(), 0u);
        EXPECT_EQ(mode(p), 0);
    }
    for (const uint32_t answer : {0u, 1u}) {
        start_answer_ = answer;
        const uint32_t p = panel(2);
        EXPECT_EQ(kit::call(game::func_80040568, 0, p).u32(), 0u);
        EXPECT_EQ(mode(p), 0) << answer;
    }
    start_answer_ = 0x77;
    const uint32_t p = panel(3);
    EXPECT_EQ(kit::call(game::func_80040568, 0, p).u32(), 0x77u);
    EXPECT_EQ(mode(p), 3);
}

// The save switch: the save screen at (67, 24) with the panel's action and three colours, the
// flag 0x800DEAC0 set, 1 returned; its action shows the list again with sound 1857.
TEST_F(SystemPanelTest, SaveSwitchAndItsAction) {
    const uint32_t p = panel(0);
    kit::w32(kSaveShown, 0);
    EXPECT_EQ(kit::call(game::func_800400E4, p).u32(), 1u);
    EXPECT_EQ(kit::r32(kSaveShown), 1u);
    EXPECT_EQ(mode(p), 3);
    const auto open = rec_->calls_of("OpenSave");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>(open[0].args.begin(), open[0].args.begin() + 3)),
              (std::vector<uint32_t>{67, 24, 0x8003FF30}));
    EXPECT_EQ(kit::r32(open[0].args[3]), 0x825050FFu);
    EXPECT_EQ(kit::r32(open[0].args[4]), 0x442A22FFu);
    EXPECT_EQ(kit::r32(open[0].args[5]), 0x978DBFFFu);
    rec().clear();
    kit::call(game::func_8003FF30);
    EXPECT_EQ(mode(p), 0);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{1857});
    // Without the in-game menu the action does nothing.
    kit::w32(kWindowWord, 0);
    rec().clear();
    kit::call(game::func_8003FF30);
    EXPECT_TRUE(sounds().empty());
}

// The destructor deletes the four sub-screens with 3 in their order and frees the record.
TEST_F(SystemPanelTest, DestructorDeletesEverySubScreen) {
    const uint32_t p = panel(2);
    kit::call(game::func_800400E4, p);
    kit::call(game::func_80040568, 0, p);
    const uint32_t rec = record(p);
    const uint32_t sound = kit::r32(rec + 0x04), save = kit::r32(rec + 0x0C);
    rec_->clear();
    kit::call(game::func_8003F454, p, 0);
    const auto deleted = rec_->calls_of("slot 1");
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].args[0], sound);
    EXPECT_EQ(deleted[1].args[0], save);
    EXPECT_EQ(deleted[0].args[1], 3u);
    EXPECT_EQ(kit::r32(p + game::mem::widget::class_data), 0u);
}

// Scripted: A on the main list's entry 162 opens the sound list; up goes to the sub-screen;
// Start brings the list back.
TEST_F(SystemPanelTest, ScriptedMainListToSoundListAndBack) {
    const uint32_t p = panel(0);
    const uint32_t list = shown(p);
    auto send = [&](uint32_t buttons) {
        const uint32_t e = kit::alloc(52, 8);
        kit::w32(e + 0x08, buttons);
        kit::w32(e + 0x0C, buttons);
        kit::w32(game::mem::repeat_held, 0);
        return kit::call(game::WidgetDispatchButton, p, e).u32();
    };
    // The highlight on entry 162.
    const uint32_t d = kit::r32(list + game::mem::widget::class_data);
    for (uint32_t i = 0; i < kit::r16(d + game::mem::list_data::count); i++)
        if (kit::r16(kit::r32(kit::r32(d + game::mem::list_data::entries) + 4 * i) + game::mem::widget::half_5e) == 162) kit::w16(d + game::mem::list_data::highlight, i);
    send(button::a);
    EXPECT_EQ(mode(p), 2);
    for (int i = 0; i < 5; i++) kit::call(game::func_8003F81C, p);
    send(button::start);
    EXPECT_EQ(mode(p), 0);
    EXPECT_EQ(shown(p), list);
}

}  // namespace
}  // namespace kittest
