// NameEntry: the window in which the player types a name by picking characters from a grid
// of keys. It edits a private copy of the name; the line above the grid shows the typed name
// with a preview of the key under the cursor at the cursor position.
#include "controller/controller.h"
#include "hud/local.h"
#include "libs/memory/memory.h"
#include "libs/printf/printf.h"
#include "util/util.h"
#include "memory/records/widgets.h"
#include "memory/memory.h"

namespace game {

namespace {
using namespace hud;
using widgets::call_virtual;

// These three helpers follow the chain from the window to its data block, to the grid and to the
// grid's own data. None checks for null, so they may only be used once NameEntryBuild has stored
// both the data block and the grid.
uint32_t entry_data(uint8_t* rdram, uint32_t window) { return mem_u32(rdram, window + mem::widget::class_data); }
uint32_t grid_of(uint8_t* rdram, uint32_t window) { return mem_u32(rdram, entry_data(rdram, window) + mem::name_entry::grid); }
uint32_t grid_data(uint8_t* rdram, uint32_t window) { return mem_u32(rdram, grid_of(rdram, window) + mem::widget::class_data); }

// The key under the grid's cursor; 0 for a key set with no keys (damaged game data), where
// nothing is previewed, placed or coloured.
uint32_t selected_key(uint8_t* rdram, uint32_t window) {
    const uint32_t gdata = grid_data(rdram, window);
    const uint32_t entries = mem_u32(rdram, gdata + mem::grid_data::entries), index = mem_u16(rdram, gdata + mem::grid_data::cursor);
    // The index test also covers an empty key set: NameEntrySetName may store a count of 0 minus
    // 1, which wraps to 65535 in the 16-bit cursor and is turned away here.
    if (entries == 0 || index >= mem_u16(rdram, gdata + mem::grid_data::count)) return 0;
    return mem_u32(rdram, entries + 4u * index);
}

}  // namespace

// The cursor picture centred on the selected key.
void hud::name_entry_place_cursor(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    const uint32_t key = selected_key(rdram, window);
    // Callers need no check of their own: without a selected key the picture simply stays where it
    // was.
    if (key == 0) return;
    const uint32_t cursor = mem_u32(rdram, entry_data(rdram, window) + mem::name_entry::cursor_picture);
    // Sizes are 16-bit results in a 32-bit register, so the upper half is masked off before
    // halving.
    const uint32_t kw = call_virtual(rdram, ctx, key, widgets::slot_get_width) & 0xFFFFu;
    const uint32_t kh = call_virtual(rdram, ctx, key, widgets::slot_get_height) & 0xFFFFu;
    const uint32_t pw = call_virtual(rdram, ctx, cursor, widgets::slot_get_width) & 0xFFFFu;
    const uint32_t ph = call_virtual(rdram, ctx, cursor, widgets::slot_get_height) & 0xFFFFu;
    // Key centre minus half the picture: a key at x 60 that is 12 wide, with a picture 20 wide,
    // gives 60 + 6 - 10 = 56. Each half is rounded down on its own.
    const int16_t x = static_cast<int16_t>(mem_s16(rdram, key + mem::widget::x) + static_cast<uint16_t>(kw >> 1) -
                                           static_cast<uint16_t>(pw >> 1));
    const int16_t y = static_cast<int16_t>(mem_s16(rdram, key + mem::widget::y) + static_cast<uint16_t>(kh >> 1) -
                                           static_cast<uint16_t>(ph >> 1));
    abi::call(WidgetSetPosition, rdram, ctx, cursor, s16_word(x), s16_word(y));
}

// Builds the window in the caller's memory and returns it. The vtable is stored after
// WidgetGroupInit, so that the window ends up with its own, and before NameEntryBuild, which
// already makes virtual calls on the window.
GAME_FUNC(NameEntryInit) {
    const uint32_t window = abi::a0(ctx), name = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, window);
    mem_u32(rdram, window + mem::widget::vtable) = mem::name_entry_vtable;
    abi::call(NameEntryBuild, rdram, ctx, window, name);
    abi::ret(ctx, window);
}

// Makes the data block, banner, key grid, edit buffer and cursor picture. The order matters:
// NameEntrySetName reads the grid, the edit buffer and the cursor picture from the data block, so
// all three must be stored before it is called.
GAME_FUNC(NameEntryBuild) {
    const uint32_t window = abi::a0(ctx), name = abi::a1(ctx);
    // The window's own colour is used for the character at the cursor position; func_8002D7E4
    // moves it up and down by the step stored below.
    mem_u8(rdram, window + mem::widget::red) = 150;
    mem_u8(rdram, window + mem::widget::green) = 150;
    mem_u8(rdram, window + mem::widget::blue) = 150;
    mem_s16(rdram, window + mem::name_entry::step) = 5;
    const uint32_t data = abi::call(operator_new, rdram, ctx, mem::name_entry::data_size);
    mem_u32(rdram, window + mem::widget::class_data) = data;
    // NameEntrySetName leaves the position alone when the name is null, so the zero stored here is
    // what that case starts from.
    mem_u8(rdram, data + mem::name_entry::position) = 0;
    for (uint32_t i = 0; i < 7; i++) mem_u32(rdram, window + mem::widget::first_button_callback + 4 * i) = mem::name_entry::callbacks[i];

    const uint32_t banner_image = load_image(rdram, ctx, 249);  // loaded before the widget's block is taken
    const uint32_t banner = abi::call(ImageWidgetInit, rdram, ctx, new_object(rdram, ctx), banner_image);
    const uint32_t bw = call_virtual(rdram, ctx, banner, widgets::slot_get_width);
    // Centres the banner on x 160: a width of 200 gives 160 - 100 = 60.
    abi::call(WidgetSetPosition, rdram, ctx, banner, s16_word(static_cast<int16_t>(160 - static_cast<uint16_t>(bw >> 1))),
              50);
    call_virtual(rdram, ctx, window, widgets::slot_add_child, banner);

    // The key set is copied into a 54-byte array: a set whose terminator lies beyond it is
    // measured within the copy, so at most 53 keys are made.
    StackFrame keys(ctx, 56);
    for (uint32_t i = 0; i < mem::name_entry::key_copy; i++) mem_u8(rdram, keys.base() + i) = mem_u8(rdram, mem::name_entry_key_set + i);
    // Stops at the terminator or at 53. The same count goes to the grid's init and bounds the loop
    // that appends the boxes, so the two always agree.
    uint32_t count = 0;
    while (count < mem::name_entry::key_copy - 1 && mem_u8(rdram, keys.base() + count) != 0) count++;
    const uint32_t grid = abi::call(GridWidgetInit, rdram, ctx, new_object(rdram, ctx), count);
    mem_u32(rdram, data + mem::name_entry::grid) = grid;
    abi::call(WidgetSetPosition, rdram, ctx, grid, 60, 110);
    mem_u16(rdram, grid + mem::widget::clip_left) = 60;
    mem_u16(rdram, grid + mem::widget::clip_right) = 260;
    const uint32_t a = mem_u8(rdram, window + mem::widget::alpha);
    // The drawing code makes the same test on the main window to choose the colours of the typed
    // name, so the two choices belong together.
    if (mem_u32(rdram, mem::smode_main_window) != 0)
        set_colour(rdram, ctx, grid, 130, 80, 80, a);
    else
        set_colour(rdram, ctx, grid, 225, 225, 225, a);
    // With 13 columns, the largest set of 53 keys fills four rows and puts one key in a fifth.
    mem_u16(rdram, mem_u32(rdram, grid + mem::widget::class_data) + mem::grid_data::columns) = 13;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t c = mem_u8(rdram, keys.base() + i);
        call_game(rdram, ctx, sprintf, {mem::text_buffer, mem::name_entry_key_format, c});
        const uint32_t box = abi::call(TextBoxInit, rdram, ctx, new_object(rdram, ctx), mem::text_buffer, 400);
        // The box carries its character as a 16-bit value. NameEntryOnA compares the whole value,
        // while the preview code reads only the low byte at half_5e + 1.
        mem_u16(rdram, box + mem::widget::half_5e) = static_cast<uint16_t>(c);
        abi::call(GridAppend, rdram, ctx, grid, box);
    }
    // Runs once all keys are in, and before NameEntrySetName reads the selected key's position and
    // size to place the cursor picture.
    call_virtual(rdram, ctx, grid, widgets::slot_update);

    // Owned by the window: func_8002CE5C frees it with the same tag.
    mem_u32(rdram, data + mem::name_entry::edit) = abi::call(HeapAlloc, rdram, ctx, mem::name_entry::edit_size, mem::name_entry_tag, 0);
    const uint32_t cursor_image = load_image(rdram, ctx, 248);  // loaded before the widget's block is taken
    const uint32_t cursor = abi::call(ImageWidgetInit, rdram, ctx, new_object(rdram, ctx), cursor_image);
    mem_u32(rdram, data + mem::name_entry::cursor_picture) = cursor;
    abi::call(NameEntrySetName, rdram, ctx, window, name);
    call_virtual(rdram, ctx, window, widgets::slot_add_child, cursor);
    call_virtual(rdram, ctx, window, widgets::slot_add_child, grid);
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

// Starts the edit over with the given name. The position is the index of the previewed character,
// so it also equals the number of characters already typed, and it stays within 0 to 9.
GAME_FUNC(NameEntrySetName) {
    const uint32_t window = abi::a0(ctx), name = abi::a1(ctx);
    const uint32_t data = entry_data(rdram, window), gdata = grid_data(rdram, window);
    const uint32_t edit = mem_u32(rdram, data + mem::name_entry::edit);
    mem_u16(rdram, gdata + mem::grid_data::cursor) = 0;
    // Clearing the whole buffer keeps the text terminated, because the code below writes no
    // terminator after the copied characters or the preview.
    abi::call(memset, rdram, ctx, edit, 0, mem::name_entry::edit_size);
    // The pointer itself is kept, not a copy. Confirming writes up to edit_size bytes through it
    // and a code word reads the old name back from it, so the buffer must outlive the window and
    // be that large.
    mem_u32(rdram, data + mem::name_entry::caller_buffer) = name;
    if (name != 0) {
        // At most ten characters are taken: the edit buffer holds ten and the terminator, and a
        // name from a save or a mod may be longer.
        uint32_t n = 0;
        while (n < mem::name_entry::edit_size - 1 && mem_u8(rdram, name + n) != 0) {
            mem_u8(rdram, edit + n) = mem_u8(rdram, name + n);
            n++;
        }
        // A name of nine or ten characters leaves the position on the last slot, 9. No preview is
        // written there, so a tenth character survives.
        if (n >= 9) {
            mem_u8(rdram, data + mem::name_entry::position) = 9;
            const uint16_t keys = mem_u16(rdram, gdata + mem::grid_data::count);
            mem_u16(rdram, gdata + mem::grid_data::cursor) = static_cast<uint16_t>(keys - 1);  // the end key
        } else {
            mem_u8(rdram, data + mem::name_entry::position) = static_cast<uint8_t>(n);
            // The preview: the character of the selected key, the first.
            const uint32_t key = selected_key(rdram, window);
            // For the name ROSE the position is 4; if the first key is A, the buffer then reads
            // ROSEA, with the last A only a preview.
            if (key != 0) mem_u8(rdram, edit + n) = mem_u8(rdram, key + mem::widget::half_5e + 1);
        }
    }
    name_entry_place_cursor(rdram, ctx, window);
}

// Draws the typed name glyph by glyph, then the children. Returns the result of
// WidgetRenderChildren.
GAME_FUNC(func_8002D464) {
    const uint32_t window = abi::a0(ctx), gfx = abi::a1(ctx);
    const widgets::Rect r = widgets::render_rect(rdram, ctx);
    const uint32_t data = entry_data(rdram, window), edit = mem_u32(rdram, data + mem::name_entry::edit);
    const uint8_t a = mem_u8(rdram, window + mem::widget::alpha);
    const uint32_t key = selected_key(rdram, window);
    // The selected key is blackened before the children are drawn at the end, so the change shows
    // in this same frame.
    if (key != 0) {
        mem_u8(rdram, key + mem::widget::red) = 0;
        mem_u8(rdram, key + mem::widget::green) = 0;
        mem_u8(rdram, key + mem::widget::blue) = 0;
        mem_u8(rdram, key + mem::widget::alpha) = a;
    }

    const uint32_t font = mem_u32(rdram, mem::game_font_pointer);
    const int32_t w = static_cast<int32_t>(abi::call(FontTextWidthDefault, rdram, ctx, font, edit));
    // The measured text includes the preview, so the line recentres as characters are added: a
    // width of 90 starts at 160 - 45 = 115, to which the window's x is added below.
    int16_t x = static_cast<int16_t>(160 - w / 2);
    const int16_t wx = mem_s16(rdram, window + mem::widget::x);
    const int16_t y = static_cast<int16_t>(mem_s16(rdram, window + mem::widget::y) + 85);
    const float bright = load_f32(rdram, mem::fade);
    const bool framed = mem_u32(rdram, mem::smode_main_window) != 0;
    const uint32_t position = mem_u8(rdram, data + mem::name_entry::position);
    StackFrame frame(ctx, 8);
    // The glyph calls get the address of this word instead of its value. It is read back after the
    // loop, so that the children's drawing continues from whatever the glyph calls left there.
    mem_u32(rdram, frame.base()) = gfx;
    for (uint32_t i = 0; i < mem::name_entry::edit_size - 1; i++) {
        const uint8_t c = mem_u8(rdram, edit + i);
        if (c == 0) break;
        float red, green, blue, alpha = a;
        if (i == position) {
            red = mem_u8(rdram, window + mem::widget::red);
            green = mem_u8(rdram, window + mem::widget::green);
            blue = mem_u8(rdram, window + mem::widget::blue);
        } else if (framed) {
            red = load_f32(rdram, mem::name_entry_c_framed_red);
            green = blue = load_f32(rdram, mem::name_entry_c_framed_green_blue);
        } else {
            red = green = blue = load_f32(rdram, mem::name_entry_c_plain);
        }
        // The fade scales alpha as well as the colours, so at 0.5 a channel of 200 becomes 100.
        mem_u8(rdram, font + mem::font::red) = colour_byte(red * bright);
        mem_u8(rdram, font + mem::font::green) = colour_byte(green * bright);
        mem_u8(rdram, font + mem::font::blue) = colour_byte(blue * bright);
        mem_u8(rdram, font + mem::font::alpha) = colour_byte(alpha * bright);
        uint8_t glyph = c;
        // A capital is drawn small unless it comes first or follows a space, so MARY ANN appears
        // as Mary Ann. The buffer keeps its capitals here; confirm makes the same change in the
        // buffer itself.
        if (c >= 'A' && c <= 'Z' && i != 0 && mem_u8(rdram, edit + i - 1) != ' ') glyph = static_cast<uint8_t>(c + 0x20);
        call_game(rdram, ctx, FontDrawGlyphClippedDefault,
                  {font, frame.base(), glyph, s16_word(static_cast<int16_t>(wx + x)), s16_word(y), s16_word(r.left),
                   s16_word(r.top), s16_word(r.right), s16_word(r.bottom)});
        // Advances by the glyph really drawn, after the change of case.
        x = static_cast<int16_t>(x + abi::call(FontGlyphWidth, rdram, ctx, font, glyph));
    }
    abi::ret(ctx, call_game(rdram, ctx, WidgetRenderChildren,
                            {window, mem_u32(rdram, frame.base()), s16_word(r.left), s16_word(r.top), s16_word(r.right),
                             s16_word(r.bottom)}));
}

// Per-update step of the colour pulse. Returns 0.
GAME_FUNC(func_8002D7E4) {
    const uint32_t window = abi::a0(ctx);
    // The unsigned byte subtraction tests both ends at once: red below 100 wraps to a large value,
    // and red above 225 gives 126 or more. From 150 in steps of 5, red climbs to 230, turns, falls
    // to 95 and turns again.
    if (static_cast<uint8_t>(mem_u8(rdram, window + mem::widget::red) - 100) >= 126)
        mem_s16(rdram, window + mem::name_entry::step) = static_cast<int16_t>(-mem_s16(rdram, window + mem::name_entry::step));
    // The low byte of the big-endian step is enough for byte arithmetic: -5 is 251 there, and 230
    // + 251 wraps to 225.
    const uint8_t step = mem_u8(rdram, window + mem::name_entry::step + 1);
    for (uint32_t c : {mem::widget::red, mem::widget::green, mem::widget::blue}) mem_u8(rdram, window + c) = static_cast<uint8_t>(mem_u8(rdram, window + c) + step);
    abi::call(WidgetUpdateChildren, rdram, ctx, window);
    abi::ret(ctx, 0);
}

// Destructor. Only the edit buffer and the data block are released directly; the caller's name
// buffer is not touched.
GAME_FUNC(func_8002CE5C) {
    const uint32_t window = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, window + mem::widget::vtable) = mem::name_entry_vtable;
    const uint32_t data = entry_data(rdram, window);
    if (data != 0) {
        // The edit buffer goes first, because its pointer is stored in the data block that is
        // deleted next.
        const uint32_t edit = mem_u32(rdram, data + mem::name_entry::edit);
        if (edit != 0) {
            abi::call(HeapFree, rdram, ctx, edit, mem::name_entry_tag, 0);
            mem_u32(rdram, data + mem::name_entry::edit) = 0;
        }
        abi::call(operator_delete, rdram, ctx, data);
    }
    mem_u32(rdram, window + mem::widget::class_data) = 0;
    abi::call(WidgetGroupDestroy, rdram, ctx, window, flags);
}

}  // namespace game
