// Conversation data and mods reaching the message box: a tenth choice is refused by the box's
// nine-choice list (the nine stay, nothing is written past the list), kind and mode bytes
// outside the tables take the portrait layout and the default backdrop, and a box asking for a
// seventeenth picture stops in the game's own crash check.
#include "game/screens/screens_kit_fixture.h"

namespace kittest {
namespace {

class BoxBadInputTest : public ScreensTest {};

TEST_F(BoxBadInputTest, TenthChoiceIsRefused) {
    for (uint8_t kind : {0, 4}) {
        const uint32_t b = box(kind);
        kit::call(game::MessageBoxBuildWindow, b, 1);
        const uint32_t list = kit::r32(kit::r32(kit::r32(b + 0x04) + game::mem::widget::class_data) + 0x28);
        std::vector<uint32_t> rows;
        for (int i = 0; i < 9; i++) {
            rows.push_back(rect_row(8));
            EXPECT_EQ(kit::call(game::ListAppend, list, rows.back()).u32(), 1u);
        }
        const uint32_t tenth = rect_row(8);
        EXPECT_EQ(kit::call(game::ListAppend, list, tenth).u32(), 0u) << "kind " << int(kind);
        const uint32_t data = kit::r32(list + game::mem::widget::class_data);
        EXPECT_EQ(kit::r16(data + 0x20), 9u);
        for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(kit::r32(kit::r32(data + 0x18) + 4 * i), rows[i]);
        kit::call(fn::destroy, tenth, 3);
        EXPECT_EQ(kit::call(game::MessageBoxClose, b).u32(), 1u);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
}

TEST_F(BoxBadInputTest, KindAndModeOutsideTheTables) {
    const struct {
        uint8_t kind, mode;
        bool page;
    } cases[] = {{5, 0, false}, {0xFF, 0xFF, false}, {2, 13, true}, {4, 0xFF, true}};
    for (const auto& c : cases) {
        const uint32_t b = box(c.kind);
        kit::call(game::MessageBoxBuildWindow, b, c.mode);
        const uint32_t parts = kit::r32(kit::r32(b + 0x04) + game::mem::widget::class_data);
        EXPECT_EQ(kit::r32(parts + 0x00) != 0, !c.page) << "kind " << int(c.kind);
        EXPECT_EQ(id_of(kit::r32(kit::r32(parts + 0x0C) + game::mem::widget::image)), c.page ? 0x182 : 0x1C4) << "kind " << int(c.kind);
        EXPECT_EQ(kit::call(game::MessageBoxClose, b).u32(), 1u);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
}

// The box takes its pictures from its cache: with sixteen other pictures already in it, the
// page skin's backdrop is the seventeenth and the game stops in its own crash check.
TEST_F(BoxBadInputTest, SeventeenthPictureStopsInTheCrashCheck) {
    const uint32_t b = box(2);
    kit::call(game::MessageBoxBuildWindow, b, 0);  // the cache holds the backdrop 0x182
    for (uint16_t id = 1; cache_.size() < 16; id++) cached(kit::rdram(), &kit::last_context(), id);
    EXPECT_TRUE(kit::crashed([&] { kit::call(game::MessageBoxPageSkin, b, 1); }).has_value());
}

}  // namespace
}  // namespace kittest
