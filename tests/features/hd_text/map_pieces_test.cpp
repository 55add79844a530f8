// The world map's pieces under the redrawn art: white only with the word in the pack's list,
// textures on and the redrawn art shown and there; 32 pieces at most, alpha never touched, the
// toggle seen on the next frame; any bytes in the list give an answer.
#include <gtest/gtest.h>

#include <random>

#include "hd_fixture.h"

namespace hdtest {
namespace {

// Both lie below 0x80600000, where the fixture's game_alloc starts, so planted pieces and
// allocated items do not overlap.
constexpr uint32_t kScreen = 0x80500000, kPieces = 0x80501000;

// The order of the members matters: the test cases fill them by position, from readable to
// available, and leave reads at 0.
struct Pack {
    bool readable = true;
    std::vector<uint8_t> pages;
    bool textures = true, shown = true, available = true;
    int reads = 0;
};
Pack g_pack;

// Counts the attempt before it can be refused, so failed reads show up in reads too. On a refusal
// the caller's bytes are left alone.
bool read_pack(const std::string& pack, const std::string& file, std::vector<uint8_t>& bytes) {
    g_pack.reads++;
    if (!g_pack.readable || pack != "velmaran-art" || file != "morva-pages.txt") return false;
    bytes = g_pack.pages;
    return true;
}
std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

class MapPiecesTest : public HdTest {
protected:
    void SetUp() override {
        HdTest::SetUp();
        g_pack = {};
        hd_services_.packs.read_pack_file = read_pack;
        hd_services_.settings.textures_on = [] { return g_pack.textures; };
        hd_services_.settings.redrawn_art_on = [] { return g_pack.shown; };
        hd_services_.packs.redrawn_art_available = [] { return g_pack.available; };
        // The base SetUp has already installed the services without these hooks, so the changed
        // copy has to be set again.
        morva::set_hd_text_services(hd_services_);
        // The tint keeps what it read from the list. Without this, a test would get the answer of
        // the one before.
        morva::reset_map_pieces_tint();
    }
    void TearDown() override {
        morva::reset_map_pieces_tint();
        HdTest::TearDown();
    }
    // `count` pieces, piece i's widget at kPieces + 0x1000 + 0x80 i (0 where `missing`), tinted
    // 1, 2, 3 with alpha 77.
    static void plant(uint32_t count, uint32_t missing = ~0u) {
        // The screen record holds the address of the piece array at 0x8C and a 16-bit count at
        // 0x90. Each array entry is 8 bytes and starts with its widget's address.
        kit::w32(kScreen + 0x8C, kPieces);
        kit::w16(kScreen + 0x90, static_cast<uint16_t>(count));
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t w = i == missing ? 0 : widget(i);
            kit::w32(kPieces + 8 * i, w);
            // A missing piece has a null address in the array and no widget to colour.
            if (w == 0) continue;
            for (uint32_t c = 0; c < 3; c++) kit::w8(w + 0x58 + c, static_cast<uint8_t>(c + 1));
            kit::w8(w + 0x5B, 77);
        }
    }
    static uint32_t widget(uint32_t i) { return kPieces + 0x1000 + 0x80 * i; }
    void tint(uint32_t screen = kScreen) {
        // The address is sign-extended into the 64-bit register, as the console's processor holds
        // 32-bit addresses.
        ctx_.gpr[reg::a0] = static_cast<int64_t>(static_cast<int32_t>(screen));
        morva::morva_map_pieces_tint(kit::rdram(), &ctx_);
    }
    static std::array<uint8_t, 4> colour(uint32_t w) {
        return {kit::r8(w + 0x58), kit::r8(w + 0x59), kit::r8(w + 0x5A), kit::r8(w + 0x5B)};
    }
};

TEST_F(MapPiecesTest, WhiteOnlyWithTheWordTexturesAndTheRedrawnArtShown) {
    struct Case {
        const char* what;
        Pack pack;
        bool white;
    } cases[] = {
        {"all on", {true, text("Title\nMapPieces\n")}, true},
        {"inside a longer word", {true, text("OldMapPiecesV2")}, true},
        {"word missing", {true, text("Title\nMapPiece\nmappieces")}, false},
        {"no list", {false, text("MapPieces")}, false},
        {"textures off", {true, text("MapPieces"), false}, false},
        {"redrawn art hidden", {true, text("MapPieces"), true, false}, false},
        {"pack not there", {true, text("MapPieces"), true, true, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pack = c.pack;
        // The list is read once and kept, so each case needs the memory of the last one cleared.
        morva::reset_map_pieces_tint();
        // The middle piece is missing. The hook has to step over it and still reach piece 2, not
        // stop there.
        plant(3, 1);
        tint();
        // When any condition fails, the pieces are not left at 1, 2, 3: the tint 130, 80, 80 is
        // written. Alpha stays 77 either way.
        const uint8_t r = c.white ? 255 : 130, g = c.white ? 255 : 80;
        EXPECT_EQ(colour(widget(0)), (std::array<uint8_t, 4>{r, g, g, 77}));
        EXPECT_EQ(colour(widget(2)), (std::array<uint8_t, 4>{r, g, g, 77}));
    }
}

TEST_F(MapPiecesTest, The33rdPieceKeepsItsTintAndTheListIsReadOnce) {
    g_pack.pages = text("MapPieces");
    plant(40);
    tint();
    tint();
    // Index 31 is the 32nd piece and the last one coloured; from index 32 on the planted tint
    // stays.
    EXPECT_EQ(colour(widget(31)), (std::array<uint8_t, 4>{255, 255, 255, 77}));
    EXPECT_EQ(colour(widget(32)), (std::array<uint8_t, 4>{1, 2, 3, 77}));
    EXPECT_EQ(colour(widget(39)), (std::array<uint8_t, 4>{1, 2, 3, 77}));
    EXPECT_EQ(g_pack.reads, 1);
}

TEST_F(MapPiecesTest, TheToggleShowsOnTheNextFrame) {
    g_pack.pages = text("MapPieces");
    plant(2);
    tint();
    EXPECT_EQ(colour(widget(1))[0], 255u);
    // Changed without a reset: the list may be remembered, but whether the redrawn art is shown
    // has to be asked every time.
    g_pack.shown = false;
    tint();
    EXPECT_EQ(colour(widget(1)), (std::array<uint8_t, 4>{130, 80, 80, 77}));
    g_pack.shown = true;
    tint();
    EXPECT_EQ(colour(widget(1))[0], 255u);
}

TEST_F(MapPiecesTest, BadRecordsAndAnyListBytesDoNoHarm) {
    plant(2);
    // A null address, one that is not 4-aligned, and one outside game memory.
    for (uint32_t bad : {0u, 0x80500002u, 0x12345678u}) tint(bad);
    kit::w32(kScreen + 0x8C, 0x00001000);  // no piece array in game memory
    tint();
    // Still the planted tint, so neither white nor the usual tint was written.
    EXPECT_EQ(colour(widget(0)), (std::array<uint8_t, 4>{1, 2, 3, 77}));

    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> binary(4096), huge(8u << 20, 'M');
    for (auto& b : binary) b = static_cast<uint8_t>(random());
    const std::string tail = "MapPieces";
    // The word is the very last thing in 8 MiB of the letter it starts with, so the search meets a
    // false start at every byte and must still go to the end.
    std::copy(tail.begin(), tail.end(), huge.end() - static_cast<long>(tail.size()));
    // The last list has zero bytes around the word, so the search cannot treat the list as a
    // terminated string.
    const std::pair<std::vector<uint8_t>, bool> lists[] = {
        {{}, false}, {binary, false}, {huge, true}, {{0, 'M', 'a', 'p', 'P', 'i', 'e', 'c', 'e', 's', 0}, true}};
    for (const auto& [bytes, has] : lists) {
        g_pack.pages = bytes;
        // The answer turns from false to true between lists without a reset, so this call does not
        // hold on to an earlier no.
        EXPECT_EQ(morva::art_pack_has_map_pieces(), has) << bytes.size();
    }
}

}  // namespace
}  // namespace hdtest
