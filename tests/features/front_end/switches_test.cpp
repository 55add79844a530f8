// The fair-play screen's test switch: containers taken as emptied from a new game's start.
#include "features/front_end/front_end_fixture.h"

namespace fetest {
namespace {

class FairSwitchTest : public FrontEndTest {};

// Items that are no 32-bit hexadecimal number are passed over, never thrown on.
TEST_F(FairSwitchTest, LootedContainersFromTheSwitch) {
    kit::ScopedEnv env("MORVA_FAIR_TEST_LOOTED", "zz,1f,,0x20,FFFFFFFFFF");
    rec->at(0x80043C44, "TitleMenuChoose", 4);
    recomp::set_gpr32(ctx(), reg::a0, 0x80440000);
    ASSERT_EQ(fe::open_new_game_rules(ctx()), 1u);
    for (int i = 0; i < 5; i++) fe::draw_fair_play_screen(rdram(), ctx(), kList);
    g_script.buttons = game::mem::button::a;
    fe::draw_fair_play_screen(rdram(), ctx(), kList);
    g_script.buttons = 0;
    for (int i = 0; i < 6; i++) fe::draw_fair_play_screen(rdram(), ctx(), kList);
    ASSERT_EQ(rec->calls_of("TitleMenuChoose").size(), 1u);
    EXPECT_EQ(morva::fair_play_rules().containers_emptied, (std::set<uint32_t>{0x1F, 0x20}));
}

// Achievements switched off ("0" or anything beginning with it, read once): no entry.
TEST_F(FairSwitchTest, AchievementsOffLeavesTheEntryOut) {
    kit::ScopedEnv env("MORVA_ACHIEVEMENTS", "00");
    constexpr uint32_t list = 0x80420100, data = 0x80420200;
    kit::w32(list + 0x40, data);
    rec->at(0x8008EEDC, "new", 1, [this](uint8_t*, recomp_context*) { return 0x80430000u; });
    rec->at(0x800AE040, "TextBoxInit", 3);
    rec->at(0x800B0324, "ListAppend", 2);
    fe::add_achievements_entry(rdram(), ctx(), list);
    EXPECT_TRUE(rec->calls_of("ListAppend").empty());
}

}  // namespace
}  // namespace fetest
