// Remembered line-of-sight answers. A cast's answer depends on nothing but its two ends, its
// radius, a few words of the grid's header, the cell-range margin and the bytes of the cells
// it visits: each cell's list word and count, its index list, and for every triangle listed
// its vertex pointers, its normal and its three vertices. The memo keeps, per grid, a mirror of
// console memory holding a copy of those bytes for the cells its answers visited, and each
// answer keeps the spans its own cells' bytes make, merged over all of them. An answer is
// trusted only after its spans have been found equal to memory in the current pass; any
// difference forgets every answer of that grid. Nothing is taken on trust from flags: the
// game, a mod or a test may write any of it at any time before a pass.
//
// An answer compares the cells its cast visits and no others, in spans as long as the bytes of
// those cells lie together, at most once a pass.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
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

// The mirror of console memory is kept by pages, allocated as answers first take bytes in them,
// and taken by granules: a granule is copied whole, once, and stays as it was copied until
// everything of the grid is forgotten.
constexpr uint32_t kPageBytes = 4096, kGranule = 16;

struct Range {
    uint32_t offset, size;
};

// A range of console memory and where its copy lies in the mirror.
struct Span {
    uint32_t offset, size;
    const uint8_t* copy;
};

struct MirrorPage {
    std::array<uint8_t, kPageBytes> bytes{};
    std::array<uint64_t, kPageBytes / kGranule / 64> taken{};  // a bit per granule
};

using Key = std::array<uint32_t, 7>;  // from, to, radius

uint64_t hash_of(const Key& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t w : key) h = (h ^ w) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// The answers: an open-addressed table that doubles as it fills, up to a limit, and is emptied
// when full at that limit. Each answer keeps the spans of the cells its cast visited (which its
// ends, its radius and the header, compared every pass, decide), as a run of the grid's spans.
struct Answer {
    Key key;
    uint32_t first_span, spans;
    uint64_t checked_pass;  // the pass in which its spans were last found equal to memory
    uint8_t state;          // 0 empty, 1 clear, 2 blocked
};
constexpr std::size_t kFirstAnswerSlots = 64, kMostAnswerSlots = 4096;

class Answers {
public:
    // The answer for `key` (of hash `h`), or nullptr when there is none.
    Answer* find(const Key& key, uint64_t h) {
        if (count_ == 0) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Answer& a = slots_[i];
            if (a.state == 0) return nullptr;
            if (a.key == key) return &a;
        }
    }
    // Whether the next answer added empties the table.
    bool full() const { return 4 * (count_ + 1) > 3 * slots_.size() && slots_.size() >= kMostAnswerSlots; }
    void add(const Answer& answer, uint64_t h) {
        if (4 * (count_ + 1) > 3 * slots_.size()) {
            if (slots_.size() < kMostAnswerSlots) grow();
            else clear();
        }
        place(answer, h);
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

// The ends asked before, by their key's hash, with the pass of their last question: only ends
// asked again within kRecentPasses passes are remembered. The casts of moving things (new ends
// every frame) neither copy cells nor crowd the answers, nor do ends met again only long after
// (a walker's round coming back to the same spot): taking a cast's cells costs about ten casts,
// and an answer asked that seldom is seldom asked again before the answers are emptied. Ends
// that stay put are asked every frame, a few hundred passes apart at most. An open-addressed
// table that doubles as it fills, up to a limit, and is emptied when full at that limit; two
// ends of one hash at worst remember an answer asked once.
constexpr std::size_t kFirstAskedSlots = 256, kMostAskedSlots = 8192;
constexpr uint64_t kRecentPasses = 2048;

class Asked {
public:
    // Whether the ends of hash `h` were asked within the last kRecentPasses passes before
    // `pass`; notes them as asked in `pass` either way.
    bool again(uint64_t h, uint64_t pass) {
        const uint64_t mark = h | 1;  // 0 marks an empty slot
        if (4 * (count_ + 1) > 3 * slots_.size()) {
            if (slots_.size() < kMostAskedSlots) grow();
            else clear();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = mark & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.mark == mark) {
                const bool recent = pass - s.pass <= kRecentPasses;
                s.pass = pass;
                return recent;
            }
            if (s.mark != 0) continue;
            s = {mark, pass};
            count_++;
            return false;
        }
    }

private:
    struct Slot {
        uint64_t mark, pass;
    };
    void clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
        count_ = 0;
    }
    void grow() {
        std::vector<Slot> old(std::max(kFirstAskedSlots, 2 * slots_.size()), Slot{0, 0});
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.mark == 0) continue;
            std::size_t i = s.mark & mask;
            while (slots_[i].mark != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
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

constexpr uint32_t kUnvisited = ~0u;

struct GridMemo {
    uint32_t grid = 0;
    uint64_t used = 0;         // the pass that last used it, to replace the least recent
    uint64_t header_pass = 0;  // the pass in which the header was last compared
    Header header{};
    uint32_t columns = 0, rows = 0;
    // Per cell index, its ranges in `cell_ranges` (first, or kUnvisited, and count): taken into
    // the mirror together with every byte they cover.
    std::vector<uint32_t> cell_first, cell_count;
    std::vector<Range> cell_ranges;
    std::unordered_map<uint32_t, std::unique_ptr<MirrorPage>> pages;  // by page index
    std::vector<Span> spans;                                          // the answers' runs
    Answers answers;
    Asked asked;

    // Forgets every answer and every byte taken.
    void forget(const Header& h, uint32_t cell_columns, uint32_t cell_rows) {
        header = h;
        columns = cell_columns;
        rows = cell_rows;
        cell_first.assign(static_cast<std::size_t>(cell_columns) * cell_rows, kUnvisited);
        cell_count.assign(cell_first.size(), 0);
        cell_ranges.clear();
        for (auto& [index, page] : pages) page->taken.fill(0);
        spans.clear();
        answers.clear();
    }
    MirrorPage* page_of(uint32_t index) {
        const auto it = pages.find(index);
        return it == pages.end() ? nullptr : it->second.get();
    }
    MirrorPage& page_for(uint32_t index) {
        std::unique_ptr<MirrorPage>& page = pages[index];
        if (!page) page = std::make_unique<MirrorPage>();
        return *page;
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

// Sorts `ranges` and merges them into `spans`, ranges closer than kSpanGap with the bytes
// between them.
void merge(std::vector<Range>& ranges, std::vector<Range>& spans) {
    std::sort(ranges.begin(), ranges.end(), [](const Range& x, const Range& y) { return x.offset < y.offset; });
    spans.clear();
    for (const Range& r : ranges) {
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
}

// Cuts `spans` at the mirror's pages.
void cut_at_pages(const std::vector<Range>& spans, std::vector<Range>& pieces) {
    pieces.clear();
    for (Range s : spans)
        while (s.size != 0) {
            const uint32_t size = std::min(s.size, kPageBytes - s.offset % kPageBytes);
            pieces.push_back({s.offset, size});
            s.offset += size;
            s.size -= size;
        }
}

// The runs of granules of a piece (which lies in one page) whose taken bit is `bit`, each
// given to `f` as (first granule in the page, count); `f` answers whether to go on.
template <class F>
bool each_run(const MirrorPage& page, const Range& r, bool bit, F f) {
    const uint32_t first = r.offset % kPageBytes / kGranule, end = (r.offset % kPageBytes + r.size - 1) / kGranule + 1;
    for (uint32_t w = first / 64; w * 64 < end; w++) {
        const uint32_t lo = std::max(first, w * 64) - w * 64, hi = std::min(end, w * 64 + 64) - w * 64;
        const uint64_t span = (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
        uint64_t bits = (bit ? page.taken[w] : ~page.taken[w]) & span;
        while (bits != 0) {
            const uint32_t start = static_cast<uint32_t>(__builtin_ctzll(bits));
            const uint64_t rest = ~(bits >> start);
            const uint32_t count = rest == 0 ? 64 - start : static_cast<uint32_t>(__builtin_ctzll(rest));
            if (!f(w * 64 + start, count)) return false;
            bits &= count == 64 ? 0 : ~(((uint64_t{1} << count) - 1) << start);
        }
    }
    return true;
}

// Whether every granule of `pieces` already in the mirror still holds what memory holds.
bool taken_current(const uint8_t* rdram, GridMemo& g, const std::vector<Range>& pieces) {
    for (const Range& r : pieces) {
        const MirrorPage* page = g.page_of(r.offset / kPageBytes);
        if (page == nullptr) continue;
        const uint8_t* base = rdram + (r.offset - r.offset % kPageBytes);
        const bool same = each_run(*page, r, true, [&](uint32_t i, uint32_t n) {
            return std::memcmp(base + i * kGranule, page->bytes.data() + i * kGranule, n * kGranule) == 0;
        });
        if (!same) return false;
    }
    return true;
}

// Copies into the mirror every granule of `pieces` not yet in it, and appends the pieces with
// their copies to `out`.
void take(const uint8_t* rdram, GridMemo& g, const std::vector<Range>& pieces, std::vector<Span>& out) {
    for (const Range& r : pieces) {
        MirrorPage& page = g.page_for(r.offset / kPageBytes);
        const uint8_t* base = rdram + (r.offset - r.offset % kPageBytes);
        each_run(page, r, false, [&](uint32_t i, uint32_t n) {
            std::memcpy(page.bytes.data() + i * kGranule, base + i * kGranule, n * kGranule);
            for (uint32_t k = i; k < i + n; k++) page.taken[k / 64] |= uint64_t{1} << (k % 64);
            return true;
        });
        out.push_back({r.offset, r.size, page.bytes.data() + r.offset % kPageBytes});
    }
}

// Compares the header once per pass; another header (or another cell count) forgets everything.
void check_header(uint8_t* rdram, GridMemo& g, uint64_t pass) {
    if (g.header_pass == pass) return;
    g.header_pass = pass;
    const Header h = read_header(rdram, g.grid);
    const uint32_t columns = recomp::mem_u16(rdram, g.grid + mem::collision_grid::columns);
    const uint32_t rows = recomp::mem_u16(rdram, g.grid + mem::collision_grid::rows);
    if (h != g.header || static_cast<std::size_t>(columns) * rows != g.cell_first.size()) g.forget(h, columns, rows);
}

// Whether the bytes an answer's cast read are as they were, compared once per pass. False when
// one differs from memory: then everything of the grid has been forgotten.
bool answer_current(const uint8_t* rdram, GridMemo& g, Answer& a, uint64_t pass) {
    if (a.checked_pass == pass) return true;
    const Span* s = g.spans.data() + a.first_span;
    for (uint32_t i = 0; i < a.spans; i++)
        if (std::memcmp(rdram + s[i].offset, s[i].copy, s[i].size) != 0) {
            g.forget(g.header, g.columns, g.rows);
            return false;
        }
    a.checked_pass = pass;
    return true;
}

// Takes the bytes the cells of `r` read into the mirror (those of cells visited before only
// where they are not in it yet) and appends their spans to `out`. Cells visited before keep
// the ranges they had: their bytes, which decide those ranges, are found as they were, or
// everything is forgotten and every cell's ranges are read afresh. False, with nothing
// taken, when a cell or what it lists lies outside usable memory: such a cast is not
// remembered (it stops the program as it reads there).
bool visit(uint8_t* rdram, GridMemo& g, const CellRange& r, std::vector<Span>& out) {
    if (r.col0 > r.col1 || r.row0 > r.row1) return true;
    const uint32_t triangles = mem_u32(rdram, g.grid + mem::collision_grid::triangles);
    thread_local std::vector<Range> ranges, fresh, spans, pieces, one, merged;
    struct Fresh {
        uint32_t index;
        std::size_t begin, end;  // of its ranges in `fresh`
    };
    thread_local std::vector<Fresh> cells;
    for (int attempt = 0; attempt < 2; attempt++) {
        ranges.clear();
        fresh.clear();
        cells.clear();
        for (int32_t col = r.col0; col <= r.col1; col++)
            for (int32_t row = r.row0; row <= r.row1; row++) {
                // The range lies in the grid, so this is the index GridGetCell clamps to.
                const uint32_t index = g.columns * static_cast<uint32_t>(row) + static_cast<uint32_t>(col);
                if (index >= g.cell_first.size()) return false;
                if (const uint32_t first = g.cell_first[index]; first != kUnvisited) {
                    const auto at = g.cell_ranges.begin() + first;
                    ranges.insert(ranges.end(), at, at + g.cell_count[index]);
                    continue;
                }
                const uint32_t cell = grid_cell(rdram, g.grid, col, row);
                if ((cell & 3u) != 0 || !readable(cell, mem::collision_cell::size)) return false;
                // A cell's ranges are kept merged: an answer sorts a few per cell.
                one.clear();
                if (!cell_ranges(rdram, cell, triangles, one)) return false;
                merge(one, merged);
                const std::size_t begin = fresh.size();
                fresh.insert(fresh.end(), merged.begin(), merged.end());
                cells.push_back({index, begin, fresh.size()});
            }
        ranges.insert(ranges.end(), fresh.begin(), fresh.end());
        merge(ranges, spans);
        cut_at_pages(spans, pieces);
        if (!taken_current(rdram, g, pieces)) {
            g.forget(g.header, g.columns, g.rows);
            continue;
        }
        take(rdram, g, pieces, out);
        for (const Fresh& c : cells) {
            g.cell_first[c.index] = static_cast<uint32_t>(g.cell_ranges.size());
            g.cell_count[c.index] = static_cast<uint32_t>(c.end - c.begin);
            g.cell_ranges.insert(g.cell_ranges.end(), fresh.begin() + static_cast<std::ptrdiff_t>(c.begin),
                                 fresh.begin() + static_cast<std::ptrdiff_t>(c.end));
        }
        return true;
    }
    return false;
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
    if (Answer* known = g.answers.find(key, h)) {
        if (answer_current(rdram, g, *known, m.pass)) return known->state == 2;
    } else if (!g.asked.again(h, m.pass)) {
        return cast_now(rdram, ctx, grid, from, to, radius);
    }

    const V3 p = load3(rdram, from), q = load3(rdram, to);
    const CellRange r = cast_cells(rdram, grid, p, sub3(q, p), word_float(radius));
    thread_local std::vector<Span> spans;
    spans.clear();
    if (!visit(rdram, g, r, spans)) return cast_now(rdram, ctx, grid, from, to, radius);
    const bool blocked = cast_now(rdram, ctx, grid, from, to, radius);
    if (g.answers.full()) {
        g.answers.clear();
        g.spans.clear();
    }
    g.answers.add({key, static_cast<uint32_t>(g.spans.size()), static_cast<uint32_t>(spans.size()), m.pass, static_cast<uint8_t>(blocked ? 2 : 1)}, h);
    g.spans.insert(g.spans.end(), spans.begin(), spans.end());
    return blocked;
}

}  // namespace objects

}  // namespace game
