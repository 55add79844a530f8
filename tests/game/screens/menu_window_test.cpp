// MenuWindow: the nine frame pieces from their pictures' sizes (flag 1 moving the right-hand
// pieces a pixel), the two constructors with the close handler they install, the selection
// clamped to the list, the list colours, the image release and the small forwarders.
#include "game/screens/screens_kit_fixture.h"
#include "memory/memory.h"

namespace kittest {
namespace {

class MenuWindowTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Border pictures of distinct sizes: w x h.
        size_of(0x1C3, 8, 5);   // top
        size_of(0x1C2, 8, 6);   // bottom
        size_of(0x1C0, 4, 8);   // left
        size_of(0x1C1, 7, 8);   // right
        size_of(0x1BC, 3, 4);   // top-left
        size_of(0x1BD, 9, 2);   // top-right
        size_of(0x1BE, 6, 3);   // bottom-right
        size_of(0x1BF, 2, 7);   // bottom-left
        kit::w32(game::mem::close_handler, 0x80012340);
    }
    static uint32_t window() {
        const uint32_t w = kit::call(game::operator_new, 0xB0).u32();
        kit::call(game::WidgetGroupInit, w);
        kit::w32(w + game::mem::widget::vtable, kMenuWindowVtable);
        return w;
    }
    static uint32_t rect(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
        const uint32_t r = kit::alloc(8, 8);
        kit::w16(r, x0);
        kit::w16(r + 2, y0);
        kit::w16(r + 4, x1);
        kit::w16(r + 6, y1);
        return r;
    }
    static uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const uint32_t c = kit::alloc(4, 4);
        kit::w8(c, r);
        kit::w8(c + 1, g);
        kit::w8(c + 2, b);
        kit::w8(c + 3, a);
        return c;
    }
    struct Box {
        int x0, y0, x1, y1;
        bool operator==(const Box&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Box& b) {
            return o << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
        }
    };
    // The inclusive rectangle a piece covers.
    static Box box_of(uint32_t w) {
        const int x = kit::rs16(w + game::mem::widget::x), y = kit::rs16(w + game::mem::widget::y);
        return {x, y, x + kit::r16(w + game::mem::widget::width) - 1, y + kit::r16(w + game::mem::widget::height) - 1};
    }
    void destroy(uint32_t w) {
        kit::call(fn::group_destroy, w, 3);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
};

// Each piece spans its table rectangle (sizes w x h of its own picture); flag 1 moves the
// right edge and the right corners one pixel right and widens nothing else. The window stands
// at the top-left corner's place; the border pieces clip to the whole screen; all black.
TEST_F(MenuWindowTest, FramePiecesFromPictureSizesAndTheFlagMovesTheRightOnes) {
    for (uint32_t flag : {0u, 1u}) {
        const int e = static_cast<int>(flag);
        const uint32_t w = window();
        kit::call(game::MenuWindowFrame, w, rect(40, 50, 200, 150), flag);
        const struct {
            uint32_t field;
            uint16_t id;
            Box box;
        } cases[] = {
            {0x80, 0x1C4, {40, 50, 200, 150}},
            {0x88, 0x1C3, {40, 45, 200, 50}},
            {0x90, 0x1C2, {40, 150, 200, 156}},
            {0x84, 0x1C0, {35, 50, 39, 150}},
            {0x8C, 0x1C1, {201 + e, 50, 208 + e, 150}},
            {0x94, 0x1BC, {36, 46, 39, 50}},
            {0x98, 0x1BD, {201 + e, 48, 210 + e, 50}},
            {0x9C, 0x1BE, {201 + e, 150, 207 + e, 153}},
            {0xA0, 0x1BF, {37, 150, 39, 157}},
        };
        for (const auto& c : cases) {
            const uint32_t piece = kit::r32(w + c.field);
            EXPECT_EQ(id_of(kit::r32(piece + game::mem::widget::image)), c.id) << "flag " << flag;
            EXPECT_EQ(box_of(piece), c.box) << "flag " << flag << ", piece 0x" << std::hex << c.id;
            EXPECT_EQ(kit::r8(piece + game::mem::widget::red) + kit::r8(piece + game::mem::widget::green) + kit::r8(piece + game::mem::widget::blue), 0);
            if (c.field != 0x80) {
                EXPECT_EQ((std::array<int, 4>{kit::rs16(piece + game::mem::widget::clip_left), kit::rs16(piece + game::mem::widget::clip_top),
                                              kit::rs16(piece + game::mem::widget::clip_right), kit::rs16(piece + game::mem::widget::clip_bottom)}),
                          (std::array<int, 4>{0, 0, 320, 240}));
            }
        }
        EXPECT_EQ(kit::rs16(w + game::mem::widget::x), 36);
        EXPECT_EQ(kit::rs16(w + game::mem::widget::y), 46);
        EXPECT_EQ(kit::widget_children(w).size(), 9u);
        destroy(w);
    }
}

// The full-height constructor with width 201: half 100, the list from x 59 to 261 over the
// whole height, the frame's inner area from 60 - margin to 260 + margin; the close handler
// swapped for the window-closing one (the old kept), the caller's word and the margin stored.
TEST_F(MenuWindowTest, FullHeightWindowOfWidth201) {
    const uint32_t w = window();
    EXPECT_EQ(kit::call(game::func_800459A4, w, 9, 201, rgba(10, 20, 30, 40), 0xABCD, 6).u32(), w);
    EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), kMenuWindowVtable);
    EXPECT_EQ(kit::r32(game::mem::saved_close_handler), 0x80012340u);
    EXPECT_EQ(kit::r32(game::mem::close_handler), game::fn::func_80045640);
    EXPECT_EQ(box_of(kit::r32(w + 0x80)), (Box{54, 0, 266, 240}));
    const uint32_t list = kit::r32(w + 0x7C);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::x), 59);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::y), 0);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_left), 59);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_right), 261);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_bottom), 240);
    EXPECT_EQ(kit::r8(list + game::mem::widget::red), 10);
    EXPECT_EQ(kit::r8(list + game::mem::widget::alpha), 40);
    EXPECT_EQ(kit::r32(w + 0xA4), 0u);
    EXPECT_EQ(kit::r32(w + 0xAC), 0xABCDu);
    EXPECT_EQ(kit::r16(w + 0xAA), 6u);
    EXPECT_EQ(kit::r16(w + 0xA8), 0u);
    destroy(w);
}

// The constructor with a title: the frame around its rectangle, a title text in its own
// rectangle and colour, the list at its rectangle's corner clipped to it.
TEST_F(MenuWindowTest, WindowWithATitle) {
    const uint32_t w = window();
    const uint32_t title = kit::alloc_string("ab");
    kit::call(game::func_8004568C, w, 4, title, rect(30, 40, 290, 200), rect(50, 45, 270, 60), rect(60, 70, 260, 190),
              rgba(1, 2, 3, 4), rgba(5, 6, 7, 8), 0x77);
    EXPECT_EQ(box_of(kit::r32(w + 0x80)), (Box{30, 40, 290, 200}));
    const uint32_t text = kit::r32(w + 0xA4), list = kit::r32(w + 0x7C);
    EXPECT_EQ(kit::read_string(kit::r32(kit::r32(text + game::mem::widget::class_data))), "ab");
    EXPECT_EQ(kit::rs16(text + game::mem::widget::x), 50);
    EXPECT_EQ(kit::rs16(text + game::mem::widget::y), 45);
    EXPECT_EQ(kit::r8(text + game::mem::widget::blue), 3);
    EXPECT_EQ((std::array<int, 4>{kit::rs16(list + game::mem::widget::x), kit::rs16(list + game::mem::widget::y), kit::rs16(list + game::mem::widget::clip_right),
                                  kit::rs16(list + game::mem::widget::clip_bottom)}),
              (std::array<int, 4>{60, 70, 260, 190}));
    EXPECT_EQ(kit::r8(list + game::mem::widget::green), 6);
    EXPECT_EQ(kit::r32(w + 0xAC), 0x77u);
    EXPECT_EQ(kit::r16(kit::r32(list + game::mem::widget::class_data) + game::mem::list_data::capacity), 4u);
    destroy(w);
}

// The selection: inside the list as given, past the end the last entry, on an empty list
// 0xFFFF; a window whose list has no class data is left alone. Entries go in through the
// window; the list's Down comes through func_80045ED8.
TEST_F(MenuWindowTest, SelectionIsClampedToTheList) {
    const uint32_t w = window();
    kit::call(game::func_800459A4, w, 9, 100, rgba(1, 1, 1, 1), 0, 0);
    const uint32_t list = kit::r32(w + 0x7C), data = kit::r32(list + game::mem::widget::class_data);
    kit::call(game::SetListSelection, w, 3);
    EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 0xFFFFu) << "empty list";
    for (int i = 0; i < 3; i++) EXPECT_EQ(kit::call(game::ScreenListAdd, w, rect_row(10)).u32(), 1u);
    const struct {
        uint32_t asked, got;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {0x10000, 0}, {70, 2}};
    for (const auto& c : cases) {
        kit::call(game::SetListSelection, w, c.asked);
        EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), c.got) << "asked " << c.asked;
    }
    kit::call(game::SetListSelection, w, 1);
    EXPECT_EQ(kit::call(game::func_80045ED8, w).u32(), 0u);
    EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 2u);
    const uint32_t bare = window();
    kit::w32(bare + 0x7C, new_group());
    kit::call(game::SetListSelection, bare, 5);  // nothing to clamp, nothing written
    kit::call(fn::group_destroy, kit::r32(bare + 0x7C), 3);
    kit::call(fn::group_destroy, bare, 3);
    destroy(w);
}

// The list colours: only a list takes them (start a, end b, period v, pulse restarted from a).
// The centre piece takes a colour; a widget tree is moved and updated; an image goes to the
// free queue (0 and a widget without one do nothing).
TEST_F(MenuWindowTest, ColoursMovesAndImageRelease) {
    const uint32_t w = window();
    kit::call(game::func_800459A4, w, 2, 100, rgba(1, 1, 1, 1), 0, 0);
    const uint32_t list = kit::r32(w + 0x7C), data = kit::r32(list + game::mem::widget::class_data);
    kit::call(game::func_80045530, list, rgba(10, 20, 30, 40), rgba(50, 60, 70, 80), 9);
    std::vector<int> got;
    for (uint32_t i = 1; i < 0x10; i++) got.push_back(kit::r8(data + i));
    EXPECT_EQ(got, (std::vector<int>{1, 10, 50, 20, 60, 30, 70, 40, 80, 9, 0, 10, 20, 30, 40}));
    const uint32_t group = new_group();
    kit::call(game::func_80045530, group, rgba(10, 20, 30, 40), rgba(50, 60, 70, 80), 9);  // not a list: nothing
    kit::call(game::func_80046720, w, rgba(9, 8, 7, 6));
    EXPECT_EQ(kit::r8(kit::r32(w + 0x80) + game::mem::widget::red), 9);
    EXPECT_EQ(kit::r8(kit::r32(w + 0x80) + game::mem::widget::alpha), 6);
    const uint32_t child = rect_row(4);
    add(group, child);
    kit::call(game::WidgetSetPosition, group, 10, 10);
    kit::call(game::WidgetSetPosition, child, 15, 12);
    EXPECT_EQ(kit::call(game::func_800466B8, group, 100, 50).u32(), 0u);
    EXPECT_EQ(kit::rs16(child + game::mem::widget::x), 105);
    EXPECT_EQ(kit::rs16(child + game::mem::widget::y), 52);
    kit::call(game::ReleaseImageAt6C, 0);
    kit::call(game::ReleaseImageAt6C, child);
    EXPECT_EQ(kit::r16(kFreeQueue + 0x800), 0u);
    const uint32_t item = picture(0x55);
    const uint32_t image = kit::call(game::ImageWidgetInit, new_widget(), item).u32();
    kit::call(game::ReleaseImageAt6C, image);
    EXPECT_EQ(kit::r32(image + game::mem::widget::image), 0u) << "the word cleared at once";
    EXPECT_TRUE(released_images().empty());
    drain();
    EXPECT_EQ(released_images(), std::vector<uint32_t>{item});
    kit::call(fn::image_destroy, image, 3);
    kit::call(fn::group_destroy, group, 3);
    destroy(w);
}

}  // namespace
}  // namespace kittest
