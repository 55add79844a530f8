#pragma once
// Record layouts of what a fight shows: the effect system's state (one, at mem::effect_state)
// and its three pools (effect records, effect models, actor references), the movement ring's
// entries (the table at mem::ring_table), the actor effects and their pool (at mem::effect_pool), the
// floating numbers' state (at mem::numbers) and its entries, the target highlights (their
// table's word and count at mem::highlights) and the quick menus' list screen and row. Field
// offsets, sizes and flag bits.
#include <cstdint>

namespace game::mem {

// The effect system's state (52 bytes, at mem::effect_state): the three pools, their free
// stacks (u16 indexes) and counts, the flash and marker timers.
namespace effect_state_record {
inline constexpr uint32_t size = 52;
inline constexpr uint32_t effects = 0x00, models = 0x04, refs = 0x08;  // words: the record tables
inline constexpr uint32_t effect_stack = 0x0C, model_stack = 0x10, ref_stack = 0x14;  // words: the free stacks
inline constexpr uint32_t flash_factor = 0x18;      // f32
inline constexpr uint32_t marker_length = 0x1C;     // s32: ticks one marker shows
inline constexpr uint32_t marker_elapsed = 0x20;    // s32: ticks of the current showing
inline constexpr uint32_t flash_hold = 0x24, sky_restore = 0x26;  // s16: timers in ticks
inline constexpr uint32_t effects_used = 0x28, models_used = 0x2A, refs_used = 0x2C;  // u16
inline constexpr uint32_t markers = 0x2E;           // u16: markers registered
inline constexpr uint32_t sky_active = 0x30;        // u8: the sky blend runs
}  // namespace effect_state_record

// An effect record (20 bytes, 64 in the table at effect_state_record::effects): one spell or
// potion effect, its two actor references and its three models (s16 indexes, -1 none).
namespace effect_record {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t id = 0x00;                // u32: the spell row or potion kind
inline constexpr uint32_t flags = 0x04;             // u32
inline constexpr uint32_t first = 0x08, second = 0x0A;  // s16: the caster's and the target's actor reference
inline constexpr uint32_t caster_part = 0x0C, target_part = 0x0E, marker = 0x10;  // s16: effect models
inline constexpr uint32_t in_use = 0x1, end_requested = 0x200;  // bits of flags
}  // namespace effect_record

// An effect model (48 bytes, 128 in the table at effect_state_record::models): one model an
// effect shows.
namespace effect_model {
inline constexpr uint32_t size = 48;
inline constexpr uint32_t drawable = 0x00;          // word: the animated model or model instance, 0 none
inline constexpr uint32_t base = 0x04;              // f32[3]: the actor's position
inline constexpr uint32_t attach = 0x10;            // f32[3]: the actor's attach point 3
inline constexpr uint32_t raise = 0x1C;             // f32: added to the base's height
inline constexpr uint32_t asset = 0x20;             // u32: the model asset id
inline constexpr uint32_t bytes = 0x24;             // s32: the heap the model needs
inline constexpr uint32_t flags = 0x28;             // u32
inline constexpr uint32_t ref = 0x2C;               // s16: its actor reference
inline constexpr uint32_t kind = 0x2E;              // u8: 0 to 6
// Bits of flags.
inline constexpr uint32_t in_use = 0x1, select = 0x10, waiting = 0x20, shown = 0x40, show_done = 0x80,
                          end = 0x100, finished = 0x400;
}  // namespace effect_model

// An effect's actor reference (20 bytes, 16 in the table at effect_state_record::refs).
namespace effect_actor_ref {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t actor = 0x00;             // word
inline constexpr uint32_t flags = 0x04;             // u32
inline constexpr uint32_t count = 0x08;             // s16: the references held
inline constexpr uint32_t tint = 0x0A;              // s16: the tint timer in ticks
inline constexpr uint32_t holds = 0x0C;             // s16
inline constexpr uint32_t markers = 0x0E;           // s16: markers registered on the actor
inline constexpr uint32_t last_marker = 0x10;       // s16: the effect model last chosen
inline constexpr uint32_t in_use = 0x1, tinted = 0x2, detached = 0x8;  // bits of flags
}  // namespace effect_actor_ref

// A movement ring entry (28 bytes, 20 in the table at mem::ring_table): one marker.
namespace ring_entry {
inline constexpr uint32_t size = 28, count = 20;
inline constexpr uint32_t model = 0x00;             // word: the marker's model
inline constexpr uint32_t position = 0x04;          // f32[3]
inline constexpr uint32_t alpha = 0x10;             // f32
inline constexpr uint32_t shown = 0x14;             // u32
inline constexpr uint32_t state = 0x18;             // u8
}  // namespace ring_entry

// An actor effect (28 bytes, 8 in the table at actor_effect_pool::table): a one-shot model following
// an actor.
namespace actor_effect {
inline constexpr uint32_t size = 28, count = 8;
inline constexpr uint32_t model = 0x00;             // word: the model instance
inline constexpr uint32_t actor = 0x04;             // word: the followed actor, 0 once it is gone
inline constexpr uint32_t position = 0x08;          // f32[3]
inline constexpr uint32_t flags = 0x18;             // u32
}  // namespace actor_effect

// The actor effects' pool (12 bytes, at mem::effect_pool).
namespace actor_effect_pool {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t table = 0x00;             // word: the actor_effect records
inline constexpr uint32_t stack = 0x04;             // word: the free stack (u8 slots)
inline constexpr uint32_t live = 0x08;              // u8: effects running
}  // namespace actor_effect_pool

// The floating numbers' state (at mem::numbers): the ten digit pictures' words, then the pool.
namespace number_state {
inline constexpr uint32_t size = 52;
inline constexpr uint32_t digits = 0x00;            // word[10]: the digit pictures (texture items)
inline constexpr uint32_t pool = 0x28;              // word: the floating_number pool
inline constexpr uint32_t stack = 0x2C;             // word: the free stack (u8 slots)
inline constexpr uint32_t live = 0x30;              // u8: numbers showing
}  // namespace number_state

// A floating number (656 bytes, 16 in the pool at number_state::pool): a marker quad (its
// texture word points at the entry's own texture item, its corner colours, width factor 1), the
// texture item and the header it shows, and its motion.
namespace floating_number {
inline constexpr uint32_t size = 656, count = 16;
inline constexpr uint32_t quad = 0x000;             // marker_quad (records/maps.h), up to its width factor
inline constexpr uint32_t texture = 0x240;          // texture_item (records/gfx.h): the picture
inline constexpr uint32_t header = 0x254;           // texture_data (records/gfx.h): the item's header
inline constexpr uint32_t pixels = 0x260;           // word: the pixels on the heap (the header's shown texels)
inline constexpr uint32_t position = 0x26C;         // f32[3]
inline constexpr uint32_t base_width = 0x278, base_height = 0x27C, scale = 0x280;  // f32
inline constexpr uint32_t age = 0x284;              // s32: ticks shown
inline constexpr uint32_t direction = 0x288;        // s8: 1 rising, -1 falling
inline constexpr uint32_t alpha = 0x289;            // u8
inline constexpr uint32_t live = 0x28A;             // u8
}  // namespace floating_number

// The target highlights' table and count (8 bytes, at mem::highlights).
namespace highlight_list {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t table = 0x00;             // word: one target_highlight per combatant slot
inline constexpr uint32_t count = 0x04;             // u32
}  // namespace highlight_list
// A target highlight (8 bytes): the pulse on a selected target's actor.
namespace target_highlight {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t actor = 0x00;             // word: the pulsing actor, 0 none
inline constexpr uint32_t timer = 0x04;             // u16: ticks since it was marked
inline constexpr uint32_t marked = 0x06;            // u8
}  // namespace target_highlight

// A quick menu's list screen (180 bytes) and its rows (136 bytes).
namespace combat_menu_screen {
inline constexpr uint32_t size = 180;
inline constexpr uint32_t choice = 0x5C;            // u8
inline constexpr uint32_t screen_class = 0x78;      // word: the class table
inline constexpr uint32_t list = 0x7C;              // word: the list widget
inline constexpr uint32_t arrows = 0xB0;            // word: the scroll arrows
}  // namespace combat_menu_screen
namespace combat_menu_row {
inline constexpr uint32_t size = 136;
inline constexpr uint32_t action = 0x18;            // word: what choosing the row does
inline constexpr uint32_t index = 0x5C;             // u8
inline constexpr uint32_t value = 0x5E;             // u16
}  // namespace combat_menu_row

}  // namespace game::mem
