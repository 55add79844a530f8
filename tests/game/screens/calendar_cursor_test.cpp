// The calendar page's highlight and choice cursor: the constructor around the builder, the
// update held at 3 while a save or load screen is up, the pulse reaching colour B after 20
// steps and swinging back, up and down between the two choices, and the edition's hooks
// swallowing a press first.
#include <array>

#include "screens/hooks.h"
#include "game/screens/screens_kit_fixture.h"

namespace kittest {
namespace {

inline constexpr uint32_t kCalVt = 0x800D0BB8, kCalBuild = 0x8004069C, kSaveUp = 0x800DEAC0;

uint32_t g_up_answer = 0, g_down_answer = 0, g_hook_page = 0;

class CalendarCursorTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        game::hooks::reset();
        plant_base_slots(kCalVt);
        plant_vtable(kCalVt, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, 0x80040DC4}, {8, fn::group_render}});
        // The builder's facts: both choices coloured (130, 80, 80, 255), choice B current,
        // colours A and B, step 0 rising.
        rec().at(kCalBuild, "CalendarBuild", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::arg_u32(ctx, 0);
            const uint32_t data = kit::call(game::operator_new, 12).u32();
            kit::w32(p + game::mem::widget::class_data, data);
            for (uint32_t o : {4u, 8u}) {
                const uint32_t c = new_group();
                kit::call(game::WidgetSetColour, c, 130, 80, 80, 255);
                add(p, c);
                kit::w32(data + o, c);
            }
            kit::w32(data, kit::r32(data + 8));
            const uint8_t colours[8] = {68, 42, 34, 255, 151, 141, 191, 255};
            for (uint32_t i = 0; i < 8; i++) kit::w8(p + 0x80 + i, colours[i]);
            kit::w8(p + 0x88, 0);
            kit::w8(p + 0x89, 1);
            return 0u;
        });
        g_up_answer = g_down_answer = 0;
        game::hooks::set(game::hooks::screens::morva_pause_menu_up, [](uint8_t*, recomp_context* ctx) {
            g_hook_page = static_cast<uint32_t>(ctx->gpr[reg::a1]);
            return g_up_answer;
        });
        game::hooks::set(game::hooks::screens::morva_pause_menu_down, [](uint8_t*, recomp_context* ctx) {
            g_hook_page = static_cast<uint32_t>(ctx->gpr[reg::a1]);
            return g_down_answer;
        });
        kit::w32(kSaveUp, 0);
        rec().clear();
    }
    void TearDown() override {
        game::hooks::reset();
        ScreensTest::TearDown();
    }
    uint32_t page() {
        return kit::call(game::func_80040600, kit::call(game::operator_new, 152).u32()).u32();
    }
    static uint32_t data(uint32_t p) { return kit::r32(p + game::mem::widget::class_data); }
    static uint32_t current(uint32_t p) { return kit::r32(data(p)); }
    static std::array<int, 4> colour(uint32_t w) {
        return {kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::r8(w + game::mem::widget::alpha)};
    }
};

// The constructor: the page's class, then the builder on it.
TEST_F(CalendarCursorTest, ConstructorRunsTheBuilder) {
    const uint32_t p = page();
    EXPECT_EQ(kit::r32(p + game::mem::widget::vtable), kCalVt);
    ASSERT_EQ(rec_->calls_of("CalendarBuild").size(), 1u);
    EXPECT_EQ(rec_->calls_of("CalendarBuild")[0].args[0], p);
}

// While a save or load screen is up the update answers 3 and changes nothing. Otherwise the
// k-th update shows A + ((B - A) / 20) x (k - 1) on the page and the current choice: after 20
// updates the step is 20 and the next shows colour B (within the truncation), then back.
TEST_F(CalendarCursorTest, PulseAndTheSaveScreenFlag) {
    const uint32_t p = page();
    kit::w32(kSaveUp, 1);
    const auto before = colour(current(p));
    EXPECT_EQ(kit::call(game::func_80040DC4, p).u32(), 3u);
    EXPECT_EQ(kit::r8(p + 0x88), 0);
    EXPECT_EQ(colour(current(p)), before);
    kit::w32(kSaveUp, 0);
    // Shares: (151-68)/20 = 4, (141-42)/20 = 4, (191-34)/20 = 7, 0.
    for (int k = 1; k <= 20; k++) {
        EXPECT_EQ(kit::call(game::func_80040DC4, p).u32(), 0u);
        const int s = k - 1;
        EXPECT_EQ(colour(current(p)), (std::array<int, 4>{68 + 4 * s, 42 + 4 * s, 34 + 7 * s, 255})) << k;
    }
    EXPECT_EQ(kit::r8(p + 0x88), 20);
    EXPECT_EQ(static_cast<int8_t>(kit::r8(p + 0x89)), -1);
    kit::call(game::func_80040DC4, p);
    EXPECT_EQ(colour(current(p)), (std::array<int, 4>{148, 122, 174, 255})) << "B within the truncation";
    EXPECT_EQ(colour(p), colour(current(p)));
    kit::call(game::func_80040DC4, p);
    EXPECT_EQ(colour(current(p))[0], 144);
}

// Up moves from choice A to B and down from B to A, the left choice back at (130, 80, 80);
// up on B and down on A change nothing. A hook answering handled ends the callback at once.
TEST_F(CalendarCursorTest, UpAndDownBetweenTheChoices) {
    const uint32_t p = page();
    const uint32_t a = kit::r32(data(p) + 4), b = kit::r32(data(p) + 8);
    ASSERT_EQ(current(p), b);
    EXPECT_EQ(kit::call(game::func_80040F50, 0, p).u32(), 0u);
    EXPECT_EQ(current(p), b) << "up on B";
    EXPECT_EQ(g_hook_page, p);
    kit::w8(b + game::mem::widget::red, 1);
    EXPECT_EQ(kit::call(game::func_80040FB4, 0, p).u32(), 0u);
    EXPECT_EQ(current(p), a);
    EXPECT_EQ(colour(b), (std::array<int, 4>{130, 80, 80, 255}));
    kit::call(game::func_80040FB4, 0, p);
    EXPECT_EQ(current(p), a) << "down on A";
    g_up_answer = 1;
    EXPECT_EQ(kit::call(game::func_80040F50, 0, p).u32(), 0u);
    EXPECT_EQ(current(p), a) << "the hook swallowed up";
    g_up_answer = 0;
    kit::w8(a + game::mem::widget::red, 1);
    kit::call(game::func_80040F50, 0, p);
    EXPECT_EQ(current(p), b);
    EXPECT_EQ(colour(a), (std::array<int, 4>{130, 80, 80, 255}));
    g_down_answer = 1;
    kit::call(game::func_80040FB4, 0, p);
    EXPECT_EQ(current(p), b) << "the hook swallowed down";
}

}  // namespace
}  // namespace kittest
