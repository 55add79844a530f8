#pragma once
// Helpers the fixes' files share: game memory as floats and words, and calls into game code
// made from a hook without disturbing the routine that called the hook.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "memory/prelude.h"
#include "memory/bounds.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"

namespace morva::fixes {

// Whole words at `a`, inside console memory: where a hook may read or write a game word.
inline bool words_at(uint32_t a, uint64_t size) { return (a & 3u) == 0 && game::mem::in_console_memory(a, size); }

// Calls into game code from a hook, on a copy of the registers: a0..a3 from the first four
// words, the rest at +0x10 of a 64-byte frame below the caller's sp. Every register is put
// back when the object goes, so the game routine that called the hook goes on undisturbed; a
// hook that makes many calls keeps one object for all of them.
class GameCalls {
public:
    GameCalls(uint8_t* rdram, recomp_context* ctx)
        : rdram_(rdram), ctx_(ctx), saved_(*ctx), sp_(recomp::gpr32(ctx, reg::sp) - 64u) {}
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
        return recomp::gpr32(ctx_, reg::v0);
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

// Writes game words at `cursor`: the cursor after them.
inline uint32_t emit_words(uint8_t* rdram, uint32_t cursor, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        recomp::mem_u32(rdram, cursor) = w;
        cursor += 4;
    }
    return cursor;
}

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
