// The world-space vertex pass of a workload on the device: what it records, that each prepare
// takes only the vertices added since the last one, and the read-back against the C++ model.
#include <cstring>

#include "framebuffers/workload.h"
#include "framebuffers/world_pass.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "renderer/framebuffers/target_fixture.h"
#include "vertex_reference.h"

using namespace Prism;
using rhitest::RecordedCommand;

namespace targettest {
namespace {

using Kind = RecordedCommand::Kind;

// The fixture fills input buffers directly from the reference model's arrays, without the
// workload's own upload path, and copies output buffers back for comparison.
class WorldPassTest : public TargetTest {
protected:
    // Puts `values` in the target's buffer (host-visible) with one formatted view per format.
    template <typename T, typename A>
    void fill(UploadTarget& target, const std::vector<T, A>& values, uint32_t flags, std::initializer_list<rhi::RenderFormat> formats) {
        // The size is at least 16 bytes, so an empty array still gets a real buffer; the part not
        // covered by values is zeroed below.
        const uint64_t size = std::max<uint64_t>(values.size() * sizeof(T), 16);
        target.buffer = device_->createBuffer(rhi::RenderBufferDesc::UploadBuffer(size, flags));
        void* to = target.buffer->map();
        std::memset(to, 0, size);
        std::memcpy(to, values.data(), values.size() * sizeof(T));
        target.buffer->unmap();
        // Each call makes a new buffer, and views belong to the buffer they were created from, so
        // the list is rebuilt rather than extended.
        target.views.clear();
        for (rhi::RenderFormat f : formats) target.views.push_back(target.buffer->createBufferFormattedView(f));
        target.capacity = size;
    }

    // The workload's vertex inputs and transforms from the model's arrays.
    void upload(Workload& w, const vertexref::WorldInputs& in) {
        using rhi::RenderFormat;
        constexpr uint32_t formatted = rhi::RenderBufferFlag::FORMATTED, storage = rhi::RenderBufferFlag::STORAGE;
        // The CPU arrays are filled along with the buffers because the pass works out its vertex
        // count from the workload, not from buffer sizes.
        w.positions.assign(in.pos.begin(), in.pos.end());
        w.positionDeltas.assign(in.vel.begin(), in.vel.end());
        w.worldIndices.assign(in.indices.begin(), in.indices.end());
        w.normColors.assign(in.norm.begin(), in.norm.end());
        fill(w.drawBuffers[0], in.pos, formatted, {RenderFormat::R32_FLOAT});
        fill(w.drawBuffers[Workload::SlotPositionDeltas], in.vel, formatted, {RenderFormat::R32_FLOAT});
        fill(w.drawBuffers[4], w.normColors, formatted, {RenderFormat::R8_UINT, RenderFormat::R8_SINT});
        fill(w.drawBuffers[6], in.indices, formatted, {RenderFormat::R16_UINT});
        fill(w.drawBuffers[Workload::SlotWorldTransforms], in.worldMats, storage, {});
        fill(w.drawBuffers[Workload::SlotNormalTransforms], in.invTWorldMats, storage, {});
        fill(w.drawBuffers[Workload::SlotPrevWorldTransforms], in.prevWorldMats, storage, {});
    }

    std::vector<vertexref::Vec4> readOutput(Workload& w, uint32_t output, uint32_t count) {
        rhi::RenderBuffer* buffer = w.outputBuffers[output].buffer.get();
        auto readback = device_->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(uint64_t(count) * 16));
        worker->commandList->copyBufferRegion(readback.get(), 0, buffer, 0, uint64_t(count) * 16);
        // Until the flush the copy is only recorded; mapping the read-back buffer earlier would
        // not show the result. Each output element is four floats, hence 16 bytes per vertex.
        flush();
        std::vector<vertexref::Vec4> out(count);
        std::memcpy(out.data(), readback->map(), out.size() * 16);
        readback->unmap();
        return out;
    }
};

using vertexref::columns;

// Vertex v of a deterministic set: positions, motion and normals varying per vertex (a negative
// normal component among them), two transforms.
void addVertices(vertexref::WorldInputs& in, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        // Numbering goes on from the vertices already present, so a second call appends new ones
        // and leaves the earlier values alone. The transform index v % 2 alternates between the
        // two matrices.
        const uint32_t v = uint32_t(in.indices.size());
        in.pos.insert(in.pos.end(), {float(v), 0.5f * float(v), -1.0f - float(v)});
        in.vel.insert(in.vel.end(), {0.25f, -0.125f * float(v), 0.5f});
        in.norm.insert(in.norm.end(), {int8_t(20 * v - 60), int8_t(100 - 7 * v), int8_t(-90), int8_t(0)});
        in.indices.push_back(uint16_t(v % 2));
    }
}

// Transform 0 is the identity throughout. Transform 1 is a quarter turn scaled by 2 plus a
// translation; the inverse transpose of 2R is R / 2, hence the 0.5 entries for normals. Its
// previous matrix differs, so motion depends on the transform too.
vertexref::WorldInputs transforms() {
    vertexref::WorldInputs in;
    in.worldMats = {float4x4::identity(), columns({0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1})};
    in.invTWorldMats = {float4x4::identity(), columns({0, 0.5f, 0, 0}, {-0.5f, 0, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1})};
    in.prevWorldMats = {float4x4::identity(), columns({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 1, 3, 1})};
    return in;
}

TEST_F(WorldPassTest, EachPrepareTakesTheNewVerticesAndTheResultEqualsTheModel) {
    auto lib = library();
    Workload w;
    vertexref::WorldInputs in = transforms();
    addVertices(in, 5);
    upload(w, in);
    // The output buffers must exist before prepare, which advances their used counts, and before
    // record, which binds them.
    w.ensureOutputBuffers(*device_);
    WorldPass pass;
    pass.resetDescriptorSet(device_);

    pass.prepare(w, 0.75f, 0.25f);
    EXPECT_EQ(pass.vertexStart, 0u);
    EXPECT_EQ(pass.vertexCount, 5u);
    pass.record(worker.get(), *lib, w);
    // The first pass has to run before the next upload, because fill replaces the input buffers
    // that the recorded commands refer to.
    flush();

    // Three more vertices: only they are taken; the outputs hold room for them already.
    addVertices(in, 3);
    upload(w, in);
    w.ensureOutputBuffers(*device_);
    // used is the running byte offset, and prepare derives its start from it: 80 / 16 = 5. A
    // replaced buffer would also have lost the five results already written.
    ASSERT_EQ(w.outputBuffers[3].used, 5u * 16) << "the output buffers were not replaced";
    pass.prepare(w, 0.75f, 0.25f);
    EXPECT_EQ(pass.vertexStart, 5u);
    EXPECT_EQ(pass.vertexCount, 3u);
    // The offsets move in prepare, before anything is recorded, so a prepare should be followed by
    // its record or those vertices are passed over.
    for (uint32_t i = 3; i < 6; i++) EXPECT_EQ(w.outputBuffers[i].used, 8u * 16) << "output " << i;
    pass.record(worker.get(), *lib, w);
    flush();

    // All eight vertices are read back, covering the five from the first dispatch as well as the
    // three that the second wrote after them.
    const auto positions = readOutput(w, 3, 8), normals = readOutput(w, 4, 8), motion = readOutput(w, 5, 8);
    for (uint32_t v = 0; v < 8; v++) {
        SCOPED_TRACE(v);
        // The model takes the previous frame's weight first and the current one second, the
        // reverse of prepare, so 0.25 and 0.75 change places.
        const vertexref::WorldVertex e = vertexref::worldVertex(in, v, 0.25f, 0.75f);
        const vertexref::Vec4* got[] = {&positions[v], &normals[v], &motion[v]};
        const vertexref::Vec4* expected[] = {&e.pos, &e.norm, &e.vel};
        for (int k = 0; k < 3; k++) {
            const float g[4] = {got[k]->x, got[k]->y, got[k]->z, got[k]->w};
            const float x[4] = {expected[k]->x, expected[k]->y, expected[k]->z, expected[k]->w};
            // The fixed 1e-6 allows for expected zeros and the rest scales with the value: for -8
            // the tolerance is about 8.1e-5.
            for (int c = 0; c < 4; c++) EXPECT_NEAR(g[c], x[c], 1e-6f + 1e-5f * std::fabs(x[c])) << "output " << k << " lane " << c;
        }
    }
    // The normals went through the signed view: the third component (-90) stays negative.
    EXPECT_LT(normals[0].z, 0.0f);
    pass.releaseDescriptorSet();
}

TEST_F(WorldPassTest, ThePassRecordsBarriersPushConstantsAndGroupsAndNothingWithoutNewVertices) {
    auto lib = library();
    Workload w;
    vertexref::WorldInputs in = transforms();
    addVertices(in, 70);
    upload(w, in);
    w.ensureOutputBuffers(*device_);
    WorldPass pass;
    pass.resetDescriptorSet(device_);
    // This worker keeps its commands as data, so their order and arguments can be checked without
    // running them.
    auto recording = recordingWorker();

    pass.prepare(w, 1.0f, 0.5f);
    pass.record(recording.get(), *lib, w);
    // This is a reference to the recorder's own list; the clear further down empties it, so these
    // checks have to come first.
    const auto& commands = recorded(*recording).commands;
    std::vector<Kind> kinds;
    for (const RecordedCommand& c : commands) kinds.push_back(c.kind);
    const std::vector<Kind> expectedKinds = {Kind::Barriers, Kind::SetPipeline, Kind::SetComputeLayout, Kind::ComputePush,
                                             Kind::SetComputeSet, Kind::Dispatch, Kind::Barriers};
    ASSERT_EQ(kinds, expectedKinds);
    const uint32_t accesses[] = {rhi::RenderBufferAccess::WRITE, rhi::RenderBufferAccess::READ};
    // The first barrier opens the three outputs for writing and the last one makes them readable.
    // Both cover outputs 3 to 5 in the same order.
    for (int b = 0; b < 2; b++) {
        const RecordedCommand& barrier = commands[b == 0 ? 0 : commands.size() - 1];
        EXPECT_EQ(barrier.stages, rhi::RenderBarrierStage::COMPUTE);
        ASSERT_EQ(barrier.buffers.size(), 3u);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(barrier.buffers[i].buffer, w.outputBuffers[3 + i].buffer.get());
            EXPECT_EQ(barrier.buffers[i].accessBits, accesses[b]);
        }
    }
    EXPECT_EQ(commands[1].object, lib->rspWorld.pipeline.get());
    const auto cb = commands[3].as<interop::RSPWorldCB>();
    EXPECT_EQ(commands[3].data.size(), 16u);
    EXPECT_EQ(cb.vertexStart, 0u);
    EXPECT_EQ(cb.vertexCount, 70u);
    EXPECT_EQ(cb.prevFrameWeight, 0.5f);
    EXPECT_EQ(cb.curFrameWeight, 1.0f);
    EXPECT_EQ(commands[4].object, pass.descriptorSet->descriptorSet.get());
    EXPECT_EQ(commands[4].index, 0u);
    // The group count rounds up: 70 / 64 leaves 6 vertices over, which need a second group.
    EXPECT_EQ(commands[5].counts[0], 2u) << "70 vertices in groups of 64";
    EXPECT_EQ(commands[5].counts[1], 1u);
    EXPECT_EQ(commands[5].counts[2], 1u);

    // Nothing new: the running offset ÷ 16 equals the vertex count.
    recorded(*recording).commands.clear();
    pass.prepare(w, 1.0f, 0.5f);
    EXPECT_EQ(pass.vertexStart, 70u);
    EXPECT_EQ(pass.vertexCount, 0u);
    pass.record(recording.get(), *lib, w);
    // With a count of 0 even the barriers are left out, and the used offset stays at 70 * 16.
    EXPECT_TRUE(recorded(*recording).commands.empty());
    EXPECT_EQ(w.outputBuffers[3].used, 70u * 16);

    // Offsets past the vertex count (vertices dropped without a reset) give no work either.
    w.worldIndices.resize(10);
    pass.prepare(w, 1.0f, 0.5f);
    EXPECT_EQ(pass.vertexCount, 0u);
    recording->commandList.reset();
}

}  // namespace
}  // namespace targettest
