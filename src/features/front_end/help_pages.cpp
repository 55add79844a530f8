// The edition's own help topic: seven pages, each a title and a few paragraphs. A button is
// written as a backslash, "x" and two hexadecimal digits; the game's help screen shows the
// button's picture in its place. The book a link can reach holds 255 entries and the game
// fills 229 of them, so the topic keeps to 26: some pages say in one paragraph what could
// have been two.
#include "front_end_local.h"

namespace morva::front_end {

// Holds the wording of the edition's help topic as plain data and hands it out by reference. The
// help book's rebuild walks the pages in order: each title becomes an entry linked from the
// contents page, and its paragraphs become a chain of entries read one after another. Reordering
// pages or paragraphs here therefore reorders them in the game. The contents page has room for
// seven titles beside Back, so an eighth page would get entries but no link to them.
const std::vector<HelpPage>& help_pages() {
    // Neighbouring string literals join into one paragraph and a comma starts the next, so a lost
    // or added comma changes the number of entries. The present 7 titles and 16 paragraphs, with
    // the rebuild's own 3 records, use all 26 free places: one more paragraph and the whole topic
    // is left out. Button codes need the doubled backslash, or the compiler would turn them into a
    // single byte. A paragraph that is exactly @KEYS@ is replaced by the key list; inside a longer
    // text the mark would be shown as it stands.
    static const std::vector<HelpPage> pages = {
        {"Camera",
         {"The right stick turns and tilts the camera around the party, and the camera keeps that direction while you "
          "walk. Click the right stick to put the camera back behind the party.",
          "Holding RB with the left stick still works the game's own camera. On the Velmaran page of the Menu the "
          "right-stick camera can be switched off, made faster or slower for walking and battle apart, and inverted in "
          "either direction."}},
        {"Fast-Forward",
         {"Click the left stick to make walks, fights and scenes run three times faster until you click it again; two "
          "chevrons at the top right show it is on. In a conversation, \\x85 skips ahead until a question comes.",
          "Combat speed and Enemy turns on the Velmaran page speed up each side's turns on their own and do not add up "
          "with fast-forward: the faster one is used. With Enemy turns at 4x, fast-forward at 3x adds nothing for the "
          "enemies."}},
        {"Controls Card",
         {"A card at the left edge lists what the buttons do while walking and in combat. \\x82 hides or shows it, and "
          "the choice is remembered.",
          "The menus show button hints such as \\x7F Equip or Lists. The card and the hints can each be switched off on "
          "the Velmaran page of the Menu."}},
        {"Menus",
         {"A right-stick flick turns the pause menu's scroll to the previous or next page, and \\x87 and \\x81 choose "
          "the previous or next party member on the equipment page, in shops and with trainers. The pause menu's lists "
          "are Inventory, Spells and Character, and \\x86 left and right moves between them.",
          "Inventory and Spells have tabs, changed with \\x88 and \\x89. \\x83 changes the order (the game's own, by "
          "type, by name) and \\x84 switches Details, which shows the highlighted entry's description on the left and "
          "compares it with what the member wears. The mouse highlights rows and picks tabs.",
          "The Character page shows the six attributes above the skills: \\x86 up from the first skill moves onto them, "
          "left and right choose one, \\x7F shows the next point's cost and \\x7F again raises it with unspent "
          "experience, and \\x86 down goes back. The Display and Velmaran entries of the Menu page hold the edition's "
          "options, each taking effect at once."}},
        {"Saving",
         {"LB quicksaves while you walk about, and the game also saves by itself on arriving in another area and after "
          "every ten minutes of walking, keeping the last two autosaves. Quick Load on the Menu page loads the newest "
          "quicksave or autosave, and Continue on the title screen loads the newest save of any kind. These saves live "
          "apart from the Controller Pak, which holds the saves made with Save Game.",
          "Load Game and Quick Load work during a fight too. Quit to Title, last on the Menu page, must be chosen twice "
          "because unsaved progress is lost, and Quit Game on the title screen closes the program."}},
        {"Combat",
         {"The strip across the top shows the order of the round's turns and then the next round dimmed. Quick "
          "fighters act two or three times a round, and the current target flashes on its portrait and in the strip.",
          "Hold \\x84 for spells and skills or \\x83 for items, choose with the left stick and let go to use it; a quick "
          "tap repeats the last one. \\x87 ends a character's turn.",
          "With a bow or a thrown weapon, \\x86 left and right step through the targets in reach, and the aiming marker "
          "follows the left stick. A blue zZ on a portrait marks a fighter out of stamina, who takes more damage, hits "
          "more weakly and cannot cast until resting."}},
        {"Keyboard and PC",
         {"@KEYS@",
          "F1 opens the edition's manual in the web browser. F11, or Alt and Enter, switches between a window and "
          "borderless full screen, as does Window on the Display page, and the choice is remembered."}},
    };
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference. The rebuild mends only the game's own texts, so button codes written here
    // reach the screen unchanged.
    return pages;
}

}  // namespace morva::front_end
