#pragma once
// Fixture for the combat field: console memory with the game's function table and heap, a
// combat record (its address in the game's word) with its reach records, combatants and their
// actors in the actor table, controller events, a scripted GetControllerEvent queue, and
// recording doubles for what the field calls of the fight, the world, the characters and the
// menus, which are not built here. Doubles that the field's behaviour depends on do what their
// owners describe, on the fixture's records:
//   ClearReachSelection   zeroes the reach record's mark words and its marked count
//   SetupCombatModel      a fresh zeroed 3D object per call
//   the drawing callees   each appends one 8-byte command, so the display list moves
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/engine_fixture.h"
#include "combat_screens/combat_screens.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "objects/objects.h"
#include "recorder.h"
#include "trig_constants.h"
#include "memory/memory.h"

namespace screenstest {

namespace cs = game::combat_screens;

inline constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;
// Offsets used on a block must stay inside these sizes. The combatant pointers, for instance,
// start at 0x52D0 in the record, so 18 of them end at 0x5318, below 0x5450.
inline constexpr uint32_t kRecordSize = 0x5450, kCombatantSize = 0x90, kActorSize = 0x780, kEventSize = 52;
// The two reach records lie 0xA8 bytes apart. Their mark words start 0x48 in, so the second
// record's marks are at 0x4F0C + 0x48 = 0x4F54, the offset where the radar test plants its marks.
inline constexpr uint32_t kReachA = 0x4E64, kReachB = 0x4F0C;
// Console addresses of the callees doubled here.
inline constexpr uint32_t kComputeReach = 0x80069264, kClearReachMap = 0x800690AC, kClearSelection = 0x80069040,
                          kClearSlotWords = 0x80069080, kRefreshAttack = 0x800694A8, kRefreshAttackLook = 0x8006953C,
                          kRefreshSpell = 0x80069574, kCycleFocus = 0x80069620, kCycleLook = 0x80069674,
                          kCycleSpell = 0x800696D4, kFocusSlot = 0x80068FE0, kSyncFromActor = 0x8005F784,
                          kFaceToward = 0x8005FD28, kCopyFacing = 0x8005FE64, kAttackRange = 0x8005FF74,
                          kTurnStep = 0x8005F29C, kEndTurn = 0x80061300, kStance = 0x800662F4, kEndItemMode = 0x8006679C,
                          kSetFacing = 0x80015910, kSetModel = 0x800147E8, kSetTarget = 0x80015BD4,
                          kSetCurrentActor = 0x80015E30, kStartTint = 0x8001371C, kEndTint = 0x80013774,
                          kControlActor = 0x80014FEC, kFinishMove = 0x80015C28, kNearMarked = 0x80023F34,
                          kStoreHalf = 0x80014FE0, kSuspend = 0x80022914, kSetupModel = 0x8000C258,
                          kModelFog = 0x8000C298, kSourceRecord = 0x80070CB4, kEffectiveRank = 0x80070E68,
                          kMenuEvent = 0x80087C8C, kSpellMenu = 0x80087CE8, kItemMenu = 0x80087D48,
                          kPictureState = 0x8004C350, kNumberSetup = 0x8004C438, kMapViewDraw = 0x8004C4A4;
// Native callees some tests double.
inline constexpr uint32_t kGetEvent = 0x80092A44, kRayCast = 0x800A42E8, kDrawModel = 0x80097244,
                          kDrawModelAt = 0x80096AE4, kLoadModel = 0x800960E0, kSelectAnimation = 0x80096530,
                          kAnimate = 0x80096570, kEmittersOwnedBy = 0x800AA210, kEmittersRelease = 0x800AA17C,
                          kLoadBundleItem = 0x80098D14, kGetMaxHP = 0x8006E8D4, kGetHP = 0x8006E93C,
                          kIsDead = 0x8006EA54, kGetIdHeight = 0x8006C634;
// Buttons.
inline constexpr uint32_t A = 0x8000, B = 0x4000, Z = 0x2000, START = 0x1000, L = 0x20, R = 0x10, C_LEFT = 0x2,
                          C_RIGHT = 0x1, DPAD_LEFT = 0x200, DPAD_RIGHT = 0x100;

// Copies the bits without converting the number: 0x3F800000 gives 1.0f, not 1065353216.0f.
inline float bits_float(uint32_t w) {
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}
// The inverse of bits_float. Comparing the words is stricter than comparing floats: -0.0f equals
// 0.0f as a float, but here gives 0x80000000 against 0.
inline uint32_t float_bits(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

class ScreensTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The game's own allocator gets 1 MB, from 0x80300000 up to 0x80400000; heap_free_bytes
        // reports what is left of it.
        kit::call(game::HeapInit, kHeap, kHeapSize);
        // Normalising divides by the larger of the length and this floor. A tiny positive value
        // leaves ordinary vectors alone and turns a zero vector into 0 / 1e-6 = 0, where a floor
        // of 0 would give 0 / 0.
        kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
        kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
        kit::wf32(0x800D52E8, 2.3283064e-10f);  // the generator's fraction: 2^-32
        kit::plant_trig_constants();
        record_ = kit::alloc(kRecordSize);
        kit::w32(game::mem::combat_record, record_);
        // Every slot starts out null, so a combatant has no actor until actor() is called with its
        // index.
        for (uint32_t i = 0; i < 18; i++) kit::w32(game::mem::combat_actor_table + 4 * i, 0);
        view_ = kit::alloc(0x40);
        kit::wf32(view_ + 0x30, 0.0f);
        kit::wf32(view_ + 0x34, 2.0f);  // normalised: (0, 1), so stick (x, y) walks (-x, y) on the field
        kit::w32(game::mem::field_rig_pointer, view_);
        set_grid(20, 20);
        // These need no scripted effect, only a record of the call, and take record_call's default
        // of four arguments.
        for (uint32_t a : {kComputeReach, kClearReachMap, kClearSlotWords, kRefreshAttack, kRefreshAttackLook,
                           kRefreshSpell, kCycleFocus, kCycleLook, kCycleSpell, kFocusSlot, kSyncFromActor,
                           kFaceToward, kCopyFacing, kTurnStep, kEndTurn, kStance, kEndItemMode, kSetFacing,
                           kSetModel, kSetTarget, kSetCurrentActor, kEndTint, kControlActor, kFinishMove,
                           kStoreHalf, kSuspend, kModelFog, kSpellMenu, kItemMenu})
            record_call(a);
        // Registered apart from the list above because five arguments are recorded, one more than
        // the default.
        rec().at(kStartTint, name_of(kStartTint), 5);
        rec().at(kClearSelection, name_of(kClearSelection), 1, [this](uint8_t*, recomp_context* ctx) {
            // The record is taken from the argument, so the same double serves reach_a() and
            // reach_b(). It writes bytes 0x48 to 0x8F and the byte at 0xA4; the rest of the record
            // keeps its contents.
            const uint32_t reach = kit::arg_u32(ctx, 0);
            for (uint32_t i = 0; i < 18; i++) kit::w32(reach + 0x48 + 4 * i, 0);
            kit::w8(reach + 0xA4, 0);
            return 0u;
        });
        rec().at(kNearMarked, name_of(kNearMarked), 1, [this](uint8_t*, recomp_context*) { return near_; });
        rec().at(kSetupModel, name_of(kSetupModel), 1, [](uint8_t*, recomp_context*) { return kit::alloc(0x300); });
        rec().at(kMenuEvent, name_of(kMenuEvent), 1, [this](uint8_t*, recomp_context* ctx) {
            // Calling an empty std::function would throw, so a test that sets no menu_ gets 0 from
            // this call.
            return menu_ ? menu_(kit::arg_u32(ctx, 0)) : 0u;
        });
        rec().at(kSourceRecord, name_of(kSourceRecord), 1, [this](uint8_t*, recomp_context*) { return source_; });
        rec().at(kEffectiveRank, name_of(kEffectiveRank), 2, [this](uint8_t*, recomp_context*) { return rank_; });
        rec().at(kAttackRange, name_of(kAttackRange), 1, [this](uint8_t*, recomp_context*) { return range_; });
        rec().at(kGetEvent, "GetControllerEvent", 2, [this](uint8_t*, recomp_context* ctx) {
            // An empty queue answers 0 and leaves the caller's output word untouched. Otherwise
            // one event is taken, oldest first, and its address is stored there, not the event's
            // 52 bytes.
            if (events_.empty()) return 0u;
            kit::w32(kit::arg_u32(ctx, 0), events_.front());
            events_.pop_front();
            return 1u;
        });
        // Only the cursor moves: given 0x1000, the double returns 0x1008 and writes nothing into
        // the eight bytes between. A test can therefore count drawing calls from the returned
        // cursor, but can't read commands back from the list.
        for (uint32_t a : {kPictureState, kNumberSetup, kDrawModel, kDrawModelAt})
            rec().at(a, name_of(a), 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        rec().at(kMapViewDraw, name_of(kMapViewDraw), 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::arg_u32(ctx, 2), d = kit::arg_u32(ctx, 3), size = kit::arg_u32(ctx, 4);
            // The arguments are pointers, so the floats are copied during the call; the caller may
            // reuse that memory before the test looks. Their order must match View's fields, which
            // are filled by position.
            views_.push_back({kit::rf32(p), kit::rf32(p + 4), kit::rf32(p + 8), kit::rf32(d), kit::rf32(d + 4),
                              kit::rf32(d + 8), kit::rf32(size), kit::rf32(size + 4)});
            return kit::arg_u32(ctx, 0) + 8;
        });
    }
    void TearDown() override {
        // Hooks are set globally, not on the fixture, so one left in place would still run in the
        // next test.
        game::hooks::reset();
        EngineTest::TearDown();
    }

    static std::string name_of(uint32_t a) {
        static const std::map<uint32_t, std::string> names{
            {kComputeReach, "ComputeCombatantReach"}, {kClearReachMap, "ClearReachMap"},
            {kClearSelection, "ClearReachSelection"}, {kClearSlotWords, "ClearSlotWords"},
            {kRefreshAttack, "RefreshAttackTargets"}, {kRefreshAttackLook, "RefreshAttackTargetsAndLook"},
            {kRefreshSpell, "RefreshSpellTargets"}, {kCycleFocus, "CycleTargetAndFocus"},
            {kCycleLook, "CycleTargetAndLook"}, {kCycleSpell, "CycleSpellTarget"}, {kFocusSlot, "FocusSlotActor"},
            {kSyncFromActor, "SyncCombatantFromActor"}, {kFaceToward, "FaceCombatantToward"},
            {kCopyFacing, "CopyFacingToActor"}, {kAttackRange, "CombatantAttackRange"},
            {kTurnStep, "CombatantTurnStep"}, {kEndTurn, "EndCombatantTurn"}, {kStance, "TryEnterStance"},
            {kEndItemMode, "EndItemMode"}, {kSetFacing, "ActorSetFacing"}, {kSetModel, "ActorSetModel"},
            {kSetTarget, "ActorSetTarget"}, {kSetCurrentActor, "SetCurrentActor"}, {kStartTint, "ActorStartTint"},
            {kEndTint, "ActorEndTint"}, {kControlActor, "ControlActor"}, {kFinishMove, "ActorFinishMove"},
            {kNearMarked, "IsNearMarkedCombatant"}, {kStoreHalf, "StoreHalfAtDA4B0"},
            {kSuspend, "SuspendFightState"}, {kSetupModel, "SetupCombatModel"}, {kModelFog, "SetupModelFog"},
            {kSourceRecord, "GetSourceRecord"}, {kEffectiveRank, "GetEffectiveRank"},
            {kMenuEvent, "can_Combat_C_vert"}, {kSpellMenu, "SpellMenuInput"}, {kItemMenu, "ItemMenuInput"},
            {kPictureState, "EmitPictureRenderState"}, {kNumberSetup, "NumberPictureSetup"},
            {kMapViewDraw, "MapViewDraw"}, {kDrawModel, "DrawModelInstance"}, {kDrawModelAt, "DrawModelInstanceAt"}};
        // An address without an entry throws std::out_of_range. Several of the native callees
        // above, such as kRayCast and kLoadModel, have none, so a test doubling them must pass a
        // name to the recorder itself instead of using record_call.
        return names.at(a);
    }
    void record_call(uint32_t a, int args = 4) { rec().at(a, name_of(a), args); }
    // The name must be spelled exactly as it was registered, since a misspelt one matches none of
    // the doubles' calls.
    size_t count(const std::string& name) { return rec().calls_of(name).size(); }

    void set_grid(uint8_t w, uint8_t h) {
        // Width and height are single bytes at 0x4E5E and 0x4E5F of the record, just before the
        // first reach record, so a side can't exceed 255.
        kit::w8(record_ + 0x3C + 0x4E22, w);
        kit::w8(record_ + 0x3C + 0x4E23, h);
    }
    // A combatant at field position (x, y) with its slot in the record (the count grows to hold it).
    uint32_t combatant(uint8_t index, float x, float y, bool computer = false) {
        const uint32_t c = kit::alloc(kCombatantSize);
        kit::wf32(c, x);
        kit::wf32(c + 4, y);
        kit::w8(c + 0x20, index);
        kit::w32(c + 0x40, kit::alloc(0x48));
        // A non-null pointer here is what makes the combatant computer-controlled; a player's
        // holds 0.
        kit::w32(c + 0x44, computer ? kit::alloc(0x20) : 0);
        kit::w32(record_ + 0x52D0 + 4 * index, c);
        // The count only grows. Adding index 3 to an empty record makes it 4 while slots 0 to 2
        // are still unfilled, so a test that walks every slot should fill the lower ones too.
        if (kit::r8(record_ + 1) <= index) kit::w8(record_ + 1, static_cast<uint8_t>(index + 1));
        return c;
    }
    // An actor for combatant index `index` at (x, y, z).
    uint32_t actor(uint8_t index, float x, float y, float z, float size = 0.5f) {
        // The actor and its combatant hold no link to each other here; sharing an index is what
        // pairs them. A second call with the same index replaces the table entry.
        const uint32_t a = kit::alloc(kActorSize);
        kit::wf32(a + 0x68, x);
        kit::wf32(a + 0x6C, y);
        kit::wf32(a + 0x70, z);
        kit::wf32(a + 0x34, size);
        kit::w32(game::mem::combat_actor_table + 4 * index, a);
        return a;
    }
    void set_current(uint32_t c) { kit::w32(record_ + 0x2C, c); }
    // The acting combatant, index 0, at (5, 5) with its actor there.
    void acting() {
        // The field's (x, y) corresponds to the actor's (x, z), with the actor's y as height, so
        // (5, 5) on the field becomes (5, 0, 5) for the actor.
        me_ = combatant(0, 5.0f, 5.0f);
        set_current(me_);
        actor_ = actor(0, 5.0f, 0.0f, 5.0f);
    }
    uint32_t event(float x, float y, uint32_t pressed, uint32_t held = 0) {
        // The event is only built here. It reaches GetControllerEvent once queue_event is given
        // its address, or a test can hand the address straight to the code it calls.
        const uint32_t e = kit::alloc(kEventSize);
        kit::wf32(e, x);
        kit::wf32(e + 4, y);
        kit::w32(e + 8, pressed);
        kit::w32(e + 12, held);
        return e;
    }
    void queue_event(uint32_t e) { events_.push_back(e); }
    void set_cursor(float x, float y) {
        kit::wf32(record_ + 0x18, x);
        kit::wf32(record_ + 0x1C, y);
    }
    float cursor_x() const { return kit::rf32(record_ + 0x18); }
    float cursor_y() const { return kit::rf32(record_ + 0x1C); }
    uint32_t reach_a() const { return record_ + kReachA; }
    uint32_t reach_b() const { return record_ + kReachB; }
    uint8_t mode() const { return kit::r8(game::mem::fight_state); }
    void set_mode(uint8_t m) { kit::w8(game::mem::fight_state, m); }
    uint32_t heap_free_bytes() { return kit::call(game::HeapGetFree).u32(); }

    uint32_t record_ = 0, view_ = 0, me_ = 0, actor_ = 0;
    // What the doubles answer unless a test says otherwise. GoogleTest makes a new fixture object
    // for each test, so changed values don't carry over.
    uint32_t source_ = 0, rank_ = 1, range_ = 10, near_ = 1;
    std::function<uint32_t(uint32_t)> menu_;
    std::deque<uint32_t> events_;
    // What each MapViewDraw was given: position, direction, size.
    struct View {
        float x, y, z, dx, dy, dz, w, h;
    };
    // Kept in call order, and separate from the recorder: clearing the recorder's calls leaves
    // these entries, so a test that renders twice must clear both.
    std::vector<View> views_;
};

}  // namespace screenstest
