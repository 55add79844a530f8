// The fixed catalogue: every row against its table, the classes of any id, medal names,
// descriptions.
#include <cctype>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ach_fixture.h"

namespace {

using namespace achtest;

// Checks the catalogue as a whole, while the row test further down checks each entry. A new
// achievement changes the totals here as well as the table there, and the first or last id if it
// goes at either end.
TEST(AchievementCatalogue, SeventyTwoRowsWithUniqueIdsAndEveryFlagListed) {
    const auto& defs = ach::achievement_defs();
    ASSERT_EQ(defs.size(), 72u);
    std::set<std::string> ids;
    std::size_t flags = 0;
    for (const auto& d : defs) {
        // insert reports false in second when the id is already in the set, so a repeated id fails
        // and is named.
        EXPECT_TRUE(ids.insert(d.id).second) << d.id;
        // Kind 2 and an empty flag list must go together: a row of kind 2 with flags fails, and so
        // does a row of another kind without them.
        EXPECT_EQ(d.kind == 2, d.flags.empty()) << d.id;
        flags += d.flags.size();
    }
    // The sum from the table: 50 rows with one flag each among the story, side, boss and join
    // entries, then 18 maps, 8 keys, 1 for first_spell, 5 for peak_form and 4 for master.
    EXPECT_EQ(flags, 86u);
    EXPECT_EQ(defs.front().id, "story_spirit");
    EXPECT_EQ(defs.back().id, "fair_shops");
    // Compares addresses, not contents: each call must hand out the same list, so a reference to
    // it, like defs here, stays good across calls.
    EXPECT_EQ(&ach::achievement_defs(), &defs);
}

// What a cell of the catalogue's table asks of a text: exactly these characters, or (where the
// table leaves the wording open) these words somewhere in it, in any case.
struct Text {
    bool exact;
    // A bare pointer that owns nothing. The table passes string literals, which live as long as
    // the program.
    const char* text;
};
Text exact(const char* t) { return {true, t}; }
Text words(const char* t) { return {false, t}; }

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares one title or description with its cell; what names the one at fault in a failure
// message. Open wording is checked word by word, so order and distance don't matter: "sword lab"
// accepts any text holding both. A word also counts inside a longer one, as "port" does in
// "seaport".
void expect_text(const std::string& actual, const Text& want, const char* what) {
    SCOPED_TRACE(what);
    if (want.exact) {
        EXPECT_EQ(actual, want.text);
        return;
    }
    std::istringstream in(want.text);
    for (std::string word; in >> word;)
        EXPECT_NE(lower(actual).find(lower(word)), std::string::npos) << word << " in " << actual;
}

// Every row of the catalogue, in table order: id, class, kind, flags in their order, title and
// description (fixed, or generated for the optional bosses and the companions).
TEST(AchievementCatalogue, EveryRowAsTheTableGivesIt) {
    // One expected entry. The class isn't a member read from the definition: the test gets it from
    // achievement_class by id. Among rows with several flags, kind 0 goes with descriptions that
    // ask for all of them (18 maps, eight keys) and kind 1 with those that name alternatives (a
    // stat at 29, rank 10 in one of four skills).
    struct Row {
        const char* id;
        int cls;
        uint8_t kind;
        // Compared as a vector, so the order counts too: master must list 5346, 5336, 5316, 5326
        // just so, although that isn't ascending.
        std::vector<uint16_t> flags;
        Text title, description;
    };
    // Rows are matched to the catalogue by position, not by id. An entry put in the middle of one
    // side alone stops the test at the size check, and two swapped entries fail at both of their
    // positions.
    const Row table[] = {
        {"story_spirit", 0, 0, {9}, exact("A Strange Spirit"), exact("Meet the strange spirit in the forest.")},
        {"story_poisoned", 0, 0, {50}, exact("Poisoned"), words("hut poisoned goblins")},
        {"story_errand", 0, 0, {68}, exact("The King's Errand"), words("errand Vashtel")},
        {"story_sword", 1, 0, {87}, exact("The Missing Sword"), words("sword lab")},
        {"story_vashtel", 0, 0, {122}, exact("City Under the Hills"), words("Vashtel hills")},
        {"story_promise", 0, 0, {166}, exact("A Broken Promise"), words("promise")},
        {"story_dinner", 0, 0, {192}, exact("Dinner Guest"), words("dinner Vashtel")},
        {"story_school", 0, 0, {216}, exact("Wizard's School"), words("Wizard's School")},
        {"story_amaranth", 0, 0, {222}, exact("The Amaranth"), words("amaranth cure")},
        {"story_forest", 1, 0, {234}, exact("Friend of the Forest"), words("dryad queen amulet")},
        {"story_nameless", 0, 0, {240}, exact("Nameless"), words("True Name")},
        {"story_dresk", 0, 0, {390}, exact("A Cure for Dresk"), words("wizard cure Dresk")},
        {"story_light", 0, 0, {5017}, exact("Let There Be Light"), words("lighthouse port")},
        {"story_sail", 0, 0, {297}, exact("Set Sail"), words("sail isle")},
        {"story_isle", 0, 0, {309}, words("Isle"), words("isle")},
        {"story_bog", 0, 0, {414}, exact("Into the Bog"), words("bog")},
        {"story_trolls", 0, 0, {399}, exact("Troll Toll"), exact("Defeat the trolls of the bog.")},
        {"story_tower", 0, 0, {438}, exact("The Tower"), exact("Reach Verrith's tower.")},
        {"story_gate", 0, 0, {480}, exact("The Desert Gate"), exact("Solve the riddle of the Desert Gate.")},
        {"story_emperor", 0, 0, {518}, exact("The Emperor"), words("emperor")},
        {"story_fate", 0, 0, {548}, exact("Fate"), words("sword Fate")},
        {"story_whole", 0, 0, {566}, exact("Whole Again"), exact("Join with your darker self.")},
        {"story_named", 0, 0, {601}, exact("Named"), exact("Finish the game: be given your True Name.")},
        {"side_letter", 1, 0, {295}, exact("A Strange Letter"), words("letter cave port")},
        {"side_wildman", 1, 0, {425}, exact("The Wild Man of the Bog"), words("wild man bog")},
        {"side_tomb", 1, 0, {429}, words("Tomb"), words("tomb bog")},
        {"boss_oblund", 2, 0, {154}, exact("The Goblin King"), exact("Defeat Oblund, the goblin king.")},
        {"boss_verrith", 2, 0, {458}, exact("The Necromancer"), exact("Defeat Verrith, the necromancer, in his tower.")},
        {"boss_corvane", 2, 0, {533}, exact("The Lich"), words("Corvane lich")},
        {"boss_inthemor", 3, 0, {3204}, exact("Inthemor"), exact("Defeat Inthemor.")},
        {"boss_saltevi", 3, 0, {3733}, exact("Saltevi"), exact("Defeat Saltevi.")},
        {"boss_quorra", 3, 0, {3734}, exact("Quorra"), exact("Defeat Quorra.")},
        {"boss_tevish", 3, 0, {3735}, exact("Tevish"), exact("Defeat Tevish.")},
        {"boss_ulvance", 3, 0, {3736}, exact("Ulvance"), exact("Defeat Ulvance.")},
        {"boss_delmire", 3, 0, {3737}, exact("Delmire"), exact("Defeat Delmire.")},
        {"boss_pirwen", 3, 0, {3738}, exact("Pirwen"), exact("Defeat Pirwen.")},
        {"boss_hollet", 3, 0, {3739}, exact("Hollet"), exact("Defeat Hollet.")},
        {"join_maelis", 4, 0, {92}, exact("Joined by Maelis"), exact("Have Maelis join the party.")},
        {"join_stoval", 4, 0, {89}, exact("Joined by Stoval"), exact("Have Stoval join the party.")},
        {"join_tovra", 4, 0, {91}, exact("Joined by Tovra"), exact("Have Tovra join the party.")},
        {"join_harlen", 4, 0, {90}, exact("Joined by Harlen"), exact("Have Harlen join the party.")},
        {"join_pellow", 4, 0, {247}, exact("Joined by Pellow"), exact("Have Pellow join the party.")},
        {"join_ondrel", 4, 0, {265}, exact("Joined by Ondrel"), exact("Have Ondrel join the party.")},
        {"join_fennick", 4, 0, {375}, exact("Joined by Fennick"), exact("Have Fennick join the party.")},
        {"join_lorcas", 4, 0, {380}, exact("Joined by Lorcas"), exact("Have Lorcas join the party.")},
        {"join_revell", 4, 0, {382}, exact("Joined by Revell"), exact("Have Revell join the party.")},
        {"join_caldra", 4, 0, {412}, exact("Joined by Caldra"), exact("Have Caldra join the party.")},
        {"join_jessop", 4, 0, {455}, exact("Joined by Jessop"), exact("Have Jessop join the party.")},
        {"join_amrel", 4, 0, {523}, exact("Joined by Amrel"), exact("Have Amrel join the party.")},
        {"join_kestor", 4, 0, {574}, exact("Joined by Kestor"), exact("Have Kestor join the party.")},
        {"full_party", 4, 2, {}, exact("A Full Party"), exact("Have four in the party.")},
        {"every_companion", 4, 2, {}, exact("Every Companion"), exact("Have all 13 companions join you.")},
        {"cartographer", 5, 0,
         {3406, 3407, 3408, 3409, 3410, 3411, 3412, 3413, 3414, 3415, 3416, 3418, 3419, 3420, 3421, 3422, 3423, 3424},
         exact("Cartographer"), exact("Collect all 18 maps.")},
        {"keymaster", 5, 0, {3425, 3426, 3427, 3428, 3429, 3430, 3431, 3432}, exact("Keymaster"),
         exact("Collect all eight keys.")},
        {"first_spell", 6, 0, {3611}, exact("First Spell"), exact("Learn a new spell from a trainer.")},
        {"brewer", 6, 2, {}, exact("Brewer"), exact("Brew a potion (Alchemist skill, the Alchemy menu).")},
        {"peak_form", 6, 1, {5290, 5294, 5298, 5302, 5306}, exact("Peak Form"),
         exact("Have a stat at 29: Intelligence, Willpower, Endurance, Dexterity or Strength.")},
        {"master", 6, 1, {5346, 5336, 5316, 5326}, exact("Master"),
         exact("Reach rank 10 in Wizard, Lore, Mechanic or Diplomat.")},
        {"veteran", 6, 2, {}, exact("Veteran"), exact("Bring someone in the party to level 10.")},
        {"legend", 6, 2, {}, exact("Legend"), exact("Bring someone in the party to level 20.")},
        {"seasoned", 7, 2, {}, exact("Seasoned"), exact("Win 100 fights.")},
        {"flawless", 7, 2, {}, exact("Flawless"),
         exact("With four in the party, beat four or more enemies without a scratch.")},
        {"night_watch", 7, 2, {}, exact("Night Watch"), exact("Win a fight that ambushed your camp.")},
        {"discretion", 7, 2, {}, exact("Discretion"), exact("Flee from a fight.")},
        {"treasure_hoard", 7, 2, {}, exact("Treasure Hoard"), exact("Hold 10,000 gold at once.")},
        {"fair_healer", 7, 2, {}, exact("Honest Healer"),
         exact("Finish the game with the Healer rule on (Fair Play, at New Game).")},
        {"fair_trade", 7, 2, {}, exact("Fair Trader"),
         exact("Finish the game with Fair trade on (Fair Play, at New Game).")},
        {"fair_alchemy", 7, 2, {}, exact("True Alchemist"),
         exact("Finish the game with Honest alchemy on (Fair Play, at New Game).")},
        {"fair_stay_won", 7, 2, {}, exact("Settled Scores"),
         exact("Finish the game with Fights stay won on (Fair Play, at New Game).")},
        {"fair_chests", 7, 2, {}, exact("Fair Finder"),
         exact("Finish the game with Chests stay empty on (Fair Play, at New Game).")},
        {"fair_keen_eye", 7, 2, {}, exact("Keen Eye"),
         exact("Finish the game without the treasure sparkle (Fair Play, at New Game).")},
        {"fair_shops", 7, 2, {}, exact("Old Stock"),
         exact("Finish the Original with its own shops: Better shops off (Fair Play, at New Game).")},
    };
    const auto& defs = ach::achievement_defs();
    // Has to be an ASSERT: the loop runs to defs.size() and indexes table with the same i, so a
    // longer catalogue would read past the table's end.
    ASSERT_EQ(defs.size(), std::size(table));
    for (std::size_t i = 0; i < defs.size(); i++) {
        const Row& want = table[i];
        const ach::AchievementDef& d = defs[i];
        // Rows are counted from 1 in the message, so i = 0 shows as "row 1, story_spirit".
        SCOPED_TRACE(::testing::Message() << "row " << i + 1 << ", " << want.id);
        EXPECT_EQ(d.id, want.id);
        EXPECT_EQ(ach::achievement_class(d.id), want.cls);
        EXPECT_EQ(d.kind, want.kind);
        EXPECT_EQ(d.flags, want.flags);
        expect_text(d.title, want.title, "title");
        // Asked for by id, the way a caller gets it, so fixed and generated descriptions pass
        // through the same check.
        expect_text(ach::achievement_description(d.id), want.description, "description");
    }
}

TEST(AchievementCatalogue, ClassOfAnyId) {
    // Covers ids outside the catalogue too. story_sword is class 1 but story_sword2 is 0, so the
    // exceptions among the story ids match the whole id and not its beginning. join_anyone shows
    // that the join_ prefix alone is enough for class 4, and an unknown or empty id ends up in
    // class 7.
    const std::pair<const char*, int> cases[] = {
        {"story_sword", 1}, {"story_forest", 1}, {"story_sword2", 0}, {"side_tomb", 1},  {"story_spirit", 0},
        {"boss_inthemor", 3}, {"boss_corvane", 2}, {"boss_oblund", 2}, {"join_maelis", 4}, {"join_anyone", 4},
        {"full_party", 4},  {"cartographer", 5}, {"legend", 6},     {"brewer", 6},     {"fair_shops", 7},
        {"xyz", 7},         {"", 7}};
    for (const auto& [id, c] : cases) EXPECT_EQ(ach::achievement_class(id), c) << id;
}

TEST(AchievementCatalogue, MedalNamesFallBackToTheStoryMedal) {
    // The number picks the last part of the name: 0 is bronze, 1 silver, 2 gold and 7 rose.
    EXPECT_EQ(ach::achievement_medal_name("companion", 2), "ach_medal_companion_gold");
    EXPECT_EQ(ach::achievement_medal_name("companion", 7), "ach_medal_companion_rose");
    EXPECT_EQ(ach::achievement_medal_name("boss", 0), "ach_medal_boss_bronze");
    // Only the class part falls back for an unknown name. The number is still honoured, so 1 gives
    // silver here as well.
    EXPECT_EQ(ach::achievement_medal_name("nothing", 1), "ach_medal_story_silver");
}

TEST(AchievementCatalogue, FixedAndGeneratedDescriptions) {
    EXPECT_EQ(ach::achievement_description("join_maelis"), "Have Maelis join the party.");
    EXPECT_EQ(ach::achievement_description("boss_inthemor"), "Defeat Inthemor.");
    EXPECT_EQ(ach::achievement_description("story_spirit"), "Meet the strange spirit in the forest.");
    // An unknown id gives an empty text and not an error. That is why the loop at the end looks
    // for empty descriptions: an entry whose text was forgotten would otherwise go unnoticed.
    EXPECT_EQ(ach::achievement_description("xyz"), "");
    // Two calls must return the same string object, even for a generated description. A text built
    // afresh on each call would fail here, and callers holding the reference would lose what it
    // points to.
    EXPECT_EQ(&ach::achievement_description("join_maelis"), &ach::achievement_description("join_maelis"));
    for (const auto& d : ach::achievement_defs()) EXPECT_FALSE(ach::achievement_description(d.id).empty()) << d.id;
}

TEST(AchievementCatalogue, CartographerLeavesOutFlag3417) {
    for (const auto& d : ach::achievement_defs())
        if (d.id == "cartographer") {
            // From 3406 to 3424 there are 19 numbers; without 3417 that leaves the 18 maps the
            // description promises.
            EXPECT_EQ(d.flags.size(), 18u);
            EXPECT_EQ(std::count(d.flags.begin(), d.flags.end(), 3417), 0);
            EXPECT_TRUE(std::is_sorted(d.flags.begin(), d.flags.end()));
        }
}

}  // namespace
