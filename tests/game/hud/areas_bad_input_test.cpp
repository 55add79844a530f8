// Saved area and section indices and section tables as damage or a mod could leave them:
// every lookup ends in a value or in the game's crash check with its text, never a host fault,
// and nothing is written outside the section grid.
#include <gtest/gtest.h>

#include <random>

#include "game/hud/areas_fixture.h"
#include "fuzz.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace fieldhud {
namespace {

using namespace game::hud;

constexpr uint32_t kGuardBefore = game::mem::hud_section_grid - 64, kGuardAfter = game::mem::hud_current_table + 4, kGuardBytes = 64;
// The last 21 entries of console memory: a table there that lost its end runs into the end of
// memory.
constexpr uint32_t kMemoryEndTable = 0xA0000000u - 21 * 12;

class AreasBadInputTest : public AreasTest {
protected:
    void SetUp() override {
        AreasTest::SetUp();
        guard();
    }
    static void guard() {
        for (uint32_t i = 0; i < kGuardBytes; i++) {
            kit::w8(kGuardBefore + i, 0xA5);
            kit::w8(kGuardAfter + i, 0x5A);
        }
    }
    static void expect_guards() {
        for (uint32_t i = 0; i < kGuardBytes; i++) {
            ASSERT_EQ(kit::r8(kGuardBefore + i), 0xA5) << "before the grid, byte " << i;
            ASSERT_EQ(kit::r8(kGuardAfter + i), 0x5A) << "after the table word, byte " << i;
        }
    }
    // The grid the rule gives for a table: later entries over earlier ones, none outside.
    static std::vector<uint16_t> model_grid(const std::vector<Section>& table) {
        std::vector<uint16_t> g(22 * 30 * 3, 0);
        for (const Section& s : table) {
            if (s.row == 0 && s.column == 0) break;
            if (s.row >= 22 || s.column >= 30) continue;
            const size_t c = (s.row * 30u + s.column) * 3u;
            g[c] = s.a;
            g[c + 1] = s.b;
            g[c + 2] = s.c;
        }
        return g;
    }
    static std::vector<uint16_t> grid() {
        std::vector<uint16_t> g;
        for (uint32_t i = 0; i < 22 * 30 * 3; i++) g.push_back(kit::r16(game::mem::hud_section_grid + 2 * i));
        return g;
    }
    static void write_table(uint32_t at, const std::vector<Section>& t) {
        for (size_t i = 0; i < t.size(); i++) {
            const uint16_t h[6] = {t[i].row, t[i].column, t[i].a, t[i].c, t[i].b, t[i].kind};
            for (uint32_t k = 0; k < 6; k++) kit::w16(at + 12 * static_cast<uint32_t>(i) + 2 * k, h[k]);
        }
    }
};

uint16_t pick_coordinate(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0: return static_cast<uint16_t>(rng() % 22);
        case 1: return static_cast<uint16_t>(rng() % 40);
        case 2: return static_cast<uint16_t>(rng());
        default: return static_cast<uint16_t>(rng() % 3);
    }
}

TEST_F(AreasBadInputTest, FuzzedAreaAndSectionIndicesEndInAValueOrTheCrashCheck) {
    kit::Fuzz fuzz(110, 600);
    // Every area's table holds sections (i, i + 1) and (5, 5).
    for (uint32_t i = 0; i < area_count; i++)
        plant_table(kAreaTables[i], {{static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), 7, 8, static_cast<uint16_t>(100 + i), 3},
                                     {5, 5, 9, 9, 9, 9}});
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        const int16_t area = fuzz.rng() % 2 ? static_cast<int16_t>(static_cast<int>(fuzz.rng() % 24) - 3)
                                            : static_cast<int16_t>(fuzz.rng());
        const uint16_t row = pick_coordinate(fuzz.rng), column = pick_coordinate(fuzz.rng);
        const uint32_t ua = static_cast<uint16_t>(area);
        crash_text().clear();
        uint32_t value = 0;
        const auto stop = stops([&] { value = kit::call(game::GetAreaSectionValue, area, row, column).u32(); });
        if (ua > 16) {
            ASSERT_EQ(stop, game::fn::GetAreaSectionValue);
            EXPECT_EQ(crash_text(), "there is no area " + std::to_string(ua) + " (areas are 0 to 16)");
        } else if ((row == ua && column == ua + 1) || (row == 5 && column == 5)) {
            ASSERT_FALSE(stop);
            EXPECT_EQ(value, row == 5 && column == 5 ? 9u : 100u + ua);
        } else {
            ASSERT_EQ(stop, game::fn::FindSectionValue);
            EXPECT_EQ(crash_text(), "missing 2 " + std::to_string(ua) + " " + std::to_string(row) + " " + std::to_string(column));
        }

        // Entering from a saved section anywhere: no stop, nothing outside the grid.
        place(pick_coordinate(fuzz.rng), pick_coordinate(fuzz.rng));
        const int16_t spot = static_cast<int16_t>(static_cast<int>(fuzz.rng() % 6) - 1);
        random_answer_ = fuzz.rng() % 4;
        ASSERT_FALSE(stops([&] { enter(area, spot); }));
        expect_guards();
        kit::call(game::func_800CC1B4, kQueue);  // the views of earlier areas
        // The section's kind, when the current table lists it.
        const bool listed = (ua <= 16 && row == ua && column == ua + 1) || (row == 5 && column == 5);
        const auto kind_stop = stops([&] { kit::call(game::ApplySectionKind, static_cast<int16_t>(row), static_cast<int16_t>(column)); });
        if (ua <= 16) {
            EXPECT_EQ(kind_stop.has_value(), !listed);
            if (kind_stop) { EXPECT_EQ(crash_args(), (std::pair<uint32_t, uint32_t>{0, 4})); }
        }
    }
}

TEST_F(AreasBadInputTest, FuzzedSectionTablesStayInsideTheGrid) {
    kit::Fuzz fuzz(1110, 300);
    constexpr uint32_t kTable = 0x802A0000;
    for (int n = 0; n < fuzz.cases; n++) {
        SCOPED_TRACE(fuzz.at(n));
        const uint32_t count = fuzz.rng() % 300;
        std::vector<Section> t;
        for (uint32_t i = 0; i < count; i++) {
            Section s{pick_coordinate(fuzz.rng), pick_coordinate(fuzz.rng), static_cast<uint16_t>(fuzz.rng()),
                      static_cast<uint16_t>(fuzz.rng()), static_cast<uint16_t>(fuzz.rng()),
                      static_cast<uint16_t>(fuzz.rng() % 30)};
            if (s.row == 0 && s.column == 0 && fuzz.rng() % 4 != 0) s.column = 1;
            t.push_back(s);
        }
        // The table's end is the memory after it (zero), or a garbage entry that ends nothing.
        for (uint32_t i = 0; i < 12 * 310; i++) kit::w8(kTable + i, 0);
        write_table(kTable, t);
        kit::call(game::LoadSectionGrid, kTable);
        ASSERT_EQ(grid(), model_grid(t));
        expect_guards();
        EXPECT_EQ(kit::r32(game::mem::hud_current_table), kTable);
        // A lookup of a section not listed stops with its text; one listed answers.
        const auto stop = stops([&] { kit::call(game::FindSectionValue, kTable, 0xFFFF, 0xFFFE, 4, 3); });
        bool listed = false;
        uint32_t entries = 0;
        for (const Section& s : t) {
            if (s.row == 0 && s.column == 0) break;
            entries++;
            if (s.row == 0xFFFF && s.column == 0xFFFE) {
                listed = true;
                break;
            }
        }
        if (!listed) {
            ASSERT_EQ(stop, game::fn::FindSectionValue);
            EXPECT_EQ(crash_text(), "missing " + std::to_string(entries) + " 3 65535 65534");
        }
    }
}

TEST_F(AreasBadInputTest, ATableThatRunsIntoTheEndOfMemoryStopsThere) {
    std::vector<Section> t;
    for (uint16_t i = 0; i < 21; i++) t.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i), 1, 2, 3, 12});
    write_table(kMemoryEndTable, t);
    kit::call(game::LoadSectionGrid, kMemoryEndTable);
    EXPECT_EQ(grid(), model_grid(t));
    expect_guards();
    EXPECT_EQ(stops([] { kit::call(game::FindSectionValue, kMemoryEndTable, 40, 40, 4, 2); }), game::fn::FindSectionValue);
    EXPECT_EQ(crash_text(), "missing 21 2 40 40");
    // Its kinds: a listed section is found, a missing one stops at the end of memory.
    kit::call(game::ApplySectionKind, 21, 20);
    EXPECT_EQ(kit::r16(game::mem::hud_area_kind), 1);
    EXPECT_EQ(stops([] { kit::call(game::ApplySectionKind, 40, 40); }), game::fn::ApplySectionKind);
    EXPECT_EQ(crash_args(), (std::pair<uint32_t, uint32_t>{0, 42}));
    // A sound list without its end stops there as well.
    const uint32_t list = 0xA0000000u - 8;
    for (uint32_t i = 0; i < 4; i++) kit::w16(list + 2 * i, 77);
    kit::w16(game::mem::entry_world_kind, 0);
    kit::w16(game::mem::streaming_hold, 1);
    kit::call(game::SelectAreaSound, list, 77, 5, 6);
    EXPECT_EQ(kit::r16(game::mem::hud_area_sound), 5);
}

}  // namespace
}  // namespace fieldhud
