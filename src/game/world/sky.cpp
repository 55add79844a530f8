// The sky record: its kind, the current picture and the one a cross-fade brings in, the buffer
// of line colours, the dimming ramp other screens start, and the reset of the light colours.
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "video/video.h"
#include "world/local.h"
#include "memory/memory.h"

namespace game {
namespace {

using namespace world;
using namespace world::sky;
namespace ps = mem::sky_picture_slot;
namespace sr = mem::sky_record;

bool has_pictures(int16_t kind) { return kind == kind_open || kind == kind_covered; }

}  // namespace

GAME_FUNC(ClearSkyPicture) {
    const uint32_t slot = abi::a0(ctx);
    mem_s16(rdram, slot + ps::index) = 0;
    mem_u32(rdram, slot + ps::image) = 0;
    mem_u32(rdram, slot + ps::texels) = 0;
}

GAME_FUNC(FreeSkyPicture) {
    const uint32_t slot = abi::a0(ctx);
    const uint32_t image = mem_u32(rdram, slot + ps::image);
    if (image != 0) abi::call(FreeBundleImage, rdram, ctx, image);
    abi::call(ClearSkyPicture, rdram, ctx, slot);
}

// The index is not checked: callers pass 0 to 8. Index 0 is also the empty slot's, so asking
// an empty slot for picture 0 loads nothing.
GAME_FUNC(SetSkyPicture) {
    const uint32_t slot = abi::a0(ctx);
    const int16_t index = static_cast<int16_t>(abi::a1(ctx));
    StackFrame frame(ctx, 4 * picture_count);
    copy_words(rdram, mem::sky_pictures, frame.base(), 4 * picture_count);
    if (index == mem_s16(rdram, slot + ps::index)) return;
    abi::call(FreeSkyPicture, rdram, ctx, slot);
    mem_s16(rdram, slot + ps::index) = index;
    const uint32_t id = mem_u32(rdram, frame.base() + 4u * static_cast<uint32_t>(static_cast<int32_t>(index)));
    const uint32_t image = abi::call(LoadBundleImage, rdram, ctx, id);
    mem_u32(rdram, slot + ps::image) = image;
    mem_u32(rdram, slot + ps::texels) = mem_u32(rdram, image + mem::image_item::texels);
}

// One word per screen line; not cleared.
GAME_FUNC(AllocSkyRowBuffer) {
    if (mem_u32(rdram, mem::sky_state + sr::rows) != 0) return;
    const uint32_t height = abi::call(GetScreenHeight, rdram, ctx);
    mem_u32(rdram, mem::sky_state + sr::rows) = abi::call(HeapAlloc, rdram, ctx, height * 4, mem::sky_row_tag, 0);
}

GAME_FUNC(FreeSkyPictures) {
    const uint32_t rows = mem_u32(rdram, mem::sky_state + sr::rows);
    if (rows != 0) {
        abi::call(HeapFree, rdram, ctx, rows, mem::sky_row_tag, 0);
        mem_u32(rdram, mem::sky_state + sr::rows) = 0;
    }
    abi::call(FreeSkyPicture, rdram, ctx, mem::sky_state + sr::current);
    abi::call(FreeSkyPicture, rdram, ctx, mem::sky_state + sr::next);
}

GAME_FUNC(InitSky) {
    mem_u32(rdram, mem::sky_state + sr::rows) = 0;
    st(rdram, mem::sky_state + sr::blend_step, 0.0f);
    mem_u32(rdram, mem::sky_state + sr::blend) = mem_u32(rdram, mem::sky_blend_start);
    mem_u32(rdram, mem::sky_state + sr::blend_target) = mem_u32(rdram, mem::sky_blend_start);
    abi::call(ClearSkyPicture, rdram, ctx, mem::sky_state + sr::current);
    abi::call(ClearSkyPicture, rdram, ctx, mem::sky_state + sr::next);
    abi::call(SetUpSky, rdram, ctx, s16_word(kind_black), 0, float_word(0.0f));
}

GAME_FUNC(ShutDownSky) {
    abi::call(SetUpSky, rdram, ctx, s16_word(kind_black), 0, float_word(0.0f));
    abi::call(FreeSkyPictures, rdram, ctx);
}

GAME_FUNC(SetUpSky) {
    const int16_t kind = static_cast<int16_t>(abi::a0(ctx));
    const int16_t picture = static_cast<int16_t>(abi::a1(ctx));
    const float frames = word_float(abi::a2(ctx));
    st(rdram, mem::sky_state + sr::fade_position, 0.0f);
    st(rdram, mem::sky_state + sr::fade_step, 0.0f);
    const int16_t was = mem_s16(rdram, mem::sky_state + sr::kind);
    if (kind == was && picture == mem_s16(rdram, mem::sky_state + sr::current + ps::index)) return;
    if (!has_pictures(kind)) {
        abi::call(FreeSkyPictures, rdram, ctx);
    } else {
        abi::call(AllocSkyRowBuffer, rdram, ctx);
        // A cross-fade only within the same kind, from a picture already shown.
        const bool fade = frames > 0.0f && mem_s16(rdram, mem::sky_state + sr::current + ps::index) != 0 && kind == was;
        if (!fade) {
            abi::call(SetSkyPicture, rdram, ctx, mem::sky_state + sr::current, s16_word(picture));
            abi::call(FreeSkyPicture, rdram, ctx, mem::sky_state + sr::next);
        } else {
            abi::call(SetSkyPicture, rdram, ctx, mem::sky_state + sr::next, s16_word(picture));
            st(rdram, mem::sky_state + sr::fade_step, ld(rdram, mem::sky_fade_numerator) / frames);
        }
    }
    mem_s16(rdram, mem::sky_state + sr::kind) = kind;
}

// The step is taken from the blend value of the moment; frames must not be 0.
GAME_FUNC(SetSkyBlend) {
    const float target = recomp::fpr_float(ctx, 12), frames = recomp::fpr_float(ctx, 14);
    st(rdram, mem::sky_state + sr::blend_target, target);
    st(rdram, mem::sky_state + sr::blend_step, (target - ld(rdram, mem::sky_state + sr::blend)) / frames);
}

GAME_FUNC(ClearSkyColours) {
    mem_u32(rdram, mem::sky_state + sr::light_a) = 0;
    mem_u32(rdram, mem::sky_state + sr::light_b) = 0;
    mem_u32(rdram, mem::sky_state + sr::light_c) = 0;
}

// The sky's frame keeps clearing light A to C until the sky is open or covered again.
GAME_FUNC(ResetSky) {
    abi::call(ClearSkyColours, rdram, ctx);
    mem_u32(rdram, mem::sky_reset_request) = 1;
}

}  // namespace game
