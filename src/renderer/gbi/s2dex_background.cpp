// The S2DEX backgrounds: the unscaled copy, drawn in strips of the rows TMEM holds, and the
// scaled background, which wraps around the image both ways and is drawn as horizontal
// strips that each load the rows they need. Both first try one load and one rectangle for an
// image with a replacement or drawn into a framebuffer.
#include <algorithm>

#include "gbi/renderer_state.h"
#include "gbi/s2dex.h"

namespace Prism {
namespace S2DEX {
namespace {

// Bridges the drawing routines to the live RDP. The cursor is held by value, so a capture stays
// tied to the background command however the walk's own cursor moves later.
class RDPBackgroundTarget final : public BackgroundTarget {
public:
    RDPBackgroundTarget(RendererState* state, DisplayListCursor command) : state_(state), rdp_(*state->rdp), command_(command) {}

    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) override {
        rdp_.setTextureImage(fmt, siz, width, address);
    }
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t clamp,
                 uint8_t mask) override {
        // One clamp value and one mask value serve both axes, so callers cannot set s and t apart.
        rdp_.setTile(tile, fmt, siz, line, tmem, palette, clamp, clamp, mask, mask, 0, 0);
    }
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        rdp_.setTileSize(tile, uls, ult, lrs, lrt);
    }
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        rdp_.loadTile(tile, uls, ult, lrs, lrt);
    }
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy) override {
        rdp_.texRect(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, false);
    }
    bool hashOrProbe(uint16_t lrs, uint16_t lrt, uint8_t fmt, uint8_t siz, uint16_t load, uint8_t palette,
                     uint64_t& hash) override {
        // The hash is tried first and the framebuffer probe second. The probe never receives
        // `hash`, so after a framebuffer hit the caller's value, 0 in both routines here, stands
        // unless the hashing attempt changed it.
        if (rdp_.hashTileLoad(7, 0, 0, lrs, lrt, fmt, siz, load, palette, hash)) return true;
        return rdp_.probeTileFramebuffer(7, 0, 0, lrs, lrt);
    }
    void setTileHashOverride(uint8_t tile, uint64_t hash) override { rdp_.setTileHashOverride(tile, hash); }
    void clearTileHashOverride(uint8_t tile) override { rdp_.clearTileHashOverride(tile); }
    void beginCapture() override { state_->beginDrawCallCapture(command_); }
    void endCapture() override { state_->endDrawCallCapture(); }

private:
    RendererState* state_;
    RDP& rdp_;
    DisplayListCursor command_;
};

// Gathers what the drawing routines need, so that they never touch renderer state themselves. The
// record comes first: if it is not wholly in memory, `in` stays untouched and the command draws
// nothing.
bool readInputs(RendererState* state, DisplayListCursor command, BackgroundRecord& bg, BackgroundInputs& in) {
    if (!bg.read(state, state->rsp->fromSegmentedMasked(command[1]))) return false;
    const FixedRect& scissor = state->rdp->topScissor();
    in.scissorLeft = scissor.ulx;
    in.scissorTop = scissor.uly;
    in.scissorRight = scissor.lrx;
    in.scissorBottom = scissor.lry;
    in.otherModeH = state->rdp->otherModeH;
    in.objRenderMode = state->rsp->objRenderMode;
    // Without an enhancement configuration both switches keep their defaults from
    // `BackgroundInputs`, which are on.
    if (const EnhancementConfiguration* config = state->ext.enhancementConfig) {
        in.fixBilerpMismatch = config->s2dex.fixBilerpMismatch;
        in.framebufferFastPath = config->s2dex.framebufferFastPath;
    }
    in.imageAddress = state->rsp->fromSegmented(bg.imagePtr);
    return true;
}

// The address `bytes` before `address` within its 16 MiB segment (the top byte is kept).
uint32_t lineBefore(uint32_t address, uint32_t bytes) {
    // The borrow must not reach the top byte: 0x80000010 less 0x20 gives 0x80FFFFF0, not
    // 0x7FFFFFF0.
    return (address & 0xFF000000u) | ((address - bytes) & 0x00FFFFFFu);
}

// Loads image rows into TMEM for one strip of the scaled background, splitting the load at
// the image's bottom edge and, when the strip wraps horizontally, at the seam row.
struct RowLoader {
    BackgroundTarget& target;
    uint32_t image = 0;      // first byte of the image
    uint32_t lineBytes = 0;  // bytes of one image row
    uint32_t xBytes = 0;     // byte offset of the first loaded column
    uint32_t address = 0;    // next row to load
    int32_t rowsLeft = 0;    // rows before the bottom edge
    int32_t imageRows = 0;
    uint16_t line = 0;       // TMEM words per loaded row
    int32_t extra = 0;       // the bilinear extra row
    int32_t wraps = 0;       // the strip crosses the right edge
    bool wide = false;       // 32-bit texels

    // Every load goes through tile 7 as raw 16-bit or 32-bit texels, whatever the image's real
    // format; tile 0 interprets the result when drawing. A negative `lrt` becomes 0 so that the
    // unsigned cast cannot wrap.
    void load(uint32_t tmem, uint32_t from, uint32_t lrs, int32_t lrt) {
        const uint8_t siz = wide ? 3 : 2;
        target.setTile(7, 0, siz, line, static_cast<uint16_t>(tmem), 0, 0, 0);
        target.setTextureImage(0, siz, static_cast<uint16_t>(lineBytes / 2u), from);
        target.loadTile(7, 0, 0, static_cast<uint16_t>(lrs), static_cast<uint16_t>(wide ? 0 : std::max(lrt, 0)));
    }

    // Loads the next `n` rows plus the bilinear extra row and moves on by `n` alone, so the extra
    // row is loaded again as the first row of the next strip. Expects `rowsLeft` between 1 and
    // `imageRows` and leaves it in that range.
    void loadRows(int32_t n) {
        // A TMEM word is four 16-bit texels, or 16 units of 10.2. A line of 81 words gives 1280,
        // which is texel 320, the first one of the last word.
        const uint32_t lrs = uint32_t{line} * 16u - 16u;
        // A row that runs over the right edge simply continues into the next row in memory. The
        // last image row has no such successor, so when the strip wraps it is left out here and
        // put together below.
        const int32_t left = rowsLeft - wraps;
        const int32_t need = n + extra;
        if (left >= need) {
            load(0, address, lrs, 4 * need - 1);
            address += static_cast<uint32_t>(n) * lineBytes;
            rowsLeft -= n;
            return;
        }
        // A tile load swaps the halves of each word on odd rows, counted from the start of the
        // load. Rows that belong at an odd TMEM row must therefore be loaded from one row earlier;
        // the surplus row is overwritten by the loads that follow, which is why the bottom part
        // goes first.
        const int32_t odd = rowsLeft & 1;
        const uint32_t start = odd ? lineBefore(image + xBytes, lineBytes) : image + xBytes;
        // With 3 rows left, 6 needed and an 81-word line, this loads 4 rows at word 162, TMEM row
        // 2. Row 2 is the surplus one, and rows 3 to 5 hold the top of the image.
        if (need > rowsLeft) {
            load(uint32_t{line} * static_cast<uint32_t>(rowsLeft - odd), start, lrs, 4 * (need + odd - rowsLeft) - 1);
        }
        // Builds the last image row from two pieces: its columns up to the right edge, then the
        // start of the image's first row. With 640-byte rows and `xBytes` 480, the first piece is
        // 20 words wide and the second fills the rest of the line.
        if (wraps) {
            const uint32_t cols = (lineBytes - xBytes) / 8u;
            // The seam row sits at TMEM row `left`, one above `rowsLeft`, so its parity is the
            // opposite of `odd`. When it is odd, both pieces load two rows from one row earlier,
            // and the main load below then replaces the surplus.
            const int32_t oddSeam = odd ^ 1;
            const uint32_t base = uint32_t{line} * static_cast<uint32_t>(left - oddSeam);
            const int32_t lrt = oddSeam ? 7 : 3;
            const uint32_t first = oddSeam ? lineBefore(image, lineBytes) : image;
            const uint32_t seam = address + lineBytes * static_cast<uint32_t>(left);
            load(base + cols, first, (line - cols) * 16u - 16u, lrt);
            load(base, oddSeam ? lineBefore(seam, lineBytes) : seam, cols * 16u - 16u, lrt);
        }
        if (left > 0) {
            load(0, address, lrs, 4 * left - 1);
        } else {
            // With no plain rows to load, tile 7 is still put back at TMEM 0, where the other
            // branch leaves it.
            target.setTile(7, 0, wide ? 3 : 2, line, 0, 0, 0, 0);
        }
        // The count before the subtraction tells how far the strip went past the edge. With 5 rows
        // taken, 3 left and a 240-row image, `past` is 2 and 238 rows remain; ending exactly on
        // the edge gives a full image again, not zero rows.
        const int32_t old = rowsLeft;
        rowsLeft -= n;
        if (rowsLeft <= 0) {
            // Past the bottom edge: continue from the top, however many times the strip
            // went round a short image.
            const int32_t past = (n - old) % imageRows;
            rowsLeft = imageRows - past;
            address = image + xBytes + lineBytes * static_cast<uint32_t>(past);
        } else {
            address += static_cast<uint32_t>(n) * lineBytes;
        }
    }
};

// Division rounding towards minus infinity, where C++ rounds towards zero: -1 by 4 gives -1, not
// 0. Positions above the origin would otherwise fall into the wrong load. `b` must not be zero.
int32_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return static_cast<int32_t>(q);
}

}  // namespace

void drawBackgroundCopy(const BackgroundRecord& bg, const BackgroundInputs& in, BackgroundTarget& target) {
    // An image without a whole row or column has nothing to copy (its bounds would wrap).
    if (bg.imageW < 4 || bg.imageH < 4) return;
    const uint8_t siz = bg.imageSiz & 3u;
    target.setTextureImage(bg.imageFmt, siz, static_cast<uint16_t>(bg.imageW >> 2), in.imageAddress);
    const uint16_t line = static_cast<uint16_t>(bg.imageW >> (siz + 1u + (siz != 3 ? 1u : 0u)));
    target.setTile(7, bg.imageFmt, siz, line, 0, bg.imagePal, 0, 0);
    target.setTile(0, bg.imageFmt, siz, line, 0, bg.imagePal, 0, 0);
    // Tile bounds are inclusive, so a 320-texel image (1280 in 10.2) ends at 1276, texel 319. The
    // size check above keeps this from wrapping.
    const uint16_t right = static_cast<uint16_t>(bg.imageW - 4u);
    const int32_t frameRight = bg.frameX + bg.frameW - 4;

    if (in.framebufferFastPath) {
        const uint16_t bottom = static_cast<uint16_t>(bg.imageH - 4u);
        uint64_t hash = 0;
        const bool found = target.hashOrProbe(right, bottom, bg.imageFmt, siz, bg.imageLoad, bg.imagePal, hash);
        target.beginCapture();
        // The override covers just this one rectangle; left in place, it would still be on tile 0
        // for later draws.
        if (found) {
            target.setTileHashOverride(0, hash);
            target.setTileSize(0, 0, 0, right, bottom);
            target.loadTile(7, 0, 0, right, bottom);
            // Copy mode draws four pixels a cycle, so the s step is 4096 (4.0 in 5.10) while t
            // advances by 1024 (1.0). Its rectangles include the right and bottom edges, hence the
            // 4 taken off both.
            target.texRect(bg.frameX, bg.frameY, frameRight, bg.frameY + bg.frameH - 4, 0, 0, 0, 4096, 1024);
            target.clearTileHashOverride(0);
            target.endCapture();
            return;
        }
    }

    // Strips of the rows TMEM holds at once (half as many for colour-indexed images); a
    // record that holds no row draws nothing.
    const uint32_t rows = bg.imageFmt == 2 ? bg.word30 / 2u : bg.word30;
    if (rows != 0) {
        // Both numbers are in quarter rows: a 240-row image (960) with six rows a load (24) gives
        // 40 strips.
        const uint32_t strips = bg.imageH / rows;
        // One size serves all strips, because tile 7 puts each load at TMEM 0 and each rectangle
        // samples from s 0, t 0.
        target.setTileSize(0, 0, 0, right, static_cast<uint16_t>(rows - 4u));
        for (uint32_t i = 0; i < strips; i++) {
            const uint32_t t = rows * i;
            target.loadTile(7, 0, static_cast<uint16_t>(t), right, static_cast<uint16_t>(rows + t - 4u));
            target.texRect(bg.frameX, bg.frameY + static_cast<int32_t>(t), frameRight,
                           bg.frameY + static_cast<int32_t>(t + rows) - 4, 0, 0, 0, 4096, 1024);
        }
    }
    target.endCapture();
}

// Trims the frame to the scaled image and the scissor, moves the image start by what was cut,
// works out how many rows fit in TMEM, then draws one rectangle per load. Frame values are in
// quarter pixels, source positions in 1/32 texel and scales in 1/1024 texel per pixel.
void drawScaledBackground(const BackgroundRecord& bg, const BackgroundInputs& in, BackgroundTarget& target) {
    // A zero scale would divide by zero below, so it counts as the smallest step.
    const int64_t sw = bg.word28 == 0 ? 1 : bg.word28;
    const int64_t sh = bg.word30 == 0 ? 1 : bg.word30;
    const int64_t imageW = bg.imageW;
    const int64_t imageH = bg.imageH;
    const int64_t imageRows = imageH / 4;
    // An image without a whole row or column has nothing to wrap around.
    if (imageW < 4 || imageRows == 0) return;
    const uint8_t siz = bg.imageSiz & 3u;
    const bool flipped = (bg.imageFlip & 1u) != 0;

    // The size of the image on screen, as the multiple of 4 below the exact value: 1280 at scale
    // 1024 gives 1276, and at 512 it gives 2556. A frame larger than this is cut down to it.
    const int64_t scaledW = ((imageW * 1024 / sw) - 1) & ~int64_t{3};
    const int64_t scaledH = ((imageH * 1024 / sh) - 1) & ~int64_t{3};
    const int64_t excessW = std::max<int64_t>(int64_t{bg.frameW} - scaledW, 0);
    int64_t width = bg.frameW - excessW;
    int64_t height = bg.frameH - std::max<int64_t>(int64_t{bg.frameH} - scaledH, 0);
    // A flipped image keeps the right side of an oversized frame, so the excess comes off the
    // left.
    const int64_t left = bg.frameX + (flipped ? excessW : 0);

    const int64_t clipLeft = std::max<int64_t>(in.scissorLeft - left, 0);
    const int64_t clipTop = std::max<int64_t>(in.scissorTop - int64_t{bg.frameY}, 0);
    const int64_t clipRight = std::max<int64_t>(width + left - in.scissorRight, 0);
    const int64_t clipBottom = std::max<int64_t>(height + bg.frameY - in.scissorBottom, 0);
    width -= clipLeft + clipRight;
    height -= clipTop + clipBottom;
    if (width <= 0 || height <= 0) return;

    // Quarter pixels times a 5.10 scale have 12 fraction bits, and the shift leaves 5: 40 units
    // cut at scale 1024 move the start by 320, ten texels. When flipped, the source starts at the
    // right edge of the screen area, so the right cut counts.
    int64_t x = bg.imageX + (((flipped ? clipRight : clipLeft) * sw) >> 7);
    int64_t y = bg.imageY + ((clipTop * sh) >> 7);
    int64_t yOrig = bg.imageYorig;
    const int64_t spanW = imageW * 8;
    const int64_t spanH = imageH * 8;
    // Going one image width to the right lands one row lower, as rows follow each other in memory.
    // `yOrig` moves along with `y`, here and below, so that their difference, which fixes the load
    // boundaries, stays the same.
    if (x >= spanW) {
        const int64_t turns = x / spanW;
        x -= turns * spanW;
        y += 32 * turns;
        yOrig += 32 * turns;
    }
    if (y >= spanH) {
        const int64_t turns = y / spanH;
        y -= turns * spanH;
        yOrig -= turns * spanH;
    }

    // Bilinear filtering reads the neighbouring texel, so one more row and one more column are
    // needed. With the mismatch fix on, the object render mode bit counts only if the RDP's own
    // filter field is bilinear too.
    const int32_t extra = ((in.objRenderMode & 0x8u) != 0 &&
                           (!in.fixBilerpMismatch || (in.otherModeH & 0x3000u) == 0x2000u))
                              ? 1
                              : 0;
    const int64_t spanS = ((width * sw) << 9) >> 16;
    const bool wraps = x + spanS + 32 * extra >= spanW;

    // Width of one TMEM word in 1/32 texel: 128, or four texels, for 16-bit images and 512 for
    // 4-bit ones.
    const int64_t texelUnit = 512 >> siz;
    const bool wide = siz == 3;
    int64_t loadedWidth, budget;
    if (wide) {
        loadedWidth = 10240;
        budget = 480;
    } else {
        // Uses the whole frame width rather than the visible part, so clipping does not change the
        // rows per load or where strips begin.
        loadedWidth = std::min<int64_t>(((int64_t{bg.frameW} * sw) >> 7) + 32 * extra, spanW);
        // The limit is in 8-byte words; colour-indexed images get half of TMEM because palettes
        // occupy the other half.
        budget = bg.imageFmt == 2 ? 256 : 512;
    }
    // Rounds up and adds a word, since the first column may start inside a word. A 16-bit span of
    // 10240 takes 81 words, so 512 words hold 6 rows, or 5 beside an extra one.
    const int64_t line = (loadedWidth + texelUnit - 1) / texelUnit + 1;
    const int64_t rowsPerLoad = budget / line - extra;
    // Rows wider than TMEM leave no row per load: nothing can be drawn.
    if (rowsPerLoad <= 0) return;

    // Output rows covered by one load, with 10 fraction bits: 6 rows at scale 1024 give 6144,
    // which is 6.0.
    const int64_t step = (rowsPerLoad << 20) / sh;
    if (step <= 0) return;
    // Load boundaries are counted from `yOrig`, so strips split at the same image rows while the
    // picture scrolls. For a start 10 rows below it, with 6 rows a load at scale 1024, `q` is
    // 10240, `k` is 1 and `f` is 4096: the start lies 4 rows into the second load, at row 10.
    const int64_t q = int64_t{floorDiv((y - yOrig) * 32, sh)} << 10;
    const int64_t k = floorDiv(q, step);
    const int64_t r = q - ((step * k) & ~int64_t{0x3FF});
    const int64_t f = (r >> 10) * sh;
    const int16_t firstT = static_cast<int16_t>((f >> 5) & 0x1F);
    int64_t firstRow = rowsPerLoad * k + floorDiv(yOrig, 32) + (f >> 10);
    if (firstRow < 0) firstRow += imageRows;
    else if (firstRow >= imageRows) firstRow -= imageRows;
    // A start more than one image away stays inside the image all the same.
    firstRow = ((firstRow % imageRows) + imageRows) % imageRows;

    const uint16_t tmemLine = static_cast<uint16_t>(line);
    target.setTile(7, 0, wide ? 3 : 2, tmemLine, 0, 0, 0, 0);
    // Mode 1 is the RDP's mirror. With a 15-bit mask, negative s reads the texels back to front,
    // which is how a flipped image is drawn.
    target.setTile(0, bg.imageFmt, siz, tmemLine, 0, bg.imagePal, 1, 15);
    // Loads start on a whole word and s carries the rest: for 16-bit texels, x 500 loads from byte
    // 24 and draws from s 116. When flipped, s starts at the negative far end and rises towards
    // the first column.
    int64_t s = x & (texelUnit - 1);
    if (flipped) s = -s - spanS;

    const uint32_t lineBytes = static_cast<uint32_t>((spanW / texelUnit) * 8);
    const uint32_t xBytes = static_cast<uint32_t>((x / texelUnit) * 8);
    const int32_t rectLeft = static_cast<int32_t>(left + clipLeft);
    const int32_t rectRight = static_cast<int32_t>(left + clipLeft + width);
    const int16_t dsdx = static_cast<int16_t>(sw);
    const int16_t dtdy = static_cast<int16_t>(sh);

    if (in.framebufferFastPath) {
        const uint32_t address = in.imageAddress + static_cast<uint32_t>(firstRow) * lineBytes + xBytes;
        target.setTextureImage(0, wide ? 3 : 2, static_cast<uint16_t>(lineBytes / 2u), address);
        const uint16_t uls = static_cast<uint16_t>(s);
        const uint16_t ult = static_cast<uint16_t>(firstT);
        const uint16_t lrs = static_cast<uint16_t>(s + imageW);
        const uint16_t lrt = static_cast<uint16_t>(firstT + imageH);
        target.setTileSize(0, uls, ult, lrs, lrt);
        uint64_t hash = 0;
        const bool found = target.hashOrProbe(lrs, lrt, bg.imageFmt, siz, bg.imageLoad, bg.imagePal, hash);
        target.beginCapture();
        if (found) {
            target.setTileHashOverride(0, hash);
            target.loadTile(7, uls, ult, lrs, lrt);
            // Rounds down to a whole pixel row, also above the screen: -6 becomes -8, the same row
            // the strips would start on.
            const int32_t top = static_cast<int32_t>((bg.frameY + clipTop) & ~int64_t{3});
            target.texRect(rectLeft, top, rectRight, top + static_cast<int32_t>(height), 0, static_cast<int16_t>(s),
                           firstT, dsdx, dtdy);
            target.clearTileHashOverride(0);
            target.endCapture();
            return;
        }
    }

    // Puts the tile origin at zero, so the rectangles' s and t count from the start of TMEM. The
    // zero extent does not limit sampling, as tile 0 has a mask and no clamp bit.
    target.setTileSize(0, 0, 0, 0, 0);
    if (height <= 3) {
        target.endCapture();
        return;
    }
    const int64_t visibleRows = height / 4;
    const int64_t firstOutputRow = floorDiv(bg.frameY + clipTop, 4);

    RowLoader loader{target};
    loader.image = in.imageAddress;
    loader.lineBytes = lineBytes;
    loader.xBytes = xBytes;
    loader.imageRows = static_cast<int32_t>(imageRows);
    loader.rowsLeft = static_cast<int32_t>(imageRows - firstRow);
    loader.address = in.imageAddress + xBytes + static_cast<uint32_t>(firstRow) * lineBytes;
    loader.line = tmemLine;
    loader.extra = extra;
    loader.wraps = wraps ? 1 : 0;
    loader.wide = wide;

    // Strip j covers the output rows between two load boundaries: the first starts where
    // the visible part begins, the later ones where load k + j begins.
    int64_t rowsDone = 0;
    int64_t boundary = q >> 10;
    for (int64_t j = 1; rowsDone < visibleRows; j++) {
        // Worked out from the load number each time instead of summed up, so rounding does not
        // drift. With step 6144, `k` 1 and a start at row 10, the boundaries are 12, 18 and 24,
        // and the first strip has 2 rows.
        const int64_t next = (step * (k + j)) >> 10;
        int64_t rows = next - boundary;
        boundary = next;
        const int64_t sourceRows = j == 1 ? rowsPerLoad - (f >> 10) : rowsPerLoad;
        if (rows <= 0) {
            // The load covers no whole output row: only the source moves on.
            const int32_t skip = static_cast<int32_t>(sourceRows % imageRows);
            loader.rowsLeft -= skip;
            if (loader.rowsLeft <= 0) loader.rowsLeft += static_cast<int32_t>(imageRows);
            loader.address = in.imageAddress + xBytes +
                             static_cast<uint32_t>(imageRows - loader.rowsLeft) * lineBytes;
            continue;
        }
        int64_t count = sourceRows;
        if (rowsDone + rows > visibleRows) {
            // Surplus output rows are cut, and the source rows with them, plus one for a partly
            // used row. With 4 of 6 rows still visible at scale 1024, `e` is 2 and 5 rows are
            // loaded.
            const int64_t e = rowsDone + rows - visibleRows;
            rows -= e;
            count = std::min<int64_t>(sourceRows - e * sh / 1024 + 1, rowsPerLoad);
        }
        loader.loadRows(static_cast<int32_t>(std::max<int64_t>(count, 1)));
        const int32_t top = static_cast<int32_t>((firstOutputRow + rowsDone) * 4);
        // The fraction of a texel row applies to the first strip alone; later ones begin exactly
        // on a loaded row.
        target.texRect(rectLeft, top, rectRight, top + static_cast<int32_t>(rows * 4), 0, static_cast<int16_t>(s),
                       j == 1 ? firstT : int16_t{0}, dsdx, dtdy);
        rowsDone += rows;
    }
    target.endCapture();
}

// A record outside memory makes the command do nothing. The cursor is only read here, never moved.
void bgCopy(RendererState* state, DisplayListCursor* cursor) {
    BackgroundRecord bg;
    BackgroundInputs in;
    if (!readInputs(state, *cursor, bg, in)) return;
    RDPBackgroundTarget target(state, *cursor);
    drawBackgroundCopy(bg, in, target);
}

void bg1Cycle(RendererState* state, DisplayListCursor* cursor) {
    BackgroundRecord bg;
    BackgroundInputs in;
    if (!readInputs(state, *cursor, bg, in)) return;
    RDPBackgroundTarget target(state, *cursor);
    drawScaledBackground(bg, in, target);
}

}  // namespace S2DEX
}  // namespace Prism
