// The intro's five screens. Each fades in from black, holds and fades out, one step per
// controller event (one per 1/60 s), so a screen lasts the same time at any frame rate: 17
// ticks to appear, its hold, 17 to fade and 19 more at black.
#include "memory/prelude.h"
#include "controller/controller.h"
#include "gfx/gfx.h"
#include "libs/math/math.h"
#include "models/models.h"
#include "objects/objects.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game {
namespace {

using recomp::load_f32;
using recomp::load_f64;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using recomp::store_f32;
using namespace world;
namespace in = world::intro;

// The intro's screens are steps that fade one image, text or model and draw it, returning the
// screen number to show next. The step_fade helper drains the frame's controller events through
// IntroFadeStep, which advances a phase and an alpha kept per screen, while the hold and black
// counters are shared by all five. Drawing passes a cursor from call to call and writes it back to
// the caller's slot. The next values link the fade records as 5, 4, 1, 2, 3 and then 0. The global
// screen byte is only read here; a change travels back in the return value.
uint32_t screen_width(uint8_t* rdram, recomp_context* ctx) { return abi::call(GetScreenWidth, rdram, ctx); }
uint32_t screen_height(uint8_t* rdram, recomp_context* ctx) { return abi::call(GetScreenHeight, rdram, ctx); }

// One screen's fade through this frame's controller events: each event is one step, and
// `each` runs after it. The screen byte the steps may change is a copy on the stack.
template <typename Each>
uint32_t step_fade(uint8_t* rdram, recomp_context* ctx, uint32_t fade, uint32_t hold, uint32_t next, Each each) {
    // The first 16 bytes are the register arguments' home area, so the fifth and sixth arguments
    // go at 16 and 20, where IntroFadeStep reads them as arguments 4 and 5. The screen copy and
    // the event buffer sit above them.
    StackFrame locals(ctx, 32);
    const uint32_t screen = locals.base() + 24, event = locals.base() + 28;
    mem_u8(rdram, screen) = mem_u8(rdram, mem::intro_screen);
    // With no event waiting the loop body never runs, and the fade and the screen stay as they
    // were. With several waiting, all are used up in this one frame.
    while (abi::call(GetControllerEvent, rdram, ctx, event, 0) != 0) {
        mem_u32(rdram, locals.base() + 16) = screen;
        mem_u32(rdram, locals.base() + 20) = next;
        abi::call(IntroFadeStep, rdram, ctx, fade, fade + in::alpha_of, 0, hold);
        each();
    }
    return mem_u8(rdram, screen);
}

// The image screens are one routine with their own image, fade, hold and next screen; the
// last two also clear their alpha once they hand over.
struct ImageScreen {
    uint32_t image_word, fade, hold, next;
    bool clears_alpha;
};

// Steps the fade first and draws second, so the image shows the alpha this frame's events
// produced.
uint32_t image_screen(uint8_t* rdram, recomp_context* ctx, const ImageScreen& s) {
    const uint32_t cursor_slot = abi::a0(ctx);
    const uint32_t alpha = s.fade + in::alpha_of;
    const uint32_t copy = step_fade(rdram, ctx, s.fade, s.hold, s.next, [] {});
    // Events left after the handover already start the fade-in again, the first of them raising
    // alpha to 15. Clearing it makes IntroDrawImage skip this frame and lets a later showing start
    // from black.
    if (s.clears_alpha && copy == s.next) mem_u8(rdram, alpha) = 0;
    abi::call(IntroDrawImage, rdram, ctx, cursor_slot, mem_u8(rdram, alpha), mem_u32(rdram, s.image_word));
    return copy;
}

}  // namespace

// Runs one tick of the machine: phase 0 raises alpha, 1 counts the hold, 2 lowers alpha and counts
// black ticks, then returns to 0 and writes the next screen. Any other phase does nothing.
GAME_FUNC(IntroFadeStep) {
    const uint32_t phase = abi::a0(ctx), alpha = abi::a1(ctx), second = abi::a2(ctx), hold = abi::a3(ctx);
    const uint32_t screen = abi::arg(rdram, ctx, 4), next = abi::arg(rdram, ctx, 5);
    uint8_t& a = mem_u8(rdram, alpha);
    switch (mem_u16(rdram, phase)) {
        case 0:  // fading in
            // From 0, sixteen steps of 15 reach 240 and the seventeenth sets 255. The bound also
            // keeps the byte from wrapping, since 239 + 15 is 254.
            if (a < 240) {
                a = static_cast<uint8_t>(a + 15);
            } else {
                a = 255;
                mem_u16(rdram, phase) = 1;
                // Both counters are shared between the screens, so they are reset here, before the
                // hold and black phases of this screen use them.
                mem_u16(rdram, mem::intro_black) = 0;
                mem_u32(rdram, mem::intro_hold) = 0;
            }
            break;
        case 1:  // holding
            mem_u32(rdram, mem::intro_hold) += 1;
            // The count goes up before the test, so the phase lasts hold ticks, and one tick even
            // for a hold of 0.
            if (mem_u32(rdram, mem::intro_hold) >= hold) mem_u16(rdram, phase) = 2;
            break;
        case 2:  // fading out, then black for a while
            // An optional second alpha rises while the first falls, stopping at 255. Zero means
            // there is none, which is what step_fade passes.
            if (second != 0) {
                uint8_t& b = mem_u8(rdram, second);
                b = static_cast<uint8_t>(b > 240 ? 255 : b + 15);
            }
            if (a > 15) {
                a = static_cast<uint8_t>(a - 15);
            } else {
                a = 0;
                // The tick that brings alpha to 0 is already counted as black: from 255, sixteen
                // steps leave 15, and the seventeenth sets 0 and makes the count 1.
                mem_u16(rdram, mem::intro_black) += 1;
                if (mem_u16(rdram, mem::intro_black) >= in::black_ticks) {
                    mem_u16(rdram, phase) = 0;
                    mem_u8(rdram, screen) = static_cast<uint8_t>(next);
                }
            }
            break;
        default:
            break;
    }
}

// Centred on the 320 x 240 screen; nothing is drawn while the image is transparent.
GAME_FUNC(IntroDrawImage) {
    const uint32_t cursor_slot = abi::a0(ctx), alpha = abi::a1(ctx) & 0xFF, image = abi::a2(ctx);
    // Returning here leaves the cursor slot untouched, so the drawing list gains nothing.
    if (alpha == 0) return;
    uint32_t cursor = mem_u32(rdram, cursor_slot);
    const uint32_t width = screen_width(rdram, ctx), height = screen_height(rdram, ctx);
    cursor = abi::call(BeginImageDrawing, rdram, ctx, cursor, 6, width, height);
    const float c = load_f32(rdram, mem::intro_image_offset);
    const uint32_t scale = mem_u32(rdram, mem::intro_image_scale);
    // The subtraction is signed, so an image wider than 320 gets a negative position instead of a
    // huge one. With a factor of one half, a width of 200 gives 60.
    const float x = static_cast<float>(320 - static_cast<int32_t>(mem_u16(rdram, image + mem::image_item::width))) * c;
    const float y = static_cast<float>(240 - static_cast<int32_t>(mem_u16(rdram, image + mem::image_item::height))) * c;
    cursor = call_game(rdram, ctx, DrawImage,
                       {cursor, image, abi::float_bits(x), abi::float_bits(y), scale, scale, 255, 255, 255, alpha});
    mem_u32(rdram, cursor_slot) = cursor;
}

// Draws one line centred across 320 units, then moves the y in the caller's slot down by the
// font's cell height, so repeated calls stack lines. A width of 100 starts at x 110.
GAME_FUNC(IntroDrawTextLine) {
    const uint32_t cursor_slot = abi::a0(ctx), y_slot = abi::a1(ctx), text = abi::a2(ctx);
    const uint32_t f = mem_u32(rdram, mem::game_font_pointer);
    const int32_t width = static_cast<int32_t>(abi::call(FontTextWidthDefault, rdram, ctx, f, text));
    const int32_t x = (320 - width) / 2;
    const int32_t y = recomp::mem_s16(rdram, y_slot);
    call_game(rdram, ctx, FontDrawTextDefault, {f, cursor_slot, text, static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
    recomp::mem_s16(rdram, y_slot) = static_cast<int16_t>(y + mem_u16(rdram, f + mem::font::cell_height));
}

GAME_FUNC(IntroImageScreen5) {
    abi::ret(ctx, image_screen(rdram, ctx, {mem::intro_first_image, mem::intro_fade_5, in::hold_short, 4, false}));
}
GAME_FUNC(IntroImageScreen2) {
    abi::ret(ctx, image_screen(rdram, ctx, {mem::intro_image_257, mem::intro_fade_2, in::hold_long, 3, true}));
}
GAME_FUNC(IntroImageScreen3) {
    abi::ret(ctx, image_screen(rdram, ctx, {mem::intro_image_222, mem::intro_fade_3, in::hold_long, 0, true}));
}

// Twelve lines of the intro's texts, centred, in the intro's font sheet at the fade's alpha.
GAME_FUNC(IntroTextScreen) {
    const uint32_t cursor_slot = abi::a0(ctx);
    const uint32_t f = mem_u32(rdram, mem::game_font_pointer);
    const uint32_t width = screen_width(rdram, ctx), height = screen_height(rdram, ctx);
    StackFrame locals(ctx, 8);
    const uint32_t y = locals.base();
    // Twelve lines plus three gaps of 5 take 12 cells + 15, and half of that is 6 cells + 7. With
    // a height of 240 and a cell of 14 the text starts at 29 and ends at 212.
    recomp::mem_s16(rdram, y) = static_cast<int16_t>(static_cast<int32_t>(height / 2) -
                                                     6 * static_cast<int32_t>(mem_u16(rdram, f + mem::font::cell_height)) - 7);
    const uint32_t copy = step_fade(rdram, ctx, mem::intro_fade_4, in::hold_long, 1, [] {});
    uint32_t cursor = abi::call(BeginImageDrawing, rdram, ctx, mem_u32(rdram, cursor_slot), 6, width, height);
    cursor = call_game(rdram, ctx, DrawTintedRect, {cursor, 0, 0, width, height, 0, 0, 0, 0});
    mem_u32(rdram, cursor_slot) = cursor;
    abi::call(FontSelectSheet, rdram, ctx, f, in::intro_sheet);
    const uint8_t alpha = mem_u8(rdram, mem::intro_fade_4 + in::alpha_of);
    // The same value goes into four consecutive bytes from red on, so the text's colour fades
    // together with its alpha. The bytes stay set in the shared game font after the return.
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, f + mem::font::red + i) = alpha;
    const uint32_t texts = mem_u32(rdram, mem::intro_texts);
    for (uint32_t line = 0; line < in::text_lines; line++) {
        abi::call(IntroDrawTextLine, rdram, ctx, cursor_slot, y, mem_u32(rdram, texts + 4 * line));
        // The extra 5 units come after the second, fourth and eighth lines, parting the text into
        // groups. The starting y above counts on exactly three such gaps.
        if (line == 1 || line == 3 || line == 7) recomp::mem_s16(rdram, y) = static_cast<int16_t>(recomp::mem_s16(rdram, y) + 5);
    }
    abi::ret(ctx, copy);
}

// The model turning about its centre, seen from a point on a circle, with the logo over it.
GAME_FUNC(IntroModelScreen) {
    const uint32_t cursor_slot = abi::a0(ctx);
    const uint32_t model = mem_u32(rdram, mem::intro_model), logo = mem_u32(rdram, mem::intro_logo);
    // Alpha is read before the events are stepped, and so is the angle below, so this screen draws
    // the state the previous frame left.
    const uint8_t alpha = mem_u8(rdram, mem::intro_fade_1 + in::alpha_of);
    for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, logo + mem::widget::red + i) = alpha;
    // The model's colour darkens to black while its own alpha stays 255; the logo fades in all
    // four bytes.
    call_game(rdram, ctx, ModelSetColour, {model, alpha, alpha, alpha, 255});

    const float wrap = load_f32(rdram, mem::intro_angle_wrap);
    // One subtraction is enough as long as a frame's events add less than a full wrap.
    if (load_f32(rdram, mem::intro_angle) > wrap) store_f32(rdram, mem::intro_angle, load_f32(rdram, mem::intro_angle) - wrap);
    const float turn = load_f32(rdram, mem::intro_angle_factor) * load_f32(rdram, mem::intro_angle);
    const float r = load_f32(rdram, mem::intro_radius);
    const float px = call_float_fn(rdram, ctx, sinf, turn) * r;
    const float py = load_f32(rdram, mem::intro_height);
    const float pz = call_float_fn(rdram, ctx, cosf, turn) * r;
    store_f32(rdram, mem::intro_eye, px);
    store_f32(rdram, mem::intro_eye + 4, py);
    store_f32(rdram, mem::intro_eye + 8, pz);

    // The angle advances once per event, not per frame, so the turning keeps its speed at any
    // frame rate. The step is a double: the sum is made in double and narrowed to float when
    // stored.
    const uint32_t copy = step_fade(rdram, ctx, mem::intro_fade_1, in::hold_long, 2, [rdram] {
        store_f32(rdram, mem::intro_angle,
                  static_cast<float>(static_cast<double>(load_f32(rdram, mem::intro_angle)) + load_f64(rdram, mem::intro_angle_step)));
    });

    uint32_t cursor = call_game(rdram, ctx, FillRect, {mem_u32(rdram, cursor_slot), 0, 0, 320, 240});
    using abi::float_bits;
    // The second point is the eye negated, so the line between the two passes through the origin,
    // where the model turns.
    call_game(rdram, ctx, ModelLookAt,
              {model, float_bits(px), float_bits(py), float_bits(pz), float_bits(-px), float_bits(-py), float_bits(-pz),
               float_bits(0.0f), mem_u32(rdram, mem::intro_up_y), float_bits(0.0f)});
    abi::call(PrepareModelInstance, rdram, ctx, model);
    cursor = abi::call(EmitModelMatrix, rdram, ctx, cursor, model);
    cursor = abi::call(DrawModelInstance, rdram, ctx, cursor, model);
    // Image drawing is set up again after the model, and the logo is rendered last so that it lies
    // on top.
    cursor = abi::call(BeginImageDrawing, rdram, ctx, cursor, 6, screen_width(rdram, ctx), screen_height(rdram, ctx));
    widgets::RenderCalls render(rdram, ctx, {0, 0, 320, 240});
    mem_u32(rdram, cursor_slot) = render.render(logo, cursor);
    abi::ret(ctx, copy);
}

}  // namespace game
