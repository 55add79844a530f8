#pragma once
// The party HUD and the widget kit of the menu screens.
//   standins.cpp      the least bodies of the routines the boot and frame code call, until
//                     this area's own code takes their place
//   panel_widget.cpp  PanelWidget: a scrolling column of rows with a pulsing current row
//   list_panel.cpp    ListPanel: caption, panel and arrow pair of the character-screen tabs
//   entry_list.cpp    EntryList: a few widgets at fixed offsets from its position; the kind
//                     query that answers 12 for many classes
//   page_stack.cpp    PageStack: a chain of pages shown one at a time, turned by sliding
//   local.h           what these files share: the records' offsets and game data
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_80026BF0);  // the HUD's one-time set-up

// Panel widget.
GAME_FUNC(NewPanelWidget);      // (this, u16 capacity) -> this
GAME_FUNC(func_800288E4);       // destructor (this, flags)
GAME_FUNC(func_800289C8);       // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_80028B00);       // update (this) -> 0
GAME_FUNC(func_80028D80);       // realign the visible rows on the panel's x (this)
GAME_FUNC(PanelLayoutEntries);  // (this): scroll the current row into view, place every row
GAME_FUNC(PanelAppendEntry);    // (this, row) -> 1, 0 when full
GAME_FUNC(func_8002911C);       // Up (this) -> 0
GAME_FUNC(func_8002917C);       // Down (this) -> 0
GAME_FUNC(func_800291E0);       // A (this) -> the current row or 0
GAME_FUNC(func_8002920C);       // height (this) -> u16 count x row 0's height
GAME_FUNC(PanelSetHighlight);   // (this, r, g, b; a, r, g, b, a, u16 period)

// List panel.
GAME_FUNC(ListPanelInit);        // (this) -> this
GAME_FUNC(ListPanelSelectById);  // (this, u16 id) -> the row or 0
GAME_FUNC(func_80030830);        // Up (this) -> the list's answer
GAME_FUNC(func_8003085C);        // Down (this) -> the list's answer
GAME_FUNC(ListPanelUpdate);      // (this) -> 0
GAME_FUNC(ListPanelAddArrows);   // (this)

// Entry list.
GAME_FUNC(InitEntryList);    // (this, u16 capacity) -> this
GAME_FUNC(func_8002B1AC);    // destructor (this, flags)
GAME_FUNC(func_8002B2BC);    // the kind query of many classes: -> 12
GAME_FUNC(func_8002B2C4);    // update (this) -> 0
GAME_FUNC(func_8002B3CC);    // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_8002B4DC);    // width (this) -> u16
GAME_FUNC(func_8002B588);    // height (this) -> u16
GAME_FUNC(func_8002B634);    // (this, u16 index) -> the entry's widget or 0
GAME_FUNC(AddEntryToList);   // (this, widget, u16 dx, u16 dy; take colour) -> 0 full, else the flag
GAME_FUNC(func_8002B6BC);    // (this, widget): remove and destroy its entry
GAME_FUNC(func_8002B7EC);    // (this, u16 index, s16 ddx, s16 ddy)
GAME_FUNC(func_8002B830);    // (this): the clip's left edge brought onto x

// Page stack.
GAME_FUNC(func_8002B86C);         // (this, u16 left, top, right; bottom) -> this
GAME_FUNC(func_8002B904);         // destructor (this, flags)
GAME_FUNC(func_8002B958);         // render (this, gfx, left, top, right, bottom) -> gfx
GAME_FUNC(func_8002BA00);         // update (this) -> 0
GAME_FUNC(PageStackPush);         // (this, page) -> the page's number, 0 for a null page
GAME_FUNC(PageStackClear);        // (this)
GAME_FUNC(PageStackNext);         // (this)
GAME_FUNC(PageStackPrev);         // (this)
GAME_FUNC(GetScreenChild80);      // (this) -> the current page
GAME_FUNC(func_8002BED0);         // (this) -> 1 while a page is leaving
GAME_FUNC(PageStackShow);         // (this)
GAME_FUNC(func_8002BFE8);         // (this, index): the page to show
GAME_FUNC(PageStackFinishLeave);  // (this)
GAME_FUNC(func_8002C068);         // StackPage base constructor (this) -> this

// Names other parts of the game use for some of these functions.
inline constexpr GameFunction PanelButtonUpdate = PanelLayoutEntries;
inline constexpr GameFunction AppendChild = PanelAppendEntry;
inline constexpr GameFunction PanelSetItem = PanelSetHighlight;
inline constexpr GameFunction ScreenDispatch = PageStackPush;
inline constexpr GameFunction ScreenKeyHandler = PageStackShow;
inline constexpr GameFunction ScreenTitleText = ListPanelInit;
inline constexpr GameFunction ScreenIconRow = ListPanelAddArrows;
}  // namespace game
