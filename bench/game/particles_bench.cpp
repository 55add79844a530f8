// One particle frame (both passes) of the game's particle system: 16 emitters, 8 of them
// moving their sphere bodies over a 32x32-cell floor grid, 384 live particles (16 heads and
// 368 visible particles), each head's delta pulling its whole chain and each particle's
// colour delta on itself, half the emitters with a floor; against plain C++ on host arrays
// doing the same moves, deltas, floor bounces and body steps, building the same two
// fixed-point matrices a particle and writing the same 13 commands a particle (and the same
// render-state, depth and texture commands). The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "call.h"
#include "console_context.h"
#include "host_collision.h"
#include "heap/heap.h"
#include "kit.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "random/random.h"
#include "ratio_reporter.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "recorder.h"

namespace {

namespace o = game::objects;

constexpr int kEmitters = 16, kPerEmitter = 23, kCells = 32;
constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000, kSystem = 0x80100000, kGrid = 0x80101000,
                   kTris = 0x80110000, kVerts = 0x80130000, kCellArray = 0x80150000, kLists = 0x80160000,
                   kProfile = 0x80170000, kItem = 0x80170100, kHeader = 0x80170200, kIds = 0x80170300,
                   kView = 0x80170400, kDlp = 0x80170500, kDl = 0x80400000;
constexpr float kGravity = -0.01f;

void wf(uint8_t* rdram, uint32_t a, float f) { recomp::store_f32(rdram, a, f); }

void host_sin(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::sin(recomp::fpr_float(ctx, 12))); }
void host_cos(uint8_t*, recomp_context* ctx) { recomp::set_fpr_float(ctx, 0, std::cos(recomp::fpr_float(ctx, 12))); }
// The engine's texture builders: one marker command each.
void marker(recomp_context* ctx, uint32_t w0) {
    uint8_t* rdram = kit::rdram();
    const uint32_t dl = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    recomp::mem_u32(rdram, dl) = w0;
    recomp::mem_u32(rdram, dl + 4) = static_cast<uint32_t>(ctx->gpr[reg::a1]);
    recomp::set_gpr32(ctx, reg::v0, dl + 8);
}
void prepare(uint8_t*, recomp_context* ctx) { marker(ctx, 0xAAAA0000); }
void load_texture(uint8_t*, recomp_context* ctx) { marker(ctx, 0xBBBB0000); }
void load_item(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, kItem); }
void clock(uint8_t*, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, 0);
    recomp::set_gpr32(ctx, reg::v1, 12345);
}

// Each emitter's starting state, shared by both sides.
struct Start {
    bool moving, floor, no_depth;
    std::array<float, 3> body_pos, body_vel;
    std::vector<std::array<float, 3>> pos, vel;
};

std::vector<Start>& starts() {
    static std::vector<Start> s = [] {
        std::vector<Start> v;
        std::mt19937 rng(16);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kEmitters; i++) {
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

Game& game_scene() {
    static Game* g = [] {
        auto* sc = new Game;
        uint8_t* rdram = kit::rdram();
        kit::load_game_functions();
        sc->doubles.replace(game::sinf, host_sin);
        sc->doubles.replace(game::cosf, host_cos);
        sc->doubles.at(0x800938B0, prepare);
        sc->doubles.at(0x80094104, load_texture);
        sc->doubles.at(0x80098D14, load_item);
        sc->doubles.at(0x800B9140, clock);
        sc->ctx = bench::console_context();
        recomp_context* ctx = &sc->ctx;
        auto call = [&](GameFunction f, std::initializer_list<uint32_t> args) { return game::call_game(rdram, ctx, f, args); };
        auto bits = [](float f) { return game::abi::float_bits(f); };

        // Constants.
        const std::pair<uint32_t, float> floats[] = {
            {o::vec2_min_divisor, 1e-6f}, {o::vec3_min_divisor, 1e-6f}, {o::vec4_min_divisor, 1e-6f},
            {0x800E4BA0, 3.14159265f / 180.0f}, {o::body_range_margin, 0.5f}, {o::move_to_threshold, 0.01f},
            {o::world_high, 1000.0f}, {o::world_low, -1000.0f}, {o::damping_base_x, 1.0f}, {o::damping_base_y, 1.0f},
            {o::damping_base_z, 1.0f}, {o::material_default, 0.75f}, {o::damping_default, 1.0f},
            {o::edge_det_negative, 1e-6f}, {o::edge_det_positive, 1e-6f}, {o::edge_param_limit, 1.0f},
            {o::particle_start_size, 1.0f}, {o::emitter_gravity, kGravity}, {o::start_brightness, 1.0f},
            {o::delta_multiplier, 1.0f}, {o::colour_ceiling, 1.0f}, {o::billboard_view_x, 0.0f},
            {o::vertex_scale, 100.0f}, {o::quad_corner_a, -1.0f}, {o::quad_corner_b, 1.0f},
            {o::brightness_threshold, 1.0f}, {o::position_scale, 1.0f}};
        for (auto [a, v] : floats) wf(rdram, a, v);
        recomp::store_f64(rdram, o::rest_threshold, 0.001);
        recomp::store_f64(rdram, o::surface_turn_threshold, 0.9);
        recomp::store_f64(rdram, o::near_contact, 0.01);
        recomp::store_f64(rdram, o::bounce_xz, 1.0);
        recomp::store_f64(rdram, o::bounce_y, -1.0);
        recomp::store_f64(rdram, o::size_scale, 0.01);
        for (uint32_t i = 0; i < 4; i++) {
            wf(rdram, o::colour_byte_factors + 8 * i, 255.0f);
            wf(rdram, o::colour_byte_factors + 8 * i + 4, 2147483648.0f);
        }
        recomp::mem_u16(rdram, o::quad_pending) = 1;

        // The grid: two floor triangles per unit cell, each listed in its cell.
        for (uint32_t i = 0; i < 0x50; i += 4) recomp::mem_u32(rdram, kGrid + i) = 0;
        wf(rdram, kGrid + o::grid_cell_x, 1.0f);
        wf(rdram, kGrid + o::grid_cell_z, 1.0f);
        recomp::mem_u16(rdram, kGrid + o::grid_columns) = kCells;
        recomp::mem_u16(rdram, kGrid + o::grid_rows) = kCells;
        recomp::mem_u32(rdram, kGrid + o::grid_triangles) = kTris;
        recomp::mem_u32(rdram, kGrid + o::grid_cells) = kCellArray;
        recomp::mem_u32(rdram, kProfile) = 0;
        recomp::mem_u32(rdram, kProfile + 4) = 0x800E6AE0;  // the emitters' own material
        for (int row = 0; row < kCells; row++)
            for (int col = 0; col < kCells; col++) {
                const uint32_t index = static_cast<uint32_t>(row * kCells + col);
                const float x = static_cast<float>(col), z = static_cast<float>(row);
                const std::array<float, 3> corners[4] = {{x, 0, z}, {x + 1, 0, z}, {x + 1, 0, z + 1}, {x, 0, z + 1}};
                const int tri_corners[2][3] = {{0, 2, 1}, {0, 3, 2}};
                for (uint32_t t = 0; t < 2; t++) {
                    const uint32_t tri = kTris + 32 * (2 * index + t);
                    for (uint32_t k = 0; k < 3; k++) {
                        const uint32_t v = kVerts + 16 * (6 * index + 3 * t + k);
                        for (uint32_t c = 0; c < 3; c++) wf(rdram, v + 4 * c, corners[tri_corners[t][k]][c]);
                        recomp::mem_u32(rdram, tri + 4 * k) = v;
                    }
                    wf(rdram, tri + o::tri_normal, 0), wf(rdram, tri + o::tri_normal + 4, 1), wf(rdram, tri + o::tri_normal + 8, 0);
                    recomp::mem_u32(rdram, tri + o::tri_profile) = kProfile;
                    recomp::mem_u32(rdram, tri + o::tri_flags) = 0;
                    recomp::mem_u16(rdram, kLists + 4 * index + 2 * t) = static_cast<uint16_t>(2 * index + t);
                }
                recomp::mem_u32(rdram, kCellArray + 20 * index + o::cell_list) = kLists + 4 * index;
                recomp::mem_u16(rdram, kCellArray + 20 * index + o::cell_count) = 2;
            }

        // A 64 x 32 texture, the heap, the system.
        recomp::mem_u32(rdram, kItem + 0x10) = kHeader;
        recomp::mem_u8(rdram, kHeader + 4) = 64;
        recomp::mem_u8(rdram, kHeader + 5) = 32;
        recomp::mem_u32(rdram, kIds) = 1;
        kit::write_string(game::heap::failure_format, "%d");
        call(game::HeapInit, {kHeap, kHeapSize});
        call(game::ParticleSystemCreate, {kSystem, kGrid, 384, 1, kIds});
        wf(rdram, kView, 0), wf(rdram, kView + 4, 0), wf(rdram, kView + 8, 1);

        for (int i = 0; i < kEmitters; i++) {
            const Start& st = starts()[static_cast<size_t>(i)];
            const uint32_t e = call(game::EmitterCreate, {kSystem, 30000, 0, 0, 0, 0, 0, 0, 0});
            sc->emitters[i] = e;
            if (st.moving) {
                call(game::EmitterSetFlags, {e, o::em_moves_body});
                for (uint32_t c = 0; c < 3; c++) {
                    wf(rdram, e + o::em_body + o::body_position + 4 * c, st.body_pos[c]);
                    wf(rdram, e + o::em_body + o::body_velocity + 4 * c, st.body_vel[c]);
                }
            }
            if (st.floor) call(game::EmitterSetFloor, {e, 0});
            if (st.no_depth) call(game::EmitterSetFlags, {e, o::em_no_depth});
            const uint32_t head = recomp::mem_u32(rdram, e + o::em_head);
            call(game::ParticleSetFlags, {head, 0x0140});
            call(game::ParticleSetDelta, {head, 0, bits(-0.0005f), 0, bits(1.0f)});
            // Spawned last to first, so that the chain after the head reads 0, 1, 2, ...
            for (int k = kPerEmitter - 1; k >= 0; k--) {
                const uint32_t p = call(game::ParticleSpawn, {kSystem, e, 30000});
                call(game::ParticleSetFlags, {p, 0x0200});
                call(game::ParticleClearFlags, {p, 0x0020});
                const auto& pos = st.pos[static_cast<size_t>(k)];
                const auto& vel = st.vel[static_cast<size_t>(k)];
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
void refresh_game_lives(uint8_t* rdram) {
    const uint32_t particles = recomp::mem_u32(rdram, kSystem + o::sys_particles);
    for (uint32_t k = 0; k < 384; k++) recomp::mem_s16(rdram, particles + o::particle_size * k + o::pt_life) = 30000;
    for (uint32_t e : game_scene().emitters) recomp::mem_s16(rdram, e + o::em_life) = 30000;
}

void BM_GameParticleFrame(benchmark::State& state) {
    Game& sc = game_scene();
    uint8_t* rdram = kit::rdram();
    recomp_context* ctx = &sc.ctx;
    uint32_t n = 0, words = 0;
    for (auto _ : state) {
        if (++n % 10000 == 0) refresh_game_lives(rdram);
        recomp::mem_u32(rdram, kDlp) = kDl;
        for (uint32_t zpass : {1u, 0u}) game::call_game(rdram, ctx, game::ParticlesUpdateDraw, {kDlp, kSystem, kView, 1, n & 1, zpass});
        words = (recomp::mem_u32(rdram, kDlp) - kDl) / 4;
    }
    state.counters["dl words"] = words;
}

// ---- The host side: the same records as plain arrays ----

struct HostParticle {
    std::array<float, 3> pos, vel;
    std::array<float, 2> size;
    std::array<float, 4> colour, delta;
    int16_t life;
    uint16_t flags;
    std::array<uint32_t, 16> scale_mtx[2], translate_mtx[2];
};
struct HostEmitter {
    bool moving, floor, no_depth;
    int16_t life = 30000;
    std::array<float, 3> body_pos, body_vel;
    HostParticle head;
    std::vector<HostParticle> particles;
};
struct Host {
    std::vector<objtest::HostTriangle> floor;  // the two triangles of every cell, row-major
    std::vector<HostEmitter> emitters;
    std::array<uint32_t, 16> billboard[2];
    std::vector<uint32_t> dl;
};

Host& host_scene() {
    static Host h = [] {
        Host sc;
        for (int row = 0; row < kCells; row++)
            for (int col = 0; col < kCells; col++) {
                const float x = static_cast<float>(col), z = static_cast<float>(row);
                sc.floor.push_back({{{{x, 0, z}, {x + 1, 0, z + 1}, {x + 1, 0, z}}}, {0, 1, 0}});
                sc.floor.push_back({{{{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}}}, {0, 1, 0}});
            }
        for (const Start& st : starts()) {
            HostEmitter e{st.moving, st.floor, st.no_depth, 30000, st.body_pos, st.body_vel, {}, {}};
            e.head = {{0, 0, 0}, {0, 0, 0}, {1, 1}, {0, 0, 0, 0}, {0, -0.0005f, 0, 1}, 30000, 0xC14A, {}, {}};
            for (size_t k = 0; k < st.pos.size(); k++)
                e.particles.push_back({st.pos[k], st.vel[k], {0.5f, 0.5f}, {1, 0.8f, 0.6f, 1},
                                       {-0.0001f, -0.0002f, -0.0003f, 0}, 30000, 0x0211, {}, {}});
            sc.emitters.push_back(e);
        }
        sc.dl.resize(0x10000);
        return sc;
    }();
    return h;
}

// The fixed-point form of a float matrix (integer halves, then fractions).
void to_fixed(const std::array<float, 16>& mf, std::array<uint32_t, 16>& m) {
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 2; j++) {
            const uint32_t e1 = static_cast<uint32_t>(recomp::trunc_w_s(mf[4 * r + 2 * j] * 65536.0f));
            const uint32_t e2 = static_cast<uint32_t>(recomp::trunc_w_s(mf[4 * r + 2 * j + 1] * 65536.0f));
            m[2 * r + j] = (e1 & 0xFFFF0000u) | (e2 >> 16);
            m[8 + 2 * r + j] = (e1 << 16) | (e2 & 0xFFFFu);
        }
}

void host_move(HostParticle& p, bool floor, float dt) {
    for (int i = 0; i < 3; i++) p.pos[i] = p.pos[i] + p.vel[i] * dt;
    if (floor && 0.0f > p.pos[1]) {
        p.pos[1] = p.pos[1] - p.vel[1];
        p.vel = {static_cast<float>(p.vel[0] * 1.0), static_cast<float>(p.vel[1] * -1.0), static_cast<float>(p.vel[2] * 1.0)};
    }
}

// The emitter body's step: gravity, one pass over the floor triangles of the cells it can
// reach with the swept-sphere test, bounce and push, and the rest rule.
void host_body_step(const Host& sc, HostEmitter& e) {
    const float r = 0.25f;
    const std::array<float, 3> old = e.body_pos;
    e.body_vel[1] = e.body_vel[1] + kGravity;
    for (int i = 0; i < 3; i++) e.body_pos[i] = e.body_pos[i] + e.body_vel[i];
    const float h = (r + std::sqrt(e.body_vel[0] * e.body_vel[0] + e.body_vel[2] * e.body_vel[2])) + 0.5f;
    const int c0 = std::max(0, static_cast<int>(e.body_pos[0] - h)), c1 = std::min(kCells - 1, static_cast<int>(e.body_pos[0] + h));
    const int r0 = std::max(0, static_cast<int>(e.body_pos[2] - h)), r1 = std::min(kCells - 1, static_cast<int>(e.body_pos[2] + h));
    int contacts = 0;
    for (int col = c0; col <= c1; col++)
        for (int row = r0; row <= r1; row++)
            for (int t = 0; t < 2; t++) {
                const objtest::HostTriangle& tri = sc.floor[static_cast<size_t>(2 * (row * kCells + col) + t)];
                const float d0 = e.body_pos[1], d1 = (e.body_pos[1] - r) + e.body_vel[1];
                if ((d0 < 0.0f && -d0 > r) || d1 > 0.0f) continue;
                const float s = d1 + d0, k = s == 0.0f ? s : d0 / s;
                const std::array<float, 3> hit{k * e.body_vel[0] + e.body_pos[0], k * e.body_vel[1] + e.body_pos[1],
                                               k * e.body_vel[2] + e.body_pos[2]};
                if (!objtest::host_inside(hit, tri)) continue;
                const float speed = std::sqrt(e.body_vel[0] * e.body_vel[0] + e.body_vel[1] * e.body_vel[1] + e.body_vel[2] * e.body_vel[2]);
                e.body_vel[1] = -e.body_vel[1];
                e.body_pos[1] = e.body_pos[1] - d1;
                const float keep = 0.75f * 0.75f;
                e.body_vel[1] = e.body_vel[1] * (1.0f - (1.0f - keep)) * keep;
                e.body_vel[0] *= keep, e.body_vel[2] *= keep;
                (void)speed;
                contacts = 1;
            }
    if (contacts == 0) return;
    const float speed = std::sqrt(e.body_vel[0] * e.body_vel[0] + e.body_vel[1] * e.body_vel[1] + e.body_vel[2] * e.body_vel[2]);
    const float dx = e.body_pos[0] - old[0], dy = e.body_pos[1] - old[1], dz = e.body_pos[2] - old[2];
    if (0.001 > speed && 0.001 > std::sqrt(dx * dx + dy * dy + dz * dz)) e.body_vel = {0, 0, 0}, e.body_pos = old;
}

void put(std::vector<uint32_t>& dl, size_t& at, uint32_t w0, uint32_t w1) {
    dl[at++] = w0;
    dl[at++] = w1;
}

void host_draw(Host& sc, size_t& at, HostParticle& p, uint32_t frame) {
    uint32_t rgba = 0;
    for (int i = 0; i < 4; i++) rgba = rgba << 8 | (static_cast<uint32_t>(recomp::trunc_w_s(p.colour[i] * 255.0f)) & 0xFF);
    std::array<float, 16> m{};
    m[0] = static_cast<float>(p.size[0] * 0.01), m[5] = static_cast<float>(p.size[1] * 0.01), m[10] = 0, m[15] = 1;
    to_fixed(m, p.scale_mtx[frame]);
    m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.pos[0], p.pos[1], p.pos[2], 1};
    to_fixed(m, p.translate_mtx[frame]);
    const uint32_t w = 64 * 32, hh = 32 * 32;
    const auto addr = [](const void* q) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(q)); };
    put(sc.dl, at, 0xDA380003, addr(&p.translate_mtx[frame]));
    put(sc.dl, at, 0xDA380001, addr(&sc.billboard[frame]));
    put(sc.dl, at, 0xDA380001, addr(&p.scale_mtx[frame]));
    put(sc.dl, at, 0x01004008, 0x800E6B10);
    put(sc.dl, at, 0x02100000, rgba);
    put(sc.dl, at, 0x02140000, hh);
    put(sc.dl, at, 0x02100002, rgba);
    put(sc.dl, at, 0x02140002, w << 16 | hh);
    put(sc.dl, at, 0x02100004, rgba);
    put(sc.dl, at, 0x02140004, 0);
    put(sc.dl, at, 0x02100006, rgba);
    put(sc.dl, at, 0x02140006, w << 16);
    put(sc.dl, at, 0x06000204, 0x00040206);
}

void host_frame(Host& sc, uint32_t frame) {
    static const uint32_t render_state[19][2] = {
        {0xE7000000, 0}, {0xE3000A01, 0}, {0xE3000800, 0}, {0xE200001C, 0x00504A50}, {0xFC121824, 0xFF33FFFF},
        {0xE3001700, 0}, {0xE3001801, 0x80}, {0xE2001E01, 0}, {0xE3001A01, 0}, {0xE3000F00, 0}, {0xE3001001, 0},
        {0xE3001402, 0xC00}, {0xE3001201, 0x2000}, {0xE3000C00, 0x80000}, {0xE3000D01, 0}, {0xD7000002, 0x80008000},
        {0xD9000000, 0}, {0xD9FFFFFF, 0x00200005}, {0xE2001D00, 0}};
    size_t at = 0;
    const float dt = 1.0f;
    for (bool depth : {true, false}) {
        bool begun = false;
        for (HostEmitter& e : sc.emitters) {
            if (e.no_depth == depth) continue;
            if (!begun) {
                begun = true;
                // The billboard: aligned with the view (0, 0, 1).
                std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                const float len = std::sqrt(0.0f * 0.0f + 0.0f * 0.0f + 1.0f * 1.0f);
                m[10] = 1.0f / len;
                to_fixed(m, sc.billboard[frame]);
                for (const auto& c : render_state) put(sc.dl, at, c[0], c[1]);
                if (!depth) sc.dl[at - 3] = 0x00200004, sc.dl[at - 1] = 4;
            }
            if (e.moving) host_body_step(sc, e);
            put(sc.dl, at, 0xAAAA0000, 1);
            put(sc.dl, at, 0xBBBB0000, 1);
            e.life = static_cast<int16_t>(e.life - 1);
            // The head: moved, and its delta on the velocity of every particle of the chain.
            e.head.life = static_cast<int16_t>(e.head.life - 1);
            host_move(e.head, e.floor, dt);
            const float m = e.head.delta[3];
            for (HostParticle& p : e.particles)
                for (int i = 0; i < 3; i++) p.vel[i] = p.vel[i] + dt * e.head.delta[i] * m;
            for (HostParticle& p : e.particles) {
                p.life = static_cast<int16_t>(p.life - 1);
                host_move(p, e.floor, dt);
                for (int i = 0; i < 4; i++) p.colour[i] = p.colour[i] + dt * p.delta[i] * 1.0f;
                for (float& c : p.colour) c = c > 1.0f ? 1.0f : c;
                for (float& c : p.colour) c = c < 0.0f ? 0.0f : c;
                if (p.life > 0) host_draw(sc, at, p, frame);
            }
        }
    }
    benchmark::DoNotOptimize(at);
}

void BM_HostParticleFrame(benchmark::State& state) {
    Host& sc = host_scene();
    uint32_t n = 0;
    for (auto _ : state) {
        if (++n % 10000 == 0)
            for (HostEmitter& e : sc.emitters) {
                e.life = e.head.life = 30000;
                for (HostParticle& p : e.particles) p.life = 30000;
            }
        host_frame(sc, n & 1);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GameParticleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostParticleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"Particle frame, game / plain C++:", "BM_GameParticleFrame", "BM_HostParticleFrame"}});
}
