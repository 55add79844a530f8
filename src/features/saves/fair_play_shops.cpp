// The fair-play rules that touch characters and shops: the healer rule (no healing back a
// healer before the party rests), fair trade (a shop never sells below what it would pay),
// honest alchemy (a potion sells for no more than its ingredients cost) and better shops (the
// Vantor Edition's stock, put in place over the game's own once a frame and taken out again).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memory/prelude.h"
#include "platform/env.h"
#include "recomp/float_conv.h"
#include "saves_local.h"
#include "memory/memory.h"
#include "memory/records/databases.h"

namespace morva {

using namespace saves;

namespace {

constexpr uint32_t recipe_count = 15, recipe_size = 7;
constexpr uint16_t ingredient_ids[3] = {0x0111, 0x0112, 0x0113};
constexpr uint32_t stock_bytes = better_shops_count * better_shops_entry_size;
constexpr uint32_t vantor_patch = 3;

bool heal_test_on() {
    static const bool on = platform::env_switch("MORVA_FAIR_TEST_HEAL").has_value();
    return on;
}

// The longest decimal number at the start of a text: white space, a sign, digits with a
// fraction, an exponent. Hexadecimal, "inf" and "nan" are no decimal numbers here.
std::string decimal_prefix(const std::string& text) {
    std::size_t i = 0;
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) i++;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
    std::size_t digits = 0;
    while (digit(i)) i++, digits++;
    if (i < text.size() && text[i] == '.') {
        i++;
        while (digit(i)) i++, digits++;
    }
    if (digits == 0) return "0";
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) e++;
        if (digit(e)) {
            while (digit(e)) e++;
            i = e;
        }
    }
    return text.substr(start, i - start);
}

// The test price factor, when its switch is set.
std::optional<float> test_price_factor() {
    static const std::optional<float> f = []() -> std::optional<float> {
        const auto text = platform::env_switch("MORVA_FAIR_TEST_F");
        if (!text) return std::nullopt;
        // Out of range gives an infinity or 0, as the conversion does.
        return std::strtof(decimal_prefix(*text).c_str(), nullptr);
    }();
    return f;
}

// A character's name: at most 24 bytes up to the first 0; empty when its pointer lies
// outside the game's memory.
std::string character_name(uint8_t* rdram, uint32_t character) {
    const uint32_t at = recomp::mem_u32(rdram, character + mem::character::name);
    std::string name;
    if (at < game::fn::GameBootEntry || at >= game::mem::game_end) return name;
    for (uint32_t i = 0; i < 24; i++) {
        const char ch = static_cast<char>(recomp::mem_u8(rdram, at + i));
        if (ch == 0) break;
        name += ch;
    }
    return name;
}

uint32_t item_price(uint8_t* rdram, recomp_context* ctx, uint32_t item) {
    return call_game(rdram, ctx, game::fn::GetItemPrice, {item, 0, 0, 0}) & 0xFFFFu;
}

// The game's stock table and the better one, entry by entry.
uint32_t game_entry(uint32_t stock, uint32_t i) { return stock + i * better_shops_entry_size; }

void apply_better_stock(uint8_t* rdram, uint32_t stock) {
    if (put_in_better_stock(rdram, stock)) print_line("Better shops: %s\n", "Vantor Edition's stock");
}

void restore_game_stock(uint8_t* rdram, uint32_t stock) {
    put_back_game_stock(rdram, stock);
    print_line("Better shops: %s\n", "the game's own");
}

}  // namespace

namespace saves {

bool put_in_better_stock(uint8_t* rdram, uint32_t stock) {
    const BetterShopsTable table = better_shops_table();
    for (uint32_t i = 0; i < better_shops_count; i++) {
        const uint8_t* row = table.packed + i * better_shops_entry_size;
        const bool present = table.present == nullptr || table.present[i];
        if (!present || recomp::mem_u16(rdram, game_entry(stock, i)) != (row[0] | row[1] << 8)) return false;
    }
    FairPlayState& s = fair_state();
    s.shops_saved.resize(stock_bytes);
    recomp::copy_from_rdram(rdram, s.shops_saved.data(), stock, stock_bytes);
    // The shop ids are the same: the rewritten stock is the table's image whole.
    recomp::copy_to_rdram(rdram, stock, better_shops_image().data(), stock_bytes);
    s.shops_applied = true;
    return true;
}

void put_back_game_stock(uint8_t* rdram, uint32_t stock) {
    FairPlayState& s = fair_state();
    if (s.shops_saved.size() == stock_bytes) recomp::copy_to_rdram(rdram, stock, s.shops_saved.data(), stock_bytes);
    s.shops_applied = false;
}

}  // namespace saves

uint32_t morva_fair_heal(uint8_t* rdram, recomp_context* ctx) {
    if (!rule_on(&FairPlayRules::healer_rule)) return 0;
    const uint32_t party = game::abi::a0(ctx);
    if (!game::mem::valid_game_pointer(party)) return 0;
    const uint32_t p1 = recomp::mem_u32(rdram, party + mem::party::members + 4 * (game::abi::a1(ctx) & 0xFFu));
    const uint32_t p2 = recomp::mem_u32(rdram, party + mem::party::members + 4 * (game::abi::a2(ctx) & 0xFFu));
    if (!game::mem::valid_game_pointer(p1) || !game::mem::valid_game_pointer(p2)) return 0;
    const uint16_t healer = recomp::mem_u16(rdram, p1 + mem::character::id), patient = recomp::mem_u16(rdram, p2 + mem::character::id);
    auto& pairs = fair_state().heal_pairs;
    const bool blocked = pairs.contains({patient, healer}) || (heal_test_on() && pairs.contains({healer, patient}));
    if (!blocked) {
        pairs.insert({healer, patient});
        return 0;
    }
    const std::string a = character_name(rdram, p1), b = character_name(rdram, p2);
    std::string text = b + " healed " + a + " since you last rested: " + a + " can't lay hands on " + b + " until you rest.";
    if (text.size() > 255) text.resize(255);
    recomp::copy_to_rdram(rdram, game::mem::message_text, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
    game::abi::ret(ctx, game::mem::message_text);
    return 1;
}

uint32_t potion_ingredients_cost(uint8_t* rdram, recomp_context* ctx, uint32_t potion) {
    uint32_t* prices = fair_state().ingredient_prices;
    if (prices[0] == 0) {
        for (int i = 0; i < 3; i++) {
            recomp::mem_u16(rdram, game::mem::scratch_item) = ingredient_ids[i];
            prices[i] = item_price(rdram, ctx, game::mem::scratch_item);
        }
    }
    for (uint32_t r = 0; r < recipe_count; r++) {
        const uint32_t rec = game::mem::skill_levels + r * recipe_size;
        if (recomp::mem_u8(rdram, rec + mem::skill_level_entry::id) != (potion & 0xFFu)) continue;
        uint32_t cost = 0;
        for (uint32_t i = 0; i < 3; i++) cost += uint32_t{recomp::mem_u8(rdram, rec + mem::skill_level_entry::supplies + i)} * prices[i];
        return cost;
    }
    return 0;
}

void better_shops_stock(uint8_t* rdram) {
    FairPlayState& s = fair_state();
    const uint32_t record = recomp::mem_u32(rdram, game::mem::shop_table);
    if (!game::mem::valid_game_pointer(record)) {
        s.shops_stock_address = 0;
        s.shops_applied = false;
        s.shops_saved.clear();
        return;
    }
    const uint32_t stock = recomp::mem_u32(rdram, record + mem::shop_header::rows);
    if (!game::mem::valid_game_pointer(stock) || recomp::mem_u8(rdram, record + mem::shop_header::count) != better_shops_count)
        return;
    if (stock != s.shops_stock_address) {
        s.shops_applied = false;
        s.shops_saved.clear();
        s.shops_stock_address = stock;
    }
    if (better_shops_test_on()) {
        if (!s.shops_applied) apply_better_stock(rdram, stock);
        return;
    }
    if (rule_on(&FairPlayRules::better_shops)) {
        const bool want = rom_patch_now() == 0;
        if (s.shops_applied == want) return;
        if (want)
            apply_better_stock(rdram, stock);
        else
            restore_game_stock(rdram, stock);
    } else if (s.shops_applied) {
        restore_game_stock(rdram, stock);
    }
}

bool better_shops_applied() { return fair_state().shops_applied; }

}  // namespace morva

namespace game {

using namespace morva;
using namespace morva::saves;

GAME_FUNC(morva_fair_rest) { fair_play_clear_heal_pairs(); }

GAME_FUNC(morva_fair_price) {
    const uint32_t item_record = abi::a0(ctx);
    if (!game::mem::valid_game_pointer(item_record)) return;
    if (const auto f = test_price_factor()) recomp::store_f32(rdram, game::mem::price_factor, *f);
    const float f = recomp::load_f32(rdram, game::mem::price_factor);
    const uint32_t game_price = static_cast<uint32_t>(ctx->gpr[reg::v1]) & 0xFFFFu;
    uint32_t price = game_price;
    const uint16_t item = recomp::mem_u16(rdram, item_record);
    const bool sells = static_cast<uint32_t>(ctx->gpr[reg::s0]) != 0;
    if (sells) {
        if (rule_on(&FairPlayRules::honest_alchemy) && (item & 0xFF00u) == 0x1000u) {
            const uint32_t cost = potion_ingredients_cost(rdram, ctx, item & 0xFFu);
            if (cost != 0 && cost < price) price = cost;
        }
    } else if (rule_on(&FairPlayRules::fair_trade_rule) && rom_patch_now() != vantor_patch) {
        const uint32_t base = item_price(rdram, ctx, item_record);
        // Single precision one step at a time; a factor that is no number gives the shared
        // conversion's marker, which is below every price.
        float floor = (1.0f - f) * static_cast<float>(base);
        floor = floor * 0.5f;
        if (floor < 0.0f) floor = 0.0f;
        const int32_t least = recomp::trunc_w_s(floor);
        if (least > static_cast<int32_t>(price)) price = static_cast<uint32_t>(least);
    }
    if (fair_log_on()) {
        const uint32_t base = item_price(rdram, ctx, item_record);
        std::string potion;
        if ((item & 0xFF00u) == 0x1000u)
            potion = ", ingredients " + std::to_string(potion_ingredients_cost(rdram, ctx, item & 0xFFu));
        print_line("Fair play: item %04x %s, f %.2f, base %u, game %u, now %u%s\n", unsigned{item},
                      sells ? "sold" : "bought", static_cast<double>(f), base, game_price, price, potion.c_str());
    }
    ctx->gpr[reg::v1] = price;  // zero-extended
}

}  // namespace game
