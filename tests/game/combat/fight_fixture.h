#pragma once
// Fixture for a fight to its end: the line-up fixture (combat record, entity table of ids
// 0x200 | i, party, start points, its character stand-ins) with the encounter record at the
// world's address, placeholder turn texts ("turn %s", "joins %s", "holds %s", "won", "lost",
// "lost panel", "refused"), the fight state bytes cleared, and the doubles every test here
// shares:
//   combat screens   the pair clear, the move ring, the roster entries (enter, skip), the
//                    marker removals, the speaker, and the message line (texts kept in
//                    `shown_`)
//   world            the field message, the clock's turn, SetCurrentActor, ActorClearTarget,
//                    SetGameFlag (flags kept in `flags_`), DespawnActor and PlaceActor recorded
//   character code   DeleteCharacter (the character no longer counts as fallen), the
//                    equipment and effect releases recorded (none of them with
//                    `real_characters_`)
// `slots_on_heap` builds combatants and characters on the game heap, as the set-up does, so
// that the code under test may free them.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lineup_fixture.h"

namespace combattest {

namespace fight {
inline constexpr uint32_t kEncounter = 0x800D9458, kCombatState = 0x800D9454, kTurnPhase = 0x800D9455;
inline constexpr uint32_t kVictoryMark = 0x800DA0D4, kFieldShown = 0x800DA0DC, kMarkedA = 0x800D94CC,
                          kMarkedB = 0x800D94CD;
inline constexpr uint32_t kClearPair = 0x8008D210, kMoveRing = 0x80085548, kSpeaker = 0x80087A34;
inline constexpr uint32_t kRosterEnter = 0x80085FC8, kRosterSkip = 0x80086338, kDetachAgain = 0x8008AA68,
                          kDetach = 0x8008C880;
inline constexpr uint32_t kFieldMessage = 0x80023F98, kClockTurn = 0x8007C01C, kSetCurrentActor = 0x80015E30,
                          kActorClearTarget = 0x80015C0C, kSetGameFlag = 0x8001FDA8, kDespawn = 0x800146E0,
                          kPlaceActor = 0x80011A64, kSpawnActor = 0x80014598;
inline constexpr uint32_t kDeleteCharacter = 0x8006E6D4, kEquipApply = 0x80071830, kStatUpdate = 0x80071754,
                          kFreeEffects = 0x800716BC, kFreeTexts = 0x800835C4;
inline constexpr uint32_t kTurnStep = 0x8005F29C, kInFightFlag = 0x8006615C, kCellToActor = 0x80067074,
                          kAimActor = 0x8006627C, kMoraleCheck = 0x800572AC, kFleeing = 0x8005B9AC,
                          kNewRound = 0x8006A62C, kComputeReach = 0x80069264, kRewards = 0x8005E2AC,
                          kCopyFacing = 0x8005FE64, kDefaultMode = 0x800672D4, kMoraleFails = 0x80056E18;
inline constexpr uint32_t kTag = 0x800D2668;
// Text indexes of the turn loop's texts.
inline constexpr uint32_t kTurnText = 0, kVictoryText = 2, kDefeatPanel = 29, kJoinsText = 31, kHoldsText = 52,
                          kDefeatText = 53, kRefusedText = 59;
}  // namespace fight

class FightTest : public LineUpTest {
protected:
    FightTest() { reinforce_double_ = false; }
    void SetUp() override {
        LineUpTest::SetUp();
        encounter_ = fight::kEncounter;
        for (uint32_t i = 0; i < 0x2C; i++) kit::w8(encounter_ + i, 0);
        fresh_record();
        const std::pair<uint32_t, const char*> texts[] = {
            {fight::kTurnText, "turn %s"},   {fight::kVictoryText, "won"},    {fight::kDefeatPanel, "lost panel"},
            {fight::kJoinsText, "joins %s"}, {fight::kHoldsText, "holds %s"}, {fight::kDefeatText, "lost"},
            {fight::kRefusedText, "refused"}};
        for (auto [index, text] : texts) kit::w32(texts_ + 4 * index, kit::alloc_string(text));
        for (uint32_t a : {fight::kCombatState, fight::kTurnPhase, fight::kFieldShown, fight::kMarkedA, fight::kMarkedB})
            kit::w8(a, 0);
        kit::w16(fight::kVictoryMark, 0);
        install_fight_doubles();
    }

    // A combatant of `id` in `slot` on the game heap (its character too, with a statistics
    // record of the line-up fixture's creature), standing at (x, y), with these flags and no
    // actor.
    uint32_t heap_fighter(uint32_t slot, uint16_t id, uint16_t flags, float x = 1.0f, float y = 1.0f) {
        const uint32_t c = kit::call(game::HeapAlloc, 140, fight::kTag, 0).u32();
        for (uint32_t i = 0; i < 140; i++) kit::w8(c + i, 0);
        const uint32_t ch = kit::call(game::HeapAlloc, 72, fight::kTag, 0).u32();
        fill_character(ch, id, Creature{});
        kit::wf32(c, x);
        kit::wf32(c + 4, y);
        kit::w8(c + 0x20, static_cast<uint8_t>(slot));
        kit::w8(c + 0x23, 1);
        kit::w16(c + 0x2C, flags);
        kit::w32(c + 0x40, ch);
        kit::w32(record_ + kSlots + 4 * slot, c);
        if (kit::r8(record_ + 0x01) <= slot) kit::w8(record_ + 0x01, static_cast<uint8_t>(slot + 1));
        return c;
    }
    void encounter_ids(const std::vector<uint16_t>& ids) {
        for (uint32_t i = 0; i < 12; i++) kit::w16(encounter_ + 2 * i, i < ids.size() ? ids[i] : 0);
    }
    std::string message() const { return kit::read_string(record_ + 0x4FC4, 256); }
    uint32_t text(uint32_t index) const { return kit::r32(texts_ + 4 * index); }

    std::vector<std::string> shown_;
    std::vector<std::pair<uint32_t, uint32_t>> flags_;

private:
    void install_fight_doubles() {
        using namespace fight;
        for (auto [address, name, args] : std::vector<std::tuple<uint32_t, const char*, int>>{
                 {kClearPair, "ClearPair", 0},
                 {kMoveRing, "MoveRing", 1},
                 {kSpeaker, "ShowSpeaker", 1},
                 {kRosterEnter, "RosterEnter", 3},
                 {kRosterSkip, "RosterSkip", 1},
                 {kDetachAgain, "DetachAgain", 2},
                 {kDetach, "Detach", 1},
                 {kFieldMessage, "ShowFieldMessage", 0},
                 {kClockTurn, "AdvanceClockTurn", 1},
                 {kSetCurrentActor, "SetCurrentActor", 1},
                 {kActorClearTarget, "ActorClearTarget", 1},
                 {kDespawn, "DespawnActor", 1},
                 {kPlaceActor, "PlaceActor", 4},
                 {kFreeTexts, "FreeTextTable", 1}})
            rec().at(address, name, args);
        if (!real_characters_) {
            for (auto [address, name, args] : std::vector<std::tuple<uint32_t, const char*, int>>{
                     {kEquipApply, "EquipSlotsApply", 1},
                     {kStatUpdate, "ForEachStatUpdate", 1},
                     {kFreeEffects, "FreeAllEffects", 1}})
                rec().at(address, name, args);
            // A deleted character is nobody any more: its block may come back as a new one.
            rec().at(kDeleteCharacter, "DeleteCharacter", 1, [this](uint8_t*, recomp_context* ctx) {
                fallen_.erase(kit::arg_u32(ctx, 0));
                return 0u;
            });
        }
        rec().at(kShowText, "ShowCombatText", 1, [this](uint8_t*, recomp_context* ctx) {
            shown_.push_back(kit::read_string(kit::arg_u32(ctx, 0), 256));
            return 0u;
        });
        rec().at(kSetGameFlag, "SetGameFlag", 2, [this](uint8_t*, recomp_context* ctx) {
            flags_.emplace_back(kit::arg_u32(ctx, 0) & 0xFFFF, kit::arg_u32(ctx, 1) & 0xFF);
            return 0u;
        });
    }
};

}  // namespace combattest
