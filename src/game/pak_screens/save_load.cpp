// The save and the load screen: the two PakScreen subclasses. The save screen serialises the
// running game once when it opens and writes it into a chosen note, an existing one after a
// question or a new one it creates; the load screen reads a chosen note's save back into the
// game once the edition's save-version check allows it.
#include "controller/controller.h"
#include "heap/heap.h"
#include "pak_screens/hooks.h"
#include "hud/hud.h"
#include "libs/printf/printf.h"
#include "pak_screens/local.h"
#include "save/save.h"
#include "screens/screens.h"
#include "util/util.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace pak_screens;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Allocates the object, runs its constructor `init` on it, then makes it the current screen. The
// word list starts with the new object followed by `args`, so `args` must match the constructor's
// parameters after self. The constructor's own return value is dropped; the allocated address is
// what gets published and returned.
uint32_t make_screen(uint8_t* rdram, recomp_context* ctx, uint32_t size, GameFunction init,
                     std::initializer_list<uint32_t> args) {
    const uint32_t screen = abi::call(operator_new, rdram, ctx, size);
    std::vector<uint32_t> words{screen};
    words.insert(words.end(), args.begin(), args.end());
    // Words 0 to 3 travel in a0 to a3, yet the frame still reserves room for them, because the
    // MIPS calling convention puts argument i at offset 4 * i. The save screen passes eight words:
    // the frame is 32 bytes, and c1, word 5, lands at offset 20, where the constructor reads it as
    // argument 5.
    StackFrame frame(ctx, 4 * static_cast<uint32_t>(words.size()));
    for (size_t i = 0; i < words.size(); i++) {
        if (i < 4)
            recomp::set_gpr32(ctx, reg::a0 + static_cast<int>(i), words[i]);
        else
            mem_u32(rdram, frame.base() + 4 * static_cast<uint32_t>(i)) = words[i];
    }
    init(rdram, ctx);
    // Published after the constructor has run, so a half-built screen is never the current one.
    mem_u32(rdram, mem::current_screen) = screen;
    abi::call(FlushControllerInput, rdram, ctx, 0);
    return screen;
}

// A message panel as a page of the screen's panel: the text, the screen's rectangle, a colour.
uint32_t message_page(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t text, uint32_t colour) {
    // The rectangle is 200 by 120 from the screen's origin: origin (20, 60) gives right 220 and
    // bottom 180. `colour` is the address of colour bytes in game memory, not a packed value, so
    // it must stay valid during the call.
    const uint32_t x = mem_u16(rdram, screen + mem::pak_screen::origin_x), y = mem_u16(rdram, screen + mem::pak_screen::origin_y);
    StackFrame rect(ctx, 8);
    mem_u16(rdram, rect.base() + mem::edge_rect::left) = static_cast<uint16_t>(x);
    mem_u16(rdram, rect.base() + mem::edge_rect::top) = static_cast<uint16_t>(y);
    mem_u16(rdram, rect.base() + mem::edge_rect::right) = static_cast<uint16_t>(x + 200);
    mem_u16(rdram, rect.base() + mem::edge_rect::bottom) = static_cast<uint16_t>(y + 120);
    const uint32_t page = abi::call(operator_new, rdram, ctx, message_page_size);
    return abi::call_at(rdram, ctx, fn::func_80081CD0, {page, text, rect.base(), colour, 0, 28});
}

void show_pages(uint8_t* rdram, recomp_context* ctx, uint32_t screen) {
    abi::call(ScreenKeyHandler, rdram, ctx, mem_u32(rdram, screen + mem::pak_screen::panel));
    // The rebuild goes through the screen's vtable, so shared code gets the option list that
    // belongs to the save or to the load screen.
    widgets::call_virtual(rdram, ctx, screen, slot_rebuild_options);
}

// Hands the page to the panel, then applies the screen's current alpha to the whole tree again,
// which now includes the new page.
void add_page(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t page) {
    abi::call(ScreenDispatch, rdram, ctx, mem_u32(rdram, screen + mem::pak_screen::panel), page);
    abi::call(WidgetSetAlphaTree, rdram, ctx, screen, mem_u8(rdram, screen + mem::widget::alpha));
}

void set_page_action(uint8_t* rdram, uint32_t page, uint32_t action) {
    // Entry 4 of the callback array, 16 bytes past the first callback.
    mem_u32(rdram, page + mem::widget::first_button_callback + 4 * 4) = action;
}

// Refills the option list from the page the panel currently returns: byte_5c says which options it
// offers and half_5e carries its note number. A page offering a choice but no deletion yields two
// boxes, `choose_text` and 426; a note's page with both flags yields three.
void rebuild_options(uint8_t* rdram, recomp_context* ctx, uint32_t screen, uint32_t choose_text) {
    const uint32_t page = abi::call(GetScreenChild80, rdram, ctx, mem_u32(rdram, screen + mem::pak_screen::panel));
    const uint32_t list = mem_u32(rdram, screen + mem::pak_screen::options);
    // Without a page (a panel emptied by a restart) only leaving is offered.
    const uint32_t flags = page != 0 ? mem_u8(rdram, page + mem::widget::byte_5c) : 0;
    const uint32_t note = page != 0 ? mem_u16(rdram, page + mem::widget::half_5e) : 0;
    abi::call(WidgetFindEntry, rdram, ctx, list);
    auto option = [&](uint32_t tag, uint32_t k, uint32_t action) {
        const uint32_t box = abi::call(NewMenuTextBox, rdram, ctx, 0, tag, main_text(rdram, k), action);
        abi::call(ListAppend, rdram, ctx, list, box);
    };
    // The choose and delete boxes carry the note number as their tag, while the leave box gets 0
    // since it concerns no note.
    if (flags & page_offers_choice) option(note, choose_text, fn::func_8007CAE8);
    if (flags & page_offers_delete) option(note, 425, fn::func_8007C814);
    option(0, 426, fn::func_8007CA24);
}

}  // namespace

// Opens the save screen. The caller supplies one action, which is passed twice and so serves as
// both finish and leave.
GAME_FUNC(func_8007C5F0) {
    const uint32_t x = abi::a0(ctx) & 0xFFFFu, y = abi::a1(ctx) & 0xFFFFu, action = abi::a2(ctx);
    const uint32_t c1 = abi::a3(ctx), c2 = abi::arg(rdram, ctx, 4), c3 = abi::arg(rdram, ctx, 5);
    abi::ret(ctx, make_screen(rdram, ctx, mem::pak_save_screen::size, func_8007E910, {x, y, action, action, c1, c2, c3}));
}

// Opens the load screen, where finish and leave are separate arguments. The object has the base
// size because the load screen adds no fields of its own.
GAME_FUNC(func_8007C68C) {
    const uint32_t x = abi::a0(ctx) & 0xFFFFu, y = abi::a1(ctx) & 0xFFFFu, finish = abi::a2(ctx), leave = abi::a3(ctx);
    const uint32_t c1 = abi::arg(rdram, ctx, 4), c2 = abi::arg(rdram, ctx, 5), c3 = abi::arg(rdram, ctx, 6);
    abi::ret(ctx, make_screen(rdram, ctx, mem::pak_screen::size, func_8007F0DC, {x, y, finish, leave, c1, c2, c3}));
}

// Constructor of the save screen. The game is serialised here, once, so each write made from this
// screen stores the state as it was on opening. The block belongs to the screen until
// func_8007E99C frees it.
GAME_FUNC(func_8007E910) {
    const uint32_t self = abi::a0(ctx), x = abi::a1(ctx) & 0xFFFFu, y = abi::a2(ctx) & 0xFFFFu, finish = abi::a3(ctx);
    const uint32_t leave = abi::arg(rdram, ctx, 4), c1 = abi::arg(rdram, ctx, 5), c2 = abi::arg(rdram, ctx, 6),
                   c3 = abi::arg(rdram, ctx, 7);
    call_game(rdram, ctx, PakScreenInit, {self, x, y, finish, leave, save_picture, c1, c2, c3});
    // Set after the base constructor, so that the save screen's table is the one left in place.
    mem_u32(rdram, self + mem::widget::vtable) = mem::save_vtable;
    const uint32_t block = abi::call(HeapAlloc, rdram, ctx, note_block_size, mem::pak_screens_source_tag, 0);
    mem_u32(rdram, self + mem::pak_save_screen::save_block) = block;
    abi::call(SaveGameToBuffer, rdram, ctx, block);
    // 0xFFFFFFFF means that no note is waiting to be singled out. Note numbers are stored from a
    // value masked to one byte, so they cannot collide with it.
    mem_u32(rdram, self + mem::pak_save_screen::last_written) = 0xFFFFFFFFu;
    abi::ret(ctx, self);
}

// The block has to be freed before the base destructor runs, while the object still holds the
// pointer to it.
GAME_FUNC(func_8007E99C) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::save_vtable;
    abi::call(HeapFree, rdram, ctx, mem_u32(rdram, self + mem::pak_save_screen::save_block), mem::pak_screens_source_tag, 0);
    abi::call(PakScreenDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(func_8007F0DC) {
    const uint32_t self = abi::a0(ctx), x = abi::a1(ctx) & 0xFFFFu, y = abi::a2(ctx) & 0xFFFFu, finish = abi::a3(ctx);
    const uint32_t leave = abi::arg(rdram, ctx, 4), c1 = abi::arg(rdram, ctx, 5), c2 = abi::arg(rdram, ctx, 6),
                   c3 = abi::arg(rdram, ctx, 7);
    call_game(rdram, ctx, PakScreenInit, {self, x, y, finish, leave, load_picture, c1, c2, c3});
    mem_u32(rdram, self + mem::widget::vtable) = mem::load_vtable;
    abi::ret(ctx, self);
}

GAME_FUNC(func_8007F3A4) { abi::call(PakScreenDestroy, rdram, ctx, abi::a0(ctx), abi::a1(ctx)); }

// Supplies the save screen's page for a new note. It offers choosing but not deleting, as there is
// no note behind it yet.
GAME_FUNC(func_8007E9FC) {
    const uint32_t self = abi::a0(ctx);
    StackFrame colour(ctx, 8);
    const uint8_t empty_colour[4] = {103, 70, 60, 255};
    // The colour is copied into game memory because message_page passes on an address; the frame
    // lives until the page has been built and shown.
    for (uint32_t k = 0; k < 4; k++) mem_u8(rdram, colour.base() + k) = empty_colour[k];
    const uint32_t page = message_page(rdram, ctx, self, mem::empty_page_text, colour.base());
    mem_u8(rdram, page + mem::widget::byte_5c) = page_offers_choice;
    set_page_action(rdram, page, fn::func_8007CB14);
    add_page(rdram, ctx, self, page);
    show_pages(rdram, ctx, self);
}

// Adds the no-save message only when no saves were found. That page gets no action and no offer
// flags here, unlike the save screen's page for a new note.
GAME_FUNC(func_8007F148) {
    const uint32_t self = abi::a0(ctx);
    if (mem_u8(rdram, self + mem::pak_screen::saves_found) == 0)
        add_page(rdram, ctx, self, message_page(rdram, ctx, self, mem::no_save_text, self + mem::pak_screen::colour1));
    show_pages(rdram, ctx, self);
}

// Prepares an existing note's page and returns 1 if it is the note just written. The match is
// consumed: with last_written 3, the page for note 3 returns 1 and resets the field, so a second
// pass returns 0.
GAME_FUNC(func_8007EAE8) {
    const uint32_t self = abi::a0(ctx), page = abi::a1(ctx);
    mem_u8(rdram, page + mem::widget::byte_5c) = page_offers_choice | page_offers_delete;
    set_page_action(rdram, page, fn::func_8007C8D8);
    const uint32_t last = mem_u32(rdram, self + mem::pak_save_screen::last_written);
    if (last != 0xFFFFFFFFu && last == mem_u16(rdram, page + mem::widget::half_5e)) {
        mem_u32(rdram, self + mem::pak_save_screen::last_written) = 0xFFFFFFFFu;
        abi::ret(ctx, 1);
        return;
    }
    abi::ret(ctx, 0);
}

// Load counterpart of func_8007EAE8, with another page action. It returns 0 throughout, since this
// screen has no last-written note to single out.
GAME_FUNC(func_8007F298) {
    const uint32_t page = abi::a1(ctx);
    set_page_action(rdram, page, fn::func_8007C99C);
    mem_u8(rdram, page + mem::widget::byte_5c) = page_offers_choice | page_offers_delete;
    abi::ret(ctx, 0);
}

GAME_FUNC(func_8007ED4C) { rebuild_options(rdram, ctx, abi::a0(ctx), 424); }
GAME_FUNC(func_8007F2B4) { rebuild_options(rdram, ctx, abi::a0(ctx), 423); }

// Records the target note and switches to st_work without touching the Pak. func_8007EB2C ends
// with the same two steps for a note it has created.
GAME_FUNC(func_8007EAD8) {
    const uint32_t self = abi::a0(ctx);
    mem_u8(rdram, self + mem::pak_screen::writing_note) = static_cast<uint8_t>(abi::a1(ctx));
    set_state(rdram, self, st_work);
}

// Writes the whole block from offset 0 into note n. The status byte is stored before the test, so
// it is in place when st_status is entered. A failed write reaches neither the hook nor
// last_written, and success leaves the state alone.
GAME_FUNC(func_8007EE34) {
    const uint32_t self = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    const uint32_t block = mem_u32(rdram, self + mem::pak_save_screen::save_block);
    const uint32_t status =
        pak_call([&] { return call_game(rdram, ctx, PakWriteFile, {block, n, 0, note_block_size, 0}); });
    mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status);
    if (status != pak_ok) {
        set_state(rdram, self, st_status);
        return;
    }
    {
        // The edition keeps its own copy of every save the screen wrote; it reads the screen from s0.
        SavedRegister s0(ctx, reg::s0, self);
        hooks::pak_screens::morva_game_saved(rdram, ctx);
    }
    mem_u32(rdram, self + mem::pak_save_screen::last_written) = n;
}

// Forgets the last written note before handing over to func_8007E04C, so no page is singled out
// for an earlier write.
GAME_FUNC(func_8007F0BC) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::pak_save_screen::last_written) = 0xFFFFFFFFu;
    abi::call(func_8007E04C, rdram, ctx, self);
}

// Creates a new note: checks that pages can be read, surveys the slots, picks an unused extension
// letter, creates the file and leaves the actual writing to st_work.
GAME_FUNC(func_8007EB2C) {
    const uint32_t self = abi::a0(ctx);
    // The frame holds 8 bytes for the page count, one note record, 16 names of 4 bytes, then 4
    // bytes each for the extension and the new note number. One name is kept per own note, so
    // slot_count must not exceed 16.
    StackFrame locals(ctx, 8 + mem::note_state::record_size + 16 * 4 + 8);
    const uint32_t free_pages = locals.base(), record = free_pages + 8, names = record + mem::note_state::record_size,
                   extension = names + 16 * 4, note = extension + 4;
    uint32_t status = pak_call([&] { return abi::call(PakGetFreePages, rdram, ctx, free_pages, 0); });
    mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status);
    if (status != pak_ok) {
        set_state(rdram, self, st_status);
        return;
    }
    uint32_t used = 0, own = 0;
    for (uint32_t n = 0; n < mem::pak_screen::slot_count; n++) {
        status = pak_call([&] { return abi::call(PakGetFileState, rdram, ctx, record, 0, n); });
        if (status != pak_ok) continue;
        // Notes of other games count towards `used`, because they occupy slots too; only this
        // game's notes contribute an extension letter to avoid.
        used++;
        if (!games_note(rdram, record)) continue;
        // The extension's letter with its terminating zero.
        mem_u8(rdram, names + 4 * own) = mem_u8(rdram, record + mem::note_state::extension);
        mem_u8(rdram, names + 4 * own + 1) = 0;
        own++;
    }
    // Slots are tested before pages, so a Pak short of both is reported as out of slots.
    if (used >= mem::pak_screen::slot_count) {
        abi::call(func_8007EF34, rdram, ctx, self);
        return;
    }
    if (mem_u8(rdram, free_pages) < note_block_size / 256) {
        abi::call(func_8007EFF8, rdram, ctx, self);
        return;
    }
    mem_u8(rdram, extension) = 'A';
    mem_u8(rdram, extension + 1) = 0;
    // Takes the first letter that no own note uses. With A and C taken, t = 0 collides, t = 1
    // gives B and the loop stops. With no own notes the loop is skipped and the preset A stands.
    for (uint32_t t = 0; t < 16 && own != 0; t++) {
        call_game(rdram, ctx, sprintf, {extension, mem::extension_format, 'A' + t});
        bool taken = false;
        for (uint32_t i = 0; i < own && !taken; i++)
            taken = abi::call(StringCompare, rdram, ctx, extension, names + 4 * i) == 0;
        if (!taken) break;
    }
    mem_u8(rdram, note) = 0;
    status = call_game(rdram, ctx, PakCreateFile,
                       {note, mem::game_name, extension, company_q4, game_nqke, note_block_size, 0}) & 0xFFu;
    mem_u8(rdram, self + mem::pak_screen::status) = static_cast<uint8_t>(status);
    if (status != pak_ok) {
        set_state(rdram, self, st_status);
        return;
    }
    // The note number is read back only after a successful create. From here the new note follows
    // the same path as an existing one.
    mem_u8(rdram, self + mem::pak_screen::writing_note) = mem_u8(rdram, note);
    set_state(rdram, self, st_work);
}

// Loads the save of slot n. A Pak that fails to open or a save the version check refuses sends the
// screen to st_open, and LoadGame is not reached, so the running game is left as it was. n indexes
// the slot array directly and must be a valid slot.
GAME_FUNC(func_8007F220) {
    const uint32_t self = abi::a0(ctx), n = abi::a1(ctx) & 0xFFu;
    if (open_pak(rdram, ctx) != pak_ok) {
        set_state(rdram, self, st_open);
        return;
    }
    uint32_t refused;
    {
        // The hook takes its inputs from registers, the screen in s0 and the slot in s1. The scope
        // ends before LoadGame, so the overrides do not reach that call.
        SavedRegister s0(ctx, reg::s0, self);
        SavedRegister s1(ctx, reg::s1, n);
        refused = hooks::pak_screens::morva_check_save_variant(rdram, ctx);
    }
    if (refused != 0) {
        set_state(rdram, self, st_open);
        return;
    }
    abi::call(LoadGame, rdram, ctx, mem_u32(rdram, self + mem::pak_screen::slots + mem::pak_screen::slot_size * n), 0);
    set_state(rdram, self, st_finish);
}

}  // namespace game
