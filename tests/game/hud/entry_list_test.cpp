// EntryList: room for at least one entry, a full list refusing, removal compacting, the
// per-frame placement with the list's clip and (where asked) its colour, the size as the
// largest offset + size, a render before any update laying out first, the entries' pictures
// going through the free queue once, and the kind query of the many classes sharing it.
#include "game/hud/window_kit_fixture.h"

namespace kittest {
namespace {

class EntryListTest : public WindowKitTest {
protected:
    static uint32_t entry_list(uint32_t capacity) {
        return kit::call(game::InitEntryList, kit::call(game::operator_new, 0x88).u32(), capacity).u32();
    }
    static uint32_t add_entry(uint32_t list, uint32_t widget, uint32_t dx, uint32_t dy, uint32_t flag) {
        return kit::call(game::AddEntryToList, list, widget, dx, dy, flag).u32();
    }
    static uint32_t count(uint32_t list) { return kit::r16(list + 0x82); }
    static uint32_t entry_widget(uint32_t list, uint32_t i) { return kit::r32(kit::r32(list + 0x7C) + 12 * i); }
    void destroy(uint32_t list) {
        kit::call(kfn::entries_destroy, list, 3);
        EXPECT_EQ(leaked_after_drain(), 0u);
    }
};

// A capacity of 0 gives room for one; a full list answers 0 and keeps what it has; an append
// answers its take-colour flag.
TEST_F(EntryListTest, CapacityZeroHoldsOneAndAFullListRefuses) {
    const struct {
        uint32_t capacity, room;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        const uint32_t list = entry_list(c.capacity);
        EXPECT_EQ(kit::r16(list + 0x80), c.room);
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i < c.room; i++) {
            kept.push_back(rect_row(5));
            EXPECT_EQ(add_entry(list, kept.back(), i, 0, 7), 7u) << "capacity " << c.capacity;
        }
        const uint32_t extra = rect_row(5);
        EXPECT_EQ(add_entry(list, extra, 1, 1, 7), 0u) << "capacity " << c.capacity;
        EXPECT_EQ(count(list), c.room);
        for (uint32_t i = 0; i < c.room; i++) EXPECT_EQ(entry_widget(list, i), kept[i]);
        EXPECT_EQ(kit::call(game::func_8002B634, list, c.room).u32(), 0u) << "an index at the count";
        EXPECT_EQ(kit::call(game::func_8002B634, list, 0).u32(), kept[0]);
        kit::call(fn::destroy, extra, 3);
        destroy(list);
    }
}

// Removing the first of three leaves the other two at 0 and 1 with their offsets and zeroes
// the third entry; the removed widget is destroyed. A stranger or a null widget changes nothing.
TEST_F(EntryListTest, RemovalCompactsTheEntries) {
    const uint32_t list = entry_list(3);
    const uint32_t a = rect_row(5), b = rect_row(5), c = rect_row(5);
    add_entry(list, a, 1, 2, 0);
    add_entry(list, b, 3, 4, 1);
    add_entry(list, c, 5, 6, 0);
    const uint32_t stranger = rect_row(5);
    kit::call(game::func_8002B6BC, list, stranger);
    kit::call(game::func_8002B6BC, list, 0);
    EXPECT_EQ(count(list), 3u);
    const uint32_t before = heap_used();
    kit::call(game::func_8002B6BC, list, a);
    EXPECT_LT(heap_used(), before) << "the removed widget was destroyed and freed";
    EXPECT_EQ(count(list), 2u);
    const uint32_t array = kit::r32(list + 0x7C);
    EXPECT_EQ(kit::r32(array + 0), b);
    EXPECT_EQ(kit::r16(array + 4), 3u);
    EXPECT_EQ(kit::r16(array + 6), 4u);
    EXPECT_EQ(kit::r32(array + 8), 1u);
    EXPECT_EQ(kit::r32(array + 12), c);
    for (uint32_t i = 24; i < 36; i += 4) EXPECT_EQ(kit::r32(array + i), 0u) << "the vacated entry, byte " << i;
    // Moving an entry: the offsets wrap in 16 bits.
    kit::call(game::func_8002B7EC, list, 1, -6, 10);
    EXPECT_EQ(kit::r16(array + 12 + 4), 0xFFFFu);
    EXPECT_EQ(kit::r16(array + 12 + 6), 16u);
    kit::call(fn::destroy, stranger, 3);
    destroy(list);
}

// The update gives every entry the list's clip, its place plus the offset, and the list's
// colour (alpha included) where the flag asks; the others keep their own colour.
TEST_F(EntryListTest, UpdatePlacesClipsAndColoursTheEntries) {
    const uint32_t list = entry_list(2);
    kit::call(game::WidgetSetPosition, list, 100, -20);
    kit::call(game::SetBoxCoords, list, 10, 20, 300, 220);
    kit::call(game::WidgetSetColour, list, 1, 2, 3, 4);
    const uint32_t own = rect_row(5), taking = rect_row(5);
    kit::call(game::WidgetSetColour, own, 9, 9, 9, 9);
    add_entry(list, own, 7, 30, 0);
    add_entry(list, taking, 0xFFFE, 0, 1);
    kit::call(kfn::entries_update, list);
    EXPECT_EQ(kit::r32(list + 0x84), 1u);
    const struct {
        uint32_t w;
        int16_t x, y;
        uint8_t a;
    } cases[] = {{own, 107, 10, 9}, {taking, 98, -20, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(kit::rs16(c.w + game::mem::widget::x), c.x);
        EXPECT_EQ(kit::rs16(c.w + game::mem::widget::y), c.y);
        EXPECT_EQ(kit::rs16(c.w + game::mem::widget::clip_left), 10);
        EXPECT_EQ(kit::rs16(c.w + game::mem::widget::clip_top), 20);
        EXPECT_EQ(kit::rs16(c.w + game::mem::widget::clip_right), 300);
        EXPECT_EQ(kit::rs16(c.w + game::mem::widget::clip_bottom), 220);
        EXPECT_EQ(kit::r8(c.w + game::mem::widget::alpha), c.a);
    }
    destroy(list);
}

// Width and height: the largest offset + size over the entries, not the ordinary children;
// an empty list measures 0 x 0.
TEST_F(EntryListTest, SizeIsTheLargestOffsetPlusSize) {
    const uint32_t list = entry_list(3);
    EXPECT_EQ(kit::call(kfn::entries_width, list).u32(), 0u);
    EXPECT_EQ(kit::call(kfn::entries_height, list).u32(), 0u);
    add_entry(list, rect_row(10, 50), 0, 40, 0);   // 50 wide, ends at y 50
    add_entry(list, rect_row(25, 20), 60, 0, 0);   // ends at x 80, 25 high
    add(list, rect_row(300, 300));                 // a child, not an entry
    EXPECT_EQ(kit::call(kfn::entries_width, list).u32(), 80u);
    EXPECT_EQ(kit::call(kfn::entries_height, list).u32(), 50u);
    EXPECT_EQ(kit::r16(list + game::mem::widget::width), 80u);
    destroy(list);
}

// A render with nothing laid out runs the update first; each render clears the flag, so two
// renders in a row lay out before the second as well (the entries follow a moved list).
TEST_F(EntryListTest, RenderBeforeUpdateLaysOutFirst) {
    record_rects();
    const uint32_t list = entry_list(1);
    const uint32_t e = rect_row(5);
    add_entry(list, e, 4, 4, 0);
    kit::call(game::WidgetSetPosition, list, 50, 60);
    EXPECT_EQ(kit::call(kfn::entries_render, list, kGfx, 0, 0, 320, 240).u32(), kGfx + 8);
    EXPECT_EQ(kit::rs16(e + game::mem::widget::x), 54);
    EXPECT_EQ(kit::r32(list + 0x84), 0u);
    kit::call(game::WidgetSetPosition, list, 70, 60);
    kit::call(kfn::entries_render, list, kGfx, 0, 0, 320, 240);
    EXPECT_EQ(kit::rs16(e + game::mem::widget::x), 74);
    ASSERT_EQ(rects().size(), 2u);
    EXPECT_EQ(rects()[1].x0, 74u);
    destroy(list);
}

// The destructor hands each entry's picture to the free queue (released once, by the queue)
// and destroys the entries.
TEST_F(EntryListTest, DestructorQueuesThePicturesOnce) {
    const uint32_t list = entry_list(2);
    const uint32_t item = picture(77);
    const uint32_t image = kit::call(game::ImageWidgetInit, new_widget(), item).u32();
    add_entry(list, image, 0, 0, 0);
    add_entry(list, rect_row(5), 0, 0, 0);
    kit::call(kfn::entries_destroy, list, 3);
    EXPECT_TRUE(released_images().empty()) << "nothing released before the queue runs";
    drain();
    EXPECT_EQ(released_images(), std::vector<uint32_t>{item});
    EXPECT_EQ(leaked(), 0u);
}

// The kind query shared by many classes answers 12 at each of its addresses.
TEST_F(EntryListTest, KindQueryAnswersTwelveAtEveryAddress) {
    for (uint32_t a : {0x8002B2BCu, 0x8002CE04u, 0x800306C4u, 0x8004495Cu, 0x80049758u, 0x8008E3B4u})
        EXPECT_EQ(kit::call(a, 0).u32(), 12u) << std::hex << a;
}

// Bringing the clip's left edge onto x: x comes back to where it was while the clip and the
// children move by the difference.
TEST_F(EntryListTest, RealignMovesTheClipOntoX) {
    const uint32_t list = entry_list(1);
    const uint32_t child = rect_row(5);
    add(list, child);
    kit::call(game::WidgetSetPosition, list, 40, 0);
    kit::call(game::SetBoxCoords, list, 30, 0, 130, 100);
    kit::call(game::WidgetSetPosition, child, 40, 0);
    kit::call(game::func_8002B830, list);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::x), 40);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_left), 40);
    EXPECT_EQ(kit::rs16(list + game::mem::widget::clip_right), 140);
    EXPECT_EQ(kit::rs16(child + game::mem::widget::x), 50);
    destroy(list);
}

}  // namespace
}  // namespace kittest
