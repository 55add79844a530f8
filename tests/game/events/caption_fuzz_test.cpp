// Caption data comes from the cartridge and from asset overrides: seeded random indexes (page
// and caption counts, offsets, stored sizes past the 512-byte read), streams that unpack past
// 512 bytes or to fewer than 4, texts past 255 characters once the tokens are replaced, and
// long names. Every record and buffer on the heap has guard bytes after it, and the console
// stack above the callee's frame is watched: nothing is written outside them, reads stay
// within 512 bytes, texts within 255 characters and their NUL, and a valid caption loads as
// it was stored.
#include "cinematic_fixture.h"
#include "fuzz.h"
#include "memory/memory.h"

namespace cinetest {
namespace {

class CaptionFuzzTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        kit::write_string(game::mem::name_token, "<n>");
        kit::write_string(game::mem::capital_token, "<N>");
    }
};

std::string random_text(std::mt19937& rng, uint32_t length) {
    static const char* pieces[] = {"<n>", "<N>", "a", "bc", " ", "Zq", "<", "n>", "xyz"};
    std::string s;
    while (s.size() < length) s += pieces[rng() % 9];
    s.resize(length);
    return s;
}

TEST_F(CaptionFuzzTest, RandomIndexesStreamsAndNamesStayInTheirBuffers) {
    widgettest::GuardedHeap heap(rec());
    kit::Fuzz fuzz(8211, 1000);
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        std::mt19937& rng = fuzz.rng;
        rom_.clear();
        // Streams at even offsets: valid captions (texts up to 700 characters), streams that
        // unpack to 0..3 bytes, and noise.
        struct Stream {
            uint16_t offset, size;
            std::string text;  // of a valid caption; empty for the others
            bool valid;
        };
        std::vector<Stream> streams;
        // The captions lie before the index on the cartridge (3344 bytes apart): streams start
        // below 0x700 and are at most 0x300 long.
        uint32_t at = 0;
        while (at < 0x700) {
            Stream s{static_cast<uint16_t>(at), 0, {}, false};
            switch (rng() % 4) {
                case 0:
                case 1: {
                    s.text = random_text(rng, rng() % 3 == 0 ? 200 + rng() % 500 : rng() % 120);
                    const Entry e = packed_caption(s.offset, {static_cast<uint16_t>(rng() % 300), static_cast<uint16_t>(rng() % 600), s.text});
                    s.size = e.size;
                    s.valid = true;
                    break;
                }
                case 2: {
                    Bytes b(rng() % 4);
                    for (auto& v : b) v = static_cast<uint8_t>(rng());
                    s.size = packed_stream(s.offset, b).size;
                    break;
                }
                default: {
                    Bytes b(1 + rng() % 600);
                    for (auto& v : b) v = static_cast<uint8_t>(rng());
                    rom(ev::caption_data_rom + s.offset, b);
                    s.size = static_cast<uint16_t>(b.size());
                    break;
                }
            }
            streams.push_back(s);
            at = (at + s.size + 0x20) & ~7u;
        }
        // The index: random pages of entries naming the streams (sometimes with a wrong size)
        // or nothing in particular; counts that run past the block.
        std::vector<std::vector<Entry>> pages(rng() % 6);
        for (auto& p : pages) {
            const uint32_t count = rng() % 8 == 0 ? 60 + rng() % 40 : rng() % 6;
            for (uint32_t i = 0; i < count; i++) {
                const Stream& s = streams[rng() % streams.size()];
                switch (rng() % 5) {
                    case 0: p.push_back({static_cast<uint16_t>((rng() % 0x8000) * 2), static_cast<uint16_t>(rng())}); break;
                    case 1: p.push_back({s.offset, static_cast<uint16_t>(512 + rng() % 0xFE00)}); break;
                    default: p.push_back({s.offset, s.size}); break;
                }
            }
        }
        caption_index(pages);
        if (rng() % 6 == 0) {  // a page count and first counts the block does not hold
            Bytes b = rom_[ev::caption_index_rom];
            carttest::put16(b, 0, static_cast<uint16_t>(rng()));
            carttest::put16(b, 2, static_cast<uint16_t>(rng()));
            rom(ev::caption_index_rom, b);
        }
        const std::string name = random_text(rng, rng() % 3 == 0 ? 240 + rng() % 80 : rng() % 12);

        kit::call(game::CaptionsOpen, kit::alloc_string(name));
        const uint32_t rec_at = kit::r32(game::mem::captions);
        ASSERT_NE(rec_at, 0u);
        EXPECT_EQ(kit::read_string(rec_at + game::mem::caption_record::name, 300), name.substr(0, 255));
        for (int op = 0; op < 10; op++) {
            rec().clear();
            const StackGuard guard;
            const uint32_t choice = rng() % 4;
            if (choice == 0) {
                const uint32_t page = rng() % 5 == 0 ? 0xFFFF : rng() % 8;
                kit::call(game::SelectCaptionPage, page);
            } else if (choice == 1) {
                kit::call(game::LoadNextCaption);
            } else {
                kit::w32(game::mem::cinematic_clock, 0x10000);
                kit::call(game::UpdateCaption);
            }
            ASSERT_TRUE(guard.intact()) << "the stack above the call, op " << op;
            ASSERT_TRUE(heap.guards_intact()) << "a heap block's guard, op " << op;
            for (const auto& r : reads()) EXPECT_LE(r.args[2], 512u);
            const std::string text = kit::read_string(rec_at + game::mem::caption_record::text, 300);
            ASSERT_LE(text.size(), 255u);
            const std::string shown = label_text(kit::r32(kit::r32(rec_at + game::mem::caption_record::frame) + game::mem::text_frame::label));
            ASSERT_LE(shown.size(), 255u);
            // A valid caption named with its own size loads as stored.
            if (choice < 2 && kit::r16(rec_at + game::mem::caption_record::show_at) != 0xFFFF) {
                const uint32_t entry = kit::r32(rec_at + game::mem::caption_record::cursor) - 6;
                const uint16_t offset = kit::r16(entry), size = kit::r16(entry + 4);
                for (const Stream& s : streams)
                    if (s.valid && s.offset == offset && s.size == size && s.size <= 512 && s.text.size() + 5 <= 512) {
                        EXPECT_EQ(text, s.text.substr(0, 255));
                    }
            }
        }
        kit::call(game::CaptionsClose);
        EXPECT_EQ(heap.live(), 0u) << "blocks left after closing";
        ASSERT_TRUE(heap.guards_intact());
    }
}

}  // namespace
}  // namespace cinetest
