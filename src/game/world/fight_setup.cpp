// A fight set up on its first frame and taken down in the frame it ends: a random encounter
// rolled when the map prepared none, the world moved to the battleground, the combat state made
// and its screens built, the first turn announced and a fade in started; at the end the party's
// equipment applied again, the screens closed, the combatants' actors despawned and the combat
// state freed. The scripted encounter heals before and places the party after.
#include "assets/assets.h"
#include "characters/characters.h"
#include "combat/combat.h"
#include "combat_screens/combat_screens.h"
#include "events/events.h"
#include "heap/heap.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "util/util.h"
#include "world/fights.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::fight;

// SetUpFight and TearDownFight are called from the frame code and return at once unless their
// request word is set. Setup consumes its request, allocates the combat state, publishes it in
// combat_record, fills it from the fight setup record and then builds the actors and pools that
// depend on it. Takedown consumes the end request, undoes this while the combat state is still
// readable, frees it and raises the setup request again, ready for the next fight. The encounter
// number in the setup record switches on the scripted extras at both ends.
constexpr uint32_t kImageModeFight = 1, kImageModeWalk = 3;
constexpr uint32_t kStatScripted = 4;
// Where the scripted encounter leaves the party: map 6, section (5, 3).
constexpr uint16_t kAfterMap = 6, kAfterX = 5, kAfterZ = 3;
// These are the bit patterns of floats, since they are written as plain words. 0x3F000000 has
// exponent field 126 and no fraction bits, which is 2 to the power -1, or 0.5.
constexpr uint32_t kAfterPosition[3] = {0x40BCCCCD, 0x3F000000, 0x40400000};  // 5.9, 0.5, 3.0
constexpr uint32_t kFacingX = 0x3F800000, kFacingZ = 0;                        // 1.0, 0.0

// The turn announcement: the combat text's first entry with the acting character's name.
void announce(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    const uint32_t acting = mem_u32(rdram, cs + mem::combat_state::current);
    // None of the pointers from the current combatant to its character and name is tested, so this
    // may run only once SetupCombat has filled the combat state.
    const uint32_t name = mem_u32(rdram, mem_u32(rdram, acting + mem::combatant::character) + mem::character::name);
    // The text table's first entry serves as the format string and the name as its argument. The
    // result goes into the shared text buffer, replacing what was there.
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem_u32(rdram, mem_u32(rdram, cs + mem::combat_state::texts)), name});
    abi::call(ShowCombatMessage, rdram, ctx, cs, mem::text_buffer, 0);
}

void set_image_mode(uint8_t* rdram, recomp_context* ctx, uint32_t mode) {
    // While streaming is on hold the request is dropped, not queued, so the slot count stays as it
    // was.
    if (mem_u16(rdram, mem::streaming_hold) == 0) abi::call(SetAnimationSlotCount, rdram, ctx, mode);
}

}  // namespace

namespace world {
void heal_fully(uint8_t* rdram, recomp_context* ctx, uint32_t member) {
    const uint32_t most = abi::call(GetMaxHP, rdram, ctx, member), now = abi::call(GetHP, rdram, ctx, member);
    // Heals by exactly what is lacking: a maximum of 40 with 13 left asks for 27, and a member at
    // full health asks for 0.
    abi::call(HealHitPoints, rdram, ctx, member, (most - now) & 0xFFFF);
}
}  // namespace world

GAME_FUNC(SetUpFight) {
    if (mem_u32(rdram, mem::fight_setup_request) == 0) return;
    mem_u32(rdram, mem::fight_active) = 1;
    abi::call_at(rdram, ctx, fn::SuspendWorld, {});
    abi::call_at(rdram, ctx, fn::ResumeWorld, {});
    set_image_mode(rdram, ctx, kImageModeFight);
    mem_u32(rdram, mem::fight_frames_hidden) = 0;
    // Clearing the request makes this a single setup; left set, the next frame would build a
    // second combat state over the first. TearDownFight sets it again.
    mem_u32(rdram, mem::fight_setup_request) = 0;
    abi::call(Vec3Set, rdram, ctx, mem::fight_walk_previous, 0, 0, 0);
    abi::call(Vec3Set, rdram, ctx, mem::fight_walk_position, 0, 0, 0);
    abi::call(ClearMarkedCombatants, rdram, ctx);
    // Emptied before any actor is spawned, so a slot that gets none reads as 0, which the loops
    // over the slots test for.
    abi::call(memset, rdram, ctx, mem::combat_actor_table, 0, 4 * actor_count);

    const uint32_t cs = abi::call(HeapAlloc, rdram, ctx, mem::combat_state::size, mem::fight_file_tag, 0);
    // Published straight away because helpers such as announce find the combat state through this
    // global and not through an argument.
    mem_u32(rdram, mem::combat_record) = cs;
    abi::call(InitCombatRecord, rdram, ctx, cs);

    // Zero means no encounter was prepared, so every choice is rolled here. TearDownFight zeroes
    // the byte again, so a prepared encounter serves for one fight.
    if (mem_u8(rdram, mem::fight_pending) == 0) {
        abi::call(RollRandomEnemies, rdram, ctx);
        mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::field) = random_field;
        // Resetting the number keeps one left by an earlier encounter from starting the scripted
        // branches below and in TearDownFight.
        mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number) = 0;
        mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::battleground) = static_cast<uint8_t>(abi::call(RandomInRange, rdram, ctx, 0, 27));
        mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::kind) = static_cast<uint8_t>(abi::call(RandomInRange, rdram, ctx, 0, 2));
        mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::formation) = static_cast<uint8_t>(abi::call(RandomInRange, rdram, ctx, 0, 3));
        mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::placed) = 1;
    }

    mem_u16(rdram, mem::section_grid_map_id) = battleground_map;
    mem_u16(rdram, mem::section_grid_map_id_3) = 0;
    // The rolled or prepared battleground picks the place within the battleground map. All three
    // ids must be written before EnterWorld, which is not passed a map.
    mem_u16(rdram, mem::map_id_2) = mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::battleground);
    abi::call(EnterWorld, rdram, ctx, 1, 0);
    abi::call(ResetSky, rdram, ctx);

    // Has to come before the spawning loop and the announcement, which read the slot count and the
    // current combatant from the combat state.
    abi::call(SetupCombat, rdram, ctx, cs, mem::fight_setup);
    abi::call_at(rdram, ctx, fn::CombatHudOpen, {});
    for (uint32_t i = 0; i < mem_u8(rdram, cs + mem::combat_state::slot_count); i++) abi::call_at(rdram, ctx, fn::SpawnCombatantActor, {cs, i});
    abi::call_at(rdram, ctx, fn::RefreshReachMaps, {cs});
    announce(rdram, ctx);

    const uint32_t a = acting_actor(rdram);
    if (a != 0) {
        abi::call(CameraSetEye, rdram, ctx, mem_u32(rdram, mem::field_rig_pointer), a + mem::actor::position);
        abi::call(SetCurrentActor, rdram, ctx, a);
    }
    // All but the first of these have a matching call in TearDownFight's closing list, in the same
    // order. Anything added here that allocates needs its partner there.
    for (GameFunction build : {CombatCameraClearPair, CreateTargetHighlights, CreateActorEffectPool,
                               CreateFloatingNumbers, EffectSystemInit, CreateMoveRing})
        abi::call(build, rdram, ctx);

    mem_u8(rdram, mem::fight_state) = st_fade_in;
    mem_u16(rdram, mem::fade_state) = fade_in;
    mem_u8(rdram, mem::fight_scripted_end) = 0;
    st(rdram, mem::fade_level, 0.0f);
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, mem::fight_fade_in_speed);
    mem_u8(rdram, mem::fight_scripted_kind) = 0;
    if (mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number) == mem::fight_setup_record::scripted_number) {
        mem_u8(rdram, mem::fight_scripted_end) = 1;
        // While this is 2, ApplyPendingDamage does not force the combatant in slot 0 to fall; that
        // needs a 0 here.
        mem_u8(rdram, mem::fight_scripted_kind) = 2;
        // The party record's first word points to its first member, who is brought to full health.
        heal_fully(rdram, ctx, mem_u32(rdram, mem_u32(rdram, mem::party_record)));
    }
    abi::call(ResetCursorMarker, rdram, ctx);
    // Must follow the build list above, because it places the move ring created there.
    abi::call(AnnounceFirstTurn, rdram, ctx);
    abi::call_at(rdram, ctx, fn::ResetCombatMenuRows, {});
    mem_u32(rdram, mem::fight_saved_state) = 0;
}

GAME_FUNC(RollRandomEnemies) {
    // At least one enemy is always rolled. The draws are not compared with each other, so the same
    // creature can fill several slots.
    const uint32_t n = abi::call(RandomInRange, rdram, ctx, 1, mem::fight_setup_record::enemy_slots);
    const uint32_t table = mem_u32(rdram, mem::entity_table);
    for (uint32_t i = 0; i < n; i++) {
        // Cartridge data never refuses every creature, so the draw is repeated until one fits.
        uint16_t id = 0;
        do {
            // The table's first byte is the number of rows, so with 50 rows the bounds are 0 and
            // 49.
            const uint32_t r = abi::call(RandomInRange, rdram, ctx, 0, mem_u8(rdram, table) - 1u);
            id = mem_u16(rdram, mem_u32(rdram, table + mem::character_header::rows) + mem::character_row::size * r);
        } while (abi::call(IsExcludedFromEncounter, rdram, ctx, id) != 0);
        mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::enemies + 2 * i) = id;
    }
    // Unused slots are zeroed so that enemies from an earlier fight do not join this one. With
    // three rolled, the halfwords at offsets 0, 2 and 4 are kept and the rest cleared.
    for (uint32_t i = n; i < mem::fight_setup_record::enemy_slots; i++) mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::enemies + 2 * i) = 0;
}

GAME_FUNC(ClearMarkedCombatants) {
    mem_u8(rdram, mem::fight_marked_a) = 0xFF;
    mem_u8(rdram, mem::fight_marked_b) = 0xFF;
}

GAME_FUNC(AnnounceFirstTurn) {
    announce(rdram, ctx);
    const uint32_t acting = acting_combatant(rdram);
    abi::call(CombatantTurnStep, rdram, ctx, acting);
    abi::call(PlaceMoveRing, rdram, ctx, acting);
    abi::call(AimActorAtCombatant, rdram, ctx, acting);
}

GAME_FUNC(TearDownFight) {
    if (mem_u32(rdram, mem::fight_end) == 0) return;
    // Raised again so that the next call of the fight mode sets up a new fight.
    mem_u32(rdram, mem::fight_setup_request) = 1;
    mem_u32(rdram, mem::fight_end) = 0;
    mem_u8(rdram, mem::fight_setup + mem::fight_setup_record::chart) = 0;
    mem_u8(rdram, mem::fight_pending) = 0;
    abi::call(StoreHalfAtDA4B0, rdram, ctx, 0);
    const uint32_t party = mem_u32(rdram, mem::party_record);

    if (mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::number) == mem::fight_setup_record::scripted_number) {
        const uint32_t stats = mem_u32(rdram, mem_u32(rdram, party) + mem::character::stats);
        const uint32_t base = abi::call(GetBaseStat, rdram, ctx, stats, kStatScripted);
        // The change applied is the stat's own base value, so a base of 20 is passed on as 20.
        abi::call(AddStatDelta, rdram, ctx, stats, kStatScripted, base);
        abi::call(SetGameFlag, rdram, ctx, scripted_flag, 1);
        const uint32_t p = mem::entry_point;
        mem_u16(rdram, p + mem::map_point::map) = kAfterMap;
        mem_u16(rdram, p + mem::map_point::map_2) = 0;
        mem_u16(rdram, p + mem::map_point::map_3) = 0;
        mem_u16(rdram, p + mem::map_point::x) = kAfterX;
        mem_u16(rdram, p + mem::map_point::z) = kAfterZ;
        for (uint32_t i = 0; i < 3; i++) {
            mem_u32(rdram, p + mem::map_point::position + 4 * i) = kAfterPosition[i];
            // The eye gets the same point as the position. The entry point is completed here,
            // ahead of the LeaveWorld call below.
            mem_u32(rdram, p + mem::map_point::eye + 4 * i) = kAfterPosition[i];
        }
        mem_u32(rdram, p + mem::map_point::facing) = kFacingX;
        mem_u32(rdram, p + mem::map_point::facing + 4) = kFacingZ;
        // This member is looked up by id and can be missing, unlike the first member used for the
        // stat above, so the result is tested before healing.
        const uint32_t leader =
            abi::call(QueryById, rdram, ctx, party, character_type + mem_u8(rdram, mem::first_character));
        if (leader != 0) heal_fully(rdram, ctx, leader);
    }

    const uint32_t cs = mem_u32(rdram, mem::combat_record);
    for (uint32_t i = 0; i < mem_u8(rdram, cs + mem::combat_state::slot_count); i++) {
        const uint32_t c = mem_u32(rdram, cs + mem::combat_state::combatants + 4 * i);
        const uint32_t character = c == 0 ? 0 : mem_u32(rdram, c + mem::combatant::character);
        if (character == 0) continue;
        // Runs before RemoveDeadMembers, so members who fell are still recognised as party. Their
        // equipment effects are rebuilt, while other combatants have their slots equipped and
        // potion effects removed.
        if (abi::call(IsMemberRecord, rdram, ctx, party, character) != 0) {
            abi::call(RebuildEquipmentEffects, rdram, ctx, character);
        } else {
            abi::call(EquipCombatantSlots, rdram, ctx, c);
            abi::call(RemoveAllPotionEffects, rdram, ctx, character);
        }
    }
    for (GameFunction close : {FreeTargetHighlights, FreeActorEffectPool, FreeFloatingNumbers, EffectSystemShutdown,
                               FreeMoveRing})
        abi::call(close, rdram, ctx);
    abi::call_at(rdram, ctx, fn::CombatHudClose, {});

    // Walks the whole actor table and not just the slots in use, and zeroes each entry so no
    // pointer to a despawned actor remains.
    for (uint32_t i = 0; i < actor_count; i++) {
        const uint32_t a = actor_of_slot(rdram, i);
        if (a == 0) continue;
        abi::call(DespawnActor, rdram, ctx, a);
        mem_u32(rdram, mem::combat_actor_table + 4 * i) = 0;
    }
    // The contents are torn down while the record is still allocated. The block is then freed
    // under the tag it was allocated with, and the global is cleared so nothing reaches freed
    // memory through it.
    abi::call_at(rdram, ctx, fn::TeardownCombat, {cs});
    abi::call(HeapFree, rdram, ctx, cs, mem::fight_file_tag, 0);
    mem_u32(rdram, mem::combat_record) = 0;

    abi::call(LeaveWorld, rdram, ctx, 0);
    mem_u16(rdram, mem::entry_cleared_on_entry) = 1;
    abi::call(QueueSoundEvent, rdram, ctx, mem::sound_manager, 1);
    // A projectile model can still exist when the fight ends; it goes to the free queue here
    // instead of outliving the fight.
    if (mem_u32(rdram, mem::fight_projectile_model) != 0) queue_free(rdram, ctx, mem::fight_projectile_model, 1, 0);
    abi::call(FreeCursorMarker, rdram, ctx);
    mem_u32(rdram, mem::fight_active) = 0;
    abi::call(RemoveDeadMembers, rdram, ctx, party);
    set_image_mode(rdram, ctx, kImageModeWalk);
}

}  // namespace game
