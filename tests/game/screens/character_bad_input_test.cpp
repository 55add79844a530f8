// The 20-byte cost, price and experience lines of the character and training screens fed long
// cartridge texts and wide amounts: the text is cut at the box's capacity and nothing past the
// buffer changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "character_screens_fixture.h"

namespace kittest {
namespace {

class CharacterBadInputTest : public CharacterScreensTest {
protected:
    // The 20-byte buffer of a line and the 16 bytes after it, as they were.
    static std::vector<uint8_t> bytes(uint32_t box, uint32_t n) {
        const uint32_t buffer = kit::call(game::WidgetGetText, box).u32();
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(kit::r8(buffer + i));
        return out;
    }
};

TEST_F(CharacterBadInputTest, LongTextsAndWideAmountsStopAtTheLinesCapacity) {
    const auto m = members(1, 4294967295u);
    kit::w8(kShown, 0);
    skills_[kit::r32(m[0] + 0x1C)].rank = {{1, 2}};
    skills_[kit::r32(m[0] + 0x1C)].experience = {{1, 2000000000}};
    kit::wf32(0x800CFF04, 2.0f);
    const std::string forty(40, 'x');
    set_text(494, forty + "%u");
    set_text(495, "0123456789%u");
    kit::w32(kAward, 5);
    const uint32_t s = character_screen(5, 1);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t word : {0xA8u, 0xACu}) before.push_back(bytes(kit::r32(s + word), 36));
    kit::call(game::RefreshCharacterScreen, s);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t box = kit::r32(s + (i == 0 ? 0xA8u : 0xACu));
        EXPECT_EQ(text_of(box).size(), 19u);
        const auto now = bytes(box, 36);
        EXPECT_TRUE(std::equal(now.begin() + 20, now.end(), before[i].begin() + 20)) << "nothing past the buffer changed";
    }
    EXPECT_EQ(text_of(kit::r32(s + 0xA8)), forty.substr(0, 19));
    EXPECT_EQ(text_of(kit::r32(s + 0xAC)), "0123456789429496729");
    destroy(s);
    EXPECT_EQ(leaked_after_drain(), 0u) << "the heap's blocks are whole";
}

// A format longer than the scratch allows writes nothing but an empty line.
TEST_F(CharacterBadInputTest, AFormatLongerThanTheScratchLeavesTheLineEmpty) {
    members(1, 7);
    kit::w8(kShown, 0);
    set_text(495, std::string(600, 'y') + "%u");
    kit::w32(kAward, 5);
    const uint32_t s = character_screen(5, 1);
    EXPECT_EQ(text_of(kit::r32(s + 0xAC)), "");
    destroy(s);
    EXPECT_EQ(leaked_after_drain(), 0u);
}

}  // namespace
}  // namespace kittest
