// Training prices and offers of the skills, spells and attributes tabs: the list prices the
// cost lines show, the three offers that either explain a refusal or open a two-entry window
// stating the price, and the confirming entry's callback that hands the entry to the shown
// tab's training action.
#include <atomic>
#include <cstdio>
#include <vector>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "hud/hud.h"
#include "world/world.h"
#include "heap/heap.h"
#include "libs/printf/printf.h"
#include "recomp/float_conv.h"
#include "screens/screens.h"
#include "screens/tabs_local.h"
#include "memory/prelude.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using namespace screens::tabs;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Screen kind 5 picks the second factor of each pair and makes the skill and spell offers cost
// experience only. It is read again at each test, so nothing here caches the kind.
bool kind5(uint8_t* rdram) { return mem_u8(rdram, mem::screen_kind) == 5; }

// The integer cost as an unsigned number, times the factor in single precision, back to an
// unsigned number by truncation. The cost becomes a float in one rounding: a signed conversion
// with 2^32 added after it rounds costs from 2^31 up twice.
uint32_t scaled_price(uint8_t* rdram, uint32_t cost, uint32_t factor_word) {
    // Above 2^24 a float no longer holds each integer, so a cost of 16777217 is already 16777216
    // before the factor is applied.
    const float f = static_cast<float>(cost);
    // The product is rounded to single precision before it is truncated. With a factor of 0.5, a
    // cost of 25 gives 12.5 and so a price of 12.
    const float product = f * recomp::load_f32(rdram, factor_word);
    return to_unsigned(product);
}

// The member holds a pointer to its experience record, so this takes two loads. Reading it at the
// time of the test gives the amount as it stands then.
uint32_t experience_to_spend(uint8_t* rdram, uint32_t member) { return mem_u32(rdram, mem_u32(rdram, member + mem::character::experience) + mem::experience_record::spendable); }
uint32_t party_gold(uint8_t* rdram) { return mem_u32(rdram, mem_u32(rdram, mem::party_record) + mem::party::gold); }

// Shows a message at once and charges nothing. The widget call takes its two colours by game
// address, so the eight bytes are first laid out in a stack frame that has to last until the call
// returns.
void refuse(uint8_t* rdram, recomp_context* ctx, uint32_t text) {
    StackFrame frame(ctx, 8);
    const uint8_t colours[8] = {225, 225, 225, 255, 50, 50, 50, 150};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, frame.base() + i) = colours[i];
    // The first four bytes are one colour and the next four the other, hence the second pointer at
    // base + 4.
    abi::call_at(rdram, ctx, fn::NewTextWidget, {text, 150, frame.base(), frame.base() + 4, 1});
}
// Formats text k with its values into the shared text buffer and shows it through refuse. It takes
// one or two values: the branch below knows only these two call shapes.
void refuse_formatted(uint8_t* rdram, recomp_context* ctx, uint32_t k, std::initializer_list<uint32_t> values) {
    std::vector<uint32_t> words{mem::text_buffer, tab_text(rdram, k)};
    words.insert(words.end(), values.begin(), values.end());
    // Three words are the buffer, the format and one value. The other branch reads a fourth word,
    // so a second value has to be there.
    if (words.size() == 3)
        call_game(rdram, ctx, sprintf, {words[0], words[1], words[2]});
    else
        call_game(rdram, ctx, sprintf, {words[0], words[1], words[2], words[3]});
    refuse(rdram, ctx, mem::text_buffer);
}

// Creates one selectable line from text k and adds it to the window. The entry is returned so that
// the caller can attach a callback and data to it.
uint32_t offer_entry(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t k) {
    const uint32_t entry = abi::call(TextBoxInit, rdram, ctx, abi::call(operator_new, rdram, ctx, mem::widget::size), tab_text(rdram, k), 400);
    abi::call(ScreenListAdd, rdram, ctx, window, entry);
    return entry;
}

// Formats the price into the shared buffer, then builds the two-entry window around it. id and
// data are not interpreted here: they travel on the confirming entry to TrainingConfirm, and their
// meaning depends on the tab that made the offer. Callers without a gold price pass 0 for gold.
void open_offer(uint8_t* rdram, recomp_context* ctx, uint32_t k, uint32_t experience, uint32_t gold, uint16_t id, uint8_t data) {
    call_game(rdram, ctx, sprintf, {mem::text_buffer, tab_text(rdram, k), experience, gold});
    const uint32_t window = abi::call(operator_new, rdram, ctx, mem::training::window_size);
    {
        StackFrame frame(ctx, 8);
        const uint8_t colours[8] = {255, 255, 255, 255, 200, 180, 100, 255};
        for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, frame.base() + i) = colours[i];
        abi::call_at(rdram, ctx, fn::ItemWindowLayout, {window, 2, mem::text_buffer, 150, frame.base(), frame.base() + 4, 0, 0, 0});
    }
    const uint32_t yes = offer_entry(rdram, ctx, window, 31);
    // The callback and the two values below form one contract with TrainingConfirm, which reads
    // the same two fields back from the entry. Only 16 bits of id and 8 bits of data survive the
    // trip.
    mem_u32(rdram, yes + mem::training::entry_a_callback) = fn::TrainingConfirm;
    mem_u16(rdram, yes + mem::widget::half_5e) = id;
    mem_u8(rdram, yes + mem::widget::byte_5c) = data;
    // The second entry is given no callback or data here, so choosing it does not reach
    // TrainingConfirm.
    offer_entry(rdram, ctx, window, 32);
    // Centring comes after both entries are in the window, so that it works on the complete
    // contents.
    abi::call_at(rdram, ctx, fn::CentreScreenWidgets, {window});
    abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
}

// When this is false the skill and spell offers set their stored gold price to 0 before comparing
// it with the party's gold.
bool gold_charged(uint8_t* rdram, recomp_context* ctx) { return abi::call_at(rdram, ctx, fn::func_800391C0, {}) != 0; }

// The spell record of an id in a spell list ({array, u8 count}), with its place; 0 when the
// list does not hold it.
uint32_t spell_in(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint16_t id, uint8_t* place) {
    // FindIdInList reports the position through a game address, so it needs a byte in a stack
    // frame and not a host variable. The caller's place is written only when the id is found.
    StackFrame local(ctx, 8);
    mem_u8(rdram, local.base()) = 0;
    // A null list counts as one that lacks the id, so callers may pass a list pointer without
    // testing it.
    if (list == 0 || abi::call(FindIdInList, rdram, ctx, list, id, local.base()) == 0) return 0;
    *place = mem_u8(rdram, local.base());
    // The array holds 4-byte pointers to records: place 3 reads the word at array + 12.
    return mem_u32(rdram, mem_u32(rdram, list) + 4u * *place);
}

// A spell the member does not know is priced as a first rank: its rank byte is 0 for the call.
uint32_t first_rank_cost(uint8_t* rdram, recomp_context* ctx, uint32_t spell) {
    // The cost function takes its rank from the record itself, so the rank byte is saved, cleared
    // for the one call and written back.
    const uint8_t rank = mem_u8(rdram, spell + mem::spell_record::rank);
    mem_u8(rdram, spell + mem::spell_record::rank) = 0;
    const uint32_t cost = abi::call(GetSpellTrainCost, rdram, ctx, spell);
    // The record stays in the trainer's list after this call, so its own rank has to be back
    // before anything else reads it.
    mem_u8(rdram, spell + mem::spell_record::rank) = rank;
    return cost;
}

}  // namespace

// Gives the list price of a skill for the tab's member. The code packs a group in its high byte
// and an index in its low byte, so 0x0103 is group 1, index 3. The result is 0 for an unknown
// group, 0xFFFFFFFF for a skill at its maximum and the scaled experience cost otherwise.
GAME_FUNC(func_80037AC4) {
    const uint32_t self = abi::a0(ctx), code = abi::a1(ctx) & 0xFFFFu;
    // The list has its own pair of factors, separate from the pair SkillTrainingOffer uses. The
    // shown and the offered price agree only while the two pairs hold equal values.
    const uint32_t factor = kind5(rdram) ? mem::training_skill_list_factor5 : mem::training_skill_list_factor;
    const uint32_t record = mem_u32(rdram, tab_member(rdram, self) + mem::character::skills);
    const uint32_t group = code >> 8, index = code & 0xFFu;
    GameFunction maxed, cost;
    switch (group) {
    case 0: maxed = IsSkillMaxed, cost = GetSkillXpCost; break;
    case 1: maxed = IsSkillBMaxed, cost = GetSkillBXpCost; break;
    case 2: maxed = IsSkillCMaxed, cost = GetSkillCXpCost; break;
    default: abi::ret(ctx, 0); return;
    }
    // The maximum is tested before the cost is asked for. ScreenValueText recognises the all-ones
    // result and shows a text in place of a number.
    if (abi::call(maxed, rdram, ctx, record, index) != 0) {
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    abi::ret(ctx, scaled_price(rdram, abi::call(cost, rdram, ctx, record, index), factor));
}

// Works out both prices, stores them in the two skill globals, then either refuses with a reason
// or opens the offer. The code is packed as in func_80037AC4, and limit is the rank at which this
// offer stops.
GAME_FUNC(SkillTrainingOffer) {
    const uint32_t self = abi::a0(ctx), code = abi::a1(ctx) & 0xFFFFu, limit = abi::a2(ctx) & 0xFFFFu;
    const uint32_t factor = kind5(rdram) ? mem::training_skill_offer_factor5 : mem::training_skill_offer_factor;
    const uint32_t member = tab_member(rdram, self);
    const uint32_t record = mem_u32(rdram, member + mem::character::skills);
    // 200 is the gold price for a skill without a rank yet. It is replaced below only when the
    // rank is above 0.
    mem_u32(rdram, mem::training_skill_gold) = 200;
    mem_u32(rdram, mem::training_skill_experience) = 0;
    const bool g = gold_charged(rdram, ctx);
    const uint32_t group = code >> 8, index = code & 0xFFu;
    GameFunction rank_of, gold_of, cost_of;
    switch (group) {
    case 0: rank_of = GetSkillRank, gold_of = GetSkillTrainCost, cost_of = GetSkillXpCost; break;
    case 1: rank_of = GetSkillRankB, gold_of = GetSkillBTrainCost, cost_of = GetSkillBXpCost; break;
    case 2: rank_of = GetSkillRankC, gold_of = GetSkillCTrainCost, cost_of = GetSkillCXpCost; break;
    // An unknown group ends without any message, with the globals left at 200 gold and 0
    // experience.
    default: return;
    }
    // The rank is taken as signed because -1 is a distinct answer with its own refusal, while 0
    // can still be trained.
    const int32_t rank = static_cast<int32_t>(abi::call(rank_of, rdram, ctx, record, index));
    if (rank > 0) mem_u32(rdram, mem::training_skill_gold) = abi::call(gold_of, rdram, ctx, record, index);
    const uint32_t experience = scaled_price(rdram, abi::call(cost_of, rdram, ctx, record, index), factor);
    // The price is stored before the refusals, so a refused offer also replaces the previous one's
    // experience price.
    mem_u32(rdram, mem::training_skill_experience) = experience;
    // The order of the three tests picks the message. Rank 10 with a limit of 10 gives text 514,
    // while rank 10 with a limit of 12 passes that test and gives 515.
    if (rank == -1) return refuse(rdram, ctx, tab_text(rdram, 513));
    if (rank >= static_cast<int32_t>(limit)) return refuse(rdram, ctx, tab_text(rdram, 514));
    if (rank >= 10) return refuse(rdram, ctx, tab_text(rdram, 515));
    // This has to come before gold is read back for the comparison, so that a free offer neither
    // demands gold nor mentions it.
    if (!g) mem_u32(rdram, mem::training_skill_gold) = 0;
    const uint32_t spend = experience_to_spend(rdram, member);
    const uint8_t shown = mem_u8(rdram, self + mem::item_list::member);
    if (kind5(rdram)) {
        if (experience <= spend) {
            // Kind 5 never compares the party's gold, so the stored gold price is cleared to match
            // an offer that names experience alone.
            mem_u32(rdram, mem::training_skill_gold) = 0;
            // For a skill the entry's id is the packed code and its data byte the shown member.
            // AttributeTrainingOffer puts the member in the id instead.
            open_offer(rdram, ctx, 519, experience, 0, static_cast<uint16_t>(code), shown);
        } else {
            refuse_formatted(rdram, ctx, 517, {experience});
        }
        return;
    }
    const uint32_t gold = mem_u32(rdram, mem::training_skill_gold);
    // Both amounts have to be covered, and an exact match is enough. With 150 experience and 180
    // gold at hand, a price of 120 experience and 200 gold is refused with text 516, which names
    // both amounts. At a gold price of 0 the experience-only texts 519 and 517 are used.
    if (experience <= spend && gold <= party_gold(rdram))
        open_offer(rdram, ctx, gold != 0 ? 518 : 519, experience, gold, static_cast<uint16_t>(code), shown);
    else if (gold != 0)
        refuse_formatted(rdram, ctx, 516, {experience, gold});
    else
        refuse_formatted(rdram, ctx, 517, {experience});
}

// An id missing from the trainer's list has no price: -1, as for an entry at its maximum.
GAME_FUNC(func_8003900C) {
    // Gives the list price of a spell. The member's own list is searched first, because a known
    // spell is priced from the member's rank and only an unknown one from the trainer's record.
    const uint32_t self = abi::a0(ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    const uint32_t factor = kind5(rdram) ? mem::training_spell_list_factor5 : mem::training_spell_list_factor;
    const uint32_t member = tab_member(rdram, self);
    // spell_in requires somewhere to put the position, but pricing makes no use of it.
    uint8_t place = 0;
    if (const uint32_t known = spell_in(rdram, ctx, mem_u32(rdram, member + mem::character::spells), id, &place); known != 0) {
        if (abi::call(IsSpellMaxed, rdram, ctx, known) != 0) {
            abi::ret(ctx, 0xFFFFFFFFu);
            return;
        }
        abi::ret(ctx, scaled_price(rdram, abi::call(GetSpellTrainCost, rdram, ctx, known), factor));
        return;
    }
    const uint32_t spell = spell_in(rdram, ctx, mem_u32(rdram, mem::trainer_spells), id, &place);
    if (spell == 0) {
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    abi::ret(ctx, scaled_price(rdram, first_rank_cost(rdram, ctx, spell), factor));
}

// A spell in neither the member's nor the trainer's list is refused without a window.
GAME_FUNC(SpellTrainingOffer) {
    // The checks run from the member's skill to the spell and last to the money, and the first
    // that fails shows its message. Prices go to the spell globals, which SpellTrainingApply later
    // charges without asking again.
    const uint32_t self = abi::a0(ctx), limit = abi::a2(ctx) & 0xFFFFu;
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    const uint32_t factor = kind5(rdram) ? mem::training_spell_offer_factor5 : mem::training_spell_offer_factor;
    const uint32_t member = tab_member(rdram, self);
    // Both prices are cleared first, so a refusal on the way leaves no amount from an earlier
    // offer behind.
    mem_u32(rdram, mem::training_spell_gold) = 0;
    mem_u32(rdram, mem::training_spell_experience) = 0;
    const bool g = gold_charged(rdram, ctx);
    const uint32_t skills = mem_u32(rdram, member + mem::character::skills);
    // The rank of skill 11 gates spell training: -1 refuses outright, and a spell new to the
    // member also needs this rank to reach its min_rank.
    const int32_t magic = static_cast<int32_t>(abi::call(GetSkillRank, rdram, ctx, skills, 11));
    if (magic == -1) return refuse(rdram, ctx, tab_text(rdram, 498));
    // It ends up as the position in whichever list held the spell, the member's or the trainer's,
    // and goes along as the entry's data byte. SpellTrainingApply does not read it but searches
    // for the id again.
    uint8_t place = 0;
    uint32_t cost = 0;
    if (const uint32_t known = spell_in(rdram, ctx, mem_u32(rdram, member + mem::character::spells), id, &place); known != 0) {
        // The trainer's limit is tested before the spell's own maximum, so a spell that meets both
        // gets text 499 and not 552.
        if (mem_u8(rdram, known + mem::spell_record::rank) >= limit) return refuse(rdram, ctx, tab_text(rdram, 499));
        if (abi::call(IsSpellMaxed, rdram, ctx, known) != 0) return refuse(rdram, ctx, tab_text(rdram, 552));
        // For a known spell the gold price comes from its record. A new one costs a flat 200, set
        // in the other branch.
        mem_u32(rdram, mem::training_spell_gold) = abi::call(GetSpellRankValue, rdram, ctx, known);
        cost = abi::call(GetSpellTrainCost, rdram, ctx, known);
    } else {
        const uint32_t spell = spell_in(rdram, ctx, mem_u32(rdram, mem::trainer_spells), id, &place);
        if (spell == 0) {
            // Only ids of the trainer's rows reach here; another one is refused, not priced.
            static std::atomic<bool> told{false};
            // The exchange makes this print once per run, however often such an id turns up.
            if (!told.exchange(true)) std::printf("Training: spell %04x is in neither list and was refused\n", id);
            return;
        }
        // An equal rank is enough: a skill rank of 3 meets a min_rank of 3, while 2 is refused.
        if (magic < static_cast<int32_t>(mem_u8(rdram, spell + mem::spell_record::min_rank))) return refuse(rdram, ctx, tab_text(rdram, 500));
        const uint8_t school = mem_u8(rdram, mem_u32(rdram, member + mem::character::experience) + mem::experience_record::school);
        const uint8_t spell_school = mem_u8(rdram, spell + mem::spell_record::school);
        // A member with school 0 may learn from any school, and a spell of school 4 is open to
        // every member. Otherwise the two must match: school 2 is refused a spell of school 3.
        if (school != 0 && spell_school != 4 && spell_school != school) return refuse(rdram, ctx, tab_text(rdram, 501));
        mem_u32(rdram, mem::training_spell_gold) = 200;
        cost = first_rank_cost(rdram, ctx, spell);
    }
    const uint32_t experience = scaled_price(rdram, cost, factor);
    mem_u32(rdram, mem::training_spell_experience) = experience;
    // The stored amount has to be cleared as well as the shown one, because SpellTrainingApply
    // subtracts whatever this global holds.
    if (!g) mem_u32(rdram, mem::training_spell_gold) = 0;
    const uint32_t spend = experience_to_spend(rdram, member);
    if (kind5(rdram)) {
        if (experience <= spend) {
            mem_u32(rdram, mem::training_spell_gold) = 0;
            open_offer(rdram, ctx, 505, experience, 0, id, place);
        } else {
            refuse_formatted(rdram, ctx, 503, {experience});
        }
        return;
    }
    const uint32_t gold = mem_u32(rdram, mem::training_spell_gold);
    // The offer's text follows the amount of gold, while the refusal's text follows g, that is,
    // whether gold is charged at all.
    if (experience <= spend && gold <= party_gold(rdram))
        open_offer(rdram, ctx, gold != 0 ? 504 : 505, experience, gold, id, place);
    else if (g)
        refuse_formatted(rdram, ctx, 502, {experience, gold});
    else
        refuse_formatted(rdram, ctx, 503, {experience});
}

// Offers to raise the highlighted attribute, for experience alone and without a scaling factor.
// Nothing happens when the list has no highlighted row.
GAME_FUNC(AttributeTrainingOffer) {
    const uint32_t self = abi::a0(ctx);
    const uint32_t row = call_virtual(rdram, ctx, mem_u32(rdram, self + mem::item_list::list), 15);
    if (row == 0) return;
    const uint32_t index = mem_u8(rdram, row + mem::widget::byte_5c);
    const uint32_t member = tab_member(rdram, self);
    const uint32_t stats = mem_u32(rdram, member + mem::character::stats);
    const uint32_t experience = abi::call(GetStatRaiseCost, rdram, ctx, stats, index);
    mem_u32(rdram, mem::training_attribute_experience) = experience;
    // A capped attribute is refused before affordability is looked at, so the player is not told a
    // price for something that cannot be raised.
    if (abi::call(IsStatAtCap, rdram, ctx, stats, index) != 0) return refuse(rdram, ctx, tab_text(rdram, 510));
    if (experience_to_spend(rdram, member) < experience) return refuse_formatted(rdram, ctx, 511, {experience});
    // Here the id carries the shown member and the data byte the attribute index, which
    // AttributeTrainingApply takes from its third argument.
    open_offer(rdram, ctx, 512, experience, 0, mem_u8(rdram, self + mem::item_list::member), static_cast<uint8_t>(index));
}

// Finds the tab shown at this moment and passes it the entry's id and data through virtual slot
// 28. The offering tab is not recorded on the entry, so the same tab must still be shown when the
// entry is confirmed.
GAME_FUNC(TrainingConfirm) {
    const uint32_t entry = abi::a1(ctx);
    const uint32_t page = mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem::smode_main_window) + mem::widget::class_data) + mem::paged_menu::party_page);
    const uint32_t screen = mem_u32(rdram, page + mem::party_page::character);
    const uint32_t panel = mem_u32(rdram, screen + mem::character_screen::children + 4u * mem_u8(rdram, screen + mem::character_screen::shown));
    call_virtual(rdram, ctx, panel, 28, mem_u16(rdram, entry + mem::widget::half_5e), mem_u8(rdram, entry + mem::widget::byte_5c));
    abi::ret(ctx, 0);
}

}  // namespace game

// The training actions: the confirmed offer's spell or attribute is trained and its stored
// prices charged without testing again (the offer tested them), then the screens refreshed.
namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Guards the window that opens when a spell is learned for the first time.
constexpr uint32_t first_spell_flag = 3611;

uint32_t party_page_of_menu(uint8_t* rdram) {
    return mem_u32(rdram, mem_u32(rdram, mem_u32(rdram, mem::smode_main_window) + mem::widget::class_data) + mem::paged_menu::party_page);
}

// Shows a message with the same colours and width as refuse, but takes a text index and looks the
// text up itself.
void tell(uint8_t* rdram, recomp_context* ctx, uint32_t k) {
    StackFrame frame(ctx, 8);
    const uint8_t colours[8] = {225, 225, 225, 255, 50, 50, 50, 150};
    for (uint32_t i = 0; i < 8; i++) mem_u8(rdram, frame.base() + i) = colours[i];
    abi::call_at(rdram, ctx, fn::NewTextWidget, {tabs::tab_text(rdram, k), 150, frame.base(), frame.base() + 4, 1});
}

}  // namespace

// Raises a known spell by one rank or appends a new one, then charges the prices left by
// SpellTrainingOffer and refreshes what shows them. It relies on those globals still belonging to
// the confirmed spell.
GAME_FUNC(SpellTrainingApply) {
    const uint32_t panel = abi::a0(ctx);
    const uint16_t id = static_cast<uint16_t>(abi::a1(ctx));
    const uint8_t shown = mem_u8(rdram, panel + mem::item_list::member);
    const uint32_t member = tabs::tab_member(rdram, panel);
    const uint32_t list = mem_u32(rdram, member + mem::character::spells);
    bool learned = false;
    {
        StackFrame local(ctx, 8);
        mem_u8(rdram, local.base()) = 0;
        if (abi::call(FindIdInList, rdram, ctx, list, id, local.base()) != 0) {
            const uint32_t spell = mem_u32(rdram, mem_u32(rdram, list) + 4u * mem_u8(rdram, local.base()));
            // Leaving here skips the charge below, so a spell already at its maximum costs
            // nothing.
            if (abi::call(IsSpellMaxed, rdram, ctx, spell) != 0) return tell(rdram, ctx, 552);
            mem_u8(rdram, spell + mem::spell_record::rank) = static_cast<uint8_t>(mem_u8(rdram, spell + mem::spell_record::rank) + 1);
        } else {
            abi::call_at(rdram, ctx, fn::AppendSpell, {list, id, 1});
            learned = true;
        }
    }
    const uint32_t experience = mem_u32(rdram, member + mem::character::experience);
    // The subtraction is unsigned and would wrap if the price exceeded the balance. The offer
    // opened only for a price within it: 500 with a price of 120 leaves 380.
    mem_u32(rdram, experience + mem::experience_record::spendable) -= mem_u32(rdram, mem::training_spell_experience);
    const uint32_t p = mem_u32(rdram, mem::party_record);
    // Kind 5 leaves the party's gold alone, as its offers are in experience only.
    if (mem_u8(rdram, mem::screen_kind) != 5) mem_u32(rdram, p + mem::party::gold) -= mem_u32(rdram, mem::training_spell_gold);
    const uint32_t page = party_page_of_menu(rdram);
    // The character screen's panels are brought up to date first, because TrainingScreenSyncOwner
    // then selects an entry in one of them.
    abi::call(UpdateChildPanels, rdram, ctx, mem_u32(rdram, page + mem::party_page::character), shown);
    if (const uint32_t t = mem_u32(rdram, page + mem::party_page::training); t != 0) {
        abi::call(TrainingScreenSyncOwner, rdram, ctx, t);
        abi::call(ScreenValueText, rdram, ctx, t);
    } else {
        abi::call(RefreshCharacterScreen, rdram, ctx, mem_u32(rdram, page + mem::party_page::character));
    }
    const uint32_t status = mem_u32(rdram, page + mem::party_page::status);
    // The gold is read again after the charge, so the status panel shows the new balance.
    hud::format_box_text(rdram, ctx, mem_u32(rdram, status + mem::status_panel::gold), mem::spell_gold_format, {mem_u32(rdram, p + mem::party::gold)});
    abi::call(RefreshCharacterPanel, rdram, ctx, status, member);
    if (learned && abi::call(GetGameFlag, rdram, ctx, first_spell_flag) == 0) {
        // The flag is set together with opening the window, so learning another spell later does
        // not show it again.
        abi::call(SetGameFlag, rdram, ctx, first_spell_flag, 1);
        const uint32_t window = abi::call(operator_new, rdram, ctx, 124);
        call_game(rdram, ctx, TextWindowInit, {window, tabs::tab_text(rdram, 497), 23, 70, 130, 80, 80, 255});
        abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, mem::window_list), window);
    }
}

// Raises one attribute by 1 and charges only if the raw value really changed. The index arrives as
// the third argument; the member is taken from the panel, not from the entry's id.
GAME_FUNC(AttributeTrainingApply) {
    const uint32_t panel = abi::a0(ctx), index = abi::a2(ctx) & 0xFFu;
    const uint8_t shown = mem_u8(rdram, panel + mem::item_list::member);
    const uint32_t member = tabs::tab_member(rdram, panel);
    const uint32_t stats = mem_u32(rdram, member + mem::character::stats);
    const uint32_t old = abi::call(GetRawStat, rdram, ctx, stats, index);
    if (abi::call(IsStatAtCap, rdram, ctx, stats, index) != 0) return tell(rdram, ctx, 510);
    abi::call(RaiseStat, rdram, ctx, stats, index, 1);
    const uint32_t now = abi::call(GetRawStat, rdram, ctx, stats, index);
    // The raw value before and after decides whether the raise took effect. If not, the player
    // gets the same message as at the cap and keeps the experience.
    if (now == old) return tell(rdram, ctx, 510);
    mem_u32(rdram, mem_u32(rdram, member + mem::character::experience) + mem::experience_record::spendable) -= mem_u32(rdram, mem::training_attribute_experience);
    const uint32_t page = party_page_of_menu(rdram);
    abi::call(UpdateChildPanels, rdram, ctx, mem_u32(rdram, page + mem::party_page::character), shown);
    abi::call(RefreshCharacterScreen, rdram, ctx, mem_u32(rdram, page + mem::party_page::character));
    abi::call(RefreshCharacterPanel, rdram, ctx, mem_u32(rdram, page + mem::party_page::status), member);
}

}  // namespace game
