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
//   font.cpp          Font and its sheets: set-up, loading and selecting sheets, glyph
//                     widths measured from the sheet's pixels
//   text_measure.cpp  glyph widths and advances, text width, wrapped text height
//   text_draw.cpp     plain, wrapped and clipped text drawing, the clipped single glyph
//   widget_call.h     the Widget record's offsets, virtual calls and render calls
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
// Game data and globals of the widget layer.
inline constexpr uint32_t base_vtable = 0x800D5C20;
inline constexpr uint32_t image_vtable = 0x800D5FF0;
inline constexpr uint32_t group_vtable = 0x800D60C0;
inline constexpr uint32_t list_font_copy = 0x800E4B60;  // u32, written, never read here
inline constexpr uint32_t free_queue = 0x800E4B64;      // u32: address of the deferred free queue
inline constexpr uint32_t widget_font = 0x800E4B70;     // u32: the Font text widgets draw with
inline constexpr uint32_t fade = 0x800E4B78;            // f32: interface fade factor
inline constexpr uint32_t repeat_started = 0x800E4B7C;  // s32
inline constexpr uint32_t repeat_countdown = 0x800E4B80;  // u8
inline constexpr uint32_t repeat_held = 0x800E6B50;     // u32
inline constexpr uint32_t image_thresholds = 0x800D5FE0;  // 4 x f32, red green blue alpha

// Fonts.
inline constexpr uint32_t char_map = 0x800E4AA0;   // byte c: glyph of character code c
inline constexpr uint8_t no_glyph = 0x2B;          // '+': neither drawn nor measured
inline constexpr uint32_t font_tag = 0x800D5980;
inline constexpr uint32_t font_default_scale = 0x800D5984;  // f32
inline constexpr uint32_t draw_line_spacing = 0x800D5988;   // f32, wrapped drawing
inline constexpr uint32_t measure_line_spacing = 0x800D598C;  // f32, wrapped height
inline constexpr uint32_t ui_palette = 0x800E4B2C;  // 3 bytes an entry
}  // namespace widgets

// Widget base.
GAME_FUNC(WidgetInit);             // (w) -> w
GAME_FUNC(WidgetDestroy);          // (w, flags)
GAME_FUNC(WidgetSetPosition);      // (w, s16 x, s16 y)
GAME_FUNC(WidgetSetWidth);         // (w, u16)
GAME_FUNC(WidgetGetWidth);         // (w) -> u16
GAME_FUNC(WidgetSetHeight);        // (w, u16)
GAME_FUNC(WidgetGetHeight);        // (w) -> u16
GAME_FUNC(WidgetSetColour);        // (w, r, g, b, a at sp+0x10)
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

}  // namespace game
