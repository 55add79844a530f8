// The sound manager: voices of PlaySoundEffect, the limits of 16 voices and 82 sources, the
// free stacks under random use, start delays, the crash check of an empty voice count, and
// the release of the whole manager.
#include <random>
#include <set>

#include "fuzz.h"
#include "sound_fixture.h"
#include "memory/memory.h"

namespace {

using namespace soundtest;

// Calls the game's sound routines on the manager at m() and reads back the fields they leave in
// its memory. An effect takes a voice and a source together, while a direct allocation or a
// started block takes a source alone, so the two pools fill at different rates. The in-use counts
// and free stacks in the manager record are the state these calls share, and stacks_fault()
// compares them after the pools have been worked. A sound reaches the engine in a later update, so
// tests that need one playing call update(1) after play or start.
class ManagerTest : public SoundTest {};

TEST_F(ManagerTest, AnEffectIsAVoiceWithItsEmitterAndSource) {
    const uint32_t v = play(6, -0.25f, 0.75f, 30);
    ASSERT_NE(v, 0u);
    // The emitter is part of the voice record, so its address is the voice plus an offset, not a
    // pointer read from memory.
    const uint32_t e = v + game::mem::sound_voice::emitter, b = voice_block(v), s = voice_source(v);
    EXPECT_EQ(kit::r16(v + game::mem::sound_voice::in_use), 1);
    EXPECT_EQ(kit::rs16(v + game::mem::sound_voice::lifetime), 30);
    EXPECT_EQ(kit::r16(e + game::mem::map_object::kind), ev::kind_sound);
    EXPECT_EQ(kit::r16(e + game::mem::map_object::presence), 1);
    EXPECT_EQ(kit::rf32(e + game::mem::map_object::radius), kEffectRange);
    EXPECT_EQ(kit::r32(b + game::mem::sound_play_block::sound), 6u);
    EXPECT_EQ(kit::rf32(b + game::mem::sound_play_block::volume), kEffectVolume);
    // The flag word is compared whole, so a stray extra flag would fail here as well as a missing
    // one.
    EXPECT_EQ(kit::r16(b + game::mem::sound_play_block::flags), ev::play_ramp | ev::play_fixed_pan);
    EXPECT_EQ(kit::rf32(b + game::mem::sound_play_block::gain), 0.75f);
    EXPECT_EQ(kit::rf32(b + game::mem::sound_play_block::pan), -0.25f);
    // Its source: owner the emitter, key 0, area 0, placed at the emitter plus area 0's offset.
    ASSERT_NE(s, 0u);
    EXPECT_EQ(kit::r32(s + game::mem::sound_source::owner), e);
    EXPECT_EQ(kit::r32(s + game::mem::sound_source::block), b);
    EXPECT_EQ(kit::r32(s + game::mem::sound_source::key), 0u);
    EXPECT_EQ(kit::r8(s + game::mem::sound_source::area), 0);
    EXPECT_EQ(kit::r16(s + game::mem::sound_source::flags), ev::start_wanted);
    // The block refers back to its source by a 16-bit index, while the source holds the block's
    // full address.
    EXPECT_EQ(kit::r16(b + game::mem::sound_play_block::source), kit::r16(s + game::mem::sound_source::index));
    const V3 at = get3(s);
    EXPECT_EQ(at.x, -kW);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, -kD);
}

TEST_F(ManagerTest, TheSeventeenthEffectFindsNoVoice) {
    std::set<uint32_t> voices;
    // A set drops duplicates, so a size of 16 proves that no voice was handed out twice.
    for (int i = 0; i < 16; i++) voices.insert(play(1));
    EXPECT_EQ(voices.size(), 16u);
    EXPECT_EQ(voices.count(0), 0u);
    EXPECT_EQ(play(1), 0u);
    EXPECT_EQ(voice_count(), 16u);
    // Still 16 after the refused call: a refusal for want of a voice must not leave a source
    // taken.
    EXPECT_EQ(source_count(), 16u);
    EXPECT_EQ(stacks_fault(), "");
}

TEST_F(ManagerTest, ADelayLengthensTheLifetimeAndArmsTheTimer) {
    // The lifetime covers the wait as well as the sound: 100 with a delay of 250 is stored as 350,
    // while the timer holds the 250 alone. A zero delay must leave delayed_start clear.
    struct Case {
        int32_t lifetime, delay;
        int16_t want_lifetime, want_timer;
        uint16_t want_flags;
    } cases[] = {
        {30, 0, 30, 0, ev::start_wanted},
        {30, 5, 35, 5, ev::start_wanted | ev::delayed_start},
        {100, 250, 350, 250, ev::start_wanted | ev::delayed_start},
    };
    for (const Case& c : cases) {
        const uint32_t v = play(2, 0.0f, 1.0f, c.lifetime, c.delay);
        const uint32_t s = voice_source(v);
        EXPECT_EQ(kit::rs16(v + game::mem::sound_voice::lifetime), c.want_lifetime) << c.delay;
        EXPECT_EQ(kit::rs16(s + game::mem::sound_source::timer), c.want_timer) << c.delay;
        EXPECT_EQ(kit::r16(s + game::mem::sound_source::flags), c.want_flags) << c.delay;
    }
}

TEST_F(ManagerTest, RandomUseKeepsBothFreeStacksPermutations) {
    kit::Fuzz fuzz(8080, 10000);
    const uint32_t owner = kit::alloc(game::mem::map_object::size);
    // The second list holds directly allocated sources only. The source that belongs to a voice is
    // not listed, which is why the source count below is the sum of both sizes.
    std::vector<uint32_t> voices, sources;  // what the test holds
    bool voices_ran_out = false, sources_ran_out = false;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        const uint32_t op = fuzz.rng() % 4;
        if (op == 0) {
            // Worked out before the call, since play changes both counts. An effect needs a free
            // voice and a free source, so either pool being full refuses it.
            const bool room = voice_count() < 16 && source_count() < 82;
            voices_ran_out |= voice_count() == 16;
            const uint32_t v = play(fuzz.rng() % kSoundItems);
            ASSERT_EQ(v != 0, room);
            if (v != 0) voices.push_back(v);
        } else if (op == 1 && !voices.empty()) {
            // Picking a random position frees records out of their allocation order, which mixes
            // up the free stacks far more than last-in, first-out use would.
            const std::size_t k = fuzz.rng() % voices.size();
            kit::call(game::FreeSoundVoice, m(), voices[k]);
            voices.erase(voices.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (op == 2) {
            const bool room = source_count() < 82;
            sources_ran_out |= !room;
            const uint32_t s = kit::call(game::AllocSoundSource, m(), owner, 1 + fuzz.rng() % 9, 0x11).u32();
            ASSERT_EQ(s != 0, room);
            if (s != 0) sources.push_back(s);
        } else if (op == 3 && !sources.empty()) {
            const std::size_t k = fuzz.rng() % sources.size();
            kit::call(game::FreeSoundSource, m(), sources[k]);
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(k));
        }
        ASSERT_EQ(voice_count(), voices.size());
        ASSERT_EQ(source_count(), voices.size() + sources.size());
        ASSERT_EQ(stacks_fault(), "");
    }
    // Without these two checks a run that never filled a pool would pass with its refusals
    // untested.
    EXPECT_TRUE(voices_ran_out);
    EXPECT_TRUE(sources_ran_out);
}

TEST_F(ManagerTest, FreeingAVoiceWhileNoneIsCountedStopsTheGame) {
    const uint32_t v = voice(3);
    // Marks the record as taken by hand while the manager counts no voice, a mismatch that play
    // would not leave behind.
    kit::w16(v + game::mem::sound_voice::in_use, 1);
    const auto caller = kit::crashed([&] { kit::call(game::FreeSoundVoice, m(), v); });
    ASSERT_TRUE(caller.has_value());
    // Comparing the address ties the stop to this one check, as some other crash would also give a
    // value.
    EXPECT_EQ(*caller, 0x8004E294u);
    // A voice not in use is passed over without a look at the count.
    kit::w16(v + game::mem::sound_voice::in_use, 0);
    EXPECT_FALSE(kit::crashed([&] { kit::call(game::FreeSoundVoice, m(), v); }).has_value());
}

// 83 sources and 17 voices: with every source bound nothing more is bound and nothing is
// written through a missing record.
TEST_F(ManagerTest, FullPoolsRefuseWithoutTouchingAnything) {
    const Block a = new_block();
    const uint32_t ambient = add(a, {{0, 0, 0}, 50.0f, 3, ev::play_ambient | ev::play_loop});
    start(a, 0xA);
    update(1);
    // Remembered now, because the source is freed before the release queue is compared with this
    // item.
    const uint32_t held = kit::r32(source_of(ambient) + game::mem::sound_source::item);
    ASSERT_NE(held, 0u);
    ASSERT_TRUE(engine_plays(ambient + game::mem::map_object::data));

    // 16 voices busy: detaching finds no voice and does nothing.
    for (int i = 0; i < 16; i++) ASSERT_NE(play(1), 0u);
    // The whole voice table is copied as bytes, so a write to any voice shows up, not just one to
    // a field the test thought of.
    const auto before = kit::read_bytes(kit::r32(m() + game::mem::sound_manager_record::voices), game::mem::sound_manager_record::voice_limit * game::mem::sound_voice::size);
    kit::call(game::DetachSoundSource, m(), source_of(ambient));
    EXPECT_EQ(kit::read_bytes(kit::r32(m() + game::mem::sound_manager_record::voices), game::mem::sound_manager_record::voice_limit * game::mem::sound_voice::size), before);
    EXPECT_EQ(kit::r32(source_of(ambient) + game::mem::sound_source::item), held);
    EXPECT_TRUE(engine_plays(ambient + game::mem::map_object::data));
    // The sound then ends with its source.
    kit::call(game::FreeSoundSource, m(), source_of(ambient));
    // Zero although 16 effects still hold voices: no update has run since they were played, so the
    // ambient sound was the only one in the engine.
    EXPECT_EQ(engine_in_use(), 0u);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint16_t>>{{held, 8}}));
    // Freeing a voice gives back its source too, so both pools are empty before the sources are
    // filled.
    for (int i = 0; i < 16; i++) kit::call(game::FreeSoundVoice, m(), voice(i));
    ASSERT_EQ(voice_count(), 0u);

    // Fill every source.
    const uint32_t owner = kit::alloc(game::mem::map_object::size);
    while (source_count() < 82) ASSERT_NE(kit::call(game::AllocSoundSource, m(), owner, 7, 0x11).u32(), 0u);
    // Taken once the sources have run out, so the comparison below covers the three refused
    // requests that follow.
    const auto stacks = kit::read_bytes(m(), game::mem::sound_manager_record::size);
    EXPECT_EQ(kit::call(game::AllocSoundSource, m(), owner, 7, 0x11).u32(), 0u);
    // All voices are free by now, so it is the lack of a source that refuses this effect.
    EXPECT_EQ(play(1), 0u);
    const Block b = new_block();
    const uint32_t late = add(b, {{0, 0, 0}, 50.0f, 4});
    // A marker value in the block's source index: if it survives the start, nothing was written
    // for the source that could not be bound.
    kit::w16(late + game::mem::map_object::data + game::mem::sound_play_block::source, 0xBEEF);
    start(b, 0xB);
    EXPECT_EQ(kit::r16(late + game::mem::map_object::data + game::mem::sound_play_block::source), 0xBEEF);
    EXPECT_EQ(kit::read_bytes(m(), game::mem::sound_manager_record::size), stacks);
    EXPECT_EQ(stacks_fault(), "");
}

TEST_F(ManagerTest, FreeingTheManagerStopsItsSoundsAndGivesTheHeapBack) {
    // Frees the manager the fixture set up, so the byte count read next is a baseline without one.
    // The manager is then built again for the test proper.
    kit::call(game::FreeSoundManager, m());
    const uint32_t bytes = kit::r32(game::mem::bytes_used);
    kit::call(game::InitSoundManager, m());
    EXPECT_EQ(kit::r16(m() + game::mem::sound_manager_record::ready), 1);
    const Block a = new_block();
    const uint32_t plain = add(a, {{0, 0, 0}, 50.0f, 5, ev::play_loop});
    start(a, 0xA);
    play(6);
    update(1);
    ASSERT_EQ(engine_in_use(), 2u);
    const uint32_t item = kit::r32(source_of(plain) + game::mem::sound_source::item);

    kit::call(game::FreeSoundManager, m());
    EXPECT_EQ(engine_in_use(), 0u);
    EXPECT_EQ(queued().size(), 2u);
    // The looping object's item is second in the queue, so the effect's sound is released before
    // the sources that belong to no voice.
    EXPECT_EQ(queued()[1], (std::pair<uint32_t, uint16_t>{item, 8}));
    EXPECT_EQ(kit::r16(m() + game::mem::sound_manager_record::ready), 0);
    EXPECT_EQ(kit::r32(m() + game::mem::sound_manager_record::sources), 0u);
    EXPECT_EQ(kit::r32(m() + game::mem::sound_manager_record::voices), 0u);
    EXPECT_EQ(source_count(), 0u);
    EXPECT_EQ(voice_count(), 0u);
    // Released items still occupy the heap while they are queued, so the byte count returns to its
    // baseline only after the queue is drained.
    drain();
    EXPECT_EQ(kit::r32(game::mem::bytes_used), bytes);
}

}  // namespace
