// The text frame (layout at construction, growing upward for a tall text and back, style 0,
// a text longer than the label's buffer, destruction), the free-standing label, the pop-up
// window class and the message box that tells its owner.
#include "cinematic_fixture.h"
#include "memory/memory.h"

namespace cinetest {
namespace {

// The frame is built in game memory by the game's own constructor. The helpers then read its
// label, backdrop and picture pointers afresh from the frame at each use, so nothing has to be
// kept in step on the host side.
class TextFrameTest : public CinematicTest {
protected:
    // A frame over {10, 100, 200, 130} with margins 6 and 4, text colour 1, 2, 3, 4.
    uint32_t make_frame(uint32_t style) {
        // The constructor takes the rectangle and the colour by address, so both are first laid
        // out in game memory: four halfwords (left, top, right, bottom) and four bytes.
        const uint32_t rect = kit::alloc(8), colour = kit::alloc(4);
        const uint16_t r[4] = {10, 100, 200, 130};
        for (uint32_t k = 0; k < 4; k++) {
            kit::w16(rect + 2 * k, r[k]);
            kit::w8(colour + k, static_cast<uint8_t>(1 + k));
        }
        // The frame comes from the game's own allocator because the destruction test has the game
        // release it again and compares the leak count.
        const uint32_t frame = kit::call(game::operator_new, game::mem::text_frame::size).u32();
        EXPECT_EQ(kit::call(game::TextFrameInit, frame, rect, 6, 4, colour, style).u32(), frame);
        return frame;
    }
    static uint32_t label(uint32_t f) { return kit::r32(f + game::mem::text_frame::label); }
    static uint32_t backdrop(uint32_t f) { return kit::r32(f + game::mem::text_frame::backdrop); }
    static uint32_t picture(uint32_t f) { return kit::r32(f + game::mem::text_frame::picture); }
    static void set_text(uint32_t f, const std::string& s) {
        // A table entry is 8 bytes with the function's address in its second word, so entry 25 is
        // read at 8 * 25 + 4 = 204. Going through the table runs the frame's own text setter,
        // layout included, rather than the label's.
        kit::call(kit::r32(kit::r32(f + game::mem::widget::vtable) + 8 * 25 + 4), f, kit::alloc_string(s));
    }
    static std::vector<uint8_t> colour(uint32_t w) { return kit::read_bytes(w + game::mem::widget::red, 4); }
};

TEST_F(TextFrameTest, ConstructionLaysOutTheRectangle) {
    const uint32_t f = make_frame(1);
    EXPECT_EQ(kit::r32(f + game::mem::widget::vtable), game::mem::text_frame_vtable);
    EXPECT_EQ(kit::r32(f + game::mem::text_frame::style), 1u);
    EXPECT_EQ(args_of("Backdrop"), (std::vector<std::vector<uint32_t>>{{f, 0, 10, 100, 200, 130}}));
    EXPECT_EQ(args_of("LoadBundleImage"), (std::vector<std::vector<uint32_t>>{{451}}));
    // Backdrop, picture and label are the frame's children, in that order.
    std::vector<uint32_t> children;
    // Follows the child list from the first child along the next links until a zero link, so both
    // the members and their order are compared.
    for (uint32_t c = kit::r32(f + game::mem::widget::first_child); c != 0; c = kit::r32(c + game::mem::widget::next)) children.push_back(c);
    EXPECT_EQ(children, (std::vector<uint32_t>{backdrop(f), picture(f), label(f)}));
    EXPECT_EQ(colour(backdrop(f)), (std::vector<uint8_t>{0, 0, 0, 255}));
    // The picture along the top edge, rows 89 to 99.
    EXPECT_EQ(kit::rs16(picture(f) + game::mem::widget::x), 10);
    // The picture is 11 rows high and ends just above the frame: 100 - 11 = 89. Both edges count
    // in a width, hence 200 - 10 + 1 = 191.
    EXPECT_EQ(kit::rs16(picture(f) + game::mem::widget::y), 89);
    EXPECT_EQ(kit::r16(picture(f) + game::mem::widget::width), 191);
    EXPECT_EQ(kit::r16(picture(f) + game::mem::widget::height), 11);
    EXPECT_EQ(colour(picture(f)), (std::vector<uint8_t>{0, 0, 0, 255}));
    // The label in by the margins, 5 short of the right edge.
    EXPECT_EQ(placed(label(f)), (Placed{16, 104, 16, 104, 195, 126}));
    // Only the label takes the colour passed in; the backdrop and the picture checked above are
    // opaque black.
    EXPECT_EQ(colour(label(f)), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(label_text(label(f)), "first");
}

TEST_F(TextFrameTest, ATallTextMovesTheTopUpAndAShortOneBringsItBack) {
    // The bottom stays at 130 and the top is 130 less the larger of 30 and height + 8. Height 22
    // needs exactly 30 rows and leaves the top at 100; 23 needs 31 and gives 99; 40 needs 48 and
    // gives 82.
    const uint32_t f = make_frame(1);
    // The rectangle has 30 rows; a text needs its height and 2 x 4 rows of margin.
    const struct {
        const char* text;
        uint32_t height;
        int16_t top;
    } cases[] = {{"short", 20, 100}, {"just fits", 22, 100}, {"one more", 23, 99}, {"tall", 40, 82}, {"back", 10, 100}};
    // The cases share one frame and their order matters: "back" follows "tall", so it passes only
    // if the top is worked out from the original rectangle and not from the last layout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The measured height has to be set before the text, since the layout happens inside the
        // text setter.
        label_height_ = c.height;
        set_text(f, c.text);
        EXPECT_EQ(label_text(label(f)), c.text);
        const int16_t top = c.top;
        EXPECT_EQ(placed(backdrop(f)), (Placed{10, top, 10, top, 200, 130}));
        EXPECT_EQ(kit::r16(backdrop(f) + game::mem::widget::width), 191);
        // Top and bottom rows both count: with the top at 82 the backdrop is 130 - 82 + 1 = 49
        // rows high.
        EXPECT_EQ(kit::r16(backdrop(f) + game::mem::widget::height), 130 - top + 1);
        // The picture rides on the top edge. With the top at 82 it covers rows 71 to 81.
        EXPECT_EQ(placed(picture(f)), (Placed{10, static_cast<int16_t>(top - 11), 10, static_cast<int16_t>(top - 11), 200,
                                              static_cast<int16_t>(top - 1)}));
        // The label's top moves with the frame, 4 rows below it, while its right and bottom limits
        // stay at 195 and 126.
        EXPECT_EQ(placed(label(f)), (Placed{16, static_cast<int16_t>(top + 4), 16, static_cast<int16_t>(top + 4), 195, 126}));
    }
    // The rectangle kept is the one given at construction.
    EXPECT_EQ(kit::r16(f + game::mem::text_frame::rect + 2), 100);
}

TEST_F(TextFrameTest, StyleZeroChangesTheTextButNotTheLayout) {
    const uint32_t f = make_frame(0);
    const Placed b = placed(backdrop(f)), p = placed(picture(f)), l = placed(label(f));
    // A height of 60 would need 68 rows and lift the top to 62, so a layout run by mistake would
    // show in the three placements taken just before.
    label_height_ = 60;
    // Drops the calls recorded during construction, so the count of LabelHeight below belongs to
    // the text change alone.
    rec().clear();
    set_text(f, "a long line");
    EXPECT_EQ(label_text(label(f)), "a long line");
    EXPECT_EQ(count_of("LabelHeight"), 0u);
    EXPECT_EQ(placed(backdrop(f)), b);
    EXPECT_EQ(placed(picture(f)), p);
    EXPECT_EQ(placed(label(f)), l);
}

// The label's buffer holds 255 characters and the NUL: a longer text is cut, and the heap
// around the buffer is left whole (the frame is then destroyed without a trace).
TEST_F(TextFrameTest, ALongerTextIsCutToTheLabelsBufferAndDestroyingReleasesAll) {
    // Taken before the frame exists, so the frame and whatever its construction allocates must be
    // gone again for the counts to match at the end.
    const uint32_t before = leaked();
    const uint32_t f = make_frame(1);
    set_text(f, std::string(300, 'a'));
    EXPECT_EQ(label_text(label(f)), std::string(255, 'a'));
    // The child addresses are read now because the frame's memory is released by the destructor
    // and must not be read afterwards.
    const uint32_t pic = picture(f), back = backdrop(f);
    rec().clear();
    // Calls the destructor through table entry 1 (8 + 4 is its address word). The crash guard
    // turns a fault during the release into a failed check.
    const auto crash = kit::crashed([&] { kit::call(kit::r32(kit::r32(f + game::mem::widget::vtable) + 8 + 4), f, 3); });
    EXPECT_FALSE(crash.has_value());
    EXPECT_EQ(args_of("ReleasePicture"), (std::vector<std::vector<uint32_t>>{{pic}, {back}}));
    EXPECT_EQ(leaked(), before);
}

// The arguments are the text, the buffer size, the position, the right and bottom limits and the
// four colour bytes. The position also serves as the left and top of the clip rectangle, which is
// why 30, 40 appears twice in the placement.
TEST_F(TextFrameTest, MakeTextLabelPlacesAndClipsALabel) {
    const uint32_t l = kit::call(game::MakeTextLabel, kit::alloc_string("hi"), 64, 30, 40, 90, 50, 9, 8, 7, 6).u32();
    EXPECT_EQ(label_text(l), "hi");
    EXPECT_EQ(placed(l), (Placed{30, 40, 30, 40, 90, 50}));
    EXPECT_EQ(kit::read_bytes(l + game::mem::widget::red, 4), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(kit::r16(kit::r32(l + game::mem::widget::class_data) + 4), 64);  // the buffer's size
}

// ---- Pop-up windows and message boxes ----

class PopupTest : public CinematicTest {
protected:
    // Builds a window of 132 bytes from the game's heap; the value given is kept in the window and
    // later picks the party member in the character screen test.
    uint32_t popup(uint32_t value) {
        const uint32_t w = kit::call(game::operator_new, 132).u32();
        return kit::call(game::PopupWindowInit, w, value).u32();
    }
};

TEST_F(PopupTest, InitConfirmAndTheListButtons) {
    const uint32_t w = popup(2);
    EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), game::mem::popup_vtable);
    EXPECT_EQ(kit::r32(w + game::mem::popup_window::value), 2u);
    EXPECT_EQ(kit::r32(w + game::mem::popup_window::list), 0u);
    EXPECT_EQ(args_of("PopupContents"), (std::vector<std::vector<uint32_t>>{{w}}));

    // Without a list Up and Down do nothing; with one they reach its Up and Down.
    rec().clear();
    EXPECT_EQ(kit::call(fn::popup_up, w, 1, 2).u32(), 0u);
    EXPECT_EQ(kit::call(fn::popup_down, w, 1, 2).u32(), 0u);
    EXPECT_TRUE(rec().names().empty());
    const uint32_t list = widget_of(recording_class({11, 12}));
    kit::w32(w + game::mem::popup_window::list, list);
    EXPECT_EQ(kit::call(fn::popup_up, w, 1, 2).u32(), 0u);
    EXPECT_EQ(kit::call(fn::popup_down, w, 3, 4).u32(), 0u);
    const auto calls = rec().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "slot 11");
    EXPECT_EQ(calls[1].name, "slot 12");
    // Compares the first three arguments: the object, which must be the list and not the window,
    // then the two values handed on unchanged.
    EXPECT_EQ((std::vector<uint32_t>(calls[0].args.begin(), calls[0].args.begin() + 3)), (std::vector<uint32_t>{list, 1, 2}));
    EXPECT_EQ((std::vector<uint32_t>(calls[1].args.begin(), calls[1].args.begin() + 3)), (std::vector<uint32_t>{list, 3, 4}));

    // Confirm: sound 1870, then the window and its children close.
    const uint32_t child = new_group();
    // The child shows that closing reaches below the window: both must end in state 5.
    add(w, child);
    EXPECT_EQ(kit::call(fn::popup_confirm, w).u32(), 0u);
    EXPECT_EQ(voices(), std::vector<uint32_t>{1870});
    EXPECT_EQ(kit::r8(w + game::mem::widget::state), 5);
    EXPECT_EQ(kit::r8(child + game::mem::widget::state), 5);
}

// Widths and heights come from the font: a text of n letters is 5n wide here, and the wrapped
// height is the double's answer.
TEST_F(PopupTest, TheBoxFitsTheTextUpTo150PixelsAndTellsItsOwner) {
    rec().at(0x800AB470, "WrappedHeight", 4, [](uint8_t*, recomp_context*) { return 24u; });
    const uint32_t owner = widget_of(recording_class({16}));
    // At 5 pixels a letter, 10 letters give 50 and 30 give exactly 150; 31 would be 155 and 60
    // would be 300, and both are held at 150.
    const struct {
        uint32_t letters, width;
    } cases[] = {{10, 50}, {30, 150}, {31, 150}, {60, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        rec().clear();
        const uint32_t text = kit::alloc_string(std::string(c.letters, 'b'));
        kit::call(game::BuildTextBox, owner, text);
        ASSERT_EQ(args_of("WrappedHeight").size(), 1u);
        EXPECT_EQ(args_of("WrappedHeight")[0], (std::vector<uint32_t>{font_, text, 0, c.width}));
        ASSERT_EQ(args_of("FinishTextWidget").size(), 1u);
        // The box is 16 wider than the text and 10 higher than the wrapped height: 50 becomes 66,
        // 150 becomes 166, and the double's 24 becomes 34.
        EXPECT_EQ(args_of("FinishTextWidget")[0],
                  (std::vector<uint32_t>{text, c.width + 16, 34, 225, 225, 225, 255, 0, 0, 0, 255, 1}));
    }
}

TEST_F(PopupTest, AButtonOnTheBoxCallsTheOwnerThenClosesIt) {
    const uint32_t owner = widget_of(recording_class({16}));
    uint32_t box = 0;
    // This double hands back a real widget and remembers its address, so the owner and callbacks
    // that BuildTextBox stores in the box can be read afterwards.
    rec().at(game::fn::FinishTextWidget, "FinishTextWidget", 12, [&box](uint8_t*, recomp_context*) {
        box = kit::call(game::WidgetInit, new_widget()).u32();
        return box;
    });
    kit::call(game::BuildTextBox, owner, kit::alloc_string("done"));
    ASSERT_NE(box, 0u);
    EXPECT_EQ(kit::r32(box + 0x40), owner);
    EXPECT_EQ(kit::r32(box + 0x18), fn::forward_and_close);
    EXPECT_EQ(kit::r32(box + 0x1C), fn::forward_and_close);
    for (uint32_t callback : {0x18u, 0x1Cu}) {
        rec().clear();
        // The state is put back to 3 before each callback, otherwise the 5 left by the first one
        // would satisfy the check for the second.
        kit::w8(box + game::mem::widget::state, 3);
        EXPECT_EQ(kit::call(kit::r32(box + callback), 0, box).u32(), 0u);
        ASSERT_EQ(rec().names(), std::vector<std::string>{"slot 16"});
        EXPECT_EQ(rec().calls()[0].args[0], owner);
        EXPECT_EQ(kit::r8(box + game::mem::widget::state), 5);
    }
}

// With the paged menu open, the character panel of the box owner's member is refreshed and
// the inventory screen's two lists take their texts again.
TEST_F(PopupTest, AnOpenCharacterScreenIsRefreshed) {
    const uint32_t party = kit::alloc(0x28);
    // Four recognisable member addresses. The owner was made with value 2, so the panel must be
    // given 0x80E00000 + 0x200.
    for (uint32_t i = 0; i < 4; i++) kit::w32(party + 4 * i, 0x80E00000 + 0x100 * i);
    kit::w32(game::mem::party_record, party);
    const uint32_t owner = popup(2);
    // The path to the lists is menu, its class data, the page at +4, then the panel at +0x80 and
    // the inventory at +0x88, whose lists sit at +0x94 and +0xA0. Each case cuts this path at a
    // different link.
    const uint32_t menu = kit::alloc(game::mem::widget::size), data = kit::alloc(8), page = kit::alloc(0x90), inventory = kit::alloc(0xA4);
    kit::w32(menu + game::mem::widget::class_data, data);
    const uint32_t panel = kit::alloc(game::mem::widget::size);
    const uint32_t lists = recording_class({25});
    const uint32_t a = widget_of(lists), b = widget_of(lists);
    kit::w32(inventory + 0x94, a);
    kit::w32(inventory + 0xA0, b);

    const struct {
        const char* what;
        bool menu, page, panel, inventory;
        std::vector<std::string> calls;
    } cases[] = {
        {"no menu", false, true, true, true, {}},
        {"no page", true, false, true, true, {}},
        {"panel only", true, true, true, false, {"RefreshCharacterPanel"}},
        {"both", true, true, true, true, {"RefreshCharacterPanel", "slot 25", "slot 25"}},
        {"inventory only", true, true, false, true, {"slot 25", "slot 25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::w32(game::mem::smode_main_window, c.menu ? menu : 0);
        kit::w32(data + 4, c.page ? page : 0);
        kit::w32(page + 0x80, c.panel ? panel : 0);
        kit::w32(page + 0x88, c.inventory ? inventory : 0);
        rec().clear();
        kit::call(game::BuildTextBox, owner, kit::alloc_string("ok"));
        std::vector<std::string> names;
        // Building the box records other calls too, so just the two kinds of refresh are kept, in
        // the order they happened.
        for (const auto& n : rec().names())
            if (n == "RefreshCharacterPanel" || n == "slot 25") names.push_back(n);
        EXPECT_EQ(names, c.calls);
        if (c.panel && c.menu && c.page) {
            EXPECT_EQ(args_of("RefreshCharacterPanel")[0], (std::vector<uint32_t>{panel, 0x80E00200}));
        }
        const auto slots = args_of("slot 25");
        if (!slots.empty()) {
            // Both lists share one recording class, so the object argument tells them apart: the
            // one at +0x94 goes first.
            EXPECT_EQ((std::vector<uint32_t>{slots[0][0], slots[1][0]}), (std::vector<uint32_t>{a, b}));
        }
    }
}

}  // namespace
}  // namespace cinetest
