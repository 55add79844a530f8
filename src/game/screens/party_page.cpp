// The party page of the paged menu: the portrait carousel, the status panel, the character
// screen and, by screen kind, the equipment doll, the training screen or the merchant screen;
// its update and render (frozen while the save-slot page shows), the busy test, the change of
// the current member that refreshes every child, and its button methods.
#include "characters/characters.h"
#include "controller/controller.h"
#include "crash/crash.h"
#include "events/events.h"
#include "hud/hud.h"
#include "hud/hooks.h"
#include "screens/screens.h"
#include "memory/memory.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"

namespace game {

using namespace screens;
using namespace widgets;

namespace {

// The party record begins with a table of 32-bit member pointers, so the index is scaled by 4.
// Nothing here checks the range; PartyPageChangeMember passes an index already reduced modulo the
// member count.
uint32_t member_at(uint8_t* rdram, uint32_t idx) { return mem_u32(rdram, mem_u32(rdram, mem::party_record) + 4 * idx); }

// Attaches the child through the page's virtual add slot and hands the same pointer back, so a
// caller can build, attach and store a widget in one expression.
uint32_t add_child_made(uint8_t* rdram, recomp_context* ctx, uint32_t page, uint32_t child) {
    call_virtual(rdram, ctx, page, slot_add_child, child);
    return child;
}

// Up, down and A go to the first open of the training screen, the merchant screen and the
// character screen.
void pass_on(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    const uint32_t page = abi::a0(ctx);
    // The order is the priority. Setup makes a training or merchant screen for one screen kind
    // each and a character screen for every kind, so the character screen is reached when the
    // other two fields are zero.
    for (uint32_t f : {mem::party_page::training, mem::party_page::merchant, mem::party_page::character}) {
        if (const uint32_t w = mem_u32(rdram, page + f); w != 0) {
            abi::ret(ctx, call_virtual(rdram, ctx, w, slot));
            return;
        }
    }
    abi::ret(ctx, 0);
}

}  // namespace

// The vtable is written after the group initialiser and before PartyPageSetup, because setup
// attaches children through a virtual call on this object.
GAME_FUNC(PartyPageInit) {
    const uint32_t self = abi::a0(ctx), a1 = abi::a1(ctx), first = abi::a2(ctx);
    abi::call(WidgetGroupInit, rdram, ctx, self);
    mem_u32(rdram, self + mem::widget::vtable) = mem::party_page_vtable;
    abi::call(PartyPageSetup, rdram, ctx, self, a1, first);
    abi::ret(ctx, self);
}

// Builds the children in dependency order: the character screen takes the doll, the training
// screen takes the character screen, and the merchant screen takes the item object held by the
// character screen.
GAME_FUNC(PartyPageSetup) {
    const uint32_t self = abi::a0(ctx), first = abi::a2(ctx) & 0xFFu;
    // These three are made for certain screen kinds only. The other methods take zero to mean
    // absent, and the character screen is handed the zero when there is no doll.
    for (uint32_t f : {mem::party_page::doll, mem::party_page::training, mem::party_page::merchant}) mem_u32(rdram, self + f) = 0;
    const uint32_t party = mem_u32(rdram, mem::party_record);
    uint32_t idx = mem_u8(rdram, mem::shown_member);
    // Steps down to the nearest filled slot and saves it as the shown member. With 3 shown and
    // slots 3 and 2 empty, the index goes 3, 2, 1 and stops at 1.
    while (mem_u32(rdram, party + 4 * idx) == 0) {
        // An empty slot 0 leaves nothing to fall back on, and one more step would wrap the
        // unsigned index.
        if (idx == 0) Crash::ManualCrash(rdram, ctx);
        idx -= 1;
        mem_u8(rdram, mem::shown_member) = static_cast<uint8_t>(idx);
    }
    const uint32_t member = mem_u32(rdram, party + 4 * idx);
    const uint8_t kind = mem_u8(rdram, mem::screen_kind);
    auto made = [&](uint32_t size) { return abi::call(operator_new, rdram, ctx, size); };
    mem_u32(rdram, self + mem::party_page::carousel) = add_child_made(
        rdram, ctx, self, abi::call_at(rdram, ctx, fn::func_8003AD50, {made(200), party, mem_u8(rdram, party + mem::party::member_count), idx}));
    mem_u32(rdram, self + mem::party_page::status) = add_child_made(rdram, ctx, self, abi::call_at(rdram, ctx, fn::func_8003BB20, {made(164), member}));
    if (kind == 3 || kind == 7)
        mem_u32(rdram, self + mem::party_page::doll) = add_child_made(rdram, ctx, self, abi::call_at(rdram, ctx, fn::func_8003E220, {made(236), member}));
    mem_u32(rdram, self + mem::party_page::character) = add_child_made(
        rdram, ctx, self, abi::call(CharacterScreenInit, rdram, ctx, made(mem::character_screen::size), mem_u32(rdram, self + mem::party_page::doll), first));
    if (kind == 4)
        mem_u32(rdram, self + mem::party_page::training) = add_child_made(
            rdram, ctx, self, abi::call(TrainingScreenInit, rdram, ctx, made(mem::training_screen::size), mem_u32(rdram, self + mem::party_page::character), 1));
    if (kind == 6) {
        const uint32_t items = mem_u32(rdram, mem_u32(rdram, self + mem::party_page::character) + mem::character_screen::items);
        mem_u32(rdram, self + mem::party_page::merchant) = add_child_made(
            rdram, ctx, self, abi::call(MerchantScreenInit, rdram, ctx, made(156), items, mem_u16(rdram, mem::shop_merchant)));
    }
    // Runs once the training screen is attached and its field is stored; PartyPageChangeMember
    // repeats this sync after each switch.
    if (const uint32_t t = mem_u32(rdram, self + mem::party_page::training); t != 0) abi::call(TrainingScreenSyncOwner, rdram, ctx, t);
    if (kind == 7 || kind == 3) {
        const uint32_t image = call_game(rdram, ctx, LoadBundleImage, {kind == 7 ? 14166u : 14165u});
        const uint32_t w = abi::call(ImageWidgetInit, rdram, ctx, made(mem::widget::size), image);
        call_game(rdram, ctx, virtual_slot(rdram, w, slot_set_colour).fn, {w, 130, 80, 80, 255});
        abi::call(WidgetSetPosition, rdram, ctx, w, 126, 207);
        add_child_made(rdram, ctx, self, w);
    }
    abi::call(FlushControllerInput, rdram, ctx, 0);
}

// Sets the page's own vtable again before the group teardown and passes the second argument on
// unchanged.
GAME_FUNC(func_8003008C) {
    const uint32_t self = abi::a0(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::party_page_vtable;
    abi::call(WidgetGroupDestroy, rdram, ctx, self, abi::a1(ctx));
}

GAME_FUNC(func_80030430) {
    const uint32_t self = abi::a0(ctx), gfx = abi::a1(ctx);
    const Rect r = render_rect(rdram, ctx);
    // Comes before the frozen test, so the frame is marked even when the page draws nothing.
    hooks::hud::morva_mark_menu_frame(rdram, ctx);
    if (mem_u32(rdram, mem::paged_menu_load_shown) != 0) {
        // Hands back the incoming display list pointer, so the caller carries on with nothing
        // added.
        abi::ret(ctx, gfx);
        return;
    }
    RenderCalls calls(rdram, ctx, r);
    abi::ret(ctx, calls.call(WidgetRenderChildren, self, gfx));
}

GAME_FUNC(func_80030480) {
    if (mem_u32(rdram, mem::paged_menu_load_shown) != 0) {
        abi::ret(ctx, 3);
        return;
    }
    abi::ret(ctx, abi::call(WidgetUpdateChildren, rdram, ctx, abi::a0(ctx)));
}

// The carousel, status panel and character screen always exist after setup and are used directly,
// while the doll and training screen are tested for zero first. One busy child makes the whole
// page busy.
GAME_FUNC(PartyPageIsBusy) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t doll = mem_u32(rdram, self + mem::party_page::doll), training = mem_u32(rdram, self + mem::party_page::training);
    const bool busy = abi::call_at(rdram, ctx, fn::func_8003B3C4, {mem_u32(rdram, self + mem::party_page::carousel)}) != 0 ||
                      mem_u32(rdram, mem_u32(rdram, self + mem::party_page::status) + mem::status_panel::running) != 0 ||
                      (doll != 0 && mem_u32(rdram, doll + mem::equipment_doll::running) != 0) ||
                      (training != 0 && abi::call(TrainingScreenIsBusy, rdram, ctx, training) != 0) ||
                      abi::call(CharacterScreenIsBusy, rdram, ctx, mem_u32(rdram, self + mem::party_page::character)) != 0;
    abi::ret(ctx, busy ? 1 : 0);
}

// Does nothing while a child is busy or with fewer than two members, so a switch can't start on
// top of a running one.
GAME_FUNC(PartyPageChangeMember) {
    const uint32_t self = abi::a0(ctx), direction = abi::a1(ctx) & 0xFFu;
    const uint32_t party = mem_u32(rdram, mem::party_record);
    if (abi::call(PartyPageIsBusy, rdram, ctx, self) != 0 || mem_u8(rdram, party + mem::party::member_count) < 2) return;
    const uint32_t n = mem_u8(rdram, party + mem::party::member_count);
    uint32_t idx = mem_u8(rdram, mem::shown_member);
    // Both directions wrap. With four members, direction 0 takes 3 to 0, and direction 1 takes 0
    // to (4 + 0 - 1) % 4 = 3. Adding n first keeps the unsigned subtraction from going below zero.
    // Other directions keep the index but still refresh.
    if (direction == 0) idx = (idx + 1) % n;
    else if (direction == 1) idx = (n + idx - 1) % n;
    // Stored before the refreshes, since several of the calls below are given neither the member
    // nor its index.
    mem_u8(rdram, mem::shown_member) = static_cast<uint8_t>(idx);
    const uint32_t member = member_at(rdram, idx);
    const uint32_t character = mem_u32(rdram, self + mem::party_page::character);
    abi::call(PortraitCarouselSwitch, rdram, ctx, mem_u32(rdram, self + mem::party_page::carousel), direction);
    abi::call(RefreshCharacterPanel, rdram, ctx, mem_u32(rdram, self + mem::party_page::status), member);
    abi::call(UpdateChildPanels, rdram, ctx, character, idx);
    if (const uint32_t items = mem_u32(rdram, character + mem::character_screen::items); items != 0) abi::call_at(rdram, ctx, fn::func_80035DDC, {items});
    if (const uint32_t doll = mem_u32(rdram, self + mem::party_page::doll); doll != 0) abi::call(EquipDollRefresh, rdram, ctx, doll, member);
    if (const uint32_t t = mem_u32(rdram, self + mem::party_page::training); t != 0) {
        abi::call(TrainingScreenSyncOwner, rdram, ctx, t);
        abi::call(ScreenValueText, rdram, ctx, t);
    }
    abi::call(RefreshCharacterScreen, rdram, ctx, character);
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, 1849, 0, float_word(1.0f), 60, 0});
}

// The three handlers differ only in the virtual slot they forward, and the child's result becomes
// the page's result.
GAME_FUNC(func_8003DF30) { pass_on(rdram, ctx, 11); }
GAME_FUNC(func_8003DF70) { pass_on(rdram, ctx, 12); }
GAME_FUNC(func_8003E0B0) { pass_on(rdram, ctx, 15); }

// Steps to the previous member unless the merchant screen exists. The result is 0 either way, even
// when the change is refused.
GAME_FUNC(func_8003E1F4) {
    const uint32_t page = abi::a0(ctx);
    if (mem_u32(rdram, page + mem::party_page::merchant) == 0) abi::call(PartyPageChangeMember, rdram, ctx, page, 1);
    abi::ret(ctx, 0);
}

}  // namespace game
