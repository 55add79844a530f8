// The game's help book rebuilt when the game loads it: the game's pages copied into the
// edition's memory with " BUTTON" dropped after button pictures and the left stick named, and
// the "Velmaran" topic hung into the first page with the edition's help pages behind it.
#include <cstdio>

#include "front_end_local.h"
#include "memory/memory.h"
#include "memory/records/dialog.h"
#include "memory/records/events.h"

namespace morva::front_end {

namespace help_book_parts {

// Replaces the game's help book in place: the loaded book is checked and read into strings, the
// new records are appended after the game's 229 entries, and the book's header is then pointed at
// an enlarged table and text pool. Records are numbered in the order they are added, and the links
// between them are worked out from that numbering, so the order of the add calls matters. Each
// check that fails before the first write returns with the game's book untouched. Only the loaded
// flag is kept between calls.
constexpr int32_t help_book_id = 1355, game_entries = 229, most_entries = 255;
constexpr uint32_t entry_size = 56, pool_most = 0xC000;
// A text offset is a signed halfword: a text starting here or later could not be reached.
constexpr uint32_t offset_most = 0x8000;
constexpr std::string_view first_page_text = "Select a help topic:";

// Says whether the text item loaded last was the help book, even when a failed check left that
// book as the game had it.
bool g_loaded = false;

bool usable(uint32_t address) { return game::mem::valid_game_pointer(address); }
// The whole range [start, start + length) lies in the game's usable memory.
bool usable_range(uint32_t start, uint32_t length) {
    // The start is tested before the subtraction, so game_end - start cannot wrap, and comparing
    // the length with what remains avoids a start + length that could overflow.
    return start >= game::fn::GameBootEntry && start < game::mem::game_end && length <= game::mem::game_end - start;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // words is not replaced again. The searched text must not be empty, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string read_text(uint8_t* rdram, uint32_t address, uint32_t length) {
    std::string text(length, '\0');
    for (uint32_t i = 0; i < length; i++) text[i] = static_cast<char>(recomp::mem_u8(rdram, address + i));
    return text;
}

// An entry's text: empty for a negative offset or no length; nothing when it reaches past
// the pool.
std::optional<std::string> entry_text(uint8_t* rdram, uint32_t entry, uint32_t pool, uint32_t pool_size) {
    const int16_t offset = static_cast<int16_t>(recomp::mem_u16(rdram, entry + mem::dialog_node::text));
    const uint32_t length = recomp::mem_u16(rdram, entry + mem::dialog_node::text_length);
    // An empty string is a valid result and keeps the entry's place in the list; nullopt, returned
    // below, makes the caller give up the whole rebuild.
    if (offset < 0 || length == 0) return std::string();
    if (static_cast<uint32_t>(offset) + length > pool_size) return std::nullopt;
    return read_text(rdram, pool + static_cast<uint32_t>(offset), length);
}

std::string mended_text(std::string text) {
    // The doubled backslash makes these four plain characters, a backslash, x and two digits, not
    // one byte. Code 82 is the one that changes to another code, 81, and so it is missing from the
    // loop's list; an 82 without " BUTTON" after it stays as it is.
    replace_all(text, "\\x82 BUTTON", "\\x81");
    for (const char* code : {"7F", "80", "81", "83", "84", "85", "86", "87", "88", "89"}) {
        const std::string button = std::string("\\x") + code;
        replace_all(text, button + " BUTTON", button);
    }
    replace_all(text, "the Control Stick", "the left stick");
    replace_all(text, "Control Stick", "left stick");
    return text;
}

HelpRecord record(std::string text, int32_t link = 0xFF) {
    HelpRecord r;
    r.text = std::move(text);
    // 0xFF marks an unused link. The book holds at most 255 entries, numbered 0 to 254, so no
    // entry can have that number.
    r.links.fill(0xFF);
    r.links[0] = link;
    return r;
}

}  // namespace help_book_parts

bool help_book_loaded() { return help_book_parts::g_loaded; }

// Returns the entry number the record will have in the finished table: the first one added gets
// 229 + 1 - 1 = 229. Records must not be reordered or removed afterwards, since other records link
// to these numbers.
int32_t add_help_record(std::vector<HelpRecord>& records, HelpRecord r) {
    records.push_back(std::move(r));
    return help_book_parts::game_entries + static_cast<int32_t>(records.size()) - 1;
}

std::string key_help_text() {
    const FrontEndServices& sv = front_end_services();
    const bool keys = sv.input.keyboard_mode && sv.input.keyboard_mode();
    auto k = [](int action) { return action_key_label(action); };
    // The qualified name is needed: inside this namespace the plain name would find the function
    // being defined here, which takes no arguments.
    auto button = [keys](uint32_t code, const char* name) { return morva::key_help_text(keys, code, name); };
    // The key names are looked up at the time of the call, so the text shows the bindings as they
    // stood when the book was rebuilt.
    std::string t = "On a keyboard, " + k(0) + " " + k(2) + " " + k(1) + " " + k(3) + " move; ";
    t += k(8) + " and " + k(9) + " are " + button(0x7F, "A") + " and " + button(0x80, "B") + "; ";
    t += k(10) + " and " + k(11) + " are " + button(0x84, "X") + " and " + button(0x83, "Y") + "; ";
    t += k(12) + " and " + k(14) + " are " + button(0x82, "View") + " and " + button(0x81, "RT") + "; ";
    t += k(13) + ", " + k(15) + " and " + k(16) + " are " + button(0x87, "LT") + ", LB and RB; ";
    t += k(17) + " is " + button(0x85, "Menu") + ". Hold " + k(23) + " to fast-forward.";
    if (sv.controls.mouse_look && sv.controls.mouse_look()) t += " The mouse turns the camera; " + k(22) + " puts it behind the party.";
    t += " Controls, on the Velmaran page or the title screen, changes them.";
    return t;
}

void rebuild_help_book(uint8_t* rdram, int32_t id, uint32_t item) {
    namespace hb = help_book_parts;
    hb::g_loaded = id == hb::help_book_id;
    if (!hb::g_loaded || !hb::usable(item)) return;
    const uint32_t data = recomp::mem_u32(rdram, item + mem::text_item_record::data);
    if (!hb::usable(data)) return;
    const uint32_t table = recomp::mem_u32(rdram, data + mem::dialog_tree::nodes);
    const uint32_t pool = recomp::mem_u32(rdram, data + mem::dialog_tree::text_base);
    const uint32_t pool_size = recomp::mem_u16(rdram, data + mem::dialog_tree::text_size);
    const int32_t count = recomp::mem_u8(rdram, data + mem::dialog_tree::node_count);
    // A table already at help_table means this book was rebuilt before; going on would copy the
    // table onto itself and add the topic again.
    if (table == game::mem::help_table || count != hb::game_entries) return;
    // Everything the copy reads is checked first: the table, the pool and every text in it.
    if (!hb::usable(table) || !hb::usable_range(table, hb::entry_size * hb::game_entries)) return;
    if (!hb::usable_range(pool, pool_size)) return;
    std::vector<std::string> texts;
    texts.reserve(hb::most_entries);
    for (int32_t i = 0; i < hb::game_entries; i++) {
        const auto text = hb::entry_text(rdram, table + hb::entry_size * static_cast<uint32_t>(i), pool, pool_size);
        if (!text) return;
        texts.push_back(*text);
    }
    // Entry 0 must be the expected first page because its links 3 and 4 are overwritten below. The
    // comparison uses the game's wording, so it comes before the mending.
    if (texts[0] != hb::first_page_text) return;
    for (std::string& t : texts) t = hb::mended_text(std::move(t));

    std::vector<HelpRecord> records;
    // The topic becomes entry 229 and links to 230, the contents page, which therefore has to be
    // the very next record added.
    const int32_t topic = add_help_record(records, hb::record("Velmaran", hb::game_entries + 1));
    HelpRecord contents = hb::record("Velmaran Help:");
    contents.heading = true;
    const int32_t contents_at = add_help_record(records, contents);
    std::vector<int32_t> titles;
    for (const HelpPage& page : help_pages()) {
        // The title takes the next free number and its first paragraph the one after. For the
        // first page two records exist, so the title is 231 and next is 229 + 2 + 1 = 232.
        const int32_t next = hb::game_entries + static_cast<int32_t>(records.size()) + 1;
        titles.push_back(add_help_record(records, hb::record(page.title, page.paragraphs.empty() ? 0xFF : next)));
        for (std::size_t p = 0; p < page.paragraphs.size(); p++) {
            const bool last = p + 1 == page.paragraphs.size();
            std::string text = page.paragraphs[p] == "@KEYS@" ? key_help_text() : page.paragraphs[p];
            // Paragraph p has number next + p and links to the one behind it; the last has no
            // link. The first page's two paragraphs are 232, linking to 233, and 233, which ends
            // the chain.
            add_help_record(records, hb::record(std::move(text), last ? 0xFF : next + static_cast<int32_t>(p) + 1));
        }
    }
    HelpRecord back = hb::record("Back", 0);
    back.back_target = 0;
    const int32_t back_at = add_help_record(records, back);
    // The contents links are filled in here because the title numbers were unknown when the record
    // was added. No record is added after this, so the reference stays valid.
    HelpRecord& c = records[static_cast<std::size_t>(contents_at - hb::game_entries)];
    for (std::size_t i = 0; i < titles.size() && i < 7; i++) c.links[i] = titles[i];
    c.links[7] = back_at;
    (void)topic;

    const int32_t total = hb::game_entries + static_cast<int32_t>(records.size());
    // The seven titles, their 16 paragraphs and the topic, contents and Back records make 26, and
    // 229 + 26 = 255 just passes.
    if (total > hb::most_entries) {
        std::fprintf(stderr, "Help book: %d commands, more than the 255 a link can reach: the Velmaran topic is left out\n", total);
        return;
    }

    // The pool is laid out before anything is written, so a book that does not fit leaves the
    // game's book and the edition's memory as they were.
    std::vector<std::pair<uint32_t, uint32_t>> places(static_cast<std::size_t>(total), {0, 0});
    for (const HelpRecord& r : records) texts.push_back(r.text);
    uint32_t used = 0;
    for (int32_t i = 0; i < total; i++) {
        if (i == hb::game_entries - 1) continue;  // entry 228 is given no text
        const std::string& t = texts[static_cast<std::size_t>(i)];
        // The first test also keeps the subtraction from wrapping. The extra byte is for the
        // closing zero, which the stored length leaves out.
        if (used >= hb::offset_most || t.size() + 1 > hb::pool_most - used) return;
        places[static_cast<std::size_t>(i)] = {used, static_cast<uint32_t>(t.size())};
        used += static_cast<uint32_t>(t.size()) + 1;
    }

    for (int32_t i = 0; i < hb::game_entries; i++)
        for (uint32_t b = 0; b < hb::entry_size; b++)
            recomp::mem_u8(rdram, game::mem::help_table + hb::entry_size * static_cast<uint32_t>(i) + b) =
                recomp::mem_u8(rdram, table + hb::entry_size * static_cast<uint32_t>(i) + b);
    for (std::size_t k = 0; k < records.size(); k++) {
        const HelpRecord& r = records[k];
        const uint32_t number = static_cast<uint32_t>(hb::game_entries) + static_cast<uint32_t>(k);
        const uint32_t e = game::mem::help_table + hb::entry_size * number;
        // Clearing the entry first leaves every field not set below at zero.
        for (uint32_t b = 0; b < hb::entry_size; b++) recomp::mem_u8(rdram, e + b) = 0;
        if (r.back_target >= 0) {
            recomp::mem_u16(rdram, e + mem::dialog_node::commands + mem::dialog_command::argument) = static_cast<uint16_t>(r.back_target);
            recomp::mem_u8(rdram, e + mem::dialog_node::commands + mem::dialog_command::kind) = 2;
        }
        for (uint32_t l = 0; l < 8; l++) recomp::mem_u8(rdram, e + mem::dialog_node::children + l) = static_cast<uint8_t>(r.links[l]);
        recomp::mem_u8(rdram, e + mem::dialog_node::number) = static_cast<uint8_t>(number);
        recomp::mem_u8(rdram, e + mem::dialog_node::flags) = r.heading ? 8 : 1;
    }
    // Entry 0's fourth link becomes the new topic and its fifth the game's entry 227, in place of
    // what the copied entry held there.
    recomp::mem_u8(rdram, game::mem::help_table + mem::dialog_node::children + 3) = static_cast<uint8_t>(topic);
    recomp::mem_u8(rdram, game::mem::help_table + mem::dialog_node::children + 4) = 227;
    for (int32_t i = 0; i < total; i++) {
        const uint32_t e = game::mem::help_table + hb::entry_size * static_cast<uint32_t>(i);
        const auto [offset, length] = places[static_cast<std::size_t>(i)];
        recomp::mem_u16(rdram, e + mem::dialog_node::text) = static_cast<uint16_t>(offset);
        recomp::mem_u16(rdram, e + mem::dialog_node::text_length) = static_cast<uint16_t>(length);
        // Entry 228 has offset 0 and length 0, so writing its closing zero would wipe the first
        // character of entry 0's text.
        if (i == hb::game_entries - 1) continue;
        const std::string& t = texts[static_cast<std::size_t>(i)];
        for (uint32_t b = 0; b < length; b++) recomp::mem_u8(rdram, game::mem::help_pool + offset + b) = static_cast<uint8_t>(t[b]);
        recomp::mem_u8(rdram, game::mem::help_pool + offset + length) = 0;
    }
    // The header is switched over last, when the table and pool are complete. The count of at most
    // 255 fits its byte, and the used size, at most 0xC000, fits its halfword.
    recomp::mem_u32(rdram, data + mem::dialog_tree::nodes) = game::mem::help_table;
    recomp::mem_u32(rdram, data + mem::dialog_tree::text_base) = game::mem::help_pool;
    recomp::mem_u16(rdram, data + mem::dialog_tree::text_size) = static_cast<uint16_t>(used);
    recomp::mem_u8(rdram, data + mem::dialog_tree::node_count) = static_cast<uint8_t>(total);
}

}  // namespace morva::front_end
