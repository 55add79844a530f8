// Blending 2,000 matched transforms between two game frames, as every interpolated frame does
// (part blend, rotation along the arc, recomposition), and decomposing them, as every game
// frame does; against glm on the same matrices in the same run: glm::decompose, glm::mix and
// glm::slerp of the parts, and the matrix rebuilt with glm's translate, mat4_cast and scale.
// One iteration is one pass over the 2,000 transforms (its time is the time of one frame's
// blend); the ratios to glm are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "framebuffers/transform_interpolation.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;

constexpr int kCount = 2000;

struct Pair {
    Float4x4 previous, current;
};

// A rotated, scaled (one in ten mirrored) and moved transform, and the same one a frame later:
// turned a little further and moved a step.
const std::vector<Pair>& pairs() {
    static const std::vector<Pair> all = [] {
        std::mt19937 rng(4242);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto transform = [&](float angleStep, Float4 move, float mirror, float seedAngle, Float4 axis) {
            Float4 q = axis * std::sin((seedAngle + angleStep) / 2.0f);
            q.w = std::cos((seedAngle + angleStep) / 2.0f);
            DecomposedTransform parts;
            parts.rotation = q;
            parts.scale = Float4(1.5f * mirror, 0.75f, 2.0f, 0.0f);
            parts.translation = move;
            parts.perspective = Float4(0.0f, 0.0f, 0.0f, 1.0f);
            return recomposeTransform(parts);
        };
        std::vector<Pair> out(kCount);
        for (int i = 0; i < kCount; i++) {
            Float4 axis(unit(rng), unit(rng), unit(rng), 0.0f);
            axis = axis / std::sqrt(dot3(axis, axis));
            float angle = unit(rng) * 3.0f;
            float mirror = i % 10 == 0 ? -1.0f : 1.0f;
            Float4 at(unit(rng) * 50.0f, unit(rng) * 50.0f, unit(rng) * 50.0f, 1.0f);
            Float4 step(unit(rng), unit(rng), unit(rng), 0.0f);
            out[i].previous = transform(0.0f, at, mirror, angle, axis);
            out[i].current = transform(0.05f, at + step, mirror, angle, axis);
        }
        return out;
    }();
    return all;
}

// Same memory order: glm's columns are our rows, so glm reads the same transform.
glm::mat4 toGlm(const Float4x4& m) {
    float e[16];
    for (int i = 0; i < 16; i++) e[i] = m.m(i);
    return glm::make_mat4(e);
}

struct GlmParts {
    glm::vec3 scale, translation, skew;
    glm::quat orientation;
    glm::vec4 perspective;
};

// One pass over all 2,000 transforms per iteration.
template <typename Pass>
void runPasses(benchmark::State& state, Pass pass) {
    for (auto _ : state) pass();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}

void BM_DecomposePrism(benchmark::State& state) {
    std::vector<DecomposedTransform> out(kCount);
    runPasses(state, [&] {
        for (int i = 0; i < kCount; i++) out[i] = DecomposedTransform(pairs()[i].current);
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_DecomposeGlm(benchmark::State& state) {
    std::vector<glm::mat4> matrices(kCount);
    for (int i = 0; i < kCount; i++) matrices[i] = toGlm(pairs()[i].current);
    std::vector<GlmParts> out(kCount);
    runPasses(state, [&] {
        for (int i = 0; i < kCount; i++) {
            GlmParts& p = out[i];
            glm::decompose(matrices[i], p.scale, p.orientation, p.translation, p.skew, p.perspective);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_InterpolatePrism(benchmark::State& state) {
    std::vector<TransformInterpolationState> states(kCount);
    for (int i = 0; i < kCount; i++) {
        TransformInterpolationState& s = states[i];
        s.updateTranslationMode(pairs()[i].previous, pairs()[i].current, InterpolationAuto);
        s.updateRotationModes(InterpolationOn, InterpolationOn, InterpolationOn);
        s.updatePerspectiveMode(InterpolationOn);
        s.pushTransform(pairs()[i].previous, true);
        s.pushTransform(pairs()[i].current, true);
    }
    std::vector<Float4x4> out(kCount);
    float t = 0.25f;
    runPasses(state, [&] {
        for (int i = 0; i < kCount; i++) out[i] = states[i].interpolate(t, pairs()[i].previous, pairs()[i].current, true);
        benchmark::DoNotOptimize(out.data());
    });
}

glm::mat4 rebuild(const GlmParts& p) {
    glm::mat4 m(1.0f);
    m[0][3] = p.perspective.x;
    m[1][3] = p.perspective.y;
    m[2][3] = p.perspective.z;
    m[3][3] = p.perspective.w;
    m = glm::translate(m, p.translation);
    m = m * glm::mat4_cast(p.orientation);
    if (p.skew.x != 0.0f) {
        glm::mat4 shear(1.0f);
        shear[2][1] = p.skew.x;
        m = m * shear;
    }
    if (p.skew.y != 0.0f) {
        glm::mat4 shear(1.0f);
        shear[2][0] = p.skew.y;
        m = m * shear;
    }
    if (p.skew.z != 0.0f) {
        glm::mat4 shear(1.0f);
        shear[1][0] = p.skew.z;
        m = m * shear;
    }
    return glm::scale(m, p.scale);
}

void BM_InterpolateGlm(benchmark::State& state) {
    std::vector<GlmParts> previous(kCount), current(kCount);
    for (int i = 0; i < kCount; i++) {
        GlmParts& a = previous[i];
        GlmParts& b = current[i];
        glm::decompose(toGlm(pairs()[i].previous), a.scale, a.orientation, a.translation, a.skew, a.perspective);
        glm::decompose(toGlm(pairs()[i].current), b.scale, b.orientation, b.translation, b.skew, b.perspective);
    }
    std::vector<glm::mat4> out(kCount);
    float t = 0.25f;
    runPasses(state, [&] {
        for (int i = 0; i < kCount; i++) {
            const GlmParts& a = previous[i];
            const GlmParts& b = current[i];
            GlmParts blended;
            blended.translation = glm::mix(a.translation, b.translation, t);
            blended.scale = glm::mix(a.scale, b.scale, t);
            blended.skew = glm::mix(a.skew, b.skew, t);
            blended.perspective = glm::mix(a.perspective, b.perspective, t);
            blended.orientation = glm::slerp(a.orientation, b.orientation, t);
            out[i] = rebuild(blended);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

BENCHMARK(BM_DecomposePrism)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));
BENCHMARK(BM_DecomposeGlm)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));
BENCHMARK(BM_InterpolatePrism)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));
BENCHMARK(BM_InterpolateGlm)->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(0.5));

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("decompose vs glm::decompose (2,000):", "BM_DecomposePrism", "BM_DecomposeGlm");
    reporter.ratio("interpolate vs glm mix/slerp/rebuild (2,000):", "BM_InterpolatePrism", "BM_InterpolateGlm");
    benchmark::Shutdown();
    return 0;
}
