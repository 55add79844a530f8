// Spell and potion effects: what a start takes and calls, how the records, models and markers
// live from frame to frame, how they end, and what the shutdown gives back.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "effects_fixture.h"
#include "libs/math/math.h"
#include "memory/memory.h"

namespace {

using namespace fxtest;

class SpellEffectsTest : public EffectsTest {};

// Row 18 has no model of any kind; rows 29 and 54 have only a caster part, left out here for
// want of heap. The record is still taken, the sky flashes and both actors are tinted; the
// next update gives the record back, unless the row moves the time of day (29, 54), which
// waits for its end.
TEST_F(SpellEffectsTest, ASpellWithoutModelsFlashesTintsAndGoesAtTheNextUpdate) {
    kit::call(game::HeapAlloc, kit::call(game::HeapLargestFree).u32() - 40000, game::mem::combat_screens_heap_tag, 0);
    ASSERT_LT(kit::call(game::HeapLargestFree).s32(), 50176);
    struct Case {
        uint32_t row;
        bool moves_time;
        float time;
    };
    for (const Case c : {Case{18, false, 0}, Case{29, true, 1.0f}, Case{54, true, 0.5f}}) {
        SCOPED_TRACE(c.row);
        const uint32_t caster = actor(0, 0, 0), target = actor(5, 0, 0);
        rec_.clear();
        sky_.clear();
        const uint32_t e = start_spell(caster, target, c.row);
        ASSERT_LT(e, 64u);
        EXPECT_TRUE(effect_live(e));
        EXPECT_EQ(kit::r32(effect(e) + game::mem::effect_record::id), c.row);
        for (uint32_t field : {game::mem::effect_record::caster_part, game::mem::effect_record::target_part, game::mem::effect_record::marker}) EXPECT_EQ(part(e, field), -1);
        ASSERT_EQ(sky_.size(), 1u);
        EXPECT_EQ(sky_[0].target, kSkyTarget);
        EXPECT_EQ(sky_[0].steps, kSkySteps);
        const auto tints = rec_.calls_of("ActorStartTint");
        ASSERT_EQ(tints.size(), 2u);
        EXPECT_EQ(tints[0].args, (std::vector<uint32_t>{caster, fbits(30.0f), fbits(kGrey), fbits(kGrey), fbits(kGrey)}));
        EXPECT_EQ(tints[1].args[0], target);
        const auto times = rec_.calls_of("SetTimeOffsetTarget");
        if (c.moves_time) {
            ASSERT_EQ(times.size(), 1u);
            EXPECT_EQ(times[0].args, (std::vector<uint32_t>{kClock, fbits(c.time), fbits(60.0f), 0}));
        } else {
            EXPECT_TRUE(times.empty());
        }

        kit::call(game::EffectRecordsUpdate, 1);
        EXPECT_EQ(effect_live(e), c.moves_time);
        if (c.moves_time) {
            kit::call(game::EndEffect, e);
            const auto resets = rec_.calls_of("ResetTimeOffset");
            ASSERT_EQ(resets.size(), 1u);
            EXPECT_EQ(resets[0].args, (std::vector<uint32_t>{kClock, fbits(60.0f)}));
            kit::call(game::EffectRecordsUpdate, 1);
            EXPECT_FALSE(effect_live(e));
        }
        EXPECT_EQ(used(game::mem::effect_state_record::effects_used), 0u);
        EXPECT_EQ(used(game::mem::effect_state_record::refs_used), 0u) << "both references went with the record";
    }
}

// Rows 34, 53 and 57 hold their target until the effect ends; the hold is counted.
TEST_F(SpellEffectsTest, HoldingRowsKeepTheTargetHeldUntilEnded) {
    for (uint32_t row : {34u, 53u, 57u}) {
        SCOPED_TRACE(row);
        const uint32_t caster = actor(0, 0, 0), target = actor(5, 0, 0);
        const uint32_t first = start_spell(caster, target, row), second = start_spell(caster, target, row);
        EXPECT_EQ(kit::r8(target + game::mem::actor::idle_static), 1);
        EXPECT_EQ(kit::r8(caster + game::mem::actor::idle_static), 0);
        for (int i = 0; i < 10; i++) frame();
        EXPECT_EQ(kit::r8(target + game::mem::actor::idle_static), 1);
        kit::call(game::EndEffect, first);
        EXPECT_EQ(kit::r8(target + game::mem::actor::idle_static), 1) << "the second effect still holds it";
        kit::call(game::EndEffect, second);
        EXPECT_EQ(kit::r8(target + game::mem::actor::idle_static), 0);
        kit::call(game::EffectSystemShutdown);
        kit::call(game::EffectSystemInit);
    }
}

// The same actor as caster and target: one reference counted twice, tinted twice with one timer.
TEST_F(SpellEffectsTest, CasterAsTargetSharesOneReference) {
    const uint32_t a = actor(1, 2, 3);
    const uint32_t e = start_spell(a, a, 18);
    EXPECT_EQ(part(e, game::mem::effect_record::first), part(e, game::mem::effect_record::second));
    EXPECT_EQ(used(game::mem::effect_state_record::refs_used), 1u);
    const uint32_t r = ref(part(e, game::mem::effect_record::first));
    EXPECT_EQ(kit::rs16(r + game::mem::effect_actor_ref::count), 2);
    EXPECT_EQ(kit::rs16(r + game::mem::effect_actor_ref::tint), 150);
    EXPECT_EQ(firsts("ActorStartTint"), (std::vector<uint32_t>{a, a}));
    // The tint runs out once: 150 ticks down, then the next visit untints.
    kit::call(game::EffectActorTintUpdate, 150);
    EXPECT_TRUE(rec_.calls_of("ActorEndTint").empty());
    kit::call(game::EffectActorTintUpdate, 1);
    EXPECT_EQ(firsts("ActorEndTint"), (std::vector<uint32_t>{a}));
    kit::call(game::EffectActorTintUpdate, 1);
    EXPECT_EQ(rec_.calls_of("ActorEndTint").size(), 1u);
}

// The outcomes of a cast: a failed cast shows the fixed model on the caster, a resisted one on
// the target; a cast that went through shows the caster, target and marker parts of its row.
TEST_F(SpellEffectsTest, TheOutcomePicksTheParts) {
    const uint32_t caster = actor(0, 0, 0), target = actor(4, 1, 0);
    struct Case {
        int32_t outcome;
        uint32_t row;
        std::vector<uint32_t> assets;  // loaded, in order
        bool caster_part, target_part, marker;
    };
    const Case cases[] = {
        {-2, 15, {7338}, true, false, false},
        {-1, 15, {14321}, false, true, false},
        {0, 15, {6967, 7327}, true, true, false},
        {7, 0, {7437}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        rec_.clear();
        const uint32_t e = start_spell(caster, target, c.row, c.outcome);
        EXPECT_EQ(firsts("LoadModelInstance"), c.assets);
        EXPECT_EQ(part(e, game::mem::effect_record::caster_part) >= 0, c.caster_part);
        EXPECT_EQ(part(e, game::mem::effect_record::target_part) >= 0, c.target_part);
        EXPECT_EQ(part(e, game::mem::effect_record::marker) >= 0, c.marker);
        EXPECT_EQ(rec_.calls_of("SetSkyBlend").empty(), c.outcome < 0) << "only a cast that went through flashes";
    }
}

// A model on the target of a raised row sits at the actor's visual height: its position is
// the actor's, lowered by the sink (0.5) and raised by the height; the attach point beside it.
TEST_F(SpellEffectsTest, ModelsSitOnTheirActor) {
    const uint32_t caster = actor(0, 0, 0), target = actor(4, 1, 6, 0x0233);
    const uint32_t e = start_spell(caster, target, 4);  // target model raised, marker raised
    const uint32_t m = model(part(e, game::mem::effect_record::target_part));
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::base), 4.0f);
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::base + 4), 1.0f - 0.5f + kHeight);
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::base + 8), 6.0f);
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::raise), kHeight);
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::attach + 4), 2.0f);
    EXPECT_EQ(kit::r32(m + game::mem::effect_model::asset), 7047u);
    EXPECT_EQ(kit::r32(m + game::mem::effect_model::bytes), 20480u);
    EXPECT_EQ(kit::r32(m + game::mem::effect_model::flags), game::mem::effect_model::in_use | game::mem::effect_model::select);
    const auto heights = rec_.calls_of("GetIdHeight");
    ASSERT_EQ(heights.size(), 2u) << "target part and marker";
    EXPECT_EQ(heights[0].args[1], 0x0233u);
    const uint32_t instance = instance_of(kit::r32(m + game::mem::effect_model::drawable));
    EXPECT_EQ(kit::r32(instance + 0x1F4) & 0x44u, 0x44u);
    EXPECT_EQ(kit::r32(instance + 0x2A0), game::mem::entry_effects);
    EXPECT_EQ(kit::r32(instance + 0x2A4), instance_of(kit::r32(target + game::mem::actor::model)));
    EXPECT_EQ(kit::r32(instance + 0x2A8), instance_of(kit::r32(caster + game::mem::actor::model)));
    // A caster part never rises.
    const uint32_t c2 = start_spell(caster, target, 2);
    EXPECT_EQ(kit::rf32(model(part(c2, game::mem::effect_record::caster_part)) + game::mem::effect_model::raise), 0.0f);

    // The model follows its actor until the actor is detached.
    kit::wf32(target + game::mem::actor::position, 10.0f);
    kit::call(game::EffectModelsUpdate, 1);
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::base), 10.0f);
    kit::call(game::EffectActorDetach, target);
    kit::wf32(target + game::mem::actor::position, 20.0f);
    kit::call(game::EffectModelsUpdate, 1);
    EXPECT_EQ(kit::rf32(m + game::mem::effect_model::base), 10.0f);
}

// An actor that has no model yet gets its model set loaded when it takes a reference.
TEST_F(SpellEffectsTest, AnActorWithoutModelGetsItsModelSet) {
    const uint32_t bare = actor(0, 0, 0, 0x0201, false), dressed = actor(1, 0, 0);
    start_spell(dressed, bare, 18);
    const auto sets = rec_.calls_of("ActorSetModel");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].args, (std::vector<uint32_t>{bare, 77}));
}

// A played model: animation 5 on the first update, one frame per tick while below the count,
// then it waits for its sprite slots, is finished and released with its record.
TEST_F(SpellEffectsTest, APlayedModelRunsOnceThenWaitsForItsSprites) {
    frames_ = 4;
    const uint32_t caster = actor(0, 0, 0), target = actor(4, 0, 0);
    const uint32_t e = start_spell(caster, target, 2);  // caster part only
    const int16_t b = part(e, game::mem::effect_record::caster_part);
    const uint32_t animated = kit::r32(model(b) + game::mem::effect_model::drawable);
    const uint32_t instance = instance_of(animated);
    rec_.clear();
    frame(2);
    const auto selects = rec_.calls_of("SelectAnimation");
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].args, (std::vector<uint32_t>{animated, 5}));
    EXPECT_EQ(kit::r16(instance + 0x1F8), 2);
    EXPECT_EQ(rec_.calls_of("ModelSetColour").size(), 1u);
    const uint8_t grey = static_cast<uint8_t>(kColourScale * kLight);
    EXPECT_EQ(rec_.calls_of("ModelSetColour")[0].args, (std::vector<uint32_t>{instance, grey, grey, grey, 255}));
    EXPECT_EQ(firsts("DrawModelInstanceAt"), (std::vector<uint32_t>{0x80700000u}));
    sprites_left_ = 1;
    frame(5);  // the frame reaches the count (4) and stays there
    EXPECT_EQ(kit::r16(instance + 0x1F8), 4);
    EXPECT_TRUE(effect_live(e)) << "its sprites are still running";
    sprites_left_ = 0;
    rec_.clear();
    frame(1);
    EXPECT_FALSE(effect_live(e));
    EXPECT_EQ(used(game::mem::effect_state_record::models_used), 0u);
    EXPECT_EQ(firsts("EmittersReleaseOwned"), (std::vector<uint32_t>{game::mem::entry_effects}));
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 0x800), 1);
    EXPECT_EQ(kit::r32(game::mem::far_cells_free_queue), animated);
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 4), 0) << "an animated model";
}

// Two markers on two actors take turns of 125 ticks; each creation sets the delay to 5, so the
// next marker's model is made by the sixth update that finds it waiting.
TEST_F(SpellEffectsTest, TwoMarkersShowInTurns) {
    frames_ = 1;
    const uint32_t a = actor(0, 0, 0), b = actor(9, 0, 0);
    start_potion(a, 3);  // model 6603, marker 6592
    start_potion(b, 9);  // model 6841, marker 6817
    std::vector<std::pair<int, uint32_t>> made;  // (update, asset)
    std::vector<int> drawn_marker;
    for (int n = 1; n <= 400; n++) {
        rec_.clear();
        frame(1);
        for (uint32_t asset : firsts("CreateModelInstance")) made.push_back({n, asset});
        drawn_marker.push_back(static_cast<int>(rec_.calls_of("DrawModelInstance").size()));
    }
    const std::vector<std::pair<int, uint32_t>> want = {{1, 6592}, {130, 6817}, {260, 6592}, {389, 6817}};
    EXPECT_EQ(made, want);
    // One marker drawn at a time: none while the next one waits.
    EXPECT_EQ(drawn_marker[0], 1);
    EXPECT_EQ(drawn_marker[124], 0) << "update 125 ended the first showing";
    EXPECT_EQ(drawn_marker[128], 0);
    EXPECT_EQ(drawn_marker[129], 1);
    // The first showing's model went to the free queue as a model instance.
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 4 + 8 * 2), 1);
}

// While the flash holds (300 ticks) the level climbs to 30 one per tick and the marker's clock
// stands; then the level falls back one per tick. The factor is the game's own cosf of
// K2 x level / K1, bit for bit. The sky goes back after 150 ticks.
TEST_F(SpellEffectsTest, TheFlashHoldsTheMarkerClock) {
    const uint32_t a = actor(0, 0, 0), b = actor(3, 0, 0);
    start_potion(a, 3);
    for (int i = 0; i < 10; i++) frame(1);
    const int32_t shown = kit::rs32(game::mem::effect_state + game::mem::effect_state_record::marker_elapsed);
    EXPECT_EQ(shown, 10);
    sky_.clear();
    start_spell(a, b, 18);
    for (int n = 1; n <= 340; n++) {
        frame(1);
        const int32_t level = kit::rs32(game::mem::flash_level);
        const int32_t want_level = n <= 300 ? std::min(n, 30) : std::max(0, 30 - (n - 300));
        ASSERT_EQ(level, want_level) << "update " << n;
        const float angle = kFlashK2 * static_cast<float>(level) / kFlashK1;
        const float want = kit::call(game::cosf, angle).f0;
        ASSERT_EQ(fbits(kit::rf32(game::mem::effect_state + game::mem::effect_state_record::flash_factor)), fbits(want)) << "update " << n;
        const int32_t elapsed = kit::rs32(game::mem::effect_state + game::mem::effect_state_record::marker_elapsed);
        ASSERT_EQ(elapsed, n <= 300 ? shown : shown + (n - 300)) << "update " << n;
        if (n == 150) { EXPECT_EQ(sky_.size(), 1u); }
        if (n == 151) {
            ASSERT_EQ(sky_.size(), 2u);
            EXPECT_EQ(sky_[1].target, kRestoreTarget);
            EXPECT_EQ(sky_[1].steps, kRestoreSteps);
        }
    }
    // The marker's alpha: the sine of its phase times the colour scale times the flash factor.
    rec_.clear();
    frame(1);
    const int32_t elapsed = kit::rs32(game::mem::effect_state + game::mem::effect_state_record::marker_elapsed);
    const float s = kit::call(game::sinf, kMarkerPhase * static_cast<float>(elapsed) / 125.0f).f0;
    const float factor = kit::rf32(game::mem::effect_state + game::mem::effect_state_record::flash_factor);
    const auto colours = rec_.calls_of("ModelSetColour");
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.back().args[4], static_cast<uint32_t>(static_cast<uint8_t>(static_cast<uint32_t>(s * kColourScale * factor))));
}

// Without the heap a kind 0-2 model needs, its part stays -1 and the effect goes on; a marker
// (which needs none) is still made.
TEST_F(SpellEffectsTest, NotEnoughHeapLeavesThePartOut) {
    const uint32_t largest = kit::call(game::HeapLargestFree).u32();
    kit::call(game::HeapAlloc, largest - 20000, game::mem::combat_screens_heap_tag, 0);
    ASSERT_LT(kit::call(game::HeapLargestFree).s32(), 24576);
    const uint32_t caster = actor(0, 0, 0), target = actor(4, 0, 0);
    const uint32_t e = start_spell(caster, target, 0);  // target 7437 needs 24576
    EXPECT_TRUE(effect_live(e));
    EXPECT_EQ(part(e, game::mem::effect_record::target_part), -1);
    EXPECT_GE(part(e, game::mem::effect_record::marker), 0);
    EXPECT_TRUE(rec_.calls_of("LoadModelInstance").empty());
    const uint32_t p = start_potion(target, 0);  // 12288 fits
    EXPECT_GE(part(p, game::mem::effect_record::target_part), 0);
}

// A marker whose model cannot be made (no free heap at all) is still shown, timed and handed
// over, without a drawable.
TEST_F(SpellEffectsTest, AMarkerWithoutHeapIsShownWithoutAModel) {
    const uint32_t a = actor(0, 0, 0);
    start_potion(a, 15);  // model 6688 and marker 6676
    for (uint32_t left = kit::call(game::HeapLargestFree).u32(); left != 0; left = kit::call(game::HeapLargestFree).u32())
        kit::call(game::HeapAlloc, left - 8, game::mem::combat_screens_heap_tag, 0);  // the whole block, header included
    rec_.clear();
    frame(1);
    EXPECT_TRUE(rec_.calls_of("CreateModelInstance").empty());
    const uint32_t marker = model(1);
    EXPECT_EQ(kit::r8(marker + game::mem::effect_model::kind), cs::kind_potion_marker);
    EXPECT_EQ(kit::r32(marker + game::mem::effect_model::flags) & (game::mem::effect_model::waiting | game::mem::effect_model::shown), game::mem::effect_model::shown);
    EXPECT_EQ(kit::r32(marker + game::mem::effect_model::drawable), 0u);
    for (int n = 0; n < 124; n++) frame(1);
    EXPECT_EQ(kit::r32(marker + game::mem::effect_model::flags) & (game::mem::effect_model::waiting | game::mem::effect_model::shown), game::mem::effect_model::waiting) << "its turn ended";
    EXPECT_TRUE(rec_.calls_of("DrawModelInstance").empty());
}

// A model record whose reference is not in use stops the game.
TEST_F(SpellEffectsTest, AModelOfAReleasedReferenceStopsTheGame) {
    const uint32_t a = actor(0, 0, 0);
    const uint32_t e = start_potion(a, 0);
    kit::w32(ref(part(e, game::mem::effect_record::first)) + game::mem::effect_actor_ref::flags, 0);
    EXPECT_EQ(kit::crashed([] { kit::call(game::EffectModelsUpdate, 1); }), 0x8008BCA0u);
}

// Ending: handles outside the pool or not in use change nothing; an ended marker finishes the
// first time it is not shown, and the record goes.
TEST_F(SpellEffectsTest, EndEffectActsOnlyOnRecordsInUse) {
    const uint32_t a = actor(0, 0, 0);
    const uint32_t e = start_potion(a, 3);
    frame(1);
    const auto before = kit::read_bytes(kit::r32(game::mem::effect_state + game::mem::effect_state_record::effects), 64 * 20 + 128 * 48);
    rec_.clear();
    for (uint32_t handle : {0xFFFFu, 64u, 0xFFFFFFFFu, 0x80000000u, 5u}) kit::call(game::EndEffect, handle);
    EXPECT_EQ(kit::read_bytes(kit::r32(game::mem::effect_state + game::mem::effect_state_record::effects), 64 * 20 + 128 * 48), before);
    EXPECT_TRUE(rec_.calls().empty());

    kit::call(game::EndEffect, e);
    const int16_t marker = part(e, game::mem::effect_record::marker);
    EXPECT_NE(kit::r32(model(marker) + game::mem::effect_model::flags) & game::mem::effect_model::end, 0u);
    for (int n = 0; n < 200 && effect_live(e); n++) frame(1);
    EXPECT_FALSE(effect_live(e));
    EXPECT_EQ(used(game::mem::effect_state_record::markers), 0u);
}

// A full pool refuses instead of reading its free stack past the end.
TEST_F(SpellEffectsTest, FullPoolsRefuse) {
    std::vector<uint32_t> actors;
    for (int i = 0; i < 17; i++) actors.push_back(actor(static_cast<float>(i), 0, 0));
    // 16 references: a 17th actor is refused, and the start with it takes nothing.
    for (int i = 0; i < 16; i++) EXPECT_EQ(kit::call(game::EffectActorRefAcquire, actors[i]).s32(), i);
    EXPECT_EQ(kit::call(game::EffectActorRefAcquire, actors[16]).s32(), -1);
    EXPECT_EQ(start_spell(actors[0], actors[16], 18), 0xFFFFu);
    EXPECT_EQ(used(game::mem::effect_state_record::effects_used), 0u);
    EXPECT_EQ(kit::rs16(ref(0) + game::mem::effect_actor_ref::count), 1) << "the caster's extra count was given back";
    EXPECT_EQ(used(game::mem::effect_state_record::refs_used), 16u);
    kit::call(game::EffectSystemShutdown);
    kit::call(game::EffectSystemInit);

    // 128 model records.
    const int16_t c = static_cast<int16_t>(kit::call(game::EffectActorRefAcquire, actors[0]).s32());
    for (int i = 0; i < 128; i++) ASSERT_EQ(kit::call(game::func_8008B81C, c, 0, 3).s32(), i);
    EXPECT_EQ(kit::call(game::func_8008B81C, c, 0, 3).s32(), -1);
    EXPECT_EQ(used(game::mem::effect_state_record::models_used), 128u);
    // The reference -1 (none) is never read as a record: the bytes before the reference
    // table (the last model record's) stay as they are and no actor is touched.
    const uint32_t before_refs = ref(0) - 64;
    const auto bytes = kit::read_bytes(before_refs, 64);
    rec_.clear();
    for (GameFunction f : {game::EffectActorTint, game::EffectActorHold, game::EffectActorUnhold, game::EffectActorRefRelease})
        kit::call(f, -1);
    EXPECT_TRUE(rec_.calls().empty());
    EXPECT_EQ(kit::read_bytes(before_refs, 64), bytes);
    kit::call(game::EffectSystemShutdown);
    kit::call(game::EffectSystemInit);

    // 64 effect records.
    for (int i = 0; i < 64; i++) ASSERT_EQ(start_spell(actors[0], actors[1], 18), static_cast<uint32_t>(i));
    EXPECT_EQ(start_spell(actors[0], actors[1], 18), 0xFFFFu);
    EXPECT_EQ(start_potion(actors[0], 0), 0xFFFFu);
    EXPECT_EQ(used(game::mem::effect_state_record::effects_used), 64u);
    EXPECT_EQ(kit::rs16(ref(0) + game::mem::effect_actor_ref::count), 64);
}

// The shutdown hands every drawable to the free queue once, untints the references that are
// not detached and gives the heap back as it found it.
TEST_F(SpellEffectsTest, ShutdownQueuesEveryDrawableOnceAndFreesTheHeap) {
    kit::call(game::EffectSystemShutdown);
    const uint32_t free_before = kit::r32(game::mem::bytes_free), used_before = kit::r32(game::mem::used_count);
    kit::call(game::EffectSystemInit);
    const uint32_t a = actor(0, 0, 0), b = actor(4, 0, 0), d = actor(8, 0, 0);
    start_spell(a, b, 15);  // caster and target parts
    start_potion(d, 3);     // model and marker
    start_spell(b, d, 34);  // target part, marker, holds d
    frame(1);               // the first marker is shown
    kit::call(game::EffectActorDetach, d);
    std::map<uint32_t, uint32_t> drawables;  // drawable -> kind
    for (int i = 0; i < 128; i++) {
        const uint32_t m = model(i);
        if ((kit::r32(m + game::mem::effect_model::flags) & game::mem::effect_model::in_use) == 0 || kit::r32(m + game::mem::effect_model::drawable) == 0) continue;
        drawables[kit::r32(m + game::mem::effect_model::drawable)] = kit::r8(m + game::mem::effect_model::kind) >= 5 ? 1 : 0;
    }
    ASSERT_EQ(drawables.size(), 5u);
    const uint32_t queued_before = kit::r16(game::mem::far_cells_free_queue + 0x800);
    rec_.clear();
    kit::call(game::EffectSystemShutdown);
    const uint32_t queued = kit::r16(game::mem::far_cells_free_queue + 0x800) - queued_before;
    std::map<uint32_t, uint32_t> got;
    for (uint32_t i = 0; i < queued; i++) {
        const uint32_t entry = game::mem::far_cells_free_queue + 8 * (queued_before + i);
        EXPECT_EQ(got.count(kit::r32(entry)), 0u) << "queued once";
        got[kit::r32(entry)] = kit::r16(entry + 4);
    }
    EXPECT_EQ(got, drawables);
    EXPECT_EQ(rec_.calls_of("EmittersReleaseOwned").size(), 4u);
    EXPECT_EQ(firsts("ActorEndTint"), (std::vector<uint32_t>{a, b})) << "the detached actor keeps its tint";
    EXPECT_EQ(kit::r8(b + game::mem::actor::idle_static), 0);
    EXPECT_EQ(kit::r8(d + game::mem::actor::idle_static), 0) << "its holds are still counted down";
    EXPECT_EQ(kit::r32(game::mem::bytes_free), free_before);
    EXPECT_EQ(kit::r32(game::mem::used_count), used_before);
}

// A model kind above 6 is a switch out of bounds.
TEST_F(SpellEffectsTest, AKindAboveSixEndsTheProcess) {
    const kit::ChildResult r = kit::run_forked([] { kit::call(game::func_8008B81C, 0, 0, 7); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Switch-case out of bounds in func_8008B81C at 0x8008B844 for jump table at 0x800D4AF0\n");
}

}  // namespace
