#pragma once
// The asset load queue, the deferred free queue and the timed effects.
//   load_queue.cpp      requests to load an asset into a word, run once per frame with a
//                       throttle for deferred ones, or all at once
//   free_queue.cpp      objects released by their kind's routine a number of frames later
//   effect_list.cpp     the list of running timed effects, the step every effect shares
//   effect_classes.cpp  the effect classes: byte and 16-bit ramps, the sine-shaped curves
//   hooks.inc           the edition's hook point on the free queue (set by the features;
//                       hooks.h, hooks.cpp)
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace queues {
// Asset load queue: 32 entries of 16 bytes, the u16 count at +0x200. Entry: +0x00 address of
// the word that receives the item, +0x04 extra argument, +0x08 asset id, +0x0C u16 load type,
// +0x0E u8 deferred.
inline constexpr uint32_t load_count = 0x200;
inline constexpr uint32_t load_capacity = 32;  // slot 31 is never filled
inline constexpr uint32_t load_entry_size = 16;
inline constexpr uint32_t load_destination = 0x00, load_extra = 0x04, load_id = 0x08, load_type = 0x0C,
                          load_deferred = 0x0E;
inline constexpr uint32_t load_types = 9;
inline constexpr uint16_t load_cooldown_runs = 3;

// Deferred free queue: 8-byte entries {object, u16 kind, u16 frames}, the u16 count at +0x800.
inline constexpr uint32_t free_count = 0x800;
inline constexpr uint32_t free_capacity = 255;
inline constexpr uint32_t free_kinds = 9;
// Kind 6: an object whose class table (at +0x78) has its destructor entry at +0x08.
inline constexpr uint32_t free_object_class = 0x78;

// Timed-effect list: +0x04 slot array, +0x08 s32 effects held, +0x0C s32 slots.
inline constexpr uint32_t list_slots = 0x04, list_count = 0x08, list_capacity = 0x0C;
// Timed effect: +0x00 f32 elapsed, +0x04 f32 duration, +0x08 class table, +0x0C target;
// ramps keep f32 start and end at +0x10 and +0x14, curves six f64 parameters from +0x10 and
// f64 start and end at +0x40 and +0x48.
inline constexpr uint32_t fx_elapsed = 0x00, fx_duration = 0x04, fx_class = 0x08, fx_target = 0x0C;
inline constexpr uint32_t fx_ramp_start = 0x10, fx_ramp_end = 0x14;
inline constexpr uint32_t fx_curve = 0x10, fx_curve_start = 0x40, fx_curve_end = 0x48;
inline constexpr uint32_t curve_record_size = 48;
// Class table entries (8 bytes: s16 object adjustment, s16, u32 function).
inline constexpr uint32_t entry_destroy = 0x08, entry_step = 0x10, entry_apply = 0x18, entry_value = 0x20;
inline constexpr uint32_t destroy_and_free = 3;

// Calls the function of a class table entry: the table's address is the object's word at
// `class_field`; the entry's s16 adjustment is added to the object. Gives back v0.
uint32_t class_call(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t class_field, uint32_t entry,
                    uint32_t x1 = 0);
}  // namespace queues

// Asset load queue.
GAME_FUNC(InitAssetLoadQueue);     // (queue)
GAME_FUNC(QueueAssetLoad);         // (queue, destination, extra, id; u16 type, u16 deferred on the stack)
GAME_FUNC(RunAssetLoad);           // (entry)
GAME_FUNC(ProcessAssetLoadQueue);  // (queue, flush)

// Deferred free queue.
GAME_FUNC(InitFreeQueue);  // (queue)
GAME_FUNC(QueueFree);      // (queue, address of the object word, u16 kind, u16 frames)
GAME_FUNC(func_800CC1B4);  // (queue): one drain step

// Timed-effect lists and the step of every effect.
GAME_FUNC(InitTimedEffectList);     // (list, s32 slots) -> list
GAME_FUNC(DestroyTimedEffectList);  // (list, flags)
GAME_FUNC(AddTimedEffect);          // (list, effect)
GAME_FUNC(UpdateTimedEffects);      // (list, u32 ticks)
GAME_FUNC(ClearTimedEffects);       // (list)
GAME_FUNC(func_800CC5A0);           // (bytes) -> operator new
GAME_FUNC(StepTimedEffect);         // (effect, u32 ticks) -> 1 when already finished
GAME_FUNC(func_800CCD70);           // StepTimedEffect of the curve classes (its own constant)

// Effect classes. Progress p travels as float bits in a1.
GAME_FUNC(DestroyTimedEffect);       // (effect, flags)
GAME_FUNC(DestroyCurveEffect);       // (effect, flags)
GAME_FUNC(InitByteRampEffect);       // (effect, u8* target, u8* end, s32 duration) -> effect
GAME_FUNC(func_800CC744);            // (effect, s16* target, s16* end, s32 duration) -> effect
GAME_FUNC(func_800CC5EC);            // (effect, p) -> u8: byte ramp value
GAME_FUNC(func_800CC5C0);            // (effect, p) -> s16: 16-bit ramp value
GAME_FUNC(ApplyByteEffect);          // (effect, p): target byte := value(p)
GAME_FUNC(func_800CC810);            // (effect, p): target halfword := value(p)
GAME_FUNC(InitTimedEffectA);         // (effect, s16* target, s16* end, s32 duration; curve) -> effect
GAME_FUNC(ShortCurveValue);          // (effect, p) -> s16
GAME_FUNC(DestroyShortCurveEffect);  // (effect, flags)
GAME_FUNC(func_800CC9D0);            // (effect, u16* target, u16* end, s32 duration; curve) -> effect
GAME_FUNC(func_800CCAD0);            // (effect, p) -> u16
GAME_FUNC(func_800CCA50);            // (effect, flags)
GAME_FUNC(InitTimedEffectB);         // (effect, u8* target, u8* end, s32 duration; curve) -> effect
GAME_FUNC(ByteCurveValue);           // (effect, p) -> u8
GAME_FUNC(DestroyByteCurveEffect);   // (effect, flags)

// Other names other code knows these addresses by.
inline constexpr auto& func_800CC508 = ClearTimedEffects;
inline constexpr auto& func_800CC648 = StepTimedEffect;
inline constexpr auto& func_800CC78C = InitByteRampEffect;

}  // namespace game
