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

#include "memory/prelude.h"
#include "console_context.h"
#include "game/objects/host_collision.h"
#include "heap/heap.h"
#include "kit.h"
#include "particles_world.h"
#include "libs/math/math.h"
#include "objects/objects.h"
#include "random/random.h"
#include "ratio_reporter.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "recorder.h"

namespace {

using namespace benchparticles;

// Times one frame of the game's own code: the display list pointer goes back to the start, then
// ParticlesUpdateDraw runs once for each pass, depth pass first, both writing into the same list.
// The low bit of n alternates the frame argument between 0 and 1, as it does for host_frame().
void BM_GameParticleFrame(benchmark::State& state) {
    Game& sc = game_scene();
    uint8_t* rdram = kit::rdram();
    recomp_context* ctx = &sc.ctx;
    uint32_t n = 0, words = 0;
    for (auto _ : state) {
        if (++n % 10000 == 0) refresh_game_lives(rdram);
        // The passes advance the pointer held at kDlp, so without this reset the list would grow
        // by a whole frame on each iteration.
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
    // Two copies of each matrix, picked by the frame bit. Each has 16 words in the layout
    // to_fixed() writes.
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
                // Corner order and entry order match the grid that game_scene() plants.
                // host_body_step() finds a triangle as 2 * (row * kCells + col) + t, so row 1,
                // column 2 owns entries 68 and 69.
                sc.floor.push_back({{{{x, 0, z}, {x + 1, 0, z + 1}, {x + 1, 0, z}}}, {0, 1, 0}});
                sc.floor.push_back({{{{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}}}, {0, 1, 0}});
            }
        for (const Start& st : starts()) {
            HostEmitter e{st.moving, st.floor, st.no_depth, 30000, st.body_pos, st.body_vel, {}, {}};
            // The head's fourth delta value is a multiplier: host_frame() scales the first three
            // by it before adding them to the velocities of the chain.
            e.head = {{0, 0, 0}, {0, 0, 0}, {1, 1}, {0, 0, 0, 0}, {0, -0.0005f, 0, 1}, 30000, 0xC14A, {}, {}};
            for (size_t k = 0; k < st.pos.size(); k++)
                e.particles.push_back({st.pos[k], st.vel[k], {0.5f, 0.5f}, {1, 0.8f, 0.6f, 1},
                                       {-0.0001f, -0.0002f, -0.0003f, 0}, 30000, 0x0211, {}, {}});
            sc.emitters.push_back(e);
        }
        // put() writes by index and doesn't grow the list, so the room has to be here beforehand.
        // A frame takes at most 368 * 26 words for particles, 64 for markers and 76 for render
        // state, 9708 of these 65536.
        sc.dl.resize(0x10000);
        return sc;
    }();
    return h;
}

// The fixed-point form of a float matrix (integer halves, then fractions).
void to_fixed(const std::array<float, 16>& mf, std::array<uint32_t, 16>& m) {
    // Each pair of neighbouring elements shares one word in each half of the result. For 1.5 and
    // -0.5, e1 is 0x00018000 and e2 is 0xFFFF8000, which gives the integer word 0x0001FFFF and the
    // fraction word 0x80008000.
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 2; j++) {
            const uint32_t e1 = static_cast<uint32_t>(recomp::trunc_w_s(mf[4 * r + 2 * j] * 65536.0f));
            const uint32_t e2 = static_cast<uint32_t>(recomp::trunc_w_s(mf[4 * r + 2 * j + 1] * 65536.0f));
            m[2 * r + j] = (e1 & 0xFFFF0000u) | (e2 >> 16);
            m[8 + 2 * r + j] = (e1 << 16) | (e2 & 0xFFFFu);
        }
}

// Moves a particle and bounces it off the plane y = 0. The bounce takes back a full step of
// vertical velocity, which restores the old height because dt is 1: from 0.03 at -0.05 a step, y
// goes to -0.02, back to 0.03, and the velocity becomes 0.05.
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
    // Kept from before the move, for the rest rule at the end.
    const std::array<float, 3> old = e.body_pos;
    e.body_vel[1] = e.body_vel[1] + kGravity;
    for (int i = 0; i < 3; i++) e.body_pos[i] = e.body_pos[i] + e.body_vel[i];
    // The reach is radius plus horizontal speed plus a margin of 0.5, the same margin game_scene()
    // plants as body_range_margin. At x = 10 with a horizontal speed of 0.25, h is 1 and columns 9
    // to 11 are searched.
    const float h = (r + std::sqrt(e.body_vel[0] * e.body_vel[0] + e.body_vel[2] * e.body_vel[2])) + 0.5f;
    // Clamping keeps the floor index in range. A body well past the edge gets a first cell above
    // its last one, so the loops don't run and it simply falls.
    const int c0 = std::max(0, static_cast<int>(e.body_pos[0] - h)), c1 = std::min(kCells - 1, static_cast<int>(e.body_pos[0] + h));
    const int r0 = std::max(0, static_cast<int>(e.body_pos[2] - h)), r1 = std::min(kCells - 1, static_cast<int>(e.body_pos[2] + h));
    int contacts = 0;
    for (int col = c0; col <= c1; col++)
        for (int row = r0; row <= r1; row++)
            for (int t = 0; t < 2; t++) {
                const objtest::HostTriangle& tri = sc.floor[static_cast<size_t>(2 * (row * kCells + col) + t)];
                // The floor is the plane y = 0 with its normal up, so a distance to it is just a
                // height: d0 is the centre's, d1 that of the sphere's lowest point one more step
                // ahead.
                const float d0 = e.body_pos[1], d1 = (e.body_pos[1] - r) + e.body_vel[1];
                if ((d0 < 0.0f && -d0 > r) || d1 > 0.0f) continue;
                // A zero sum gives k = 0, which tests the centre itself and avoids dividing by
                // zero.
                const float s = d1 + d0, k = s == 0.0f ? s : d0 / s;
                const std::array<float, 3> hit{k * e.body_vel[0] + e.body_pos[0], k * e.body_vel[1] + e.body_pos[1],
                                               k * e.body_vel[2] + e.body_pos[2]};
                if (!objtest::host_inside(hit, tri)) continue;
                const float speed = std::sqrt(e.body_vel[0] * e.body_vel[0] + e.body_vel[1] * e.body_vel[1] + e.body_vel[2] * e.body_vel[2]);
                e.body_vel[1] = -e.body_vel[1];
                // d1 is zero or negative here, so this lifts the body. Position and velocity
                // change in place, and later triangles see the new values: y = 0.3 at -0.2 gives
                // d1 = -0.15, then y = 0.45 moving up at about 0.063, and the next triangle is
                // skipped because its d1 is positive.
                e.body_pos[1] = e.body_pos[1] - d1;
                // Two factors of 0.75, the value planted as material_default. The vertical speed
                // is scaled by keep twice, to about 0.316, and the horizontal speed once, to
                // 0.5625.
                const float keep = 0.75f * 0.75f;
                e.body_vel[1] = e.body_vel[1] * (1.0f - (1.0f - keep)) * keep;
                e.body_vel[0] *= keep, e.body_vel[2] *= keep;
                (void)speed;
                contacts = 1;
            }
    if (contacts == 0) return;
    const float speed = std::sqrt(e.body_vel[0] * e.body_vel[0] + e.body_vel[1] * e.body_vel[1] + e.body_vel[2] * e.body_vel[2]);
    const float dx = e.body_pos[0] - old[0], dy = e.body_pos[1] - old[1], dz = e.body_pos[2] - old[2];
    // Rest needs a contact in this step and both speed and distance moved under 0.001. The body
    // then returns to where the step began, so it doesn't creep.
    if (0.001 > speed && 0.001 > std::sqrt(dx * dx + dy * dy + dz * dz)) e.body_vel = {0, 0, 0}, e.body_pos = old;
}

void put(std::vector<uint32_t>& dl, size_t& at, uint32_t w0, uint32_t w1) {
    dl[at++] = w0;
    dl[at++] = w1;
}

void host_draw(Host& sc, size_t& at, HostParticle& p, uint32_t frame) {
    uint32_t rgba = 0;
    // The first component ends in the top byte: the starting colour 1, 0.8, 0.6, 1 packs to
    // 0xFFCC99FF. host_frame() has clamped the values to 0..1, so no byte wraps.
    for (int i = 0; i < 4; i++) rgba = rgba << 8 | (static_cast<uint32_t>(recomp::trunc_w_s(p.colour[i] * 255.0f)) & 0xFF);
    std::array<float, 16> m{};
    m[0] = static_cast<float>(p.size[0] * 0.01), m[5] = static_cast<float>(p.size[1] * 0.01), m[10] = 0, m[15] = 1;
    to_fixed(m, p.scale_mtx[frame]);
    m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.pos[0], p.pos[1], p.pos[2], 1};
    to_fixed(m, p.translate_mtx[frame]);
    // Texture corners at 32 units a texel for the 64 x 32 texture: 2048 across and 1024 down.
    const uint32_t w = 64 * 32, hh = 32 * 32;
    // The pointer is cut to 32 bits, which is enough because the list is only written and no
    // address in it is followed.
    const auto addr = [](const void* q) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(q)); };
    put(sc.dl, at, 0xDA380003, addr(&p.translate_mtx[frame]));
    put(sc.dl, at, 0xDA380001, addr(&sc.billboard[frame]));
    put(sc.dl, at, 0xDA380001, addr(&p.scale_mtx[frame]));
    put(sc.dl, at, 0x01004008, 0x800E6B10);
    // Four corners follow, each with the same colour and then its texture position, across in the
    // high half: (0, 1024), (2048, 1024), (0, 0), (2048, 0).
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
            // The depth pass takes emitters with no_depth clear and the second pass the others, so
            // each emitter is stepped exactly once a frame.
            if (e.no_depth == depth) continue;
            if (!begun) {
                // Billboard and render state are written once a pass, and only if the pass has an
                // emitter.
                begun = true;
                // The billboard: aligned with the view (0, 0, 1).
                std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                const float len = std::sqrt(0.0f * 0.0f + 0.0f * 0.0f + 1.0f * 1.0f);
                m[10] = 1.0f / len;
                to_fixed(m, sc.billboard[frame]);
                for (const auto& c : render_state) put(sc.dl, at, c[0], c[1]);
                // Patches the second words of the last two commands just copied: at - 3 belongs to
                // the next to last and at - 1 to the last. Reordering the end of render_state
                // would make this hit other commands.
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
            // The pull reaches the whole chain before any of its particles moves, so this frame's
            // move already uses the new velocity.
            for (HostParticle& p : e.particles)
                for (int i = 0; i < 3; i++) p.vel[i] = p.vel[i] + dt * e.head.delta[i] * m;
            for (HostParticle& p : e.particles) {
                p.life = static_cast<int16_t>(p.life - 1);
                host_move(p, e.floor, dt);
                for (int i = 0; i < 4; i++) p.colour[i] = p.colour[i] + dt * p.delta[i] * 1.0f;
                // Colours only run down, red reaching 0 after about 10000 frames, and are held
                // there; lives are refilled but colours are not. Drawing costs the same at 0.
                for (float& c : p.colour) c = c > 1.0f ? 1.0f : c;
                for (float& c : p.colour) c = c < 0.0f ? 0.0f : c;
                if (p.life > 0) host_draw(sc, at, p, frame);
            }
        }
    }
    benchmark::DoNotOptimize(at);
}

// Runs host_frame() with the same frame bit and the same refill interval as the game's benchmark,
// so that both sides carry the same upkeep.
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
    // The last two strings are the names BENCHMARK takes from the functions, so renaming a
    // benchmark means changing them here too.
    return bench::run_with_ratios(argc, argv, {{"Particle frame, game / plain C++:", "BM_GameParticleFrame", "BM_HostParticleFrame"}});
}
