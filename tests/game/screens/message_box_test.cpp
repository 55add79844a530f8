// The message box: the portrait layout's children and places, the page layout's skins by mode
// (backdrop, ink, the text box's shadow, the choice list's pulse), the fourth mode's narrower
// text, closing (twice), suspending and resuming with the pending choice, Up and B of the box
// window; the box's pictures borrowed from its cache and never released by the widgets.
#include "game/screens/screens_kit_fixture.h"

#include "widgets/dialogue.h"

namespace kittest {
namespace {

constexpr uint32_t kDialogRun = 0x800ACDF4;
namespace part {
constexpr uint32_t frame = 0x00, portrait = 0x08, background = 0x0C, top = 0x18, text = 0x20, text_box = 0x24,
                   choices = 0x28;
}

class MessageBoxTest : public ScreensTest {
protected:
    uint32_t built(uint8_t kind, uint8_t mode) {
        const uint32_t b = box(kind);
        kit::call(game::MessageBoxBuildWindow, b, mode);
        return b;
    }
    void close(uint32_t b) {
        EXPECT_EQ(kit::call(game::MessageBoxClose, b).u32(), 1u);
        EXPECT_EQ(leaked_after_drain(), 0u);
        for (uint32_t item : released_images())
            EXPECT_EQ(std::count(released_by_cache_.begin(), released_by_cache_.end(), item), 0)
                << "a cached picture released by a widget";
    }
    static std::array<int, 4> rgba_of(uint32_t w) {
        return {kit::r8(w + game::mem::widget::red), kit::r8(w + game::mem::widget::green), kit::r8(w + game::mem::widget::blue), kit::r8(w + game::mem::widget::alpha)};
    }
};

// Portrait layout (every kind but 2 and 4): the window's children in the order background,
// top edge, portrait frame, portrait, text, choices; frame picture 0xDF at (20, 180), the
// portrait at (26, 186), the background and the 10-high top edge black; the layout step runs.
TEST_F(MessageBoxTest, PortraitLayoutChildrenInOrder) {
    for (uint8_t kind : {0, 1, 3, 5, 200}) {
        const uint32_t b = built(kind, 0);
        const std::vector<uint32_t> expected = {part(b, part::background), part(b, part::top), part(b, part::frame),
                                                part(b, part::portrait),   part(b, part::text), part(b, part::choices)};
        EXPECT_EQ(kit::widget_children(kit::r32(b + 0x04)), expected) << "kind " << int(kind);
        const uint32_t frame = part(b, part::frame), portrait = part(b, part::portrait);
        EXPECT_EQ(id_of(kit::r32(frame + game::mem::widget::image)), 0xDF);
        EXPECT_EQ((std::array<int, 2>{kit::rs16(frame + game::mem::widget::x), kit::rs16(frame + game::mem::widget::y)}), (std::array<int, 2>{20, 180}));
        EXPECT_EQ((std::array<int, 2>{kit::rs16(portrait + game::mem::widget::x), kit::rs16(portrait + game::mem::widget::y)}),
                  (std::array<int, 2>{26, 186}));
        EXPECT_EQ(kit::r32(portrait + game::mem::widget::image), 0u) << "the portrait comes later";
        EXPECT_EQ(id_of(kit::r32(part(b, part::background) + game::mem::widget::image)), 0x1C4);
        EXPECT_EQ(id_of(kit::r32(part(b, part::top) + game::mem::widget::image)), 0x1C3);
        EXPECT_EQ(rgba_of(part(b, part::background)), (std::array<int, 4>{0, 0, 0, 255}));
        EXPECT_EQ(rgba_of(part(b, part::top)), (std::array<int, 4>{0, 0, 0, 255}));
        EXPECT_EQ(kit::r16(part(b, part::top) + game::mem::widget::height), 10u);
        EXPECT_EQ(kit::r16(kit::r32(part(b, part::choices) + game::mem::widget::class_data) + game::mem::list_data::capacity), 9u);
        EXPECT_EQ(kit::r16(kit::r32(part(b, part::text) + game::mem::widget::class_data) + 4), 500u) << "the text's buffer";
        const auto layout = rec().calls_of("BoxLayout");
        ASSERT_FALSE(layout.empty());
        EXPECT_EQ(layout.back().args, (std::vector<uint32_t>{parts(b), kind}));
        close(b);
    }
}

// Page layout: the skin of each mode. Modes 1 and 2 ink the label and the list; modes 10 to 12
// use a text box whose shadow takes the mode's offsets and colour; the five inked modes give
// the choices their pulse. Every mode's backdrop comes from the cache; the window's children
// are the backdrop, the text and the choices.
TEST_F(MessageBoxTest, PageModesSkinByTheTable) {
    const struct {
        uint8_t mode;
        uint16_t backdrop;
        bool text_box;
        std::array<int, 4> ink;
        std::vector<int> shadow;  // dx, dy, r, g, b, a
        std::vector<int> pulse;   // from r, g, b, a, to r, g, b, a, period
    } cases[] = {
        {0, 0x182, false, {103, 70, 60, 255}, {}, {}},
        {1, 0x3606, false, {0x36, 0x40, 0, 255}, {}, {0, 0, 0, 255, 0xBD, 0x63, 0xCD, 255, 20}},
        {2, 0x3603, false, {0, 0x29, 0x44, 255}, {}, {0, 0, 0, 255, 0xAD, 0xA2, 0x33, 255, 20}},
        {3, 0x3605, false, {103, 70, 60, 255}, {}, {}},
        {9, 0x3608, false, {103, 70, 60, 255}, {}, {}},
        {10, 0x3602, true, {0x1E, 0x1A, 0, 255}, {1, 0xFFFF, 0xD9, 0xD1, 0xCC, 0xB1},
         {0x0E, 0, 0x3D, 255, 0xFE, 0xFE, 0xDE, 255, 20}},
        {11, 0x3607, true, {0, 0, 0, 255}, {1, 1, 0xE6, 0xE1, 0xDD, 0xB1}, {0x85, 0x0D, 0x0D, 255, 0xE2, 0x90, 0x3F, 255, 20}},
        {12, 0x3604, true, {0x41, 0x1B, 0, 255}, {1, 1, 0xFF, 0xF2, 0xA6, 0xCC}, {0, 0, 0, 255, 0xDC, 0x80, 0x1E, 255, 20}},
        {13, 0x182, false, {103, 70, 60, 255}, {}, {}},
        {255, 0x182, false, {103, 70, 60, 255}, {}, {}},
    };
    for (uint8_t kind : {2, 4}) {
        for (const auto& c : cases) {
            const uint32_t b = built(kind, c.mode);
            const std::string what = "kind " + std::to_string(kind) + ", mode " + std::to_string(c.mode);
            const uint32_t text = part(b, c.text_box ? part::text_box : part::text);
            EXPECT_EQ(part(b, c.text_box ? part::text : part::text_box), 0u) << what;
            EXPECT_EQ(part(b, part::frame) | part(b, part::portrait) | part(b, part::top), 0u) << what;
            const uint32_t list = part(b, part::choices), data = kit::r32(list + game::mem::widget::class_data);
            EXPECT_EQ(kit::widget_children(kit::r32(b + 0x04)),
                      (std::vector<uint32_t>{part(b, part::background), text, list}))
                << what;
            EXPECT_EQ(id_of(kit::r32(part(b, part::background) + game::mem::widget::image)), c.backdrop) << what;
            EXPECT_EQ(rgba_of(text), c.ink) << what;
            EXPECT_EQ(rgba_of(list), c.ink) << what;
            EXPECT_EQ((std::array<int, 4>{kit::rs16(text + game::mem::widget::x), kit::rs16(text + game::mem::widget::y), kit::rs16(text + game::mem::widget::clip_left),
                                          kit::rs16(text + game::mem::widget::clip_top)}),
                      (std::array<int, 4>{64, 30, 64, 30}))
                << what;
            EXPECT_EQ(kit::rs16(text + game::mem::widget::clip_right), kind == 4 || c.mode != 4 ? 256 : 240) << what;
            EXPECT_EQ(kit::rs16(text + game::mem::widget::clip_bottom), 205) << what;
            EXPECT_EQ((std::array<int, 4>{kit::rs16(list + game::mem::widget::x), kit::rs16(list + game::mem::widget::y), kit::rs16(list + game::mem::widget::clip_right),
                                          kit::rs16(list + game::mem::widget::clip_bottom)}),
                      (std::array<int, 4>{75, 55, 256, 205}))
                << what;
            EXPECT_EQ(kit::r8(data + game::mem::list_data::gap), 4) << what;
            EXPECT_EQ(kit::r16(data + game::mem::list_data::capacity), 9u) << what;
            if (c.text_box) {
                const uint32_t td = kit::r32(text + game::mem::widget::class_data);
                const std::vector<int> shadow = {kit::r16(td + 0x14), kit::r16(td + 0x16), kit::r8(td + 0x18),
                                                 kit::r8(td + 0x19), kit::r8(td + 0x1A), kit::r8(td + 0x1B)};
                EXPECT_EQ(shadow, c.shadow) << what;
                EXPECT_EQ(kit::r16(td + 4), 512u) << what << ": the text box's buffer";
                EXPECT_EQ(kit::r16(td + 0x10), 64u) << what << ": the text wraps from the clip's left";
                EXPECT_EQ(kit::r16(td + 0x12), 256u) << what << ": to its right";
            }
            if (!c.pulse.empty()) {
                std::vector<int> pulse;
                for (uint32_t i = 0; i < 4; i++) pulse.push_back(kit::r8(data + 2 + 2 * i));
                for (uint32_t i = 0; i < 4; i++) pulse.push_back(kit::r8(data + 3 + 2 * i));
                pulse.push_back(kit::r8(data + game::mem::list_data::pulse_period));
                EXPECT_EQ(pulse, c.pulse) << what;
            }
            close(b);
        }
    }
}

// The fourth page mode keeps its text 16 pixels clear of the right: clip right 240.
TEST_F(MessageBoxTest, PageModeFourNarrowsTheText) {
    const uint32_t b = built(4, 4);
    EXPECT_EQ(kit::rs16(part(b, part::text) + game::mem::widget::clip_right), 240);
    EXPECT_EQ(id_of(kit::r32(part(b, part::background) + game::mem::widget::image)), 0x3608);
    close(b);
}

// Closing: the parts and the cache released, the window out of the list and destroyed, the
// node word cleared and the listed flag set; the second close touches nothing.
TEST_F(MessageBoxTest, ClosingTwiceIsHarmless) {
    const uint32_t b = built(0, 0);
    kit::call(game::WidgetListAppend, window_list_, kit::r32(b + 0x04));
    kit::w32(b + 0x0C, 1);
    kit::w32(b + 0x08, kit::alloc(0x120, 8));
    const uint32_t other = new_group();
    kit::call(game::WidgetListAppend, window_list_, other);
    EXPECT_EQ(kit::call(game::MessageBoxClose, b).u32(), 1u);
    EXPECT_EQ(kit::r32(b + 0x04), 0u);
    EXPECT_EQ(kit::r32(b + 0x08), 0u);
    EXPECT_EQ(kit::r32(b + 0x0C), 1u);
    EXPECT_EQ(windows(), std::vector<uint32_t>{other});
    EXPECT_EQ(rec().calls_of("CacheRelease").size(), 1u);
    EXPECT_TRUE(released_images().empty()) << "the borrowed pictures were let go before the widgets went";
    kit::w32(b + 0x0C, 0);
    EXPECT_EQ(kit::call(game::MessageBoxClose, b).u32(), 0u);
    EXPECT_EQ(kit::r32(b + 0x0C), 0u) << "nothing touched";
    EXPECT_EQ(windows(), std::vector<uint32_t>{other});
    EXPECT_EQ(rec().calls_of("CacheRelease").size(), 1u);
    kit::call(game::WidgetListRemove, window_list_, other);
    kit::call(fn::group_destroy, other, 3);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

// Resuming: a box not suspended, without a node or source, or whose conversation ended answers
// 0 and evaluates nothing; a pending 0xFF only un-suspends it (not re-listed); a pending
// choice runs the conversation from it, re-lists a box that was taken out when nothing is left
// pending, and answers the fill step's result; a conversation that suspends the box again or
// ends answers 0.
TEST_F(MessageBoxTest, ChoiceResumesASuspendedBox) {
    struct Case {
        const char* what;
        uint32_t suspended;
        bool node, source;
        uint8_t ended, pending;
        // What the conversation does when run: pending byte after, suspends again, ends.
        uint8_t pending_after;
        bool resuspend, end;
        uint32_t listed;
        // Expected.
        uint32_t result;
        bool ran, relisted;
        uint32_t suspended_after;
    };
    const Case cases[] = {
        {"not suspended", 0, true, true, 0, 2, 0xFF, false, false, 0, 0, false, false, 0},
        {"no node", 1, false, true, 0, 2, 0xFF, false, false, 0, 0, false, false, 1},
        {"no source", 1, true, false, 0, 2, 0xFF, false, false, 0, 0, false, false, 1},
        {"ended", 1, true, true, 1, 2, 0xFF, false, false, 0, 0, false, false, 1},
        {"nothing pending", 1, true, true, 0, 0xFF, 0xFF, false, false, 0, 0, false, false, 0},
        {"choice, relisted", 1, true, true, 0, 2, 0xFF, false, false, 0, 0x4F11, true, true, 0},
        {"choice, still listed", 1, true, true, 0, 2, 0xFF, false, false, 1, 0x4F11, true, false, 0},
        {"choice, more pending", 1, true, true, 0, 2, 3, false, false, 0, 0x4F11, true, false, 0},
        {"choice, suspended again", 1, true, true, 0, 2, 0xFF, true, false, 0, 0, true, false, 1},
        {"choice, conversation ended", 1, true, true, 0, 2, 0xFF, false, true, 0, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        rec().clear();
        const uint32_t b = built(0, 0);
        const uint32_t node = kit::alloc(0x120, 8), source = kit::alloc(16, 8);
        kit::w32(b + 0x08, c.node ? node : 0);
        kit::w32(b + 0x14, c.source ? source : 0);
        kit::w32(b + 0x20, c.suspended);
        kit::w32(b + 0x0C, c.listed);
        kit::w8(node + 0x110, c.pending);
        kit::w8(node + 0x111, c.ended);
        rec().at(kDialogRun, "DialogRun", 3, [&, b, node](uint8_t*, recomp_context*) {
            kit::w8(node + 0x110, c.pending_after);
            if (c.resuspend) kit::w32(b + 0x20, 1);
            if (c.end) kit::w8(node + 0x111, 1);
            return 0u;
        });
        EXPECT_EQ(kit::call(game::MessageBoxChoice, b).u32(), c.result) << c.what;
        const auto runs = rec().calls_of("DialogRun");
        EXPECT_EQ(runs.size(), c.ran ? 1u : 0u) << c.what;
        if (c.ran && !runs.empty()) {
            EXPECT_EQ(runs[0].args, (std::vector<uint32_t>{node, source, 2})) << c.what;
        }
        EXPECT_EQ(kit::r32(b + 0x20), c.suspended_after) << c.what;
        EXPECT_EQ(windows().size(), c.relisted ? 1u : 0u) << c.what;
        if (c.relisted) {
            EXPECT_EQ(kit::r32(b + 0x0C), 1u) << c.what;
        }
        EXPECT_EQ(rec().calls_of("BoxFill").size(), c.result != 0 ? 1u : 0u) << c.what;
        close(b);
    }
    // Suspending marks the box.
    const uint32_t b = box(0);
    EXPECT_EQ(kit::call(game::MessageBoxSuspend, b).u32(), 1u);
    EXPECT_EQ(kit::r32(b + 0x20), 1u);
}

// B on a page box: its last choice, or the text when there is none; Up without choices
// answers 0 and with them moves the list's highlight (the list's own Up).
TEST_F(MessageBoxTest, BAndUpOfTheBoxWindow) {
    const uint32_t b = built(4, 0);
    const uint32_t window = kit::r32(b + 0x04), list = part(b, part::choices), data = kit::r32(list + game::mem::widget::class_data);
    EXPECT_EQ(kit::call(game::func_80048354, 0, window).u32(), part(b, part::text));
    EXPECT_EQ(kit::call(game::func_80048250, 0, window).u32(), 0u);
    std::vector<uint32_t> choices;
    for (int i = 0; i < 3; i++) {
        choices.push_back(rect_row(10));
        kit::call(game::ListAppend, list, choices.back());
    }
    EXPECT_EQ(kit::call(game::func_80048354, 0, window).u32(), choices[2]);
    EXPECT_EQ(kit::call(game::func_80048250, 0, window).u32(), 0u);
    EXPECT_EQ(kit::r16(data + game::mem::list_data::highlight), 2u) << "Up from the first choice wraps to the last";
    close(b);
    const uint32_t tb = built(4, 11);
    EXPECT_EQ(kit::call(game::func_80048354, 0, kit::r32(tb + 0x04)).u32(), part(tb, part::text_box))
        << "the text box of modes 10 to 12";
    close(tb);
}

}  // namespace
}  // namespace kittest

namespace kittest {
namespace {

// Events through the game's window list: a text pop-up over a page box offering three
// choices. While the pop-up is on top it takes the buttons (Down does nothing, A closes it);
// once it has faded out and gone, Down moves the box's highlight, A answers the highlighted
// choice and B the last one. The box's Down and A come from its fill step, doubled here as the
// list's own Down and A.
TEST_F(MessageBoxTest, ScriptedEventsThroughTheWindowList) {
    constexpr uint32_t kFillDown = 0x80F50000, kFillA = 0x80F50010;
    rec().at(kFillDown, "FillDown", 2, [](uint8_t* rdram, recomp_context* ctx) {
        const uint32_t list = kit::r32(kit::r32(kit::arg_u32(ctx, 1) + game::mem::widget::class_data) + part::choices);
        return w::call_virtual(rdram, ctx, list, 12);
    });
    rec().at(kFillA, "FillA", 2, [](uint8_t* rdram, recomp_context* ctx) {
        const uint32_t list = kit::r32(kit::r32(kit::arg_u32(ctx, 1) + game::mem::widget::class_data) + part::choices);
        return w::call_virtual(rdram, ctx, list, 15);
    });
    const uint32_t b = built(4, 1);
    const uint32_t window = kit::r32(b + 0x04), list = part(b, part::choices);
    std::vector<uint32_t> choices;
    for (int i = 0; i < 3; i++) {
        choices.push_back(rect_row(10));
        EXPECT_EQ(kit::call(game::ListAppend, list, choices.back()).u32(), 1u);
    }
    kit::w32(window + 0x08, 0x80048250);  // Up
    kit::w32(window + 0x0C, kFillDown);
    kit::w32(window + 0x18, kFillA);
    kit::w32(window + 0x1C, 0x80048354);  // B of a page box
    kit::call(game::WidgetListAppend, window_list_, window);
    kit::w32(b + 0x0C, 1);
    const uint32_t popup = kit::call(game::FinishTextWidget, kit::alloc_string("ab"), 100, 16, 255, 255, 255, 255, 50,
                                     50, 50, 150, 1)
                               .u32();
    for (int i = 0; i < 5; i++) list_update();
    ASSERT_EQ(windows(), (std::vector<uint32_t>{window, popup}));
    ASSERT_EQ(kit::r8(popup + game::mem::widget::state), 3);
    std::vector<uint32_t> results;
    results.push_back(press(button::down));
    results.push_back(press(button::a));
    for (int i = 0; i < 10 && windows().size() > 1; i++) list_update();
    EXPECT_EQ(windows(), std::vector<uint32_t>{window}) << "the pop-up faded out and went";
    results.push_back(press(button::down));
    results.push_back(press(button::a));
    results.push_back(press(button::b));
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 0, 0, choices[1], choices[2]}));
    close(b);
}

}  // namespace
}  // namespace kittest
