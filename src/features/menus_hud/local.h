#pragma once
// What the files of this folder share inside it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory/bounds.h"
#include "memory/records/characters.h"
#include "memory/records/combat.h"
#include "memory/records/items.h"
#include "memory/records/hud.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"
#include "menus_hud.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace mem = game::mem;

// The record word of a list entry: item, spell and skill rows all hold it there
// (mem::spells_panel::record, mem::skills_panel::record).
inline constexpr uint32_t e_record = mem::item_row::item;

inline bool in_game_range(uint32_t p) { return p >= game::mem::game_code_start && p < game::mem::game_end; }
inline uint32_t word_at(uint8_t* rdram, uint32_t p, uint32_t offset) {
    return game::mem::valid_game_pointer(p) ? recomp::mem_u32(rdram, p + offset) : 0;
}

// The reads of game memory made on this thread while a record is open, in order, each with
// the value it gave. Something built from game memory alone gives the same answer again while
// every one of its reads would give the same value (the reads after a changed one may differ,
// so all are compared in order, none skipped): the in-game menu's rows are kept that way.
class MemoryReads {
public:
    void clear() { reads_.clear(); }
    void note(uint32_t address, uint32_t size, uint32_t value) { reads_.push_back({address, size, value}); }
    // Whether every read gives the value it gave.
    bool unchanged(uint8_t* rdram) const;
    std::size_t size() const { return reads_.size(); }

private:
    struct Read {
        uint32_t address, size, value;
    };
    std::vector<Read> reads_;
};
// The record open on this thread, or none.
inline thread_local MemoryReads* open_memory_reads = nullptr;
// Opens `reads` (emptied) for its lifetime.
class RecordReads {
public:
    explicit RecordReads(MemoryReads& reads) : saved_(open_memory_reads) {
        reads.clear();
        open_memory_reads = &reads;
    }
    ~RecordReads() { open_memory_reads = saved_; }
    RecordReads(const RecordReads&) = delete;
    RecordReads& operator=(const RecordReads&) = delete;

private:
    MemoryReads* saved_;
};
// Notes a read in the open record (memory.cpp). Out of line, so that the reads below stay a
// load and a test wherever they are inlined: a list's rows make thousands of them.
void note_read(uint32_t address, uint32_t size, uint32_t value);
inline uint32_t read_u32(uint8_t* rdram, uint32_t a) {
    const uint32_t v = recomp::mem_u32(rdram, a);
    if (open_memory_reads) [[unlikely]] note_read(a, 4, v);
    return v;
}
inline uint16_t read_u16(uint8_t* rdram, uint32_t a) {
    const uint16_t v = recomp::mem_u16(rdram, a);
    if (open_memory_reads) [[unlikely]] note_read(a, 2, v);
    return v;
}
inline uint8_t read_u8(uint8_t* rdram, uint32_t a) {
    const uint8_t v = recomp::mem_u8(rdram, a);
    if (open_memory_reads) [[unlikely]] note_read(a, 1, v);
    return v;
}
// word_at with its read noted.
inline uint32_t read_word_at(uint8_t* rdram, uint32_t p, uint32_t offset) {
    return game::mem::valid_game_pointer(p) ? read_u32(rdram, p + offset) : 0;
}

// A highlighted entry of a list screen's list (+0x80 widget, +0x40 list data), or 0.
uint32_t highlighted_entry(uint8_t* rdram, uint32_t list_screen);

// The game's DrawImageRegion with its fourteen argument words (cursor, image, x, y, source
// rectangle, two scales, tint and alpha); the cursor unchanged when the game has no such
// function.
uint32_t game_draw_image_region(uint8_t* rdram, recomp_context* ctx, const uint32_t (&words)[14]);
inline uint32_t float_bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void reset_card();
void reset_texts();
void reset_stat_table();

// A game function called with the whole register set kept: a0 the argument, a1..a3 0; the
// low byte of v0.
uint32_t game_byte_call(uint8_t* rdram, recomp_context* ctx, uint32_t address, uint32_t argument);
uint32_t game_byte_call(uint8_t* rdram, recomp_context* ctx, GameFunction function, uint32_t argument);

// Whether the setting graphics.turn_order is on (the shell's; on when there is none).
bool turn_order_setting();

void reset_rounds();
void reset_battle_log_records();  // the store, filter, header round, wrap width and switches
void reset_turn_groups();
void reset_steering();
void reset_turn_strip();

// ---- Drawing pieces the strip, the roster and the description box share ----

inline uint32_t float_word(float f) { return std::bit_cast<uint32_t>(f); }
// One two-word display command at c; the cursor after it.
inline uint32_t put_command(uint8_t* rdram, uint32_t c, uint32_t w0, uint32_t w1) {
    recomp::mem_u32(rdram, c) = w0;
    recomp::mem_u32(rdram, c + 4) = w1;
    return c + 8;
}
// Pipe sync, one-cycle, the render mode and the primitive-colour combine of a flat fill.
inline uint32_t put_flat_fill_state(uint8_t* rdram, uint32_t c) {
    c = put_command(rdram, c, 0xE7000000u, 0);
    c = put_command(rdram, c, 0xE3000A01u, 0);
    c = put_command(rdram, c, 0xE200001Cu, 0x00504240u);
    return put_command(rdram, c, 0xFCFFFFFFu, 0xFFFDF6FBu);
}
// A fill rectangle from design (x0, y0) to (x1, y1) in quarter pixels, the upper-left corner
// held at 0.
inline uint32_t put_fill_rect(uint8_t* rdram, uint32_t c, float x0, float y0, float x1, float y1, float sx, float sy) {
    const int32_t ulx = std::max(recomp::trunc_w_s(x0 * sx * 4.0f), 0), uly = std::max(recomp::trunc_w_s(y0 * sy * 4.0f), 0);
    const uint32_t lrx = static_cast<uint32_t>(recomp::trunc_w_s(x1 * sx * 4.0f));
    const uint32_t lry = static_cast<uint32_t>(recomp::trunc_w_s(y1 * sy * 4.0f));
    return put_command(rdram, c, 0xF6000000u | (lrx & 0xFFFu) << 12 | (lry & 0xFFFu),
                       (static_cast<uint32_t>(ulx) & 0xFFFu) << 12 | (static_cast<uint32_t>(uly) & 0xFFFu));
}
// The built-in pictures, for the roster (the strip's file holds the overlay's table).
void upload_strip_art(uint8_t* rdram);
uint32_t draw_strip_art(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy);
void reset_hp_rows();
void reset_description_box();

}  // namespace morva::menus_hud
