// The conversation message box's record and pages: set-up, opening on a script's first page,
// the next page from a chosen answer, the box's placement, the page layout with its answer
// list and the two-step pages of one speaker, the line clean-up, the box's picture cache and
// the window's direction and A callbacks.
//
// A line is copied into its widget's own buffer cut to that buffer (the widget's capacity),
// never past it; an id the full cache cannot take stops the game in its crash check.
#include "memory/prelude.h"
#include "combat/combat.h"
#include "controller/controller.h"
#include "crash/crash.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "queues/queues.h"
#include "screens/screens.h"
#include "widgets/dialogue.h"
#include "widgets/list_data.h"
#include "widgets/text_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace screens;
using namespace widgets;
using recomp::mem_s16;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

// Set to 1 when the line and the first answer have the same speaker. The page is then shown in two
// steps, and MessageBoxText does not run the script between them.
constexpr uint32_t kSecondStep = 0x1C;  // MessageBox word: the answers still to be shown
// DialoguePage: 12-byte entries (0 the line, 1..8 the answers), the forced answer, the end.
constexpr uint32_t kEntrySize = 12, kSpeaker = 0x04, kText = 0x08, kCode = 0x0C;
// A forced answer other than 255 overrides the player's choice in MessageBoxText. A nonzero byte
// at kNoPage makes MessageBoxBuild give up before it creates a window.
constexpr uint32_t kForced = 0x110, kNoPage = 0x111, kAnswers = 8;
// Serves twice: as the code that ends the entries of a page, and as the value of kForced when no
// answer is forced.
constexpr uint8_t kEnd = 255;
// Counts the different pictures over the whole life of a box, since entries are not reused before
// the cache is released. The portrait layout spends three on its frame, which leaves 13 for
// speakers.
constexpr uint32_t kCacheSize = 16;
constexpr uint32_t kAnswerBuffer = 400, kWidgetSize = 124;
constexpr int32_t kBoxTop = 180, kMaxLineTop = 180;

// The field offsets are added to this result. For answer 1 the text is at page + 12 + 8 = page +
// 0x14 and the code at page + 12 + 12 = page + 0x18.
uint32_t entry(uint32_t page, uint32_t k) { return page + kEntrySize * k; }
uint8_t code_of(uint8_t* rdram, uint32_t page, uint32_t k) { return mem_u8(rdram, entry(page, k) + kCode); }
// The box must have a window: the lookup goes straight through it without a test.
uint32_t content_of(uint8_t* rdram, uint32_t box) { return data_of(rdram, mem_u32(rdram, box + mem::menu_builder::window)); }
uint32_t line_of(uint8_t* rdram, uint32_t content) {
    const uint32_t label = mem_u32(rdram, content + mem::message_box_parts::text);
    return label != 0 ? label : mem_u32(rdram, content + mem::message_box_parts::text_box);
}
int32_t height_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    // The call returns a full word, and its low half is taken as a signed 16-bit number.
    return static_cast<int16_t>(call_virtual(rdram, ctx, w, slot_get_height));
}
int32_t width_of(uint8_t* rdram, recomp_context* ctx, uint32_t w) {
    return static_cast<int16_t>(call_virtual(rdram, ctx, w, slot_get_width));
}
void colour(uint8_t* rdram, recomp_context* ctx, uint32_t w, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    widgets::set_colour(rdram, ctx, w, r, g, b, a);
}
void move_to(uint8_t* rdram, recomp_context* ctx, uint32_t w, int32_t x, int32_t y) {
    abi::call(WidgetSetPosition, rdram, ctx, w, s16_word(static_cast<int16_t>(x)), s16_word(static_cast<int16_t>(y)));
}
int32_t s16(uint8_t* rdram, uint32_t a) { return mem_s16(rdram, a); }
void set16(uint8_t* rdram, uint32_t a, int32_t v) { mem_s16(rdram, a) = static_cast<int16_t>(v); }

// Entry 0's text in the line widget's buffer (cut to it), cleaned, with its code.
void show_line(uint8_t* rdram, recomp_context* ctx, uint32_t line, uint32_t page) {
    // Without a buffer the copy and the clean-up are skipped, but the code is still stored below.
    const uint32_t buffer = abi::call(WidgetGetText, rdram, ctx, line);
    if (buffer != 0) {
        copy_text(rdram, buffer, mem_u16(rdram, data_of(rdram, line) + mem::text_data::capacity),
                  mem_u32(rdram, entry(page, 0) + kText), Copy::plain);
        abi::call(func_80048064, rdram, ctx, buffer);
    }
    // The line carries entry 0's code in the same field where an answer carries its own, so
    // MessageBoxText can read either widget as the chosen one.
    mem_u16(rdram, line + mem::widget::half_5e) = code_of(rdram, page, 0);
}

void tag_and_append(uint8_t* rdram, recomp_context* ctx, uint32_t list, uint32_t w, uint32_t k, uint8_t code) {
    // The two tags differ: byte_5c holds the position on the page, 1 to 8, and half_5e the code
    // that goes to the script when this answer is chosen.
    mem_u8(rdram, w + mem::widget::byte_5c) = static_cast<uint8_t>(k);
    mem_u16(rdram, w + mem::widget::half_5e) = code;
    abi::call(ListAppend, rdram, ctx, list, w);
}

void append_to_list(uint8_t* rdram, recomp_context* ctx, uint32_t box) {
    // The flag and the append belong together. Callers test the flag first, so the window does not
    // enter the list twice.
    mem_u32(rdram, box + mem::menu_builder::listed) = 1;
    abi::call(WidgetListAppend, rdram, ctx, mem_u32(rdram, box + mem::menu_builder::list), mem_u32(rdram, box + mem::menu_builder::window));
}

// A direction of the answer list, when it has answers.
void direction(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    const uint32_t list = mem_u32(rdram, data_of(rdram, abi::a1(ctx)) + mem::message_box_parts::choices);
    if (list == 0 || mem_u16(rdram, data_of(rdram, list) + mem::list_data::count) == 0) return abi::ret(ctx, 0);
    abi::ret(ctx, call_virtual(rdram, ctx, list, slot));
}

// Removes leading spaces in place (the rest, terminator included, moves to the front).
void strip(uint8_t* rdram, uint32_t text) {
    // Counts the spaces to drop. For two spaces followed by "Hi" it is 2, and the loop below
    // copies "Hi" and its terminator two places down.
    uint32_t n = 0;
    while (mem_u8(rdram, text + n) == ' ') n++;
    if (n == 0) return;
    uint32_t i = 0;
    // The test comes after the copy, so the terminator moves too. Copying from the front is right
    // for this overlap, because the target lies below the source.
    do {
        mem_u8(rdram, text + i) = mem_u8(rdram, text + i + n);
    } while (mem_u8(rdram, text + i++) != 0);
}

}  // namespace

GAME_FUNC(ScreenOpenSound) {
    // Puts the box in its starting state: the window list from a1 is kept, and the window, page,
    // script and flags are zero. MessageBoxClose and func_80047764 rely on the zero window to see
    // that nothing has been built.
    const uint32_t box = abi::a0(ctx);
    mem_u32(rdram, box + mem::menu_builder::list) = abi::a1(ctx);
    mem_u8(rdram, box) = 0;
    for (uint32_t f : {mem::menu_builder::window, mem::menu_builder::node, mem::menu_builder::listed, mem::menu_builder::source, kSecondStep, mem::menu_builder::suspended}) mem_u32(rdram, box + f) = 0;
    abi::ret(ctx, box);
}

GAME_FUNC(MessageBoxBuild) {
    // The fourth argument, called mode here, is stored as the box's kind and chooses the layout.
    // The fifth is what MessageBoxBuildWindow takes as its mode and chooses the skin of a page.
    const uint32_t box = abi::a0(ctx), script = abi::a1(ctx), page = abi::a2(ctx), mode = abi::a3(ctx) & 0xFFu;
    const uint32_t box_argument = abi::arg(rdram, ctx, 4) & 0xFFu;
    mem_u32(rdram, box + mem::menu_builder::source) = script;
    mem_u32(rdram, box + mem::menu_builder::listed) = 0;
    // A null script ends the opening before the page, kind or suspended flag is touched.
    if (script == 0) return abi::ret(ctx, 0);
    mem_u32(rdram, box + mem::menu_builder::node) = page;
    mem_u8(rdram, box + mem::menu_builder::kind) = static_cast<uint8_t>(mode);
    mem_u32(rdram, box + kSecondStep) = 0;
    mem_u32(rdram, box + mem::menu_builder::suspended) = 0;
    abi::call(DialogRun, rdram, ctx, page, script, 0);
    // Read again instead of using the argument, because the script has just run and may have left
    // the box without a page. In that case no window is created.
    const uint32_t shown = mem_u32(rdram, box + mem::menu_builder::node);
    if (shown == 0 || mem_u8(rdram, shown + kNoPage) != 0) return abi::ret(ctx, 0);
    abi::call(MessageBoxBuildWindow, rdram, ctx, box, box_argument);
    // A script that suspended the box still gets its window built, but the window stays out of the
    // list. MessageBoxChoice appends it on resuming, which is why the listed flag must be 0 here.
    if (mem_u32(rdram, box + mem::menu_builder::suspended) != 0) {
        mem_u32(rdram, box + mem::menu_builder::listed) = 0;
        return abi::ret(ctx, 0);
    }
    if (mem_u32(rdram, box + mem::menu_builder::listed) == 0) append_to_list(rdram, ctx, box);
    abi::call(FlushControllerInput, rdram, ctx, 0);
    abi::call(func_800472FC, rdram, ctx, box);
    abi::ret(ctx, 1);
}

GAME_FUNC(MessageBoxText) {
    const uint32_t box = abi::a0(ctx), chosen = abi::a1(ctx);
    if (mem_u32(rdram, box + mem::menu_builder::suspended) != 0 || mem_u32(rdram, box + mem::menu_builder::node) == 0) return abi::ret(ctx, 0);
    abi::call(func_800477BC, rdram, ctx, box);
    // On the second step the page stays and the script does not run: its answers have yet to be
    // shown, so there is no choice to pass on.
    if (mem_u32(rdram, box + kSecondStep) == 0) {
        const uint32_t page = mem_u32(rdram, box + mem::menu_builder::node);
        uint32_t answer = mem_u8(rdram, page + kForced);
        // The forced answer wins if there is one: with 3 forced and 1 chosen, the script gets 3.
        // Otherwise the low byte of the chosen widget's code is used, or 255 when nothing was
        // chosen.
        if (answer == kEnd) answer = chosen != 0 ? (mem_u16(rdram, chosen + mem::widget::half_5e) & 0xFFu) : kEnd;
        abi::call(DialogRun, rdram, ctx, page, mem_u32(rdram, box + mem::menu_builder::source), answer);
    }
    // The script may have closed the box, and func_800472FC reads the page without testing it for
    // zero.
    if (mem_u32(rdram, box + mem::menu_builder::node) == 0) return abi::ret(ctx, 0);
    if (mem_u32(rdram, box + mem::menu_builder::listed) == 0 && mem_u32(rdram, box + mem::menu_builder::suspended) == 0) append_to_list(rdram, ctx, box);
    abi::ret(ctx, abi::call(func_800472FC, rdram, ctx, box));
}

// Replaces the script for later runs; MessageBoxText and MessageBoxChoice read it from the box
// each time they call DialogRun.
GAME_FUNC(func_8004805C) { mem_u32(rdram, abi::a0(ctx) + mem::menu_builder::source) = abi::a1(ctx); }

GAME_FUNC(func_80047764) {
    const uint32_t box = abi::a0(ctx), flags = abi::a1(ctx);
    // The list is dealt with before MessageBoxClose, which destroys the window through which
    // func_800477BC finds it. Bit 0 of the flags then deletes the box itself.
    if (mem_u32(rdram, box + mem::menu_builder::window) != 0) {
        abi::call(func_800477BC, rdram, ctx, box);
        abi::call(MessageBoxClose, rdram, ctx, box);
    }
    if (flags & 1) abi::call(operator_delete, rdram, ctx, box);
}

GAME_FUNC(func_800477BC) {
    const uint32_t window = mem_u32(rdram, abi::a0(ctx) + mem::menu_builder::window);
    // A box without a window or without a list is left as it is, so callers need no test of their
    // own.
    if (window == 0) return;
    const uint32_t list = mem_u32(rdram, data_of(rdram, window) + mem::message_box_parts::choices);
    if (list != 0) abi::call(WidgetFindEntry, rdram, ctx, list);
}

GAME_FUNC(func_80046B08) {
    const uint32_t p = abi::a0(ctx), mode = abi::a1(ctx) & 0xFFu;
    // Page kinds got their positions in MessageBoxPageInit and have no portrait frame to measure,
    // so they leave here before the null frame is used.
    if (mode == 2 || mode == 4) return;
    const uint32_t bg = mem_u32(rdram, p + mem::message_box_parts::background), frame = mem_u32(rdram, p + mem::message_box_parts::portrait_frame);
    const uint32_t line = mem_u32(rdram, p + mem::message_box_parts::text), list = mem_u32(rdram, p + mem::message_box_parts::choices);
    set16(rdram, bg + mem::widget::clip_right, 320);
    set16(rdram, bg + mem::widget::clip_top, kBoxTop);
    set16(rdram, bg + mem::widget::clip_left, 0);
    // The box is as high as its frame: a frame 48 high gives a bottom of 228, and the text below
    // then runs from 184 to 224.
    set16(rdram, bg + mem::widget::clip_bottom, kBoxTop + height_of(rdram, ctx, frame));
    move_to(rdram, ctx, bg, s16(rdram, bg + mem::widget::clip_left), s16(rdram, bg + mem::widget::clip_top));
    mem_u16(rdram, bg + mem::widget::width) = static_cast<uint16_t>(s16(rdram, bg + mem::widget::clip_right) - s16(rdram, bg + mem::widget::clip_left));
    mem_u16(rdram, bg + mem::widget::height) = static_cast<uint16_t>(s16(rdram, bg + mem::widget::clip_bottom) - s16(rdram, bg + mem::widget::clip_top));
    // The frame starts at x 20, so the text begins 6 past its right edge. With a frame 52 wide
    // that is 52 + 26 = 78, and the right bound is 320 - 26 = 294.
    set16(rdram, line + mem::widget::clip_left, width_of(rdram, ctx, frame) + 26);
    set16(rdram, line + mem::widget::clip_right, s16(rdram, bg + mem::widget::clip_right) - 26);
    set16(rdram, line + mem::widget::clip_top, s16(rdram, bg + mem::widget::clip_top) + 4);
    set16(rdram, line + mem::widget::clip_bottom, s16(rdram, bg + mem::widget::clip_bottom) - 4);
    move_to(rdram, ctx, line, s16(rdram, line + mem::widget::clip_left), s16(rdram, line + mem::widget::clip_top));
    colour(rdram, ctx, line, 200, 200, 200, 255);
    // The list starts with the line's bounds; func_800472FC then indents it and gives it its own
    // top when the page has answers.
    for (uint32_t f : {mem::widget::clip_left, mem::widget::clip_right, mem::widget::clip_top, mem::widget::clip_bottom}) set16(rdram, list + f, s16(rdram, line + f));
    move_to(rdram, ctx, list, s16(rdram, list + mem::widget::clip_left), s16(rdram, list + mem::widget::clip_top));
    mem_u16(rdram, list + mem::widget::width) = static_cast<uint16_t>(s16(rdram, list + mem::widget::clip_right) - s16(rdram, list + mem::widget::clip_left));
    colour(rdram, ctx, list, 200, 180, 100, 255);
    // The first four numbers repeat the list's colour above and the next four are a quarter of
    // them, rounded down: 200 to 50, 180 to 45, 100 to 25, 255 to 63. A change of colour has to
    // reach both.
    call_game(rdram, ctx, WidgetArrangeEntries, {list, 200, 180, 100, 255, 50, 45, 25, 63, 24});
    mem_u8(rdram, data_of(rdram, list) + mem::list_data::gap) = 4;
}

GAME_FUNC(func_800472FC) {
    const uint32_t box = abi::a0(ctx), page = mem_u32(rdram, box + mem::menu_builder::node);
    // An end mark in entry 0 means there is nothing to show, and the box keeps its former
    // contents. The callers have made sure that the page itself is not null.
    if (code_of(rdram, page, 0) == kEnd) return abi::ret(ctx, 0);
    const uint32_t window = mem_u32(rdram, box + mem::menu_builder::window), p = data_of(rdram, window);
    const uint32_t mode = mem_u8(rdram, box + mem::menu_builder::kind);
    // Puts the bounds back to their starting values, because the code below changes them for each
    // page. Otherwise one page's raised line and box would carry over into the next.
    abi::call(func_80046B08, rdram, ctx, p, mode);
    // These are the portrait kinds; the others are filled by func_80047E14. The list must agree
    // with page_layout, which decides what widgets were created.
    if (mode == 0 || mode == 1 || mode == 3) {
        const uint32_t line = mem_u32(rdram, p + mem::message_box_parts::text), list = mem_u32(rdram, p + mem::message_box_parts::choices);
        const uint32_t frame = mem_u32(rdram, p + mem::message_box_parts::portrait_frame), portrait = mem_u32(rdram, p + mem::message_box_parts::portrait);
        const uint32_t bg = mem_u32(rdram, p + mem::message_box_parts::background), edge = mem_u32(rdram, p + mem::message_box_parts::top_edge);
        const bool second = mem_u32(rdram, box + kSecondStep) == 1;
        bool same_speaker = false;
        uint32_t picture;
        if (second) {
            // On the second step the picture belongs to the first character, not to the entry's
            // speaker: a byte of 3 there gives id 0x203.
            picture = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), 0x200u + mem_u8(rdram, mem::first_character));
            const uint32_t buffer = abi::call(WidgetGetText, rdram, ctx, line);
            if (buffer != 0) copy_text(rdram, buffer, mem_u16(rdram, data_of(rdram, line) + mem::text_data::capacity), mem::page_text, Copy::plain);
        } else {
            const uint32_t speaker = mem_u16(rdram, entry(page, 0) + kSpeaker);
            picture = abi::call(GetIdImage, rdram, ctx, mem_u32(rdram, mem::entity_table), speaker);
            show_line(rdram, ctx, line, page);
            // When the same speaker has the line and the first answer, the answers are held back.
            // This call shows the line alone, and the next one shows the answers.
            same_speaker = code_of(rdram, page, 1) != kEnd && mem_u16(rdram, entry(page, 1) + kSpeaker) == speaker;
        }
        const uint32_t image = abi::call(func_80046884, rdram, ctx, picture & 0xFFFFu);
        abi::call(WidgetReplaceImage, rdram, ctx, portrait, image, 0);
        const int32_t bottom = static_cast<uint16_t>(height_of(rdram, ctx, frame) + kBoxTop);
        int32_t box_top;
        // Either the page has no answers or they wait for the second step. On the second step
        // itself the list is shown.
        const bool no_list = (code_of(rdram, page, 1) == kEnd || same_speaker) && !second;
        int32_t h = bottom;
        bool place_line = true;
        if (!no_list) {
            set16(rdram, list + mem::widget::x, s16(rdram, line + mem::widget::clip_left) + 10);
            set16(rdram, list + mem::widget::clip_left, s16(rdram, line + mem::widget::clip_left) + 10);
            // The count is tested before the code, so no entry past the eighth is read on a full
            // page.
            for (uint32_t k = 1; k <= kAnswers && code_of(rdram, page, k) != kEnd; k++) {
                const uint32_t label = abi::call(TextLabelInit, rdram, ctx, abi::call(operator_new, rdram, ctx, kWidgetSize),
                                                 mem_u32(rdram, entry(page, k) + kText), kAnswerBuffer);
                tag_and_append(rdram, ctx, list, label, k, code_of(rdram, page, k));
            }
            // Runs after the new labels are appended and before the list's height is read for its
            // top.
            call_virtual(rdram, ctx, list, slot_update);
            set16(rdram, list + mem::widget::clip_bottom, bottom - 4);
            // The list is placed upwards from the bottom. With a bottom of 228 and a list 30 high,
            // its top is 228 - 4 - 30 = 194, and the line is then stacked above that.
            const int32_t list_top = static_cast<uint16_t>(bottom - 4 - height_of(rdram, ctx, list));
            set16(rdram, list + mem::widget::clip_top, list_top);
            set16(rdram, list + mem::widget::y, list_top);
            h = list_top;
            // On the second step the list sets the top of the box, and the line, frame and
            // portrait stay where they are.
            if (second) {
                box_top = list_top;
                place_line = false;
            }
        }
        if (place_line) {
            set16(rdram, line + mem::widget::clip_bottom, h - 2);
            int32_t r = static_cast<uint16_t>(s16(rdram, line + mem::widget::clip_bottom) - height_of(rdram, ctx, line) - 4);
            if (r > kMaxLineTop) r = kMaxLineTop;
            set16(rdram, line + mem::widget::clip_top, r + 4);
            set16(rdram, line + mem::widget::y, r + 4);
            colour(rdram, ctx, line, 200, 200, 200, 255);
            move_to(rdram, ctx, frame, 20, s16(rdram, line + mem::widget::clip_top) - 4);
            move_to(rdram, ctx, portrait, 26, s16(rdram, frame + mem::widget::y) + 6);
            box_top = r;
        }
        // The bottom stays where func_80046B08 put it, so a higher top makes the background
        // taller: from 148 to 228 it is 80 high. The height has to be worked out after the new top
        // is set.
        set16(rdram, bg + mem::widget::clip_top, box_top);
        move_to(rdram, ctx, bg, s16(rdram, bg + mem::widget::clip_left), box_top);
        mem_u16(rdram, bg + mem::widget::height) = static_cast<uint16_t>(s16(rdram, bg + mem::widget::clip_bottom) - s16(rdram, bg + mem::widget::clip_top));
        // The edge rests on the background's top. With the height of 10 from MessageBoxPartsInit
        // and a background at 148, it goes to 138.
        move_to(rdram, ctx, edge, s16(rdram, bg + mem::widget::x), s16(rdram, bg + mem::widget::y) - height_of(rdram, ctx, edge));
        mem_u16(rdram, edge + mem::widget::width) = static_cast<uint16_t>(width_of(rdram, ctx, bg));
        // On the second step same_speaker is false, so the flag returns to 0 and the next advance
        // runs the script again.
        mem_u32(rdram, box + kSecondStep) = same_speaker ? 1 : 0;
    } else {
        abi::call(func_80047E14, rdram, ctx, box);
    }
    const uint32_t buttons = window + mem::widget::first_button_callback;
    // The position in this array is the callback slot, so the order must be kept. The sixth slot
    // is filled for kind 4 alone.
    const uint32_t callbacks[] = {fn::func_80048250, fn::func_800482A0, fn::func_800481B0, fn::func_80048200, fn::func_800482F0};
    for (uint32_t i = 0; i < 5; i++) mem_u32(rdram, buttons + 4 * i) = callbacks[i];
    if (mode == 4) mem_u32(rdram, buttons + 4 * 5) = fn::func_80048354;
    abi::ret(ctx, 1);
}

GAME_FUNC(func_80047E14) {
    const uint32_t box = abi::a0(ctx), page = mem_u32(rdram, box + mem::menu_builder::node);
    const uint32_t p = content_of(rdram, box), list = mem_u32(rdram, p + mem::message_box_parts::choices);
    const uint32_t label = mem_u32(rdram, p + mem::message_box_parts::text), text_box = mem_u32(rdram, p + mem::message_box_parts::text_box);
    for (uint32_t k = 1; k <= kAnswers && code_of(rdram, page, k) != kEnd; k++) {
        const uint32_t text = mem_u32(rdram, entry(page, k) + kText);
        const uint32_t w = abi::call(operator_new, rdram, ctx, kWidgetSize);
        // Answers are made of the same sort of widget as the line. In the text box modes they also
        // take its shadow offsets and colour, which MessageBoxPageSkin set for the mode.
        if (label != 0) {
            abi::call(TextLabelInit, rdram, ctx, w, text, kAnswerBuffer);
        } else {
            abi::call(ShadowTextBoxInit, rdram, ctx, w, text, kAnswerBuffer);
            const uint32_t from = data_of(rdram, text_box), to = data_of(rdram, w);
            mem_u16(rdram, to + mem::text_data::shadow_dx) = mem_u16(rdram, from + mem::text_data::shadow_dx);
            mem_u16(rdram, to + mem::text_data::shadow_dy) = mem_u16(rdram, from + mem::text_data::shadow_dy);
            for (uint32_t i = 0; i < 4; i++) mem_u8(rdram, to + mem::text_data::shadow_red + i) = mem_u8(rdram, from + mem::text_data::shadow_red + i);
        }
        tag_and_append(rdram, ctx, list, w, k, code_of(rdram, page, k));
    }
    const uint32_t line = label != 0 ? label : text_box;
    show_line(rdram, ctx, line, page);
    // The line's height is read after show_line has put the new text in. With the line at y 30 and
    // 40 high, the list goes to 30 + 40 + 4 = 74.
    set16(rdram, list + mem::widget::y, s16(rdram, line + mem::widget::y) + height_of(rdram, ctx, line) + 4);
}

GAME_FUNC(func_80048064) {
    const uint32_t text = abi::a0(ctx);
    strip(rdram, text);
    const uint8_t c = mem_u8(rdram, text);
    if (c == 'v' || c == 'V') {
        // A letter v counts as a code when four digits follow. A word such as "very" fails at its
        // second letter and stays whole, and the terminator of a short text fails too, so nothing
        // beyond it is read.
        for (uint32_t i = 1; i <= 4; i++) {
            const uint8_t d = mem_u8(rdram, text + i);
            if (d < '0' || d > '9') return;
        }
        uint32_t i = 0;
        do {
            // Five is the letter and its four digits. "V0123 Hello" becomes " Hello" here, and the
            // second strip removes the space that stood after the code.
            mem_u8(rdram, text + i) = mem_u8(rdram, text + i + 5);
        } while (mem_u8(rdram, text + i++) != 0);
    }
    strip(rdram, text);
}

GAME_FUNC(func_80046770) {
    const uint32_t capacity = abi::a0(ctx);
    // An existing cache is kept with its pictures and its capacity, whatever size is asked for
    // now.
    if (mem_u32(rdram, mem::cache_table) != 0) return;
    const uint32_t table = heap_alloc(rdram, ctx, capacity * mem::image_cache_entry::size, mem::cache_tag, 0);
    // A zero image pointer marks a free entry. Both the lookup and the release depend on it, so
    // the table is cleared before it is published.
    for (uint32_t i = 0; i < capacity * mem::image_cache_entry::size; i += 4) mem_u32(rdram, table + i) = 0;
    mem_u32(rdram, mem::cache_table) = table;
    mem_u32(rdram, mem::cache_capacity) = capacity;
}

GAME_FUNC(func_800467D8) { abi::call(func_80046770, rdram, ctx, kCacheSize); }

GAME_FUNC(func_800467F4) {
    const uint32_t table = mem_u32(rdram, mem::cache_table), capacity = mem_u32(rdram, mem::cache_capacity);
    if (table == 0) return;
    // Entries are filled from the front without gaps, so the first empty one ends the walk. A full
    // table ends it at the capacity.
    for (uint32_t i = 0; i < capacity && mem_u32(rdram, table + mem::image_cache_entry::size * i + mem::image_cache_entry::image) != 0; i++)
        call_game(rdram, ctx, QueueFree, {mem::far_cells_free_queue, table + mem::image_cache_entry::size * i + mem::image_cache_entry::image, 4, 0});
    heap_free(rdram, ctx, table, mem::cache_tag, 0);
    // With the table pointer back at zero, the next box creates a new cache and a second release
    // returns at once.
    mem_u32(rdram, mem::cache_table) = 0;
    mem_u32(rdram, mem::cache_capacity) = 0;
}

GAME_FUNC(func_80046884) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    const uint32_t table = mem_u32(rdram, mem::cache_table), capacity = mem_u32(rdram, mem::cache_capacity);
    // Without a table the loop does not run, and the request ends in the crash below just as it
    // does with a full one.
    for (uint32_t i = 0; table != 0 && i < capacity; i++) {
        const uint32_t e = table + mem::image_cache_entry::size * i;
        // The empty test comes before the id test. A cleared entry has id 0, so in the other order
        // a request for id 0 would match it and return a null picture.
        if (mem_u32(rdram, e + mem::image_cache_entry::image) == 0) {
            // The first empty entry proves that the id is not in the cache, because nothing is
            // stored behind it. If the load gives zero, the entry still counts as empty and the
            // next request tries again.
            mem_u32(rdram, e + mem::image_cache_entry::image) = abi::call(LoadBundleImage, rdram, ctx, id);
            mem_u32(rdram, e + mem::image_cache_entry::id) = id;
            return abi::ret(ctx, mem_u32(rdram, e + mem::image_cache_entry::image));
        }
        if (mem_u32(rdram, e + mem::image_cache_entry::id) == id) return abi::ret(ctx, mem_u32(rdram, e + mem::image_cache_entry::image));
    }
    // The id that found no room is left in a0 for the crash routine.
    recomp::set_gpr32(ctx, reg::a0, id);
    Crash::ManualCrash(rdram, ctx);
}

// These three differ in the list slot they call. Together with slot 11 in func_80048250 they cover
// slots 11 to 14, and a page without answers gives 0.
GAME_FUNC(func_800482A0) { direction(rdram, ctx, 12); }
GAME_FUNC(func_800481B0) { direction(rdram, ctx, 13); }
GAME_FUNC(func_80048200) { direction(rdram, ctx, 14); }

GAME_FUNC(func_800482F0) {
    const uint32_t p = data_of(rdram, abi::a1(ctx)), list = mem_u32(rdram, p + mem::message_box_parts::choices);
    // With answers the list's slot 15 gives the result. Without them it is the line widget, whose
    // half_5e holds entry 0's code, so a plain line still yields a code for the script.
    if (list != 0 && mem_u16(rdram, data_of(rdram, list) + mem::list_data::count) != 0) return abi::ret(ctx, call_virtual(rdram, ctx, list, 15));
    abi::ret(ctx, line_of(rdram, p));
}

}  // namespace game
