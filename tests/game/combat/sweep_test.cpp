// Every one of the 65,536 ids through the lookups and the appearance functions, against a
// reference written from the rules: each list holds numbers past its count and each visual
// table records past its end that no answer may come from.
#include <map>
#include <random>

#include "game/combat/combat_fixture.h"

namespace combattest {
namespace {

constexpr uint32_t kPoison = 0x666666;
constexpr uint32_t kDefaultRadius = 0x800D2E30;

// A host copy of a planted list: `count` numbers that count, then some that do not.
struct List {
    std::vector<uint8_t> numbers;
    uint32_t count;
    int32_t find(uint32_t number) const {
        for (uint32_t i = 0; i < count; i++)
            if (numbers[i] == number) return static_cast<int32_t>(i);
        return -1;
    }
};

class SweepTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::mt19937 rng(79);
        const auto list = [&](uint32_t count) {
            List l{std::vector<uint8_t>(count + 16), count};
            for (uint8_t& n : l.numbers) n = static_cast<uint8_t>(rng());
            return l;
        };
        const std::pair<const TableShape*, uint32_t> tables[] = {{&kEntity, 200}, {&kSpell, 48}, {&kArmour, 60},
                                                            {&kWeapon, 255}, {&kLoot, 40}, {&kFigure, 30}};
        for (auto [shape, count] : tables) {
            lists_[shape->global] = list(count);
            plant(*shape, lists_[shape->global].numbers, static_cast<int>(count));
        }
        // (Each list ends before the next global of the game data.) Other items: whole ids of
        // every type; spells: records with ids, those past the count holding ids that are
        // nowhere else.
        for (uint32_t i = 0; i < 170; i++) others_.push_back(static_cast<uint16_t>(rng()));
        others_count_ = 150;
        plant_misc(others_, static_cast<int>(others_count_));
        const uint32_t spells = kit::r32(kit::r32(kSpell.global) + 0x10);
        for (uint32_t i = 0; i < 64; i++) {
            spell_ids_.push_back(static_cast<uint16_t>(i < 48 ? rng() : 0x0300 + 0x100 * (i - 48) + 0x7F));
            kit::w16(spells + 38 * i, spell_ids_.back());
        }
        // Visual records (room for 222 before the figures' table): about half the keys of
        // 1..220 in a shuffled order, an end, then 60 poisoned records of keys 1..60.
        std::vector<uint16_t> keys;
        for (uint16_t k = 1; k <= 220; k++)
            if (rng() % 2 != 0) keys.push_back(k);
        std::shuffle(keys.begin(), keys.end(), rng);
        ASSERT_LT(keys.size() + 61, 222u);
        for (uint32_t i = 0; i <= keys.size() + 60; i++) {
            const bool past = i > keys.size();
            const uint16_t key = i < keys.size() ? keys[i] : past ? static_cast<uint16_t>(i - keys.size()) : 0;
            const uint32_t e = 0x800E0D30 + 28 * i;
            kit::w16(e, key);
            kit::w32(e + 4, past ? kPoison : 10000 + key);
            kit::w32(e + 8, past ? kPoison : 20000 + key);
            kit::wf32(e + 0x14, past ? 666.0f : static_cast<float>(key));
            if (!past && key != 0) entity_keys_[key] = true;
        }
        kit::wf32(kDefaultRadius, 0.5f);
        for (uint32_t i = 0; i < 30; i++) {  // figures: keys 1..29 but 7, then the end, then 7
            const uint16_t key = i < 28 ? static_cast<uint16_t>(i + 1 >= 7 ? i + 2 : i + 1) : i == 28 ? 0 : 7;
            const uint32_t f = 0x800E2578 + 20 * i;
            kit::w16(f, key);
            kit::w32(f + 4, i == 29 ? kPoison : 30000 + key);
            kit::w32(f + 8, i == 29 ? kPoison : 40000 + key);
        }
    }

    // The rules: the record index of an id.
    uint32_t index_of(uint32_t id) const {
        const uint32_t type = id >> 8, number = id & 0xFF;
        if (type == 16 || (type >= 21 && type <= 24)) return number;
        static const std::map<uint32_t, uint32_t> globals{{2, 0x800E2830}, {3, 0x800E2B30}, {5, 0x800E0C40},
                                                          {6, 0x800E0C40}, {7, 0x800E2B80}, {8, 0x800E0CA0},
                                                          {20, 0x800E0CF0}};
        const auto g = globals.find(type);
        if (g == globals.end()) return 0;
        const int32_t found = lists_.at(g->second).find(number);
        return found < 0 ? 0 : static_cast<uint32_t>(found);
    }
    uint32_t other_index_of(uint32_t id) const {
        const uint32_t type = id >> 8;
        if (!(type == 1 || (type >= 9 && type <= 19 && type != 16))) return 0;
        for (uint32_t i = 0; i < others_count_; i++)
            if (others_[i] == id) return i;
        return 0;
    }
    int32_t spell_index_of(uint32_t id) const {
        if (id == 0) return -1;
        for (uint32_t i = 0; i < 48; i++)
            if (spell_ids_[i] == id) return static_cast<int8_t>(i);
        return -1;
    }
    uint32_t picture_of(uint32_t id) const {
        const uint32_t type = id >> 8, key = (index_of(id) + 1) & 0xFF;
        if (type == 2) return entity_keys_.count(key) ? 20000 + key : 293;
        if (type == 20) return key >= 1 && key <= 29 && key != 7 ? 40000 + key : 293;
        return 293;
    }

    std::map<uint32_t, List> lists_;
    std::vector<uint16_t> others_, spell_ids_;
    uint32_t others_count_ = 0;
    std::map<uint32_t, bool> entity_keys_;
};

TEST_F(SweepTest, EveryIdThroughTheLookupsAndTheAppearance) {
    int wrong = 0;
    const auto expect = [&](bool ok, uint32_t id, const char* what) {
        if (ok) return;
        if (++wrong <= 10) ADD_FAILURE() << what << " of id 0x" << std::hex << id;
    };
    for (uint32_t id = 0; id < 0x10000; id++) {
        const uint32_t type = id >> 8;
        expect(kit::call(game::LookupDatabaseIndex, id).u32() == index_of(id), id, "LookupDatabaseIndex");
        expect(kit::call(game::LookupOtherIdIndex, id).u32() == other_index_of(id), id, "LookupOtherIdIndex");
        expect(kit::call(game::FindSpellIndex, id).s32() == spell_index_of(id), id, "FindSpellIndex");
        const uint32_t picture = kit::call(game::GetIdImage, 0u, id).u32();
        expect(picture == picture_of(id), id, "GetIdImage");
        const uint32_t model = kit::call(game::GetIdModel, 0u, id).u32();
        expect(model == (picture == 293 ? 11594 : picture - 10000), id, "GetIdModel");
        expect(kit::call(game::GetIdOpacity, 0u, id).u32() != kPoison, id, "GetIdOpacity");
        if (type != 20) {
            // The entity-only lookups use any id's index as an entity's.
            const uint32_t key = (index_of(id) + 1) & 0xFF;
            const float radius = kit::call(game::GetEntityVisualField14, 0u, id).f0;
            expect(radius == (entity_keys_.count(key) ? static_cast<float>(key) : 0.5f), id, "GetEntityVisualField14");
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace combattest
