// The positional update: volume and pan bytes, the range test, fades and releases, delayed
// starts, repeats, loops, the block grid's recentring, lifetimes, items the cartridge lacks,
// and the one-shot levels from the listener's side.
#include "random/random.h"
#include "sound_fixture.h"
#include "memory/memory.h"

namespace {

using namespace soundtest;

// Steps the sound update by chosen numbers of ticks and compares sources, play blocks and engine
// entries after each pass. Starting a block binds a source; an update then loads its item, starts
// it in the engine and leaves a slot and handle in the play block. Later passes use that slot to
// reach the engine entry and write its volume and pan bytes, or fade the gain and release the item
// when the listener is too far away. The engine entry may therefore be looked up only after a pass
// has started the sound. Starts collect in g_starts across passes, so tests clear it or count from
// an earlier size.
class UpdateTest : public SoundTest {
protected:
    // One looping sound object at `at` in a block of key 0x51, started by a first update.
    uint32_t playing_object(V3 at, float range, uint16_t play = ev::play_loop, uint32_t sound = 1) {
        const Block b = new_block();
        const uint32_t o = add(b, {at, range, sound, play});
        start(b, 0x51);
        update(1);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. A failure here is reported, but the caller carries on.
        EXPECT_TRUE(engine_plays(o + game::mem::map_object::data));
        return o;
    }
    static uint32_t entry_of(uint32_t object) { return engine_entry(kit::r8(object + game::mem::map_object::data + game::mem::sound_play_block::slot)); }
    static float gain(uint32_t object) { return kit::rf32(object + game::mem::map_object::data + game::mem::sound_play_block::gain); }
    // Moves the listener (and the point the update measures from) to `at`.
    static void listener_at(V3 at) { listen_from({at.x, at.y, at.z + 10}, at); }
};

TEST_F(UpdateTest, VolumeAndPanBytesStayWithinAByte) {
    // Volume is cut to a whole number twice: 0.5 x 0.5 x 255 = 63.75 becomes 63, and half of that,
    // 31.5, is stored as 31. Ambient sounds take a quarter instead of a half. Pan is (1 + pan) / 2
    // x 255, so -0.2 gives 102, and it is held between 0 and 255.
    struct Case {
        float base, gain, pan;
        bool ambient;
        uint8_t volume, pan_byte;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, false, 127, 127},    // 255 x 0.5; 127.5
        {1.0f, 2.0f, 1.0f, false, 127, 255},    // 510 held at 255; 255
        {1.0f, -0.5f, -1.0f, false, 0, 0},      // negative held at 0
        {0.5f, 0.5f, 3.0f, false, 31, 255},     // 63 x 0.5; 510
        {0.2f, 1.0f, -0.2f, true, 12, 102},     // 51 x 0.25; 102
        {2.0f, 300.0f, -3.0f, true, 63, 0},     // 153000 read as s16 is 21928: 255 x 0.25
        {1.0f, NAN, NAN, false, 0, 0},          // NaN converts to 0x80000000, whose s16 is 0
        {1.0f, 1e10f, 0.5f, true, 0, 191},      // out of range converts the same way
    };
    const uint32_t o = playing_object({0, 0, 0}, 50.0f);
    const uint32_t s = source_of(o), b = o + game::mem::map_object::data, e = entry_of(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.base << " x " << c.gain << ", pan " << c.pan);
        kit::wf32(b + game::mem::sound_play_block::volume, c.base);
        kit::wf32(b + game::mem::sound_play_block::gain, c.gain);
        kit::wf32(b + game::mem::sound_play_block::pan, c.pan);
        kit::w16(b + game::mem::sound_play_block::flags, c.ambient ? ev::play_ambient : 0);
        // A finite length is put back for each case, so the endless one checked below must have
        // been written by this very call.
        kit::w32(e + game::mem::sound_entry::length, 2000);
        // Called directly instead of through update, so the gain and pan set above reach the
        // conversion without being worked out again from the distance.
        kit::call(game::UpdateSourceVoice, s);
        EXPECT_EQ(kit::r8(e + game::mem::sound_entry::volume), c.volume);
        EXPECT_EQ(kit::r8(e + game::mem::sound_entry::pan), c.pan_byte);
        EXPECT_EQ(kit::r32(e + game::mem::sound_entry::length), 0xFFFFFFFFu);  // a sound the update keeps has no end
    }
}

TEST_F(UpdateTest, ASourceStartsWithItsItemSlotAndLevels) {
    const uint32_t o = playing_object({0, 0, 0}, 50.0f);
    ASSERT_EQ(g_starts.size(), 1u);
    const Start& st = g_starts[0];
    const uint32_t item = kit::r32(source_of(o) + game::mem::sound_source::item);
    EXPECT_EQ(kit::r32(item), 1u);  // the shared item of sound 1
    // The engine is handed the addresses of the block's slot and handle fields, not their values.
    EXPECT_EQ(st.slot_field, o + game::mem::map_object::data + game::mem::sound_play_block::slot);
    EXPECT_EQ(st.handle_field, o + game::mem::map_object::data + game::mem::sound_play_block::handle);
    EXPECT_EQ(st.data, kit::r32(item + 8) + 8);
    EXPECT_EQ(st.volume, 127u);  // gain 1 at the listener: 255 x 0.5
    EXPECT_EQ(st.pan, 127u);
    EXPECT_EQ(st.loop, 1u);
    // The start passes a finite length; the endless value comes later, when UpdateSourceVoice
    // handles a sound that is already playing.
    EXPECT_EQ(st.length, 2000u);
    EXPECT_EQ(st.steal, 0u);
}

TEST_F(UpdateTest, ASourceExactlyAtItsRangeIsInRange) {
    // The object at (3, 0, 4) is exactly 5 from the listener at the origin. A range of 5 still
    // counts as inside, so the test is "not farther than", and 4.99 is already too short.
    struct Case {
        float range;
        bool heard;
    } cases[] = {{5.0f, true}, {4.99f, false}, {6.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        g_starts.clear();
        const Block b = new_block();
        const uint32_t o = add(b, {{3, 0, 4}, c.range, 1, ev::play_fixed_pan});
        start(b, 0x60);
        update(1);
        EXPECT_EQ(kit::r32(source_of(o) + game::mem::sound_source::item) != 0, c.heard);
        EXPECT_EQ(g_starts.size(), c.heard ? 1u : 0u);
        // Frees this case's source before the next case binds another under the same key.
        kit::call(game::StopSoundsOfKey, m(), 0x60);
    }
}

TEST_F(UpdateTest, ElapsedZeroMovesNothingButLevelsApply) {
    // Each of these four has something that time would move: a start timer, a ramp below full
    // gain, a playing loop and a source beyond its range.
    const uint32_t delayed = play(1, 0.0f, 1.0f, 30, 5);
    const uint32_t ramping = play(2, 0.0f, 0.5f, 10);
    const Block b = new_block();
    const uint32_t near = add(b, {{0, 0, 0}, 50.0f, 3, ev::play_loop});
    const uint32_t far = add(b, {{0, 0, 100}, 50.0f, 4, ev::play_loop});
    start(b, 0x70);
    // At distance 100 with range 50 this source would fade. A pass of zero ticks takes nothing
    // off, so the half gain must survive.
    kit::wf32(far + game::mem::map_object::data + game::mem::sound_play_block::gain, 0.5f);
    update(0);
    update(0);
    EXPECT_EQ(kit::rs16(delayed + game::mem::sound_voice::lifetime), 35);
    EXPECT_EQ(kit::rs16(voice_source(delayed) + game::mem::sound_source::timer), 5);
    EXPECT_FALSE(engine_plays(voice_block(delayed)));
    EXPECT_EQ(kit::rs16(ramping + game::mem::sound_voice::lifetime), 10);
    EXPECT_EQ(kit::rf32(voice_block(ramping) + game::mem::sound_play_block::gain), 0.5f);
    EXPECT_EQ(gain(far), 0.5f);
    // The near loop has started even though no time has passed: a start without a delay needs a
    // pass, not ticks.
    ASSERT_TRUE(engine_plays(near + game::mem::map_object::data));
    kit::wf32(near + game::mem::map_object::data + game::mem::sound_play_block::volume, 0.6f);
    update(0);
    EXPECT_EQ(kit::r8(entry_of(near) + game::mem::sound_entry::volume), 76);  // 0.6 x 255 = 153, x 0.5
}

TEST_F(UpdateTest, OutOfRangeTheGainFadesTheItemGoesOnceThenNothing) {
    const uint32_t o = playing_object({0, 0, 0}, 10.0f);
    const uint32_t s = source_of(o), e = entry_of(o);
    const uint32_t item = kit::r32(s + game::mem::sound_source::item);
    listener_at({0, 0, 100});
    update(4);
    // Four ticks take 0.4 off the gain, which runs 1, 0.6, 0.2 and then 0, held there rather than
    // going to -0.2.
    const float first = static_cast<float>(1.0 - 4.0 / kFade);
    EXPECT_EQ(gain(o), first);
    EXPECT_EQ(kit::r8(e + game::mem::sound_entry::volume), 76);  // 0.6 x 255 = 153, x 0.5
    update(4);
    // Each step is computed in double and rounded to float before the next one begins. Taking
    // eight ticks off in one go could differ in the last bit, and the comparison is exact.
    EXPECT_EQ(gain(o), static_cast<float>(static_cast<double>(first) - 4.0 / kFade));
    EXPECT_TRUE(queued().empty());
    update(4);
    EXPECT_EQ(gain(o), 0.0f);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint16_t>>{{item, 8}}));
    EXPECT_EQ(kit::r32(s + game::mem::sound_source::item), 0u);
    EXPECT_EQ(kit::r32(o + game::mem::map_object::data + game::mem::sound_play_block::handle), 0u);
    EXPECT_EQ(engine_in_use(), 0u);
    // The source wants a start again, but being out of range keeps it silent in the passes below.
    EXPECT_EQ(kit::r16(s + game::mem::sound_source::flags) & ev::start_wanted, ev::start_wanted);
    // Further passes at zero gain must not queue the same item a second time.
    for (int i = 0; i < 3; i++) update(1);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(g_starts.size(), 1u);
    EXPECT_EQ(gain(o), 0.0f);
    EXPECT_EQ(kit::r8(s + game::mem::sound_source::in_use), 1);  // still bound
}

TEST_F(UpdateTest, ADelayedStartFiresOnlyWhenItsTimerIsZero) {
    // The timer starts at 5. Passes of 2, 2 and 1 leave 3, 1 and 0, and the sound starts in the
    // pass that reaches zero. With 4 and 4 the second pass overshoots, which counts as zero too.
    struct Case {
        std::vector<int32_t> passes;
        size_t starting_pass;  // 1-based
    } cases[] = {{{2, 2, 1}, 3}, {{7}, 1}, {{3, 1, 1}, 3}, {{4, 4}, 2}, {{0, 0, 5}, 3}};
    for (const Case& c : cases) {
        const uint32_t v = play(3, 0.0f, 1.0f, 100, 5);
        const size_t before = g_starts.size();
        for (size_t p = 0; p < c.passes.size(); p++) {
            update(c.passes[p]);
            // The difference must also stay at 1 in passes after the start, so a second start
            // would fail here.
            EXPECT_EQ(g_starts.size() - before, p + 1 >= c.starting_pass ? 1u : 0u) << "pass " << p + 1;
        }
        EXPECT_TRUE(engine_plays(voice_block(v)));
    }
}

TEST_F(UpdateTest, ARepeatStopsAndReArmsFromARandomDelay) {
    const Block b = new_block();
    const uint32_t o = add(b, {{0, 0, 0}, 50.0f, 2, ev::play_repeat, 0, 1.0f, 0.0f, 0.5f, 1.5f});
    start(b, 0x80);
    const uint32_t s = source_of(o);
    // What the shared generator draws next, on a copy of its state.
    const uint32_t copy = kit::alloc(4);
    // Predicts the next delay without advancing the game's own generator. It must run right before
    // the update that draws, or the copied state is out of date. The object's limits are 0.5 and
    // 1.5, hence a base of 0.5 plus a draw scaled by their difference, 1.0.
    auto next_delay = [&] {
        kit::w32(copy, kit::r32(game::mem::random_state));
        const float r = kit::call(game::RandomFloatScaled, copy, 1.0f).f0;
        return static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(0.5f + r) * kRepeat));
    };
    const int16_t first = next_delay();
    update(1);
    // The timer holds the full delay: the tick of the pass that armed it is not taken off.
    EXPECT_EQ(kit::rs16(s + game::mem::sound_source::timer), first);
    ASSERT_EQ(g_starts.size(), 1u);
    const uint32_t handle = kit::r32(o + game::mem::map_object::data + game::mem::sound_play_block::handle);
    // The next step passes first - 1 ticks, which must be at least one for the wait to be tested
    // at all.
    ASSERT_GT(first, 1);
    // Leaves one tick on the timer, so the repeat must not have fired yet.
    update(first - 1);
    EXPECT_EQ(g_starts.size(), 1u);
    const int16_t second = next_delay();
    update(1);
    EXPECT_EQ(kit::rs16(s + game::mem::sound_source::timer), second);
    ASSERT_EQ(g_starts.size(), 2u);
    // A new handle shows that this is a fresh start and not the old sound playing on.
    EXPECT_NE(kit::r32(o + game::mem::map_object::data + game::mem::sound_play_block::handle), handle);
    EXPECT_EQ(engine_in_use(), 1u);  // the first one stopped
}

TEST_F(UpdateTest, LoopsStartAgainWhenTheirSoundHasEnded) {
    // A restart needs both the loop flag and a nonzero handler; taking away either one leaves the
    // ended sound silent.
    struct Case {
        uint16_t play;
        uint32_t handler;
        bool again;
    } cases[] = {{ev::play_loop, 1, true}, {0, 1, false}, {ev::play_loop, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "play " << c.play << " handler " << c.handler);
        const uint32_t o = playing_object({0, 0, 0}, 50.0f, c.play);
        const uint32_t b = o + game::mem::map_object::data;
        // Stopping the slot behind the source's back makes the sound look ended while the source
        // stays bound.
        kit::call(game::StopSoundSlot, kit::r8(b + game::mem::sound_play_block::slot), kit::r32(b + game::mem::sound_play_block::handle));
        handler_ = c.handler;
        const size_t before = g_starts.size();
        update(1);
        EXPECT_EQ(g_starts.size(), before + (c.again ? 1u : 0u));
        if (c.again) { EXPECT_EQ(g_starts.back().loop, 1u); }
        // Put back before the next case, which has to start its own object under normal
        // conditions.
        handler_ = 1;
        kit::call(game::StopSoundsOfKey, m(), 0x51);
    }
}

TEST_F(UpdateTest, RecentringSendsASourceLeavingTheGridToTheCentre) {
    // Origin (5, 7); the new origin (6, 8) moves every area one row and one column back.
    struct Case {
        // The high digit of an area counts along x and the low digit along z, with 1 as the
        // middle: 0x01 lies at (-kW, 0) and 0x10 at (0, -kD). Raising both origins by one lowers
        // both digits, so 0x21 becomes 0x10. For 0x00 that would give -1, outside the grid, so it
        // goes to 0x11.
        uint8_t area, want;
        V3 at;  // owner (1, 2, 3) plus the new area's offset
    } cases[] = {
        {0x00, 0x11, {1, 2, 3}},
        {0x11, 0x00, {1 - kW, 2, 3 - kD}},
        {0x22, 0x11, {1, 2, 3}},
        {0x21, 0x10, {1, 2, 3 - kD}},
        {0x12, 0x01, {1 - kW, 2, 3}},
    };
    std::vector<uint32_t> objects;
    for (const Case& c : cases) {
        const Block b = new_block();
        objects.push_back(add(b, {{1, 2, 3}, 50.0f, 1}));
        start(b, 0x90, c.area);
    }
    // The arguments are the new origin itself, not the distance to move.
    kit::call(game::ShiftSoundSourceAreas, m(), 6, 8);
    for (size_t i = 0; i < objects.size(); i++) {
        SCOPED_TRACE(i);
        const uint32_t s = source_of(objects[i]);
        EXPECT_EQ(kit::r8(s + game::mem::sound_source::area), cases[i].want);
        const V3 at = get3(s);
        EXPECT_EQ(at.x, cases[i].at.x);
        EXPECT_EQ(at.y, cases[i].at.y);
        EXPECT_EQ(at.z, cases[i].at.z);
    }

    // The manager holds 82 sources and no more: a record in use just past them is not one.
    const uint32_t own = kit::r32(m() + game::mem::sound_manager_record::sources), all = game::mem::sound_source::size * game::mem::sound_manager_record::source_limit;
    const uint32_t copy = kit::alloc(all + game::mem::sound_source::size);
    // The sources are copied into a larger buffer so that the test owns the record just past the
    // last one and can make it look in use.
    kit::write_bytes(copy, kit::read_bytes(own, all).data(), all);
    kit::w8(copy + all + game::mem::sound_source::in_use, 1);
    kit::w8(copy + all + game::mem::sound_source::area, 0x11);
    // A readable owner, so that a loop running one record too far would show up in the checks
    // below instead of stopping on a bad address.
    kit::w32(copy + all + game::mem::sound_source::owner, kit::alloc(12));
    kit::w32(m() + game::mem::sound_manager_record::sources, copy);
    rec().clear();
    kit::call(game::ShiftSoundSourceAreas, m(), 6, 8);
    // The manager gets its own array back before the checks, so later code does not work on the
    // copy.
    kit::w32(m() + game::mem::sound_manager_record::sources, own);
    // The origin did not change this time, yet each bound source is still rebased once. One extra
    // call would mean the record past the end was visited.
    EXPECT_EQ(rec().calls_of("RebaseArea").size(), objects.size());
    EXPECT_EQ(kit::r8(copy + all + game::mem::sound_source::area), 0x11);
}

TEST_F(UpdateTest, LifetimesFromTheHeldValueUpNeverAge) {
    // 32766 is the held value: it and 32767 stay as they are, while 32765 ages to 32760. A
    // lifetime of 6 survives five ticks with 1 left; 5 reaches zero and is freed, as are values
    // that end below zero.
    struct Case {
        int32_t lifetime, after;  // after 5 ticks; 0: freed
    } cases[] = {{32767, 32767}, {32766, 32766}, {32765, 32760}, {6, 1}, {5, 0}, {3, 0}, {-4, 0}};
    std::vector<uint32_t> voices;
    for (const Case& c : cases) voices.push_back(play(1, 0.0f, 1.0f, c.lifetime));
    update(5);
    for (size_t i = 0; i < voices.size(); i++) {
        SCOPED_TRACE(cases[i].lifetime);
        EXPECT_EQ(kit::r16(voices[i] + game::mem::sound_voice::in_use), cases[i].after != 0 ? 1 : 0);
        if (cases[i].after != 0) { EXPECT_EQ(kit::rs16(voices[i] + game::mem::sound_voice::lifetime), cases[i].after); }
    }
    // The survivors hold 32767, 32766, 32760 and 1. Their sources match in number, so the three
    // expired voices gave theirs back.
    EXPECT_EQ(voice_count(), 4u);
    EXPECT_EQ(source_count(), 4u);
    EXPECT_EQ(stacks_fault(), "");

    // Holding gives detached voices, and only them, the held lifetime.
    const uint32_t detached = voices[3], plain = voices[2];
    // The key alone marks a voice as detached, so it is written by hand here. This voice has one
    // tick left and would end in the pass of 100 below if it were not held.
    kit::w32(voice_source(detached) + game::mem::sound_source::key, ev::detached_key);
    kit::call(game::HoldDetachedVoices, m());
    EXPECT_EQ(kit::rs16(detached + game::mem::sound_voice::lifetime), 32766);
    EXPECT_EQ(kit::rs16(plain + game::mem::sound_voice::lifetime), 32760);
    update(100);
    EXPECT_EQ(kit::rs16(detached + game::mem::sound_voice::lifetime), 32766);
}

TEST_F(UpdateTest, SoundsTheCartridgeLacksAndAClosedGateLoadNothing) {
    const Block b = new_block();
    std::vector<uint32_t> missing;
    // The first id is the one just past the last valid item, where an off-by-one in the bounds
    // check would show; the largest 32-bit value would slip through a signed comparison.
    for (uint32_t id : {kSoundItems, 999u, 0xFFFFFFFFu}) missing.push_back(add(b, {{0, 0, 0}, 50.0f, id, ev::play_loop}));
    start(b, 0xA0);
    for (int i = 0; i < 3; i++) update(1);
    for (uint32_t o : missing) {
        EXPECT_EQ(kit::r32(source_of(o) + game::mem::sound_source::item), 0u);
        // A missing item does not free the source; it stays bound and silent.
        EXPECT_EQ(kit::r8(source_of(o) + game::mem::sound_source::in_use), 1);
    }
    EXPECT_TRUE(g_starts.empty());

    gate_ = 0;
    const Block waits = new_block();
    const uint32_t o = add(waits, {{0, 0, 0}, 50.0f, 1, ev::play_loop});
    start(waits, 0xA1);
    // Set by hand after the start, so delayed_start is not set and this timer does not hold the
    // sound back. It only shows whether a pass got as far as counting time.
    kit::w16(source_of(o) + game::mem::sound_source::timer, 7);
    update(2);
    EXPECT_EQ(kit::r32(source_of(o) + game::mem::sound_source::item), 0u);
    EXPECT_EQ(kit::rs16(source_of(o) + game::mem::sound_source::timer), 7);  // nothing else happens that pass
    gate_ = 1;
    update(2);
    EXPECT_NE(kit::r32(source_of(o) + game::mem::sound_source::item), 0u);
    // Just the open pass is counted, 7 - 2 = 5; the closed one took nothing off.
    EXPECT_EQ(kit::rs16(source_of(o) + game::mem::sound_source::timer), 5);
    EXPECT_EQ(g_starts.size(), 1u);
}

TEST_F(UpdateTest, OneShotLevelsComeFromDistanceAndTheListenersSide) {
    // The listener looks from (0, 0, 10) at the origin; a point at a quarter turn to its right
    // has side -1, to its left +1, straight ahead 0. Range 15.
    struct Case {
        // Distance is measured from the point looked at, side from the eye. For (5, 0, 10) the
        // distance is the root of 125, about 11.18, so the gain is about 0.25 and the volume byte
        // 64, although the point is only 5 from the eye.
        V3 at;
        float side;
    } cases[] = {
        {{5, 0, 10}, -1.0f},
        {{-5, 0, 10}, 1.0f},
        {{0, 0, 0}, 0.0f},
        {{0, 0, 30}, 0.0f},  // twice the range: gain -1, whose volume byte wraps (no clamp here)
    };
    const uint32_t point = kit::alloc(12), out = kit::alloc(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.z);
        put3(point, c.at);
        // The two results are single bytes side by side, volume first and pan after it.
        kit::call(game::ComputeSoundVolumePan, point, 15.0f, game::mem::camera_rig, out, out + 1);
        const float d = std::sqrt((c.at.x * c.at.x + c.at.y * c.at.y) + c.at.z * c.at.z);
        const float g = 1.0f - d / 15.0f;
        // The side counts for more as the gain falls: at full gain the sound is centred, and far
        // off to the right the pan nears 1. For (5, 0, 10) this gives about 0.75 and a pan byte of
        // 222.
        const float p = -c.side * (1.0f - g);
        const float pan = (1.0f + p) * 0.5f;
        // At twice the range this is -255, whose low byte is 1, so the sound comes out almost
        // silent rather than at zero.
        const double volume = 255.0 * static_cast<double>(g);
        EXPECT_EQ(kit::r8(out + 1), static_cast<uint8_t>(static_cast<uint32_t>(static_cast<double>(pan) * 255.0)));
        // Below zero the conversion gives a negative whose low byte is the answer.
        EXPECT_EQ(kit::r8(out), static_cast<uint8_t>(static_cast<int32_t>(volume)));
    }
}

}  // namespace
