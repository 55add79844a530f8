// The text list window: its construction and refused sizes, the circular list moved by the
// cursor and pages, the jumps of 500 with the refill's index kept in the list, Describe every
// frame, the pulse colour, the choice, the L-shifted C buttons and the destructor's release.
#include "game/hud/window_kit_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kTextListVtable = 0x800CECE0;
// These three sit 0x10 apart in this order because SetUp computes the provider's slots 1 to 3 as
// kFill + 0x10 * (s - 1). Moving one alone would leave its recorder off the table.
constexpr uint32_t kFill = 0x80123500, kChoose = 0x80123510, kDescribe = 0x80123520;
constexpr uint32_t kSlot25 = 0x80123530, kSlot26 = 0x80123540;

// Plants the window's virtual table and a provider whose three functions are recorders, so a test
// can drive the list through the game's functions and then read both the object's fields and the
// calls the provider received.
class TextListTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        plant_base_slots(kTextListVtable);
        plant_vtable(kTextListVtable, {{1, 0x8002A6FC}, {2, 0x8002B0FC}, {5, 0x8002A794}, {8, 0x8002AB68},
                                       {10, 0x8002AC5C}, {25, kSlot25}, {26, kSlot26}});
        // Argument 1 is the entry asked for and argument 2 the buffer for its text. Writing "E"
        // and the number makes a row's text show which entry was requested for it.
        rec().at(kFill, "FillRow", 3, [](uint8_t*, recomp_context* ctx) {
            kit::write_string(kit::arg_u32(ctx, 2), "E" + std::to_string(kit::arg_u32(ctx, 1)));
            return 0u;
        });
        rec().at(kChoose, "Choose", 3);
        rec().at(kDescribe, "Describe", 3);
        rec().at(kSlot25, "Slot25", 1);
        rec().at(kSlot26, "Slot26", 1);
        // The provider: its virtual table at its offset 0, slots 1 to 3.
        provider_ = kit::alloc(16, 8);
        const uint32_t table = kit::alloc(32, 8);
        kit::w32(provider_, table);
        // A table slot takes 8 bytes with the function in its second word, so slot 1 is at table +
        // 12 and slot 3 at table + 28, the last word of the 32 bytes.
        for (uint32_t s = 1; s <= 3; s++) kit::w32(table + 8 * s + 4, kFill + 0x10 * (s - 1));
        heap_start_ = heap_used();
    }
    // Returns the address of the packed colour, not the colour itself, with red in the top byte:
    // (1, 2, 3, 4) is stored as 0x01020304.
    static uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const uint32_t p = kit::alloc(4, 4);
        kit::w32(p, static_cast<uint32_t>(r) << 24 | g << 16 | b << 8 | a);
        return p;
    }
    uint32_t make(uint32_t rows, uint32_t entries) {
        const uint32_t rect = kit::alloc(8, 8), title = kit::alloc(8, 8);
        // Both rectangles are given as left, top, right, bottom: 20, 40, 200, 100 becomes a window
        // at (20, 40) of 180 x 60.
        for (uint32_t i = 0; i < 4; i++) kit::w16(rect + 2 * i, static_cast<uint16_t>(std::array<int, 4>{20, 40, 200, 100}[i]));
        for (uint32_t i = 0; i < 4; i++) kit::w16(title + 2 * i, static_cast<uint16_t>(std::array<int, 4>{20, 10, 200, 30}[i]));
        // The size must cover the last word the tests read, at 0xB1C, which ends exactly at 0xB20.
        const uint32_t w = kit::call(game::operator_new, 0xB20).u32();
        // The first colour goes to the title and the second to the rows at rest; the last is the
        // one the pulse test takes its steps from.
        return kit::call(game::TextListInit, w, provider_, rows, entries, rect, title, rgba(1, 2, 3, 4), rgba(9, 9, 9, 255),
                         rgba(0, 0, 0, 255), rgba(200, 100, 50, 255))
            .u32();
    }
    static uint16_t top(uint32_t w) { return kit::r16(w + 0xA9C); }
    // The row pointers start at 0xA48, and 20 of them end at 0xA98, where the row count is kept.
    // That matches the largest window the constructor accepts.
    static uint32_t row(uint32_t w, uint32_t i) { return kit::r32(w + 0xA48 + 4 * i); }
    // The entries the rows show, as their labels keep them and as their texts say.
    static std::vector<int> shown(uint32_t w) {
        std::vector<int> out;
        for (uint32_t i = 0; i < kit::r16(w + 0xA98); i++) {
            // The label's own number and its text are set separately, so both are checked here; a
            // refill that updated only one would fail.
            const int e = kit::r16(row(w, i) + game::mem::widget::half_5e);
            EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, row(w, i)).u32()), "E" + std::to_string(e));
            out.push_back(e);
        }
        return out;
    }
    uint32_t provider_ = 0;
};

TEST_F(TextListTest, ConstructionFillsTheRows) {
    const uint32_t w = make(5, 12);
    EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), kTextListVtable);
    EXPECT_EQ(shown(w), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(kit::r32(w + game::mem::widget::class_data), w + 0x7C);
    EXPECT_EQ((std::array<int, 4>{kit::rs16(w + game::mem::widget::x), kit::rs16(w + game::mem::widget::y), kit::r16(w + game::mem::widget::width), kit::r16(w + game::mem::widget::height)}),
              (std::array<int, 4>{20, 40, 180, 60}));
    // Read as a whole word from the red byte, so green, blue and alpha are compared too.
    EXPECT_EQ(kit::r32(w + game::mem::widget::red), 0x090909FFu);
    EXPECT_EQ(kit::r32(w + 0xAA0 + game::mem::widget::red), 0x01020304u);
    EXPECT_EQ(kit::r32(w + 0xB1C), kit::call(game::WidgetGetText, w + 0xAA0).u32());
    EXPECT_EQ(kit::call(game::func_8002B0FC, w).u32(), 13u);
}

TEST_F(TextListTest, RefusedSizesStopTheGame) {
    // In turn: no rows, no entries, fewer entries than rows, and more than 20 rows. The 20 by 20
    // case below shows that both limits are inclusive.
    for (const auto& [rows, entries] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 12}, {5, 0}, {5, 4}, {21, 30}})
        EXPECT_TRUE(kit::crashed([&] { make(rows, entries); }).has_value()) << rows << " " << entries;
    EXPECT_FALSE(kit::crashed([&] { make(20, 20); }).has_value());
}

TEST_F(TextListTest, CursorAndPagesMoveTheCircularList) {
    const uint32_t w = make(5, 12);
    // Down at row 4 from top 8: 9, 10, 11, 0, 1.
    kit::w8(w + 0xA9E, 4);
    kit::w16(w + 0xA9C, 8);
    for (int expected : {9, 10, 11, 0, 1}) {
        kit::call(game::func_8002ADB8, w);
        EXPECT_EQ(top(w), expected);
        EXPECT_EQ(kit::r8(w + 0xA9E), 4);
    }
    EXPECT_EQ(shown(w), (std::vector<int>{1, 2, 3, 4, 5}));
    // Writing the top directly leaves the labels as they were, hence the explicit refill. Row 3
    // would be entry 12, which wraps to 0.
    kit::w16(w + 0xA9C, 9);
    kit::call(game::TextListRefill, w);
    EXPECT_EQ(shown(w), (std::vector<int>{9, 10, 11, 0, 1}));
    // Up at row 0 from top 0: the last entry first.
    kit::w8(w + 0xA9E, 0);
    kit::w16(w + 0xA9C, 0);
    kit::call(game::func_8002ACD8, w);
    EXPECT_EQ(top(w), 11);
    EXPECT_EQ(shown(w), (std::vector<int>{11, 0, 1, 2, 3}));
    // Up and down inside the rows move the cursor only.
    kit::call(game::func_8002ADB8, w);
    kit::call(game::func_8002ADB8, w);
    EXPECT_EQ(kit::r8(w + 0xA9E), 2);
    kit::call(game::func_8002ACD8, w);
    EXPECT_EQ(kit::r8(w + 0xA9E), 1);
    EXPECT_EQ(top(w), 11);
    // A page is the 5 rows, wrapped over 12 entries: 2 - 5 gives 9 and 9 + 5 gives 2. The jump to
    // the end stops at 12 - 5 = 7, the last full window. Back 500 clamps at 0 instead of wrapping,
    // so 499 gives 0.
    struct Case {
        GameFunction fn;
        int from, to;
    } pages[] = {{game::func_8002AEF4, 2, 9}, {game::func_8002AF34, 9, 2}, {game::func_8002AEF4, 7, 2},
                 {game::func_8002AF34, 2, 7}, {game::func_8002AEA8, 6, 0}, {game::func_8002AEC8, 0, 7},
                 {game::func_8002AFF0, 600, 100}, {game::func_8002AFF0, 499, 0}};
    for (const Case& c : pages) {
        kit::w16(w + 0xA9C, static_cast<uint16_t>(c.from));
        EXPECT_EQ(kit::call(c.fn, w).u32(), 0u);
        EXPECT_EQ(top(w), c.to) << c.from;
        EXPECT_EQ(kit::r8(w + 0xA9E), 1);
    }
}

// Forward 500 leaves the rows until the next refill, which asks only for entries in the list.
TEST_F(TextListTest, ForwardJumpRefillsWithinTheList) {
    const uint32_t w = make(5, 12);
    rec().clear();
    kit::call(game::func_8002B02C, w);
    EXPECT_EQ(top(w), 500);
    EXPECT_TRUE(rec().calls_of("FillRow").empty());
    EXPECT_EQ(shown(w), (std::vector<int>{0, 1, 2, 3, 4}));
    kit::call(game::TextListRefill, w);
    // 500 is 41 x 12 + 8, so the rows start at entry 8 and the fifth wraps to 0.
    EXPECT_EQ(shown(w), (std::vector<int>{8, 9, 10, 11, 0}));
    for (const kit::Call& c : rec().calls_of("FillRow")) EXPECT_LT(c.args[1], 12u);
    // Describe too names an entry of the list.
    kit::w8(w + 0xA9E, 4);
    kit::call(game::func_8002A794, w);
    EXPECT_EQ(rec().calls_of("Describe").back().args[1], 0u);
}

TEST_F(TextListTest, UpdateDescribesEveryFrameAndPulsesTheCursorRow) {
    const uint32_t w = make(5, 12);
    kit::w8(w + 0xA9E, 2);
    kit::w16(w + 0xA9C, 10);
    rec().clear();
    for (int i = 0; i < 3; i++) kit::call(game::func_8002A794, w);
    const auto described = rec().calls_of("Describe");
    ASSERT_EQ(described.size(), 3u);
    for (const kit::Call& c : described) {
        EXPECT_EQ(c.args[0], provider_);
        EXPECT_EQ(c.args[1], 0u);  // 10 + 2 wrapped
        EXPECT_EQ(c.args[2], kit::r32(w + 0xB1C));
    }
    // Counter 3 of 20: (200, 100, 50) / 20 x 3.
    EXPECT_EQ(kit::r8(w + 0x8B), 3);
    // The step is divided as an integer before it is multiplied: 50 / 20 is 2, times 3 is 6, not
    // 7. Red gives 10 x 3 = 0x1E and green 5 x 3 = 0x0F.
    EXPECT_EQ(kit::r32(w + 0x8C), 0x1E0F06FFu);
    EXPECT_EQ(kit::r32(row(w, 2) + game::mem::widget::red), 0x1E0F06FFu);
    for (uint32_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(kit::r32(row(w, i) + game::mem::widget::red), 0x090909FFu) << i;
    // The rows stacked from the window's top.
    EXPECT_EQ(kit::rs16(row(w, 0) + game::mem::widget::y), 40);
    EXPECT_GT(kit::rs16(row(w, 1) + game::mem::widget::y), 40);
}

TEST_F(TextListTest, ChooseAndTheShiftedCButtons) {
    const uint32_t w = make(5, 12);
    kit::w8(w + 0xA9E, 3);
    rec().clear();
    kit::call(game::func_8002AF7C, w);
    ASSERT_EQ(rec().calls_of("Choose").size(), 1u);
    EXPECT_EQ(rec().calls_of("Choose")[0].args,
              (std::vector<uint32_t>{provider_, 3, kit::call(game::WidgetGetText, row(w, 3)).u32()}));
    // A choice also refills the window, asking once for each of the 5 rows.
    EXPECT_EQ(rec().calls_of("FillRow").size(), 5u);
    const auto event = [](uint32_t pressed, uint32_t held) {
        const uint32_t e = kit::alloc(52, 8);
        kit::w32(e + 0x08, pressed);
        kit::w32(e + 0x0C, held);
        return e;
    };
    rec().clear();
    kit::call(game::func_8002AC5C, w, event(button::c_up, button::l | button::c_up));
    kit::call(game::func_8002AC5C, w, event(button::c_down, button::l | button::c_down));
    // Without L held, C-up must reach neither slot; the single call expected of each slot below
    // covers this.
    kit::call(game::func_8002AC5C, w, event(button::c_up, button::c_up));
    EXPECT_EQ(rec().calls_of("Slot25").size(), 1u);
    EXPECT_EQ(rec().calls_of("Slot26").size(), 1u);
}

TEST_F(TextListTest, DestructorReleasesLabelsAndWindow) {
    const uint32_t w = make(5, 12);
    kit::call(game::func_8002A794, w);
    // The window's own block has to be released along with its labels for the leak count to be
    // zero.
    kit::call(game::func_8002A6FC, w, 3);
    EXPECT_EQ(leaked(), 0u);
}

}  // namespace
}  // namespace kittest
