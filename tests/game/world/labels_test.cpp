// Appending to a label text while tracking the widest line, and the map screen's steps,
// reached directly and through the two callbacks game data holds by address.
#include "game/world/world_fixture.h"
#include "memory/memory.h"

namespace worldtest {
namespace {

class LabelsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        kit::plant_printf_tables();
        kit::write_string(game::mem::label_format, "%s");
        rec().at(game::fn::MapViewInit, "MapViewInit", 1);
        rec().at(game::fn::MapViewReset, "MapViewReset", 1);
    }
};

TEST_F(LabelsTest, AppendLabelTextAppendsAndAnswersTheWiderLength) {
    struct Case {
        std::string buffer, text;
        uint32_t widest;
        std::string after;
        uint32_t result;
    };
    const Case cases[] = {
        {"", "aura", 1, "aura", 4},                   // an empty buffer: the text at its start
        {"first line\n", "dim", 2, "first line\ndim", 3},  // the buffer's own length does not count
        {"ab\n", "hello", 9, "ab\nhello", 9},          // not longer than the widest: unchanged
        {"x", "hello", 5, "xhello", 5},
        {"", "", 0, "", 0},
        {"", "abc", 0x80000000u, "abc", 0x80000000u},  // compared unsigned
    };
    for (const Case& c : cases) {
        const uint32_t buffer = kit::alloc(64), text = kit::alloc_string(c.text);
        kit::write_string(buffer, c.buffer);
        EXPECT_EQ(kit::call(game::AppendLabelText, buffer, text, c.widest).u32(), c.result) << c.text;
        EXPECT_EQ(kit::read_string(buffer), c.after) << c.text;
    }
}

TEST_F(LabelsTest, MapScreenStepsRunOnlyForTheirCode) {
    struct Case {
        uint32_t mode, code;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{1, 0xFFFF, {"MapViewInit"}}, {7, 0xFFFF, {"MapViewInit"}}, {0, 0xFFFF, {"MapViewReset"}},
                          {1, 5, {}},                   {0, 0, {}}};
    for (const Case& c : cases) {
        rec().clear();
        kit::call(game::StepMapScreen, c.mode, c.code);
        EXPECT_EQ(names(), c.calls) << c.mode << "/" << c.code;
        for (const auto& call : rec_->calls()) EXPECT_EQ(call.args.at(0), game::mem::map_screen);
    }
    // Game data reaches the two callbacks by their console addresses.
    const std::pair<uint32_t, const char*> callbacks[] = {{0x80009900, "MapViewInit"}, {0x80009920, "MapViewReset"}};
    for (const auto& [address, call] : callbacks) {
        rec().clear();
        kit::call(address);
        EXPECT_EQ(names(), std::vector<std::string>{call});
        EXPECT_EQ(rec_->calls().at(0).args.at(0), game::mem::map_screen);
    }
    EXPECT_EQ(recomp::get_function(0x80009900), &game::MapPiecesCallback);
    EXPECT_EQ(recomp::get_function(0x80009920), &game::MapScreenCallback);
}

}  // namespace
}  // namespace worldtest
