// The save information panel and the message panel on the widget kit: the play time, the
// portraits' places, building once, the marker pictures, the text line held inside the note's
// block, the centred message and its marker (none without a text box), and a seeded fuzz of
// CRC-valid blocks with junk fields through the information panel.
#include <gtest/gtest.h>

#include "fuzz.h"
#include "pak_screens_fixture.h"
#include "memory/memory.h"

namespace paktest {
namespace {

// Runs the two panels' own functions on the game's memory and reads back the widgets they leave.
// An information panel test plants a zeroed save block, writes the fields it cares about,
// constructs the panel, calls its show function and only then looks at the child widgets, since
// the show builds them. The message panel takes a text address instead of a block. The fixture
// keeps the planted blocks until release_all frees them, and each test ends by checking that no
// heap is left over.
constexpr uint32_t kGetIdImage = 0x8006C2D4;

// A widget's place and size.
struct Box {
    int16_t x, y;
    uint16_t w, h;
    // Compares all four members, so one EXPECT_EQ checks place and size together.
    bool operator==(const Box&) const = default;
};
// GoogleTest prints a failed comparison through this operator; without it a Box would show as raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Box& b) { return o << b.x << "," << b.y << " " << b.w << "x" << b.h; }
Box box_of_widget(uint32_t w) {
    return {kit::rs16(w + game::mem::widget::x), kit::rs16(w + game::mem::widget::y), kit::r16(w + game::mem::widget::width), kit::r16(w + game::mem::widget::height)};
}

// Fixture for both panels. A test that calls note_slot must finish with release_all, or its block
// counts as leaked.
class Panels : public PakScreenTest {
protected:
    bool double_pages() const override { return false; }
    void SetUp() override {
        PakScreenTest::SetUp();
        plant_base_slots(game::mem::info_panel_vtable);
        // Entry k's function address sits at table + 8 * k + 4, so entry 1 is the word at + 12
        // that release_all calls.
        plant_vtable(game::mem::info_panel_vtable, {{1, 0x800813A0}, {2, fn::group_kind}, {5, fn::group_update}, {8, 0x800813E8}});
        plant_base_slots(game::mem::message_panel_vtable);
        plant_vtable(game::mem::message_panel_vtable, {{1, 0x80081DD0}, {2, fn::group_kind}, {5, fn::group_update}, {8, fn::group_render}});
        // Adding 1000 keeps a portrait's picture number apart from the field it came from: a place
        // holding 12 must load picture 1012.
        rec().at(kGetIdImage, "GetIdImage", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 1000; });
        // Overwrites the string that text 481 already points to; the play times expected below are
        // in this format.
        kit::write_string(kit::r32(kit::r32(game::mem::text_table) + 4 * 481), "%d:%02d:%02d");
        // Comes last in the setup, so that calls and heap use of the setup itself count neither in
        // calls_of nor in leaked().
        rec().clear();
        heap_start_ = heap_used();
    }
    // A note slot as the scan fills it: the block and its section table.
    uint32_t note_slot() {
        const uint32_t slot = kit::alloc(32, 8);
        // The block comes from the game's heap and has to go back through HeapFree; the slot comes
        // from the kit's allocator.
        const uint32_t block = kit::call(game::HeapAlloc, 7168, 0, 0).u32();
        // Zero fields mean a play time of 0, four empty portrait places and an empty line, so a
        // test writes only what it needs.
        for (uint32_t k = 0; k < 7168; k += 4) kit::w32(block + k, 0);
        kit::call(game::SetSaveLayout, block, slot);
        blocks_.push_back(block);
        return slot;
    }
    // The section starts with the play time word; the portrait places are halfwords from + 4
    // (place 2 at + 8), and the text line starts at + 12.
    static uint32_t first(uint32_t slot) { return kit::r32(slot + 4); }
    // On the rectangle {10, 20, 229, 212}.
    uint32_t info_panel(uint32_t slot) {
        // The rectangle is four halfwords in the order left, top, right, bottom; the checks below
        // add their offsets to left 10 and top 20.
        const uint32_t rect = kit::alloc(8, 4), colour = kit::alloc(4, 4);
        kit::w16(rect, 10);
        kit::w16(rect + 2, 20);
        kit::w16(rect + 4, 229);
        kit::w16(rect + 6, 212);
        kit::w32(colour, 0x11223344);
        return kit::call(game::func_800812A0, kit::call(game::operator_new, 188).u32(), slot, rect, colour).u32();
    }
    // dx moves the text sideways from its centred place. The signed values are cast to 16 bits so
    // that a negative one does not spread into the upper half of the word.
    uint32_t message_panel(uint32_t text, int16_t left, int16_t right, int16_t dx = 0) {
        const uint32_t rect = kit::alloc(8, 4), colour = kit::alloc(4, 4);
        kit::w16(rect, static_cast<uint16_t>(left));
        kit::w16(rect + 2, 0);
        kit::w16(rect + 4, static_cast<uint16_t>(right));
        kit::w16(rect + 6, 120);
        kit::w32(colour, 0x11223344);
        return kit::call(game::func_80081CD0, kit::call(game::operator_new, 160).u32(), text, rect, colour,
                         static_cast<uint16_t>(dx), 0)
            .u32();
    }
    // The widget must have a text: the returned address is read without a check for zero.
    static std::string text_of(uint32_t w) { return kit::read_string(kit::call(game::WidgetGetText, w).u32()); }
    // Destroys the panel first, while the block it was built on still exists, then frees the
    // blocks. It has to run before leaked() is checked, and a slot made earlier must not be used
    // afterwards.
    void release_all(uint32_t panel) {
        kit::call(recomp::get_function(kit::r32(kit::r32(panel + game::mem::widget::vtable) + 12)), panel, 3);
        for (uint32_t b : blocks_) kit::call(game::HeapFree, b, 0, 0);
        blocks_.clear();
        drain();
    }
    std::vector<uint32_t> blocks_;
};

TEST_F(Panels, PlayTimePrintsHoursMinutesSeconds) {
    // There are 60 ticks to a second and fractions are dropped: 3599 / 60 gives 59. The largest
    // value must be taken as unsigned: 4294967295 / 60 is 71582788 seconds, which is 19884 hours,
    // 6 minutes and 28 seconds, so hours are not capped either.
    const std::pair<uint32_t, const char*> cases[] = {
        {216000, "1:00:00"}, {3599, "0:00:59"}, {0, "0:00:00"}, {0xFFFFFFFFu, "19884:06:28"}};
    for (const auto& [ticks, shown] : cases) {
        SCOPED_TRACE(shown);
        // A fresh slot for each case, because release_all frees the block of the one before.
        const uint32_t slot = note_slot();
        kit::w32(first(slot), ticks);
        const uint32_t p = info_panel(slot);
        kit::call(game::func_8008145C, p);
        EXPECT_EQ(text_of(kit::r32(p + game::mem::info_panel::time)), shown);
        release_all(p);
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(Panels, PortraitsSitInTheirPlacesAndEmptyPlacesHaveNone) {
    const uint32_t slot = note_slot();
    // A nonzero halfword fills a place. Places 1 and 3 stay zero from note_slot and must get no
    // widget.
    kit::w16(first(slot) + 4, 7);   // place 0
    kit::w16(first(slot) + 8, 12);  // place 2
    const uint32_t p = info_panel(slot);
    kit::call(game::func_8008145C, p);
    const uint32_t a = kit::r32(p + game::mem::info_panel::portraits), c = kit::r32(p + game::mem::info_panel::portraits + 8);
    ASSERT_NE(a, 0u);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(kit::r32(p + game::mem::info_panel::portraits + 4), 0u);
    EXPECT_EQ(kit::r32(p + game::mem::info_panel::portraits + 12), 0u);
    EXPECT_EQ(box_of_widget(a), (Box{10 + 6, 20 + 109, 40, 40}));
    EXPECT_EQ(box_of_widget(c), (Box{10 + 116, 20 + 109, 40, 40}));
    EXPECT_EQ(id_of(kit::r32(c + game::mem::widget::image)), 1012u);
    // The clip ends at the portrait's own right edge, 166, and not at the panel's right, 229.
    EXPECT_EQ(kit::rs16(c + game::mem::widget::clip_right), 10 + 116 + 40);
    EXPECT_EQ(box_of_widget(kit::r32(p + game::mem::info_panel::picture)), (Box{16, 48, 104, 78}));
    release_all(p);
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(Panels, ShowingTwiceBuildsOnceAndTheMarkerFollowsTheFlags) {
    struct Case {
        uint32_t a, b;
        uint16_t picture;  // 0: none
    };
    // The two flags choose the picture together: a alone 14165, both 14166, b alone 14167, and
    // neither leaves the marker pointer zero.
    const Case cases[] = {{0, 0, 0}, {1, 0, 14165}, {1, 1, 14166}, {0, 1, 14167}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const uint32_t p = info_panel(note_slot());
        // The flags have to be set before the show, which picks the marker while it builds.
        kit::w32(p + game::mem::pak_panel::marker_a, c.a);
        kit::w32(p + game::mem::pak_panel::marker_b, c.b);
        kit::call(game::func_8008145C, p);
        // Keeps the addresses from the first show; the second must leave the same widgets in
        // place.
        const uint32_t line = kit::r32(p + game::mem::info_panel::line), marker = kit::r32(p + game::mem::info_panel::marker);
        kit::call(game::func_8008145C, p);
        EXPECT_EQ(kit::r32(p + game::mem::info_panel::line), line) << "built once";
        EXPECT_EQ(kit::r32(p + game::mem::info_panel::marker), marker);
        if (c.picture == 0) {
            EXPECT_EQ(marker, 0u);
        } else {
            ASSERT_NE(marker, 0u);
            EXPECT_EQ(id_of(kit::r32(marker + game::mem::widget::image)), c.picture);
            EXPECT_EQ(kit::rs16(marker + game::mem::widget::x), 10 + 116);
            EXPECT_EQ(kit::rs16(marker + game::mem::widget::y), 20 + 77);
        }
        // A release, then a show, builds again.
        kit::call(game::func_80081950, p);
        // The release clears the word that kept the second show from building; the panel itself
        // survives and can be shown again.
        EXPECT_EQ(kit::r32(p + game::mem::info_panel::built), 0u);
        kit::call(game::func_8008145C, p);
        EXPECT_EQ(kit::r32(p + game::mem::info_panel::built), 1u);
        release_all(p);
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(Panels, TheTextLineStaysInsideTheNotesBlock) {
    struct Case {
        const char* what;
        uint32_t from_end;  // where the line starts: bytes before the block's end (0: at P + 12)
        size_t length;
    };
    // In the first case only the 255 character limit ends the line. In the second the line starts
    // at byte 7160 of 7168, so the block's end stops it after 8 characters.
    const Case cases[] = {{"no NUL after the line's start", 0, 255}, {"a line 8 bytes before the end", 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t slot = note_slot();
        const uint32_t block = kit::r32(slot);
        // Leaves the first 12 bytes zero and writes no NUL up to the block's end.
        for (uint32_t k = 12; k < 7168; k++) kit::w8(block + k, 'x');
        // Moves the section so that its line, 12 bytes in, lands where wanted: for 8 it starts at
        // 7148 and the line at 7160. The time and portrait places are then read from the x bytes
        // too.
        if (c.from_end != 0) kit::w32(slot + 4, block + 7168 - c.from_end - 12);
        const uint32_t p = info_panel(slot);
        kit::call(game::func_8008145C, p);
        EXPECT_EQ(text_of(kit::r32(p + game::mem::info_panel::line)), std::string(c.length, 'x'));
        release_all(p);
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(Panels, TheMessageIsCentredInItsRectangle) {
    // A text the test font measures 100 pixels wide.
    std::string text;
    const uint32_t s = kit::alloc(256);
    // Widens the text one letter at a time. The width must hit 100 exactly: letters 10 wide stop
    // at ten of them, while letters 8 wide would stop at 104 and fail the assertion below.
    // 0x3F800000 is the float 1.0.
    for (text = "m"; ; text += "m") {
        kit::write_string(s, text);
        const uint32_t width = kit::call(game::FontTextWidth, font_, s, 0x3F800000).u32();
        if (width >= 100) break;
    }
    ASSERT_EQ(kit::call(game::FontTextWidth, font_, s, 0x3F800000).u32(), 100u) << text;
    for (int16_t dx : {0, 7}) {
        SCOPED_TRACE(dx);
        const uint32_t p = message_panel(s, 0, 200, dx);
        kit::call(game::func_80081E18, p);
        const uint32_t b = kit::r32(p + game::mem::message_panel::box);
        ASSERT_NE(b, 0u);
        // (200 - 100) / 2 gives 50, and dx is added after the centring, so 7 gives 57.
        EXPECT_EQ(kit::rs16(b + game::mem::widget::x), 50 + dx);
        EXPECT_EQ(kit::rs16(b + game::mem::widget::clip_left), 50 + dx);
        // The right clip does not move with dx: at 7 the text would reach 157 but is cut at 150.
        EXPECT_EQ(kit::rs16(b + game::mem::widget::clip_right), 150);
        kit::call(game::func_80081DD0, p, 3);
        drain();
    }
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(Panels, TheMessageMarkerNeedsATextBoxAndIsMadeOnce) {
    // No text: nothing is built, and a marker has nothing to be placed by.
    const uint32_t none = message_panel(0, 0, 200);
    kit::w32(none + game::mem::pak_panel::marker_a, 1);
    kit::call(game::func_80081E18, none);
    kit::call(game::func_80081E80, none);
    EXPECT_EQ(kit::r32(none + game::mem::message_panel::box), 0u);
    EXPECT_EQ(kit::r32(none + game::mem::message_panel::marker), 0u);
    EXPECT_EQ(rec().calls_of("LoadBundleImage").size(), 0u);
    kit::call(game::func_80081DD0, none, 3);
    // With a text: one box and one marker, centred above it.
    size_of(14167, 20, 10);
    const uint32_t p = message_panel(kit::alloc_string("Hello"), 0, 200);
    kit::w32(p + game::mem::pak_panel::marker_b, 1);
    // With no box yet, the call must do nothing, even though the panel has a text and its flag is
    // set.
    kit::call(game::func_80081E80, p);
    EXPECT_EQ(kit::r32(p + game::mem::message_panel::marker), 0u) << "the marker-only method before the show";
    kit::call(game::func_80081E18, p);
    kit::call(game::func_80081E18, p);
    const uint32_t b = kit::r32(p + game::mem::message_panel::box), m = kit::r32(p + game::mem::message_panel::marker);
    ASSERT_NE(m, 0u);
    // Two shows load one picture; the count starts from zero because the panel without a text
    // loaded none.
    EXPECT_EQ(rec().calls_of("LoadBundleImage").size(), 1u);
    EXPECT_EQ(id_of(kit::r32(m + game::mem::widget::image)), 14167u);
    // The marker's height of 10 and a gap of 2 put it above the box's top.
    EXPECT_EQ(kit::rs16(m + game::mem::widget::y), kit::rs16(b + game::mem::widget::y) - 10 - 2);
    kit::call(game::func_80081DD0, p, 3);
    drain();
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(Panels, FuzzedSavesWithJunkFieldsStayInsideTheirBlock) {
    record_draws();
    // The seed is fixed, so a failing case comes up again with the same bytes; the trace names it.
    kit::Fuzz fuzz(0x128u, 150);
    std::uniform_int_distribution<uint32_t> byte(0, 255), word;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        const uint32_t slot = note_slot();
        const uint32_t block = kit::r32(slot);
        for (uint32_t k = 0; k < 7168; k++) kit::w8(block + k, static_cast<uint8_t>(byte(fuzz.rng)));
        // Where a text line may start, letters the test font draws, with no NUL for a while.
        for (uint32_t k = 12; k < 12 + 300; k++) kit::w8(block + k, static_cast<uint8_t>('a' + byte(fuzz.rng) % 26));
        // Every fifth case moves the section so that its line starts 0, 4, 8 or 12 bytes before
        // the block's end. With letters up to the last byte, no NUL there can end the line early.
        for (uint32_t k = 7168 - 32; k < 7168; k++) kit::w8(block + k, static_cast<uint8_t>('a' + byte(fuzz.rng) % 26));
        // Puts the largest play time in the block's first word; it must follow the random fill,
        // which would overwrite it.
        if (i % 3 == 0) kit::w32(block, 0xFFFFFFFFu);
        // Near the block's end, on a word as the game keeps it.
        if (i % 5 == 0) kit::w32(slot + 4, block + 7168 - 12 - 4 * (word(fuzz.rng) % 4));
        const uint32_t p = info_panel(slot);
        kit::w32(p + game::mem::pak_panel::marker_a, word(fuzz.rng) & 1);
        kit::call(game::func_8008145C, p);
        // Random bytes give no exact text to expect, so only the length limit is checked.
        EXPECT_LE(text_of(kit::r32(p + game::mem::info_panel::line)).size(), 255u);
        const uint32_t gfx = kit::alloc(64 * 1024, 8);
        // Draws after the show, as the picture widget checked next exists only once the panel is
        // built.
        kit::call(game::func_800813E8, p, gfx, 0, 0, 320, 240);
        EXPECT_EQ(kit::r32(kit::r32(p + game::mem::info_panel::picture) + game::mem::widget::image), 0u) << "the header is lent only while drawn";
        release_all(p);
    }
    EXPECT_EQ(leaked(), 0u);
}

}  // namespace
}  // namespace paktest
