// The sample loader: brings a voice's next samples into the sample buffer area, following
// the wave table's loop and filling with silence past the end of the data.
#include "audio.h"
#include "call.h"
#include "memory/memory.h"

namespace game {

using namespace audio;

namespace {

namespace lf = mem::al_load_filter;
namespace wave = mem::al_wave_table;
namespace loop_rec = mem::al_adpcm_loop;

// A view of one loader record in rdram. The accessors return references into that memory, so a
// write through them is loader state that lasts until the next pull. base() and len() look the
// table up again on each call, so they follow a table set a moment earlier and need a non-zero
// table.
struct Loader {
    uint8_t* rdram;
    uint32_t at;
    int32_t& s32(uint32_t field) { return mem_s32(rdram, at + field); }
    uint32_t& u32(uint32_t field) { return mem_u32(rdram, at + field); }
    uint32_t table() { return u32(lf::table); }
    uint32_t base() { return mem_u32(rdram, table() + wave::base); }
    int32_t len() { return mem_s32(rdram, table() + wave::len); }
};

// Asks the loader's own DMA procedure for `bytes` bytes at `address`. The result is the address
// where the data can be read. It need not be a multiple of 8, so both callers split off its low
// three bits.
uint32_t callback(uint8_t* rdram, recomp_context* ctx, Loader& l, uint32_t address, int32_t bytes, uint32_t mode) {
    return abi::call(recomp::get_function(l.u32(lf::dma)), rdram, ctx, address, static_cast<uint32_t>(bytes), mode);
}

// _decodeChunk takes seven arguments. Four go through abi::call, and the last three are stored at
// 16, 20 and 24 of a stack frame, where it reads them as arguments 4 to 6. The frame has to stay
// alive until the call returns.
uint32_t decode_chunk(uint8_t* rdram, recomp_context* ctx, uint32_t cmd, uint32_t loader, int32_t tsam, int32_t nbytes,
                      uint32_t out, uint32_t in, uint32_t flags) {
    StackFrame frame(ctx, 0x30);
    mem_u32(rdram, frame.base() + 16) = out;
    mem_u32(rdram, frame.base() + 20) = in;
    mem_u32(rdram, frame.base() + 24) = flags;
    return abi::call(_decodeChunk, rdram, ctx, cmd, loader, static_cast<uint32_t>(tsam), static_cast<uint32_t>(nbytes));
}

inline int32_t max0(int32_t v) { return v > 0 ? v : 0; }

// Loads `bytes` bytes (PCM) through the callback to data-memory offset `to`; returns the
// alignment correction (the valid bytes start that far after `to`).
uint32_t load_pcm(uint8_t* rdram, recomp_context* ctx, Loader& l, uint32_t& cmd, uint32_t to, int32_t bytes, uint32_t mode,
                  int32_t count_factor) {
    // Reads at memin but does not advance it; raw_pull moves memin itself once it knows which path
    // it took.
    const uint32_t address = callback(rdram, ctx, l, l.u32(lf::memin), bytes, mode);
    const uint32_t align = address & 7;
    const int32_t b = bytes + static_cast<int32_t>(align);
    // The count goes up to the next multiple of 8, and by a full 8 if it is one already: 100 bytes
    // with align 2 give 104, with align 4 they give 112. This covers the extra bytes in front,
    // because the next command starts reading at the address lowered by align.
    cmd = put(rdram, cmd, 0x08000000 | (to & 0xFFFF), static_cast<uint32_t>(count_factor * (b + 8 - (b & 7))));
    cmd = put(rdram, cmd, 0x04000000, address - align);
    return align;
}

// The PCM pulls: `width` bytes of sample data per sample (2 or 1), callback mode 1 or 2.
uint32_t raw_pull(uint8_t* rdram, recomp_context* ctx, uint32_t width, uint32_t mode) {
    Loader l{rdram, abi::arg(rdram, ctx, 0)};
    const uint32_t outp = abi::arg(rdram, ctx, 1);
    int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    if (n == 0) return cmd;
    const int32_t factor = width == 2 ? 1 : 2;  // SetBuffers counts of 8-bit data are doubled
    const int32_t w = static_cast<int32_t>(width);
    const int32_t loop_start = l.s32(lf::loop_start), loop_end = l.s32(lf::loop_end);
    // A loop count of zero means no looping; -1 also passes this test and is never counted down.
    // The choice holds for the whole pull.
    const bool looped = static_cast<uint32_t>(l.s32(lf::sample) + n) > static_cast<uint32_t>(loop_end) && l.s32(lf::loop_count) != 0;
    if (looped) {
        int32_t nsam = loop_end - l.s32(lf::sample);
        uint32_t align = 0;
        // A previous pull may have stopped exactly on the loop end. Then nothing is left before
        // the jump and the load is skipped.
        if (nsam > 0) align = load_pcm(rdram, ctx, l, cmd, mem_u16(rdram, outp), w * nsam, mode, factor);
        mem_u16(rdram, outp) = static_cast<uint16_t>(mem_u16(rdram, outp) + align);
        // Each pass through the loop below starts at the loop start, so memin stays there until
        // the last pass is added after it.
        l.u32(lf::memin) = l.base() + static_cast<uint32_t>(w * loop_start);
        l.s32(lf::sample) = loop_start;
        uint32_t op = mem_u16(rdram, outp);
        // With a loop from 100 to 200, sample 180 and n 160, the first load gives 20 samples, then
        // come passes of 100 and 40. n ends as 40, the length of the last pass, so sample becomes
        // 140.
        while (n > nsam) {
            op += static_cast<uint32_t>(2 * nsam);
            n -= nsam;
            if (l.s32(lf::loop_count) != -1 && l.s32(lf::loop_count) != 0) l.s32(lf::loop_count)--;
            nsam = n < loop_end - loop_start ? n : loop_end - loop_start;
            // Loads go to a multiple of 8, but the samples must follow the previous ones without a
            // gap. With op at 0x164 the data is loaded at 0x168, and the command below then moves
            // it down by 4 plus the alignment of the source.
            const uint32_t dmem_align = (op & 7) ? 8 - (op & 7) : 0;
            const uint32_t a = load_pcm(rdram, ctx, l, cmd, op + dmem_align, w * nsam, mode, factor);
            if (a != 0 || dmem_align != 0)
                cmd = put(rdram, cmd, 0x0A000000 | ((op + a + dmem_align) & 0xFFFF), op << 16 | static_cast<uint32_t>(2 * nsam));
        }
        // n now holds only the samples taken since the last jump to the loop start.
        l.s32(lf::sample) += n;
        l.u32(lf::memin) += static_cast<uint32_t>(w * n);
    } else {
        const int32_t nbytes = w * n;
        // Bytes wanted past the end of the data, limited to 0..nbytes. With 100 bytes left and 320
        // wanted it is 220, so 100 are loaded and the rest is silence.
        int32_t overflow = static_cast<int32_t>(l.u32(lf::memin) + static_cast<uint32_t>(nbytes) - (l.base() + static_cast<uint32_t>(l.len())));
        overflow = overflow < 0 ? 0 : (overflow > nbytes ? nbytes : overflow);
        if (overflow < nbytes) {
            const uint32_t align = load_pcm(rdram, ctx, l, cmd, mem_u16(rdram, outp), nbytes - overflow, mode, factor);
            mem_u16(rdram, outp) = static_cast<uint16_t>(mem_u16(rdram, outp) + align);
            l.s32(lf::sample) += n;
        }
        // memin moves on even when nothing was loaded, so later pulls still find themselves past
        // the end and stay silent.
        l.u32(lf::memin) += static_cast<uint32_t>(nbytes);
        if (overflow != 0) {
            // Silence for the samples past the end (counted in output bytes).
            const int32_t silent = overflow * (2 / w);
            // Silence starts right after the loaded samples. For 16-bit data with n 160 and
            // overflow 220 that is 320 - 220 = 100 bytes in; for 8-bit data with overflow 60,
            // silent is 120 and the start is 200.
            const int32_t start = max0(2 * n - silent);
            cmd = put(rdram, cmd, 0x02000000 | ((mem_u16(rdram, outp) + static_cast<uint32_t>(start)) & 0xFFFF),
                      static_cast<uint32_t>(silent));
        }
    }
    return cmd;
}

}  // namespace

// (loader, DMA procedure, heap)
GAME_FUNC(alLoadNew) {
    const uint32_t loader = abi::arg(rdram, ctx, 0), dma = abi::arg(rdram, ctx, 1), heap = abi::arg(rdram, ctx, 2);
    // ADPCM is the starting handler; alLoadParam replaces it when a wave table of another kind is
    // set.
    abi::call(alFilterNew, rdram, ctx, loader, fn::alAdpcmPull, fn::alLoadParam, 0);
    // setup_alloc reports an exhausted heap itself, so the results are not tested here. The 32
    // bytes of the loop state match the count alLoadParam copies into it.
    mem_u32(rdram, loader + lf::state) = setup_alloc(rdram, ctx, heap, 1, 32, "a sample loader state");
    mem_u32(rdram, loader + lf::loop_state) = setup_alloc(rdram, ctx, heap, 1, 32, "a sample loader loop state");
    // `dma` is not the transfer procedure but the one that supplies it: it is called once per
    // loader with the address of dma_state, and what it returns is the procedure used for every
    // later fetch.
    mem_u32(rdram, loader + lf::dma) = abi::call(recomp::get_function(dma), rdram, ctx, loader + lf::dma_state);
    mem_s32(rdram, loader + lf::lastsam) = 0;
    mem_s32(rdram, loader + lf::first) = 1;
    mem_u32(rdram, loader + lf::memin) = 0;
}

// (source, destination, count)
GAME_FUNC(alCopy) {
    const uint32_t from = abi::arg(rdram, ctx, 0), to = abi::arg(rdram, ctx, 1);
    const int32_t count = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    for (int32_t i = 0; i < count; i++) mem_u8(rdram, to + static_cast<uint32_t>(i)) = mem_u8(rdram, from + static_cast<uint32_t>(i));
}

// (loader, id, value)
GAME_FUNC(alLoadParam) {
    Loader l{rdram, abi::arg(rdram, ctx, 0)};
    const uint32_t id = abi::arg(rdram, ctx, 1), value = abi::arg(rdram, ctx, 2);
    // Set first so that each early return below reports 0.
    abi::ret(ctx, 0);
    if (id == param::reset) {
        l.s32(lf::lastsam) = 0;
        l.s32(lf::first) = 1;
        const uint32_t table = l.table();
        // Without a table there is no start address to go back to, and base() would read through
        // address 0.
        if (table == 0) return;
        l.u32(lf::memin) = l.base();
        const uint32_t loop = mem_u32(rdram, table + wave::loop);
        // The pulls count loop_count down in the loader, so a restart has to fetch the full count
        // from the table again.
        if (mem_u8(rdram, table + wave::type) <= 2 && loop != 0) l.s32(lf::loop_count) = mem_s32(rdram, loop + loop_rec::count);
        return;
    }
    if (id != param::wave_table) return;
    // Must be stored before base() and len() are used below, since both read through this field.
    l.u32(lf::table) = value;
    const uint32_t table = value;
    const uint8_t kind = mem_u8(rdram, table + wave::type);
    if (kind > 2) return;
    const uint32_t loop = mem_u32(rdram, table + wave::loop);
    // The loop is copied into the loader so that counting down leaves the table intact. A table
    // without a loop gives zeros, and the zero count sends the pulls down their unlooped path.
    auto copy_loop = [&] {
        l.s32(lf::loop_start) = loop ? mem_s32(rdram, loop + loop_rec::start) : 0;
        l.s32(lf::loop_end) = loop ? mem_s32(rdram, loop + loop_rec::end) : 0;
        l.s32(lf::loop_count) = loop ? mem_s32(rdram, loop + loop_rec::count) : 0;
    };
    if (kind == 0) {
        l.u32(mem::al_filter::handler) = fn::alAdpcmPull;
        l.s32(lf::sample) = 0;
        l.u32(lf::memin) = l.base();
        // Cuts the length in the table itself to whole 9-byte frames, for example 100 to 99. Doing
        // it again for the same table changes nothing.
        mem_s32(rdram, table + wave::len) = (l.len() / 9) * 9;
        const uint32_t book = mem_u32(rdram, table + wave::book);
        // Size in bytes as the codebook command wants it: order 2 with 4 predictors gives 128.
        l.s32(lf::book_size) = mem_s32(rdram, book + mem::al_adpcm_book::order) * mem_s32(rdram, book + mem::al_adpcm_book::npredictors) * 16;
        copy_loop();
        // The loader keeps its own copy because _decodeChunk passes the address of loop_state, not
        // of the table's loop record.
        if (loop) abi::call(alCopy, rdram, ctx, loop + loop_rec::state, l.u32(lf::loop_state), 32);
        // The nested call shares ctx, so the result is written again after it.
        abi::ret(ctx, 0);
    } else {
        l.u32(mem::al_filter::handler) = kind == 1 ? fn::alRaw16Pull : fn::alRaw8Pull;
        // The address follows from the sample index: sample 100 is 200 bytes in for kind 1 and 100
        // bytes in for kind 2.
        l.u32(lf::memin) = l.base() + static_cast<uint32_t>(l.s32(lf::sample) * (kind == 1 ? 2 : 1));
        copy_loop();
    }
}

// (cmd, loader, tsam, nbytes; stack: output offset, input offset, flags) -> cmd'
GAME_FUNC(_decodeChunk) {
    uint32_t cmd = abi::arg(rdram, ctx, 0);
    Loader l{rdram, abi::arg(rdram, ctx, 1)};
    const int32_t tsam = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    int32_t nbytes = static_cast<int32_t>(abi::arg(rdram, ctx, 3));
    const uint32_t out = abi::arg(rdram, ctx, 4), in = abi::arg(rdram, ctx, 5), flags = abi::arg(rdram, ctx, 6);
    uint32_t align = 0;
    // With no bytes to fetch, the load is left out but the decode commands below are still
    // written.
    if (nbytes > 0) {
        const uint32_t address = callback(rdram, ctx, l, l.u32(lf::memin), nbytes, l.u32(lf::dma_state));
        align = address & 7;
        nbytes += static_cast<int32_t>(align);
        cmd = put(rdram, cmd, 0x08000000 | (in & 0xFFFF), static_cast<uint32_t>(nbytes + 8 - (nbytes & 7)));
        cmd = put(rdram, cmd, 0x04000000, address - align);
    }
    // Bit 2 marks a pass that starts at the loop point. The loop state address has to be given
    // before the decode command that uses it.
    if (flags & 2) cmd = put(rdram, cmd, 0x0F000000, l.u32(lf::loop_state) & 0x1FFFFFFF);
    // Input begins `align` bytes in, past the bytes that were loaded only to start on a multiple
    // of 8.
    cmd = put(rdram, cmd, 0x08000000 | ((in + align) & 0xFFFF), out << 16 | static_cast<uint32_t>(2 * tsam));
    cmd = put(rdram, cmd, 0x01000000 | (flags & 0xFF) << 16, l.u32(lf::state) & 0x1FFFFFFF);
    // The callers pass `first` as the flags, so only the first decode after a reset carries 1.
    l.s32(lf::first) = 0;
    abi::ret(ctx, cmd);
}

// (loader, outp, n, sampleOffset, cmd) -> cmd'
GAME_FUNC(alAdpcmPull) {
    Loader l{rdram, abi::arg(rdram, ctx, 0)};
    const uint32_t outp = abi::arg(rdram, ctx, 1);
    int32_t n = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    uint32_t cmd = abi::arg(rdram, ctx, 4);
    if (n == 0) {
        abi::ret(ctx, cmd);
        return;
    }
    const uint32_t book = mem_u32(rdram, l.table() + wave::book);
    cmd = put(rdram, cmd, 0x0B000000 | (l.u32(lf::book_size) & 0xFFFF), (book + mem::al_adpcm_book::book) & 0x1FFFFFFF);

    const int32_t loop_start = l.s32(lf::loop_start), loop_end = l.s32(lf::loop_end);
    const bool looped = static_cast<uint32_t>(l.s32(lf::sample) + n) > static_cast<uint32_t>(loop_end) && l.s32(lf::loop_count) != 0;
    int32_t nsam = looped ? loop_end - l.s32(lf::sample) : n;
    const int32_t lastsam = l.s32(lf::lastsam);
    // lastsam is how many samples of the last decoded frame are used up; the rest are served
    // before new ones. With lastsam 4 and n 160, 12 are left over, 148 are new, and these need 10
    // frames or 90 bytes. Zero means the frame is fully used.
    const int32_t nleft = lastsam != 0 ? 16 - lastsam : 0;
    int32_t tsam = max0(nsam - nleft);
    int32_t nframes = (tsam + 15) / 16;
    const int32_t nbytes = 9 * nframes;
    // Decoded output begins with the previous frame's 16 samples. This skips the used ones: 8
    // bytes for lastsam 4, all 32 for lastsam 0. It must run before lastsam is changed.
    auto advance_out = [&] {
        const int32_t ls = l.s32(lf::lastsam);
        mem_u16(rdram, outp) = static_cast<uint16_t>(mem_u16(rdram, outp) + (ls != 0 ? 2 * ls : 32));
    };

    if (!looped) {
        const int32_t overflow = max0(static_cast<int32_t>(l.u32(lf::memin) + static_cast<uint32_t>(nbytes) -
                                                           (l.base() + static_cast<uint32_t>(l.len()))));
        nsam = 16 * nframes;
        // Missing bytes become missing samples, 16 for each 9-byte frame, and never more than this
        // pull could have supplied.
        int32_t nover = (overflow / 9) * 16;
        if (nover > nsam + nleft) nover = nsam + nleft;
        bool decoded = false;
        if ((nover & ~15) < n) {
            cmd = decode_chunk(rdram, ctx, cmd, l.at, nsam - nover, nbytes - overflow, mem_u16(rdram, outp), 0,
                               static_cast<uint32_t>(l.s32(lf::first)));
            advance_out();
            l.s32(lf::lastsam) = (l.s32(lf::lastsam) + n) & 15;
            l.s32(lf::sample) += n;
            decoded = true;
        } else {
            // Nothing was decoded, so no partly used frame remains for the next pull.
            l.s32(lf::lastsam) = 0;
        }
        l.u32(lf::memin) += static_cast<uint32_t>(9 * nframes);
        if (nover != 0) {
            l.s32(lf::lastsam) = 0;
            // Silence follows the leftover and decoded samples. With 12 left over, 160 new and 48
            // missing it starts at byte 248 and runs 96. If nothing was decoded, it starts at the
            // output offset itself.
            const int32_t start = decoded ? 2 * (nleft + nsam - nover) : 0;
            cmd = put(rdram, cmd, 0x02000000 | ((mem_u16(rdram, outp) + static_cast<uint32_t>(start)) & 0xFFFF),
                      static_cast<uint32_t>(2 * nover));
        }
        abi::ret(ctx, cmd);
        return;
    }

    cmd = decode_chunk(rdram, ctx, cmd, l.at, tsam, nbytes, mem_u16(rdram, outp), 0, static_cast<uint32_t>(l.s32(lf::first)));
    advance_out();
    // The loop state stands in for the frame holding the loop start, so fetching resumes one frame
    // later. Loop start 100 lies 4 samples into frame 6: lastsam is 4 and memin is base + 63.
    l.s32(lf::lastsam) = loop_start & 15;
    l.u32(lf::memin) = l.base() + static_cast<uint32_t>(9 * (loop_start / 16 + 1));
    l.s32(lf::sample) = loop_start;
    uint32_t bend = mem_u16(rdram, outp);
    while (nsam < n) {
        n -= nsam;
        // Each pass is decoded further on, beyond the previous output, then moved to `bend`, where
        // the joined samples end. With bend 0x148 and 10 frames the pass goes to 0x2A0.
        const uint32_t op = (bend + 32 * static_cast<uint32_t>(nframes + 1)) & ~31u;
        bend += static_cast<uint32_t>(2 * nsam);
        if (l.s32(lf::loop_count) != -1 && l.s32(lf::loop_count) != 0) l.s32(lf::loop_count)--;
        nsam = n < loop_end - loop_start ? n : loop_end - loop_start;
        // The loop start's frame already supplies 16 - lastsam samples. For nsam 100 and lastsam 4
        // only 88 more are needed, which is 6 frames.
        tsam = max0(nsam + l.s32(lf::lastsam) - 16);
        nframes = (tsam + 15) / 16;
        cmd = decode_chunk(rdram, ctx, cmd, l.at, tsam, 9 * nframes, op, 0, static_cast<uint32_t>(l.s32(lf::first)) | 2);
        cmd = put(rdram, cmd, 0x0A000000 | ((op + 2 * static_cast<uint32_t>(l.s32(lf::lastsam))) & 0xFFFF),
                  (bend & 0xFFFF) << 16 | static_cast<uint32_t>(2 * nsam));
    }
    // As in raw_pull, n is now the length of the last pass, and lastsam, sample and memin all
    // count from the loop start.
    l.s32(lf::lastsam) = (l.s32(lf::lastsam) + n) & 15;
    l.s32(lf::sample) += n;
    l.u32(lf::memin) += static_cast<uint32_t>(9 * nframes);
    abi::ret(ctx, cmd);
}

GAME_FUNC(alRaw16Pull) { abi::ret(ctx, raw_pull(rdram, ctx, 2, 1)); }
GAME_FUNC(alRaw8Pull) { abi::ret(ctx, raw_pull(rdram, ctx, 1, 2)); }

}  // namespace game
