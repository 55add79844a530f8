// The combat message panel: a text frame at the bottom left that shows the latest combat
// message beside a framed portrait of the combatant whose turn it is. A scripted speaker
// locks both until the HUD closes.
#include "combat_screens/local.h"
#include "events/events.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "combat_screens/hooks.h"
#include "combat/combat.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace combat_screens;
using namespace combat_screens::hud;

namespace {

// Keeps at most one panel, held in the global hud_panel from CombatPanelOpen to CombatPanelClose.
// Messages and speakers reach it through that global and are dropped while it is 0.
// CombatPanelDraw follows the acting combatant and reloads the portrait only when the character id
// changes. CombatPanelLock freezes both text and picture, so a speaker's picture has to be set
// before the lock.
constexpr uint16_t panel_rect[4] = {0, 180, 246, 240};
constexpr uint8_t panel_text_colour[4] = {225, 225, 225, 200};
constexpr uint32_t panel_text_x = 76, panel_text_y = 10;

uint32_t release(uint8_t* rdram, recomp_context* ctx, uint32_t widget) {
    return at(rdram, ctx, fn::ReleaseImageAt6C, {widget});
}

// Only the low 16 bits of the id count. The entity table's address is read afresh for each lookup.
uint32_t id_picture(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    return abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), id & 0xFFFFu);
}

}  // namespace

GAME_FUNC(CombatPanelInit) {
    const uint32_t self = abi::a0(ctx);
    {
        // The rectangle's four halfwords fill bytes 0 to 7 and the colour's four bytes 8 to 11.
        // The inner scope gives the stack space back before the widgets below are built.
        StackFrame frame(ctx, 16);
        const uint32_t rect = frame.base(), colour = rect + 8;
        for (uint32_t k = 0; k < 4; k++) {
            mem_u16(rdram, rect + 2 * k) = panel_rect[k];
            mem_u8(rdram, colour + k) = panel_text_colour[k];
        }
        call_game(rdram, ctx, TextFrameInit, {self, rect, panel_text_x, panel_text_y, colour, 0});
    }
    // Set after TextFrameInit, so whatever table that call leaves is replaced by the panel's own.
    mem_u32(rdram, self + mem::widget::vtable) = mem::combat_screens_hud_panel_vtable;
    mem_u32(rdram, self + mem::combat_panel::lock) = 0;
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture_panel_frame);
    mem_u32(rdram, self + mem::combat_panel::frame) = abi::call(WidgetAddImage, rdram, ctx, self, image, 20, 174);
    // The portrait starts with image 0 and stays without a picture until CombatPanelSetPicture
    // loads one. Its position (26, 180) is 6 right of and 6 below the frame image's (20, 174).
    const uint32_t portrait = abi::call(ImageWidgetInit, rdram, ctx,
                                        abi::call(operator_new, rdram, ctx, mem::widget::size), 0);
    mem_u32(rdram, self + mem::combat_panel::portrait) = portrait;
    abi::call(WidgetSetPosition, rdram, ctx, portrait, 26, 180);
    abi::call(WidgetAddChild, rdram, ctx, self, portrait);
    mem_u32(rdram, self + mem::combat_panel::picture) = 0;
    abi::ret(ctx, self);
}

// Both image pointers are read from the panel, so they are released before TextFrameDestroy, whose
// flags may ask for the panel's memory to be freed.
GAME_FUNC(CombatPanelDestroy) {
    const uint32_t self = abi::a0(ctx), flags = abi::a1(ctx);
    mem_u32(rdram, self + mem::widget::vtable) = mem::combat_screens_hud_panel_vtable;
    release(rdram, ctx, mem_u32(rdram, self + mem::combat_panel::frame));
    release(rdram, ctx, mem_u32(rdram, self + mem::combat_panel::portrait));
    abi::call(TextFrameDestroy, rdram, ctx, self, flags);
}

GAME_FUNC(CombatPanelOpen) {
    if (mem_u32(rdram, mem::hud_panel) != 0) return;
    const uint32_t p = abi::call(CombatPanelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::combat_panel::size));
    mem_u32(rdram, mem::hud_panel) = p;
    // With the last id at 0, the first draw for a character with any other id loads its portrait.
    mem_u16(rdram, mem::hud_panel_last_id) = 0;
}

GAME_FUNC(CombatPanelClose) {
    const uint32_t p = mem_u32(rdram, mem::hud_panel);
    if (p == 0) return;
    widgets::call_virtual(rdram, ctx, p, widgets::slot_destructor, queues::destroy_and_free);
    mem_u32(rdram, mem::hud_panel) = 0;
    mem_u16(rdram, mem::hud_panel_last_id) = 0;
}

// Does nothing when the panel is locked or already has this picture. Otherwise the old image is
// released before the new one is loaded into the same portrait widget. The panel pointer is not
// tested here, so callers must pass an open panel.
GAME_FUNC(CombatPanelSetPicture) {
    const uint32_t p = abi::a0(ctx), picture = abi::a1(ctx);
    if (mem_u32(rdram, p + mem::combat_panel::lock) != 0 || mem_u32(rdram, p + mem::combat_panel::picture) == picture) return;
    mem_u32(rdram, p + mem::combat_panel::picture) = picture;
    const uint32_t portrait = mem_u32(rdram, p + mem::combat_panel::portrait);
    release(rdram, ctx, portrait);
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, picture);
    mem_u32(rdram, portrait + mem::widget::image) = image;
    // With no image the portrait keeps its former width and height. The picture number is already
    // stored, so asking for the same one again returns early.
    if (image == 0) return;
    abi::call(WidgetSetWidth, rdram, ctx, portrait, mem_u16(rdram, image + mem::image_item::width));
    abi::call(WidgetSetHeight, rdram, ctx, portrait, mem_u16(rdram, image + mem::image_item::height));
}

// CombatPanelInit sets the lock to 0, so the next panel starts unlocked.
GAME_FUNC(CombatPanelLock) { mem_u32(rdram, abi::a0(ctx) + mem::combat_panel::lock) = 1; }

GAME_FUNC(CombatPanelPutText) {
    const uint32_t p = abi::a0(ctx), text = abi::a1(ctx);
    if (mem_u32(rdram, p + mem::combat_panel::lock) == 0) abi::call(TextFrameSetText, rdram, ctx, p, text);
}

// Without a panel (the HUD is not open) a message or a speaker has nowhere to go.
GAME_FUNC(CombatPanelShowText) {
    const uint32_t p = mem_u32(rdram, mem::hud_panel);
    if (p != 0) widgets::call_virtual(rdram, ctx, p, panel_text_setter, abi::a0(ctx));
}

GAME_FUNC(CombatPanelShowSpeaker) {
    const uint32_t p = mem_u32(rdram, mem::hud_panel);
    if (p == 0) return;
    // The picture goes in before the lock, because CombatPanelSetPicture refuses a locked panel.
    // For the same reason a second speaker does not replace the first.
    abi::call(CombatPanelSetPicture, rdram, ctx, p, id_picture(rdram, ctx, abi::a0(ctx)));
    abi::call(CombatPanelLock, rdram, ctx, p);
}

GAME_FUNC(CombatPanelDraw) {
    uint32_t gfx = abi::a0(ctx);
    // Only the low byte counts, so at most 255 updates run in one draw.
    const uint32_t frames = abi::a1(ctx) & 0xFFu;
    const uint32_t p = mem_u32(rdram, mem::hud_panel), state = record(rdram);
    const uint32_t current = state != 0 ? current_of(rdram, state) : 0;
    // Each link may be 0: no combat record, no current combatant or no character. In those cases
    // nothing is drawn and the display list is returned as it came.
    const uint32_t character = current != 0 ? mem_u32(rdram, current + mem::combatant::character) : 0;
    const bool drawn = p != 0 && character != 0;
    if (drawn) {
        const uint16_t id = mem_u16(rdram, character + mem::character::id);
        if (id != mem_u16(rdram, mem::hud_panel_last_id)) {
            mem_u16(rdram, mem::hud_panel_last_id) = id;
            abi::call(CombatPanelSetPicture, rdram, ctx, p, id_picture(rdram, ctx, id));
        }
        // One update for each frame passed, then a single render: a count of 2 gives two updates
        // and one drawing.
        for (uint32_t i = 0; i < frames; i++) widgets::call_virtual(rdram, ctx, p, widgets::slot_update);
    }
    // The edition's move of the panel and its move back always come as a pair, drawn or not.
    hooks::combat_screens::morva_combat_panels_shift(rdram, ctx);
    if (drawn) {
        widgets::RenderCalls calls(rdram, ctx, {0, 0, 320, 240});
        gfx = calls.render(p, gfx);
    }
    hooks::combat_screens::morva_combat_panels_unshift(rdram, ctx);
    abi::ret(ctx, gfx);
}

}  // namespace game
