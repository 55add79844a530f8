// LZO1X stream decoding on console memory.
#include "assets/assets.h"
#include "assets/unpack_copy.h"
#include "memory/prelude.h"
#include <algorithm>

namespace game::unpack {

namespace {
constexpr uint32_t kRdramEnd = recomp::rdram_usable_size;  // offsets stop here
}

// The game's decoder trusts its stream. This one follows the same stream rules and gives
// the same results for every well-formed stream, but never writes outside
// [dst, dst + capacity), never copies a match from before dst, and never reads past the
// end of console memory: such a stream ends with the library's -5, -6 or -4.
Result lzo1x(uint8_t* r, uint32_t src_addr, uint32_t src_len, uint32_t dst_addr, uint32_t capacity) {
    const uint32_t in = recomp::rdram_offset(src_addr);
    const uint32_t out = recomp::rdram_offset(dst_addr);
    if (in >= kRdramEnd || out >= kRdramEnd) return {-4, 0};
    // Positions are 64-bit, so adding a capacity of 0xFFFFFFFF or a long run cannot wrap around
    // before it is compared with a limit.
    const uint64_t in_end = static_cast<uint64_t>(in) + src_len;
    const uint64_t in_limit = kRdramEnd - 8;  // a few reads run ahead of their check
    const uint64_t out_limit = std::min<uint64_t>(static_cast<uint64_t>(out) + capacity, kRdramEnd);
    uint64_t ip = in, op = out;
    uint64_t t = 0, m_pos = 0;
    int32_t code = 0;

    // Each aligned word is kept in host order, so flipping the low two address bits finds the
    // console byte.
    auto byte = [&](uint64_t at) -> uint32_t { return r[static_cast<uint32_t>(at) ^ 3u]; };
#define NEED_IP(n)                                  \
    do {                                            \
        if (ip + (n) > in_limit) goto input_overrun; \
    } while (0)
#define NEED_OP(n)                                   \
    do {                                             \
        if (op + (n) > out_limit) goto output_overrun; \
    } while (0)
// A distance larger than the position wraps `m_pos` to a huge value, which the second comparison
// catches.
#define TEST_LB()                                   \
    do {                                            \
        if (m_pos < out || m_pos >= op) goto lookbehind_overrun; \
    } while (0)

    NEED_IP(1);
    // A first byte above 17 is a literal count plus 17: 21 means 4 literals. Counts below 4 join
    // the path for the short literals that follow a match.
    if (byte(ip) > 17) {
        t = byte(ip++) - 17;
        if (t < 4) goto match_next;
        NEED_OP(t);
        NEED_IP(t + 1);
        copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(ip), static_cast<uint32_t>(t));
        op += t, ip += t;
        goto first_literal_run;
    }
    for (;;) {
        NEED_IP(3);
        t = byte(ip++);
        if (t >= 16) goto match;
        if (t == 0) {
            // Each zero byte adds 255 and the first non-zero byte ends the length. The bytes 0, 0,
            // 5 give 255 + 15 + 5 = 275, so 278 literals are copied.
            while (byte(ip) == 0) {
                t += 255;
                ip++;
                NEED_IP(1);
            }
            t += 15 + byte(ip++);
        }
        NEED_OP(t + 3);
        NEED_IP(t + 4);
        copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(ip), static_cast<uint32_t>(t + 3));
        op += t + 3, ip += t + 3;
    first_literal_run:
        t = byte(ip++);
        if (t >= 16) goto match;
        // Straight after a literal run, a token below 16 is a 3-byte match at least 2049 bytes
        // back. Token 4 followed by 2 gives 2049 + 1 + 8 = 2058.
        m_pos = op - (1 + 0x0800);
        m_pos -= t >> 2;
        m_pos -= byte(ip++) << 2;
        TEST_LB();
        NEED_OP(3);
        copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(m_pos), 3);
        op += 3;
        goto match_done;

        for (;;) {
        match:
            if (t >= 64) {
                // Length and distance share the token and one more byte. Token 109 followed by 1
                // gives length 2 + 2 = 4 and distance 1 + 3 + 8 = 12.
                m_pos = op - 1;
                m_pos -= (t >> 2) & 7;
                m_pos -= byte(ip++) << 3;
                t = (t >> 5) - 1;
                TEST_LB();
                goto copy_match;
            } else if (t >= 32) {
                // The low five bits are the length, with zero meaning that more bytes follow; the
                // next two bytes hold a 14-bit distance, for 1 to 16384 bytes back.
                t &= 31;
                if (t == 0) {
                    while (byte(ip) == 0) {
                        t += 255;
                        ip++;
                        NEED_IP(1);
                    }
                    t += 31 + byte(ip++);
                    NEED_IP(2);
                }
                m_pos = op - 1;
                m_pos -= (byte(ip) >> 2) + (byte(ip + 1) << 6);
                ip += 2;
            } else if (t >= 16) {
                m_pos = op;
                // Bit 3 of the token adds 16384 to the distance, and a further 16384 is taken off
                // below, so these matches lie beyond the reach of the previous form.
                m_pos -= (t & 8) << 11;
                t &= 7;
                if (t == 0) {
                    while (byte(ip) == 0) {
                        t += 255;
                        ip++;
                        NEED_IP(1);
                    }
                    t += 7 + byte(ip++);
                    NEED_IP(2);
                }
                m_pos -= (byte(ip) >> 2) + (byte(ip + 1) << 6);
                ip += 2;
                // Tested before the last 0x4000 is taken off: a distance of zero here is the end
                // marker, as in the bytes 17, 0, 0.
                if (m_pos == op) goto eof_found;
                m_pos -= 0x4000;
            } else {
                // The same token range as after a literal run, but following a match it means 2
                // bytes at a distance of 1 to 1024.
                m_pos = op - 1;
                m_pos -= t >> 2;
                m_pos -= byte(ip++) << 2;
                TEST_LB();
                NEED_OP(2);
                copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(m_pos), 2);
                op += 2;
                goto match_done;
            }
            TEST_LB();
        copy_match:
            NEED_OP(t + 2);
            copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(m_pos), static_cast<uint32_t>(t + 2));
            op += t + 2;
        match_done:
            // The low two bits of the second-last byte read are no part of the distance; they
            // count the 0 to 3 literals after the match. Copying a match does not move `ip`, so
            // that byte is still at `ip - 2`.
            t = byte(ip - 2) & 3;
            // Without trailing literals the next token starts a new literal run in the outer loop;
            // with them it is read as a match.
            if (t == 0) break;
        match_next:
            NEED_OP(t);
            NEED_IP(t + 1);
            copy_forward(r, static_cast<uint32_t>(op), static_cast<uint32_t>(ip), static_cast<uint32_t>(t));
            op += t, ip += t;
            t = byte(ip++);
        }
    }
#undef NEED_IP
#undef NEED_OP
#undef TEST_LB

eof_found:
    // The source length is compared only here: 0 if the stream ended exactly there, -8 if input is
    // left over, -4 if decoding went past it.
    code = ip == in_end ? 0 : (ip < in_end ? -8 : -4);
    return {code, static_cast<uint32_t>(op - out)};
input_overrun:
    return {-4, static_cast<uint32_t>(op - out)};
output_overrun:
    return {-5, static_cast<uint32_t>(op - out)};
lookbehind_overrun:
    return {-6, static_cast<uint32_t>(op - out)};
}

}  // namespace game::unpack

namespace game {

// (source, source length, destination, address of the output-length word, work memory)
// -> result. The game's callers do not pass the destination's size; the decoder may write
// up to the end of console memory and no further.
GAME_FUNC(DecompressLzo) {
    const uint32_t src = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t src_len = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    const uint32_t dst = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    const uint32_t len_word = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    recomp::mem_u32(rdram, len_word) = 0;
    const unpack::Result res = unpack::lzo1x(rdram, src, src_len, dst, 0xFFFFFFFFu);
    // Written after a failure too, when it holds the number of bytes produced up to that point.
    recomp::mem_u32(rdram, len_word) = res.out_len;
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(res.code));
}

}  // namespace game
