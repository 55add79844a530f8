// One texel of the console's texture memory (TMEM, 4096 bytes) as 8-bit RGBA, the one decode
// routine of the texture decode pass and the raster shader (which reads raw TMEM when a tile
// has no decoded image).
//
// The includer defines PRISM_TMEM_BYTE(address) -> uint, the byte at a TMEM address (0..4095).
//
// Layout the routine undoes: a tile starts at `address` and has `stride` bytes a row; odd rows
// have their 32-bit words swapped in pairs; 32-bit RGBA keeps red and green in the lower half
// and blue and alpha at the same offset in the upper half; palettes (tlut 0x8000 RGBA16,
// 0xC000 IA16) live in the upper half, one entry every 8 bytes.
#ifndef PRISM_TMEM_DECODE_HLSL
#define PRISM_TMEM_DECODE_HLSL

uint tmemAddress(uint address, uint stride, uint offset, uint y, uint mask, uint upperHalf) {
    uint a = address + offset;
    if ((y & 1u) != 0u) {
        uint rowStart = (stride != 0u) ? (offset / stride) * stride : 0u;
        a = address + rowStart + ((((offset - rowStart) >> 2) ^ 1u) << 2) + (offset & 3u);
    }
    return ((a & mask) | upperHalf) & 4095u;
}

uint tmemExpand5(uint c) { return (c << 3) | (c >> 2); }
uint tmemExpand4(uint c) { return (c << 4) | c; }

uint4 tmemRGBA16(uint w) {
    return uint4(tmemExpand5((w >> 11) & 31u), tmemExpand5((w >> 6) & 31u), tmemExpand5((w >> 1) & 31u), (w & 1u) * 255u);
}

// fmt: 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I. siz: 0 4-bit .. 3 32-bit. tlut: 0, 0x8000 or 0xC000.
// x, y: texel of the tile. Unlisted combinations (and YUV) give opaque black.
uint4 decodeTMEMTexel(uint fmt, uint siz, uint address, uint stride, uint tlut, uint palette, uint x, uint y) {
    bool rgba32 = fmt == 0u && siz == 3u;
    uint size = rgba32 ? 2u : siz;
    uint offset = y * stride + ((x << size) >> 1);
    uint mask = (rgba32 || tlut != 0u) ? 2047u : 4095u;
    uint b0 = PRISM_TMEM_BYTE(tmemAddress(address, stride, offset, y, mask, 0u));
    uint b1 = PRISM_TMEM_BYTE(tmemAddress(address, stride, offset + 1u, y, mask, 0u));
    uint n = (b0 >> (((x & 1u) == 0u) ? 4u : 0u)) & 15u;
    if (tlut != 0u) {
        uint entry = (siz == 0u) ? (2048u + (palette << 7) + (n << 3)) : (2048u + (b0 << 3));
        uint p = (PRISM_TMEM_BYTE(entry & 4095u) << 8) | PRISM_TMEM_BYTE((entry + 1u) & 4095u);
        if (tlut == 0x8000u) {
            return tmemRGBA16(p);
        }
        if (tlut == 0xC000u) {
            uint i = p >> 8;
            return uint4(i, i, i, p & 255u);
        }
        return uint4(0u, 0u, 0u, 255u);
    }
    // Only 32-bit texels use a third and fourth byte.
    uint b2 = 0u;
    uint b3 = 0u;
    if (siz == 3u) {
        uint offset2 = rgba32 ? offset : offset + 2u;
        uint upperHalf = rgba32 ? 2048u : 0u;
        b2 = PRISM_TMEM_BYTE(tmemAddress(address, stride, offset2, y, mask, upperHalf));
        b3 = PRISM_TMEM_BYTE(tmemAddress(address, stride, offset2 + 1u, y, mask, upperHalf));
    }
    bool oddColumn = (x & 1u) != 0u;
    if (siz == 0u) {
        if (fmt == 0u || fmt == 4u) {
            uint v = tmemExpand4(n);
            return uint4(v, v, v, v);
        }
        if (fmt == 3u) {
            uint c = n & 14u;
            uint i = (c << 4) | (c << 1) | (c >> 2);
            return uint4(i, i, i, (n & 1u) * 255u);
        }
        if (fmt == 2u) {
            uint v = ((palette << 4) | n) & 255u;
            return uint4(v, v, v, v);
        }
    } else if (siz == 1u) {
        if (fmt == 0u || fmt == 2u || fmt == 4u) {
            return uint4(b0, b0, b0, b0);
        }
        if (fmt == 3u) {
            uint i = tmemExpand4(b0 >> 4);
            return uint4(i, i, i, tmemExpand4(b0 & 15u));
        }
    } else if (siz == 2u) {
        if (fmt == 0u) {
            return tmemRGBA16((b0 << 8) | b1);
        }
        if (fmt == 3u) {
            return uint4(b0, b0, b0, b1);
        }
        if (fmt == 2u || fmt == 4u) {
            return uint4(b0, b1, b0, b1);
        }
    } else if (siz == 3u) {
        if (fmt == 0u) {
            return uint4(b0, b1, b2, b3);
        }
        if (fmt == 2u || fmt == 3u || fmt == 4u) {
            return oddColumn ? uint4(b0, b1, b0, b1) : uint4(b2, b3, b2, b3);
        }
    }
    return uint4(0u, 0u, 0u, 255u);
}

#endif  // PRISM_TMEM_DECODE_HLSL
