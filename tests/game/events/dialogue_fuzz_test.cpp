// Scripts come from the cartridge, asset-override files and mods: seeded random codes and
// arguments through the three callbacks, with points, speakers, members, text items and
// traders that exist or not, end in a result or in the game's crash check; nothing is written
// around the records they work on, and every scene still frees cleanly.
#include "fuzz.h"
#include "scene_fixture.h"
#include "memory/memory.h"

namespace scenetest {
namespace {

// The fixture surrounds the records the callbacks work on with guard bytes, and the one test sets
// up a world once, then makes thousands of random callback calls against it. Each pass may replace
// the scene, then sets the focus, checks, flag and draws, and calls one of the three callbacks
// inside a crash catcher. State carries over from one call to the next, even after a crash, until
// the scene is replaced. After each call the guards and two table limits are checked, so damage is
// reported with the code and argument that caused it.
class DialogueFuzzTest : public SceneTest {
protected:
    // A record with sixteen guard bytes on each side.
    uint32_t guarded(uint32_t size) {
        // For size 84 this takes 116 bytes: guards at 0 to 15 and 100 to 115, with the record at
        // 16. Callers get the record's address, while guards_ keeps the block's start, which
        // broken_guard counts from.
        const uint32_t at = kit::alloc(size + 32);
        for (uint32_t k = 0; k < 16; k++) {
            kit::w8(at + k, 0xA5);
            kit::w8(at + 16 + size + k, 0xA5);
        }
        guards_.push_back({at, size});
        return at + 16;
    }
    // Returns an empty string when all guards hold, otherwise where the first broken one is. The
    // combat state part relies on the test having filled that range with 0xEE beforehand.
    std::string broken_guard() const {
        for (const auto& [at, size] : guards_)
            for (uint32_t k = 0; k < 16; k++)
                if (kit::r8(at + k) != 0xA5 || kit::r8(at + 16 + size + k) != 0xA5)
                    return "around the record at " + std::to_string(at + 16);
        // The combat state record past the encounter request, up to the actor table.
        for (uint32_t a = game::mem::fight_state + 0x2E; a < game::mem::fight_state + 0x34; a++)
            if (kit::r8(a) != 0xEE) return "after the encounter request";
        return {};
    }
    uint32_t guarded_actor(V3 p) {
        const uint32_t a = guarded(1920);
        put3(a + game::mem::actor::position, p);
        kit::wf32(a + game::mem::actor::facing + 4, 1.0f);
        return a;
    }
    // Only grows: actors of replaced scenes stay listed, so a late write through an old pointer is
    // still noticed.
    std::vector<std::pair<uint32_t, uint32_t>> guards_;
};

TEST_F(DialogueFuzzTest, RandomCodesAndArgumentsEndInAResultOrTheCrashCheck) {
    std::vector<uint32_t> scripts;
    for (uint8_t kind = 0; kind <= 4; kind++) {
        Script s;
        s.kind = kind;
        s.speakers = {0x0205, 0x0207, 0x0299};
        s.lines = {{1, "A line of ####################."}, {1, "\\x41\\n"}};
        scripts.push_back(static_cast<uint32_t>(add_script(s)));
    }
    Script lines;
    lines.lines = {{1, "One"}, {1, "Two"}, {1, "Three"}};
    const uint32_t line_item = static_cast<uint32_t>(add_script(lines));
    open();
    kit::call(game::ResetChart);
    kit::wf32(game::mem::fraction_span, 1.0f);
    // The whole range is filled, but only the six bytes from 0x2E to 0x33 must keep the value; the
    // bytes before them may change.
    for (uint32_t a = game::mem::fight_state; a < game::mem::fight_state + 0x34; a++) kit::w8(a, 0xEE);
    // The party and its actor, the box, the people talked to and the traders' rows: guarded.
    const uint32_t party = guarded(0x28);
    // The copy has to come before party_ is pointed at the new record, since it reads the
    // fixture's party through it.
    kit::write_bytes(party, kit::read_bytes(party_, 0x28).data(), 0x28);
    kit::w32(game::mem::party_record, party);
    party_ = party;
    kit::w32(game::mem::field_state, guarded_actor({3, 0, 4}));
    const uint32_t box = guarded(0x20);
    kit::w32(box + game::mem::menu_builder::window, box_widget_);
    kit::w32(game::mem::message_box_word, box);
    box_ = box;
    const uint32_t talk = guarded(84), person = guarded_actor({1, 0, 1});
    kit::w32(talk, person);
    kit::w16(person + game::mem::actor::timing_id, 0x0207);
    kit::w16(talk + game::mem::roaming_group::placement, 1);
    block_ = guarded(0x48);
    kit::w32(block_ + 0x44, guarded(108 * 2));
    shop_rows({{0x0207, {{{0x0A01, 2, 1}, {0x0A02, 1, 200}}, {0x0B01}}}});
    point(0x51, {2, 0, 2});
    point(0x52, {5, 0, 9});
    const uint32_t row = entity_rows_ + game::combat::entity_size * 7;
    // Alternates filled and 0xFFFF entries: 0x0301, 0xFFFF, 0x0303, 0xFFFF, 0x0305.
    for (uint32_t i = 0; i < 5; i++) kit::w16(row + game::mem::character_row::spells + 2 * i, i % 2 ? 0xFFFF : static_cast<uint16_t>(0x0301 + i));

    kit::Fuzz fuzz(8104, 6000);
    // Mixes values planted above, such as the points 0x51 and 0x52, with ones that are not, such
    // as 0x9999. 9 is the check kept out of the chart, 12 the first index past the scene's checks.
    const uint32_t arguments[] = {0, 0x51, 0x52, 0x9999, 0x0101, 0x0102, 0x0999, 0x0205, 0x0207, 0x0299, 0x0300,
                                  line_item, 3, 9, 12, 200, 3717, 0xFFFF};
    const uint16_t focuses[] = {0x0205, 0x0207, 0x0299, 0x0300, 0};
    uint32_t crashes = 0, calls = 0;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // The first pass has no scene and starts one; later about one pass in sixty replaces it,
        // so many calls share the same state.
        if (scene() == 0 || fuzz.rng() % 60 == 0) {
            if (scene() != 0) {
                ASSERT_FALSE(kit::crashed([] {
                                 kit::call(game::FreeSceneRecord);
                                 kit::call(game::ReleaseSceneText);
                             }).has_value());
            }
            // Only three places and a half share of events without a key.
            start(scripts[fuzz.rng() % scripts.size()], 0, 3, 4, static_cast<int32_t>(fuzz.rng() % 3),
                  fuzz.rng() % 2 ? ev::no_key : fuzz.rng() % 0x7FFF);
            ASSERT_NE(scene(), 0u);
            // Speakers with or without actors, and a talked-to person or none.
            for (uint32_t k = 0; k < 3; k++)
                kit::w32(state() + game::mem::dialog_state::table + game::mem::dialog_table_entry::size * k,
                         fuzz.rng() % 3 ? guarded_actor({static_cast<float>(k), 0, 5}) : 0);
            // The id sits 4 bytes into each entry, after the actor word set above, and entries are
            // 8 bytes apart: 4, 12, 20.
            kit::w16(state() + game::mem::dialog_state::table + 4, 0x0205);
            kit::w16(state() + game::mem::dialog_state::table + 12, 0x0207);
            kit::w16(state() + game::mem::dialog_state::table + 20, 0x0299);
            kit::w32(scene() + game::mem::scene_record::object, fuzz.rng() % 2 ? talk : 0);
        }
        kit::w16(state() + game::mem::dialog_state::speaker, focuses[fuzz.rng() % std::size(focuses)]);
        kit::w16(state() + game::mem::dialog_state::wait, static_cast<uint16_t>(fuzz.rng()));
        kit::w16(state() + game::mem::dialog_state::slots + game::mem::dialog_slot::speaker, focuses[fuzz.rng() % std::size(focuses)]);
        for (uint32_t& c : checks_) c = fuzz.rng() % 22;
        // Set in about a quarter of the passes; condition 25 then draws anew instead of using the
        // kept check.
        flags_[3717] = fuzz.rng() % 4 == 0;
        draws_ = {static_cast<uint32_t>(fuzz.rng() % 101)};
        const uint32_t which = fuzz.rng() % 3;
        // The ranges are 0 to 22, 18 to 36 and 28 to 62. For conditions, which answer 23 to 31,
        // that gives unknown codes on both sides.
        const uint32_t code = which == 0 ? fuzz.rng() % 23 : which == 1 ? 18 + fuzz.rng() % 19 : 28 + fuzz.rng() % 35;
        const uint32_t argument = fuzz.rng() % 4 == 0 ? fuzz.rng() & 0xFFFF : arguments[fuzz.rng() % std::size(arguments)];
        const GameFunction callbacks[] = {game::DialogStageCallback, game::DialogEvalCallback, game::DialogActionCallback};
        // Read outside the lambda, so that a counted crash comes from the callback call alone.
        const uint32_t st = state(), rc = record();
        crashes += kit::crashed([&] { kit::call(callbacks[which], st, rc, code, argument); }).has_value();
        calls++;
        ASSERT_EQ(broken_guard(), "") << which << " " << code << " " << argument;
        ASSERT_LE(kit::r8(game::mem::chart_count), ev::chart_limit);
        ASSERT_LE(kit::r16(game::mem::sound_manager + game::mem::sound_manager_record::voice_count), game::mem::sound_manager_record::voice_limit);
        // Voices end after their 300 ticks: let them, so that sounds keep finding one.
        if (i % 50 == 0) kit::call(game::StopSoundVoices, game::mem::sound_manager, 0);
    }
    // Both outcomes must occur: without a crash the bad input never reached a check, and with
    // nothing but crashes no call would have run to its end.
    EXPECT_GT(crashes, 0u);
    EXPECT_LT(crashes, calls);
    ASSERT_FALSE(kit::crashed([] {
                     kit::call(game::FreeSceneRecord);
                     kit::call(game::ReleaseSceneText);
                 }).has_value());
}

}  // namespace
}  // namespace scenetest
