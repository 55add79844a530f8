#pragma once
// Fixture for the character code: console memory with the game's function table, the
// database fixture's tables (the character table at 0x800E2830 with its rows at +0x10, the
// item tables), a tracked game heap, the doubles of the character parts not built yet
// (pending_doubles.h), recording doubles for the combat routines not built yet, the portrait
// loader, the flag mirrors and the game flags, and a party whose inventory's slot 6 is
// recorded. Caps, prices, thresholds and the set-up table are game data the tests plant.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/combat/combat_fixture.h"
#include "game/characters/container_tables.h"
#include "characters/characters.h"
#include "hooks/hooks.h"
#include "game/characters/pending_doubles.h"
#include "memory/memory.h"

namespace chartest {

namespace ch = game::characters;
using combattest::kArmour;
using combattest::kEntity;
using combattest::kMisc;
using combattest::kSpell;
using combattest::kWeapon;

// Console addresses of the fixture's doubles.
inline constexpr uint32_t kHeapAlloc = 0x8008E6B0, kHeapFree = 0x8008E7EC;
inline constexpr uint32_t kLoadImage = 0x8009A7E8, kGetGameFlag = 0x8001FD5C, kSetGameFlag = 0x8001FDA8;
inline constexpr uint32_t kStatFlags = 0x8001F9B0, kSkillFlags = 0x8001FAC8;
inline constexpr uint32_t kInventoryAdd = 0x80F80000;  // the party inventory's slot 6
inline constexpr uint32_t kPortrait = 0x80ABC000;      // what the portrait loader answers

// The set-up routines.
inline constexpr uint32_t kSetupFull = 0x8006E17C, kSetupPotionSlots = 0x8006E2E8, kSetupWeapons = 0x8006E38C;

// The game heap as the tests see it: every HeapAlloc and HeapFree is recorded (size or block,
// tag, line) and answered from fixture memory, each block new and filled with 0xA5 (the heap
// clears nothing). A free of a block not in use fails the test. Blocks of the doubles come
// and go unrecorded (make, drop).
class TrackedHeap {
public:
    struct Block {
        uint32_t size, tag;
    };
    void install(kit::Recorder& rec) {
        rec.at(kHeapAlloc, "HeapAlloc", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t size = kit::arg_u32(ctx, 0);
            return size == 0 ? 0u : make(size, kit::arg_u32(ctx, 1));
        });
        rec.at(kHeapFree, "HeapFree", 3, [this](uint8_t*, recomp_context* ctx) {
            drop(kit::arg_u32(ctx, 0));
            return 0u;
        });
    }
    uint32_t make(uint32_t size, uint32_t tag) {
        const uint32_t block = kit::alloc(size, 8);
        for (uint32_t i = 0; i < size; i++) kit::w8(block + i, 0xA5);
        live_[block] = {size, tag};
        return block;
    }
    void drop(uint32_t block) {
        if (live_.erase(block) == 0) ADD_FAILURE() << "a free of 0x" << std::hex << block << ", not a block in use";
    }
    pending::Blocks blocks() {
        return {[this](uint32_t size, uint32_t tag) { return make(size, tag); },
                [this](uint32_t block, uint32_t) { drop(block); }};
    }
    const std::map<uint32_t, Block>& live() const { return live_; }
    bool holds(uint32_t block) const { return live_.count(block) != 0; }

private:
    std::map<uint32_t, Block> live_;
};

class CharacterTest : public combattest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        game::hooks::reset();
        heap_.install(rec());
        const pending::Blocks blocks = heap_.blocks();
        if (!real_spells_) {
            pending::install_effect_records(rec());
            pending::install_spells(rec(), blocks);
        }
        if (!real_effects_) {
            pending::install_effect_slots(rec(), blocks);
            pending::install_equipment_limits(rec());
        } else {
            pending::install_outside_effects(rec());
        }
        if (!real_equipment_) equipment_.install(rec(), blocks);
        pending::install_item_stream(rec());
        rec().at(game::fn::EndStance, "EndStance", 1, [](uint8_t*, recomp_context* ctx) {
            const uint32_t k = kit::arg_u32(ctx, 0);
            kit::w16(k + 0x2C, static_cast<uint16_t>(kit::r16(k + 0x2C) & ~0x4u));
            return 0u;
        });
        // Ends every status effect of the combatant's character.
        const auto remove_effects = [this](uint8_t*, recomp_context* ctx) {
            const uint32_t k = kit::arg_u32(ctx, 0), c = kit::r32(k + 0x40);
            if (kit::r32(c + game::mem::character::effects) != 0)
                for (uint32_t j = 0; j < ch::effect_slots; j++) kit::call(game::fn::func_800724B8, c, j, k);
            if (after_combatant_effects_) after_combatant_effects_(c);
            return 0u;
        };
        rec().at(game::fn::EquipCombatantSlots, "RemoveCombatantEffects", 1, remove_effects);
        rec().at(kLoadImage, "LoadBundleImage", 1, [](uint8_t*, recomp_context*) { return kPortrait; });
        rec().at(kStatFlags, "FlagsFromPartyEvent", 1);
        rec().at(kSkillFlags, "FlagsFromPartySkill", 1);
        rec().at(kGetGameFlag, "GetGameFlag", 1, [this](uint8_t*, recomp_context* ctx) {
            return flags_.count(kit::arg_u32(ctx, 0) & 0xFFFF) ? 1u : 0u;
        });
        rec().at(kSetGameFlag, "SetGameFlag", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t flag = kit::arg_u32(ctx, 0) & 0xFFFF;
            if (kit::arg_u32(ctx, 1) & 0xFF)
                flags_.insert(flag);
            else
                flags_.erase(flag);
            return 0u;
        });
        plant_party();
    }
    void TearDown() override {
        game::hooks::reset();
        DatabaseTest::TearDown();
    }

    // A party whose inventory object has slot 6 recorded.
    void plant_party() {
        party_ = kit::alloc(40);
        inventory_ = kit::alloc(16);
        const uint32_t vtable = kit::alloc(8 * 16);
        kit::w32(vtable + 8 * ch::inventory_add_slot + 4, kInventoryAdd);
        kit::w32(inventory_, vtable);
        kit::w32(party_ + game::mem::party::inventory, inventory_);
        kit::w32(game::mem::party_record, party_);
        rec().at(kInventoryAdd, "PartyInventoryAdd", 3);
    }

    // Caps of the trained and base values, and of the current values.
    static void set_caps(const std::array<uint32_t, 7>& trained, const std::array<uint32_t, 7>& current) {
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(game::mem::trained_caps + 4 * i, trained[i]);
            kit::w32(game::mem::current_caps + 4 * i, current[i]);
        }
    }
    static void set_all_caps(uint32_t cap) {
        std::array<uint32_t, 7> caps;
        caps.fill(cap);
        set_caps(caps, caps);
    }

    // The four arrays of a statistics record.
    struct Stats {
        std::array<uint8_t, 7> trained{}, persistent{}, base{}, current{};
        bool operator==(const Stats&) const = default;
    };
    static void write_stats(uint32_t s, const Stats& v) {
        for (uint32_t i = 0; i < 7; i++) {
            kit::w8(s + game::mem::stats_record::trained + i, v.trained[i]);
            kit::w8(s + game::mem::stats_record::persistent + i, v.persistent[i]);
            kit::w8(s + game::mem::stats_record::base + i, v.base[i]);
            kit::w8(s + game::mem::stats_record::current + i, v.current[i]);
        }
    }
    static Stats read_stats(uint32_t s) {
        Stats v;
        for (uint32_t i = 0; i < 7; i++) {
            v.trained[i] = kit::r8(s + game::mem::stats_record::trained + i);
            v.persistent[i] = kit::r8(s + game::mem::stats_record::persistent + i);
            v.base[i] = kit::r8(s + game::mem::stats_record::base + i);
            v.current[i] = kit::r8(s + game::mem::stats_record::current + i);
        }
        return v;
    }
    // A character in fixture memory with a statistics record and empty status-effect slots.
    static uint32_t new_character(const Stats& v) {
        const uint32_t c = kit::alloc(game::mem::character::size), s = kit::alloc(game::mem::stats_record::size);
        write_stats(s, v);
        kit::w32(c + game::mem::character::stats, s);
        kit::w32(c + game::mem::character::effects, kit::alloc(4 * ch::effect_slots));
        return c;
    }
    // One statistic of a record: current Endurance, Stamina, level and their bases.
    static uint32_t current(uint32_t c, uint32_t i) { return kit::r8(kit::r32(c + game::mem::character::stats) + game::mem::stats_record::current + i); }
    static std::array<uint32_t, 3> pool(uint32_t c) {
        return {current(c, ch::endurance), current(c, ch::stamina), current(c, ch::level)};
    }

    // The character table: rows for these numbers (ids 0x200 | number), all bytes 0.
    static uint32_t plant_characters(const std::vector<uint8_t>& numbers) { return plant(kEntity, numbers); }

    std::vector<std::vector<uint32_t>> args_of(const std::string& name) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec_->calls_of(name)) out.push_back(c.args);
        return out;
    }

    // Virtual slot `slot` of a container, as the game calls it.
    template <typename... A>
    static kit::CallResult vcall(uint32_t object, uint32_t slot, A... args) {
        const uint32_t entry = kit::r32(object) + 8 * slot;
        return kit::call_with(recomp::get_function(kit::r32(entry + 4)), {kit::Arg(object), kit::Arg(args)...});
    }

    bool real_spells_ = false;     // the spell and status-effect records' own code, no doubles
    bool real_equipment_ = false;  // the equipment code's own add functions, no doubles
    bool real_effects_ = false;    // the status-effect and potion slots' own code, no doubles
    TrackedHeap heap_;
    pending::Equipment equipment_;
    std::set<uint32_t> flags_;  // the game flags that are set
    // Runs after the combatant's effects are ended, with its character (what an undone effect
    // gives back).
    std::function<void(uint32_t character)> after_combatant_effects_;
    uint32_t party_ = 0, inventory_ = 0;
};

// A bit stream cursor {buffer, bit position} over a fresh buffer.
inline uint32_t new_stream(uint32_t bytes) {
    const uint32_t cursor = kit::alloc(8), buffer = kit::alloc(bytes);
    kit::w32(cursor, buffer);
    return cursor;
}
// Bits as the stream keeps them: bit n in byte n / 8 at bit n % 8, least significant first.
struct Bits {
    std::vector<uint8_t> bytes;
    uint32_t n = 0;
    void put(uint32_t value, uint32_t width) {
        for (uint32_t b = 0; b < width; b++, n++) {
            if (n / 8 >= bytes.size()) bytes.push_back(0);
            if ((value >> b) & 1u) bytes[n / 8] = static_cast<uint8_t>(bytes[n / 8] | (1u << (n % 8)));
        }
    }
    // A 28-bit item record: id, charges, modifier field.
    void item(uint32_t id, uint32_t charges, uint32_t modifier) {
        put(id, 13);
        put(charges, 5);
        put(modifier, 10);
    }
};
inline std::vector<uint8_t> stream_bytes(uint32_t cursor, uint32_t bytes) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < bytes; i++) out.push_back(kit::r8(kit::r32(cursor) + i));
    return out;
}
inline void fill_stream(uint32_t cursor, const std::vector<uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); i++) kit::w8(kit::r32(cursor) + static_cast<uint32_t>(i), bytes[i]);
    kit::w32(cursor + 4, 0);
}

}  // namespace chartest
