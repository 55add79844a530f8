// The drawings file: its table read (short, wrong, wrapping and duplicate entries), a kind's
// tiles copied in the file's byte order into the frame's buffer and drawn at the placement.
#include "bestiary_fixture.h"
#include "fuzz.h"
#include "overlay/overlay.h"
#include "memory/memory.h"

namespace {

using namespace btest;
using Bytes = std::vector<uint8_t>;

// One directory record of the file: 48 bytes of name, two 16-bit sizes and a 32-bit offset, 56
// bytes together.
struct Entry {
    std::string name;
    uint16_t width, height;
    uint32_t offset;
};
// Writes the high byte first, so 0x01020304 becomes 01 02 03 04 whatever the host's byte order.
void put32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Lays out the magic, the count, the records and then the pixels. Offsets count from the first
// pixel byte, not from the start of the file; with one record the pixels begin at byte 64. A count
// other than UINT32_MAX is written as given, so that a test can make the header disagree with the
// records.
Bytes drawings_file(const std::vector<Entry>& entries, const Bytes& pixels, uint32_t count = UINT32_MAX) {
    Bytes b = {'B', 'S', 'D', '1'};
    put32(b, count == UINT32_MAX ? static_cast<uint32_t>(entries.size()) : count);
    for (const Entry& e : entries) {
        Bytes name(48, 0);
        std::copy(e.name.begin(), e.name.begin() + std::min<std::size_t>(48, e.name.size()), name.begin());
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(static_cast<uint8_t>(e.width >> 8));
        b.push_back(static_cast<uint8_t>(e.width));
        b.push_back(static_cast<uint8_t>(e.height >> 8));
        b.push_back(static_cast<uint8_t>(e.height));
        put32(b, e.offset);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

inline Bytes g_file;
inline bool g_file_there = true;
// Answers for one pack and one file name and fails for the rest, leaving bytes untouched. The
// loader therefore has to ask for exactly this pair to get g_file.
bool read_file(const std::string& pack, const std::string& name, Bytes& bytes) {
    if (pack != "velmaran" || name != "bestiary.bin" || !g_file_there) return false;
    bytes = g_file;
    return true;
}

// The loaded drawings are shared state that is filled once per run, so they are reset both before
// a test, to let its own file load, and after it, to keep its tiles from reaching other tests.
class DrawingsTest : public BestiaryTest {
protected:
    void SetUp() override {
        BestiaryTest::SetUp();
        b::reset_bestiary_drawings();
        morva::BestiaryServices s;
        s.packs.read_pack_file = read_file;
        morva::set_bestiary_services(s);
        g_file_there = true;
    }
    void TearDown() override {
        b::reset_bestiary_drawings();
        BestiaryTest::TearDown();
    }
    // Loads and gives what was printed on stdout and stderr.
    std::pair<std::string, std::string> load(const Bytes& file) {
        g_file = file;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        b::load_bestiary_drawings();
        std::string err = testing::internal::GetCapturedStderr();
        return {testing::internal::GetCapturedStdout(), err};
    }
};

// Byte i is seed + 13 * i, cut to 8 bits: seed 5 gives 5, 18, 31. As 13 is odd, 256 bytes in a row
// all differ before the run repeats.
Bytes pattern(std::size_t n, uint8_t seed) {
    Bytes p(n);
    for (std::size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(seed + i * 13);
    return p;
}

TEST_F(DrawingsTest, TheFileIsReadOnceAndBadFilesGiveNoDrawings) {
    struct Case {
        const char* what;
        Bytes file;
        bool there;
        std::string out, err;
        std::size_t tiles;
    };
    const std::string none = "Bestiary: no drawings in the texture packs (bestiary.bin)\n";
    // A directory size worked out in 32 bits would seem to fit in the 64 bytes that follow the
    // header, so the bound has to hold in wider arithmetic.
    Bytes wrapping = drawings_file({}, Bytes(64, 1), 0x04924925);  // 56 x count wraps 32 bits to 4
    // There are three outcomes. A missing, short or wrongly marked file is reported on stderr, a
    // directory that does not fit the file gives no tiles and no message, and a good file prints
    // its tile count on stdout.
    const Case cases[] = {
        {"empty table", drawings_file({}, {}), true, "Bestiary: 0 drawing tiles\n", "", 0},
        {"no file", {}, false, "", none, 0},
        {"under 8 bytes", {'B', 'S', 'D', '1', 0, 0, 0}, true, "", none, 0},
        {"wrong magic", {'B', 'S', 'D', '2', 0, 0, 0, 0}, true, "", none, 0},
        {"a count that wraps", wrapping, true, "", "", 0},
        {"a directory past the end", drawings_file({{"a", 1, 1, 0}}, {}, 2), true, "", "", 0},
        {"two tiles", drawings_file({{"a", 1, 1, 0}, {"b", 1, 1, 2}}, Bytes(4)), true, "Bestiary: 2 drawing tiles\n", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b::reset_bestiary_drawings();
        g_file_there = c.there;
        const auto [out, err] = load(c.file);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(b::bestiary_drawings().tiles.size(), c.tiles);
        // A valid file is offered without a reset. Silence shows that the first attempt counts
        // even when it failed, so a bad file is not tried again.
        const auto again = load(drawings_file({{"x", 1, 1, 0}}, Bytes(2)));
        EXPECT_EQ(again.first + again.second, "") << "read once per run";
    }
}

TEST_F(DrawingsTest, NamesAndDuplicates) {
    const std::string long_name(48, 'n');
    // The long name is cut to 48 characters by the file. The third record wants 3 x 4 x 2 = 24
    // bytes from offset 5, more than the 16 there are, and still enters the table: loading does
    // not check a tile's data, drawing does.
    load(drawings_file({{"bsd_wolf_1_0", 1, 1, 0}, {long_name + "tail", 2, 2, 8}, {"bsd_wolf_1_0", 3, 4, 5}}, Bytes(16)));
    const auto& tiles = b::bestiary_drawings().tiles;
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles.at("bsd_wolf_1_0").width, 3u) << "the later entry of a name";
    EXPECT_EQ(tiles.at("bsd_wolf_1_0").offset, 5u);
    EXPECT_EQ(tiles.at(long_name).height, 2u) << "48 characters without a terminator";
    EXPECT_EQ(b::bestiary_drawings().pixels, Bytes(16));
    // The key keeps letters and digits, puts them in lower case and drops the rest. Tile names are
    // built from it as bsd_, key, stage and tile number.
    EXPECT_EQ(b::drawing_key("Lizard Man Sgt"), "lizardmansgt");
    EXPECT_EQ(b::drawing_key("Dire-Wolf 2!"), "direwolf2");
}

TEST_F(DrawingsTest, TheShownTilesAreCopiedAndDrawn) {
    const Bytes pixels = pattern(3 * 4096 + 64, 5);
    // At 2 bytes a pixel the first tile takes 3360 bytes and the second exactly 4096, the most a
    // slot holds. The last one needs 8 bytes from 12348, but the data ends at 12352.
    load(drawings_file({{"bsd_lizardmansgt_2_0", 42, 40, 0},
                        {"bsd_lizardmansgt_2_2", 64, 32, 4096},
                        {"bsd_lizardmansgt_1_0", 64, 33, 0},     // 4224 bytes: too large
                        {"bsd_lizardmansgt_3_0", 2, 2, 3 * 4096 + 60}},  // runs past the data
                       pixels));
    const b::BookPlacement place{10.0f, 20.0f, 2.0f, 2.0f, 200};
    for (const uint32_t frame : {6u, 7u}) {
        SCOPED_TRACE(frame);
        // The frame's parity picks the buffer, so frames 6 and 7 cover both.
        const uint32_t base = (frame & 1) ? game::mem::tile_buffer_odd : game::mem::tile_buffer_even;
        const uint32_t list = 0x80400000;
        bool drawn = false;
        const uint32_t end = b::draw_kind_drawing(kit::rdram(), list, "lizardmansgt", 2, frame, place, drawn);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(kit::read_bytes(base, 42 * 40 * 2), Bytes(pixels.begin(), pixels.begin() + 42 * 40 * 2));
        // Tile i goes to the slot at base + 4096 * i. A missing tile leaves its slot as it was and
        // does not move the next one up.
        EXPECT_EQ(kit::read_bytes(base + 4096, 16), Bytes(16, 0)) << "no middle tile";
        EXPECT_EQ(kit::read_bytes(base + 8192, 4096), Bytes(pixels.begin() + 4096, pixels.begin() + 8192));

        // The same list built from the primitives: sprite mode, then each tile at its rounded
        // corners, (154 + 42i, 52)-(154 + 42(i + 1), 92) in design units.
        const uint32_t ref = 0x80500000;
        uint32_t c = morva::emit_sprite_mode(kit::rdram(), ref, 0xFFFFFFC8u);
        // The left edge is 10 + 2 * 154 = 318 and the top 20 + 2 * 52 = 124. The last argument
        // pair stretches the tile to its 84 x 80 cell, so the 64 x 32 tile below fills the same
        // area as this one.
        c = morva::emit_textured_rect(kit::rdram(), c, base, 42, 40, 318.0f, 124.0f, 84.0f / 42.0f, 80.0f / 40.0f);
        c = morva::emit_textured_rect(kit::rdram(), c, base + 8192, 64, 32, 486.0f, 124.0f, 84.0f / 64.0f, 80.0f / 32.0f);
        EXPECT_EQ(end - list, c - ref);
        EXPECT_EQ(kit::read_bytes(list, end - list), kit::read_bytes(ref, c - ref));
    }
    struct Case {
        const char* key;
        int stage;
    };
    for (const Case& c : std::initializer_list<Case>{{"lizardmansgt", 1}, {"lizardmansgt", 3}, {"wolf", 2}}) {
        // Starts as true, so the call has to clear it itself when the tile is too large, runs past
        // the data or has no entry.
        bool drawn = true;
        const uint32_t end = b::draw_kind_drawing(kit::rdram(), 0x80400000, c.key, c.stage, 0, place, drawn);
        EXPECT_FALSE(drawn) << c.key << " " << c.stage << ": the placeholder";
        EXPECT_EQ(end, 0x80400000u);
    }
}

TEST_F(DrawingsTest, SeededFuzzStaysInsideTheFileAndTheBuffers) {
    kit::Fuzz fuzz(122, 300);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::mt19937& rng = fuzz.rng;
        std::vector<Entry> entries;
        // With three possible names for up to six records, duplicates are common. Sizes run from 0
        // to 79, so a tile may be empty or need up to 12482 bytes, three times what a slot holds.
        const int n = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int e = 0; e < n; e++)
            entries.push_back({"bsd_k_1_" + std::to_string(rng() % 3), static_cast<uint16_t>(rng() % 80),
                               static_cast<uint16_t>(rng() % 80), static_cast<uint32_t>(rng() % 9000)});
        Bytes file = drawings_file(entries, pattern(rng() % 9000, static_cast<uint8_t>(i)));
        // The file has at least its 8 header bytes here, so the modulo is never by 0. The changes
        // can hit the magic, the count, a record or the pixels, and one file in four is then cut
        // short, possibly to nothing.
        for (int flips = rng() % 8; flips > 0; flips--) file[rng() % file.size()] ^= static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) file.resize(rng() % (file.size() + 1));
        b::reset_bestiary_drawings();
        load(file);
        // Guard words around the two buffers (they lie end to end) stay as planted.
        for (const uint32_t g : {game::mem::tile_buffer_even - 4, game::mem::tile_buffer_odd + 3 * 4096})
            kit::w32(g, 0xA5A5A5A5);
        bool drawn = false;
        // Passing i as the frame switches between the two buffers. Whether something was drawn
        // does not matter here; the test is that the words around the buffers survive.
        b::draw_kind_drawing(kit::rdram(), 0x80400000, "k", 1, static_cast<uint32_t>(i), {}, drawn);
        for (const uint32_t g : {game::mem::tile_buffer_even - 4, game::mem::tile_buffer_odd + 3 * 4096})
            EXPECT_EQ(kit::r32(g), 0xA5A5A5A5u);
    }
}

}  // namespace
