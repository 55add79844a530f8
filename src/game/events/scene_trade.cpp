// What a conversation's actions hand to other screens: the shop of the person traded with,
// their spell trainer, a fight against those the script gathered, and a new party member.
#include "combat/combat.h"
#include "events/local.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

// Prices are converted with 2^31 as the bound of the unsigned conversion.
constexpr float kPriceBound = 2147483648.0f;

// The trader's row of the shop table, 0 when the table has none for the id.
uint32_t shop_row(uint8_t* rdram, uint32_t id) {
    const uint32_t header = mem_u32(rdram, mem::shop_table);
    if (header == 0) return 0;
    const uint32_t count = mem_u8(rdram, header + mem::shop_header::count), rows = mem_u32(rdram, header + mem::shop_header::rows);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t row = rows + mem::shop_row::size * i;
        if (mem_u16(rdram, row + mem::shop_row::trader) == id) return row;
    }
    return 0;
}

}  // namespace

GAME_FUNC(JoinPartyFromScene) {
    const uint32_t joined = abi::call_at(rdram, ctx, fn::AddPartyMember, {party_of(rdram), abi::a0(ctx) & 0xFFFF});
    const uint32_t s = scene_of(rdram);
    if (joined != 0 && s != 0 && mem_u8(rdram, s + mem::scene_record::kind) == 0) mem_u8(rdram, s + mem::scene_record::joined) = 1;
}

// In a talk on the map the trader is the person talked to, when it has an actor; otherwise
// the speaker in focus.
GAME_FUNC(GetSceneTraderId) {
    const uint32_t s = scene_of(rdram);
    uint16_t id = s == 0 ? 0 : mem_u16(rdram, state_of_scene(s) + mem::dialog_state::speaker);
    if (s != 0 && mem_u8(rdram, s + mem::scene_record::kind) == 0) {
        const uint32_t object = mem_u32(rdram, s + mem::scene_record::object);
        const uint32_t actor = object == 0 ? 0 : mem_u32(rdram, object);
        if (actor != 0) id = mem_u16(rdram, actor + mem::actor::timing_id);
    }
    mem_u16(rdram, mem::trader_id) = id;
    abi::ret(ctx, id);
}

GAME_FUNC(OpenSceneSpellTrainer) {
    const uint32_t id = abi::call(GetSceneTraderId, rdram, ctx) & 0xFFFF;
    if (id == 0) return;
    const uint32_t index = abi::call(LookupDatabaseIndex, rdram, ctx, id) & 0xFF;
    const uint32_t row = mem_u32(rdram, mem_u32(rdram, mem::entity_table) + mem::character_header::rows) + combat::entity_size * index;
    const uint32_t trainer = heap_alloc(rdram, ctx, mem::skill_record::size, mem::scene_tag, 0);
    abi::call_at(rdram, ctx, fn::InitSkills, {trainer, id});
    uint32_t n = 0;
    for (uint32_t i = 0; i < trainer_spell_count; i++)
        if (mem_u16(rdram, row + mem::character_row::spells + 2 * i) != 0xFFFF) n++;
    uint32_t list = 0;
    if (n > 0) {
        list = heap_alloc(rdram, ctx, mem::spell_list::size, mem::scene_tag, 0);
        abi::call_at(rdram, ctx, fn::AllocSpellList, {list, n});
        mem_u8(rdram, list + mem::spell_list::count) = static_cast<uint8_t>(n);
        uint32_t next = 0;
        for (uint32_t i = 0; i < trainer_spell_count; i++) {
            const uint16_t spell_id = mem_u16(rdram, row + mem::character_row::spells + 2 * i);
            if (spell_id == 0xFFFF) continue;
            const uint32_t spell = heap_alloc(rdram, ctx, mem::spell_record::size, mem::scene_tag, 0);
            mem_u32(rdram, mem_u32(rdram, list) + 4 * next++) = spell;
            abi::call_at(rdram, ctx, fn::InitSpell, {spell, spell_id, mem_u8(rdram, row + mem::character_row::spell_ranks + i)});
        }
    }
    abi::call_at(rdram, ctx, fn::func_80048FB8, {trainer, list});
}

// A trader the shop table has no row for opens an empty shop. Goods with a count are added
// and priced by their row's factor; the three extra goods are added once each.
GAME_FUNC(OpenSceneShop) {
    const uint32_t id = abi::call(GetSceneTraderId, rdram, ctx) & 0xFFFF;
    if (id == 0) return;
    const uint32_t goods = abi::call_at(rdram, ctx, fn::NewGameObject, {abi::call(operator_new, rdram, ctx, mem::item_container::bag_size)});
    if (const uint32_t row = shop_row(rdram, id); row != 0) {
        for (uint32_t i = 0; i < shop_goods; i++) {
            const uint32_t item_id = mem_u16(rdram, row + mem::shop_row::goods + 2 * i), count = mem_u8(rdram, row + mem::shop_row::counts + i);
            if (item_id == 0 || count == 0) continue;
            call_method(rdram, ctx, goods, inventory_add, item_id, count);
            const uint32_t at = call_method(rdram, ctx, goods, inventory_find, item_id);
            const uint32_t item = call_method(rdram, ctx, goods, inventory_entry, at);
            if (item == 0) continue;
            const float factor = ld(rdram, mem::price_factors + 4 * mem_u8(rdram, row + mem::shop_row::factors + i));
            const float price = static_cast<float>(mem_u16(rdram, item + mem::item_base::price)) * factor;
            mem_u16(rdram, item + mem::item_base::price) = static_cast<uint16_t>(to_unsigned(price, kPriceBound));
        }
        for (uint32_t i = shop_goods; i < shop_goods + shop_extras; i++)
            if (const uint32_t item_id = mem_u16(rdram, row + mem::shop_row::goods + 2 * i); item_id != 0)
                call_method(rdram, ctx, goods, inventory_add, item_id, 1);
    }
    abi::call_at(rdram, ctx, fn::OpenLootState, {goods, 0, id});
}

// The fight request takes the ids the script gathered and its three parameters.
GAME_FUNC(PrepareSceneEncounter) {
    const uint32_t s = scene_of(rdram);
    if (s == 0) return;
    const uint32_t state = state_of_scene(s), e = mem::fight_setup;
    abi::call(bzero, rdram, ctx, e + mem::fight_setup_record::enemies, encounter_size);
    for (uint32_t i = 0; i < id_list_length; i++)
        mem_u16(rdram, e + mem::fight_setup_record::enemies + 2 * i) = mem_u16(rdram, state + mem::dialog_state::list + 2 * i);
    mem_u8(rdram, mem::fight_pending) = 1;
    mem_u8(rdram, e + mem::fight_setup_record::kind) = mem_u8(rdram, state + mem::dialog_state::flag_a);
    const uint8_t b = mem_u8(rdram, state + mem::dialog_state::flag_b);
    mem_u8(rdram, e + mem::fight_setup_record::battleground) = b > flag_b_limit ? 0 : b;
    mem_u8(rdram, e + mem::fight_setup_record::formation) = mem_u8(rdram, state + mem::dialog_state::flag_c);
    mem_u8(rdram, e + mem::fight_setup_record::placed) = mem_u8(rdram, s + mem::scene_record::kind) != 1 ? 1 : 0;
}

}  // namespace game
