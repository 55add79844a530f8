#pragma once
// Helpers the fixes' files share: game memory as floats and words, and calls into game code
// made from a hook without disturbing the routine that called the hook.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "abi.h"
#include "game_memory.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace morva::fixes {

inline float rdf(uint8_t* rdram, uint32_t a) { return recomp::load_f32(rdram, a); }
inline void wrf(uint8_t* rdram, uint32_t a, float v) { recomp::store_f32(rdram, a, v); }
inline uint32_t& rdw(uint8_t* rdram, uint32_t a) { return recomp::mem_u32(rdram, a); }
inline uint32_t bits_of(float f) { return game::abi::float_bits(f); }
inline float float_of(uint32_t w) { return game::abi::arg_float_word(w); }
// Whole words at `a`, inside console memory: where a hook may read or write a game word.
inline bool words_at(uint32_t a, uint64_t size) { return (a & 3u) == 0 && in_console_memory(a, size); }
inline uint32_t reg32(const recomp_context* ctx, int r) { return static_cast<uint32_t>(ctx->gpr[r]); }

// Calls into game code from a hook, on a copy of the registers: a0..a3 from the first four
// words, the rest at +0x10 of a 64-byte frame below the caller's sp. Every register is put
// back when the object goes, so the game routine that called the hook goes on undisturbed; a
// hook that makes many calls keeps one object for all of them.
class GameCalls {
public:
    GameCalls(uint8_t* rdram, recomp_context* ctx)
        : rdram_(rdram), ctx_(ctx), saved_(*ctx), sp_(reg32(ctx, reg::sp) - 64u) {}
    ~GameCalls() { *ctx_ = saved_; }
    GameCalls(const GameCalls&) = delete;
    GameCalls& operator=(const GameCalls&) = delete;
    uint32_t operator()(uint32_t address, std::initializer_list<uint32_t> words) {
        recomp::set_gpr32(ctx_, reg::sp, sp_);
        uint32_t i = 0;
        for (uint32_t w : words) {
            if (i < 4)
                recomp::set_gpr32(ctx_, reg::a0 + static_cast<int>(i), w);
            else
                recomp::mem_u32(rdram_, sp_ + 0x10 + 4u * (i - 4)) = w;
            i++;
        }
        recomp::get_function(address)(rdram_, ctx_);
        return reg32(ctx_, reg::v0);
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    const recomp_context saved_;
    const uint32_t sp_;
};
// One call on its own copy of the registers.
inline uint32_t call_saved(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words) {
    GameCalls calls(rdram, ctx);
    return calls(address, words);
}

// A switch read from the environment at its first use after the state holding it was reset
// (once a run in the program; again in tests that reset the fixes).
struct LazySwitch {
    const char* name;
    bool read = false;
    std::optional<std::string> value{};
    const char* get() {
        if (!read) {
            read = true;
            if (const char* v = std::getenv(name)) value = v;
        }
        return value ? value->c_str() : nullptr;
    }
    bool set() { return get() != nullptr; }
};

// Game functions the fixes call, at their console addresses.
inline constexpr uint32_t fn_heap_get_free = 0x8008E980, fn_heap_largest_free = 0x8008E9B0,
                          fn_create_model_instance = 0x80095EA0, fn_load_bundle_resource = 0x8009D1E4,
                          fn_free_bundle_resource = 0x8009D210, fn_queue_free = 0x800CC120,
                          fn_setup_model_fog = 0x8000C298, fn_draw_model_instance = 0x80097244,
                          fn_draw_cell_props = 0x8000C67C, fn_ray_cast_collision = 0x800A42E8,
                          fn_update_model_animation = 0x80097098, fn_play_animation_sound_keys = 0x80053560,
                          fn_get_hp = 0x8006E93C, fn_get_max_hp = 0x8006E8D4, fn_get_stat = 0x8007B4FC,
                          fn_health_colour = 0x80085A80, fn_begin_image_drawing = 0x8009A814,
                          fn_load_bundle_image = 0x8009A7E8, fn_draw_tinted_rect = 0x8009CBE8,
                          fn_image_widget_init = 0x800AF570, fn_widget_set_position = 0x800AD61C,
                          fn_widget_set_alpha_tree = 0x800B2928, fn_menu_close = 0x800432B4;

// Writes game words at `cursor`: the cursor after them.
inline uint32_t emit_words(uint8_t* rdram, uint32_t cursor, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        recomp::mem_u32(rdram, cursor) = w;
        cursor += 4;
    }
    return cursor;
}

// The screen in pixels (low 16 bits of each word), the combatant screen table (24-byte
// entries) with its count, and its second table.
inline constexpr uint32_t screen_width_word = 0x800D8068, screen_height_word = 0x800D806C;
inline constexpr uint32_t combat_screen_table = 0x800E3148, combat_screen_count = 0x800E3144,
                          combat_second_table = 0x800E314C;

// Game memory several fixes read.
inline constexpr uint32_t game_mode = 0x800D80C8;        // u8
inline constexpr uint32_t fight_state = 0x800D9454;      // u8
inline constexpr uint32_t combat_record = 0x800E0BF0;    // word
inline constexpr uint32_t eye_x = 0x800D829C, aim_x = 0x800D82A8;  // f32[3] each
inline constexpr uint32_t cell_size_x = 0x800D8404, cell_size_z = 0x800D8408;
inline constexpr uint32_t far_cells_off = 0x800D8414;  // u16

}  // namespace morva::fixes
namespace morva {
struct FixesSettings;
}
namespace morva::fixes {
// The tangent of the horizontal half angle of view, by the picture-width mode.
float half_view_tangent(const morva::FixesSettings& s);
// The view as the far cells' visibility test takes it (far_cells.cpp).
struct FarView {
    bool all = true;  // no usable direction, or looking down steeply: every cell is drawn
    float ex = 0, ez = 0, ux = 0, uz = 0, c0 = 0, reach = 0, sx = 0, sz = 0;
};
FarView far_view(uint8_t* rdram, float half_tangent);
bool far_cell_in_view(const FarView& view, int dx, int dz);
// Resets of each file's state (reset_fixes calls them all).
void reset_pace();
void reset_camera();
void reset_distance();
void reset_far_cells();
void reset_models();
void reset_dialogue();
void reset_popups();
void reset_frame_area();
void reset_edges();
void reset_portraits();
void reset_frames();
void reset_items();
void reset_sky();
void reset_notes();
void reset_screens();
// An 8-bit colour-indexed picture record whose palette and pixels lie in game memory.
struct IndexedPicture {
    uint32_t width = 0, height = 0, palette = 0, pixels = 0;
};
bool indexed_picture(uint8_t* rdram, uint32_t picture, IndexedPicture& p);
int unused_index(uint8_t* rdram, const IndexedPicture& p, int n);
uint32_t centre_of(const IndexedPicture& p);
}  // namespace morva::fixes
