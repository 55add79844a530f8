// NRV2B (8-bit bit reader) stream decoding on console memory, as the UCL library defines it.
#include "assets/assets.h"
#include "assets/unpack_copy.h"
#include "memory/prelude.h"
#include <algorithm>

namespace game::unpack {

// The library's fast decoder trusts its stream; this one gives the same results for
// well-formed streams and ends a malformed one with the library's -202 (output overrun),
// -203 (match before the destination) or -201 (reading past the end of console memory).
Result nrv2b(uint8_t* r, uint32_t src_addr, uint32_t src_len, uint32_t dst_addr, uint32_t capacity) {
    const uint32_t end = recomp::rdram_usable_size;
    const uint32_t in = recomp::rdram_offset(src_addr);
    const uint32_t out = recomp::rdram_offset(dst_addr);
    if (in >= end || out >= end) return {-201, 0};
    const uint64_t in_limit = end;
    const uint64_t out_limit = std::min<uint64_t>(static_cast<uint64_t>(out) + capacity, end);
    uint64_t ip = in, op = out;
    uint32_t bb = 0;
    uint32_t last_m_off = 1;
    bool overrun = false;

    auto next_byte = [&]() -> uint32_t {
        if (ip >= in_limit) {
            overrun = true;
            return 0;
        }
        return r[static_cast<uint32_t>(ip++) ^ 3u];
    };
    auto getbit = [&]() -> uint32_t {
        bb = (bb & 0x7F) ? bb * 2 : next_byte() * 2 + 1;
        return (bb >> 8) & 1;
    };

    for (;;) {
        while (getbit()) {
            if (overrun) return {-201, static_cast<uint32_t>(op - out)};
            if (op >= out_limit) return {-202, static_cast<uint32_t>(op - out)};
            const uint32_t b = next_byte();
            if (overrun) return {-201, static_cast<uint32_t>(op - out)};
            r[static_cast<uint32_t>(op++) ^ 3u] = static_cast<uint8_t>(b);
        }
        uint32_t m_off = 1;
        do {
            m_off = m_off * 2 + getbit();
            if (overrun || m_off > 0xFFFFFFu + 3) return {overrun ? -201 : -203, static_cast<uint32_t>(op - out)};
        } while (!getbit());
        if (m_off == 2) {
            m_off = last_m_off;
        } else {
            m_off = (m_off - 3) * 256 + next_byte();
            if (m_off == 0xFFFFFFFFu) break;
            last_m_off = ++m_off;
        }
        uint32_t m_len = getbit();
        m_len = m_len * 2 + getbit();
        if (m_len == 0) {
            m_len++;
            do {
                m_len = m_len * 2 + getbit();
                if (overrun || m_len >= 0x20000000u) return {overrun ? -201 : -202, static_cast<uint32_t>(op - out)};
            } while (!getbit());
            m_len += 2;
        }
        m_len += (m_off > 0xD00);
        if (overrun) return {-201, static_cast<uint32_t>(op - out)};
        if (m_off > op - out) return {-203, static_cast<uint32_t>(op - out)};
        if (op + m_len + 1 > out_limit) return {-202, static_cast<uint32_t>(op - out)};
        copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(op - m_off), m_len + 1);
        op += m_len + 1;
    }
    if (overrun) return {-201, static_cast<uint32_t>(op - out)};
    const uint64_t in_end = static_cast<uint64_t>(in) + src_len;
    const int32_t code = ip == in_end ? 0 : (ip < in_end ? -205 : -201);
    return {code, static_cast<uint32_t>(op - out)};
}

}  // namespace game::unpack

namespace game {

// (source, source length, destination, address of the output-length word, 0) -> result.
// The callers do not pass the destination's size; output stops at the end of console memory.
GAME_FUNC(func_800A0700) {
    const uint32_t src = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t src_len = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t dst = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    const uint32_t len_word = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const unpack::Result res = unpack::nrv2b(rdram, src, src_len, dst, 0xFFFFFFFFu);
    recomp::mem_u32(rdram, len_word) = res.out_len;
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(res.code));
}

}  // namespace game
