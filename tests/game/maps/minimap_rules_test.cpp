// The minimap's location rules: the boundary rules as one table of moves, the flag lists, the
// per-area rules of each table, and the area table of the world map's own location list.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "kit.h"
#include "maps/maps.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace mv = game::mem::map_view;
namespace me = game::mem::map_view_entry;
// Checks two kinds of question about the party's place on the minimap. The boundary function
// compares the position stored in the map view with a new one and answers whether the location
// must be looked up again; the per-area rules answer whether a given table entry is the current
// one. Both depend on the table address, the area words, the group, the position and the game
// flags, so each case plants these first and then calls the function. The fixture replaces the
// flag reader and the map view's refresh test with doubles, so flags_ and refresh_ decide what the
// code is told.
constexpr uint32_t kMini = 0x800D9598, kTable = 0x80297000;

class MinimapRulesTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        kit::load_game_functions();
        rec_ = std::make_unique<kit::Recorder>();
        // The flag number is the low half of the argument. A list word such as 0x00A0012C carries
        // other bits above it, and masking makes it flag 0x12C = 300 whether or not the caller has
        // cut them off.
        rec_->at(0x8001FD5C, "GetGameFlag", 1,
                 [this](uint8_t*, recomp_context* ctx) { return flags_.count(kit::arg_u32(ctx, 0) & 0xFFFF) ? 1u : 0u; });
        rec_->at(game::fn::MapViewNeedsRefresh, "NeedsRefresh", 4, [this](uint8_t*, recomp_context*) { return refresh_; });
        for (uint32_t i = 0; i < 0xB0; i += 4) kit::w32(kMini + i, 0);
        kit::w32(kMini + mv::data, kTable);
        // Cells of 10 units: the multiplied ones by 0.1, the divided ones by 10.
        for (uint32_t a : {0x800D1B1Cu, 0x800D1B24u, 0x800D1B58u, 0x800D1B60u, 0x800D1B68u, 0x800D1B70u})
            kit::wf32(a, 0.1f);
        // Multiplying by 0.1 and dividing by 10 give the same cells, so the cases need not know
        // which way a rule computes them: 9.9 falls in cell 0 and 11 in cell 1.
        for (uint32_t a = 0x800D1B2C; a <= 0x800D1B54; a += 8) kit::wf32(a, 10.0f);
        for (uint32_t a = 0x800D1B78; a <= 0x800D1B90; a += 8) kit::wf32(a, 10.0f);
        kit::wf32(0x800D1B98, 50.0f);
        // The thresholds of the per-area rules: 50 for "line", 100 for "quarter", 20, 30 and 40
        // for "tower", 10 and 20 for "height", and 70 for the x split in the world list's area 5,
        // sub-area 1.
        const std::pair<uint32_t, float> k[] = {{0x800D1BE4, 50.0f}, {0x800D1BE8, 100.0f}, {0x800D1BF8, 20.0f},
                                                {0x800D1BFC, 30.0f}, {0x800D1C00, 40.0f},  {0x800D1C08, 10.0f},
                                                {0x800D1C0C, 20.0f}, {0x800D1C10, 70.0f}};
        for (const auto& [a, v] : k) kit::wf32(a, v);
    }
    void TearDown() override {
        rec_.reset();
        RdramTest::TearDown();
    }
    // Sets the position kept in the map view. For the boundary function this is the old position,
    // with the new one passed as arguments; for the per-area rules it is the position tested.
    static void at(float x, float y, float z) {
        kit::wf32(kMini + mv::x, x);
        kit::wf32(kMini + mv::y, y);
        kit::wf32(kMini + mv::z, z);
    }
    // Splits one word into the two halves the map view keeps: 0x00090007 becomes area 9, sub-area
    // 7.
    static void area(uint32_t word) {
        kit::w16(kMini + mv::section, static_cast<uint16_t>(word >> 16));
        kit::w16(kMini + mv::section_column, static_cast<uint16_t>(word));
    }
    // Fills row 0 only, which is why the rules below are called with entry index 0.
    static void entry(uint16_t picture, uint16_t group = 0, uint16_t a = 0, uint16_t s = 0) {
        kit::w16(kTable + me::section, a);
        kit::w16(kTable + me::section_column, s);
        kit::w16(kTable + me::page, group);
        kit::w16(kTable + me::picture, picture);
    }
    static uint32_t boundary(float x, float y, float z) {
        return kit::call(game::func_80049EAC, kMini, game::float_word(x), game::float_word(y), game::float_word(z)).u32();
    }
    // Writes rows of a flag word and a picture code, eight bytes each, then a row of zeros that
    // ends the list. An empty list is that zero row alone.
    static void plant_list(uint32_t at, std::initializer_list<std::pair<uint32_t, uint32_t>> rows) {
        for (const auto& [value, code] : rows) {
            kit::w32(at, value);
            kit::w32(at + 4, code);
            at += 8;
        }
        kit::w32(at, 0);
        kit::w32(at + 4, 0);
    }
    size_t flag_reads() const { return rec_->calls_of("GetGameFlag").size(); }

    std::unique_ptr<kit::Recorder> rec_;
    std::set<uint32_t> flags_;
    uint32_t refresh_ = 0;
};

// Each case moves from a stored position to a new one and expects 1 only when the rule for that
// table and area sees a cell or line crossed. Axes the rule ignores may change freely: y going
// from 0 to 500 gives 0 as long as x and z stay in their cells.
TEST_F(MinimapRulesTest, BoundaryRulesByTableAndArea) {
    struct Case {
        uint32_t table, area;
        uint16_t group;
        float from[3], to[3];
        uint32_t again;
    } cases[] = {
        {0x800DF0E0, 0x00090007, 7, {0, 1, 0}, {0, 9.9f, 0}, 0},    // inside one y cell
        {0x800DF0E0, 0x00090007, 7, {0, 1, 0}, {0, 11, 0}, 1},
        {0x800DF0E0, 0x00090007, 7, {0, 1, 1}, {0, 1, 15}, 0},      // z counts only for group 8
        {0x800DF0E0, 0x00090007, 8, {0, 1, 1}, {0, 1, 15}, 1},
        {0x800DF0E0, 0x00010001, 0, {1, 0, 2}, {9.9f, 500, 8}, 0},  // far in y, one x and z cell
        {0x800DF0E0, 0x00010001, 0, {1, 0, 2}, {19, 0, 2}, 1},
        {0x800DF0E0, 0x00010001, 0, {1, 0, 2}, {1, 0, 25}, 1},
        {0x800DF0E0, 0x000F0009, 0, {0, 5, 0}, {0, 15, 0}, 1},
        {0x800DF90C, 0x00010001, 0, {0, 11, 0}, {0, 19, 0}, 0},
        {0x800DF90C, 0x00010001, 0, {0, 5, 0}, {0, 15, 0}, 1},
        {0x800DF4D4, 0x0003000B, 0, {5, 0, 5}, {15, 0, 5}, 1},
        {0x800DF4D4, 0x0003000B, 0, {5, 0, 5}, {5, 0, 15}, 1},
        {0x800DF4D4, 0x0003000B, 0, {11, 0, 11}, {19, 0, 19}, 0},
        {0x800DF4D4, 0x00090009, 0, {40, 0, 0}, {60, 0, 0}, 1},      // across the line x = 50
        {0x800DF4D4, 0x00090009, 0, {60, 0, 0}, {40, 0, 0}, 1},
        {0x800DF4D4, 0x00090009, 0, {50, 0, 0}, {60, 0, 0}, 0},      // from on the line
        {0x800DF4D4, 0x00090009, 0, {60, 0, 0}, {900, 0, 0}, 0},
        {0x800DF0E0, 0x00020002, 0, {0, 0, 0}, {900, 900, 900}, 0},  // no rule
        {0x80297000, 0x00010001, 0, {0, 0, 0}, {900, 900, 900}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.table << " " << c.area << " " << std::dec << c.to[0] << " "
                                        << c.to[1] << " " << c.to[2]);
        kit::w32(kMini + mv::data, c.table);
        area(c.area);
        kit::w16(kMini + mv::page, c.group);
        at(c.from[0], c.from[1], c.from[2]);
        EXPECT_EQ(boundary(c.to[0], c.to[1], c.to[2]), c.again);
    }
    // The world map's own list asks the map view's refresh test with the new position.
    kit::w32(kMini + mv::data, game::mem::everywhere_table);
    refresh_ = 1;
    EXPECT_EQ(boundary(3, 4, 5), 1u);
    // The recorder has not been cleared, so a count of 1 also shows that none of the cases above
    // asked the refresh test.
    ASSERT_EQ(rec_->calls_of("NeedsRefresh").size(), 1u);
    EXPECT_EQ(rec_->calls_of("NeedsRefresh")[0].args,
              (std::vector<uint32_t>{kMini, game::float_word(3), game::float_word(4), game::float_word(5)}));
}

TEST_F(MinimapRulesTest, FlagListAnswersOnceForEachNewMatch) {
    kit::w32(kMini + mv::data, 0x800DF4D4);
    area(0x000F0005);
    // The low halves are flags 0x12C = 300 and 0x12D = 301, in that order.
    plant_list(game::mem::flags_west, {{0x00A0012C, 90}, {0x00B0012D, 91}});
    EXPECT_EQ(boundary(0, 0, 0), 0u);  // no flag set
    flags_.insert(301);
    EXPECT_EQ(boundary(0, 0, 0), 1u);
    EXPECT_EQ(kit::r32(kMini + mv::variant), 0x00B0012Du);
    // The matched word is remembered in the variant field, so the same match gives 0 the second
    // time. Otherwise the location would be looked up again on each call.
    EXPECT_EQ(boundary(0, 0, 0), 0u);
    // Rows are tried from the top, so flag 300 now wins although 301 is still set, and the changed
    // match counts as new.
    flags_.insert(300);
    EXPECT_EQ(boundary(0, 0, 0), 1u);
    EXPECT_EQ(kit::r32(kMini + mv::variant), 0x00A0012Cu);

    // A list whose first code is 0 reads no flag.
    kit::w32(kMini + mv::data, 0x800DF9A8);
    area(0x000B0003);
    plant_list(game::mem::flags_tower, {});
    // Puts flag 300 into the first row but leaves its code 0. The code decides where the list
    // ends, so the flag is not even asked for.
    kit::w32(game::mem::flags_tower, 0x0000012C);
    const size_t reads = flag_reads();
    EXPECT_EQ(boundary(0, 0, 0), 0u);
    EXPECT_EQ(flag_reads(), reads);
}

// The expected pictures show which side each threshold belongs to. For "quarter" the picture is
// 128, plus 1 when x is at least 100, plus 2 when z is: (100, 99) gives 129 and (100, 100) gives
// 131. "Tower" treats z the other way: 30 is still on the low side and 31 is past it.
TEST_F(MinimapRulesTest, PerAreaRulesByPositionAndFlags) {
    struct Case {
        GameFunction rule;
        const char* name;
        float x, y, z;
        uint16_t picture, group;
        uint32_t current;
    } cases[] = {
        {game::func_8004BB54, "quarter", 99, 0, 99, 128, 0, 1},
        {game::func_8004BB54, "quarter", 100, 0, 99, 129, 0, 1},  // x = K is the high side
        {game::func_8004BB54, "quarter", 100, 0, 99, 128, 0, 0},
        {game::func_8004BB54, "quarter", 0, 0, 100, 130, 0, 1},
        {game::func_8004BB54, "quarter", 100, 0, 100, 131, 0, 1},
        {game::func_8004BADC, "line", 49, 0, 0, 90, 0, 1},
        {game::func_8004BADC, "line", 50, 0, 0, 91, 0, 1},
        {game::func_8004BADC, "line", 50, 0, 0, 90, 0, 0},
        {game::func_8004BDC8, "height", 0, 9, 0, 162, 0, 1},
        {game::func_8004BDC8, "height", 0, 10, 0, 167, 0, 1},
        {game::func_8004BDC8, "height", 0, 20, 0, 170, 0, 1},
        {game::func_8004BDC8, "height", 0, 20, 0, 167, 0, 0},
        {game::func_8004BC54, "tower", 0, 19, 30, 43, 8, 1},
        {game::func_8004BC54, "tower", 0, 19, 30, 43, 7, 0},  // the low pictures only in group 8
        {game::func_8004BC54, "tower", 0, 19, 31, 42, 8, 1},
        {game::func_8004BC54, "tower", 0, 20, 0, 55, 0, 1},
        {game::func_8004BC54, "tower", 0, 40, 0, 56, 0, 1},
        {game::func_8004BC54, "tower", 0, 40, 0, 55, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.x << " " << c.y << " " << c.z << " " << c.picture);
        at(c.x, c.y, c.z);
        entry(c.picture, c.group);
        EXPECT_EQ(kit::call(c.rule, kMini, 0).u32(), c.current);
    }
}

TEST_F(MinimapRulesTest, FlagRuleMatchesTheFirstSetFlagsCode) {
    plant_list(game::mem::flags_west, {{0x00A0012C, 90}, {0x00B0012D, 91}});
    // Picture 91 is the code of the second row, so the entry is current only while that row is the
    // first whose flag is set.
    entry(91);
    EXPECT_EQ(kit::call(game::func_8004BE74, kMini, 0).u32(), 0u);
    flags_.insert(301);
    EXPECT_EQ(kit::call(game::func_8004BE74, kMini, 0).u32(), 1u);
    EXPECT_EQ(kit::r32(kMini + mv::variant), 0x00B0012Du);
    flags_.insert(300);
    // Cleared so the last check can tell that a failed match leaves the field alone: the first set
    // flag now gives code 90, not 91.
    kit::w32(kMini + mv::variant, 0);
    EXPECT_EQ(kit::call(game::func_8004BE74, kMini, 0).u32(), 0u);
    EXPECT_EQ(kit::r32(kMini + mv::variant), 0u);
}

// Most entries here carry area 9, sub-area 9, which differs from the party's, so they can only
// match through the picture. Where two flags are set the case shows which is asked first: 4292
// with 4294 gives picture 194, 4294 alone gives 195. A rule that applies replaces the default:
// with flag 4293 set, an entry of the party's own area and sub-area is no longer current.
TEST_F(MinimapRulesTest, WorldListAreaTable) {
    struct Case {
        uint32_t area;                 // the party's, area x 0x10000 + sub-area
        uint32_t entry_area;           // the entry's
        uint16_t picture;
        std::initializer_list<uint32_t> flags;
        float x;
        uint32_t current;
    } cases[] = {
        {0x00010002, 0x00010002, 5, {}, 0, 1},          // default: the same area and sub-area
        {0x00010002, 0x00010003, 5, {}, 0, 0},
        {0x00010002, 0x00090009, 193, {4293}, 0, 1},
        {0x00010002, 0x00010002, 5, {4293}, 0, 0},
        {0x00010003, 0x00090009, 196, {4293}, 0, 1},
        {0x00020002, 0x00090009, 194, {4292, 4294}, 0, 1},
        {0x00020002, 0x00090009, 195, {4294}, 0, 1},
        {0x00020003, 0x00090009, 197, {4294}, 0, 1},
        {0x00050007, 0x00090009, 201, {4291}, 0, 1},
        {0x00050002, 0x00090009, 200, {}, 0, 1},
        {0x00050001, 0x00090009, 198, {}, 69, 1},
        {0x00050001, 0x00090009, 199, {}, 70, 1},
        {0x00050003, 0x00050003, 5, {}, 0, 0},          // never current
        {0x00070001, 0x00090009, 204, {4286, 4287}, 0, 1},
        {0x00070001, 0x00090009, 205, {4287}, 0, 1},
        {0x00070002, 0x00090009, 205, {4287}, 0, 1},
        {0x00070003, 0x00090009, 208, {4288, 4289}, 0, 1},
        {0x00070003, 0x00090009, 212, {4289}, 0, 1},
        {0x00070003, 0x00070003, 5, {}, 0, 1},
        {0x00080003, 0x00090009, 211, {4290}, 0, 1},
        {0x00030001, 0x00030001, 5, {4290, 4291}, 0, 1},  // no rule of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.area << " " << c.entry_area << std::dec << " " << c.picture);
        // Replaces the whole set, so no flag of the case before remains.
        flags_ = std::set<uint32_t>(c.flags);
        area(c.area);
        at(c.x, 0, 0);
        entry(c.picture, 0, static_cast<uint16_t>(c.entry_area >> 16), static_cast<uint16_t>(c.entry_area));
        EXPECT_EQ(kit::call(game::func_8004BFAC, kMini, 0).u32(), c.current);
    }
}

}  // namespace
