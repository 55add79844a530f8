// One frame of a flying projectile: FlyProjectileState (the flight step, with the scene step as
// a counting double) and DrawFightProjectile (the alignment with the flight by guAlignF, its
// product with the model's matrix by guMtxCatF, the lift by sinf, with the model setters, the
// fog, the scale query and the model draw as counting doubles), as game functions on console
// memory; against the same flight step, alignment rotation, 4x4 product and sine with Eigen on
// host floats, and the same number of calls to counting host functions.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdint>

#include "console_context.h"
#include "counting_doubles.h"
#include "kit.h"
#include "trig_constants.h"
#include "objects/objects.h"
#include "recorder.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "world/fights.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace fg = game::world::fight;

constexpr uint32_t kCursor = 0x80700000u;
constexpr uint32_t kTicks = 2;

using namespace benchdoubles;

void unit_scale(uint8_t*, recomp_context* ctx) {
    g_calls++;
    ctx->fpr[0].u32.lo = 0x3F800000;  // 1.0
}

struct Projectile {
    kit::Doubles doubles;
    uint32_t cursor_word = 0, model = 0;
    Projectile() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        // The scene step and the model's setters, fog, scale query and draw.
        doubles.at(0x80021564, counted_draw);  // StepFightScene
        doubles.at(0x80097244, counted_draw);  // DrawModelInstance
        for (uint32_t a : {0x8009DA48u, 0x8009D960u, 0x8000C298u, 0x8009DBCCu}) doubles.at(a, counted);
        doubles.at(0x8006C9B0, unit_scale);    // GetIdVisualScale
        kit::plant_trig_constants();
        kit::wf32(0x800E4BA0, 3.14159265f / 180.0f);  // guAlignF's degrees to radians
        const uint32_t cs = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, cs);
        const uint32_t acting = kit::alloc(0x90);
        kit::w32(cs + game::mem::combat_state::current, acting);
        kit::w32(acting + game::mem::combatant::character, kit::alloc(0x40));
        kit::w32(game::mem::entity_table, kit::alloc(0x20));
        model = kit::alloc(0x200);
        for (int i = 0; i < 4; i++) kit::wf32(model + game::mem::model_instance::matrix + 20 * i, 1.0f);
        kit::w32(game::mem::fight_projectile_model, model);
        // A long flight: it never arrives during the run.
        kit::wf32(game::mem::fight_lift_angle, 3.14159265f);
        kit::wf32(game::mem::fight_flight_total, 1e9f);
        kit::wf32(game::mem::fight_flight_speed, 0.25f);
        kit::wf32(game::mem::fight_flight_arc, 1.5f);
        kit::wf32(game::mem::fight_flight_spin_rate, 3.0f);
        const float v[3] = {0.1f, 0.05f, 0.2f};
        for (int i = 0; i < 3; i++) kit::wf32(game::mem::fight_flight_velocity + 4 * i, v[i]);
        cursor_word = kit::alloc(4);
    }
};
Projectile& projectile() {
    static Projectile p;
    return p;
}

void BM_GameProjectileFrame(benchmark::State& state) {
    Projectile& p = projectile();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    for (auto _ : state) {
        kit::w32(p.cursor_word, kCursor);
        recomp::set_gpr32(&ctx, reg::a0, p.cursor_word);
        recomp::set_gpr32(&ctx, reg::a1, kTicks);
        game::FlyProjectileState(rdram, &ctx);
        recomp::set_gpr32(&ctx, reg::a0, recomp::mem_u32(rdram, p.cursor_word));
        game::DrawFightProjectile(rdram, &ctx);
        benchmark::DoNotOptimize(ctx.gpr[reg::v0]);
    }
    benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_GameProjectileFrame);

// The same frame on host floats.
using Mat = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

__attribute__((noinline)) uint32_t host_draw(uint32_t cursor) {
    g_calls++;
    return cursor + 8;
}
__attribute__((noinline)) void host_setter(const Eigen::Vector3f&) { g_calls++; }
__attribute__((noinline)) float host_scale() {
    g_calls++;
    return 1.0f;
}

struct HostProjectile {
    Eigen::Vector3f position{0, 0, 0}, velocity{0.1f, 0.05f, 0.2f};
    float total = 1e9f, speed = 0.25f, arc = 1.5f, spin_rate = 3.0f, travelled = 0, spin = 0, lift_angle = 3.14159265f;
    Mat matrix = Mat::Identity();
};

// The rotation that turns the z axis onto the direction (x, y, z), rolled by `angle` degrees.
__attribute__((noinline)) Mat host_align(float angle, Eigen::Vector3f d) {
    d.normalize();
    const float a = angle * (3.14159265f / 180.0f);
    const float s = std::sin(a), c = std::cos(a);
    const float h = std::sqrt(d.z() * d.z() + d.x() * d.x());
    Mat m = Mat::Identity();
    if (h != 0.0f) {
        const float i = 1.0f / h;
        m.row(0) << (-d.z() * c - d.x() * d.y() * s) * i, s * h, (c * d.x() - d.y() * s * d.z()) * i, 0.0f;
        m.row(1) << (s * d.z() - c * d.y() * d.x()) * i, h * c, (-s * d.x() - c * d.y() * d.z()) * i, 0.0f;
        m.row(2) << -d.x(), -d.y(), -d.z(), 0.0f;
    }
    return m;
}

__attribute__((noinline)) uint32_t host_frame(HostProjectile& h, uint32_t cursor, uint32_t ticks) {
    const float n = static_cast<float>(ticks);
    if (h.travelled < h.total) {
        h.position += h.velocity * n;
        h.travelled += h.speed * n;
        h.spin += h.spin_rate * n;
    }
    cursor = host_draw(cursor);
    host_setter(Eigen::Vector3f(0, h.spin, 0));
    h.matrix = (h.matrix * host_align(0.0f, h.velocity)).eval();
    const float lift = std::sin(h.lift_angle * h.travelled / h.total) * h.arc;
    host_setter(Eigen::Vector3f(h.position.x(), h.position.y() + lift, h.position.z()));
    host_setter(h.position);
    const float s = host_scale();
    host_setter(Eigen::Vector3f(s, s, s));
    return host_draw(cursor);
}

void BM_EigenProjectileFrame(benchmark::State& state) {
    static HostProjectile h;
    for (auto _ : state) benchmark::DoNotOptimize(host_frame(h, kCursor, kTicks));
    benchmark::DoNotOptimize(g_calls);
    benchmark::DoNotOptimize(h.matrix);
}
BENCHMARK(BM_EigenProjectileFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"projectile frame / Eigen frame", "BM_GameProjectileFrame", "BM_EigenProjectileFrame"}});
}
