#pragma once
// The party menu's small windows, opened for one party member from the game's menus: the
// skill-item list, the skill-level list, and the three-option party menu with its member,
// action and string sub-lists. Each is a pop-up window (a widget group) with a title label
// and a list widget, appended to the main window list and driven by the virtual handlers of
// its class (method tables in the game data).
//   frame.cpp         what every window shares: the title and list frame, text rows, the
//                     party and inventory queries, the destructor of eight window classes
//   skill_items.cpp   the skill-item list: opener, usability test, constructor, use and
//                     details handlers
//   skill_levels.cpp  the skill-level list: creator, table lookup, goods tests, constructor,
//                     confirm and details handlers, the answer texts
//   party_screen.cpp  the party menu: opener, constructor, row callbacks, the sub-lists and
//                     their member rows, the actions the rows run
//   local.h           the helpers the files share
#include <cstdint>

#include "recomp/context.h"
#include "memory/records/widgets.h"

namespace game {

namespace party_menu {

// Game data tables.
inline constexpr uint32_t skill_item_size = 6, skill_item_count = 5;

// The windows' fields are mem::party_menu_window's (memory/records/widgets.h); a row of their
// lists is a text label whose A callback (mem::widget::a_callback) runs it, with its extra
// argument in the u8 mem::widget::byte_5c and its row value in the u16 mem::widget::half_5e.

// The windows' texts are words of the common text table (mem::main_texts, memory/records/text.h).

// Rows of the skill-item table.
inline constexpr uint32_t si_item = 0, si_armour = 2, si_argument = 3, si_rank = 4;
// Rows of the skill-level table are mem::skill_level_entry (memory/records/characters.h).
inline constexpr uint32_t potion_kind = 0x1000;  // item id = row id | potion_kind
inline constexpr int32_t stack_limit = 99;

// Console addresses of the routines of other areas the windows call.

}  // namespace party_menu

// Skill-item list.
GAME_FUNC(OpenSkillItemList);            // (u8 member index)
GAME_FUNC(CanUseSkillItems);             // (member index) -> 1 or 0
GAME_FUNC(func_80002A08);                // (window of 132 bytes, member index) -> window
GAME_FUNC(SkillItemListUse);             // method (window) -> 0
GAME_FUNC(SkillItemListShowCharacter);   // method (window) -> 0
GAME_FUNC(func_80002E30);                // destructor of eight window classes: (window, flags)

// Skill-level list.
GAME_FUNC(func_80002E50);                // (u8 member index) -> the new window
GAME_FUNC(FindSkillLevelEntry);          // (u8 id) -> table entry or 0
GAME_FUNC(PartyHasGoods);                // (u8 count, u16 goods position) -> 1 or 0
GAME_FUNC(HasEntryGoods);                // (table entry) -> 1 or 0
GAME_FUNC(SkillLevelListInit);           // (window of 132 bytes, member index) -> window
GAME_FUNC(func_800031F4);                // confirm method (window) -> 0
GAME_FUNC(func_80003344);                // details method (window) -> 0
GAME_FUNC(func_800033C4);                // (u8 n) -> text
GAME_FUNC(func_80003404);                // (u8 n) -> text
GAME_FUNC(PickGoodsLabel);               // (any, u8 n) -> text

// Party menu.
GAME_FUNC(OpenPartyMenu);                // (u8 member index) -> the new window
GAME_FUNC(func_800034EC);                // row callbacks: (parent, row) -> 0
GAME_FUNC(PartyMenuOption2);
GAME_FUNC(PartyMenuOption3);
GAME_FUNC(MemberRowSelected);
GAME_FUNC(ActionRowSelected);
GAME_FUNC(func_800035B4);
GAME_FUNC(StringRowSelected);
GAME_FUNC(PartyMenuInit);                // (window of 136 bytes, member index) -> window
GAME_FUNC(MenuActivateSelected);         // method (window) -> 0
GAME_FUNC(func_800038C4);                // close method (window) -> 0
GAME_FUNC(MemberListInit);               // (window, any)
GAME_FUNC(func_80003AB8);                // (window, any)
GAME_FUNC(func_80003C84);                // (window, any)
GAME_FUNC(func_80003E50);                // (window, character, u16 slot, callback)
GAME_FUNC(func_8000407C);                // (window, row value)
GAME_FUNC(DoActionRow);                  // (window, u8 row)
GAME_FUNC(StringListInit);               // (window, s32 extra)
GAME_FUNC(func_800042C0);                // (window, row value, u8 extra)
GAME_FUNC(MenuReleaseWidgets);           // (window)
GAME_FUNC(AddStringRow);                 // (window, row index, u8 extra)

}  // namespace game
