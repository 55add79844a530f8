// The pop-up window class of the small menu windows (a widget group whose contents the HUD
// code builds, forwarding Up and Down to a list when one is set), and the message box that
// shows a short text on such a window and tells it when a button closes the box.
#include "events/local.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

GAME_FUNC(PopupWindowInit) {
    const uint32_t self = abi::a0(ctx), value = abi::a1(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::popup_vtable;
    mem_u32(rdram, self + mem::popup_window::value) = value;
    mem_u32(rdram, self + mem::popup_window::list) = 0;
    abi::call_at(rdram, ctx, fn::DetailsWindowFrame, {self});
    abi::ret(ctx, self);
}

GAME_FUNC(PopupWindowConfirm) {
    const uint32_t self = abi::a0(ctx);
    call_game(rdram, ctx, PlaySoundEffect,
              {mem::sound_manager, popup_confirm_sound, float_word(0.0f), float_word(1.0f), popup_sound_life, 0});
    abi::call(WidgetSetState, rdram, ctx, self, state_closing);
    abi::ret(ctx, 0);
}

// Up and Down go to the list with the button registers as they came.
GAME_FUNC(PopupWindowUp) {
    const uint32_t list = mem_u32(rdram, abi::a0(ctx) + mem::popup_window::list);
    if (list != 0) call_widget(rdram, ctx, list, slot_up, {abi::a1(ctx), abi::a2(ctx)});
    abi::ret(ctx, 0);
}

GAME_FUNC(PopupWindowDown) {
    const uint32_t list = mem_u32(rdram, abi::a0(ctx) + mem::popup_window::list);
    if (list != 0) call_widget(rdram, ctx, list, slot_down, {abi::a1(ctx), abi::a2(ctx)});
    abi::ret(ctx, 0);
}

// The box is as wide as the text, at most 150 pixels (a longer text wraps within them), with
// a margin around it; both of its button callbacks tell the owner and close it. An open
// character screen behind the window shows the change the owner may have made.
GAME_FUNC(BuildTextBox) {
    const uint32_t owner = abi::a0(ctx), text = abi::a1(ctx);
    const uint32_t font = mem_u32(rdram, mem::game_font_pointer);
    int32_t w = static_cast<int32_t>(abi::call(FontTextWidthDefault, rdram, ctx, font, text));
    if (w > static_cast<int32_t>(box_max_width)) w = box_max_width;
    const uint32_t width = static_cast<uint32_t>(w);
    const uint32_t h = abi::call(FontWrappedTextHeightDefault, rdram, ctx, font, text, 0, width);
    const uint32_t v = box_text_value;
    const uint32_t box = abi::call_at(rdram, ctx, fn::FinishTextWidget,
                                 {text, width + box_pad_x, h + box_pad_y, v, v, v, 255, 0, 0, 0, 255, 1});
    mem_u32(rdram, box + mem::popup_box::owner) = owner;
    mem_u32(rdram, box + mem::widget::a_callback) = fn::TextBoxForwardAndClose;
    mem_u32(rdram, box + mem::widget::b_callback) = fn::TextBoxForwardAndClose;

    const uint32_t menu = mem_u32(rdram, mem::smode_main_window);
    const uint32_t screen = menu == 0 ? 0 : mem_u32(rdram, menu + mem::widget::class_data);
    const uint32_t page = screen == 0 ? 0 : mem_u32(rdram, screen + mem::paged_menu::party_page);
    if (page == 0) return;
    if (const uint32_t panel = mem_u32(rdram, page + mem::party_page::status); panel != 0) {
        const uint32_t index = mem_u8(rdram, owner + mem::popup_window::value + 3);
        abi::call_at(rdram, ctx, fn::RefreshCharacterPanel, {panel, mem_u32(rdram, party_of(rdram) + 4 * index)});
    }
    if (const uint32_t inventory = mem_u32(rdram, page + mem::party_page::character); inventory != 0)
        for (uint32_t at : {mem::character_screen::items, mem::character_screen::attributes})
            if (const uint32_t list = mem_u32(rdram, inventory + at); list != 0) call_widget(rdram, ctx, list, slot_set_text);
}

// A button callback (parent, box): the owner's B entry, then the box closes.
GAME_FUNC(TextBoxForwardAndClose) {
    const uint32_t box = abi::a1(ctx);
    call_widget(rdram, ctx, mem_u32(rdram, box + mem::popup_box::owner), slot_button_b);
    abi::call(WidgetSetState, rdram, ctx, box, state_closing);
    abi::ret(ctx, 0);
}

}  // namespace game
