#pragma once
// What the list-like widgets (ListWidget, GridWidget, ScrollPane) share: an array of entry
// widgets they own and place, draw and destroy themselves (the entries are not children in
// the widget tree), and where each class keeps that array, its capacity, count and cursor
// in its class data.
#include <cstdint>

#include "widgets/widget_call.h"

namespace game::widgets {

// Offsets in the class data; capacity, count and cursor are all `width` bytes wide.
struct EntryLayout {
    uint32_t array;  // u32: the entries array, 0 for a widget made with capacity 0
    uint32_t capacity, count, cursor;
    uint8_t width;  // 2, or 1 for the scroll pane
};
inline constexpr EntryLayout list_entries{0x18, 0x1C, 0x20, 0x1E, 2};
inline constexpr EntryLayout grid_entries{0x00, 0x04, 0x0C, 0x06, 2};
inline constexpr EntryLayout pane_entries{0x0C, 0x10, 0x12, 0x11, 1};
// The layout of a list-like kind; nullptr for every other kind.
const EntryLayout* entry_layout_of(uint32_t kind);

// A list-like widget's entries, read through its class's layout (fields are read afresh on
// every call: entries may change the list while it walks them).
class Entries {
public:
    Entries(uint8_t* rdram, uint32_t widget, const EntryLayout& layout)
        : rdram_(rdram), data_(recomp::mem_u32(rdram, widget + mem::widget::class_data)), l_(layout) {}
    uint32_t data() const { return data_; }
    uint32_t array() const { return recomp::mem_u32(rdram_, data_ + l_.array); }
    uint32_t capacity() const { return get(l_.capacity); }
    uint32_t count() const { return get(l_.count); }
    uint32_t cursor() const { return get(l_.cursor); }
    void set_count(uint32_t v) { put(l_.count, v); }
    void set_cursor(uint32_t v) { put(l_.cursor, v); }
    uint32_t at(uint32_t i) const { return recomp::mem_u32(rdram_, array() + 4 * i); }
    void set(uint32_t i, uint32_t e) { recomp::mem_u32(rdram_, array() + 4 * i) = e; }
    // The entry at index i, or 0 for an index at or past the count (or without an array).
    uint32_t entry_or_0(uint32_t i) const { return array() != 0 && i < count() ? at(i) : 0; }

private:
    uint32_t get(uint32_t off) const {
        return l_.width == 1 ? recomp::mem_u8(rdram_, data_ + off) : recomp::mem_u16(rdram_, data_ + off);
    }
    void put(uint32_t off, uint32_t v) {
        if (l_.width == 1)
            recomp::mem_u8(rdram_, data_ + off) = static_cast<uint8_t>(v);
        else
            recomp::mem_u16(rdram_, data_ + off) = static_cast<uint16_t>(v);
    }
    uint8_t* rdram_;
    uint32_t data_;
    EntryLayout l_;
};

// The five button callbacks of a list-like widget, Up, Down, Left, Right and A (console
// addresses), into its callback words.
inline void set_entry_callbacks(uint8_t* rdram, uint32_t self, const uint32_t (&callbacks)[5]) {
    for (uint32_t i = 0; i < 5; i++) recomp::mem_u32(rdram, self + mem::widget::first_button_callback + 4 * i) = callbacks[i];
}

// A zeroed array of `capacity` words on the game heap (tagged `tag`); 0 for capacity 0.
uint32_t new_entry_array(uint8_t* rdram, recomp_context* ctx, uint32_t capacity, uint32_t tag);
// The owner's clip rectangle copied into an entry: every entry clips itself with it.
void copy_clip(uint8_t* rdram, uint32_t owner, uint32_t e);
// A text box entry (kind 1 or 2) wraps its text between the owner's clip left and right.
// Gives the entry's kind (asked once: it is a pure query of the class).
uint8_t span_text_entry(uint8_t* rdram, recomp_context* ctx, uint32_t owner, uint32_t e);

// SetColour (slot 9) of an entry with the four bytes at `rgba` (red, green, blue, alpha).
void set_entry_colour(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t rgba);

// Appends e when there is room (and an array): e takes the owner's clip and then either
// runs its Update or is hidden (alpha 0) until the owner places it. 1, or 0 with e untouched.
enum class Admit { update, hidden };
uint32_t append_entry(uint8_t* rdram, recomp_context* ctx, uint32_t self, const EntryLayout& l, uint32_t e,
                      Admit how);
// Takes the first slot holding e out (the later ones move down, the freed last slot is
// cleared); 1, or 0 when e is not among the entries. e is neither destroyed nor changed.
uint32_t remove_entry(uint8_t* rdram, uint32_t self, const EntryLayout& l, uint32_t e);
// The same for the slot at `index` (below the count).
void remove_entry_at(Entries& entries, uint32_t index);
// Destroys (flags 3) and clears every non-zero slot below the count (read again after
// each entry), or below the capacity.
void destroy_entries(uint8_t* rdram, recomp_context* ctx, Entries& entries, bool whole_capacity);
// A whole destructor (slot 1) of a class with an entries array, with its own arguments (this,
// flags): its table again; when it has class data, its entries destroyed (those below the
// count, or every slot of the array), the array freed (tag `tag`) and the class data deleted;
// then WidgetDestroy.
void destroy_entry_owner(uint8_t* rdram, recomp_context* ctx, uint32_t vtable, const EntryLayout& l, uint32_t tag,
                         bool whole_capacity);
// A render (slot 8): every entry with the rectangle given (each clips itself), then the
// children. Gives the display-list end, which is also left in v0.
uint32_t render_entries_and_children(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t gfx, Rect r,
                                     const EntryLayout& l);

// One frame of the highlight pulse of a ListData (list_data.h): the counter runs up to
// period - 1 and back down to 0, and the highlight colour lies that far from the first colour
// toward the second; its alpha is also scaled by the owner's alpha divided by `alpha_scale`,
// converted with the bound `alpha_bound`. A period of 0 (a pulse never set) holds it still.
void advance_highlight_pulse(uint8_t* rdram, uint32_t owner, uint32_t data, float alpha_scale, float alpha_bound);

// The arguments of a set-pulse call (a0 the widget): start red, green, blue, alpha, end red,
// green, blue, alpha and the period, each taken as a byte.
struct PulseArgs {
    uint8_t v[9];
};
PulseArgs pulse_args(uint8_t* rdram, recomp_context* ctx);
// The pulse of a ListData set from them: the highlight starts at the start colour, the counter
// at 0 going up.
void set_highlight_pulse(uint8_t* rdram, uint32_t data, const PulseArgs& p);

}  // namespace game::widgets
