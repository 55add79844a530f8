// The journal window: which records show by their game flags, the spacers and the no-entries
// text, the highlighted record and the stored highlight, the 100-widget list, the decimal
// parse, fading in and out, held directions, the fade bands over the list's edges, and the
// heap after closing.
#include "journal_fixture.h"
#include "events/hooks.h"
#include "memory/memory.h"

namespace journaltest {
namespace {

constexpr Rgba kEntryColour{98, 70, 60, 255}, kHighlight{130, 80, 140, 255};

TEST_F(JournalTest, WithNoFlagSetTheListHoldsTheSpacersAndTheNoEntriesText) {
    block({{"5 The mill burned"}, {"0 Never shown"}, {"77 A stranger at the gate"}});
    const uint32_t screen = open(-1);
    EXPECT_EQ(texts(screen), (std::vector<std::string>{kSpacer, kNoEntries, kSpacer}));
    EXPECT_EQ(current(screen), 2u) << "the end spacer is current";
    EXPECT_EQ(colour(entry(screen, 1)), kEntryColour);
    EXPECT_EQ(kit::r16(game::mem::journal_highlight), 0x1234) << "nothing was highlighted";
    destroy(screen);
}

TEST_F(JournalTest, RecordsShowWhileTheirFlagsAreSet) {
    flags_ = {5, 9};
    block({{"5 The mill burned"}, {"0 Flag zero reads 0"}, {"1 Flag one reads 1"}, {"6 Clear"}, {"9 Set again"}});
    const uint32_t screen = open(-1);
    ASSERT_EQ(texts(screen),
              (std::vector<std::string>{kSpacer, "The mill burned", "Flag one reads 1", "Set again", kSpacer}));
    const int16_t ids[] = {5, 1, 9};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(kit::rs16(entry(screen, 1 + i) + game::mem::widget::half_5e), ids[i]);
        EXPECT_EQ(colour(entry(screen, 1 + i)), kEntryColour);
    }
    EXPECT_EQ(current(screen), 4u);
    destroy(screen);
}

// The highlight names a record by its place in the block, shown or not.
TEST_F(JournalTest, TheHighlightColoursItsEntryAndClearsTheStoredIndex) {
    struct Case {
        const char* name;
        int16_t highlight;
        uint32_t current;
        uint16_t stored;
    } cases[] = {
        {"a shown record", 2, 2, 0xFFFF},
        {"the first record", 0, 1, 0xFFFF},
        {"a record whose flag is clear: the head spacer", 1, 0, 0x1234},
        {"past the last record: the head spacer", 9, 0, 0x1234},
    };
    flags_ = {5, 9};
    block({{"5 First"}, {"6 Clear"}, {"9 Third"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::w16(game::mem::journal_highlight, 0x1234);
        const uint32_t screen = open(c.highlight);
        EXPECT_EQ(current(screen), c.current);
        for (uint32_t i = 0; i < count(screen); i++) {
            if (i == c.current)
                EXPECT_EQ(colour(entry(screen, i)), kHighlight) << i;
            else
                EXPECT_NE(colour(entry(screen, i)), kHighlight) << i;
        }
        EXPECT_EQ(kit::r16(game::mem::journal_highlight), c.stored);
        destroy(screen);
    }
}

// 120 records with flag 1: the head spacer and 99 entries fill the list; the rest and the end
// spacer are refused, and nothing of them stays on the heap.
TEST_F(JournalTest, TheListStopsAtOneHundredWidgetsAndClosingGivesBackTheHeap) {
    std::vector<Record> records;
    for (int i = 0; i < 120; i++) records.push_back({"1 Note " + std::to_string(i)});
    block(records);
    const uint32_t before = heap_used();
    const uint32_t blocks_before = kit::r32(game::mem::used_count);
    const uint32_t screen = open(-1);
    ASSERT_EQ(count(screen), 100u);
    EXPECT_EQ(entry_text(entry(screen, 99)), "Note 98");
    EXPECT_EQ(current(screen), 99u);
    destroy(screen);
    EXPECT_EQ(heap_used(), before);
    EXPECT_EQ(kit::r32(game::mem::used_count), blocks_before);
}

TEST_F(JournalTest, ClosingGivesBackTheHeapAndTheBlockIsFreedAtOnce) {
    flags_ = {4};
    block({{"4 Kept"}, {"3 Not kept"}});
    const uint32_t before = heap_used();
    const uint32_t blocks_before = kit::r32(game::mem::used_count);
    const uint32_t screen = open(0);
    // Nothing of the 8,336-byte block is left while the window is open.
    EXPECT_LT(heap_used() - before, ev::journal_block_size);
    destroy(screen);
    EXPECT_EQ(heap_used(), before);
    EXPECT_EQ(kit::r32(game::mem::used_count), blocks_before);
}

// The current entry is kept in view: when it ends below the list's clip rectangle (30 to
// 220), both scroll values show the end of the list: 220 - (H + 30), H the list's height
// (the entries' heights and a gap of 4 between them).
TEST_F(JournalTest, TheCurrentEntryIsScrolledIntoView) {
    struct Case {
        const char* name;
        int records;
        int16_t highlight;
        bool scrolled;
    } cases[] = {
        {"a short list", 3, -1, false},
        {"a long list, the end spacer current", 60, -1, true},
        {"a long list, its first record current", 60, 0, false},
        {"a long list, its last record current", 60, 59, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Record> records;
        for (int i = 0; i < c.records; i++) records.push_back({"1 Note " + std::to_string(i)});
        block(records);
        const uint32_t screen = open(c.highlight);
        const uint32_t data = data_of_screen(screen);
        EXPECT_EQ(kit::r8(data + game::mem::pane_data::gap), 4);
        int32_t height = 0;
        for (uint32_t i = 0; i < count(screen); i++)
            height += static_cast<int32_t>(kit::call(game::TextBoxGetHeight, entry(screen, i)).u32() & 0xFFFF) + (i ? 4 : 0);
        const int16_t want = c.scrolled ? static_cast<int16_t>(220 - (height + 30)) : 0;
        EXPECT_EQ(kit::rs16(data + game::mem::pane_data::scroll), want);
        EXPECT_EQ(kit::rs16(data + game::mem::pane_data::scroll_target), want);
        destroy(screen);
    }
}

// The records end where "*****" begins, or at the block's last byte: a block opening with the
// marker gives no record at all; without a marker, a record the block cuts shows the bytes
// the block holds of it.
TEST_F(JournalTest, TheRecordsEndAtTheMarkerOrTheBlocksEnd) {
    static int dumped;
    dumped = 0;
    game::hooks::set(game::hooks::events::morva_journal_dump, [](uint8_t*, recomp_context*) { dumped++; });
    Bytes starts_marked(ev::journal_block_size, 0);
    for (int i = 0; i < 5; i++) starts_marked[i] = '*';
    const Bytes after = journal_records({{"1 After the marker"}});
    std::copy(after.begin(), after.end(), starts_marked.begin() + 5);
    rom(ev::journal_rom, starts_marked);
    uint32_t screen = open(-1);
    EXPECT_EQ(dumped, 0);
    EXPECT_EQ(texts(screen), (std::vector<std::string>{kSpacer, kNoEntries, kSpacer}));
    destroy(screen);

    // Empty records (length 0) up to 12 bytes before the end, then a record of 20 characters
    // of which the block holds 10.
    Bytes cut(ev::journal_block_size - 12, 0);
    Bytes last = journal_records({{"1 abcdefghijklmnopqr"}});
    last.resize(12);
    cut.insert(cut.end(), last.begin(), last.end());
    rom(ev::journal_rom, cut);
    screen = open(-1);
    EXPECT_EQ(texts(screen), (std::vector<std::string>{kSpacer, "abcdefgh", kSpacer}));
    destroy(screen);
}

TEST_F(JournalTest, ParseDecimalTestsNoDigit) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"123", 123},
        {"7", 7},
        {"", 0},
        {"0042", 42},
        {"1a", 1 * 10 + ('a' - '0')},
        {"-5", static_cast<uint32_t>(('-' - '0') * 10 + 5)},
        {"4294967296", 0},  // wraps as the console's 32 bits do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::call(game::ParseDecimal, kit::alloc_string(c.text)).u32(), c.value);
    }
    EXPECT_EQ(kit::call(game::IntPow, 10, 0).u32(), 1u);
    EXPECT_EQ(kit::call(game::IntPow, 3, 4).u32(), 81u);
}

TEST_F(JournalTest, OpeningAndClosingFadeBySixtyAFrame) {
    block({});
    const uint32_t screen = open(-1);
    EXPECT_EQ(kit::r8(screen + game::mem::widget::alpha), 0);
    EXPECT_EQ(kit::r32(screen + game::mem::widget::open_callback), 0x80052EB0u);
    EXPECT_EQ(kit::r32(screen + game::mem::widget::close_callback), 0x80052F10u);
    kit::w8(screen + game::mem::widget::state, 1);
    const uint8_t opening[] = {60, 120, 180, 240, 255};
    for (uint32_t f = 0; f < 5; f++) {
        const uint32_t state = kit::call(game::JournalScreenOpenStep, screen).u32();
        EXPECT_EQ(kit::r8(screen + game::mem::widget::alpha), opening[f]) << f;
        EXPECT_EQ(state, f < 4 ? 1u : 2u) << f;
        // The update hands the window's alpha to the list, the bar and the background.
        for (uint32_t child : {game::mem::journal_screen::list, game::mem::journal_screen::bar, game::mem::journal_screen::background})
            EXPECT_EQ(kit::r8(kit::r32(screen + child) + game::mem::widget::alpha), opening[f]);
    }
    EXPECT_EQ(kit::call(jfn::close_b, screen).u32(), 0u);
    EXPECT_EQ(kit::r8(screen + game::mem::widget::state), 5);
    const uint8_t closing[] = {195, 135, 75, 15, 0};
    for (uint32_t f = 0; f < 5; f++) {
        const uint32_t state = kit::call(game::JournalScreenCloseStep, screen).u32();
        EXPECT_EQ(kit::r8(screen + game::mem::widget::alpha), closing[f]) << f;
        EXPECT_EQ(state, f < 4 ? 5u : 6u) << f;
    }
    destroy(screen);
}

// A held direction reaches the list's Up or Down on every frame, though the dispatcher sees
// no new press.
TEST_F(JournalTest, HeldUpOrDownScrollsEveryFrame) {
    struct Case {
        const char* name;
        uint32_t held;
        std::size_t ups, downs;
    } cases[] = {
        {"pad up", 0x0800, 3, 0},
        {"stick up", 0x80000, 3, 0},
        {"pad down", 0x0400, 0, 3},
        {"stick down", 0x40000, 0, 3},
        {"up and down: up wins", 0x0C00, 3, 0},
        {"nothing", 0, 0, 0},
        {"A held", 0x8000, 0, 0},
    };
    block({{"1 Shown"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t screen = open(-1);
        const uint32_t list = list_of_screen(screen);
        kit::w32(list + game::mem::widget::vtable, recording_class({11, 12}));
        rec().clear();
        for (int frame = 0; frame < 3; frame++) {
            const uint32_t event = kit::alloc(52);
            kit::w32(event + game::mem::input_event::held, c.held);
            kit::w32(event + game::mem::input_event::pressed, 0);
            kit::call(jfn::input, screen, event);
        }
        const auto ups = rec().calls_of("slot 11"), downs = rec().calls_of("slot 12");
        EXPECT_EQ(ups.size(), c.ups);
        EXPECT_EQ(downs.size(), c.downs);
        for (const auto& call : ups) EXPECT_EQ(call.args[0], list);
        kit::w32(list + game::mem::widget::vtable, pane_vtable);
        destroy(screen);
    }
}

// Each band draws the background with its alpha times the band's factor, converted as the
// console converts a double to an unsigned word: from 2^31 on, the part above 2^31 with bit
// 31 set, whose low byte is the alpha.
TEST_F(JournalTest, TheFadeBandsDrawTheBackgroundOverTheListEdges) {
    block({});
    const uint32_t screen = open(-1);
    const uint32_t bg = kit::r32(screen + game::mem::journal_screen::background);
    const double two31 = 2147483648.0;
    const double factors[8] = {0.25, 0.5, 0.75, 1.0, (two31 + 77.0) / 128.0, (two31 + 200.0) / 128.0, 0.0, 1.5};
    const uint32_t alphas[8] = {32, 64, 96, 128, 77, 200, 0, 192};
    for (uint32_t b = 0; b < 8; b++) {
        kit::wf64(game::mem::journal_fades + 16 * b, factors[b]);
        kit::wf64(game::mem::journal_fades + 16 * b + 8, two31);
    }
    struct Band {
        uint32_t alpha;
        int16_t left, right, top, bottom;
    };
    std::vector<Band> bands;
    kit::w32(bg + game::mem::widget::vtable, recording_class({8}, [&bands](uint8_t*, recomp_context* ctx) {
        const uint32_t w = kit::arg_u32(ctx, 0);
        bands.push_back({kit::r8(w + game::mem::widget::alpha), kit::rs16(w + game::mem::widget::clip_left), kit::rs16(w + game::mem::widget::clip_right),
                         kit::rs16(w + game::mem::widget::clip_top), kit::rs16(w + game::mem::widget::clip_bottom)});
        return kit::arg_u32(ctx, 1) + 8;
    }));
    kit::w8(bg + game::mem::widget::alpha, 128);
    kit::w16(bg + game::mem::widget::clip_left, 1);
    kit::w16(bg + game::mem::widget::clip_right, 2);
    kit::w16(bg + game::mem::widget::clip_top, 3);
    kit::w16(bg + game::mem::widget::clip_bottom, 4);
    kit::call(jfn::render, screen, widgettest::kGfx, 0, 0, 320, 240);
    const int16_t rows[8][2] = {{37, 40}, {35, 37}, {33, 35}, {28, 33}, {210, 213}, {213, 215}, {215, 217}, {217, 220}};
    // The background's own draw as a child comes first; the bands are the last eight.
    ASSERT_GE(bands.size(), 8u);
    const std::size_t first = bands.size() - 8;
    for (uint32_t b = 0; b < 8; b++) {
        const Band& got = bands[first + b];
        EXPECT_EQ(got.alpha, alphas[b]) << b;
        EXPECT_EQ(got.left, 62) << b;
        EXPECT_EQ(got.right, 245) << b;
        EXPECT_EQ(got.top, rows[b][0]) << b;
        EXPECT_EQ(got.bottom, rows[b][1]) << b;
    }
    EXPECT_EQ(kit::r8(bg + game::mem::widget::alpha), 128);
    EXPECT_EQ(kit::rs16(bg + game::mem::widget::clip_left), 1);
    EXPECT_EQ(kit::rs16(bg + game::mem::widget::clip_right), 2);
    EXPECT_EQ(kit::rs16(bg + game::mem::widget::clip_top), 3);
    EXPECT_EQ(kit::rs16(bg + game::mem::widget::clip_bottom), 4);
}

TEST_F(JournalTest, TheDumpHookSeesEachRecordFirst) {
    static std::vector<std::string> seen;
    seen.clear();
    game::hooks::set(game::hooks::events::morva_journal_dump, [](uint8_t*, recomp_context* ctx) {
        seen.push_back(kit::read_string(static_cast<uint32_t>(ctx->gpr[reg::a1])));
    });
    block({{"3 Hidden"}, {"1 Shown"}});
    const uint32_t screen = open(-1);
    EXPECT_EQ(seen, (std::vector<std::string>{"3 Hidden", "1 Shown"}));
    destroy(screen);
}

}  // namespace
}  // namespace journaltest
