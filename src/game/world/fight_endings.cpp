// The passages around a fight on the map: the fade in that hands over to the first turn, the
// choice of ending and the fades out, the victory (the encounter's flag, the map chart, the
// reward screen), the scripted ending that wakes the party at six the next morning, the
// suspension while a screen is open and the screens opened from a fight, and the plain endings
// that return to a given mode. Every ending sets the end request, so the fight is taken down
// in the same frame.
#include "characters/characters.h"
#include "combat/combat.h"
#include "events/events.h"
#include "world/fights.h"
#include "world/local.h"
#include "world/map_objects.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

constexpr uint32_t kEndStays = 2, kModeGameOver = 0, kModeWalking = 1, kModeScreen = 3, kModeReward = 6,
                   kModeEnd12 = 12, kModeEnd14 = 14;
constexpr uint32_t kRewardMode = 0xFFFF;
// The six date bytes lie above the 16 bytes of argument room the callees may use.
constexpr uint32_t kArgumentRoom = 16, kDateBytes = 8;

// While the fade lasts the frame is only drawn (and the handler gives 2).
bool drawn_while_fading(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t t) {
    if (mem_u16(rdram, mem::fade_state) == fade_none) return false;
    draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kEndStays);
    return true;
}
uint16_t encounter_number(uint8_t* rdram) { return mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number); }

// The map objects charted around the encounter's cell once the fight is won.
void chart_encounter(uint8_t* rdram, recomp_context* ctx) {
    // The map id and the section's x and z are read by their low bytes.
    call_game(rdram, ctx, ChartMapObjects,
              {mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::placement), mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::map + 1), mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::section_x + 1),
               mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::section_z + 1), chart_code, chart_kind, chart_lifetime});
}

uint32_t end_fight(uint8_t* rdram, recomp_context* ctx, uint32_t mode) {
    mem_u32(rdram, mem::fight_end) = 1;
    abi::ret(ctx, mode);
    return mode;
}

}  // namespace

GAME_FUNC(BeginFightEnding) {
    if (mem_u8(rdram, mem::fight_scripted_end) != 0)
        abi::call(EnterFightState28, rdram, ctx);
    else
        abi::call(FadeOutToState13, rdram, ctx);
}

GAME_FUNC(FadeOutToState13) {
    mem_u8(rdram, mem::fight_state) = st_fade_out;
    mem_u16(rdram, mem::fade_state) = fade_out;
}

GAME_FUNC(EnterFightState28) { mem_u8(rdram, mem::fight_state) = st_scripted_end; }

GAME_FUNC(SuspendFightState) {
    mem_u32(rdram, mem::fight_saved_state) = mem_u8(rdram, mem::fight_state);
    mem_u8(rdram, mem::fight_state) = st_suspended;
}

GAME_FUNC(FadeInStartState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    draw_fight_frame(rdram, ctx, cursor, t);
    if (mem_u16(rdram, mem::fade_state) == fade_none) {
        const bool computer = mem_u32(rdram, acting_combatant(rdram) + mem::combatant::ai) != 0;
        mem_u8(rdram, mem::fight_state) = mem_u8(rdram, computer ? mem::fight_first_state_computer : mem::fight_first_state_player);
    }
    abi::ret(ctx, kEndStays);
}

GAME_FUNC(WaitThenFadeState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    if (mem_u16(rdram, mem::fight_state_frames) >= wait_frames)
        abi::call(FadeOutToState13, rdram, ctx);
    else
        draw_fight_frame(rdram, ctx, cursor, t);
    abi::ret(ctx, kEndStays);
}

GAME_FUNC(CountThenFadeState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    draw_fight_frame(rdram, ctx, cursor, t);
    uint32_t& counter = mem_u32(rdram, mem_u32(rdram, mem::combat_record) + mem::combat_state::fight_counter);
    counter += 1;
    if (counter >= count_frames) {
        counter = 0;
        mem_u16(rdram, mem::fade_state) = fade_out;
        mem_u8(rdram, mem::fight_state) = st_count_fade;
    }
    abi::ret(ctx, kEndStays);
}

GAME_FUNC(FadeOutEndState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    if (drawn_while_fading(rdram, ctx, cursor, t)) return;
    end_fight(rdram, ctx, kModeWalking);
    mem_u16(rdram, mem::fade_state) = fade_in;
}

GAME_FUNC(VictoryState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    // The combat frames are no longer drawn over the fade.
    if (mem_u16(rdram, mem::fade_state) != fade_none) mem_u32(rdram, mem::fight_frames_hidden) = 1;
    if (drawn_while_fading(rdram, ctx, cursor, t)) return;
    mem_u32(rdram, mem::fight_end) = 1;
    if (mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::chart) != 0) {
        const uint16_t number = encounter_number(rdram);
        abi::call(SetGameFlag, rdram, ctx, number, 1);
        // The flag is read after it was set, so only a number whose flag cannot be stored
        // charts the map.
        if (abi::call(TestFlagXorBit8, rdram, ctx, mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::trigger), mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::trigger_flags)) != 0 &&
            abi::call(GetGameFlag, rdram, ctx, number) == 0)
            chart_encounter(rdram, ctx);
    }
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    abi::call_at(rdram, ctx, fn::SetEncounterFlags, {cs});
    mem_u16(rdram, mem::fade_state) = fade_in;
    mem_u8(rdram, mem::fight_follow_up) = follow_victory;
    mem_u16(rdram, mem::fight_state_frames) = 0;
    abi::call_at(rdram, ctx, fn::func_80048F9C, {});
    abi::call_at(rdram, ctx, fn::OpenLootState, {mem_u32(rdram, cs + mem::combat_state::loot), mem_u32(rdram, cs + mem::combat_state::gold), kRewardMode});
    mem_u32(rdram, cs + mem::combat_state::loot) = 0;
    mem_u8(rdram, mem::fight_follow_up) = follow_reward;
    mem_u32(rdram, mem::fight_reward) = mem_u32(rdram, cs + mem::combat_state::experience);
    abi::ret(ctx, kModeReward);
}

GAME_FUNC(FadedEndingState) {
    const uint32_t cursor = abi::a0(ctx), t = abi::a1(ctx);
    if (drawn_while_fading(rdram, ctx, cursor, t)) return;
    if (mem_u8(rdram, mem::fight_scripted_end) == 0) {
        abi::call(SendPartyToMapMarker, rdram, ctx);
        abi::ret(ctx, kEndStays);
        return;
    }
    abi::call(SetGameFlag, rdram, ctx, encounter_number(rdram), 1);
    if (mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::chart) != 0) chart_encounter(rdram, ctx);
    // The party wakes at 06:00:00 of the next day; the day byte carries into the week
    // through the tick count.
    {
        const uint32_t clock = mem_u32(rdram, mem::clock_record);
        StackFrame frame(ctx, kArgumentRoom + kDateBytes);
        const uint32_t date = frame.base() + kArgumentRoom;
        abi::call(GetClockDate, rdram, ctx, clock, date);
        mem_u8(rdram, date + date_days) = static_cast<uint8_t>(mem_u8(rdram, date + date_days) + 1);
        mem_u8(rdram, date + date_hours) = morning_hour;
        mem_u8(rdram, date + date_minutes) = 0;
        mem_u8(rdram, date + date_seconds) = 0;
        abi::call(SetClockFromDate, rdram, ctx, clock, date);
    }
    end_fight(rdram, ctx, kModeWalking);
}

GAME_FUNC(OpenScreenFromTurn) {
    if (mem_u16(rdram, mem::fight_state_frames) <= 1) {
        abi::ret(ctx, kEndStays);
        return;
    }
    abi::call(FlushMapMemory, rdram, ctx);
    mem_u8(rdram, mem::fight_follow_up) = st_turn_over;
    abi::call(CaptureFieldPicture, rdram, ctx);
    mem_u16(rdram, mem::field_sky_kind_copy) = static_cast<uint16_t>(mem_s16(rdram, mem::sky_state));
    mem_u8(rdram, mem::shown_member) = mem_u8(rdram, acting_combatant(rdram) + mem::combatant::actor_slot);
    abi::ret(ctx, kModeScreen);
}

GAME_FUNC(OpenScreenFromFight) {
    if (mem_u16(rdram, mem::fight_state_frames) <= 1) {
        abi::ret(ctx, kEndStays);
        return;
    }
    if (mem_u16(rdram, mem::streaming_hold) == 0) abi::call(FlushMapMemory, rdram, ctx);
    abi::call(CaptureFieldPicture, rdram, ctx);
    mem_u32(rdram, mem::pause_word) = 1;
    mem_u16(rdram, mem::field_sky_kind_copy) = static_cast<uint16_t>(mem_s16(rdram, mem::sky_state));
    abi::ret(ctx, kModeScreen);
}

GAME_FUNC(EndFightReturn0) { end_fight(rdram, ctx, kModeGameOver); }
GAME_FUNC(EndFightReturn1) { end_fight(rdram, ctx, kModeWalking); }
GAME_FUNC(EndFightReturn12) { end_fight(rdram, ctx, kModeEnd12); }

GAME_FUNC(EndFightReturn1B) {
    mem_u16(rdram, mem::entry_point_spare) = 1;
    end_fight(rdram, ctx, kModeWalking);
}

GAME_FUNC(EndFightReturn14) {
    abi::call_at(rdram, ctx, fn::AbsorbCombatant, {mem_u8(rdram, mem::fight_marked_a)});
    end_fight(rdram, ctx, kModeEnd14);
}

}  // namespace game
