// A whole conversation: a script from the cartridge, started by StartMapEvent and walked by the
// dialogue engine through the state in the scene record, reaches the staging, condition and
// action callbacks in the order of its steps.
#include "scene_fixture.h"

namespace scenetest {
namespace {

using ConversationTest = SceneTest;

TEST_F(ConversationTest, AScriptReachesTheThreeCallbacksInTheOrderOfItsSteps) {
    Script s;
    s.kind = 1;
    s.speakers = {0x0205, 0x0207};
    s.lines = {
        // A branch on flag 100, after placing the speaker's figure at 0x51 and turning it to 0x52.
        {2, "", {{3, 0x0205}, {18, 0x51}, {17, 0x52}, {24, 100}}, {1, 3}},
        {1, "Welcome, ####################!", {{3, 0x0205}, {4, 0x53}, {32, 200}}, {2}},
        {1, "Farewell\\n", {{34, 0}}},
        {1, "Go away", {{33, 100}}},
    };
    const uint32_t id = static_cast<uint32_t>(add_script(s));
    point(0x51, {4, 0, 8});
    point(0x52, {4, 0, 11});
    point(0x53, {0, 0, 0});
    flags_[100] = 1;
    start(id);
    EXPECT_EQ(rec().names(), std::vector<std::string>{"StartCutscene"});
    rec().clear();

    // The box shows the first lines; each answer moves the walk on.
    run();
    const uint32_t figure = kit::r32(state() + game::mem::dialog_state::table + game::mem::dialog_table_entry::actor);
    ASSERT_NE(figure, 0u);
    EXPECT_EQ(kit::read_string(kit::r32(d::slot_address(state(), 0) + game::mem::dialog_slot::text)), "Welcome, Arlen###############!");
    run(1);
    EXPECT_EQ(kit::read_string(kit::r32(d::slot_address(state(), 0) + game::mem::dialog_slot::text)), "Farewell\n#");
    run(2);

    EXPECT_EQ(rec().names(), (std::vector<std::string>{
                                 "FindRefPoint", "SpawnActor", "PlaceActor",     // stage 18
                                 "FindRefPoint", "ActorSetFacing",               // stage 17
                                 "GetGameFlag",                                  // condition 24
                                 "FindRefPoint", "TakeCameraShot", "SetCurrentActor",  // stage 4
                                 "FindRefPoint", "SetGameFlag",                  // action 32
                                 "EndFadingScene",                               // action 34
                             }));
    EXPECT_EQ(args_of("FindRefPoint"), (std::vector<std::vector<uint32_t>>{{map_, 0x51}, {map_, 0x52}, {map_, 0x53}, {map_, 200}}));
    // The figure stands at 0x51 and faces away from 0x52, three units along z.
    EXPECT_EQ(spawn_floats_.second, 4.0f);
    EXPECT_EQ(args_of("ActorSetFacing")[0], (std::vector<uint32_t>{figure, bits(0.0f), bits(-1.0f)}));
    EXPECT_EQ(kit::r32(shots_.at(0) + game::mem::camera_shot::followed), figure + game::mem::actor::camera_target);
    EXPECT_EQ(flags_[200], 1u);
    EXPECT_EQ(flags_[100], 1u);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 1u);
    EXPECT_EQ(kit::r8(state() + game::mem::dialog_state::ended), 1);
}

}  // namespace
}  // namespace scenetest
