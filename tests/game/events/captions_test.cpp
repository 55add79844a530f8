// Captions from a planted index and packed, scrambled captions: opening (the index read, the
// frame), selecting pages (times doubled, 0xFFFF and pages past the last ignored), showing a
// caption at its time with both tokens replaced, drawing it for its frames, the tokens,
// closing (the heap as before), and captions whose data is cut or passed over.
#include "cinematic_fixture.h"
#include "memory/memory.h"

namespace cinetest {
namespace {

class CaptionsTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        kit::write_string(game::mem::name_token, "<n>");
        kit::write_string(game::mem::capital_token, "<N>");
        kit::wf32(game::mem::caption_fade, 0.75f);
    }
    // Pages of captions, packed one after another from offset 0x40.
    void pages(const std::vector<std::vector<Caption>>& p) {
        std::vector<std::vector<Entry>> index;
        uint16_t at = 0x40;
        for (const auto& page : p) {
            index.emplace_back();
            for (const Caption& c : page) {
                index.back().push_back(packed_caption(at, c));
                at = static_cast<uint16_t>((at + index.back().back().size + 0x10) & ~7u);
            }
        }
        caption_index(index);
    }
    void open(const char* name) { kit::call(game::CaptionsOpen, name == nullptr ? 0u : kit::alloc_string(name)); }
    static uint32_t record() { return kit::r32(game::mem::captions); }
    static uint32_t frame() { return kit::r32(record() + game::mem::caption_record::frame); }
    static std::string shown() { return label_text(kit::r32(frame() + game::mem::text_frame::label)); }
    static std::string loaded() { return kit::read_string(record() + game::mem::caption_record::text, 300); }
    static uint16_t show_at() { return kit::r16(record() + game::mem::caption_record::show_at); }
    static uint16_t stay() { return kit::r16(record() + game::mem::caption_record::stay); }
    static void clock(uint32_t c) { kit::w32(game::mem::cinematic_clock, c); }
};

TEST_F(CaptionsTest, OpeningReadsTheIndexAndBuildsTheFrame) {
    pages({{{1, 2, "a"}}, {{3, 4, "b"}}, {}});
    rec().clear();
    open("Arlen");
    const uint32_t r = record();
    ASSERT_NE(r, 0u);
    EXPECT_EQ(kit::rs32(r + game::mem::caption_record::left), 0);
    EXPECT_EQ(show_at(), 0xFFFF);
    EXPECT_EQ(kit::read_string(r + game::mem::caption_record::name), "Arlen");
    const uint32_t block = kit::r32(r + game::mem::caption_record::index);
    EXPECT_EQ(args_of("RomRead"), (std::vector<std::vector<uint32_t>>{{block, 0xB1FED330, 528, 1, 0x800D2118, 287}}));
    EXPECT_EQ(kit::r16(r + game::mem::caption_record::pages), 3);
    EXPECT_EQ(kit::r32(r + game::mem::caption_record::cursor), block + 2);
    EXPECT_EQ(kit::r16(r + game::mem::caption_record::count), 0);
    EXPECT_EQ(kit::r16(r + game::mem::caption_record::loaded), 0);
    // The frame along the bottom: {0, 200, 300, 230}, margins 25 and 5, growing with its text.
    EXPECT_EQ(kit::r32(frame() + game::mem::widget::vtable), game::mem::text_frame_vtable);
    EXPECT_EQ(args_of("Backdrop"), (std::vector<std::vector<uint32_t>>{{frame(), 0, 0, 200, 300, 230}}));
    const uint32_t label = kit::r32(frame() + game::mem::text_frame::label);
    EXPECT_EQ(placed(label), (Placed{25, 205, 25, 205, 295, 225}));
    EXPECT_EQ(kit::read_bytes(label + game::mem::widget::red, 4), (std::vector<uint8_t>{225, 225, 225, 200}));
    EXPECT_EQ(kit::r32(frame() + game::mem::text_frame::style), 1u);
}

TEST_F(CaptionsTest, SelectingAPageLoadsItsFirstCaptionWithTheTimesDoubled) {
    pages({{{3, 10, "One <n>"}, {12, 20, "Two"}}, {{5, 9, "Three <N>!"}}});
    open("Arlen");
    const uint32_t block = kit::r32(record() + game::mem::caption_record::index);
    clock(99);
    rec().clear();
    kit::call(game::SelectCaptionPage, 1);
    EXPECT_EQ(loaded(), "Three <N>!");
    EXPECT_EQ(show_at(), 10);
    EXPECT_EQ(stay(), 8);
    EXPECT_EQ(kit::r16(record() + game::mem::caption_record::count), 1);
    EXPECT_EQ(kit::r16(record() + game::mem::caption_record::loaded), 1);
    EXPECT_EQ(kit::r32(record() + game::mem::caption_record::cursor), block + 2 + 2 + 12 + 2 + 6);
    EXPECT_EQ(kit::r32(game::mem::cinematic_clock), 0u);
    // The read: the entry's stored size rounded up to even, from the caption data.
    const Entry e{kit::r16(block + 2 + 2 + 12 + 2), kit::r16(block + 2 + 2 + 12 + 2 + 4)};
    ASSERT_EQ(reads().size(), 1u);
    EXPECT_EQ(reads()[0].args[1], 0xB1FEC620u + e.offset);
    EXPECT_EQ(reads()[0].args[2], (e.size + 1u) & ~1u);
    EXPECT_EQ(reads()[0].args[5], 263u);

    kit::call(game::SelectCaptionPage, 0);
    EXPECT_EQ(loaded(), "One <n>");
    EXPECT_EQ(show_at(), 6);
    EXPECT_EQ(stay(), 14);
    kit::call(game::LoadNextCaption);
    EXPECT_EQ(loaded(), "Two");
    EXPECT_EQ(show_at(), 24);
    kit::call(game::LoadNextCaption);
    EXPECT_EQ(show_at(), 0xFFFF);
}

TEST_F(CaptionsTest, PageFFFFAndPagesPastTheLastLeaveTheCaptionsAsTheyWere) {
    pages({{{1, 2, "a"}, {3, 4, "b"}}, {{5, 6, "c"}}});
    open("Arlen");
    kit::call(game::SelectCaptionPage, 0);
    const auto before = kit::read_bytes(record(), game::mem::caption_record::size);
    for (uint32_t page : {0xFFFFu, 2u, 3u, 500u}) {
        SCOPED_TRACE(page);
        clock(77);
        rec().clear();
        kit::call(game::SelectCaptionPage, page);
        EXPECT_EQ(kit::read_bytes(record(), game::mem::caption_record::size), before);
        EXPECT_EQ(kit::r32(game::mem::cinematic_clock), 77u);
        EXPECT_EQ(count_of("RomRead"), 0u);
    }
}

// The loaded caption is shown when the clock reaches its time, stays for its frames (drawn
// while any are left) and the next one is loaded behind it.
TEST_F(CaptionsTest, ACaptionIsShownAtItsTimeAndDrawnForItsFrames) {
    pages({{{2, 5, "Hi <n>, <N>!"}, {6, 8, "Bye"}}});
    open("Arlen");
    kit::call(game::SelectCaptionPage, 0);
    clock(3);
    kit::call(game::UpdateCaption);
    EXPECT_EQ(shown(), "first");
    EXPECT_EQ(kit::call(game::AdvanceCinematicClock, 0, 1).u32(), 4u);
    kit::call(game::UpdateCaption);
    EXPECT_EQ(shown(), "Hi Arlen, ARLEN!");
    EXPECT_EQ(kit::rs32(record() + game::mem::caption_record::left), 6);
    EXPECT_EQ(loaded(), "Bye");
    EXPECT_EQ(show_at(), 12);

    const uint32_t list = kit::alloc(0x100), pdl = kit::alloc(8);
    const struct {
        uint32_t frames;
        int32_t left;
        bool drawn;
    } cases[] = {{2, 4, true}, {3, 1, true}, {1, 0, true}, {1, 0, false}};
    for (const auto& c : cases) {
        kit::w32(pdl, list);
        kit::wf32(game::mem::fade, 1.0f);
        rec().clear();
        kit::call(game::DrawCaption, pdl, c.frames);
        EXPECT_EQ(kit::rs32(record() + game::mem::caption_record::left), c.left);
        EXPECT_EQ(count_of("BeginImageDrawing"), c.drawn ? 1u : 0u);
        EXPECT_EQ(!draws().empty(), c.drawn);  // the label's glyphs
        EXPECT_EQ(kit::r32(pdl) != list, c.drawn);
        EXPECT_EQ(kit::rf32(game::mem::fade), c.drawn ? 0.75f : 1.0f);
    }
    kit::call(game::ResetCinematicClock);
    EXPECT_EQ(kit::r32(game::mem::cinematic_clock), 0u);
    kit::w32(record() + game::mem::caption_record::left, 9);
    kit::call(game::CaptionClearTime);
    EXPECT_EQ(kit::rs32(record() + game::mem::caption_record::left), 0);
}

// The first token takes the name as stored, the second the name in capitals; without a name
// both are taken out.
TEST_F(CaptionsTest, BothTokensAreReplaced) {
    const struct {
        const char* name;
        const char* text;
        const char* want;
    } cases[] = {
        {"Arlen", "<n> and <N>", "Arlen and ARLEN"}, {"mIx-ed 2", "<N><n>", "MIX-ED 2mIx-ed 2"},
        {"", "<n> and <N>.", " and ."},             {nullptr, "<n>:<N>", ":"},
        {"Arlen", "no tokens <", "no tokens <"},    {"Arlen", "<n<N>n>", "<nARLENn>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        pages({{{0, 4, c.text}}});
        open(c.name);
        kit::call(game::SelectCaptionPage, 0);
        kit::call(game::UpdateCaption);
        EXPECT_EQ(shown(), c.want);
        kit::call(game::CaptionsClose);
    }
}

TEST_F(CaptionsTest, ClosingGivesTheHeapBackAll) {
    pages({{{0, 4, "a"}, {1, 5, "b"}}});
    rec().clear();
    kit::call(game::CaptionsClose);  // none open: nothing
    kit::call(game::FreeCaptionIndex);  // none open: no record to read the index from
    EXPECT_TRUE(rec().names().empty());
    const uint32_t before = leaked();
    open("Arlen");
    kit::call(game::SelectCaptionPage, 0);
    kit::call(game::UpdateCaption);
    const uint32_t f = frame();
    rec().clear();
    kit::call(game::CaptionsClose);
    EXPECT_EQ(kit::r32(game::mem::captions), 0u);
    EXPECT_EQ(args_of("ReleasePicture"), (std::vector<std::vector<uint32_t>>{{kit::r32(f + game::mem::text_frame::picture)}, {kit::r32(f + game::mem::text_frame::backdrop)}}));
    EXPECT_EQ(leaked(), before);
}

TEST_F(CaptionsTest, MatchAndReplaceToken) {
    const struct {
        const char* text;
        const char* token;
        uint32_t match;
    } matches[] = {{"abc", "ab", 1}, {"abc", "abd", 0}, {"ab", "abc", 0}, {"abc", "", 1}, {"", "a", 0}};
    for (const auto& m : matches)
        EXPECT_EQ(kit::call(game::MatchToken, kit::alloc_string(m.text), kit::alloc_string(m.token)).u32(), m.match)
            << m.text << " " << m.token;

    // The destination holds 255 characters and the NUL; an empty token replaces nothing.
    const uint32_t dst = kit::alloc(260);
    kit::w8(dst + 256, 0xA5);
    const std::string source = std::string(250, 'x') + "<n>tail";
    kit::call(game::ReplaceToken, dst, kit::alloc_string(source), kit::alloc_string(std::string(20, 'y')),
              kit::alloc_string("<n>"));
    EXPECT_EQ(kit::read_string(dst), std::string(250, 'x') + "yyyyy");
    EXPECT_EQ(kit::r8(dst + 256), 0xA5);
    kit::call(game::ReplaceToken, dst, kit::alloc_string("a<n>b"), kit::alloc_string("zz"), kit::alloc_string(""));
    EXPECT_EQ(kit::read_string(dst), "a<n>b");
    kit::call(game::ReplaceToken, dst, kit::alloc_string(std::string(300, 'q')), kit::alloc_string("zz"),
              kit::alloc_string("<n>"));
    EXPECT_EQ(kit::read_string(dst), std::string(255, 'q'));
    EXPECT_EQ(kit::r8(dst + 256), 0xA5);
}

// A read is cut to the 512-byte buffer and a text to the record's 255 characters; a caption
// that unpacks to fewer than 4 bytes is passed over; one that would unpack past its 512-byte
// buffer stops there, and the caller's stack above the buffers is left as it was.
TEST_F(CaptionsTest, CutAndPassedOverCaptions) {
    std::string noise;
    for (uint32_t i = 0; i < 600; i++) noise += static_cast<char>('a' + (i * 7919u) % 26);
    std::vector<Entry> page;
    page.push_back(packed_stream(0x000, Bytes{0, 1, 0}));           // 3 bytes: passed over
    page.push_back(packed_caption(0x100, {4, 6, std::string(300, 'L')}));
    page.push_back(packed_caption(0x400, {1, 2, noise}));            // unpacks to 605 bytes
    Entry big = packed_caption(0x800, {1, 2, "big"});
    big.size = 0x4000;                                               // stored size past the buffer
    page.push_back(big);
    caption_index({page});
    open("A");
    rec().clear();
    kit::call(game::SelectCaptionPage, 0);
    EXPECT_EQ(loaded(), std::string(255, 'L'));
    EXPECT_EQ(show_at(), 8);
    EXPECT_EQ(kit::r16(record() + game::mem::caption_record::loaded), 2);
    ASSERT_EQ(reads().size(), 2u);

    // The scrambled text does not pack: its stored form is cut to the 512-byte read, and its
    // first run would cross the unpacking buffer's end, so the decoder stops before it with
    // fewer than 4 bytes and the caption is passed over.
    const StackGuard guard;
    kit::call(game::LoadNextCaption);
    EXPECT_TRUE(guard.intact());
    EXPECT_EQ(loaded(), "big");
    EXPECT_EQ(kit::r16(record() + game::mem::caption_record::loaded), 4);
    ASSERT_EQ(reads().size(), 4u);
    EXPECT_GT(page[2].size, 512u);
    EXPECT_EQ(reads()[2].args[2], 512u);
    EXPECT_EQ(reads()[3].args[2], 512u);
}

}  // namespace
}  // namespace cinetest
