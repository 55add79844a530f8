// The RDP's own commands, as display lists pass them through (opcodes 0xE4-0xFF) and as raw
// RDP lists carry them (0x24-0x3F, and the triangles 0x08-0x0F). Each handler decodes its
// fields and calls one operation of the RDP state.
#include <cmath>

#include "gbi/command_handlers.h"
#include "gbi/rdp.h"
#include "gbi/renderer_state.h"

namespace Prism {
namespace {

using Handler = GBIHandler;

RDP& rdpOf(RendererState* state) { return *state->rdp; }


// lrx w0 12:12, lry w0 0:12, tile w1 24:3, ulx w1 12:12, uly w1 0:12.
void texRectFields(DisplayListCursor c, int32_t& ulx, int32_t& uly, int32_t& lrx, int32_t& lry, uint8_t& tile) {
    // Coordinates are unsigned quarter pixels, so 0x500 means pixel 320. The lower-right corner
    // comes in the first word and the upper-left in the second.
    lrx = static_cast<int32_t>(extractW0(c, 12, 12));
    lry = static_cast<int32_t>(extractW0(c, 0, 12));
    tile = static_cast<uint8_t>(extractW1(c, 24, 3));
    ulx = static_cast<int32_t>(extractW1(c, 12, 12));
    uly = static_cast<int32_t>(extractW1(c, 0, 12));
}

// Display-list form: s and t, then dsdx and dtdy, in the w1 of the two following commands.
template <bool Flip>
void texRectCommand(RendererState* state, DisplayListCursor* cursor) {
    // The corners and tile are decoded first because nextCommand moves the cursor off the command
    // that holds them.
    int32_t ulx, uly, lrx, lry;
    uint8_t tile;
    texRectFields(*cursor, ulx, uly, lrx, lry, tile);
    // If either following command cannot be reached, the rectangle is dropped rather than drawn
    // with incomplete coordinates.
    if (!state->nextCommand(cursor)) return;
    const uint32_t st = (*cursor)[1];
    if (!state->nextCommand(cursor)) return;
    const uint32_t steps = (*cursor)[1];
    // The upper halves hold s and dsdx, the lower halves t and dtdy, and the casts restore their
    // signs. An st word of 0x0020FFE0 gives s = 32 and t = -32, which is 1.0 and -1.0 in 10.5.
    rdpOf(state).texRect(ulx, uly, lrx, lry, tile, static_cast<int16_t>(st >> 16), static_cast<int16_t>(st),
                         static_cast<int16_t>(steps >> 16), static_cast<int16_t>(steps), Flip);
}

// Raw form: one 16-byte command; the raw walk steps over it.
template <bool Flip>
void texRectRaw(RendererState* state, DisplayListCursor* cursor) {
    // Words 2 and 3 are read directly, so all 16 bytes must be contiguous. The cursor is left
    // alone; the length table in RDP gives opcodes 0x24 and 0x25 two units.
    const DisplayListCursor c = *cursor;
    int32_t ulx, uly, lrx, lry;
    uint8_t tile;
    texRectFields(c, ulx, uly, lrx, lry, tile);
    rdpOf(state).texRect(ulx, uly, lrx, lry, tile, static_cast<int16_t>(c[2] >> 16), static_cast<int16_t>(c[2]),
                         static_cast<int16_t>(c[3] >> 16), static_cast<int16_t>(c[3]), Flip);
}

// The frame's work is submitted before the interrupt is raised, so the console program is not told
// of completion ahead of the submission.
void fullSync(RendererState* state, DisplayListCursor*) {
    state->submitWorkload();
    state->raiseDPInterrupt();
}

void setKeyGB(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    rdpOf(state).setKeyGB(extractW1(c, 24, 8), extractW1(c, 16, 8), extractW0(c, 12, 12), extractW1(c, 8, 8),
                          extractW1(c, 0, 8), extractW0(c, 0, 12));
}

void setKeyR(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    rdpOf(state).setKeyR(extractW1(c, 8, 8), extractW1(c, 0, 8), extractW1(c, 16, 12));
}

void setConvert(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // The third coefficient is split across the words: its upper 4 bits end w0 and its lower 5
    // bits begin w1. Parts 2 and 21 join to 2 x 32 + 21 = 85.
    const int32_t k2 = static_cast<int32_t>((extractW0(c, 0, 4) << 5) | extractW1(c, 27, 5));
    rdpOf(state).setConvert(static_cast<int32_t>(extractW0(c, 13, 9)), static_cast<int32_t>(extractW0(c, 4, 9)), k2,
                            static_cast<int32_t>(extractW1(c, 18, 9)), static_cast<int32_t>(extractW1(c, 9, 9)),
                            static_cast<int32_t>(extractW1(c, 0, 9)));
}

void setScissor(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // Here the upper-left corner is in w0 and the lower-right in w1, the opposite of the fill and
    // texture rectangles.
    rdpOf(state).setScissor(static_cast<uint8_t>(extractW1(c, 24, 2)), static_cast<int32_t>(extractW0(c, 12, 12)),
                            static_cast<int32_t>(extractW0(c, 0, 12)), static_cast<int32_t>(extractW1(c, 12, 12)),
                            static_cast<int32_t>(extractW1(c, 0, 12)));
}

void setPrimDepth(RendererState* state, DisplayListCursor* cursor) {
    rdpOf(state).setPrimDepth(static_cast<uint16_t>(extractW1(*cursor, 16, 16)), static_cast<uint16_t>(extractW1(*cursor, 0, 16)));
}

void setOtherMode(RendererState* state, DisplayListCursor* cursor) {
    // The opcode byte is left out of the high word, so the raw and the display-list form of the
    // same modes compare equal in RDP::setOtherMode.
    rdpOf(state).setOtherMode(extractW0(*cursor, 0, 24), (*cursor)[1]);
}

// tile w1 24:3, then the four 12-bit values uls w0 12, ult w0 0, lrs w1 12, lrt w1 0.
struct TileArguments {
    uint8_t tile;
    uint16_t a, b, c, d;
};
// What the four values mean depends on the operation that receives them: for a block load the last
// one is dxt, not a lower edge.
TileArguments tileArguments(DisplayListCursor c) {
    return {static_cast<uint8_t>(extractW1(c, 24, 3)), static_cast<uint16_t>(extractW0(c, 12, 12)),
            static_cast<uint16_t>(extractW0(c, 0, 12)), static_cast<uint16_t>(extractW1(c, 12, 12)),
            static_cast<uint16_t>(extractW1(c, 0, 12))};
}

// Load TLUT, Set Tile Size, Load Block and Load Tile share their fields.
template <void (RDP::*Operation)(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t)>
void tileCommand(RendererState* state, DisplayListCursor* cursor) {
    // The operation is a template argument, so each instantiation is a plain function that fits
    // the command table. This works because the four operations take the same parameter types.
    const TileArguments a = tileArguments(*cursor);
    (rdpOf(state).*Operation)(a.tile, a.a, a.b, a.c, a.d);
}

void setTile(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // The fields for t sit ten bits above those for s: clamp at 18 and 8, mask at 14 and 4, shift
    // at 10 and 0. Swapping a pair would exchange the two axes.
    auto w0 = [c](uint32_t shift, uint32_t width) { return extractW0(c, shift, width); };
    auto w1 = [c](uint32_t shift, uint32_t width) { return static_cast<uint8_t>(extractW1(c, shift, width)); };
    rdpOf(state).setTile(w1(24, 3), static_cast<uint8_t>(w0(21, 3)), static_cast<uint8_t>(w0(19, 2)),
                         static_cast<uint16_t>(w0(9, 9)), static_cast<uint16_t>(w0(0, 9)), w1(20, 4), w1(18, 2),
                         w1(8, 2), w1(14, 4), w1(4, 4), w1(10, 4), w1(0, 4));
}

void fillRect(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // The upper-left corner is taken from w1 and the lower-right from w0.
    rdpOf(state).fillRect(static_cast<int32_t>(extractW1(c, 12, 12)), static_cast<int32_t>(extractW1(c, 0, 12)),
                          static_cast<int32_t>(extractW0(c, 12, 12)), static_cast<int32_t>(extractW0(c, 0, 12)));
}

void setFillColor(RendererState* state, DisplayListCursor* cursor) { rdpOf(state).setFillColor((*cursor)[1]); }
void setFogColor(RendererState* state, DisplayListCursor* cursor) { rdpOf(state).setFogColor((*cursor)[1]); }
void setBlendColor(RendererState* state, DisplayListCursor* cursor) { rdpOf(state).setBlendColor((*cursor)[1]); }
void setEnvColor(RendererState* state, DisplayListCursor* cursor) { rdpOf(state).setEnvColor((*cursor)[1]); }

void setPrimColor(RendererState* state, DisplayListCursor* cursor) {
    rdpOf(state).setPrimColor(static_cast<uint8_t>(extractW0(*cursor, 0, 8)), static_cast<uint8_t>(extractW0(*cursor, 8, 5)),
                              (*cursor)[1]);
}

void setCombine(RendererState* state, DisplayListCursor* cursor) {
    // The first word goes to the low half and the second to the high half, as topCombine returns
    // it.
    rdpOf(state).setCombine(uint64_t{(*cursor)[0]} | uint64_t{(*cursor)[1]} << 32);
}

// fmt w0 21:3, siz w0 19:2, width w0 0:12 + 1, address w1.
void imageFields(DisplayListCursor c, uint8_t& fmt, uint8_t& siz, uint16_t& width) {
    fmt = static_cast<uint8_t>(extractW0(c, 21, 3));
    siz = static_cast<uint8_t>(extractW0(c, 19, 2));
    // The field holds the width less one, so 319 means 320 texels and the largest value, 4095,
    // means 4096.
    width = static_cast<uint16_t>(extractW0(c, 0, 12) + 1);
}

void setTextureImage(RendererState* state, DisplayListCursor* cursor) {
    uint8_t fmt, siz;
    uint16_t width;
    imageFields(*cursor, fmt, siz, width);
    rdpOf(state).setTextureImage(fmt, siz, width, (*cursor)[1]);
}

void setDepthImage(RendererState* state, DisplayListCursor* cursor) { rdpOf(state).setDepthImage((*cursor)[1]); }

void setColorImage(RendererState* state, DisplayListCursor* cursor) {
    uint8_t fmt, siz;
    uint16_t width;
    imageFields(*cursor, fmt, siz, width);
    rdpOf(state).setColorImage(fmt, siz, width, (*cursor)[1]);
}

// ---------------------------------------------------------------- raw triangles

// One attribute given as integer halves in one word and fraction halves in another: the
// high halves make one value, the low halves the other.
float fixedHigh(uint32_t integer, uint32_t fraction) {
    // Both halves are joined as bits before the signed cast, so that negative values come out
    // right. Integer word 0x00010002 with fraction word 0x80004000 gives 0x00018000, or 1.5, here
    // and 0x00024000, or 2.25, in fixedLow.
    return static_cast<float>(static_cast<int32_t>((integer & 0xFFFF0000u) | (fraction >> 16))) * (1.0f / 65536.0f);
}
float fixedLow(uint32_t integer, uint32_t fraction) {
    return static_cast<float>(static_cast<int32_t>((integer << 16) | (fraction & 0xFFFFu))) * (1.0f / 65536.0f);
}

// An attribute at the edge start with its slopes along the major edge and across.
struct Attribute {
    float value = 0, dx = 0, de = 0;
    // Goes down the major edge first and then sideways: value 10, de 2 and dx 3 at dy 4 and
    // distance 5 give 10 + 8 + 15 = 33.
    float at(float dy, float dxFromEdge) const { return value + de * dy + dx * dxFromEdge; }
};

}  // namespace

void rdpTextureRectangleRaw(RendererState* state, DisplayListCursor* cursor) { texRectRaw<false>(state, cursor); }

// Turns the edge and slope coefficients of a raw triangle back into three vertices and draws them.
// The command is 32 bytes of edges, then 64 of shade, 64 of texture and 16 of depth, with the last
// three present only when their opcode bit is set. The whole command must be contiguous at the
// cursor, which is not moved.
void rdpTriangle(RendererState* state, DisplayListCursor* cursor) {
    RDP& rdp = *state->rdp;
    const uint32_t* c = *cursor;
    rdp.triangleCommands.clear();
    const uint32_t w0 = c[0];
    const bool depth = (w0 >> 24) & 1u;
    const bool textured = (w0 >> 25) & 1u;
    const bool shaded = (w0 >> 26) & 1u;
    const uint32_t units = 4 + (shaded ? 8 : 0) + (textured ? 8 : 0) + (depth ? 2 : 0);
    // Accepts opcodes whose low six bits are 0x08 to 0x0F; the top two bits are not tested.
    if (((w0 >> 27) & 7u) != 1 || units > 256) return;
    rdp.triangleCommands.push_back(c);
    // The scratch vectors are refilled with zeros, so a triangle without shade or texture does not
    // inherit values from the previous one.
    rdp.trianglePositions.assign(3, float4());
    rdp.triangleTexcoords.assign(3, float2());
    rdp.triangleColors.assign(3, float4());

    // Edges: y in 11.2, x and the major slope in 16.16.
    const float yl = static_cast<float>(static_cast<int16_t>(c[0] & 0xFFFFu)) / 4.0f;
    const float ym = static_cast<float>(static_cast<int16_t>(c[1] >> 16)) / 4.0f;
    const float yh = static_cast<float>(static_cast<int16_t>(c[1] & 0xFFFFu)) / 4.0f;
    // Word 2 is the x of the lower minor edge where it begins, at ym, which makes it the x of the
    // middle vertex. The slopes of the minor edges are not needed.
    const float xl = static_cast<float>(static_cast<int32_t>(c[2])) / 65536.0f;
    const float xh = static_cast<float>(static_cast<int32_t>(c[4])) / 65536.0f;
    const float dxhdy = static_cast<float>(static_cast<int32_t>(c[5])) / 65536.0f;
    // The major edge's x is given at the whole line at or above the top vertex, not at the vertex
    // itself. With yh 10.75 the line is 10, so the top x is xh plus 0.75 of the slope.
    const float y0 = std::floor(yh);
    auto majorX = [&](float y) { return xh + dxhdy * (y - y0); };
    // The order is top, bottom, middle, and the y values and offsets below must follow it. Top and
    // bottom both lie on the major edge.
    const float xs[3] = {majorX(yh), majorX(yl), xl};
    const float ys[3] = {yh, yl, ym};
    // Offsets of each vertex from the point where the attributes are given.
    const float dys[3] = {yh - y0, yl - y0, ym - y0};
    // Only the middle vertex is off the major edge; its distance is negative when it lies to the
    // left.
    const float dxs[3] = {0.0f, 0.0f, xl - majorX(ym)};

    const uint32_t* block = c + 8;
    if (shaded) {
        // Words 0-1 hold the integer halves of the start values and 4-5 their fractions; 2-3 and
        // 6-7 do the same for the slope across, 8-9 and 12-13 for the slope along the edge. The
        // remaining words are skipped, because two slopes are enough to reach any vertex.
        const Attribute channels[4] = {
            {fixedHigh(block[0], block[4]), fixedHigh(block[2], block[6]), fixedHigh(block[8], block[12])},
            {fixedLow(block[0], block[4]), fixedLow(block[2], block[6]), fixedLow(block[8], block[12])},
            {fixedHigh(block[1], block[5]), fixedHigh(block[3], block[7]), fixedHigh(block[9], block[13])},
            {fixedLow(block[1], block[5]), fixedLow(block[3], block[7]), fixedLow(block[9], block[13])}};
        for (int v = 0; v < 3; v++) {
            rdp.triangleColors[v] = {channels[0].at(dys[v], dxs[v]) / 255.0f, channels[1].at(dys[v], dxs[v]) / 255.0f,
                                     channels[2].at(dys[v], dxs[v]) / 255.0f, channels[3].at(dys[v], dxs[v]) / 255.0f};
        }
        // Moves on only when the block was present, so the next attribute is read from the right
        // place.
        block += 16;
    }
    float ws[3] = {1.0f, 1.0f, 1.0f};
    if (textured) {
        const Attribute s{fixedHigh(block[0], block[4]), fixedHigh(block[2], block[6]), fixedHigh(block[8], block[12])};
        const Attribute t{fixedLow(block[0], block[4]), fixedLow(block[2], block[6]), fixedLow(block[8], block[12])};
        const Attribute w{fixedHigh(block[1], block[5]), fixedHigh(block[3], block[7]), fixedHigh(block[9], block[13])};
        // This mode bit decides whether s and t are divided by w at each vertex.
        const bool perspective = (rdp.otherModeH >> 19) & 1u;
        for (int v = 0; v < 3; v++) {
            const float sv = s.at(dys[v], dxs[v]);
            const float tv = t.at(dys[v], dxs[v]);
            if (perspective) {
                const float wv = w.at(dys[v], dxs[v]);
                ws[v] = 65536000.0f / wv;
                rdp.triangleTexcoords[v] = {sv / wv * 1024.0f, tv / wv * 1024.0f};
            } else {
                // The two factors come to 1/16, so an s of 160 becomes 10. This equals the
                // perspective result for a w of 16384.
                rdp.triangleTexcoords[v] = {sv * 1024.0f * 0.00006103515625f, tv * 1024.0f * 0.00006103515625f};
            }
        }
        block += 16;
    }
    float zs[3] = {0.0f, 0.0f, 0.0f};
    if (depth) {
        constexpr float scale = 4.656612873077393e-10f;  // 2^-31
        // Depth has its own layout: one full 32-bit word per value, in the order start, slope
        // across, slope along the edge. The scale maps the signed range to -1 up to just below 1,
        // so 0x40000000 becomes 0.5.
        const Attribute z{static_cast<float>(static_cast<int32_t>(block[0])) * scale,
                          static_cast<float>(static_cast<int32_t>(block[1])) * scale,
                          static_cast<float>(static_cast<int32_t>(block[2])) * scale};
        for (int v = 0; v < 3; v++) zs[v] = z.at(dys[v], dxs[v]);
    }
    for (int v = 0; v < 3; v++) rdp.trianglePositions[v] = {xs[v], ys[v], zs[v], ws[v]};
    // The tile is in bits 16-18 of the first word and the level field in bits 19-21, passed on as
    // encoded.
    rdp.drawTriangles(1, rdp.trianglePositions.data(), rdp.triangleTexcoords.data(), rdp.triangleColors.data(),
                      static_cast<uint8_t>(extractBits(w0, 16, 3)), static_cast<uint8_t>(extractBits(w0, 19, 3)));
}

// Fills the table either for display lists or for raw lists. With microcodePositions the raw
// opcodes move up by 0xC0, so 0x3F lands on 0xFF; without it they stay where they are. Opcodes not
// listed, such as 0x31, keep the handler they had.
void setupRDPCommands(GBI& gbi, bool microcodePositions) {
    struct Entry {
        uint8_t raw;
        Handler handler;
    };
    static constexpr Entry entries[] = {
        {0x26, nothing},      {0x27, nothing},        {0x28, nothing},       {0x29, fullSync},
        {0x2A, setKeyGB},     {0x2B, setKeyR},        {0x2C, setConvert},    {0x2D, setScissor},
        {0x2E, setPrimDepth}, {0x2F, setOtherMode},   {0x30, tileCommand<&RDP::loadTLUT>}, {0x32, tileCommand<&RDP::setTileSize>},
        {0x33, tileCommand<&RDP::loadBlock>}, {0x34, tileCommand<&RDP::loadTile>}, {0x35, setTile},       {0x36, fillRect},
        {0x37, setFillColor}, {0x38, setFogColor},    {0x39, setBlendColor}, {0x3A, setPrimColor},
        {0x3B, setEnvColor},  {0x3C, setCombine},     {0x3D, setTextureImage}, {0x3E, setDepthImage},
        {0x3F, setColorImage}};
    gbi.commands[0x00] = nothing;
    const uint32_t offset = microcodePositions ? 0xC0 : 0;
    for (const Entry& e : entries) gbi.commands[e.raw + offset] = e.handler;
    // Texture rectangles need separate handlers, since a display list spreads them over three
    // commands while a raw list holds them in one.
    gbi.commands[0x24 + offset] = microcodePositions ? texRectCommand<false> : texRectRaw<false>;
    gbi.commands[0x25 + offset] = microcodePositions ? texRectCommand<true> : texRectRaw<true>;
    // The triangle opcodes are entered for raw lists alone; in a display-list table positions 0x08
    // to 0x0F are left untouched.
    if (microcodePositions) return;
    for (uint32_t op = 0x08; op <= 0x0F; op++) gbi.commands[op] = rdpTriangle;
}

}  // namespace Prism
