#pragma once
// Console addresses of the characters code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Source tags of the module's heap blocks (game data texts); every call passes line 0.
inline constexpr uint32_t characters_tag = 0x800D30F0;  // the character record and its sub-records
inline constexpr uint32_t item_base_tag = 0x800D34C0;  // an item header's modifier and spell charge
inline constexpr uint32_t item_tag = 0x800D36B0;  // an item record's own blocks, list records
inline constexpr uint32_t modifier_copy_tag = 0x800D36C0;
inline constexpr uint32_t spell_tag = 0x800D3A18;
inline constexpr uint32_t setup_routines = 0x800D30F4;

// Game data: caps of the trained and base values, of the current values; raise prices
// (7 words each); the total experience of each level; the two fractions.
inline constexpr uint32_t trained_caps = 0x800E2FE4;
inline constexpr uint32_t current_caps = 0x800E3000;
inline constexpr uint32_t raise_prices = 0x800D3A20;
inline constexpr uint32_t level_thresholds = 0x800E2C04;
inline constexpr uint32_t hp_fraction_cap = 0x800D3104;  // f32
inline constexpr uint32_t stamina_fraction = 0x800D3108;  // f32
inline constexpr uint32_t skill_prices = 0x800D38D0;
inline constexpr uint32_t weapon_skill_prices = 0x800D3900;

// Potions: u16 prices by index, and the word holding the name table (game data).
inline constexpr uint32_t potion_prices = 0x800E2CB0;
inline constexpr uint32_t potion_names = 0x800E2FB0;  // word: the potion name table
inline constexpr uint32_t ingredient_ids = 0x800E29CC;  // three u16 item ids (game data)

// The singled-out character and the one weapon it may wield (game data bytes).
inline constexpr uint32_t lone_character = 0x800E28E2;
inline constexpr uint32_t lone_weapon = 0x800E2BD2;

// The classes' virtual tables (game data) and their slots.
inline constexpr uint32_t bag_vtable = 0x800D34D0;
inline constexpr uint32_t bag_base_vtable = 0x800D3548;
inline constexpr uint32_t inventory_vtable = 0x800D35C0;
inline constexpr uint32_t inventory_base_vtable = 0x800D3638;
inline constexpr uint32_t bag_refused = 0x800E2BB0;
inline constexpr uint32_t listed_ids = 0x800E2CE0;
inline constexpr uint32_t counted_ids = 0x800E2D10;
inline constexpr uint32_t flagged_ids = 0x800E2DF0;
inline constexpr uint32_t flag_ever = 0x800E2E30;  // u16 flag numbers
inline constexpr uint32_t flag_held = 0x800E2DB0;
inline constexpr uint32_t unique_ids = 0x800E2E70;
inline constexpr uint32_t joined_table = 0x800D36C4;
inline constexpr uint32_t dead_table = 0x800D3718;

// Potion texts (game data): no effect; cannot be used here.
inline constexpr uint32_t potion_no_effect_text = 0x800D3150;
inline constexpr uint32_t potion_refused_text = 0x800D3178;
inline constexpr uint32_t curable_kinds = 0x800D34B4;
inline constexpr uint32_t period_chance = 0x800E3040;
inline constexpr uint32_t region_chance = 0x800E3048;
inline constexpr uint32_t region_intensity = 0x800E3064;
inline constexpr uint32_t intensity_spread = 0x800D3A54;
inline constexpr uint32_t drift_start_x = 0x800D3A40;
inline constexpr uint32_t drift_start_y = 0x800D3A44;
inline constexpr uint32_t drift_side_low = 0x800D3A48;
inline constexpr uint32_t drift_side_high = 0x800D3A4C;
inline constexpr uint32_t drift_strength_max = 0x800D3A50;
inline constexpr uint32_t drift_chance = 0x800D3A58;
inline constexpr uint32_t tod_divisor = 0x800D3A68;
inline constexpr uint32_t tod_wrap_up = 0x800D3A70;
inline constexpr uint32_t tod_day = 0x800D3A78;
inline constexpr uint32_t tod_wrap_down = 0x800D3A80;
inline constexpr uint32_t target_wrap_up = 0x800D3A88;
inline constexpr uint32_t target_limit = 0x800D3A90;
inline constexpr uint32_t target_wrap_down = 0x800D3A98;
inline constexpr uint32_t target_mode2 = 0x800D3AA0;
inline constexpr uint32_t glide_default = 0x800D3AA8;
inline constexpr uint32_t weather_intensity_copy = 0x800D8420;
inline constexpr uint32_t award_factor = 0x800D3498;
inline constexpr uint32_t total_factor = 0x800D349C;
inline constexpr uint32_t herb_id = 0x800E29CE;  // u16 item id (game data)
inline constexpr uint32_t heal_divisor = 0x800D34A0;
inline constexpr uint32_t equip_handlers = 0x800E2E98;  // rows {u8 kind, u32 word, u32 handler}, 0xFF ends
inline constexpr uint32_t refusal_pairs = 0x800D3750;  // {u8 code, u8 result} pairs, 0xFF ends
inline constexpr uint32_t no_spell_text = 0x800D375C;
inline constexpr uint32_t fight_exit_byte = 0x800D9481;  // u8
inline constexpr uint32_t drain_stats = 0x800D34B0;  // four stat numbers (game data)
inline constexpr uint32_t aura_name_format = 0x800D324C;
inline constexpr uint32_t aura_line = 0x800D3250;
inline constexpr uint32_t aura_turn_line = 0x800D325C;
inline constexpr uint32_t aura_hp_format = 0x800D3264;
inline constexpr uint32_t aura_level_format = 0x800D3278;
inline constexpr uint32_t aura_protection_format = 0x800D3284;
inline constexpr uint32_t resist_weak_format = 0x800D3214;
inline constexpr uint32_t resist_format = 0x800D3224;
inline constexpr uint32_t resist_immune_format = 0x800D3234;
inline constexpr uint32_t resist_threshold = 0x800D3248;
inline constexpr uint32_t element_names = 0x800E0C00;
inline constexpr uint32_t price_factor_skilled = 0x800D37B4;
inline constexpr uint32_t price_factor_plain = 0x800D37B8;
inline constexpr uint32_t ranger_divisor = 0x800D37D8;
inline constexpr uint32_t ranger_cap = 0x800D37DC;
inline constexpr uint32_t ranger_fraction = 0x800D37E0;
inline constexpr uint32_t appraise_square = 0x800D37E4;
inline constexpr uint32_t appraise_linear = 0x800D37E8;
inline constexpr uint32_t appraise_constant = 0x800D37EC;
inline constexpr uint32_t appraise_divisor = 0x800D37F0;
inline constexpr uint32_t appraise_cap = 0x800D37F4;
inline constexpr uint32_t appraise_scale = 0x800D37F8;
inline constexpr uint32_t appraise_round_up = 0x800D3800;  // doubles
inline constexpr uint32_t appraise_round_down = 0x800D3808;
inline constexpr uint32_t appraise_texts = 0x800E2F34;
inline constexpr uint32_t stat_names = 0x800E2FE0;  // word: seven text pointers
inline constexpr uint32_t gem_id = 0x800E29D0;
inline constexpr uint32_t potion_row_tag = 0x800D37BC;
inline constexpr uint32_t rest_factors = 0x800D386C;
inline constexpr uint32_t ambush_scale = 0x800D3814;
inline constexpr uint32_t ambush_base = 0x800D3810;
inline constexpr uint32_t ambush_regions = 0x800E2F38;  // f32 per clock byte +0x24
inline constexpr uint32_t group_factors = 0x800D38A8;
inline constexpr uint32_t group_even = 0x800D38B8;
inline constexpr uint32_t group_odd = 0x800D38BC;

}  // namespace game::mem
