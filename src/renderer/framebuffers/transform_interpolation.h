#pragma once
// Splitting a transform into rotation, scale, skew, translation and perspective, building it
// back, and blending two such splits, with the per-transform state the frame workload keeps
// to draw frames between two game frames.
//
// A plain element-wise blend of two matrices shrinks and shears a rotating object, so each
// matched transform keeps its last two decompositions and blends the parts instead; flags
// (rewritten every game frame from the transform group's modes) say which parts may move.
#include <cstddef>
#include <cstdint>

#include "framebuffers/matrix_math.h"

namespace Prism {

// x, y, z, w; the Hamilton product is quaternionProduct.
using Quaternion = Float4;

// p (x) q.
Quaternion quaternionProduct(const Quaternion& p, const Quaternion& q);

// Single-precision approximations the blend uses (and so reproduces bit for bit). With them
// the sine of pi/2 is 0.99999988, not 1.
float approximateArcCos(float c);
float approximateSin(float x);

struct DecomposedTransform {
    Quaternion rotation;  // of the orthonormalised axis rows
    Float4 scale;         // x, y, z: lengths of the axis rows, negated when flipped
    Float4 skew;          // x, y, z: shear factors; w stays 0
    Float4 translation;   // (tx, ty, tz, 1)
    Float4 perspective;   // projective column; (0, 0, 0, 1) for an affine transform
    bool flipped = false;
    bool valid = false;

    DecomposedTransform() = default;
    // Every part zero, then valid = decomposeTransform(m): a failed split leaves all parts zero.
    explicit DecomposedTransform(const Float4x4& m);
};

// Fails (outputs untouched) when abs(m15) is below the float epsilon or the upper 3x3 is
// near-singular. The matrix is first divided by m15, so the parts describe m / m15.
bool decomposeTransform(const Float4x4& m, Quaternion& rotation, Float4& scale, Float4& skew, Float4& translation,
                        Float4& perspective, bool& flipped);
// out[k] = DecomposedTransform(matrices[k]) for each k below count, four at a time: every part
// has the bits that split gives it (a NaN may differ in sign or payload).
void decomposeEach(const Float4x4* matrices, size_t count, DecomposedTransform* const* out);
Float4x4 recomposeTransform(const Quaternion& rotation, const Float4& scale, const Float4& skew,
                            const Float4& translation, const Float4& perspective);
inline Float4x4 recomposeTransform(const DecomposedTransform& d) {
    return recomposeTransform(d.rotation, d.scale, d.skew, d.translation, d.perspective);
}
// a is the older, b the newer split; a part whose flag is clear is b's. Angular blends the
// rotation along the arc (otherwise linearly, then normalised).
DecomposedTransform blendDecomposedTransforms(const DecomposedTransform& a, const DecomposedTransform& b, float t,
                                              bool translation, bool rotation, bool scale, bool skew,
                                              bool perspective, bool angular);

// When one of two splits is mirrored and the other not, re-expresses the older one's mirror
// as a half turn about X, Y or Z (scale signs swapped to match), whichever brings its
// rotation closest to the newer one; it stays as it is when none is strictly closer.
void matchFlippedReading(DecomposedTransform& older, const DecomposedTransform& newer);

// A transform group's per-part mode byte: 0 off, 1 on, 2 automatic; anything else is off.
enum InterpolationMode : uint8_t { InterpolationOff = 0, InterpolationOn = 1, InterpolationAuto = 2 };

// Per matched transform, each game frame: updateTranslationMode, updateRotationModes,
// updatePerspectiveMode (where there is one), pushTransform; then interpolate once per drawn
// frame with its weight (0 = previous game frame, 1 = current).
struct TransformInterpolationState {
    DecomposedTransform slots[2];
    Float4 lastTranslationStep;  // change of r3 between the last two game frames (automatic mode)
    uint8_t newest = 0;          // slot of the newest push; the other holds the one before
    bool interpolateTranslation = false;
    bool interpolateRotation = false;
    bool interpolateScale = false;
    bool interpolateSkew = false;
    bool interpolatePerspective = false;
    bool decomposed = true;  // the newest push was decomposed

    // Automatic mode blends a step that keeps its direction and is under 5 units or under ten
    // times the previous one; a sudden long or reversed step (a teleport) is not blended.
    void updateTranslationMode(const Float4x4& previous, const Float4x4& current, uint8_t mode);
    // Automatic scale or skew follows only an automatic rotation.
    void updateRotationModes(uint8_t rotationMode, uint8_t scaleMode, uint8_t skewMode);
    // Only an explicit "on" blends perspective.
    void updatePerspectiveMode(uint8_t mode);
    // Overwrites the older slot; decompose = false invalidates it.
    void pushTransform(const Float4x4& current, bool decompose);
    // pushTransform(m, true) for the m whose DecomposedTransform(m) `split` is, taken earlier.
    void pushSplit(const DecomposedTransform& split);
    // pushTransform(m, true) but for the split, which the caller writes into the slot returned
    // (DecomposedTransform(m), e.g. through decomposeEach) before the state is read.
    DecomposedTransform& pushUnsplit() {
        newest ^= 1;
        decomposed = true;
        return slots[newest];
    }
    // Takes `before` but for its older split, which the push that must follow overwrites: after
    // that push the state is what it would be had all of `before` been copied.
    void continueFrom(const TransformInterpolationState& before) {
        slots[before.newest] = before.slots[before.newest];
        lastTranslationStep = before.lastTranslationStep;
        newest = before.newest;
        interpolateTranslation = before.interpolateTranslation;
        interpolateRotation = before.interpolateRotation;
        interpolateScale = before.interpolateScale;
        interpolateSkew = before.interpolateSkew;
        interpolatePerspective = before.interpolatePerspective;
        decomposed = before.decomposed;
    }
    // Both slots hold decompositions: interpolate blends their parts.
    bool blendsSplits() const { return decomposed && slots[0].valid && slots[1].valid; }
    // Blended parts when both slots hold decompositions, otherwise the per-part matrix blend
    // of previous and current.
    Float4x4 interpolate(float t, const Float4x4& previous, const Float4x4& current, bool angular) const;
    // interpolate at two weights (a drawn frame and the one drawn before it): out0 at t0,
    // out1 at t1, each what interpolate gives; the splits are neither copied nor re-read twice.
    void interpolateTwice(float t0, float t1, const Float4x4& previous, const Float4x4& current, bool angular,
                          Float4x4& out0, Float4x4& out1) const;
};
// interpolateTwice of each of `count` states whose slots both hold splits (blendsSplits), four
// at a time: *out0[k] and *out1[k] get the bits interpolateTwice gives states[k] (a NaN may
// differ in sign or payload).
void interpolateSplitsTwice(const TransformInterpolationState* const* states, size_t count, float t0, float t1,
                            bool angular, Float4x4* const* out0, Float4x4* const* out1);
// continueFrom names every field: one added must be added there too.
static_assert(sizeof(TransformInterpolationState) == 224);

}  // namespace Prism
