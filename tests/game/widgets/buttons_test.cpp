// Button dispatch: priority of the pressed buttons, the auto-repeat of held directions and
// C-up/C-down, and the default handlers' callbacks.
#include "game/widgets/widget_fixture.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// The stick direction lies above the low sixteen bits, so the pressed and held words need their
// full 32 bits.
constexpr uint32_t A = 0x8000, Start = 0x1000, DUp = 0x0800, DDown = 0x0400, DLeft = 0x0200, StickUp = 0x80000;
constexpr uint32_t CUp = 0x0008, CLeft = 0x0002, Z = 0x2000, CRight = 0x0001;

class ButtonsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        table_ = recording_class({11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
                                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 2) | 1u; });
        widget_ = widget_of(table_);
        event_ = kit::alloc(52, 8);
    }
    // One dispatch; gives the slots called.
    std::vector<std::string> dispatch(uint32_t pressed, uint32_t held) {
        kit::w32(event_ + 0x08, pressed);
        kit::w32(event_ + 0x0C, held);
        // Clearing before the call makes the returned names those of this one dispatch.
        rec().clear();
        result_ = kit::call(game::WidgetDispatchButton, widget_, event_).u32();
        return rec().names();
    }
    uint32_t table_ = 0, widget_ = 0, event_ = 0, result_ = 0;
};

TEST_F(ButtonsTest, OnePressCallsTheHandlerOfTheFirstButtonByPriority) {
    struct Case {
        uint32_t pressed;
        const char* slot;  // nullptr: nothing called
    };
    // D-pad up and stick up share slot 11, and pressing both still makes one call. Bit 0x00400000
    // belongs to no handler, so it gives the same answer as no press at all.
    const Case cases[] = {
        {A | Start, "slot 20"}, {DUp | StickUp, "slot 11"}, {StickUp | Z, "slot 11"}, {Z | 0x0020, "slot 17"},
        {CRight, "slot 24"},    {CUp | CRight, "slot 21"},  {0x00400000, nullptr},    {0, nullptr},
    };
    for (const Case& c : cases) {
        const auto names = dispatch(c.pressed, 0);
        if (c.slot == nullptr) {
            EXPECT_TRUE(names.empty()) << std::hex << c.pressed;
            EXPECT_EQ(result_, 0u);
        } else {
            EXPECT_EQ(names, std::vector<std::string>{c.slot}) << std::hex << c.pressed;
            EXPECT_EQ(result_, c.pressed | 1u) << "the handler's result is the dispatch's";
        }
    }
}

// Dispatches 0..44 of one held set, the press first: which of them call a handler.
TEST_F(ButtonsTest, HeldRepeatableButtonsRepeatOnThe30thThen5thDispatch) {
    struct Case {
        const char* what;
        uint32_t held;
        std::vector<int> fires;
    };
    // The held set as a whole must be repeatable: adding A stops the repeat of D-pad down. After
    // 30 the calls come at steps of 5, and the next would be 45, just past the loop.
    const Case cases[] = {
        {"D-pad down alone", DDown, {0, 30, 35, 40}},
        {"D-pad down with A", DDown | A, {0}},
        {"C-up alone", CUp, {0, 30, 35, 40}},
        {"C-left alone", CLeft, {0}},
    };
    for (const Case& c : cases) {
        // The change to an empty held set restarts the count, so nothing carries over from the
        // case before.
        dispatch(0, 0);  // a first dispatch with nothing held
        std::vector<int> fired;
        for (int i = 0; i <= 44; i++)
            if (!dispatch(i == 0 ? c.held : 0, c.held).empty()) fired.push_back(i);
        EXPECT_EQ(fired, c.fires) << c.what;
    }
}

TEST_F(ButtonsTest, ARepeatPressesEveryHeldButtonAndANewHeldSetStartsAgainAt30) {
    dispatch(0, 0);
    dispatch(DDown, DDown);
    for (int i = 1; i < 20; i++) EXPECT_TRUE(dispatch(0, DDown).empty());
    // Down + left from here: the count restarts.
    std::vector<int> fired;
    // The old set had already been held for 20 dispatches; had its count gone on, a call would
    // have come at i = 10.
    for (int i = 0; i <= 30; i++)
        if (!dispatch(0, DDown | DLeft).empty()) fired.push_back(i);
    EXPECT_EQ(fired, std::vector<int>{30});
    // The repeat presses both; the priority picks down.
    for (int i = 0; i < 4; i++) dispatch(0, DDown | DLeft);
    // Four silent dispatches, 31 to 34, come before this one, the 35th with the new set.
    EXPECT_EQ(dispatch(0, DDown | DLeft), std::vector<std::string>{"slot 12"});
    EXPECT_EQ(result_, (DDown | DLeft) | 1u);
}

TEST_F(ButtonsTest, TheFirstDispatchOfTheGameCountsDownFromTheStoredCountdown) {
    // There is no empty dispatch first here, as that would replace the stored value. Three
    // dispatches use up the 3: the press itself, a silent one, and the one that repeats.
    kit::w8(game::mem::repeat_countdown, 3);
    EXPECT_FALSE(dispatch(DDown, DDown).empty());
    EXPECT_TRUE(dispatch(0, DDown).empty());
    EXPECT_FALSE(dispatch(0, DDown).empty());
    EXPECT_EQ(kit::rs32(game::mem::repeat_started), 1);
}

// The base class's handlers call the widget's callback for their button with the parent,
// the widget and the pressed word; without a callback they answer 0.
TEST_F(ButtonsTest, DefaultHandlersCallTheirCallbackWithParentAndWidget) {
    const uint32_t callback = 0x80F80000u;
    rec().at(callback, "callback", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 2) + 7; });
    const uint32_t parent = widget_of(game::mem::base_vtable), child = widget_of(game::mem::base_vtable);
    add(parent, child);
    // Callback offsets in the order in which the handlers lie in memory. They are not ascending:
    // 0x2C comes before 0x24 and 0x28.
    const uint32_t fields[14] = {0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x2C, 0x24, 0x28, 0x30, 0x34, 0x38, 0x3C};
    for (uint32_t i = 0; i < 14; i++) {
        // The fourteen handlers follow one another at a distance of 0x34 bytes, so the index gives
        // both the handler and its field.
        const uint32_t handler = fn::on_up + 0x34 * i;
        rec().clear();
        EXPECT_EQ(kit::call(handler, child, 0x1111u, 0x2222u, 0x3333u).u32(), 0u) << i;
        EXPECT_TRUE(rec().calls().empty());
        kit::w32(child + fields[i], callback);
        EXPECT_EQ(kit::call(handler, child, 0x1111u, 0x2222u, 0x3333u).u32(), 0x2222u + 7) << i;
        const std::vector<uint32_t> args{parent, child, 0x2222u, 0x3333u};
        ASSERT_EQ(rec().calls().size(), 1u) << i;
        EXPECT_EQ(rec().calls()[0].args, args) << i;
        kit::w32(child + fields[i], 0);
    }
}

TEST_F(ButtonsTest, ThroughTheBaseTableAPressReachesTheCallback) {
    rec().at(0x80F80000u, "on A", 3, [](uint8_t*, recomp_context*) { return 9u; });
    const uint32_t parent = widget_of(game::mem::base_vtable), child = widget_of(game::mem::base_vtable);
    add(parent, child);
    // 0x18 is the callback word for A. The press has to pass the dispatcher, the base table and
    // the default handler to get there, and the 9 has to come back the same way.
    kit::w32(child + 0x18, 0x80F80000u);
    kit::w32(event_ + 0x08, A);
    kit::w32(event_ + 0x0C, A);
    EXPECT_EQ(kit::call(game::WidgetDispatchButton, child, event_).u32(), 9u);
    EXPECT_EQ(rec().calls_of("on A").at(0).args, (std::vector<uint32_t>{parent, child, A}));
}

}  // namespace
}  // namespace widgettest
