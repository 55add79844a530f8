// What the party menu's windows share: the frame of a title and a list, text rows, the
// inventory queries, and the destructor of the window classes.
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "party_menu/local.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {

using namespace party_menu;

namespace party_menu {
namespace {

// The frame's layout and colours.
constexpr uint32_t kLeft = 23, kTop = 70, kTitleCentre = 93, kRight = 163, kListHeight = 117;
constexpr uint32_t kRed = 130, kGreen = 80, kBlue = 80, kAlpha = 255;
constexpr uint32_t kPulseFrom[4] = {68, 42, 34, 255}, kPulseTo[4] = {151, 141, 191, 255}, kPulsePeriod = 20;

// A virtual slot of the party inventory (its method table is its first word).
uint32_t inventory_slot(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t argument) {
    const uint32_t inventory = mem_u32(rdram, party(rdram) + mem::party::inventory);
    // The entry gives both the function and a signed 16-bit offset to the object that function
    // expects. A delta of 0xFFF8 means -8, so the call receives inventory - 8; without the sign
    // extension it would receive inventory + 65528.
    const uint32_t entry = mem_u32(rdram, inventory) + mem::virtual_entry::size * slot;
    const uint32_t self = inventory + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, argument);
}

}  // namespace

uint32_t inventory_find(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    // Only the low 16 bits of the id count: 0x1000A is looked up as 0x000A. An absent id comes
    // back as not_found, so test against that and not against 0.
    return inventory_slot(rdram, ctx, 10, id & 0xFFFFu);
}

int32_t inventory_quantity(uint8_t* rdram, recomp_context* ctx, uint32_t index) {
    return static_cast<int32_t>(inventory_slot(rdram, ctx, 13, index));
}

// The list is stored in the window here but the title is only returned: a window that later
// releases its widgets has to store the title itself, as the party menu does.
uint32_t build_frame(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t size, uint32_t title_offset) {
    const uint32_t title =
        abi::call_at(rdram, ctx, fn::WidgetAddTextLabel, {window, text(rdram, title_offset), kLeft, kTop, kRed, kGreen, kBlue, kAlpha});
    const uint32_t width = static_cast<uint16_t>(widgets::call_virtual(rdram, ctx, title, widgets::slot_get_width));
    // The width is known only once the label exists, so the label is made at kLeft and then moved.
    // A width of 60 gives 93 - 30 = 63. The sum is signed because a title wider than 186 starts
    // left of zero: 200 gives -7.
    const int32_t left = static_cast<int32_t>(kTitleCentre) - static_cast<int32_t>(width / 2);
    abi::call(WidgetSetPosition, rdram, ctx, title, static_cast<uint32_t>(left), kTop);
    const uint32_t height = static_cast<uint16_t>(widgets::call_virtual(rdram, ctx, title, widgets::slot_get_height));
    // The title's height shifts both edges, so the list stays 117 high: a height of 12 gives top
    // 82 and bottom 199.
    const uint32_t top = (kTop + height) & 0xFFFFu, bottom = (kTop + kListHeight + height) & 0xFFFFu;
    const uint32_t list = abi::call_at(rdram, ctx, fn::WidgetAddList,
                               {window, size, kLeft, top, kLeft, top, kRight, bottom, kRed, kGreen, kBlue, kAlpha, 0});
    mem_u32(rdram, window + mem::party_menu_window::list) = list;
    abi::call_at(rdram, ctx, fn::ListSetHighlightPulse,
         {list, kPulseFrom[0], kPulseFrom[1], kPulseFrom[2], kPulseFrom[3], kPulseTo[0], kPulseTo[1], kPulseTo[2],
          kPulseTo[3], kPulsePeriod});
    return title;
}

uint32_t new_text_row(uint8_t* rdram, recomp_context* ctx, uint32_t row_text) {
    const uint32_t label = abi::call(operator_new, rdram, ctx, mem::widget::size);
    const uint32_t length = abi::call(strlen, rdram, ctx, row_text);
    // The size counts the closing zero, so a text of 5 characters passes 6.
    return abi::call(TextLabelInit, rdram, ctx, label, row_text, (length + 1) & 0xFFFFu);
}

uint32_t append_text_row(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t row_text, uint32_t value) {
    const uint32_t row = new_text_row(rdram, ctx, row_text);
    // The row handlers read this value back to learn what was chosen; only its low 16 bits are
    // kept.
    mem_u16(rdram, row + mem::widget::half_5e) = static_cast<uint16_t>(value);
    abi::call(ListAppend, rdram, ctx, list, row);
    return row;
}

bool close_without_list(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    // On true the window is already closing, so the A handlers skip the row lookup.
    if (mem_u32(rdram, window + mem::party_menu_window::list) != 0) return false;
    abi::call(WidgetSetState, rdram, ctx, window, 5);
    return true;
}

void show_record_screen(uint8_t* rdram, recomp_context* ctx, const RecordScreen& how, uint32_t key) {
    StackFrame locals(ctx, how.record_size);
    const uint32_t record = locals.base();
    // Cleared a word at a time, so record_size must be a multiple of 4: 40 takes ten writes, while
    // 42 would take eleven and touch 44 bytes.
    for (uint32_t i = 0; i < how.record_size; i += 4) mem_u32(rdram, record + i) = 0;
    abi::call_at(rdram, ctx, how.fill, {record, key});
    const uint32_t screen = abi::call(operator_new, rdram, ctx, 128);
    abi::call_at(rdram, ctx, how.screen, {screen, record});
    show_window(rdram, ctx, screen);
    // The record is released and its stack space given up while the screen stays open, so the
    // screen's constructor must take what it needs from the record during its own call.
    abi::call_at(rdram, ctx, how.release, {record});
}

uint32_t selected_row(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    const uint32_t list = mem_u32(rdram, window + mem::party_menu_window::list);
    // Callers treat 0 as nothing to act on, which covers a missing list without passing a null
    // list to the console routine.
    return list == 0 ? 0 : abi::call_at(rdram, ctx, fn::WidgetGetSelectedEntry, {list});
}

void show_window(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
}

}  // namespace party_menu

// One body serves eight window classes: their destructor is the group's.
GAME_FUNC(func_80002E30) { WidgetGroupDestroy(rdram, ctx); }

}  // namespace game
