// Portrait damage states: markers on known portraits by hit points, the switches, and the
// save slots' portraits read from the save's bit stream.
#include <cstdlib>

#include "fixes_fixture.h"

namespace {

using namespace fixtest;

constexpr uint32_t kHp = 0x8006E93C, kMaxHp = 0x8006E8D4;

struct Picture {
    uint32_t record, palette, pixels;
};

uint64_t full_fnv(uint32_t pixels, uint32_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < n; i++) h = (h ^ kit::r8(pixels + i)) * 0x100000001B3ull;
    return h;
}

// The tests build a picture in game memory with picture(), register its digest with know(), and
// run the portrait pass over one character with pass(). The pass asks for hit points through the
// two stubbed game functions, which answer with s_hp and s_max. The result is read back from the
// pixels and the palette.
class PortraitsTest : public FixesTest {
protected:
    std::vector<kit::Call> none_;
    int64_t frame_ = 0;
    // The service lambda and the function stubs capture nothing, so they reach test data only
    // through statics. SetUp points this one at the frame_ of the running test.
    static inline int64_t* s_frame = nullptr;
    static inline uint32_t s_hp = 0, s_max = 0;
    kit::Recorder rec_;

    void SetUp() override {
        FixesTest::SetUp();
        s_frame = &frame_;
        // Starts from the services already installed and replaces only overlay_frame, so what
        // FixesTest::SetUp set up stays in place.
        morva::FixesServices s = morva::fixes_services();
        s.overlay_frame = [] { return *s_frame; };
        morva::set_fixes_services(s);
        rec_.at(kHp, "GetHP", 1, [](uint8_t*, recomp_context*) { return s_hp; });
        // The answer carries extra bits above the low byte: a greatest of 100 comes back as
        // 0x1264. The states expected below only come out if the pass drops those bits, since 100
        // of 4708 would be the worst state.
        rec_.at(kMaxHp, "GetMaxHP", 1, [](uint8_t*, recomp_context*) { return s_max | 0x1200u; });
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a variable left set would reach later
        // tests. The save slot test leaves MORVA_PORTRAIT_LOG set and relies on this loop.
        for (const char* n : {"MORVA_PORTRAIT_CYCLE", "MORVA_PORTRAIT_STATE", "MORVA_NO_PORTRAIT_STATES", "MORVA_PORTRAIT_LOG"})
            unsetenv(n);
        FixesTest::TearDown();
    }
    // A w x h picture using palette indices 0..9 (colour of index i: 0x1000 + i).
    Picture picture(uint16_t w = 40, uint16_t h = 40, uint16_t kind = 4, uint32_t seed = 1) {
        Picture p{game_alloc(0x20), game_alloc(512), game_alloc(w * h)};
        kit::w32(p.record, 0xFFFFFFFF);
        kit::w16(p.record + 0x08, kind);
        kit::w16(p.record + 0x0A, w);
        kit::w16(p.record + 0x0C, h);
        kit::w32(p.record + 0x10, p.palette);
        kit::w32(p.record + 0x14, p.pixels);
        // Each entry gets its own colour, so a colour read back tells which entry it came from:
        // entry 10 holds 0x100A.
        for (uint32_t i = 0; i < 256; i++) kit::w16(p.palette + 2 * i, static_cast<uint16_t>(0x1000 + i));
        // The remainder keeps pixels in 0 to 9, which leaves index 10 and up free for the markers.
        // The seed changes the pattern and with it the digest: pixel 1 is 1 with seed 1 and 3 with
        // seed 3.
        for (uint32_t i = 0; i < w * h; i++) kit::w8(p.pixels + i, static_cast<uint8_t>((i * seed + i / 7) % 10));
        return p;
    }
    // The picture as the cartridge's table would know it, as portrait `number` of a table of 13.
    void know(const Picture& p, int number, uint8_t mask = 0x1E) {
        // Bit n of the mask allows state n, so 0x1E allows states 1 to 4 and 0x04 only state 2.
        // The entries other than `number` keep digest 0, and the call replaces the whole table, so
        // only the picture registered last is known.
        std::vector<morva::KnownPortrait> t(13, {0, 0x1E});
        t[number] = {morva::portrait_digest(kit::rdram(), p.pixels, 40, 40), mask};
        morva::set_known_portraits(t);
    }
    // The palette's 512 bytes come first, then the 1600 pixels, so pixel i of a 40 x 40 picture is
    // at 512 + i. Comparing two snapshots checks that colours and pixels are both put back.
    std::vector<uint8_t> snapshot(const Picture& p) {
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < 512; i++) b.push_back(kit::r8(p.palette + i));
        for (uint32_t i = 0; i < 1600; i++) b.push_back(kit::r8(p.pixels + i));
        return b;
    }
    // Row 20, column 20, which is pixel 820. The tests look here for the marker: a marked centre
    // holds 9 + state, an unmarked one an index below 10.
    uint32_t centre(const Picture& p) { return p.pixels + 40 * 20 + 20; }
    // The portrait pass for one member whose portrait is `p`, at hp / max.
    void pass(const Picture& p, uint32_t hp, uint32_t max) {
        // The character record is new on each call while the picture stays, so whatever carries
        // over from one pass to the next is tied to the picture and not to the character.
        const uint32_t character = game_alloc(0x50);
        kit::w32(character + 0x44, p.record);
        s_hp = hp, s_max = max;
        morva::portrait_pass(kit::rdram(), &ctx_, &character, 1);
    }
};

TEST_F(PortraitsTest, DamageStateBoundaries) {
    // A state covers a fifth of the greatest hit points and its upper bound belongs to it: 80 of
    // 100 is already state 1, 81 is still 0. A greatest of 0 gives state 0 whatever the hit points
    // are.
    const struct {
        uint32_t hp, max;
        int state;
    } cases[] = {{100, 100, 0}, {81, 100, 0}, {80, 100, 1}, {61, 100, 1}, {60, 100, 2}, {41, 100, 2},
                 {40, 100, 3}, {21, 100, 3}, {20, 100, 4}, {0, 100, 4}, {5, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(morva::damage_state(c.hp, c.max), c.state) << c.hp << "/" << c.max;
}

TEST_F(PortraitsTest, WoundsMarkThePortraitAndHealingPutsItsBytesBackExactly) {
    const Picture p = picture();
    know(p, 3);
    const auto original = snapshot(p);
    const uint64_t digest = full_fnv(p.pixels, 1600);
    pass(p, 100, 100);
    EXPECT_EQ(snapshot(p), original);

    pass(p, 80, 100);
    EXPECT_EQ(kit::r8(centre(p)), 10);  // the first index no pixel uses
    // The marker changes the pixel's index but at the centre not its colour. Pixel 820 starts as
    // (820 + 117) % 10 = 7, so entry 10, at byte 20 of the palette, must now hold entry 7's
    // colour, 0x1007.
    EXPECT_EQ(kit::r16(p.palette + 20), kit::r16(p.palette + 2 * original[512 + 40 * 20 + 20]));
    EXPECT_NE(full_fnv(p.pixels, 1600), digest);
    // The pass's table answers a caller that forces nothing.
    EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), p.record, -1, false, 0), 3);
    // The call above passed state 0 with its flag false, so it must leave the marker of state 1
    // where it is.
    EXPECT_EQ(kit::r8(centre(p)), 10);

    pass(p, 30, 100);  // state 3: the third unused index
    EXPECT_EQ(kit::r8(centre(p)), 12);
    EXPECT_EQ(kit::r16(p.palette + 20), 0x1000 + 10);  // state 1's slot put back

    // 81 is the lowest count of 100 that is still state 0, so this small recovery has to bring
    // back the whole picture, palette included.
    pass(p, 81, 100);
    EXPECT_EQ(snapshot(p), original);
    EXPECT_EQ(full_fnv(p.pixels, 1600), digest);
}

TEST_F(PortraitsTest, APortraitWithoutStatesAndPicturesOfOtherShapesAreNeverChanged) {
    const Picture seven = picture();
    know(seven, 7, 0);
    const auto before = snapshot(seven);
    // The portrait is still recognised and its number returned, even though mask 0 allows no state
    // to be drawn.
    EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), seven.record, -1, true, 4), 7);
    EXPECT_EQ(snapshot(seven), before);

    // A portrait with only state 2: state 3 and 4 fall to 2, state 1 to none.
    const Picture two = picture();
    know(two, 0, 0x04);
    EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), two.record, -1, true, 4), 0);
    EXPECT_EQ(kit::r8(centre(two)), 11);
    // The fall goes only downwards. State 1 is not in the mask and nothing lies below it, so the
    // marker of state 2 is taken away again.
    EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), two.record, -1, true, 1), 0);
    EXPECT_LT(kit::r8(centre(two)), 10);

    const Picture small = picture(32, 32), other_kind = picture(40, 40, 3);
    for (const Picture& p : {small, other_kind}) {
        // The size comes from the record because the two pictures differ: 1024 pixels for the
        // small one, 1600 for the other. A fixed 1600 would read past the small one's block.
        const uint32_t n = kit::r16(p.record + 0x0A) * kit::r16(p.record + 0x0C);
        const uint64_t d = full_fnv(p.pixels, n);
        EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), p.record, 4, true, 4), -1);
        EXPECT_EQ(full_fnv(p.pixels, n), d);
    }
    // An unknown 40 x 40 picture.
    const Picture unknown = picture(40, 40, 4, 3);
    // Seed 3 gives a pattern whose digest is not in the table, so the right size and kind alone
    // are not enough and the answer is -1.
    EXPECT_EQ(morva::apply_portrait_state(kit::rdram(), unknown.record, 4, true, 4), -1);
}

TEST_F(PortraitsTest, SwitchesOverrideTheState) {
    const Picture p = picture();
    know(p, 1);
    // Damaged portraits off: back to state 0, whatever the pass says.
    pass(p, 10, 100);
    EXPECT_EQ(kit::r8(centre(p)), 13);
    // No reset_fixes follows, so the setting has to act on the very next pass and remove the
    // marker of state 4 left by the one above.
    g_settings.damaged_portraits = false;
    EXPECT_EQ(morva::portrait_state_override(), 0);
    pass(p, 10, 100);
    EXPECT_LT(kit::r8(centre(p)), 10);
    g_settings.damaged_portraits = true;

    // The cycle: 120 overlay frames a state, 0 to 4 and round again.
    setenv("MORVA_PORTRAIT_CYCLE", "1", 1);
    morva::reset_fixes();
    know(p, 1);
    // The state is frame / 120, taken modulo 5: 359 gives 2, 480 gives 4, 600 gives 5 and so 0
    // again, 721 gives 6 and so 1.
    const struct {
        int64_t frame;
        int state;
    } cycle[] = {{0, 0}, {119, 0}, {120, 1}, {359, 2}, {480, 4}, {600, 0}, {721, 1}};
    for (const auto& c : cycle) {
        frame_ = c.frame;
        EXPECT_EQ(morva::portrait_state_override(), c.state) << c.frame;
    }
    unsetenv("MORVA_PORTRAIT_CYCLE");

    // A forced state, junk, and leaving portraits alone.
    const struct {
        const char* name;
        const char* text;
        int override_state;
    } texts[] = {{"MORVA_PORTRAIT_STATE", "3", 3},       {"MORVA_PORTRAIT_STATE", "9", 4},
                 {"MORVA_PORTRAIT_STATE", "junk", -1},   {"MORVA_PORTRAIT_STATE", "-7", -1},
                 {"MORVA_PORTRAIT_STATE", "", -1},       {"MORVA_NO_PORTRAIT_STATES", "", -2}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        setenv(t.name, t.text, 1);
        morva::reset_fixes();
        EXPECT_EQ(morva::portrait_state_override(), t.override_state);
        // Without this the variable of one case would still be set in the next, and the last case
        // would run with two switches at once.
        unsetenv(t.name);
    }
}

TEST_F(PortraitsTest, SaveSlotPortraitsReadTheMembersHitPointsFromTheBitStream) {
    const Picture p = picture();
    know(p, 5);
    const uint32_t widget = game_alloc(0x80), box = game_alloc(0xB0), record = game_alloc(0x20), data = game_alloc(600);
    // The hook gets only the widget. Its +0x6C leads to the picture, and its +0x44 to the box,
    // whose record at +0x84 points through +0x10 to the save's bytes.
    kit::w32(widget + 0x6C, p.record);
    kit::w32(widget + 0x44, box);
    kit::w32(box + 0x84, record);
    kit::w32(record + 0x10, data);
    // The box lists its member widgets as words from +0x9C, and the member's number is the place
    // where the widget is found: +0xA0 is the second word, so member 1.
    kit::w32(box + 0xA0, widget);  // member 1
    // Bit fields, least significant bit first.
    const auto put = [&](uint32_t bit, uint32_t bits, uint32_t v) {
        for (uint32_t i = 0; i < bits; i++) {
            const uint32_t b = bit + i, a = data + b / 8;
            const uint8_t m = static_cast<uint8_t>(1u << (b % 8));
            kit::w8(a, static_cast<uint8_t>(((v >> i) & 1) ? (kit::r8(a) | m) : (kit::r8(a) & ~m)));
        }
    };
    const uint32_t area = 512 + 1280;
    // Hit points are the sum of three fields of 8, 6 and 6 bits: 60 + 30 + 10 for the greatest
    // and, 40 bits further on, 30 + 10 + 0 for the present count.
    put(area, 8, 60), put(area + 8, 6, 30), put(area + 14, 6, 10);         // greatest 100
    put(area + 40, 8, 30), put(area + 48, 6, 10), put(area + 54, 6, 0);    // now 40: state 3
    setenv("MORVA_PORTRAIT_LOG", "1", 1);
    morva::reset_fixes();
    know(p, 5);
    testing::internal::CaptureStdout();
    morva::morva_save_slot_portrait(kit::rdram(), widget);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Portrait: save slot member 1 hp 40 / 100 -> state 3\n");
    EXPECT_EQ(kit::r8(centre(p)), 12);

    // Member 0's area starts at bit 156; hit points above the greatest count as the greatest.
    kit::w32(box + 0xA0, 0);
    kit::w32(box + 0x9C, widget);
    put(156, 8, 50), put(156 + 40, 8, 200);
    testing::internal::CaptureStdout();
    morva::morva_save_slot_portrait(kit::rdram(), widget);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Portrait: save slot member 0 hp 50 / 50 -> state 0\n");
    // The same picture still carried member 1's marker, so state 0 must remove it and not just
    // draw nothing.
    EXPECT_LT(kit::r8(centre(p)), 10);
}

}  // namespace
