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

#include "memory/records/engine.h"
#include "memory/records/widgets.h"
#include "recomp/context.h"

namespace game {

namespace queues {
// The queues' and effects' records are in memory/records/engine.h: mem::asset_load_queue and
// mem::asset_load_entry, mem::free_queue and mem::free_queue_entry, mem::timed_effect_list,
// mem::timed_effect and mem::timed_effect_class (named fx_list, fx and fx_class here).
namespace fx_list = mem::timed_effect_list;
namespace fx = mem::timed_effect;
namespace fx_class = mem::timed_effect_class;

// Asset load queue.
inline constexpr uint32_t load_capacity = 32;  // slot 31 is never filled
inline constexpr uint32_t load_types = 9;
inline constexpr uint16_t load_cooldown_runs = 3;

// Deferred free queue.
inline constexpr uint32_t free_capacity = 255;
inline constexpr uint32_t free_kinds = 9;
// Kind 6: an object with a virtual destructor, whose class table is where a widget keeps its
// (mem::widget::vtable); the destructor is the table's timed_effect_class::destroy entry.
inline constexpr uint32_t free_object_class = mem::widget::vtable;

// The flags of a destroy call that also free the object.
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
