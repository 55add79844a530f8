// The per-frame workload record: reset, framebuffer pairs, incremental uploads, light
// estimates and the helpers the inspector uses.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <map>

#include <string>
#include <vector>

#include "framebuffers/workload.h"
#include "gbi/rsp.h"

namespace {

using namespace Prism;

// The workload is dirtied in several places first: two pairs, a draw call, positions, range ends,
// a message and a changed dither strength. The checks on these would not pass if the reset left
// the old values standing.
TEST(Workload, ResetLeavesOneResetPairAndTheFirstEntries) {
    Workload w;
    w.addEntry(0x100000, 0, 2, 320, 0);
    w.fbPairs[0].addProjection(0, Projection::TypeRectangle);
    w.fbPairs[0].addDrawCall(DrawCall());
    w.addEntry(0x200000, 0, 2, 320, 0);
    w.positions.assign(30, 1.0f);
    w.updateRangeEnds();
    w.messages.push_back({"note"});
    w.ditherNoiseStrength = 0.25f;

    w.resetWithId(42);
    EXPECT_EQ(w.submissionFrame, 42u);
    // The count of pairs in use drops to 0, yet storage for pair 0 must remain and currentIndex()
    // must give 0, not 0 - 1 wrapped round. The ASSERT guards the reads of fbPairs[0] below.
    EXPECT_EQ(w.fbPairCount, 0u);
    ASSERT_GE(w.fbPairs.size(), 1u);
    EXPECT_EQ(w.currentIndex(), 0u);
    EXPECT_EQ(w.fbPairs[0].drawCallCount, 0u);
    EXPECT_EQ(w.fbPairs[0].projectionCount, 0u);
    // An unused pair counts as fill-only; the first draw call in another cycle type clears the
    // flag.
    EXPECT_EQ(w.fbPairs[0].fillOnly, 1);
    EXPECT_TRUE(w.positions.empty());
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.ditherNoiseStrength, 1.0f);
    // With positions emptied, a range end left at 30 would lie past the data, so the ends go back
    // to 0 with the arrays.
    for (const auto& r : w.drawRanges) EXPECT_EQ(r.end, 0u);
    ASSERT_EQ(w.worldTransforms.size(), 1u);
    EXPECT_EQ(w.worldTransforms[0].m[3][3], 1.0f);
    ASSERT_EQ(w.viewports.size(), 1u);
    EXPECT_EQ(w.viewports[0].scale.z, 1.0f);
    EXPECT_EQ(w.viewportClipRatios, (std::vector<uint16_t>{1, 1, 0xFFFF, 0xFFFF}));
    ASSERT_EQ(w.matrixGroups.size(), 1u);
    EXPECT_EQ(w.matrixGroups[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(w.matrixGroups[0].order, 1);
}

TEST(Workload, AnEmptyLastPairIsReusedAndOnlyThen) {
    Workload w;
    EXPECT_TRUE(w.addEntry(0x100000, 0, 2, 320, 0x200000));
    // addEntry returns true when it opens a pair and false when it overwrites the last one.
    // Nothing was recorded in the first pair, so its colour address and width are replaced and the
    // count stays 1.
    EXPECT_FALSE(w.addEntry(0x300000, 0, 3, 640, 0x200000));
    EXPECT_EQ(w.fbPairCount, 1u);
    EXPECT_EQ(w.fbPairs[0].colorAddress, 0x300000u);
    EXPECT_EQ(w.fbPairs[0].colorWidth, 640);

    // Either kind of content is enough to keep a pair, so each case adds just one of them. A third
    // entry to the table would need its own branch in the loop.
    const struct {
        const char* name;
        bool operation, drawCall;
    } cases[] = {{"a framebuffer operation", true, false}, {"a draw call", false, true}};
    for (const auto& c : cases) {
        w.reset();
        w.addEntry(0x100000, 0, 2, 320, 0);
        if (c.operation) w.fbPairs[0].framebufferOperations.push_back({});
        if (c.drawCall) {
            w.fbPairs[0].addProjection(0, Projection::TypeRectangle);
            w.fbPairs[0].addDrawCall(DrawCall());
        }
        EXPECT_TRUE(w.addEntry(0x300000, 0, 2, 320, 0)) << c.name;
        EXPECT_EQ(w.fbPairCount, 2u) << c.name;
        // The kept pair must still hold its own address; the new one, 0x300000, belongs to the
        // second pair.
        EXPECT_EQ(w.fbPairs[0].colorAddress, 0x100000u) << c.name;
    }
}

// Records what it is handed instead of uploading.
class RecordingUploader : public BufferUploader {
public:
    // The list is copied, so each submission can be examined after later ones. The copied entries
    // still point at the workload's own arrays, and the worker is ignored, which is why the tests
    // can pass nullptr.
    void submit(RenderWorker*, const std::vector<BufferUpload>& uploads) override { submissions.push_back(uploads); }
    std::vector<std::vector<BufferUpload>> submissions;
};

// Elements sent per target slot in one submission (entries with data and begin < end).
std::map<const UploadTarget*, std::pair<uint64_t, uint64_t>> sent(const std::vector<BufferUpload>& uploads) {
    std::map<const UploadTarget*, std::pair<uint64_t, uint64_t>> out;
    for (const BufferUpload& u : uploads) {
        // Ranges count elements, not bytes. Entries with no data or an empty range are left out,
        // so an empty map means that nothing would be sent.
        if (u.data != nullptr && u.begin < u.end) out[u.target] = {u.begin, u.end};
    }
    return out;
}

// The calls go in a fixed order for each upload: updateRangeEnds takes in the array sizes,
// uploadDrawData sends from begin to end, and beginNextRanges makes the next upload start where
// this one stopped.
TEST(Workload, UploadsSendOnlyWhatWasAppendedSinceTheLastUpload) {
    Workload w;
    RecordingUploader uploader;
    w.positions.assign(3 * 4, 0.5f);
    w.faceIndices = {0, 1, 2, 1, 2, 3};
    w.updateRangeEnds();
    w.uploadDrawData(nullptr, uploader);
    w.beginNextRanges();

    ASSERT_EQ(uploader.submissions.size(), 1u);
    const auto& first = uploader.submissions[0];
    // A submission lists 23 entries although only three carry data here; the idle ones are the
    // reason for filtering through sent().
    EXPECT_EQ(first.size(), 23u);
    auto firstSent = sent(first);
    // operator[] inserts a missing target as {0, 0}, which fails the comparison. The size check
    // after these three look-ups then catches any target that was sent without being expected.
    EXPECT_EQ(firstSent[&w.drawBuffers[0]], std::make_pair(uint64_t(0), uint64_t(12)));
    EXPECT_EQ(firstSent[&w.drawBuffers[11]], std::make_pair(uint64_t(0), uint64_t(6)));
    EXPECT_EQ(firstSent[&w.drawBuffers[19]], std::make_pair(uint64_t(0), uint64_t(1)));  // the first viewport
    EXPECT_EQ(firstSent.size(), 3u);

    // Nothing new: nothing sent.
    w.updateRangeEnds();
    w.uploadDrawData(nullptr, uploader);
    w.beginNextRanges();
    EXPECT_TRUE(sent(uploader.submissions[1]).empty());

    // Ten more positions: exactly those.
    w.positions.insert(w.positions.end(), 10, 2.0f);
    w.updateRangeEnds();
    w.uploadDrawData(nullptr, uploader);
    auto third = sent(uploader.submissions[2]);
    // The size is checked before operator[] is used, since that look-up could itself add an entry.
    ASSERT_EQ(third.size(), 1u);
    // The 12 floats already sent plus 10 new ones give the range 12 to 22, which at a stride of 4
    // is bytes 48 to 88.
    EXPECT_EQ(third[&w.drawBuffers[0]], std::make_pair(uint64_t(12), uint64_t(22)));
    for (const BufferUpload& u : uploader.submissions[2]) {
        if (u.target == &w.drawBuffers[0]) {
            EXPECT_EQ(u.stride, 4u);
            // The pointer is the start of the whole array even though begin is 12, so begin counts
            // from the array's first element and not from the data pointer.
            EXPECT_EQ(u.data, w.positions.data());
            EXPECT_EQ(u.formats, (std::vector<uint32_t>{uint32_t(rhi::RenderFormat::R32_FLOAT)}));
        }
        if (u.target == &w.drawBuffers[4]) {
            // The same bytes get two views, unsigned first and signed second; the order matters to
            // whoever picks a view by its index.
            EXPECT_EQ(u.formats, (std::vector<uint32_t>{uint32_t(rhi::RenderFormat::R8_UINT), uint32_t(rhi::RenderFormat::R8_SINT)}));
        }
        if (u.target == &w.drawBuffers[16]) { EXPECT_EQ(u.stride, 20u); }
        if (u.target == &w.drawBuffers[11]) { EXPECT_EQ(u.bufferFlags, rhi::RenderBufferFlag::INDEX | rhi::RenderBufferFlag::STORAGE); }
    }
}

DrawCall drawWith(uint32_t otherModeL, uint32_t otherModeH) {
    DrawCall d;
    // The high word is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. otherModeL fills bits 0 to 31 and otherModeH bits 32 to 63.
    d.otherMode = uint64_t(otherModeH) << 32 | otherModeL;
    d.triangleCount = 2;
    return d;
}

// The flat index against a multimap fed the same entries: look-ups between recordings must
// see every address's transforms in recording order, whatever was merged in before.
TEST(TransformAddressIndex, LooksUpInTheOrderOfAMultimapBetweenRecordings) {
    TransformAddressIndex index;
    std::multimap<uint32_t, uint32_t> reference;
    // A fixed seed gives the same sequence on each run, so a failing round can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator modulo 2^32 repeat quickly (the lowest one merely
        // alternates), so the bottom eight are dropped before the remainders are taken.
        return seed >> 8;
    };
    for (uint32_t round = 0; round < 40; round++) {
        // A few recordings on a handful of addresses, out of order and repeating.
        for (uint32_t n = next() % 7; n > 0; n--) {
            // Braces evaluate their values from left to right, so the address takes the first
            // random number and the value the second, whichever compiler is used.
            const std::pair<uint32_t, uint32_t> entry{0x1000u + 0x40u * (next() % 6), next() % 1000};
            index.insert(entry);
            reference.insert(entry);
        }
        // Seven addresses are looked up but only six can be recorded: 0x1180 stays absent and must
        // give an empty range.
        for (uint32_t address = 0x1000; address < 0x1000 + 0x40 * 7; address += 0x40) {
            const auto got = index.equal_range(address);
            const auto want = reference.equal_range(address);
            // The values are compared as lists because their order counts: a multimap keeps equal
            // keys in the order of insertion, and the index must do the same.
            std::vector<uint32_t> gotValues, wantValues;
            for (auto it = got.first; it != got.second; ++it) gotValues.push_back(it->second);
            for (auto it = want.first; it != want.second; ++it) wantValues.push_back(it->second);
            ASSERT_EQ(gotValues, wantValues) << "round " << round << " address " << address;
        }
    }
    EXPECT_EQ(index, reference);
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.equal_range(0x1000).first, index.equal_range(0x1000).second);
}

TEST(FramebufferPair, DrawCallsSetDepthFillAndDitherBookkeeping) {
    FramebufferPair pair;
    pair.reset();
    pair.addProjection(0, Projection::TypeRectangle);
    // Bits 20 and 21 of the high word hold the cycle type, 3 being fill. Bits 6 and 7 hold the
    // dither mode, whose value 2 is also the index into ditherCounts.
    pair.addDrawCall(drawWith(0, 3u << 20 | 2u << 6));  // fill cycle, noise dither
    EXPECT_EQ(pair.fillOnly, 1);
    EXPECT_EQ(pair.ditherCounts[2], 1);
    pair.addDrawCall(drawWith(1u << 4, 0));  // one cycle, depth compare
    EXPECT_EQ(pair.fillOnly, 0);
    EXPECT_EQ(pair.depthTested, 1);
    EXPECT_EQ(pair.depthWritten, 0);
    // Bit 5 of the low word is depth update, where bit 4 was depth compare. The draw is in fill
    // cycle again, to show that fillOnly does not come back.
    pair.addDrawCall(drawWith(1u << 5, 3u << 20));
    EXPECT_EQ(pair.depthWritten, 1);
    EXPECT_EQ(pair.fillOnly, 0);  // once cleared it stays clear
    EXPECT_EQ(pair.drawCallCount, 3u);
    EXPECT_EQ(pair.projections[0].drawCallCount, 3u);
    EXPECT_TRUE(pair.isCurrentProjection(0, Projection::TypeRectangle));
    // Index and type must both match the latest projection; here the type is right and the index
    // is not.
    EXPECT_FALSE(pair.isCurrentProjection(1, Projection::TypeRectangle));
    EXPECT_EQ(pair.addProjection(1, Projection::TypePerspective), 1u);
    EXPECT_TRUE(pair.isCurrentProjection(1, Projection::TypePerspective));
}

// The method answers the negative question, so false marks the one accepted form: a rectangle
// projection with a single draw call and the right blender bits for its cycle type. The other rows
// each break one condition.
TEST(FramebufferPair, OnlyASingleBlendColorRectangleIsABlendColorRect) {
    const uint32_t forceBlend = 1u << 14;
    const struct {
        const char* name;
        uint32_t projectionType, draws, otherModeL, cycleType;
        bool expected;
    } cases[] = {
        {"blend colour by memory alpha, one cycle, force blend", 3, 1, forceBlend | 0x0C840000u, 0, false},
        {"the same without force blend counts no cycle", 3, 1, 0x0C840000u, 0, true},
        {"two cycles with the second-cycle pattern", 3, 1, forceBlend | 0x03210000u, 1, false},
        {"one cycle ignores the second-cycle pattern", 3, 1, forceBlend | 0x03210000u, 0, true},
        {"two draw calls", 3, 2, forceBlend | 0x0C840000u, 0, true},
        {"not a rectangle projection", 1, 1, forceBlend | 0x0C840000u, 0, true},
        {"fill cycle", 3, 1, forceBlend | 0x0C840000u, 3, true},
    };
    // The two patterns select the same blender inputs for different cycles. Second-cycle fields
    // sit two bits below the first-cycle ones, so 0x0C840000 >> 2 = 0x03210000.
    for (const auto& c : cases) {
        FramebufferPair pair;
        pair.addProjection(0, c.projectionType);
        for (uint32_t i = 0; i < c.draws; i++) pair.addDrawCall(drawWith(c.otherModeL, c.cycleType << 20));
        EXPECT_EQ(pair.isNotBlendColorRect(), c.expected) << c.name;
    }
    // A pair without projections or draw calls must answer true as well, with no first draw call
    // to look at.
    EXPECT_TRUE(FramebufferPair().isNotBlendColorRect());
}

TEST(Projection, AddedDrawCallsGrowTheScissorUnlessNull) {
    Projection p;
    DrawCall d;
    p.addDrawCall(d);
    // A default draw call has a null scissor. It is counted but must not pull the union towards
    // its own coordinates.
    EXPECT_TRUE(p.scissor.isNull());
    d.scissor = FixedRect(4, 8, 40, 80);
    p.addDrawCall(d);
    d.scissor = FixedRect(0, 12, 20, 100);
    p.addDrawCall(d);
    // The union takes the smaller left and top and the larger right and bottom: min(4, 0) = 0,
    // min(8, 12) = 8, max(40, 20) = 40, max(80, 100) = 100.
    EXPECT_EQ(p.scissor, FixedRect(0, 8, 40, 100));
    EXPECT_EQ(p.drawCallCount, 3u);
}

// Every byte of a draw call lands, first in fresh storage and then over the calls of a
// projection started afresh on it.
TEST(Projection, AddedDrawCallsAreKeptByteForByte) {
    Projection p;
    std::vector<DrawCall> added;
    for (uint32_t round = 0; round < 2; round++) {
        p.reset();
        // The second round has fewer calls than the first, so all of its calls land on storage
        // that already holds older ones.
        added.assign(round == 0 ? 5 : 3, DrawCall());
        for (size_t k = 0; k < added.size(); k++) {
            unsigned char bytes[sizeof(DrawCall)];
            // The pattern depends on the byte, the call and the round, so a byte left from round 0
            // shows up: byte 0 of call 0 is 1 in round 0 and 102 in round 1.
            for (size_t i = 0; i < sizeof bytes; i++) bytes[i] = static_cast<unsigned char>(i * 7 + k * 31 + round * 101 + 1);
            std::memcpy(static_cast<void*>(&added[k]), bytes, sizeof bytes);
            // addDrawCall reads the scissor to grow the projection's own, so the patterned bytes
            // there are replaced by a proper rectangle.
            added[k].scissor = FixedRect(0, 0, 8, 8);
            p.addDrawCall(added[k]);
        }
        ASSERT_EQ(p.drawCallCount, added.size());
        for (size_t k = 0; k < added.size(); k++) {
            EXPECT_EQ(std::memcmp(&p.drawCalls[k], &added[k], sizeof(DrawCall)), 0) << round << " " << k;
        }
    }
}

// A light in the RSP's console layout (32-bit words in host order).
void setLight(RSP& rsp, uint32_t index, uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz, uint8_t kc = 0) {
    const uint8_t console[16] = {r, g, b, kc, r, g, b, 0, uint8_t(dx), uint8_t(dy), uint8_t(dz), 0};
    // XOR with 3 reverses the bytes inside each 32-bit word: console byte 0 goes to index 3, byte
    // 1 to index 2 and byte 4 to index 7. Bytes 12 to 15 are not listed in the initialiser and so
    // are zero.
    for (uint32_t k = 0; k < 16; k++) rsp.lights[index][k ^ 3u] = console[k];
}

TEST(Projection, LightSamplesMergeByDirectionAndSkipPointLights) {
    RSP rsp(nullptr);
    setLight(rsp, 0, 255, 0, 0, 127, 0, 0);
    setLight(rsp, 1, 0, 255, 0, 127, 0, 0);
    setLight(rsp, 2, 255, 255, 255, 0, -127, 0, 8);  // a point light
    setLight(rsp, 3, 51, 102, 153, 0, 0, 0);          // ambient
    Projection p;
    p.addLightSample(rsp, 0, true);
    p.addLightSample(rsp, 1, true);
    p.addLightSample(rsp, 2, true);
    ASSERT_EQ(p.lightSamples.size(), 1u);
    // A light weighs r² + g² + b² with its channels scaled to 0..1, so red and green give 1 each
    // and their shared direction 2. The light with a non-zero kc is skipped while the flag is
    // true.
    EXPECT_FLOAT_EQ(p.lightSamples[0].weight, 2.0f);
    EXPECT_FLOAT_EQ(p.lightSamples[0].colorSum.x, 1.0f);
    EXPECT_FLOAT_EQ(p.lightSamples[0].colorSum.y, 1.0f);
    EXPECT_FLOAT_EQ(p.lightSamples[0].direction.x, 1.0f);
    // With the flag false the same bytes are read as a directional light. White weighs 1 + 1 + 1 =
    // 3, which makes it the strongest sample.
    p.addLightSample(rsp, 2, false);
    ASSERT_EQ(p.lightSamples.size(), 2u);
    EXPECT_FLOAT_EQ(p.lightSamples[1].direction.y, -1.0f);
    EXPECT_FLOAT_EQ(p.lightSamples[1].weight, 3.0f);
    p.addAmbientSample(rsp, 3);
    EXPECT_EQ(p.ambientCount, 1u);
    // 153 / 255 = 0.6; ambient light is summed without a direction and has its own count.
    EXPECT_FLOAT_EQ(p.ambientSum.z, 0.6f);

    // The strongest sample gives the scene light.
    SceneLight light = estimateSceneLight(p.lightSamples, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(light.direction.y, -1.0f);
    // The position is the direction times the distance passed in, -1 * 100. The colour sum of 3 in
    // this sample comes out as a diffuse colour of 1.
    EXPECT_FLOAT_EQ(light.position.y, -100.0f);
    EXPECT_FLOAT_EQ(light.diffuseColor.x, 1.0f);
    p.resetLights();
    EXPECT_TRUE(p.lightSamples.empty());
    EXPECT_EQ(p.ambientCount, 0u);
}

// Many directions, each seen several times, with samples pushed in by hand between them (one
// with -0, which equals +0, one not a number, which equals nothing) and the samples reset half
// way: every light lands on the first sample of an equal direction, as a scan from the front
// finds it, however large the projection's set grows.
TEST(Projection, LightSamplesFindTheFirstEqualDirectionAmongHundreds) {
    RSP rsp(nullptr);
    Projection p;
    std::vector<LightSample> expected;
    auto reference = [&](uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz) {
        // The products are formed in the same way as the expected results, since the comparison
        // further down is bit for bit and another order of float operations could round
        // differently.
        const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f, w = rf * rf + gf * gf + bf * bf;
        const float4 d{dx / 127.0f, dy / 127.0f, dz / 127.0f, 0.0f};
        for (LightSample& s : expected) {
            if (s.direction.x == d.x && s.direction.y == d.y && s.direction.z == d.z) {
                s.colorSum.x += rf * w, s.colorSum.y += gf * w, s.colorSum.z += bf * w, s.weight += w;
                return;
            }
        }
        expected.push_back({d, {rf * w, gf * w, bf * w, 0.0f}, w});
    };
    // The second round replays the same lights after resetLights. Look-up state that outlived the
    // reset would point at samples that are gone.
    for (uint32_t round = 0; round < 2; round++) {
        for (uint32_t i = 0; i < 1500; i++) {
            // 105 directions, the first of each before light 105.
            const int8_t dx = static_cast<int8_t>(i * 37 % 7 - 3), dy = static_cast<int8_t>(i * 11 % 5 - 2);
            const int8_t dz = static_cast<int8_t>(i % 3 - 1);
            const uint8_t r = static_cast<uint8_t>(i * 7), g = static_cast<uint8_t>(i * 13), b = static_cast<uint8_t>(i);
            setLight(rsp, 0, r, g, b, dx, dy, dz);
            p.addLightSample(rsp, 0, false);
            reference(r, g, b, dx, dy, dz);
            if (i == 100) {
                // Equal to the direction of light 103, (0, 1, 0), which comes after it.
                const LightSample negativeZero{{-0.0f, 1.0f / 127.0f, -0.0f, 0.0f}, {}, 1.0f};
                const LightSample notANumber{{std::nanf(""), 0.0f, 0.0f, 0.0f}, {}, 1.0f};
                for (const LightSample& s : {notANumber, negativeZero}) {
                    // Pushing straight into the vector bypasses addLightSample, so the look-up has
                    // to notice samples it did not add itself. After lights 0 to 100 these two
                    // take indices 101 and 102.
                    p.lightSamples.push_back(s);
                    expected.push_back(s);
                }
            }
        }
        ASSERT_EQ(p.lightSamples.size(), expected.size());
        for (size_t k = 0; k < expected.size(); k++) {
            const LightSample &got = p.lightSamples[k], &want = expected[k];
            // Bytes are compared because == would fail for the not-a-number sample and would
            // accept +0 for -0. A light merged into the -0 sample must leave that stored direction
            // as it was.
            EXPECT_EQ(std::memcmp(&got.direction, &want.direction, sizeof(float4)), 0) << "sample " << k;
            EXPECT_EQ(std::memcmp(&got.colorSum, &want.colorSum, sizeof(float4)), 0) << "sample " << k;
            EXPECT_EQ(std::memcmp(&got.weight, &want.weight, sizeof(float)), 0) << "sample " << k;
        }
        EXPECT_GT(expected.size(), 100u);
        EXPECT_GT(expected[102].weight, 1.0f);  // the -0 sample took light 103 and those after
        p.resetLights();
        expected.clear();
    }
}

// A slot set again with a light one step away in a single byte (each colour's lowest bit, or
// the direction) is a new light: it adds its own amounts, not the slot's last ones.
TEST(Projection, LightSamplesTellLightsOneBitApart) {
    struct Case {
        const char* name;
        uint8_t r, g, b;
        int8_t dx;
    };
    const Case cases[] = {
        {"red", 0x21, 0x40, 0x60, 100}, {"green", 0x20, 0x41, 0x60, 100},
        {"blue", 0x20, 0x40, 0x61, 100}, {"direction", 0x20, 0x40, 0x60, 101},
    };
    for (const Case& c : cases) {
        // Each case has its own RSP and projection, so no remembered light carries over from the
        // case before.
        RSP rsp(nullptr);
        Projection p;
        float4 sum{};
        float weight = 0.0f;
        auto add = [&](uint8_t r, uint8_t g, uint8_t b, int8_t dx) {
            setLight(rsp, 0, r, g, b, dx, 0, 0);
            p.addLightSample(rsp, 0, false);
            // Only lights at dx 100 enter the expected sum, which belongs to the first sample. In
            // the direction case the changed light makes a second sample and the first holds just
            // the two base lights.
            if (dx != 100) return;  // another direction: another sample
            const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f, w = rf * rf + gf * gf + bf * bf;
            sum.x += rf * w, sum.y += gf * w, sum.z += bf * w, weight += w;
        };
        // The base light is set, changed and set back in the same slot. Amounts remembered for the
        // slot must be recomputed on both changes.
        add(0x20, 0x40, 0x60, 100);
        add(c.r, c.g, c.b, c.dx);
        add(0x20, 0x40, 0x60, 100);
        ASSERT_EQ(p.lightSamples.size(), c.dx == 100 ? 1u : 2u) << c.name;
        const LightSample& s = p.lightSamples[0];
        EXPECT_EQ(std::memcmp(&s.colorSum, &sum, sizeof(float4)), 0) << c.name;
        EXPECT_EQ(std::memcmp(&s.weight, &weight, sizeof(float)), 0) << c.name;
    }
}

TEST(Projection, WithoutSamplesTheSceneLightIsTheDefault) {
    SceneLight light = estimateSceneLight({}, 2.0f, 25000.0f);
    EXPECT_FLOAT_EQ(light.diffuseColor.x, 1.6f);
    EXPECT_FLOAT_EQ(light.diffuseColor.y, 1.4f);
    EXPECT_FLOAT_EQ(light.diffuseColor.z, 1.2f);
    EXPECT_FLOAT_EQ(light.specularColor.x, 0.8f);
    EXPECT_FLOAT_EQ(light.specularColor.y, 0.7f);
    EXPECT_FLOAT_EQ(light.specularColor.z, 0.6f);
    EXPECT_FLOAT_EQ(light.direction.x, 0.5f);
    // The direction is left unnormalised, but the position uses the unit vector: 25000 * 0.5 /
    // √1.25 is about 11180. Floats of that size are roughly 0.001 apart, hence the tolerance of
    // 0.01.
    EXPECT_NEAR(light.position.x, 25000.0f * 0.5f / std::sqrt(1.25f), 0.01f);
    EXPECT_FLOAT_EQ(light.pointRadius, 250.0f);
    EXPECT_EQ(light.groupBits, 1u);
    EXPECT_FLOAT_EQ(light.attenuationRadius, 1.0e11f);
}

TEST(WorkloadHelpers, DrawAttributeNames) {
    // Besides ordinary names the table tries the gaps at 3 and 17 and the first number past the
    // end, 27, all of which give "Unknown".
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Zero"}, {2, "Tris"}, {3, "Unknown"}, {9, "OtherMode"}, {16, "BlendColor"},
        {17, "Unknown"}, {18, "Lights"}, {26, "Extended"}, {27, "Unknown"},
    };
    for (const auto& [bit, name] : cases) EXPECT_STREQ(drawAttributeName(bit), name) << bit;
}

TEST(WorkloadHelpers, SmallHelpers) {
    uint32_t word = 0x50;
    // 0x50 is 0101 0000 in binary, so bit 4 is set and bit 5 is clear.
    EXPECT_EQ(testBit(word, 4), 1u);
    EXPECT_EQ(testBit(word, 5), 0u);
    clearBits(word);
    EXPECT_EQ(word, 0u);
    DrawCall d;
    // Steps are signed fixed point with 10 fraction bits: 1024 is 1.0, and 0xFC00 read as signed
    // is -1024, or -1.0. A mirrored axis therefore still counts as unit scale.
    const std::pair<uint16_t, uint16_t> unit[] = {{1024, 1024}, {0xFC00, 1024}, {0xFC00, 0xFC00}};
    for (auto [s, t] : unit) {
        d.rectStepS = s;
        d.rectStepT = t;
        EXPECT_TRUE(isUnitTextureScale(d)) << s << " " << t;
    }
    // rectStepS keeps its unit value from the last loop pass, so the T step of 2.0 alone must turn
    // the answer to false.
    d.rectStepT = 2048;
    EXPECT_FALSE(isUnitTextureScale(d));
    EXPECT_EQ(formatString("%s %04X", "pair", 0x2A), "pair 002A");
    EXPECT_EQ(formatString("%s", ""), "");
    EXPECT_EQ(formatString("%s", std::string(300, 'x').c_str()).size(), 300u);
}

}  // namespace
