#pragma once
// Fixture for the text frames, pop-up windows, the cinematic fade track, the captions and the
// cinematic player: the game heap and the real widget classes (game/widgets/widget_fixture.h)
// with a planted font, the text frame's and pop-up window's class tables, the real sound
// manager, free queue, text unscrambling and LZO decoder; a cartridge of caption data served
// by a RomRead double; and recording doubles for what is not built here (pictures, the
// backdrop builder of the message screens, the HUD, the world's sky and flags, models and the
// engine's sound slots, asset loads, controller events).
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/assets/cartridge.h"
#include "game/widgets/widget_fixture.h"
#include "controller/controller.h"
#include "events/events.h"
#include "text/text.h"
#include "video/video.h"
#include "memory/memory.h"

namespace cinetest {

namespace ev = game::events;
using carttest::Bytes;

// Console addresses of the text frame's and pop-up window's functions (class tables).
namespace fn {
inline constexpr uint32_t frame_destroy = 0x80055A2C, frame_set_text = 0x80055A80;
inline constexpr uint32_t popup_up = 0x80055E64, popup_down = 0x80055E9C, popup_confirm = 0x80055E10;
inline constexpr uint32_t forward_and_close = 0x80055C50;
inline constexpr uint32_t label_height = 0x80FD0000;  // the labels' height query, a double here
}  // namespace fn

// Routines of other areas the code under test reaches by console address or directly.
namespace at {
inline constexpr uint32_t load_image = 0x8009A7E8, begin_images = 0x8009A814;
inline constexpr uint32_t rom_read = 0x80092EF4;
inline constexpr uint32_t get_event = 0x80092A44, flush_input = 0x80092C4C;
inline constexpr uint32_t create_instance = 0x80095EA0, link = 0x80095D34, unlink = 0x80095D90;
inline constexpr uint32_t prepare = 0x80097294, emit_matrix = 0x80097A00, draw_instance = 0x80097244;
inline constexpr uint32_t load_plain = 0x80096098, load_resource = 0x8009D1E4, free_resource = 0x8009D210;
inline constexpr uint32_t dcm_add = 0x800907A4, set_volume = 0x80090898, stop_slot = 0x80090B18;
inline constexpr uint32_t fill_rect = 0x80006224;
inline constexpr uint32_t start_map_event = 0x8004FF80;
}  // namespace at

// A caption as the cartridge holds it before packing: times and text.
struct Caption {
    uint16_t start, end;
    std::string text;
};

// The caption stream: u16 start, u16 end, then the text with its NUL, scrambled with the
// captions' selector pair.
inline Bytes caption_stream(const Caption& c) {
    Bytes b;
    carttest::put16(b, 0, c.start);
    carttest::put16(b, 2, c.end);
    const uint32_t n = static_cast<uint32_t>(c.text.size()) + 1;
    const uint32_t scratch = kit::alloc(n + 8);
    kit::write_string(scratch, c.text);
    kit::call(game::ScrambleText, scratch, game::text::caption_select_a, game::text::caption_select_b, n);
    const auto bytes = kit::read_bytes(scratch, n);
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

// The console stack above where the kit's calls start, filled with a pattern: a call (with no
// stack arguments) that wrote past its own frame leaves it changed.
class StackGuard {
public:
    StackGuard() {
        kit::call(game::CaptionClearTime);
        from_ = static_cast<uint32_t>(kit::last_context().gpr[reg::sp]);
        for (uint32_t a = from_; a < from_ + kSize; a++) kit::w8(a, static_cast<uint8_t>(a * 13));
    }
    bool intact() const {
        for (uint32_t a = from_; a < from_ + kSize; a++)
            if (kit::r8(a) != static_cast<uint8_t>(a * 13)) return false;
        return true;
    }

private:
    static constexpr uint32_t kSize = 0x200;
    uint32_t from_ = 0;
};

class CinematicTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        record_image_release();
        record_draws();
        record_rects();
        plant_classes();
        font_ = widgettest::plant_font({6, 8, 4, 8, std::vector<uint16_t>(32, 5), 15, {1}});
        kit::w32(game::mem::widget_font, font_);
        kit::w32(game::mem::game_font_pointer, font_);
        kit::w16(game::mem::gfx_width, 320);
        kit::w16(game::mem::gfx_height, 240);
        for (uint32_t i = 0; i < game::text::key_size; i++) kit::w8(game::mem::base_key + i, static_cast<uint8_t>(17 * i + 3));
        kit::call(game::InitSoundManager, game::mem::sound_manager);
        install_doubles();
        g_self = this;
        heap_start_ = heap_used();
    }
    void TearDown() override {
        g_self = nullptr;
        WidgetTest::TearDown();
    }

    // The class tables: the text frame's (a group with its destructor and SetText) and the
    // pop-up window's (a group with Up, Down and the confirming A); the labels' height query
    // answers `label_height_`.
    void plant_classes() {
        namespace f = widgettest::fn;
        for (uint32_t t : {game::mem::text_frame_vtable, game::mem::popup_vtable}) {
            plant_base_slots(t);
            plant_vtable(t, {{2, f::group_kind}, {5, f::group_update}, {8, f::group_render}});
        }
        plant_vtable(game::mem::text_frame_vtable, {{1, fn::frame_destroy}, {25, fn::frame_set_text}});
        plant_vtable(game::mem::popup_vtable,
                     {{1, f::group_destroy}, {11, fn::popup_up}, {12, fn::popup_down}, {15, fn::popup_confirm}});
        plant_vtable(label_vtable, {{4, fn::label_height}});
        rec().at(fn::label_height, "LabelHeight", 1, [this](uint8_t*, recomp_context*) { return label_height_; });
        kit::write_string(game::mem::frame_first_text, "first");
    }

    void install_doubles() {
        auto& r = rec();
        r.at(at::load_image, "LoadBundleImage", 1, [](uint8_t*, recomp_context*) { return image_item(2, 32, 11); });
        // The message screens' backdrop: a plain widget on the heap, added to the parent.
        r.at(game::fn::func_80045394, "Backdrop", 6, [](uint8_t*, recomp_context* ctx) {
            const uint32_t w = kit::call(game::WidgetInit, new_widget()).u32();
            if (kit::arg_u32(ctx, 0) != 0) add(kit::arg_u32(ctx, 0), w);
            return w;
        });
        // Queues a widget's picture for freeing: the picture word is taken.
        r.at(game::fn::ReleaseImageAt6C, "ReleasePicture", 1, [](uint8_t*, recomp_context* ctx) {
            if (const uint32_t w = kit::arg_u32(ctx, 0); w != 0) kit::w32(w + game::mem::widget::image, 0);
            return 0u;
        });
        r.at(at::begin_images, "BeginImageDrawing", 4, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        r.at(at::fill_rect, "FillRect", 5, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        r.at(at::rom_read, "RomRead", 6, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t dst = kit::arg_u32(ctx, 0), address = kit::arg_u32(ctx, 1), length = kit::arg_u32(ctx, 2);
            for (uint32_t i = 0; i < length; i++) kit::w8(dst + i, rom_byte(address + i));
            return 0u;
        });
        // The HUD, the world's sky and flags, and the empty service at a mode step's end.
        r.at(game::fn::SuspendWorld, "HudShowMessage", 0);
        r.at(game::fn::ResumeWorld, "HudOpenTextScreen", 0);
        r.at(game::fn::SetUpSky, "SkyForCinematic", 3);
        r.at(game::fn::StopAmbientSound, "CinematicWorld", 1);
        r.at(game::fn::UpdateSky, "UpdateSky", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        r.at(game::fn::ResetSky, "ResetSky", 0);
        r.at(game::fn::SetGameFlag, "SetGameFlag", 2);
        r.at(game::fn::ReturnArg0, "ReturnArg0", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0); });
        r.at(game::fn::QueryById, "QueryById", 2, [this](uint8_t*, recomp_context* ctx) {
            return kit::arg_u32(ctx, 1) == marked_id_ ? marked_member_ : 0u;
        });
        r.at(game::fn::DetailsWindowFrame, "PopupContents", 1);
        r.at(game::fn::FinishTextWidget, "FinishTextWidget", 12,
             [](uint8_t*, recomp_context*) { return kit::call(game::WidgetInit, new_widget()).u32(); });
        r.at(game::fn::RefreshCharacterPanel, "RefreshCharacterPanel", 2);
        // Models: instances with their frame and speed fields; drawing adds 8 to the list.
        r.at(at::create_instance, "CreateModelInstance", 1, [](uint8_t*, recomp_context*) { return kit::alloc(0x200); });
        r.at(at::link, "LinkModelInstance", 2);
        r.at(at::unlink, "UnlinkModelInstance", 1);
        r.at(at::prepare, "PrepareModelInstance", 1);
        r.at(at::emit_matrix, "EmitModelMatrix", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        r.at(at::draw_instance, "DrawModelInstance", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + 8; });
        // Assets by id: the planted items.
        r.at(at::load_plain, "LoadBundleItemPlain", 1, [this](uint8_t*, recomp_context* ctx) {
            const auto it = items_.find(kit::arg_u32(ctx, 0));
            return it == items_.end() ? 0u : it->second;
        });
        r.at(at::load_resource, "LoadBundleResource", 1, [this](uint8_t*, recomp_context* ctx) {
            const auto it = items_.find(kit::arg_u32(ctx, 0));
            return it == items_.end() ? 0u : it->second;
        });
        r.at(at::free_resource, "FreeBundleResource", 1);
        // The engine's sound slots: slot 3 and a new handle for every start.
        r.at(at::dcm_add, "DcmAddSound", 8, [this](uint8_t*, recomp_context* ctx) {
            kit::w8(kit::arg_u32(ctx, 0), 3);
            kit::w32(kit::arg_u32(ctx, 1), ++handles_);
            return 1u;
        });
        r.at(at::set_volume, "SetSoundVolume", 3);
        r.at(at::stop_slot, "StopSoundSlot", 2);
        // The world's block offsets (all blocks at the origin) and its loading gate (closed):
        // what the sound manager asks when a sound plays.
        r.at(game::fn::GetSectionOffset, "AreaOffset", 2, [](uint8_t*, recomp_context* ctx) {
            kit::wf32(kit::arg_u32(ctx, 1), 0.0f);
            kit::wf32(kit::arg_u32(ctx, 1) + 4, 0.0f);
            return 0u;
        });
        r.at(game::fn::HeapHasRoomFor, "LoadGate", 1);
        r.at(at::flush_input, "FlushControllerInput", 1);
        r.at(at::start_map_event, "StartMapEvent", 6);
        doubles_.replace(game::GetControllerEvent, serve_event);
        g_events.clear();
    }

    // ---- The cartridge ----
    void rom(uint32_t address, const Bytes& b) { rom_[address] = b; }
    uint8_t rom_byte(uint32_t a) const {
        auto it = rom_.upper_bound(a);
        if (it == rom_.begin()) return 0;
        --it;
        const uint32_t off = a - it->first;
        return off < it->second.size() ? it->second[off] : 0;
    }
    // The caption index: pages of entries {offset, 0, stored size}, the rest of the 528 bytes 0.
    struct Entry {
        uint16_t offset, size;
    };
    void caption_index(const std::vector<std::vector<Entry>>& pages) {
        Bytes b(ev::caption_index_size);
        carttest::put16(b, 0, static_cast<uint16_t>(pages.size()));
        uint32_t at = 2;
        for (const auto& p : pages) {
            carttest::put16(b, at, static_cast<uint16_t>(p.size()));
            at += 2;
            for (const Entry& e : p) {
                carttest::put16(b, at, e.offset);
                carttest::put16(b, at + 4, e.size);
                at += 6;
            }
        }
        b.resize(ev::caption_index_size);
        rom(ev::caption_index_rom, b);
    }
    // A packed caption at `offset` of the caption data; gives its entry.
    Entry packed_caption(uint16_t offset, const Caption& c) { return packed_stream(offset, caption_stream(c)); }
    Entry packed_stream(uint16_t offset, const Bytes& unpacked) {
        const Bytes packed = carttest::lzo_pack(unpacked);
        rom(ev::caption_data_rom + offset, packed);
        return {offset, static_cast<uint16_t>(packed.size())};
    }
    std::vector<kit::Call> reads() const { return rec_->calls_of("RomRead"); }

    // ---- Controller events ----
    // Served in order by the GetControllerEvent double: each the address of a 52-byte event
    // whose +0x08 holds the newly pressed buttons.
    static inline std::deque<uint32_t> g_events;
    static void serve_event(uint8_t*, recomp_context* ctx) {
        if (g_events.empty()) return recomp::set_gpr32(ctx, reg::v0, 0);
        kit::w32(kit::arg_u32(ctx, 0), g_events.front());
        g_events.pop_front();
        recomp::set_gpr32(ctx, reg::v0, 1);
    }
    static void events(uint32_t n, uint32_t buttons = 0) {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = kit::alloc(52);
            kit::w32(e + game::mem::input_event::pressed, buttons);
            g_events.push_back(e);
        }
    }

    // ---- Reads ----
    std::vector<std::vector<uint32_t>> args_of(const std::string& name) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec_->calls_of(name)) out.push_back(c.args);
        return out;
    }
    std::size_t count_of(const std::string& name) const { return rec_->calls_of(name).size(); }
    static std::string label_text(uint32_t label) { return kit::read_string(kit::r32(kit::r32(label + game::mem::widget::class_data))); }
    struct Placed {
        int16_t x, y, left, top, right, bottom;
        bool operator==(const Placed&) const = default;
    };
    static Placed placed(uint32_t w) {
        return {kit::rs16(w + game::mem::widget::x), kit::rs16(w + game::mem::widget::y), kit::rs16(w + game::mem::widget::clip_left), kit::rs16(w + game::mem::widget::clip_top),
                kit::rs16(w + game::mem::widget::clip_right), kit::rs16(w + game::mem::widget::clip_bottom)};
    }
    // The sound ids of the voices in use.
    static std::vector<uint32_t> voices() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < game::mem::sound_manager_record::voice_limit; i++) {
            const uint32_t v = ev::voice_at(kit::rdram(), game::mem::sound_manager, i);
            if (kit::r16(v + game::mem::sound_voice::in_use) != 0) out.push_back(kit::r32(v + game::mem::sound_voice::emitter + game::mem::map_object::data + game::mem::sound_play_block::sound));
        }
        return out;
    }

    static inline CinematicTest* g_self = nullptr;
    std::map<uint32_t, Bytes> rom_;
    std::map<uint32_t, uint32_t> items_;  // asset id -> planted item
    uint32_t font_ = 0, label_height_ = 8, handles_ = 100;
    uint32_t marked_id_ = 0, marked_member_ = 0;
};

}  // namespace cinetest
