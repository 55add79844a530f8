// Item pictures: the item table by kind (found, missing with its debug line, kinds without a
// picture, the shared kind-16 picture), the first of equal keys, the edition's two notes, the
// small tables and a spell's picture set, and table counts past their room or negative.
#include <gtest/gtest.h>

#include "hud/hooks.h"
#include "hud/hud.h"
#include "game/screens/item_screens_fixture.h"

namespace kittest {
namespace {

class ItemPicturesTest : public ItemScreensTest {
protected:
    // GetItemImage into a word holding `old`: the result and the word after.
    static std::pair<uint32_t, uint32_t> picture_of(uint16_t id, uint32_t old = 0xDEAD) {
        const uint32_t word = kit::alloc(4, 4);
        kit::w32(word, old);
        const uint32_t r = kit::call(game::GetItemImage, id, word).u32();
        return {r, kit::r32(word)};
    }
    // A lookup of the family into a word holding 0xDEAD: the result and the word after.
    static std::pair<uint32_t, uint32_t> lookup(GameFunction f, uint16_t key) {
        const uint32_t word = kit::alloc(4, 4);
        kit::w32(word, 0xDEAD);
        const uint32_t r = kit::call(f, key, word).u32();
        return {r, kit::r32(word)};
    }
};

TEST_F(ItemPicturesTest, ItemTableByKind) {
    item_pictures({{0x0100, 500}, {0x0A06, 501}, {0x1003, 502}, {0x0305, 503}});
    const struct {
        uint16_t id;
        uint32_t word;
        const char* why;
    } cases[] = {
        {0x0100, 500, "found"},
        {0x0A05, 13788, "kind 10 missing: the default picture"},
        {0x0305, 0xDEAD, "kind 3 keeps the word even when the table holds the id"},
        {0x0205, 0xDEAD, "kind 2"},
        {0x0805, 0xDEAD, "kind 8"},
        {0x1405, 0xDEAD, "kind 20"},
        {0x0005, 0xDEAD, "kind 0"},
        {0x1003, 13797, "kind 16: the shared picture whatever the table holds"},
        {0x10FF, 13797, "kind 16"},
        {0x1301, 13788, "kind 19 is a table kind"},
    };
    for (const auto& c : cases) {
        const auto [r, word] = picture_of(c.id);
        EXPECT_EQ(r, 1u) << c.why;
        EXPECT_EQ(word, c.word) << c.why;
    }
    picture_of(0x0A05);
    EXPECT_EQ(kit::read_string(kTextBuffer), "no picture 0a05") << "the debug line of the missing id";
}

TEST_F(ItemPicturesTest, CountZeroGivesTheDefaultAndEqualKeysTheLowerIndex) {
    item_pictures({{0x0100, 500}});
    kit::w32(0x800DEF78, 0);
    EXPECT_EQ(picture_of(0x0100).second, 13788u);
    item_pictures({{0x0700, 1}, {0x0105, 600}, {0x0105, 601}});
    EXPECT_EQ(picture_of(0x0105).second, 600u);
}

uint32_t g_noted_id = 0, g_tint = 0, g_notes = 0;
void note_picture(uint8_t*, recomp_context* ctx) {
    g_noted_id = kit::arg_u32(ctx, 0) & 0xFFFF;
    g_notes++;
}
void note_tint(uint8_t*, recomp_context* ctx) { g_tint = kit::arg_u32(ctx, 2); }

TEST_F(ItemPicturesTest, TheEditionsNotesSeeTheIdAndTheKind16LowByte) {
    item_pictures({{0x0100, 500}});
    game::hooks::set(game::hooks::hud::morva_note_item_picture, note_picture);
    game::hooks::set(game::hooks::hud::morva_note_item_tint, note_tint);
    g_notes = 0;
    g_tint = 0;
    EXPECT_EQ(picture_of(0x0100).second, 500u);
    EXPECT_EQ(g_noted_id, 0x0100u);
    EXPECT_EQ(g_tint, 0u) << "only kind 16 notes a tint";
    EXPECT_EQ(picture_of(0x10A7).second, 13797u);
    EXPECT_EQ(g_noted_id, 0x10A7u);
    EXPECT_EQ(g_tint, 0xA7u);
    picture_of(0x1405);
    EXPECT_EQ(g_notes, 3u) << "the note runs first, for every id";
}

TEST_F(ItemPicturesTest, SmallTablesFindTheirKeyOrLeaveTheWord) {
    plant_pictures(0x800DEFB0, 0x800DEFBC, {{1, 10}, {2, 20}});
    plant_pictures(0x800DEF7C, 0x800DEFAC, {{7, 70}});
    plant_pictures(0x800DEFC0, 0x800DEFD8, {{3, 30}});
    plant_pictures(0x800DEFDC, 0x800DF000, {{0, 90}, {5, 95}});
    const struct {
        GameFunction f;
        uint16_t key;
        uint32_t result, word;
    } cases[] = {
        {game::func_80044FE8, 2, 1, 20}, {game::func_80044FE8, 3, 0, 0xDEAD}, {game::func_80045234, 7, 1, 70},
        {game::func_80045050, 3, 1, 30}, {game::func_80045050, 4, 0, 0xDEAD},
        {game::func_800450B8, 0x0305, 1, 95},  // a spell: its own key (5 here)
        {game::func_800450B8, 0x0105, 1, 90},  // any other kind looks up key 0
    };
    for (const auto& c : cases) {
        const auto [r, word] = lookup(c.f, c.key);
        EXPECT_EQ(r, c.result) << "key " << c.key;
        EXPECT_EQ(word, c.word) << "key " << c.key;
    }
    kit::w32(0x800DEFBC, 0);
    EXPECT_EQ(lookup(game::func_80044FE8, 1).first, 0u) << "count 0";
}

// The spell record's target byte picks 420 or 419; without a school picture the result is 0
// and the spell's own word stays.
TEST_F(ItemPicturesTest, SpellPictureSet) {
    const uint32_t db = kit::alloc(0x20, 8), rows = kit::alloc(38 * 4, 8);
    kit::w32(kSpellDb, db);
    kit::w32(db + 0x10, rows);
    plant_pictures(0x800DEFC0, 0x800DEFD8, {{1, 31}});
    plant_pictures(0x800DEFDC, 0x800DF000, {{2, 92}});
    const struct {
        uint16_t id;
        uint8_t target, school;
        uint32_t result, p1, p2, p3;
    } cases[] = {
        {0x0302, 3, 1, 1, 420, 31, 92},
        {0x0302, 4, 1, 1, 419, 31, 92},
        {0x0302, 5, 9, 0, 0xD1, 0xD2, 0xD3},   // no school picture: p3 untouched
        {0x0303, 0, 1, 0, 0xD1, 31, 0xD3},     // no spell picture for key 3
    };
    for (const auto& c : cases) {
        const uint32_t row = rows + 38 * (c.id & 0xFF);
        kit::w8(row + 0x21, c.target);
        kit::w8(row + 0x1A, c.school);
        const uint32_t p = kit::alloc(12, 4);
        kit::w32(p, 0xD1);
        kit::w32(p + 4, 0xD2);
        kit::w32(p + 8, 0xD3);
        EXPECT_EQ(kit::call(game::func_80045148, c.id, p, p + 4, p + 8).u32(), c.result);
        EXPECT_EQ(kit::r32(p), c.p1);
        EXPECT_EQ(kit::r32(p + 4), c.p2);
        EXPECT_EQ(kit::r32(p + 8), c.p3);
    }
}

// A count past the room would reach the count word itself (read as a key and a picture) and
// the next table; a negative count would search without end. Both stay in the room.
TEST_F(ItemPicturesTest, CountsPastTheRoomOrNegativeStayInTheRoom) {
    struct Table {
        GameFunction f;
        uint32_t entries, count_word, room;
        uint16_t key;  // looked up; the count word's upper half when the count is too large
        uint32_t missing;
    };
    const Table tables[] = {
        {game::GetItemImage, 0x800DEB00, 0x800DEF78, 286, 0x0A05, 13788},
        {game::func_80045234, 0x800DEF7C, 0x800DEFAC, 12, 0x0A05, 0xDEAD},
        {game::func_80044FE8, 0x800DEFB0, 0x800DEFBC, 3, 0x0A05, 0xDEAD},
        {game::func_80045050, 0x800DEFC0, 0x800DEFD8, 6, 0x0A05, 0xDEAD},
        {game::func_800450B8, 0x800DEFDC, 0x800DF000, 9, 0x0305, 0xDEAD},
    };
    testing::internal::CaptureStdout();
    for (const Table& t : tables) {
        SCOPED_TRACE(t.count_word);
        const uint16_t key = t.f == game::func_800450B8 ? 5 : t.key;
        for (uint32_t i = 0; i < t.room; i++) kit::w32(t.entries + 4 * i, 0x7F7F0001);
        // Too large: the count word reads as {key, 0x01F4} at index `room`.
        kit::w32(t.count_word, (uint32_t{key} << 16) | 0x01F4);
        auto [r, word] = lookup(t.f, t.key);
        EXPECT_EQ(word, t.missing);
        // Negative: nothing is searched, not even a matching entry 0.
        kit::w32(t.entries, (uint32_t{key} << 16) | 0x0123);
        kit::w32(t.count_word, 0xFFFFFFF0u);
        std::tie(r, word) = lookup(t.f, t.key);
        EXPECT_EQ(word, t.missing);
        // In the room, entry 0 is found again.
        kit::w32(t.count_word, 1);
        EXPECT_EQ(lookup(t.f, t.key).second, 0x0123u);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t p = out.find("Item pictures: "); p != std::string::npos; p = out.find("Item pictures: ", p + 1)) lines++;
    EXPECT_LE(lines, 1u) << "said once: " << out;
}

}  // namespace
}  // namespace kittest
