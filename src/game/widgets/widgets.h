#pragma once
// Fonts and widgets: the game's bitmap fonts and text drawing, and its widget classes with
// their window list and button input.
//   widget_base.cpp   Widget: constructor, destructor, setters and getters, the child list
//                     (add, remove, update, render, destroy)
//   window_list.cpp   WidgetList and the window states: opening and closing steps,
//                     WidgetSetState, update, input, render
//   buttons.cpp       WidgetDispatchButton with its auto-repeat, the fourteen default
//                     button handlers
//   image_group.cpp   ImageWidget and WidgetGroup, the two forwarders WidgetThunkA/B
//   text_box.cpp      TextBox: the word-wrapped text widget
//   shadow_text_box.cpp  ShadowTextBox: a text box with a drop shadow
//   text_label.cpp    TextLabel: the text widget wrapped at its clip rectangle
//   text_widget.cpp   what the three text classes share (text_data.h): copying texts into
//                     their buffers, construction, destruction, set-text, colour fade,
//                     measuring and drawing
//   text_helpers.cpp  text, span and scale of a widget of any text kind
//   list_widget.cpp   ListWidget: the vertical menu with its entries array, pulsing
//                     highlight, scrolling and button callbacks (record in list_data.h)
//   grid_widget.cpp   GridWidget: entries in rows and columns with a wrapping cursor
//   scroll_pane.cpp   ScrollPane: a column of entries scrolled smoothly toward a target
//                     (both records in grid_pane_data.h)
//   entries.cpp       what the list, grid and pane share (entries.h): their entries arrays,
//                     appending, removing, drawing and destroying the entries
//   linked_widget.cpp LinkedWidget: the fading scroll arrows of a list, grid or pane
//   rect_widget.cpp   RectWidget: a flat rectangle in the widget's colour
//   tree_setters.cpp  clip, colour and position of a widget with its whole tree; swapping
//                     its picture
//   factories.cpp     the factories that make, place, colour and attach one widget
//   list_helpers.cpp  spacing, scroll step, cursor and entries of a widget of any list kind
//   font.cpp          Font and its sheets: set-up, loading and selecting sheets, glyph
//                     widths measured from the sheet's pixels
//   text_measure.cpp  glyph widths and advances, text width, wrapped text height
//   text_draw.cpp     plain, wrapped and clipped text drawing, the clipped single glyph
//   widget_call.h     the Widget record's offsets, virtual calls and render calls; image_draw.h, a picture's drawing
//   text_data.h       TextData, the text classes' game data, the shared text steps
//   list_data.h       ListData, the list's game data and layout flags
//   font_data.h       the Font and FontSheet records, glyph advances, the wrapping walk,
//                     glyph colours and the drawing of one glyph rectangle
//   dialogue.h        the dialogue engine (dialogue_tree.cpp, dialogue_commands.cpp,
//                     dialogue_walk.cpp)
//   sort.h            the game's array sort (sort.cpp)
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace widgets {

// Fonts.
inline constexpr uint8_t no_glyph = 0x2B;          // '+': neither drawn nor measured
}  // namespace widgets

// Widget base.
GAME_FUNC(WidgetInit);             // (w) -> w
namespace widgets {
// The fields WidgetInit sets, without its register traffic: for native code that stands in
// for a WidgetInit call while WidgetInit is unpatched.
void init_widget_fields(uint8_t* rdram, uint32_t w);
// ImageWidgetInit and TextLabelInit with the base steps they call by name (WidgetInit, and for
// the label WidgetSetState, WidgetSetPosition and WidgetSetColour) worked out in place: for
// them while those run as built (base_steps_unpatched), and for native code standing in for
// their own calls. Registers and stack words are as the constructor's call leaves them.
bool base_steps_unpatched();
void init_image_widget_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t image);

// A new image widget (a 124-byte block from the game's operator new) of bundle picture
// `picture`. The picture is loaded before the widget's block is taken: the order in which the
// screens that make one in a single step have always had their heap blocks.
uint32_t new_bundle_picture(uint8_t* rdram, recomp_context* ctx, uint32_t picture);
void init_text_label_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t text, uint32_t size);
// A widget's update slot called as a virtual call makes it, the children-only update of the
// group, image and label classes walked in place while it runs as built.
void update_widget(uint8_t* rdram, recomp_context* ctx, uint32_t w);
}  // namespace widgets
GAME_FUNC(WidgetDestroy);          // (w, flags)
GAME_FUNC(WidgetSetPosition);      // (w, s16 x, s16 y)
GAME_FUNC(WidgetSetWidth);         // (w, u16)
GAME_FUNC(WidgetGetWidth);         // (w) -> u16
GAME_FUNC(WidgetSetHeight);        // (w, u16)
GAME_FUNC(WidgetGetHeight);        // (w) -> u16
GAME_FUNC(WidgetSetColour);        // (w, r, g, b, a at sp+0x10)
namespace widgets {
// A widget's set-colour slot called with r, g, b in a1..a3 and a in the stack word at sp+0x10.
// Rows, frames and entries take their colour every frame: while the slot is WidgetSetColour as
// built, the four bytes are written here, with the registers and the stack word the call leaves.
void set_colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// WidgetSetColour's work on `self` as a call through call_game leaves it, for callers that have
// found the slot to be WidgetSetColour as built.
void set_colour_as_built(uint8_t* rdram, recomp_context* ctx, uint32_t self, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
}  // namespace widgets
GAME_FUNC(WidgetSetImage);         // (w, image, take size)
GAME_FUNC(WidgetSetClip);          // (w, top, left, right, bottom at sp+0x10)
GAME_FUNC(WidgetGetClip);          // (w, &top, &left, &right, &bottom at sp+0x10)
GAME_FUNC(WidgetRenderChildren);   // (w, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(WidgetDestroyChildren);  // (w)
GAME_FUNC(WidgetUpdateChildren);   // (w) -> 0
GAME_FUNC(WidgetAddChild);         // (parent, child) -> 1
GAME_FUNC(WidgetRemoveChild);      // (parent, child) -> 1 found, 0 not

// Window list and window states.
GAME_FUNC(WidgetListInit);         // (list, font) -> 1
GAME_FUNC(WidgetListDestroy);      // (list, flags)
GAME_FUNC(WidgetListUpdate);       // (list, u8 passes) -> u8 code
GAME_FUNC(WidgetListClose);        // (list, w) -> 1 found, 0 not
GAME_FUNC(WidgetListSendInput);    // (list, event) -> handler result or 0
GAME_FUNC(WidgetListAppend);       // (list, w) -> 1
GAME_FUNC(WidgetListPopLast);      // (list) -> w or 0
GAME_FUNC(WidgetListGetLast);      // (list) -> last
GAME_FUNC(WidgetListRemove);       // (list, w) -> 1 found, 0 not
GAME_FUNC(WidgetListRender);       // (list, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(WidgetOpenStep);         // (w) -> u8 code
GAME_FUNC(WidgetOpenChildren);     // (w) -> u8 code
GAME_FUNC(WidgetCloseStep);        // (w) -> u8 code
GAME_FUNC(WidgetCloseChildren);    // (w) -> u8 code
GAME_FUNC(WidgetSetState);         // (w, u8 state): the whole subtree

// Buttons.
GAME_FUNC(WidgetDispatchButton);   // (w, event) -> handler result or 0
GAME_FUNC(WidgetOnUp);             // (w, held, pressed) -> callback result or 0
GAME_FUNC(WidgetOnDown);
GAME_FUNC(WidgetOnLeft);
GAME_FUNC(WidgetOnRight);
GAME_FUNC(WidgetOnA);
GAME_FUNC(WidgetOnB);
GAME_FUNC(WidgetOnStart);
GAME_FUNC(WidgetOnZ);
GAME_FUNC(WidgetOnL);
GAME_FUNC(WidgetOnR);
GAME_FUNC(WidgetOnCUp);
GAME_FUNC(WidgetOnCDown);
GAME_FUNC(WidgetOnCLeft);
GAME_FUNC(WidgetOnCRight);

// Image widget, widget group and the shared forwarders.
GAME_FUNC(ImageWidgetInit);        // (this, image or 0) -> this
GAME_FUNC(ImageWidgetDestroy);     // (this, flags)
GAME_FUNC(ImageWidgetRender);      // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(ImageWidgetGetKind);     // -> 4
GAME_FUNC(WidgetGroupInit);        // (this) -> this
GAME_FUNC(WidgetGroupDestroy);     // (this, flags)
GAME_FUNC(WidgetGroupGetKind);     // -> 3
GAME_FUNC(WidgetThunkA);           // (this) -> WidgetUpdateChildren(this)
GAME_FUNC(WidgetThunkB);           // (this, gfx, rectangle) -> WidgetRenderChildren

// Text box, shadow text box, text label.
GAME_FUNC(TextBoxInit);            // (this, text or 0, u16 size) -> this
GAME_FUNC(TextBoxDestroy);         // (this, flags)
GAME_FUNC(TextBoxRender);          // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(TextBoxGetWidth);        // (this) -> u16
GAME_FUNC(TextBoxGetHeight);       // (this) -> u16
GAME_FUNC(TextBoxSetText);         // (this, text, grow) -> 1 (stops the game when it cannot fit)
GAME_FUNC(TextBoxGetKind);         // -> 1
GAME_FUNC(ShadowTextBoxInit);      // (this, text or 0, u16 size) -> this
GAME_FUNC(ShadowTextBoxDestroy);   // (this, flags)
GAME_FUNC(ShadowTextBoxRender);    // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(ShadowTextBoxGetWidth);  // (this) -> u16
GAME_FUNC(ShadowTextBoxGetHeight); // (this) -> u16
GAME_FUNC(ShadowTextBoxSetText);   // (this, text, grow) -> 1, or 0 when it cannot fit
GAME_FUNC(ShadowTextBoxGetKind);   // -> 2
GAME_FUNC(TextLabelInit);          // (this, text or 0, u16 size) -> this
GAME_FUNC(TextLabelDestroy);       // (this, flags)
GAME_FUNC(TextLabelRender);        // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(TextLabelGetWidth);      // (this) -> u16
GAME_FUNC(TextLabelGetHeight);     // (this) -> u16
GAME_FUNC(TextLabelSetText);       // (this, text, grow) -> 1, or 0 when it cannot fit
GAME_FUNC(TextLabelGetKind);       // -> 0

// Text helpers by widget kind.
GAME_FUNC(WidgetGetText);          // (w) -> text buffer, 0 for other kinds
GAME_FUNC(WidgetSetText);          // (w, text, realloc)
GAME_FUNC(WidgetSetTextSpan);      // (w, s16 left, s16 right): a label's clip, a text box's wrap
GAME_FUNC(WidgetSetTextLeft);      // (w, s16 left)
GAME_FUNC(WidgetSetTextRight);     // (w, s16 right)
GAME_FUNC(WidgetSetTextScale);     // (w, f32 sx bits, f32 sy bits)

// List widget.
GAME_FUNC(ListWidgetInit);         // (this, u16 capacity) -> this
GAME_FUNC(ListWidgetDestroy);      // (this, flags)
GAME_FUNC(ListWidgetRender);       // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(ListWidgetUpdate);       // (this) -> 0
GAME_FUNC(ListAppend);             // (this, entry) -> 1, 0 when full or without an array
GAME_FUNC(ListRemove);             // (this, entry) -> 1 removed, 0 not found
GAME_FUNC(ListSetLayout);          // (this, u8 flags)
GAME_FUNC(func_800B046C);          // the list's GetKind: -> 8
GAME_FUNC(ListHighlightPrevious);  // Up callback (parent, this, pressed) -> 0
GAME_FUNC(ListHighlightNext);      // Down callback (parent, this, pressed) -> 0
GAME_FUNC(ListGetHighlighted);     // A callback (parent, this, pressed) -> entry or 0

// Grid widget.
GAME_FUNC(GridCursorUp);           // Up callback (parent, this, pressed) -> entry under the cursor, 0 empty
GAME_FUNC(GridCursorDown);         // Down callback
GAME_FUNC(GridCursorLeft);         // Left callback
GAME_FUNC(GridCursorRight);        // Right callback
GAME_FUNC(GridGetCursorEntry);     // A callback (parent, this, pressed) -> entry under the cursor
GAME_FUNC(GridWidgetInit);         // (this, u16 capacity) -> this
GAME_FUNC(GridWidgetDestroy);      // (this, flags)
GAME_FUNC(GridWidgetRender);       // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(GridWidgetUpdate);       // (this) -> 0
GAME_FUNC(GridAppend);             // (this, entry) -> 1, 0 when full
GAME_FUNC(GridRemove);             // (this, entry) -> 1 removed, 0 not found
GAME_FUNC(GridWidgetGetKind);      // -> 9

// Scroll pane.
GAME_FUNC(ScrollPaneDown);         // Down callback (parent, this, pressed) -> 0
GAME_FUNC(ScrollPaneUp);           // Up callback (parent, this, pressed) -> 0
GAME_FUNC(func_80041018);          // (a0, a1) -> a1: the pane's A callback hands the pane back
GAME_FUNC(ScrollPaneInit);         // (this, u8 capacity) -> this
GAME_FUNC(ScrollPaneDestroy);      // (this, flags)
GAME_FUNC(ScrollPaneRender);       // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(ScrollPaneUpdate);       // (this) -> 0
GAME_FUNC(ScrollPaneAppend);       // (this, entry) -> 1, 0 when full
GAME_FUNC(ScrollPaneRemove);       // (this, entry) -> 1 removed, 0 not found
GAME_FUNC(func_800B1630);          // the pane's GetKind: -> 11

// Linked widget (scroll arrows).
GAME_FUNC(LinkedWidgetInit);       // (this, watched, top arrow, bottom arrow, u16 height at sp+0x10) -> this
GAME_FUNC(LinkedWidgetDestroy);    // (this, flags)
GAME_FUNC(LinkedWidgetRender);     // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(LinkedWidgetUpdate);     // (this) -> 0
GAME_FUNC(LinkedWidgetGetKind);    // -> 7

// Rectangle widget.
GAME_FUNC(RectWidgetInit);         // (this) -> this: black, alpha 250
GAME_FUNC(RectWidgetInitColour);   // (this, r, g, b, a at sp+0x10) -> this
GAME_FUNC(RectWidgetDestroy);      // (this, flags)
GAME_FUNC(RectWidgetRender);       // (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(RectWidgetGetKind);      // -> 5

// Tree setters and movers (a null widget does nothing).
GAME_FUNC(WidgetReplaceImage);     // (w, image, free old)
GAME_FUNC(WidgetSetClipTree);      // (w, s16 left, top, right, bottom at sp+0x10)
GAME_FUNC(WidgetSetClipLeftTree);  // (w, s16)
GAME_FUNC(WidgetSetClipRightTree);
GAME_FUNC(WidgetSetClipTopTree);
GAME_FUNC(WidgetSetClipBottomTree);
GAME_FUNC(WidgetSetColourTree);    // (w, r, g, b, a at sp+0x10)
GAME_FUNC(WidgetSetRedTree);       // (w, u8)
GAME_FUNC(WidgetSetGreenTree);
GAME_FUNC(WidgetSetBlueTree);
GAME_FUNC(WidgetSetAlphaTree);
GAME_FUNC(WidgetMoveBy);           // (w, s16 dx, s16 dy)
GAME_FUNC(WidgetMoveTo);           // (w, s16 x, s16 y)

// Factories: each returns the new widget, attached to the parent when it is not 0.
GAME_FUNC(WidgetAddRect);          // (parent, x, y, width; height, r, g, b, a)
GAME_FUNC(WidgetAddTextLabel);     // (parent, text, x, y; r, g, b, a)
GAME_FUNC(WidgetAddTextLabelClipped);        // (parent, text, x, y; right, bottom)
GAME_FUNC(WidgetAddTextLabelClippedColour);  // (parent, text, x, y; right, bottom, r, g, b, a)
GAME_FUNC(WidgetPlaceTextBox);     // (parent, text, x, y; right, bottom, capacity)
GAME_FUNC(WidgetAddGridList);      // (parent, capacity, columns, x; y, clip l, t, r, b, r, g, b, a)
GAME_FUNC(WidgetAddImage);         // (parent, image, x, y) -> widget or 0
GAME_FUNC(WidgetAddImageSized);    // (parent, image, x0, y0; x1, y1) -> widget or 0
GAME_FUNC(WidgetAddList);          // (parent, capacity, x, y; clip l, t, r, b, r, g, b, a, steady)

// List helpers by widget kind (other kinds: nothing, getters 0).
GAME_FUNC(WidgetSetEntrySpacing);  // (w, u16 gap)
GAME_FUNC(WidgetSetScrollStep);    // (w, u8 step)
GAME_FUNC(WidgetGetSelectedEntry); // (w) -> entry under the cursor or 0
GAME_FUNC(WidgetGetSelectedIndex); // (w) -> cursor
GAME_FUNC(ListSetHighlightPulse);  // (w, r, g, b from; a from, r, g, b, a to, u16 period)
GAME_FUNC(ListRemoveEntry);        // (w, u16 index)
GAME_FUNC(ListClearEntries);       // (list)
GAME_FUNC(ListDestroyEntries);     // (list)

// Names other parts of the game use for some of these functions.
inline constexpr GameFunction ScrollListInit = ScrollPaneInit;
inline constexpr GameFunction ListCopyClip = ScrollPaneAppend;
inline constexpr GameFunction WidgetSetRowGap = WidgetSetEntrySpacing;
inline constexpr GameFunction WidgetSelectIndex = WidgetSetEntrySpacing;
inline constexpr GameFunction WidgetArrangeEntries = ListSetHighlightPulse;
inline constexpr GameFunction WidgetFindEntry = ListDestroyEntries;
inline constexpr GameFunction WidgetSetRgbTree = WidgetSetColourTree;
inline constexpr GameFunction WidgetAddImageList = WidgetAddList;
inline constexpr GameFunction ListWidgetRefreshEntry = WidgetSetText;
inline constexpr GameFunction ListAddEntryWidget = WidgetSetTextSpan;

// Fonts.
GAME_FUNC(FontInit);               // (font, u8 capacity) -> 1, 0 without a table
GAME_FUNC(FontRelease);            // (font)
GAME_FUNC(FontAddSheet);           // (font, image id, u8 rows, u8 columns) -> 1 or 0
GAME_FUNC(FontMeasureGlyphs);      // (font, image, widths, rows, columns at sp+0x10) -> 1 or 0
GAME_FUNC(FontSelectSheet);        // (font, image id) -> 1 or 0
GAME_FUNC(FontGlyphWidth);         // (font, c) -> u16
GAME_FUNC(FontGlyphAdvance);       // (font, c, f32 scale bits) -> s32
GAME_FUNC(FontTextWidth);          // (font, text, f32 scale bits) -> s32
GAME_FUNC(FontTextWidthDefault);   // (font, text) -> s32
GAME_FUNC(FontWrappedTextHeight);  // (font, text, left, right, xs, ys on the stack) -> s32
GAME_FUNC(FontWrappedTextHeightDefault);  // (font, text, left, right) -> s32
GAME_FUNC(FontDrawText);           // (font, cursor, text, x, y, xs, ys) -> pen x
GAME_FUNC(FontDrawTextDefault);    // (font, cursor, text, x, y) -> pen x
GAME_FUNC(FontDrawWrappedText);    // (font, cursor, text, x, y, wrap l/r, clip l/t/r/b, xs, ys)
GAME_FUNC(FontDrawWrappedTextDefault);
GAME_FUNC(FontDrawClippedText);    // (font, cursor, text, x, y, clip l/t/r/b, xs, ys)
GAME_FUNC(FontDrawClippedTextDefault);
GAME_FUNC(FontDrawGlyphClipped);   // (font, cursor, c, x, y, clip l/t/r/b, xs, ys) -> x + width
GAME_FUNC(FontDrawGlyphClippedDefault);

namespace widgets {
// What FontDrawText(font, cursor, text, x, y, xs, ys) draws for a text of the one character c:
// for native code that stands in for that call while FontDrawText is unpatched (the pen it
// would answer in v0 is not worked out). ctx is the call's own: its sp is the callee's.
void draw_text_char(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t cursor, uint8_t c, int32_t x,
                    int32_t y, float xs, float ys);
// What FontWrappedTextHeight(font, text, left, right, xs, ys) answers.
int32_t wrapped_text_height(uint8_t* rdram, uint32_t font, uint32_t text, int32_t left, int32_t right, float xs, float ys);
// What TextLabelGetHeight(label) does (the height field set, the measuring call's stack words
// and argument registers left, the answer in v0, also given back): for native code that stands
// in for the call while TextLabelGetHeight and FontWrappedTextHeight are unpatched, on the
// call's own ctx.
uint32_t text_label_height_in_place(uint8_t* rdram, recomp_context* ctx, uint32_t label);
}  // namespace widgets

}  // namespace game
