// Set-up and tear-down of a fight on the map: a random encounter of one to twelve enemies with
// refused ids drawn again; a prepared request kept; the steps of each in order; the scripted
// encounter 978 healing before and placing the party after; a projectile still held queued
// for freeing; the actors despawned in slot order.
#include "fight_fixture.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

// Runs SetUpFight and TearDownFight against test memory in which the engine routines they call are
// recorded stubs, then checks the order of the calls, their arguments and the values left in
// memory. SetUp arms a request and prepares a combat record with two combatants; the HeapAlloc
// stub hands out that same record, so the set-up works on data the test already holds. Stubs that
// give answers read the fixture's members when they are called, so a test can change an answer
// between runs. Both functions are gated by a word that they clear again, so a repeated run has to
// arm it anew.
constexpr uint16_t kRefused = 0x203;
// Kept as the float's bit pattern because it is written and read back as a 32-bit word, which
// makes the comparison with fade_speed exact.
constexpr uint32_t kFadeSpeed = 0x3DCCCCCD;  // 0.1
// SetUp writes this to first_character, and the tear-down is expected to look up the id built from
// it: 0x200 + 0x31 = 0x231.
constexpr uint8_t kLeaderByte = 0x31;

class FightSetupTest : public FightTest {
protected:
    // The base SetUp has to run first: the lines below write through entities_, party_ and cs_ and
    // register their stubs on its recorder.
    void SetUp() override {
        FightTest::SetUp();
        // Five creatures in the entity table, 0x201..0x205.
        kit::w8(entities_, 5);
        // Row i holds id 0x201 + i, so a drawn index of 2 gives 0x203, which is kRefused; the
        // other four indices give ids that are accepted.
        for (uint32_t i = 0; i < 5; i++)
            kit::w16(kit::r32(entities_ + game::mem::character_header::rows) + game::mem::character_row::size * i, static_cast<uint16_t>(0x201 + i));
        rec().at(0x8005C0C0, "IsExcludedFromEncounter", 1,
                 [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) == kRefused ? 1u : 0u; });
        for (const auto& [address, name, args] : kPlain) stub(address, name, args);
        // This stub really clears the bytes, because the set-up empties the actor table before
        // PlaceCombatant fills it and later steps read the table.
        rec().at(0x8008F380, "memset", 3, [](uint8_t*, recomp_context* ctx) {
            for (uint32_t i = 0; i < kit::arg_u32(ctx, 2); i++) kit::w8(kit::arg_u32(ctx, 0) + i, 0);
            return kit::arg_u32(ctx, 0);
        });
        // Returning the fixture's record means the combatants and texts written below are what the
        // set-up finds after its allocation.
        rec().at(0x8008E6B0, "HeapAlloc", 3, [this](uint8_t*, recomp_context*) { return cs_; });
        // Placing combatant i spawns its actor.
        rec().at(0x8005C474, "PlaceCombatant", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w32(game::mem::combat_actor_table + 4 * kit::arg_u32(ctx, 1), spawned_[kit::arg_u32(ctx, 1)]);
            return 0u;
        });
        // With 40 as the maximum and 15 as the current value, a full heal is 40 - 15 = 25, the
        // amount the scripted tests expect.
        rec().at(0x8006E8D4, "GetMaxHP", 1, [](uint8_t*, recomp_context*) { return 40u; });
        rec().at(0x8006E93C, "GetHP", 1, [](uint8_t*, recomp_context*) { return 15u; });
        rec().at(0x8007B4D0, "GetBaseStat", 2, [](uint8_t*, recomp_context*) { return 7u; });
        rec().at(0x80074C5C, "QueryById", 2, [this](uint8_t*, recomp_context*) { return query_answer_; });
        // The member record alone counts as a member, which sends combatant 0 and the enemy down
        // different paths in the tear-down.
        rec().at(0x800750FC, "IsMemberRecord", 2,
                 [this](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) == member_ ? 1u : 0u; });

        member_ = kit::alloc(0x40);
        kit::w32(member_ + game::mem::character::name, kit::alloc_string("Ayla"));
        // The stats address is passed on to stubs and compared there, so nothing has to be stored
        // behind it.
        kit::w32(member_ + game::mem::character::stats, 0x80777000);
        kit::w32(party_, member_);
        leader_found_ = kit::alloc(0x40);
        query_answer_ = leader_found_;
        kit::w8(game::mem::first_character, kLeaderByte);
        const uint32_t texts = kit::alloc(16);
        kit::w32(texts, kit::alloc_string("%s acts"));
        kit::w32(cs_ + game::mem::combat_state::texts, texts);
        // Two combatants: the party member acting in slot 0, an enemy in slot 1.
        first_ = combatant(0, false);
        // Replaces the character the fixture gave combatant 0, so that the acting combatant and
        // the first party entry share one record and the message reads "Ayla acts".
        kit::w32(first_ + game::mem::combatant::character, member_);
        combatant(1, false);
        kit::w32(cs_ + game::mem::combat_state::current, first_);
        spawned_ = {kit::alloc(game::mem::actor::size), kit::alloc(game::mem::actor::size)};
        kit::w32(game::mem::fight_file_tag, 0);
        kit::w32(game::mem::fight_fade_in_speed, kFadeSpeed);
        kit::w32(game::mem::field_rig_pointer, 0x80666000);
        kit::w32(game::mem::fight_setup_request, 1);
    }
    // One stub that needs no behaviour of its own: the address to replace, the name to record and
    // how many arguments to keep for args_of.
    struct Plain {
        uint32_t address;
        const char* name;
        int args;
    };
    static constexpr Plain kPlain[] = {
        {0x80026C78, "HudShowMessage", 0},      {0x80026D08, "HudOpenTextScreen", 0},
        {0x8009A700, "SetImageMode", 1},        {0x800A18D0, "Vec3Set", 4},
        {0x8005C150, "InitCombatRecord", 1},    {0x8000DF84, "EnterWorld", 2},
        {0x8001DFE4, "ResetSky", 0},            {0x8005D15C, "SetupCombat", 2},
        {0x80085B80, "BuildCombatScreens", 0},  {0x8005E5A4, "FirstReach", 1},
        {0x8005E604, "ShowCombatMessage", 3},   {0x800A6470, "CameraSetEye", 2},
        {0x80015E30, "SetCurrentActor", 1},     {0x8008D210, "CombatCameraClearPair", 0},
        {0x80089780, "CreateTargetHighlights", 0}, {0x80089AD0, "CreateActorEffectPool", 0},
        {0x8008A000, "CreateFloatingNumbers", 0},  {0x8008AD60, "EffectSystemInit", 0},
        {0x800854A8, "CreateMoveRing", 0},      {0x8006ECE4, "HealHitPoints", 2},
        {0x8008AB4C, "ResetCursorMarker", 0},   {0x8005F29C, "CombatantTurnStep", 1},
        {0x80085548, "PlaceMoveRing", 1},       {0x8006627C, "AimActorAtCombatant", 1},
        {0x80087C60, "StartCombatScreens", 0},  {0x80014FE0, "StoreHalfAtDA4B0", 1},
        {0x8007B3BC, "AddStatDelta", 3},        {0x8001FDA8, "SetGameFlag", 2},
        {0x80071830, "RebuildEquipmentEffects", 1}, {0x8006701C, "EquipCombatantSlots", 1},
        {0x80071754, "RemoveAllPotionEffects", 1},  {0x80089A68, "FreeTargetHighlights", 0},
        {0x80089EF4, "FreeActorEffectPool", 0}, {0x8008A8D4, "FreeFloatingNumbers", 0},
        {0x8008C8E4, "EffectSystemShutdown", 0}, {0x800859CC, "FreeMoveRing", 0},
        {0x80085E50, "CloseCombatScreens", 0},  {0x800146E0, "DespawnActor", 1},
        {0x8005E414, "ReleaseCombat", 1},       {0x8008E7EC, "HeapFree", 3},
        {0x8000E6C8, "LeaveWorld", 1},          {0x8004E738, "QueueSoundEvent", 2},
        {0x800CC120, "QueueFree", 4},           {0x8008ABA0, "FreeCursorMarker", 0},
        {0x80074EE8, "RemoveDeadMembers", 1},
    };
    void set_up_fight() { kit::call(game::SetUpFight); }
    // Arms both things the tear-down needs, the record pointer and the end flag. The tear-down
    // sets both back to 0, so a loop must come through here on every pass.
    void tear_down() {
        kit::w32(game::mem::combat_record, cs_);
        kit::w32(game::mem::fight_end, 1);
        kit::call(game::TearDownFight);
    }
    uint32_t member_ = 0, first_ = 0, leader_found_ = 0, query_answer_ = 0;
    std::vector<uint32_t> spawned_;
};

// The draws are fed in a fixed sequence, and the requested bounds are compared too, so an extra,
// skipped or reordered draw fails even when the resulting group happens to match.
TEST_F(FightSetupTest, ARandomEncounterHasOneToTwelveEnemiesAndOneOfTheBattlegrounds) {
    struct Case {
        std::vector<uint32_t> draws;  // the count, then the entity indices (2 is refused)
        std::vector<uint16_t> group;
        uint32_t ground, kind_a, kind_b;
    };
    // In the first case the count is 1, index 2 is refused and index 4 gives 0x205. In the second
    // the count is 12 and fourteen indices follow; the two 2s in the middle are refused, which
    // leaves exactly twelve ids. A refused draw uses up a random number but no enemy slot.
    const Case cases[] = {
        {{1, 2, 4}, ids({0x205}), 27, 2, 3},
        {{12, 0, 1, 3, 4, 0, 2, 2, 1, 3, 4, 0, 1, 3, 4},
         {0x201, 0x202, 0x204, 0x205, 0x201, 0x202, 0x204, 0x205, 0x201, 0x202, 0x204, 0x205},
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws[0]);
        rec().clear();
        // 0x777 is an id that no draw can produce, so an old entry cannot pass for a new one.
        for (uint32_t i = 0; i < game::mem::fight_setup_record::enemy_slots; i++) kit::w16(game::mem::fight_setup + 2 * i, 0x777);
        // A leftover encounter number that has to become 0, while the map number on the next line
        // has to survive.
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, 55);
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::map, 4);
        randoms_.assign(c.draws.begin(), c.draws.end());
        randoms_.insert(randoms_.end(), {c.ground, c.kind_a, c.kind_b});
        kit::w32(game::mem::fight_setup_request, 1);
        set_up_fight();
        EXPECT_EQ(enemies(), c.group);
        // Expected pairs of lower and upper bound: the count in 1..12, one index in 0..4 per draw
        // including refused ones, then battleground, kind and formation. The first case therefore
        // asks 1 + 2 + 3 = 6 times.
        std::vector<uint32_t> bounds = {1, 12};
        for (size_t i = 1; i < c.draws.size(); i++) bounds.insert(bounds.end(), {0, 4});
        bounds.insert(bounds.end(), {0, 27, 0, 2, 0, 3});
        EXPECT_EQ(random_bounds(), bounds);
        EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::field), 0x080C);
        EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::number), 0);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::battleground), c.ground);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::kind), c.kind_a);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::formation), c.kind_b);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::placed), 1);
        EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::map), 4);  // the other fields keep what they held
        EXPECT_EQ(kit::r16(game::mem::map_id_2), c.ground);
    }
}

// With the request word at 0 the function must return before its first call; the second half then
// arms it and checks the whole sequence.
TEST_F(FightSetupTest, SetUpRunsItsStepsInOrderOnlyWhenAsked) {
    kit::w32(game::mem::fight_setup_request, 0);
    set_up_fight();
    EXPECT_TRUE(rec_->names().empty());

    kit::w32(game::mem::fight_setup_request, 1);
    // With this flag at 1 the encounter stored in fight_setup is used as it stands: no random draw
    // is made, and number 900 and battleground 21 are still there afterwards.
    kit::w8(game::mem::fight_pending, 1);
    kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::battleground, 21);
    kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, 900);
    // This and the next three writes put non-zero values where the set-up must leave 0, so that
    // the later checks cannot pass on memory that was 0 already.
    kit::w32(game::mem::fight_frames_hidden, 1);
    kit::w32(game::mem::fight_saved_state, 13);
    kit::w16(game::mem::section_grid_map_id_3, 5);
    kit::wf32(game::mem::fade_level, 0.5f);
    set_up_fight();
    // Some of this order is forced by data: the table is cleared before combatants are placed, the
    // record is allocated before it is initialised, and the camera and current actor use the actor
    // that PlaceCombatant stored. PlaceCombatant appears twice because the record holds two
    // combatants.
    const std::vector<std::string> steps = {
        "HudShowMessage", "HudOpenTextScreen", "SetImageMode", "Vec3Set", "Vec3Set", "memset", "HeapAlloc",
        "InitCombatRecord", "EnterWorld", "ResetSky", "SetupCombat", "BuildCombatScreens", "PlaceCombatant",
        "PlaceCombatant", "FirstReach", "sprintf", "ShowCombatMessage", "CameraSetEye", "SetCurrentActor",
        "CombatCameraClearPair", "CreateTargetHighlights", "CreateActorEffectPool", "CreateFloatingNumbers",
        "EffectSystemInit", "CreateMoveRing", "ResetCursorMarker", "sprintf", "ShowCombatMessage",
        "CombatantTurnStep", "PlaceMoveRing", "AimActorAtCombatant", "StartCombatScreens"};
    EXPECT_EQ(rec_->names(), steps);
    EXPECT_EQ(args_of("SetImageMode"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(args_of("Vec3Set"), (std::vector<uint32_t>{game::mem::fight_walk_previous, 0, 0, 0}));
    EXPECT_EQ(args_of("Vec3Set", 1), (std::vector<uint32_t>{game::mem::fight_walk_position, 0, 0, 0}));
    // 56 bytes are the 14 actor slots of 4 bytes each, the same 14 that the tear-down test checks.
    EXPECT_EQ(args_of("memset"), (std::vector<uint32_t>{game::mem::combat_actor_table, 0, 56}));
    EXPECT_EQ(args_of("HeapAlloc"), (std::vector<uint32_t>{21580, game::mem::fight_file_tag, 0}));
    EXPECT_EQ(args_of("InitCombatRecord"), (std::vector<uint32_t>{cs_}));
    EXPECT_EQ(args_of("EnterWorld"), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(args_of("SetupCombat"), (std::vector<uint32_t>{cs_, game::mem::fight_setup}));
    EXPECT_EQ(args_of("PlaceCombatant", 1), (std::vector<uint32_t>{cs_, 1}));
    EXPECT_EQ(args_of("ShowCombatMessage"), (std::vector<uint32_t>{cs_, 0x800DA104, 0}));
    EXPECT_EQ(kit::read_string(0x800DA104), "Ayla acts");
    EXPECT_EQ(args_of("CameraSetEye"), (std::vector<uint32_t>{0x80666000, spawned_[0] + 0x68}));
    EXPECT_EQ(args_of("SetCurrentActor"), (std::vector<uint32_t>{spawned_[0]}));
    EXPECT_EQ(args_of("CombatantTurnStep"), (std::vector<uint32_t>{first_}));
    // The prepared request is kept; the world goes to the battleground map.
    EXPECT_TRUE(rec_->calls_of("RandomInRange").empty());
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::number), 900);
    EXPECT_EQ(kit::r16(game::mem::section_grid_map_id), 16);
    EXPECT_EQ(kit::r16(game::mem::map_id_2), 21);
    EXPECT_EQ(kit::r16(game::mem::section_grid_map_id_3), 0);
    EXPECT_EQ(kit::r32(game::mem::combat_record), cs_);
    EXPECT_EQ(kit::r32(game::mem::fight_active), 1u);
    EXPECT_EQ(kit::r32(game::mem::fight_setup_request), 0u);
    EXPECT_EQ(kit::r32(game::mem::fight_frames_hidden), 0u);
    EXPECT_EQ(kit::r8(game::mem::fight_marked_a), 255);
    EXPECT_EQ(kit::r8(game::mem::fight_marked_b), 255);
    EXPECT_EQ(kit::r8(game::mem::fight_state), 31);
    EXPECT_EQ(kit::r16(game::mem::fade_state), 2);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 0.0f);
    EXPECT_EQ(kit::r32(game::mem::fade_speed), kFadeSpeed);
    EXPECT_EQ(kit::r8(game::mem::fight_scripted_end), 0);
    EXPECT_EQ(kit::r8(game::mem::fight_scripted_kind), 0);
    EXPECT_EQ(kit::r32(game::mem::fight_saved_state), 0u);
    // Encounter 900 is not the scripted one, so the first member must not be healed here.
    EXPECT_EQ(count_of("HealHitPoints"), 0u);

    // While streaming is held the image mode is left alone.
    rec().clear();
    kit::w16(game::mem::streaming_hold, 1);
    kit::w32(game::mem::fight_setup_request, 1);
    set_up_fight();
    EXPECT_EQ(count_of("SetImageMode"), 0u);
}

// The heal fills the member up, 25 points here. The kind value 2 left behind matters during the
// fight: the strike tests expect the scripted fall at kind 0 and not at kind 2.
TEST_F(FightSetupTest, TheScriptedEncounterHealsTheFirstMemberBefore) {
    kit::w8(game::mem::fight_pending, 1);
    kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, game::mem::fight_setup_record::scripted_number);
    set_up_fight();
    EXPECT_EQ(args_of("HealHitPoints"), (std::vector<uint32_t>{member_, 25}));
    EXPECT_EQ(kit::r8(game::mem::fight_scripted_end), 1);
    EXPECT_EQ(kit::r8(game::mem::fight_scripted_kind), 2);
}

// Called first without fight_end set, the tear-down must do nothing at all.
TEST_F(FightSetupTest, TearDownRunsItsStepsInOrderOnlyWhenAsked) {
    kit::call(game::TearDownFight);
    EXPECT_TRUE(rec_->names().empty());

    // Actors in slots 0, 2, 5 and 13; the others empty.
    const uint32_t a0 = kit::alloc(game::mem::actor::size), a2 = kit::alloc(game::mem::actor::size), a5 = kit::alloc(game::mem::actor::size),
                   a13 = kit::alloc(game::mem::actor::size);
    // A slot lies at 4 times its number, so offsets 0, 8, 20 and 52 are slots 0, 2, 5 and 13. The
    // gaps show that empty slots are skipped, and 13 is the last slot.
    kit::w32(game::mem::combat_actor_table + 0, a0);
    kit::w32(game::mem::combat_actor_table + 8, a2);
    kit::w32(game::mem::combat_actor_table + 20, a5);
    kit::w32(game::mem::combat_actor_table + 52, a13);
    kit::w8(game::mem::fight_pending, 1);
    kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::chart, 1);
    kit::w32(game::mem::fight_active, 1);
    kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, 900);
    const uint32_t enemy = kit::r32(cs_ + game::mem::combat_state::combatants + 4);
    tear_down();
    // The two IsMemberRecord calls are the two combatants in turn: the member gets its equipment
    // effects rebuilt, the enemy goes through EquipCombatantSlots and RemoveAllPotionEffects. The
    // actors go before ReleaseCombat, and the record's memory is freed after that, since the
    // earlier steps still work from it.
    const std::vector<std::string> steps = {
        "StoreHalfAtDA4B0",     "IsMemberRecord",     "RebuildEquipmentEffects", "IsMemberRecord",
        "EquipCombatantSlots",  "RemoveAllPotionEffects", "FreeTargetHighlights", "FreeActorEffectPool",
        "FreeFloatingNumbers",  "EffectSystemShutdown", "FreeMoveRing",          "CloseCombatScreens",
        "DespawnActor",         "DespawnActor",       "DespawnActor",            "DespawnActor",
        "ReleaseCombat",        "HeapFree",           "LeaveWorld",              "QueueSoundEvent",
        "FreeCursorMarker",     "RemoveDeadMembers",  "SetImageMode"};
    EXPECT_EQ(rec_->names(), steps);
    std::vector<uint32_t> despawned;
    for (const auto& c : rec_->calls_of("DespawnActor")) despawned.push_back(c.args[0]);
    EXPECT_EQ(despawned, (std::vector<uint32_t>{a0, a2, a5, a13}));
    for (uint32_t i = 0; i < 14; i++) EXPECT_EQ(kit::r32(game::mem::combat_actor_table + 4 * i), 0u);
    EXPECT_EQ(args_of("EquipCombatantSlots"), (std::vector<uint32_t>{enemy}));
    EXPECT_EQ(args_of("RebuildEquipmentEffects"), (std::vector<uint32_t>{member_}));
    EXPECT_EQ(args_of("StoreHalfAtDA4B0"), (std::vector<uint32_t>{0}));
    EXPECT_EQ(args_of("ReleaseCombat"), (std::vector<uint32_t>{cs_}));
    EXPECT_EQ(args_of("HeapFree"), (std::vector<uint32_t>{cs_, game::mem::fight_file_tag, 0}));
    EXPECT_EQ(args_of("LeaveWorld"), (std::vector<uint32_t>{0}));
    EXPECT_EQ(args_of("QueueSoundEvent"), (std::vector<uint32_t>{0x800D9380, 1}));
    EXPECT_EQ(args_of("RemoveDeadMembers"), (std::vector<uint32_t>{party_}));
    EXPECT_EQ(args_of("SetImageMode"), (std::vector<uint32_t>{3}));
    // SetUp wrote this 1, so the check shows that the tear-down leaves the set-up request alone.
    EXPECT_EQ(kit::r32(game::mem::fight_setup_request), 1u);
    EXPECT_EQ(kit::r32(game::mem::fight_end), 0u);
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::chart), 0);
    EXPECT_EQ(kit::r8(game::mem::fight_pending), 0);
    EXPECT_EQ(kit::r32(game::mem::combat_record), 0u);
    EXPECT_EQ(kit::r32(game::mem::fight_active), 0u);
    EXPECT_EQ(kit::r16(game::mem::entry_cleared_on_entry), 1);
}

// A model word of 0 means nothing is held and no free is queued. Otherwise one request is queued
// with fixed arguments, and the model value itself is not among them.
TEST_F(FightSetupTest, AProjectileStillHeldIsQueuedForFreeing) {
    for (uint32_t model : {0u, 0x80555000u}) {
        SCOPED_TRACE(model);
        rec().clear();
        kit::w32(game::mem::fight_projectile_model, model);
        tear_down();
        if (model == 0) {
            EXPECT_EQ(count_of("QueueFree"), 0u);
        } else {
            EXPECT_EQ(args_of("QueueFree"), (std::vector<uint32_t>{0x800D96B0, 0x800DB0C8, 1, 0}));
        }
    }
}

// Run once with the leader found and once with the lookup answering 0. Only the heal depends on
// the answer; the stat change, the game flag and the entry point are the same in both runs.
TEST_F(FightSetupTest, AfterTheScriptedEncounterThePartyIsPlacedAndHealed) {
    for (bool leader_found : {true, false}) {
        SCOPED_TRACE(leader_found);
        rec().clear();
        query_answer_ = leader_found ? leader_found_ : 0;
        kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, game::mem::fight_setup_record::scripted_number);
        // Fills 11 words, past the last field checked at 0x28. Read as floats these bits are NaN,
        // which equals no number, and as halfwords they are 0xFFFF, so every check below needs a
        // real write.
        for (uint32_t off = 0; off < 44; off += 4) kit::w32(game::mem::entry_point + off, 0xFFFFFFFF);
        tear_down();
        EXPECT_EQ(args_of("GetBaseStat"), (std::vector<uint32_t>{0x80777000, 4}));
        EXPECT_EQ(args_of("AddStatDelta"), (std::vector<uint32_t>{0x80777000, 4, 7}));
        EXPECT_EQ(args_of("SetGameFlag"), (std::vector<uint32_t>{47, 1}));
        EXPECT_EQ(args_of("QueryById"), (std::vector<uint32_t>{party_, 0x200 + kLeaderByte}));
        if (leader_found) {
            EXPECT_EQ(args_of("HealHitPoints"), (std::vector<uint32_t>{leader_found_, 25}));
        } else {
            EXPECT_EQ(count_of("HealHitPoints"), 0u);
        }
        const uint32_t p = game::mem::entry_point;
        EXPECT_EQ(kit::r16(p + 0x24), 6);
        EXPECT_EQ(kit::r16(p + 0x26), 0);
        EXPECT_EQ(kit::r16(p + 0x28), 0);
        EXPECT_EQ(kit::r16(p + 0x20), 5);
        EXPECT_EQ(kit::r16(p + 0x22), 3);
        EXPECT_EQ(get3(p + 0x00), (std::array<float, 3>{5.9f, 0.5f, 3.0f}));
        EXPECT_EQ(kit::rf32(p + 0x0C), 1.0f);
        EXPECT_EQ(kit::rf32(p + 0x10), 0.0f);
        EXPECT_EQ(get3(p + 0x14), (std::array<float, 3>{5.9f, 0.5f, 3.0f}));
    }
}

}  // namespace
}  // namespace fighttest
