// The sound list page of the in-game menu's system page: the unlocked sound pieces read from a
// small scrambled text block on the cartridge, each shown by name when its game flag is set
// (else a placeholder), and an entry's A that starts its sound group.
#include "memory/prelude.h"
#include "events/events.h"
#include "heap/heap.h"
#include "loader/loader.h"
#include "screens/screens.h"
#include "text/text.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

uint32_t sl_list(uint8_t* rdram, uint32_t page) {
    const uint32_t data = mem_u32(rdram, page + mem::widget::class_data);
    return data == 0 ? 0 : mem_u32(rdram, data);
}

// A button of the page's list, with the callback's registers.
uint32_t sl_ask_list(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    const uint32_t list = sl_list(rdram, abi::a1(ctx));
    if (list == 0) return 0;
    return call_virtual(rdram, ctx, list, slot, abi::a2(ctx), abi::a2(ctx), abi::a3(ctx));
}

// Where the end marker ("*****") begins in the block, or the block's end without one.
uint32_t sl_block_end(uint8_t* rdram, uint32_t block) {
    for (uint32_t i = 0; i + mem::sound_list::marker_length <= mem::sound_list::block_size; i++) {
        uint32_t k = 0;
        while (k < mem::sound_list::marker_length && mem_u8(rdram, block + i + k) == mem::sound_list::marker_byte) k++;
        if (k == mem::sound_list::marker_length) return i;
    }
    return mem::sound_list::block_size;
}

}  // namespace

GAME_FUNC(func_800443B0) {
    const uint32_t page = abi::a0(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, page);
    mem_u32(rdram, page + mem::widget::vtable) = mem::sound_list_vtable;
    abi::call(TextListScreenBuild, rdram, ctx, page);
    abi::ret(ctx, page);
}

GAME_FUNC(func_800443EC) {
    const uint32_t page = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, page + mem::widget::vtable) = mem::sound_list_vtable;
    const uint32_t data = mem_u32(rdram, page + mem::widget::class_data);
    if (data != 0) {
        // The list is a child: it goes with the children.
        mem_u32(rdram, data) = 0;
        abi::call(operator_delete, rdram, ctx, data);
        mem_u32(rdram, page + mem::widget::class_data) = 0;
    }
    abi::call(WidgetGroupDestroy, rdram, ctx, page, flags);
}

GAME_FUNC(func_800447E8) {
    const uint32_t page = abi::a0(ctx);
    const uint32_t block = abi::call(HeapAlloc, rdram, ctx, mem::sound_list::block_size, mem::sound_list_heap_tag, 0);
    call_game(rdram, ctx, RomRead, {block, mem::sound_list::block_address, mem::sound_list::block_size, 1, mem::sound_list_read_tag, 192});
    const uint32_t end = sl_block_end(rdram, block);
    StackFrame text(ctx, mem::sound_list::text_size);
    uint32_t at = 0;
    // Records are {u8 length, length stored bytes}; one that would reach past the block's 96
    // bytes ends the walk.
    while (at < end) {
        const uint32_t length = mem_u8(rdram, block + at);
        if (at + 1 + length > mem::sound_list::block_size) break;
        for (uint32_t i = 0; i < mem::sound_list::text_size; i++) mem_u8(rdram, text.base() + i) = 0;
        for (uint32_t i = 0; i < length; i++) mem_u8(rdram, text.base() + i) = mem_u8(rdram, block + at + 1 + i);
        abi::call(UnscrambleText, rdram, ctx, text.base(), 0, 0, length);
        abi::call(func_80044704, rdram, ctx, page, text.base());
        at += 1 + length;
    }
    abi::call(HeapFree, rdram, ctx, block, mem::sound_list_heap_tag, 0);
}

GAME_FUNC(func_80044704) {
    const uint32_t page = abi::a0(ctx), text = abi::a1(ctx);
    const uint32_t list = sl_list(rdram, page);
    if (list == 0) return;
    // "<number> <name>": the space becomes the number's end. Without a space the name is empty.
    uint32_t name = text;
    while (mem_u8(rdram, name) != 0 && mem_u8(rdram, name) != ' ') name++;
    if (mem_u8(rdram, name) == ' ') {
        mem_u8(rdram, name) = 0;
        name++;
    }
    const uint32_t number = abi::call(ParseDecimal, rdram, ctx, text) & 0xFFFFu;
    const uint32_t box = abi::call(operator_new, rdram, ctx, mem::widget::size);
    if (abi::call(GetGameFlag, rdram, ctx, number) != 0) {
        abi::call(TextBoxInit, rdram, ctx, box, name, mem::title_screen::entry_buffer);
        abi::call(ListAppend, rdram, ctx, list, box);
        mem_u16(rdram, box + mem::widget::half_5e) = static_cast<uint16_t>(number);
        mem_u32(rdram, box + mem::widget::a_callback) = fn::func_80044AA4;
    } else {
        abi::call(TextBoxInit, rdram, ctx, box, mem::sound_list_locked_text, mem::title_screen::entry_buffer);
        abi::call(ListAppend, rdram, ctx, list, box);
    }
}

GAME_FUNC(func_800449D0) { abi::ret(ctx, sl_ask_list(rdram, ctx, 11)); }
GAME_FUNC(func_80044A00) { abi::ret(ctx, sl_ask_list(rdram, ctx, 12)); }
GAME_FUNC(func_800449A0) { abi::ret(ctx, sl_ask_list(rdram, ctx, 14)); }

GAME_FUNC(func_80044A3C) {
    const uint32_t held = abi::a2(ctx), pressed = abi::a3(ctx);
    const uint32_t entry = sl_ask_list(rdram, ctx, 15);
    if (entry == 0 || call_virtual(rdram, ctx, entry, 15, held, held, pressed) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u16(rdram, entry + mem::widget::half_5e) = 2;
    abi::ret(ctx, entry);
}

GAME_FUNC(func_80044AA4) {
    const uint32_t entry = abi::a1(ctx);
    const uint16_t number = mem_u16(rdram, entry + mem::widget::half_5e);
    for (uint32_t row = mem::sound_list_sound_table; mem_u16(rdram, row + mem::sound_list::sound_row::number) != 0; row += mem::sound_list::sound_row::size) {
        if (mem_u16(rdram, row + mem::sound_list::sound_row::number) != number) continue;
        mem_u8(rdram, mem::field_byte_5c) = 1;
        abi::call(StartCinematic, rdram, ctx, mem_u8(rdram, row + mem::sound_list::sound_row::cinematic), 0, 9);
        mem_u16(rdram, mem::section_grid_sounds_again) = 1;
        break;
    }
    abi::ret(ctx, entry);
}

GAME_FUNC(func_80044B50) {
    const uint32_t widget = abi::a1(ctx);
    abi::ret(ctx, call_virtual(rdram, ctx, widget, 16, abi::a2(ctx), abi::a2(ctx), abi::a3(ctx)));
}

}  // namespace game
