#pragma once
// The game's common text table (the array of text pointers at the mem::text_table word): the
// byte offsets of the words that code outside a numbered loop reads, text k's word at 4 k.
#include <cstdint>

namespace game::mem {

// Words of the common text table.
namespace main_texts {
inline constexpr uint32_t load_game = 0x280;       // the menus' load entry (text 160)
inline constexpr uint32_t discovery = 0x5EC;       // the message of a discovered place
// The outcome texts of the characters' skills and spells.
inline constexpr uint32_t empty_slot = 0x6D0;      // no healer or no patient
inline constexpr uint32_t fighting = 0x6D4;        // healing refused in a fight
inline constexpr uint32_t no_effect = 0x6D8;       // format: the healer's name
inline constexpr uint32_t unhurt = 0x6DC;          // format: the patient's name
inline constexpr uint32_t healed = 0x6E0;          // format: healer, patient, points
inline constexpr uint32_t not_wizard = 0x6E4;      // learning from a scroll
inline constexpr uint32_t known = 0x6E8;           // format: the name
inline constexpr uint32_t rank_low = 0x6EC;
inline constexpr uint32_t wrong_school = 0x6F0;
inline constexpr uint32_t learned = 0x6F4;         // format: the name and the spell
inline constexpr uint32_t stat_restored = 0x6F8;   // format: patient, statistic, points
inline constexpr uint32_t no_thief = 0x6FC;        // opening a lock
inline constexpr uint32_t lock_far = 0x700;
inline constexpr uint32_t lock_near = 0x704;
inline constexpr uint32_t lock_middling = 0x708;
inline constexpr uint32_t lock_refused = 0x70C;    // format: a phrase and the name
inline constexpr uint32_t lock_tired = 0x710;      // format: the name
inline constexpr uint32_t lock_opened = 0x714;     // format: the name
// The party menu's windows: titles, and the answers of the skill-level list (the first four
// rows have their own).
inline constexpr uint32_t level_title = 0x718;
inline constexpr uint32_t level_failed = 0x71C;
inline constexpr uint32_t level_done = 0x720;
inline constexpr uint32_t level_no_goods = 0x724;
inline constexpr uint32_t level_failed_first = 0x728;
inline constexpr uint32_t level_done_first = 0x72C;
inline constexpr uint32_t level_no_goods_first = 0x730;
inline constexpr uint32_t refusal = 0x734;
inline constexpr uint32_t item_title = 0x738;
inline constexpr uint32_t craft_failed = 0x73C;
inline constexpr uint32_t craft_done = 0x740;
inline constexpr uint32_t party_title = 0x744;
inline constexpr uint32_t members_title = 0x748;
inline constexpr uint32_t actions_title = 0x74C;
inline constexpr uint32_t strings_title = 0x750;
inline constexpr uint32_t hit_points = 0x754;      // format: points and most points
inline constexpr uint32_t not_lowered = 0x758;     // format: the patient and the statistic
inline constexpr uint32_t gold_format = 0x788;     // format: the gold found in a container
}  // namespace main_texts

}  // namespace game::mem
