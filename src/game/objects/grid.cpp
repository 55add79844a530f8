// The collision grid: the cell of a position, the cells a square around a point or a body
// covers, the clamped and the checked lookup of a cell, and the swept-sphere casts through
// the cells.
// Cell coordinates are signed 16-bit values; positions map to cells by truncation toward
// zero, so a position less than one cell before the origin still lands in column or row 0.
#include <cmath>

#include "crash/crash.h"
#include "objects/local.h"
#include "objects/objects.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

int16_t& half(uint8_t* rdram, uint32_t a) { return recomp::mem_s16(rdram, a); }
int32_t columns_of(uint8_t* rdram, uint32_t grid) { return recomp::mem_u16(rdram, grid + mem::collision_grid::columns); }
int32_t rows_of(uint8_t* rdram, uint32_t grid) { return recomp::mem_u16(rdram, grid + mem::collision_grid::rows); }

// The truncated cell coordinate of `offset` along an axis, kept to its low 16 bits.
int16_t cell_coordinate(float offset, float size) { return static_cast<int16_t>(recomp::trunc_w_s(offset / size)); }

// Writes the cell of `pos` and answers whether it lies in the grid.
bool cell_at(uint8_t* rdram, uint32_t grid, uint32_t pos, uint32_t col, uint32_t row) {
    half(rdram, col) = cell_coordinate(ld(rdram, pos) - ld(rdram, grid + mem::collision_grid::origin_x), ld(rdram, grid + mem::collision_grid::cell_x));
    half(rdram, row) =
        cell_coordinate(ld(rdram, pos + 8) - ld(rdram, grid + mem::collision_grid::origin_z), ld(rdram, grid + mem::collision_grid::cell_z));
    const int32_t c = half(rdram, col), r = half(rdram, row);
    return c >= 0 && c < columns_of(rdram, grid) && r >= 0 && r < rows_of(rdram, grid);
}

// The cells of the square of half-size h around `centre` in the ground plane, stored as
// halfwords in the order col0, row0, col1, row1. Only the outer sides are limited: a square
// off the grid leaves a crossed (empty) range.
void store_range(uint8_t* rdram, uint32_t grid, uint32_t centre, float h, uint32_t col0, uint32_t row0, uint32_t col1,
                 uint32_t row1) {
    const float dx = ld(rdram, centre) - ld(rdram, grid + mem::collision_grid::origin_x);
    const float dz = ld(rdram, centre + 8) - ld(rdram, grid + mem::collision_grid::origin_z);
    const float sx = ld(rdram, grid + mem::collision_grid::cell_x), sz = ld(rdram, grid + mem::collision_grid::cell_z);
    half(rdram, col0) = cell_coordinate(dx - h, sx);
    half(rdram, row0) = cell_coordinate(dz - h, sz);
    half(rdram, col1) = cell_coordinate(dx + h, sx);
    half(rdram, row1) = cell_coordinate(dz + h, sz);

    const int32_t columns = columns_of(rdram, grid), rows = rows_of(rdram, grid);
    if (half(rdram, col0) < 0) half(rdram, col0) = 0;
    if (half(rdram, row0) < 0) half(rdram, row0) = 0;
    if (half(rdram, col1) >= columns) half(rdram, col1) = static_cast<int16_t>(columns - 1);
    if (half(rdram, row1) >= rows) half(rdram, row1) = static_cast<int16_t>(rows - 1);
}

}  // namespace

namespace objects {

bool cast_callees_unpatched() {
    return abi::unpatched({Vec3Set, Vec3Sub, GridCellRange, Vec2Length, sqrtf, GridGetCell, Vec3Dot,
                           SphereSweepTriangle, TrianglePointInside, Vec3Copy});
}

CellRange cast_cells(uint8_t* rdram, uint32_t grid, V3 from, V3 move, float radius) {
    const float h = (std::sqrt(move.x * move.x + move.z * move.z) + radius) + ld(rdram, mem::cell_range_margin);
    const float dx = from.x - ld(rdram, grid + mem::collision_grid::origin_x), dz = from.z - ld(rdram, grid + mem::collision_grid::origin_z);
    const float sx = ld(rdram, grid + mem::collision_grid::cell_x), sz = ld(rdram, grid + mem::collision_grid::cell_z);
    CellRange r{cell_coordinate(dx - h, sx), cell_coordinate(dz - h, sz), cell_coordinate(dx + h, sx),
                cell_coordinate(dz + h, sz)};
    const int32_t columns = columns_of(rdram, grid), rows = rows_of(rdram, grid);
    if (r.col0 < 0) r.col0 = 0;
    if (r.row0 < 0) r.row0 = 0;
    if (r.col1 >= columns) r.col1 = static_cast<int16_t>(columns - 1);
    if (r.row1 >= rows) r.row1 = static_cast<int16_t>(rows - 1);
    return r;
}

uint32_t grid_cell(uint8_t* rdram, uint32_t grid, int32_t col_in, int32_t row_in) {
    int16_t col = static_cast<int16_t>(col_in), row = static_cast<int16_t>(row_in);
    const int32_t columns = columns_of(rdram, grid), rows = rows_of(rdram, grid);
    if (col < 0) col = 0;
    if (row < 0) row = 0;
    if (col >= columns) col = static_cast<int16_t>(columns - 1);
    if (row >= rows) row = static_cast<int16_t>(rows - 1);
    const uint32_t index = static_cast<uint32_t>(columns) * static_cast<uint32_t>(row) + static_cast<uint32_t>(col);
    return mem_u32(rdram, grid + mem::collision_grid::cells) + index * mem::collision_cell::size;
}

}  // namespace objects

namespace {

enum class Cast { ray, segment };

typedef int32_t Int4 __attribute__((vector_size(16)));

// Lanes 0 to 2 of four rows, one vector per column: the x, y and z of four vectors read as rows.
void columns_of_rows(const Float4 (&rows)[4], Float4& x, Float4& y, Float4& z) {
    const Float4 xy01 = __builtin_shuffle(rows[0], rows[1], Int4{0, 4, 1, 5});
    const Float4 xy23 = __builtin_shuffle(rows[2], rows[3], Int4{0, 4, 1, 5});
    const Float4 zw01 = __builtin_shuffle(rows[0], rows[1], Int4{2, 6, 3, 7});
    const Float4 zw23 = __builtin_shuffle(rows[2], rows[3], Int4{2, 6, 3, 7});
    x = __builtin_shuffle(xy01, xy23, Int4{0, 1, 4, 5});
    y = __builtin_shuffle(xy01, xy23, Int4{2, 3, 6, 7});
    z = __builtin_shuffle(zw01, zw23, Int4{0, 1, 4, 5});
}

// The part of the swept-sphere test that needs only a triangle's normal and first vertex, for
// up to four triangles of a cell's list at once: the ray's facing test and sweep_face's end
// heights d0 and d1, each lane in the same operations as the exact test, so that a triangle
// rejected here is one the exact test rejects at the same comparison (a NaN rejects nothing).
// The exact test, in list order, decides every triangle not rejected, from the end heights
// worked out here (the same values it would work out).
//
// It reads ahead of the game's order (the next triangles of the list, before the exact test
// has passed over the ones before them), and reads the normal and the vertex as rows of four
// floats, each with the word after it. A triangle whose index, record or first vertex (with
// that word) is not all in usable memory is left to the exact test: read in the game's order,
// it stops the program only where the game's cast would.
struct Screen {
    Float4 px, py, pz, mx, my, mz, radius;
    bool ray;
    uint32_t triangles;
    bool all_triangles_readable;  // whatever a list's indices, every record lies in usable memory

    // Each value in every lane as it is (a sum with zero would turn -0 into +0).
    static Float4 every(float f) { return Float4{f, f, f, f}; }

    Screen(V3 p, V3 move, float r, bool is_ray, uint32_t triangle_array)
        : px(every(p.x)), py(every(p.y)), pz(every(p.z)), mx(every(move.x)), my(every(move.y)), mz(every(move.z)),
          radius(every(r)), ray(is_ray), triangles(triangle_array),
          all_triangles_readable(readable(triangle_array, mem::collision_triangle::size * 0x10000u)) {}

    // What the screen worked out for four triangles: the sphere's point nearest each plane at
    // the start, the end heights, and the triangles it could not read.
    struct Lanes {
        Float4 qx, qy, qz, d0, d1;
        uint32_t unread;

        // sweep_face's answer for lane i, which passed the facing and height tests.
        FaceSweep sweep(uint32_t i, V3 move) const {
            const float s = magnitude(d1[i]) + d0[i];
            const float t = s > 0.0f ? magnitude(d0[i]) / s : s;
            return {d1[i], true, {t * move.x + qx[i], t * move.y + qy[i], t * move.z + qz[i]}};
        }
    };

    // A bit per triangle of the `n` (at most four) whose indices start at `indices`, in list
    // order, for those the exact test must still see.
    uint32_t open(uint8_t* rdram, uint32_t indices, uint32_t n, Lanes& out) const {
        const uint32_t lanes = (1u << n) - 1;
        // The four halfwords lie in the four words from the one holding the first.
        if (!readable(indices & ~3u, 16)) {
            out.unread = lanes;
            return lanes;
        }
        Float4 normals[4]{}, firsts[4]{};
        uint32_t unread = 0;
#pragma GCC unroll 4
        for (uint32_t i = 0; i < 4; i++) {
            if (i == n) break;
            const uint32_t tri = triangles + mem::collision_triangle::size * recomp::mem_u16(rdram, indices + 2 * i);
            if (!all_triangles_readable && !readable(tri, mem::collision_triangle::normal + 16)) {
                unread |= 1u << i;
                continue;
            }
            const uint32_t v0 = mem_u32(rdram, tri + mem::collision_triangle::v0);
            if (!readable(v0, 16)) {
                unread |= 1u << i;
                continue;
            }
            normals[i] = load_row(rdram, tri + mem::collision_triangle::normal);
            firsts[i] = load_row(rdram, v0);
        }
        Float4 nx, ny, nz, vx, vy, vz;
        columns_of_rows(normals, nx, ny, nz);
        columns_of_rows(firsts, vx, vy, vz);
        const Float4 qx = px - nx * radius, qy = py - ny * radius, qz = pz - nz * radius;
        const Float4 ex = qx + mx, ey = qy + my, ez = qz + mz;
        const Float4 d0 = ((qx - vx) * nx + (qy - vy) * ny) + (qz - vz) * nz;
        const Float4 d1 = ((ex - vx) * nx + (ey - vy) * ny) + (ez - vz) * nz;
        out = {qx, qy, qz, d0, d1, unread};
        Int4 rejected = (d0 < 0.0f) | (d1 > 0.0f);
        if (ray) rejected |= ((mx * nx + my * ny) + mz * nz) > 0.0f;
        Int4 kept = ~rejected & Int4{1, 2, 4, 8};
        kept |= __builtin_shuffle(kept, Int4{2, 3, 0, 1});
        kept |= __builtin_shuffle(kept, Int4{1, 0, 3, 2});
        return ((static_cast<uint32_t>(kept[0]) & lanes) | unread);
    }
};

// The cast with its callees called directly, on values: the same arithmetic as the calls,
// taken only while none of the callees has anything patched in its place (a mod's
// replacement or hook, a test double), so that what the cast computes is what the calls
// would have answered. The stack temporaries the calls pass between them are not written.
uint32_t cast_direct(uint8_t* rdram, uint32_t grid, uint32_t from, uint32_t to, uint32_t radius_bits,
                     uint32_t hit_point, uint32_t hit_normal, Cast kind, bool skip_flagged) {
    for (const uint32_t out : {hit_point, hit_normal})
        if (out != 0)
            for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, out + i) = 0;
    if (kind == Cast::ray && grid == 0) return 0;

    const V3 p = load3(rdram, from);
    const V3 move = sub3(load3(rdram, to), p);
    const float radius = word_float(radius_bits);
    const CellRange range = cast_cells(rdram, grid, p, move, radius);
    const uint32_t triangles = mem_u32(rdram, grid + mem::collision_grid::triangles);
    const Screen screen(p, move, radius, kind == Cast::ray, triangles);
    // The range lies in the grid, where GridGetCell's clamps change nothing.
    const uint32_t cells = mem_u32(rdram, grid + mem::collision_grid::cells), columns = static_cast<uint32_t>(columns_of(rdram, grid));
    for (int32_t col = range.col0; col <= range.col1; col++)
        for (int32_t row = range.row0; row <= range.row1; row++) {
            const uint32_t cell = cells + (columns * static_cast<uint32_t>(row) + static_cast<uint32_t>(col)) * mem::collision_cell::size;
            const uint32_t list = mem_u32(rdram, cell + mem::collision_cell::triangles);
            const uint32_t count = recomp::mem_u16(rdram, cell + mem::collision_cell::triangle_count);
            for (uint32_t first = 0; first < count; first += 4) {
                Screen::Lanes lanes;
                for (uint32_t open = screen.open(rdram, list + 2 * first, count - first < 4 ? count - first : 4, lanes); open != 0;
                     open &= open - 1) {
                    const uint32_t lane = static_cast<uint32_t>(__builtin_ctz(open)), k = first + lane;
                    const uint32_t tri = triangles + mem::collision_triangle::size * recomp::mem_u16(rdram, list + 2 * k);
                    const bool screened = (lanes.unread >> lane & 1u) == 0;
                    if (kind == Cast::ray) {
                        if (skip_flagged && (recomp::mem_u16(rdram, tri + mem::collision_triangle::flags) & mem::collision_triangle::cast_skip) != 0) continue;
                        if (!screened && dot3(move, load3(rdram, tri + mem::collision_triangle::normal)) > 0.0f) continue;
                    } else {
                        const uint32_t surface = recomp::mem_u16(rdram, tri + mem::collision_triangle::kind) & 0x1Fu;
                        if (surface == 1 || surface == 2) continue;
                    }
                    const FaceSweep s = screened ? lanes.sweep(lane, move) : sweep_face(rdram, p, move, radius, tri, true);
                    if (!s.reaches_plane || !point_in_triangle(rdram, s.crossing, tri)) continue;
                    if (hit_point != 0) store3(rdram, hit_point, s.crossing);
                    if (hit_normal != 0)
                        for (uint32_t i = 0; i < 12; i += 4) mem_u32(rdram, hit_normal + i) = mem_u32(rdram, tri + mem::collision_triangle::normal + i);
                    return 1;
                }
            }
        }
    return 0;
}

// The swept sphere from `from` to `to` against the triangles of the cells around the start;
// the first hit in column, row and list order wins.
uint32_t cast(uint8_t* rdram, recomp_context* ctx, Cast kind) {
    const uint32_t grid = abi::arg(rdram, ctx, 0), from = abi::arg(rdram, ctx, 1), to = abi::arg(rdram, ctx, 2);
    const uint32_t radius = abi::arg(rdram, ctx, 3), hit_point = abi::arg(rdram, ctx, 4), hit_normal = abi::arg(rdram, ctx, 5);
    const bool skip_flagged = kind == Cast::ray && static_cast<int16_t>(abi::arg(rdram, ctx, 6)) != 0;
    if (cast_callees_unpatched()) return cast_direct(rdram, grid, from, to, radius, hit_point, hit_normal, kind, skip_flagged);

    if (hit_point != 0) call_game(rdram, ctx, Vec3Set, {hit_point, 0, 0, 0});
    if (hit_normal != 0) call_game(rdram, ctx, Vec3Set, {hit_normal, 0, 0, 0});
    if (kind == Cast::ray && grid == 0) return 0;

    StackFrame frame(ctx, 48);
    const uint32_t move = frame.base(), crossing = move + 16, end_height = crossing + 12, bounds = end_height + 4;
    call_game(rdram, ctx, Vec3Sub, {move, to, from});
    call_game(rdram, ctx, GridCellRange, {grid, from, move, radius, bounds, bounds + 2, bounds + 4, bounds + 6});
    const int32_t col0 = half(rdram, bounds), row0 = half(rdram, bounds + 2);
    const int32_t col1 = half(rdram, bounds + 4), row1 = half(rdram, bounds + 6);
    const uint32_t triangles = mem_u32(rdram, grid + mem::collision_grid::triangles);

    for (int32_t col = col0; col <= col1; col++)
        for (int32_t row = row0; row <= row1; row++) {
            const uint32_t cell = call_game(rdram, ctx, GridGetCell, {grid, static_cast<uint32_t>(col),
                                                                      static_cast<uint32_t>(row)});
            const uint32_t list = mem_u32(rdram, cell + mem::collision_cell::triangles);
            const uint32_t count = recomp::mem_u16(rdram, cell + mem::collision_cell::triangle_count);
            for (uint32_t k = 0; k < count; k++) {
                const uint32_t tri = triangles + mem::collision_triangle::size * recomp::mem_u16(rdram, list + 2 * k);
                if (kind == Cast::ray) {
                    if (skip_flagged && (recomp::mem_u16(rdram, tri + mem::collision_triangle::flags) & mem::collision_triangle::cast_skip) != 0) continue;
                    if (call_f(rdram, ctx, Vec3Dot, {move, tri + mem::collision_triangle::normal}) > 0.0f) continue;
                } else {
                    const uint32_t surface = recomp::mem_u16(rdram, tri + mem::collision_triangle::kind) & 0x1Fu;
                    if (surface == 1 || surface == 2) continue;
                }
                if (call_game(rdram, ctx, SphereSweepTriangle, {from, move, radius, tri, end_height, crossing}) == 0)
                    continue;
                if (hit_point != 0) call_game(rdram, ctx, Vec3Copy, {crossing, hit_point});
                if (hit_normal != 0) call_game(rdram, ctx, Vec3Copy, {tri + mem::collision_triangle::normal, hit_normal});
                return 1;
            }
        }
    return 0;
}

}  // namespace

GAME_FUNC(GridCellRange) {
    const uint32_t grid = abi::arg(rdram, ctx, 0), centre = abi::arg(rdram, ctx, 1), extent = abi::arg(rdram, ctx, 2);
    const float radius = arg_f(rdram, ctx, 3);
    const uint32_t col0 = abi::arg(rdram, ctx, 4), row0 = abi::arg(rdram, ctx, 5), col1 = abi::arg(rdram, ctx, 6),
                   row1 = abi::arg(rdram, ctx, 7);
    StackFrame frame(ctx, 8);
    const uint32_t pair = frame.base();
    mem_u32(rdram, pair) = mem_u32(rdram, extent);
    mem_u32(rdram, pair + 4) = mem_u32(rdram, extent + 8);
    const float h = (call_f(rdram, ctx, Vec2Length, {pair}) + radius) + ld(rdram, mem::cell_range_margin);
    store_range(rdram, grid, centre, h, col0, row0, col1, row1);
}

// The cells a body can touch during its next displacement: the square around its position
// whose half-size covers its radius and its ground-plane speed.
GAME_FUNC(GridCellRangeBody) {
    const uint32_t grid = abi::arg(rdram, ctx, 0), body = abi::arg(rdram, ctx, 1);
    const uint32_t col0 = abi::arg(rdram, ctx, 2), row0 = abi::arg(rdram, ctx, 3), col1 = abi::arg(rdram, ctx, 4),
                   row1 = abi::arg(rdram, ctx, 5);
    StackFrame frame(ctx, 8);
    const uint32_t pair = frame.base();
    mem_u32(rdram, pair) = mem_u32(rdram, body + mem::collision_body::velocity);
    mem_u32(rdram, pair + 4) = mem_u32(rdram, body + mem::collision_body::velocity + 8);
    const float h = (ld(rdram, body + mem::collision_body::radius) + call_f(rdram, ctx, Vec2Length, {pair})) +
                    ld(rdram, mem::body_range_margin);
    store_range(rdram, grid, body + mem::collision_body::position, h, col0, row0, col1, row1);
}

GAME_FUNC(GridCellAt) {
    const uint32_t col = abi::arg(rdram, ctx, 2), row = abi::arg(rdram, ctx, 3);
    if (!cell_at(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), col, row)) {
        half(rdram, row) = 0;
        half(rdram, col) = 0;
    }
}

GAME_FUNC(GridCellAtChecked) {
    abi::ret(ctx, cell_at(rdram, abi::arg(rdram, ctx, 0), abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2), abi::arg(rdram, ctx, 3)) ? 1 : 0);
}

// A triangle is tested only when the segment runs against or along its front face, and may
// be passed over by its 0x0200 flag.
GAME_FUNC(RayCastCollision) { abi::ret(ctx, cast(rdram, ctx, Cast::ray)); }

// Every facing is tested; surfaces of kind 1 and 2 are passed over.
GAME_FUNC(SegmentHitsGrid) { abi::ret(ctx, cast(rdram, ctx, Cast::segment)); }

GAME_FUNC(GridGetCell) {
    const int32_t col = static_cast<int32_t>(abi::arg(rdram, ctx, 1)), row = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    abi::ret(ctx, grid_cell(rdram, abi::arg(rdram, ctx, 0), col, row));
}

GAME_FUNC(GridCellIndex) {
    const uint32_t grid = abi::arg(rdram, ctx, 0);
    const int16_t col = static_cast<int16_t>(abi::arg(rdram, ctx, 1)), row = static_cast<int16_t>(abi::arg(rdram, ctx, 2));
    const int32_t columns = columns_of(rdram, grid), rows = rows_of(rdram, grid);
    if (col < 0 || row < 0 || col >= columns || row >= rows) crash_from(rdram, ctx, fn::GridCellIndex);
    const uint32_t index = static_cast<uint32_t>(columns) * static_cast<uint32_t>(row) + static_cast<uint32_t>(col);
    abi::ret(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(index))));
}

}  // namespace game
