#pragma once
// The game's screens.
//   standins.cpp     the least bodies of the routines the boot and frame code call, until
//                    this area's own code takes their place
//   window_frame.cpp BuildWindowFrame: the black nine-piece border of the game's boxes
//   text_popup.cpp   the framed text pop-up that fades in, waits for a button and fades out;
//                    two button callbacks of the text-list page
//   menu_window.cpp  MenuWindow: a list in a nine-piece frame, with its small methods
//   message_box.cpp  the conversation's message box: its two layouts, the page skins, closing,
//                    suspending and resuming, two of its buttons
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace screens {
// The game's window list (a WidgetList), and the close handler the screen mode calls with a
// window that a window's input handed back.
inline constexpr uint32_t window_list = 0x800D9690;
inline constexpr uint32_t close_handler = 0x800DE9A0;
inline constexpr uint32_t saved_close_handler = 0x800DF010;
inline constexpr uint32_t close_window_fn = 0x80045640;  // removes a window from the list, destroys it
inline constexpr uint32_t free_queue = 0x800D96B0;

// Pictures of the nine frame pieces.
inline constexpr uint16_t frame_centre = 0x1C4, frame_top = 0x1C3, frame_bottom = 0x1C2, frame_left = 0x1C0,
                          frame_right = 0x1C1, frame_top_left = 0x1BC, frame_top_right = 0x1BD,
                          frame_bottom_left = 0x1BF, frame_bottom_right = 0x1BE;

// Text pop-up.
inline constexpr uint32_t popup_target_alpha = 0x800DEAF0;  // u8, shared by every pop-up opening
inline constexpr uint32_t popup_open_step = 0x80044B80, popup_close_step = 0x80044BF4;
inline constexpr uint32_t popup_close_request = 0x80044C5C;
inline constexpr uint32_t popup_fade_step = 90;

// Menu window (176 bytes).
inline constexpr uint32_t menu_window_vtable = 0x800D1050;
namespace mw {
inline constexpr uint32_t list = 0x7C, centre = 0x80, left = 0x84, top = 0x88, right = 0x8C, bottom = 0x90;
inline constexpr uint32_t top_left = 0x94, top_right = 0x98, bottom_right = 0x9C, bottom_left = 0xA0;
inline constexpr uint32_t title = 0xA4, field_a8 = 0xA8, margin = 0xAA, word_ac = 0xAC;
inline constexpr uint32_t size = 0xB0;
}  // namespace mw

// Message box: the record at the word 0x800D964C and the parts of its window.
inline constexpr uint32_t message_box = 0x800D964C;
namespace mb {
inline constexpr uint32_t window = 0x04, node = 0x08, listed = 0x0C, list = 0x10, source = 0x14;
inline constexpr uint32_t suspended = 0x20, kind = 0x24;
// Conversation node bytes.
inline constexpr uint32_t node_pending = 0x110, node_ended = 0x111;
inline constexpr uint8_t no_choice = 0xFF;
}  // namespace mb
namespace parts {
inline constexpr uint32_t portrait_frame = 0x00, field_04 = 0x04, portrait = 0x08, background = 0x0C;
inline constexpr uint32_t top_edge = 0x18, text = 0x20, text_box = 0x24, choices = 0x28;
inline constexpr uint32_t size = 44;
}  // namespace parts
inline constexpr uint32_t portrait_text = 0x800D1130, page_text = 0x800D1164;
inline constexpr uint16_t portrait_frame_picture = 0xDF, default_backdrop = 0x182;
// Message-box services of this area (their bodies lie beside these functions).
inline constexpr uint32_t image_cache_create = 0x800467D8, image_cache_release = 0x800467F4,
                          image_cache_get = 0x80046884, box_layout = 0x80046B08, box_fill = 0x800472FC,
                          page_backdrop = 0x80045394;
}  // namespace screens

GAME_FUNC(ScreenOpenSound);  // (object, widget list) -> object
GAME_FUNC(GetScreenGlobal);  // (display list*) -> app mode 2: stays
GAME_FUNC(func_80082280);  // (display list*) -> app mode 3: stays
GAME_FUNC(func_80083290);  // (display list*) -> app mode 4: stays
GAME_FUNC(func_8008335C);  // -> 0: no title check passes yet
GAME_FUNC(LoadTextScreen);  // loads no text screen yet

// Window frame.
GAME_FUNC(BuildWindowFrame);  // (s16 x0, y0, x1, y1) -> the centre piece, the others its children

// Text pop-up and the text-list page's callbacks.
GAME_FUNC(FinishTextWidget);  // (text, u16 w, u16 h, r; g, b, a, four frame bytes, list flag) -> window
GAME_FUNC(func_80044B80);     // opening step (window) -> state
GAME_FUNC(func_80044970);     // Left of the text-list page (parent, page, a2, a3)
GAME_FUNC(func_80044A30);     // B of the text-list page (parent, page) -> page

// Menu window.
GAME_FUNC(MenuWindowFrame);   // (window, frame rect*, flag)
GAME_FUNC(func_8004568C);     // (window, u16 capacity, title, frame*; title*, list*, title rgba*, list rgba*, word)
GAME_FUNC(func_800459A4);     // (window, u16 capacity, u16 width, rgba*; word, u16 margin)
GAME_FUNC(ScreenListAdd);     // (window, entry) -> ListAppend's answer
GAME_FUNC(SetListSelection);  // (window, u16 index)
GAME_FUNC(func_80045ED8);     // (window) -> 0: Down to the list
GAME_FUNC(func_800466B8);     // (widget, x, y) -> its update's answer
GAME_FUNC(func_80046720);     // (window, rgba*): colours the centre piece
GAME_FUNC(func_80045530);     // (list, rgba* a, rgba* b, u8 period)
GAME_FUNC(ReleaseImageAt6C);  // (widget or 0)

// Message box.
GAME_FUNC(MessageBoxPartsInit);    // (parts, -, u8 kind, u8 mode) -> parts
GAME_FUNC(MessageBoxPageInit);     // (parts, u8 mode)
GAME_FUNC(MessageBoxPartsFree);    // (parts, flags)
GAME_FUNC(MessageBoxBuildWindow);  // (box, u8 mode)
GAME_FUNC(MessageBoxPageSkin);     // (box, u8 mode)
GAME_FUNC(MessageBoxClose);        // (box) -> 1
GAME_FUNC(MessageBoxSuspend);      // (box) -> 1
GAME_FUNC(MessageBoxChoice);       // (box) -> 0 or the fill step's answer
GAME_FUNC(func_80048250);          // Up of the box window (parent, window)
GAME_FUNC(func_80048354);          // B of a kind-4 box window (parent, window)
}  // namespace game
