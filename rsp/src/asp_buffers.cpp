// The buffer and register commands.
#include "asp.h"

namespace rsp {

// Moves sample data between the two memories and within data memory, and sets the registers and
// segment table that other commands read. Clear, move and interleave take offsets from the sample
// area in their own words, while load, save and interleave also depend on the registers left by
// cmd_set_buffers. Segments must be set before a command that resolves an address through them. A
// count of zero makes the copying and clearing commands do nothing.
void cmd_clear_buffer(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = w1 & 0xFFFF;
    if (count == 0) return;
    const uint32_t start = (dm::samples + (w0 & 0xFFFF)) & 0xFFF;
    // Clears whole 16-byte blocks, so a count of 1 clears 16 bytes.
    const uint32_t bytes = (count + 15) & ~15u;
    // The byte swap stays inside a 32-bit word, so on whole words a plain memset reaches the same
    // bytes as the loop below.
    if ((start & 3) == 0 && start + bytes <= dmem_size) {  // whole words, no wrap
        std::memset(s.mem + start, 0, bytes);
        return;
    }
    for (uint32_t i = 0; i < bytes; i++) s.b(start + i) = 0;
}

void cmd_load_buffer(Asp& s, uint32_t, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    s.dma_read(s.reg(dm::reg_in), s.resolve(w1), count);
}

void cmd_save_buffer(Asp& s, uint32_t, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    s.dma_write(s.reg(dm::reg_out), s.resolve(w1), count);
}

void cmd_set_segment(Asp& s, uint32_t, uint32_t w1) {
    s.sw(dm::segment_table + 4 * (w1 >> 24), w1 & 0xFFFFFF);
}

void cmd_set_buffers(Asp& s, uint32_t w0, uint32_t w1) {
    const uint16_t imm = static_cast<uint16_t>(w0);
    const uint16_t hi = static_cast<uint16_t>(w1 >> 16);
    const uint16_t lo = static_cast<uint16_t>(w1);
    if (flags_of(w0) & flag_aux) {
        // Offsets become absolute data-memory addresses here, once, so readers of these registers
        // must not add the sample base again.
        s.sh(dm::reg_dry_r, static_cast<uint16_t>(imm + dm::samples));
        s.sh(dm::reg_wet_l, static_cast<uint16_t>(hi + dm::samples));
        s.sh(dm::reg_wet_r, static_cast<uint16_t>(lo + dm::samples));
    } else {
        s.sh(dm::reg_in, static_cast<uint16_t>(imm + dm::samples));
        s.sh(dm::reg_out, static_cast<uint16_t>(hi + dm::samples));
        s.sh(dm::reg_count, lo);
    }
}

void cmd_set_volume(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t flags = flags_of(w0);
    const uint16_t imm = static_cast<uint16_t>(w0);
    if (flags & flag_aux) {
        s.sh(dm::reg_dry, imm);
        s.sh(dm::reg_wet, static_cast<uint16_t>(w1));
    } else if (flags & flag_current) {
        s.sh((flags & flag_left) ? dm::reg_vol_l : dm::reg_vol_r, imm);
    } else if (flags & flag_left) {
        s.sh(dm::reg_tgt_l, imm);
        s.sh(dm::reg_rate_l, static_cast<uint16_t>(w1 >> 16));
        // The rate is 32 bits wide, its upper half stored first and its lower half in the next
        // halfword.
        s.sh(dm::reg_rate_l + 2, static_cast<uint16_t>(w1));
    } else {
        s.sh(dm::reg_tgt_r, imm);
        s.sh(dm::reg_rate_r, static_cast<uint16_t>(w1 >> 16));
        s.sh(dm::reg_rate_r + 2, static_cast<uint16_t>(w1));
    }
}

void cmd_move_buffer(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = w1 & 0xFFFF;
    if (count == 0) return;
    uint32_t from = dm::samples + (w0 & 0xFFFF);
    uint32_t to = dm::samples + (w1 >> 16);
    // Whole blocks are copied in ascending order, each read fully before it is written. With `to`
    // 16 bytes above `from`, the second block read is already the copy of the first, so the first
    // block repeats through the range.
    for (uint32_t done = 0; done < count; done += 16, from += 16, to += 16) {
        const uint32_t f = from & 0xFFF, t = to & 0xFFF;
        if (((f | t) & 3) == 0 && f + 16 <= dmem_size && t + 16 <= dmem_size) {  // whole words
            uint8_t block[16];
            std::memcpy(block, s.mem + f, 16);
            std::memcpy(s.mem + t, block, 16);
            continue;
        }
        uint8_t block[16];
        for (uint32_t i = 0; i < 16; i++) block[i] = s.b(from + i);
        for (uint32_t i = 0; i < 16; i++) s.b(to + i) = block[i];
    }
}

void cmd_load_adpcm_book(Asp& s, uint32_t w0, uint32_t w1) {
    const uint32_t count = w0 & 0xFFFF;
    if (count == 0) return;
    s.dma_read(dm::codebook, s.resolve(w1), count);
}

void cmd_interleave(Asp& s, uint32_t, uint32_t w1) {
    const uint32_t count = s.reg(dm::reg_count);
    if (count == 0) return;
    uint32_t out = s.reg(dm::reg_out);
    uint32_t left = dm::samples + (w1 >> 16);
    uint32_t right = dm::samples + (w1 & 0xFFFF);
    // The count is in bytes per input channel and rounds up to 16, with twice as much written: 20
    // takes two rounds and writes 64 bytes.
    for (uint32_t done = 0; done < count; done += 16, left += 16, right += 16) {
        int16_t l[8], r[8];
        s.load_samples(left, l, 8);
        s.load_samples(right, r, 8);
        for (int i = 0; i < 8; i++, out += 4) {
            // The left sample takes the upper half, which is the lower address in big-endian
            // order.
            const uint32_t pair = static_cast<uint32_t>(static_cast<uint16_t>(l[i])) << 16 | static_cast<uint16_t>(r[i]);
            s.sw(out, pair);  // a whole word when aligned, else halfword by halfword
        }
    }
}

// Stores the resolved address, so later segment changes do not affect it. It overwrites the left
// target and the upper half of the left rate, so a left target set earlier must be set again
// before an envelope reads it.
void cmd_set_loop_state(Asp& s, uint32_t, uint32_t w1) { s.sw(dm::reg_loop, s.resolve(w1)); }

}  // namespace rsp
