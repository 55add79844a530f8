// Training prices and offers as one table: every refusal and every offer of the skill, spell
// and attribute offers by case, the gold rules, the kind-5 rules and the scaled prices; the
// list prices; the confirming entry reaching the shown tab's training action.
#include <gtest/gtest.h>

#include <functional>

#include "character_screens_fixture.h"

namespace kittest {
namespace {

// Plants members, skills, spells and price factors in memory, calls the training offers and
// list-price functions, and checks what they announce and store. Each test creates one member and
// makes it the shown one before asking for a price. An offer ends in a refusal text, in a window
// with two entries, or in neither, and the fixture's lists of refusals, offers and entries catch
// which. The prices are also read back from fixed words. The last test follows the confirming
// entry from the menu word to the tab that does the training.
class TrainingOffersTest : public CharacterScreensTest {
public:
    // What the table's planting steps set.
    using CharacterScreensTest::give_spells;
    using CharacterScreensTest::skills_;
    using CharacterScreensTest::spell;
    using CharacterScreensTest::stat_cap_;
    using CharacterScreensTest::stat_cost_;

protected:
    void SetUp() override {
        CharacterScreensTest::SetUp();
        // Four pairs of factors, the first of each used for kind 3 and the second for kind 5:
        // skill offers, spell offers, skill list prices, spell list prices. The skill and spell
        // pairs differ between offer and list, so a factor from the wrong pair changes the result:
        // a skill cost of 10 is 15 in an offer and 30 in the list.
        kit::wf32(0x800CFF28, 1.5f);
        kit::wf32(0x800CFF2C, 2.0f);
        kit::wf32(0x800D0158, 1.0f);
        kit::wf32(0x800D015C, 0.5f);
        kit::wf32(0x800CFF00, 3.0f);
        kit::wf32(0x800CFF04, 4.0f);
        kit::wf32(0x800D0130, 2.0f);
        kit::wf32(0x800D0134, 0.25f);
    }
    // A tab panel record as the offers read it: the member byte at +0x88.
    static uint32_t bare_panel() {
        const uint32_t p = kit::alloc(0x90, 8);
        // Member 0 is the only one the tests create. The attribute offer can't use this block,
        // because it needs a list with a highlighted row.
        kit::w8(p + 0x88, 0);
        return p;
    }
};

// One row of the table: what is planted, which offer is called and what must come out. A refusal
// or window string is the text's number followed by the values put in it, so "T518 150 30" is text
// 518 with 150 experience and 30 gold. Leaving both empty demands that nothing is shown at all.
struct OfferCase {
    const char* name;
    uint8_t kind;
    // The experience the member can spend and the gold at hand. Rows sit on both sides of the
    // limit: 150 experience meets a price of 150 and 149 does not.
    uint32_t spend, gold;
    bool charged;
    std::function<void(TrainingOffersTest&, uint32_t member)> plant;
    char offer;  // 'k' skill, 's' spell, 'a' attribute
    // Passed on to the skill and spell offers only; the attribute rows leave both at 0. A rank
    // equal to the limit is already refused.
    uint32_t id, limit;
    std::string refusal, window;
    // The price words after the call, compared on refusals too. A skill refused for its rank still
    // leaves its prices there, while a spell refused before it is priced leaves 0 in both.
    uint32_t gold_word, experience_word;
};

TEST_F(TrainingOffersTest, RefusalsAndOffersByCase) {
    // Plants skill 3 in the record that the member's word at +0x1C points to. Rank -1 gives the
    // "cannot learn" refusal and rank 10 the one for the maximum.
    const auto skill = [](int32_t rank, uint32_t xp, uint32_t gold, bool maxed = false) {
        return [=](TrainingOffersTest& t, uint32_t m) {
            auto& r = t.skills_[kit::r32(m + 0x1C)];
            r.rank[3] = rank;
            r.experience[3] = xp;
            r.gold[3] = gold;
            r.maxed[3] = maxed;
        };
    };
    // The member's magic skill (11) at `magic`; known spells and the trainer's list.
    const auto spells = [](int32_t magic, std::vector<std::tuple<uint16_t, uint8_t, uint8_t, uint8_t>> known,
                           std::vector<std::tuple<uint16_t, uint8_t, uint8_t, uint8_t>> trainer, uint8_t school = 0) {
        return [=](TrainingOffersTest& t, uint32_t m) {
            t.skills_[kit::r32(m + 0x1C)].rank[11] = magic;
            // The member's school, compared with the school of a new spell. A member of school 3
            // is refused a spell of school 2 but offered one of school 4, which is open to any
            // school.
            kit::w8(kit::r32(m + 0x14) + 1, school);
            std::vector<uint32_t> k, tr;
            for (const auto& [id, rank, sc, needs] : known) k.push_back(t.spell(id, rank, sc, needs));
            for (const auto& [id, rank, sc, needs] : trainer) tr.push_back(t.spell(id, rank, sc, needs));
            // Which list holds the spell decides its price. A known spell of rank 2 costs (2 + 1)
            // x 100 = 300 experience, while one found only in the trainer's list is priced as rank
            // 0, 100 experience and 200 gold, although its entry there says rank 3.
            t.give_spells(m, k);
            kit::w32(kTrainerSpells, spell_list(tr));
        };
    };
    // Sets attribute 1, the row highlighted before the attribute offer is called.
    const auto stat = [](uint32_t cost, bool cap) {
        return [=](TrainingOffersTest& t, uint32_t) {
            t.stat_cost_[1] = cost;
            t.stat_cap_[1] = cap;
        };
    };
    const OfferCase cases[] = {
        // Skills: prices are the cost x 1.5 (kind 5: x 2).
        {"skill cannot learn", 3, 1000, 1000, true, skill(-1, 10, 5), 'k', 3, 9, "T513", "", 200, 15},
        {"skill at the trainer's limit", 3, 1000, 1000, true, skill(4, 10, 5), 'k', 3, 4, "T514", "", 5, 15},
        {"skill at the maximum", 3, 1000, 1000, true, skill(10, 10, 5), 'k', 3, 255, "T515", "", 5, 15},
        {"skill with gold", 3, 1000, 1000, true, skill(2, 100, 30), 'k', 3, 9, "", "T518 150 30", 30, 150},
        {"skill rank 0 costs 200 gold", 3, 1000, 1000, true, skill(0, 100, 30), 'k', 3, 9, "", "T518 150 200", 200, 150},
        {"skill rank 0 gold waived", 3, 1000, 1000, false, skill(0, 100, 30), 'k', 3, 9, "", "T519 150", 0, 150},
        {"skill experience equal is enough", 3, 150, 1000, true, skill(2, 100, 30), 'k', 3, 9, "", "T518 150 30", 30, 150},
        {"skill short of experience", 3, 149, 1000, true, skill(2, 100, 30), 'k', 3, 9, "T516 150 30", "", 30, 150},
        {"skill short of gold", 3, 1000, 29, true, skill(2, 100, 30), 'k', 3, 9, "T516 150 30", "", 30, 150},
        {"skill short, gold waived", 3, 10, 0, false, skill(2, 100, 30), 'k', 3, 9, "T517 150", "", 0, 150},
        {"skill kind 5 asks no gold", 5, 1000, 0, true, skill(0, 100, 30), 'k', 3, 255, "", "T519 200", 0, 200},
        {"skill kind 5 short", 5, 199, 0, true, skill(2, 100, 30), 'k', 3, 255, "T517 200", "", 30, 200},
        // Spells: prices are (rank + 1) x 100 (kind 5: x 0.5); the rank value is the gold.
        {"spell without magic", 3, 1000, 1000, true, spells(-1, {}, {}), 's', 0x1201, 9, "T498", "", 0, 0},
        {"spell at the trainer's limit", 3, 1000, 1000, true, spells(1, {{0x1201, 4, 4, 0}}, {}), 's', 0x1201, 4, "T499", "", 0, 0},
        {"spell at its maximum", 3, 1000, 1000, true, spells(1, {{0x1201, 10, 4, 0}}, {}), 's', 0x1201, 255, "T552", "", 0, 0},
        {"spell known", 3, 1000, 1000, true, spells(1, {{0x1201, 2, 4, 0}}, {}), 's', 0x1201, 9, "", "T504 300 20", 20, 300},
        {"spell new needs more magic", 3, 1000, 1000, true, spells(1, {}, {{0x1202, 3, 4, 2}}), 's', 0x1202, 9, "T500", "", 0, 0},
        {"spell new of another school", 3, 1000, 1000, true, spells(2, {}, {{0x1202, 3, 2, 2}}, 3), 's', 0x1202, 9, "T501", "", 0, 0},
        {"spell new of any school costs 200 gold", 3, 1000, 1000, true, spells(2, {}, {{0x1202, 3, 4, 2}}, 3), 's', 0x1202, 9,
         "", "T504 100 200", 200, 100},
        {"spell new gold waived", 3, 1000, 1000, false, spells(2, {}, {{0x1202, 3, 0, 0}}), 's', 0x1202, 9, "", "T505 100", 0, 100},
        {"spell short with gold", 3, 99, 1000, true, spells(2, {}, {{0x1202, 3, 0, 0}}), 's', 0x1202, 9, "T502 100 200", "", 200, 100},
        {"spell short, gold waived", 3, 99, 1000, false, spells(2, {}, {{0x1202, 3, 0, 0}}), 's', 0x1202, 9, "T503 100", "", 0, 100},
        {"spell kind 5 asks no gold", 5, 50, 0, true, spells(2, {}, {{0x1202, 3, 0, 0}}), 's', 0x1202, 255, "", "T505 50", 0, 50},
        {"spell kind 5 short", 5, 49, 0, true, spells(2, {}, {{0x1202, 3, 0, 0}}), 's', 0x1202, 255, "T503 50", "", 200, 50},
        {"spell in neither list", 3, 1000, 1000, true, spells(2, {}, {{0x1202, 3, 0, 0}}), 's', 0x1299, 9, "", "", 0, 0},
        // Attributes: experience only, unscaled, in any kind.
        {"attribute at its cap", 3, 1000, 0, true, stat(70, true), 'a', 0, 0, "T510", "", 0, 70},
        {"attribute short", 5, 69, 0, true, stat(70, false), 'a', 0, 0, "T511 70", "", 0, 70},
        {"attribute offered", 4, 70, 0, false, stat(70, false), 'a', 0, 0, "", "T512 70", 0, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = members(1, c.spend, c.gold);
        kit::w8(kShown, 0);
        kit::w8(kKind, c.kind);
        gold_charged_ = c.charged;
        skills_.clear();
        // Drops the previous row's trainer list. This has to come before the planting step, which
        // for spell rows puts a new list here.
        kit::w32(kTrainerSpells, 0);
        c.plant(*this, m[0]);
        refusals_.clear();
        offers_.clear();
        offer_entries_.clear();
        // The windows of earlier rows are still counted, so only the difference belongs to this
        // row.
        const size_t windows_before = windows().size();
        uint32_t gold_word = 0x800DEA30, xp_word = 0x800DEA34;
        if (c.offer == 'k') {
            kit::call(game::SkillTrainingOffer, bare_panel(), c.id, c.limit);
        } else if (c.offer == 's') {
            kit::call(game::SpellTrainingOffer, bare_panel(), c.id, c.limit);
            gold_word = 0x800DEA40, xp_word = 0x800DEA44;
        } else {
            // The attribute offer takes its attribute from the highlighted row of a real panel.
            // The arguments 77 and 88 are arbitrary and must not turn up in the text or in the
            // entry.
            const uint32_t p = kit::call(game::AttributesPanelInit, new_widget(164)).u32();
            kit::w16(kit::r32(kit::r32(p + 0x80) + game::mem::widget::class_data) + game::mem::list_data::highlight, 1);
            kit::call(game::AttributeTrainingOffer, p, 77, 88);
            xp_word = 0x800DEA50;
        }
        EXPECT_EQ(refusals_, c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal});
        EXPECT_EQ(offers_, c.window.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.window});
        EXPECT_EQ(windows().size() - windows_before, c.window.empty() ? 0u : 1u);
        // Attributes cost experience only, and here gold_word would still name the skill offer's
        // word.
        if (c.offer != 'a') { EXPECT_EQ(kit::r32(gold_word), c.gold_word) << "gold price word"; }
        EXPECT_EQ(kit::r32(xp_word), c.experience_word) << "experience price word";
        if (!c.window.empty()) {
            ASSERT_EQ(offer_entries_.size(), 2u);
            const uint32_t yes = offer_entries_[0];
            EXPECT_EQ(text_of(yes), "T31");
            EXPECT_EQ(text_of(offer_entries_[1]), "T32");
            EXPECT_EQ(kit::r32(yes + 0x18), 0x80037C70u) << "the confirming entry's callback";
            EXPECT_EQ(kit::r32(offer_entries_[1] + 0x18), 0u);
            // What the entry hands to the training action: for a skill or spell the id in the half
            // word and member 0 in the byte, for an attribute 0 in the half word and the
            // attribute, 1, in the byte.
            const uint16_t id = c.offer == 'a' ? 0 : static_cast<uint16_t>(c.id);
            EXPECT_EQ(kit::r16(yes + game::mem::widget::half_5e), id);
            EXPECT_EQ(kit::r8(yes + game::mem::widget::byte_5c), c.offer == 'a' ? 1 : 0) << "the member, the attribute or the place";
        }
    }
}

TEST_F(TrainingOffersTest, ListPrices) {
    const auto m = members(1);
    kit::w8(kShown, 0);
    auto& r = skills_[kit::r32(m[0] + 0x1C)];
    // Costs by skill code. Code 258 gives 20 x 3 = 60, the maxed code 512 gives 0xFFFFFFFF for no
    // price, and code 769, which has no cost planted, gives 0.
    r.experience = {{3, 10}, {256 + 2, 20}, {512, 30}};
    r.maxed[256 + 2] = false;
    r.maxed[512] = true;
    const struct {
        uint8_t kind;
        uint32_t code, price;
    } skill_cases[] = {{3, 3, 30}, {5, 3, 40}, {3, 256 + 2, 60}, {3, 512, 0xFFFFFFFFu}, {3, 3 * 256 + 1, 0}};
    for (const auto& c : skill_cases) {
        kit::w8(kKind, c.kind);
        EXPECT_EQ(kit::call(game::func_80037AC4, bare_panel(), c.code).u32(), c.price) << c.code;
    }
    // Rank 2 gives 300 x 2 = 600, or 300 x 0.25 = 75 for kind 5. Rank 10 and an id in neither list
    // both give 0xFFFFFFFF.
    give_spells(m[0], {spell(0x1201, 2), spell(0x1203, 10)});
    const uint32_t trainer = spell(0x1202, 6);
    kit::w32(kTrainerSpells, spell_list({trainer}));
    const struct {
        uint8_t kind;
        uint16_t id;
        uint32_t price;
    } spell_cases[] = {{3, 0x1201, 600}, {5, 0x1201, 75}, {3, 0x1203, 0xFFFFFFFFu}, {3, 0x1202, 200},
                       {3, 0x1299, 0xFFFFFFFFu}};
    for (const auto& c : spell_cases) {
        kit::w8(kKind, c.kind);
        EXPECT_EQ(kit::call(game::func_8003900C, bare_panel(), c.id).u32(), c.price) << std::hex << c.id;
    }
    // The trainer's spell was priced as rank 0, 100 x 2 = 200, where its own rank 6 would have
    // given 1400. The shared entry must still hold 6 afterwards.
    EXPECT_EQ(kit::r8(trainer + 0x14), 6) << "the rank byte is put back";
}

// Price u32 -> f32 x factor -> u32: amounts past 2^31 and the float's rounding.
TEST_F(TrainingOffersTest, ScaledPricesGoThroughSinglePrecision) {
    const auto m = members(1);
    kit::w8(kShown, 0);
    kit::w8(kKind, 3);
    // Floats near 2^31 and above are 256 apart, so 0x80000001 falls to 0x80000000, while
    // 3000000000 is a multiple of 256 and survives, provided it is converted as unsigned. In the
    // last row, rounding the cost up to 3472331264 would end in 1284762624 instead.
    const struct {
        uint32_t cost;
        float factor;
        uint32_t price;
    } cases[] = {{0x80000001u, 1.0f, 0x80000000u}, {16777217u, 1.0f, 16777216u}, {7, 1.5f, 10}, {3000000000u, 1.0f, 3000000000u},
                 {3472331124u, 0.37f, 1284762496u}};  // one rounding to 3472331008, not two to 3472331264
    for (const auto& c : cases) {
        skills_[kit::r32(m[0] + 0x1C)].experience[3] = c.cost;
        // Replaces the kind-3 list factor from SetUp, so each row brings its own.
        kit::wf32(0x800CFF00, c.factor);
        EXPECT_EQ(kit::call(game::func_80037AC4, bare_panel(), 3).u32(), c.price) << c.cost;
    }
}

TEST_F(TrainingOffersTest, TheConfirmingEntryReachesSlot28OfTheShownTab) {
    members(1);
    kit::w8(kShown, 0);
    kit::w8(kKind, 0);
    const uint32_t screen = character_screen(0, 2);
    // The chain the confirming step follows: menu word, menu, its class data, the page at +4, the
    // character screen at +0x88. The window argument is passed as 0 below, so the tab can only be
    // found this way.
    const uint32_t page = kit::alloc(0x90, 8), data = kit::alloc(8, 8), menu = kit::alloc(124, 8);
    kit::w32(page + 0x88, screen);
    kit::w32(data + 4, page);
    kit::w32(menu + game::mem::widget::class_data, data);
    kit::w32(kMenuWord, menu);
    const uint32_t entry = text_box("yes");
    kit::w16(entry + game::mem::widget::half_5e, 0x0105);
    kit::w8(entry + game::mem::widget::byte_5c, 3);
    // Forgets the calls made while the screen was built, so the count below covers the confirming
    // step alone.
    rec().clear();
    EXPECT_EQ(kit::call(game::TrainingConfirm, 0, entry).u32(), 0u);
    const auto calls = rec().calls_of("TrainAttribute");
    ASSERT_EQ(calls.size(), 1u) << "the attributes tab is shown";
    EXPECT_EQ(calls[0].args[1], 0x0105u);
    EXPECT_EQ(calls[0].args[2], 3u);
}

}  // namespace
}  // namespace kittest
