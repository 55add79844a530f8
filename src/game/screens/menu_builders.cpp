// The builders the Controller Pak screens make their dialogs from: a label carrying an A
// action, a framed dialog appended to a window list with its close handler, a tagged text
// box, and two thin wrappers. A dialog sits beside the in-game menu while that menu is open.
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "screens/screens.h"
#include "memory/prelude.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {
constexpr uint32_t kBuilderWidgetSize = 124;
constexpr uint32_t kLabelBuffer = 128;
constexpr uint32_t kWideDialog = 200, kNarrowDialog = 150, kBesideMenu = 25, kDialogGap = 10;
constexpr uint8_t kDialogGrey = 225;
}  // namespace

GAME_FUNC(NewMenuLabel) {
    const uint32_t text = abi::a0(ctx), action = abi::a1(ctx), size = abi::a2(ctx) & 0xFFFFu;
    const uint32_t label = abi::call(operator_new, rdram, ctx, kBuilderWidgetSize);
    // The label copies the text into its own buffer of `size` bytes, cutting a longer one.
    abi::call(TextLabelInit, rdram, ctx, label, text, size);
    mem_u32(rdram, label + mem::widget::a_callback) = action;
    abi::ret(ctx, label);
}

GAME_FUNC(OpenMenuDialog) {
    const uint32_t handler = abi::a0(ctx), list = abi::a1(ctx), capacity = abi::a2(ctx) & 0xFFFFu;
    const uint32_t title = abi::a3(ctx), tag = abi::arg(rdram, ctx, 4) & 0xFFFFu;
    StackFrame colours(ctx, 8);
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, colours.base() + i) = (i & 3) == 3 ? 255 : kDialogGrey;
    const uint32_t width = mem_u32(rdram, mem::smode_main_window) != 0 ? kNarrowDialog : kWideDialog;
    const uint32_t window = abi::call(operator_new, rdram, ctx, mem::menu_window::size);
    call_game(rdram, ctx, ItemWindowLayout,
              {window, capacity, title, width, colours.base(), colours.base() + 4, 0, kDialogGap, 0});
    if (mem_u32(rdram, mem::smode_main_window) != 0) abi::call(WidgetMoveBy, rdram, ctx, window, kBesideMenu, 0);
    abi::call(WidgetListAppend, rdram, ctx, list, window);
    mem_u32(rdram, mem::close_handler) = handler;
    mem_u16(rdram, window + mem::widget::half_5e) = static_cast<uint16_t>(tag);
    abi::ret(ctx, window);
}

GAME_FUNC(NewMenuTextBox) {
    const uint32_t tag_byte = abi::a0(ctx) & 0xFFu, tag = abi::a1(ctx) & 0xFFFFu, text = abi::a2(ctx);
    const uint32_t action = abi::a3(ctx);
    const uint32_t box = abi::call(operator_new, rdram, ctx, kBuilderWidgetSize);
    const uint32_t size = (abi::call(strlen, rdram, ctx, text) + 1) & 0xFFFFu;
    abi::call(TextBoxInit, rdram, ctx, box, text, size);
    mem_u8(rdram, box + mem::widget::byte_5c) = static_cast<uint8_t>(tag_byte);
    mem_u16(rdram, box + mem::widget::half_5e) = static_cast<uint16_t>(tag);
    mem_u32(rdram, box + mem::widget::a_callback) = action;
    abi::ret(ctx, box);
}

GAME_FUNC(NewTaggedMenuLabel) {
    const uint32_t tag = abi::a0(ctx) & 0xFFFFu, text = abi::a1(ctx), action = abi::a2(ctx);
    const uint32_t label = abi::call(NewMenuLabel, rdram, ctx, text, action, kLabelBuffer);
    mem_u16(rdram, label + mem::widget::half_5e) = static_cast<uint16_t>(tag);
    abi::ret(ctx, label);
}

GAME_FUNC(OpenTopLevelDialog) {
    const uint32_t capacity = abi::a0(ctx) & 0xFFFFu, title = abi::a1(ctx);
    abi::ret(ctx, call_game(rdram, ctx, OpenMenuDialog,
                            {fn::func_80045640, mem_u32(rdram, mem::window_list), capacity, title, 0}));
}

}  // namespace game
