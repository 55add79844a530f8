// The calendar page: today's half-month, the marker's row, column and nudge, the name (months
// past the sixth going round the twelve names), the choices, the world map child and the
// picture list (seven records at most); A with the edition's hook first, the first choice by
// the clock's table value, the second choice's dialogue screen; the destructor.
#include <string>
#include <vector>

#include "screens/hooks.h"
#include "game/screens/title_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kCalendarVtable = 0x800D0BB8, kCalendarMapVtable = 0x800D1A10;
// These are game addresses: SetUp replaces the functions behind four of them with recording stubs,
// and kPictures is the table that pictures() rewrites.
constexpr uint32_t kClockFields = 0x8007BA30, kClockByte24 = 0x8007B89C, kNewTextWidget = 0x80044E34;
constexpr uint32_t kDialogueScreen = 0x800521B4, kCalendarBuildPieces = 0x80049080, kPictures = 0x800D0B20;

// The stubs and the hook read these when the game code calls them, so a test sets month, week and
// day before page(), and g_byte24 and g_take before CalendarOnA.
uint8_t g_month = 0, g_week = 0, g_day = 0, g_byte24 = 0;
uint32_t g_take = 0;

// Builds calendar pages with the real builder while the clock, the text widget and the dialogue
// screen are stubs, so each test chooses the date and sees which screen the page asks for.
class CalendarTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        for (uint32_t t : {kCalendarVtable, kCalendarMapVtable}) {
            plant_base_slots(t);
            plant_vtable(t, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update}, {8, fn::group_render}});
        }
        // Must follow the loop, which plants the plain group destructor in slot 1 of both tables:
        // only the calendar's slot is replaced by its own destructor, and the map's keeps the
        // group's.
        plant_vtable(kCalendarVtable, {{1, 0x8004063C}});
        plant_text_data();
        const uint32_t table = kit::r32(kTextTable);
        // Twelve names, one per half-month, at text indices 147 to 158. Each string carries its
        // own index, so a wrong lookup shows in the failure message: half 3 must read "half 150".
        for (uint32_t k = 147; k <= 158; k++) {
            const uint32_t t = kit::alloc(16, 8);
            kit::write_string(t, "half " + std::to_string(k));
            kit::w32(table + 4 * k, t);
        }
        kit::w32(0x800E303C, kit::alloc(0x28, 8));
        // The second argument is the address of the output: month, week and day go there as three
        // consecutive bytes.
        rec().at(kClockFields, "ClockFields", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t out = kit::arg_u32(ctx, 1);
            kit::w8(out, g_month);
            kit::w8(out + 1, g_week);
            kit::w8(out + 2, g_day);
            return 0u;
        });
        rec().at(kClockByte24, "ClockByte24", 1, [](uint8_t*, recomp_context*) { return uint32_t{g_byte24}; });
        rec().at(kNewTextWidget, "NewTextWidget", 5);
        // Makes the memory it is given a real, empty group and returns it, because the caller puts
        // the result in the window list, which ChoosingByTheTable then counts.
        rec().at(kDialogueScreen, "DialogueScreen", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t s = kit::arg_u32(ctx, 0);
            kit::call(game::WidgetGroupInit, s);
            return s;
        });
        rec().at(kCalendarBuildPieces, "BuildPieces", 1);
        // The hook's answer is g_take: 1 means the press was handled and the page must do nothing
        // more, 0 lets the page go on.
        game::hooks::set(game::hooks::screens::morva_pause_menu_choose, [](uint8_t*, recomp_context*) { return g_take; });
        g_take = 0;
        // Drops whatever was recorded during the setup, so the counts in a test start from zero.
        rec().clear();
    }
    // Does by hand what comes before the builder: a 152-byte group, then the calendar's vtable,
    // then CalendarBuild, which reads the clock and the picture table. Both must therefore be set
    // before this is called.
    uint32_t page() {
        const uint32_t p = kit::call(game::WidgetGroupInit, kit::call(game::operator_new, 152).u32()).u32();
        kit::w32(p + game::mem::widget::vtable, kCalendarVtable);
        kit::call(game::CalendarBuild, p);
        return p;
    }
    // The page's choice record: word 0 is the current choice, and words 1 and 2 hold the two
    // choices it can point to.
    static uint32_t record(uint32_t p) { return kit::r32(p + game::mem::widget::class_data); }
    // Writes eight records of 6 bytes (id, x, y), one more than the page may show. With two ids,
    // record 2 gets the ending zero and records 3 to 7 get 0x5555, which would appear as extra
    // pictures if read. With eight ids there is no zero at all, so only the limit of seven can
    // stop the page.
    static void pictures(std::vector<uint16_t> ids) {
        for (uint32_t i = 0; i < 8; i++) {
            // The list ends at a zero id; records past it (and past the 42 bytes) are never read.
            const uint16_t id = i < ids.size() ? ids[i] : i == ids.size() ? 0 : 0x5555;
            kit::w16(kPictures + 6 * i, id);
            kit::w16(kPictures + 6 * i + 2, static_cast<uint16_t>(10 + i));
            kit::w16(kPictures + 6 * i + 4, static_cast<uint16_t>(20 + i));
        }
    }
};

// Today's place: d = 28 is day 0 of the next half (row 0, column 3, nudge -2); d = 27 is row
// 4, column 2, nudge -2; month 7 shows name 2 of the twelve again.
TEST_F(CalendarTest, TodaysPlace) {
    // With d = 7 * week + day, the half is 2 * month, plus 1 when d reaches 28, modulo 12; the
    // cell is (d modulo 28) + 3 in rows of seven. Month 6, week 7, day 6: d = 55, half 13 becomes
    // 1, and cell 27 + 3 = 30 is row 4, column 2. Then y = 65 + 14 * 4 = 121, and x = 160 + 14 * 2
    // - 2 = 186.
    struct Case {
        uint8_t month, week, day;
        int half, row, column, x, y;
    } cases[] = {{1, 4, 0, 3, 0, 3, 200, 65}, {0, 3, 6, 0, 4, 2, 186, 121}, {2, 0, 1, 4, 0, 4, 215, 65},
                 {7, 0, 0, 2, 0, 3, 200, 65},  {6, 7, 6, 1, 4, 2, 186, 121}};
    pictures({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month * 100 + c.week * 10 + c.day);
        g_month = c.month;
        g_week = c.week;
        g_day = c.day;
        const uint32_t p = page();
        EXPECT_EQ(kit::r8(p + 0x8C), c.half);
        EXPECT_EQ(kit::r8(p + 0x8B), c.row);
        EXPECT_EQ(kit::r8(p + 0x8A), c.column);
        const uint32_t marker = kit::r32(p + 0x90), name = kit::r32(p + 0x94);
        EXPECT_EQ(static_cast<int16_t>(kit::r16(marker + game::mem::widget::x)), c.x);
        EXPECT_EQ(static_cast<int16_t>(kit::r16(marker + game::mem::widget::y)), c.y);
        EXPECT_EQ(id_of(kit::r32(marker + game::mem::widget::image)), 0xDC);
        EXPECT_EQ(kit::r16(marker + game::mem::widget::width), 9);  // the 8 x 8 picture, one larger
        EXPECT_EQ(kit::read_string(kit::r32(kit::r32(name + game::mem::widget::class_data))), "half " + std::to_string(147 + c.half));
        EXPECT_EQ(kit::r16(name + game::mem::widget::x), 160);
        EXPECT_EQ(kit::r16(name + game::mem::widget::y), 40);
    }
}

// The choices, the world map, the callbacks and colours; picture records until an id of 0,
// and never more than seven.
TEST_F(CalendarTest, ChoicesMapAndPictures) {
    struct Case {
        std::vector<uint16_t> ids;
        size_t shown;
    } cases[] = {{{0x300, 0x301}, 2}, {{}, 0}, {{1, 2, 3, 4, 5, 6, 7, 8}, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.size());
        pictures(c.ids);
        // The local rec_ is the page's choice record; the call recorder is reached through rec()
        // in this test.
        const uint32_t p = page(), rec_ = record(p);
        const uint32_t first = kit::r32(rec_ + 8), second = kit::r32(rec_ + 4);
        // A new page starts on the first choice, which sits in the record's last word, not its
        // middle one.
        EXPECT_EQ(kit::r32(rec_), first);
        EXPECT_EQ(id_of(kit::r32(first + game::mem::widget::image)), 0xDD);
        EXPECT_EQ((std::vector<int>{kit::r16(first + game::mem::widget::x), kit::r16(first + game::mem::widget::y), kit::r8(first + game::mem::widget::red)}),
                  (std::vector<int>{215, 155, 130}));
        EXPECT_EQ(id_of(kit::r32(second + game::mem::widget::image)), 0xE6);
        EXPECT_EQ((std::vector<int>{kit::r16(second + game::mem::widget::x), kit::r16(second + game::mem::widget::y)}), (std::vector<int>{192, 174}));
        const uint32_t map = kit::r32(p + 0x7C);
        EXPECT_EQ(kit::r32(map + game::mem::widget::vtable), kCalendarMapVtable);
        EXPECT_EQ(kit::r8(map + 0x85), 1);
        std::vector<uint32_t> children;
        for (uint32_t w = kit::r32(p + game::mem::widget::first_child); w != 0; w = kit::r32(w + game::mem::widget::next)) children.push_back(w);
        // Five fixed children come before the pictures and the map is the last of them, so
        // pictures start at index 5. Eight ids give 5 + 7 = 12 children.
        ASSERT_EQ(children.size(), 5 + c.shown);
        EXPECT_EQ(children[4], map);
        for (size_t i = 0; i < c.shown; i++) {
            EXPECT_EQ(id_of(kit::r32(children[5 + i] + game::mem::widget::image)), c.ids[i]);
            EXPECT_EQ(kit::r16(children[5 + i] + game::mem::widget::x), 10 + i);
            EXPECT_EQ(kit::r16(children[5 + i] + game::mem::widget::y), 20 + i);
        }
        // Seven callback words from p + 0x08 to p + 0x20; the first two are the up and down
        // handlers.
        const uint32_t cbs[7] = {0x80040F50, 0x80040FB4, 0x80040F40, 0x80040F48, 0x80041020, 0x80041018, 0x80041120};
        for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(kit::r32(p + 0x08 + 4 * i), cbs[i]);
        // Samples of the pulse's starting state: the first byte of colour A, the last byte of
        // colour B, step 0, and direction 1 for rising.
        EXPECT_EQ((std::vector<int>{kit::r8(p + 0x80), kit::r8(p + 0x87), kit::r8(p + 0x88), kit::r8(p + 0x89)}),
                  (std::vector<int>{68, 255, 0, 1}));
        EXPECT_EQ(rec().calls_of("FlushControllerInput").size(), 1u);
        // The builder flushes the controller input once per page, so the record is emptied for the
        // next case to count one again.
        rec().clear();
    }
}

// A: the edition's hook answers first; the first choice closes with result 1 when the clock's
// table value is above 0, else shows the message; the second opens the dialogue screen.
TEST_F(CalendarTest, ChoosingByTheTable) {
    pictures({});
    // Values for clock bytes 2, 3 and 4: zero, above zero and below zero. Only 0.5 may close the
    // page; zero itself must show the message.
    kit::wf32(0x800E2F38 + 4 * 2, 0.0f);
    kit::wf32(0x800E2F38 + 4 * 3, 0.5f);
    kit::wf32(0x800E2F38 + 4 * 4, -1.0f);
    // A negative 16-bit value, to prove sign extension: the dialogue screen must receive
    // 0xFFFFFFFB, not 0x0000FFFB.
    kit::w16(0x800DB05C, 0xFFFB);
    struct Case {
        uint32_t take;
        bool second;
        uint8_t k;
        bool closes;
        const char* call;
    } cases[] = {{1, false, 3, false, ""},         {0, false, 3, true, ""}, {0, false, 2, false, "NewTextWidget"},
                 {0, false, 4, false, "NewTextWidget"}, {0, true, 3, false, "DialogueScreen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.take) + (c.second ? " second " : " first ") + std::to_string(c.k));
        const uint32_t p = page();
        // Selects the second choice by writing the record directly, without going through the down
        // callback.
        if (c.second) kit::w32(record(p), kit::r32(record(p) + 4));
        g_take = c.take;
        g_byte24 = c.k;
        rec().clear();
        const size_t windows_before = windows().size();
        // Closing shows in two places: the callback returns the page itself and the result at 0x5E
        // becomes 1. Opening the message or the dialogue screen returns 0 and leaves the result at
        // 0.
        EXPECT_EQ(kit::call(game::CalendarOnA, 0, p).u32(), c.closes ? p : 0u);
        EXPECT_EQ(kit::r16(p + 0x5E), c.closes ? 1 : 0);
        if (*c.call == 0) {
            EXPECT_TRUE(rec().calls_of("NewTextWidget").empty());
            EXPECT_TRUE(rec().calls_of("DialogueScreen").empty());
        } else {
            ASSERT_EQ(rec().calls_of(c.call).size(), 1u);
        }
        if (std::string(c.call) == "NewTextWidget") {
            const std::vector<uint32_t> a = rec().calls_of(c.call)[0].args;
            EXPECT_EQ(a[0], 0x800D0C90u);
            EXPECT_EQ(a[1], 150u);
            // Arguments 2 and 3 are addresses of colours, read here after the callback has
            // returned, so nothing may reuse that memory in between.
            EXPECT_EQ(kit::r8(a[2]), 225);
            EXPECT_EQ(kit::r8(a[3] + 3), 150);
            EXPECT_EQ(a[4], 1u);
        }
        if (std::string(c.call) == "DialogueScreen") {
            EXPECT_EQ(rec().calls_of(c.call)[0].args[1], 0xFFFFFFFBu);
            EXPECT_EQ(windows().size(), windows_before + 1);
        }
    }
    g_take = 0;
}

// The destructor frees the choice record and the page's children.
TEST_F(CalendarTest, DestroyFreesAll) {
    // One picture, so that the destructor has a picture child to free besides the fixed ones.
    pictures({0x300});
    const uint32_t before = heap_used();
    const uint32_t p = page();
    kit::call(game::func_8004063C, p, 3);
    drain();
    // Equality also covers the 152 bytes of the page itself, allocated in page() after the first
    // measurement.
    EXPECT_EQ(heap_used(), before);
}

}  // namespace
}  // namespace kittest
