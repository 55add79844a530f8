// The world map screen: its set-up (colours, blink, the piece builder, the marker placed from
// the party's section) and the release of its pieces; the visited-section walk that sets the
// first matching section's flag and ends at a zero field.
#include <vector>

#include "game/screens/title_fixture.h"

namespace kittest {
namespace {

constexpr uint32_t kBuildPieces = 0x80049080, kSetGameFlag = 0x8001FDA8, kSections = 0x800D126C;
constexpr uint32_t kMapVtable = 0x800D1A10;

class MapScreenTest : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        plant_base_slots(kMapVtable);
        plant_vtable(kMapVtable, {{1, fn::group_destroy}, {2, fn::group_kind}, {5, fn::group_update},
                                  {8, fn::group_render}});
        // The piece builder, as the neighbouring code has it: three entries, one shown.
        rec().at(kBuildPieces, "BuildPieces", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t s = kit::arg_u32(ctx, 0);
            kit::w16(s + 0x90, 3);
            const uint32_t a = kit::call(game::HeapAlloc, 24, 0x800D1260, 0).u32();
            for (uint32_t i = 0; i < 24; i++) kit::w8(a + i, 0);
            const uint32_t piece = new_image_widget(0);
            add(s, piece);
            kit::w32(a + 8, piece);
            kit::w32(s + 0x8C, a);
            return 0u;
        });
        rec().at(kSetGameFlag, "SetGameFlag", 2);
        rec().clear();
    }
    uint32_t screen() { return kit::call(game::MapScreenNew, kit::call(game::operator_new, 0x94).u32()).u32(); }
};

// Colours and blink bytes; the marker (picture 246, invisible) after the pieces, at
// (trunc((row - 1) x sx) + 35, trunc((column - 4) x sy) + 29): (35, 29) at row 1, column 4
// whatever the scales; the subtraction before the conversion (row 0 gives -1 x sx).
TEST_F(MapScreenTest, SetupPlacesTheMarker) {
    struct Case {
        uint16_t row, column;
        float sx, sy;
        int x, y;
    } cases[] = {{1, 4, 123.75f, -9.5f, 35, 29}, {3, 6, 10.5f, 4.25f, 56, 37}, {0, 1, 10.5f, 2.75f, 25, 21},
                 {12, 4, -2.5f, 1.0f, 8, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 100 + c.column);
        kit::w16(0x800D83FA, c.row);
        kit::w16(0x800D83FC, c.column);
        kit::wf32(0x800D1264, c.sx);
        kit::wf32(0x800D1268, c.sy);
        const uint32_t s = screen();
        EXPECT_EQ(kit::r32(s + game::mem::widget::vtable), kMapVtable);
        const uint8_t want[11] = {0, 0, 0, 255, 165, 158, 255, 255, 0, 1, 0};
        for (uint32_t i = 0; i < 11; i++) EXPECT_EQ(kit::r8(s + 0x7C + i), want[i]) << i;
        const uint32_t marker = kit::r32(s + 0x88);
        EXPECT_EQ(kit::r32(s + game::mem::widget::last_child), marker);  // after the piece
        EXPECT_EQ(id_of(kit::r32(marker + game::mem::widget::image)), 246);
        EXPECT_EQ(kit::r8(marker + game::mem::widget::alpha), 0);
        EXPECT_EQ(static_cast<int16_t>(kit::r16(marker + game::mem::widget::x)), c.x);
        EXPECT_EQ(static_cast<int16_t>(kit::r16(marker + game::mem::widget::y)), c.y);
    }
}

// Freeing clears the entries and frees the array once; the widgets stay children. A screen
// without pieces answers 1 and frees nothing.
TEST_F(MapScreenTest, FreePieces) {
    const uint32_t s = screen();
    const uint32_t pieces = kit::r32(s + 0x8C), piece = kit::r32(pieces + 8);
    const uint32_t before = heap_used();
    EXPECT_EQ(kit::call(game::MapScreenFreePieces, s).u32(), 1u);
    EXPECT_EQ(kit::r32(s + 0x8C), 0u);
    EXPECT_LT(heap_used(), before);
    EXPECT_EQ(kit::r32(s + game::mem::widget::first_child), piece);
    const uint32_t after = heap_used();
    EXPECT_EQ(kit::call(game::MapScreenFreePieces, s).u32(), 1u);
    EXPECT_EQ(heap_used(), after);
}

// Only the first matching row sets its flag; a row with a zero row, column or flag word ends
// the walk even when rows follow; the flag id is the flag word's low half.
TEST_F(MapScreenTest, MarkSectionVisited) {
    struct Row {
        int32_t row, column;
        uint32_t flag;
    } rows[] = {{2, 3, 0x00010064}, {5, 6, 101}, {2, 3, 102}, {8, 8, 103}, {4, 0, 104}, {7, 7, 105}, {0, 0, 0}};
    for (uint32_t i = 0; i < 7; i++) {
        kit::w32(kSections + 12 * i, static_cast<uint32_t>(rows[i].row));
        kit::w32(kSections + 12 * i + 4, static_cast<uint32_t>(rows[i].column));
        kit::w32(kSections + 12 * i + 8, rows[i].flag);
    }
    struct Case {
        int32_t row, column;
        std::vector<uint32_t> flags;
    } cases[] = {{2, 3, {100}}, {5, 6, {101}}, {8, 8, {103}}, {7, 7, {}}, {9, 9, {}}, {-2, 3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 100 + c.column);
        rec().clear();
        kit::call(game::MarkSectionVisited, static_cast<uint32_t>(c.row), static_cast<uint32_t>(c.column));
        std::vector<uint32_t> got;
        for (const kit::Call& call : rec().calls_of("SetGameFlag")) {
            got.push_back(call.args[0]);
            EXPECT_EQ(call.args[1], 1u);
        }
        EXPECT_EQ(got, c.flags);
    }
}

}  // namespace
}  // namespace kittest
