#pragma once
// Fixture for the window kit's tests (panel, list panel, entry list, page stack, window frame,
// text pop-up, menu window, message box): the widget fixture's console memory, heap and
// widget classes, plus the virtual tables of the kit's classes planted where the game keeps
// them, bundle pictures of chosen sizes from a recording loader, the game's deferred free
// queue and window list, the timed effects' classes with an easing page-turn curve, and
// builders for rows and pages.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/combat_screens/hud_world.h"
#include "game/widgets/widget_fixture.h"
#include "hud/hud.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "trig_constants.h"
#include "util/util.h"
#include "widget_tree.h"
#include "widgets/list_data.h"
#include "memory/memory.h"

namespace kittest {

using namespace widgettest;

inline constexpr uint32_t kFreeQueue = 0x800D96B0, kWindowListWord = 0x800D9690;
inline constexpr uint32_t kPanelVtable = 0x800CEAC0, kPanelAlphaScale = 0x800CEAB4;
inline constexpr uint32_t kEntryListVtable = 0x800CEDC8, kPageStackVtable = 0x800CEEA0;
inline constexpr uint32_t kListPanelVtable = 0x800CF4A0, kMenuWindowVtable = 0x800D1050;

// Console addresses of the kit's class methods.
namespace kfn {
inline constexpr uint32_t panel_destroy = 0x800288E4, panel_kind = 0x800292DC, panel_height = 0x8002920C,
                          panel_update = 0x80028B00, panel_render = 0x800289C8, panel_up = 0x8002911C,
                          panel_down = 0x8002917C, panel_a = 0x800291E0;
inline constexpr uint32_t entries_destroy = 0x8002B1AC, kind12 = 0x8002B2BC, entries_width = 0x8002B4DC,
                          entries_height = 0x8002B588, entries_update = 0x8002B2C4, entries_render = 0x8002B3CC;
inline constexpr uint32_t stack_destroy = 0x8002B904, stack_update = 0x8002BA00, stack_render = 0x8002B958;
inline constexpr uint32_t list_panel_destroy = 0x80030AD8, list_panel_kind = 0x800306C4,
                          list_panel_update = 0x80030888, list_panel_up = 0x80030830, list_panel_down = 0x8003085C;
inline constexpr uint32_t children_render = 0x8002C6A0;
}  // namespace kfn

class WindowKitTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        plant_kit_vtables();
        hudworld::plant_effect_classes();
        kit::plant_trig_constants();  // the page turns ease with the game's own sinf
        kit::wf32(kPanelAlphaScale, 255.0f);
        // The deferred free queue and the window list the game keeps.
        font_ = plant_font(FontDesc{6, 8, 4, 4, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4}});
        // After the font: its character map runs up to the font word, over the queue's word.
        kit::call(game::InitFreeQueue, kFreeQueue);
        kit::w32(game::mem::widgets_free_queue, kFreeQueue);
        window_list_ = kit::alloc(8, 8);
        kit::w32(kWindowListWord, window_list_);
        kit::call(game::WidgetListInit, window_list_, font_);
        rec().at(kLoadBundleImage, "LoadBundleImage", 1, [this](uint8_t*, recomp_context* ctx) {
            return picture(static_cast<uint16_t>(kit::arg_u32(ctx, 0)));
        });
        record_image_release();
        heap_start_ = heap_used();
    }

    // A fresh item for a bundle picture: its size as set with `size_of`, 8 x 8 otherwise.
    virtual uint32_t picture(uint16_t id) {
        const auto it = sizes_.find(id);
        const auto [w, h] = it != sizes_.end() ? it->second : std::pair<uint16_t, uint16_t>{8, 8};
        const uint32_t item = image_item(2, w, h);
        pictures_[item] = id;
        return item;
    }
    void size_of(uint16_t id, uint16_t w, uint16_t h) { sizes_[id] = {w, h}; }
    // The bundle picture id an item was made for (0 for a stranger).
    uint16_t id_of(uint32_t item) const {
        const auto it = pictures_.find(item);
        return it != pictures_.end() ? it->second : 0;
    }

    static void plant_kit_vtables() {
        plant_base_slots(kPanelVtable);
        plant_vtable(kPanelVtable, {{1, kfn::panel_destroy}, {2, kfn::panel_kind}, {4, kfn::panel_height},
                                    {5, kfn::panel_update}, {8, kfn::panel_render}, {11, kfn::panel_up},
                                    {12, kfn::panel_down}, {15, kfn::panel_a}});
        plant_base_slots(kEntryListVtable);
        plant_vtable(kEntryListVtable, {{1, kfn::entries_destroy}, {2, kfn::kind12}, {3, kfn::entries_width},
                                        {4, kfn::entries_height}, {5, kfn::entries_update}, {8, kfn::entries_render}});
        plant_base_slots(kPageStackVtable);
        plant_vtable(kPageStackVtable, {{1, kfn::stack_destroy}, {2, fn::group_kind}, {5, kfn::stack_update},
                                        {8, kfn::stack_render}});
        plant_base_slots(kListPanelVtable);
        plant_vtable(kListPanelVtable, {{1, kfn::list_panel_destroy}, {2, kfn::list_panel_kind},
                                        {5, kfn::list_panel_update}, {8, kfn::children_render},
                                        {11, kfn::list_panel_up}, {12, kfn::list_panel_down}});
        plant_base_slots(kMenuWindowVtable);
        plant_vtable(kMenuWindowVtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                         {8, fn::group_render}});
    }

    // Runs the free queue's drain until it is empty (each step may queue more).
    static void drain() {
        for (int i = 0; i < 16 && kit::r16(kFreeQueue + 0x800) != 0; i++) kit::call(game::func_800CC1B4, kFreeQueue);
    }
    uint32_t leaked_after_drain() {
        drain();
        return leaked();
    }

    // A plain rectangle widget of the height given, on the heap (rows of panels and lists).
    static uint32_t rect_row(uint16_t height, uint16_t width = 40) {
        const uint32_t r = kit::call(game::RectWidgetInit, new_widget()).u32();
        kit::call(game::WidgetSetHeight, r, height);
        kit::call(game::WidgetSetWidth, r, width);
        return r;
    }

    // Windows in the game's window list, first to last.
    std::vector<uint32_t> windows() const {
        std::vector<uint32_t> out;
        for (uint32_t a = kit::r32(window_list_); a != 0; a = kit::r32(a + game::mem::widget::next)) out.push_back(a);
        return out;
    }
    uint32_t list_update(uint32_t passes = 1) { return kit::call(game::WidgetListUpdate, window_list_, passes).u32(); }
    // One controller event with `pressed` (and held) buttons sent to the top window.
    uint32_t press(uint32_t buttons) {
        const uint32_t event = kit::alloc(52, 8);
        kit::w32(event + 0x08, buttons);
        kit::w32(event + 0x0C, buttons);
        kit::w32(game::mem::repeat_held, 0);
        return kit::call(game::WidgetListSendInput, window_list_, event).u32();
    }

    std::map<uint16_t, std::pair<uint16_t, uint16_t>> sizes_;
    std::map<uint32_t, uint16_t> pictures_;
    uint32_t window_list_ = 0, font_ = 0;
};

// Buttons of a controller event.
namespace button {
inline constexpr uint32_t a = 0x8000, b = 0x4000, z = 0x2000, start = 0x1000, up = 0x0800, down = 0x0400;
inline constexpr uint32_t left = 0x0200, right = 0x0100, l = 0x0020, r = 0x0010;
inline constexpr uint32_t c_up = 0x0008, c_down = 0x0004, c_left = 0x0002, c_right = 0x0001;
}  // namespace button

}  // namespace kittest
