// The system menu: the main list by game mode with the edition's entries hooked in at their
// points, the centring of title and list, A by entry id (and the edition's answer first), B by
// page, the save-slot page destroyed once faded out, the pages' shared render held back while a
// save-slot page is up, and a main list that cannot take a thirteenth entry.
#include <string>
#include <vector>

#include "screens/hooks.h"
#include "game/screens/title_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kMenuVtable = 0x800D0A48, kMainWindow = 0x800D9558, kMode = 0x800D80C8;
constexpr uint32_t kFactory = 0x8007C68C, kShowTexts = 0x8003FE34, kShowOtherLoad = 0x800400E4;

// What the hooks saw, in order: a name per call; the choose hook's answer.
std::vector<std::string> g_seen;
uint32_t g_choose = 0, g_s2 = 0, g_v1 = 0;
uint32_t g_extra = 0;  // entries morva_menu_add_entries appends

void append(uint32_t list, uint16_t id) {
    const uint32_t box = kit::call(game::TextBoxInit, kit::call(game::operator_new, game::mem::widget::size).u32(), 0, 8).u32();
    kit::w16(box + game::mem::widget::half_5e, id);
    kit::call(game::ListAppend, list, box);
}
uint32_t list_of_s1(recomp_context* ctx) { return kit::r32(static_cast<uint32_t>(ctx->gpr[reg::s1])); }

void install() {
    g_seen.clear();
    game::hooks::set(game::hooks::screens::add_quick_load_entry, [](uint8_t*, recomp_context* ctx) {
        g_seen.push_back("quick");
        append(list_of_s1(ctx), 0x7A13);
    });
    game::hooks::set(game::hooks::screens::morva_fight_menu_entries, [](uint8_t*, recomp_context*) { g_seen.push_back("fight"); });
    game::hooks::set(game::hooks::screens::morva_menu_add_settings, [](uint8_t*, recomp_context* ctx) {
        g_seen.push_back("settings");
        append(list_of_s1(ctx), 0x7A12);
    });
    game::hooks::set(game::hooks::screens::morva_menu_add_entries, [](uint8_t*, recomp_context* ctx) {
        g_seen.push_back("entries");
        for (uint32_t i = 0; i < g_extra; i++) append(list_of_s1(ctx), static_cast<uint16_t>(0x7A14 + i));
    });
    game::hooks::set(game::hooks::screens::morva_menu_shift_long_list, [](uint8_t*, recomp_context* ctx) {
        g_seen.push_back("shift");
        g_s2 = static_cast<uint32_t>(ctx->gpr[reg::s2]);
    });
    game::hooks::set(game::hooks::screens::morva_menu_choose, [](uint8_t*, recomp_context* ctx) {
        g_v1 = static_cast<uint32_t>(ctx->gpr[reg::v1]);
        return g_choose;
    });
}

class SystemMenuTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        plant_base_slots(kMenuVtable);
        plant_vtable(kMenuVtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                   {8, 0x8003F6E0}});
        plant_text_data();
        const uint32_t table = kit::r32(kTextTable);
        for (uint32_t k : {172u, 173u, 377u, 378u}) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "text " + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        kit::write_string(0x800D0A40, "Quit");
        size_of(0xF2, 60, 20);
        rec().at(kFactory, "Factory", 7, [this](uint8_t*, recomp_context*) { return widget_of(slot_page_); });
        rec().at(kShowTexts, "ShowTexts", 1);
        rec().at(kShowOtherLoad, "ShowOtherLoad", 1);
        slot_page_ = recording_class({1, 15, 16});
        install();
        g_choose = 0;
        g_extra = 0;
        rec().clear();
    }

    // A system menu as the paged menu opens it, on its main list, and named by the main window.
    uint32_t menu() {
        const uint32_t m = kit::call(game::SystemMenuInit, kit::call(game::operator_new, 0x80).u32()).u32();
        const uint32_t record = kit::alloc(28, 8);
        kit::w32(m + game::mem::widget::class_data, record);
        const uint32_t window = kit::alloc(game::mem::widget::size, 8);
        const uint32_t window_record = kit::alloc(8, 8);
        kit::w32(window + game::mem::widget::class_data, window_record);
        kit::w32(window_record, m);
        kit::w32(kMainWindow, window);
        kit::call(game::SystemMenuShowMain, m);
        return m;
    }
    static uint32_t record(uint32_t m) { return kit::r32(m + game::mem::widget::class_data); }
    static uint8_t page(uint32_t m) { return kit::r8(record(m) + 0x18); }
    static uint32_t list(uint32_t m) { return kit::r32(record(m)); }
    static std::vector<uint32_t> ids(uint32_t l) {
        const uint32_t d = kit::r32(l + game::mem::widget::class_data);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < kit::r16(d + game::mem::list_data::count); i++) out.push_back(kit::r16(kit::r32(kit::r32(d + game::mem::list_data::entries) + 4 * i) + game::mem::widget::half_5e));
        return out;
    }
    // The main list's entry with an id.
    static uint32_t entry(uint32_t m, uint16_t id) {
        const uint32_t d = kit::r32(list(m) + game::mem::widget::class_data);
        for (uint32_t i = 0; i < kit::r16(d + game::mem::list_data::count); i++) {
            const uint32_t e = kit::r32(kit::r32(d + game::mem::list_data::entries) + 4 * i);
            if (kit::r16(e + game::mem::widget::half_5e) == id) return e;
        }
        return 0;
    }
    uint32_t slot_page_ = 0;
};

// The main list by game mode, each hook at its point; in mode 3 entry 378 only when both
// conditions hold. The shift hook sees the title picture in s2.
TEST_F(SystemMenuTest, MainListByMode) {
    struct Case {
        uint8_t mode, ready, stage;
        std::vector<uint32_t> ids;
        std::vector<std::string> hooks;
    } cases[] = {
        {0, 0, 0, {160, 0x7A13, 377, 161, 162, 0x7A12, 9999, 173}, {"quick", "fight", "settings", "entries", "shift"}},
        {3, 1, 14, {161, 378}, {"fight", "entries", "shift"}},
        {3, 0, 14, {161}, {"fight", "entries", "shift"}},
        {3, 1, 13, {161}, {"fight", "entries", "shift"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode} * 1000 + c.ready * 100 + c.stage);
        kit::w8(kMode, c.mode);
        kit::w8(0x800D9481, c.ready);
        kit::w8(0x800D9454, c.stage);
        g_seen.clear();
        const uint32_t m = menu();
        EXPECT_EQ(ids(list(m)), c.ids);
        EXPECT_EQ(g_seen, c.hooks);
        const uint32_t title = kit::r32(list(m) + game::mem::widget::first_child);
        EXPECT_EQ(g_s2, title);
        EXPECT_EQ(page(m), 0);
        EXPECT_EQ(kit::r32(record(m) + 0x10), list(m));
        EXPECT_EQ(kit::r8(m + 0x7C), 0);
        EXPECT_EQ(kit::r8(m + 0x7D), 255);
        // The entry 9999 shows the text at 0x800D0A40.
        if (c.mode == 0) { EXPECT_EQ(kit::read_string(kit::r32(kit::r32(entry(m, 9999) + game::mem::widget::class_data))), "Quit"); }
    }
}

// Title and list centred as one block: title y = (240 - total) / 2 towards zero, the list 16
// below the title; the title across x = 160; the corner picture at (170, 204) in the list's
// colour. The row-gap reading of 0x800B2098: the gap is 2 and no entry is selected by it.
TEST_F(SystemMenuTest, CentringAndLayout) {
    for (uint32_t extra : {0u, 3u}) {
        SCOPED_TRACE(extra);
        g_extra = extra;
        const uint32_t m = menu(), l = list(m);
        const auto tree = kit::widget_tree(l);
        const uint32_t title = kit::r32(l + game::mem::widget::first_child), corner = kit::r32(title + game::mem::widget::next);
        const int32_t th = kit::r16(title + game::mem::widget::height), lh = static_cast<int16_t>(kit::r16(l + game::mem::widget::height));
        const int32_t ty = (240 - (th + 16 + lh)) / 2;
        EXPECT_EQ(static_cast<int16_t>(kit::r16(title + game::mem::widget::y)), ty);
        EXPECT_EQ(static_cast<int16_t>(kit::r16(l + game::mem::widget::y)), ty + th + 16);
        EXPECT_EQ(static_cast<int16_t>(kit::r16(title + game::mem::widget::x)), 130);
        EXPECT_EQ(kit::r16(l + game::mem::widget::x), 160);
        EXPECT_EQ(kit::r16(corner + game::mem::widget::x), 170);
        EXPECT_EQ(kit::r16(corner + game::mem::widget::y), 204);
        EXPECT_EQ(kit::r8(corner + game::mem::widget::red), 130);
        const uint32_t d = kit::r32(l + game::mem::widget::class_data);
        EXPECT_EQ(kit::r8(d + game::mem::list_data::gap), 2);        // a row gap of 2 ...
        EXPECT_EQ(kit::r16(d + game::mem::list_data::highlight), 0); // ... and entry 0 still highlighted, not entry 2
        EXPECT_EQ(kit::r8(d + game::mem::list_data::layout), 4);
    }
}

// A by id on the main list: the edition's hook first (1 keeps the menu, 2 closes it); then 9999,
// 173 and 378 close with their codes, 161 shows the options page, 162 and 377 their pages,
// 160 the save-slot page; an id not in the table stops the game.
TEST_F(SystemMenuTest, ChooseById) {
    struct Case {
        uint16_t id;
        uint32_t hook;
        bool closes, crash;
        uint16_t code;
        int page;
        const char* call;
    } cases[] = {
        {9999, 0, true, false, 5, 0, ""},   {173, 0, true, false, 3, 0, ""},   {378, 0, true, false, 0, 0, ""},
        {161, 0, false, false, 0, 1, ""},   {162, 0, false, false, 0, 0, "ShowTexts"},
        {377, 0, false, false, 0, 0, "ShowOtherLoad"}, {160, 0, false, false, 0, 3, "Factory"},
        {555, 0, false, true, 0, 0, ""},    {555, 1, false, false, 0, 0, ""}, {9999, 2, true, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " hook " + std::to_string(c.hook));
        kit::w8(kMode, 0);
        for (uint32_t a : {0x800D9584u, 0x800D9455u, 0x800DEAC0u}) kit::w32(a & ~3u, 0);
        const uint32_t m = menu();
        const uint32_t chosen = kit::call(game::TextBoxInit, new_widget(), 0, 8).u32();
        kit::w16(chosen + game::mem::widget::half_5e, c.id);
        kit::w32(record(m) + 0x10, widget_of(recording_class({15}, [chosen](uint8_t*, recomp_context*) { return chosen; })));
        g_choose = c.hook;
        rec().clear();
        kit::CallResult r{};
        const auto crashed = kit::crashed([&] { r = kit::call(game::SystemMenuOnA, 0, m); });
        EXPECT_EQ(crashed.has_value(), c.crash);
        EXPECT_EQ(g_v1 & 0xFFFFu, c.id);
        if (c.crash) continue;
        EXPECT_EQ(r.u32(), c.closes ? m : 0u);
        EXPECT_EQ(kit::r16(m + 0x5E), c.code);
        EXPECT_EQ(kit::r8(0x800D9584), c.id == 9999 && c.hook == 0 ? 1 : 0);
        EXPECT_EQ(kit::r8(0x800D9455), c.id == 378 ? 20 : 0);
        if (c.hook == 0 && c.id != 555) { EXPECT_EQ(page(m), c.page); }
        if (*c.call) { EXPECT_EQ(rec().calls_of(c.call).size(), 1u); }
        if (std::string(c.call) == "Factory") {
            const std::vector<uint32_t> a = rec().calls_of("Factory")[0].args;
            EXPECT_EQ((std::vector<uint32_t>{a[0], a[1], a[2], a[3]}), (std::vector<uint32_t>{67, 24, 0x80048E18, 0x8003FF30}));
            EXPECT_EQ(kit::r8(a[5]), 68);
            EXPECT_EQ(kit::r32(0x800DEAC0), 1u);
        }
    }
}

// A on the other pages: options 0, text list and save-slot pages their answer, page 4 stops.
TEST_F(SystemMenuTest, ChooseOnOtherPages) {
    const uint32_t m = menu();
    kit::w32(record(m) + 0x10, widget_of(recording_class({15}, [](uint8_t*, recomp_context*) { return 0x1234u; })));
    for (auto [p, want] : {std::pair<uint8_t, uint32_t>{1, 0}, {2, 0x1234}, {3, 0x1234}}) {
        kit::w8(record(m) + 0x18, p);
        EXPECT_EQ(kit::call(game::SystemMenuOnA, 0, m).u32(), want) << int{p};
    }
    kit::w8(record(m) + 0x18, 4);
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::SystemMenuOnA, 0, m); }).has_value());
}

// B per page: the main list closes (clearing the close handler); options go back only when the
// page answers non-zero; the text list and save-slot pages go back to the main list.
TEST_F(SystemMenuTest, BackByPage) {
    struct Case {
        uint8_t page;
        uint32_t answer;
        bool closes;
        int page_after;
    } cases[] = {{0, 0, true, 0}, {1, 0, false, 1}, {1, 7, false, 0}, {2, 0, false, 0}, {3, 0, false, 0}, {5, 0, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.page} * 10 + static_cast<int>(c.answer));
        const uint32_t m = menu();
        const uint32_t answer = c.answer;
        kit::w32(record(m) + 0x10, widget_of(recording_class({16}, [answer](uint8_t*, recomp_context*) { return answer; })));
        kit::w8(record(m) + 0x18, c.page);
        kit::w32(0x800DE9A0, 0x1234);
        const uint32_t r = kit::call(game::SystemMenuOnB, 0, m).u32();
        EXPECT_EQ(r, c.closes ? m : 0u);
        EXPECT_EQ(kit::r32(0x800DE9A0), c.closes ? 0u : 0x1234u);
        EXPECT_EQ(page(m), c.page_after);
    }
}

// The save-slot page fades out as the outgoing page, then the render destroys it once the menu
// is active; the calendar's and text list's render draws nothing while it is up.
TEST_F(SystemMenuTest, SaveSlotPageLifecycle) {
    const uint32_t m = menu();
    kit::call(game::SystemMenuShowLoad, m);
    const uint32_t slot = kit::r32(record(m) + 0x0C);
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(kit::r32(0x800DEAC0), 1u);
    const uint32_t holder = new_group();
    add(holder, rect_row(10));
    rec().clear();
    EXPECT_EQ(kit::call(game::func_80040D74, holder, 0x5000, 0, 0).u32(), 0x5000u);
    kit::call(game::SystemMenuShowMain, m);
    EXPECT_EQ(kit::r32(record(m) + 0x14), slot);
    kit::w8(m + game::mem::widget::state, 3);
    kit::call(game::SystemMenuRender, m, 0x5000, 0, 0);  // still fading: drawn, kept
    EXPECT_EQ(kit::r32(record(m) + 0x0C), slot);
    EXPECT_TRUE(rec().calls_of("slot 1").empty());
    kit::w8(m + 0x7D, 0);
    kit::call(game::SystemMenuRender, m, 0x5000, 0, 0);
    ASSERT_EQ(rec().calls_of("slot 1").size(), 1u);
    EXPECT_EQ(rec().calls_of("slot 1")[0].args[1], 3u);
    EXPECT_EQ(kit::r32(record(m) + 0x0C), 0u);
    EXPECT_EQ(kit::r32(record(m) + 0x14), 0u);
    EXPECT_EQ(kit::r32(0x800DEAC0), 0u);
}

// The main list holds 12: the game's entries and every hook's fit; a thirteenth is refused.
TEST_F(SystemMenuTest, MainListHoldsTwelve) {
    kit::w8(kMode, 0);
    g_extra = 4;  // 8 + 4 = 12
    EXPECT_EQ(ids(list(menu())).size(), 12u);
    g_extra = 5;
    const auto got = ids(list(menu()));
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got.back(), 0x7A17u);
}

// The text-list page: its list of 10 with the filler's entries, or system text 172 alone when
// the filler found none; title across x = 160 at y 50, the list at (160, 90), the row-gap
// reading again (gap 5), the seven callbacks.
TEST_F(SystemMenuTest, TextListPage) {
    for (uint32_t filled : {0u, 3u}) {
        SCOPED_TRACE(filled);
        rec().at(0x800447E8, "TextListFill", 1, [filled](uint8_t*, recomp_context* ctx) {
            const uint32_t l = kit::r32(kit::r32(kit::arg_u32(ctx, 0) + game::mem::widget::class_data));
            for (uint32_t i = 0; i < filled; i++) append(l, static_cast<uint16_t>(500 + i));
            return 0u;
        });
        size_of(0x100, 80, 12);
        const uint32_t page = new_group();
        kit::call(game::TextListScreenBuild, page);
        const uint32_t l = kit::r32(kit::r32(page + game::mem::widget::class_data));
        const uint32_t d = kit::r32(l + game::mem::widget::class_data);
        EXPECT_EQ(kit::r16(d + game::mem::list_data::capacity), 10);
        if (filled == 0) {
            ASSERT_EQ(ids(l).size(), 1u);
            EXPECT_EQ(kit::read_string(kit::r32(kit::r32(kit::r32(kit::r32(d + game::mem::list_data::entries)) + game::mem::widget::class_data))), "text 172");
        } else {
            EXPECT_EQ(ids(l), (std::vector<uint32_t>{500, 501, 502}));
        }
        const uint32_t title = kit::r32(page + game::mem::widget::first_child);
        EXPECT_EQ(id_of(kit::r32(title + game::mem::widget::image)), 0x100);
        EXPECT_EQ(kit::r16(title + game::mem::widget::x), 120);
        EXPECT_EQ(kit::r16(title + game::mem::widget::y), 50);
        EXPECT_EQ(kit::r32(title + game::mem::widget::next), l);
        EXPECT_EQ((std::vector<int>{kit::r16(l + game::mem::widget::x), kit::r16(l + game::mem::widget::y), kit::r8(d + game::mem::list_data::gap)}),
                  (std::vector<int>{160, 90, 5}));
        const uint32_t cbs[7] = {0x800449D0, 0x80044A00, 0x80044970, 0x800449A0, 0x80044A3C, 0x80044A30, 0x80044B50};
        for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(page + 0x08 + 4 * i), cbs[i]);
    }
}

}  // namespace
}  // namespace kittest
