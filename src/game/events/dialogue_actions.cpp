// The action callback of a conversation, and the helpers it shares with the scene code: the
// dialogue box (hidden while the script acts, shown again once pauses, gestures and camera
// shots are over), pauses, the gestures of speakers, and which actor is speaking.
#include "assets/assets.h"
#include "combat/combat.h"
#include "crash/crash.h"
#include "events/local.h"
#include "queues/queues.h"
#include "widgets/dialogue.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// The codes count up from 32 in the order of the names, so walk_with_flag is 40, random_line 50
// and hide_until_idle 58. nothing_a (53) and nothing_b (55) only keep the places that rest (54)
// and reward (56) depend on; a name added or removed in the middle shifts every code after it.
enum Action : uint32_t {
    set_flag = 32, clear_flag, end_scene, fade_in, gain_money, pay_money, give_item, take_item, walk_with_flag,
    walk, gesture, sound, shop, fight, trainer, join, leave, stop, random_line, hold_item, drop_item,
    nothing_a, rest, nothing_b, reward, pause, hide_until_idle
};

// The walk of actions 40 and 41: the edition's fallback sees the point in s3 and the actor in
// s5, and may leave the walk out or give another point. A walk with no actor or no point
// left moves nobody.
void walk_to(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t point, uint32_t flag) {
    // The point and the actor go into the registers because the hook takes no other arguments.
    // Only s3 is read back afterwards: the hook can change the target, but the walk still uses the
    // actor passed in.
    SavedRegister s3(ctx, reg::s3, point), s5(ctx, reg::s5, actor);
    if (hooks::events::morva_dialogue_walk_fallback(rdram, ctx) != 0) return;
    const uint32_t to = static_cast<uint32_t>(ctx->gpr[reg::s3]);
    if (actor == 0 || to == 0) return;
    // The words at +0 and +8 of the point are the target, and the word at +4 is not passed. The
    // 1.0 goes over as its raw float bits, as the call takes whole words.
    abi::call_at(rdram, ctx, fn::ActorMoveTo,
            {actor, mem_u32(rdram, to), mem_u32(rdram, to + 8), float_word(1.0f), flag});
}

// Action 50: a line drawn at random from a text item. The draw is kept in the chart for the
// event's place, so that the same place says the same line.
void say_random_line(uint8_t* rdram, recomp_context* ctx, uint32_t state, uint32_t id) {
    // The frame gives the item pointer an address of its own, since QueueFree at the end takes the
    // address of the cell that holds the item and not the item itself.
    StackFrame frame(ctx, 8);
    const uint32_t item = abi::call(LoadTextItem, rdram, ctx, id);
    if (item == 0) return;
    mem_u32(rdram, frame.base()) = item;
    const int32_t r = static_cast<int32_t>(abi::call_at(rdram, ctx, fn::RandomInRange, {0, 100}));
    // From here the fraction is handled as raw float bits, so it can be stored in the chart, read
    // back and passed on without conversion.
    uint32_t f = float_word(static_cast<float>(r) / ld(rdram, mem::line_span));
    const uint32_t s = scene_of(rdram);
    // Without a scene, or with a scene that has no key, there is no place to keep the draw under,
    // and each call may pick a different line.
    if (s != 0 && mem_u16(rdram, s + mem::scene_record::key) != no_key) {
        if (const uint32_t e = find_place_entry(rdram, ctx, s, chart_kind_event); e != 0) {
            // A kept fraction replaces the new draw, and its lifetime is set again so that the
            // entry is renewed each time the line is said.
            f = mem_u32(rdram, e + mem::chart_entry::value);
            mem_u8(rdram, e + mem::chart_entry::lifetime) = chart_keep;
        } else {
            mem_u32(rdram, chart_place_entry(rdram, ctx, s, chart_kind_event) + mem::chart_entry::value) = f;
        }
    }
    // The text is queued from the item's data before the item is handed over for release; the
    // other order would queue from an item already given up.
    abi::call(DialogQueueTextByFraction, rdram, ctx, state, mem_u32(rdram, item + mem::text_item_record::data), f);
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, frame.base(), free_kind_text, 0);
}

// The speed is given as the address of a constant, not as its value, and is copied as a whole
// word.
void set_fade(uint8_t* rdram, uint16_t state, uint32_t speed) {
    mem_u16(rdram, mem::fade_state) = state;
    mem_u32(rdram, mem::fade_speed) = mem_u32(rdram, speed);
}

}  // namespace

namespace events {
void play_dialogue_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    call_game(rdram, ctx, PlaySoundEffect, {mem::sound_manager, id, float_word(0.0f), mem_u32(rdram, mem::effect_volume), sound_life, 0});
}

// Calls a method through the object's table, whose address is the object's first word. The entry's
// signed 16-bit delta is added to the object to give the method its self: a delta of -8 on an
// object at 0x80100010 passes 0x80100008. The sign extension matters, as an unsigned delta would
// move self forward by nearly 64 KB.
uint32_t call_method(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t slot, uint32_t x1, uint32_t x2) {
    const uint32_t entry = mem_u32(rdram, object) + mem::virtual_entry::size * slot;
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(mem_s16(rdram, entry + mem::virtual_entry::delta)));
    return abi::call_at(rdram, ctx, mem_u32(rdram, entry + mem::virtual_entry::function), {self, x1, x2});
}
}  // namespace events

// The actor of the speaker in focus, when it has one, is the actor of the actions; actions
// that need it and find none (holding or dropping an item, walking) leave it out.
GAME_FUNC(DialogActionCallback) {
    const uint32_t state = abi::a0(ctx), record = abi::a1(ctx);
    const uint32_t code = abi::a2(ctx) & 0xFFFF, argument = abi::a3(ctx) & 0xFFFF;
    const uint32_t actor = slot_actor(rdram, focus_slot(rdram, ctx, state, record));
    // The lookup is made for each code with a nonzero argument, though only the two walks use the
    // point. Argument 0 means no point, and the walk is then left out unless the hook gives one.
    const uint32_t point = argument == 0 ? 0 : abi::call_at(rdram, ctx, fn::FindRefPoint, {mem_u32(rdram, mem::current_map), argument});
    const uint32_t party = party_of(rdram);
    switch (code) {
        case set_flag: abi::call_at(rdram, ctx, fn::SetGameFlag, {argument, 1}); break;
        case clear_flag: abi::call_at(rdram, ctx, fn::SetGameFlag, {argument, 0}); break;
        case end_scene: abi::call(EndSceneWithOutcome, rdram, ctx, outcome_plain); break;
        case fade_in:
            set_fade(rdram, 3, mem::fade_in_speed);
            mem_u32(rdram, mem::fade_position) = mem_u32(rdram, mem::fade_in_position);
            break;
        case gain_money:
            mem_u32(rdram, party + mem::party::gold) += argument;
            play_dialogue_sound(rdram, ctx, sound_money_in);
            break;
        case pay_money:
            // The test keeps the unsigned gold from wrapping below zero. With 30 gold and 50
            // asked, the gold stays 30 and no sound is played.
            if (mem_u32(rdram, party + mem::party::gold) >= argument) {
                mem_u32(rdram, party + mem::party::gold) -= argument;
                play_dialogue_sound(rdram, ctx, sound_money_out);
            }
            break;
        case give_item: call_method(rdram, ctx, mem_u32(rdram, party + mem::party::inventory), inventory_add, argument, 1); break;
        case take_item: abi::call_at(rdram, ctx, fn::TakeItemFromParty, {party, argument}); break;
        case walk_with_flag:
        case walk:
            walk_to(rdram, ctx, actor, point, code == walk_with_flag ? 1 : 0);
            // The box is hidden even if nobody walked. ShowChoiceWhenReady brings it back once no
            // pause is running and the camera is not busy.
            abi::call(HideDialogueBox, rdram, ctx);
            break;
        case gesture: abi::call(PlaySpeakerGesture, rdram, ctx, argument); break;
        // The argument is an index into a table of 4-byte sound ids, so 3 reads the word at +12;
        // the other sounds of this callback pass their ids directly.
        case sound: play_dialogue_sound(rdram, ctx, mem_u32(rdram, mem::sound_ids + 4 * argument)); break;
        case shop:
            // Here, and for the fight and the trainer, what follows the scene is set up first and
            // the scene is ended last, with an outcome that tells the three apart.
            abi::call(OpenSceneShop, rdram, ctx);
            abi::call(EndSceneWithOutcome, rdram, ctx, outcome_shop);
            break;
        case fight:
            abi::call(PrepareSceneEncounter, rdram, ctx);
            abi::call(EndSceneWithOutcome, rdram, ctx, outcome_fight);
            break;
        case trainer:
            abi::call(OpenSceneSpellTrainer, rdram, ctx);
            abi::call(EndSceneWithOutcome, rdram, ctx, outcome_trainer);
            break;
        case join: abi::call(JoinPartyFromScene, rdram, ctx, argument); break;
        case leave: abi::call_at(rdram, ctx, fn::RemoveMemberById, {party, argument}); break;
        case stop: crash_from(rdram, ctx, fn::DialogActionCallback);
        case random_line: say_random_line(rdram, ctx, state, argument); break;
        case hold_item:
            if (actor == 0) break;
            // 0xFFFFFFFF is the handler's answer for no model, and slot 0 of the actor is then
            // left as it was. drop_item releases the same slot.
            if (const uint32_t model = abi::call(CallIdTypeHandler, rdram, ctx, argument); model != 0xFFFFFFFFu)
                abi::call_at(rdram, ctx, fn::ActorSetSlot, {actor, 0, model});
            break;
        case drop_item:
            if (actor != 0) abi::call_at(rdram, ctx, fn::ActorReleaseSlot, {actor, 0});
            break;
        case rest:
            abi::call_at(rdram, ctx, fn::RestParty, {party, 0});
            if (const uint32_t s = scene_of(rdram); s != 0) mem_u32(rdram, s + mem::scene_record::rested) = 1;
            // The fade is left out when the record's replay byte is set, but the party has rested
            // and the scene ends either way.
            if (mem_u8(rdram, record + mem::dialog_tree::replay) == 0) {
                set_fade(rdram, 2, mem::rest_fade_speed);
                st(rdram, mem::fade_level, 0.0f);
            }
            abi::call(EndSceneWithOutcome, rdram, ctx, outcome_plain);
            break;
        case reward:
            // The experience goes to the speaker held in the dialogue state, not to the actor in
            // focus. A speaker who is not in the party gets none, and the sound is not played.
            if (const uint32_t member = abi::call_at(rdram, ctx, fn::QueryById, {party, mem_u16(rdram, state + mem::dialog_state::speaker)});
                member != 0) {
                play_dialogue_sound(rdram, ctx, sound_experience);
                abi::call_at(rdram, ctx, fn::AddExperience, {member, argument});
            }
            break;
        case pause: abi::call(PauseDialogue, rdram, ctx, argument); break;
        case hide_until_idle: abi::call(HideBoxUntilCameraIdle, rdram, ctx); break;
        default: break;  // 53, 55 and codes that are no actions
    }
}

// The outcome is stored before the scene's end is called, so that the end code can already read
// it.
GAME_FUNC(EndSceneWithOutcome) {
    abi::call(SetSceneOutcome, rdram, ctx, abi::a0(ctx));
    abi::call(CallSceneEnd, rdram, ctx);
}

GAME_FUNC(SetSceneOutcome) {
    if (const uint32_t s = scene_of(rdram); s != 0) mem_u32(rdram, s + mem::scene_record::outcome) = abi::a0(ctx);
}

// box_hidden makes a second call do nothing, so a walk followed by a pause takes the window off
// the list and suspends the box just once.
GAME_FUNC(HideDialogueBox) {
    const uint32_t s = scene_of(rdram);
    if (s == 0 || mem_u32(rdram, s + mem::scene_record::box_hidden) != 0) return;
    mem_u32(rdram, s + mem::scene_record::box_hidden) = 1;
    const uint32_t box = box_of(rdram);
    abi::call(WidgetListRemove, rdram, ctx, windows_of(rdram), mem_u32(rdram, box + mem::menu_builder::window));
    mem_u32(rdram, box + mem::menu_builder::listed) = 0;
    abi::call_at(rdram, ctx, fn::MessageBoxSuspend, {box});
}

// Does nothing unless the box is hidden, no pause is running and the camera is idle, so it can be
// called on every pass.
GAME_FUNC(ShowChoiceWhenReady) {
    const uint32_t s = scene_of(rdram);
    if (s == 0 || mem_u32(rdram, s + mem::scene_record::box_hidden) == 0 || mem_u32(rdram, s + mem::scene_record::paused) != 0 ||
        mem_u16(rdram, mem::camera_busy) != 0)
        return;
    mem_u32(rdram, s + mem::scene_record::box_hidden) = 0;
    abi::call_at(rdram, ctx, fn::MessageBoxChoice, {box_of(rdram)});
}

// A new pause replaces the ticks left instead of adding to them: with 30 left, a pause of 10
// leaves 10. A pause of 0 still hides the box, until the next call of TickDialoguePause.
GAME_FUNC(PauseDialogue) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    mem_u32(rdram, s + mem::scene_record::paused) = 1;
    mem_u16(rdram, s + mem::scene_record::pause_ticks) = static_cast<uint16_t>(abi::a0(ctx));
    abi::call(HideDialogueBox, rdram, ctx);
}

// A pause ends on the pass whose elapsed ticks reach the ticks left.
GAME_FUNC(TickDialoguePause) {
    const uint32_t s = scene_of(rdram);
    if (s == 0 || mem_u32(rdram, s + mem::scene_record::paused) == 0) return;
    const uint16_t elapsed = static_cast<uint16_t>(abi::a0(ctx)), left = mem_u16(rdram, s + mem::scene_record::pause_ticks);
    // With 10 ticks left and 4 elapsed per pass, the count goes 10, 6, 2, and the third pass ends
    // the pause; the 2 ticks over are dropped.
    if (elapsed < left) {
        mem_u16(rdram, s + mem::scene_record::pause_ticks) = static_cast<uint16_t>(left - elapsed);
        return;
    }
    mem_u16(rdram, s + mem::scene_record::pause_ticks) = 0;
    mem_u32(rdram, s + mem::scene_record::paused) = 0;
    // The box is shown from here directly, without the camera test of ShowChoiceWhenReady, which
    // then finds box_hidden clear and does nothing.
    mem_u32(rdram, s + mem::scene_record::box_hidden) = 0;
    abi::call_at(rdram, ctx, fn::MessageBoxChoice, {box_of(rdram)});
}

// The request works as a latch: while it is set, further calls change nothing. It is set even
// without a scene, where HideDialogueBox has no box to hide.
GAME_FUNC(HideBoxUntilCameraIdle) {
    if (mem_u32(rdram, mem::show_box_request) != 0) return;
    mem_u32(rdram, mem::show_box_request) = 1;
    abi::call(HideDialogueBox, rdram, ctx);
}

// The animation is set on the actor even without a scene; only the wait for its end needs the
// scene record, through which WaitForGesture learns of the actor.
GAME_FUNC(StartActorGesture) {
    const uint32_t actor = abi::a0(ctx);
    if (actor == 0) return;
    mem_u16(rdram, actor + mem::actor::anim) = static_cast<uint16_t>(abi::a1(ctx));
    if (const uint32_t s = scene_of(rdram); s != 0) {
        mem_u8(rdram, s + mem::scene_record::gesture) = 1;
        mem_u8(rdram, s + mem::scene_record::gesture_new) = 1;
        mem_u32(rdram, s + mem::scene_record::gesture_actor) = actor;
    }
}

// A gesture started this pass pauses the box for the length of the animation it plays: the
// actor's model instance, its +0x1C, that one's +0x04, and the animation at its +0x20.
GAME_FUNC(WaitForGesture) {
    const uint32_t s = scene_of(rdram);
    if (s == 0 || mem_u8(rdram, s + mem::scene_record::gesture_new) == 0) return;
    // Cleared before the actor and model are checked, so a gesture without a model is dropped and
    // not tried again on each pass.
    mem_u8(rdram, s + mem::scene_record::gesture_new) = 0;
    const uint32_t actor = mem_u32(rdram, s + mem::scene_record::gesture_actor);
    const uint32_t instance = actor == 0 ? 0 : mem_u32(rdram, actor + mem::actor::model);
    if (instance == 0) return;
    const uint32_t slot = mem_u32(rdram, instance + mem::animated_model::current);
    const uint32_t header = mem_u32(rdram, mem_u32(rdram, slot + mem::animation_slot::animation) + mem::animation_record::header);
    // The animation's length becomes the pause in ticks, so a length of 45 hides the box for 45
    // ticks. It replaces a pause already running.
    abi::call(PauseDialogue, rdram, ctx, mem_u32(rdram, header + mem::animation_header::length) & 0xFFFF);
}

GAME_FUNC(PlaySpeakerGesture) {
    const uint32_t gesture = abi::a0(ctx) & 0xFFFF;
    const uint32_t s = scene_of(rdram);
    // Scenes of kind 0 take the speaker from the map, other kinds from the dialogue's focus slot.
    // Without a scene the lookup gives 0, and StartActorGesture then does nothing.
    const bool talk = s == 0 || mem_u8(rdram, s + mem::scene_record::kind) == 0;
    const uint32_t actor = abi::call(talk ? GetSpeakerActor : FindSpeakerActor, rdram, ctx);
    abi::call(StartActorGesture, rdram, ctx, actor, gesture);
}

// In a talk on the map the speaker is a person (id type 2): the party's own figure, or the
// person talked to.
GAME_FUNC(GetSpeakerActor) {
    const uint32_t s = scene_of(rdram);
    const uint32_t id = s == 0 ? 0 : mem_u16(rdram, s + mem::scene_record::state + mem::dialog_state::slots + mem::dialog_slot::speaker);
    // The high byte of the id is its type: 0x0203 passes, 0x0303 gives no actor. Without a scene
    // the id is 0 and stops here too, so the scene is known to exist below.
    if ((id >> 8) != 2) return abi::ret(ctx, 0);
    if ((abi::call(LookupDatabaseIndex, rdram, ctx, id) & 0xFF) == leader_entity)
        return abi::ret(ctx, mem_u32(rdram, mem::field_state));
    const uint32_t object = mem_u32(rdram, s + mem::scene_record::object);
    // The actor is the first word of the object the scene belongs to; a scene without an object
    // has no actor to give.
    abi::ret(ctx, object == 0 ? 0 : mem_u32(rdram, object));
}

// Unlike GetSpeakerActor, this follows the slot in focus, so it needs the loaded text as well as
// the scene and gives 0 if either is absent.
GAME_FUNC(FindSpeakerActor) {
    const uint32_t s = scene_of(rdram), item = mem_u32(rdram, mem::text_item);
    if (s == 0 || item == 0) return abi::ret(ctx, 0);
    const uint32_t state = state_of_scene(s);
    abi::ret(ctx, slot_actor(rdram, focus_slot(rdram, ctx, state, mem_u32(rdram, item + mem::text_item_record::data))));
}

GAME_FUNC(SwitchSceneText) {
    const uint32_t id = abi::a0(ctx);
    const uint32_t s = scene_of(rdram);
    // The old text must be queued for release before the cell is overwritten, because QueueFree is
    // given the cell's address; after the load it would find the new item there and the old one
    // would be lost.
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, mem::text_item, free_kind_text, 0);
    const uint32_t item = abi::call(LoadTextItem, rdram, ctx, id);
    // The cell is written even when the load gives 0, so that it does not go on naming the
    // released text; FindSpeakerActor checks for that 0.
    mem_u32(rdram, mem::text_item) = item;
    if (s == 0 || item == 0) return;
    const uint32_t record = mem_u32(rdram, item + mem::text_item_record::data);
    // The scene and the box are both pointed at the new record before DialogRun starts on it, so
    // that none of them still works from the old text.
    mem_u32(rdram, s + mem::scene_record::record) = record;
    abi::call_at(rdram, ctx, fn::func_8004805C, {box_of(rdram), record});
    abi::call(DialogRun, rdram, ctx, state_of_scene(s), record, 0);
}

}  // namespace game
