#pragma once
// The bestiary's play-time side on planted game memory: creatures (a character record with its
// game id and a name), combatants, a combat record, the game's entity table, a recording double
// in GetMaxHP's place and the shell's input block recorded.
#include <memory>
#include <string>
#include <vector>

#include "bestiary/bestiary.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "recorder.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace btest {

namespace b = morva::bestiary;

inline std::vector<bool> g_blocks;
inline void record_block(bool blocked) { g_blocks.push_back(blocked); }

class BestiaryTest : public kit::RdramTest {
protected:
    std::unique_ptr<kit::Recorder> rec;
    // GetMaxHP's answer for a character record (the double's v0).
    std::map<uint32_t, uint32_t> max_hp;
    recomp_context ctx{};
    // The test kit's fixture area lies above the game's memory, where the bestiary takes no
    // pointer: records are planted in the game's heap area instead.
    uint32_t next_ = 0x80300000;
    uint32_t alloc(uint32_t size, uint32_t align = 8) {
        const uint32_t a = (next_ + align - 1) & ~(align - 1);
        next_ = a + size;
        for (uint32_t i = 0; i < size; i++) kit::w8(a + i, 0);
        return a;
    }
    uint32_t alloc_string(const std::string& text) {
        const uint32_t a = alloc(static_cast<uint32_t>(text.size() + 1), 4);
        kit::write_string(a, text);
        return a;
    }

    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        morva::reset_native_saves();
        morva::reset_bestiary_book();
        b::reset_table_step();
        g_blocks.clear();
        morva::BestiaryServices services;
        services.input.set_game_input_blocked = record_block;
        morva::set_bestiary_services(services);
        rec = std::make_unique<kit::Recorder>();
        rec->at(game::fn::GetMaxHP, "GetMaxHP", 4, [this](uint8_t*, recomp_context* c) {
            const auto it = max_hp.find(static_cast<uint32_t>(c->gpr[reg::a0]));
            return it == max_hp.end() ? 0u : it->second;
        });
        ctx.gpr[reg::sp] = kit::alloc(0x1000, 16) + 0x1000 - 64;
    }
    void TearDown() override {
        rec.reset();
        morva::set_bestiary_services({});
        game::hooks::reset();
        morva::reset_native_saves();
        kit::RdramTest::TearDown();
    }

    // A character record with its game id at +0 and its name pointer at +4.
    uint32_t creature(uint16_t id, const std::string& name) {
        const uint32_t c = alloc(0x40, 8);
        kit::w16(c, id);
        kit::w32(c + b::character_name, name.empty() ? 0 : alloc_string(name));
        return c;
    }
    uint32_t combatant(uint32_t character) {
        const uint32_t k = alloc(0x48, 8);
        kit::w32(k + game::mem::combatant::character, character);
        return k;
    }
    // The combat record: combatant count, first enemy index, the combatants in order.
    uint32_t plant_fight(const std::vector<uint32_t>& combatants, uint8_t first_enemy, int count = -1) {
        const uint32_t r = alloc(game::mem::combat_state::combatants + 4 * 64, 8);
        kit::w8(r + game::mem::combat_state::slot_count, static_cast<uint8_t>(count < 0 ? combatants.size() : count));
        kit::w8(r + game::mem::combat_state::party_slots, first_enemy);
        for (std::size_t i = 0; i < combatants.size(); i++) kit::w32(r + game::mem::combat_state::combatants + 4 * i, combatants[i]);
        kit::w32(game::mem::combat_record, r);
        return r;
    }
    // The game's entity table: 128-byte entities with id, name, category and level.
    uint32_t plant_entities(const std::vector<std::tuple<uint16_t, std::string, uint8_t>>& entities) {
        const uint32_t table = alloc(0x20, 8), list = alloc(b::entity_size * entities.size() + 8, 8);
        kit::w8(table + b::et_count, static_cast<uint8_t>(entities.size()));
        kit::w32(table + b::et_entities, list);
        for (std::size_t i = 0; i < entities.size(); i++) {
            const uint32_t e = list + b::entity_size * i;
            kit::w16(e, std::get<0>(entities[i]));
            kit::write_string(e + b::entity_name, std::get<1>(entities[i]));
            kit::w8(e + b::entity_level, std::get<2>(entities[i]));
        }
        kit::w32(game::mem::entity_table, table);
        return table;
    }
    void frame(uint8_t mode, int times = 1) {
        kit::w8(game::mem::game_mode, mode);
        for (int i = 0; i < times; i++) b::BestiaryTable(kit::rdram(), &ctx);
    }
    static morva::BestiaryKind kind(int fought, int meetings, int aura, int hp, std::set<uint16_t> ids) {
        morva::BestiaryKind k;
        k.fought = fought;
        k.meetings = meetings;
        k.aura_level = aura;
        k.max_hp = hp;
        k.ids = std::move(ids);
        return k;
    }
};

}  // namespace btest
