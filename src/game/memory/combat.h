#pragma once
// Console addresses of the combat code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t candidates = 0x800E0BE0;
inline constexpr uint32_t candidate_tag = 0x800D2650;
inline constexpr uint32_t slot_source_index = 0x800E0B70;
inline constexpr uint32_t slot_source_kind = 0x800E0B78;
inline constexpr uint32_t enemy_count_step = 0x800D244C;  // f32 added to the enemy counter
inline constexpr uint32_t wound_base = 0x800D2450;  // f32 K1, K2
inline constexpr uint32_t wound_scale = 0x800D2454;
inline constexpr uint32_t behaviour_table = 0x800E0B80;  // behaviour_entry[11]

// Game data of the paths: the two rounding doubles and the segment test's floats.
inline constexpr uint32_t path_round_walk = 0x800D2470;
inline constexpr uint32_t path_round_focus = 0x800D2478;
inline constexpr uint32_t segment_ka = 0x800D2464;
inline constexpr uint32_t segment_kb = 0x800D2468;
inline constexpr uint32_t segment_kc = 0x800D246C;
inline constexpr uint32_t exit_walk_limit = 0x800D2480;
inline constexpr uint32_t exit_walk_step = 0x800D2484;
inline constexpr uint32_t contact_margin = 0x800D2488;
inline constexpr uint32_t exit_search_start = 0x800D248C;
inline constexpr uint32_t exit_leave_now = 0x800D2498;
inline constexpr uint32_t exit_leave_later = 0x800D249C;
inline constexpr uint32_t flight_stuck = 0x800D24A0;
inline constexpr uint32_t spell_table = 0x800E2B30;  // word: the spell table
inline constexpr uint32_t armour_table = 0x800E0C40;  // word: record, +0x04 the 52-byte rows
inline constexpr uint32_t weapon_table = 0x800E2B80;
inline constexpr uint32_t loot_table = 0x800E0CA0;  // word passed to the loot draw
inline constexpr uint32_t figure_table = 0x800E0CF0;
inline constexpr uint32_t misc_item_table = 0x800E2980;  // word: +0x18 the 48-byte rows
inline constexpr uint32_t shop_table = 0x800E2B20;  // word: the shops' record

// Id-number lists (game data): u8 numbers, except the other items' u16 whole ids.
inline constexpr uint32_t entity_numbers = 0x800E2840;
inline constexpr uint32_t spell_numbers = 0x800E2B40;  // u8 low bytes of the spell ids, by row
inline constexpr uint32_t armour_numbers = 0x800E0C50;
inline constexpr uint32_t weapon_numbers = 0x800E2B90;
inline constexpr uint32_t loot_numbers = 0x800E0CB0;
inline constexpr uint32_t figure_numbers = 0x800E0D00;
inline constexpr uint32_t misc_item_ids = 0x800E2990;  // u16 ids
inline constexpr uint32_t other_index_keys = 0x800E2964;  // u16 other-item indexes, 0xFFFF ends
inline constexpr uint32_t other_index_values = 0x800D2F9C;  // 7 u16, paired with the first keys
inline constexpr uint32_t type_handlers = 0x800D2FAC;  // 21 words, by id type 0..20
inline constexpr uint32_t type_one_numbers = 0x800D2E40;  // up to 18 u16, a 0 entry ends
inline constexpr uint32_t entity_visuals = 0x800E0D30;
inline constexpr uint32_t figure_visuals = 0x800E2578;
inline constexpr uint32_t appearance_defaults_radius_plus = 0x800D2CE0;
inline constexpr uint32_t appearance_defaults_byte32 = 0x800D2CE4;
inline constexpr uint32_t appearance_defaults_byte33 = 0x800D2CE8;
inline constexpr uint32_t appearance_defaults_height = 0x800D2CEC;
inline constexpr uint32_t appearance_defaults_height_minus = 0x800D2CF0;
inline constexpr uint32_t appearance_defaults_height_plus = 0x800D2CF4;
inline constexpr uint32_t appearance_defaults_field0c = 0x800D2CF8;
inline constexpr uint32_t appearance_defaults_any = 0x800D2CFC;
inline constexpr uint32_t appearance_defaults_figure_radius = 0x800D2E2C;
inline constexpr uint32_t appearance_defaults_radius = 0x800D2E30;
inline constexpr uint32_t appearance_defaults_scale = 0x800D2E34;
inline constexpr uint32_t weapon_model_values = 0x800D2F14;  // 67 u16 model assets
inline constexpr uint32_t spell_picture_pairs = 0x800D3058;  // 55 {u8 spell index, u8 key}
inline constexpr uint32_t combat_record = 0x800E0BF0;  // word: its +0x2C the acting combatant
inline constexpr uint32_t combat_heap_tag = 0x800D2760;

// Rounding doubles {R1, R2} of the four position rounders.
inline constexpr uint32_t round_x = 0x800D2768;
inline constexpr uint32_t round_y = 0x800D2778;
inline constexpr uint32_t round_x2 = 0x800D2788;
inline constexpr uint32_t round_y2 = 0x800D2798;
inline constexpr uint32_t boosted_number = 0x800E28EC;

// Float thresholds of the float-to-unsigned conversions, and the line of fire's constants.
inline constexpr uint32_t distance_threshold = 0x800D2B50;
inline constexpr uint32_t diagonal_threshold = 0x800D2BB0;
inline constexpr uint32_t line_x_threshold = 0x800D2BB4;
inline constexpr uint32_t line_y_threshold = 0x800D2BB8;
inline constexpr uint32_t fire_shortest = 0x800D2BBC;
inline constexpr uint32_t fire_restore = 0x800D2BC0;

// Step tables: 8 signed bytes of x change, 8 of y change, by direction code.
inline constexpr uint32_t step_x = 0x800D2BD0;
inline constexpr uint32_t step_y = 0x800D2BD8;

// Game words.
inline constexpr uint32_t combat_actor_table = 0x800D9488;  // word per combat slot: the actor
inline constexpr uint32_t terrain_record = 0x800D81F4;  // + 8: the ground's collision owner
inline constexpr uint32_t arena_round_width = 0x800D2730;
inline constexpr uint32_t arena_round_height = 0x800D2740;
inline constexpr uint32_t arena_cast_offset = 0x800D2750;
inline constexpr uint32_t arena_height_threshold = 0x800D2754;
inline constexpr uint32_t turn_list_tag = 0x800D2BE0;
inline constexpr uint32_t guest_number = 0x800E28E4;  // u8: the guest's entity index; id | 0x200
inline constexpr uint32_t flag_clearing_kinds = 0x800D2688;
inline constexpr uint32_t encounter_keys = 0x800D26A0;
inline constexpr uint32_t spacing_spell_number = 0x800E2B48;  // u8: the spell's id | 0x300
inline constexpr uint32_t lineup_tag = 0x800D2668;
inline constexpr uint32_t party_half = 0x800D2670;
inline constexpr uint32_t guest_half_above = 0x800D2678;
inline constexpr uint32_t guest_half_below = 0x800D2680;
inline constexpr uint32_t enemy_half = 0x800D2698;
inline constexpr uint32_t free_point_half = 0x800D26B0;
inline constexpr uint32_t ai_item_tag = 0x800D2648;
inline constexpr uint32_t movement_table = 0x800E0C20;
inline constexpr uint32_t immobile_number = 0x800E28EB;
inline constexpr uint32_t reach_slack = 0x800D2810;  // f32
inline constexpr uint32_t direction_vectors = 0x800D27A8;
inline constexpr uint32_t turn_threshold = 0x800D27B8;  // f64
inline constexpr uint32_t ahead_tolerance = 0x800D27C0;
inline constexpr uint32_t behind_scale = 0x800D27C4;
inline constexpr uint32_t behind_round = 0x800D27C8;  // f64 pair {R1, R2}
inline constexpr uint32_t behind_divisor = 0x800D27D8;
inline constexpr uint32_t behind_least = 0x800D27DC;
inline constexpr uint32_t off_hand_weapons = 0x800E0C08;
inline constexpr uint32_t pose_weapons = 0x800E0C14;
inline constexpr uint32_t bare_handed_entities = 0x800D2A0C;
inline constexpr uint32_t held_offsets_default = 0x800D2B40;  // f32 pair
inline constexpr uint32_t attack_animations = 0x800D27E0;
inline constexpr uint32_t one_kind_number = 0x800E28EA;
inline constexpr uint32_t two_kinds_number_a = 0x800E28FE;
inline constexpr uint32_t two_kinds_number_b = 0x800E28F6;
inline constexpr uint32_t aim_round_x = 0x800D2878;
inline constexpr uint32_t aim_round_y = 0x800D2888;
inline constexpr uint32_t eye_height = 0x800D28A0;
inline constexpr uint32_t kind_factor_start = 0x800D290C;
inline constexpr uint32_t slaying_factor_start = 0x800D2954;
inline constexpr uint32_t sort_pairs = 0x800D2958;
inline constexpr uint32_t stance_step = 0x800D2984;
inline constexpr uint32_t stance_hostile_base = 0x800D2988;
inline constexpr uint32_t stance_friendly_base = 0x800D298C;
inline constexpr uint32_t sky_fit_factor = 0x800D2990;
inline constexpr uint32_t sky_misfit_factor = 0x800D2994;
inline constexpr uint32_t hit_tired_target = 0x800D2964;
inline constexpr uint32_t hit_per_height = 0x800D2968;
inline constexpr uint32_t hit_tired_attacker = 0x800D296C;
inline constexpr uint32_t hit_sky_special = 0x800D2970;
inline constexpr uint32_t critical_band = 0x800D2974;
inline constexpr uint32_t learning_scale = 0x800D2978;
inline constexpr uint32_t learning_threshold = 0x800D297C;
inline constexpr uint32_t weakness_threshold = 0x800D2980;
inline constexpr uint32_t dice_thresholds = 0x800E0C30;
inline constexpr uint32_t missile_threshold = 0x800D2998;
inline constexpr uint32_t missile_unmoved = 0x800D299C;
inline constexpr uint32_t missile_tired_target = 0x800D29A0;
inline constexpr uint32_t missile_per_height = 0x800D29A4;
inline constexpr uint32_t missile_one = 0x800D29A8;
inline constexpr uint32_t missile_tired_attacker = 0x800D29AC;
inline constexpr uint32_t missile_per_gloom = 0x800D29B0;
inline constexpr uint32_t missile_sky_special = 0x800D29B4;
inline constexpr uint32_t missile_moved = 0x800D29B8;
inline constexpr uint32_t reason_texts = 0x800E2C00;  // word: text pointers by restriction code
inline constexpr uint32_t cast_one_hand = 0x800D29CC;
inline constexpr uint32_t cast_two_hands = 0x800D29DC;
inline constexpr uint32_t rank_scale = 0x800D29F0;
inline constexpr uint32_t rank_threshold = 0x800D29F4;
inline constexpr uint32_t resist_same_kind = 0x800D29F8;
inline constexpr uint32_t resist_other_kind = 0x800D29FC;
inline constexpr uint32_t slaying_threshold = 0x800D2A00;
inline constexpr uint32_t list_a = 0x800D29BC;
inline constexpr uint32_t list_b = 0x800D29C4;
inline constexpr uint32_t active_list = 0x800E0C38;
inline constexpr uint32_t impact_point = 0x800D94C0;
inline constexpr uint32_t impact_height = 0x800D94C4;
inline constexpr uint32_t throw_threshold = 0x800D2A08;
inline constexpr uint32_t throw_height_scale = 0x800D2A04;
inline constexpr uint32_t blast_trap = 0x80065420;
inline constexpr uint32_t reinforcement_half = 0x800D26C0;  // f64
inline constexpr uint32_t category_filter = 0x800D26C8;
inline constexpr uint32_t count_tag = 0x800D2C80;

// The f32 scales of the read-only data.
inline constexpr uint32_t entity_factor_scale = 0x800D2CDC;
inline constexpr uint32_t armour_factor_scale = 0x800D2C08;
inline constexpr uint32_t weapon_factor_scale = 0x800D30EC;
inline constexpr uint32_t misc_item_factor_scale = 0x800D3018;

// Where a weapon's first-hand model sits (f32), by weapon index.
inline constexpr uint32_t held_offset_53_x = 0x800D2B0C;
inline constexpr uint32_t held_offset_54_x = 0x800D2B08;
inline constexpr uint32_t held_offset_55_x = 0x800D2B04;
inline constexpr uint32_t held_offset_56_x = 0x800D2AF8;
inline constexpr uint32_t held_offset_57_x = 0x800D2AE0;
inline constexpr uint32_t held_offset_58_x = 0x800D2AE4;
inline constexpr uint32_t held_offset_59_x = 0x800D2AE8;
inline constexpr uint32_t held_offset_60_x = 0x800D2AEC;
inline constexpr uint32_t held_offset_70_x = 0x800D2B10;
inline constexpr uint32_t held_offset_94_x = 0x800D2AFC;
inline constexpr uint32_t held_offset_94_y = 0x800D2B00;
inline constexpr uint32_t held_offset_95_x = 0x800D2AF0;
inline constexpr uint32_t held_offset_95_y = 0x800D2AF4;
inline constexpr uint32_t held_offset_96_x = 0x800D2B38;
inline constexpr uint32_t held_offset_96_y = 0x800D2B3C;
inline constexpr uint32_t held_offset_97_x = 0x800D2B28;
inline constexpr uint32_t held_offset_97_y = 0x800D2B2C;
inline constexpr uint32_t held_offset_98_x = 0x800D2B34;
inline constexpr uint32_t held_offset_99_x = 0x800D2B30;
inline constexpr uint32_t held_offset_100_x = 0x800D2B14;
inline constexpr uint32_t held_offset_101_x = 0x800D2B18;
inline constexpr uint32_t held_offset_101_y = 0x800D2B1C;
inline constexpr uint32_t held_offset_102_x = 0x800D2B20;
inline constexpr uint32_t held_offset_102_z = 0x800D2B24;

// The database tables' source tags: the record array's heap tag and the reads' tag.
inline constexpr uint32_t entity_heap_tag = 0x800D2CC0;
inline constexpr uint32_t entity_read_tag = 0x800D2CC4;
inline constexpr uint32_t spell_heap_tag = 0x800D3040;
inline constexpr uint32_t spell_read_tag = 0x800D3044;
inline constexpr uint32_t armour_heap_tag = 0x800D2BF0;
inline constexpr uint32_t armour_read_tag = 0x800D2BF4;
inline constexpr uint32_t weapon_heap_tag = 0x800D30D0;
inline constexpr uint32_t weapon_read_tag = 0x800D30D4;
inline constexpr uint32_t misc_item_heap_tag = 0x800D3000;
inline constexpr uint32_t misc_item_read_tag = 0x800D3004;
inline constexpr uint32_t loot_heap_tag = 0x800D2C60;
inline constexpr uint32_t loot_read_tag = 0x800D2C64;
inline constexpr uint32_t shop_heap_tag = 0x800D3020;
inline constexpr uint32_t shop_read_tag = 0x800D3024;
inline constexpr uint32_t figure_heap_tag = 0x800D2CA0;
inline constexpr uint32_t figure_read_tag = 0x800D2CA4;

}  // namespace game::mem
