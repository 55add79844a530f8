// Captions of the cinematics: lines of text shown in a text frame along the bottom of the
// screen at given times of a clock that runs over the whole cinematic. The caption index
// (528 bytes) lists pages, one per shot, of 6-byte entries {u16 offset, u16, u16 stored size};
// each caption is stored LZO1X-packed and scrambled: u16 start, u16 end (units of two
// frames), then its text. The first party member's name takes the place of two tokens.
//
// Caption data comes from the cartridge and from asset overrides: a read is cut to the
// 512-byte buffer, the unpacking stops at its 512-byte buffer, a caption that unpacks to
// fewer than its 4 header bytes is passed over, a text is cut to the 255 characters (and NUL)
// its record holds, and an index whose pages or entries run past its block ends there.
#include "assets/assets.h"
#include "events/local.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "loader/loader.h"
#include "text/text.h"
#include "util/util.h"
#include "video/video.h"
#include "widgets/text_data.h"
#include "widgets/widget_call.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace game {

using namespace events;

namespace {

constexpr uint32_t kTextLimit = caption_text_size - 1;

// Copies the NUL-terminated `from` into `to`, at most `size` - 1 characters and the NUL.
void copy_bounded(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t size) {
    widgets::copy_text(rdram, to, size, from, widgets::Copy::plain);
}

uint32_t index_end(uint8_t* rdram, uint32_t rec) { return mem_u32(rdram, rec + mem::caption_record::index) + caption_index_size; }

}  // namespace

GAME_FUNC(CaptionsOpen) {
    const uint32_t name = abi::a0(ctx);
    const uint32_t rec = heap_alloc(rdram, ctx, mem::caption_record::size, mem::caption_tag, 0);
    mem_u32(rdram, mem::captions) = rec;
    abi::call(bzero, rdram, ctx, rec, mem::caption_record::size);
    if (name != 0) copy_bounded(rdram, rec + mem::caption_record::name, name, name_size);
    mem_u32(rdram, rec + mem::caption_record::left) = 0;
    mem_u16(rdram, rec + mem::caption_record::show_at) = no_caption;

    StackFrame frame(ctx, 16);
    const uint32_t rect = frame.base(), colour = frame.base() + 8;
    for (uint32_t k = 0; k < 4; k++) {
        mem_u16(rdram, rect + 2 * k) = caption_rect[k];
        mem_u8(rdram, colour + k) = caption_colour[k];
    }
    const uint32_t text_frame = abi::call(operator_new, rdram, ctx, mem::text_frame::size);
    call_game(rdram, ctx, TextFrameInit, {text_frame, rect, caption_margin_x, caption_margin_y, colour, 1});
    mem_u32(rdram, rec + mem::caption_record::frame) = text_frame;
    abi::call(LoadCaptionIndex, rdram, ctx);
}

GAME_FUNC(CaptionsClose) {
    const uint32_t rec = caption_record(rdram);
    if (rec == 0) return;
    abi::call(FreeCaptionIndex, rdram, ctx);
    if (const uint32_t text_frame = mem_u32(rdram, rec + mem::caption_record::frame); text_frame != 0)
        call_widget(rdram, ctx, text_frame, slot_destroy, {3});
    heap_free(rdram, ctx, rec, mem::caption_tag, 0);
    mem_u32(rdram, mem::captions) = 0;
}

GAME_FUNC(CaptionSetText) {
    const uint32_t text = abi::a0(ctx), frames = abi::a1(ctx) & 0xFFFF;
    const uint32_t rec = caption_record(rdram);
    if (text == 0 || frames == 0 || rec == 0) return;
    const uint32_t text_frame = mem_u32(rdram, rec + mem::caption_record::frame);
    if (text_frame == 0) return;
    call_widget(rdram, ctx, text_frame, slot_set_text, {text});
    mem_u32(rdram, rec + mem::caption_record::left) = frames;
}

// The caption stays for its frames, counted down by the frames elapsed; it is drawn while
// frames of it are left.
GAME_FUNC(DrawCaption) {
    const uint32_t pdl = abi::a0(ctx);
    const int32_t n = static_cast<int32_t>(abi::a1(ctx));
    const uint32_t rec = caption_record(rdram);
    if (rec == 0) return;
    const uint32_t text_frame = mem_u32(rdram, rec + mem::caption_record::frame);
    call_widget(rdram, ctx, text_frame, slot_update);
    const int32_t left = static_cast<int32_t>(mem_u32(rdram, rec + mem::caption_record::left)) - n;
    if (left < 0) {
        mem_u32(rdram, rec + mem::caption_record::left) = 0;
        return;
    }
    const uint32_t width = abi::call(GetScreenWidth, rdram, ctx), height = abi::call(GetScreenHeight, rdram, ctx);
    uint32_t list = abi::call(BeginImageDrawing, rdram, ctx, mem_u32(rdram, pdl), image_mode_full, width, height);
    mem_u32(rdram, mem::fade) = mem_u32(rdram, mem::caption_fade);
    list = call_widget(rdram, ctx, text_frame, slot_render, {list, 0, 0, screen_width, screen_height});
    mem_u32(rdram, pdl) = list;
    mem_u32(rdram, rec + mem::caption_record::left) = static_cast<uint32_t>(left);
}

GAME_FUNC(CaptionClearTime) {
    if (const uint32_t rec = caption_record(rdram); rec != 0) mem_u32(rdram, rec + mem::caption_record::left) = 0;
}

// An empty token matches any text.
GAME_FUNC(MatchToken) {
    const uint32_t text = abi::a0(ctx), token = abi::a1(ctx);
    for (uint32_t i = 0;; i++) {
        const uint8_t t = mem_u8(rdram, token + i);
        if (t == 0) return abi::ret(ctx, 1);
        if (mem_u8(rdram, text + i) != t) return abi::ret(ctx, 0);
    }
}

// The destination holds 255 characters and the NUL: the copy stops there. An empty token
// stands for nothing to replace (it would match everywhere without moving on).
GAME_FUNC(ReplaceToken) {
    const uint32_t dst = abi::a0(ctx), replacement = abi::a2(ctx), token = abi::a3(ctx);
    uint32_t src = abi::a1(ctx);
    uint32_t token_length = 0;
    while (mem_u8(rdram, token + token_length) != 0) token_length++;
    uint32_t out = 0;
    while (out < kTextLimit) {
        const uint8_t c = mem_u8(rdram, src);
        if (c == 0) break;
        if (token_length != 0 && abi::call(MatchToken, rdram, ctx, src, token) != 0) {
            for (uint32_t i = 0; out < kTextLimit; i++) {
                const uint8_t r = mem_u8(rdram, replacement + i);
                if (r == 0) break;
                mem_u8(rdram, dst + out++) = r;
            }
            src += token_length;
        } else {
            mem_u8(rdram, dst + out++) = c;
            src++;
        }
    }
    mem_u8(rdram, dst + out) = 0;
}

// The loaded caption is shown once the clock reaches its time: the first token takes the
// name as stored, the second the name in capitals; the next caption is loaded behind it.
GAME_FUNC(UpdateCaption) {
    const uint32_t rec = caption_record(rdram);
    if (rec == 0 || mem_u32(rdram, mem::cinematic_clock) < mem_u16(rdram, rec + mem::caption_record::show_at)) return;
    StackFrame frame(ctx, 3 * caption_text_size);
    const uint32_t named = frame.base(), shown = named + caption_text_size, capitals = shown + caption_text_size;
    abi::call(ReplaceToken, rdram, ctx, named, rec + mem::caption_record::text, rec + mem::caption_record::name, mem::name_token);
    copy_bounded(rdram, capitals, rec + mem::caption_record::name, caption_text_size);
    abi::call(func_8008F608, rdram, ctx, capitals);
    abi::call(ReplaceToken, rdram, ctx, shown, named, capitals, mem::capital_token);
    abi::call(CaptionSetText, rdram, ctx, shown, mem_u16(rdram, rec + mem::caption_record::stay));
    abi::call(LoadNextCaption, rdram, ctx);
}

GAME_FUNC(ResetCinematicClock) { mem_u32(rdram, mem::cinematic_clock) = 0; }

GAME_FUNC(AdvanceCinematicClock) {
    const uint32_t clock = mem_u32(rdram, mem::cinematic_clock) + abi::a1(ctx);
    mem_u32(rdram, mem::cinematic_clock) = clock;
    abi::ret(ctx, clock);
}

// Reads, unpacks and unscrambles the page's next caption into the record, with the time it is
// shown at and the frames it stays. With none left, none is shown any more.
GAME_FUNC(LoadNextCaption) {
    const uint32_t rec = caption_record(rdram);
    if (rec == 0) return;
    StackFrame frame(ctx, 2 * caption_buffer + 8);
    const uint32_t packed = frame.base(), out = packed + caption_buffer;
    while (mem_u16(rdram, rec + mem::caption_record::loaded) < mem_u16(rdram, rec + mem::caption_record::count)) {
        const uint32_t entry = mem_u32(rdram, rec + mem::caption_record::cursor);
        if (entry < mem_u32(rdram, rec + mem::caption_record::index) || entry + mem::caption_entry::size > index_end(rdram, rec)) break;
        mem_u32(rdram, rec + mem::caption_record::cursor) = entry + mem::caption_entry::size;
        mem_u16(rdram, rec + mem::caption_record::loaded) = static_cast<uint16_t>(mem_u16(rdram, rec + mem::caption_record::loaded) + 1);
        const uint32_t stored = (static_cast<uint32_t>(mem_u16(rdram, entry + mem::caption_entry::stored)) + 1) & ~1u;
        const uint32_t length = stored < caption_buffer ? stored : caption_buffer;
        if (length == 0) continue;
        call_game(rdram, ctx, RomRead,
                  {packed, caption_data_rom + mem_u16(rdram, entry + mem::caption_entry::offset), length, 1, mem::caption_read_tag,
                   caption_read_line});
        // The game's own decoder, stopped at the end of the buffer.
        const uint32_t unpacked = unpack::lzo1x(rdram, packed, length, out, caption_buffer).out_len & 0xFFFF;
        if (unpacked < mem::unpacked_caption::text) continue;
        const uint32_t n = unpacked - mem::unpacked_caption::text < kTextLimit ? unpacked - mem::unpacked_caption::text : kTextLimit;
        for (uint32_t i = 0; i < n; i++) mem_u8(rdram, rec + mem::caption_record::text + i) = mem_u8(rdram, out + mem::unpacked_caption::text + i);
        abi::call(UnscrambleText, rdram, ctx, rec + mem::caption_record::text, text::caption_select_a, text::caption_select_b, n);
        mem_u8(rdram, rec + mem::caption_record::text + n) = 0;
        const uint16_t start = mem_u16(rdram, out + mem::unpacked_caption::start), end = mem_u16(rdram, out + mem::unpacked_caption::end);
        mem_u16(rdram, rec + mem::caption_record::show_at) = static_cast<uint16_t>(2 * start);
        mem_u16(rdram, rec + mem::caption_record::stay) = static_cast<uint16_t>(2 * (end - start));
        return;
    }
    mem_u16(rdram, rec + mem::caption_record::show_at) = no_caption;
}

GAME_FUNC(LoadCaptionIndex) {
    const uint32_t rec = caption_record(rdram);
    const uint32_t block = heap_alloc(rdram, ctx, caption_index_size, mem::caption_tag, 0);
    mem_u32(rdram, rec + mem::caption_record::index) = block;
    mem_u32(rdram, rec + mem::caption_record::cursor) = block;
    call_game(rdram, ctx, RomRead, {block, caption_index_rom, caption_index_size, 1, mem::caption_read_tag, caption_index_line});
    mem_u16(rdram, rec + mem::caption_record::pages) = mem_u16(rdram, block);
    mem_u32(rdram, rec + mem::caption_record::cursor) = block + 2;
    mem_u16(rdram, rec + mem::caption_record::loaded) = 0;
    mem_u16(rdram, rec + mem::caption_record::count) = 0;
}

GAME_FUNC(FreeCaptionIndex) {
    const uint32_t rec = caption_record(rdram);
    if (rec == 0 || mem_u32(rdram, rec + mem::caption_record::index) == 0) return;
    heap_free(rdram, ctx, mem_u32(rdram, rec + mem::caption_record::index), mem::caption_tag, 0);
    mem_u32(rdram, rec + mem::caption_record::index) = 0;
}

// Pages are numbered from 0: 0xFFFF and a number past the last page leave the captions as
// they were, and so does a page the index block does not hold whole.
GAME_FUNC(SelectCaptionPage) {
    const uint32_t page = abi::a0(ctx) & 0xFFFF;
    const uint32_t rec = caption_record(rdram);
    if (rec == 0 || page == no_caption || page >= mem_u16(rdram, rec + mem::caption_record::pages)) return;
    const uint32_t end = index_end(rdram, rec);
    uint32_t cursor = mem_u32(rdram, rec + mem::caption_record::index) + 2;
    for (uint32_t p = 0; p < page; p++) {
        if (cursor + 2 > end) return;
        cursor += 2 + mem::caption_entry::size * mem_u16(rdram, cursor);
    }
    if (cursor + 2 > end) return;
    mem_u16(rdram, rec + mem::caption_record::count) = mem_u16(rdram, cursor);
    mem_u32(rdram, rec + mem::caption_record::cursor) = cursor + 2;
    mem_u16(rdram, rec + mem::caption_record::loaded) = 0;
    abi::call(LoadNextCaption, rdram, ctx);
    mem_u32(rdram, mem::cinematic_clock) = 0;
}

}  // namespace game
