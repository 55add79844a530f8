#pragma once
// A generated cartridge with an asset directory, and a recording double for RomRead that
// copies from it.
#include <lzo/lzo1x.h>
#include <ucl/ucl.h>

#include <cstdint>
#include <vector>

#include "kit.h"

namespace carttest {

using Bytes = std::vector<uint8_t>;

// Big-endian words into a byte image, as the cartridge holds them.
inline void put32(Bytes& b, std::size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void put16(Bytes& b, std::size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

inline Bytes lzo_pack(const Bytes& in) {
    static const bool ready = lzo_init() == LZO_E_OK;
    (void)ready;
    Bytes out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<uint8_t> wrk(LZO1X_1_MEM_COMPRESS);
    lzo_uint len = out.size();
    lzo1x_1_compress(in.data(), in.size(), out.data(), &len, wrk.data());
    out.resize(len);
    return out;
}
inline Bytes ucl_pack(const Bytes& in) {
    static const bool ready = ucl_init() == UCL_E_OK;
    (void)ready;
    Bytes out(in.size() + in.size() / 8 + 256);
    ucl_uint len = static_cast<ucl_uint>(out.size());
    ucl_nrv2b_99_compress(in.data(), static_cast<ucl_uint>(in.size()), out.data(), &len, nullptr, 8, nullptr, nullptr);
    out.resize(len);
    return out;
}

struct Cartridge {
    static constexpr uint32_t kBus = 0xB0000000;
    static constexpr uint32_t kDirectory = kBus + 0x1000;
    static constexpr uint32_t kDataBase = kBus + 0x20000;
    Bytes rom = Bytes(0x200000);
    uint32_t next = 0;
    uint32_t count = 0;

    // Adds an item: its data stored as is (0), LZO1X-packed (1), NRV2B-packed (2) or under
    // another packing value; `unpacked` overrides the directory's unpacked length.
    int32_t add(uint16_t kind, const Bytes& data, int16_t packing = 0, int64_t unpacked = -1) {
        const Bytes stored = packing == 1 ? lzo_pack(data) : packing == 2 ? ucl_pack(data) : data;
        const uint32_t e = 0x1000 + 8 + 16 * count;
        put16(rom, e, kind);
        put16(rom, e + 2, static_cast<uint16_t>(packing));
        const uint32_t stored_len = (static_cast<uint32_t>(stored.size()) + 1) & ~1u;
        put32(rom, e + 4, stored_len);
        put32(rom, e + 8, unpacked < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(unpacked));
        put32(rom, e + 12, next);
        std::copy(stored.begin(), stored.end(), rom.begin() + 0x20000 + next);
        next = (next + stored_len + 7) & ~7u;
        put32(rom, 0x1000, ++count);
        return static_cast<int32_t>(count - 1);
    }
};

struct Read {
    uint32_t dst, address, length, line;
};

// The RomRead double: copies from the current cartridge and records each read.
inline Cartridge* g_cart = nullptr;
inline std::vector<Read> g_reads;
inline void rom_read_double(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t dst = kit::arg_u32(ctx, 0), address = kit::arg_u32(ctx, 1), length = kit::arg_u32(ctx, 2);
    g_reads.push_back({dst, address, length, kit::arg_u32(ctx, 5)});
    for (uint32_t i = 0; i < length; i++) recomp::mem_u8(rdram, dst + i) = g_cart->rom[address - Cartridge::kBus + i];
    ctx->gpr[reg::v0] = 0;
}

}  // namespace carttest
