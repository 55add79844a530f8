#pragma once
// Fixture for the Controller Pak screens: the screens' window kit, the screen's virtual table
// planted where the game keeps it (the base's methods, recording doubles for the subclasses'
// slots 25 to 33), and recording doubles at the Pak wrappers answering scripted statuses from
// a table of notes, at the dialog builders and at the save information page.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/screens/screens_kit_fixture.h"
#include "controller/controller.h"
#include "pak_screens/pak_screens.h"
#include "save/save.h"
#include "memory/memory.h"

namespace paktest {

using namespace kittest;
namespace P = game::pak_screens;

// A scripted note: its state record's codes and the answers of its reads.
struct Note {
    uint16_t company = P::company_q4;
    uint32_t game = P::game_nqke;
    bool intact = true;                 // the save's CRC check
    char extension = 'A';
    std::deque<uint32_t> state_codes{};  // PakGetFileState answers, then 0
    std::deque<uint32_t> read_codes{};   // PakReadFile answers, then 0
};

inline constexpr uint32_t kSubclassSlots = 0x80F40000;  // doubles of slots 25..33: + 0x10 * slot
inline constexpr uint32_t kX = 67, kY = 24;

class PakScreenTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        kit::plant_printf_tables();
        // The menu window's own methods: delete (running a confirmed entry's action), draw,
        // up, A and B.
        // The timed group the repair's delay is: counts down, closes, calls back when deleted.
        plant_base_slots(0x800CEB90);
        plant_vtable(0x800CEB90, {{1, 0x80029344}, {2, fn::group_kind}, {5, 0x8002938C}, {8, fn::group_render}});
        plant_vtable(kMenuWindowVtable, {{1, 0x80045C5C}, {2, fn::group_kind}, {5, fn::group_update},
                                         {8, 0x80045DD4}, {11, 0x80045EA8}, {15, 0x80045E7C}, {16, 0x80045E8C}});
        plant_base_slots(game::mem::pak_screen_vtable_word);
        plant_vtable(game::mem::pak_screen_vtable_word,
                     {{1, 0x8007CED4}, {2, fn::group_kind}, {5, 0x8007CFC4}, {8, 0x8007D1C0}, {10, 0x8007D508},
                      {11, 0x8007D358}, {12, 0x8007D3C0}, {13, 0x8007D428}, {14, 0x8007D498},
                      {15, 0x8007D2F8}, {16, 0x8007D348}});
        for (uint32_t s = 25; s <= 33; s++) {
            const uint32_t at = kSubclassSlots + 0x10 * s;
            rec().at(at, "screen slot " + std::to_string(s), 2, [this, s](uint8_t*, recomp_context*) {
                return s == P::slot_page_added ? page_added_answer_ : 0u;
            });
            plant_vtable(game::mem::pak_screen_vtable_word, {{s, at}});
        }
        // Pages as the page panel drives them: drawn and told of their turns by doubles, kept
        // on their x while they slide.
        page_class_ = recording_class({8, 25, 26}, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1) + 8; });
        plant_vtable(page_class_, {{2, fn::group_kind}, {27, 0x8002B830}});
        if (double_pages())
            rec().at(game::fn::func_800812A0, "InfoPageInit", 4, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t p = kit::call(game::func_8002C068, kit::arg_u32(ctx, 0)).u32();
            kit::w32(p + game::mem::widget::vtable, page_class_);
            return p;
        });
        if (double_dialogs())
            for (auto [address, name] : std::initializer_list<std::pair<uint32_t, const char*>>{
                     {game::fn::func_8007DFD8, "NoPakDialog"},
                     {game::fn::func_8007E108, "WrongAccessoryDialog"},
                     {game::fn::func_8007E264, "PakErrorDialog"},
                     {game::fn::func_8007E2D8, "RepairDialog"},
                     {game::fn::func_8007E320, "DamagedNoteDialog"}})
                rec().at(address, name, 2);
        plant_texts();
        rec().at(0x8004E150, "PlaySoundEffect", 2);
        if (double_pak()) pak_doubles();
        else controller_doubles();
        rec().clear();
        heap_start_ = heap_used();
    }

    // The dialogs' builders: doubles for the base's tests, the real ones for the dialogs' own.
    virtual bool double_dialogs() const { return true; }
    // The save information pages: plain stack pages for the screens' tests.
    virtual bool double_pages() const { return true; }
    // The Pak wrappers: scripted doubles, or the real ones on a card the test installs (the
    // controller queries stay scripted either way).
    virtual bool double_pak() const { return true; }

    // The main text table: text k reads "T<k>", text 189 takes the note number.
    static void plant_texts() {
        const uint32_t table = kit::alloc(4 * 500, 8);
        for (uint32_t k = 0; k < 500; k++)
            kit::w32(table + 4 * k, kit::alloc_string(k == 189 ? std::string("Note %d damaged") : "T" + std::to_string(k)));
        kit::w32(game::mem::text_table, table);
    }

    // The controller queries: the scripted controller and the accessory it holds.
    void controller_doubles() {
        rec().at(0x80092800, "GetControllerPakStatus", 2,
                 [this](uint8_t*, recomp_context* ctx) {
                     if (!connected_) return 0u;
                     kit::w8(kit::arg_u32(ctx, 1), accessory_);
                     return 1u;
                 });
        rec().at(0x80091D94, "IsControllerConnected", 1,
                 [this](uint8_t*, recomp_context*) { return connected_ ? 1u : 0u; });
        rec().at(0x80092C4C, "FlushControllerInput", 1);
    }

    void pak_doubles() {
        rec().at(0x800926D4, "PakDeleteFile", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t code = pop(delete_codes_);
            if (code == 0) notes_.erase(kit::arg_u32(ctx, 1));
            return code;
        });
        rec().at(0x800921BC, "PakGetFreePages", 2, [this](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 0), free_pages_);
            return 0u;
        });
        rec().at(0x8009225C, "PakCreateFile", 4, [this](uint8_t*, recomp_context* ctx) {
            created_extensions_.push_back(kit::read_string(kit::arg_u32(ctx, 2)));
            if (create_code_ != 0) return create_code_;
            uint32_t n = 0;
            while (notes_.count(n) != 0) n++;
            notes_[n] = Note{};
            notes_[n].extension = created_extensions_.back()[0];
            notes_[n].intact = false;  // until written
            kit::w8(kit::arg_u32(ctx, 0), static_cast<uint8_t>(n));
            return 0u;
        });
        rec().at(0x80092564, "PakWriteFile", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t code = pop(write_codes_);
            if (code == 0) notes_.at(kit::arg_u32(ctx, 1)).intact = true;
            return code;
        });
        rec().at(0x800920A0, "PakCheck", 1, [this](uint8_t*, recomp_context*) { return check_code_; });
        rec().at(0x800928D8, "IsControllerPakReady", 1, [this](uint8_t*, recomp_context*) { return ready_ ? 1u : 0u; });
        rec().at(0x8009202C, "OpenControllerPak", 1, [this](uint8_t*, recomp_context*) {
            return pop(open_codes_);
        });
        rec().at(0x80092474, "PakGetFileState", 3, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t out = kit::arg_u32(ctx, 0), n = kit::arg_u32(ctx, 2);
            for (uint32_t k = 0; k < 32; k += 4) kit::w32(out + k, 0);
            const auto it = notes_.find(n);
            if (it == notes_.end()) return 5u;  // an empty note reads as invalid
            const uint32_t code = pop(it->second.state_codes);
            if (code != 0) return code;
            kit::w16(out + 0, 7168);
            kit::w16(out + 2, it->second.company);
            kit::w32(out + 4, it->second.game);
            kit::w8(out + 0x19, static_cast<uint8_t>(it->second.extension));
            return 0u;
        });
        rec().at(0x8009261C, "PakReadFile", 5, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t block = kit::arg_u32(ctx, 0), n = kit::arg_u32(ctx, 1);
            Note& note = notes_.at(n);
            const uint32_t code = pop(note.read_codes);
            if (code != 0) return code;
            kit::w32(block, note.intact ? 0x600D0000u | n : 0xBAD00000u);
            return 0u;
        });
        rec().at(0x80019ED4, "IsSaveBufferValid", 1, [](uint8_t*, recomp_context* ctx) {
            return (kit::r32(kit::arg_u32(ctx, 0)) >> 16) == 0x600Du ? 1u : 0u;
        });
        controller_doubles();
    }

    static uint32_t pop(std::deque<uint32_t>& q) {
        if (q.empty()) return 0;
        const uint32_t c = q.front();
        q.pop_front();
        return c;
    }

    // A screen built as the subclasses build it, at (kX, kY).
    uint32_t make_screen() {
        const uint32_t colours = kit::alloc(12, 4);
        for (uint32_t k = 0; k < 12; k++) kit::w8(colours + k, static_cast<uint8_t>(100 + k));
        const uint32_t self = kit::call(game::operator_new, game::mem::pak_screen::size).u32();
        kit::call(game::PakScreenInit, self, kX, kY, 0, 0, 255, colours, colours + 4, colours + 8);
        // The subclasses put their own table; the test's stands for it.
        return self;
    }
    static void frame(uint32_t s, int n = 1) {
        for (int i = 0; i < n; i++) kit::call(game::func_8007CFC4, s);
    }
    static uint8_t state(uint32_t s) { return kit::r8(s + game::mem::pak_screen::state); }
    // Frames until the screen rests in a state other than the opening and scanning ones.
    static void settle(uint32_t s) {
        for (int i = 0; i < 64 && (state(s) <= P::st_scan); i++) frame(s);
    }
    // The note numbers of the panel's pages, in order.
    std::vector<uint32_t> page_notes(uint32_t s) const {
        std::vector<uint32_t> out;
        const uint32_t panel = kit::r32(s + game::mem::pak_screen::panel);
        // The panel's pages in a chain from its first (+0x7C), each linked on by +0x80.
        for (uint32_t p = kit::r32(panel + 0x7C); p != 0; p = kit::r32(p + 0x80))
            if (kit::r32(p + game::mem::widget::vtable) == page_class_) out.push_back(kit::r16(p + game::mem::widget::half_5e));
        return out;
    }
    // A dialog's title and its entries' texts, actions and tags.
    struct Shown {
        std::string title;
        std::vector<std::string> texts;
        std::vector<uint32_t> actions, tags;
    };
    static Shown shown(uint32_t window) {
        Shown out;
        out.title = kit::read_string(kit::call(game::WidgetGetText, kit::r32(window + game::mem::menu_window::title)).u32());
        const uint32_t data = kit::r32(kit::r32(window + game::mem::menu_window::list) + game::mem::widget::class_data);
        const uint32_t n = kit::r16(data + game::mem::list_data::count), entries = kit::r32(data + game::mem::list_data::entries);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = kit::r32(entries + 4 * i);
            out.texts.push_back(kit::read_string(kit::call(game::WidgetGetText, e).u32()));
            out.actions.push_back(kit::r32(e + game::mem::widget::first_button_callback + 16));
            out.tags.push_back(kit::r16(e + game::mem::widget::half_5e));
        }
        return out;
    }
    static uint32_t last_dialog(uint32_t s) { return kit::r32(s + game::mem::pak_screen::dialogs + 4); }
    size_t count(const std::string& name) const { return rec_->calls_of(name).size(); }
    void destroy(uint32_t s) {
        kit::call(game::PakScreenDestroy, s, 3);
        drain();
    }

    std::map<uint32_t, Note> notes_;
    std::deque<uint32_t> open_codes_, delete_codes_, write_codes_;
    uint8_t free_pages_ = 123;
    uint32_t create_code_ = 0;
    std::vector<std::string> created_extensions_;
    uint32_t check_code_ = 0;
    bool ready_ = true;
    uint8_t accessory_ = P::acc_present;
    bool connected_ = true;
    uint32_t page_added_answer_ = 0;
    uint32_t page_class_ = 0;
};

}  // namespace paktest
