// 10,000 ControlActor calls per iteration, as game functions on console memory: 64 party-like
// actors walking and running under sticks outside the dead zone, each call turning the stick
// into a direction seen from the camera, turning the facing toward it by at most the turn
// step, keeping it off pure z and normalising it. The anchor is the same stick-to-camera turn
// and normalisation with Eigen on host floats, on the same inputs. The ratio (game / Eigen)
// is printed at the end.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "console_context.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace ac = game::world::actor;
namespace cm = game::world::camera;
namespace fd = game::world::field;

constexpr int kCount = 10000, kActors = 64;
constexpr uint32_t kRecords = 0x80400000, kInputs = 0x80500000;
constexpr float kStep = 0.34906f, kDirectionScale = 1.0f, kLeast = 0.01f, kNegative = -0.01f;
constexpr double kDeadZone = 0.1, kRun = 0.7;

struct Host {
    std::vector<Eigen::Vector2f> stick, facing;
    std::vector<int> state;
    Eigen::Vector2f forward;
};

Host& host() {
    static Host h = [] {
        Host out;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> s(-1.0f, 1.0f), turn(0.0f, 6.2831855f);
        uint8_t* rdram = kit::rdram();
        const auto wf = [rdram](uint32_t a, float v) { recomp::store_f32(rdram, a, v); };
        const auto wd = [rdram](uint32_t a, double v) { recomp::store_f64(rdram, a, v); };
        wf(game::mem::camera_direction_scale, kDirectionScale);
        wd(game::mem::camera_dead_zone, kDeadZone);
        wd(game::mem::camera_run_threshold, kRun);
        wf(game::mem::camera_facing_least, kLeast);
        wf(game::mem::camera_facing_least_neg, kLeast);
        wf(game::mem::camera_facing_neg, kNegative);
        wf(game::mem::vec2_min_divisor, 1e-6f);
        recomp::mem_u32(rdram, game::mem::field_rig_pointer) = game::mem::camera_rig;
        recomp::mem_u32(rdram, game::mem::world_actor_table + game::mem::actor_table::array) = kRecords;
        out.forward = Eigen::Vector2f(0.6f, 0.8f);
        wf(game::mem::camera_rig + game::mem::camera::ground_forward, out.forward.x());
        wf(game::mem::camera_rig + game::mem::camera::ground_forward + 4, out.forward.y());
        for (int a = 0; a < kActors; a++) {
            const uint32_t r = kRecords + game::mem::actor::size * a;
            const float t = turn(rng);
            out.facing.emplace_back(std::cos(t), std::sin(t));
            wf(r + game::mem::actor::facing, out.facing.back().x());
            wf(r + game::mem::actor::facing + 4, out.facing.back().y());
            recomp::mem_u16(rdram, r + game::mem::actor::flags) = a == 0 ? game::mem::actor::flag_current : 0;
        }
        out.state.assign(kActors, 0);
        for (int n = 0; n < kCount; n++) {
            Eigen::Vector2f v(s(rng), s(rng));
            if (v.norm() <= kDeadZone) v = Eigen::Vector2f(0.5f, 0.5f);
            out.stick.push_back(v);
            wf(kInputs + 16u * n, v.x());
            wf(kInputs + 16u * n + 4, v.y());
        }
        return out;
    }();
    return h;
}

void BM_GameControlActor(benchmark::State& state) {
    host();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    for (auto _ : state)
        for (uint32_t n = 0; n < kCount; n++) {
            recomp::set_gpr32(&ctx, reg::a0, kRecords + game::mem::actor::size * (n % kActors));
            recomp::set_gpr32(&ctx, reg::a1, kInputs + 16u * n);
            game::ControlActor(rdram, &ctx);
        }
    benchmark::ClobberMemory();
}

// The same walk on host floats: the state by the stick's length, the wanted direction seen
// from the camera, the facing turned toward it by at most the step, kept off pure z and
// normalised.
void BM_EigenControl(benchmark::State& state) {
    Host& h = host();
    const Eigen::Matrix2f camera = (Eigen::Matrix2f() << -h.forward.y(), -h.forward.x(), h.forward.x(), -h.forward.y())
                                       .finished() *
                                   kDirectionScale;
    for (auto _ : state) {
        for (int n = 0; n < kCount; n++) {
            const int a = n % kActors;
            const Eigen::Vector2f& stick = h.stick[n];
            const float m = stick.norm();
            if (m <= kDeadZone) continue;
            h.state[a] = m >= kRun ? 3 : 2;
            const Eigen::Vector2f wanted = camera * Eigen::Vector2f(-stick.x(), stick.y());
            Eigen::Vector2f& f = h.facing[a];
            const float between = std::atan2(f.x() * wanted.y() - f.y() * wanted.x(), f.dot(wanted));
            const float turn = std::fabs(between) <= kStep ? between : std::copysign(kStep, between);
            f = Eigen::Rotation2Df(turn) * f;
            if (f.x() > 0.0f) {
                if (f.x() < kLeast) f.x() = kLeast;
            } else if (-f.x() < kLeast) {
                f.x() = kNegative;
            }
            f.normalize();
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GameControlActor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenControl)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("ControlActor vs Eigen stick turn:", "BM_GameControlActor", "BM_EigenControl");
    benchmark::Shutdown();
    return 0;
}
