// The fight mode's frame: the fight is played out on the map, so each frame sets a pending
// fight up, runs the fight mode's memory watch, counts the frames of a few states, holds a
// combat message for its second, runs the current state's handler from the game's table and
// takes a finished fight down. The scene step draws the map with the combat screens over it.
#include "characters/characters.h"
#include "combat/combat.h"
#include "combat_screens/combat_screens.h"
#include "video/video.h"
#include "world/fights.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

// Each call plays one frame, steered by the fight state byte, which picks the handler from the
// game's table. Handlers get the address of the display list pointer and the frame's ticks.
// StepFightSceneOnly loads the list from that address, passes it through StepFightScene, where
// each drawing call returns the advanced pointer, and stores the result back. Setup comes first
// because the later steps read the combat record it makes, and the takedown comes last because it
// frees that record.
constexpr uint32_t kStayInFight = 2;

bool frame_counted(uint8_t s) { return s == 12 || s == 14 || s == 15 || s == 27 || s == 28; }

}  // namespace

GAME_FUNC(RunFightMode) {
    const uint32_t cursor = abi::a0(ctx);
    abi::call(SetUpFight, rdram, ctx);
    // A nonzero answer ends the frame before input, drawing and takedown. SetUpFight has already
    // run by then, so a requested fight is still set up in such a frame.
    if (abi::call(CheckFightHeap, rdram, ctx) != 0) {
        abi::ret(ctx, kStayInFight);
        return;
    }
    const uint8_t s = mem_u8(rdram, mem::fight_state);
    // The count restarts only when a frame begins in a state outside the list. A direct step from
    // state 14 to 15 keeps counting, while one frame spent in state 13 puts it back to 0.
    mem_u16(rdram, mem::fight_state_frames) = frame_counted(s) ? static_cast<uint16_t>(mem_u16(rdram, mem::fight_state_frames) + 1) : 0;
    const uint32_t t = abi::call(HandleCombatFieldInput, rdram, ctx) & 0xFFFF;
    // HoldCombatMessage adds this float to its counter, so the ticks have to be stored before it
    // is called.
    st(rdram, mem::ticks, static_cast<float>(static_cast<int32_t>(t)));
    // While a message is held the scene is still drawn, but neither the state's handler nor
    // TearDownFight runs, so a fight's end waits for the message.
    if (abi::call(HoldCombatMessage, rdram, ctx) != 0) {
        abi::ret(ctx, abi::call(StepFightSceneOnly, rdram, ctx, cursor, t));
        return;
    }
    // The state is read afresh instead of taken from s, so a change made by the calls above
    // already selects the new handler. Entries are four bytes wide: state 5 reads the word at
    // offset 20.
    const uint32_t result = abi::call_at(rdram, ctx, mem_u32(rdram, mem::fight_handlers + 4 * mem_u8(rdram, mem::fight_state)), {cursor, t});
    abi::call(TearDownFight, rdram, ctx);
    abi::ret(ctx, result);
}

// Returns 1 as long as the holding word is set, even in the frame that reaches the limit. That
// word is only read here, so the state handlers stay paused until other code clears it.
GAME_FUNC(HoldCombatMessage) {
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    if (mem_u32(rdram, cs + mem::combat_state::holding) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    abi::call_at(rdram, ctx, fn::CombatPanelShowText, {mem_u32(rdram, mem_u32(rdram, cs + mem::combat_state::texts) + 4 * text_hold)});
    uint32_t& counter = mem_u32(rdram, cs + mem::combat_state::fight_counter);
    counter += to_unsigned(ld(rdram, mem::ticks));
    if (counter >= hold_ticks) {
        counter = 0;
        st(rdram, cs + mem::combat_state::reserve_refused, 0.0f);
        abi::call(RedrawCombatMessage, rdram, ctx, cs);
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(StepFightScene) {
    const uint32_t t = s16_word(static_cast<int16_t>(abi::a1(ctx)));
    // The fill covers the whole 320 by 240 picture and must come first, or it would paint over
    // what the later calls add.
    uint32_t dl = call_game(rdram, ctx, FillRect, {abi::a0(ctx), 0, 0, 320, 240});
    const uint8_t s = mem_u8(rdram, mem::fight_state);
    abi::call(UpdateTargetHighlights, rdram, ctx, (s == st_aim || s == st_aim_item) ? 1 : 0, t);
    dl = abi::call_at(rdram, ctx, fn::DrawLensFlare, {dl});
    {
        // The field view takes the position by address and moves it on.
        StackFrame frame(ctx, 8);
        mem_u32(rdram, frame.base()) = dl;
        abi::call(UpdateFieldView, rdram, ctx, frame.base(), t, acting_actor(rdram));
        // The field view has added commands and moved the pointer in the stack slot. It must be
        // read back before the slot is released; drawing on from the old value would overwrite
        // those commands.
        dl = mem_u32(rdram, frame.base());
    }
    dl = abi::call(DrawFightProjectile, rdram, ctx, dl);
    if (mem_u32(rdram, mem::fight_frames_hidden) == 0) dl = abi::call(DrawMoveRing, rdram, ctx, dl, t);
    dl = abi::call(EffectsFrame, rdram, ctx, dl, t);
    dl = abi::call(UpdateActorEffects, rdram, ctx, dl, t);
    dl = abi::call(DrawFloatingNumbers, rdram, ctx, dl, t);
    const uint32_t acting = acting_combatant(rdram);
    // With no acting combatant, 0 is passed as the character instead of a word read through a null
    // record.
    dl = abi::call(DrawFightTargetArea, rdram, ctx, dl, t & 0xFFFF, acting == 0 ? 0 : mem_u32(rdram, acting + mem::combatant::character));
    dl = abi::call_at(rdram, ctx, fn::CombatHudFrame, {dl, t & 0xFF});
    dl = abi::call(EffectsFrame, rdram, ctx, dl, t);
    abi::call(ResetActorTriggers, rdram, ctx);
    mem_u32(rdram, mem_u32(rdram, mem::combat_record) + mem::combat_state::counter) += 1;
    abi::ret(ctx, dl);
}

namespace world::fight {
// Drops the value StepFightSceneOnly returns, so a handler that draws through here has to set its
// own return value.
void draw_fight_frame(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t ticks) {
    abi::call(StepFightSceneOnly, rdram, ctx, cursor, ticks);
}
}  // namespace world::fight

GAME_FUNC(StepFightSceneOnly) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    mem_u32(rdram, cursor) = abi::call(StepFightScene, rdram, ctx, mem_u32(rdram, cursor), t);
    abi::ret(ctx, kStayInFight);
}

GAME_FUNC(ResetActorTriggers) {
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    const uint32_t count = mem_u8(rdram, cs + mem::combat_state::slot_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t a = actor_of_slot(rdram, i);
        if (a == 0) continue;
        uint16_t& request = mem_u16(rdram, a + mem::actor::anim);
        if (request > highest_kept || ((kept_requests >> request) & 1) != 0) request = 0;
    }
    // The clock's region is handed back unchanged, which refreshes what derives from it.
    const uint32_t clock = mem_u32(rdram, mem::clock_record);
    const uint32_t region = abi::call(GetClockRegion, rdram, ctx, clock) & 0xFF;
    abi::call(SetClockRegion, rdram, ctx, clock, region);
    abi::call(CheckMarkedContact, rdram, ctx);
}

GAME_FUNC(DrawFightTargetArea) {
    // Here cursor is the display list pointer itself, not the address of one as in
    // StepFightSceneOnly.
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx) & 0xFFFF, character = abi::a2(ctx);
    const uint32_t source = abi::call_at(rdram, ctx, fn::GetSourceRecord, {character});
    // Kept as a lambda so that the rank is asked for only in the branches that have found a source
    // record.
    const auto rank = [&] { return abi::call_at(rdram, ctx, fn::GetEffectiveRank, {character, source}); };
    uint32_t reach = 0, colour = area_red;
    bool drawn = false;
    switch (mem_u8(rdram, mem::fight_state)) {
    case st_aim:
        if (source != 0) {
            // Reach grows with rank: radius 2 at rank 4 gives 8. Only the low byte of the product
            // is kept.
            reach = (mem_u8(rdram, source + mem::spell_record::radius) * rank()) & 0xFF;
            drawn = true;
        }
        break;
    case st_aim_item:
        if (source != 0) {
            const bool single = (abi::call(LookupDatabaseIndex, rdram, ctx, mem_u16(rdram, source), 0, 0) & 0xFF) ==
                                single_reach_index;
            reach = single ? 1 : rank() & 0xFF;
            drawn = true;
        }
        break;
    case st_aim_friend:
        reach = 1;
        colour = area_green;
        drawn = true;
        break;
    default:
        break;
    }
    // Outside the aiming states, or when no source record was found, the list goes back unchanged
    // and no marker is drawn.
    abi::ret(ctx, drawn ? abi::call(DrawCursorMarker, rdram, ctx, cursor, t & 0xFF, reach, colour) : cursor);
}

// A nonzero word makes StepFightScene leave out the move ring; SetUpFight puts it back to 0 for
// each new fight.
GAME_FUNC(StoreWordAtDB0CC) { mem_u32(rdram, mem::fight_frames_hidden) = abi::a0(ctx); }

}  // namespace game
