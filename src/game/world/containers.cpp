// Containers (map objects of kind 1): chests of types 0 to 3, plants of types 4 to 6 that are
// picked, and the special container of type 7 whose model is simply hidden. Their presence
// after a section load, the may-open test, opening with the item-taking screen or the gold
// message, picking, and breaking by other game code.
#include "characters/characters.h"
#include "databases/databases.h"
#include "heap/heap.h"
#include "world/hooks.h"
#include "libs/printf/printf.h"
#include "random/random.h"
#include "world/map_objects_local.h"
#include "memory/memory.h"
#include "memory/records/databases.h"
#include "memory/records/items.h"
#include "memory/records/text.h"
#include "memory/records/widgets.h"

namespace game {
namespace {

using namespace world;
namespace m = world::mo;

uint16_t type_of(uint8_t* rdram, uint32_t object) { return mem_u16(rdram, object + mem::map_object_container::type); }
bool is_plant(uint16_t type) { return type >= m::type_first_plant && type <= m::type_last_plant; }
// Unlike is_plant this takes in type 7 as well. These four types are switched on and off together
// with their models, while types 0 to 3 keep a visible model and show their state through it.
bool plant_or_special(uint16_t type) { return type >= m::type_first_plant && type <= m::type_special; }

// The chart calls of a container of the current section.
uint32_t chart_of(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t section, uint32_t object) {
    return m::chart(rdram, ctx, address, m::index_in(rdram, section, object), m::chart_code, m::kind_of(rdram, object));
}
void record_in_chart(uint8_t* rdram, recomp_context* ctx, uint32_t section, uint32_t object) {
    // The index is worked out from `section`, but the map byte and the section x and z bytes come
    // from globals. The entry is therefore consistent only when `section` is the current one,
    // which is what OpenContainer and PickPlant pass.
    abi::call_at(rdram, ctx, fn::ChartObjectAt,
         {m::index_in(rdram, section, object), mem_u8(rdram, mem::map_object_map_byte), mem_u8(rdram, mem::map_object_section_x_byte),
          mem_u8(rdram, mem::map_object_section_z_byte), m::chart_code, m::kind_of(rdram, object) & 0xFFu, 10});
}

// A 1544-byte item list for the item-taking screen.
uint32_t new_item_list(uint8_t* rdram, recomp_context* ctx) {
    // The allocation gives raw memory; the address to use is the one NewGameObject returns after
    // setting up the block.
    const uint32_t block = abi::call(operator_new, rdram, ctx, mem::item_container::bag_size);
    return abi::call_at(rdram, ctx, fn::NewGameObject, {block});
}
// Adds an entry through the list's virtual slot `add` (this adjustment, function).
void add_to_list(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t item, uint32_t count) {
    // The slot number picks an entry in the table the list points to, and that entry holds both an
    // adjustment and a function address. The adjustment is signed and is widened with its sign
    // before the addition: -8 becomes 0xFFFFFFF8, and the 32-bit sum wraps to list - 8.
    const uint32_t entry = mem_u32(rdram, list + mem::item_container::vtable) + mem::virtual_entry::size * characters::slot::add;
    const int16_t adjustment = mem_s16(rdram, entry + mem::virtual_entry::delta);
    abi::call_at(rdram, ctx, mem_u32(rdram, entry + mem::virtual_entry::function), {list + static_cast<uint32_t>(static_cast<int32_t>(adjustment)), item, count});
}

void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t a, uint32_t b) {
    abi::call_at(rdram, ctx, fn::PlaySoundEffect, {mem::sound_manager, sound, 0, mem_u32(rdram, mem::effect_volume), a, b});
}

// The console's float to unsigned word with the threshold the game data gives.
uint32_t crop_count(uint8_t* rdram, float f) {
    // Keeps the low eight bits of the converted count and turns 0 into 1, so a pick yields between
    // 1 and 255. A value of 300 gives 300 % 256 = 44, and 256 gives 0 and so 1.
    const float threshold = ld(rdram, mem::map_object_crop_threshold);
    const uint32_t n = to_unsigned(f, threshold);
    const uint32_t count = n % 256;
    return count == 0 ? 1 : count;
}

}  // namespace

// Returns 1 if the actor may open the container. The distance may equal the container's reach plus
// the actor's size; only a greater one refuses. Within reach, types 4 to 7 pass with no look at
// flags or contents, while a chest must be unopened and hold gold, loot or an item, so an empty
// chest is refused.
GAME_FUNC(ContainerMayOpen) {
    const uint32_t object = abi::a0(ctx), actor = abi::a1(ctx);
    const float d = m::distance3(rdram, object, actor + mem::actor::position);
    uint32_t r;
    if (ld(rdram, object + mem::map_object_container::reach) + ld(rdram, actor + mem::actor::effective_size) < d)
        r = 0;
    else if (plant_or_special(type_of(rdram, object)))
        r = 1;
    else if (m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::opened)) != 0)
        r = 0;
    else
        r = mem_u16(rdram, object + mem::map_object_container::gold) != 0 || mem_u16(rdram, object + mem::map_object_container::loot) != 0 ||
                    mem_u16(rdram, object + mem::map_object_container::item) != 0
                ? 1
                : 0;
    abi::ret(ctx, r);
}

// The chart is searched only if the presence condition holds, and the trigger condition is
// evaluated only if no chart entry was found. Its value is returned as it is, so callers compare
// with 0 and not with 1.
GAME_FUNC(PlantPresence) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    uint32_t r = 0;
    if (m::presence_condition(rdram, ctx, object) != 0 && chart_of(rdram, ctx, fn::FindChartEntry, section, object) == 0)
        r = m::trigger_condition(rdram, ctx, object);
    abi::ret(ctx, r);
}

// Returns nonzero if the container is still there to be used, and brings object and model into
// line with that. PickPlant also calls it after a pick, to learn whether the plant would still
// appear.
GAME_FUNC(ContainerPresenceHandler) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    const uint32_t model = m::model_of(rdram, ctx, section, object);
    uint32_t r = 1;
    if (plant_or_special(type_of(rdram, object))) {
        r = abi::call(PlantPresence, rdram, ctx, object, section);
        m::set_enabled(rdram, ctx, model, r != 0);
        m::set_enabled(rdram, ctx, object, r != 0);
    } else {
        // A chest's model is switched on whatever its state, because an opened or broken chest
        // stays in view. The branches below switch off just the object, which ends the
        // interaction.
        m::set_enabled(rdram, ctx, model, true);
        m::set_enabled(rdram, ctx, object, true);
        if (chart_of(rdram, ctx, fn::FindChartEntry, section, object) != 0 ||
            m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::opened)) != 0) {
            abi::call(SetObjectModelState, rdram, ctx, object, 1, section);
            // Besides taking the opened model state, the chest loses its check, message and gold
            // values. Loot and item keep their values; the result of 0 and the disabled object
            // mark it as used up.
            mem_u16(rdram, object + mem::map_object_container::check) = 0;
            mem_u16(rdram, object + mem::map_object_container::show) = 0;
            mem_u16(rdram, object + mem::map_object_container::gold) = 0;
            m::set_enabled(rdram, ctx, object, false);
            r = 0;
        } else if (m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::destroyed)) != 0) {
            // State 2 is the one BreakContainer sets. This branch is reached only if the chest is
            // not opened, so with both flags set the opened look wins.
            abi::call(SetObjectModelState, rdram, ctx, object, 2, section);
            m::set_enabled(rdram, ctx, object, false);
            r = 0;
        }
    }
    abi::ret(ctx, r);
}

GAME_FUNC(OpenContainer) {
    const uint32_t object = abi::a0(ctx);
    // The hook runs before the section, type and flags are read, so what follows works on the
    // state it leaves behind. The object address is taken out of ctx first because the hook
    // receives ctx too.
    hooks::world::morva_fair_container(rdram, ctx);
    const uint32_t section = m::current(rdram);
    const uint16_t type = type_of(rdram, object);
    const bool charted = chart_of(rdram, ctx, fn::FindChartEntry, section, object) != 0;
    // The may-open test does not look at the chart or the destroyed flag, so a container that
    // passed it can still be turned away here. It is then disabled and nothing is handed out.
    if (m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::opened)) != 0 || charted ||
        m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::destroyed)) != 0) {
        m::set_enabled(rdram, ctx, object, false);
        return;
    }
    if (is_plant(type)) {
        abi::call(PickPlant, rdram, ctx, object, object + mem::map_object::data);
        return;
    }
    // Type 7 does not return here: once disabled and marked done it goes on through the same
    // message, check and content steps as a chest.
    if (type == m::type_special) {
        m::set_enabled(rdram, ctx, object, false);
        abi::call(SetFlagUnlessMask, rdram, ctx, mem_u16(rdram, object + mem::map_object::done), m::flags_of(rdram, object), mem::map_object::done_inverted);
    }
    // Messages and the check come before the opened flag is set. Both paths return early, so the
    // contents and the flag are left as they were for another attempt.
    if (mem_s16(rdram, object + mem::map_object_container::show) != 0 && mem_u16(rdram, object + mem::map_object_container::messages) != m::no_messages) {
        abi::call_at(rdram, ctx, fn::BuildTextListScreen, {object});
        return;
    }
    if (mem_u16(rdram, object + mem::map_object_container::check) != 0) {
        abi::call_at(rdram, ctx, fn::TryUnlockObject, {object, 1});
        return;
    }

    // From here on the container counts as opened. The flag is set before the contents are
    // gathered, whatever the item screen later does with them.
    m::set_game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::opened), 1);
    abi::call(WriteObjectDoneFlag, rdram, ctx, object);
    if (type == m::type_special)
        m::set_enabled(rdram, ctx, m::model_of(rdram, ctx, section, object), false);
    else
        abi::call(PlayContainerOpening, rdram, ctx, object, section);

    // The arrays must have room for pair_count loot pairs plus the single item added after them; n
    // is the number in use.
    uint32_t items[m::most_entries], counts[m::most_entries], n = 0;
    if (mem_u16(rdram, object + mem::map_object_container::loot) != 0) {
        abi::call_at(rdram, ctx, fn::FillContainerLoot, {mem_u32(rdram, mem::loot_table), object + mem::map_object::data});
        // A pair takes four bytes, item first and count at +2. Pairs with a zero in either half
        // are dropped: (12,3), (0,5), (7,0) leaves one entry, item 12 three times.
        for (uint32_t i = 0; i < mem::map_object_container::pair_count; i++) {
            const uint32_t item = mem_u16(rdram, object + mem::map_object_container::pairs + 4 * i), count = mem_u16(rdram, object + mem::map_object_container::pairs + 4 * i + 2);
            if (item != 0 && count != 0) items[n] = item, counts[n++] = count;
        }
        m::set_enabled(rdram, ctx, object, false);
    }
    if (mem_s16(rdram, object + mem::map_object_container::item) != 0) items[n] = mem_u16(rdram, object + mem::map_object_container::item), counts[n++] = 1;

    // The opened flag was set above, so the chart is written only if that flag still reads 0 here.
    // The tests at the top accept either record as proof of an earlier opening.
    if (m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::destroyed)) == 0 &&
        m::game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::opened)) == 0)
        record_in_chart(rdram, ctx, section, object);

    const uint32_t gold = mem_u16(rdram, object + mem::map_object_container::gold);
    // With items to take, the gold goes to the item screen as an argument and is not added to the
    // party here. Without items the gold is paid out below, directly and with a message.
    if (n > 0) {
        const uint32_t list = new_item_list(rdram, ctx);
        for (uint32_t i = 0; i < n; i++) add_to_list(rdram, ctx, list, items[i], counts[i]);
        abi::call_at(rdram, ctx, fn::OpenLootState, {list, gold, 0xFFFF});
        mem_u8(rdram, mem::field_action) = type == m::type_special ? 7 : 19;
        return;
    }
    call_game(rdram, ctx, sprintf, {mem::text_buffer, mem_u32(rdram, mem_u32(rdram, mem::text_table) + mem::main_texts::gold_format), gold});
    abi::call(ShowFieldMessage, rdram, ctx, mem::text_buffer);
    const uint32_t party = mem_u32(rdram, mem::party_record);
    mem_u32(rdram, party + mem::party::gold) += gold;
    play_sound(rdram, ctx, m::gold_sound, 300, type == m::type_special ? 0 : 60);
}

GAME_FUNC(PickPlant) {
    const uint32_t object = abi::a0(ctx);
    // For a plant the gold field holds the base amount of the crop. A factor of 1.5 and a field of
    // 4 give 6; a field of 0 still gives 1 through crop_count.
    const uint32_t count = crop_count(rdram, ld(rdram, mem::map_object_party_factor) * static_cast<float>(mem_u16(rdram, object + mem::map_object_container::gold)));
    const uint32_t section = m::current(rdram);
    abi::call(SetFlagUnlessMask, rdram, ctx, mem_u16(rdram, object + mem::map_object::done), m::flags_of(rdram, object), mem::map_object::done_inverted);
    m::set_enabled(rdram, ctx, object, false);
    m::set_enabled(rdram, ctx, m::model_of(rdram, ctx, section, object), false);
    // The presence test is repeated after the done flag has been handled. If it still finds the
    // plant, a chart entry is added, since PlantPresence returns 0 once it finds one.
    if (abi::call(ContainerPresenceHandler, rdram, ctx, object, section) != 0) record_in_chart(rdram, ctx, section, object);
    const uint32_t list = new_item_list(rdram, ctx);
    // The crop table is indexed by the full type in 16-bit steps, so type 4 reads at +8. The value
    // is a row number, and the item handed out is the 16-bit word at the start of that row.
    const uint32_t crop = mem_u16(rdram, mem::map_object_crops + 2 * type_of(rdram, object));
    const uint32_t records = mem_u32(rdram, mem_u32(rdram, mem::misc_item_table) + mem::general_item_header::rows);
    add_to_list(rdram, ctx, list, mem_u16(rdram, records + databases::misc_item_size * crop), count);
    abi::call_at(rdram, ctx, fn::OpenLootState, {list, 0, 0xFFFF});
    mem_u8(rdram, mem::field_action) = 7;
}

GAME_FUNC(PlayContainerOpening) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    // The sound table has one 32-bit word per type, so type 3 reads at +12. OpenContainer calls
    // this for types 0 to 3 only, the others having branched off before.
    play_sound(rdram, ctx, mem_u32(rdram, mem::map_object_opening_sounds + 4 * type_of(rdram, object)), 180, 0);
    abi::call(SetObjectModelState, rdram, ctx, object, 1, section);
}

GAME_FUNC(BreakContainer) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    // The last argument chooses between an emitter that stays at the container, here the large
    // long one, and one that flies off, as the three small short ones do.
    call_game(rdram, ctx, CreateObjectEmitter, {object, float_word(1.0f), 600, 0});
    for (int i = 0; i < 3; i++) call_game(rdram, ctx, CreateObjectEmitter, {object, float_word(0.35f), 60, 1});
    {
        StackFrame frame(ctx, 16);
        // The burst takes its colour by address, so the four words are copied into a stack frame
        // that lasts until the call is over. The word at object + 4 is the container's height and
        // serves as the particles' lower limit.
        copy_words(rdram, mem::map_object_break_colour, frame.base(), 16);
        call_game(rdram, ctx, SpawnParticleBurst,
                  {object, mem_u32(rdram, object + 4), frame.base(), 420, 2, 75, mem_u32(rdram, mem::map_object_break_least),
                   mem_u32(rdram, mem::map_object_break_most), mem_u32(rdram, mem::map_object_break_step), 1});
    }
    // Gold and loot are lost with the container. The destroyed flag set below is what lets
    // ContainerPresenceHandler restore state 2 after a later section load.
    mem_u16(rdram, object + mem::map_object_container::gold) = 0;
    mem_u16(rdram, object + mem::map_object_container::loot) = 0;
    abi::call(SetObjectModelState, rdram, ctx, object, 2, section);
    m::set_game_flag(rdram, ctx, mem_u16(rdram, object + mem::map_object_container::destroyed), 1);
    const uint32_t pick = abi::call(RandomBetween, rdram, ctx, mem::random_state, 0, 3);
    play_sound(rdram, ctx, mem_u32(rdram, mem::map_object_breaking_sounds + 4 * pick), 240, 0);
    m::set_enabled(rdram, ctx, object, false);
}

// Returns 1 for objects of another kind, which are left untouched, and 0 for a container that has
// been dealt with.
GAME_FUNC(ContainerModelPass) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    if (m::kind_of(rdram, object) != mem::map_object::kind_container) {
        abi::ret(ctx, 1);
        return;
    }
    abi::call(ContainerModelVisibility, rdram, ctx, object, section);
    abi::ret(ctx, 0);
}

GAME_FUNC(ContainerModelVisibility) {
    const uint32_t object = abi::a0(ctx), section = abi::a1(ctx);
    const uint32_t model = m::model_of(rdram, ctx, section, object);
    // Chests are shown in any state; plants and type 7 are shown only while the object's enabled
    // bit is set.
    const bool on = !plant_or_special(type_of(rdram, object)) || (m::flags_of(rdram, object) & mem::map_object::enabled) != 0;
    m::set_enabled(rdram, ctx, model, on);
}

}  // namespace game
