// Walk speed, portrait damage states, treasure sparkle, the combat log lines and the combat
// movement log, on planted game memory with doubles for the game functions they call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fixes/fixes.h"
#include "features/overlay/overlay_fixture.h"
#include "recorder.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace {

using overlaytest::OverlayTest;

// The settings service returns a copy of this object on each call, so a test can change a field
// between two draws and the next draw works with the new value.
morva::FixesSettings g_settings;

// Shared base of the fixtures below: it puts the process-wide state of the fixes into a known
// condition before a test and undoes it afterwards, since the settings, rules and services outlive
// a single fixture.
class CombatOverlayTest : public OverlayTest {
protected:
    // The base fixture goes first. The services are in place before reset_fixes runs, and the
    // overlay gets this fixture's own register context, so that pointer is good only while the
    // test runs.
    void SetUp() override {
        OverlayTest::SetUp();
        g_settings = {};
        g_settings.aspect_mode = 0;
        morva::FixesServices f;
        f.settings = [] { return g_settings; };
        morva::set_fixes_services(f);
        morva::reset_fixes();
        morva::overlay_state().game_context = &ctx_;
    }
    // Undoes in one place what the derived fixtures change: PortraitTest replaces the known
    // portraits and SparkleTest turns a fair play rule on, and neither puts it back itself. The
    // base fixture's TearDown comes last, the mirror of SetUp.
    void TearDown() override {
        morva::restore_known_portraits();
        morva::fair_play_rules() = {};
        morva::set_fixes_services({});
        morva::reset_fixes();
        OverlayTest::TearDown();
    }
};

// --- Walk speed ---

constexpr uint32_t kActor = 0x80600000, kOther = 0x80600400;

// Plants the one situation in which steps are raised: the field state points at kActor, mode 1,
// action 3, movement 2. A test that alters one of these gets the game's own count.
class WalkSpeedTest : public CombatOverlayTest {
protected:
    void SetUp() override {
        CombatOverlayTest::SetUp();
        kit::w32(game::mem::field_state, kActor);
        kit::w8(game::mem::game_mode, 1);
        kit::w8(game::mem::field_action, 3);
        kit::w16(kActor + 0x14, 2);
    }
    // The step counts the loop runs over `frames` frames; the end hook must give `steps` back.
    std::vector<int32_t> frames(uint32_t actor, int32_t steps, int frames) {
        std::vector<int32_t> out;
        for (int i = 0; i < frames; i++) {
            // Begin returns the raised count the loop would run, and end is handed that raised
            // count and must return the original, so the game never sees the raise. A fresh frame
            // follows only after both.
            const int32_t n = morva::walk_speed_begin(kit::rdram(), actor, steps);
            out.push_back(n);
            EXPECT_EQ(morva::walk_speed_end(kit::rdram(), actor, n), steps);
        }
        return out;
    }
};

// The fraction is carried over: 1.5 times 1 step gives 1 and leaves 0.5, and the next frame 0.5 +
// 1.5 gives 2 and leaves nothing. At 1.25 with 2 steps the 2.5 becomes 2, then 3. A factor that is
// not a number counts as 1, a huge one is held at 2, and no steps stay no steps.
TEST_F(WalkSpeedTest, PartyActorGetsFactorTimesTheStepsWithTheFractionCarried) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w;
        int32_t steps;
        std::vector<int32_t> want;
    } cases[] = {
        {1.5f, 2, {3, 3, 3, 3}}, {1.5f, 1, {1, 2, 1, 2}}, {1.0f, 2, {2, 2, 2, 2}}, {2.0f, 3, {6, 6, 6, 6}},
        {1.25f, 2, {2, 3, 2, 3}}, {nan, 2, {2, 2, 2, 2}}, {1e30f, 1, {2, 2, 2, 2}}, {1.5f, 0, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        // Each case must start without a carry: with 0.5 left over, factor 1.5 at 1 step would
        // give 2, 1, 2, 1 instead of 1, 2, 1, 2.
        morva::reset_walk_speed();
        g_settings.walk_speed = k.w;
        EXPECT_EQ(frames(kActor, k.steps, 4), k.want) << "w " << k.w << " steps " << k.steps;
    }
}

// Each case changes a single condition and runs three frames. With 0.5 carried in, a frame that
// wrongly took part would return 2 at once, so the row of ones shows that the carry is neither
// used nor added to.
TEST_F(WalkSpeedTest, OtherActorsModesAndStatesKeepTheGameCountAndTheCarry) {
    g_settings.walk_speed = 1.5f;
    EXPECT_EQ(frames(kActor, 1, 1), std::vector<int32_t>{1});  // carry 0.5
    struct Case {
        const char* what;
        uint32_t actor;
        uint8_t mode, sub;
        uint16_t movement;
    } cases[] = {{"other actor", kOther, 1, 3, 2}, {"fight", kActor, 2, 3, 2}, {"sub-state", kActor, 1, 2, 2},
                 {"standing", kActor, 1, 3, 1}, {"movement 4", kActor, 1, 3, 4}};
    for (const Case& k : cases) {
        kit::w8(game::mem::game_mode, k.mode);
        kit::w8(game::mem::field_action, k.sub);
        kit::w16(kActor + 0x14, k.movement);
        // The other actor gets the same movement value, so in its case only its address sets it
        // apart from the party actor.
        kit::w16(kOther + 0x14, k.movement);
        EXPECT_EQ(frames(k.actor, 1, 3), (std::vector<int32_t>{1, 1, 1})) << k.what;
    }
    kit::w8(game::mem::game_mode, 1);
    kit::w8(game::mem::field_action, 3);
    // Movement 3 is raised just like 2, while the cases above show that 1 and 4 are not. The
    // result 2 is the 0.5 kept from the first frame plus 1.5.
    kit::w16(kActor + 0x14, 3);
    EXPECT_EQ(frames(kActor, 1, 1), std::vector<int32_t>{2}) << "the carry survived the other frames";
    // An end without a raise gives the count it was handed.
    EXPECT_EQ(morva::walk_speed_end(kit::rdram(), kActor, 5), 5);
}

// --- Portrait damage states ---

constexpr uint32_t kParty = 0x80610000, kMembers = 0x80611000, kPictures = 0x80620000;

// Plants a party whose hit points come from doubles of the game's two getters, so a test changes
// members_ and the next update sees the new value without touching game memory.
class PortraitTest : public CombatOverlayTest {
protected:
    kit::Recorder rec_;
    struct Member {
        uint32_t hp, most;
    };
    std::vector<Member> members_;
    std::vector<uint64_t> digests_;

    void SetUp() override {
        CombatOverlayTest::SetUp();
        rec_.at(0x8006E93C, "GetHP", 1, [this](uint8_t*, recomp_context* c) { return value(c, false); });
        rec_.at(0x8006E8D4, "GetMaxHP", 1, [this](uint8_t*, recomp_context* c) { return value(c, true); });
    }
    // Turns the member's address back into an index, as plant() lays the records out 0x100 bytes
    // apart. A maximum of 100 comes back as 0xAB64, so the share comes out right only if the
    // caller keeps just the low byte; planted maxima must therefore fit in one byte.
    uint32_t value(recomp_context* c, bool most) {
        const uint32_t m = kit::arg_u32(c, 0);
        const uint32_t i = (m - kMembers) / 0x100;
        // GetMaxHP's upper bytes are not the maximum.
        return most ? (members_[i].most | 0xAB00u) : members_[i].hp;
    }
    // Each member with its own known 40 x 40 portrait (pixels all i + 1).
    void plant(const std::vector<Member>& members, uint8_t count) {
        members_ = members;
        std::vector<morva::KnownPortrait> known;
        // The count is set apart from the number of members planted, so a test can claim more
        // members than there are pointers.
        kit::w8(kParty + 0x24, count);
        for (uint32_t i = 0; i < members.size(); i++) {
            const uint32_t m = kMembers + 0x100 * i, pic = kPictures + 0x1000 * i;
            if (i < 4) kit::w32(kParty + 4 * i, m);
            kit::w32(m + 0x44, pic);
            kit::w16(pic + 8, 4);
            kit::w16(pic + 0xA, 40);
            kit::w16(pic + 0xC, 40);
            // The 256 colour entries of two bytes start at 0x20 and the 1600 pixel bytes at 0x400,
            // ending at 0xA40, so both fit into the 0x1000 bytes set aside for each picture.
            kit::w32(pic + 0x10, pic + 0x20);
            kit::w32(pic + 0x14, pic + 0x400);
            for (uint32_t k = 0; k < 256; k++) kit::w16(pic + 0x20 + 2 * k, static_cast<uint16_t>(k * 3));
            for (uint32_t k = 0; k < 1600; k++) kit::w8(pic + 0x400 + k, static_cast<uint8_t>(i + 1));
            // The digest is taken from the pixels just written, so it has to follow the fill.
            // Filling each picture with its own value i + 1 gives the members different pixels and
            // lets the known list tell them apart.
            known.push_back({morva::portrait_digest(kit::rdram(), pic + 0x400, 40, 40), 0x1E});
        }
        kit::w32(game::mem::party_record, kParty);
        morva::set_known_portraits(known);
    }
    void update() { morva::update_portrait_states(kit::rdram(), &ctx_); }
};

// The limits are inclusive on the lower side: 80 of 100 is already state 1 and 20 of 100 already
// state 4. The last member's maximum reads 0xAB00, whose low byte is 0, and must give state 0
// instead of a division by zero.
TEST_F(PortraitTest, StatesFromTheHitPointShareOfTheFirstFourMembers) {
    // 80 % state 1, 81 % state 0, exactly 20 % state 4, a maximum of 0 state 0; the fifth
    // member is beyond the four looked at although the count says five.
    plant({{80, 100}, {81, 100}, {20, 100}, {5, 0}}, 5);
    // Recognisable values in one integer and one float register, so that a game call running on
    // the real context, or one that cleared it, shows up in the comparison below.
    ctx_.gpr[reg::s0] = 0x1234;
    ctx_.fpr[2].u32.lo = 0x40490FDB;
    const recomp_context before = ctx_;
    update();
    EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof ctx_), 0) << "the game calls ran on a copy of the registers";
    EXPECT_EQ(rec_.calls_of("GetHP").size(), 4u);
    const int want[] = {1, 0, 4, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(morva::portrait_table_state(i), want[i]) << "member " << i;
    // Portrait numbers that belong to no planted member stay at -1, the value for no state.
    for (int i = 4; i < morva::portrait_numbers; i++) EXPECT_EQ(morva::portrait_table_state(i), -1);
}

// 30 of 100 gives state 3 first. With the variable set, the update must stop before it asks for
// hit points, so the call count stays at the one from the first update.
TEST_F(PortraitTest, SwitchedOffLeavesTheTableAndAPartyWithoutMembersClearsIt) {
    plant({{30, 100}}, 1);
    update();
    ASSERT_EQ(morva::portrait_table_state(0), 3);
    {
        kit::ScopedEnv off("MORVA_NO_PORTRAIT_STATES", "1");
        morva::reset_fixes();
        members_[0].hp = 100;
        update();
        EXPECT_TRUE(rec_.calls_of("GetHP").size() == 1u);
    }
    morva::reset_fixes();
    morva::set_known_portraits({});
    // With no members and no known portraits left, the update has to take the old state 3 out of
    // the table again.
    kit::w8(kParty + 0x24, 0);
    update();
    EXPECT_EQ(morva::portrait_table_state(0), -1);
}

// The second update changes nothing and must print nothing; the third prints only member 0, which
// falls from 50 to 10 of 100. Member 1 has a picture whose pixels match no known digest, yet its
// state is still worked out and logged.
TEST_F(PortraitTest, LogLineOncePerChangeOfAMember) {
    kit::ScopedEnv log("MORVA_PORTRAIT_LOG", "1");
    morva::reset_portrait_states();
    plant({{50, 100}, {100, 100}}, 2);
    kit::w32(kMembers + 0x100 + 0x44, kPictures + 0x10000);  // a picture that is no portrait
    testing::internal::CaptureStdout();
    update();
    update();
    members_[0].hp = 10;
    update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Portrait: member 0 hp 50 / 100 -> state 2 (portrait 0)\n"
              "Portrait: member 1 hp 100 / 100 -> state 0 (no portrait)\n"
              "Portrait: member 0 hp 10 / 100 -> state 4 (portrait 0)\n");
}

// --- Treasure sparkle ---

constexpr uint32_t kMap = 0x80630000, kObjects = 0x80640000;

// A planted map object. The camera helpers also use it as a plain point, and then only x, y and z
// count.
struct Chest {
    float x, y, z;
    uint16_t flag = 0;
    bool treasure = true;
};

// Plants a map with objects and a camera looking at the origin, and reads the sparkles back out of
// the display list that the pass writes.
class SparkleTest : public CombatOverlayTest {
protected:
    kit::Recorder rec_;
    kit::ManualClock clock_;
    // Flag numbers for which the GetGameFlag double answers 1; every other number is answered with
    // 0.
    std::vector<uint16_t> set_flags_;
    // Where the pass starts writing. If it returns this same address, it has added no command.
    uint32_t c0_ = kDl0 + 0x100;

    void SetUp() override {
        CombatOverlayTest::SetUp();
        platform::set_clock(&clock_);
        morva::fair_play_rules().treasure_sparkle = true;
        rec_.at(0x8001FD5C, "GetGameFlag", 1, [this](uint8_t*, recomp_context* c) {
            const uint32_t f = kit::arg_u32(c, 0);
            for (uint16_t s : set_flags_)
                if (s == f) return 1u;
            return 0u;
        });
        rec_.at(0x800A42E8, "RayCastCollision", 4);  // nothing in the way
        kit::w8(game::mem::game_mode, 1);
        kit::w32(game::mem::map_record_word, kMap);
        kit::w32(kMap + 0x44, kObjects);
        camera({0, 10, -20}, {0, 0, 0});
    }
    // The clock is a member of this fixture, so the platform has to let go of its address before
    // the fixture is destroyed.
    void TearDown() override {
        platform::set_clock(nullptr);
        CombatOverlayTest::TearDown();
    }
    // Takes the camera's position and the point it aims at, and writes each as three floats to its
    // own place in game memory.
    void camera(Chest p, Chest a) {
        const float v[6] = {p.x, p.y, p.z, a.x, a.y, a.z};
        for (uint32_t i = 0; i < 3; i++) {
            kit::wf32(game::mem::camera_rig + 4 * i, v[i]);
            kit::wf32(game::mem::sky_aim + 4 * i, v[3 + i]);
        }
    }
    // Writes the objects as records of 108 bytes. A count of 0xFFFF stands for the length of the
    // list; records from an earlier, longer call stay in memory and are cut off only by the count.
    void objects(const std::vector<Chest>& list, uint16_t count = 0xFFFF) {
        for (uint32_t i = 0; i < list.size(); i++) {
            const uint32_t o = kObjects + 108 * i;
            kit::wf32(o, list[i].x);
            kit::wf32(o + 4, list[i].y);
            kit::wf32(o + 8, list[i].z);
            kit::w16(o + 0x16, list[i].treasure ? 1 : 2);
            kit::w16(o + 0x14, 0x8000 | static_cast<uint16_t>(i));
            kit::w16(o + 0x3A, 5);
            kit::w16(o + 0x30, list[i].flag);
        }
        kit::w16(kMap + 0x28, count == 0xFFFF ? static_cast<uint16_t>(list.size()) : count);
    }
    struct Drawn {
        uint32_t colour;
        float x, y, w;
    };
    // The sparkles of one pass: each a colour command followed by its rectangle.
    std::vector<Drawn> pass_sparkles(uint32_t* end = nullptr) {
        const uint32_t c = morva::draw_treasure_sparkle(kit::rdram(), &ctx_, c0_);
        if (end) *end = c;
        std::vector<Drawn> out;
        uint32_t colour = 0;
        // Steps through the list in commands of two words. 0xFA sets the primitive colour, which
        // is remembered for the rectangle after it. 0xE4 is a textured rectangle, with the right
        // edge in its first word and the left edge in its second, both in quarter pixels: 96 in
        // the field is 24 pixels.
        for (uint32_t a = c0_; a < c; a += 8) {
            const uint32_t w0 = kit::r32(a), w1 = kit::r32(a + 4);
            if ((w0 >> 24) == 0xFA) colour = w1;
            if ((w0 >> 24) == 0xE4) {
                const float x0 = ((w1 >> 12) & 0xFFF) / 4.0f, y0 = (w1 & 0xFFF) / 4.0f;
                out.push_back({colour, x0, y0, ((w0 >> 12) & 0xFFF) / 4.0f - x0});
            }
        }
        return out;
    }
};

// Three of six remain: the objects with flags 1 and 0, shown without a question, and the one whose
// flag 9 is clear. The printed map size counts all six objects, not just the treasures.
TEST_F(SparkleTest, OpenedFarBehindAndNonTreasureObjectsDoNotSparkle) {
    set_flags_ = {7};
    objects({{0, 0, 0, 7},            // opened
             {0, 0, 2, 1},            // flag numbers 0 and 1 are never asked
             {2, 0, 0, 0},
             {21, 0, 0, 0},           // 21 units from the aim point
             {0, 0, 0, 0, false},     // not treasure
             {0, 0, 0, 9}});          // flag 9 not set
    testing::internal::CaptureStdout();
    const auto drawn = pass_sparkles();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_EQ(out, "Sparkle: 3 shown (map 6 voxels)\n");
    std::vector<uint32_t> asked;
    for (const kit::Call& call : rec_.calls_of("GetGameFlag")) asked.push_back(call.args[0]);
    EXPECT_EQ(asked, (std::vector<uint32_t>{7, 9}));
    // Right behind the camera: depth below 0.5.
    camera({0, 1, -5}, {0, 0, 5});
    // The first object lies 0.2 behind the camera but only 10.2 from the aim point, so distance
    // cannot be what removes it; the second is about 10 ahead and is drawn.
    objects({{0, 0, -5.2f}, {0, 0, 5}});
    EXPECT_EQ(pass_sparkles().size(), 1u);
}

// The size before the pulse is 120 / depth, held between 8 and 24: depth 2.5 would give 48 and is
// cut to 24, depth 40 would give 3 and is lifted to 8, and depth 10 gives 12.
TEST_F(SparkleTest, SizeFromDepthWithinEightAndTwentyFourAndAWarmColour) {
    // t = 0: the pulse of object i is 0.8 + 0.2 sin(i), the alpha trunc(195 + 60 sin(1.7 i)).
    struct Case {
        Chest p, a, q;
        float near;
    } cases[] = {
        {{0, 1, -4}, {0, 0, 0}, {0, -0.6f, -1.5f}, 24.0f},  // depth about 2.5
        {{0, 3, -40}, {0, 0, 0}, {0, -0.6f, 0}, 8.0f},       // depth about 40
        {{0, 0, -10}, {0, -0.6f, 20}, {0, -0.6f, 5}, 8.0f},  // depth 15: 120 / 15 = 8
        {{0, 0, -10}, {0, -0.6f, 20}, {0, -0.6f, 0}, 12.0f}, // depth 10
    };
    for (const Case& k : cases) {
        camera(k.p, k.a);
        // The non-treasure in front makes the tested chest object 1. Its pulse is 0.8 + 0.2
        // sin(1), about 0.968, so 24 becomes about 23.2, and its alpha is 254.5 cut to 254.
        objects({{9, 99, 9, 0, false}, {k.q.x, k.q.y, k.q.z}});
        const auto drawn = pass_sparkles();
        ASSERT_EQ(drawn.size(), 1u) << k.near;
        const float s = k.near * static_cast<float>(0.8 + 0.2 * std::sin(1.0));
        // The tolerance allows for the edges being stored in quarter pixels.
        EXPECT_NEAR(drawn[0].w, s, 0.3f) << k.near;
        EXPECT_EQ(drawn[0].colour, 0xFFF0C000u | static_cast<uint32_t>(195.0 + 60.0 * std::sin(1.7)));
    }
}

// Index 512 is the 513th object and is not looked at, while index 511 is. The first pass shows
// none and prints nothing, as the count starts at 0; the repeated pass prints nothing either. The
// size in the line is the full 513, not the limit.
TEST_F(SparkleTest, OnlyTheFirst512ObjectsAndTheCountLineOnEveryChange) {
    std::vector<Chest> list(513, Chest{0, 0, 0, 0, false});
    list[512] = {0, 0, 0};
    objects(list);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(pass_sparkles().empty());
    list[511] = {0, 0, 0};
    objects(list);
    EXPECT_EQ(pass_sparkles().size(), 1u);
    EXPECT_EQ(pass_sparkles().size(), 1u);
    objects({{0, 0, 0, 0, false}});
    EXPECT_TRUE(pass_sparkles().empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Sparkle: 1 shown (map 513 voxels)\nSparkle: 0 shown (map 1 voxels)\n");
}

TEST_F(SparkleTest, ChecksAndBadMapRecordsDrawNothing) {
    // Only the first object is a treasure; the other two lengthen the list. Three records from
    // 0x80E69F00 run up to 0x80E6A044, whereas a single one would end at 0x80E69F6C.
    objects({{0, 0, 0}, {0, 0, 0, 0, false}, {0, 0, 0, 0, false}});
    struct Case {
        const char* what;
        uint32_t address, value;
        bool word;
    } cases[] = {
        {"fight", game::mem::game_mode, 2, false},
        {"title screen", game::mem::title_screen_word, 0x80650000, true},
        {"game window", game::mem::smode_main_window, 0x80650000, true},
        {"no map", game::mem::map_record_word, 0, true},
        {"objects past the game's memory", kMap + 0x44, 0x80E69F00, true},
        {"objects misaligned", kMap + 0x44, kObjects + 2, true},
    };
    for (const Case& k : cases) {
        // The old value is put back after each case, so every case fails for its own reason alone.
        const uint32_t old = k.word ? kit::r32(k.address) : kit::r8(k.address);
        if (k.word) kit::w32(k.address, k.value); else kit::w8(k.address, static_cast<uint8_t>(k.value));
        uint32_t end = 0;
        pass_sparkles(&end);
        EXPECT_EQ(end, c0_) << k.what;
        if (k.word) kit::w32(k.address, old); else kit::w8(k.address, static_cast<uint8_t>(old));
    }
    morva::fair_play_rules().treasure_sparkle = false;
    uint32_t end = 0;
    pass_sparkles(&end);
    EXPECT_EQ(end, c0_) << "rule off";
    {
        kit::ScopedEnv on("MORVA_SPARKLE", "1");
        // The reset follows the change of the variable so that the switch is looked up again. The
        // rule is still off here, so the one sparkle comes from the switch alone.
        morva::reset_treasure_sparkle();
        EXPECT_EQ(pass_sparkles().size(), 1u) << "the test switch";
    }
    morva::reset_treasure_sparkle();
}

// The map has no objects, so the one sparkle per pass is the debug point, logged as number -1. It
// sits at the aim, hence in the middle of the 320 x 240 picture, at a depth of sqrt(10 * 10 + 20 *
// 20) = 22.36. Sixty passes give one count line and one debug line.
TEST_F(SparkleTest, DebugPointAtTheAimAndItsLineEverySixtiethFrame) {
    kit::ScopedEnv debug("MORVA_SPARKLE_DEBUG", "1");
    morva::reset_treasure_sparkle();
    objects({});
    testing::internal::CaptureStdout();
    for (int i = 0; i < 60; i++) EXPECT_EQ(pass_sparkles().size(), 1u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Sparkle: 1 shown (map 0 voxels)\n"
              "Sparkle -1: at 0.00 0.00 0.00, camera 0.00 10.00 -20.00 aim 0.00 0.00 0.00, depth 22.36, screen 160.0 "
              "120.0, bits 0000 open 0\n");
    morva::reset_treasure_sparkle();
}

// --- Combat log lines ---

constexpr uint32_t kFont = 0x80660000;

// One recorded FontDrawText call: the pen position, the font's colour word at that moment, the
// first character of the text, and the raw bits of the float passed as horizontal scale.
struct Glyph {
    uint32_t x, y, colour;
    char c;
    uint32_t sx;
};

// Global because the service functions below capture nothing. The line service hands out pointers
// into this vector, so lines must not be added while a draw is running.
std::vector<morva::CombatLogLine> g_lines;
std::vector<float> g_wraps;

class LogLinesTest : public CombatOverlayTest {
protected:
    kit::Recorder rec_;
    std::vector<Glyph> glyphs_;
    // The width that the FontTextWidth double reports for any text; the pen test varies it.
    int32_t width_ = 10;
    uint32_t c0_ = kDl0 + 0x100;

    void SetUp() override {
        CombatOverlayTest::SetUp();
        g_lines.clear();
        g_wraps.clear();
        kit::w32(game::mem::game_font_pointer, kFont);
        // Nine different words, so that a word the drawing changes and fails to put back is
        // noticed afterwards.
        for (uint32_t i = 0; i < 0x24; i += 4) kit::w32(kFont + i, 0x11111111u * (i / 4));
        morva::CombatLogServices& s = morva::combat_log_services();
        s.line_count = [] { return g_lines.size(); };
        s.line = [](std::size_t i) -> const morva::CombatLogLine* { return &g_lines[i]; };
        s.set_wrap_width = [](float r) { g_wraps.push_back(r); };
        // Hands back the list address it was given, so the call itself adds nothing to the list.
        rec_.at(0x8009A814, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* c) { return kit::arg_u32(c, 0); });
        rec_.at(0x800AA5D4, "FontSelectSheet", 2);
        rec_.at(0x800AB308, "FontTextWidth", 4, [this](uint8_t*, recomp_context*) { return static_cast<uint32_t>(width_); });
        // Stands in for the text drawing: argument 1 is the address of a cell holding the list
        // pointer. It writes one command of 8 bytes there and moves the pointer on, and it reads
        // the colour during the call, because the shadow and text passes set different ones.
        rec_.at(0x800AA6E8, "FontDrawText", 7, [this](uint8_t*, recomp_context* c) {
            const uint32_t cell = kit::arg_u32(c, 1);
            const uint32_t at = kit::r32(cell);
            kit::w32(at, 0xAA000000);
            kit::w32(at + 4, 0);
            kit::w32(cell, at + 8);
            glyphs_.push_back({kit::arg_u32(c, 3), kit::arg_u32(c, 4), kit::r32(kFont + 0x1C),
                               static_cast<char>(kit::r8(kit::arg_u32(c, 2))), kit::arg_u32(c, 5)});
            return 0u;
        });
    }
    void lines(int n) {
        for (int i = 0; i < n; i++) g_lines.push_back({{std::string(1, static_cast<char>('a' + i)), 0x102030u}});
    }
    uint32_t draw(float card_top = 240.0f, bool measured = false) {
        return morva::draw_combat_log_lines(kit::rdram(), &ctx_, c0_, card_top, measured);
    }
    // The text pass's glyphs (the second half).
    std::vector<Glyph> text() const { return {glyphs_.begin() + glyphs_.size() / 2, glyphs_.end()}; }
};

// The baseline 165.5 is rounded to the nearest even number, 166, and the pen 55.5 to 56. The text
// colour is the line's RGB moved up by 8 bits with alpha 255 below it; the shadow is black, with
// only an alpha of 223.
TEST_F(LogLinesTest, OneLineAtTheBottomAtFullStrengthWithItsShadowFirst) {
    lines(1);
    const uint32_t end = draw();
    ASSERT_EQ(glyphs_.size(), 2u);
    // b = 175, the baseline 175 - 12 + 2.5.
    EXPECT_EQ(glyphs_[0].y, 166u);
    EXPECT_EQ(glyphs_[0].x, 56u);
    EXPECT_EQ(glyphs_[0].colour, 223u);
    EXPECT_EQ(glyphs_[1].colour, 0x10203000u | 255u);
    EXPECT_EQ(glyphs_[1].sx, 0x3F1EB852u);  // 0.62
    EXPECT_EQ(glyphs_[0].c, 'a');
    // Prologue, shadow alignment, glyph, text alignment, glyph, epilogue.
    EXPECT_EQ(end, c0_ + 40 + 16 + 8 + 16 + 8 + 24);
    EXPECT_EQ(overlaytest::commands(c0_ + 40, 2),
              (overlaytest::Commands{{0x64000006, 0}, {0x00020002, 0x00020002}}));
    for (uint32_t i = 0; i < 0x24; i += 4) EXPECT_EQ(kit::r32(kFont + i), 0x11111111u * (i / 4)) << "font word " << i;
    EXPECT_EQ(rec_.calls_of("FontSelectSheet").at(0).args[1], 28u);
    EXPECT_EQ(rec_.calls_of("BeginImageDrawing").size(), 2u);
    EXPECT_EQ(g_wraps, std::vector<float>{140.0f});
}

// Of the lines a to i only c to i are drawn. The newest four have alpha 255, and each older one
// loses 50. The shadow's alpha is seven eighths of the text's, cut to a whole number: 205 gives
// 179 and 105 gives 91.
TEST_F(LogLinesTest, OlderLinesFadeAndOnlySevenAreShown) {
    lines(9);
    draw();
    const auto t = text();
    ASSERT_EQ(t.size(), 7u);
    const uint32_t alpha[] = {105, 155, 205, 255, 255, 255, 255};
    const uint32_t shadow[] = {91, 135, 179, 223, 223, 223, 223};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(t[i].c, static_cast<char>('c' + i));
        EXPECT_EQ(t[i].colour & 0xFF, alpha[i]) << i;
        EXPECT_EQ(glyphs_[i].colour, shadow[i]) << i;
        // b 175, the oldest at 175 - 54 + 2.5, each next 7 lower.
        EXPECT_EQ(t[i].y, static_cast<uint32_t>(std::nearbyint(123.5 + 7 * i))) << i;
    }
}

// The block's bottom follows the card: with its top at 100 the bottom is 97, and 97 - 12 + 2.5 =
// 87.5 rounds to 88. With the card at 240 the bottom stays at 175.
TEST_F(LogLinesTest, PlaceMenuAndWrapWidthFollowTheCardAndThePictureShape) {
    lines(1);
    draw(100.0f);  // a high card: b = 97
    EXPECT_EQ(glyphs_.at(0).y, 88u);
    glyphs_.clear();
    // A measured combat menu on 4:3 hides the lines.
    EXPECT_EQ(draw(240.0f, true), c0_);
    EXPECT_TRUE(glyphs_.empty());
    // On a wide picture with the HUD at the edges they stay, at the edge column.
    g_settings.aspect_mode = 2;
    g_settings.hud_at_edges = true;
    // The edge shift is asked for after both settings are in place, so it belongs to the wide
    // picture that the draw will see.
    const float m = 128.0f + morva::hud_edge_shift() + 16.0f;
    draw(240.0f, true);
    ASSERT_EQ(glyphs_.size(), 2u);
    EXPECT_EQ(glyphs_[0].x, 9u);
    EXPECT_EQ(glyphs_[0].y, static_cast<uint32_t>(std::nearbyint(234 - 12 + 2.5)));
    EXPECT_FLOAT_EQ(g_wraps.back(), std::min(m - 5.0f, 150.0f));
    EXPECT_FLOAT_EQ(morva::combat_log_right(), g_wraps.back());
    // Setting off, or no font: nothing.
    g_settings.combat_log = false;
    EXPECT_EQ(draw(), c0_);
    // The setting goes back on before the font pointer is cleared, so that the missing font alone
    // stops the second draw.
    g_settings.combat_log = true;
    kit::w32(game::mem::game_font_pointer, 0);
    EXPECT_EQ(draw(), c0_);
}

// At the scale 0.62 the widths 10, 3 and 0 come to 6.2, 1.86 and 0, and the pen moves by 7, 2 and
// 1: a fraction goes up to the next whole pixel, and a character without width still moves the
// pen. The second piece carries on where the first stopped, in its own colour.
TEST_F(LogLinesTest, PenStepsPerCharacterAndPiecesContinueOnTheLine) {
    g_lines.push_back({{"ab", 0xFF0000}, {"c", 0x00FF00}});
    struct Case {
        int32_t width;
        std::vector<uint32_t> xs;
    } cases[] = {{10, {56, 63, 70}}, {0, {56, 57, 58}}, {3, {56, 58, 60}}};
    for (const Case& k : cases) {
        glyphs_.clear();
        width_ = k.width;
        draw();
        const auto t = text();
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ((std::vector<uint32_t>{t[0].x, t[1].x, t[2].x}), k.xs) << k.width;
        EXPECT_EQ(t[2].colour, 0x00FF00FFu);
    }
}

// --- The combat movement log ---

constexpr uint32_t kRecord = 0x80670000, kCombatant = 0x80680000, kMover = 0x80690000;
std::filesystem::path g_log_path;

// Plants one fight in game memory and sends the movement log to a file in the test's folder,
// through the service that opens it.
class MoveLogTest : public CombatOverlayTest {
protected:
    void SetUp() override {
        CombatOverlayTest::SetUp();
        g_log_path = dir_.path() / "moves.txt";
        // A buffer large enough that only the log's own flush puts lines in the file.
        morva::combat_log_services().open_combat_move_log = [] {
            std::FILE* f = std::fopen(g_log_path.c_str(), "w");
            // Static, because the stream goes on using the buffer after this function returns. The
            // 59 expected lines come to more than 5,000 bytes, which could spill out of a small
            // buffer before the log flushes.
            static std::vector<char> buffer(1 << 20);
            if (f) std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
            return f;
        };
    }
    // Reads the file through a separate stream, so it sees only what has been flushed or closed.
    static std::string file() {
        std::ifstream in(g_log_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Both slot numbers belong to combatants with a valid actor. The first combatant is also the
    // one the record points to at 0x2C, so slot_a appears twice in a line: after the turn and in
    // the combatant's own entry.
    void record(uint32_t slot_a, uint32_t slot_b) {
        kit::w32(game::mem::combat_record, kRecord);
        kit::w8(game::mem::fight_state, 4);
        kit::w32(kRecord + 0x2C, kCombatant);
        kit::w32(kRecord + 0x4FBC, static_cast<uint32_t>(-3));
        // Four combatants: one in slot 14, one failing the pointer check, one whose slot has
        // no actor; only the first is written.
        kit::w8(kRecord + 1, 4);
        kit::w32(kRecord + 0x52D0, kCombatant);
        kit::w32(kRecord + 0x52D4, kCombatant + 0x100);
        kit::w32(kRecord + 0x52D8, 0x00000010);
        kit::w32(kRecord + 0x52DC, kCombatant + 0x200);
        kit::w8(kCombatant + 0x220, 13);
        kit::w8(kCombatant + 0x20, static_cast<uint8_t>(slot_a));
        kit::w8(kCombatant + 0x120, static_cast<uint8_t>(slot_b));
        // Every slot but 13 has the same valid actor, so a combatant in slot 14 is left out for
        // its slot number and not for lack of an actor.
        for (uint32_t s = 0; s < 16; s++) kit::w32(game::mem::combat_actor_table + 4 * s, s == 13 ? 0x80E6A000u : kMover);
        // The values show the number format of each field: 3.125 is printed with two decimals as
        // 3.12, the others with three. Below, 0x00AB must appear as four hex digits and 0xFFFE as
        // the signed number -2.
        const std::pair<uint32_t, float> f[] = {{0x68, 1.5f}, {0x70, -2.25f}, {0x64, 0.5f}, {0x30, 3.125f},
                                                {0x38, 4.0f}, {0x260, 6.5f}, {0x264, -7.0f}};
        for (auto [o, v] : f) kit::wf32(kMover + o, v);
        kit::w16(kMover + 0x1E, 0x00AB);
        kit::w16(kMover + 0x25C, 0xFFFE);
    }
};

// The first call finds no record but still counts as frame 1, so the file starts with number 2.
// Calls 2 to 59 write 58 lines that stay in the buffer; call 60 writes the 59th and flushes them
// all.
TEST_F(MoveLogTest, LinesCountFramesLeaveOutHighSlotsAndFlushEverySixtieth) {
    morva::log_combat_moves(kit::rdram());  // no combat record: counted, not written
    record(2, 14);
    for (int i = 2; i < 60; i++) morva::log_combat_moves(kit::rdram());
    EXPECT_EQ(file(), "") << "nothing flushed before the sixtieth line";
    morva::log_combat_moves(kit::rdram());
    const std::string out = file();
    const std::string line =
        " state 4 turn 2 wait -3 | 2 1.500 -2.250 r0.500 s3.12 c4.000 f00ab t-2 d6.500,-7.000\n";
    EXPECT_EQ(out.substr(0, 1 + line.size()), "2" + line);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 59);
    // The leading line break ties the 60 to the start of a line.
    EXPECT_NE(out.find("\n60" + line), std::string::npos);
}

// Without the open service the log takes its file name from the variable. A folder, a path in a
// folder that does not exist, an empty name and a null one must each leave the log without a file.
TEST_F(MoveLogTest, NoFileForAFolderAnUnwritablePathOrNoName) {
    morva::combat_log_services().open_combat_move_log = nullptr;
    record(1, 1);
    const std::string folder = dir_.path().string();
    const std::string unwritable = (dir_.path() / "missing" / "moves.txt").string();
    for (const char* name : {folder.c_str(), unwritable.c_str(), "", static_cast<const char*>(nullptr)}) {
        kit::ScopedEnv env("MORVA_COMBAT_MOVE_LOG", name);
        // Makes the log look at the name afresh for each case. The two calls after it cover both
        // the attempt to open and a frame following the failed attempt.
        morva::reset_combat_overlay();
        morva::log_combat_moves(kit::rdram());
        morva::log_combat_moves(kit::rdram());
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    // A named file gets its lines.
    kit::ScopedEnv env("MORVA_COMBAT_MOVE_LOG", g_log_path.c_str());
    morva::reset_combat_overlay();
    morva::log_combat_moves(kit::rdram());
    morva::reset_combat_overlay();  // closes the file
    // The line number is 1 although frames were logged before, so the reset also starts the frame
    // count again.
    EXPECT_EQ(file().substr(0, 24), "1 state 4 turn 1 wait -3");
}

}  // namespace
