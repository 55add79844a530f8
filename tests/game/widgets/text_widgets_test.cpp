// The text widgets (TextBox, ShadowTextBox, TextLabel) and the text helpers by widget kind:
// their buffers, measuring, drawing through the widget font (checked through the
// DrawImageRegion calls), the fade of their colours, the list-highlight hook and texts
// that hold conversions or do not fit.
#include <functional>

#include "game/widgets/widget_fixture.h"
#include "widgets/hooks.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// The heap tag on a block tells which code allocated it. A widget's class data carries this one,
// and its text buffer the tag of its class.
constexpr uint32_t kNewDeleteTag = 0x800D5264;
// Buffers from a constructor or a class's own set-text carry the class tag; one reallocated by
// WidgetSetText carries kHelpersTag instead, whatever the widget's class.
constexpr uint32_t kBoxTag = 0x800D5CF0, kShadowTag = 0x800D5DE0, kLabelTag = 0x800D5EF0, kHelpersTag = 0x800D6500;

// Shadow TextData fields.
constexpr uint32_t kDx = 0x14, kDy = 0x16, kShadowColour = 0x18, kShadowOn = 0x1C;

enum class Cls { box, shadow, label };
// What the three classes differ in, so that one test body can run over them all. The data sizes
// follow the fields: 16 bytes for the buffer, capacity and scales, 20 with the wrap edges, 32 with
// the shadow's offset, colour and switch. `kind` is what virtual slot 2 answers.
struct ClassInfo {
    const char* name;
    GameFunction init;
    uint32_t vtable, tag, data_size, kind;
    uint32_t render, width, height, destroy;
    uint32_t set_text;
};
// The records are static, so a reference to one stays valid for as long as the tests run; the
// paths built further down keep such references in their lambdas.
const ClassInfo& info(Cls c) {
    static const ClassInfo box{
        "TextBox",          game::TextBoxInit,   0x800D5D10,           kBoxTag,   20, 1, fn::text_box_render,
        fn::text_box_width, fn::text_box_height, fn::text_box_destroy, 0x800AE5B8};
    static const ClassInfo shadow{
        "ShadowTextBox",   game::ShadowTextBoxInit, 0x800D5E18,        kShadowTag,         32,        2,
        fn::shadow_render, fn::shadow_width,        fn::shadow_height, fn::shadow_destroy, 0x800AEEC8};
    static const ClassInfo label{"TextLabel", game::TextLabelInit, 0x800D5F10,      kLabelTag,        16,
                                 0,           fn::label_render,    fn::label_width, fn::label_height, fn::label_destroy,
                                 0x800AF4A4};
    return c == Cls::box ? box : c == Cls::shadow ? shadow : label;
}

class TextWidgetTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        heap_ = std::make_unique<GuardedHeap>(rec());
        record_draws();
        FontDesc s;
        s.widths = std::vector<uint16_t>(16, 5);  // cells 6 x 8; 'a' .. 'o' 5 pixels wide
        font_ = plant_font(s);
        // The planted character map runs over the widget globals: set them after it.
        kit::w32(game::mem::widget_font, font_);
        kit::wf32(game::mem::fade, 1.0f);
        // A child of this class gives back the list address it gets plus 0x40. A render that ends
        // 0x40 further than its glyphs account for has therefore drawn its child, and passed the
        // list on to it.
        child_table_ = recording_class({8}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 0x40; });
    }

    // A text widget made as the game makes one; text nullptr passes 0.
    uint32_t make(Cls c, const char* text, uint16_t size = 400) {
        return kit::call(info(c).init, new_widget(), text ? kit::alloc_string(text) : 0u, size).u32();
    }
    // Class data starts with the buffer's address, followed by the 16-bit capacity at 4, the two
    // scales at 8 and 12 and, for the two box classes, the wrap edges at 0x10 and 0x12. The
    // helpers below read it afresh each time, since set-text may replace the buffer.
    static uint32_t data_of(uint32_t w) { return kit::r32(w + game::mem::widget::class_data); }
    static uint32_t buffer_of(uint32_t w) { return kit::r32(data_of(w)); }
    // The limit lies above the longest text a 16-bit capacity allows, so the end found is the
    // text's own NUL and not the limit.
    static std::string text_of(uint32_t w) { return kit::read_string(buffer_of(w), 1u << 17); }
    static uint16_t capacity_of(uint32_t w) { return kit::r16(data_of(w) + 4); }
    // For the two box classes only: a label's record ends at 0x10, so this would write past it. A
    // label takes its span from the widget's clip edges.
    static void set_wrap(uint32_t w, int16_t left, int16_t right) {
        kit::w16(data_of(w) + 0x10, static_cast<uint16_t>(left));
        kit::w16(data_of(w) + 0x12, static_cast<uint16_t>(right));
    }
    static void set_clip(uint32_t w, int16_t left, int16_t right) {
        kit::w16(w + game::mem::widget::clip_left, static_cast<uint16_t>(left));
        kit::w16(w + game::mem::widget::clip_right, static_cast<uint16_t>(right));
    }
    // The rectangle is the one the caller lets the widget draw in, by default the whole 320 x 240
    // screen. The result is the end of the display list.
    uint32_t render(Cls c, uint32_t w, int16_t left = 0, int16_t top = 0, int16_t right = 320, int16_t bottom = 240) {
        return kit::call(info(c).render, w, kGfx, left, top, right, bottom).u32();
    }
    // Counts since the last rec().clear(), so a test that renders more than once has to clear in
    // between.
    uint32_t children_drawn() { return static_cast<uint32_t>(rec().calls_of("slot 8").size()); }
    GuardedHeap& heap() { return *heap_; }

    std::unique_ptr<GuardedHeap> heap_;
    uint32_t font_ = 0, child_table_ = 0;
};

// ---- Construction and destruction ----

TEST_F(TextWidgetTest, TheConstructorsSizeTheBufferByClassAndCopyTheText) {
    struct Case {
        Cls cls;
        const char* text;  // nullptr: no text
        uint16_t size;
        uint32_t bytes;
        const char* held;
    };
    // For the two box classes a size of 400 means as large as the text: "abcde" takes 5 + 1 = 6
    // bytes, and without a text it is 20. Other sizes are taken as given, and a label takes 400
    // literally too. The least is 2 bytes, and a text that does not fit is cut: "abc" in 3 bytes
    // becomes "ab".
    const Case cases[] = {
        {Cls::box, "abcde", 400, 6, "abcde"},
        {Cls::box, nullptr, 400, 20, "box"},
        {Cls::box, "", 0, 2, ""},
        {Cls::box, "", 400, 2, ""},
        {Cls::box, "abc", 50, 50, "abc"},
        {Cls::shadow, "abcde", 400, 6, "abcde"},
        {Cls::shadow, nullptr, 400, 20, "shd"},
        {Cls::shadow, "a", 1, 2, "a"},
        {Cls::label, "abcde", 400, 400, "abcde"},
        {Cls::label, "abc", 1, 2, "a"},
        {Cls::label, nullptr, 0, 2, "l"},
        {Cls::label, "abc", 3, 3, "ab"},
    };
    for (const Case& c : cases) {
        const ClassInfo& ci = info(c.cls);
        SCOPED_TRACE(std::string(ci.name) + " \"" + (c.text ? c.text : "(none)") + "\" size " + std::to_string(c.size));
        const uint32_t w = new_widget();
        // Counted after the widget's own record is allocated, so the two new blocks are the
        // constructor's: first the class data, then the buffer.
        const std::size_t before = heap().blocks().size();
        EXPECT_EQ(kit::call(ci.init, w, c.text ? kit::alloc_string(c.text) : 0u, c.size).u32(), w);
        ASSERT_EQ(heap().blocks().size(), before + 2);
        const GuardedHeap::Block data = heap().blocks()[before], buffer = heap().blocks()[before + 1];
        EXPECT_EQ(data.size, ci.data_size);
        EXPECT_EQ(data.tag, kNewDeleteTag);
        EXPECT_EQ(buffer.size, c.bytes);
        EXPECT_EQ(buffer.tag, ci.tag);
        EXPECT_EQ(data_of(w), data.address);
        EXPECT_EQ(buffer_of(w), buffer.address);
        EXPECT_EQ(capacity_of(w), c.bytes);
        EXPECT_EQ(text_of(w), c.held);
    }
    EXPECT_TRUE(heap().guards_intact());
}

TEST_F(TextWidgetTest, ANewTextWidgetStandsAt80By30InLightGreyWithItsClassData) {
    for (Cls c : {Cls::box, Cls::shadow, Cls::label}) {
        const ClassInfo& ci = info(c);
        SCOPED_TRACE(ci.name);
        const uint32_t w = new_widget();
        // Fills the record with a pattern first, so that a field passes only if the constructor
        // wrote it and not because the memory happened to be zero.
        for (uint32_t i = 0; i < game::mem::widget::size; i += 4) kit::w32(w + i, 0x5A5A5A5A);
        kit::call(ci.init, w, kit::alloc_string("ab"), 400);
        EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), ci.vtable);
        EXPECT_EQ(kit::rs16(w + game::mem::widget::x), 80);
        EXPECT_EQ(kit::rs16(w + game::mem::widget::y), 30);
        EXPECT_EQ(kit::r32(w + game::mem::widget::red), 0xE1E1E1FFu);  // red .. alpha, high byte first
        EXPECT_EQ(kit::r16(w + game::mem::widget::width), 0);
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), 0);
        EXPECT_EQ(kit::r8(w + game::mem::widget::state), 1);
        EXPECT_EQ(kit::rs16(w + game::mem::widget::clip_left), 0);
        EXPECT_EQ(kit::rs16(w + game::mem::widget::clip_right), 320);
        EXPECT_EQ(kit::rs16(w + game::mem::widget::clip_bottom), 240);
        EXPECT_EQ(kit::r32(w + game::mem::widget::first_child), 0u);
        // The text helpers tell the classes apart by kind: 0 for a label, 1 for a text box and 2
        // for a shadow box.
        EXPECT_EQ(kit::call(w::virtual_slot(rdram_, w, 2).fn, w).u32(), ci.kind);
        const uint32_t d = data_of(w);
        EXPECT_EQ(kit::rf32(d + 8), 1.0f);
        EXPECT_EQ(kit::rf32(d + 12), 1.0f);
        // A label's record ends after the two scales, so there are no wrap edges to read.
        if (c == Cls::label) continue;
        EXPECT_EQ(kit::rs16(d + 0x10), 0);
        EXPECT_EQ(kit::rs16(d + 0x12), 320);
        if (c != Cls::shadow) continue;
        // The shadow is switched on but has no offset, and so a new shadow box draws its text
        // alone until dx or dy is set.
        EXPECT_EQ(kit::r32(d + kDx), 0u);  // dx and dy
        EXPECT_EQ(kit::r32(d + kShadowColour), 0x000000FFu);
        EXPECT_EQ(kit::r32(d + kShadowOn), 1u);
    }
}

TEST_F(TextWidgetTest, DestroyingATextWidgetFreesItsBufferAndRecord) {
    for (Cls c : {Cls::box, Cls::shadow, Cls::label}) {
        const ClassInfo& ci = info(c);
        SCOPED_TRACE(ci.name);
        // Flags 3: the widget with its child goes too.
        uint32_t w = make(c, "abc");
        // The child is a text widget as well, with a record, class data and a buffer of its own,
        // so a live count of 0 shows that the whole tree was freed.
        add(w, make(Cls::label, "child"));
        kit::call(ci.destroy, w, 3);
        EXPECT_EQ(heap().live(), 0u);
        // Flags 2: the record stays, without class data, in the base class.
        w = make(c, "abc");
        kit::call(ci.destroy, w, 2);
        EXPECT_EQ(heap().live(), 1u);
        EXPECT_EQ(kit::r32(w + game::mem::widget::class_data), 0u);
        EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), game::mem::base_vtable);
        // Frees the record that flags 2 left behind; otherwise the next class would not get down
        // to 0 live blocks.
        kit::call(game::operator_delete, w);
    }
}

// ---- Measuring ----

TEST_F(TextWidgetTest, TheWidthIsTheTextCutToItsSpan) {
    struct Case {
        const char* what;
        Cls cls;
        int16_t left, right;  // wrap edges, or a label's clip edges
        int chars;            // of 5 pixels
        int16_t dx;
        uint32_t shadow_on;
        uint32_t width;
    };
    // The text's width is cut to the span first and the size of dx added afterwards: 40 pixels cut
    // to 10..30 make 20, plus 4 gives 24. A negative dx adds as well (40 + 3 = 43), even with the
    // shadow off, but a reversed span gives 0 with nothing added.
    const Case cases[] = {
        {"box, reversed wrap", Cls::box, 100, 50, 8, 0, 1, 0},
        {"box, 40-pixel text", Cls::box, 0, 320, 8, 0, 1, 40},
        {"box, 500-pixel text", Cls::box, 0, 320, 100, 0, 1, 320},
        {"shadow, dx -3", Cls::shadow, 0, 320, 8, -3, 1, 43},
        {"shadow off, dx -3", Cls::shadow, 0, 320, 8, -3, 0, 43},
        {"shadow, dx 4, cut", Cls::shadow, 10, 30, 8, 4, 1, 24},
        {"shadow, reversed wrap", Cls::shadow, 100, 50, 8, -3, 1, 0},
        {"label, 150 pixels in 20..120", Cls::label, 20, 120, 30, 0, 1, 100},
        {"label, clip right left of clip left", Cls::label, 20, 10, 30, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const uint32_t w = make(c.cls, std::string(static_cast<std::size_t>(c.chars), 'a').c_str());
        if (c.cls == Cls::label)
            set_clip(w, c.left, c.right);
        else
            set_wrap(w, c.left, c.right);
        if (c.cls == Cls::shadow) {
            kit::w16(data_of(w) + kDx, static_cast<uint16_t>(c.dx));
            kit::w32(data_of(w) + kShadowOn, c.shadow_on);
        }
        // The result is also stored in the widget, so both have to match.
        EXPECT_EQ(kit::call(info(c.cls).width, w).u32(), c.width) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::width), c.width) << c.what;
    }
}

TEST_F(TextWidgetTest, TheHeightIsTheWrappedTextsHeight) {
    // "aaaa aaaa aaaa": 20-pixel words, 8-pixel lines.
    struct Case {
        const char* what;
        Cls cls;
        int16_t from, to;  // wrap edges; for a label its x and clip right
        int16_t dy;
        uint32_t height;
    };
    // Two words and a space take 45 pixels, so a span of 45 holds two words a line and one of 30
    // only one. The shadow box adds the size of dy to its two lines: 16 + 2 = 18. A box measures
    // by its wrap span alone; its x is still 80 here, to the right of wrap edge 30, and does not
    // matter.
    const Case cases[] = {
        {"box, one line", Cls::box, 0, 320, 0, 8},
        {"box, one word a line", Cls::box, 0, 30, 0, 24},
        {"box, no span", Cls::box, 50, 50, 0, 0},
        {"shadow, dy -2", Cls::shadow, 0, 45, -2, 18},
        {"label from its x to its clip right", Cls::label, 100, 145, 0, 16},
    };
    for (const Case& c : cases) {
        const uint32_t w = make(c.cls, "aaaa aaaa aaaa");
        if (c.cls == Cls::label) {
            kit::w16(w + game::mem::widget::x, static_cast<uint16_t>(c.from));
            set_clip(w, 0, c.to);
        } else {
            set_wrap(w, c.from, c.to);
        }
        if (c.cls == Cls::shadow) kit::w16(data_of(w) + kDy, static_cast<uint16_t>(c.dy));
        EXPECT_EQ(kit::call(info(c.cls).height, w).u32(), c.height) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), c.height) << c.what;
    }
}

// ---- Drawing ----

TEST_F(TextWidgetTest, ATextBoxDrawsItsWrappedTextAndMeasuresItsHeight) {
    const uint32_t w = make(Cls::box, "aa aa");
    kit::call(game::WidgetSetPosition, w, 100, 50);
    // When drawing, the wrap edges are screen positions: from x 100 the second word would end at
    // 125, past 112, so it moves to a new line. That line starts at the widget's x and not at the
    // left wrap edge 0.
    set_wrap(w, 0, 112);
    add(w, widget_of(child_table_));
    // Four glyphs of 8 bytes and then the child's 0x40: the child carries on where the text ended.
    EXPECT_EQ(render(Cls::box, w), kGfx + 4 * 8 + 0x40);
    const auto d = draws();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(std::make_pair(d[2].x, d[2].y), std::make_pair(100.0f, 58.0f));  // second line at x
    EXPECT_EQ((std::vector<uint32_t>{d[0].r, d[0].g, d[0].b, d[0].a}), (std::vector<uint32_t>{225, 225, 225, 255}));
    EXPECT_EQ(kit::r16(w + game::mem::widget::height), 16);
    EXPECT_EQ(children_drawn(), 1u);
}

TEST_F(TextWidgetTest, ATextBoxOutsideTheVisibleRectangleKeepsItsHeightButDrawsItsChildren) {
    struct Case {
        const char* what;
        int16_t x, y, wrap_right;
        float fade;
        bool drawn;
        uint16_t height;
    };
    // The visible rectangle is 20..300 by 0..200. A box found to lie outside it leaves the height
    // as it was, here the marker 77, while a fade of 0 sets the height to 0. So a height of 77
    // after a render tells which of the two ways out was taken.
    const Case cases[] = {
        {"inside", 100, 50, 320, 1.0f, true, 8},
        {"x past the visible right", 301, 50, 320, 1.0f, false, 77},
        {"x just left of the visible right", 299, 50, 320, 1.0f, true, 8},
        {"wrap right left of the visible left", 100, 50, 19, 1.0f, false, 77},
        {"y below the visible bottom", 100, 201, 320, 1.0f, false, 77},
        {"fade 0", 100, 50, 320, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        const uint32_t w = make(Cls::box, "ab");
        kit::call(game::WidgetSetPosition, w, c.x, c.y);
        set_wrap(w, 0, c.wrap_right);
        kit::w16(w + game::mem::widget::height, 77);
        add(w, widget_of(child_table_));
        kit::wf32(game::mem::fade, c.fade);
        rec().clear();
        render(Cls::box, w, 20, 0, 300, 200);
        EXPECT_EQ(!draws().empty(), c.drawn) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), c.height) << c.what;
        const auto children = rec().calls_of("slot 8");
        // The children are called once in every case, drawn text or not, because a child may be
        // visible where its parent's text is not.
        ASSERT_EQ(children.size(), 1u) << c.what;
        EXPECT_EQ(children[0].args[2], 20u);  // the rectangle given, not the visible one
        EXPECT_EQ(children[0].args[4], 300u);
    }
}

TEST_F(TextWidgetTest, AShadowIsDrawnFirstOffsetWithItsClipMovedThenTheText) {
    const uint32_t w = make(Cls::shadow, "ab");
    kit::call(game::WidgetSetPosition, w, 100, 50);
    // The clip's right edge moves by dx for the shadow, to 110. The shadow's 'b' starts at 107 and
    // the text's at 105, so each keeps 3 of its 5 pixels.
    kit::call(game::WidgetSetClip, w, 0, 0, 108, 240);  // cuts 'b' (105..110) to 3 pixels
    kit::w16(data_of(w) + kDx, 2);
    kit::w16(data_of(w) + kDy, 2);
    add(w, widget_of(child_table_));
    // The two glyphs of the shadow come first in the list and the text's two after them, so that
    // the text lies on top; the child follows.
    EXPECT_EQ(render(Cls::shadow, w), kGfx + 4 * 8 + 0x40);
    const auto d = draws();
    ASSERT_EQ(d.size(), 4u);
    const float at[4][2] = {{102, 52}, {107, 52}, {100, 50}, {105, 50}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(std::make_pair(d[i].x, d[i].y), std::make_pair(at[i][0], at[i][1])) << i;
        const uint32_t grey = i < 2 ? 0 : 225;
        EXPECT_EQ((std::vector<uint32_t>{d[i].r, d[i].g, d[i].b, d[i].a}),
                  (std::vector<uint32_t>{grey, grey, grey, 255}));
    }
    EXPECT_EQ(d[1].right - d[1].left, 3u);  // the shadow's clip moved with it
    EXPECT_EQ(d[3].right - d[3].left, 3u);
    // The height of the text alone: rendering stores no dy, whereas the height method adds it.
    EXPECT_EQ(kit::r16(w + game::mem::widget::height), 8);
    EXPECT_EQ(children_drawn(), 1u);
}

TEST_F(TextWidgetTest, AShadowTextBoxFadesItsTextAlphaByTheFadeFactorAlone) {
    struct Case {
        const char* what;
        uint8_t alpha;
        uint32_t shadow_on;
        int16_t dx;
        float fade;
        size_t draws;
        uint32_t text_red, text_alpha;
    };
    // The text's alpha is 255 times the fade whatever the widget's alpha, so 0.5 gives
    // trunc(127.5) = 127, and red 225 gives 112. The widget's alpha only decides on the shadow,
    // which also needs its switch on and an offset. With fade 0 neither is drawn and the height
    // becomes 0.
    const Case cases[] = {
        {"new box: no offset, no shadow", 255, 1, 0, 1.0f, 1, 225, 255},
        {"widget alpha 0 skips the shadow only", 0, 1, 2, 0.5f, 1, 112, 127},
        {"shadow switched off", 255, 0, 2, 1.0f, 1, 225, 255},
        {"shadow on", 255, 1, 2, 1.0f, 2, 225, 255},
        {"fade 0", 255, 1, 2, 0.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t w = make(Cls::shadow, "a");
        kit::w8(w + game::mem::widget::alpha, c.alpha);
        kit::w16(data_of(w) + kDx, static_cast<uint16_t>(c.dx));
        kit::w32(data_of(w) + kShadowOn, c.shadow_on);
        kit::w16(w + game::mem::widget::height, 77);
        kit::wf32(game::mem::fade, c.fade);
        rec().clear();
        render(Cls::shadow, w);
        const auto d = draws();
        ASSERT_EQ(d.size(), c.draws) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), c.draws == 0 ? 0 : 8) << c.what;
        if (d.empty()) continue;
        // The text is drawn after any shadow, so the last draw belongs to the text whether there
        // are one or two.
        EXPECT_EQ(d.back().r, c.text_red) << c.what;
        EXPECT_EQ(d.back().a, c.text_alpha) << c.what;
    }
}

TEST_F(TextWidgetTest, WithoutAWidgetFontShadowBoxesAndLabelsDrawOnlyTheirChildren) {
    for (Cls c : {Cls::shadow, Cls::label}) {
        const uint32_t w = make(c, "ab");
        // Gives the shadow an offset, so that it too would be drawn if there were a font.
        if (c == Cls::shadow) kit::w16(data_of(w) + kDx, 2);
        add(w, widget_of(child_table_));
        kit::w32(game::mem::widget_font, 0);
        rec().clear();
        EXPECT_EQ(render(c, w), kGfx + 0x40) << info(c).name;
        EXPECT_TRUE(draws().empty());
        // Put back for the next class in the loop, which is to start with a font as well.
        kit::w32(game::mem::widget_font, font_);
    }
}

TEST_F(TextWidgetTest, ALabelWrapsAtTheVisibleRightEdge) {
    struct Case {
        const char* what;
        int16_t clip_left, clip_right, right;
        float fade;
        uint8_t alpha;
        size_t draws;
        uint16_t height;
    };
    // The line breaks at the smaller of the clip's right edge and the caller's. The second word
    // ends at 100 + 25 = 125, so an edge at 124 breaks the line and the height goes from 8 to 16.
    // When nothing can show, the label's height becomes 0, unlike a text box out of view, and
    // alpha 0 hides a label's text, unlike a shadow box's.
    const Case cases[] = {
        {"room for both words", 0, 320, 320, 1.0f, 255, 4, 8},
        {"clip right breaks the line", 0, 124, 320, 1.0f, 255, 4, 16},
        {"the caller's right breaks the line", 0, 320, 124, 1.0f, 255, 4, 16},
        {"clip left of the caller's rectangle", 0, 40, 320, 1.0f, 255, 0, 0},
        {"fade 0", 0, 320, 320, 0.0f, 255, 0, 0},
        {"alpha 0", 0, 320, 320, 1.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t w = make(Cls::label, "aa aa");
        kit::call(game::WidgetSetPosition, w, 100, 50);
        set_clip(w, c.clip_left, c.clip_right);
        kit::w8(w + game::mem::widget::alpha, c.alpha);
        kit::w16(w + game::mem::widget::height, 77);
        kit::wf32(game::mem::fade, c.fade);
        rec().clear();
        render(Cls::label, w, 50, 0, c.right, 240);
        EXPECT_EQ(draws().size(), c.draws) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), c.height) << c.what;
    }
}

// A label or text box without children answers its children's call in place while
// WidgetRenderChildren is unpatched. Patched with a stand-in doing its work, the stand-in is
// called once a render and the render leaves the same display-list end, drawing calls, height,
// stack words below sp and registers. A widget with a child has its child drawn either way.
TEST_F(TextWidgetTest, ChildlessTextWidgetsAnswerTheChildrensCallInPlace) {
    // What a render leaves behind for its caller to see. The first word is the display-list end,
    // which the test also uses on its own; the others are registers, the height and the arguments
    // of each glyph drawn.
    struct Snapshot {
        std::vector<uint8_t> memory;
        std::vector<uint64_t> words;
        bool operator==(const Snapshot&) const = default;
    };
    const auto frame = [&](Cls c, uint32_t w) {
        // Clears the stack below the pointer before each render, so that words left by an earlier
        // call cannot make two snapshots differ, or hide that they do.
        const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        kit::write_bytes(sp - 0x400, std::vector<uint8_t>(0x400).data(), 0x400);
        // A marker, so that a render which does not write the height shows up in the snapshot.
        kit::w16(w + game::mem::widget::height, 77);
        rec().clear();
        Snapshot s;
        s.words.push_back(render(c, w, 50, 10, 200, 120));
        const recomp_context& ctx = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0, reg::sp}) s.words.push_back(ctx.gpr[r]);
        s.memory = kit::read_bytes(static_cast<uint32_t>(ctx.gpr[reg::sp]) - 0x100, 0x100);
        s.words.push_back(kit::r16(w + game::mem::widget::height));
        for (const kit::Call& d : rec().calls_of("DrawImageRegion")) s.words.insert(s.words.end(), d.args.begin(), d.args.end());
        return s;
    };
    static uint32_t calls;
    const GameFunction stand_in = [](uint8_t*, recomp_context* ctx) {
        calls++;
        EXPECT_EQ(kit::r32(kit::arg_u32(ctx, 0) + game::mem::widget::first_child), 0u);
        // With no children to draw, the list comes back where it was: the work of the real routine
        // in this case.
        recomp::set_gpr32(ctx, reg::v0, kit::arg_u32(ctx, 1));
    };
    for (Cls c : {Cls::label, Cls::box})
        for (const char* text : {"", "aa aa", "ab\n"}) {
            const uint32_t w = make(c, text);
            kit::call(game::WidgetSetPosition, w, 60, 20);
            if (c == Cls::box) set_wrap(w, 60, 100);
            const Snapshot in_place = frame(c, w);
            EXPECT_EQ(children_drawn(), 0u);
            calls = 0;
            {
                kit::Doubles doubles;
                doubles.replace(game::WidgetRenderChildren, stand_in);
                EXPECT_TRUE(frame(c, w) == in_place) << info(c).name << " \"" << text << "\"";
            }
            EXPECT_EQ(calls, 1u) << info(c).name;
            add(w, widget_of(child_table_));
            // With a child the shortcut must not be taken: the list ends 0x40 later than it did
            // without one.
            EXPECT_EQ(frame(c, w).words[0], in_place.words[0] + 0x40) << info(c).name << ": the child draws";
            EXPECT_EQ(children_drawn(), 1u) << info(c).name;
        }
}

// At and above a channel's bound the bound is taken off, bit 31 set and the low byte kept.
TEST_F(TextWidgetTest, AFadedChannelAtOrAboveItsBoundLosesTheBound) {
    struct Case {
        const char* what;
        Cls cls;
        uint32_t bound;  // the red channel's bound
        bool shadow;     // the red of the shadow (drawn first) rather than of the text
    };
    const Case cases[] = {
        {"box", Cls::box, data::text_box_bounds, false},
        {"label", Cls::label, data::label_bounds, false},
        {"shadow box text", Cls::shadow, data::shadow_text_bounds, false},
        {"shadow box shadow", Cls::shadow, data::shadow_bounds, true},
    };
    // The channel is 200 and the fade 1. Below its bound it is kept (201 gives 200); from the
    // bound on the bound is subtracted, so 150 gives 50 and 200 gives 0. Bit 31 is then lost,
    // because only the low byte is kept as the colour.
    const std::pair<float, uint32_t> bounds[] = {{150.0f, 50}, {200.0f, 0}, {201.0f, 200}, {data::bound, 200}};
    for (const Case& c : cases) {
        for (auto [bound, red] : bounds) {
            const uint32_t w = make(c.cls, "a");
            kit::w8(w + game::mem::widget::red, 200);
            // An offset makes the shadow draw, and its red is set like the text's, so the same
            // expected values serve for either.
            if (c.cls == Cls::shadow) {
                kit::w16(data_of(w) + kDx, 1);
                kit::w8(data_of(w) + kShadowColour, 200);
            }
            // The bound is a constant in game data that the render reads. Each of the four places
            // has its own, so the test shows which one a colour goes by.
            kit::wf32(c.bound, bound);
            rec().clear();
            render(c.cls, w);
            ASSERT_FALSE(draws().empty());
            EXPECT_EQ(c.shadow ? draws().front().r : draws().back().r, red) << c.what << " bound " << bound;
            // Put back at once, as the next round reads the same game data.
            kit::wf32(c.bound, data::bound);
        }
    }
}

// ---- The list-highlight hook ----

uint32_t g_hook_flag = 99;
// Stands for a hook that draws the text itself: it returns 1 and leaves the new end of the list in
// v0. The flag it gets in a2 is kept for the test, which finds 1 for a text box and 0 for a label.
uint32_t drawing_hook(uint8_t*, recomp_context* ctx) {
    g_hook_flag = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(ctx->gpr[reg::a1]) + 0x18);
    return 1;
}

TEST_F(TextWidgetTest, WhenTheHighlightHookDrawsATextTheGameDrawsNothing) {
    game::hooks::set(game::hooks::widgets::morva_list_highlight, drawing_hook);
    for (Cls c : {Cls::box, Cls::label}) {
        const uint32_t w = make(c, "ab");
        add(w, widget_of(child_table_));
        kit::w16(w + game::mem::widget::height, 77);
        rec().clear();
        g_hook_flag = 99;
        // The render gives back the hook's own end of the list and stops there: no glyphs, no
        // children, and the height marker 77 stays.
        EXPECT_EQ(render(c, w), kGfx + 0x18) << info(c).name;
        EXPECT_EQ(g_hook_flag, c == Cls::box ? 1u : 0u);
        EXPECT_TRUE(draws().empty());
        EXPECT_EQ(children_drawn(), 0u);
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), 77);
    }
    // The shadow box has no such hook.
    g_hook_flag = 99;
    render(Cls::shadow, make(Cls::shadow, "ab"));
    EXPECT_EQ(g_hook_flag, 99u);
    EXPECT_EQ(draws().size(), 2u);
}

// ---- Replacing the text ----

TEST_F(TextWidgetTest, SetTextCopiesInPlaceGrowsOrRefuses) {
    struct Case {
        Cls cls;
        int chars;  // the new text's length; the widget holds "abcde" in 6 bytes
        uint32_t grow;
        uint32_t result;
        bool new_buffer;
    };
    // Five characters and the NUL fill the 6 bytes exactly and are copied in place. Six need 7
    // bytes: with grow a new buffer of just that size replaces the old one, and without it the
    // call gives 0 and the old text stays. A text box stops the game there instead, which the next
    // test covers.
    const Case cases[] = {
        {Cls::box, 5, 0, 1, false},   {Cls::box, 6, 1, 1, true},     {Cls::shadow, 5, 0, 1, false},
        {Cls::shadow, 6, 1, 1, true}, {Cls::shadow, 6, 0, 0, false}, {Cls::label, 5, 0, 1, false},
        {Cls::label, 9, 1, 1, true},  {Cls::label, 9, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ClassInfo& ci = info(c.cls);
        SCOPED_TRACE(std::string(ci.name) + " " + std::to_string(c.chars) + " characters, grow " +
                     std::to_string(c.grow));
        // A label takes 400 as a real size, so it is given 6 to start with the same capacity as
        // the two boxes, which fit theirs to the text.
        const uint32_t w = make(c.cls, "abcde", c.cls == Cls::label ? 6 : 400);
        const uint32_t old = buffer_of(w);
        const std::string text(static_cast<std::size_t>(c.chars), 'k');
        EXPECT_EQ(kit::call(ci.set_text, w, kit::alloc_string(text), c.grow).u32(), c.result);
        EXPECT_EQ(text_of(w), c.result ? text : "abcde");
        EXPECT_EQ(buffer_of(w) != old, c.new_buffer);
        // The heap still knows a block after it is freed, so the old buffer can be looked up and
        // has to be dead exactly when a new one was made.
        EXPECT_EQ(heap().find(old)->live, !c.new_buffer);
        const GuardedHeap::Block* now = heap().find(buffer_of(w));
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->tag, ci.tag);
        EXPECT_EQ(capacity_of(w), c.new_buffer ? c.chars + 1 : 6);
        EXPECT_EQ(now->size, capacity_of(w));
    }
}

TEST_F(TextWidgetTest, ATextBoxTextThatCannotGrowStopsTheGame) {
    const uint32_t w = make(Cls::box, "abcde");
    // Seven bytes are needed, the buffer has 6 and grow is 0. The address reported is that of the
    // text box's set-text.
    EXPECT_EQ(kit::crashed([&] { kit::call(game::TextBoxSetText, w, kit::alloc_string("abcdef"), 0); }), 0x800AE5B8u);
}

// ---- Text helpers by widget kind ----

TEST_F(TextWidgetTest, TheTextHelpersWorkOnTextKindsAndLeaveOthersAlone) {
    // An image widget joins the three text kinds as the one that the helpers must leave unchanged.
    const uint32_t label = make(Cls::label, "abc", 8), box = make(Cls::box, "abc"), shadow = make(Cls::shadow, "abc");
    const uint32_t image = new_image_widget(0);
    EXPECT_EQ(kit::call(game::WidgetGetText, image).u32(), 0u);
    for (uint32_t t : {label, box, shadow}) EXPECT_EQ(kit::call(game::WidgetGetText, t).u32(), buffer_of(t));

    // The span: a label's clip, a text box's wrap (its clip left alone).
    kit::call(game::WidgetSetTextSpan, label, 10, 100);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_left), 10);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_right), 100);
    // For the box classes the clip edges must still be 0 and 320 after the span is set: wrapping
    // and clipping are kept apart, while a label uses its clip for both.
    for (uint32_t t : {box, shadow}) {
        kit::call(game::WidgetSetTextSpan, t, -10, 100);
        EXPECT_EQ(kit::rs16(data_of(t) + 0x10), -10);
        EXPECT_EQ(kit::rs16(data_of(t) + 0x12), 100);
        EXPECT_EQ(kit::rs16(t + game::mem::widget::clip_left), 0);
        EXPECT_EQ(kit::rs16(t + game::mem::widget::clip_right), 320);
        kit::call(game::WidgetSetTextLeft, t, 7);
        kit::call(game::WidgetSetTextRight, t, 70);
        EXPECT_EQ(kit::rs16(data_of(t) + 0x10), 7);
        EXPECT_EQ(kit::rs16(data_of(t) + 0x12), 70);
    }
    kit::call(game::WidgetSetTextLeft, label, 3);
    kit::call(game::WidgetSetTextRight, label, 30);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_left), 3);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::clip_right), 30);
    // An image has neither a text nor class data. The calls must return without touching its clip
    // edges, or writing a scale through its class data pointer, which is 0.
    kit::call(game::WidgetSetTextSpan, image, 10, 100);
    kit::call(game::WidgetSetTextRight, image, 10);
    EXPECT_EQ(kit::rs16(image + game::mem::widget::clip_left), 0);
    EXPECT_EQ(kit::rs16(image + game::mem::widget::clip_right), 320);

    // The scale, as raw float words.
    kit::call(game::WidgetSetTextScale, box, 1.5f, 0.75f);
    EXPECT_EQ(kit::rf32(data_of(box) + 8), 1.5f);
    EXPECT_EQ(kit::rf32(data_of(box) + 12), 0.75f);
    kit::call(game::WidgetSetTextScale, image, 1.5f, 0.75f);
    EXPECT_EQ(kit::r32(image + game::mem::widget::class_data), 0u);
}

TEST_F(TextWidgetTest, WidgetSetTextReallocatesOrCutsTheTextToTheCapacity) {
    const uint32_t label = make(Cls::label, "abc", 8);
    const uint32_t old = buffer_of(label);
    const std::string thirty(30, 'c');
    // Thirty characters need 31 bytes and the label has 8, so the helper makes a new buffer of
    // just that size and frees the old one.
    kit::call(game::WidgetSetText, label, kit::alloc_string(thirty), 1);
    EXPECT_EQ(capacity_of(label), 31);
    EXPECT_EQ(text_of(label), thirty);
    EXPECT_FALSE(heap().find(old)->live);
    const GuardedHeap::Block* now = heap().find(buffer_of(label));
    EXPECT_EQ(now->size, 31u);
    EXPECT_EQ(now->tag, kHelpersTag);
    // Without reallocation the text is cut to the buffer, its NUL included.
    const std::string forty(40, 'd');
    // Without reallocation this helper cuts the text, where a label's own set-text would refuse it
    // and keep the old one: 31 bytes hold 30 of the 40 characters.
    kit::call(game::WidgetSetText, label, kit::alloc_string(forty), 0);
    EXPECT_EQ(text_of(label), std::string(30, 'd'));
    EXPECT_EQ(buffer_of(label), now->address);
    // Other kinds keep what they have.
    const uint32_t image = new_image_widget(0);
    const std::size_t blocks = heap().blocks().size();
    kit::call(game::WidgetSetText, image, kit::alloc_string("abc"), 1);
    EXPECT_EQ(heap().blocks().size(), blocks);
    EXPECT_TRUE(heap().guards_intact());
}

// ---- Texts with conversions or too long for their buffers ----

// Texts are copied as themselves, "%%" folded into "%", and never past their buffers.
TEST_F(TextWidgetTest, ConversionsAndOverlongTextsAreCopiedLiterallyWithinTheBuffer) {
    const std::string long_text = std::string(600, 'x') + "%%";
    // Folding goes from left to right, a pair at a time: in "%%%" the first two become one and the
    // third stays, which leaves "%%". The long text is more than 400 bytes, so a label made with
    // that size cuts it before the "%%" at its end.
    const std::pair<std::string, std::string> texts[] = {
        {"50%% off", "50% off"},
        {"%s%s%s%s", "%s%s%s%s"},
        {"%n%n", "%n%n"},
        {"tail%", "tail%"},
        {"%%%", "%%"},
        {"%08x", "%08x"},
        {long_text, std::string(600, 'x') + "%"},
    };
    // Each path gives the widget it left the text in; `plain`: a grown buffer gets a plain
    // copy of the text, every other path folds "%%".
    struct Path {
        std::string name;
        std::function<uint32_t(uint32_t source)> run;
        bool plain;
    };
    std::vector<Path> paths;
    for (Cls c : {Cls::box, Cls::shadow, Cls::label}) {
        // The loop's reference names a static record, so the lambdas may hold on to it after the
        // loop has ended.
        const ClassInfo& ci = info(c);
        for (uint16_t size : {400, 8})
            paths.push_back(
                {std::string(ci.name) + " size " + std::to_string(size),
                 [this, &ci, size](uint32_t source) { return kit::call(ci.init, new_widget(), source, size).u32(); },
                 false});
        paths.push_back({std::string(ci.name) + " set-text in place",
                         [this, c, &ci](uint32_t source) {
                             // 700 bytes hold the longest text, 602 characters, so none of the
                             // texts needs a new buffer on this path.
                             const uint32_t w = make(c, "", 700);
                             EXPECT_EQ(kit::call(ci.set_text, w, source, 0).u32(), 1u);
                             return w;
                         },
                         false});
        paths.push_back({std::string(ci.name) + " set-text grown",
                         [this, c, &ci](uint32_t source) {
                             // The shortest text here, "%%%", needs 4 bytes and the buffer has 3,
                             // so every text makes the buffer grow.
                             const uint32_t w = make(c, "ab", 3);
                             EXPECT_EQ(kit::call(ci.set_text, w, source, 1).u32(), 1u);
                             return w;
                         },
                         true});
    }
    // The helper folds in either mode, even when it makes a new buffer. Without reallocation the 8
    // bytes stay and the text is cut to 7 characters.
    for (uint32_t realloc : {0, 1})
        paths.push_back({"WidgetSetText, realloc " + std::to_string(realloc),
                         [this, realloc](uint32_t source) {
                             const uint32_t w = make(Cls::box, "abcdefg", 8);
                             kit::call(game::WidgetSetText, w, source, realloc);
                             return w;
                         },
                         false});
    for (const auto& [text, folded] : texts) {
        for (const Path& p : paths) {
            SCOPED_TRACE(p.name + ": " + text.substr(0, 12));
            const uint32_t w = p.run(kit::alloc_string(text));
            const uint32_t size = heap().find(buffer_of(w))->size;
            // The cut is made after folding: "50%% off" has 8 characters but folds to 7, so it
            // fits a buffer of 8 bytes whole. The size comes from the heap's own record, so the
            // check holds for fitted, given and grown buffers alike.
            EXPECT_EQ(text_of(w), (p.plain ? text : folded).substr(0, size - 1));
            EXPECT_TRUE(heap().guards_intact());
        }
    }
}

// Where text and buffer are word-aligned the copy goes a word at a time: the end, a "%%" and a
// lone '%' at each byte place of a word, texts a byte to three past a word start, and buffers
// ending at each byte place all give the text folded and cut to the buffer.
TEST_F(TextWidgetTest, TextsCopiedAWordAtATimeAreFoldedAndCutAsByteByByte) {
    const std::string texts[] = {"abc",      "abcd",      "abcde",     "abcdefghijk", "ab%%cdefghi",
                                 "abc%%defg", "abcd%%efgh", "a%bcdefghi", "abcdefg%",    "%%%%abcdefgh%%"};
    // The plain byte-by-byte rule to compare with: after a '%' is put out, a second one right
    // behind it is skipped. "%%%%" thus gives "%%", and a lone '%' stays.
    const auto folded = [](const std::string& t) {
        std::string out;
        for (size_t i = 0; i < t.size(); i++) {
            out += t[i];
            if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') i++;
        }
        return out;
    };
    for (const std::string& text : texts)
        for (uint32_t shift = 0; shift < 4; shift++)
            for (uint32_t size = 2; size < 14; size++) {
                SCOPED_TRACE(text + " from a word start + " + std::to_string(shift) + ", size " + std::to_string(size));
                // The block starts on a word, so the shift alone sets the text's place within one.
                // The 8 extra bytes leave room for the largest shift, 3, and the NUL.
                const uint32_t at = kit::alloc(static_cast<uint32_t>(text.size()) + 8, 4) + shift;
                kit::write_string(at, text);
                // A label is used because it takes the size as given, which lets the buffer end at
                // each byte place; a size of 2 leaves room for one character.
                const uint32_t w = kit::call(info(Cls::label).init, new_widget(), at, size).u32();
                EXPECT_EQ(text_of(w), folded(text).substr(0, size - 1));
                EXPECT_TRUE(heap().guards_intact());
            }
}

// A text of 65535 bytes or more does not fit a 16-bit capacity: the buffer takes the
// capacity's largest value and the text is cut to it.
TEST_F(TextWidgetTest, ATextTooLongForASixteenBitCapacityIsCutToIt) {
    // With its NUL the text needs 65537 bytes, which in 16 bits would wrap round to 1. The
    // capacity has to stop at 65535 instead.
    const uint32_t huge = kit::alloc_string(std::string(65536, 'y'));
    const uint32_t box = make(Cls::box, "ab"), label = make(Cls::label, "ab");
    EXPECT_EQ(kit::call(game::TextBoxSetText, box, huge, 1).u32(), 1u);
    kit::call(game::WidgetSetText, label, huge, 1);
    for (uint32_t t : {box, label}) {
        EXPECT_EQ(capacity_of(t), 0xFFFF);
        EXPECT_EQ(heap().find(buffer_of(t))->size, 0xFFFFu);
        // One less than the capacity, since the last byte holds the NUL.
        EXPECT_EQ(text_of(t).size(), 0xFFFEu);
    }
    EXPECT_TRUE(heap().guards_intact());
}

}  // namespace
}  // namespace widgettest
