// The widget utilities screens build and change their windows with: the tree setters and
// movers, the factories, and the list helpers that work by widget kind.
#include <array>
#include <functional>

#include "game/widgets/widget_fixture.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// Copies the bytes out one by one, so the result is a snapshot that later writes to game memory
// cannot change. The tests take one before a call and compare it with a second taken after.
std::vector<uint8_t> bytes_of(uint32_t at, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(kit::r8(at + i));
    return out;
}

class TreeTest : public WidgetTest {};

// A field a setter writes: offset, 1 or 2 bytes, value.
struct Field {
    // Counted in bytes from the start of the widget.
    uint32_t offset;
    int size;
    // Signed and wider than either field size, so one member holds both an unsigned byte such as 9
    // and a signed 16-bit value such as -5. The check reads bytes unsigned and 16-bit fields
    // signed to match.
    int32_t value;
};

// Runs each setter on the middle branch of a nine-widget tree built fresh for that row. The branch
// must take the values, while its parent, its siblings and a sibling's child must stay byte for
// byte the same.
TEST_F(TreeTest, EachSetterReachesTheWholeTreeAndNothingBesideIt) {
    struct Case {
        const char* name;
        // Takes the widget to start from, because the loop calls it twice per row: once with the
        // root and once with 0.
        std::function<void(uint32_t)> set;
        std::vector<Field> fields;
    };
    // Some arguments are wider than the field, to pin down how they are cut. 0xFFFB must read back
    // as -5 in a signed 16-bit field, and red given 0x109 must keep the low byte, 9.
    const Case cases[] = {
        {"clip", [](uint32_t w) { kit::call(game::WidgetSetClipTree, w, 10, 20, 300, 200); },
         {{game::mem::widget::clip_left, 2, 10}, {game::mem::widget::clip_top, 2, 20}, {game::mem::widget::clip_right, 2, 300}, {game::mem::widget::clip_bottom, 2, 200}}},
        {"clip left", [](uint32_t w) { kit::call(game::WidgetSetClipLeftTree, w, 0xFFFB); }, {{game::mem::widget::clip_left, 2, -5}}},
        {"clip right", [](uint32_t w) { kit::call(game::WidgetSetClipRightTree, w, 100); }, {{game::mem::widget::clip_right, 2, 100}}},
        {"clip top", [](uint32_t w) { kit::call(game::WidgetSetClipTopTree, w, 7); }, {{game::mem::widget::clip_top, 2, 7}}},
        {"clip bottom", [](uint32_t w) { kit::call(game::WidgetSetClipBottomTree, w, 99); },
         {{game::mem::widget::clip_bottom, 2, 99}}},
        {"colour", [](uint32_t w) { kit::call(game::WidgetSetColourTree, w, 1, 2, 3, 4); },
         {{game::mem::widget::red, 1, 1}, {game::mem::widget::green, 1, 2}, {game::mem::widget::blue, 1, 3}, {game::mem::widget::alpha, 1, 4}}},
        {"red", [](uint32_t w) { kit::call(game::WidgetSetRedTree, w, 0x109); }, {{game::mem::widget::red, 1, 9}}},
        {"green", [](uint32_t w) { kit::call(game::WidgetSetGreenTree, w, 8); }, {{game::mem::widget::green, 1, 8}}},
        {"blue", [](uint32_t w) { kit::call(game::WidgetSetBlueTree, w, 7); }, {{game::mem::widget::blue, 1, 7}}},
        {"alpha", [](uint32_t w) { kit::call(game::WidgetSetAlphaTree, w, 0); }, {{game::mem::widget::alpha, 1, 0}}},
    };
    for (const Case& c : cases) {
        // outer: left, root, right; root: a (with a1), b (with b1); right: r1.
        const uint32_t outer = new_group(), left = new_group(), root = new_group(), right = new_group();
        // Two levels below the root on two branches, so a setter that stops at direct children
        // misses a1 and b1, and one that follows the first branch alone misses b and b1.
        const uint32_t a = new_group(), a1 = new_group(), b = new_group(), b1 = new_group(), r1 = new_group();
        const std::vector<std::pair<uint32_t, uint32_t>> links = {{outer, left}, {outer, root}, {outer, right}, {root, a},
                                                                  {a, a1},       {root, b},     {b, b1},        {right, r1}};
        for (auto [p, ch] : links) add(p, ch);
        // The second list catches a walk that leaves the root: upwards to outer, sideways to left
        // and right, or down through a sibling to r1.
        const std::vector<uint32_t> tree = {root, a, a1, b, b1}, beside = {outer, left, right, r1};
        // Taken after the links are made, so the root's parent, child and sibling links are part
        // of what must not change.
        const auto before = bytes_of(root, game::mem::widget::size);
        std::vector<std::vector<uint8_t>> untouched;
        for (uint32_t v : beside) untouched.push_back(bytes_of(v, game::mem::widget::size));
        c.set(root);
        for (uint32_t v : tree) {
            for (const Field& f : c.fields)
                EXPECT_EQ(f.size == 1 ? kit::r8(v + f.offset) : kit::rs16(v + f.offset), f.value) << c.name;
        }
        // Nothing else of the root changed, nothing at all beside the tree.
        auto after = bytes_of(root, game::mem::widget::size);
        // Puts the old bytes back over the fields the setter was meant to write. Any difference
        // still left in the comparison is then a write outside those fields.
        for (const Field& f : c.fields)
            for (int i = 0; i < f.size; i++) after[f.offset + i] = before[f.offset + i];
        EXPECT_EQ(after, before) << c.name;
        for (uint32_t i = 0; i < beside.size(); i++) EXPECT_EQ(bytes_of(beside[i], game::mem::widget::size), untouched[i]) << c.name;
        c.set(0);  // a null widget is nothing to set
        // Destroys from the top, so the widgets linked below outer go with it before the next row
        // builds its own tree. The leak check after the loop depends on this.
        kit::call(fn::group_destroy, outer, 3);
    }
    EXPECT_EQ(leaked(), 0u);
}

// Children move with the window, and so do the clip boxes and a text box's wrap limits. An entry
// held in a list's own array is not a child, so it must stay where it is.
TEST_F(TreeTest, MovingAWindowMovesItsWholeTreeButNotTheEntriesOfItsList) {
    const uint32_t window = new_group();
    kit::call(game::WidgetSetPosition, window, 10, 20);
    const uint32_t label = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("ab"), 400).u32();
    const uint32_t box = kit::call(game::TextBoxInit, new_widget(), kit::alloc_string("cd"), 400).u32();
    const uint32_t list = kit::call(game::ListWidgetInit, new_widget(), 2).u32();
    const uint32_t entry = kit::call(game::TextLabelInit, new_widget(), kit::alloc_string("ef"), 400).u32();
    // The entry goes into the list's array through ListAppend and is never passed to add, which is
    // what sets it apart from the three children added below.
    kit::call(game::ListAppend, list, entry);
    // Sets the left and right wrap limits to known values, so the move can be checked on them: 30
    // and 200 become 35 and 205.
    kit::call(game::WidgetSetTextSpan, box, 30, 200);
    for (uint32_t v : {label, box, list}) add(window, v);
    kit::call(game::WidgetSetPosition, label, 32765, 5);  // x wraps at 16 bits
    struct Snapshot {
        std::vector<uint8_t> label_data, list_data, entry;
    };
    // Captures what a move must leave alone: the class data of the label and the list, and the
    // whole entry widget. The box's class data is left out because its wrap limits do move.
    auto snapshot = [&] {
        return Snapshot{bytes_of(kit::r32(label + game::mem::widget::class_data), 16), bytes_of(kit::r32(list + game::mem::widget::class_data), 36),
                        bytes_of(entry, game::mem::widget::size)};
    };
    // Must come after the set-up calls and before the first move, or the comparison would include
    // changes made by the set-up.
    const Snapshot kept = snapshot();
    // Offsets are 16-bit and signed, so 0xFFFD means -3.
    kit::call(game::WidgetMoveBy, window, 5, 0xFFFD);  // (5, -3)
    // One 32-bit read covers both coordinates, x in the upper half and y in the lower. The window
    // goes from (10, 20) to (15, 17).
    EXPECT_EQ(kit::r32(window + game::mem::widget::x), 15u << 16 | 17u);
    // 32765 + 5 is 32770, which does not fit a signed 16-bit field and wraps to 32770 - 65536 =
    // -32766.
    EXPECT_EQ(kit::rs16(label + game::mem::widget::x), -32766);
    EXPECT_EQ(kit::rs16(label + game::mem::widget::y), 2);
    EXPECT_EQ(kit::r32(box + game::mem::widget::x), 85u << 16 | 27u);
    // The cast keeps the negative y to 16 bits. Without it, sign extension would fill the upper
    // half and destroy the x value in the expected word.
    EXPECT_EQ(kit::r32(list + game::mem::widget::x), 5u << 16 | static_cast<uint16_t>(-3));
    // The clip boxes start as the full screen, 0 to 320 by 0 to 240, and shift by the same (5, -3)
    // as the positions, giving 5 to 325 by -3 to 237.
    for (uint32_t v : {window, label, box, list}) {
        EXPECT_EQ(kit::rs16(v + game::mem::widget::clip_left), 5);
        EXPECT_EQ(kit::rs16(v + game::mem::widget::clip_right), 325);
        EXPECT_EQ(kit::rs16(v + game::mem::widget::clip_top), -3);
        EXPECT_EQ(kit::rs16(v + game::mem::widget::clip_bottom), 237);
    }
    const uint32_t box_data = kit::r32(box + game::mem::widget::class_data);
    // Offsets 0x10 and 0x12 of a text box's class data hold the left and right wrap limits. They
    // are horizontal, so dy must not reach them.
    EXPECT_EQ(kit::rs16(box_data + 0x10), 35);  // wrap by dx only
    EXPECT_EQ(kit::rs16(box_data + 0x12), 205);
    const Snapshot now = snapshot();
    EXPECT_EQ(now.label_data, kept.label_data);
    EXPECT_EQ(now.list_data, kept.list_data);
    EXPECT_EQ(now.entry, kept.entry);

    // MoveTo: the window lands on the point, the tree keeps its shape.
    kit::call(game::WidgetMoveTo, window, 100, 50);
    // The window stood at (15, 17), so landing on (100, 50) is a move by (85, 33). The box follows
    // from (85, 27) to (170, 60), and its left wrap limit from 35 to 120.
    EXPECT_EQ(kit::r32(window + game::mem::widget::x), 100u << 16 | 50u);
    EXPECT_EQ(kit::r32(box + game::mem::widget::x), 170u << 16 | 60u);
    EXPECT_EQ(kit::rs16(box_data + 0x10), 120);
    // Moving to the point where the window already stands is a move by (0, 0), so a second
    // identical call must leave the box's bytes as they are. This shows the target is absolute and
    // does not add up.
    const auto at_rest = bytes_of(box, game::mem::widget::size);
    kit::call(game::WidgetMoveTo, window, 100, 50);
    EXPECT_EQ(bytes_of(box, game::mem::widget::size), at_rest);
    // A null widget moves nothing.
    kit::call(game::WidgetMoveBy, 0, 1, 1);
    kit::call(game::WidgetMoveTo, 0, 1, 1);
    kit::call(fn::group_destroy, window, 3);
    EXPECT_EQ(leaked(), 0u);
}

// Each row varies one condition: no new picture, no widget, whether to free the old picture, or no
// old picture to free. The first two must change nothing, even though they ask for a release.
TEST_F(TreeTest, ReplacingAPictureTakesItsSizeAndReleasesTheOldOneOnlyWhenAsked) {
    record_image_release();
    const uint32_t old = image_item(1, 8, 8), fresh = image_item(1, 40, 24);
    struct Case {
        const char* what;
        bool has_old;
        // When widget_is_null is set, 0 is passed to the call, but the real widget is still
        // checked afterwards. free_old is handed on as the last argument.
        uint32_t widget_is_null, image, free_old;
        // The images expected to be released, in order; empty when none may be.
        std::vector<uint32_t> released;
        uint32_t image_after;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"no new picture", true, 0, 0, 1, {}, old, 8, 8},
        {"no widget", true, 1, fresh, 1, {}, old, 8, 8},
        {"old kept", true, 0, fresh, 0, {}, fresh, 40, 24},
        {"old released", true, 0, fresh, 1, {old}, fresh, 40, 24},
        {"nothing to release", false, 0, fresh, 1, {}, fresh, 40, 24},
    };
    for (const Case& c : cases) {
        // Drops the calls recorded for the previous row, so the release list compared below
        // belongs to this row alone.
        rec().clear();
        const uint32_t w = new_image_widget(c.has_old ? old : 0);
        // Gives the widget a known 8 by 8 size, different from the new picture's 40 by 24. The
        // rows that must change nothing can then be told from those that take the new size.
        kit::call(game::WidgetSetWidth, w, 8);
        kit::call(game::WidgetSetHeight, w, 8);
        kit::call(game::WidgetReplaceImage, c.widget_is_null ? 0 : w, c.image, c.free_old);
        EXPECT_EQ(released_images(), c.released) << c.what;
        EXPECT_EQ(kit::r32(w + game::mem::widget::image), c.image_after) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::width), c.width) << c.what;
        EXPECT_EQ(kit::r16(w + game::mem::widget::height), c.height) << c.what;
    }
}

class FactoryTest : public WidgetTest {};

// Calls each factory twice, once with a parent that already has a child and once with parent 0.
// Both calls must return a widget with the same class, position, clip box and colour; they differ
// in whether it is attached.
TEST_F(FactoryTest, EachFactoryMakesPlacesColoursAndAttachesItsWidget) {
    record_image_release();
    const uint32_t text = kit::alloc_string("ab");
    const uint32_t image = image_item(1, 64, 32);
    using Clip = std::array<int16_t, 4>;  // left, top, right, bottom
    // The clip box expected from factories that take no clip arguments.
    const Clip screen = {0, 0, 320, 240};
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t)> make;
        uint32_t vtable;
        int16_t x, y;
        Clip clip;
        // The four colour bytes read as one word, red uppermost and alpha lowest. A list made with
        // 10, 20, 30, 40 gives 0x0A141E28.
        uint32_t rgba;
    };
    // For the clipped labels and the text box, the position doubles as the clip box's left and
    // top: (16, 20) with 200, 36 gives the clip {16, 20, 200, 36}. The grid and the list take a
    // separate clip box. Where no colour is passed, text comes out as 0xE1E1E1FF and images as
    // 0xFFFFFFFF.
    const Case cases[] = {
        {"rect", [&](uint32_t p) { return kit::call(game::WidgetAddRect, p, 5, 6, 70, 80, 1, 2, 3, 4).u32(); },
         rect_vtable, 5, 6, screen, 0x01020304},
        {"label", [&](uint32_t p) { return kit::call(game::WidgetAddTextLabel, p, text, 40, 30, 255, 255, 0, 255).u32(); },
         label_vtable, 40, 30, screen, 0xFFFF00FF},
        {"clipped label",
         [&](uint32_t p) { return kit::call(game::WidgetAddTextLabelClipped, p, text, 16, 20, 200, 36).u32(); },
         label_vtable, 16, 20, {16, 20, 200, 36}, 0xE1E1E1FF},
        {"clipped label in colour",
         [&](uint32_t p) {
             return kit::call(game::WidgetAddTextLabelClippedColour, p, text, 16, 20, 200, 36, 9, 8, 7, 6).u32();
         },
         label_vtable, 16, 20, {16, 20, 200, 36}, 0x09080706},
        {"text box", [&](uint32_t p) { return kit::call(game::WidgetPlaceTextBox, p, text, 24, 40, 296, 200, 256).u32(); },
         text_box_vtable, 24, 40, {24, 40, 296, 200}, 0xE1E1E1FF},
        {"grid",
         [&](uint32_t p) {
             // In order: capacity 12 and 3 columns, position, clip box, colour.
             return kit::call(game::WidgetAddGridList, p, 12, 3, 10, 20, 5, 6, 300, 230, 1, 2, 3, 4).u32();
         },
         grid_vtable, 10, 20, {5, 6, 300, 230}, 0x01020304},
        {"image", [&](uint32_t p) { return kit::call(game::WidgetAddImage, p, image, 7, 9).u32(); }, game::mem::image_vtable, 7,
         9, screen, 0xFFFFFFFF},
        {"sized image",
         [&](uint32_t p) { return kit::call(game::WidgetAddImageSized, p, image, 10, 10, 41, 41).u32(); },
         game::mem::image_vtable, 10, 10, screen, 0xFFFFFFFF},
        {"list",
         [&](uint32_t p) {
             // In order: capacity 5, position, clip box, colour, and the steady flag, here off.
             return kit::call(game::WidgetAddList, p, 5, 11, 12, 1, 2, 300, 200, 10, 20, 30, 40, 0).u32();
         },
         list_vtable, 11, 12, {1, 2, 300, 200}, 0x0A141E28},
    };
    for (const Case& c : cases) {
        const uint32_t parent = new_group(), first = new_group();
        // With one child already present, the test can tell adding at the end from adding at the
        // front.
        add(parent, first);
        for (uint32_t p : {parent, 0u}) {
            // On the pass with parent 0 this is the widget attached by the first pass. Finding it
            // still last shows that the factory left this parent alone.
            const uint32_t last_before = kit::r32(parent + game::mem::widget::last_child);
            const uint32_t w = c.make(p);
            // Stops the test here, since the reads below would otherwise go to offsets from
            // address 0.
            ASSERT_NE(w, 0u) << c.name;
            EXPECT_EQ(kit::r32(w + game::mem::widget::vtable), c.vtable) << c.name;
            EXPECT_EQ(kit::rs16(w + game::mem::widget::x), c.x) << c.name;
            EXPECT_EQ(kit::rs16(w + game::mem::widget::y), c.y) << c.name;
            EXPECT_EQ((Clip{kit::rs16(w + game::mem::widget::clip_left), kit::rs16(w + game::mem::widget::clip_top), kit::rs16(w + game::mem::widget::clip_right),
                            kit::rs16(w + game::mem::widget::clip_bottom)}),
                      c.clip)
                << c.name;
            EXPECT_EQ(kit::r32(w + game::mem::widget::red), c.rgba) << c.name;
            EXPECT_EQ(kit::r32(w + game::mem::widget::parent), p) << c.name;
            if (p != 0) {
                EXPECT_EQ(kit::r32(parent + game::mem::widget::last_child), w) << c.name;
                // The new widget must link back to the child that was there before it, so it was
                // appended after that child.
                EXPECT_EQ(kit::r32(w + game::mem::widget::previous), first) << c.name;
            } else {
                EXPECT_EQ(kit::r32(parent + game::mem::widget::last_child), last_before) << c.name;
                kit::call(game::WidgetAddChild, parent, w);  // owned by the parent for the clean-up
            }
        }
        kit::call(fn::group_destroy, parent, 3);
    }
    EXPECT_EQ(leaked(), 0u);
}

// Checks what the shared table above cannot: fields that live in class data or have a meaning for
// one kind alone, such as buffer sizes, wrap limits, columns and pulse colours.
TEST_F(FactoryTest, TheFactoriesSetTheirClassesOwnFields) {
    record_image_release();
    const uint32_t text = kit::alloc_string("ab");
    const uint32_t parent = new_group();
    // A text box wrapping inside its clip box, in a buffer of the size asked.
    const uint32_t box = kit::call(game::WidgetPlaceTextBox, parent, text, 24, 40, 296, 200, 256).u32();
    const uint32_t box_data = kit::r32(box + game::mem::widget::class_data);
    // The wrap limits equal the left and right of the clip box passed in, 24 and 296.
    EXPECT_EQ(kit::rs16(box_data + 0x10), 24);
    EXPECT_EQ(kit::rs16(box_data + 0x12), 296);
    EXPECT_EQ(kit::r16(box_data + 0x04), 256);
    // The first word of the class data points to the text, so the string is reached through two
    // reads: widget to class data, then class data to buffer.
    EXPECT_EQ(kit::read_string(kit::r32(box_data)), "ab");
    // Labels hold their text in a 400-byte buffer.
    const uint32_t label = kit::call(game::WidgetAddTextLabel, parent, text, 40, 30, 255, 255, 0, 255).u32();
    EXPECT_EQ(kit::r16(kit::r32(label + game::mem::widget::class_data) + 0x04), 400);
    EXPECT_EQ(kit::read_string(kit::r32(kit::r32(label + game::mem::widget::class_data))), "ab");
    // The grid's capacity and columns.
    const uint32_t grid = kit::call(game::WidgetAddGridList, parent, 12, 3, 0, 0, 0, 0, 320, 240, 0, 0, 0, 0).u32();
    // Offset 0x04 holds the capacity, 12, and offset 0x0A the columns, 3.
    EXPECT_EQ(kit::r16(kit::r32(grid + game::mem::widget::class_data) + 0x04), 12);
    EXPECT_EQ(kit::r16(kit::r32(grid + game::mem::widget::class_data) + 0x0A), 3);
    // The rectangle's size; the images' sizes, corners inclusive.
    const uint32_t rect = kit::call(game::WidgetAddRect, parent, 5, 6, 70, 80, 1, 2, 3, 4).u32();
    EXPECT_EQ(kit::r16(rect + game::mem::widget::width), 70);
    EXPECT_EQ(kit::r16(rect + game::mem::widget::height), 80);
    const uint32_t image = image_item(1, 64, 20);
    const uint32_t plain = kit::call(game::WidgetAddImage, parent, image, 7, 9).u32();
    EXPECT_EQ(kit::r32(plain + game::mem::widget::image), image);
    // Without corners, the widget takes the picture's own size, 64 by 20.
    EXPECT_EQ(kit::r16(plain + game::mem::widget::width), 64);
    EXPECT_EQ(kit::r16(plain + game::mem::widget::height), 20);
    const uint32_t sized = kit::call(game::WidgetAddImageSized, parent, image_item(1, 64, 20), 10, 10, 41, 41).u32();
    // Both corners count as inside, so 10 to 41 is 41 - 10 + 1 = 32 in each direction, whatever
    // the picture's own 64 by 20.
    EXPECT_EQ(kit::r16(sized + game::mem::widget::width), 32);
    EXPECT_EQ(kit::r16(sized + game::mem::widget::height), 32);
    EXPECT_EQ(kit::r32(parent + game::mem::widget::last_child), sized);
    // A steady list's pulse pairs are its colour at both ends; otherwise the defaults stay.
    for (uint32_t steady : {0u, 1u}) {
        const uint32_t list =
            kit::call(game::WidgetAddList, parent, 5, 0, 0, 0, 0, 320, 240, 10, 20, 30, 40, steady).u32();
        const uint32_t d = kit::r32(list + game::mem::widget::class_data);
        EXPECT_EQ(kit::r16(d + 0x1C), 5);
        // Eight bytes from offset 2 hold a pair for each of red, green, blue and alpha. With both
        // ends of a pair equal, as in 10, 10, the pulse has no range to move through; the defaults
        // run from 100 to 255.
        const std::vector<uint8_t> pulse =
            steady ? std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 40, 40}
                   : std::vector<uint8_t>{100, 255, 100, 255, 100, 255, 100, 255};
        EXPECT_EQ(bytes_of(d + 2, 8), pulse) << "steady " << steady;
    }
    kit::call(fn::group_destroy, parent, 3);
    EXPECT_EQ(leaked(), 0u);
}

// The factory must attach through the parent's class, not by writing the links itself. The
// parent's slot 6 is replaced by a recorder that links nothing, so a link found afterwards would
// have come from the factory.
TEST_F(FactoryTest, TheParentsOwnAddChildDecidesWhereTheWidgetGoes) {
    const uint32_t parent = widget_of(recording_class({6}, [](uint8_t*, recomp_context*) { return 1u; }));
    const uint32_t w = kit::call(game::WidgetAddRect, parent, 0, 0, 1, 1, 0, 0, 0, 0).u32();
    const auto calls = rec().calls_of("slot 6");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], parent);
    EXPECT_EQ(calls[0].args[1], w);
    // Still 0 because the replacement did no linking.
    EXPECT_EQ(kit::r32(parent + game::mem::widget::first_child), 0u);
    // No parent took the widget, so destroying a parent would not reach it and it has to be
    // destroyed directly.
    kit::call(fn::rect_destroy, w, 3);
}

class ListHelpersTest : public WidgetTest {
protected:
    static uint32_t data(uint32_t w) { return kit::r32(w + game::mem::widget::class_data); }
    // The capacity is 4, so callers may pass up to four entries. The tests pass three at most.
    static uint32_t list_of(std::vector<uint32_t> entries) {
        const uint32_t list = kit::call(game::ListWidgetInit, new_widget(), 4).u32();
        for (uint32_t e : entries) kit::call(game::ListAppend, list, e);
        return list;
    }
    // Reads the entry array through the pointer at offset 0x18 of the class data, four bytes a
    // slot. It ignores the list's count, so emptied slots show up as 0, and n must stay within the
    // capacity.
    static std::vector<uint32_t> slots(uint32_t list, uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(kit::r32(kit::r32(data(list) + 0x18) + 4 * i));
        return out;
    }
    // A widget of another kind whose class data is a block of known bytes.
    uint32_t other_kind() {
        // Slot 2 is what reports a widget's kind. Answering with the image kind makes this a
        // widget the list helpers should refuse.
        const uint32_t w =
            widget_of(recording_class({2}, [](uint8_t*, recomp_context*) { return static_cast<uint32_t>(w::kind_image); }));
        // Filled with 0xC3 so that a helper writing a different value anywhere in the 40 bytes
        // shows up when they are compared.
        const uint32_t d = kit::alloc(40, 8);
        for (uint32_t i = 0; i < 40; i++) kit::w8(d + i, 0xC3);
        kit::w32(w + game::mem::widget::class_data, d);
        return w;
    }
    // An entry whose destructor is recorded.
    uint32_t entry() { return widget_of(entry_class_ ? entry_class_ : (entry_class_ = recording_class({1, 2}, {}))); }
    // 0 until entry() is first called, which builds the class and keeps it here, so later entries
    // of the same test share it.
    uint32_t entry_class_ = 0;
};

// Uses one setter on four kinds and checks the offset and width each one uses. The spacing 0x0105
// is kept whole in the grid's 16-bit field but cut to 0x05 in the byte fields of the list and the
// pane.
TEST_F(ListHelpersTest, SpacingAndScrollStepGoWhereEachKindKeepsThem) {
    const uint32_t grid = kit::call(game::GridWidgetInit, new_widget(), 2).u32();
    const uint32_t list = kit::call(game::ListWidgetInit, new_widget(), 2).u32();
    const uint32_t pane = kit::call(game::ScrollPaneInit, new_widget(), 2).u32();
    const uint32_t other = other_kind();
    // Taken before either setter runs, so the last check covers both calls on the widget of
    // another kind.
    const auto other_data = bytes_of(data(other), 40), grid_head = bytes_of(data(grid), 4);
    for (uint32_t w : {grid, list, pane, other}) kit::call(game::WidgetSetEntrySpacing, w, 0x0105);
    EXPECT_EQ(kit::r16(data(grid) + 0x08), 0x0105);
    EXPECT_EQ(kit::r8(data(list) + 0x22), 0x05);
    EXPECT_EQ(kit::r8(data(pane) + 0x13), 0x05);
    for (uint32_t w : {grid, list, pane, other}) kit::call(game::WidgetSetScrollStep, w, 0x107);
    EXPECT_EQ(kit::r8(data(list)), 7);
    EXPECT_EQ(kit::r8(data(pane)), 7);
    // The grid has no scroll step to set.
    EXPECT_EQ(bytes_of(data(grid), 4), grid_head);  // the grid's first word is its array
    EXPECT_EQ(bytes_of(data(other), 40), other_data);
}

TEST_F(ListHelpersTest, TheSelectedEntryAndIndexOfEachKind) {
    struct Case {
        const char* name;
        GameFunction init, append;
        // Offset of the cursor in the class data, which differs by kind, as does its size: two
        // bytes in lists and grids, one in scroll panes.
        uint32_t cursor;
        int cursor_size;
    };
    const Case cases[] = {{"list", game::ListWidgetInit, game::ListAppend, 0x1E, 2},
                          {"grid", game::GridWidgetInit, game::GridAppend, 0x06, 2},
                          {"pane", game::ScrollPaneInit, game::ScrollPaneAppend, 0x11, 1}};
    for (const Case& c : cases) {
        const uint32_t w = kit::call(c.init, new_widget(), 3).u32();
        const uint32_t a = entry(), b = entry(), e = entry();
        for (uint32_t x : {a, b, e}) kit::call(c.append, w, x);
        // Writes the field directly at the kind's own width, which lets the test place the cursor
        // where there is no entry.
        auto set_cursor = [&](uint32_t v) {
            if (c.cursor_size == 1)
                kit::w8(data(w) + c.cursor, static_cast<uint8_t>(v));
            else
                kit::w16(data(w) + c.cursor, static_cast<uint16_t>(v));
        };
        // The cursor counts from 0, so 1 selects b, the second entry appended.
        set_cursor(1);
        EXPECT_EQ(kit::call(game::WidgetGetSelectedEntry, w).u32(), b) << c.name;
        EXPECT_EQ(kit::call(game::WidgetGetSelectedIndex, w).u32(), 1u) << c.name;
        // A cursor past the entries reads 0, even past the array's end; the index is zero-extended.
        set_cursor(200);
        EXPECT_EQ(kit::call(game::WidgetGetSelectedEntry, w).u32(), 0u) << c.name;
        EXPECT_EQ(kit::call(game::WidgetGetSelectedIndex, w).u32(), 200u) << c.name;
        // Made without an array.
        EXPECT_EQ(kit::call(game::WidgetGetSelectedEntry, kit::call(c.init, new_widget(), 0).u32()).u32(), 0u) << c.name;
    }
    // A widget of a kind without a cursor answers 0 to both questions. An index of 0 therefore
    // does not by itself prove there is a selection.
    const uint32_t other = other_kind();
    EXPECT_EQ(kit::call(game::WidgetGetSelectedEntry, other).u32(), 0u);
    EXPECT_EQ(kit::call(game::WidgetGetSelectedIndex, other).u32(), 0u);
}

// Starts from a pulse already under way, so the test can see the counter and direction being reset
// as well as the new colours stored.
TEST_F(ListHelpersTest, AHighlightPulseRestartsFromItsFirstColourOnListsOnly) {
    const uint32_t list = kit::call(game::ListWidgetInit, new_widget(), 2).u32();
    kit::w8(data(list) + 0x0B, 9);     // counter
    kit::w8(data(list) + 0x01, 0xFF);  // heading down
    kit::call(game::ListSetHighlightPulse, list, 1, 2, 3, 4, 5, 6, 7, 8, 0x10F);
    // Byte 0, the scroll step, keeps its 10. Byte 1 turns from 0xFF to 1, heading up. Bytes 2 to 9
    // interleave the two colours as pairs: 1, 5, then 2, 6 and so on. Byte 10 is the low byte of
    // 0x10F, byte 11 the cleared counter, and the last four the current colour, set to the first
    // colour.
    EXPECT_EQ(bytes_of(data(list), 16),
              (std::vector<uint8_t>{10, 1, 1, 5, 2, 6, 3, 7, 4, 8, 0x0F, 0, 1, 2, 3, 4}));
    const uint32_t grid = kit::call(game::GridWidgetInit, new_widget(), 2).u32();
    const auto grid_data = bytes_of(data(grid), 20);
    kit::call(game::ListSetHighlightPulse, grid, 1, 2, 3, 4, 5, 6, 7, 8, 15);
    EXPECT_EQ(bytes_of(data(grid), 20), grid_data);
}

// Later entries move down to close the gap, the freed slot at the end becomes 0, and the highlight
// must stay within the entries that remain, or be 0 when none do.
TEST_F(ListHelpersTest, RemovingAnEntryByIndexKeepsTheHighlightOnAnEntry) {
    struct Case {
        const char* what;
        uint32_t entries;
        uint16_t highlight, index;
        std::vector<int> left;  // indices of the original entries, -1 for an empty slot
        uint16_t count, highlight_after;
    };
    // In the first row the highlighted entry slides from slot 2 to slot 1, and the highlight
    // follows it from 2 to 1. Left at 2, it would be past the new count of 2. An index past the
    // count changes nothing.
    const Case cases[] = {
        {"first of three, highlight on the last", 3, 2, 0, {1, 2, -1}, 2, 1},
        {"past the count", 3, 2, 5, {0, 1, 2}, 3, 2},
        {"the last, highlight on the first", 3, 0, 2, {0, 1, -1}, 2, 0},
        {"the only one", 1, 0, 0, {-1}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> entries;
        for (uint32_t i = 0; i < c.entries; i++) entries.push_back(entry());
        const uint32_t list = list_of(entries);
        kit::w16(data(list) + 0x1E, c.highlight);
        kit::call(game::ListRemoveEntry, list, c.index);
        std::vector<uint32_t> expected;
        // Turns the row's original indices into the addresses of this run's entries: {1, 2, -1}
        // becomes the second entry, the third, then 0.
        for (int i : c.left) expected.push_back(i < 0 ? 0 : entries[i]);
        EXPECT_EQ(slots(list, static_cast<uint32_t>(c.left.size())), expected) << c.what;
        EXPECT_EQ(kit::r16(data(list) + 0x20), c.count) << c.what;
        EXPECT_EQ(kit::r16(data(list) + 0x1E), c.highlight_after) << c.what;
    }
    EXPECT_TRUE(rec().calls_of("slot 1").empty());  // removed entries stay the caller's
    // Another kind: nothing.
    const uint32_t grid = kit::call(game::GridWidgetInit, new_widget(), 2).u32();
    kit::call(game::GridAppend, grid, entry());
    kit::call(game::ListRemoveEntry, grid, 0);
    // Offset 0x0C is the grid's entry count, still 1 after the refused removal.
    EXPECT_EQ(kit::r16(data(grid) + 0x0C), 1);
}

// Both helpers leave the list empty, with count and highlight at 0. They differ in what happens to
// the entries, seen through calls to the entries' recorded destructor in slot 1.
TEST_F(ListHelpersTest, ClearingEmptiesTheSlotsAndDestroyingAlsoDestroysTheEntries) {
    const uint32_t a = entry(), b = entry(), c = entry();
    uint32_t list = list_of({a, b, c});
    kit::w16(data(list) + 0x1E, 2);
    kit::call(game::ListClearEntries, list);
    EXPECT_EQ(slots(list, 3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(kit::r16(data(list) + 0x20), 0);
    EXPECT_EQ(kit::r16(data(list) + 0x1E), 0);
    // Clearing left the entries alive, so they can go into the second list below. It also means
    // that the destructor calls counted later all come from ListDestroyEntries.
    EXPECT_TRUE(rec().calls_of("slot 1").empty());

    list = list_of({a, b, c});
    // Empties the middle slot while the count stays 3, so the helper has to skip a null slot and
    // still go on to the entry after it.
    kit::w32(kit::r32(data(list) + 0x18) + 4, 0);  // slot 1 empty
    kit::w16(data(list) + 0x1E, 2);
    kit::call(game::ListDestroyEntries, list);
    const auto destroyed = rec().calls_of("slot 1");
    // Stops before the indexing below if the number of calls is wrong. Two are expected for a and
    // c, in slot order, and none for the emptied slot.
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ((std::vector<uint32_t>{destroyed[0].args[0], destroyed[0].args[1]}), (std::vector<uint32_t>{a, 3}));
    EXPECT_EQ((std::vector<uint32_t>{destroyed[1].args[0], destroyed[1].args[1]}), (std::vector<uint32_t>{c, 3}));
    // The slots must be zeroed as well, or the list would keep addresses of entries already
    // destroyed.
    EXPECT_EQ(slots(list, 3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(kit::r16(data(list) + 0x20), 0);
    EXPECT_EQ(kit::r16(data(list) + 0x1E), 0);
}

}  // namespace
}  // namespace widgettest
