// The game's MtxMul, MtxTransformPoint and Vec3Normalize, called as game functions on console
// memory, against the same operations with Eigen on host floats: 10,000 of each per
// iteration on the same inputs. The ratios (game time / Eigen time) are printed at the end.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <array>
#include <cstdio>
#include <random>
#include <vector>

#include "console_context.h"
#include "kit.h"
#include "objects/objects.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace {

// Runs three matrix and vector operations over 10,000 random inputs each, once through the game's
// functions and once through Eigen. inputs() draws the values once and writes the same floats to
// host vectors and to console memory, so the two sides start from equal data. The game benchmarks
// share run_game, which loads the argument registers and makes the calls; the Eigen ones loop over
// the host vectors directly. main then prints one ratio for each pair.
constexpr int kCount = 10000;
// Matrices take 64 bytes and points 16, so 10,000 of them fill 0x9C400 and 0x27100 bytes, well
// inside the gaps between these addresses.
constexpr uint32_t kA = 0x80200000, kB = 0x80400000, kOut = 0x80600000, kPoints = 0x80800000,
                   kPointOut = 0x80900000;

using Mat = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using Row3 = Eigen::Matrix<float, 1, 3>;

struct Inputs {
    std::vector<Mat> a, b, out;
    std::vector<Row3> p, p_out;
    // A copy of p with its own storage, because normalize() overwrites its operand while the
    // transform benchmark still needs p.
    std::vector<Eigen::Vector3f> v;
};

Inputs& inputs() {
    static Inputs in = [] {
        Inputs i;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-10.0f, 10.0f);
        i.a.resize(kCount), i.b.resize(kCount), i.out.resize(kCount), i.p.resize(kCount), i.p_out.resize(kCount);
        i.v.resize(kCount);
        uint8_t* rdram = kit::rdram();
        for (int n = 0; n < kCount; n++) {
            for (int e = 0; e < 16; e++) {
                // Row-major order on both sides: e = 6 is row 1, column 2, at byte offset 24 of
                // the matrix.
                i.a[n](e / 4, e % 4) = d(rng);
                i.b[n](e / 4, e % 4) = d(rng);
                recomp::store_f32(rdram, kA + 64u * n + 4u * e, i.a[n](e / 4, e % 4));
                recomp::store_f32(rdram, kB + 64u * n + 4u * e, i.b[n](e / 4, e % 4));
            }
            for (int c = 0; c < 3; c++) {
                i.p[n](c) = d(rng);
                i.v[n](c) = i.p[n](c);
                recomp::store_f32(rdram, kPoints + 16u * n + 4u * c, i.p[n](c));
            }
        }
        return i;
    }();
    return in;
}

// 10,000 calls of a game function per iteration; `args(n)` gives a0..a2 of call n. (The
// Eigen side keeps plain loops: inside a lambda its expressions compile to slower code.)
template <typename Args>
void run_game(benchmark::State& state, GameFunction f, Args args) {
    // Called for its side effect: the first call fills console memory, and doing it here keeps
    // that outside the timed loop.
    inputs();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx = bench::console_context();
    for (auto _ : state)
        for (uint32_t n = 0; n < kCount; n++) {
            const std::array<uint32_t, 3> a = args(n);
            // Set again for every call, because under the MIPS calling convention a function may
            // change its argument registers.
            for (int i = 0; i < 3; i++) recomp::set_gpr32(&ctx, reg::a0 + i, a[i]);
            f(rdram, &ctx);
        }
    benchmark::ClobberMemory();
}

void BM_GameMtxMul(benchmark::State& state) {
    run_game(state, game::MtxMul, [](uint32_t n) { return std::array<uint32_t, 3>{kOut + 64 * n, kA + 64 * n, kB + 64 * n}; });
}

void BM_EigenMtxMul(benchmark::State& state) {
    Inputs& in = inputs();
    for (auto _ : state) {
        // The operands are in the order b * a, while the game call passes a before b. noalias()
        // writes straight into out, which is neither operand, and saves a temporary.
        for (int n = 0; n < kCount; n++) in.out[n].noalias() = in.b[n] * in.a[n];
        benchmark::ClobberMemory();
    }
}

void BM_GameMtxTransformPoint(benchmark::State& state) {
    run_game(state, game::MtxTransformPoint,
             [](uint32_t n) { return std::array<uint32_t, 3>{kPointOut + 16 * n, kA + 64 * n, kPoints + 16 * n}; });
}

void BM_EigenMtxTransformPoint(benchmark::State& state) {
    Inputs& in = inputs();
    for (auto _ : state) {
        for (int n = 0; n < kCount; n++)
            in.p_out[n].noalias() = in.p[n] * in.a[n].topLeftCorner<3, 3>() + in.a[n].block<1, 3>(3, 0);
        benchmark::ClobberMemory();
    }
}

void BM_GameVec3Normalize(benchmark::State& state) {
    recomp::store_f32(kit::rdram(), game::mem::vec3_min_divisor, 1e-6f);
    // Only the vector's address is passed; the two zeros fill the registers run_game always sets.
    run_game(state, game::Vec3Normalize, [](uint32_t n) { return std::array<uint32_t, 3>{kPoints + 16 * n, 0, 0}; });
}

void BM_EigenVec3Normalize(benchmark::State& state) {
    Inputs& in = inputs();
    for (auto _ : state) {
        // Works in place, so the first pass sees the random vectors and later passes see vectors
        // already of unit length.
        for (int n = 0; n < kCount; n++) in.v[n].normalize();
        benchmark::ClobberMemory();
    }
}

// Times are per iteration of 10,000 operations: 100 microseconds means 10 nanoseconds for each.
BENCHMARK(BM_GameMtxMul)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenMtxMul)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameMtxTransformPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenMtxTransformPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameVec3Normalize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenVec3Normalize)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("MtxMul vs Eigen 4x4 product:", "BM_GameMtxMul", "BM_EigenMtxMul");
    reporter.ratio("MtxTransformPoint vs Eigen point transform:", "BM_GameMtxTransformPoint",
                   "BM_EigenMtxTransformPoint");
    reporter.ratio("Vec3Normalize vs Eigen normalize:", "BM_GameVec3Normalize", "BM_EigenVec3Normalize");
    benchmark::Shutdown();
    return 0;
}
