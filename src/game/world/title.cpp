// The title state's frame: the windows a game left are waited for, the title theme starts,
// and the intro runs its five screens until it ends and the game is entered. The intro's
// images, model, logo and texts are loaded for each run and freed after it.
#include "memory/prelude.h"
#include "assets/assets.h"
#include "audio/audio.h"
#include "controller/controller.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "world/hooks.h"
#include "models/models.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "video/video.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "world/world.h"
#include "memory/memory.h"
#include "memory/records/events.h"

namespace game {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using namespace world;
namespace in = world::intro;

// A window that is not closing never leaves the list: the wait ends after this many passes
// and the title goes on (the next frame waits again) instead of hanging.
constexpr uint32_t kMostWindowPasses = 1000;

// All passes run within one frame, so closing windows finish before the intro draws. The list is
// tested before each update, and an empty one returns at once.
void wait_for_windows(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t list = mem_u32(rdram, mem::window_list);
    for (uint32_t passes = 0; passes < kMostWindowPasses; passes++) {
        if (abi::call(WidgetListGetLast, rdram, ctx, list) == 0) return;
        abi::call(WidgetListUpdate, rdram, ctx, list, 1);
    }
}

uint32_t load_image(uint8_t* rdram, recomp_context* ctx, uint32_t id) { return abi::call(LoadBundleImage, rdram, ctx, id); }

// The queue is given the address of the word that holds the pointer, not the pointer itself, along
// with the kind of object it refers to.
void queue_free(uint8_t* rdram, recomp_context* ctx, uint32_t holder, uint32_t kind) {
    abi::call(QueueFree, rdram, ctx, mem::far_cells_free_queue, holder, kind, 0);
}

// Each kind must match what the holder points to: images, the model and the logo widget are queued
// under different numbers.
constexpr uint32_t kImageKind = 4, kModelKind = 1, kWidgetKind = 6;

}  // namespace

GAME_FUNC(TitleModeStep) {
    const uint32_t cursor_slot = abi::a0(ctx);
    wait_for_windows(rdram, ctx);
    // This comes before the state test because StartTitleTheme sets the state to 1, which lets
    // IntroStep run in the same frame.
    if (mem_u8(rdram, mem::intro_theme_request) != 0) {
        abi::call(StartTitleTheme, rdram, ctx);
        mem_u8(rdram, mem::intro_theme_request) = 0;
    }
    // IntroStep's result becomes the new state: 1 keeps the intro running, 0 ends it. Any state
    // other than 0 or 1 runs nothing and returns 0.
    if (mem_u32(rdram, mem::intro_state) == 1) mem_u32(rdram, mem::intro_state) = abi::call(IntroStep, rdram, ctx, cursor_slot);
    uint32_t result = 0;
    if (mem_u32(rdram, mem::intro_state) == 0) {
        mem_u8(rdram, mem::intro_ended) = 1;
        result = 1;
    }
    // The flag is tested apart from the state: if it was already set while the state is not 0, the
    // theme request is renewed but the result stays 0.
    if (mem_u8(rdram, mem::intro_ended) != 0) {
        mem_u8(rdram, mem::intro_theme_request) = 1;  // the theme starts again the next time
        mem_u8(rdram, mem::intro_ended) = 0;
    }
    abi::ret(ctx, result);
}

GAME_FUNC(StartTitleTheme) {
    mem_u32(rdram, mem::intro_state) = 1;
    // The hook receives the chosen id and its return value is what gets loaded, so it can replace
    // the theme.
    const uint32_t id = hooks::world::morva_sound_test(mem_u16(rdram, mem::streaming_hold) != 0 ? in::test_theme : in::theme);
    const uint32_t item = abi::call(LoadBundleItemPlain, rdram, ctx, id);
    mem_u32(rdram, mem::title_sound_item) = item;
    StackFrame results(ctx, 8);
    const uint32_t slot = results.base(), handle = results.base() + 4;
    // The sound data starts 8 bytes into the item's data. The slot is read back from the stack as
    // a single byte, while the handle kept is the call's return value, not the word at `handle`.
    const uint32_t started = call_game(rdram, ctx, DcmAddSound,
                                       {slot, handle, mem_u32(rdram, item + mem::sound_item::data) + 8, in::theme_volume, in::theme_pan, 1,
                                        0xFFFFFFFFu, 0});
    mem_u32(rdram, mem::title_sound_slot) = mem_u8(rdram, slot);
    mem_u32(rdram, mem::title_sound_handle) = started;
}

GAME_FUNC(IntroStep) {
    const uint32_t cursor_slot = abi::a0(ctx);
    // Loading comes first because it also sets the starting screen; the screen number is read only
    // afterwards.
    if (mem_u8(rdram, mem::intro_load_request) != 0) {
        abi::call(LoadIntroResources, rdram, ctx);
        mem_u8(rdram, mem::intro_load_request) = 0;
    }
    // The slot holds the drawing list's position. The black fill writes the new position back, so
    // the screen called below draws after it, over the black.
    mem_u32(rdram, cursor_slot) =
        call_game(rdram, ctx, FillScreen, {mem_u32(rdram, cursor_slot), 0, 0, 320, 240, 0, 0, 0, 0});
    // Entry 0 is never called, since screen 0 means the intro is over and is handled before the
    // table is used.
    static constexpr GameFunction kScreens[6] = {nullptr,           IntroModelScreen, IntroImageScreen2,
                                                 IntroImageScreen3, IntroTextScreen,  IntroImageScreen5};
    const uint8_t screen = mem_u8(rdram, mem::intro_screen);
    uint32_t running = 1;
    if (screen == 0) {
        mem_u8(rdram, mem::intro_free_request) = 1;
        running = 0;
    } else if (screen <= 5) {
        // Each screen returns the number of the screen to run next, its own to stay. A returned 0
        // is only stored here, so the intro ends on the following call, after one more black fill.
        mem_u8(rdram, mem::intro_screen) = static_cast<uint8_t>(abi::call(kScreens[screen], rdram, ctx, cursor_slot));
    }
    // If this request is set while a screen is still running, the next call loads everything again
    // and the intro restarts from screen 5.
    if (mem_u8(rdram, mem::intro_free_request) != 0) {
        abi::call(FreeIntroResources, rdram, ctx);
        mem_u8(rdram, mem::intro_load_request) = 1;  // loaded afresh for the next run
        mem_u8(rdram, mem::intro_free_request) = 0;
    }
    abi::ret(ctx, running);
}

GAME_FUNC(LoadIntroResources) {
    // The run begins with screen 5, not 1; the order after that is decided by what the screens
    // return.
    mem_u8(rdram, mem::intro_screen) = 5;
    mem_u32(rdram, mem::intro_image_257) = load_image(rdram, ctx, in::screen_2_image);
    mem_u32(rdram, mem::intro_image_222) = load_image(rdram, ctx, in::screen_3_image);
    // With no streaming hold the lowest bit of the id is set, so an even id such as 256 becomes
    // 257. An odd base id would give the same image in both cases.
    mem_u32(rdram, mem::intro_first_image) =
        load_image(rdram, ctx, in::screen_5_image | (mem_u16(rdram, mem::streaming_hold) == 0 ? 1u : 0u));
    abi::call(CreateIntroModel, rdram, ctx);
    mem_u32(rdram, mem::intro_hold) = 0;
    mem_u8(rdram, mem::intro_byte_c0) = 0;
    mem_u16(rdram, mem::intro_half_c2) = 255;
    // This must stay after CreateIntroModel, which sets the same halfword to 0; the other order
    // would start the run with 0.
    mem_u16(rdram, mem::intro_half_c4) = 255;
    mem_u16(rdram, mem::intro_half_c6) = 0;
    mem_u32(rdram, mem::intro_texts) = abi::call_at(rdram, ctx, fn::LoadTextTable, {in::text_table_address, in::text_table_size});
    // Input queued before the intro does not step its first fade.
    abi::call(FlushControllerInput, rdram, ctx, 0);
    hooks::world::morva_intro_skip_mark(rdram);
}

GAME_FUNC(FreeIntroResources) {
    queue_free(rdram, ctx, mem::intro_image_222, kImageKind);
    queue_free(rdram, ctx, mem::intro_image_257, kImageKind);
    queue_free(rdram, ctx, mem::intro_first_image, kImageKind);
    // The game's font sheet is selected again before the text table goes, so no sheet chosen
    // during the intro stays in use.
    abi::call(FontSelectSheet, rdram, ctx, mem_u32(rdram, mem::game_font_pointer), in::game_sheet);
    abi::call_at(rdram, ctx, fn::FreeTextTable, {mem_u32(rdram, mem::intro_texts)});
    abi::call(FreeIntroModel, rdram, ctx);
}

GAME_FUNC(CreateIntroModel) {
    const uint32_t model = abi::call(CreateModelInstance, rdram, ctx, in::model_id);
    mem_u32(rdram, mem::intro_model) = model;
    // The near plane is already stored as float bits and passes through unchanged; the far plane
    // is a constant that has to be converted to bits.
    abi::call(ModelSetClipRange, rdram, ctx, model, mem_u32(rdram, mem::intro_near_plane), abi::float_bits(in::far_plane));
    abi::call(ModelSetFlag8, rdram, ctx, model);
    abi::call(ModelSetFlag10, rdram, ctx, model);
    abi::call(ModelClearFlag4, rdram, ctx, model);
    call_game(rdram, ctx, ModelSetColour, {model, 0, 0, 0, 255});
    mem_u16(rdram, mem::intro_half_c4) = 0;
    mem_u32(rdram, mem::intro_hold) = 0;
    // The fade starts from the same word as the near plane, so changing that value alters both.
    mem_u32(rdram, mem::fade) = mem_u32(rdram, mem::intro_near_plane);

    // The logo, centred at the foot of the screen.
    const uint32_t block = abi::call(operator_new, rdram, ctx, mem::widget::size);
    const uint32_t image = load_image(rdram, ctx, in::logo_image);
    const uint32_t logo = abi::call(ImageWidgetInit, rdram, ctx, block, image);
    mem_u32(rdram, mem::intro_logo) = logo;
    {
        // The colour call's fifth argument, alpha, is read from the stack at offset 16, past the
        // space for the first four. The logo thus starts black with alpha 0, and the inner scope
        // releases the frame before the next call.
        StackFrame alpha(ctx, 24);
        mem_u32(rdram, alpha.base() + 16) = 0;
        widgets::call_virtual(rdram, ctx, logo, widgets::slot_set_colour, 0, 0, 0);
    }
    const uint32_t width = widgets::call_virtual(rdram, ctx, logo, widgets::slot_get_width);
    // Half the width is subtracted from the middle of the 320-wide screen, rounding down: a width
    // of 101 gives 160 - 50 = 110.
    abi::call(WidgetSetPosition, rdram, ctx, logo, 160 - (width >> 1), in::logo_y);
}

GAME_FUNC(FreeIntroModel) {
    queue_free(rdram, ctx, mem::intro_model, kModelKind);
    queue_free(rdram, ctx, mem::intro_logo, kWidgetKind);
    // The holders are cleared only after both frees are queued, so they still contain their
    // pointers when QueueFree is called.
    mem_u32(rdram, mem::intro_model) = 0;
    mem_u32(rdram, mem::intro_logo) = 0;
}

}  // namespace game
