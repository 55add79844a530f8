// Places the party uses: exits (with discovery, message list and party check before the way
// out), event triggers, switches; the trigger tests that serve as may-use handlers; the gate on
// using objects at all; the field message box these objects open.
#include "models/models.h"
#include "widgets/widgets.h"
#include "world/map_objects_local.h"
#include "memory/memory.h"
#include "memory/records/text.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

// UseExit and UseEventTrigger ask this first and return without effect when it is false. UseSwitch
// does not ask it.
bool can_use_objects(uint8_t* rdram, recomp_context* ctx) { return abi::call(CanUseObjectsNow, rdram, ctx) != 0; }

// The frame stamp is written before the request, so it is already current while RequestMapExit
// runs.
void take_exit(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    mem_u32(rdram, mem::map_object_exit_stamp) = mem_u32(rdram, mem::frame_counter);
    abi::call(RequestMapExit, rdram, ctx, object);
}

float radius_of(uint8_t* rdram, uint32_t object) { return ld(rdram, object + mem::map_object::radius); }

// Outside the radius when measuring: 0; else the trigger condition as 0 or 1.
uint32_t exit_trigger(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t actor, uint32_t measure) {
    // A distance equal to the radius still counts as inside: with a radius of 5, a distance of 5
    // goes on to the condition and 5.1 gives 0. With measure 0 the actor's position is not read.
    if (measure != 0 && radius_of(rdram, object) < m::distance3(rdram, object, actor + mem::actor::position)) return 0;
    return m::trigger_condition(rdram, ctx, object) != 0 ? 1 : 0;
}

// Forgetting the global pointer does not end the use of the record: CloseDiscoveryMessage still
// reads the box's object word after this call, so the words of a closing box must stay readable
// that long.
void close_box(uint8_t* rdram, recomp_context* ctx, uint32_t box) {
    abi::call(WidgetSetState, rdram, ctx, box, m::widget_closing);
    mem_u32(rdram, mem::map_object_message_box) = 0;
}

}  // namespace

GAME_FUNC(CanUseObjectsNow) {
    // The tests stop at the first failure, so the two calls are made only in walking mode. All
    // four must hold.
    const bool can = mem_u8(rdram, mem::game_mode) == m::mode_walking && abi::call_at(rdram, ctx, fn::IsFieldBusy, {}) == 0 &&
                     abi::call_at(rdram, ctx, fn::IsFieldActionPending, {}) == 0 && mem_u8(rdram, mem::field_action) == m::walking;
    abi::ret(ctx, can ? 1 : 0);
}

// Runs the stages in a fixed order: gate, contact, discovery, messages, check, way out. A stage
// that acts ends the call, and the next stage is reached only by using the exit again, either by
// another use or through CloseDiscoveryMessage.
GAME_FUNC(UseExit) {
    const uint32_t object = abi::a0(ctx);
    if (!can_use_objects(rdram, ctx)) return;
    // Contact exits go straight to the way out, with no discovery, message list or check.
    if (m::flags_of(rdram, object) & mem::map_object::contact) {
        take_exit(rdram, ctx, object);
        return;
    }
    const uint32_t discovered = mem_u16(rdram, object + mem::map_object_exit::discovered);
    // A flag number of 0 means the exit has no discovery step. Otherwise the step runs until the
    // flag is set, which ShowDiscoveryMessage does itself.
    if (discovered != 0 && m::game_flag(rdram, ctx, discovered) == 0) {
        abi::call(ShowDiscoveryMessage, rdram, ctx, object);
        return;
    }
    // A result of 1 means a text screen was built, and the exit is not taken in this call.
    if (abi::call(ShowExitMessages, rdram, ctx, object) == 1) return;
    // The check holds only while its field is non-zero and its voiding flag is clear. The object
    // then goes to TryUnlockObject, and the exit is not requested here.
    if (mem_u16(rdram, object + mem::map_object_exit::check) != 0 && m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::check_void)) == 0)
        abi::call_at(rdram, ctx, fn::TryUnlockObject, {object});
    else
        take_exit(rdram, ctx, object);
}

GAME_FUNC(ShowExitMessages) {
    const uint32_t object = abi::a0(ctx);
    uint32_t r = 0;
    // Any of three things suppresses the list: a zero show field, a set voiding flag, or the
    // no_messages marker. The result is 1 exactly when the screen was built, which is what UseExit
    // tests.
    if (mem_s16(rdram, object + mem::map_object_exit::show) != 0 && m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::messages_void)) == 0 &&
        mem_u16(rdram, object + mem::map_object_exit::messages) != m::no_messages) {
        abi::call_at(rdram, ctx, fn::BuildTextListScreen, {object});
        r = 1;
    }
    abi::ret(ctx, r);
}

GAME_FUNC(ShowDiscoveryMessage) {
    const uint32_t object = abi::a0(ctx);
    const uint32_t text = mem_u32(rdram, mem_u32(rdram, mem::text_table) + mem::main_texts::discovery);
    const uint32_t box = abi::call(ShowFieldMessage, rdram, ctx, text);
    mem_u16(rdram, object + mem::map_object_exit::level) = 0;
    // The flag is set when the box opens, not when it closes. The UseExit call made on closing
    // therefore finds the discovery done and goes on to the messages instead of opening this box
    // again.
    m::set_game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::discovered), 1);
    mem_u32(rdram, box + mem::field_message_box::object) = object;
    // ShowFieldMessage has already put CloseFieldMessage in both handler words, so these writes
    // must come after that call to replace it.
    mem_u32(rdram, box + mem::field_message_box::close_a) = fn::CloseDiscoveryMessage;
    mem_u32(rdram, box + mem::field_message_box::close_b) = fn::CloseDiscoveryMessage;
}

GAME_FUNC(ShowFieldMessage) {
    const uint32_t text = abi::a0(ctx);
    const uint32_t box = abi::call_at(rdram, ctx, fn::NewTextWidget, {text, 150, 0xE1E1E1FFu, 0x32323296u, 1});
    mem_u32(rdram, box + mem::field_message_box::close_a) = fn::CloseFieldMessage;
    mem_u32(rdram, box + mem::field_message_box::close_b) = fn::CloseFieldMessage;
    mem_u32(rdram, box + mem::field_message_box::word_30) = 0;
    mem_u32(rdram, box + mem::field_message_box::word_34) = 0;
    // The global keeps the open box until close_box clears it. The box is also returned, so that a
    // caller can change its handlers and object.
    mem_u32(rdram, mem::map_object_message_box) = box;
    abi::ret(ctx, box);
}

GAME_FUNC(CloseFieldMessage) {
    // A close handler receives the box as its second argument, not its first.
    close_box(rdram, ctx, abi::a1(ctx));
    abi::ret(ctx, 0);
}

GAME_FUNC(CloseDiscoveryMessage) {
    const uint32_t box = abi::a1(ctx);
    close_box(rdram, ctx, box);
    // The exit is used again from the start, gate included, so nothing follows if objects cannot
    // be used at this moment. UseExit reads only the object argument.
    abi::call(UseExit, rdram, ctx, mem_u32(rdram, box + mem::field_message_box::object), 0, 0x7FFF);
    abi::ret(ctx, 0);
}

// Besides answering, this handler updates the exit record: it clears the level, show and check
// fields once they no longer apply, and later uses then skip those stages.
GAME_FUNC(ExitMayUse) {
    const uint32_t object = abi::a0(ctx);
    if (m::presence_condition(rdram, ctx, object) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    // This is a reference into the object record, so the assignment below changes the exit itself.
    uint16_t& level = mem_u16(rdram, object + mem::map_object_exit::level);
    if (level != 0) {
        if (m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::discovered)) == 0) {
            const uint32_t found = abi::call_at(rdram, ctx, fn::PartyThiefCheck, {mem_u32(rdram, mem::party_record)}) & 0xFFFFu;
            // Reaching the level is enough: with a level of 30, a result of 30 passes and 29
            // refuses the exit.
            if (found < level) {
                abi::ret(ctx, 0);
                return;
            }
        }
        // Reached when the flag is already set or the check has just succeeded. Clearing the level
        // makes the success last, so later calls do not check the party again.
        level = 0;
    }
    // Once the voiding flag is set, show is cleared and ShowExitMessages stops at its first test.
    // The check field below is treated the same way for UseExit.
    if (mem_s16(rdram, object + mem::map_object_exit::show) != 0 && m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::messages_void)) != 0)
        mem_s16(rdram, object + mem::map_object_exit::show) = 0;
    if (mem_u16(rdram, object + mem::map_object_exit::check) != 0 && m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::check_void)) != 0)
        mem_u16(rdram, object + mem::map_object_exit::check) = 0;
    abi::ret(ctx, 1);
}

// Makes the same two tests as ExitMayUse but runs no party check and writes nothing, so asking
// does not change the exit.
GAME_FUNC(IsDiscoveryPending) {
    const uint32_t object = abi::a0(ctx);
    abi::ret(ctx, mem_u16(rdram, object + mem::map_object_exit::level) != 0 &&
                          m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_exit::discovered)) == 0
                      ? 1
                      : 0);
}

GAME_FUNC(UseEventTrigger) {
    const uint32_t object = abi::a0(ctx), a2 = abi::a2(ctx) & 0xFFFFu;
    if (!can_use_objects(rdram, ctx)) return;
    // The map and section numbers are signed and are widened with their sign, so -1 stays -1.
    // Target and entry are passed as unsigned 16-bit values.
    abi::call_at(rdram, ctx, fn::StartMapEvent,
         {mem_u16(rdram, object + mem::map_object_trigger::target), mem_u16(rdram, object + mem::map_object_trigger::entry), s16_word(mem_s16(rdram, object + mem::map_object_trigger::map)),
          s16_word(mem_s16(rdram, object + mem::map_object_trigger::section_x)), s16_word(mem_s16(rdram, object + mem::map_object_trigger::section_z)), a2});
}

// What value means depends on the action: a game flag number in case 1, an animation number in
// case 2, a part number in case 4.
GAME_FUNC(UseSwitch) {
    const uint32_t object = abi::a0(ctx);
    const uint16_t value = mem_u16(rdram, object + mem::map_object_switch::value);
    switch (mem_u16(rdram, object + mem::map_object_switch::action)) {
        case 1:
            m::set_game_flag(rdram, ctx, value, 1);
            abi::call(WriteObjectDoneFlag, rdram, ctx, object);
            break;
        case 2: {
            const uint32_t model = m::model_of(rdram, ctx, m::current(rdram), object);
            const uint32_t instance = mem_u32(rdram, model + mem::map_object_model::instance);
            // A model without an instance has nothing to animate, but the done flag call at the
            // end is still made.
            if (instance != 0) abi::call(SelectAnimation, rdram, ctx, instance, s16_word(static_cast<int16_t>(value)));
            break;
        }
        case 4: {
            const uint32_t section = m::current(rdram);
            const uint32_t parts = mem_u32(rdram, section + mem::section_record::parts), count = mem_u16(rdram, section + mem::section_record::part_count);
            const uint16_t keep = mem_u16(rdram, object + mem::map_object_switch::and_mask), add = mem_u16(rdram, object + mem::map_object_switch::or_mask);
            for (uint32_t i = 0; i < count; i++) {
                const uint32_t part = parts + grid::part_size * i;
                const uint16_t kind = mem_u16(rdram, part + mem::collision_triangle::kind);
                // The top four bits must mark a counted part, and bits 5 to 11 hold its number. A
                // part with 0x60 in those bits has number 3. The field is seven bits wide, so a
                // value above 127 matches no part.
                if ((kind & 0xF000) != parts::kind_counted || ((kind >> 5) & 0x7F) != value) continue;
                // The and mask is applied first, so a bit present in both masks ends up set: flags
                // 0x0F with keep 0x0C and add 0x01 give 0x0D.
                mem_u16(rdram, part + mem::collision_triangle::flags) = static_cast<uint16_t>((mem_u16(rdram, part + mem::collision_triangle::flags) & keep) | add);
            }
            break;
        }
        default:
            break;
    }
    // Runs after every action, including unknown ones.
    abi::call(SetFlagUnlessMask, rdram, ctx, mem_u16(rdram, object + mem::map_object::done), m::flags_of(rdram, object), mem::map_object::done_inverted);
}

GAME_FUNC(CheckTriggerRadius) {
    const uint32_t object = abi::a0(ctx), point = abi::a1(ctx);
    // With a2 zero the point is not read and the distance is 0, which passes for any radius that
    // is not negative.
    const float d = abi::a2(ctx) != 0 ? m::distance3(rdram, object, point) : 0.0f;
    // The condition's value is returned as it is, not reduced to 0 or 1 as exit_trigger does.
    abi::ret(ctx, d > radius_of(rdram, object) ? 0 : m::trigger_condition(rdram, ctx, object));
}

GAME_FUNC(PointInTrigger) {
    const uint32_t object = abi::a0(ctx), point = abi::a1(ctx);
    abi::ret(ctx, radius_of(rdram, object) < m::distance3(rdram, object, point) ? 0 : m::trigger_condition(rdram, ctx, object));
}

GAME_FUNC(ActorInTrigger) {
    // Takes an actor, not a point, hence the added position offset; the 1 makes CheckTriggerRadius
    // measure.
    abi::ret(ctx, abi::call(CheckTriggerRadius, rdram, ctx, abi::a0(ctx), abi::a1(ctx) + mem::actor::position, 1));
}

GAME_FUNC(ActorInTriggerHandler) { abi::ret(ctx, abi::call(ActorInTrigger, rdram, ctx, abi::a0(ctx), abi::a1(ctx))); }

GAME_FUNC(ActorInExitTrigger) { abi::ret(ctx, abi::call(TestExitTrigger, rdram, ctx, abi::a0(ctx), abi::a1(ctx), 1)); }

GAME_FUNC(TestExitTrigger) { abi::ret(ctx, exit_trigger(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx))); }

GAME_FUNC(ActorInTriggerB) { abi::ret(ctx, abi::call(TestTriggerB, rdram, ctx, abi::a0(ctx), abi::a1(ctx), 1)); }

GAME_FUNC(TestTriggerB) { abi::ret(ctx, exit_trigger(rdram, ctx, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx))); }

// Tests distance alone: the trigger condition is not asked, unlike in the tests above.
GAME_FUNC(ActorWithinRadius) {
    const uint32_t object = abi::a0(ctx), actor = abi::a1(ctx);
    abi::ret(ctx, m::distance3(rdram, object, actor + mem::actor::position) > radius_of(rdram, object) ? 0 : 1);
}

}  // namespace game
