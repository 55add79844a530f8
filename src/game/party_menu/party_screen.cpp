// The party menu: three options for one party member, each rebuilding the window as a
// sub-list (members to lay hands on, members to heal with a herb, members and then the six
// statistics to restore with a herb) whose rows run the member's action.
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/printf/printf.h"
#include "party_menu/local.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace game {

using namespace party_menu;

namespace {

constexpr uint32_t kRowEntries = 3, kPictureSize = 25, kTextLeft = kPictureSize + 5, kHitPointsTop = 12;
constexpr uint32_t kHitPointsBuffer = 64;
constexpr uint32_t kStringRows = 6;

uint32_t open_menu(uint8_t* rdram) { return mem_u32(rdram, mem::open_party_menu); }
uint32_t value_of(uint8_t* rdram, uint32_t row) { return mem_u16(rdram, row + mem::widget::half_5e); }

// The window rebuilt as a sub-list: the old title and list go, a new frame comes.
void rebuild(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t size, uint32_t title) {
    abi::call(MenuReleaseWidgets, rdram, ctx, window);
    mem_u32(rdram, window + mem::party_menu_window::title) = build_frame(rdram, ctx, window, size, title);
}

// One row per party slot holding a living character (the window's own member left out when
// asked), each with the slot number as its value.
void party_rows(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t callback, bool skip_own) {
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint32_t character = member(rdram, slot);
        if (character == 0 || abi::call_at(rdram, ctx, fn::IsDead, {character}) != 0) continue;
        if (skip_own && slot == window_member(rdram, window)) continue;
        call_game(rdram, ctx, func_80003E50, {window, character, slot, callback});
    }
}

// A party action of the window's member: its answer is shown in a box on the window.
void act(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t action, uint32_t target, uint32_t detail = 0) {
    const uint32_t reply = abi::call_at(rdram, ctx, action, {party(rdram), window_member(rdram, window), target & 0xFFu, detail & 0xFFu});
    abi::call_at(rdram, ctx, fn::BuildTextBox, {window, reply});
}

}  // namespace

GAME_FUNC(OpenPartyMenu) {
    const uint32_t slot = abi::a0(ctx) & 0xFFu;  // read before operator new takes the registers
    const uint32_t window = abi::call(operator_new, rdram, ctx, 136);
    abi::call(PartyMenuInit, rdram, ctx, window, slot);
    mem_u32(rdram, mem::open_party_menu) = window;
    show_window(rdram, ctx, window);
    abi::ret(ctx, window);
}

GAME_FUNC(PartyMenuInit) {
    const uint32_t window = abi::a0(ctx), slot = abi::a1(ctx);
    abi::call_at(rdram, ctx, fn::PopupWindowInit, {window, slot});
    mem_u32(rdram, window + mem::widget::vtable) = mem::party_menu_vtable;
    mem_u32(rdram, window + mem::party_menu_window::title) = build_frame(rdram, ctx, window, 3, mem::main_texts::party_title);
    const uint32_t list = mem_u32(rdram, window + mem::party_menu_window::list);
    constexpr uint32_t kOptions[3][2] = {
        {mem::main_texts::members_title, fn::func_800034EC}, {mem::main_texts::actions_title, fn::PartyMenuOption2}, {mem::main_texts::strings_title, fn::PartyMenuOption3}};
    for (const auto& option : kOptions)
        mem_u32(rdram, append_text_row(rdram, ctx, list, text(rdram, option[0]), 0) + mem::widget::a_callback) = option[1];
    abi::ret(ctx, window);
}

// Row callbacks (parent, row): they act on the open party menu.
GAME_FUNC(func_800034EC) {
    abi::call(MemberListInit, rdram, ctx, open_menu(rdram), abi::a1(ctx));
    abi::ret(ctx, 0);
}
GAME_FUNC(PartyMenuOption2) {
    abi::call(func_80003AB8, rdram, ctx, open_menu(rdram), abi::a1(ctx));
    abi::ret(ctx, 0);
}
GAME_FUNC(PartyMenuOption3) {
    abi::call(func_80003C84, rdram, ctx, open_menu(rdram), abi::a1(ctx));
    abi::ret(ctx, 0);
}
GAME_FUNC(MemberRowSelected) {
    abi::call(func_8000407C, rdram, ctx, open_menu(rdram), value_of(rdram, abi::a1(ctx)));
    abi::ret(ctx, 0);
}
GAME_FUNC(ActionRowSelected) {
    abi::call(DoActionRow, rdram, ctx, open_menu(rdram), value_of(rdram, abi::a1(ctx)));
    abi::ret(ctx, 0);
}
GAME_FUNC(func_800035B4) {
    abi::call(StringListInit, rdram, ctx, open_menu(rdram), value_of(rdram, abi::a1(ctx)));
    abi::ret(ctx, 0);
}
GAME_FUNC(StringRowSelected) {
    const uint32_t row = abi::a1(ctx);
    abi::call(func_800042C0, rdram, ctx, open_menu(rdram), value_of(rdram, row), mem_u8(rdram, row + mem::widget::byte_5c));
    abi::ret(ctx, 0);
}

// A: the selected row's own A action.
GAME_FUNC(MenuActivateSelected) {
    const uint32_t window = abi::a0(ctx);
    const uint32_t row = close_without_list(rdram, ctx, window) ? 0 : selected_row(rdram, ctx, window);
    if (row != 0) widgets::call_virtual(rdram, ctx, row, 15);
    abi::ret(ctx, 0);
}

GAME_FUNC(func_800038C4) {
    mem_u32(rdram, mem::open_party_menu) = 0;
    abi::call_at(rdram, ctx, fn::PopupWindowConfirm, {abi::a0(ctx)});
    abi::ret(ctx, 0);
}

GAME_FUNC(MemberListInit) {
    const uint32_t window = abi::a0(ctx);
    rebuild(rdram, ctx, window, 4, mem::main_texts::members_title);
    party_rows(rdram, ctx, window, fn::MemberRowSelected, true);
}

GAME_FUNC(func_80003AB8) {
    const uint32_t window = abi::a0(ctx);
    rebuild(rdram, ctx, window, 4, mem::main_texts::actions_title);
    party_rows(rdram, ctx, window, fn::ActionRowSelected, false);
}

GAME_FUNC(func_80003C84) {
    const uint32_t window = abi::a0(ctx);
    rebuild(rdram, ctx, window, 4, mem::main_texts::strings_title);
    party_rows(rdram, ctx, window, fn::func_800035B4, false);
}

// A member's row: picture, name and hit points, with the callback and the slot number.
GAME_FUNC(func_80003E50) {
    const uint32_t window = abi::a0(ctx), character = abi::a1(ctx), slot = abi::a2(ctx) & 0xFFFFu,
                   callback = abi::a3(ctx);
    if (character == 0) return;
    const uint32_t row = abi::call_at(rdram, ctx, fn::InitEntryList, {abi::call(operator_new, rdram, ctx, 136), kRowEntries});

    const uint32_t picture_id =
        abi::call_at(rdram, ctx, fn::GetIdImage, {mem_u32(rdram, mem::entity_table), mem_u16(rdram, character + mem::character::id)});
    const uint32_t picture = widgets::new_bundle_picture(rdram, ctx, picture_id);
    abi::call(WidgetSetWidth, rdram, ctx, picture, kPictureSize);
    abi::call(WidgetSetHeight, rdram, ctx, picture, kPictureSize);
    abi::call_at(rdram, ctx, fn::AddEntryToList, {row, picture, 0, 0, 0});

    const uint32_t name = new_text_row(rdram, ctx, mem_u32(rdram, character + mem::character::name));
    abi::call_at(rdram, ctx, fn::AddEntryToList, {row, name, kTextLeft, 0, 1});

    {
        StackFrame locals(ctx, kHitPointsBuffer);
        const uint32_t buffer = locals.base();
        const uint32_t hp = abi::call_at(rdram, ctx, fn::GetHP, {character});
        const uint32_t max_hp = abi::call_at(rdram, ctx, fn::GetMaxHP, {character});
        call_game(rdram, ctx, sprintf, {buffer, text(rdram, mem::main_texts::hit_points), hp, max_hp});
        const uint32_t hit_points = new_text_row(rdram, ctx, buffer);
        abi::call_at(rdram, ctx, fn::AddEntryToList, {row, hit_points, kTextLeft, kHitPointsTop, 1});
    }

    mem_u32(rdram, row + mem::widget::a_callback) = callback;
    mem_u16(rdram, row + mem::widget::half_5e) = static_cast<uint16_t>(slot);
    abi::call(ListAppend, rdram, ctx, mem_u32(rdram, window + mem::party_menu_window::list), row);
}

GAME_FUNC(func_8000407C) {
    act(rdram, ctx, abi::a0(ctx), fn::LayHands, abi::a1(ctx));
}

GAME_FUNC(DoActionRow) {
    act(rdram, ctx, abi::a0(ctx), fn::HealWithHerb, abi::a1(ctx));
}

GAME_FUNC(StringListInit) {
    const uint32_t window = abi::a0(ctx), extra = abi::a1(ctx);
    rebuild(rdram, ctx, window, 7, mem::main_texts::strings_title);
    for (uint32_t i = 0; i < kStringRows; i++) abi::call(AddStringRow, rdram, ctx, window, i, extra & 0xFFu);
}

// The healer restores statistic `row value` of the member in slot `extra`.
GAME_FUNC(func_800042C0) {
    act(rdram, ctx, abi::a0(ctx), fn::RestoreStatWithHerb, abi::a2(ctx), abi::a1(ctx));
}

// The title and the list are destroyed and forgotten. Both are children of the window, so
// each leaves the window's child list first: the window must not keep freed widgets.
GAME_FUNC(MenuReleaseWidgets) {
    const uint32_t window = abi::a0(ctx);
    for (const uint32_t field : {mem::party_menu_window::title, mem::party_menu_window::list}) {
        const uint32_t w = mem_u32(rdram, window + field);
        if (w == 0) continue;
        const uint32_t parent = mem_u32(rdram, w + mem::widget::parent);
        if (parent != 0) widgets::call_virtual(rdram, ctx, parent, widgets::slot_remove_child, w);
        widgets::call_virtual(rdram, ctx, w, widgets::slot_destructor, 3);
        mem_u32(rdram, window + field) = 0;
    }
}

GAME_FUNC(AddStringRow) {
    const uint32_t window = abi::a0(ctx), i = abi::a1(ctx), extra = abi::a2(ctx);
    const uint32_t row = append_text_row(rdram, ctx, mem_u32(rdram, window + mem::party_menu_window::list),
                                         mem_u32(rdram, mem_u32(rdram, mem::stat_names) + 4u * i), i);
    mem_u8(rdram, row + mem::widget::byte_5c) = static_cast<uint8_t>(extra);
    mem_u32(rdram, row + mem::widget::a_callback) = fn::StringRowSelected;
}

}  // namespace game
