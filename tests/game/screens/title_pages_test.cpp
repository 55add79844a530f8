// The title screen's pages: input held back during a cross-fade, the main menu's frame by list
// length, held directions on the options page, A by page number, the load page retired only
// after its fade, the previous frame queued, the destructor's order, and a scripted run from
// the start prompt through the main menu to the options page.
#include <string>

#include "screens/hooks.h"
#include "game/screens/screens_kit_fixture.h"
#include "memory/memory.h"

namespace kittest {
namespace {

inline constexpr uint32_t kTitleVt = 0x800D0DB8, kOptionsVt = 0x800D0CB8;
inline constexpr uint32_t kOptionsBuilder = 0x80041264, kPlaySoundAt = 0x8004E150, kFlushAt = 0x80092C4C;
inline constexpr uint32_t kFrameBuilder = 0x80042EB0, kNameEntryInit = 0x8002CE10, kNameEntrySetName = 0x8002D298;
inline constexpr uint32_t kLoadOpener = 0x8007C68C, kTitleMenuChooseAt = 0x80043C44;
inline constexpr uint32_t kTexts = 0x800DA0D8, kTitleShown = 0x800D9590, kTitleParty = 0x800D9684;
inline constexpr uint32_t kLevel = 0x800DA0E0;
inline constexpr uint32_t kOnStartHandler = 0x800ADE9C;

// The edition's title-menu hooks as their owners describe them: entries appended after the
// game's, and the box lowered by 19 for every entry beyond the third.
uint32_t g_extra_entries = 0;
void add_entries(uint8_t*, recomp_context* ctx) {
    const uint32_t list = static_cast<uint32_t>(ctx->gpr[reg::s1]);
    for (uint32_t i = 0; i < g_extra_entries; i++)
        kit::call(game::ListAppend, list,
                  kit::call(game::TextLabelInit, kit::call(game::operator_new, game::mem::widget::size).u32(), 0, 16).u32());
}
void grow_box(uint8_t*, recomp_context* ctx) {
    const uint32_t list = static_cast<uint32_t>(ctx->gpr[reg::v1]);
    const int32_t count = kit::r16(kit::r32(list + game::mem::widget::class_data) + game::mem::list_data::count);
    const uint32_t a3 = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const int32_t bottom = static_cast<int16_t>(a3 >> 16) + 19 * (count > 3 ? count - 3 : 0);
    ctx->gpr[reg::a3] = static_cast<uint32_t>((static_cast<uint32_t>(bottom) << 16) | (a3 & 0xFFFFu));
}

class TitlePagesTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        game::hooks::reset();
        plant_base_slots(kTitleVt);
        plant_vtable(kTitleVt, {{1, 0x800427EC}, {2, fn::group_kind}, {5, 0x80042D0C}, {8, 0x80042AA8},
                                {10, 0x80043E44}, {20, kOnStartHandler}});
        plant_base_slots(kOptionsVt);
        plant_vtable(kOptionsVt, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                  {8, fn::group_render}});
        const uint32_t table = kit::alloc(4 * 200, 8);
        kit::w32(kTexts, table);
        for (uint32_t k : {159u, 160u, 161u}) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "text " + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        for (uint32_t a : {0x800D0D90u, 0x800D0D94u, 0x800D0D9Cu, 0x800D0DA8u}) kit::wf32(a, 0.1f);
        for (uint32_t a : {0x800D0D98u, 0x800D0DA4u}) kit::wf32(a, 1.0f);
        size_of(242, 60, 20);
        // The party: its leading member with a name word.
        party_ = kit::alloc(0x20, 8);
        member_ = kit::alloc(0x20, 8);
        kit::w32(kTitleParty, party_);
        kit::w32(party_, member_);
        kit::w32(member_ + 4, 0x80123450);
        rec().at(kOptionsBuilder, "OptionsBuild", 2, [](uint8_t*, recomp_context* ctx) {
            build_rows(kit::arg_u32(ctx, 0));
            return 0u;
        });
        rec().at(kPlaySoundAt, "PlaySoundEffect", 6);
        rec().at(kFlushAt, "FlushControllerInput", 1);
        rec().at(kFrameBuilder, "BuildWindowFrame", 4, [](uint8_t*, recomp_context*) { return new_group(); });
        rec().clear();
    }
    void TearDown() override {
        game::hooks::reset();
        ScreensTest::TearDown();
    }

    // The options rows as the page's builder lays them: four boxes 20 apart from (88, 60),
    // cursor 0, the left and right callbacks of the page.
    static void build_rows(uint32_t page) {
        const uint32_t data = kit::call(game::operator_new, 0x34).u32();
        for (uint32_t i = 0; i < 0x34; i++) kit::w8(data + i, 0);
        kit::w32(page + game::mem::widget::class_data, data);
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t row = kit::call(game::TextBoxInit, new_widget(), 0, 16).u32();
            kit::call(game::WidgetSetPosition, row, 88, 60 + 20 * i);
            add(page, row);
            kit::w32(data + 0x0C + 4 * i, row);
        }
        kit::w32(data + 0x00, kit::r32(data + 0x0C));
        kit::w32(page + 0x10, 0x800421D8);
        kit::w32(page + 0x14, 0x80042330);
    }

    uint32_t title(bool listed = false) {
        const uint32_t s = kit::call(game::operator_new, 0x90).u32();
        kit::call(game::func_800427B0, s);
        kit::w32(kTitleShown, s);
        if (listed) {
            kit::call(game::WidgetListAppend, window_list_, s);
            for (int i = 0; i < 8 && kit::r8(s + game::mem::widget::state) != 3; i++) list_update();
        }
        return s;
    }
    static uint32_t record(uint32_t s) { return kit::r32(s + game::mem::widget::class_data); }
    static uint8_t page_number(uint32_t s) { return kit::r8(record(s) + 0x24); }
    // Updates until both fades have run out (at most `most`); gives the count.
    static int settle(uint32_t s, int most = 40) {
        int n = 0;
        while (n < most && (kit::r8(s + 0x7E) != 255 || kit::r8(s + 0x7F) != 0)) {
            kit::call(game::func_80042D0C, s);
            n++;
        }
        return n;
    }
    uint32_t event(uint32_t pressed, uint32_t held) {
        const uint32_t e = kit::alloc(52, 8);
        kit::w32(e + 0x08, pressed);
        kit::w32(e + 0x0C, held);
        kit::w32(game::mem::repeat_held, 0);
        return e;
    }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const kit::Call& c : rec_->calls_of("PlaySoundEffect")) out.push_back(c.args[1]);
        return out;
    }
    std::vector<kit::Call> frames() const { return rec_->calls_of("BuildWindowFrame"); }
    uint32_t party_ = 0, member_ = 0;
};

// The constructor shows the start prompt; A on it opens the main menu: the list at (160, 115)
// with the heading centred at y 75, the three system texts, Start doing A's work, the frame
// around the list, the page faded in from 0 while the prompt fades out.
TEST_F(TitlePagesTest, MainMenuPageAndItsList) {
    const uint32_t s = title();
    EXPECT_EQ(kit::r32(s + game::mem::widget::vtable), kTitleVt);
    EXPECT_EQ(kit::r8(s + 0x7C), 20);
    const uint32_t prompt_page = kit::r32(record(s) + 0x1C);
    kit::call(game::func_80043598, s);
    const uint32_t list = kit::r32(record(s) + 0x00);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(kit::r32(record(s) + 0x1C), list);
    EXPECT_EQ(kit::r32(record(s) + 0x20), prompt_page);
    EXPECT_EQ(page_number(s), 1);
    EXPECT_EQ((std::array<int, 2>{static_cast<int16_t>(kit::r16(list + game::mem::widget::x)), static_cast<int16_t>(kit::r16(list + game::mem::widget::y))}), (std::array<int, 2>{160, 115}));
    EXPECT_EQ(kit::r32(list + 0x20), kit::r32(list + 0x18));
    EXPECT_EQ(kit::r8(kit::r32(list + game::mem::widget::class_data) + game::mem::list_data::gap), 8);
    EXPECT_EQ(kit::r16(kit::r32(list + game::mem::widget::class_data) + game::mem::list_data::count), 3);
    EXPECT_EQ(kit::r8(list + game::mem::widget::red), 225);
    const uint32_t heading = kit::r32(list + game::mem::widget::first_child);
    EXPECT_EQ(id_of(kit::r32(heading + game::mem::widget::image)), 242);
    EXPECT_EQ((std::array<int, 2>{static_cast<int16_t>(kit::r16(heading + game::mem::widget::x)), static_cast<int16_t>(kit::r16(heading + game::mem::widget::y))}),
              (std::array<int, 2>{130, 75}));
    EXPECT_EQ(kit::r8(s + 0x7E), 0);
    EXPECT_EQ(kit::r8(s + 0x7F), 255);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0].args, (std::vector<uint32_t>{94, 67, 226, 183}));
    // A second showing reuses the list.
    kit::call(game::func_80043598, s);
    EXPECT_EQ(kit::r32(record(s) + 0x00), list);
}

// The edition's hooks lengthen the list; the box's bottom stays at y + 68 up to three entries
// and drops 19 for each further one.
TEST_F(TitlePagesTest, MenuFrameBottomByEntries) {
    game::hooks::set(game::hooks::screens::morva_title_menu_entries, add_entries);
    game::hooks::set(game::hooks::screens::morva_title_menu_box, grow_box);
    for (const auto& [extra, bottom] : {std::pair{0u, 183u}, {1u, 202u}, {3u, 240u}}) {
        SCOPED_TRACE(extra);
        g_extra_entries = extra;
        const uint32_t s = title();
        rec().clear();
        kit::call(game::func_80043598, s);
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0].args[1], 67u);
        EXPECT_EQ(frames()[0].args[3], bottom);
    }
}

// Input does nothing until the incoming page is fully in, the outgoing one fully out and the
// options page (when there is one) not mid-fade.
TEST_F(TitlePagesTest, InputIgnoredMidCrossFade) {
    struct Case {
        uint8_t in, out;
        int options_alpha;  // -1: no options page
        bool handled;
    } cases[] = {{255, 0, -1, true}, {235, 0, -1, false}, {255, 20, -1, false}, {255, 0, 0, true},
                 {255, 0, 255, true}, {255, 0, 120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.in) << " " << int(c.out) << " " << c.options_alpha);
        const uint32_t s = title();
        const uint32_t page = widget_of(recording_class({11}, [](uint8_t*, recomp_context*) { return 7u; }));
        kit::w32(record(s) + 0x1C, page);
        kit::w8(s + 0x7E, c.in);
        kit::w8(s + 0x7F, c.out);
        if (c.options_alpha >= 0) {
            const uint32_t o = widget_of(recording_class({}));
            kit::w8(o + game::mem::widget::alpha, static_cast<uint8_t>(c.options_alpha));
            kit::w32(record(s) + 0x0C, o);
        }
        rec().clear();
        const uint32_t r = kit::call(game::func_80043E44, s, event(button::up, button::up)).u32();
        EXPECT_EQ(r, c.handled ? 7u : 0u);
        EXPECT_EQ(sounds(), c.handled ? std::vector<uint32_t>{1851} : std::vector<uint32_t>{});
    }
}

// On the options page a held left or right moves a slider on every frame, only with the
// overlay closed and the cursor on entry 0 or 1; a load page takes the record itself.
TEST_F(TitlePagesTest, HeldDirectionsOnTheOptionsPage) {
    struct Case {
        uint8_t cursor, overlay;
        uint32_t held;
        int lefts, rights;
    } cases[] = {{0, 0, 0x200, 3, 0}, {1, 0, 0x10000, 3, 0}, {1, 0, 0x100, 0, 3}, {0, 0, 0x20000, 0, 3},
                 {2, 0, 0x200, 0, 0}, {3, 0, 0x200, 0, 0},   {0, 1, 0x200, 0, 0}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cursor) << " " << int(c.overlay) << " " << c.held);
        const uint32_t s = title();
        const uint32_t o = widget_of(recording_class({13, 14}));
        const uint32_t data = kit::alloc(0x34, 8);
        kit::w32(o + game::mem::widget::class_data, data);
        kit::w8(data + 0x20, c.cursor);
        kit::w8(data + 0x28, c.overlay);
        kit::w8(o + game::mem::widget::alpha, 255);
        kit::w32(record(s) + 0x0C, o);
        kit::w32(record(s) + 0x1C, 0);
        kit::w8(record(s) + 0x24, 4);
        kit::w8(s + 0x7E, 255);
        kit::w8(s + 0x7F, 0);
        rec().clear();
        for (int frame = 0; frame < 3; frame++) EXPECT_EQ(kit::call(game::func_80043E44, s, event(0, c.held)).u32(), 0u);
        EXPECT_EQ(static_cast<int>(rec_->calls_of("slot 13").size()), c.lefts);
        EXPECT_EQ(static_cast<int>(rec_->calls_of("slot 14").size()), c.rights);
    }
    const uint32_t s = title();
    const uint32_t load = widget_of(recording_class({10}, [](uint8_t*, recomp_context*) { return 9u; }));
    kit::w32(record(s) + 0x10, load);
    kit::w8(s + 0x7E, 255);
    kit::w8(s + 0x7F, 0);
    const uint32_t e = event(button::a, button::a);
    EXPECT_EQ(kit::call(game::func_80043E44, s, e).u32(), 9u);
    ASSERT_EQ(rec_->calls_of("slot 10").size(), 1u);
    EXPECT_EQ(rec_->calls_of("slot 10")[0].args[1], e);
}

// A by page number: the page's own A first, then the page's action with sound 1856 and the
// screen returned; the load page turns to 10 with the page's answer and no sound.
TEST_F(TitlePagesTest, AByPageNumber) {
    rec().at(0x80043598, "ShowMenu", 1);
    rec().at(kTitleMenuChooseAt, "TitleMenuChoose", 2);
    rec().at(0x80043CFC, "PartyResult", 2);
    rec().at(0x80043D40, "OptionsResult", 2);
    struct Case {
        uint8_t page;
        const char* call;
        bool sound;
        uint8_t page_after;
    } cases[] = {{0, "ShowMenu", true, 0},       {1, "TitleMenuChoose", true, 1}, {2, "PartyResult", true, 2},
                 {4, "OptionsResult", true, 4}, {3, "", false, 10},             {5, "", false, 5},
                 {11, "", false, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.page));
        const uint32_t s = title();
        const uint32_t page = widget_of(recording_class({15}, [](uint8_t*, recomp_context*) { return 0x55u; }));
        kit::w32(record(s) + 0x1C, page);
        kit::w8(record(s) + 0x24, c.page);
        rec().clear();
        const uint32_t r = kit::call(game::func_800442B4, 0, s).u32();
        EXPECT_EQ(r, c.sound ? s : c.page == 3 ? 0x55u : 0u);
        EXPECT_EQ(sounds(), c.sound ? std::vector<uint32_t>{1856} : std::vector<uint32_t>{});
        EXPECT_EQ(page_number(s), c.page_after);
        std::vector<std::string> calls;
        for (const kit::Call& k : rec_->calls())
            if (k.name != "PlaySoundEffect" && k.name.rfind("slot", 0) != 0) {
                calls.push_back(k.name);
                EXPECT_EQ(k.args[0], s);
                if (c.page != 0) { EXPECT_EQ(k.args[1], 0x55u); }
            }
        EXPECT_EQ(calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// The load page: opened at (51, 24) with its actions and colours in a fixed frame; left for
// the main menu it fades out over 13 updates and is deleted on the 13th, not before; the
// previous frame leaves for the free queue as kind 6 at the same update.
TEST_F(TitlePagesTest, LoadPageDeletedOnceFadedOut) {
    const uint32_t load = widget_of(recording_class({1}));
    rec().at(kLoadOpener, "OpenLoad", 7, [load](uint8_t* rdram, recomp_context* ctx) {
        const uint32_t c1 = kit::arg_u32(ctx, 4), c2 = kit::arg_u32(ctx, 5), c3 = kit::arg_u32(ctx, 6);
        EXPECT_EQ(recomp::mem_u32(rdram, c1), 0xE1E1E1FFu);
        EXPECT_EQ(recomp::mem_u32(rdram, c2), 0x64646464u);
        EXPECT_EQ(recomp::mem_u32(rdram, c3), 0xFFFFFFFFu);
        return load;
    });
    const uint32_t s = title();
    kit::call(game::func_800439A8, s);
    const auto open = rec_->calls_of("OpenLoad");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>(open[0].args.begin(), open[0].args.begin() + 4)),
              (std::vector<uint32_t>{51, 24, 0x80043958, 0x80043984}));
    EXPECT_EQ(frames().back().args, (std::vector<uint32_t>{51, 24, 270, 216}));
    EXPECT_EQ(page_number(s), 3);
    EXPECT_EQ(settle(s), 13);
    const uint32_t load_frame = kit::r32(s + 0x84);
    kit::call(game::func_80043984);  // the load page's leave action: the main menu
    EXPECT_EQ(page_number(s), 1);
    EXPECT_EQ(kit::r32(s + 0x80), load_frame);
    const uint16_t queued = kit::r16(kFreeQueue + 0x800);
    rec().clear();
    for (int i = 1; i <= 12; i++) kit::call(game::func_80042D0C, s);
    EXPECT_TRUE(rec_->calls_of("slot 1").empty());
    EXPECT_EQ(kit::r32(record(s) + 0x10), load);
    EXPECT_EQ(kit::r8(s + 0x7F), 15);
    kit::call(game::func_80042D0C, s);
    ASSERT_EQ(rec_->calls_of("slot 1").size(), 1u);
    EXPECT_EQ(rec_->calls_of("slot 1")[0].args[1], 3u);
    EXPECT_EQ(kit::r32(record(s) + 0x10), 0u);
    EXPECT_EQ(kit::r32(record(s) + 0x20), 0u);
    EXPECT_EQ(kit::r32(s + 0x80), 0u);
    ASSERT_EQ(kit::r16(kFreeQueue + 0x800), queued + 1);
    const uint32_t entry = kFreeQueue + 8u * queued;
    EXPECT_EQ(kit::r32(entry), load_frame);
    EXPECT_EQ(kit::r16(entry + 4), 6);
    kit::call(game::func_80042D0C, s);
    EXPECT_EQ(kit::r16(kFreeQueue + 0x800), queued + 1) << "an empty word is not queued again";
    EXPECT_EQ(rec_->calls_of("slot 1").size(), 1u);
}

// The party page: a party panel for the leading member (its name word and the member), the
// frame around the panel's first widget; shown again it is refreshed, not rebuilt. A chosen
// member with +0x5c set turns the page to 6, without it the main menu returns.
TEST_F(TitlePagesTest, PartyPageAndItsResult) {
    const uint32_t inner = new_group();
    kit::call(game::WidgetSetPosition, inner, 40, 50);
    kit::w16(inner + game::mem::widget::clip_left, 10);
    kit::w16(inner + game::mem::widget::clip_right, 210);
    rec().at(kNameEntryInit, "NameEntryInit", 3, [inner](uint8_t*, recomp_context* ctx) {
        const uint32_t p = kit::call(game::WidgetGroupInit, kit::arg_u32(ctx, 0)).u32();
        const uint32_t data = kit::alloc(8, 8);
        kit::w32(data, inner);
        kit::w32(p + game::mem::widget::class_data, data);
        return p;
    });
    rec().at(kNameEntrySetName, "NameEntrySetName", 2);
    const uint32_t s = title();
    kit::call(game::func_800437F8, s);
    const auto made = rec_->calls_of("NameEntryInit");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].args[1], 0x80123450u);
    EXPECT_EQ(made[0].args[2], member_);
    const uint32_t panel = kit::r32(record(s) + 0x08);
    EXPECT_EQ(made[0].args[0], panel);
    EXPECT_EQ(page_number(s), 2);
    EXPECT_EQ(frames().back().args, (std::vector<uint32_t>{32, 43, 240, 179}));
    kit::call(game::func_80043598, s);
    kit::call(game::func_800437F8, s);
    EXPECT_EQ(rec_->calls_of("NameEntryInit").size(), 1u);
    ASSERT_EQ(rec_->calls_of("NameEntrySetName").size(), 1u);
    EXPECT_EQ(rec_->calls_of("NameEntrySetName")[0].args, (std::vector<uint32_t>{panel, 0x80123450}));
    const uint32_t chosen = new_group();
    kit::w8(chosen + game::mem::widget::byte_5c, 1);
    kit::call(game::func_80043CFC, s, chosen);
    EXPECT_EQ(page_number(s), 6);
    kit::w8(chosen + game::mem::widget::byte_5c, 0);
    kit::call(game::func_80043CFC, s, chosen);
    EXPECT_EQ(page_number(s), 1);
    kit::call(game::func_80043CFC, s, 0);
    EXPECT_EQ(page_number(s), 1);
}

// The options result: done goes back to the main menu; not done frames the entries (or, with
// the overlay open, the overlay's first widget).
TEST_F(TitlePagesTest, OptionsResultFrames) {
    const uint32_t s = title();
    kit::call(game::TitleShowOptions, s);
    const uint32_t o = kit::r32(record(s) + 0x0C);
    const uint32_t data = kit::r32(o + game::mem::widget::class_data);
    rec().clear();
    kit::call(game::func_80043D40, s, 0);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0].args, (std::vector<uint32_t>{72, 20, 280, 120}));
    const uint32_t overlay = new_group(), inner = new_group();
    kit::call(game::WidgetSetPosition, inner, 30, 0);
    kit::w16(inner + game::mem::widget::clip_left, 0);
    kit::w16(inner + game::mem::widget::clip_right, 100);
    const uint32_t od = kit::alloc(8, 8);
    kit::w32(od, inner);
    kit::w32(overlay + game::mem::widget::class_data, od);
    kit::w32(data + 0x24, overlay);
    kit::w8(data + 0x28, 1);
    kit::call(game::func_80043D40, s, 0);
    EXPECT_EQ(frames().back().args, (std::vector<uint32_t>{22, 43, 130, 179}));
    kit::call(game::func_80043D40, s, o);
    EXPECT_EQ(page_number(s), 1);
}

// The destructor: the pages in the order menu, party, options, load, prompt page, each taken
// out of the window and deleted with 3; the record freed; both frames queued as kind 6.
TEST_F(TitlePagesTest, DestructorOrder) {
    const uint32_t s = title();
    std::vector<uint32_t> deleted;
    const uint32_t cls = recording_class({1}, [&deleted](uint8_t*, recomp_context* ctx) {
        deleted.push_back(kit::arg_u32(ctx, 0));
        EXPECT_EQ(kit::arg_u32(ctx, 1), 3u);
        return 0u;
    });
    const uint32_t rec = record(s);
    std::vector<uint32_t> pages;
    for (uint32_t o : {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u}) {
        const uint32_t p = widget_of(cls);
        kit::w32(rec + o, p);
        add(s, p);
        pages.push_back(p);
    }
    kit::w32(s + 0x80, new_group());
    kit::w32(s + 0x84, new_group());
    const uint32_t frame_a = kit::r32(s + 0x80), frame_b = kit::r32(s + 0x84);
    const uint16_t queued = kit::r16(kFreeQueue + 0x800);
    kit::call(game::func_800427EC, s, 0);
    EXPECT_EQ(deleted, pages);
    for (uint32_t o : {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu}) EXPECT_EQ(kit::r32(rec + o), 0u) << o;
    EXPECT_EQ(kit::r32(s + game::mem::widget::class_data), 0u);
    ASSERT_EQ(kit::r16(kFreeQueue + 0x800), queued + 2);
    EXPECT_EQ(kit::r32(kFreeQueue + 8u * queued), frame_a);
    EXPECT_EQ(kit::r32(kFreeQueue + 8u * (queued + 1)), frame_b);
    EXPECT_EQ(kit::r16(kFreeQueue + 8u * queued + 4), 6);
}

// Scripted through the window list: Start on the prompt opens the menu, presses mid-fade do
// nothing, down moves the highlight with 1851, A on the options entry opens the options page
// with 1856, and a held left lowers the first slider on every frame.
TEST_F(TitlePagesTest, ScriptedTitleToOptions) {
    const uint32_t s = title(true);
    settle(s);
    EXPECT_EQ(press(button::a), s);
    EXPECT_EQ(page_number(s), 1);
    rec().clear();
    EXPECT_EQ(press(button::down), 0u) << "mid cross-fade";
    EXPECT_TRUE(sounds().empty());
    settle(s);
    const uint32_t list = kit::r32(record(s) + 0x00);
    for (int i = 0; i < 2; i++) press(button::down);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1851, 1851}));
    EXPECT_EQ(kit::r16(kit::r32(list + game::mem::widget::class_data) + game::mem::list_data::highlight), 2);
    rec().clear();
    EXPECT_EQ(press(button::a), s);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{1856});
    EXPECT_EQ(page_number(s), 4);
    settle(s);
    kit::wf32(kLevel, 0.5f);
    for (int frame = 0; frame < 3; frame++) {
        const uint32_t e = kit::alloc(52, 8);
        kit::w32(e + 0x0C, button::left);
        kit::call(game::WidgetListSendInput, window_list_, e);
    }
    EXPECT_NEAR(kit::rf32(kLevel), 0.2f, 1e-5f);
}

}  // namespace
}  // namespace kittest
