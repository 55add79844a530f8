// The message box's pages on the built box window: answers, the line clean-up, the line's
// place, the two steps of one speaker, B in mode 4, and the picture cache's limit. The
// dialogue script is a recording double of DialogRun that hands out pages planted by the test.
#include <array>
#include <string>
#include <vector>

#include "game/hud/window_kit_fixture.h"
#include "screens/screens.h"
#include "widgets/list_data.h"
#include "widgets/text_data.h"
#include "memory/memory.h"

namespace kittest {
namespace box_pages {

namespace S = game::screens;
constexpr uint32_t kDialogRun = 0x800ACDF4, kGetIdImage = 0x8006C2D4, kEntities = 0x800E2830;
constexpr uint32_t kSecondSpeaker = 0x800E28D9, kSecondLine = 0x800D1164, kScript = 0x80F10000;

struct Line {
    uint16_t speaker;
    std::string text;
    uint8_t code;
};

class MessageBoxPagesTest : public WindowKitTest {
protected:
    void SetUp() override {
        WindowKitTest::SetUp();
        rec().at(kDialogRun, "DialogRun", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t page = kit::arg_u32(ctx, 0);
            if (next_ < pages_.size()) write_page(page, pages_[next_++]);
            return 0u;
        });
        rec().at(0x80092C4C, "FlushControllerInput", 1);
        rec().at(kGetIdImage, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return 0x300 + kit::arg_u32(ctx, 1); });
        size_of(223, 40, 48);  // the portrait frame
        kit::w32(kEntities, 0x80ABC000);
        kit::w8(kSecondSpeaker, 3);
        kit::write_string(game::mem::portrait_text, "");
        kit::write_string(kSecondLine, "Anything else?");  // also the page layouts' first text
        box_ = kit::call(game::operator_new, 40).u32();
        kit::call(game::ScreenOpenSound, box_, window_list_);
        page_ = kit::alloc(0x120, 8);
    }
    void write_page(uint32_t page, const std::vector<Line>& lines) {
        for (uint32_t k = 0; k < 10; k++) {
            const uint32_t e = page + 12 * k;
            if (k < lines.size()) {
                kit::w16(e + 4, lines[k].speaker);
                kit::w32(e + 8, kit::alloc_string(lines[k].text.c_str()));
                kit::w8(e + 12, lines[k].code);
            } else if (k < 9) {
                kit::w8(e + 12, 255);
            }
        }
        kit::w8(page + 0x110, 255);
        kit::w8(page + 0x111, 0);
    }
    uint32_t build(uint8_t mode) { return kit::call(game::MessageBoxBuild, box_, kScript, page_, mode, 0).u32(); }
    uint32_t content() const { return kit::r32(kit::r32(box_ + 4) + game::mem::widget::class_data); }
    uint32_t line() const { return kit::r32(content() + game::mem::message_box_parts::text); }
    uint32_t list() const { return kit::r32(content() + game::mem::message_box_parts::choices); }
    uint32_t answers() const { return kit::r16(kit::r32(list() + game::mem::widget::class_data) + game::mem::list_data::count); }
    std::string line_text() const {
        const uint32_t w = line() != 0 ? line() : kit::r32(content() + game::mem::message_box_parts::text_box);
        return kit::read_string(kit::r32(kit::r32(w + game::mem::widget::class_data) + game::mem::text_data::buffer));
    }
    void close() {
        kit::call(game::func_80047764, box_, 1);
        kit::call(game::func_800467F4);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }

    std::vector<std::vector<Line>> pages_;
    uint32_t next_ = 0, box_ = 0, page_ = 0;
};

TEST_F(MessageBoxPagesTest, LineCleanUp) {
    const struct {
        const char *in, *out;
    } cases[] = {{"   v1234 word", "word"}, {"v12a", "v12a"}, {"  v12a", "v12a"}, {"V0001   hi", "hi"},
                 {"v1234", ""}, {"   ", ""}, {"plain", "plain"}};
    for (const auto& c : cases) {
        const uint32_t t = kit::alloc_string(c.in);
        kit::call(game::func_80048064, t);
        EXPECT_EQ(kit::read_string(t), c.out) << c.in;
    }
}

// Eight answers make eight labels tagged with their places and codes (a ninth entry is not
// read); the list sits above the box's bottom and the line above the list.
TEST_F(MessageBoxPagesTest, EightAnswersAndNoNinth) {
    std::vector<Line> page = {{7, "   v1234 Well met.", 40}};
    for (uint8_t k = 1; k <= 9; k++) page.push_back({8, "Answer " + std::to_string(k), static_cast<uint8_t>(50 + k)});
    pages_ = {page};
    ASSERT_EQ(build(0), 1u);
    EXPECT_EQ(windows(), std::vector<uint32_t>{kit::r32(box_ + 4)});
    EXPECT_EQ(line_text(), "Well met.");
    EXPECT_EQ(kit::r16(line() + game::mem::widget::half_5e), 40u);
    ASSERT_EQ(answers(), 8u);
    const uint32_t entries = kit::r32(kit::r32(list() + game::mem::widget::class_data) + game::mem::list_data::entries);
    for (uint32_t k = 1; k <= 8; k++) {
        const uint32_t a = kit::r32(entries + 4 * (k - 1));
        EXPECT_EQ(kit::r8(a + game::mem::widget::byte_5c), k);
        EXPECT_EQ(kit::r16(a + game::mem::widget::half_5e), 50 + k);
    }
    EXPECT_EQ(kit::rs16(list() + game::mem::widget::clip_bottom), 180 + 48 - 4);
    EXPECT_LT(kit::rs16(line() + game::mem::widget::y), kit::rs16(list() + game::mem::widget::y));
    EXPECT_EQ(rec().calls_of("GetIdImage").at(0).args[1], 7u);
    close();
}

// A short line starts at y 184 (its top capped at 180); a long one starts higher and the box
// grows with it; the background and its top edge follow the line's top.
TEST_F(MessageBoxPagesTest, LinePlacementAndTheBoxGrowingUpward) {
    struct Case {
        std::string text;
        bool short_line;
    } cases[] = {{"Hello.", true}, {"", false}};
    for (int i = 0; i < 10; i++) cases[1].text += "A line of its own\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.short_line);
        pages_ = {{{7, c.text, 1}}};
        next_ = 0;
        ASSERT_EQ(build(1), 1u);
        const int y = kit::rs16(line() + game::mem::widget::y);
        if (c.short_line) EXPECT_EQ(y, 184);
        else EXPECT_LT(y, 170);
        const uint32_t bg = kit::r32(content() + game::mem::message_box_parts::background), edge = kit::r32(content() + game::mem::message_box_parts::top_edge);
        EXPECT_EQ(kit::rs16(bg + game::mem::widget::y), y - 4);
        EXPECT_EQ(kit::rs16(bg + game::mem::widget::y) + kit::r16(bg + game::mem::widget::height), 180 + 48);
        EXPECT_EQ(kit::rs16(edge + game::mem::widget::y) + kit::r16(edge + game::mem::widget::height), y - 4);
        EXPECT_EQ(kit::rs16(kit::r32(content() + game::mem::message_box_parts::portrait_frame) + game::mem::widget::y), y - 4);
        EXPECT_EQ(answers(), 0u);
        close();
        box_ = kit::call(game::operator_new, 40).u32();
        kit::call(game::ScreenOpenSound, box_, window_list_);
    }
}

// A page whose answers belong to its line's speaker shows the line first, then (without
// advancing the script) the fixed question, the second portrait and the answers.
TEST_F(MessageBoxPagesTest, SameSpeakerPageInTwoSteps) {
    pages_ = {{{5, "I sell potions.", 1}, {5, "Buy", 2}, {5, "Leave", 3}}};
    ASSERT_EQ(build(0), 1u);
    EXPECT_EQ(answers(), 0u);
    EXPECT_EQ(kit::r32(box_ + 0x1C), 1u);
    EXPECT_EQ(line_text(), "I sell potions.");
    rec().clear();
    EXPECT_EQ(kit::call(game::MessageBoxText, box_, 0).u32(), 1u);
    EXPECT_TRUE(rec().calls_of("DialogRun").empty());
    EXPECT_EQ(answers(), 2u);
    EXPECT_EQ(line_text(), "Anything else?");
    EXPECT_EQ(rec().calls_of("GetIdImage").at(0).args[1], 0x203u);
    EXPECT_EQ(kit::r32(box_ + 0x1C), 0u);
    // Choosing an answer advances the script with its code.
    pages_.push_back({{6, "Farewell.", 9}});
    const uint32_t entries = kit::r32(kit::r32(list() + game::mem::widget::class_data) + game::mem::list_data::entries);
    rec().clear();
    EXPECT_EQ(kit::call(game::MessageBoxText, box_, kit::r32(entries + 4)).u32(), 1u);
    ASSERT_EQ(rec().calls_of("DialogRun").size(), 1u);
    EXPECT_EQ(rec().calls_of("DialogRun")[0].args[2], 3u);
    EXPECT_EQ(line_text(), "Farewell.");
    close();
}

// B is set only in mode 4; without answers the directions return 0 and A returns the line.
TEST_F(MessageBoxPagesTest, BOnlyInModeFourAndTheEmptyList) {
    for (uint8_t mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        pages_ = {{{5, "Sign.", 1}}};
        next_ = 0;
        ASSERT_EQ(build(mode), 1u);
        const uint32_t window = kit::r32(box_ + 4);
        EXPECT_EQ(kit::r32(window + 0x1C), mode == 4 ? 0x80048354u : 0u);
        EXPECT_EQ(kit::r32(window + 0x18), 0x800482F0u);
        for (auto f : {game::func_800482A0, game::func_800481B0, game::func_80048200})
            EXPECT_EQ(kit::call(f, 0u, window).u32(), 0u);
        const uint32_t shown = line() != 0 ? line() : kit::r32(content() + game::mem::message_box_parts::text_box);
        EXPECT_EQ(kit::call(game::func_800482F0, 0u, window).u32(), shown);
        close();
        box_ = kit::call(game::operator_new, 40).u32();
        kit::call(game::ScreenOpenSound, box_, window_list_);
    }
}

// A line longer than the line widget's 500-byte buffer is cut to it.
TEST_F(MessageBoxPagesTest, LongLineIsCutToItsBuffer) {
    pages_ = {{{7, std::string(700, 'x'), 1}}};
    ASSERT_EQ(build(0), 1u);
    EXPECT_EQ(line_text(), std::string(499, 'x'));
    close();
}

// Sixteen pictures fit the cache (an id asked again is the same picture); a seventeenth stops
// the game in its crash check. A script with no page leaves the box closed.
TEST_F(MessageBoxPagesTest, CacheLimitAndNoPage) {
    kit::call(game::func_800467D8);
    std::vector<uint32_t> got;
    for (uint16_t id = 1; id <= 16; id++) got.push_back(kit::call(game::func_80046884, id).u32());
    EXPECT_EQ(kit::call(game::func_80046884, 5).u32(), got[4]);
    EXPECT_TRUE(kit::crashed([] { kit::call(game::func_80046884, 17); }).has_value());
    kit::call(game::func_800467F4);

    pages_ = {};
    kit::w8(page_ + 0x111, 1);
    EXPECT_EQ(build(0), 0u);
    EXPECT_EQ(kit::r32(box_ + 4), 0u);
    EXPECT_TRUE(windows().empty());
    kit::call(game::func_80047764, box_, 1);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace box_pages
}  // namespace kittest
