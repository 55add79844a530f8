#pragma once
// What the combat-screen files share: argument words, floats at console addresses, memory
// access, the records of the effect pools, the combat record's reach records, the calls by
// console address into code that lives with the fight, the world and the menus, and the
// edition's hooks.
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/combat.h"
#include "combat_screens/combat_screens.h"
#include "libs/math/math.h"
#include "queues/queues.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/hud.h"
#include "memory/records/widgets.h"

namespace game::combat_screens {

using recomp::mem_s16;
using recomp::load_f32;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Routines of areas that are reached through their console addresses.

inline int16_t arg_s16(uint8_t* rdram, recomp_context* ctx, int i) { return static_cast<int16_t>(abi::arg(rdram, ctx, i)); }
// A signed record index as the word the console's lh loads.
inline uint32_t sext(int32_t v) { return static_cast<uint32_t>(v); }


// A float turned into a byte as the game's code does it: truncated through an unsigned word
// (at or above 2^31 the bias is taken off first and bit 31 set), the low 8 bits kept.
inline uint8_t float_byte(float v) { return static_cast<uint8_t>(to_unsigned(v)); }

// The state record's fields.
inline uint32_t state(uint32_t field) { return mem::effect_state + field; }
inline uint32_t table(uint8_t* rdram, uint32_t field) { return mem_u32(rdram, state(field)); }

// Records of the three pools by index; an index outside the pool reads as not in use.
inline uint32_t effect_at(uint8_t* rdram, int32_t i) { return table(rdram, mem::effect_state_record::effects) + mem::effect_record::size * static_cast<uint32_t>(i); }
inline uint32_t model_at(uint8_t* rdram, int32_t i) { return table(rdram, mem::effect_state_record::models) + mem::effect_model::size * static_cast<uint32_t>(i); }
inline uint32_t ref_at(uint8_t* rdram, int32_t i) { return table(rdram, mem::effect_state_record::refs) + mem::effect_actor_ref::size * static_cast<uint32_t>(i); }
inline bool effect_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < effect_count && (mem_u32(rdram, effect_at(rdram, i) + mem::effect_record::flags) & mem::effect_record::in_use) != 0;
}
inline bool model_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < model_count && (mem_u32(rdram, model_at(rdram, i) + mem::effect_model::flags) & mem::effect_model::in_use) != 0;
}
inline bool ref_in_use(uint8_t* rdram, int32_t i) {
    return i >= 0 && i < ref_count && (mem_u32(rdram, ref_at(rdram, i) + mem::effect_actor_ref::flags) & mem::effect_actor_ref::in_use) != 0;
}

// A pool: its table, record size, free stack and in-use count.
struct Pool {
    uint32_t table, size, stack, used;
    int32_t capacity;
};
inline constexpr Pool effects_pool() { return {mem::effect_state_record::effects, mem::effect_record::size, mem::effect_state_record::effect_stack, mem::effect_state_record::effects_used, effect_count}; }
inline constexpr Pool models_pool() { return {mem::effect_state_record::models, mem::effect_model::size, mem::effect_state_record::model_stack, mem::effect_state_record::models_used, model_count}; }
inline constexpr Pool refs_pool() { return {mem::effect_state_record::refs, mem::effect_actor_ref::size, mem::effect_state_record::ref_stack, mem::effect_state_record::refs_used, ref_count}; }
// Takes the index at stack[in-use count]; -1 when every record is taken.
int32_t pool_take(uint8_t* rdram, const Pool& pool);
// Zeroes the record and puts its index back on the stack.
void pool_give(uint8_t* rdram, const Pool& pool, int32_t index);

// The animated model's model instance, and an actor's (0 without a model). The frame a model
// instance shows.
inline int32_t instance_frame(uint8_t* rdram, uint32_t instance) { return mem_u16(rdram, instance + mem::model_instance::frame); }
inline uint32_t instance_of(uint8_t* rdram, uint32_t animated) { return mem_u32(rdram, animated + mem::animated_model::instance); }
inline uint32_t actor_instance(uint8_t* rdram, uint32_t actor) {
    const uint32_t animated = mem_u32(rdram, actor + mem::actor::model);
    return animated == 0 ? 0 : instance_of(rdram, animated);
}

// The base position of an effect model on its actor: the actor's position, lowered by its
// sink and raised by the model's height offset; the attach point 3 of its model beside it.
void place_on_actor(uint8_t* rdram, recomp_context* ctx, uint32_t model, uint32_t actor);

// The model colour grey of the current light (both the models and the markers use it).
inline uint8_t light_grey(uint8_t* rdram) { return float_byte(ld(rdram, mem::combat_screens_colour_scale) * ld(rdram, mem::fade_level)); }

// Hands a drawable to the deferred free queue with its kind (which clears the word).
inline void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t word_address, uint32_t kind) {
    call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, word_address, kind, 0});
}
using recomp::store_f32;

// What the quick menus are built from: the framed list screens, rows, texts and pictures of
// the menu screens, and the fight's potion and help routines.

[[gnu::always_inline]] inline uint32_t at(uint8_t* rdram, recomp_context* ctx, uint32_t address,
                                          std::initializer_list<uint32_t> args) {
    return abi::call_at_inline(rdram, ctx, address, args);
}
// The function the function table maps at an address, for a loop that calls it again and
// again: looked up at the first call and kept for the later ones. Each call is at()'s, with its
// frame, registers and stack words.
class Mapped {
public:
    explicit Mapped(uint32_t address) : address_(address) {}
    [[gnu::always_inline]] uint32_t operator()(uint8_t* rdram, recomp_context* ctx, std::initializer_list<uint32_t> args) {
        if (fn_ == nullptr) fn_ = recomp::get_function(address_);
        return abi::call_in_frame(rdram, ctx, fn_, args);
    }

private:
    uint32_t address_;
    GameFunction fn_ = nullptr;
};

// GetHealthColour on the argument registers as its caller set them (out, character): the
// function's body, and what a caller runs in place of the call while it is unpatched. Red
// to green by the share of hit points left; no hit points to have at all reads as none left
// (red), where the game's divide traps.
[[gnu::always_inline]] inline void health_colour(uint8_t* rdram, recomp_context* ctx) {
    constexpr uint8_t health_alpha = 200;
    const uint32_t out = abi::a0(ctx), character = abi::a1(ctx);
    const int32_t most = static_cast<int32_t>(abi::call(GetMaxHP, rdram, ctx, character));
    const int32_t hp = static_cast<int32_t>(abi::call(GetHP, rdram, ctx, character));
    int32_t d = 0;
    if (most != 0) {
        d = static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(hp) * 255u)) / most);
        if (d >= 256) d = 255;
    }
    mem_u8(rdram, out) = static_cast<uint8_t>(255 - d);
    mem_u8(rdram, out + 1) = static_cast<uint8_t>(d);
    mem_u8(rdram, out + 2) = 0;
    mem_u8(rdram, out + 3) = health_alpha;
    abi::ret(ctx, out);
}
inline float f(uint8_t* rdram, uint32_t a) { return load_f32(rdram, a); }
inline uint32_t bits(float v) { return abi::float_bits(v); }

inline uint32_t record(uint8_t* rdram) { return mem_u32(rdram, mem::combat_record); }
inline uint32_t current_of(uint8_t* rdram, uint32_t state) { return mem_u32(rdram, state + mem::combat_state::current); }
inline uint32_t combatant_at(uint8_t* rdram, uint32_t state, uint32_t index) {
    return mem_u32(rdram, state + mem::combat_state::combatants + 4u * index);
}
inline uint32_t actor_at(uint8_t* rdram, uint32_t index) { return mem_u32(rdram, mem::combat_actor_table + 4u * (index & 0xFFu)); }
inline uint32_t actor_of(uint8_t* rdram, uint32_t combatant) { return actor_at(rdram, mem_u8(rdram, combatant + mem::combatant::actor_slot)); }
// Field modes set here.
inline constexpr uint8_t mode_free = 1, mode_self = 6, mode_computer = 8, mode_attack_target = 9,
                         mode_spell_target = 10, mode_area_aim = 11, mode_pause = 14, mode_attack_aim = 18;

inline uint8_t mode(uint8_t* rdram) { return mem_u8(rdram, mem::fight_state); }
inline void set_mode(uint8_t* rdram, uint8_t m) { mem_u8(rdram, mem::fight_state) = m; }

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
inline uint32_t reach_a(uint32_t state) { return state + mem::combat_state::weapon_reach; }
inline uint32_t reach_b(uint32_t state) { return state + mem::combat_state::spell_reach; }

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
    return c == 0 ? 0 : mem_u32(rdram, c + mem::combatant::character);
}
// A widget's virtual slot with four arguments after the widget (the fourth on the stack).
uint32_t widget_call4(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t slot, uint32_t x1, uint32_t x2,
                      uint32_t x3, uint32_t x4);

// The combat HUD: roster and frames, radar, message panel, hit-point bars.
namespace hud {
// Roster entry states and the empty slot and index marks.
inline constexpr uint8_t st_waiting = 0, st_out = 1, st_party = 2, st_foe = 3, st_foe_out = 4, st_spare = 5;
inline constexpr uint8_t no_slot = 255, not_entered = 255;
// Slot sides.
inline constexpr uint32_t side_party = 0, side_foe = 1;
// Animations: the inline ramps, their durations and ends, the curve tables (game data).
inline constexpr uint32_t ramp_size = 24, curve_size = 80, curve_frames = 60;
inline constexpr uint32_t effect_capacity = 64;
// Pictures.
inline constexpr uint32_t picture_big_frame = 454, picture_small_frame = 455, picture_out = 365;
inline constexpr uint32_t picture_radar = 27, picture_panel_frame = 223;
// The screen.
inline constexpr uint32_t foe_id_count = 12, party_slots = 4;
// The message panel.
inline constexpr uint32_t panel_text_setter = 25;
// Equipment lookups.
inline constexpr uint32_t fight_mode = 2;
inline constexpr uint32_t weapon_rows = 67;

inline uint32_t entry_at(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::hud_entries) + mem::combat_hud_entry::size * i; }
inline uint32_t slot_at(uint8_t* rdram, uint32_t i) { return mem_u32(rdram, mem::hud_slots) + mem::combat_hud_slot::size * i; }
inline uint32_t count(uint8_t* rdram) { return mem_u8(rdram, mem::hud_roster_size); }
inline bool on_field(uint8_t state) { return state == st_party || state == st_foe; }
}  // namespace hud

}  // namespace game::combat_screens
