// Credit blocks of other variants: more than 32 sections, an end table that does not rise, a
// table that could not be loaded. The screen stays within its 33-byte table and text 132.
#include "credits_fixture.h"

namespace kittest {
namespace {

TEST_F(CreditsTest, OddEndTablesStayWithinTheTextAndTable) {
    std::vector<uint8_t> one_each(33);
    for (uint32_t k = 0; k < 33; k++) one_each[k] = static_cast<uint8_t>(k);
    struct Case {
        const char* name;
        std::vector<uint8_t> ends;
        size_t sections;
        std::vector<int> last_ends;
    } cases[] = {
        // 32 sections of one text, then the rest is one section cut short at the closing text.
        {"over 32", one_each, 33, {31, 32, 132}},
        // An end behind the text already reached: that section runs to the closing text.
        {"not rising", {0, 5, 3, 9}, 2, {5, 132}},
        {"all zero", {}, 1, {132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_ends(c.ends);
        const uint32_t s = make();
        const auto secs = sections(s);
        ASSERT_EQ(secs.size(), c.sections);
        std::vector<int> ends;
        for (size_t k = secs.size() - c.last_ends.size(); k < secs.size(); k++) ends.push_back(kit::r8(secs[k] + 0x5C));
        EXPECT_EQ(ends, c.last_ends);
        // Every text below 132 is in a section; the closing text is kept aside.
        EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, kit::r32(s + 0x84)).u32()), "t132");
        // The credits run to their end without the section ending at 29.
        kit::wf32(kStepsF, 8.0f);
        kit::wf32(kHold, 0.0f);
        for (int i = 0; i < 60000 && state(s) != 4; i++) update(s);
        EXPECT_EQ(state(s), 4);
        kit::call(game::func_8002C5A0, s, 3);
    }
}

TEST_F(CreditsTest, MissingTextTableBuildsEmptySections) {
    rec().at(0x80083450, "LoadTextTable", 2, [](uint8_t*, recomp_context*) { return 0u; });
    const uint32_t s = make();
    EXPECT_FALSE(sections(s).empty());
    kit::call(game::func_8002C5A0, s, 3);
}

}  // namespace
}  // namespace kittest
