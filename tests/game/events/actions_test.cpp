// The action callback, codes 32 to 58, and the helpers it shares with the scene code: the
// dialogue box, pauses, gestures and the speaker's actor, the shop, the spell trainer, the
// fight request and joining the party.
#include "scene_fixture.h"
#include "events/hooks.h"
#include "memory/memory.h"

namespace scenetest {
namespace {

// Fixture that holds one running scene with a speaker in focus. SetUp registers two scripts, one
// with two speakers and one with four lines for the random-line action, and begin() starts the
// first. Tests then send codes through act() and compare three things: bytes in the scene record
// or party, the arguments the recorder kept for each called function, and the sounds asked for.
// The recorder keeps adding up within a test, so a test that checks exact calls clears it first.
class ActionTest : public SceneTest {
protected:
    // The scripts must be added before begin(), because begin() starts the scene by the id that
    // add_script returned.
    void SetUp() override {
        SceneTest::SetUp();
        id_ = static_cast<uint32_t>(add_script(two_speakers()));
        Script lines;
        lines.kind = 0;
        lines.lines = {{1, "First"}, {1, "Second"}, {1, "Third"}, {1, "Fourth"}};
        lines_ = static_cast<uint32_t>(add_script(lines));
        begin();
    }
    // Starts the scene with slot 0 held by 0x0205, who has no actor, and slot 1 by 0x0207, whose
    // actor stands at x 10, z 20. Focus on 0x0207 therefore finds an actor, while focus on an id
    // in neither slot finds none. The recorder is cleared last so that the calls made by the start
    // do not count in the test. Key and column name the place that a kept random draw belongs to.
    void begin(uint32_t key = 0x1234, int32_t column = 5) {
        start(id_, 0, 3, 4, column, key);
        speaker_ = actor({10, 1, 20});
        speaker(0, 0x0205, 0);
        speaker(1, 0x0207, speaker_);
        focus(0x0207);
        rec().clear();
    }
    // Frees the record and the text so that begin() can start another scene within the same test.
    // What is stored outside the scene record, such as the chart entries, stays for the next scene
    // to find.
    void end() {
        kit::call(game::FreeSceneRecord);
        kit::call(game::ReleaseSceneText);
    }
    // Kind 0 is a talk on the map and kind 1 a staged scene. Several actions look for their actor,
    // trader or ending in a different place depending on it.
    static void kind(uint8_t k) { kit::w8(scene() + game::mem::scene_record::kind, k); }
    // The dialogue state and script record are looked up again on each call, so act() still works
    // after end() and begin() have replaced the scene.
    static void act(uint32_t code, uint32_t argument = 0) {
        kit::call(game::DialogActionCallback, state(), record(), code, argument);
    }
    // The calls made, but the reference-point lookup every action with an argument makes.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& n : rec_->names())
            if (n != "FindRefPoint") out.push_back(n);
        return out;
    }
    static bool hidden() { return kit::r32(scene() + game::mem::scene_record::box_hidden) != 0; }
    uint32_t money() const { return kit::r32(party_ + game::mem::party::gold); }
    uint32_t id_ = 0, lines_ = 0, speaker_ = 0;
};

using Calls = std::vector<std::vector<uint32_t>>;
using Names = std::vector<std::string>;

// Code 32 sets the flag its argument numbers and 33 clears it. Code 34 ends the scene with outcome
// 1, and 35 starts a fade.
TEST_F(ActionTest, FlagsEndAndFade) {
    act(32, 500);
    EXPECT_EQ(flags_[500], 1u);
    act(33, 500);
    EXPECT_EQ(flags_[500], 0u);
    // A handler is planted so that the zero read afterwards proves that ending the scene removed
    // it.
    kit::w32(game::mem::close_handler, 0x800505A0);
    rec().clear();
    act(34);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 1u);
    EXPECT_EQ(kit::r32(game::mem::close_handler), 0u);
    EXPECT_EQ(calls(), Names{"EndFadingScene"});
    act(35);
    EXPECT_EQ(kit::r16(game::mem::fade_state), 3);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.25f);
    EXPECT_EQ(kit::rf32(game::mem::fade_position), -1.0f);
}

// The party starts with 100 gold: 100 + 25 = 125, and 125 - 125 = 0, so paying the very last coin
// is allowed. The sound list is not cleared between steps, which is why each expectation repeats
// the earlier sounds.
TEST_F(ActionTest, MoneyComesAndGoesWithItsSounds) {
    act(36, 25);
    EXPECT_EQ(money(), 125u);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{1837});
    // The first voice of the sound manager holds the coin sound, centred and with a limited
    // lifetime.
    const uint32_t v = ev::voice_at(kit::rdram(), game::mem::sound_manager, 0);
    EXPECT_EQ(kit::rs16(v + game::mem::sound_voice::lifetime), 300);
    EXPECT_EQ(kit::rf32(v + game::mem::sound_voice::emitter + game::mem::map_object::data + game::mem::sound_play_block::gain), 0.5f);  // the effect volume
    EXPECT_EQ(kit::rf32(v + game::mem::sound_voice::emitter + game::mem::map_object::data + game::mem::sound_play_block::pan), 0.0f);
    act(37, 125);
    EXPECT_EQ(money(), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1837, 1838}));
    // Short of money: nothing at all, no sound.
    act(37, 1);
    EXPECT_EQ(money(), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1837, 1838}));
}

// Code 38 goes straight to the inventory the party points to, with a count of 1. Codes 39 and 48
// pass the party itself and leave the search for the item or member to the called function.
TEST_F(ActionTest, ItemsGoToTheInventoryOrComeFromTheParty) {
    act(38, 0x0A01);
    EXPECT_EQ(args_of("InventoryAdd"), (Calls{{kit::r32(party_ + game::mem::party::inventory), 0x0A01, 1}}));
    act(39, 0x0A02);
    EXPECT_EQ(args_of("PartyTakeItem"), (Calls{{party_, 0x0A02}}));
    act(48, 0x0102);
    EXPECT_EQ(args_of("PartyLeave"), (Calls{{party_, 0x0102}}));
}

// Code 40 passes 1 as the last argument of the move and 41 passes 0. A missing point turns into
// the actor's own x and z, here 10 and 20, so the move is still made but leads nowhere. Without an
// actor there is no move. In each case the box must end up hidden and out of the window list.
TEST_F(ActionTest, WalksHideTheBoxEvenTowardAMissingPoint) {
    point(0x44, {7, 0, 9});
    const struct {
        const char* what;
        uint32_t code, point;
        bool speaker;
        Calls moves;
    } cases[] = {
        {"to the point, held", 40, 0x44, true, {{0, bits(7), bits(9), bits(1.0f), 1}}},
        {"to the point", 41, 0x44, true, {{0, bits(7), bits(9), bits(1.0f), 0}}},
        {"missing point: stays where it stands", 40, 0x45, true, {{0, bits(10), bits(20), bits(1.0f), 1}}},
        {"missing point, no speaker", 41, 0x45, false, {}},
        {"no speaker", 41, 0x44, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec().clear();
        // The case before took the box off the screen, so it is put back first: shown, marked as
        // listed and in the window list. Without this the checks for its removal would pass on
        // what the last case left behind.
        kit::w32(scene() + game::mem::scene_record::box_hidden, 0);
        kit::w32(box_ + game::mem::menu_builder::listed, 1);
        if (!box_in_list()) kit::call(game::WidgetListAppend, windows_, box_widget_);
        // 0x0300 sits in neither speaker slot, so the lookup gives no actor.
        focus(c.speaker ? 0x0207 : 0x0300);
        act(c.code, c.point);
        Calls want = c.moves;
        // The tables hold 0 in the actor's place, and the real address is filled in here.
        for (auto& m : want) m[0] = speaker_;
        EXPECT_EQ(args_of("ActorMoveTo"), want);
        EXPECT_TRUE(hidden());
        EXPECT_FALSE(box_in_list());
        EXPECT_EQ(kit::r32(box_ + game::mem::menu_builder::listed), 0u);
        EXPECT_EQ(args_of("BoxHideStep"), (Calls{{box_}}));
    }
}

// A probe in the walk slot: it sees the point in s3 and the actor in s5, and its 1 leaves the
// walk out.
uint32_t g_walk_s3 = 0, g_walk_s5 = 0;

// The hook replaces only the move: a result of 1 skips ActorMoveTo, yet the box is hidden all the
// same. The lambda captures nothing, so it hands the registers it saw to the test through the two
// globals.
TEST_F(ActionTest, TheWalkHookMayLeaveTheWalkOut) {
    const uint32_t p = point(0x44, {7, 0, 9});
    game::hooks::set(game::hooks::events::morva_dialogue_walk_fallback, [](uint8_t*, recomp_context* ctx) -> uint32_t {
        g_walk_s3 = static_cast<uint32_t>(ctx->gpr[reg::s3]);
        g_walk_s5 = static_cast<uint32_t>(ctx->gpr[reg::s5]);
        return 1;
    });
    act(41, 0x44);
    EXPECT_EQ(g_walk_s3, p);
    EXPECT_EQ(g_walk_s5, speaker_);
    EXPECT_EQ(count_of("ActorMoveTo"), 0u);
    EXPECT_TRUE(hidden());
}

// A gesture writes the animation number to the actor, marks the gesture as running and as new, and
// remembers the actor. WaitForGesture later uses the new mark. Which actor is meant depends on the
// scene's kind.
TEST_F(ActionTest, GesturesGoToTheSpeaker) {
    // A staged scene: the speaker in focus.
    act(42, 4);
    EXPECT_EQ(kit::r16(speaker_ + game::mem::actor::anim), 4);
    EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::gesture), 1);
    EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::gesture_new), 1);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::gesture_actor), speaker_);
    // A talk on the map: the party's own figure (entity 153) or the person talked to.
    kind(0);
    // The talk object's first word points to the person talked to, and the first word of the field
    // state to the party's figure.
    const uint32_t party_actor = actor({0, 0, 0}), person = actor({1, 1, 1}), talk = kit::alloc(84);
    kit::w32(game::mem::field_state, party_actor);
    kit::w32(talk, person);
    kit::w32(scene() + game::mem::scene_record::object, talk);
    // 0x0299 has entity 0x99 = 153 in its low byte and picks the party's figure. 0x0207 picks the
    // person. 0x0107 has the same low byte but another high byte, and no actor is found.
    const struct {
        uint16_t speaker;
        uint32_t actor;
    } cases[] = {{0x0299, party_actor}, {0x0207, person}, {0x0107, 0}};
    for (const auto& c : cases) {
        // Zeroed before each case, so the address found afterwards was written by this case and
        // not by the one before.
        kit::w32(scene() + game::mem::scene_record::gesture_actor, 0);
        kit::w16(state() + game::mem::dialog_state::slots + game::mem::dialog_slot::speaker, c.speaker);
        act(42, 5);
        EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::gesture_actor), c.actor) << c.speaker;
        // With no actor there is no animation field to read, only the zero address checked above.
        if (c.actor != 0) {
            EXPECT_EQ(kit::r16(c.actor + game::mem::actor::anim), 5);
        }
    }
}

TEST_F(ActionTest, SoundsByTheirNumber) {
    act(43, 3);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{2003});
}

// The row is found by the id in focus, 0x0207, so the goods of 0x0201 must not appear. Each good
// is an item, a count and a price step. 0x0A02 is left out for its count of 0, and the third entry
// because its item is 0. A 0 among the extras is skipped too, and the other extras come in with a
// count of 1.
TEST_F(ActionTest, AShopPricesItsGoodsAndAddsTheExtrasOnce) {
    shop_rows({{0x0201, {{{0x0C01, 1, 0}}, {}}},
               {0x0207, {{{0x0A01, 2, 1}, {0x0A02, 0, 3}, {0, 4, 3}, {0x0A03, 1, 3}}, {0x0B01, 0, 0x0B03}}}});
    prices_ = {{0x0A01, 100}, {0x0A02, 50}, {0x0A03, 7}};
    act(44);
    ASSERT_EQ(count_of("OpenShop"), 1u);
    // The address of the goods inventory is known only from the call, so it is taken from there
    // and then used to check the adds and the stock.
    const uint32_t goods = args_of("OpenShop")[0][0];
    EXPECT_EQ(args_of("OpenShop")[0], (std::vector<uint32_t>{goods, 0, 0x0207}));
    EXPECT_EQ(kit::r16(game::mem::trader_id), 0x0207);
    EXPECT_EQ(args_of("InventoryAdd"), (Calls{{goods, 0x0A01, 2}, {goods, 0x0A03, 1}, {goods, 0x0B01, 1}, {goods, 0x0B03, 1}}));
    // The entries stand in the order they were added: two priced goods, then the extras. Step 1
    // multiplies by 1.5 and step 3 by 2.0.
    const auto& held = inventories_[goods];
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(kit::r16(held[0].second.item + game::mem::item_base::price), 150);  // 100 x 1.5
    EXPECT_EQ(kit::r16(held[1].second.item + game::mem::item_base::price), 14);   // 7 x 2.0
    EXPECT_EQ(kit::r16(held[2].second.item + game::mem::item_base::price), 0);    // extras keep their price
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 7u);
    // The scene is ended last, after the shop has been given its goods.
    EXPECT_EQ(calls().back(), "EndFadingScene");
}

// A trader with no row still gets a shop, only with nothing added to it. In a talk on the map the
// id comes from the actor of the person talked to, so the focus on 0x0207 no longer counts and the
// row of 0x0201 supplies one good and one extra.
TEST_F(ActionTest, ATraderWithoutARowOpensAnEmptyShop) {
    shop_rows({{0x0201, {{{0x0C01, 1, 0}}, {0x0C02}}}});
    act(44);
    EXPECT_EQ(count_of("InventoryAdd"), 0u);
    ASSERT_EQ(count_of("OpenShop"), 1u);
    EXPECT_EQ(args_of("OpenShop")[0][2], 0x0207u);
    // In a talk on the map the trader is the person talked to; no trader, no shop.
    kind(0);
    const uint32_t person = actor({0, 0, 0}), talk = kit::alloc(84);
    kit::w16(person + game::mem::actor::timing_id, 0x0201);
    kit::w32(talk, person);
    kit::w32(scene() + game::mem::scene_record::object, talk);
    rec().clear();
    act(44);
    EXPECT_EQ(args_of("OpenShop")[0][2], 0x0201u);
    EXPECT_EQ(count_of("InventoryAdd"), 2u);
    // Both the talked-to person and the focus are taken away, which leaves no id to open a shop
    // for.
    kit::w32(scene() + game::mem::scene_record::object, 0);
    focus(0);
    rec().clear();
    act(44);
    EXPECT_EQ(count_of("OpenShop"), 0u);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 7u);
}

// The request copies twelve enemy ids and the flags from the dialogue state into the fight setup.
// Flag a becomes the kind, b the battleground and c the formation. Unused ids are copied as 0.
TEST_F(ActionTest, TheFightRequestTakesTheGatheredIdsAndParameters) {
    // The fill value makes stray writes visible. It is laid down once, before the loop, so the
    // bytes outside the request have to survive all four requests.
    for (uint32_t a = game::mem::fight_state; a < game::mem::fight_state + 0x34; a++) kit::w8(a, 0xEE);
    const std::vector<uint16_t> ids{0x0301, 0x0302, 0x0405};
    for (uint32_t i = 0; i < ids.size(); i++) kit::w16(state() + game::mem::dialog_state::list + 2 * i, ids[i]);
    kit::w16(state() + game::mem::dialog_state::list + 2 * 12, 0x0999);  // past the 12 ids: not part of the request
    kit::w8(state() + game::mem::dialog_state::flag_a, 4);
    kit::w8(state() + game::mem::dialog_state::flag_c, 6);
    // Battleground 27 is kept, while 30 and 255 become 0, so too high a number falls back to 0 and
    // is not passed on. The placed byte is 0 for a staged scene of kind 1 and 1 for kinds 0 and 3.
    const struct {
        uint8_t flag_b, kind, want_b, want_not_staged;
    } cases[] = {{30, 1, 0, 0}, {27, 1, 27, 0}, {0, 0, 0, 1}, {255, 3, 0, 1}};
    for (const auto& c : cases) {
        kit::w8(state() + game::mem::dialog_state::flag_b, c.flag_b);
        kind(c.kind);
        act(45);
        const uint32_t e = game::mem::fight_state, f = game::mem::fight_setup;
        namespace fs = game::mem::fight_setup_record;
        EXPECT_EQ(kit::r8(game::mem::fight_pending), 1);
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(kit::r16(f + fs::enemies + 2 * i), i < ids.size() ? ids[i] : 0) << i;
        EXPECT_EQ(kit::r8(f + fs::kind), 4);
        EXPECT_EQ(kit::r8(f + fs::battleground), c.want_b) << int(c.flag_b);
        EXPECT_EQ(kit::r8(f + fs::formation), 6);
        EXPECT_EQ(kit::r8(f + fs::placed), c.want_not_staged) << int(c.kind);
        EXPECT_EQ(kit::r8(e), 0xEE);  // the state byte and the turn phase are the world's
        EXPECT_EQ(kit::r8(e + 0x2E), 0xEE);
        for (uint32_t a = e + 0x1C; a < e + 0x2A; a++) EXPECT_EQ(kit::r8(a), 0xEE) << a - e;  // past the 24 bytes
        EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 2u);
    }
}

// The low byte of 0x0207 selects entity row 7. Its five spell slots may have gaps, marked 0xFFFF,
// and each slot has its rank at the same index. The list is packed, but each spell keeps the rank
// of its own slot: slots 0, 2 and 4 give ranks 1, 3 and 5, not 1, 2 and 3.
TEST_F(ActionTest, ATrainerOffersTheSpellsOfItsRow) {
    const uint32_t row = entity_rows_ + game::combat::entity_size * 7;  // 0x0207
    const uint16_t spells[5] = {0x0301, 0xFFFF, 0x0303, 0xFFFF, 0x0305};
    for (uint32_t i = 0; i < 5; i++) {
        kit::w16(row + game::mem::character_row::spells + 2 * i, spells[i]);
        kit::w8(row + game::mem::character_row::spell_ranks + i, static_cast<uint8_t>(i + 1));
    }
    act(46);
    ASSERT_EQ(count_of("InitTrainer"), 1u);
    const uint32_t trainer = args_of("InitTrainer")[0][0];
    EXPECT_EQ(args_of("InitTrainer")[0][1], 0x0207u);
    ASSERT_EQ(count_of("AllocSpellList"), 1u);
    const uint32_t list = args_of("AllocSpellList")[0][0];
    EXPECT_EQ(args_of("AllocSpellList")[0][1], 3u);
    // The list starts with a pointer to an array of spell pointers, followed by the number of
    // spells as a byte at +4.
    EXPECT_EQ(kit::r8(list + 4), 3);
    const auto inits = args_of("InitSpell");
    ASSERT_EQ(inits.size(), 3u);
    const uint32_t entries = kit::r32(list);
    const std::vector<std::pair<uint32_t, uint32_t>> want{{0x0301, 1}, {0x0303, 3}, {0x0305, 5}};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(inits[i][0], kit::r32(entries + 4 * i)) << i;
        EXPECT_EQ(inits[i][1], want[i].first) << i;
        EXPECT_EQ(inits[i][2], want[i].second) << i;
    }
    EXPECT_EQ(args_of("OpenTrainer"), (Calls{{trainer, list}}));
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 5u);

    // All five -1: the trainer screen without a list.
    for (uint32_t i = 0; i < 5; i++) kit::w16(row + game::mem::character_row::spells + 2 * i, 0xFFFF);
    rec().clear();
    act(46);
    EXPECT_EQ(count_of("AllocSpellList"), 0u);
    EXPECT_EQ(args_of("OpenTrainer")[0][1], 0u);
}

// PartyJoin is called in all three cases. The joined mark needs both a talk on the map and a
// successful join: a refusal leaves it 0, and so does a join in a staged scene.
TEST_F(ActionTest, JoiningMarksATalkPartner) {
    const struct {
        uint8_t kind;
        uint32_t ok;
        uint8_t joined;
    } cases[] = {{0, 1, 1}, {0, 0, 0}, {1, 1, 0}};
    for (const auto& c : cases) {
        kind(c.kind);
        join_ok_ = c.ok;
        kit::w8(scene() + game::mem::scene_record::joined, 0);
        rec().clear();
        act(47, 0x0209);
        EXPECT_EQ(args_of("PartyJoin"), (Calls{{party_, 0x0209}}));
        EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::joined), c.joined) << int(c.kind) << c.ok;
    }
}

// Code 49 halts the game, and the value checked is the caller address the crash reports. The
// ASSERT comes first because the optional is empty if nothing crashed.
TEST_F(ActionTest, ActionFortyNineStopsTheGame) {
    const auto caller = kit::crashed([&] { act(49); });
    ASSERT_TRUE(caller.has_value());
    EXPECT_EQ(*caller, 0x8004F7B8u);
}

// The draw is kept as a fraction in a chart entry under the scene's place, outside the scene
// record. A later scene at the same place reuses the fraction and so picks the same line.
TEST_F(ActionTest, ARandomLineIsTheSameForTheSamePlace) {
    kit::wf32(game::mem::fraction_span, 1.0f);
    const auto shown = [] {
        const uint32_t s = d::slot_address(state(), 0);
        return kit::read_string(kit::r32(s + game::mem::dialog_slot::text));
    };
    // 60 out of 100 is 0.6, and 0.6 x 4 lines = 2.4, which truncates to index 2.
    draws_ = {60};  // 0.6 of the span: the third of four lines
    act(50, lines_);
    EXPECT_EQ(shown(), "Third");
    EXPECT_EQ(args_of("RandomInRange"), (Calls{{0, 100}}));
    ASSERT_EQ(kit::r8(game::mem::chart_count), 1u);
    EXPECT_EQ(kit::r8(game::mem::chart_slots + game::mem::chart_entry::kind), 9);
    EXPECT_EQ(kit::r32(game::mem::chart_slots + game::mem::chart_entry::value), bits(0.6f));
    // The item goes to the free queue.
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + game::mem::free_queue::count), 1);
    EXPECT_EQ(kit::r16(game::mem::far_cells_free_queue + 4), 5);
    kit::call(game::AgeChartEntries);

    // The same key and column again. The prepared draw of 10 would give 0.1 x 4 = 0.4 and so the
    // first line; getting the third shows that the kept fraction was used instead.
    end();
    begin();
    draws_ = {10};
    act(50, lines_);
    EXPECT_EQ(shown(), "Third");
    EXPECT_EQ(kit::r8(game::mem::chart_slots + game::mem::chart_entry::lifetime), 10);
    // Another place draws its own; the whole span is the last line.
    end();
    begin(0x1234, 6);
    // 100 gives the fraction 1.0, and 1.0 x 4 = 4 is one past the last index, so the choice has to
    // be held to index 3.
    draws_ = {100};
    act(50, lines_);
    EXPECT_EQ(shown(), "Fourth");
    // Without a place key nothing is kept.
    end();
    begin(ev::no_key);
    draws_ = {0};
    act(50, lines_);
    EXPECT_EQ(shown(), "First");
    // One entry for each of the two columns; the scene without a key added no third.
    EXPECT_EQ(kit::r8(game::mem::chart_count), 2u);
}

// The model found for the item goes into slot 0 of the speaker's actor. A model of 0xFFFFFFFF
// means there is none, and the call count stays at 1. Code 52 empties the same slot. With no actor
// in focus neither code calls anything.
TEST_F(ActionTest, HeldItemsNeedAnActor) {
    act(51, 0x0705);
    EXPECT_EQ(args_of("ActorSetSlot"), (Calls{{speaker_, 0, 77}}));
    held_model_ = 0xFFFFFFFF;
    act(51, 0x0705);
    EXPECT_EQ(count_of("ActorSetSlot"), 1u);
    act(52);
    EXPECT_EQ(args_of("ActorReleaseSlot"), (Calls{{speaker_, 0}}));
    focus(0x0300);
    rec().clear();
    act(51, 0x0705);
    act(52);
    EXPECT_EQ(calls(), Names{});
}

// Both kinds of scene rest the party and end, but by different ways: a staged scene through
// EndFadingScene without starting a fade, a talk on the map through EndNpcTalk with one.
TEST_F(ActionTest, RestingEndsTheSceneAndFadesATalk) {
    act(54);
    EXPECT_EQ(args_of("PartyRest"), (Calls{{party_, 0}}));
    EXPECT_EQ(kit::r32(scene() + 0xB0), 1u);  // the rest flag's place in the record
    EXPECT_EQ(kit::r16(game::mem::fade_state), 0);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::outcome), 1u);
    EXPECT_EQ(calls().back(), "EndFadingScene");
    // A talk on the map: the record's kind 0 fades.
    kit::w8(record() + game::mem::dialog_tree::replay, 0);
    kind(0);
    // Set to a half so that the 0 read below proves the fade starts from the beginning.
    kit::wf32(game::mem::fade_level, 0.5f);
    rec().clear();
    act(54);
    EXPECT_EQ(kit::r16(game::mem::fade_state), 2);
    EXPECT_EQ(kit::rf32(game::mem::fade_level), 0.0f);
    EXPECT_EQ(kit::rf32(game::mem::fade_speed), 0.125f);
    EXPECT_EQ(calls().back(), "EndNpcTalk");
}

// The focus id must belong to a party member. For 0x0999 no member is found, and neither the
// experience nor the sound follows; both counts stay at the 1 from before.
TEST_F(ActionTest, ExperienceGoesToTheMemberInFocus) {
    focus(0x0102);
    act(56, 40);
    EXPECT_EQ(args_of("AddExperience"), (Calls{{member_with(0x0102), 40}}));
    EXPECT_EQ(sounds(), std::vector<uint32_t>{1511});
    focus(0x0999);
    act(56, 40);
    EXPECT_EQ(count_of("AddExperience"), 1u);
    EXPECT_EQ(sounds().size(), 1u);
}

// 30 - 10 leaves 20, and a tick of exactly 20 ends the pause: reaching zero is enough. Only then
// is the box shown again and the choice asked for, once.
TEST_F(ActionTest, APauseEndsWhenTheElapsedTicksReachWhatIsLeft) {
    act(57, 30);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::paused), 1u);
    EXPECT_EQ(kit::r16(scene() + game::mem::scene_record::pause_ticks), 30);
    EXPECT_TRUE(hidden());
    kit::call(game::TickDialoguePause, 10);
    EXPECT_EQ(kit::r16(scene() + game::mem::scene_record::pause_ticks), 20);
    EXPECT_EQ(count_of("BoxChoice"), 0u);
    kit::call(game::TickDialoguePause, 20);
    EXPECT_EQ(kit::r16(scene() + game::mem::scene_record::pause_ticks), 0);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::paused), 0u);
    EXPECT_FALSE(hidden());
    EXPECT_EQ(args_of("BoxChoice"), (Calls{{box_}}));
    // No pause running: nothing.
    kit::call(game::TickDialoguePause, 5);
    EXPECT_EQ(count_of("BoxChoice"), 1u);
}

// The guard is the pending request, not the box. The box is marked as shown by hand while the
// request still stands, and the second action then leaves it alone.
TEST_F(ActionTest, HidingUntilTheCameraIsIdleAsksOnce) {
    act(58);
    EXPECT_EQ(kit::r32(game::mem::show_box_request), 1u);
    EXPECT_TRUE(hidden());
    kit::w32(scene() + game::mem::scene_record::box_hidden, 0);
    act(58);
    EXPECT_FALSE(hidden());
    EXPECT_EQ(count_of("BoxHideStep"), 1u);
}

// The choice needs a hidden box, no pause and an idle camera. The first case has all three, and
// each other case breaks one of them. When the choice is shown the hidden mark is cleared;
// otherwise it stays as it was.
TEST_F(ActionTest, TheChoiceShowsOnlyWhenNothingHoldsIt) {
    const struct {
        uint32_t hidden, paused;
        uint16_t busy;
        bool shows;
    } cases[] = {{1, 0, 0, true}, {0, 0, 0, false}, {1, 1, 0, false}, {1, 0, 1, false}};
    for (const auto& c : cases) {
        rec().clear();
        kit::w32(scene() + game::mem::scene_record::box_hidden, c.hidden);
        kit::w32(scene() + game::mem::scene_record::paused, c.paused);
        kit::w16(game::mem::camera_busy, c.busy);
        kit::call(game::ShowChoiceWhenReady);
        EXPECT_EQ(count_of("BoxChoice"), c.shows ? 1u : 0u);
        EXPECT_EQ(hidden(), c.hidden && !c.shows);
    }
}

// WaitForGesture takes the pause length from the animation, here 45 ticks, and clears the new
// mark, so one gesture causes one pause.
TEST_F(ActionTest, AGestureStartedThisPassPausesForItsAnimation) {
    // The speaker's model instance leads to its animation through +0x1C, +0x04 and +0x20.
    const uint32_t instance = kit::alloc(0x200), a = kit::alloc(8), b = kit::alloc(0x24), animation = kit::alloc(16);
    kit::w32(speaker_ + game::mem::actor::model, instance);
    kit::w32(instance + 0x1C, a);
    kit::w32(a + 0x04, b);
    kit::w32(b + 0x20, animation);
    kit::w32(animation + 0x0C, 45);
    act(42, 4);
    kit::call(game::WaitForGesture);
    EXPECT_EQ(kit::r8(scene() + game::mem::scene_record::gesture_new), 0);
    EXPECT_EQ(kit::r16(scene() + game::mem::scene_record::pause_ticks), 45);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::paused), 1u);
    // Once waited for, not again.
    kit::w32(scene() + game::mem::scene_record::paused, 0);
    kit::call(game::WaitForGesture);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::paused), 0u);
    // A speaker without a model instance: no pause.
    kit::w32(speaker_ + game::mem::actor::model, 0);
    act(42, 4);
    kit::call(game::WaitForGesture);
    EXPECT_EQ(kit::r32(scene() + game::mem::scene_record::paused), 0u);
}

// 53 and 55 lie inside the range of codes but do nothing; 31 and 59 are its neighbours on either
// side. Comparing the whole scene record also catches a write to a field that no other test looks
// at.
TEST_F(ActionTest, CodesThatAreNoActionsDoNothing) {
    const auto before = kit::read_bytes(scene(), game::mem::scene_record::size);
    for (const uint32_t code : {53u, 55u, 31u, 59u, 0u, 0xFFFFu}) act(code, 7);
    EXPECT_EQ(calls(), Names{});
    EXPECT_EQ(kit::read_bytes(scene(), game::mem::scene_record::size), before);
}

}  // namespace
}  // namespace scenetest
