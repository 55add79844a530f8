// Map sound objects: which objects start, an ambient sound carried across a map change by a
// detached voice and taken over by the next block, stops by key and stops of everything.
#include "sound_fixture.h"
#include "memory/memory.h"

namespace {

using namespace soundtest;

class MapSoundsTest : public SoundTest {
protected:
    // A block whose ambient loop (sound 2) and plain loop (sound 3) play, with an effect voice.
    void play_first_block() {
        first_ = new_block();
        ambient_ = add(first_, {{0, 0, 0}, 50.0f, 2, ev::play_ambient | ev::play_loop});
        plain_ = add(first_, {{5, 0, 0}, 50.0f, 3, ev::play_loop});
        start(first_, 0xA1);
        effect_ = play(4);
        update(1);
        ASSERT_TRUE(engine_plays(ambient_ + game::mem::map_object::data));
        ASSERT_TRUE(engine_plays(plain_ + game::mem::map_object::data));
        ambient_item_ = kit::r32(source_of(ambient_) + game::mem::sound_source::item);
        plain_item_ = kit::r32(source_of(plain_) + game::mem::sound_source::item);
        slot_ = kit::r8(ambient_ + game::mem::map_object::data + game::mem::sound_play_block::slot);
        handle_ = kit::r32(ambient_ + game::mem::map_object::data + game::mem::sound_play_block::handle);
    }
    // The one voice in use.
    static uint32_t only_voice() {
        uint32_t found = 0, n = 0;
        for (uint32_t i = 0; i < game::mem::sound_manager_record::voice_limit; i++)
            if (kit::r16(voice(i) + game::mem::sound_voice::in_use)) found = voice(i), n++;
        EXPECT_EQ(n, 1u);
        return found;
    }
    Block first_;
    uint32_t ambient_ = 0, plain_ = 0, effect_ = 0, ambient_item_ = 0, plain_item_ = 0, slot_ = 0, handle_ = 0;
};

TEST_F(MapSoundsTest, AnAmbientSoundCrossesAMapChangeWithoutARestart) {
    play_first_block();
    const uint32_t effect_item = kit::r32(voice_source(effect_) + game::mem::sound_source::item);
    kit::call(game::events::StopAllSounds, m(), 1);

    // The plain source and the effect are gone, their sounds stopped and items queued.
    EXPECT_FALSE(engine_plays(plain_ + game::mem::map_object::data));
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint16_t>>{{effect_item, 8}, {plain_item_, 8}}));
    // The ambient one lives on in a detached voice with two ticks to live.
    ASSERT_EQ(voice_count(), 1u);
    ASSERT_EQ(source_count(), 1u);
    const uint32_t v = only_voice(), vs = voice_source(v);
    EXPECT_EQ(kit::rs16(v + game::mem::sound_voice::lifetime), 2);
    EXPECT_EQ(kit::r32(vs + game::mem::sound_source::key), ev::detached_key);
    EXPECT_EQ(kit::r32(vs + game::mem::sound_source::item), ambient_item_);
    EXPECT_EQ(kit::r8(voice_block(v) + game::mem::sound_play_block::slot), slot_);
    EXPECT_EQ(kit::r32(voice_block(v) + game::mem::sound_play_block::handle), handle_);
    EXPECT_EQ(kit::r32(voice_block(v) + game::mem::sound_play_block::sound), 2u);
    EXPECT_TRUE(engine_plays(voice_block(v)));

    // The next block's ambient object of the same sound takes it over.
    const size_t starts = g_starts.size();
    const Block next = new_block();
    const uint32_t other = add(next, {{0, 0, 0}, 50.0f, 6, ev::play_ambient | ev::play_loop});
    const uint32_t same = add(next, {{1, 0, 1}, 50.0f, 2, ev::play_ambient | ev::play_loop});
    start(next, 0xB2);
    const uint32_t s = source_of(same);
    EXPECT_EQ(kit::r32(s + game::mem::sound_source::item), ambient_item_);
    EXPECT_EQ(kit::r8(same + game::mem::map_object::data + game::mem::sound_play_block::slot), slot_);
    EXPECT_EQ(kit::r32(same + game::mem::map_object::data + game::mem::sound_play_block::handle), handle_);
    EXPECT_EQ(kit::rs16(s + game::mem::sound_source::timer), 2000);
    EXPECT_EQ(kit::r32(s + game::mem::sound_source::key), 0xB2u);
    EXPECT_EQ(kit::r32(source_of(other) + game::mem::sound_source::item), 0u);
    EXPECT_EQ(voice_count(), 0u);
    EXPECT_EQ(source_count(), 2u);
    EXPECT_EQ(queued().size(), 2u);  // the item was handed over, not released
    update(1);
    EXPECT_TRUE(engine_plays(same + game::mem::map_object::data));
    EXPECT_EQ(g_starts.size(), starts + 1);  // only the other object's sound started
    EXPECT_EQ(g_starts.back().handle_field, other + game::mem::map_object::data + game::mem::sound_play_block::handle);
    EXPECT_EQ(stacks_fault(), "");
}

TEST_F(MapSoundsTest, ADetachedVoiceNobodyTakesOverEnds) {
    play_first_block();
    kit::call(game::events::StopAllSounds, m(), 1);
    update(1);
    EXPECT_EQ(voice_count(), 1u);
    update(1);
    EXPECT_EQ(voice_count(), 0u);
    EXPECT_EQ(source_count(), 0u);
    EXPECT_EQ(engine_in_use(), 0u);
    EXPECT_EQ(queued().back(), (std::pair<uint32_t, uint16_t>{ambient_item_, 8}));
}

TEST_F(MapSoundsTest, KeepZeroStopsDetachedSourcesLikeTheOthers) {
    struct Case {
        uint16_t keep;
        uint32_t voices_after;  // right after the second stop
    } cases[] = {{1, 1}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        TearDown();
        SetUp();
        play_first_block();
        kit::call(game::events::StopAllSounds, m(), 1);
        const uint32_t held = voice_source(only_voice());
        kit::call(game::events::StopAllSounds, m(), c.keep);
        EXPECT_EQ(voice_count(), c.voices_after);
        EXPECT_EQ(kit::r32(held + game::mem::sound_source::key) == ev::detached_key && kit::r32(held + game::mem::sound_source::item) == ambient_item_,
                  c.keep != 0);
        // Either way the sound ends with the voices' two ticks, its item released once.
        update(2);
        EXPECT_EQ(voice_count(), 0u);
        EXPECT_EQ(source_count(), 0u);
        EXPECT_EQ(engine_in_use(), 0u);
        size_t released = 0;
        for (const auto& q : queued()) released += q.first == ambient_item_;
        EXPECT_EQ(released, 1u);
        EXPECT_EQ(stacks_fault(), "");
    }
}

TEST_F(MapSoundsTest, StoppingAKeyStopsOnlyThatBlock) {
    play_first_block();
    const Block other = new_block();
    const uint32_t keep = add(other, {{0, 0, 5}, 50.0f, 5, ev::play_loop});
    start(other, 0xC3);
    update(1);
    kit::call(game::StopSoundsOfKey, m(), 0xA1);
    EXPECT_TRUE(engine_plays(keep + game::mem::map_object::data));
    EXPECT_EQ(kit::r32(source_of(keep) + game::mem::sound_source::key), 0xC3u);
    EXPECT_FALSE(engine_plays(plain_ + game::mem::map_object::data));
    // The effect voice stays; the ambient sound went into a detached voice.
    EXPECT_EQ(voice_count(), 2u);
    EXPECT_EQ(kit::r16(effect_ + game::mem::sound_voice::in_use), 1);
    EXPECT_EQ(source_count(), 3u);
    EXPECT_EQ(stacks_fault(), "");
}

TEST_F(MapSoundsTest, ObjectFlagsMemoryAndTheQuietStateGateTheStarts) {
    struct Case {
        uint16_t large, quiet, flags, play;
        bool starts;
    } cases[] = {
        {1, 0, 0, 0, true},
        {1, 0, ev::needs_small_memory, 0, false},
        {0, 0, ev::needs_small_memory, 0, true},
        {1, 0, ev::needs_large_memory, 0, true},
        {0, 0, ev::needs_large_memory, 0, false},
        {1, 0, 0, ev::play_ambient, true},
        {1, 2, 0, ev::play_ambient, false},
        {1, 2, 0, 0, true},
        {0, 2, 0, 0, false},
        {0, 1, 0, ev::play_ambient, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "large " << c.large << " quiet " << c.quiet << " flags " << c.flags
                                          << " play " << c.play);
        kit::w16(game::mem::streaming_hold, c.large);
        kit::w16(game::mem::entry_world_kind, c.quiet);
        const Block b = new_block();
        const uint32_t o = add(b, {{0, 0, 0}, 50.0f, 1, c.play, c.flags});
        add(b, {{0, 0, 0}, 50.0f, 1}, 5);  // another kind never starts
        const uint32_t before = source_count();
        start(b, 0x10);
        EXPECT_EQ(source_count(), before + (c.starts ? 1u : 0u));
        if (c.starts) { EXPECT_EQ(kit::r32(source_of(o) + game::mem::sound_source::owner), o); }
    }
}

}  // namespace
