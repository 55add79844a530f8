// What an actor shows and plays: its model, the leader's companion, attachment slots, sounds,
// scale changes, the tint and the listed assets; and the stops for what cannot be.
#include "actors_fixture.h"
#include "memory/memory.h"

namespace actortest {
namespace {

// Checks what an actor owns and shows by calling one routine at a time on a single spawned actor,
// a_, and reading its record back. Loads and releases are watched from outside through the
// fixture: freed lists each released resource with its kind, calls and rec give the recorded
// calls, and in_use gives the memory held. Changes that take time are driven with update, whose
// argument is the number of ticks; zero ticks is enough for a pending request. The tests build up
// state step by step on a_, so the order of the calls within each one matters.
class ActorLooksTest : public ActorsTest {
protected:
    void SetUp() override {
        ActorsTest::SetUp();
        make_table(4);
        a_ = spawn(5, 0.5f, 5, asset_);
    }
    // Raises both minima to the largest unsigned value, which no free amount can exceed, or drops
    // them to 0. ActorSetModel then refuses or accepts a load without the test having to fill
    // memory.
    static void short_of_memory(bool s) {
        kit::w32(game::mem::section_grid_free_minima, s ? 0xFFFFFFFFu : 0);
        kit::w32(game::mem::section_grid_block_minima, s ? 0xFFFFFFFFu : 0);
    }
    uint32_t a_ = 0;
};

// The same two requests are made first with memory short and then with enough. A refused request
// must leave the model, the asset number and the memory in use as they were, so that the actor
// never names an asset it does not show.
TEST_F(ActorLooksTest, TheSameAssetLoadsNothingAndAnotherReplacesTheModelAtOnce) {
    kit::call(game::ActorSetModel, a_, asset_);
    const uint32_t model = kit::r32(a_ + game::mem::actor::model);
    ASSERT_NE(model, 0u);
    const uint32_t inst = kit::r32(model + 8);
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::flags) & 0x144u, 0x144u) << "flags 0x40, 0x4 and 0x100";
    EXPECT_EQ(kit::r32(inst + game::mem::model_instance::effects), game::mem::entry_effects);
    EXPECT_EQ(kit::r8(a_ + game::mem::actor::no_fall_check), 0u);
    const uint32_t used = in_use();

    short_of_memory(true);
    kit::call(game::ActorSetModel, a_, asset_);
    kit::call(game::ActorSetModel, a_, other_asset_);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::model), model) << "nothing while memory is short";
    EXPECT_EQ(kit::rs32(a_ + game::mem::actor::asset), asset_);
    EXPECT_EQ(in_use(), used);
    EXPECT_TRUE(freed().empty());

    short_of_memory(false);
    kit::call(game::ActorSetModel, a_, asset_);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::model), model);
    EXPECT_TRUE(freed().empty());
    kit::call(game::ActorSetModel, a_, other_asset_);
    // The old model is released as kind 0 as soon as the new asset is taken, with no update in
    // between. The earlier requests for the same asset released nothing.
    EXPECT_EQ(freed(), (std::vector<std::pair<uint32_t, uint16_t>>{{model, 0}}));
    EXPECT_NE(kit::r32(a_ + game::mem::actor::model), 0u);
    EXPECT_EQ(kit::rs32(a_ + game::mem::actor::asset), other_asset_);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::companion), 0u) << "no companion for other assets";

    // An asset asked for through the pending word is switched to by the update.
    kit::w32(a_ + game::mem::actor::next_asset, static_cast<uint32_t>(asset_));
    update(0);
    EXPECT_EQ(kit::rs32(a_ + game::mem::actor::asset), asset_);
    EXPECT_EQ(kit::rs32(a_ + game::mem::actor::next_asset), -1);
}

// Four requests follow: leader, leader, plain, leader. The second loads nothing because the asset
// is unchanged. The byte no_fall_check follows the current asset, but the companion outlives the
// change to a plain one and is reused.
TEST_F(ActorLooksTest, TheLeaderAssetMakesOneCompanion) {
    // The leader's asset id lies beyond the generated directory: its loads give models of
    // the fixture's asset, made beforehand.
    static std::vector<uint32_t> models;
    models.clear();
    // Made before the loader is replaced, since afterwards the same call would only hand out
    // entries of this list. There is one model for each of the three loads expected.
    for (int i = 0; i < 3; i++) models.push_back(kit::call(game::LoadModelInstance, asset_, game::mem::entry_effects).u32());
    static std::vector<int32_t> asked;
    asked.clear();
    doubles_.replace(game::LoadModelInstance, [](uint8_t*, recomp_context* ctx) {
        asked.push_back(static_cast<int32_t>(kit::arg_u32(ctx, 0)));
        ctx->gpr[reg::v0] = models[asked.size() - 1];
    });
    kit::call(game::ActorSetModel, a_, ac::leader_asset);
    const uint32_t companion = kit::r32(a_ + game::mem::actor::companion);
    ASSERT_NE(companion, 0u);
    EXPECT_EQ(kit::r32(companion + game::mem::model_instance::flags) & 0x144u, 0x144u);
    EXPECT_EQ(kit::r8(a_ + game::mem::actor::no_fall_check), 1u);
    kit::call(game::ActorSetModel, a_, ac::leader_asset);
    kit::call(game::ActorSetModel, a_, asset_);
    EXPECT_EQ(kit::r8(a_ + game::mem::actor::no_fall_check), 0u);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::companion), companion) << "the companion stays";
    kit::call(game::ActorSetModel, a_, ac::leader_asset);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::companion), companion) << "and is not made again";
    // Three loads for four requests. The companion is not among them, so it was made without going
    // through this loader.
    EXPECT_EQ(asked, (std::vector<int32_t>{ac::leader_asset, asset_, ac::leader_asset}));
}

// A second change while one is active must not overwrite the remembered factor. The scale goes 1,
// 2, 3, and restoring leads back to 1, not to 2.
TEST_F(ActorLooksTest, NestedScaleChangesEndOnTheFactorFromBeforeThem) {
    kit::call(game::ActorChangeScale, a_, 2.0f, 30.0f);
    // One tick more than the 30 asked for, so the change is surely over and the scale must stand
    // exactly on its target.
    update(31);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale), 2.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::effective_size), 1.0f);
    kit::call(game::ActorChangeScale, a_, 3.0f, 30.0f);
    update(31);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale), 3.0f);
    kit::call(game::ActorRestoreScale, a_, 30.0f);
    // The active mark is cleared when the restore is asked for, while the scale itself still has
    // 30 ticks to run.
    EXPECT_EQ(kit::r16(a_ + game::mem::actor::scale_active), 0u);
    update(15);
    EXPECT_NEAR(kit::rf32(a_ + game::mem::actor::scale), 2.0f, 1e-5) << "half way down";
    update(16);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale), 1.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale_step), 0.0f);

    kit::call(game::ActorChangeScale, a_, 2.5f, 0.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale), 2.5f) << "no ticks: at once";
    EXPECT_EQ(kit::r16(a_ + game::mem::actor::scale_active), 1u);
    kit::call(game::ActorRestoreScale, a_, 0.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale), 1.0f) << "and still restorable";
    // A second restore with nothing active leaves the scale at 1.
    kit::call(game::ActorRestoreScale, a_, 0.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::scale), 1.0f);
}

TEST_F(ActorLooksTest, TheTintRisesAndFalls) {
    // Only the first byte is written, so the sky light is pure red: (1, 0, 0).
    kit::w8(game::mem::actor_sky_light, 255);
    kit::wf32(game::mem::fade_level, 0.5f);
    kit::call(game::ActorStartTint, a_, 4.0f, 0.0f, 1.0f, 0.5f);
    EXPECT_EQ(objtest::get<3>(a_ + game::mem::actor::tint_colour), (std::array<float, 3>{0, 1, 0.5f}));
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_rate), 0.125f);
    update(2);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_blend), 0.25f);
    // Red: 1 toward 0 by a quarter, green: 0 toward 1, blue: 0 toward 0.5, then half bright.
    EXPECT_EQ(objtest::get<3>(a_ + game::mem::actor::light), (std::array<float, 3>{0.375f, 0.125f, 0.0625f}));
    // Eight more ticks at 0.125 would bring the blend to 1.25. It is held at 1 and the rate is
    // cleared, so the tint then stays until ActorEndTint.
    update(8);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_blend), 1.0f) << "held at the most";
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_rate), 0.0f);
    kit::call(game::ActorEndTint, a_, 2.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_rate), -0.125f);
    // Ten ticks would take the blend to -0.25; it stops at 0 in the same way.
    update(10);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_blend), 0.0f);
    EXPECT_EQ(kit::rf32(a_ + game::mem::actor::tint_rate), 0.0f);
    update(1);
    // The fade level is still 0.5, yet red is back at 1: the dimming applies to the tinted light
    // only.
    EXPECT_EQ(objtest::get<3>(a_ + game::mem::actor::light), (std::array<float, 3>{1, 0, 0})) << "the plain sky light again";
}

// An actor has two sound entries, used in turn starting with the second. The third load therefore
// returns to the entry of the first and must stop and release what is there before reusing it.
TEST_F(ActorLooksTest, AThirdSoundReleasesTheFirst) {
    for (uint32_t i = 0; i < 3; i++) kit::w32(game::mem::actor_sounds_b + 4 * i, 40 + i);
    const uint32_t first = kit::call(game::ActorLoadSound, a_, 0, 1, 0).u32();
    EXPECT_EQ(first, a_ + game::mem::actor::sounds + game::mem::actor_sound::size);
    EXPECT_EQ(kit::r32(first), 0x80710000u + 16 * 40);
    // A handle and a voice are written by hand, as if the sound were playing. The release must
    // pass both to StopSoundSlot and clear them, or the new sound would inherit a stranger's
    // voice.
    kit::w32(first + game::mem::actor_sound::handle, 0x1234);
    kit::w8(first + game::mem::actor_sound::voice, 5);
    const uint32_t second = kit::call(game::ActorLoadSound, a_, 0, 1, 1).u32();
    EXPECT_EQ(second, a_ + game::mem::actor::sounds);
    EXPECT_EQ(calls("StopSoundSlot"), 0u);
    const uint32_t third = kit::call(game::ActorLoadSound, a_, 0, 1, 2).u32();
    EXPECT_EQ(third, first);
    ASSERT_EQ(calls("StopSoundSlot"), 1u);
    EXPECT_EQ(rec().calls_of("StopSoundSlot")[0].args, (std::vector<uint32_t>{5, 0x1234}));
    // The resource is released as kind 8. Its address follows from the fixture's loader, 16 bytes
    // for each number, here 40.
    EXPECT_EQ(freed(), (std::vector<std::pair<uint32_t, uint16_t>>{{0x80710000u + 16 * 40, 8}}));
    EXPECT_EQ(kit::r32(third), 0x80710000u + 16 * 42);
    EXPECT_EQ(kit::r32(third + game::mem::actor_sound::handle), 0u);
    EXPECT_EQ(kit::r8(third + game::mem::actor_sound::voice), 0u);

    // A sound-key record picks among its sounds with the game's generator.
    const uint32_t key = kit::alloc(16);
    kit::w8(key + 3, 0);
    // The byte at +4 names the first sound, 3, which is looked up in a table of four-byte entries
    // and gives 77.
    kit::w8(key + 4, 3);
    kit::w32(game::mem::actor_key_sounds + 4 * 3, 77);
    kit::call(game::ActorLoadSound, a_, key, 0, 0);
    EXPECT_EQ(rec().calls_of("LoadBundleItemPlain").back().args[0], 77u);
    // Any other index takes the record's first sound: no draw.
    kit::w8(key + 3, 2);
    kit::w8(key + 5, 4);
    // The second sound gets a different number, 88, so that taking it by mistake would show.
    kit::w32(game::mem::actor_key_sounds + 4 * 4, 88);
    kit::call(game::ActorLoadSound, a_, key, 0, 1);
    EXPECT_EQ(rec().calls_of("LoadBundleItemPlain").back().args[0], 77u);
    // The third argument picks the table: 0 goes through the key record, 1 uses actor_sounds_b and
    // 2 this one, indexed by the last argument.
    kit::w32(game::mem::actor_sounds_c + 4 * 6, 66);
    kit::call(game::ActorLoadSound, a_, 0, 2, 6);
    EXPECT_EQ(rec().calls_of("LoadBundleItemPlain").back().args[0], 66u);
    kit::call(game::ActorReleaseSounds, a_);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::sounds), 0u);
    EXPECT_EQ(kit::r32(a_ + game::mem::actor::sounds + game::mem::actor_sound::size), 0u);
}

TEST_F(ActorLooksTest, SlotsTakeTheirDefaultPointAndReleaseTheirInstance) {
    // Two-byte entries 4, 5 and 6 for the three slots, so slot 1 must start on point 5.
    for (uint32_t s = 0; s < 3; s++) kit::w16(game::mem::actor_default_points + 2 * s, static_cast<uint16_t>(4 + s));
    kit::call(game::ActorSetSlot, a_, 1, 77);
    const uint32_t e = a_ + game::mem::actor::slots + game::mem::actor_slot::size;
    EXPECT_EQ(kit::r32(e + game::mem::actor_slot::item), 77u);
    EXPECT_EQ(kit::r16(e + game::mem::actor_slot::point), 5u);
    kit::call(game::ActorSetSlotAttachPoint, a_, 1, 7, 0, 0);
    EXPECT_EQ(kit::r16(e + game::mem::actor_slot::point), 7u);
    // Setting a new item has to release the old instance and clear the word; otherwise the slot
    // would go on showing the former item's model.
    kit::w32(e + game::mem::actor_slot::instance, 0x80456000);  // made by the draw pass
    kit::call(game::ActorSetSlot, a_, 1, 78);
    EXPECT_EQ(freed(), (std::vector<std::pair<uint32_t, uint16_t>>{{0x80456000u, 1}}));
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 6), 1u) << "argument 1";
    EXPECT_EQ(kit::r32(e + game::mem::actor_slot::instance), 0u);
    // The instance is already zero here, so releasing the slot clears the item and adds nothing to
    // the list of one.
    kit::call(game::ActorReleaseSlot, a_, 1);
    EXPECT_EQ(kit::r32(e + game::mem::actor_slot::item), 0u);
    EXPECT_EQ(freed().size(), 1u) << "nothing more to release";
}

// Assets 9 and 11 stand behind the zero and must not be found. Asset 0 must not match the
// terminator either.
TEST_F(ActorLooksTest, ListedAssetsEndAtTheFirstZero) {
    const uint16_t list[] = {5, 7, 0, 9, 11};
    for (uint32_t i = 0; i < 5; i++) kit::w16(game::mem::actor_listed_assets + 2 * i, list[i]);
    const struct {
        int32_t asset;
        uint32_t listed;
    } cases[] = {{5, 1}, {7, 1}, {9, 0}, {11, 0}, {0, 0}, {6, 0}};
    for (const auto& c : cases) {
        kit::w32(a_ + game::mem::actor::asset, static_cast<uint32_t>(c.asset));
        EXPECT_EQ(kit::call(game::ActorHasListedAsset, a_).u32(), c.listed) << c.asset;
    }
    kit::w8(a_ + game::mem::actor::idle_static, 1);
    EXPECT_EQ(kit::call(game::ActorIsIdleStatic, a_).u32(), 1u);
    // Any begun animation, here 2, overrides the static mark.
    kit::w16(a_ + game::mem::actor::anim_begun, 2);
    EXPECT_EQ(kit::call(game::ActorIsIdleStatic, a_).u32(), 0u);
}

// The accepted ranges end just below these arguments: attach points 0 to 7, sound tables 0 to 2
// and slots 0 to 2. Each bad request stops at its own address, which tells the failures apart.
TEST_F(ActorLooksTest, ImpossibleRequestsStopTheGame) {
    // The failure text is built from this format, so with a bare number in it the text shows which
    // argument is reported: the fourth, 1234.
    kit::write_string(game::mem::actor_point_format, "%d");
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ActorSetSlotAttachPoint, a_, 0, 8, 1234, 0); }), 0x80014C6Cu);
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "1234") << "the failure text";
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ActorLoadSound, a_, 0, 3, 0); }), 0x80012610u);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ActorSetSlot, a_, 3, 1); }), 0x80014BA0u);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::ActorReleaseSlot, a_, 3); }), 0x80014C2Cu);
    // Slot 3 would begin right behind the last entry, so a zero there shows that the range check
    // came before the write.
    EXPECT_EQ(kit::r16(a_ + game::mem::actor::slots + 3 * game::mem::actor_slot::size), 0u) << "nothing written past the slots";
}

TEST_F(ActorLooksTest, AFadeOutStartsAtOneHundredTwenty) {
    kit::call(game::ActorStartFadeOut, a_);
    EXPECT_EQ(flags(a_) & game::mem::actor::flag_fading, game::mem::actor::flag_fading);
    EXPECT_EQ(kit::rs16(a_ + game::mem::actor::fade_timer), 120);
    update(0);
    // Clearing comes first because a freshly loaded instance already carries 0x100; setting it
    // first would prove nothing.
    kit::call(game::ActorModelClearFlag100, a_);
    EXPECT_EQ(kit::r32(instance(a_) + game::mem::model_instance::flags) & 0x100u, 0u);
    kit::call(game::ActorModelSetFlag100, a_);
    EXPECT_EQ(kit::r32(instance(a_) + game::mem::model_instance::flags) & 0x100u, 0x100u);
}

}  // namespace
}  // namespace actortest
