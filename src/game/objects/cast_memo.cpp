// Remembered line-of-sight answers. A cast's answer depends on nothing but its two ends, its
// radius, a few words of the grid's header, the cell-range margin and the bytes of the cells
// it visits: each cell's list word and count, its index list, and for every triangle listed
// its vertex pointers, its normal and its three vertices. The memo keeps, per grid, a copy of
// all those bytes for the cells its answers visited, kept by blocks of cells, and trusts an
// answer only after every block its cells lie in has been found equal to memory in the
// current pass; any difference forgets every answer of that grid. Nothing is taken on trust
// from flags: the game, a mod or a test may write any of it at any time before a pass.
//
// A block is compared at most once a pass, by the first question that needs it: a pass pays
// for the part of the grid its questions cover, not for everything the memo holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Ranges of console memory in host bytes (offsets from the base of rdram), which the copy
// compares a whole span at a time. Ranges closer than this are compared as one, with the
// bytes between them.
constexpr uint32_t kSpanGap = 16;

// The columns and rows of a block of cells. Small enough that a short cast checks little more
// than its own cells, wide enough that a block's bytes lie in few long spans (the records,
// lists and triangles of the cells of a row tend to lie together).
constexpr int32_t kBlockColumns = 8, kBlockRows = 2;

struct Range {
    uint32_t offset, size;
};

using Key = std::array<uint32_t, 7>;  // from, to, radius

uint64_t hash_of(const Key& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t w : key) h = (h ^ w) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// The answers: an open-addressed table that doubles as it fills, up to a limit, and is emptied
// when full at that limit. Each answer keeps the cells its cast visited, which its ends, its
// radius and the header (compared every pass) decide.
struct Answer {
    Key key;
    CellRange cells;
    uint8_t state;  // 0 empty, 1 clear, 2 blocked
};
constexpr std::size_t kFirstAnswerSlots = 64, kMostAnswerSlots = 4096;

class Answers {
public:
    // The answer for `key` (of hash `h`), or nullptr when there is none.
    const Answer* find(const Key& key, uint64_t h) const {
        if (count_ == 0) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Answer& a = slots_[i];
            if (a.state == 0) return nullptr;
            if (a.key == key) return &a;
        }
    }
    void add(const Key& key, uint64_t h, const CellRange& cells, bool blocked) {
        if (4 * (count_ + 1) > 3 * slots_.size()) {
            if (slots_.size() < kMostAnswerSlots) grow();
            else clear();
        }
        place({key, cells, static_cast<uint8_t>(blocked ? 2 : 1)}, h);
    }
    void clear() {
        if (count_ == 0) return;
        for (Answer& a : slots_) a.state = 0;
        count_ = 0;
    }

private:
    void place(const Answer& answer, uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            if (slots_[i].state != 0) continue;
            slots_[i] = answer;
            count_++;
            return;
        }
    }
    void grow() {
        std::vector<Answer> old(std::max(kFirstAnswerSlots, 2 * slots_.size()));
        old.swap(slots_);
        count_ = 0;
        for (const Answer& a : old)
            if (a.state != 0) place(a, hash_of(a.key));
    }
    std::vector<Answer> slots_;
    std::size_t count_ = 0;
};

// The ends asked before, by their key's hash: only ends asked again are remembered, so the
// casts of moving things (new ends every frame) neither copy cells nor crowd the answers. An
// open-addressed set that doubles as it fills, up to a limit, and is emptied when full at that
// limit; two ends of one hash at worst remember an answer asked once.
constexpr std::size_t kFirstAskedSlots = 256, kMostAskedSlots = 8192;

class Asked {
public:
    // Whether the ends of hash `h` were asked before; notes them either way.
    bool again(uint64_t h) {
        const uint64_t mark = h | 1;  // 0 marks an empty slot
        if (4 * (count_ + 1) > 3 * slots_.size()) {
            if (slots_.size() < kMostAskedSlots) grow();
            else clear();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = mark & mask;; i = (i + 1) & mask) {
            if (slots_[i] == mark) return true;
            if (slots_[i] != 0) continue;
            slots_[i] = mark;
            count_++;
            return false;
        }
    }

private:
    void clear() {
        std::fill(slots_.begin(), slots_.end(), 0);
        count_ = 0;
    }
    void grow() {
        std::vector<uint64_t> old(std::max(kFirstAskedSlots, 2 * slots_.size()));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const uint64_t mark : old) {
            if (mark == 0) continue;
            std::size_t i = mark & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = mark;
        }
    }
    std::vector<uint64_t> slots_;
    std::size_t count_ = 0;
};

// The header words a cast reads (origin, cell sizes, the columns and rows word, the
// triangle and cell arrays) and the cell-range margin.
constexpr uint32_t kHeaderWords[] = {mem::collision_grid::origin_x, mem::collision_grid::origin_z, mem::collision_grid::cell_x, mem::collision_grid::cell_z,
                                     mem::collision_grid::columns,  mem::collision_grid::triangles, mem::collision_grid::cells};
using Header = std::array<uint32_t, std::size(kHeaderWords) + 1>;

Header read_header(uint8_t* rdram, uint32_t grid) {
    Header h{};
    for (std::size_t i = 0; i < std::size(kHeaderWords); i++) h[i] = mem_u32(rdram, grid + kHeaderWords[i]);
    h.back() = mem_u32(rdram, mem::cell_range_margin);
    return h;
}

// The copy of what the visited cells of one block read.
struct Block {
    uint64_t checked_pass = 0;  // the pass in which the copy was last found equal to memory
    bool merge_pending = false;  // ranges were added since the spans were merged
    std::vector<Range> ranges;  // every range its visited cells read, unmerged
    std::vector<Range> spans;   // merged, each with its bytes in `copy` one after another
    std::vector<uint8_t> copy;
};

struct GridMemo {
    uint32_t grid = 0;
    uint64_t used = 0;         // the pass that last used it, to replace the least recent
    uint64_t header_pass = 0;  // the pass in which the header was last compared
    Header header{};
    uint32_t columns = 0, rows = 0, block_columns = 0;
    std::vector<uint8_t> visited;  // per cell index
    std::vector<Block> blocks;     // row-major, block_columns to a row
    std::size_t bytes = 0;         // in all the blocks' copies
    uint64_t counted_pass = 0;     // the pass whose blocks found current are counted
    std::size_t current_blocks = 0;
    // Every block's ranges merged into one copy, compared in place of the blocks when a question
    // needs a large share of the bytes: a few long spans in place of many short ones. Taken afresh once
    // every block has been found current in one pass since cells were last added.
    std::vector<Range> whole_spans;
    std::vector<uint8_t> whole_copy;
    bool whole_taken = true;  // the whole copy holds every block's ranges
    Answers answers;
    Asked asked;

    void stamp(Block& b, uint64_t pass) {
        b.checked_pass = pass;
        if (counted_pass != pass) counted_pass = pass, current_blocks = 0;
        current_blocks++;
    }
    bool all_current(uint64_t pass) const { return counted_pass == pass && current_blocks == blocks.size(); }

    // Forgets every answer and copy; the blocks left, empty, are current in `pass`.
    void forget(const Header& h, uint32_t cell_columns, uint32_t cell_rows, uint64_t pass) {
        header = h;
        columns = cell_columns;
        rows = cell_rows;
        visited.assign(static_cast<std::size_t>(cell_columns) * cell_rows, 0);
        block_columns = (cell_columns + kBlockColumns - 1) / kBlockColumns;
        blocks.clear();
        blocks.resize(static_cast<std::size_t>(block_columns) * ((cell_rows + kBlockRows - 1) / kBlockRows));
        for (Block& b : blocks) b.checked_pass = pass;
        bytes = 0;
        counted_pass = pass;
        current_blocks = blocks.size();
        whole_spans.clear();
        whole_copy.clear();
        whole_taken = true;
        answers.clear();
    }
    Block& block_of(int32_t col, int32_t row) {
        return blocks[static_cast<std::size_t>(row / kBlockRows) * block_columns + static_cast<std::size_t>(col / kBlockColumns)];
    }
};

struct Memo {
    uint64_t pass = 1;
    std::array<GridMemo, 4> grids;
};

Memo& memo() {
    static Memo m;
    return m;
}

bool same_bytes(const uint8_t* rdram, const std::vector<Range>& ranges, const std::vector<uint8_t>& bytes) {
    const uint8_t* at = bytes.data();
    for (const Range& r : ranges) {
        if (std::memcmp(rdram + r.offset, at, r.size) != 0) return false;
        at += r.size;
    }
    return true;
}

void append_bytes(const uint8_t* rdram, const Range& r, std::vector<uint8_t>& bytes) {
    bytes.insert(bytes.end(), rdram + r.offset, rdram + r.offset + r.size);
}

// The ranges one cell's cast reads: the list word and the count (by the words holding them),
// the index list, and per triangle its pointers and normal and its three vertices. A vertex
// pointer that leads outside usable memory is left out: no cast can read through it.
bool cell_ranges(uint8_t* rdram, uint32_t cell, uint32_t triangles, std::vector<Range>& out) {
    const uint32_t base = recomp::rdram_offset(cell);
    out.push_back({base + mem::collision_cell::triangles, 4});
    out.push_back({base + (mem::collision_cell::triangle_count & ~3u), 4});
    const uint32_t list = mem_u32(rdram, cell + mem::collision_cell::triangles), count = recomp::mem_u16(rdram, cell + mem::collision_cell::triangle_count);
    if (count == 0) return true;
    // Halfwords sit in their words by the byte rule: an even list lies in the words it spans.
    if ((list & 1u) != 0) return false;
    const uint32_t first = list & ~3u, end = (list + 2 * count + 3) & ~3u;
    if (!readable(first, end - first)) return false;
    out.push_back({recomp::rdram_offset(first), end - first});
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t tri = triangles + mem::collision_triangle::size * recomp::mem_u16(rdram, list + 2 * k);
        if ((tri & 3u) != 0 || !readable(tri, mem::collision_triangle::normal + 12)) return false;
        out.push_back({recomp::rdram_offset(tri), mem::collision_triangle::normal + 12});
        for (uint32_t v = 0; v < 3; v++) {
            const uint32_t vertex = mem_u32(rdram, tri + 4 * v);
            if (readable(vertex, 12)) out.push_back({recomp::rdram_offset(vertex), 12});
        }
    }
    return true;
}

// Merges `ranges` into sorted spans and copies their bytes afresh: called only while the
// copy it replaces is known equal to memory in this pass, so nothing it takes in is unchecked.
void merge(uint8_t* rdram, std::vector<Range> sorted, std::vector<Range>& spans, std::vector<uint8_t>& copy) {
    std::sort(sorted.begin(), sorted.end(), [](const Range& x, const Range& y) { return x.offset < y.offset; });
    spans.clear();
    for (const Range& r : sorted) {
        if (!spans.empty()) {
            Range& last = spans.back();
            const uint64_t last_end = uint64_t{last.offset} + last.size;
            if (r.offset <= last_end + kSpanGap) {
                const uint64_t end = std::max(last_end, uint64_t{r.offset} + r.size);
                last.size = static_cast<uint32_t>(end - last.offset);
                continue;
            }
        }
        spans.push_back(r);
    }
    copy.clear();
    for (const Range& s : spans) append_bytes(rdram, s, copy);
}

// Takes the whole copy afresh, once every block has been found current in this pass.
void take_whole(uint8_t* rdram, GridMemo& g) {
    std::vector<Range> ranges;
    for (const Block& b : g.blocks) ranges.insert(ranges.end(), b.ranges.begin(), b.ranges.end());
    merge(rdram, std::move(ranges), g.whole_spans, g.whole_copy);
    g.whole_taken = true;
}

// Compares the header once per pass; another header (or another cell count) forgets everything.
void check_header(uint8_t* rdram, GridMemo& g, uint64_t pass) {
    if (g.header_pass == pass) return;
    g.header_pass = pass;
    const Header h = read_header(rdram, g.grid);
    const uint32_t columns = recomp::mem_u16(rdram, g.grid + mem::collision_grid::columns);
    const uint32_t rows = recomp::mem_u16(rdram, g.grid + mem::collision_grid::rows);
    if (h != g.header || static_cast<std::size_t>(columns) * rows != g.visited.size()) g.forget(h, columns, rows, pass);
}

// Compares, once per pass, the copy of every block the cells of `r` lie in (or the whole
// copy, when the blocks still to compare hold a third of the bytes or more: the questions
// that follow in the pass are then likely to need most of the rest). False when one differs from memory: then
// everything of the grid has been forgotten (and the empty blocks are current).
bool blocks_current(uint8_t* rdram, GridMemo& g, const CellRange& r, uint64_t pass) {
    if (r.col0 > r.col1 || r.row0 > r.row1 || g.all_current(pass)) return true;
    const int32_t brow0 = r.row0 / kBlockRows, brow1 = r.row1 / kBlockRows;
    const int32_t bcol0 = r.col0 / kBlockColumns, bcol1 = r.col1 / kBlockColumns;
    if (g.whole_taken && !g.whole_spans.empty()) {
        std::size_t unchecked = 0;
        for (int32_t brow = brow0; brow <= brow1; brow++)
            for (int32_t bcol = bcol0; bcol <= bcol1; bcol++) {
                const Block& b = g.block_of(bcol * kBlockColumns, brow * kBlockRows);
                if (b.checked_pass != pass) unchecked += b.copy.size();
            }
        if (3 * unchecked >= g.bytes) {
            if (!same_bytes(rdram, g.whole_spans, g.whole_copy)) {
                g.forget(g.header, g.columns, g.rows, pass);
                return false;
            }
            for (Block& b : g.blocks) b.checked_pass = pass;
            g.counted_pass = pass;
            g.current_blocks = g.blocks.size();
            return true;
        }
    }
    for (int32_t brow = brow0; brow <= brow1; brow++)
        for (int32_t bcol = bcol0; bcol <= bcol1; bcol++) {
            Block& b = g.block_of(bcol * kBlockColumns, brow * kBlockRows);
            if (b.checked_pass == pass) continue;
            if (!same_bytes(rdram, b.spans, b.copy)) {
                g.forget(g.header, g.columns, g.rows, pass);
                return false;
            }
            g.stamp(b, pass);
        }
    if (!g.whole_taken && g.all_current(pass)) take_whole(rdram, g);
    return true;
}

// Takes the cells of a cast into the copy (those not yet in it), as they are now; the blocks
// they lie in must have been found current in this pass. False, with nothing taken, when a
// cell or what it lists lies outside usable memory: such a cast is not remembered (it stops
// the program as it reads there).
bool visit(uint8_t* rdram, GridMemo& g, const CellRange& r) {
    const uint32_t triangles = mem_u32(rdram, g.grid + mem::collision_grid::triangles);
    thread_local std::vector<Range> taken;
    struct Taken {
        uint32_t index;
        int32_t col, row;
        std::size_t end;  // of its ranges in `taken`
    };
    thread_local std::vector<Taken> cells;
    taken.clear();
    cells.clear();
    for (int32_t col = r.col0; col <= r.col1; col++)
        for (int32_t row = r.row0; row <= r.row1; row++) {
            // The range lies in the grid, so this is the index GridGetCell clamps to.
            const uint32_t index = g.columns * static_cast<uint32_t>(row) + static_cast<uint32_t>(col);
            if (index >= g.visited.size()) return false;
            if (g.visited[index]) continue;
            const uint32_t cell = grid_cell(rdram, g.grid, col, row);
            if ((cell & 3u) != 0 || !readable(cell, mem::collision_cell::size)) return false;
            if (!cell_ranges(rdram, cell, triangles, taken)) return false;
            cells.push_back({index, col, row, taken.size()});
        }
    std::size_t begin = 0;
    for (const Taken& c : cells) {
        g.visited[c.index] = 1;
        Block& b = g.block_of(c.col, c.row);
        b.ranges.insert(b.ranges.end(), taken.begin() + static_cast<std::ptrdiff_t>(begin), taken.begin() + static_cast<std::ptrdiff_t>(c.end));
        begin = c.end;
        b.merge_pending = true;
    }
    for (const Taken& c : cells) {
        Block& b = g.block_of(c.col, c.row);
        if (!b.merge_pending) continue;
        g.bytes -= b.copy.size();
        merge(rdram, b.ranges, b.spans, b.copy);
        g.bytes += b.copy.size();
        b.merge_pending = false;
    }
    if (!cells.empty()) g.whole_taken = false;
    return true;
}

GridMemo& grid_memo(Memo& m, uint32_t grid) {
    GridMemo* oldest = &m.grids[0];
    for (GridMemo& g : m.grids) {
        if (g.grid == grid) return g;
        if (g.used < oldest->used) oldest = &g;
    }
    *oldest = GridMemo{};
    oldest->grid = grid;
    return *oldest;
}

bool cast_now(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t from, uint32_t to, uint32_t radius) {
    return call_game(rdram, ctx, RayCastCollision, {grid, from, to, radius, 0, 0, 0}) != 0;
}

}  // namespace

namespace objects {

void begin_cast_pass() { memo().pass++; }

bool cast_blocked(uint8_t* rdram, recomp_context* ctx, uint32_t grid, uint32_t from, uint32_t to, uint32_t radius) {
    if (grid == 0 || !cast_callees_unpatched() || !abi::unpatched(RayCastCollision))
        return cast_now(rdram, ctx, grid, from, to, radius);
    Memo& m = memo();
    GridMemo& g = grid_memo(m, grid);
    g.used = m.pass;
    check_header(rdram, g, m.pass);

    Key key{};
    for (uint32_t i = 0; i < 3; i++) {
        key[i] = mem_u32(rdram, from + 4 * i);
        key[3 + i] = mem_u32(rdram, to + 4 * i);
    }
    key[6] = radius;
    const uint64_t h = hash_of(key);
    if (const Answer* known = g.answers.find(key, h)) {
        if (blocks_current(rdram, g, known->cells, m.pass)) return known->state == 2;
    } else if (!g.asked.again(h)) {
        return cast_now(rdram, ctx, grid, from, to, radius);
    }

    const V3 p = load3(rdram, from), q = load3(rdram, to);
    const CellRange r = cast_cells(rdram, grid, p, sub3(q, p), word_float(radius));
    // A difference forgets everything and leaves empty blocks, current all the same.
    blocks_current(rdram, g, r, m.pass);
    if (!visit(rdram, g, r)) return cast_now(rdram, ctx, grid, from, to, radius);
    const bool blocked = cast_now(rdram, ctx, grid, from, to, radius);
    g.answers.add(key, h, r, blocked);
    return blocked;
}

}  // namespace objects

}  // namespace game
