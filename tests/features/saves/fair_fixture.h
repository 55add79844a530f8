#pragma once
// Fair play in play: console memory with a manual clock, the shell's variant and updater
// version as doubles, recording doubles for the game routines the hooks call (item prices by
// item id, the character-data index by game id, sounds, the widget allocator, text labels and
// a list append that links the children as the game's list does), and records laid in the
// game's own memory, where the hooks follow pointers.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit.h"
#include "recorder.h"
#include "front_end/front_end.h"
#include "saves/saves.h"

namespace fptest {

using namespace std::chrono_literals;

inline uint32_t g_variant = 0;
inline std::string g_running_version;
inline uint32_t patch_double() { return g_variant; }
inline std::string version_double() { return g_running_version; }

inline constexpr uint32_t kPriceFactor = 0x800DEA60, kRecipes = 0x800D7960, kShops = 0x800E2B20;
inline constexpr uint32_t kMessage = 0x80F82000, kEmptyEntry = 0x80F814C0;
inline constexpr uint32_t kSoundManager = 0x800D9380, kOne = 0x3F800000;  // 1.0f

inline std::string hex8(uint32_t v) {
    char s[12];
    std::snprintf(s, sizeof s, "%08x", v);
    return s;
}

// The hooks called through the calling convention, with the registers they read beside the
// arguments: what an answering hook answered, s0 and v1 for the price, s1 for the title list.
inline uint32_t g_answer = 0, g_s0 = 0, g_v1 = 0, g_s1 = 0;
inline void still_empty_probe(uint8_t* rdram, recomp_context* ctx) {
    g_answer = morva::morva_fair_container_still_empty(rdram, ctx);
}
inline void group_probe(uint8_t* rdram, recomp_context* ctx) { g_answer = morva::morva_fair_group_in_chart(rdram, ctx); }
inline void heal_probe(uint8_t* rdram, recomp_context* ctx) { g_answer = morva::morva_fair_heal(rdram, ctx); }
inline void price_probe(uint8_t* rdram, recomp_context* ctx) {
    ctx->gpr[reg::s0] = g_s0;
    recomp::set_gpr32(ctx, reg::v1, g_v1);
    game::morva_fair_price(rdram, ctx);
}
inline void entries_probe(uint8_t* rdram, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::s1, g_s1);
    game::morva_title_menu_entries(rdram, ctx);
}

class FairPlayTest : public kit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        morva::reset_native_saves();
        g_variant = 0;
        g_running_version.clear();
        morva::SavesServices services;
        services.settings.rom_patch = patch_double;
        services.updater.running_version = version_double;
        morva::set_saves_services(services);
        clock.advance(1h);
        morva::show_toast("", 0);
        rec = std::make_unique<kit::Recorder>();
        rec->at(0x80072C84, "GetItemPrice", 4, [this](uint8_t*, recomp_context* ctx) {
            const auto it = prices.find(kit::r16(kit::arg_u32(ctx, 0)));
            return it == prices.end() ? 0u : it->second;
        });
        rec->at(0x8006CBF8, "LookupDatabaseIndex", 4, [this](uint8_t*, recomp_context* ctx) {
            const auto it = indexes.find(kit::arg_u32(ctx, 0));
            return it == indexes.end() ? 0u : it->second;
        });
        rec->at(0x8004E150, "PlaySoundEffect", 6);
        rec->at(0x8008EEDC, "operator_new", 1, [this](uint8_t*, recomp_context* ctx) {
            if (new_answers.empty()) return game_alloc(kit::arg_u32(ctx, 0));
            const uint32_t a = new_answers.front();
            new_answers.erase(new_answers.begin());
            return a;
        });
        rec->at(0x800AEF90, "TextLabelInit", 3, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        // The game's list: the count in the list data, the children linked first to last.
        rec->at(0x800B0324, "ListAppend", 2, [](uint8_t*, recomp_context* ctx) {
            const uint32_t list = kit::arg_u32(ctx, 0), entry = kit::arg_u32(ctx, 1);
            const uint32_t data = kit::r32(list + 0x40);
            kit::w16(data + 0x20, static_cast<uint16_t>(kit::r16(data + 0x20) + 1));
            uint32_t at = list + 0x50;
            while (kit::r32(at) != 0) at = kit::r32(at) + 0x4C;
            kit::w32(at, entry);
            return 1u;
        });
    }
    void TearDown() override {
        rec.reset();
        morva::reset_native_saves();
        morva::set_saves_services({});
        morva::set_better_shops_table({});
        morva::show_toast("", 0);
        RdramTest::TearDown();
    }

    // Records the hooks follow must lie in the game's memory.
    uint32_t game_alloc(uint32_t size) {
        const uint32_t a = next_game_;
        next_game_ += (size + 15u) & ~15u;
        return a;
    }
    uint32_t game_string(const std::string& s) {
        const uint32_t a = game_alloc(static_cast<uint32_t>(s.size() + 1));
        kit::write_string(a, s);
        return a;
    }
    // An item record of this id.
    uint32_t item(uint16_t id) {
        const uint32_t i = game_alloc(16);
        kit::w16(i, id);
        return i;
    }
    // v1 after the price hook, all 64 bits.
    static uint64_t price(uint32_t record, bool sells, uint32_t game_price) {
        g_s0 = sells ? 1 : 0;
        g_v1 = game_price;
        return kit::call(price_probe, record).v1;
    }
    // The rules of a game: chosen, with exactly the rules given on.
    static morva::FairPlayRules only(std::initializer_list<bool morva::FairPlayRules::*> on, bool chosen = true) {
        morva::FairPlayRules r{chosen, false, false, false, false, false, false, false, {}, {}};
        for (auto flag : on) r.*flag = true;
        return r;
    }
    std::string notice() const {
        const auto n = morva::current_notice();
        return n ? n->text : "";
    }
    int64_t notice_ms_left() const {
        const auto n = morva::current_notice();
        return n ? n->ns_left / 1'000'000 : 0;
    }
    std::vector<kit::Call> calls(const std::string& name) const { return rec->calls_of(name); }

    // A register set for calling the steps and actions directly, on the kit's console stack.
    recomp_context ctx = [] {
        recomp_context c{};
        recomp::set_gpr32(&c, reg::sp, kit::stack_top);
        return c;
    }();
    kit::ManualClock clock;
    kit::ScopedClock scoped{clock};
    std::unique_ptr<kit::Recorder> rec;
    std::map<uint16_t, uint32_t> prices;    // GetItemPrice by item id
    std::map<uint32_t, uint32_t> indexes;   // LookupDatabaseIndex by game id
    std::vector<uint32_t> new_answers;      // what operator new answers first (then fresh widgets)
    uint32_t next_game_ = 0x80600000;
};

}  // namespace fptest
