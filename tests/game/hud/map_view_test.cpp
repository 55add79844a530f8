// The HUD's map view: set-up by style, reopening, icons of the shown page, the show-all
// switch keeping the highlight, the per-area tests, the refresh test, and the found flags in
// a save's 24 bytes.
#include <gtest/gtest.h>

#include "game/hud/field_hud_fixture.h"
#include "hud/hud.h"

namespace fieldhud {
namespace {

using namespace game::hud;
constexpr uint32_t kView = 0x800D9598;
constexpr uint32_t kDataA = 0x80297000, kDataB = 0x80298000;

// A map entry as the tests write it: page, found flag, picture.
struct MapEntry {
    uint16_t page, found, picture;
};
void plant_map(uint32_t at, std::initializer_list<MapEntry> entries) {
    uint32_t e = at;
    for (const MapEntry& m : entries) {
        kit::w16(e + 4, m.page);
        kit::w16(e + 6, m.found);
        kit::w16(e + 8, m.picture);
        e += 14;
    }
    for (uint32_t i = 0; i < 14; i++) kit::w8(e + i, 0);
}

class MapViewTest : public FieldHudTest {
protected:
    void SetUp() override {
        FieldHudTest::SetUp();
        // Geometry: the small style at scale 1, the large one at scale 2; the frame reaches 3
        // beyond the map on each side, 6 wider and taller in all.
        const std::pair<uint32_t, float> g[] = {
            {0x800D1AE0, 1.0f}, {0x800D1AE4, 1.0f},   {0x800D1AE8, 223.0f}, {0x800D1AEC, 2.0f},
            {0x800D1AF0, 172.0f}, {0x800D1AF4, 297.0f}, {0x800D1AF8, 3.0f}, {0x800D1AFC, 6.0f},
            {0x800D1B04, 6.0f}, {0x800D1B0C, 0.0f},   {0x800D1B14, 0.0f},
        };
        for (const auto& [a, v] : g) kit::wf32(a, v);
        kit::call(game::MapViewInit, kView);
    }
    void open(uint32_t data) { kit::call(game::MapViewOpen, kView, data); }
    static uint32_t w(uint32_t offset) { return kit::r32(kView + offset); }
    struct Box {
        int32_t x, y, width, height;
        bool operator==(const Box&) const = default;
    };
    static Box box(uint32_t widget) {
        return {kit::rs16(widget + 0x60), kit::rs16(widget + 0x62), kit::r16(widget + 0x74), kit::r16(widget + 0x72)};
    }
    static std::array<uint8_t, 4> colour(uint32_t widget) {
        return {kit::r8(widget + 0x58), kit::r8(widget + 0x59), kit::r8(widget + 0x5A), kit::r8(widget + 0x5B)};
    }
    // The icons of the current list, newest first: (entry index, picture).
    static std::vector<std::pair<uint32_t, uint32_t>> icons(uint32_t list = 0x18) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        uint32_t previous = 0;
        for (uint32_t i = w(list); i != 0; i = kit::r32(i + 0x4C)) {
            EXPECT_EQ(kit::r32(i + 0x48), previous);
            out.push_back({kit::r8(i + 0x5C), kit::r16(i + 0x5E)});
            previous = i;
        }
        return out;
    }
    static uint32_t icon_of(uint32_t index, uint32_t list = 0x18) {
        for (uint32_t i = w(list); i != 0; i = kit::r32(i + 0x4C))
            if (kit::r8(i + 0x5C) == index) return i;
        return 0;
    }
};

TEST_F(MapViewTest, InitClearsTheRecord) {
    for (uint32_t i = 0; i < 0xB0; i += 4) kit::w32(kView + i, 0xA5A5A5A5);
    EXPECT_EQ(kit::call(game::MapViewInit, kView).u32(), 1u);
    for (uint32_t off : {0x00u, 0x0Cu, 0x18u, 0x1Cu, 0x20u, 0x24u, 0x38u, 0x40u, 0x44u, 0x48u, 0x54u, 0x60u, 0x64u, 0x68u})
        EXPECT_EQ(w(off), 0u) << off;
    EXPECT_EQ(w(0x04), 1u);
    EXPECT_EQ(kit::r16(kView + 0x3C), 0u);
    EXPECT_EQ(kit::r16(kView + 0x08), 0u);  // style and show-all
    EXPECT_EQ(kit::rf32(kView + 0x58), 1.0f);
    EXPECT_EQ(kit::rf32(kView + 0x5C), 1.0f);
    EXPECT_EQ(w(0x6C), 0xA5A5A5A5u);  // the animated values wait for a map
}

TEST_F(MapViewTest, EachStyleLaysOutTheFrameAndTheMap) {
    struct Case {
        uint8_t style;
        Box frame, map;
        float scale;
        uint16_t size;
    } cases[] = {
        // Small: anchor (237, 163), 60 wide up to x 297, bottom 223.
        {0, {234, 160, 66, 66}, {237, 163, 60, 60}, 1.0f, 60},
        // Large: anchor (177, 52), scale 2, bottom 172.
        {1, {171, 46, 132, 132}, {177, 52, 120, 120}, 2.0f, 120},
        // Any other style keeps what the last area left: the large one here.
        {5, {171, 46, 132, 132}, {177, 52, 120, 120}, 2.0f, 120},
    };
    uint32_t data = kDataA;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        plant_map(data, {{1, 1, 0x100}});
        kit::w8(kView + 0x08, c.style);
        for (uint32_t v = 0x6C; v <= 0x9C; v += 12) kit::wf32(kView + v + 8, 5.0f);  // steps under way
        open(data);
        EXPECT_EQ(w(0x00), 1u);
        EXPECT_EQ(w(0x40), data);
        EXPECT_EQ(kit::rs16(kView + 0xA8), c.map.x);
        EXPECT_EQ(kit::rs16(kView + 0xAA), c.map.y);
        EXPECT_EQ(kit::r16(kView + 0xAC), c.size);
        EXPECT_EQ(kit::r16(kView + 0xAE), c.size);
        EXPECT_EQ(box(w(0x24)), c.frame);
        EXPECT_EQ(box(w(0x28)), c.map);
        EXPECT_EQ(colour(w(0x24)), (std::array<uint8_t, 4>{0, 0, 0, 255}));
        EXPECT_EQ(colour(w(0x28)), (std::array<uint8_t, 4>{0, 0, 0, 255}));
        EXPECT_EQ(pictures_[kit::r32(w(0x24) + 0x6C)], 0xF5u);
        EXPECT_EQ(pictures_[kit::r32(w(0x28) + 0x6C)], 0xF3u);
        // Every animated value starts at its target, not moving.
        EXPECT_EQ(kit::rf32(kView + 0x6C), c.scale);
        for (uint32_t v = 0x6C; v <= 0x9C; v += 12) {
            EXPECT_EQ(kit::rf32(kView + v), kit::rf32(kView + v + 4)) << v;
            EXPECT_EQ(kit::rf32(kView + v + 8), 0.0f) << v;
        }
        EXPECT_EQ(kit::rf32(kView + 0x78), static_cast<float>(c.map.x));
        EXPECT_EQ(kit::rf32(kView + 0x84), static_cast<float>(c.map.y));
        EXPECT_EQ(kit::rf32(kView + 0x90), 297.0f);
        data += 0x100;
    }
}

TEST_F(MapViewTest, ReopeningWithTheSameDataDoesNothingOtherDataReleasesFirst) {
    plant_map(kDataA, {{1, 1, 0x100}});
    plant_map(kDataB, {{1, 1, 0x200}});
    open(kDataA);
    const uint32_t frame = w(0x24), map = w(0x28);
    rec().clear();
    open(kDataA);
    EXPECT_TRUE(rec().calls().empty());
    EXPECT_EQ(w(0x24), frame);
    EXPECT_TRUE(queued().empty());

    kit::w32(kView + 0x2C, 0x80299000);  // a further widget of the view
    open(kDataB);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{{frame, 6}, {map, 6}, {0x80299000, 6}}));
    EXPECT_EQ(w(0x2C), 0u);
    // The old icons go before the new widgets are made.
    const auto names = rec().names();
    const auto release = std::find(names.begin(), names.end(), "ReleaseIcons");
    const auto load = std::find(names.begin(), names.end(), "LoadBundleImage");
    ASSERT_NE(release, names.end());
    EXPECT_LT(release, load);
    EXPECT_EQ(w(0x40), kDataB);
}

TEST_F(MapViewTest, ReleaseAndResetLeaveNothingSetUp) {
    plant_map(kDataA, {{1, 1, 0x100}});
    open(kDataA);
    kit::w16(kView + 0x3C, 2);
    rec().clear();
    EXPECT_EQ(kit::call(game::MapViewReset, kView).u32(), 1u);
    EXPECT_EQ(w(0x00), 0u);
    EXPECT_EQ(w(0x40), 0u);
    EXPECT_EQ(kit::r16(kView + 0x3C), 0u);
    EXPECT_EQ(w(0x24) | w(0x28), 0u);
    EXPECT_EQ(queued().size(), 2u);
    EXPECT_EQ(rec().calls_of("ReleaseIcons").size(), 1u);
}

TEST_F(MapViewTest, IconsForTheShownPageOnly) {
    plant_map(kDataA, {{1, 1, 0x101}, {2, 1, 0x102}, {1, 0, 0x103}, {1, 1, 0x104}, {0, 1, 0}, {1, 1, 0x106}});
    open(kDataA);
    kit::w16(kView + 0x3C, 1);
    EXPECT_EQ(kit::call(game::MapViewBuildIcons, kView).u32(), 1u);
    // Found entries of page 1, newest first; the list ends at the entry without a picture.
    EXPECT_EQ(icons(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0x104}, {0, 0x101}}));
    EXPECT_EQ(colour(w(0x18)), (std::array<uint8_t, 4>{96, 96, 96, 0}));
    EXPECT_EQ(pictures_[kit::r32(w(0x18) + 0x6C)], 0x104u);
    // Built once: a second call leaves them.
    EXPECT_EQ(kit::call(game::MapViewBuildIcons, kView).u32(), 0u);
    EXPECT_EQ(icons().size(), 2u);
    // Show-all adds the entries not yet found, of the same page.
    kit::w32(kView + 0x18, 0);
    kit::w8(kView + 0x09, 1);
    kit::call(game::MapViewBuildIcons, kView);
    EXPECT_EQ(icons(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0x104}, {2, 0x103}, {0, 0x101}}));
    kit::w32(kView + 0x18, 0);
    kit::w16(kView + 0x3C, 2);
    kit::call(game::MapViewBuildIcons, kView);
    EXPECT_EQ(icons(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x102}}));
}

TEST_F(MapViewTest, ShowAllOnAndOffKeepsTheHighlightByIndex) {
    plant_map(kDataA, {{1, 1, 0x101}, {1, 0, 0x102}, {1, 1, 0x103}});
    open(kDataA);
    kit::w16(kView + 0x3C, 1);
    kit::call(game::MapViewBuildIcons, kView);
    const auto first = icons();
    kit::w32(kView + 0x20, icon_of(2));

    kit::call(game::MapViewToggleAll, kView);
    EXPECT_EQ(kit::r8(kView + 0x09), 1);
    EXPECT_EQ(icons(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0x103}, {1, 0x102}, {0, 0x101}}));
    EXPECT_EQ(icons(0x1C), first);  // kept until the next rebuild
    EXPECT_EQ(w(0x20), icon_of(2));
    EXPECT_EQ(colour(w(0x20)), (std::array<uint8_t, 4>{155, 155, 155, 255}));
    EXPECT_TRUE(queued().empty());  // nothing was listed before

    // Off again: the first build's icons are queued now, the highlight moves to index 2 again.
    const uint32_t old_a = kit::r32(kView + 0x1C), old_b = kit::r32(old_a + 0x4C);
    kit::call(game::MapViewToggleAll, kView);
    EXPECT_EQ(kit::r8(kView + 0x09), 0);
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{{old_a, 6}, {old_b, 6}}));
    EXPECT_EQ(icons(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0x103}, {0, 0x101}}));
    EXPECT_EQ(w(0x20), icon_of(2));

    // Index 0 is kept as well.
    kit::w32(kView + 0x20, icon_of(0));
    kit::call(game::MapViewToggleAll, kView);
    EXPECT_EQ(w(0x20), icon_of(0));
    EXPECT_EQ(kit::r8(kView + 0x09), 1);
    kit::call(game::MapViewToggleAll, kView);

    // A highlighted entry that gets no icon keeps the highlight on the old list's icon.
    kit::call(game::MapViewToggleAll, kView);
    const uint32_t shown_only_with_all = icon_of(1);
    kit::w32(kView + 0x20, shown_only_with_all);
    kit::call(game::MapViewToggleAll, kView);
    EXPECT_EQ(w(0x20), shown_only_with_all);
    EXPECT_EQ(icon_of(1, 0x1C), shown_only_with_all);
}

TEST_F(MapViewTest, WithoutAHighlightNoneIsMade) {
    plant_map(kDataA, {{1, 1, 0x101}, {1, 1, 0x102}});
    open(kDataA);
    kit::w16(kView + 0x3C, 1);
    kit::call(game::MapViewBuildIcons, kView);
    rec().clear();
    kit::call(game::MapViewToggleAll, kView);
    EXPECT_EQ(w(0x20), 0u);
    EXPECT_EQ(icons().size(), 2u);
    for (uint32_t i = w(0x18); i != 0; i = kit::r32(i + 0x4C))
        EXPECT_EQ(colour(i), (std::array<uint8_t, 4>{96, 96, 96, 0}));
}

TEST_F(MapViewTest, PictureTestsByPositionAndFlags) {
    plant_map(kDataA, {{1, 1, 0x3827}, {1, 1, 0x3828}, {1, 1, 0x3829}, {1, 1, 0x382A}, {1, 1, 152}, {1, 1, 157}});
    kit::w32(kView + 0x40, kDataA);
    kit::wf32(0x800D1BEC, 100.0f);
    kit::wf32(0x800D1BF0, 50.0f);
    kit::wf32(0x800D1BF4, 60.0f);
    kit::wf32(0x800D1C04, 20.0f);
    struct Position {
        float x, z;
        uint32_t entry;  // the one entry whose picture the position picks
    } positions[] = {{99.9f, 49.9f, 0}, {99.9f, 50.0f, 2}, {100.0f, 59.9f, 1}, {100.0f, 60.0f, 3}, {150.0f, 55.0f, 1}};
    for (const Position& p : positions) {
        kit::wf32(kView + 0x0C, p.x);
        kit::wf32(kView + 0x14, p.z);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(kit::call(game::func_8004BBCC, kView, i).u32(), i == p.entry ? 1u : 0u) << p.x << " " << p.z << " " << i;
    }
    struct Height {
        float y;
        uint32_t entry;
    } heights[] = {{19.9f, 4}, {20.0f, 5}, {-5.0f, 4}, {300.0f, 5}};
    for (const Height& h : heights) {
        kit::wf32(kView + 0x10, h.y);
        EXPECT_EQ(kit::call(game::func_8004BD50, kView, 4).u32(), h.entry == 4 ? 1u : 0u) << h.y;
        EXPECT_EQ(kit::call(game::func_8004BD50, kView, 5).u32(), h.entry == 5 ? 1u : 0u) << h.y;
    }

    // Flag-keyed pictures: the first row whose flag is set decides; a match notes its key.
    kit::w32(0x800DFC28, 0x00AA0011);
    kit::w32(0x800DFC2C, 152);
    kit::w32(0x800DFC30, 0x00BB0012);
    kit::w32(0x800DFC34, 157);
    kit::w32(0x800DFC38, 0x00CC0013);
    kit::w32(0x800DFC3C, 0);  // the end
    kit::w32(kView + 0x44, 7);
    EXPECT_EQ(kit::call(game::func_8004BF10, kView, 5).u32(), 0u);  // no flag set
    flags_[0x13] = true;  // only the end row's: not a row
    EXPECT_EQ(kit::call(game::func_8004BF10, kView, 5).u32(), 0u);
    flags_[0x12] = true;
    EXPECT_EQ(kit::call(game::func_8004BF10, kView, 4).u32(), 0u);
    EXPECT_EQ(w(0x44), 7u);
    EXPECT_EQ(kit::call(game::func_8004BF10, kView, 5).u32(), 1u);
    EXPECT_EQ(w(0x44), 0x00BB0012u);
    flags_[0x11] = true;
    EXPECT_EQ(kit::call(game::func_8004BF10, kView, 5).u32(), 0u);
    EXPECT_EQ(kit::call(game::func_8004BF10, kView, 4).u32(), 1u);
    EXPECT_EQ(w(0x44), 0x00AA0011u);
}

TEST_F(MapViewTest, EntryShownPicksTheTestByMapAndSection) {
    struct Case {
        uint32_t data, section;
        const char* test;  // the double that answers, or nothing for the view's own
        uint32_t want;
    } cases[] = {
        {0x800DF0E0, 0x00090007, "Test8004BC54", 1}, {0x800DF4D4, 0x0003000B, "Test8004BB54", 1},
        {0x800DF4D4, 0x000F0005, "Test8004BE74", 1}, {0x800DF4D4, 0x00090009, "Test8004BADC", 1},
        {0x800DF90C, 0x00010001, "Test8004BDC8", 1}, {0x800DFA44, 0x00000000, "Test8004BFAC", 1},
        {0x800DFA44, 0x00420017, "Test8004BFAC", 1},
        // The view's own tests: entry 0 has picture 0x3827 (x and z below the bounds) and 152
        // (y below the bound); no flag row is set for the flag test.
        {0x800DF0E0, 0x00010001, nullptr, 1}, {0x800DF0E0, 0x000F0009, nullptr, 1},
        {0x800DF9A8, 0x000B0003, nullptr, 0},
        // Everywhere else every entry is shown and the variant cleared.
        {0x800DF0E0, 0x00020002, nullptr, 1}, {0x800DF90C, 0x00090007, nullptr, 1}, {0x80297000, 0x00010001, nullptr, 1},
    };
    entry_test_answer_ = 1;
    kit::wf32(0x800D1BEC, 100.0f);
    kit::wf32(0x800D1BF0, 50.0f);
    kit::wf32(0x800D1C04, 20.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + " " + std::to_string(c.section));
        const bool y_test = c.section == 0x000F0009;
        plant_map(c.data, {{1, 1, static_cast<uint16_t>(y_test ? 152 : 0x3827)}});
        kit::w32(kView + 0x40, c.data);
        kit::w32(kView + 0x60, c.section);
        kit::w32(kView + 0x44, 9);
        rec().clear();
        EXPECT_EQ(kit::call(game::MapViewEntryShown, kView, 0).u32(), c.want);
        const auto calls = rec().calls();
        if (c.test) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].name, c.test);
            EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{kView, 0}));
        }
        const bool other = !c.test && !(c.data == 0x800DF0E0 && (c.section == 0x00010001 || y_test)) &&
                           !(c.data == 0x800DF9A8 && c.section == 0x000B0003);
        if (other) { EXPECT_EQ(w(0x44), 0u); }
    }
}

TEST_F(MapViewTest, RefreshFollowsTheFlagRowsThenTheCrossingLine) {
    kit::w32(0x800DFC58, 0x00010021);
    kit::w32(0x800DFC5C, 0x300);
    kit::w32(0x800DFC60, 0x00020022);
    kit::w32(0x800DFC64, 0x301);
    kit::w32(0x800DFC6C, 0);
    kit::wf32(0x800D1B9C, 100.0f);
    auto refresh = [](float x) { return kit::call(game::MapViewNeedsRefresh, kView, game::abi::float_bits(x)).u32(); };
    flags_[0x22] = true;
    EXPECT_EQ(refresh(0), 1u);
    EXPECT_EQ(w(0x44), 0x00020022u);
    EXPECT_EQ(refresh(0), 0u);  // the same variant
    flags_[0x21] = true;
    EXPECT_EQ(refresh(0), 1u);
    EXPECT_EQ(w(0x44), 0x00010021u);
    flags_.clear();
    EXPECT_EQ(refresh(0), 1u);  // no row any more: the variant goes
    EXPECT_EQ(w(0x44), 0u);
    // Without a variant only section 5, 1 refreshes, when the party crossed x = 100.
    kit::wf32(kView + 0x0C, 90.0f);
    struct Case {
        uint32_t section;
        float x1;
        uint32_t want;
    } cases[] = {{0x00050001, 110.0f, 1}, {0x00050001, 95.0f, 0}, {0x00050001, 100.0f, 0},
                 {0x00010005, 110.0f, 0}, {0x00050002, 110.0f, 0}};
    for (const Case& c : cases) {
        kit::w32(kView + 0x60, c.section);
        EXPECT_EQ(refresh(c.x1), c.want) << c.section << " " << c.x1;
    }
    kit::wf32(kView + 0x0C, 130.0f);
    kit::w32(kView + 0x60, 0x00050001);
    EXPECT_EQ(refresh(99.0f), 1u);
}

class MapFlagsTest : public MapViewTest {
protected:
    // Maps of `sizes` entries each, listed for the save; entry k of the whole run found when
    // found(k).
    std::vector<uint32_t> plant_maps(std::initializer_list<uint32_t> sizes, const std::function<bool(uint32_t)>& found) {
        std::vector<uint32_t> maps;
        uint32_t k = 0, at = 0x802A0000, slot = 0;
        for (uint32_t n : sizes) {
            for (uint32_t i = 0; i < n; i++, k++) {
                kit::w16(at + 14 * i + 4, static_cast<uint16_t>(1 + i % 3));
                kit::w16(at + 14 * i + 6, found(k) ? 1 : 0);
            }
            kit::w16(at + 14 * n + 4, 0);
            kit::w32(0x800DFBA4 + 4 * slot++, at);
            maps.push_back(at);
            at += 0x1000;
        }
        kit::w32(0x800DFBA4 + 4 * slot, 0);
        return maps;
    }
    static std::vector<uint8_t> expected_bits(uint32_t count, const std::function<bool(uint32_t)>& found) {
        std::vector<uint8_t> out(24, 0);
        for (uint32_t b = 0; b < count && b < 192; b++)
            if (found(b)) out[b / 8] = static_cast<uint8_t>(out[b / 8] | (1u << (b % 8)));
        return out;
    }
    static std::vector<uint16_t> flags_of(const std::vector<uint32_t>& maps, std::initializer_list<uint32_t> sizes) {
        std::vector<uint16_t> out;
        size_t m = 0;
        for (uint32_t n : sizes) {
            for (uint32_t i = 0; i < n; i++) out.push_back(kit::r16(maps[m] + 14 * i + 6));
            m++;
        }
        return out;
    }
};

TEST_F(MapFlagsTest, PackAndUnpackRoundTripOneHundredAndNinetyTwoFlags) {
    const auto found = [](uint32_t k) { return (k * 7 + k / 5) % 3 == 0; };
    const auto maps = plant_maps({100, 60, 32}, found);
    const uint32_t buf = kit::alloc(32);
    for (uint32_t i = 0; i < 32; i++) kit::w8(buf + i, 0xCD);
    kit::call(game::MapViewPackFlags, buf);
    EXPECT_EQ(kit::read_bytes(buf, 24), expected_bits(192, found));
    EXPECT_EQ(kit::read_bytes(buf + 24, 8), std::vector<uint8_t>(8, 0xCD));

    const auto before = flags_of(maps, {100, 60, 32});
    for (uint32_t m : maps)
        for (uint32_t i = 0; i < 100; i++) kit::w16(m + 14 * i + 6, kit::r16(m + 14 * i + 4) ? 7 : 0);
    kit::call(game::MapViewUnpackFlags, buf);
    EXPECT_EQ(flags_of(maps, {100, 60, 32}), before);
}

TEST_F(MapFlagsTest, MoreThanOneHundredAndNinetyTwoEntriesStopAtTheFieldsEnd) {
    const auto all = [](uint32_t) { return true; };
    const auto maps = plant_maps({150, 60}, all);
    const uint32_t buf = kit::alloc(32);
    for (uint32_t i = 0; i < 32; i++) kit::w8(buf + i, 0xCD);
    kit::call(game::MapViewPackFlags, buf);
    EXPECT_EQ(kit::read_bytes(buf, 24), std::vector<uint8_t>(24, 0xFF));
    EXPECT_EQ(kit::read_bytes(buf + 24, 8), std::vector<uint8_t>(8, 0xCD));
    // Unpacking zeros clears the first 192 flags and leaves the rest.
    for (uint32_t i = 0; i < 24; i++) kit::w8(buf + i, 0);
    kit::call(game::MapViewUnpackFlags, buf);
    const auto got = flags_of(maps, {150, 60});
    EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + 192), std::vector<uint16_t>(192, 0));
    EXPECT_EQ(std::vector<uint16_t>(got.begin() + 192, got.end()), std::vector<uint16_t>(18, 1));
}

TEST_F(MapFlagsTest, AnEmptyListStillClearsTheField) {
    kit::w32(0x800DFBA4, 0);
    const uint32_t buf = kit::alloc(24);
    for (uint32_t i = 0; i < 24; i++) kit::w8(buf + i, 0xCD);
    kit::call(game::MapViewPackFlags, buf);
    EXPECT_EQ(kit::read_bytes(buf, 24), std::vector<uint8_t>(24, 0));
    for (uint32_t i = 0; i < 24; i++) kit::w8(buf + i, 0xFF);
    kit::call(game::MapViewUnpackFlags, buf);  // nothing to set
    // A found flag of 2 packs as its low bits shifted into place.
    plant_maps({3}, [](uint32_t) { return false; });
    kit::w16(0x802A0000 + 14 * 1 + 6, 2);
    kit::call(game::MapViewPackFlags, buf);
    EXPECT_EQ(kit::r8(buf), 4);
}

}  // namespace
}  // namespace fieldhud
