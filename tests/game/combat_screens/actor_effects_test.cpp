// One-shot effect models on actors: spawning into the pool, following the actor, animating by
// ticks, finishing and leaving one update later with the slot reused last in first out, the
// crash on a ninth, and the forwarders into the effect system.
#include <gtest/gtest.h>

#include "screens_fixture.h"
#include "memory/memory.h"

namespace screenstest {
namespace {

// Drives the game's actor effect pool through spawn, update, detach and free, then reads the
// 28-byte slots and the model objects straight from emulated memory. Model loading, animation and
// emitter queries are replaced by recording doubles, so a test decides when an effect reaches its
// last frame and whether emitters still hold it. A slot's word at +0x18 reads 1 while the effect
// runs and 3 once it has finished; the following update clears the slot and queues its model for
// release. The last tests cover freeing the whole pool and three thin forwarders.
constexpr int32_t kLastFrame = 5;
// Addresses of the routines the forwarders call; the last test installs its doubles there.
constexpr uint32_t kStartPotion = 0x8008C664, kEndEffect = 0x8008C7A4, kEffectDetach = 0x8008C880;

class ActorEffectsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Each load answers a fresh instance, so effects of one kind still have separate frame
        // counters.
        rec().at(kLoadModel, "LoadModelInstance", 2, [this](uint8_t*, recomp_context*) { return instance(); });
        // Stores a model in the actor's word at +4, because the spawn links the effect to the
        // object of that model.
        rec().at(kSetModel, "ActorSetModel", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 0) + 4, instance());
            return 0u;
        });
        rec().at(kSelectAnimation, "SelectAnimation", 2);
        // Advances the frame halfword by one per call, so the frame an effect reaches equals the
        // number of ticks it was animated.
        rec().at(kAnimate, "AnimateModelWithMotion", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t o = kit::r32(kit::arg_u32(ctx, 0) + 8);
            kit::w16(o + 0x1F8, static_cast<uint16_t>(kit::r16(o + 0x1F8) + 1));
            return 0u;
        });
        // Reads owned_ at the time of the call, so a test can change the answer between two
        // updates.
        rec().at(kEmittersOwnedBy, "EmittersOwnedBy", 2, [this](uint8_t*, recomp_context*) { return owned_; });
        rec().at(kEmittersRelease, "EmittersReleaseOwned", 2);
        // One actor more than the pool has slots, for the spawn that must crash.
        for (uint8_t i = 0; i < 9; i++) {
            actors_[i] = actor(i, 1.0f + i, 2.0f, 3.0f);
            kit::w32(actors_[i] + 4, instance());
        }
        // Taken just before the pool is created, so that freeing the pool must bring the heap back
        // to exactly this figure.
        heap_before_ = heap_free_bytes();
        kit::call(game::CreateActorEffectPool);
        pool_ = kit::r32(game::mem::effect_pool);
    }
    // An animated model: its 3D object at +0x08 and the animation whose last frame is kLastFrame.
    uint32_t instance() {
        // The last frame is reached by a chain of pointers: instance +0x1C, then +4, then +0x20,
        // then the word at +0xC.
        const uint32_t i = kit::alloc(0x40), state = kit::alloc(8), player = kit::alloc(0x30), anim = kit::alloc(0x10);
        kit::w32(i + 8, kit::alloc(0x300));
        kit::w32(i + 0x1C, state);
        kit::w32(state + 4, player);
        kit::w32(player + 0x20, anim);
        kit::w32(anim + 0xC, static_cast<uint32_t>(kLastFrame));
        return i;
    }
    // Relies on pool_, which is read once in SetUp: after a test recreates the pool, entry() and
    // object() must not be used without reading it again.
    uint32_t entry(uint32_t slot) const { return pool_ + 28 * slot; }
    uint32_t object(uint32_t slot) const { return kit::r32(kit::r32(entry(slot)) + 8); }
    uint8_t live() const { return kit::r8(game::mem::effect_pool + 8); }
    // Returns the display list position after the update's commands.
    uint32_t update(uint32_t ticks) { return kit::call(game::UpdateActorEffects, dl_, ticks).u32(); }
    uint32_t actors_[9] = {}, pool_ = 0, owned_ = 0, heap_before_ = 0, dl_ = 0x90F00000;
};

TEST_F(ActorEffectsTest, SpawnSetsTheModelUpOnTheActor) {
    // Only this actor starts without a model, so only it should go through ActorSetModel, with the
    // word at +0x0C as the model to set.
    kit::w32(actors_[1] + 4, 0);
    kit::w32(actors_[1] + 0x0C, 0x77);
    for (uint32_t kind : {0u, 1u, 2u}) kit::call(game::SpawnActorEffect, actors_[kind], kind);
    const auto loads = rec().calls_of("LoadModelInstance");
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].args[0], 7421u);
    EXPECT_EQ(loads[1].args[0], 7139u);
    EXPECT_EQ(loads[2].args[0], 0u);
    for (const auto& l : loads) EXPECT_EQ(l.args[1], game::mem::entry_effects);
    const auto models = rec().calls_of("ActorSetModel");
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].args[0], actors_[1]);
    EXPECT_EQ(models[0].args[1], 0x77u);
    for (uint32_t slot = 0; slot < 3; slot++) {
        SCOPED_TRACE(slot);
        const uint32_t e = entry(slot), o = object(slot);
        EXPECT_EQ(kit::r32(e + 4), actors_[slot]);
        EXPECT_EQ(kit::rf32(e + 8), 1.0f + slot);
        EXPECT_EQ(kit::r32(e + 0x18), 1u);
        EXPECT_EQ(kit::r32(o + 0x1F4) & 0x44u, 0x44u);
        EXPECT_EQ(kit::r32(o + 0x2A0), game::mem::entry_effects);
        // The actor's model is read after the spawn, so for actor 1 this is the object the
        // ActorSetModel double installed.
        EXPECT_EQ(kit::r32(o + 0x2A4), kit::r32(kit::r32(actors_[slot] + 4) + 8));
        EXPECT_EQ(kit::r32(o + 0x2A8), 0u);
        EXPECT_EQ(rec().calls_of("SelectAnimation")[slot].args[1], 5u);
    }
    EXPECT_EQ(live(), 3u);
}

TEST_F(ActorEffectsTest, AFinishedEffectLeavesOnTheNextUpdateAndItsSlotIsReusedFirst) {
    for (int i = 0; i < 3; i++) kit::call(game::SpawnActorEffect, actors_[i], 0);
    // Puts the middle effect on its last frame by hand, leaving the other two running.
    kit::w16(object(1) + 0x1F8, kLastFrame);
    owned_ = 1;  // an emitter still uses it: not finished
    EXPECT_EQ(update(1), dl_ + 16);
    EXPECT_EQ(kit::r32(entry(1) + 0x18), 1u);
    owned_ = 0;
    rec().clear();
    EXPECT_EQ(update(1), dl_ + 16);
    EXPECT_EQ(kit::r32(entry(1) + 0x18), 3u);
    EXPECT_EQ(count("DrawModelInstanceAt"), 2u);
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 0x800), 0u);  // still here
    // Both values are saved now because the next update zeroes the slot they are read from.
    const uint32_t finished = kit::r32(entry(1)), finished_object = object(1);
    rec().clear();
    update(1);
    const auto released = rec().calls_of("EmittersReleaseOwned");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].args[0], game::mem::entry_effects);
    EXPECT_EQ(released[0].args[1], finished_object);
    ASSERT_EQ(kit::r16(game::mem::far_cells_free_queue + 0x800), 1u);
    EXPECT_EQ(kit::r32(game::mem::far_cells_free_queue), finished);
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 4), 0u);
    for (uint32_t k = 0; k < 28; k += 4) EXPECT_EQ(kit::r32(entry(1) + k), 0u);
    EXPECT_EQ(live(), 2u);
    // Slot 1 is taken again although slots 3 to 7 have never been used.
    kit::call(game::SpawnActorEffect, actors_[5], 1);
    EXPECT_EQ(kit::r32(entry(1) + 4), actors_[5]);
    EXPECT_EQ(live(), 3u);
}

TEST_F(ActorEffectsTest, TicksAnimateFollowTheActorAndZeroTicksStillDraw) {
    kit::call(game::SpawnActorEffect, actors_[0], 0);
    kit::call(game::SpawnActorEffect, actors_[1], 0);
    kit::call(game::DetachActorEffects, actors_[1]);
    // Both actors move in x after the spawn, but only the first still has its effect attached.
    kit::wf32(actors_[0] + 0x68, 9.0f);
    kit::wf32(actors_[1] + 0x68, 9.0f);
    update(0);
    EXPECT_EQ(count("AnimateModelWithMotion"), 0u);
    EXPECT_EQ(count("DrawModelInstanceAt"), 2u);
    EXPECT_EQ(kit::rf32(object(0) + 0xB8), 9.0f);  // follows its actor
    EXPECT_EQ(kit::rf32(object(1) + 0xB8), 2.0f);  // stays where the actor was
    update(3);
    EXPECT_EQ(kit::r16(object(0) + 0x1F8), 3u);
    // Frame 3 plus 4 ticks would be 7, but animation ends at 5. The draw count is cumulative: 2
    // from the zero-tick update, 2 from the next and none here, so the detached effect has
    // finished as well.
    update(4);  // stops at the last frame, then is no longer drawn
    EXPECT_EQ(kit::r16(object(0) + 0x1F8), 5u);
    EXPECT_EQ(count("DrawModelInstanceAt"), 4u);
    EXPECT_EQ(kit::r32(entry(0) + 0x18), 3u);
}

TEST_F(ActorEffectsTest, ANinthSpawnOrNoActorCrashes) {
    for (int i = 0; i < 8; i++) kit::call(game::SpawnActorEffect, actors_[i], 0);
    EXPECT_EQ(live(), 8u);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::SpawnActorEffect, actors_[8], 0); }), 0x80089B80u);
    // A new, empty pool makes sure the second crash comes from the missing actor and not from a
    // full pool.
    kit::call(game::FreeActorEffectPool);
    kit::call(game::CreateActorEffectPool);
    EXPECT_EQ(kit::crashed([&] { kit::call(game::SpawnActorEffect, 0, 0); }), 0x80089B80u);
}

TEST_F(ActorEffectsTest, FreeingQueuesTheLiveModelsAndGivesTheHeapBack) {
    kit::call(game::SpawnActorEffect, actors_[0], 0);
    kit::call(game::SpawnActorEffect, actors_[1], 0);
    // Read before the pool is freed, since the slots go with it.
    const uint32_t first = kit::r32(entry(0)), second = kit::r32(entry(1));
    kit::call(game::FreeActorEffectPool);
    ASSERT_EQ(kit::r16(game::mem::far_cells_free_queue + 0x800), 2u);
    EXPECT_EQ(kit::r32(game::mem::far_cells_free_queue), first);
    // Queue entries are 8 bytes apart, and their count is the halfword at +0x800.
    EXPECT_EQ(kit::r32(game::mem::far_cells_free_queue + 8), second);
    for (uint32_t k = 0; k < 12; k += 4) EXPECT_EQ(kit::r32(game::mem::effect_pool + k), 0u);
    EXPECT_EQ(heap_free_bytes(), heap_before_);
    // Without a pool, detaching does nothing.
    kit::call(game::DetachActorEffects, actors_[0]);
}

TEST_F(ActorEffectsTest, TheForwardersPassEverythingAndAnswerTheCallee) {
    struct Case {
        GameFunction f;
        uint32_t callee;
        const char* name;
    } cases[] = {{game::func_8008AA28, kStartPotion, "StartPotionEffect"},
                 {game::func_8008AA4C, kEndEffect, "EndEffect"},
                 {game::func_8008AA68, kEffectDetach, "EffectActorDetach"}};
    uint32_t answer = 40;
    for (const Case& c : cases) {
        // Gives each callee its own answer (41, 42, 43), so a forwarder that reached the wrong
        // routine or dropped the result would show. It is captured by value because answer keeps
        // changing.
        const uint32_t mine = ++answer;
        rec().at(c.callee, c.name, 4, [mine](uint8_t*, recomp_context*) { return mine; });
        EXPECT_EQ(kit::call(c.f, 11, 22, 33, 44).u32(), mine);
        const auto calls = rec().calls_of(c.name);
        ASSERT_EQ(calls.size(), 1u);
        // Four different arguments reveal a swapped or lost one.
        EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{11, 22, 33, 44}));
    }
}

}  // namespace
}  // namespace screenstest
