// The help book rebuilt over a book the tests plant (placeholder texts: the cartridge's are
// not here): the game's texts mended, the edition's topic hung in and installed whole, the
// refusals of a book already rebuilt, of another item and of unsound tables, pools and texts,
// the key help text and the help pages.
#include <cctype>
#include <cstring>
#include <functional>

#include "assets/assets.h"
#include "assets/hooks.h"
#include "features/front_end/front_end_fixture.h"
#include "memory/memory.h"

namespace fetest {
namespace {

// The planted book is a chain of pointers: the item's word at +0x10 leads to the data, whose word
// at +0x00 leads to the table and at +0x08 to the text pool. The data also holds the bytes used in
// the pool at +0x10 and the entry count at +0x12. Table entries are 56 bytes long.
constexpr uint32_t kItem = 0x80500100, kData = 0x80500200, kTable = 0x80510000, kPool = 0x80520000;
constexpr uint32_t kEntry = 56;

// Plants a help book in memory, has it rebuilt through the load hook or by a direct call, and
// reads the result back entry by entry. Tests change texts first and then plant, since planting is
// what copies them to memory; a field to be spoiled is overwritten after that.
class HelpBookTest : public FrontEndTest {
public:
    std::vector<std::string> texts;  // the planted entries' texts ("" for none)

    void SetUp() override {
        FrontEndTest::SetUp();
        texts.assign(229, "");
        texts[0] = "Select a help topic:";
        // The doubled backslash puts four literal characters in the text, a backslash, x and two
        // digits, not one byte. The mending has to match that form.
        texts[1] = "Press \\x85 BUTTON for the menu.";
        texts[2] = "\\x82 BUTTON shows the map; \\x7F BUTTON chooses.";
        texts[3] = "Tilt the Control Stick, or any Control Stick.";
        texts[228] = "the game's own last entry";
    }
    void TearDown() override {
        // The hooks are global, so those a test installs are taken out here before the fixture
        // goes away.
        game::hooks::reset();
        FrontEndTest::TearDown();
    }
    // Writes the book as the game loads it: item, data, table (entries numbered, links 0xFF,
    // a marker byte at +0x10) and pool.
    void plant(uint8_t count = 229) {
        // All 229 entries are written whatever the count says; count changes just the header byte,
        // which lets a test claim 0 or 255 entries over an otherwise good table.
        kit::w32(kItem + 0x10, kData);
        kit::w32(kData, kTable);
        kit::w32(kData + 0x08, kPool);
        uint32_t used = 0;
        for (uint32_t i = 0; i < 229; i++) {
            const uint32_t e = kTable + kEntry * i;
            for (uint32_t b = 0; b < kEntry; b++) kit::w8(e + b, 0);
            for (uint32_t l = 0; l < 8; l++) kit::w8(e + 0x28 + l, 0xFF);
            // The marker differs between neighbouring entries (entry 5 gets 0xA5), so a table
            // copied with a wrong stride or start would show.
            kit::w8(e + 0x10, static_cast<uint8_t>(0xA0 + i % 16));
            kit::w8(e + 0x30, static_cast<uint8_t>(i));
            kit::w8(e + 0x31, 1);
            const std::string& t = texts[i];
            if (t.empty()) {
                // Read as a signed halfword this is -1, which stands for an entry without text.
                kit::w16(e + 0x20, 0xFFFF);
                continue;
            }
            kit::w16(e + 0x20, static_cast<uint16_t>(used));
            kit::w16(e + 0x22, static_cast<uint16_t>(t.size()));
            for (std::size_t b = 0; b < t.size(); b++) kit::w8(kPool + used + static_cast<uint32_t>(b), static_cast<uint8_t>(t[b]));
            // One byte is left between texts: the first has 20 characters, so the next one starts
            // at offset 21.
            used += static_cast<uint32_t>(t.size()) + 1;
        }
        kit::w16(kData + 0x10, static_cast<uint16_t>(used));
        kit::w8(kData + 0x12, count);
    }
    // Goes through the asset hook, so it does nothing to the book unless the front end's hooks
    // were installed first.
    void load(int32_t id = 1355) {
        game::hooks::assets::text_loaded(rdram(), ctx(), id, kItem);
    }
    // Follows the pointers in the data, so it reads whichever book is installed at the moment,
    // while link and byte below read the edition's table directly. The length comes from the entry
    // and not from a terminator.
    std::string text_of(int entry) const {
        const uint32_t table = kit::r32(kData), pool = kit::r32(kData + 0x08);
        const uint32_t e = table + kEntry * static_cast<uint32_t>(entry);
        const int16_t offset = static_cast<int16_t>(kit::r16(e + 0x20));
        std::string t;
        if (offset < 0) return t;
        for (uint32_t i = 0; i < kit::r16(e + 0x22); i++) t += static_cast<char>(kit::r8(pool + static_cast<uint32_t>(offset) + i));
        return t;
    }
    uint8_t link(int entry, int l) const { return kit::r8(game::mem::help_table + kEntry * static_cast<uint32_t>(entry) + 0x28 + static_cast<uint32_t>(l)); }
    uint8_t byte(int entry, uint32_t offset) const { return kit::r8(game::mem::help_table + kEntry * static_cast<uint32_t>(entry) + offset); }
    bool untouched() const { return kit::r32(kData) == kTable && kit::r8(kData + 0x12) != 255; }
};

TEST_F(HelpBookTest, TheWholeBookIsInstalledWithTheGamesTextsMended) {
    fe::install_front_end_hooks();
    plant();
    load();
    EXPECT_TRUE(fe::help_book_loaded());
    ASSERT_EQ(kit::r32(kData), game::mem::help_table);
    EXPECT_EQ(kit::r32(kData + 0x08), game::mem::help_pool);
    const int total = kit::r8(kData + 0x12);
    EXPECT_LE(total, 255);
    // 255 is the most a count byte can hold. The highest entry number is then 254, which leaves
    // 0xFF free to mean no link.
    EXPECT_EQ(total, 229 + 26);
    EXPECT_EQ(text_of(0), "Select a help topic:");
    EXPECT_EQ(text_of(1), "Press \\x85 for the menu.");
    EXPECT_EQ(text_of(2), "\\x81 shows the map; \\x7F chooses.");
    EXPECT_EQ(text_of(3), "Tilt the left stick, or any left stick.");
    EXPECT_EQ(text_of(4), "");
    // The game's bytes are kept; entry 0 leads to the topic and to entry 227.
    EXPECT_EQ(byte(5, 0x10), 0xA5);
    EXPECT_EQ(link(0, 3), 229);
    EXPECT_EQ(link(0, 4), 227);
    // The game's last entry loses its planted text. Offset 0 with length 0 is an empty text,
    // unlike the negative offset of an entry that has none.
    EXPECT_EQ(kit::r16(game::mem::help_table + kEntry * 228 + 0x20), 0);
    EXPECT_EQ(kit::r16(game::mem::help_table + kEntry * 228 + 0x22), 0);

    EXPECT_EQ(text_of(229), "Velmaran");
    EXPECT_EQ(link(229, 0), 230);
    EXPECT_EQ(text_of(230), "Velmaran Help:");
    // Eight for the eight links of the contents: seven titles and "Back".
    EXPECT_EQ(byte(230, 0x31), 8);
    // Each title leads through its paragraphs; the contents lead to the seven titles and back.
    const auto& pages = fe::help_pages();
    for (int p = 0; p < 7; p++) {
        SCOPED_TRACE(pages[p].title);
        const int title = link(230, p);
        EXPECT_EQ(text_of(title), pages[p].title);
        EXPECT_EQ(byte(title, 0x30), title);
        EXPECT_EQ(byte(title, 0x31), 1);
        // The paragraphs form a chain through link 0, so a title with two of them takes two steps
        // to reach the end. A chain that is too short would run into 0xFF early.
        int at = title;
        for (std::size_t k = 0; k < pages[p].paragraphs.size(); k++) at = link(at, 0);
        EXPECT_EQ(link(at, 0), 0xFF);  // the last paragraph leads nowhere
    }
    const int back = link(230, 7);
    // "Back" is the last record, entry 254, and its first link returns to entry 0, the game's own
    // list of topics.
    EXPECT_EQ(back, total - 1);
    EXPECT_EQ(text_of(back), "Back");
    EXPECT_EQ(link(back, 0), 0);
    EXPECT_EQ(kit::r16(game::mem::help_table + kEntry * static_cast<uint32_t>(back)), 0);
    EXPECT_EQ(byte(back, 0x02), 2);
    // The first paragraph is stored right after its title. In the page list it is the placeholder
    // @KEYS@, so finding the key help here shows that the text was put in during the rebuild.
    EXPECT_NE(text_of(link(230, 6) + 1).find("On a keyboard, "), std::string::npos);

    // A second load of the installed book changes nothing.
    const uint16_t used = kit::r16(kData + 0x10);
    // A second rebuild would write the first text again and turn this byte back into 'S'.
    kit::w8(game::mem::help_pool, 'Z');
    load();
    EXPECT_EQ(kit::r8(game::mem::help_pool), 'Z');
    EXPECT_EQ(kit::r16(kData + 0x10), used);
    // Loading another item clears the loaded flag, although the rebuilt table stays in memory.
    load(12);
    EXPECT_FALSE(fe::help_book_loaded());
}

TEST_F(HelpBookTest, UnsoundBooksAreLeftAsLoaded) {
    struct Case {
        const char* name;
        std::function<void(HelpBookTest&)> spoil;
    };
    // With one text planted, the pool uses 21 bytes, so an offset of 0x7000 is far outside it. A
    // pool at 0x80E69FF0 has 16 bytes left before 0x80E6A000, and a table at 0x80E69000 has 4096
    // where 229 entries need 12824.
    const Case cases[] = {
        {"no entries", [](HelpBookTest& t) { t.plant(0); }},
        {"255 entries", [](HelpBookTest& t) { t.plant(255); }},
        {"another first page", [](HelpBookTest& t) { t.texts[0] = "Select a help topic."; t.plant(); }},
        {"a text past the pool", [](HelpBookTest& t) { t.plant(); kit::w16(kTable + kEntry * 7 + 0x20, 0x7000); kit::w16(kTable + kEntry * 7 + 0x22, 4); }},
        {"a pool past memory", [](HelpBookTest& t) { t.plant(); kit::w32(kData + 0x08, 0x80E69FF0); }},
        {"an unusable table", [](HelpBookTest& t) { t.plant(); kit::w32(kData, 0x80E69000); }},
        {"unusable data", [](HelpBookTest& t) { t.plant(); kit::w32(kItem + 0x10, 0x12); }},
        // Texts together past 0x8000 bytes: a later offset would read as negative.
        {"offsets past a signed halfword", [](HelpBookTest& t) {
             // The 223 texts take 161 bytes each with their gap, 35903 together. From entry 209
             // on, the offset is 32865 or more and no longer fits a signed halfword.
             for (int i = 5; i < 228; i++) t.texts[static_cast<std::size_t>(i)] = std::string(160, 'a');
             t.plant();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts.assign(229, "");
        texts[0] = "Select a help topic:";
        // Clears what an earlier test or case may have left. Entry 0's links at +0x28 would be
        // non-zero after a rebuild, so a zero word there later means that none took place.
        for (uint32_t i = 0; i < 0x100; i++) kit::w32(game::mem::help_table + 4 * i, 0);
        c.spoil(*this);
        // Read after the spoiling, because the spoiled values themselves must survive the call.
        const uint32_t data_word = kit::r32(kItem + 0x10), table = kit::r32(kData);
        const uint8_t count = kit::r8(kData + 0x12);
        fe::rebuild_help_book(rdram(), 1355, kItem);
        EXPECT_EQ(kit::r32(kItem + 0x10), data_word);
        EXPECT_EQ(kit::r32(kData), table);
        EXPECT_EQ(kit::r8(kData + 0x12), count);
        EXPECT_EQ(kit::r32(game::mem::help_table + 0x28), 0u);  // nothing written to the edition's table
    }
    fe::rebuild_help_book(rdram(), 1355, 0x80500101);  // unaligned item
    // The flag follows the item's id and not the outcome: the rebuild is refused, yet the help
    // book counts as loaded.
    EXPECT_TRUE(fe::help_book_loaded());
}

TEST_F(HelpBookTest, KeyHelpTextFollowsTheInputModeAndMouseLook) {
    g_script.bindings[8 * 2] = 0x0501;
    const std::string pad = fe::key_help_text();
    EXPECT_EQ(pad.rfind("On a keyboard, ", 0), 0u);
    EXPECT_NE(pad.find("key5 and no key are \\x7F and \\x80; "), std::string::npos) << pad;
    EXPECT_EQ(pad.find("mouse"), std::string::npos);
    EXPECT_NE(pad.find(" is \\x85. Hold no key to fast-forward."), std::string::npos);
    // 66 is the length of the closing sentence with its leading space, so the two have to change
    // together.
    EXPECT_EQ(pad.substr(pad.size() - 66), " Controls, on the Velmaran page or the title screen, changes them.");

    g_script.keyboard = true;
    // The services are copied, changed in one place and set again, which keeps the fixture's other
    // functions in force.
    morva::FrontEndServices s = morva::front_end_services();
    s.controls.mouse_look = [] { return true; };
    morva::set_front_end_services(s);
    const std::string keys = fe::key_help_text();
    EXPECT_NE(keys.find("key5 and no key are A and B; "), std::string::npos) << keys;
    EXPECT_NE(keys.find(" are View and RT; "), std::string::npos);
    EXPECT_NE(keys.find(" The mouse turns the camera; no key puts it behind the party."), std::string::npos);
}

TEST_F(HelpBookTest, SevenPagesThatFitTheBook) {
    const auto& pages = fe::help_pages();
    ASSERT_EQ(pages.size(), 7u);
    const char* titles[] = {"Camera", "Fast-Forward", "Controls Card", "Menus", "Saving", "Combat", "Keyboard and PC"};
    std::size_t paragraphs = 0;
    for (std::size_t p = 0; p < 7; p++) {
        EXPECT_EQ(pages[p].title, titles[p]);
        EXPECT_FALSE(pages[p].paragraphs.empty());
        // The check at the end leaves room for 16 paragraphs: 26 records less the topic, the
        // contents, seven titles and "Back". One more would push the book past 255 entries.
        paragraphs += pages[p].paragraphs.size();
        for (const std::string& text : pages[p].paragraphs) {
            // Button codes are four literal characters.
            for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1))
                EXPECT_TRUE(at + 3 < text.size() && text[at + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[at + 2])) &&
                            std::isxdigit(static_cast<unsigned char>(text[at + 3])))
                    << text;
        }
    }
    EXPECT_EQ(pages[6].paragraphs[0], "@KEYS@");
    // The topic's records: "Velmaran", the contents, the titles, the paragraphs and "Back".
    EXPECT_LE(2 + 7 + paragraphs + 1, 26u);
}

}  // namespace
}  // namespace fetest
