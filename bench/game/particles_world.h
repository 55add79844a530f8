/*
 * Builds one particle world in console memory and holds the starting values that a plain C++ copy
 * of it can share. starts() draws the emitters' and particles' initial state from a fixed seed,
 * and game_scene() plants constants, grid and texture records, then creates the system, emitters
 * and particles through the game's own functions. That happens on the first call; later calls
 * return the same scene and ignore their options. A frame is then run by pointing kDlp at kDl and
 * calling the game with the scene's context, with refresh_game_lives() called from time to time
 * during long runs.
 */
#pragma once
// The particle system the benchmarks share: 16 emitters, 8 of them moving their sphere bodies
// over a 32 x 32-cell floor grid, 384 live particles (16 heads and 368 visible particles),
// each head's delta pulling its whole chain and each particle's colour delta on itself, half
// the emitters with a floor; its records at fixed console addresses below 8 MiB, its display
// list at 0x80400000.
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "console_context.h"
#include "heap/heap.h"
#include "kit.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "memory/memory.h"

namespace benchparticles {

namespace o = game::objects;

// With a head for each emitter, 16 * (23 + 1) makes the 384 particles that ParticleSystemCreate is
// given room for.
constexpr int kEmitters = 16, kPerEmitter = 23, kCells = 32;
// The tables are spaced for 32 x 32 cells: triangles take 0x10000 bytes, vertices 0x18000, cells
// 0x5000 and lists 0x1000. Vertices are the tightest: at 96 bytes a cell, a 37 x 37 grid would run
// into kCellArray. The heap ends exactly where the display list begins.
constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000, kSystem = 0x80100000, kGrid = 0x80101000,
                   kTris = 0x80110000, kVerts = 0x80130000, kCellArray = 0x80150000, kLists = 0x80160000,
                   kProfile = 0x80170000, kItem = 0x80170100, kHeader = 0x80170200, kIds = 0x80170300,
                   kView = 0x80170400, kDlp = 0x80170500, kDl = 0x80400000;
// Planted as emitter_gravity for the game and added directly by the host's body step, so both
// sides fall alike.
constexpr float kGravity = -0.01f;

inline void wf(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }

// Takes its argument from f12 and leaves the result in f0, where MIPS callers expect a float
// passed and returned. host_cos() does the same.
inline void host_sin(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12))); }
inline void host_cos(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::cos(recomp::fpr_float(ctx, 12))); }
// The engine's texture builders: one marker command each (the first words planted below).
inline uint32_t g_prepare_word = 0xAAAA0000, g_texture_word = 0xBBBB0000;
// Writes one 8-byte command at the list pointer in a0, with a1 as its second word, and returns the
// pointer moved past it in v0, so the caller carries on from there.
inline void marker(recomp_context* ctx, uint32_t w0) {
    uint8_t* rdram = kit::rdram();
    const uint32_t dl = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    recomp::mem_u32(rdram, dl) = w0;
    recomp::mem_u32(rdram, dl + 4) = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    recomp::set_gpr32(ctx, reg::v0, dl + 8);
}
inline void prepare(uint8_t*, recomp_context* ctx) { marker(ctx, g_prepare_word); }
inline void load_texture(uint8_t*, recomp_context* ctx) { marker(ctx, g_texture_word); }
// Whatever item is asked for, the answer is the one record at kItem, which leads to the 64 x 32
// texture header.
inline void load_item(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, kItem); }
// A 64-bit result with the high word in v0 and the low word in v1. The time stands still at 12345,
// so runs don't depend on the real clock.
inline void clock(uint8_t*, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, 0);
    recomp::set_gpr32(ctx, reg::v1, 12345);
}

// Each emitter's starting state, shared by both sides.
struct Start {
    // In starts() the first 8 emitters move and the last 8 have no_depth, so the moving ones all
    // fall in the depth pass; the even ones have a floor.
    bool moving, floor, no_depth;
    std::array<float, 3> body_pos, body_vel;
    std::vector<std::array<float, 3>> pos, vel;
};

inline std::vector<Start>& starts() {
    static std::vector<Start> s = [] {
        std::vector<Start> v;
        // A fixed seed gives the same world on every run. All values come from this one sequence,
        // and braces evaluate left to right, so adding or reordering a draw changes everything
        // after it.
        std::mt19937 rng(16);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kEmitters; i++) {
            // Bodies start between 4 and 28 on a grid 32 units wide and 2 to 3 units up, clear of
            // the floor and of the edges.
            Start st{i < 8, i % 2 == 0, i >= 8, {4 + 24 * unit(rng), 2 + unit(rng), 4 + 24 * unit(rng)},
                     {unit(rng) - 0.5f, 0, unit(rng) - 0.5f}, {}, {}};
            for (int k = 0; k < kPerEmitter; k++) {
                st.pos.push_back({16 * unit(rng), 0.5f + 4 * unit(rng), 16 * unit(rng)});
                st.vel.push_back({0.1f * (unit(rng) - 0.5f), 0.1f * unit(rng), 0.1f * (unit(rng) - 0.5f)});
            }
            v.push_back(st);
        }
        return v;
    }();
    return s;
}

// ---- The game side ----

struct Game {
    kit::Doubles doubles;
    recomp_context ctx;
    uint32_t emitters[kEmitters] = {};
};

// How the particles join a benchmark's world: as the particle benchmark has them (host sine
// and cosine, their own heap, marker words from the texture builders), or into a world that
// plants the game's trigonometry, owns the heap and wants real commands.
struct Options {
    // When false, the caller must already have loaded the game's functions and set up the heap,
    // since game_scene() then does neither.
    bool own_world = true;
    uint32_t prepare_word = 0xAAAA0000, texture_word = 0xBBBB0000;
};

// Builds the scene once and keeps it for the life of the process; the Game is never freed, so its
// context and doubles stay valid between benchmarks.
inline Game& game_scene(const Options& options = {}) {
    static Game* g = [&] {
        auto* sc = new Game;
        uint8_t* rdram = kit::rdram();
        g_prepare_word = options.prepare_word;
        g_texture_word = options.texture_word;
        if (options.own_world) {
            kit::load_game_functions();
            sc->doubles.replace(game::sinf, host_sin);
            sc->doubles.replace(game::cosf, host_cos);
        }
        sc->doubles.at(0x800938B0, prepare);
        sc->doubles.at(0x80094104, load_texture);
        sc->doubles.at(0x80098D14, load_item);
        sc->doubles.at(0x800B9140, clock);
        sc->ctx = bench::console_context();
        recomp_context* ctx = &sc->ctx;
        auto call = [&](GameFunction f, std::initializer_list<uint32_t> args) { return game::call_game(rdram, ctx, f, args); };
        // Arguments travel as 32-bit words, so floats are passed by their bit pattern and not
        // converted to integers.
        auto bits = [](float f) { return game::abi::float_bits(f); };

        // Constants.
        const std::pair<uint32_t, float> floats[] = {
            {game::mem::vec2_min_divisor, 1e-6f}, {game::mem::vec3_min_divisor, 1e-6f}, {game::mem::vec4_min_divisor, 1e-6f},
            {0x800E4BA0, 3.14159265f / 180.0f}, {game::mem::body_range_margin, 0.5f}, {game::mem::move_to_threshold, 0.01f},
            {game::mem::world_high, 1000.0f}, {game::mem::world_low, -1000.0f}, {game::mem::damping_base_x, 1.0f}, {game::mem::damping_base_y, 1.0f},
            {game::mem::damping_base_z, 1.0f}, {game::mem::material_default, 0.75f}, {game::mem::damping_default, 1.0f},
            {game::mem::edge_det_negative, 1e-6f}, {game::mem::edge_det_positive, 1e-6f}, {game::mem::edge_param_limit, 1.0f},
            {game::mem::particle_start_size, 1.0f}, {game::mem::emitter_gravity, kGravity}, {game::mem::start_brightness, 1.0f},
            {game::mem::delta_multiplier, 1.0f}, {game::mem::colour_ceiling, 1.0f}, {game::mem::billboard_view_x, 0.0f},
            {game::mem::vertex_scale, 100.0f}, {game::mem::quad_corner_a, -1.0f}, {game::mem::quad_corner_b, 1.0f},
            {game::mem::brightness_threshold, 1.0f}, {game::mem::position_scale, 1.0f}};
        for (auto [a, v] : floats) wf(rdram, a, v);
        // These are read as doubles, unlike the floats above. The host side repeats several of
        // them as literals: 0.001 in the rest rule, 1.0 and -1.0 in the bounce, 0.01 for the size.
        recomp::store_f64(rdram, game::mem::rest_threshold, 0.001);
        recomp::store_f64(rdram, game::mem::surface_turn_threshold, 0.9);
        recomp::store_f64(rdram, game::mem::near_contact, 0.01);
        recomp::store_f64(rdram, game::mem::bounce_xz, 1.0);
        recomp::store_f64(rdram, game::mem::bounce_y, -1.0);
        recomp::store_f64(rdram, game::mem::size_scale, 0.01);
        for (uint32_t i = 0; i < 4; i++) {
            wf(rdram, game::mem::colour_byte_factors + 8 * i, 255.0f);
            wf(rdram, game::mem::colour_byte_factors + 8 * i + 4, 2147483648.0f);
        }
        recomp::mem_u16(rdram, game::mem::quad_pending) = 1;

        // The grid: two floor triangles per unit cell, each listed in its cell.
        for (uint32_t i = 0; i < 0x50; i += 4) recomp::mem_u32(rdram, kGrid + i) = 0;
        wf(rdram, kGrid + game::mem::collision_grid::cell_x, 1.0f);
        wf(rdram, kGrid + game::mem::collision_grid::cell_z, 1.0f);
        recomp::mem_u16(rdram, kGrid + game::mem::collision_grid::columns) = kCells;
        recomp::mem_u16(rdram, kGrid + game::mem::collision_grid::rows) = kCells;
        recomp::mem_u32(rdram, kGrid + game::mem::collision_grid::triangles) = kTris;
        recomp::mem_u32(rdram, kGrid + game::mem::collision_grid::cells) = kCellArray;
        recomp::mem_u32(rdram, kProfile) = 0;
        recomp::mem_u32(rdram, kProfile + 4) = 0x800E6AE0;  // the emitters' own material
        for (int row = 0; row < kCells; row++)
            for (int col = 0; col < kCells; col++) {
                const uint32_t index = static_cast<uint32_t>(row * kCells + col);
                const float x = static_cast<float>(col), z = static_cast<float>(row);
                const std::array<float, 3> corners[4] = {{x, 0, z}, {x + 1, 0, z}, {x + 1, 0, z + 1}, {x, 0, z + 1}};
                const int tri_corners[2][3] = {{0, 2, 1}, {0, 3, 2}};
                for (uint32_t t = 0; t < 2; t++) {
                    // Records are 32 bytes a triangle and 16 a vertex, with no vertex shared. Row
                    // 1, column 2 is cell 34: its triangles are 68 and 69, and the second one's
                    // first vertex is number 207, at 0x80130CF0.
                    const uint32_t tri = kTris + 32 * (2 * index + t);
                    for (uint32_t k = 0; k < 3; k++) {
                        const uint32_t v = kVerts + 16 * (6 * index + 3 * t + k);
                        for (uint32_t c = 0; c < 3; c++) wf(rdram, v + 4 * c, corners[tri_corners[t][k]][c]);
                        recomp::mem_u32(rdram, tri + 4 * k) = v;
                    }
                    wf(rdram, tri + game::mem::collision_triangle::normal, 0), wf(rdram, tri + game::mem::collision_triangle::normal + 4, 1), wf(rdram, tri + game::mem::collision_triangle::normal + 8, 0);
                    recomp::mem_u32(rdram, tri + game::mem::collision_triangle::profile) = kProfile;
                    recomp::mem_u32(rdram, tri + game::mem::collision_triangle::flags) = 0;
                    // Each cell's list is two 16-bit triangle numbers, 4 bytes in all; the highest
                    // number, 2047, fits easily.
                    recomp::mem_u16(rdram, kLists + 4 * index + 2 * t) = static_cast<uint16_t>(2 * index + t);
                }
                recomp::mem_u32(rdram, kCellArray + 20 * index + game::mem::collision_cell::triangles) = kLists + 4 * index;
                recomp::mem_u16(rdram, kCellArray + 20 * index + game::mem::collision_cell::triangle_count) = 2;
            }

        // A 64 x 32 texture, the heap, the system.
        recomp::mem_u32(rdram, kItem + 0x10) = kHeader;
        // Width and height; host_draw() has the same 64 and 32 written into its texture corners.
        recomp::mem_u8(rdram, kHeader + 4) = 64;
        recomp::mem_u8(rdram, kHeader + 5) = 32;
        recomp::mem_u32(rdram, kIds) = 1;
        kit::write_string(game::mem::failure_format, "%d");
        if (options.own_world) call(game::HeapInit, {kHeap, kHeapSize});
        call(game::ParticleSystemCreate, {kSystem, kGrid, 384, 1, kIds});
        // The view direction (0, 0, 1), which the host's billboard assumes.
        wf(rdram, kView, 0), wf(rdram, kView + 4, 0), wf(rdram, kView + 8, 1);

        for (int i = 0; i < kEmitters; i++) {
            const Start& st = starts()[static_cast<size_t>(i)];
            const uint32_t e = call(game::EmitterCreate, {kSystem, 30000, 0, 0, 0, 0, 0, 0, 0});
            sc->emitters[i] = e;
            if (st.moving) {
                call(game::EmitterSetFlags, {e, game::mem::particle_emitter::moves_body});
                // Position and velocity go straight into the emitter's sphere body, so the game
                // starts from the same numbers as HostEmitter.
                for (uint32_t c = 0; c < 3; c++) {
                    wf(rdram, e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::position + 4 * c, st.body_pos[c]);
                    wf(rdram, e + game::mem::particle_emitter::sphere_body + game::mem::collision_body::velocity + 4 * c, st.body_vel[c]);
                }
            }
            // The second argument is the bit pattern of 0.0f, the floor height host_move() tests
            // against.
            if (st.floor) call(game::EmitterSetFloor, {e, 0});
            if (st.no_depth) call(game::EmitterSetFlags, {e, game::mem::particle_emitter::no_depth});
            const uint32_t head = recomp::mem_u32(rdram, e + game::mem::particle_emitter::head);
            call(game::ParticleSetFlags, {head, 0x0140});
            // Pulls y down by 0.0005 with a multiplier of 1, the same delta the host gives its
            // heads.
            call(game::ParticleSetDelta, {head, 0, bits(-0.0005f), 0, bits(1.0f)});
            // Spawned last to first, so that the chain after the head reads 0, 1, 2, ...
            for (int k = kPerEmitter - 1; k >= 0; k--) {
                const uint32_t p = call(game::ParticleSpawn, {kSystem, e, 30000});
                call(game::ParticleSetFlags, {p, 0x0200});
                call(game::ParticleClearFlags, {p, 0x0020});
                const auto& pos = st.pos[static_cast<size_t>(k)];
                const auto& vel = st.vel[static_cast<size_t>(k)];
                // Position and velocity come from starts(), but size, colour and delta are
                // literals repeated in host_scene(); change them in both places or the two sides
                // stop doing the same work.
                call(game::ParticleSetPosition, {p, bits(pos[0]), bits(pos[1]), bits(pos[2])});
                call(game::ParticleSetVelocity, {p, bits(vel[0]), bits(vel[1]), bits(vel[2])});
                call(game::ParticleSetSize, {p, bits(0.5f), bits(0.5f)});
                call(game::ParticleSetColour, {p, bits(1.0f), bits(0.8f), bits(0.6f), bits(1.0f)});
                call(game::ParticleSetDelta, {p, bits(-0.0001f), bits(-0.0002f), bits(-0.0003f), 0});
            }
        }
        return sc;
    }();
    return *g;
}

// Lives back up now and then, so that nothing runs out however long the run.
inline void refresh_game_lives(uint8_t* rdram) {
    const uint32_t particles = recomp::mem_u32(rdram, kSystem + game::mem::particle_system::particles);
    // Walks all 384 slots of the particle array by stride, not by chain, so heads are refilled
    // too. The value has to fit a signed 16-bit field, whose limit is 32767.
    for (uint32_t k = 0; k < 384; k++) recomp::mem_s16(rdram, particles + game::mem::particle::size * k + game::mem::particle::life) = 30000;
    // Called without options, so the scene should exist already; otherwise this would build one
    // with the defaults.
    for (uint32_t e : game_scene().emitters) recomp::mem_s16(rdram, e + game::mem::particle_emitter::life) = 30000;
}

}  // namespace benchparticles
