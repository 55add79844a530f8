// Held-item models: what the two hand slots of the actor get in each attack mode (weapon,
// second-hand item, second-hand weapon with its attach codes by the entity list flag, the
// item-use model, the bare-handed entities, the items and entities without a model), the
// held-pose flag, the first-hand model the world makes, its offsets by weapon index (and
// for a combatant without a weapon), the slot entries applied to the combatant.
#include <iterator>

#include "turn_fixture.h"

namespace combattest {
namespace {

// Game data: weapon models by index, the byte lists (second-hand weapons, pose weapons,
// bare-handed entities), the offsets' floats.
constexpr uint32_t kModelKeys = 0x800E2920, kModelValues = 0x800D2F14;
// The two hand lists and the pose list are planted with a single index and an 0xFF end byte. The
// bare-handed list has a fixed length of nine as well, which its own test checks.
constexpr uint32_t kOffHandList = 0x800E0C08, kPoseList = 0x800E0C14, kBareList = 0x800D2A0C;
// The range is 0x68 bytes, 26 floats, so the planted values run from 100 to 125 and the last one
// sits at 0x800D2B44.
constexpr uint32_t kFloatsFirst = 0x800D2AE0, kFloatsEnd = 0x800D2B48;
// Index 12 is left out of the model keys on purpose: a weapon of that index is held, but the model
// lookup finds nothing.
constexpr uint32_t kHandWeapon = 10, kOffHandWeapon = 11, kModelless = 12, kPoseWeapon = 53;
constexpr uint32_t kBareEntity = 7, kNoSecondEntity = 8;
constexpr uint16_t kShield = 0x600 | 51, kPlainShield = 0x600 | 3;  // models 13595 and none (14585)

// The float planted at each offset address: 100 + its word number.
float offset_value(uint32_t at) { return 100.0f + static_cast<float>((at - kFloatsFirst) / 4); }

// Plants small tables in which each expected model number or offset can be traced to its source,
// builds equipped fighters with dressed(), and turns the recorded actor calls into short strings
// that keep their order.
class HeldModelsTest : public TurnTest {
protected:
    void SetUp() override {
        TurnTest::SetUp();
        // Each byte holds its own offset, so a model number or field taken from the wrong offset
        // of a row comes out different and the test fails.
        std::vector<uint8_t> numbers(200);
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(i);
        rows_ = plant(kEntity, numbers);
        // Entity rows are 128 bytes long, so this is byte 0x62 of row 8, 1122 bytes past the
        // start. The 0xFF there makes entity 8 show no second-hand model, even when it carries a
        // shield that has one.
        kit::w8(rows_ + 128 * kNoSecondEntity + 0x62, 0xFF);
        plant(kWeapon, std::vector<uint8_t>(numbers.begin(), numbers.begin() + 110));
        plant(kArmour, std::vector<uint8_t>(numbers.begin(), numbers.begin() + 70));
        // Keys are bytes and values are 16-bit words at the same position. The fourth key is the
        // 0xFF end mark and needs no value, hence four keys and three values.
        const uint8_t keys[] = {kHandWeapon, kOffHandWeapon, kPoseWeapon, 0xFF};
        for (uint32_t i = 0; i < 4; i++) kit::w8(kModelKeys + i, keys[i]);
        // The model number is 4000 plus the weapon index, so weapon 10 gives 4010 and weapon 53
        // gives 4053.
        for (uint32_t i = 0; i < 3; i++) kit::w16(kModelValues + 2 * i, static_cast<uint16_t>(4000 + keys[i]));
        for (auto [list, index] : {std::pair{kOffHandList, kOffHandWeapon}, std::pair{kPoseList, kPoseWeapon},
                                   std::pair{kBareList, kBareEntity}}) {
            kit::w8(list, static_cast<uint8_t>(index));
            kit::w8(list + 1, 0xFF);
        }
        // No two addresses share a value and none holds 0, so a wrong address and an offset that
        // should be zero both show up in the comparison.
        for (uint32_t at = kFloatsFirst; at < kFloatsEnd; at += 4) kit::wf32(at, offset_value(at));
    }

    // The fighter of slot 0 of entity `entity` in `mode`, with a weapon of this index
    // (-1: none) and a second-hand item of this id (0: none).
    uint32_t dressed(uint8_t mode, int weapon, uint16_t second, uint32_t entity = 1, bool with_actor = true) {
        // The table tests call this many times within one test and want slot 0 each time, so this
        // byte of the record goes back to 0 before every combatant.
        kit::w8(record_ + 0x01, 0);
        const uint32_t c = combatant(0, 4.0f, 4.0f, 0x0002, with_actor, static_cast<uint16_t>(0x200 | entity));
        kit::w8(c + 0x25, mode);
        const uint32_t ch = character_of(c);
        // A negative index leaves the weapon pointer at +0x24 as combatant() made it. Index 0
        // would still be a real weapon.
        if (weapon >= 0) {
            const uint32_t w = kit::alloc(44);
            kit::w16(w, static_cast<uint16_t>(0x700 | weapon));
            kit::w32(ch + 0x24, w);
        }
        // The hand record is made even when no second item is held; its second word is the item
        // pointer. The case with no record at all is built separately, by clearing +0x20
        // afterwards.
        const uint32_t hands = kit::alloc(8);
        kit::w32(ch + 0x20, hands);
        if (second != 0) {
            const uint32_t item = kit::alloc(40);
            kit::w16(item, second);
            kit::w32(hands + 4, item);
        }
        return c;
    }
    // The slot calls, as "release 1", "set 0 4010", "attach 0 1".
    std::vector<std::string> slot_calls() const {
        // Argument 0, the actor, is left out of the strings, so a caller that cares must check it
        // itself. The last two arguments of an attach call are expected to be 0 each time and are
        // checked here.
        std::vector<std::string> out;
        for (const kit::Call& call : rec_->calls()) {
            if (call.name == "ActorReleaseSlot") out.push_back("release " + std::to_string(call.args[1]));
            if (call.name == "ActorSetSlot")
                out.push_back("set " + std::to_string(call.args[1]) + " " + std::to_string(call.args[2]));
            if (call.name == "ActorAttachSlot") {
                out.push_back("attach " + std::to_string(call.args[1]) + " " + std::to_string(call.args[2]));
                EXPECT_EQ(call.args[3], 0u);
                EXPECT_EQ(call.args[4], 0u);
            }
        }
        return out;
    }
    uint32_t rows_ = 0;
};

TEST_F(HeldModelsTest, HandSlotsByModeAndEquipment) {
    using S = std::vector<std::string>;
    // Both slots are emptied first, slot 1 before slot 0, in each case with an actor, even when
    // nothing is put back.
    const S released = {"release 1", "release 0"};
    const auto with = [&](S more) {
        S all = released;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // list_flag is written to +0x84 and item_kind to +0x27 before the call; attach0, attach1 and
    // pose are what +0x88, +0x89 and +0x8A must hold after it.
    struct Case {
        const char* what;
        uint8_t mode;
        int weapon;
        uint16_t second;
        uint32_t list_flag, entity, item_kind;
        uint8_t attach0, attach1, pose;
        S calls;
    };
    // Slot 1 is filled before slot 0. Weapon 11 shows its own model 4011 in slot 1 and 13455 in
    // slot 0, with attach codes 1 and 0 for slots 0 and 1; the list flag swaps them to 0 and 1. It
    // also takes the place of a carried shield. Otherwise the codes are 0 and 2, written even when
    // a slot stays empty.
    const Case cases[] = {
        {"mode 0 with a weapon: the second hand only", 0, kHandWeapon, kShield, 0, 1, 0, 0, 2, 0,
         with({"set 1 13595", "attach 1 2"})},
        {"a hand weapon and a shield", 1, kHandWeapon, kShield, 0, 1, 0, 0, 2, 0,
         with({"set 1 13595", "attach 1 2", "set 0 4010", "attach 0 0"})},
        {"a second-hand weapon", 1, kOffHandWeapon, 0, 0, 1, 0, 1, 0, 1,
         with({"set 1 4011", "attach 1 0", "set 0 13455", "attach 0 1"})},
        {"a second-hand weapon, listed entity", 4, kOffHandWeapon, kShield, 1, 1, 0, 0, 1, 1,
         with({"set 1 4011", "attach 1 1", "set 0 13455", "attach 0 0"})},
        {"using a thrown item", 3, kHandWeapon, kShield, 0, 1, 2, 0, 2, 1,
         with({"set 1 13595", "attach 1 2", "set 0 13509", "attach 0 0"})},
        {"using another item", 3, -1, 0, 0, 1, 4, 0, 2, 0, with({"set 0 13509", "attach 0 0"})},
        {"a missile weapon of the pose list", 2, kPoseWeapon, 0, 0, 1, 0, 0, 2, 1, with({"set 0 4053", "attach 0 0"})},
        {"a bare-handed entity", 1, kHandWeapon, kShield, 0, kBareEntity, 0, 0, 2, 0,
         with({"set 1 13595", "attach 1 2"})},
        {"a shield without a model", 1, kHandWeapon, kPlainShield, 0, 1, 0, 0, 2, 0, with({"set 0 4010", "attach 0 0"})},
        {"an entity showing no second-hand model", 1, kHandWeapon, kShield, 0, kNoSecondEntity, 0, 0, 2, 0,
         with({"set 0 4010", "attach 0 0"})},
        {"mode 1 without a weapon", 1, -1, kShield, 0, 1, 0, 0, 2, 0, with({"set 1 13595", "attach 1 2"})},
        {"a weapon without a model", 1, kModelless, 0, 0, 1, 0, 0, 2, 0, released},
        {"mode 0 with a second-hand weapon", 0, kOffHandWeapon, 0, 0, 1, 0, 0, 2, 1, released},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Without this the calls of earlier cases would stay in the list that slot_calls() reads.
        rec().clear();
        const uint32_t c = dressed(k.mode, k.weapon, k.second, k.entity);
        kit::w32(c + 0x84, k.list_flag);
        kit::w8(c + 0x27, static_cast<uint8_t>(k.item_kind));
        // 0xEE is no expected result, so an output byte that the call fails to write is caught.
        kit::w8(c + 0x88, 0xEE);
        kit::w8(c + 0x89, 0xEE);
        kit::w8(c + 0x8A, 0xEE);
        kit::call(game::RefreshCombatantHeldModels, c);
        EXPECT_EQ(kit::r8(c + 0x88), k.attach0);
        EXPECT_EQ(kit::r8(c + 0x89), k.attach1);
        EXPECT_EQ(kit::r8(c + 0x8A), k.pose);
        EXPECT_EQ(slot_calls(), k.calls);
        // The name test matches a prefix, so each recorded call beginning with "Actor" must have
        // been given this combatant's own actor.
        for (const kit::Call& call : rec().calls())
            if (call.name.rfind("Actor", 0) == 0) { EXPECT_EQ(call.args[0], actor_of(c)) << call.name; }
    }
}

// Without an actor the refresh must leave even the attach codes and the pose flag alone, and a
// direct attach must make no slot call.
TEST_F(HeldModelsTest, NoActorNoChange) {
    const uint32_t c = dressed(1, kHandWeapon, kShield, 1, false);
    for (uint32_t at : {0x88u, 0x89u, 0x8Au}) kit::w8(c + at, 0xEE);
    kit::call(game::RefreshCombatantHeldModels, c);
    for (uint32_t at : {0x88u, 0x89u, 0x8Au}) EXPECT_EQ(kit::r8(c + at), 0xEEu) << at;
    EXPECT_TRUE(slot_calls().empty());
    kit::call(game::AttachHeldModel, c, 0u, 1u, 4010u);
    EXPECT_TRUE(slot_calls().empty());
}

// A missing hand record must give the answer 0xFFFFFFFF for no model. Weapon 10 is used because a
// second-hand weapon would bring a model of its own.
TEST_F(HeldModelsTest, SecondHandWithoutAHandRecord) {
    const uint32_t c = dressed(1, kHandWeapon, 0);
    kit::w32(character_of(c) + 0x20, 0);
    EXPECT_EQ(kit::call(game::GetCombatantOffHandModel, c).u32(), 0xFFFFFFFFu);
}

// The nine bytes 20 to 28 overwrite the end mark planted by SetUp, and 29 follows directly.
// Finding 28 but not 29 shows that the search stops by count, without needing an 0xFF.
TEST_F(HeldModelsTest, BareHandedListIsNineBytes) {
    for (uint32_t i = 0; i < 9; i++) kit::w8(kBareList + i, static_cast<uint8_t>(20 + i));
    kit::w8(kBareList + 9, 29);
    for (uint32_t index : {20u, 28u}) EXPECT_EQ(kit::call(game::IsBareHandedEntity, 0x200 | index).u32(), 1u) << index;
    for (uint32_t index : {29u, 19u}) EXPECT_EQ(kit::call(game::IsBareHandedEntity, 0x200 | index).u32(), 0u) << index;
}

TEST_F(HeldModelsTest, FirstHandModelTheWorldMakes) {
    struct Case {
        const char* what;
        uint8_t mode;
        int weapon;
        uint32_t entity;
        uint32_t model;  // 0: none made
    };
    // The bare-handed check comes before the item check, so entity 7 gets no model even in mode 3.
    // Mode 0 still yields 4010 here, although the slot refresh leaves slot 0 empty in that mode.
    const Case cases[] = {
        {"a bare-handed entity", 1, kHandWeapon, kBareEntity, 0},
        {"a bare-handed entity using an item", 3, kHandWeapon, kBareEntity, 0},
        {"using an item", 3, -1, 1, 13509},
        {"no weapon", 1, -1, 1, 0},
        {"a weapon without a model", 1, kModelless, 1, 0},
        {"a hand weapon", 1, kHandWeapon, 1, 4010},
        {"a second-hand weapon", 2, kOffHandWeapon, 1, 13455},
        {"mode 0 with a weapon", 0, kHandWeapon, 1, 4010},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        const uint32_t c = dressed(k.mode, k.weapon, 0, k.entity);
        EXPECT_EQ(kit::call(game::CreateMainHandModel, c).u32(), k.model == 0 ? 0u : turn::kModelBase + k.model);
        // A zero result must also mean that no model was requested, not that one was made and then
        // dropped.
        EXPECT_EQ(rec().calls_of("CreateModelInstance").size(), k.model == 0 ? 0u : 1u);
    }
}

TEST_F(HeldModelsTest, OffsetsByWeaponIndex) {
    struct Row {
        int index;  // -1: no weapon
        uint32_t x, y, z;
    };
    // Columns hold the address of the float expected in each output, and 0 means that 0.0 is
    // written. Weapon 102 thus gives 116, 0 and 117. Indexes 61 and 10 stand for weapons without
    // an entry and share the last pair with the unarmed fighter.
    const Row rows[] = {
        {53, 0x800D2B0C, 0, 0},          {54, 0x800D2B08, 0, 0},          {55, 0x800D2B04, 0, 0},
        {56, 0x800D2AF8, 0, 0},          {57, 0x800D2AE0, 0, 0},          {58, 0x800D2AE4, 0, 0},
        {59, 0x800D2AE8, 0, 0},          {60, 0x800D2AEC, 0, 0},          {70, 0x800D2B10, 0, 0},
        {94, 0x800D2AFC, 0x800D2B00, 0}, {95, 0x800D2AF0, 0x800D2AF4, 0}, {96, 0x800D2B38, 0x800D2B3C, 0},
        {97, 0x800D2B28, 0x800D2B2C, 0}, {98, 0x800D2B34, 0, 0},          {99, 0x800D2B30, 0, 0},
        {100, 0x800D2B14, 0, 0},         {101, 0x800D2B18, 0x800D2B1C, 0}, {102, 0x800D2B20, 0, 0x800D2B24},
        {61, 0x800D2B40, 0x800D2B44, 0}, {10, 0x800D2B40, 0x800D2B44, 0}, {-1, 0x800D2B40, 0x800D2B44, 0},
    };
    const auto value = [](uint32_t at) { return at == 0 ? 0.0f : offset_value(at); };
    const uint32_t out = kit::alloc(12);
    for (uint8_t mode : {0, 1, 2, 3, 4, 5, 255}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << ", weapon " << r.index);
            // -7 is neither 0 nor a planted value, so it shows whether an output was written.
            for (uint32_t i = 0; i < 3; i++) kit::wf32(out + 4 * i, -7.0f);
            const uint32_t c = dressed(mode, r.index, 0);
            kit::call(game::GetHeldModelOffsets, c, out, out + 4, out + 8);
            // Modes 0 to 4 write all three outputs; 5 and 255 must leave them untouched.
            if (mode > 4) {
                for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(kit::rf32(out + 4 * i), -7.0f) << "nothing written";
                continue;
            }
            // Mode 3 ignores the weapon and uses the unarmed offsets. These are taken from the
            // last row, so that row has to stay last.
            const Row& want = mode == 3 ? rows[std::size(rows) - 1] : r;
            EXPECT_EQ(kit::rf32(out), value(want.x));
            EXPECT_EQ(kit::rf32(out + 4), value(want.y));
            EXPECT_EQ(kit::rf32(out + 8), value(want.z));
        }
    }
}

TEST_F(HeldModelsTest, SlotEntriesAppliedToTheCombatant) {
    const uint32_t c = dressed(1, kHandWeapon, 0);
    kit::call(game::EquipCombatantSlots, c);
    EXPECT_TRUE(rec().calls_of("ApplySlotEntry").empty()) << "no slot table";
    slot_entries(c, {});
    kit::call(game::EquipCombatantSlots, c);
    std::vector<std::vector<uint32_t>> want;
    // An empty table still gives fifteen calls, one per index in rising order, each with the
    // character first and the combatant last.
    for (uint32_t i = 0; i < 15; i++) want.push_back({character_of(c), i, c});
    EXPECT_EQ(args_of("ApplySlotEntry"), want);
}

}  // namespace
}  // namespace combattest
