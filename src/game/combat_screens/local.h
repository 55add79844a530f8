#pragma once
// What the combat-screen files share: argument words, floats at console addresses, memory
// access, the records of the effect pools, the combat record's reach records, the calls by
// console address into code that lives with the fight, the world and the menus, and the
// edition's hooks.
#include <cstdint>
#include <initializer_list>

#include "abi.h"
#include "call.h"
#include "combat_screens/combat_screens.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace game::combat_screens {

using recomp::mem_s16;
using recomp::load_f32;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Routines of areas that are reached through their console addresses.
namespace calls {
inline constexpr uint32_t actor_set_model = 0x800147E8;        // ActorSetModel (actor, model set)
inline constexpr uint32_t actor_start_tint = 0x8001371C;       // ActorStartTint (actor, ticks; r, g, b)
inline constexpr uint32_t actor_end_tint = 0x80013774;         // ActorEndTint (actor, ticks)
inline constexpr uint32_t set_sky_blend = 0x8001DE88;          // SetSkyBlend (f12 target, f14 steps)
inline constexpr uint32_t set_time_offset_target = 0x8007C450; // (clock, time, steps, u16 mode)
inline constexpr uint32_t reset_time_offset = 0x8007C5B8;      // (clock, steps)
}  // namespace calls

inline uint32_t arg(uint8_t* rdram, recomp_context* ctx, int i) { return arg_word(rdram, ctx, i); }
inline int16_t arg_s16(uint8_t* rdram, recomp_context* ctx, int i) { return static_cast<int16_t>(arg(rdram, ctx, i)); }
inline float ld(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
inline void st(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }
inline void ret_w(recomp_context* ctx, uint32_t w) { recomp::set_gpr32(ctx, reg::v0, w); }
// A signed record index as the word the console's lh loads.
inline uint32_t sext(int32_t v) { return static_cast<uint32_t>(v); }

// Up to four words travel in a0..a3 alone; more take a frame for the stack words.
inline uint32_t call(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    if (words.size() > 4) return call_game(rdram, ctx, f, words);
    int r = reg::a0;
    for (uint32_t w : words) recomp::set_gpr32(ctx, r++, w);
    f(rdram, ctx);
    return static_cast<uint32_t>(ctx->gpr[reg::v0]);
}
inline uint32_t call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words) {
    return abi::call_at(rdram, ctx, address, words);
}
// A call that gives back f0.
inline float call_f(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    call_game(rdram, ctx, f, words);
    return recomp::fpr_float(ctx, 0);
}

// A float turned into a byte as the game's code does it: truncated through an unsigned word
// (at or above 2^31 the bias is taken off first and bit 31 set), the low 8 bits kept.
inline uint8_t float_byte(float v) {
    constexpr float bias = 2147483648.0f;
    if (v >= bias) return static_cast<uint8_t>(static_cast<uint32_t>(recomp::trunc_w_s(v - bias)) | 0x80000000u);
    return static_cast<uint8_t>(recomp::trunc_w_s(v));
}

// The state record's fields.
inline uint32_t state(uint32_t field) { return effect_state + field; }
inline uint32_t table(uint8_t* rdram, uint32_t field) { return mem_u32(rdram, state(field)); }

// Records of the three pools by index; an index outside the pool reads as not in use.
inline uint32_t effect_at(uint8_t* rdram, int32_t i) { return table(rdram, es_effects) + effect_size * static_cast<uint32_t>(i); }
inline uint32_t model_at(uint8_t* rdram, int32_t i) { return table(rdram, es_models) + model_size * static_cast<uint32_t>(i); }
inline uint32_t ref_at(uint8_t* rdram, int32_t i) { return table(rdram, es_refs) + ref_size * static_cast<uint32_t>(i); }
inline bool effect_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < effect_count && (mem_u32(rdram, effect_at(rdram, i) + ef_flags) & ef_in_use) != 0;
}
inline bool model_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < model_count && (mem_u32(rdram, model_at(rdram, i) + em_flags) & mf_in_use) != 0;
}
inline bool ref_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < ref_count && (mem_u32(rdram, ref_at(rdram, i) + ar_flags) & rf_in_use) != 0;
}

// A pool: its table, record size, free stack and in-use count.
struct Pool {
    uint32_t table, size, stack, used;
    int32_t capacity;
};
inline constexpr Pool effects_pool() { return {es_effects, effect_size, es_effect_stack, es_effects_used, effect_count}; }
inline constexpr Pool models_pool() { return {es_models, model_size, es_model_stack, es_models_used, model_count}; }
inline constexpr Pool refs_pool() { return {es_refs, ref_size, es_ref_stack, es_refs_used, ref_count}; }
// Takes the index at stack[in-use count]; -1 when every record is taken.
int32_t pool_take(uint8_t* rdram, const Pool& pool);
// Zeroes the record and puts its index back on the stack.
void pool_give(uint8_t* rdram, const Pool& pool, int32_t index);

// The animated model's model instance (word +0x8), and an actor's (0 without a model).
// The frame a model instance shows (u16 at +0x1F8).
inline int32_t instance_frame(uint8_t* rdram, uint32_t instance) { return mem_u16(rdram, instance + 0x1F8); }
inline uint32_t instance_of(uint8_t* rdram, uint32_t animated) { return mem_u32(rdram, animated + 0x8); }
inline uint32_t actor_instance(uint8_t* rdram, uint32_t actor) {
    const uint32_t animated = mem_u32(rdram, actor + actor_model);
    return animated == 0 ? 0 : instance_of(rdram, animated);
}

// The base position of an effect model on its actor: the actor's position, lowered by its
// sink and raised by the model's height offset; the attach point 3 of its model beside it.
void place_on_actor(uint8_t* rdram, recomp_context* ctx, uint32_t model, uint32_t actor);

// The model colour grey of the current light (both the models and the markers use it).
inline uint8_t light_grey(uint8_t* rdram) { return float_byte(ld(rdram, colour_scale) * ld(rdram, light_level)); }

// Hands a drawable to the deferred free queue with its kind (which clears the word).
inline void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t word_address, uint32_t kind) {
    call(rdram, ctx, QueueFree, {free_queue, word_address, kind, 0});
}
using recomp::store_f32;

// Called by console address: the fight's reach records and combatant routines.
inline constexpr uint32_t compute_reach = 0x80069264;                    // ComputeCombatantReach (reach, combatant)
inline constexpr uint32_t clear_reach_map = 0x800690AC;                  // ClearReachMap (reach)
inline constexpr uint32_t clear_reach_selection = 0x80069040;            // ClearReachSelection (reach)
inline constexpr uint32_t clear_slot_words = 0x80069080;                 // ClearSlotWords (reach)
inline constexpr uint32_t refresh_attack_targets = 0x800694A8;           // RefreshAttackTargets (reach, combatant)
inline constexpr uint32_t refresh_attack_targets_and_look = 0x8006953C;  // RefreshAttackTargetsAndLook
inline constexpr uint32_t refresh_spell_targets = 0x80069574;            // RefreshSpellTargets (reach, combatant)
inline constexpr uint32_t cycle_target_and_focus = 0x80069620;           // CycleTargetAndFocus (reach, s8 step)
inline constexpr uint32_t cycle_target_and_look = 0x80069674;            // CycleTargetAndLook (reach, s8 step)
inline constexpr uint32_t cycle_spell_target = 0x800696D4;               // CycleSpellTarget (reach, s8 step)
inline constexpr uint32_t focus_slot_actor = 0x80068FE0;                 // FocusSlotActor (index)
inline constexpr uint32_t sync_combatant_from_actor = 0x8005F784;        // SyncCombatantFromActor (combatant)
inline constexpr uint32_t face_combatant_toward = 0x8005FD28;            // FaceCombatantToward (acting, target)
inline constexpr uint32_t copy_facing_to_actor = 0x8005FE64;             // CopyFacingToActor (combatant)
inline constexpr uint32_t combatant_attack_range = 0x8005FF74;           // CombatantAttackRange (combatant)
inline constexpr uint32_t combatant_turn_step = 0x8005F29C;              // CombatantTurnStep (combatant)
inline constexpr uint32_t end_combatant_turn = 0x80061300;               // EndCombatantTurn (combatant)
inline constexpr uint32_t try_enter_stance = 0x800662F4;                 // TryEnterStance (combatant)
inline constexpr uint32_t end_item_mode = 0x8006679C;                    // EndItemMode (combatant)
// The world's actors and fight state.
inline constexpr uint32_t actor_set_facing = 0x80015910;     // ActorSetFacing (actor, x bits, z bits)
inline constexpr uint32_t actor_set_model = 0x800147E8;      // ActorSetModel (actor, model set)
inline constexpr uint32_t actor_set_target = 0x80015BD4;     // ActorSetTarget (actor, anchor, distance bits)
inline constexpr uint32_t set_current_actor = 0x80015E30;    // SetCurrentActor (actor)
inline constexpr uint32_t actor_start_tint = 0x8001371C;     // ActorStartTint (actor, ticks, r, g; b)
inline constexpr uint32_t actor_end_tint = 0x80013774;       // ActorEndTint (actor, divisor bits)
inline constexpr uint32_t control_actor = 0x80014FEC;        // ControlActor (actor, event)
inline constexpr uint32_t actor_finish_move = 0x80015C28;    // ActorFinishMove (actor)
inline constexpr uint32_t is_near_marked = 0x80023F34;       // IsNearMarkedCombatant (combatant)
inline constexpr uint32_t store_half_da4b0 = 0x80014FE0;     // StoreHalfAtDA4B0 (u16)
inline constexpr uint32_t suspend_fight_state = 0x80022914;  // SuspendFightState ()
inline constexpr uint32_t setup_combat_model = 0x8000C258;   // SetupCombatModel (asset) -> 3D object
inline constexpr uint32_t setup_model_fog = 0x8000C298;      // SetupModelFog (object, alpha, flag, colour)
// The characters' sources of spells and items.
inline constexpr uint32_t get_source_record = 0x80070CB4;   // GetSourceRecord (character)
inline constexpr uint32_t get_effective_rank = 0x80070E68;  // GetEffectiveRank (character, source)
// The combat menus.
inline constexpr uint32_t combat_menu_event = 0x80087C8C;  // can_Combat_C_vert (event) -> 1 when a menu took it
inline constexpr uint32_t spell_menu_input = 0x80087CE8;   // func_80087CE8 (event)
inline constexpr uint32_t item_menu_input = 0x80087D48;    // func_80087D48 (event)
// What the quick menus are built from: the framed list screens, rows, texts and pictures of
// the menu screens, and the fight's potion and help routines.
namespace menu_calls {
inline constexpr uint32_t list_screen_init = 0x80045AF4;      // func_80045AF4 (this, u8 capacity, u16 width, u16 height; word, u16 margin)
inline constexpr uint32_t list_screen_destroy = 0x80045C5C;   // func_80045C5C (this, flags)
inline constexpr uint32_t school_picture = 0x80045050;        // func_80045050 (school, &picture word) -> 1 found
inline constexpr uint32_t screen_list_add = 0x80045F08;       // ScreenListAdd (screen, row)
inline constexpr uint32_t centre_screen_widgets = 0x80046488; // CentreScreenWidgets (screen)
inline constexpr uint32_t new_text_widget = 0x80044E34;       // NewTextWidget (text, width, colour*, colour*; add)
inline constexpr uint32_t item_image = 0x80044F10;            // GetItemImage (u16 id, &picture word)
inline constexpr uint32_t init_entry_list = 0x8002B110;       // InitEntryList (this, capacity) -> row
inline constexpr uint32_t add_entry = 0x8002B668;             // AddEntryToList (row, widget, u16 x, u16 y; flag)
inline constexpr uint32_t database_index = 0x8006CBF8;        // LookupDatabaseIndex (u16 id, 0, 0) -> index
inline constexpr uint32_t can_use_potion = 0x800603FC;        // func_800603FC (combatant, u8 kind) -> 1 or 0
inline constexpr uint32_t clear_flags = 0x8005F0B4;           // CombatantClearFlags (combatant, mask)
inline constexpr uint32_t healer_mode = 0x800666D4, herb_mode = 0x800666F0;  // (combatant)
inline constexpr uint32_t select_item = 0x8006670C;           // func_8006670C (combatant, u16 id, u8 index)
}  // namespace menu_calls
// Picture drawing in the scene.
inline constexpr uint32_t picture_render_state = 0x8004C350;  // EmitPictureRenderState (dl, flags) -> dl
inline constexpr uint32_t number_picture_setup = 0x8004C438;  // func_8004C438 (dl, entry) -> dl
inline constexpr uint32_t map_view_draw = 0x8004C4A4;         // MapViewDraw (dl, record, pos, dir; size) -> dl
// The combat effect system.
inline constexpr uint32_t start_potion_effect = 0x8008C664, end_effect = 0x8008C7A4, effect_actor_detach = 0x8008C880;

inline uint32_t at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args) {
    return abi::call_at(rdram, ctx, address, args);
}
inline float f(uint8_t* rdram, uint32_t a) { return load_f32(rdram, a); }
inline uint32_t bits(float v) { return abi::float_bits(v); }

inline uint32_t record(uint8_t* rdram) { return mem_u32(rdram, combat_record); }
inline uint32_t current_of(uint8_t* rdram, uint32_t state) { return mem_u32(rdram, state + cr_current); }
inline uint32_t combatant_at(uint8_t* rdram, uint32_t state, uint32_t index) {
    return mem_u32(rdram, state + cr_combatants + 4u * index);
}
inline uint32_t actor_at(uint8_t* rdram, uint32_t index) { return mem_u32(rdram, actor_table + 4u * (index & 0xFFu)); }
inline uint32_t actor_of(uint8_t* rdram, uint32_t combatant) { return actor_at(rdram, mem_u8(rdram, combatant + cb_index)); }
// Field modes set here.
inline constexpr uint8_t mode_free = 1, mode_self = 6, mode_computer = 8, mode_attack_target = 9,
                         mode_spell_target = 10, mode_area_aim = 11, mode_pause = 14, mode_attack_aim = 18;

inline uint8_t mode(uint8_t* rdram) { return mem_u8(rdram, field_mode); }
inline void set_mode(uint8_t* rdram, uint8_t m) { mem_u8(rdram, field_mode) = m; }

// An s8 step as the callee receives it in a register.
inline constexpr uint32_t step_back = 0xFFFFFFFFu;

// Steps a reach record's selection forward for `forward` keys and back for `back` keys, both
// when both are pressed; whether it stepped.
inline bool step_selection(uint8_t* rdram, recomp_context* ctx, uint32_t pressed, uint32_t forward, uint32_t back,
                           uint32_t callee, uint32_t reach) {
    bool stepped = false;
    if ((pressed & forward) != 0) {
        at(rdram, ctx, callee, {reach, 1});
        stepped = true;
    }
    if ((pressed & back) != 0) {
        at(rdram, ctx, callee, {reach, step_back});
        stepped = true;
    }
    return stepped;
}

// The game's float-to-unsigned conversion (values at 2^31 and above have it taken off first).
inline uint32_t to_unsigned(float v) {
    constexpr float threshold = 2147483648.0f;
    if (v >= threshold) return static_cast<uint32_t>(recomp::trunc_w_s(v - threshold)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_s(v));
}

// Zeroes `n` bytes at a console address (whole words where aligned).
inline void zero(uint8_t* rdram, uint32_t a, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) mem_u8(rdram, a + i) = 0;
}

// The fight's free stack of pool slots: slot = stack[live], live + 1; and back.
inline uint32_t take_slot(uint8_t* rdram, uint32_t stack, uint32_t live_at) {
    const uint8_t live = mem_u8(rdram, live_at);
    mem_u8(rdram, live_at) = static_cast<uint8_t>(live + 1);
    return mem_u8(rdram, stack + live);
}
inline void give_slot(uint8_t* rdram, uint32_t stack, uint32_t live_at, uint32_t slot) {
    const uint8_t live = static_cast<uint8_t>(mem_u8(rdram, live_at) - 1);
    mem_u8(rdram, live_at) = live;
    mem_u8(rdram, stack + live) = static_cast<uint8_t>(slot);
}
// A pool of `slots` entries with its free stack filled 0..slots-1, both from the game heap.
void make_pool(uint8_t* rdram, recomp_context* ctx, uint32_t pool_at, uint32_t stack_at, uint32_t pool_bytes,
               uint32_t slots, uint32_t tag);
// Gives a pool and its stack back to the heap, zeroed.
void free_pool(uint8_t* rdram, recomp_context* ctx, uint32_t pool_at, uint32_t stack_at, uint32_t pool_bytes,
               uint32_t slots, uint32_t tag);

// A fresh game-heap block of `size` bytes, zeroed.
uint32_t alloc_zeroed(uint8_t* rdram, recomp_context* ctx, uint32_t size, uint32_t tag);
void heap_free(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t tag);
// Moves the object held in the word at `holder` to the game's deferred free queue.
void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t holder, uint32_t kind);

// The reach record A or B of the combat record.
inline uint32_t reach_a(uint32_t state) { return state + cr_reach_a; }
inline uint32_t reach_b(uint32_t state) { return state + cr_reach_b; }

// Float calls.
float vec2_normalize(uint8_t* rdram, recomp_context* ctx, uint32_t v);
inline float sin_of(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, sinf, x); }
inline float cos_of(uint8_t* rdram, recomp_context* ctx, float x) { return call_float_fn(rdram, ctx, cosf, x); }

// The quick menus' acting combatant and its character (0 without one).
inline uint32_t acting_combatant(uint8_t* rdram) {
    const uint32_t state = record(rdram);
    return state == 0 ? 0 : current_of(rdram, state);
}
inline uint32_t acting_character(uint8_t* rdram) {
    const uint32_t c = acting_combatant(rdram);
    return c == 0 ? 0 : mem_u32(rdram, c + cb_character);
}
// A widget's virtual slot with four arguments after the widget (the fourth on the stack).
uint32_t widget_call4(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t slot, uint32_t x1, uint32_t x2,
                      uint32_t x3, uint32_t x4);

// The combat HUD: roster and frames, radar, message panel, hit-point bars.
namespace hud {
// Roster globals.
inline constexpr uint32_t group = 0x800DE9A4;      // word: the HUD's widget group
inline constexpr uint32_t roster_size = 0x800E3144;  // u8
inline constexpr uint32_t entries = 0x800E3148, slots = 0x800E314C, effects = 0x800E3150;
inline constexpr uint32_t first_frame = 0x800E3154;  // word
inline constexpr uint32_t fill_index = 0x800E3158;   // u8
// CombatHudEntry.
inline constexpr uint32_t entry_size = 24;
inline constexpr uint32_t he_portrait = 0x00, he_overlay = 0x04, he_id = 0x08, he_index = 0x0A, he_state = 0x0B,
                          he_party = 0x0C, he_slot = 0x10, he_beaten = 0x14;
inline constexpr uint8_t st_waiting = 0, st_out = 1, st_party = 2, st_foe = 3, st_foe_out = 4, st_spare = 5;
inline constexpr uint8_t no_slot = 255, not_entered = 255;
// CombatHudSlot.
inline constexpr uint32_t slot_size = 24;
inline constexpr uint32_t hs_frame = 0x00, hs_x = 0x04, hs_y = 0x06, hs_w = 0x08, hs_h = 0x0A, hs_free = 0x0C,
                          hs_side = 0x10, hs_reserved = 0x14;
inline constexpr uint32_t side_party = 0, side_foe = 1;
// HudImage: an image widget with a shown flag.
inline constexpr uint32_t image_vtable = 0x800D4400, image_size = 128, hi_shown = 0x7C;
// Widget fields the HUD animates.
inline constexpr uint32_t w_x = 0x60, w_y = 0x62, w_height = 0x72, w_width = 0x74, w_alpha = 0x5B, w_picture = 0x6C;
// Animations: the inline ramps, their durations and ends, the curve tables (game data).
inline constexpr uint32_t ramp_size = 24, curve_size = 80, curve_frames = 60;
inline constexpr uint32_t move_duration = 0x800D43E4, fade_duration = 0x800D43F4, fade_end = 0x800D43F8;
inline constexpr uint32_t curve_move = 0x800E65C0, curve_resize = 0x800E6590;
inline constexpr uint32_t effect_capacity = 64;
// Pictures.
inline constexpr uint32_t picture_big_frame = 454, picture_small_frame = 455, picture_out = 365;
inline constexpr uint32_t picture_radar = 27, picture_panel_frame = 223;
// The screen.
inline constexpr uint32_t window_list = 0x800D9690, party = 0x800D9684;
inline constexpr uint32_t party_count = 0x24, foe_ids = 0x28, foe_id_count = 12, party_slots = 4;
inline constexpr uint32_t widget_scale = 0x800E4B78, game_scale = 0x800DA0C8;  // f32
inline constexpr uint32_t bar_offsets = 0x800D43E8, ratio_limit = 0x800D43EC;
inline constexpr uint32_t cr_marks_a = 0x4EAC, cr_marks_b = 0x4F54;
// The radar.
inline constexpr uint32_t radar_vtable = 0x800D5170, radar_size = 132;
inline constexpr uint32_t rd_background = 0x7C, rd_pulse = 0x80, rd_step = 0x82;
inline constexpr uint32_t actor_count = 0x800D8440, leader_index = 0x800D8448, actor_records = 0x800D844C;
inline constexpr uint32_t turn_c = 0x800D82CC, turn_s = 0x800D82D0, radar_k = 0x800D5150, radar_r = 0x800D5154;
// The message panel.
inline constexpr uint32_t panel = 0x800E3160, panel_last_id = 0x800E3164;
inline constexpr uint32_t panel_vtable = 0x800D46F0, panel_size = 168;
inline constexpr uint32_t pn_portrait = 0x98, pn_frame = 0x9C, pn_picture = 0xA0, pn_lock = 0xA4;
inline constexpr uint32_t panel_text_setter = 25;
// Equipment lookups.
inline constexpr uint32_t game_mode = 0x800D80C8, fight_mode = 2;
inline constexpr uint32_t weapon_sounds = 0x800D44D0, weapon_rows = 67, weapon_indices = 0x800E2920;
// Called by console address.
inline constexpr uint32_t has_bit4_and_ready = 0x8005B9AC;  // HasBit4AndReady (record) -> non-zero
inline constexpr uint32_t scale_rgba = 0x80025700;          // ScaleRgba (in, out, f32 scale bits)
inline constexpr uint32_t release_image = 0x80045604;       // ReleaseImageAt6C (image widget or 0)

inline uint32_t entry_at(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, entries) + entry_size * i; }
inline uint32_t slot_at(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, slots) + slot_size * i; }
inline uint32_t count(uint8_t* rdram) { return mem_u8(rdram, roster_size); }
inline bool on_field(uint8_t state) { return state == st_party || state == st_foe; }
}  // namespace hud

}  // namespace game::combat_screens
