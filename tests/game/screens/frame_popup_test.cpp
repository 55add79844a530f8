// The window frame and the text pop-up: nine pieces placed from their pictures' own sizes,
// a zero-width rectangle, the pop-up's place and fade-in through the window list, targets that
// end the fade at once, the four buttons that close it (fading out by 90 and freed), the other
// buttons doing nothing, and the text-list page's Left and B.
#include "game/screens/screens_kit_fixture.h"

namespace kittest {
namespace {

// The pieces' pictures, each a size of its own so that every placement shows which it used.
struct PieceSize {
    uint16_t id, w, h;
};
constexpr PieceSize kPieces[] = {{0x1C4, 8, 8}, {0x1C3, 8, 5}, {0x1C2, 8, 6}, {0x1C0, 4, 8}, {0x1C1, 7, 8},
                                 {0x1BC, 3, 4}, {0x1BD, 9, 2}, {0x1BF, 2, 7}, {0x1BE, 6, 3}};

class FrameTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        for (const PieceSize& p : kPieces) size_of(p.id, p.w, p.h);
    }
    struct Placed {
        uint16_t id;
        int x, y, w, h;
        bool operator==(const Placed&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Placed& p) {
            return o << std::hex << "0x" << p.id << std::dec << " at (" << p.x << ", " << p.y << ") " << p.w << "x" << p.h;
        }
    };
    std::vector<Placed> placed(uint32_t root) const {
        std::vector<Placed> out;
        for (const kit::WidgetNode& n : kit::widget_tree(root))
            out.push_back({id_of(n.image), n.x, n.y, n.width, n.height});
        return out;
    }
};

// The centre fills (x0, y0)-(x1, y1); the edges and corners lie outside it by their own
// pictures' sizes, attached in the order top, bottom, left, right, the four corners; all black.
TEST_F(FrameTest, NinePiecesPlacedFromTheirPictureSizes) {
    const struct {
        int x0, y0, x1, y1;
    } cases[] = {{20, 30, 120, 90}, {50, 60, 50, 80}};
    for (const auto& c : cases) {
        const uint32_t centre = kit::call(game::BuildWindowFrame, c.x0, c.y0, c.x1, c.y1).u32();
        const int wd = c.x1 - c.x0, ht = c.y1 - c.y0;
        const std::vector<Placed> expected = {
            {0x1C4, c.x0, c.y0, wd, ht},         {0x1C3, c.x0, c.y0 - 5, wd, 5},
            {0x1C2, c.x0, c.y1, wd, 6},          {0x1C0, c.x0 - 4, c.y0, 4, ht},
            {0x1C1, c.x1, c.y0, 7, ht},          {0x1BC, c.x0 - 3, c.y0 - 4, 3, 4},
            {0x1BD, c.x1, c.y0 - 2, 9, 2},       {0x1BF, c.x0 - 2, c.y1, 2, 7},
            {0x1BE, c.x1, c.y1, 6, 3},
        };
        EXPECT_EQ(placed(centre), expected) << kit::dump_widget_tree(centre);
        for (const kit::WidgetNode& n : kit::widget_tree(centre)) {
            EXPECT_EQ(n.depth, n.address == centre ? 0 : 1);
            EXPECT_EQ((std::array<int, 4>{n.red, n.green, n.blue, n.alpha}), (std::array<int, 4>{0, 0, 0, 255}));
        }
        kit::call(fn::image_destroy, centre, 3);
        EXPECT_EQ(released_images().size(), 9u) << "each piece owns its picture";
        rec().clear();
        EXPECT_EQ(leaked(), 0u);
    }
}

class PopupTest : public ScreensTest {
protected:
    uint32_t popup(uint32_t w, uint32_t h, uint32_t alpha, uint32_t listed = 1) {
        const uint32_t text = kit::alloc_string("abc");
        return kit::call(game::FinishTextWidget, text, w, h, 200, 150, 100, alpha, 1, 2, 3, 4, listed).u32();
    }
    static uint32_t label_of(uint32_t window) { return kit::widget_children(window).at(1); }
    // Alphas of the window after each window-list pass until it is active.
    std::vector<int> fade_in(uint32_t window) {
        std::vector<int> out;
        for (int i = 0; i < 10 && kit::r8(window + game::mem::widget::state) != 3; i++) {
            list_update();
            out.push_back(kit::r8(window + game::mem::widget::alpha));
        }
        return out;
    }
};

// Width 304, height 16: the frame from (8, 112) to (320, 128), the text at (12, 116) clipped at
// 316 and 132, invisible at first and listed; the fade goes 90, 180, 255 and opens the window.
TEST_F(PopupTest, PlacedInTheScreenCentreAndFadedInByNinety) {
    const uint32_t window = popup(304, 16, 255);
    EXPECT_EQ(windows(), std::vector<uint32_t>{window});
    const std::vector<uint32_t> children = kit::widget_children(window);
    ASSERT_EQ(children.size(), 2u) << kit::dump_widget_tree(window);
    const uint32_t centre = children[0], label = children[1];
    EXPECT_EQ(id_of(kit::r32(centre + game::mem::widget::image)), 0x1C4);
    EXPECT_EQ(kit::rs16(centre + game::mem::widget::x), 8);
    EXPECT_EQ(kit::rs16(centre + game::mem::widget::y), 112);
    EXPECT_EQ(kit::r16(centre + game::mem::widget::width), 312u) << "to x 320";
    EXPECT_EQ(kit::r16(centre + game::mem::widget::height), 16u) << "to y 128";
    EXPECT_EQ(kit::rs16(label + game::mem::widget::x), 12);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::y), 116);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_right), 316);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_bottom), 132);
    EXPECT_EQ(kit::read_string(kit::r32(kit::r32(label + game::mem::widget::class_data))), "abc");
    EXPECT_EQ((std::array<int, 4>{kit::r8(label + game::mem::widget::red), kit::r8(label + game::mem::widget::green), kit::r8(label + game::mem::widget::blue),
                                  kit::r8(label + game::mem::widget::alpha)}),
              (std::array<int, 4>{200, 150, 100, 0}));
    for (const kit::WidgetNode& n : kit::widget_tree(window)) EXPECT_EQ(n.alpha, 0) << "the whole tree starts invisible";
    EXPECT_EQ(fade_in(window), (std::vector<int>{90, 180, 255}));
    for (const kit::WidgetNode& n : kit::widget_tree(window)) EXPECT_EQ(n.alpha, 255);
    EXPECT_EQ(kit::r8(window + game::mem::widget::state), 3) << "opened, then made active by the list";
    kit::call(game::WidgetListRemove, window_list_, window);
    kit::call(fn::group_destroy, window, 3);
    EXPECT_EQ(leaked(), 0u);
}

// A target the first step reaches (t - 90 not above the alpha) ends the fade at once; a width
// over the screen's puts the frame's left edge below 0; a pop-up made unlisted stays out.
TEST_F(PopupTest, TargetsThatEndTheFadeAtOnceAndWideTexts) {
    const struct {
        uint32_t target;
        std::vector<int> alphas;
    } cases[] = {{60, {60}}, {0, {0}}, {90, {90}}, {91, {90, 91}}};
    for (const auto& c : cases) {
        const uint32_t window = popup(100, 20, c.target);
        EXPECT_EQ(fade_in(window), c.alphas) << "target " << c.target;
        kit::call(game::WidgetListRemove, window_list_, window);
        kit::call(fn::group_destroy, window, 3);
    }
    const uint32_t wide = popup(330, 10, 255, 0);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(kit::rs16(kit::widget_children(wide)[0] + game::mem::widget::x), -5);
    EXPECT_EQ(kit::rs16(label_of(wide) + game::mem::widget::x), -1);
    kit::call(fn::group_destroy, wide, 3);
    EXPECT_EQ(leaked(), 0u);
}

// A, B, C-up and C-down close it: the alpha falls by 90 a pass while above 90, then 0 with
// state 6, and the list frees it. Z, L, R, Start, the directions, C-left and C-right do nothing.
TEST_F(PopupTest, FourButtonsCloseItWithAFadeAndTheOthersDoNothing) {
    for (uint32_t b : {button::a, button::b, button::c_up, button::c_down}) {
        const uint32_t window = popup(100, 20, 255);
        fade_in(window);
        EXPECT_EQ(press(b), 0u);
        EXPECT_EQ(kit::r8(window + game::mem::widget::state), 5) << "button " << b;
        std::vector<int> alphas;
        while (!windows().empty() && alphas.size() < 10) {
            list_update();
            alphas.push_back(kit::r8(window + game::mem::widget::alpha));
        }
        EXPECT_EQ(alphas, (std::vector<int>{165, 75, 0})) << "button " << b;
        EXPECT_TRUE(windows().empty());
        EXPECT_EQ(leaked_after_drain(), 0u) << "button " << b << ": freed through the free queue";
    }
    const uint32_t window = popup(100, 20, 255);
    fade_in(window);
    for (uint32_t b : {button::z, button::l, button::r, button::start, button::up, button::down, button::left,
                       button::right, button::c_left, button::c_right}) {
        EXPECT_EQ(press(b), 0u);
        EXPECT_EQ(kit::r8(window + game::mem::widget::state), 3) << "button " << b;
    }
}

// The usual entry: the box as wide as the text (plus the frame's 8) when it fits the width
// given, else that width with the text wrapped and the box taller; the text colour and its
// alpha as the fade's target, the box colour's alpha kept beside it.
TEST_F(PopupTest, NewTextWidgetSizesTheBoxFromTheText) {
    kit::w32(0x800D968C, font_);
    const uint32_t short_text = kit::alloc_string("ab cd");
    const uint32_t long_text = kit::alloc_string("ab cd ef gh ij kl mn op qr st");
    const uint32_t colours = kit::alloc(8, 8);
    for (uint32_t i = 0; i < 8; i++) kit::w8(colours + i, static_cast<uint8_t>(std::array<int, 8>{225, 224, 223, 200, 50, 51, 52, 150}[i]));
    const uint32_t text_w = kit::call(game::FontTextWidthDefault, font_, short_text).u32();
    const uint32_t line_h = kit::call(game::FontWrappedTextHeightDefault, font_, short_text, 0, text_w).u32();
    struct Case {
        uint32_t text, most, width;
        bool taller;
    } cases[] = {{short_text, 150, text_w, false}, {long_text, 40, 40, true}};
    for (const Case& c : cases) {
        const uint32_t box = kit::call(game::NewTextWidget, c.text, c.most, colours, colours + 4, 1).u32();
        const uint32_t centre = kit::widget_children(box).at(0), label = label_of(box);
        EXPECT_EQ(kit::r16(centre + game::mem::widget::width), c.width + 8) << "most " << c.most;
        const uint32_t h = kit::r16(centre + game::mem::widget::height);
        if (c.taller) {
            EXPECT_GT(h, line_h + 5);
        } else {
            EXPECT_EQ(h, line_h + 5);
        }
        EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_right) - kit::rs16(label + game::mem::widget::x), static_cast<int>(c.width));
        EXPECT_EQ((std::array<int, 3>{kit::r8(label + game::mem::widget::red), kit::r8(label + game::mem::widget::green), kit::r8(label + game::mem::widget::blue)}),
                  (std::array<int, 3>{225, 224, 223}));
        EXPECT_EQ(kit::r8(0x800DEAF0), 200);
        EXPECT_EQ(kit::r8(0x800DEAF1), 150);
        EXPECT_EQ(windows().back(), box);
        kit::call(game::WidgetListRemove, window_list_, box);
        kit::call(fn::group_destroy, box, 3);
    }
    EXPECT_EQ(leaked(), 0u);
}

// The text-list page: Left goes to the inner list (the first word of the page's class data)
// with the page's other registers; B leaves the page with no choice and hands it back.
TEST_F(PopupTest, TextListPageLeftAndB) {
    const uint32_t inner_class = recording_class({13}, [](uint8_t*, recomp_context*) { return 0x1234u; });
    const uint32_t inner = widget_of(inner_class);
    const uint32_t page = widget_of(kit::r32(new_group() + game::mem::widget::vtable));
    const uint32_t data = kit::alloc(8, 8);
    kit::w32(data, inner);
    kit::w32(page + game::mem::widget::class_data, data);
    kit::w16(page + game::mem::widget::half_5e, 2);
    EXPECT_EQ(kit::call(game::func_80044970, 0, page, 5, 6).u32(), 0x1234u);
    const auto calls = rec().calls_of("slot 13");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], inner);
    EXPECT_EQ(calls[0].args[2], 5u);
    EXPECT_EQ(calls[0].args[3], 6u);
    EXPECT_EQ(kit::call(game::func_80044A30, 0, page).u32(), page);
    EXPECT_EQ(kit::r16(page + game::mem::widget::half_5e), 0u);
}

}  // namespace
}  // namespace kittest
