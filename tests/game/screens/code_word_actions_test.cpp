// Four code-word actions run by the check itself: the flag word, the body word that toggles
// between its model and the normal one, the money word that pays once and is refused after,
// and the text word that shows its table text in a fixed box.
#include "game/screens/code_word_fixture.h"

namespace kittest {
namespace {

class CodeWordActionTest : public CodeWordTest {
protected:
    CodeWordActionTest() { own_actions_ = true; }
};

TEST_F(CodeWordActionTest, FlagAndBodyWords) {
    EXPECT_EQ(match("FLAGB"), 1u);
    ASSERT_EQ(rec().calls_of("SetGameFlag").size(), 1u);
    EXPECT_EQ(rec().calls_of("SetGameFlag")[0].args, (std::vector<uint32_t>{3675, 1}));
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1816}));

    const uint32_t actor = kit::alloc(16, 8);
    kit::w32(kLeader, actor);
    kit::w32(kLeaderBody, 9721);
    for (uint32_t expected : {12436u, 9721u}) {
        rec().clear();
        EXPECT_EQ(match("BODYC"), 1u);
        ASSERT_EQ(rec().calls_of("ActorSetModel").size(), 1u);
        EXPECT_EQ(rec().calls_of("ActorSetModel")[0].args, (std::vector<uint32_t>{actor, expected}));
    }
    // Without the player's actor nothing changes and the check refuses.
    kit::w32(kLeader, 0);
    rec().clear();
    EXPECT_EQ(match("BODYC"), 1u);
    EXPECT_TRUE(rec().calls_of("ActorSetModel").empty());
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1825}));
}

TEST_F(CodeWordActionTest, MoneyWordPaysOnceAndRewritesTheGoldLabel) {
    const uint32_t party = kit::alloc(0x28, 8);
    kit::w32(kPartyWord, party);
    kit::w32(party + 0x14, 250);
    const uint32_t page = kit::alloc(0x90, 8), panel = kit::alloc(0x90, 8);
    const uint32_t label = kit::call(game::TextBoxInit, kit::call(game::operator_new, 124).u32(), 0, 12).u32();
    kit::w32(record_ + 0x04, page);
    kit::w32(page + 0x80, panel);
    kit::w32(panel + 0x80, label);
    kit::write_string(0x800D0974, "%u g");
    EXPECT_EQ(match("GOLD"), 1u);
    EXPECT_EQ(kit::r32(party + 0x14), 100250u);
    EXPECT_EQ(kit::read_string(kit::call(game::WidgetGetText, label).u32()), "100250 g");
    EXPECT_TRUE(flags_.count(3694));
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1816}));
    rec().clear();
    EXPECT_EQ(match("GOLD"), 1u);
    EXPECT_EQ(kit::r32(party + 0x14), 100250u) << "the gift is paid once a game";
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1825}));
}

TEST_F(CodeWordActionTest, TextWordShowsEntry13InAFixedBox) {
    EXPECT_EQ(match("SHOWB"), 1u);
    ASSERT_EQ(rec().calls_of("FinishTextWidget").size(), 1u);
    const auto a = rec().calls_of("FinishTextWidget")[0].args;
    EXPECT_EQ(kit::read_string(a[0]), "ShownB");
    EXPECT_EQ((std::vector<uint32_t>(a.begin() + 1, a.end())),
              (std::vector<uint32_t>{200, 30, 255, 255, 255, 255, 50, 50, 50, 150, 1}));
}

}  // namespace
}  // namespace kittest
