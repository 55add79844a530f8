// The fixed catalogue of 72 achievements. Titles and descriptions that name the game's own
// persons and places are short placeholders (marked below): their wording comes from the
// cartridge's world, which the code does not hold.
#include <mutex>
#include <unordered_map>

#include "achievements.h"
#include "draw_kit/draw_kit.h"

namespace morva::achievements {

namespace {

// Holds the achievement catalogue as one table and answers questions about it by id, class or
// medal variant. The table is built on first use and then stays unchanged; the public definitions
// and the written descriptions are both copied from it. A row does not store its class: that is
// worked out from the spelling of the id, and the class number then indexes the label, heading and
// hidden arrays. Descriptions the table leaves out are composed from the title on demand and
// cached behind a lock.
struct Row {
    const char* id;
    const char* title;
    uint8_t kind;
    std::vector<uint16_t> flags;
    const char* description;  // nullptr: generated
};

// Both ends are included, so range(3425, 3432) yields eight numbers, one for each key; a first
// above last yields an empty list.
std::vector<uint16_t> range(uint16_t first, uint16_t last) {
    std::vector<uint16_t> v;
    // The counter is wider than the flags: a 16-bit one would wrap from 65535 to 0 and never end
    // the loop when last is 65535.
    for (uint32_t f = first; f <= last; f++) v.push_back(static_cast<uint16_t>(f));
    return v;
}

// Ids do more than name a row: achievement_class reads their prefixes, and achievement_description
// expects join_ titles to start with "Joined by ". Row order is the order achievement_defs hands
// out.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = [] {
        // The map flags are not one run: 3406 to 3416 gives 11 and 3418 to 3424 gives 7, together
        // the 18 of the description. Merging the two ranges would add 3417 as a nineteenth
        // condition.
        std::vector<uint16_t> maps = range(3406, 3416);
        for (uint16_t f : range(3418, 3424)) maps.push_back(f);
        // Placeholder wording (the game's names): rows 2-16, 20, 21, 24-26, 29.
        return std::vector<Row>{
            {"story_spirit", "A Strange Spirit", 0, {9}, "Meet the strange spirit in the forest."},
            {"story_poisoned", "Poisoned", 0, {50}, "Wake in a healer's hut, poisoned by goblins."},
            {"story_errand", "The King's Errand", 0, {68}, "Take the King's errand to Vashtel's ruler."},
            {"story_sword", "The Missing Sword", 0, {87}, "Find the lost sword hidden off the lab."},
            {"story_vashtel", "City Under the Hills", 0, {122}, "Reach Vashtel, the city under the hills."},
            {"story_promise", "A Broken Promise", 0, {166}, "Learn that a promise will not be kept."},
            {"story_dinner", "Dinner Guest", 0, {192}, "Have dinner with your host in Vashtel."},
            {"story_school", "Wizard's School", 0, {216}, "Be let into the Wizard's School."},
            {"story_amaranth", "The Amaranth", 0, {222}, "Find the amaranth needed for your cure."},
            {"story_forest", "Friend of the Forest", 0, {234}, "Win the dryad queen's favour and amulet."},
            {"story_nameless", "Nameless", 0, {240}, "Learn that you have no True Name."},
            {"story_dresk", "A Cure for Dresk", 0, {390}, "Hear of a wizard who may cure Dresk."},
            {"story_light", "Let There Be Light", 0, {5017}, "Light the lighthouse and open the port."},
            {"story_sail", "Set Sail", 0, {297}, "Set sail for the isle."},
            {"story_isle", "The Isle", 0, {309}, "Reach the isle."},
            {"story_bog", "Into the Bog", 0, {414}, "Reach the bog."},
            {"story_trolls", "Troll Toll", 0, {399}, "Defeat the trolls of the bog."},
            {"story_tower", "The Tower", 0, {438}, "Reach Verrith's tower."},
            {"story_gate", "The Desert Gate", 0, {480}, "Solve the riddle of the Desert Gate."},
            {"story_emperor", "The Emperor", 0, {518}, "Speak with the emperor."},
            {"story_fate", "Fate", 0, {548}, "Recover the sword Fate."},
            {"story_whole", "Whole Again", 0, {566}, "Join with your darker self."},
            {"story_named", "Named", 0, {601}, "Finish the game: be given your True Name."},
            {"side_letter", "A Strange Letter", 0, {295}, "Find the letter in the cave under the port."},
            {"side_wildman", "The Wild Man of the Bog", 0, {425}, "Meet the wild man of the bog."},
            {"side_tomb", "The Tomb", 0, {429}, "Find the tomb in the bog."},
            {"boss_oblund", "The Goblin King", 0, {154}, "Defeat Oblund, the goblin king."},
            {"boss_verrith", "The Necromancer", 0, {458}, "Defeat Verrith, the necromancer, in his tower."},
            {"boss_corvane", "The Lich", 0, {533}, "Defeat Corvane, the lich under the mound."},
            {"boss_inthemor", "Inthemor", 0, {3204}, nullptr},
            {"boss_saltevi", "Saltevi", 0, {3733}, nullptr},
            {"boss_quorra", "Quorra", 0, {3734}, nullptr},
            {"boss_tevish", "Tevish", 0, {3735}, nullptr},
            {"boss_ulvance", "Ulvance", 0, {3736}, nullptr},
            {"boss_delmire", "Delmire", 0, {3737}, nullptr},
            {"boss_pirwen", "Pirwen", 0, {3738}, nullptr},
            {"boss_hollet", "Hollet", 0, {3739}, nullptr},
            {"join_maelis", "Joined by Maelis", 0, {92}, nullptr},
            {"join_stoval", "Joined by Stoval", 0, {89}, nullptr},
            {"join_tovra", "Joined by Tovra", 0, {91}, nullptr},
            {"join_harlen", "Joined by Harlen", 0, {90}, nullptr},
            {"join_pellow", "Joined by Pellow", 0, {247}, nullptr},
            {"join_ondrel", "Joined by Ondrel", 0, {265}, nullptr},
            {"join_fennick", "Joined by Fennick", 0, {375}, nullptr},
            {"join_lorcas", "Joined by Lorcas", 0, {380}, nullptr},
            {"join_revell", "Joined by Revell", 0, {382}, nullptr},
            {"join_caldra", "Joined by Caldra", 0, {412}, nullptr},
            {"join_jessop", "Joined by Jessop", 0, {455}, nullptr},
            {"join_amrel", "Joined by Amrel", 0, {523}, nullptr},
            {"join_kestor", "Joined by Kestor", 0, {574}, nullptr},
            {"full_party", "A Full Party", 2, {}, "Have four in the party."},
            {"every_companion", "Every Companion", 2, {}, "Have all 13 companions join you."},
            {"cartographer", "Cartographer", 0, maps, "Collect all 18 maps."},
            {"keymaster", "Keymaster", 0, range(3425, 3432), "Collect all eight keys."},
            {"first_spell", "First Spell", 0, {3611}, "Learn a new spell from a trainer."},
            {"brewer", "Brewer", 2, {}, "Brew a potion (Alchemist skill, the Alchemy menu)."},
            {"peak_form", "Peak Form", 1, {5290, 5294, 5298, 5302, 5306},
             "Have a stat at 29: Intelligence, Willpower, Endurance, Dexterity or Strength."},
            {"master", "Master", 1, {5346, 5336, 5316, 5326}, "Reach rank 10 in Wizard, Lore, Mechanic or Diplomat."},
            {"veteran", "Veteran", 2, {}, "Bring someone in the party to level 10."},
            {"legend", "Legend", 2, {}, "Bring someone in the party to level 20."},
            {"seasoned", "Seasoned", 2, {}, "Win 100 fights."},
            {"flawless", "Flawless", 2, {}, "With four in the party, beat four or more enemies without a scratch."},
            {"night_watch", "Night Watch", 2, {}, "Win a fight that ambushed your camp."},
            {"discretion", "Discretion", 2, {}, "Flee from a fight."},
            {"treasure_hoard", "Treasure Hoard", 2, {}, "Hold 10,000 gold at once."},
            {"fair_healer", "Honest Healer", 2, {}, "Finish the game with the Healer rule on (Fair Play, at New Game)."},
            {"fair_trade", "Fair Trader", 2, {}, "Finish the game with Fair trade on (Fair Play, at New Game)."},
            {"fair_alchemy", "True Alchemist", 2, {}, "Finish the game with Honest alchemy on (Fair Play, at New Game)."},
            {"fair_stay_won", "Settled Scores", 2, {}, "Finish the game with Fights stay won on (Fair Play, at New Game)."},
            {"fair_chests", "Fair Finder", 2, {}, "Finish the game with Chests stay empty on (Fair Play, at New Game)."},
            {"fair_keen_eye", "Keen Eye", 2, {}, "Finish the game without the treasure sparkle (Fair Play, at New Game)."},
            {"fair_shops", "Old Stock", 2, {},
             "Finish the Original with its own shops: Better shops off (Fair Play, at New Game)."},
        };
    }();
    return r;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Indexed by class number. Classes 2 and 3 share a label, and so a medal, while their headings
// differ. The label becomes part of an art name in achievement_medal_name, so changing one changes
// which picture is looked up.
constexpr const char* kLabels[class_count] = {"story", "side", "boss", "boss", "companion", "explore", "growth", "feat"};
constexpr const char* kHeadings[class_count] = {"Story",      "Side quests", "Bosses", "Optional bosses",
                                                "Companions", "Exploration", "Growth", "Feats"};
constexpr bool kHidden[class_count] = {true, true, false, true, true, false, false, false};
// Needs four entries, because achievement_metal keeps the lowest two bits of the variant as the
// index: variant 6 gives 2, gold.
constexpr const char* kMetals[4] = {"bronze", "silver", "gold", "rose"};

}  // namespace

// Drops the descriptions, which are reached through achievement_description. The vector is not
// changed once built, so pointers to its elements stay valid while the program runs.
const std::vector<AchievementDef>& achievement_defs() {
    static const std::vector<AchievementDef> defs = [] {
        std::vector<AchievementDef> d;
        for (const Row& r : rows()) d.push_back({r.id, r.title, r.kind, r.flags});
        return d;
    }();
    return defs;
}

// The first match wins, so exceptions stand before the prefixes they break. An id that fits no
// test, even an unknown one, becomes 7, Feats; a new achievement of another class needs a fitting
// prefix or its own test here.
int achievement_class(std::string_view id) {
    // These two carry the story_ prefix but count as side quests; after the prefix test below they
    // would come out as 0.
    if (id == "story_sword" || id == "story_forest") return 1;
    if (starts_with(id, "side_")) return 1;
    if (starts_with(id, "story_")) return 0;
    // Must come before the boss_ prefix test, which makes the remaining bosses, such as
    // boss_quorra, optional ones.
    if (id == "boss_corvane" || id == "boss_oblund" || id == "boss_verrith") return 2;
    if (starts_with(id, "boss_")) return 3;
    if (starts_with(id, "join_") || id == "full_party" || id == "every_companion") return 4;
    if (id == "cartographer" || id == "keymaster") return 5;
    if (id == "first_spell" || id == "brewer" || id == "peak_form" || id == "master" || id == "veteran" ||
        id == "legend")
        return 6;
    return 7;
}

// A class outside 0 to 7 is accepted by all three lookups: it gives an empty label, an empty
// heading and not hidden.
const char* achievement_class_label(int c) { return c >= 0 && c < class_count ? kLabels[c] : ""; }
const char* achievement_class_heading(int c) { return c >= 0 && c < class_count ? kHeadings[c] : ""; }
bool achievement_class_hidden(int c) { return c >= 0 && c < class_count && kHidden[c]; }
const char* achievement_metal(uint32_t variant) { return kMetals[variant & 3]; }

// Joins label and metal into an art name: boss with variant 2 gives ach_medal_boss_gold.
std::string achievement_medal_name(std::string_view label, uint32_t variant) {
    std::string name = "ach_medal_" + std::string(label) + "_" + achievement_metal(variant);
    // A label without a picture of its own borrows the story medal in the same metal. That name is
    // not looked up again, so callers must still handle a missing picture, as
    // draw_achievement_medal_pass does by skipping it.
    if (ui_art_index(name.c_str()) < 0) name = std::string("ach_medal_story_") + achievement_metal(variant);
    return name;
}

// An id that is not in the catalogue gets an empty text, which is cached like the others, so the
// returned reference is valid for any id.
const std::string& achievement_description(std::string_view id) {
    // Filled once and then just read, so it is searched without the lock; the generated map keeps
    // growing and needs it.
    static const std::unordered_map<std::string, std::string> fixed = [] {
        std::unordered_map<std::string, std::string> m;
        for (const Row& r : rows())
            if (r.description) m.emplace(r.id, r.description);
        return m;
    }();
    static std::mutex m;
    // Adding to a std::map leaves its existing entries in place and nothing is erased here, so a
    // returned reference stays good after the lock is released. std::less<> lets find take the
    // string_view directly.
    static std::map<std::string, std::string, std::less<>> generated;
    if (auto it = fixed.find(std::string(id)); it != fixed.end()) return it->second;
    std::lock_guard lock(m);
    if (auto it = generated.find(id); it != generated.end()) return it->second;
    std::string text;
    for (const AchievementDef& d : achievement_defs()) {
        if (d.id != id) continue;
        // "Joined by " is ten characters, so "Joined by Maelis" gives "Have Maelis join the
        // party." The size test keeps substr from throwing on a title shorter than that.
        if (starts_with(id, "join_"))
            text = "Have " + (d.title.size() > 10 ? d.title.substr(10) : std::string()) + " join the party.";
        else if (starts_with(id, "boss_"))
            text = "Defeat " + d.title + ".";
        break;
    }
    return generated.emplace(std::string(id), std::move(text)).first->second;
}

}  // namespace morva::achievements
