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

// The update's setters (clip, place, and the colour of rows taking the list's) and the rows'
// updates (the forwarder to the children's walk) run in place while they are the widgets' own
// and unpatched. Each patched with a stand-in doing its work is called instead, and the update
// leaves the same rows, stack words below sp and registers, and a row's child is updated once
// either way. A row of a class with its own colour setter and update has both called either
// way, the setter with the four channels.
TEST_F(EntryListTest, TheUpdatesSettersRunInPlaceAsTheirCallsWould) {
    const uint32_t list = entry_list(4);
    kit::call(game::SetBoxCoords, list, 10, 20, 300, 220);
    const uint32_t own_setter = rect_row(5);
    // Its class has its own update too, which must be called, not taken for the forwarder's walk.
    kit::w32(own_setter + game::mem::widget::vtable, recording_class({9, 5}));
    const uint32_t taking = rect_row(5), keeping = rect_row(5), last = rect_row(5);
    const std::vector<uint32_t> rows = {taking, keeping, own_setter, last};
    kit::call(game::WidgetSetColour, keeping, 9, 9, 9, 9);
    add_entry(list, taking, 0, 0, 1);
    add_entry(list, keeping, 0xFFFE, 8, 0);
    add_entry(list, own_setter, 3, 0x8000, 1);
    add_entry(list, last, 0, 24, 0);  // last, so that the clip setter's stack word is the one left
    const uint32_t child = rect_row(5);
    kit::w32(child + game::mem::widget::vtable, recording_class({5}));
    kit::call(game::WidgetAddChild, taking, child);
    struct Snapshot {
        std::vector<uint8_t> memory;
        std::vector<uint64_t> words;
        bool operator==(const Snapshot&) const = default;
    };
    const auto update = [&](uint32_t rgba) {
        kit::call(game::WidgetSetColour, list, rgba >> 24, rgba >> 16 & 0xFF, rgba >> 8 & 0xFF, rgba & 0xFF);
        kit::call(game::WidgetSetPosition, list, 100, static_cast<uint32_t>(-20));
        for (uint32_t w : rows) {
            kit::w32(w + game::mem::widget::x, 0xEEEEEEEE);
            kit::w32(w + game::mem::widget::clip_left, 0xEEEEEEEE);
            kit::w32(w + game::mem::widget::clip_top, 0xEEEEEEEE);
        }
        for (uint32_t w : {taking, last}) kit::w32(w + game::mem::widget::red, 0xEEEEEEEE);
        const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        kit::write_bytes(sp - 0x400, std::vector<uint8_t>(0x400).data(), 0x400);
        rec().clear();
        Snapshot s;
        kit::call(kfn::entries_update, list);
        const recomp_context& c = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0, reg::sp}) s.words.push_back(c.gpr[r]);
        s.memory = kit::read_bytes(static_cast<uint32_t>(c.gpr[reg::sp]) - 0x100, 0x100);
        for (uint32_t w : rows)
            for (uint32_t field : {game::mem::widget::red, game::mem::widget::x, game::mem::widget::clip_left, game::mem::widget::clip_top})
                s.words.push_back(kit::r32(w + field));
        const auto set = rec().calls_of("slot 9");
        EXPECT_EQ(set.size(), 1u);
        if (!set.empty()) s.words.insert(s.words.end(), set[0].args.begin(), set[0].args.begin() + 5);
        const auto updated = rec().calls_of("slot 5");
        EXPECT_EQ(updated.size(), 2u) << "the row's child and the row with its own update, once each";
        for (const auto& u : updated) s.words.push_back(u.args[0]);
        return s;
    };
    static uint32_t calls;
    const struct {
        const char* name;
        GameFunction original, stand_in;
        uint32_t calls;
    } cases[] = {
        {"WidgetSetColour", game::WidgetSetColour,
         [](uint8_t*, recomp_context* ctx) {
             calls++;
             kit::colour_widget_as_called(ctx);
         },
         2},  // the list's own colour and the taking row
        {"WidgetSetClip", game::WidgetSetClip,
         [](uint8_t*, recomp_context* ctx) {
             calls++;
             const uint32_t w = kit::arg_u32(ctx, 0);
             kit::w16(w + game::mem::widget::clip_top, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
             kit::w16(w + game::mem::widget::clip_left, static_cast<uint16_t>(kit::arg_u32(ctx, 2)));
             kit::w16(w + game::mem::widget::clip_right, static_cast<uint16_t>(kit::arg_u32(ctx, 3)));
             kit::w16(w + game::mem::widget::clip_bottom, static_cast<uint16_t>(kit::arg_u32(ctx, 4)));
         },
         4},
        {"WidgetSetPosition", game::WidgetSetPosition,
         [](uint8_t*, recomp_context* ctx) {
             calls++;
             kit::w16(kit::arg_u32(ctx, 0) + game::mem::widget::x, static_cast<uint16_t>(kit::arg_u32(ctx, 1)));
             kit::w16(kit::arg_u32(ctx, 0) + game::mem::widget::y, static_cast<uint16_t>(kit::arg_u32(ctx, 2)));
         },
         5},  // the list's own place and the four rows
        {"WidgetThunkA", game::WidgetThunkA,
         [](uint8_t* rdram, recomp_context* ctx) {
             calls++;
             game::abi::call(game::WidgetUpdateChildren, rdram, ctx, kit::arg_u32(ctx, 0));
         },
         3},  // the three rect rows
        {"WidgetUpdateChildren", game::WidgetUpdateChildren,
         [](uint8_t* rdram, recomp_context* ctx) {
             calls++;
             game::widgets::update_children(rdram, ctx, kit::arg_u32(ctx, 0));
             game::abi::ret(ctx, 0);
         },
         4},  // through the three rect rows' forwarder and the list's own
    };
    for (uint32_t rgba : {0x01020304u, 0xFA0080FFu}) {
        const Snapshot in_place = update(rgba);
        EXPECT_EQ(in_place.words[6], rgba) << "the first row took the colour";
        EXPECT_EQ(in_place.words[7], 0x0064FFECu) << "at the list's place, clipped as the list";
        EXPECT_EQ(in_place.words[8], 0x000A012Cu);
        EXPECT_EQ(in_place.words[9], 0x001400DCu);
        EXPECT_EQ(in_place.words[10], 0x09090909u) << "the second kept its own colour";
        EXPECT_EQ(in_place.words[11], 0x0062FFF4u) << "two to the left";
        EXPECT_EQ(in_place.words[15], 0x00677FECu) << "the third's y wraps in 16 bits";
        EXPECT_EQ(in_place.words[18], 0xEEEEEEEEu) << "the last kept its colour";
        EXPECT_EQ(in_place.words[22], own_setter);
        EXPECT_EQ(in_place.words[26], rgba & 0xFF) << "the own setter's alpha on the stack";
        for (const auto& c : cases) {
            calls = 0;
            kit::Doubles doubles;
            doubles.replace(c.original, c.stand_in);
            const Snapshot patched = update(rgba);
            EXPECT_EQ(calls, c.calls) << c.name;
            EXPECT_TRUE(patched == in_place) << c.name << " " << std::hex << rgba;
        }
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

// A list of text rows measures its labels in place while TextLabelGetHeight and
// FontWrappedTextHeight are unpatched. With either patched by a stand-in doing its work, the
// stand-in is called for every label and the measure leaves the same heights, stack words below
// sp and registers. The rows break at the right edge exactly and one pixel before it, hold a
// word longer than a line, an empty text, newlines with an empty last line, leading spaces and
// glyphless codes, measure at scale 2, and have no span; a rectangle row sits among them.
TEST_F(EntryListTest, LabelHeightsMeasuredInPlaceLeaveWhatTheirCallsLeave) {
    kit::w32(game::mem::widget_font, font_);
    kit::wf32(game::mem::measure_line_spacing, 1.0f);  // lines of trunc(1 + 8 * y scale)
    struct Row {
        const char* text;
        int16_t x, right;
        float scale;
        uint16_t height;
    };
    const Row rows[] = {{"aaaa aaaa", 0, 44, 1.0f, 9},  {"aaaa aaaa", 0, 43, 1.0f, 18}, {"aaaaaaaaaa", 10, 40, 1.0f, 9},
                        {"", 0, 100, 1.0f, 0},          {"aa\nbb\n", 0, 100, 1.0f, 27}, {"  aa ? a?", 0, 30, 1.0f, 9},
                        {"aaaa aaaa", -20, 67, 2.0f, 34}, {"aaaa", 50, 50, 1.0f, 0}};
    const uint32_t list = entry_list(16);
    std::vector<uint32_t> labels;
    for (const Row& r : rows) {
        const uint32_t label = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string(r.text), 400).u32();
        kit::w16(label + game::mem::widget::x, static_cast<uint16_t>(r.x));
        kit::w16(label + game::mem::widget::clip_right, static_cast<uint16_t>(r.right));
        kit::call(game::WidgetSetTextScale, label, r.scale, r.scale);
        add_entry(list, label, 0, static_cast<uint32_t>(5 * labels.size()), 0);
        labels.push_back(label);
        if (labels.size() == 3) add_entry(list, rect_row(4), 0, 100, 0);
    }
    struct Snapshot {
        std::vector<uint8_t> memory;
        std::vector<uint64_t> words;
        bool operator==(const Snapshot&) const = default;
    };
    const auto measure = [&] {
        for (uint32_t l : labels) kit::w16(l + game::mem::widget::height, 0xEEEE);
        const uint32_t sp = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        kit::write_bytes(sp - 0x400, std::vector<uint8_t>(0x400).data(), 0x400);
        Snapshot s;
        s.words.push_back(kit::call(kfn::entries_height, list).u32());
        const recomp_context& c = kit::last_context();
        for (int r : {reg::a0, reg::a1, reg::a2, reg::a3, reg::v0, reg::sp}) s.words.push_back(c.gpr[r]);
        s.memory = kit::read_bytes(static_cast<uint32_t>(c.gpr[reg::sp]) - 0x100, 0x100);
        for (uint32_t l : labels) s.words.push_back(kit::r16(l + game::mem::widget::height));
        return s;
    };
    const Snapshot in_place = measure();
    for (size_t i = 0; i < labels.size(); i++) EXPECT_EQ(kit::r16(labels[i] + game::mem::widget::height), rows[i].height) << rows[i].text;
    EXPECT_EQ(in_place.words[0], 104u) << "the rectangle row ends lowest";
    static uint32_t calls;
    const struct {
        const char* name;
        GameFunction original, stand_in;
    } cases[] = {
        {"TextLabelGetHeight", game::TextLabelGetHeight,
         [](uint8_t* rdram, recomp_context* ctx) {
             calls++;
             const uint32_t self = kit::arg_u32(ctx, 0), data = kit::r32(self + game::mem::widget::class_data);
             const uint32_t h = game::call_game(
                 rdram, ctx, game::FontWrappedTextHeight,
                 {kit::r32(game::mem::widget_font), kit::r32(data + game::mem::text_data::buffer),
                  static_cast<uint32_t>(kit::rs16(self + game::mem::widget::x)),
                  static_cast<uint32_t>(kit::rs16(self + game::mem::widget::clip_right)),
                  kit::r32(data + game::mem::text_data::x_scale), kit::r32(data + game::mem::text_data::y_scale)});
             kit::w16(self + game::mem::widget::height, static_cast<uint16_t>(h));
             recomp::set_gpr32(ctx, reg::v0, h & 0xFFFFu);
         }},
        {"FontWrappedTextHeight", game::FontWrappedTextHeight,
         [](uint8_t* rdram, recomp_context* ctx) {
             calls++;
             recomp::set_gpr32(ctx, reg::v0,
                               static_cast<uint32_t>(game::widgets::wrapped_text_height(
                                   rdram, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), static_cast<int32_t>(kit::arg_u32(ctx, 2)),
                                   static_cast<int32_t>(kit::arg_u32(ctx, 3)), game::word_float(kit::arg_u32(ctx, 4)), game::word_float(kit::arg_u32(ctx, 5)))));
         }},
    };
    for (const auto& c : cases) {
        calls = 0;
        kit::Doubles doubles;
        doubles.replace(c.original, c.stand_in);
        EXPECT_TRUE(measure() == in_place) << c.name;
        EXPECT_EQ(calls, labels.size()) << c.name;
    }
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
