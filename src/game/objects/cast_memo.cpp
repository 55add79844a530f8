// Remembered line-of-sight answers. A cast's answer depends on nothing but its two ends, its
// radius, a few words of the grid's header, the cell-range margin and the bytes of the cells
// it visits: each cell's list word and count, its index list, and for every triangle listed
// its vertex pointers, its normal and its three vertices. The memo keeps, per grid, a copy of
// all those bytes for the cells its answers visited, and trusts an answer only after the
// copy has been found equal to memory in the current pass; any difference forgets every
// answer of that grid. Nothing is taken on trust from flags: the game, a mod or a test may
// write any of it at any time before a pass.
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

// The answers are checked against memory when that costs less than casting again: when the
// cells remembered are at most this many times the cells of the cast being asked.
constexpr uint32_t kCheckFactor = 4;

struct Range {
    uint32_t offset, size;
};

// The answers: an open-addressed table of fixed size (no allocation per answer), emptied when it
// fills up.
struct Answer {
    std::array<uint32_t, 7> key;  // from, to, radius
    uint8_t state;                // 0 empty, 1 clear, 2 blocked
};
constexpr std::size_t kAnswerSlots = 4096, kAnswerLimit = kAnswerSlots * 3 / 4;

class Answers {
public:
    Answers() : slots_(kAnswerSlots) {}
    // The answer for `key`, or 0 when there is none.
    uint8_t find(const std::array<uint32_t, 7>& key) const {
        for (std::size_t i = home(key);; i = (i + 1) % kAnswerSlots) {
            const Answer& a = slots_[i];
            if (a.state == 0) return 0;
            if (a.key == key) return a.state;
        }
    }
    void add(const std::array<uint32_t, 7>& key, bool blocked) {
        if (count_ >= kAnswerLimit) clear();
        for (std::size_t i = home(key);; i = (i + 1) % kAnswerSlots) {
            Answer& a = slots_[i];
            if (a.state != 0) continue;
            a.key = key;
            a.state = blocked ? 2 : 1;
            count_++;
            return;
        }
    }
    void clear() {
        if (count_ == 0) return;
        for (Answer& a : slots_) a.state = 0;
        count_ = 0;
    }

private:
    static std::size_t home(const std::array<uint32_t, 7>& key) {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t w : key) h = (h ^ w) * 0x100000001B3ull;
        return static_cast<std::size_t>(h ^ (h >> 29)) % kAnswerSlots;
    }
    std::vector<Answer> slots_;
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

struct GridMemo {
    uint32_t grid = 0;
    uint64_t used = 0;          // the pass that last used it, to replace the least recent
    uint64_t checked_pass = 0;  // the pass in which the copy was found equal to memory
    Header header{};
    std::vector<uint8_t> visited;  // per cell index
    uint32_t visited_cells = 0;
    std::vector<Range> ranges;  // every range the visited cells read, unmerged
    std::vector<Range> spans;   // merged, each with its bytes in `copy` one after another
    std::vector<uint8_t> copy;
    std::vector<Range> fresh;  // ranges added since the last merge, their bytes in fresh_copy
    std::vector<uint8_t> fresh_copy;
    Answers answers;

    void forget(const Header& h, uint32_t cells) {
        header = h;
        visited.assign(cells, 0);
        visited_cells = 0;
        ranges.clear();
        spans.clear();
        copy.clear();
        fresh.clear();
        fresh_copy.clear();
        answers.clear();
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

// Merges every range into sorted spans and copies their bytes afresh: called only right
// after the copy was found equal to memory, so nothing it takes in is unchecked.
void merge(uint8_t* rdram, GridMemo& g) {
    std::vector<Range> sorted = g.ranges;
    std::sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    g.spans.clear();
    for (const Range& r : sorted) {
        if (!g.spans.empty()) {
            Range& last = g.spans.back();
            const uint64_t last_end = uint64_t{last.offset} + last.size;
            if (r.offset <= last_end + kSpanGap) {
                const uint64_t end = std::max(last_end, uint64_t{r.offset} + r.size);
                last.size = static_cast<uint32_t>(end - last.offset);
                continue;
            }
        }
        g.spans.push_back(r);
    }
    g.copy.clear();
    for (const Range& s : g.spans) append_bytes(rdram, s, g.copy);
    g.fresh.clear();
    g.fresh_copy.clear();
}

// Compares the copy with memory once per pass; a difference (or another header) forgets
// everything.
void check(uint8_t* rdram, GridMemo& g, uint64_t pass) {
    if (g.checked_pass == pass) return;
    g.checked_pass = pass;
    const Header h = read_header(rdram, g.grid);
    const uint32_t cells = static_cast<uint32_t>(recomp::mem_u16(rdram, g.grid + mem::collision_grid::columns)) *
                           recomp::mem_u16(rdram, g.grid + mem::collision_grid::rows);
    if (h != g.header || cells != g.visited.size() || !same_bytes(rdram, g.spans, g.copy) ||
        !same_bytes(rdram, g.fresh, g.fresh_copy)) {
        g.forget(h, cells);
        return;
    }
    if (!g.fresh.empty()) merge(rdram, g);
}

// Takes the cells of a cast into the copy (those not yet in it), as they are now. False, with
// nothing taken, when a cell or what it lists lies outside usable memory: such a cast is not
// remembered (it stops the program as it reads there).
bool visit(uint8_t* rdram, GridMemo& g, const CellRange& r) {
    const uint32_t triangles = mem_u32(rdram, g.grid + mem::collision_grid::triangles);
    const uint32_t columns = recomp::mem_u16(rdram, g.grid + mem::collision_grid::columns);
    thread_local std::vector<Range> taken;
    thread_local std::vector<uint32_t> cells;
    taken.clear();
    cells.clear();
    for (int32_t col = r.col0; col <= r.col1; col++)
        for (int32_t row = r.row0; row <= r.row1; row++) {
            // The range lies in the grid, so this is the index GridGetCell clamps to.
            const uint32_t index = columns * static_cast<uint32_t>(row) + static_cast<uint32_t>(col);
            if (index >= g.visited.size()) return false;
            if (g.visited[index]) continue;
            const uint32_t cell = grid_cell(rdram, g.grid, col, row);
            if ((cell & 3u) != 0 || !readable(cell, mem::collision_cell::size)) return false;
            if (!cell_ranges(rdram, cell, triangles, taken)) return false;
            cells.push_back(index);
        }
    for (uint32_t index : cells) g.visited[index] = 1;
    g.visited_cells += static_cast<uint32_t>(cells.size());
    for (const Range& t : taken) {
        g.ranges.push_back(t);
        g.fresh.push_back(t);
        append_bytes(rdram, t, g.fresh_copy);
    }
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

    const V3 p = load3(rdram, from), q = load3(rdram, to);
    const CellRange r = cast_cells(rdram, grid, p, sub3(q, p), word_float(radius));
    if (g.checked_pass != m.pass) {
        const int64_t columns = static_cast<int64_t>(r.col1) - r.col0 + 1, rows = static_cast<int64_t>(r.row1) - r.row0 + 1;
        const int64_t own = columns > 0 && rows > 0 ? columns * rows : 0;
        if (g.visited_cells > kCheckFactor * own) return cast_now(rdram, ctx, grid, from, to, radius);
        check(rdram, g, m.pass);
    }

    std::array<uint32_t, 7> key{};
    for (uint32_t i = 0; i < 3; i++) {
        key[i] = mem_u32(rdram, from + 4 * i);
        key[3 + i] = mem_u32(rdram, to + 4 * i);
    }
    key[6] = radius;
    if (const uint8_t known = g.answers.find(key); known != 0) return known == 2;
    if (!visit(rdram, g, r)) return cast_now(rdram, ctx, grid, from, to, radius);
    const bool blocked = cast_now(rdram, ctx, grid, from, to, radius);
    g.answers.add(key, blocked);
    return blocked;
}

}  // namespace objects

}  // namespace game
