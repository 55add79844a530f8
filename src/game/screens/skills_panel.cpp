// SkillsPanel: the skills tab of the character and training screens, one row for every skill
// with at least one rank (the shown member's, or a trainer's); the skill row's layout, width
// and A method, and the three member windows that lie beside them.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "hud/hud.h"
#include "party_menu/party_menu.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "widgets/entries.h"
#include "widgets/list_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using namespace screens::tabs;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Allocates a row, lets func_80036E10 build it from the record, and appends it to the list. Index
// and group are cut to one byte, so values above 255 would wrap.
uint32_t append_skill_row(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t record, uint32_t index, uint32_t group) {
    const uint32_t row = abi::call(operator_new, rdram, ctx, mem::skills_panel::row_size);
    abi::call_at(rdram, ctx, fn::func_80036E10, {row, record, index & 0xFFu, group & 0xFFu});
    // When the append returns 0, the row is passed to its own destructor here, because no list
    // would release it later.
    if (abi::call(PanelAppendEntry, rdram, ctx, list, row) == 0) call_virtual(rdram, ctx, row, slot_destructor, 3);
    return row;
}

// A part of a row takes the row's clip rectangle and alpha.
void row_part(uint8_t* rdram, recomp_context* ctx, uint32_t row, uint32_t part, int32_t x, int32_t y) {
    // Positions go through s16_word because the widget calls take signed 16-bit coordinates in
    // full argument words, so a row partly off the left edge keeps its negative x.
    abi::call(WidgetSetPosition, rdram, ctx, part, s16_word(x), s16_word(y));
    // The four bounds are copied as raw 16-bit values, so a negative bound keeps its bits.
    for (uint32_t o : {mem::widget::clip_left, mem::widget::clip_right, mem::widget::clip_top, mem::widget::clip_bottom})
        mem_u16(rdram, part + o) = mem_u16(rdram, row + o);
    mem_u8(rdram, part + mem::widget::alpha) = mem_u8(rdram, row + mem::widget::alpha);
}

}  // namespace

// Shared by the skill and spell rows: the name sits between +name_x and +right_x, in the row's
// colour and clip.
void screens::place_row_name(uint8_t* rdram, recomp_context* ctx, uint32_t row, uint32_t name, uint32_t name_x,
                             int32_t x, int32_t y, int32_t name_dx) {
    // The right bound is taken to be the half-word straight after name_x, so a row type that uses
    // this routine must keep the two fields adjacent and in that order.
    const uint32_t right_x = name_x + 2;
    // With x = 100 and name_dx = 12 the name starts at 112 and its span ends at 240; a spell row
    // passes 50, so its name runs from 150 to the same right edge.
    mem_u16(rdram, row + right_x) = static_cast<uint16_t>(x + 140);
    mem_u16(rdram, row + name_x) = static_cast<uint16_t>(x + name_dx);
    // The stored halves are read back as signed: x = -20 with name_dx = 12 is stored as 0xFFF8 and
    // comes back as -8, not 65528.
    abi::call(WidgetSetPosition, rdram, ctx, name, s16_word(mem_s16(rdram, row + name_x)), s16_word(y));
    abi::call(WidgetSetTextSpan, rdram, ctx, name, s16_word(mem_s16(rdram, row + name_x)), s16_word(mem_s16(rdram, row + right_x)));
    // This passes the address of the row's colour bytes, not a colour value.
    set_entry_colour(rdram, ctx, name, row + mem::widget::red);
    copy_clip(rdram, row, name);
}

// A trainer argument of 0 means the member's own skills. The fields that SkillsPanelBuild reads
// must be set before it is called at the end, and the panel itself is returned.
GAME_FUNC(SkillsPanelInit) {
    const uint32_t self = abi::a0(ctx), trainer = abi::a1(ctx);
    abi::call(ListPanelInit, rdram, ctx, self);
    // Stored after ListPanelInit and before the build, because the build makes virtual calls on
    // the panel to add the list and update.
    mem_u32(rdram, self + mem::widget::vtable) = mem::skills_panel_panel_vtable;
    mem_u32(rdram, self + mem::skills_panel::trainer) = trainer;
    mem_u8(rdram, self + mem::item_list::member) = mem_u8(rdram, mem::shown_member);
    if (trainer == 0) {
        const uint32_t w = abi::call(operator_new, rdram, ctx, mem::widget::size);
        const uint32_t caption = abi::call(ImageWidgetInit, rdram, ctx, w, abi::call(LoadBundleImage, rdram, ctx, 236));
        mem_u32(rdram, self + mem::item_list::caption) = caption;
        abi::call(WidgetSetPosition, rdram, ctx, caption, 158, 81);
        abi::call(WidgetAddChild, rdram, ctx, self, caption);
    }
    call_game(rdram, ctx, WidgetSetColour, {self, 130, 80, 80, 255});
    // The build takes a nonzero list field for an old list to remove and free, so a fresh panel
    // must hold 0 here.
    mem_u32(rdram, self + mem::item_list::list) = 0;
    abi::call(SkillsPanelBuild, rdram, ctx, self);
    abi::ret(ctx, self);
}

// Serves both the first build and later rebuilds. An old list gives up its view position and is
// queued for freeing, a new one is filled from the skill record, and the highlight returns only if
// it still fits.
GAME_FUNC(SkillsPanelBuild) {
    const uint32_t self = abi::a0(ctx);
    mem_u8(rdram, self + mem::item_list::member) = mem_u8(rdram, mem::shown_member);
    // The trainer word acts only as a switch here: the trainer's record comes from a global, the
    // member's from the character.
    const uint32_t record = mem_u32(rdram, self + mem::skills_panel::trainer) != 0 ? mem_u32(rdram, mem::trainer_skills)
                                                                    : mem_u32(rdram, tab_member(rdram, self) + mem::character::skills);
    // Zero covers both a first build and a highlight on the top row; in either case the new list's
    // own value is left alone.
    uint32_t highlight = 0;
    uint16_t field_10 = 0, scroll = 0;
    const bool rebuilt = mem_u32(rdram, self + mem::item_list::list) != 0;
    if (rebuilt) {
        const uint32_t old = mem_u32(rdram, self + mem::item_list::list), data = data_of(rdram, old);
        // The old list leaves the panel's children before it is queued for freeing, so the panel
        // no longer reaches it through them.
        call_virtual(rdram, ctx, self, slot_remove_child, old);
        highlight = mem_u16(rdram, data + mem::list_data::highlight);
        field_10 = mem_u16(rdram, data + mem::list_data::field_10);
        scroll = mem_u16(rdram, data + mem::list_data::scroll);
        // The queue is given the address of the list field, not the list, so the field is cleared
        // only after this call.
        call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, self + mem::item_list::list, 6, 0});
        mem_u32(rdram, self + mem::item_list::list) = 0;
    }
    const uint32_t list = abi::call(NewPanelWidget, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), mem::skills_panel::capacity);
    mem_u32(rdram, self + mem::item_list::list) = list;
    const uint32_t data = data_of(rdram, list);
    // Scroll and field_10 can go back at once, but the highlight has to wait until the number of
    // rows is known.
    if (rebuilt) {
        mem_u16(rdram, data + mem::list_data::field_10) = field_10;
        mem_u16(rdram, data + mem::list_data::scroll) = scroll;
    }
    call_game(rdram, ctx, PanelSetHighlight, {list, 68, 42, 34, 255, 151, 141, 191, 255, 20});
    call_virtual(rdram, ctx, self, slot_add_child, list);
    abi::call(ListPanelAddArrows, rdram, ctx, self);
    // A record of 0 adds no rows, and the count test below then ends the build with an empty list.
    if (record != 0) {
        // The row order is fixed by these loops: group 0 first, then group 1, then the single
        // group 2 row, at most 12 + 11 + 1 = 24 rows. Ranks are compared as signed, so a negative
        // rank is skipped like 0.
        for (uint32_t i = 0; i < 12; i++)
            if (static_cast<int32_t>(abi::call(GetSkillRank, rdram, ctx, record, i)) > 0)
                append_skill_row(rdram, ctx, list, record, i, 0);
        for (uint32_t i = 0; i < 11; i++)
            if (static_cast<int32_t>(abi::call(GetSkillRankB, rdram, ctx, record, i)) > 0)
                append_skill_row(rdram, ctx, list, record, i, 1);
        // This group has no index to loop over: the returned value itself becomes the row's index,
        // so a result of 3 appends index 3 in group 2.
        const int32_t third = static_cast<int32_t>(abi::call(GetSkillRankC, rdram, ctx, record));
        if (third > 0) append_skill_row(rdram, ctx, list, record, static_cast<uint32_t>(third), 2);
    }
    const uint32_t count = mem_u16(rdram, data + mem::list_data::count);
    // Leaving here skips the update and layout for an empty list, and keeps count - 1 below from
    // wrapping.
    if (count == 0) return;
    if (highlight != 0) {
        // With 6 rows a kept highlight of 5 stays; with 5 rows it is past the end, so highlight,
        // scroll and field_16 all go back to 0 together.
        if (highlight <= count - 1) {
            mem_u16(rdram, data + mem::list_data::highlight) = static_cast<uint16_t>(highlight);
        } else {
            mem_u16(rdram, data + mem::list_data::highlight) = 0;
            mem_u16(rdram, data + mem::list_data::scroll) = 0;
            mem_u16(rdram, data + mem::list_data::field_16) = 0;
        }
    }
    call_virtual(rdram, ctx, self, slot_update);
    abi::call(PanelLayoutEntries, rdram, ctx, list);
}

// Puts this class's vtable back before the group destructor runs, and passes the caller's flags
// through unchanged.
GAME_FUNC(func_80037880) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::skills_panel_panel_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Slot 15 of the list yields the row. On screen kind 7 the row's own slot 15 is called and the
// caller gets 0; on other screens the row is returned.
GAME_FUNC(func_80037910) {
    const uint32_t self = abi::a0(ctx), list = mem_u32(rdram, self + mem::item_list::list);
    const uint32_t row = call_virtual(rdram, ctx, list, 15);
    if (mem_u8(rdram, mem::screen_kind) == 7 && row != 0) {
        call_virtual(rdram, ctx, row, 15);
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, row);
}

// Always the member's own record, also on a trainer's panel: the window shows what the member
// would gain.
GAME_FUNC(func_80037994) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t row = call_virtual(rdram, ctx, mem_u32(rdram, self + mem::item_list::list), 15);
    // Without a row no window opens, and the result is 0 either way.
    if (row != 0) {
        const uint32_t record = mem_u32(rdram, tab_member(rdram, self) + mem::character::skills);
        // The skill is named by the row's half_5e, so that field must keep identifying the skill
        // for as long as the row can be picked.
        const uint32_t window = abi::call(SkillDetailsScreen, rdram, ctx, abi::call(operator_new, rdram, ctx, 128), record,
                                          mem_u16(rdram, row + mem::widget::half_5e));
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800371E0) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::skills_panel_row_vtable;
    abi::call(WidgetDestroy, rdram, ctx, self, abi::a1(ctx));
}

// Lays the parts out from the row's x: icon at +0, name at +12, rank at +79, difference at +95.
// For x = 100 that is 100, 112, 179 and 195.
GAME_FUNC(func_8003723C) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t name = mem_u32(rdram, self + mem::skills_panel::name);
    // The name pointer tells whether the row has its parts; without it nothing is placed, but the
    // children are still updated.
    if (name != 0) {
        const int32_t x = mem_s16(rdram, self + mem::widget::x), y = mem_s16(rdram, self + mem::widget::y);
        if (const uint32_t icon = mem_u32(rdram, self + mem::skills_panel::icon); icon != 0) row_part(rdram, ctx, self, icon, x, y);
        if (const uint32_t diff = mem_u32(rdram, self + mem::skills_panel::difference); diff != 0)
            row_part(rdram, ctx, self, diff, x + 95, y);
        if (const uint32_t rank = mem_u32(rdram, self + mem::skills_panel::rank); rank != 0) row_part(rdram, ctx, self, rank, x + 79, y);
        place_row_name(rdram, ctx, self, name, mem::skills_panel::name_x, x, y, 12);
    }
    abi::call(WidgetUpdateChildren, rdram, ctx, self);
    abi::ret(ctx, 0);
}

// The width is that of the clip rectangle, not of the text: bounds 40 and 260 give 220. A row
// without a name reports 0.
GAME_FUNC(func_800373B0) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t name = mem_u32(rdram, self + mem::skills_panel::name);
    abi::ret(ctx, name != 0 ? static_cast<uint16_t>(mem_u16(rdram, self + mem::widget::clip_right) - mem_u16(rdram, self + mem::widget::clip_left))
                            : 0u);
}

// Repeats the step of func_80037910 one level down: on screen kind 7 the rank widget's slot 15 is
// called and 0 returned, otherwise the rank widget itself is the result.
GAME_FUNC(func_800373E0) {
    const uint32_t self = abi::a0(ctx), rank = mem_u32(rdram, self + mem::skills_panel::rank);
    if (mem_u8(rdram, mem::screen_kind) == 7) {
        if (rank != 0) call_virtual(rdram, ctx, rank, 15);
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, rank);
}

// This method and the next two read the shown member at the time of the call, not a panel's stored
// copy, and return 0 whatever the opened window gives.
GAME_FUNC(func_8003749C) {
    abi::call(func_80002E50, rdram, ctx, mem_u8(rdram, mem::shown_member));
    abi::ret(ctx, 0);
}
GAME_FUNC(func_800374C4) {
    abi::call(OpenPartyMenu, rdram, ctx, mem_u8(rdram, mem::shown_member));
    abi::ret(ctx, 0);
}
GAME_FUNC(func_800374EC) {
    abi::call(OpenSkillItemList, rdram, ctx, mem_u8(rdram, mem::shown_member));
    abi::ret(ctx, 0);
}

}  // namespace game
