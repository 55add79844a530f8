// Containers (map objects of kind 1): chests of types 0 to 3, plants of types 4 to 6 that are
// picked, and the special container of type 7 whose model is simply hidden. Their presence
// after a section load, the may-open test, opening with the item-taking screen or the gold
// message, picking, and breaking by other game code.
#include "heap/heap.h"
#include "world/hooks.h"
#include "libs/printf/printf.h"
#include "random/random.h"
#include "world/map_objects_local.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

uint16_t type_of(uint8_t* rdram, uint32_t object) { return half(rdram, object + m::c_type); }
bool is_plant(uint16_t type) { return type >= m::type_first_plant && type <= m::type_last_plant; }
bool plant_or_special(uint16_t type) { return type >= m::type_first_plant && type <= m::type_special; }

// The chart calls of a container of the current section.
uint32_t chart_of(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t section, uint32_t object) {
    return m::chart(rdram, ctx, address, m::index_in(rdram, section, object), m::chart_code, m::kind_of(rdram, object));
}
void record_in_chart(uint8_t* rdram, recomp_context* ctx, uint32_t section, uint32_t object) {
    call(rdram, ctx, m::at::chart_object_at,
         {m::index_in(rdram, section, object), byte(rdram, m::map_byte), byte(rdram, m::section_x_byte),
          byte(rdram, m::section_z_byte), m::chart_code, m::kind_of(rdram, object) & 0xFFu, 10});
}

// A 1544-byte item list for the item-taking screen.
uint32_t new_item_list(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t block = abi::call(operator_new, rdram, ctx, m::item_list_size);
    return call(rdram, ctx, m::at::new_game_object, {block});
}
// Adds an entry through the list's virtual slot at vtable +0x30 (this adjustment, function).
void add_to_list(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t item, uint32_t count) {
    const uint32_t vtable = word(rdram, list);
    const int16_t adjustment = shalf(rdram, vtable + 0x30);
    call(rdram, ctx, word(rdram, vtable + 0x34), {list + static_cast<uint32_t>(static_cast<int32_t>(adjustment)), item, count});
}

void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t a, uint32_t b) {
    call(rdram, ctx, m::at::play_sound, {m::sound_manager, sound, 0, word(rdram, m::effect_volume), a, b});
}

// The console's float to unsigned word with the threshold the game data gives.
uint32_t crop_count(uint8_t* rdram, float f) {
    const float threshold = ld(rdram, m::crop_threshold);
    const uint32_t n = f >= threshold ? (static_cast<uint32_t>(recomp::trunc_w_s(f - threshold)) | 0x80000000u)
                                      : static_cast<uint32_t>(recomp::trunc_w_s(f));
    const uint32_t count = n % 256;
    return count == 0 ? 1 : count;
}

}  // namespace

GAME_FUNC(ContainerMayOpen) {
    const uint32_t object = abi::a0(ctx), actor = abi::a1(ctx);
    const float d = m::distance3(rdram, object, actor + m::a_position);
    uint32_t r;
    if (ld(rdram, object + m::c_reach) + ld(rdram, actor + m::a_effective) < d)
        r = 0;
    else if (plant_or_special(type_of(rdram, object)))
        r = 1;
    else if (m::game_flag(rdram, ctx, half(rdram, object + m::c_opened)) != 0)
        r = 0;
    else
        r = half(rdram, object + m::c_gold) != 0 || half(rdram, object + m::c_loot) != 0 ||
                    half(rdram, object + m::c_item) != 0
                ? 1
                : 0;
    abi::ret(ctx, r);
}

GAME_FUNC(PlantPresence) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    uint32_t r = 0;
    if (m::presence_condition(rdram, ctx, object) != 0 && chart_of(rdram, ctx, m::at::chart_container, section, object) == 0)
        r = m::trigger_condition(rdram, ctx, object);
    abi::ret(ctx, r);
}

GAME_FUNC(ContainerPresenceHandler) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    const uint32_t model = m::model_of(rdram, ctx, section, object);
    uint32_t r = 1;
    if (plant_or_special(type_of(rdram, object))) {
        r = abi::call(PlantPresence, rdram, ctx, object, section);
        m::set_enabled(rdram, ctx, model, r != 0);
        m::set_enabled(rdram, ctx, object, r != 0);
    } else {
        m::set_enabled(rdram, ctx, model, true);
        m::set_enabled(rdram, ctx, object, true);
        if (chart_of(rdram, ctx, m::at::chart_container, section, object) != 0 ||
            m::game_flag(rdram, ctx, half(rdram, object + m::c_opened)) != 0) {
            abi::call(SetObjectModelState, rdram, ctx, object, 1, section);
            half(rdram, object + m::c_check) = 0;
            half(rdram, object + m::c_show) = 0;
            half(rdram, object + m::c_gold) = 0;
            m::set_enabled(rdram, ctx, object, false);
            r = 0;
        } else if (m::game_flag(rdram, ctx, half(rdram, object + m::c_destroyed)) != 0) {
            abi::call(SetObjectModelState, rdram, ctx, object, 2, section);
            m::set_enabled(rdram, ctx, object, false);
            r = 0;
        }
    }
    abi::ret(ctx, r);
}

GAME_FUNC(OpenContainer) {
    const uint32_t object = abi::a0(ctx);
    hooks::world::morva_fair_container(rdram, ctx);
    const uint32_t section = m::current(rdram);
    const uint16_t type = type_of(rdram, object);
    const bool charted = chart_of(rdram, ctx, m::at::chart_container, section, object) != 0;
    if (m::game_flag(rdram, ctx, half(rdram, object + m::c_opened)) != 0 || charted ||
        m::game_flag(rdram, ctx, half(rdram, object + m::c_destroyed)) != 0) {
        m::set_enabled(rdram, ctx, object, false);
        return;
    }
    if (is_plant(type)) {
        abi::call(PickPlant, rdram, ctx, object, object + m::o_data);
        return;
    }
    if (type == m::type_special) {
        m::set_enabled(rdram, ctx, object, false);
        abi::call(SetFlagUnlessMask, rdram, ctx, half(rdram, object + m::o_done), m::flags_of(rdram, object), m::done_inverted);
    }
    if (shalf(rdram, object + m::c_show) != 0 && half(rdram, object + m::c_messages) != m::no_messages) {
        call(rdram, ctx, m::at::text_list_screen, {object});
        return;
    }
    if (half(rdram, object + m::c_check) != 0) {
        call(rdram, ctx, m::at::stats_panel, {object, 1});
        return;
    }

    m::set_game_flag(rdram, ctx, half(rdram, object + m::c_opened), 1);
    abi::call(WriteObjectDoneFlag, rdram, ctx, object);
    if (type == m::type_special)
        m::set_enabled(rdram, ctx, m::model_of(rdram, ctx, section, object), false);
    else
        abi::call(PlayContainerOpening, rdram, ctx, object, section);

    uint32_t items[m::most_entries], counts[m::most_entries], n = 0;
    if (half(rdram, object + m::c_loot) != 0) {
        call(rdram, ctx, m::at::fill_loot, {word(rdram, m::loot_source), object + m::o_data});
        for (uint32_t i = 0; i < m::pair_count; i++) {
            const uint32_t item = half(rdram, object + m::c_pairs + 4 * i), count = half(rdram, object + m::c_pairs + 4 * i + 2);
            if (item != 0 && count != 0) items[n] = item, counts[n++] = count;
        }
        m::set_enabled(rdram, ctx, object, false);
    }
    if (shalf(rdram, object + m::c_item) != 0) items[n] = half(rdram, object + m::c_item), counts[n++] = 1;

    if (m::game_flag(rdram, ctx, half(rdram, object + m::c_destroyed)) == 0 &&
        m::game_flag(rdram, ctx, half(rdram, object + m::c_opened)) == 0)
        record_in_chart(rdram, ctx, section, object);

    const uint32_t gold = half(rdram, object + m::c_gold);
    if (n > 0) {
        const uint32_t list = new_item_list(rdram, ctx);
        for (uint32_t i = 0; i < n; i++) add_to_list(rdram, ctx, list, items[i], counts[i]);
        call(rdram, ctx, m::at::item_screen, {list, gold, 0xFFFF});
        byte(rdram, m::field_action) = type == m::type_special ? 7 : 19;
        return;
    }
    call_game(rdram, ctx, sprintf, {m::message_buffer, word(rdram, word(rdram, m::text_table) + m::gold_format), gold});
    abi::call(ShowFieldMessage, rdram, ctx, m::message_buffer);
    const uint32_t party = word(rdram, m::party);
    word(rdram, party + m::party_gold) += gold;
    play_sound(rdram, ctx, m::gold_sound, 300, type == m::type_special ? 0 : 60);
}

GAME_FUNC(PickPlant) {
    const uint32_t object = abi::a0(ctx);
    const uint32_t count = crop_count(rdram, ld(rdram, m::party_factor) * static_cast<float>(half(rdram, object + m::c_gold)));
    const uint32_t section = m::current(rdram);
    abi::call(SetFlagUnlessMask, rdram, ctx, half(rdram, object + m::o_done), m::flags_of(rdram, object), m::done_inverted);
    m::set_enabled(rdram, ctx, object, false);
    m::set_enabled(rdram, ctx, m::model_of(rdram, ctx, section, object), false);
    if (abi::call(ContainerPresenceHandler, rdram, ctx, object, section) != 0) record_in_chart(rdram, ctx, section, object);
    const uint32_t list = new_item_list(rdram, ctx);
    const uint32_t crop = half(rdram, m::crops + 2 * type_of(rdram, object));
    const uint32_t records = word(rdram, word(rdram, m::item_records) + 0x18);
    add_to_list(rdram, ctx, list, half(rdram, records + m::item_record_size * crop), count);
    call(rdram, ctx, m::at::item_screen, {list, 0, 0xFFFF});
    byte(rdram, m::field_action) = 7;
}

GAME_FUNC(PlayContainerOpening) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    play_sound(rdram, ctx, word(rdram, m::opening_sounds + 4 * type_of(rdram, object)), 180, 0);
    abi::call(SetObjectModelState, rdram, ctx, object, 1, section);
}

GAME_FUNC(BreakContainer) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    call_game(rdram, ctx, CreateObjectEmitter, {object, float_word(1.0f), 600, 0});
    for (int i = 0; i < 3; i++) call_game(rdram, ctx, CreateObjectEmitter, {object, float_word(0.35f), 60, 1});
    {
        StackFrame frame(ctx, 16);
        copy_words(rdram, m::break_colour, frame.base(), 16);
        call_game(rdram, ctx, SpawnParticleBurst,
                  {object, word(rdram, object + 4), frame.base(), 420, 2, 75, word(rdram, m::break_least),
                   word(rdram, m::break_most), word(rdram, m::break_step), 1});
    }
    half(rdram, object + m::c_gold) = 0;
    half(rdram, object + m::c_loot) = 0;
    abi::call(SetObjectModelState, rdram, ctx, object, 2, section);
    m::set_game_flag(rdram, ctx, half(rdram, object + m::c_destroyed), 1);
    const uint32_t pick = abi::call(RandomBetween, rdram, ctx, m::random, 0, 3);
    play_sound(rdram, ctx, word(rdram, m::breaking_sounds + 4 * pick), 240, 0);
    m::set_enabled(rdram, ctx, object, false);
}

GAME_FUNC(ContainerModelPass) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    if (m::kind_of(rdram, object) != m::kind_container) {
        abi::ret(ctx, 1);
        return;
    }
    abi::call(ContainerModelVisibility, rdram, ctx, object, section);
    abi::ret(ctx, 0);
}

GAME_FUNC(ContainerModelVisibility) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    const uint32_t model = m::model_of(rdram, ctx, section, object);
    const bool on = !plant_or_special(type_of(rdram, object)) || (m::flags_of(rdram, object) & m::enabled) != 0;
    m::set_enabled(rdram, ctx, model, on);
}

}  // namespace game
