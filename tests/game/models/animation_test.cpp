// Animation: key tracks by forward differencing, the weighted blend of linked records into
// node and float targets, and the animator: branch draws at the end of an animation and on
// interrupting requests, the animation cache, root motion, effects, hooks and release.
#include "game/models/models_fixture.h"
#include "random/random.h"
#include "memory/memory.h"

namespace {

using namespace modeltest;
using objtest::get;
using objtest::same_bits;

// Values and counter of a record's first track.
std::array<float, 4> track_values(uint32_t record) { return get<4>(kit::r32(kit::r32(kit::r32(record + 0x14) + 0x0C) + 8)); }
uint32_t track_counter(uint32_t record) { return kit::r16(kit::r32(kit::r32(record + 0x14) + 0x0C) + 0x0C); }

class TrackTest : public ModelsTest {
protected:
    uint32_t load_track(int32_t end_mode) {
        const Track t{8, end_mode,
                      {{1, 0xF, {10.0f, 1.0f, 0.5f, 0.25f}}, {3, 0x6, {7.0f, 8.0f}}, {5, 0x1, {100.0f}}, {8, 0, {}}}};
        const int32_t id = add_animation({0, 8, {{0, 3, 0, 0x1, {t}}}});
        open();
        return load_private(id);
    }
};

TEST_F(TrackTest, KeysLoadTheirMaskedFloatsAndDifferencesIntegrate) {
    const uint32_t rec = load_track(0);
    EXPECT_TRUE(same_bits(track_values(rec), {10.0f, 1.0f, 0.5f, 0.25f}));
    // Steps taken so far, then the track's floats and step counter.
    const struct {
        uint32_t steps;
        std::array<float, 4> values;
        uint32_t counter;
    } cases[] = {
        {1, {11.0f, 1.5f, 0.75f, 0.25f}, 2},
        {2, {12.5f, 2.25f, 1.0f, 0.25f}, 3},
        // Mask 0x6: the value stays, the two differences load, the third is cleared.
        {3, {19.5f, 15.0f, 8.0f, 0.0f}, 4},
        {4, {34.5f, 23.0f, 8.0f, 0.0f}, 5},
        // Mask 0x1: the value loads and the three differences are cleared.
        {5, {100.0f, 0.0f, 0.0f, 0.0f}, 6},
        {7, {100.0f, 0.0f, 0.0f, 0.0f}, 8},
        // The last step restarts the track (end mode 0).
        {8, {10.0f, 1.0f, 0.5f, 0.25f}, 1},
    };
    uint32_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        kit::call(game::StepAnimationRecord, rec, c.steps - done);
        done = c.steps;
        EXPECT_TRUE(same_bits(track_values(rec), c.values));
        EXPECT_EQ(track_counter(rec), c.counter);
    }
    kit::call(game::StepAnimationRecord, rec, 0);
    EXPECT_EQ(track_counter(rec), 1u);
}

// One step under each key mask: the value takes in the first difference where bit 2 is set,
// the first the second where 4 is set too, the second the third where 8 is set too; every
// other float stays as the key left it. The second set of floats gives sums whose lowest bit
// is set where the float it replaces has it clear.
TEST_F(TrackTest, AStepAddsTheDifferencesItsMaskNames) {
    const int16_t masks[] = {0x2, 0x3, 0x6, 0x7, 0xA, 0xB, 0xE, 0xF};
    const float ulp = 0x1p-23f;
    const std::vector<float> value_sets[] = {{2.0f, 3.0f, 5.0f, 7.0f}, {1.0f, ulp, 1.0f, ulp}};
    std::vector<int32_t> ids;
    for (const std::vector<float>& values : value_sets)
        for (int16_t mask : masks) ids.push_back(add_animation({0, 8, {{0, 3, 0, 0x1, {Track{8, 0, {{1, mask, values}, {8, 0, {}}}}}}}}));
    open();
    for (size_t i = 0; i < ids.size(); i++) {
        SCOPED_TRACE(testing::Message() << "mask " << masks[i % std::size(masks)] << ", floats " << i / std::size(masks));
        const uint32_t rec = load_private(ids[i]);
        const std::array<float, 4> v = track_values(rec);
        std::array<float, 4> want = v;
        const int16_t mask = masks[i % std::size(masks)];
        if (mask & 2) {
            want[0] = v[0] + v[1];
            if (mask & 4) {
                want[1] = v[1] + v[2];
                if (mask & 8) want[2] = v[2] + v[3];
            }
        }
        kit::call(game::StepAnimationRecord, rec, 1);
        EXPECT_TRUE(same_bits(track_values(rec), want));
    }
}

TEST_F(TrackTest, EndModesBeyondTwoHoldTheLastValues) {
    const uint32_t rec = load_track(3);
    kit::call(game::StepAnimationRecord, rec, 12);
    EXPECT_TRUE(same_bits(track_values(rec), {100.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(track_counter(rec), 8u);
    kit::call(game::ResetChannelTracks, kit::r32(rec + 0x14));
    EXPECT_TRUE(same_bits(track_values(rec), {10.0f, 1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(track_counter(rec), 1u);
}

// At its last step a track with end mode 0, 1 or 2 restarts from its first key; any other
// mode, below 0 as well as above 2, holds the last values.
TEST_F(TrackTest, EndModesZeroToTwoRestartAndEveryOtherHolds) {
    const struct {
        int32_t mode;
        bool restarts;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const uint32_t rec = load_track(c.mode);
        kit::call(game::StepAnimationRecord, rec, 8);
        if (c.restarts) {
            EXPECT_TRUE(same_bits(track_values(rec), {10.0f, 1.0f, 0.5f, 0.25f}));
            EXPECT_EQ(track_counter(rec), 1u);
        } else {
            EXPECT_TRUE(same_bits(track_values(rec), {100.0f, 0.0f, 0.0f, 0.0f}));
            EXPECT_EQ(track_counter(rec), 8u);
        }
    }
}

// Two records on the same node and on a run of floats, blended by their weights.
class BlendTest : public ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        ModelDesc desc;
        desc.nodes = {NodeDesc{}, NodeDesc{}};
        const int32_t model = add_model(desc);
        floats_ = kit::alloc(16);
        auto constant = [](std::vector<float> v, int16_t mask) { return Track{9, 0, {{1, mask, v}, {9, 0, {}}}}; };
        auto animation = [&](float angle, bool with_floats) {
            AnimationDesc a{model, 9, {{0, 1, 1, 0x9, {constant({angle}, 1), constant({1.0f, 2.0f, 3.0f}, 0x7)}}}};
            if (with_floats) a.channels.push_back({model, 3, floats_, 0x5, {constant({3.0f}, 1), constant({5.0f}, 1)}});
            return add_animation(a);
        };
        const int32_t a = animation(10.0f, true), b = animation(20.0f, false);
        open();
        inst_ = kit::call(game::CreateModelInstance, model).u32();
        first_ = load_private(a);
        second_ = load_private(b);
        kit::call(game::LinkModelInstance, inst_, first_);
        kit::call(game::LinkModelInstance, inst_, second_);
        node_ = node(kit::r32(inst_), 1);
        data_ = kit::r32(node_ + 0x0C);
    }
    uint32_t inst_ = 0, first_ = 0, second_ = 0, node_ = 0, data_ = 0, floats_ = 0;
};

TEST_F(BlendTest, WeightedRecordsAddUpOnTheirTargets) {
    objtest::put(floats_, std::array<float, 4>{9, 42, 9, 9});
    const struct {
        float w1, w2;
        float angle, offset, first_difference, second_difference;
    } cases[] = {
        {0.5f, 0.5f, 15.0f, 3.0f, 5.0f, 3.0f},  // the average of the two
        {0.5f, 0.0f, 5.0f, 1.5f, 2.5f, 1.5f},   // weight 0 adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w2);
        kit::wf32(first_ + 0x1C, c.w1);
        kit::wf32(second_ + 0x1C, c.w2);
        kit::call(game::ResetModelAnimation, inst_);
        kit::w8(inst_ + 0x1FA, 1);
        kit::call(game::UpdateModelAnimation, inst_);
        EXPECT_EQ(kit::rf32(node_ + 0x10), c.angle);
        EXPECT_EQ(kit::rf32(node_ + 0x1C), c.offset);
        EXPECT_EQ(kit::rf32(data_ + 0x140), c.first_difference);
        EXPECT_EQ(kit::rf32(data_ + 0x14C), c.second_difference);
        EXPECT_EQ(kit::rf32(data_ + 0x158), 0.0f) << "no rotation differences";
        EXPECT_TRUE(same_bits(get<4>(floats_), {1.5f, 42.0f, 2.5f, 9.0f})) << "bits 0 and 2 of the float run";
        EXPECT_EQ(kit::r16(inst_ + 0x1F8), 2u);
        EXPECT_EQ(track_counter(second_), 2u) << "a record of weight 0 is still stepped";
    }
}

// A node channel of all nine bits, each track with its own value and differences: every bit
// adds into its own angle word, and the rotation's and translation's bits into their own
// difference accumulators; the scale's bits have none. Through the frame's update (the blend
// in place) and through the node blend's own function.
TEST_F(ModelsTest, EveryBitOfANodeChannelAddsIntoItsOwnComponents) {
    ModelDesc desc;
    desc.nodes = {NodeDesc{}, NodeDesc{}};
    const int32_t model = add_model(desc);
    auto value = [](int b) { return 16.0f + static_cast<float>(b); };
    auto first = [](int b) { return 64.0f + 4.0f * static_cast<float>(b); };
    auto second = [](int b) { return 512.0f + 32.0f * static_cast<float>(b); };
    Channel channel{0, 1, 1, 0x1FF, {}};
    for (int b = 0; b < 9; b++) channel.tracks.push_back(Track{9, 0, {{1, 0x7, {value(b), first(b), second(b)}}, {9, 0, {}}}});
    const int32_t id = add_animation({model, 9, {channel}});
    open();
    const uint32_t inst = kit::call(game::CreateModelInstance, model).u32();
    const uint32_t rec = load_private(id);
    kit::call(game::LinkModelInstance, inst, rec);
    kit::wf32(rec + 0x1C, 0.5f);
    const uint32_t node1 = node(kit::r32(inst), 1), data = kit::r32(node1 + 0x0C);
    const uint32_t first_at[2] = {0x158, 0x140}, second_at[2] = {0x164, 0x14C};  // rotation, translation
    for (const bool through_update : {true, false}) {
        SCOPED_TRACE(through_update);
        kit::call(game::ResetModelAnimation, inst);
        for (uint32_t i = 0; i < 12; i++) kit::wf32(data + 0x140 + 4 * i, 1.0f);
        if (through_update) {
            kit::w8(inst + 0x1FA, 1);
            kit::call(game::UpdateModelAnimation, inst);
        } else {
            kit::call(game::StepAnimationRecord, rec, 1);
            for (uint32_t b = 0; b < 9; b++) kit::wf32(node1 + 0x10 + 4 * b, 0.0f);
            for (uint32_t i = 0; i < 12; i++) kit::wf32(data + 0x140 + 4 * i, 0.0f);
            kit::call(game::func_80096CA0, kit::r32(rec + 0x14), fbits(0.5f));
        }
        // One step under mask 0x7: the value takes in the first difference, the first the second.
        for (int b = 0; b < 9; b++) {
            SCOPED_TRACE(b);
            EXPECT_EQ(kit::rf32(node1 + 0x10 + 4u * b), 0.5f * (value(b) + first(b)));
            if (b >= 6) continue;
            const uint32_t c = 4u * static_cast<uint32_t>(b % 3);
            EXPECT_EQ(kit::rf32(data + first_at[b / 3] + c), 0.5f * (first(b) + second(b)));
            EXPECT_EQ(kit::rf32(data + second_at[b / 3] + c), 0.5f * second(b));
        }
    }
}

// The step and the blend compute their callees in place only while none is patched: a mod's
// function or a test double in the place of any of them is called.
int g_step_calls = 0;
void count_step_call(uint8_t*, recomp_context*) { g_step_calls++; }

TEST_F(BlendTest, PatchedCalleesAreCalled) {
    kit::wf32(first_ + 0x1C, 0.5f);
    kit::wf32(second_ + 0x1C, 0.5f);
    const GameFunction callees[] = {game::StepChannelTracks, game::func_80096DE0, game::ApplyChannel,
                                    game::func_80096CA0, game::func_80096C50};
    for (size_t i = 0; i < std::size(callees); i++) {
        kit::w8(inst_ + 0x1FA, 1);
        g_step_calls = 0;
        kit::Doubles patch;  // only this one is put back afterwards
        patch.replace(callees[i], count_step_call);
        kit::call(game::UpdateModelAnimation, inst_);
        patch.restore();
        EXPECT_GT(g_step_calls, 0) << "callee " << i;
    }
}

// ApplyChannel as built, for a double that makes the update call its callees one by one.
void apply_channel_as_built(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t channel = kit::arg_u32(ctx, 0), weight = kit::arg_u32(ctx, 1);
    const uint32_t description = kit::r32(channel + game::mem::animation_channel::description);
    const bool node = static_cast<int32_t>(kit::r32(description + game::mem::channel_description::kind)) == 1;
    game::abi::call(node ? game::func_80096CA0 : game::func_80096C50, rdram, ctx, channel, weight);
}

// What a run of updates of an instance with two linked records leaves after each update: the
// angle words and difference accumulators of the nodes, the float run (when there is one),
// the frame, the argument registers and every track of both records with its floats. The run
// starts from a reset, with the targets holding values a missing clear would leave.
struct Update {
    uint8_t steps;
    float w1, w2;
};
std::vector<uint8_t> left_by_updates(uint32_t inst, uint32_t first, uint32_t second, const std::vector<uint32_t>& nodes,
                                     uint32_t floats, const std::vector<Update>& updates) {
    namespace m = game::mem;
    auto add = [](std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    // Each track of the record, given its address.
    auto each_track = [&](uint32_t record, auto f) {
        const uint32_t channels = kit::r32(record + m::animation_record::channels);
        const uint32_t count = kit::r32(kit::r32(record + m::animation_record::header) + m::animation_header::channel_count);
        for (uint32_t c = 0; c < count; c++) {
            const uint32_t channel = channels + m::animation_channel::size * c;
            const uint32_t tracks = kit::r32(channel + m::animation_channel::tracks);
            const uint32_t n = kit::r32(kit::r32(channel + m::animation_channel::description) + m::channel_description::track_count);
            for (uint32_t t = 0; t < n; t++) f(tracks + m::animation_track::size * t);
        }
    };
    auto tracks_of = [&](uint32_t record, std::vector<uint8_t>& out) {
        each_track(record, [&](uint32_t track) {
            add(out, kit::read_bytes(track, m::animation_track::size));
            add(out, kit::read_bytes(kit::r32(track + m::animation_track::values), 16));
        });
    };
    std::vector<uint8_t> left;
    // A restart sets only the floats its first key names: the others start from 0.0 each run.
    for (const uint32_t record : {first, second})
        each_track(record, [](uint32_t track) { objtest::put(kit::r32(track + m::animation_track::values), std::array<float, 4>{}); });
    kit::call(game::ResetModelAnimation, inst);
    for (const uint32_t node : nodes) {
        const uint32_t data = kit::r32(node + m::model_node::record);
        for (uint32_t i = 0; i < 9; i++) kit::wf32(node + m::model_node::angles + 4 * i, 100.0f + static_cast<float>(i));
        for (uint32_t i = 0; i < 12; i++) kit::wf32(data + m::model_node_record::accumulators + 4 * i, 7.0f);
    }
    if (floats != 0) objtest::put(floats, std::array<float, 4>{9, 42, 9, 9});
    for (const auto& u : updates) {
        kit::wf32(first + m::animation_record::weight, u.w1);
        kit::wf32(second + m::animation_record::weight, u.w2);
        kit::w8(inst + m::model_instance::anim_steps, u.steps);
        kit::call(game::UpdateModelAnimation, inst);
        const recomp_context& c = kit::last_context();
        for (const uint32_t node : nodes) {
            add(left, kit::read_bytes(node + m::model_node::angles, 36));
            add(left, kit::read_bytes(kit::r32(node + m::model_node::record) + m::model_node_record::accumulators, 48));
        }
        if (floats != 0) add(left, kit::read_bytes(floats, 16));
        add(left, kit::read_bytes(inst + m::model_instance::frame, 2));
        for (uint32_t r = 4; r < 8; r++)
            for (uint32_t b = 0; b < 8; b++) left.push_back(static_cast<uint8_t>(c.gpr[r] >> (8 * b)));
        tracks_of(first, left);
        tracks_of(second, left);
    }
    return left;
}

// The same updates with the callees in place and called one by one (ApplyChannel as built
// in its place makes the update call them).
void expect_in_place_as_calls(uint32_t inst, uint32_t first, uint32_t second, const std::vector<uint32_t>& nodes,
                              uint32_t floats, const std::vector<Update>& updates) {
    const std::vector<uint8_t> in_place = left_by_updates(inst, first, second, nodes, floats, updates);
    kit::Doubles patch;
    patch.replace(game::ApplyChannel, apply_channel_as_built);
    const std::vector<uint8_t> called = left_by_updates(inst, first, second, nodes, floats, updates);
    EXPECT_EQ(in_place, called);
}

// The update with its callees in place leaves what the calls one by one leave: the targets,
// every track, the frame and the argument registers (set once, at the end, in place), over
// updates of one step and of several that pass keys and the animation's end, with one record
// of weight 0 and with both.
TEST_F(BlendTest, UpdateInPlaceLeavesWhatTheCallsLeave) {
    expect_in_place_as_calls(inst_, first_, second_, {node_}, floats_,
                             {{1, 0.5f, 0.25f}, {3, 0.75f, 0.0f}, {10, 0.0f, 0.0f}, {4, 0.0f, 1.5f}, {1, -2.0f, 0.5f}});
}

// The same over node channels of every group of mask bits (the rotation's, the translation's,
// the scale's, alone and together, each bit alone in its group and with others), two channels
// of one record and of both records on one node, and tracks whose keys name every pattern of
// differences, held or restarted at their ends.
TEST_F(ModelsTest, UpdateInPlaceLeavesWhatTheCallsLeaveForEveryMask) {
    ModelDesc desc;
    desc.nodes = {NodeDesc{}, NodeDesc{}, NodeDesc{}};
    const int32_t model = add_model(desc);
    const int16_t key_masks[] = {0xF, 0x2, 0x6, 0xA, 0xE, 0x3, 0x7, 0xB, 0x1, 0x4, 0x0, 0x8};
    int serial = 0;
    // A channel on node `target` with a track per set bit of `mask`, each track's keys and
    // end taken in turn from the patterns above.
    auto channel = [&](uint32_t target, uint32_t mask) {
        Channel c{0, 1, target, mask, {}};
        for (uint32_t bits = mask; bits != 0; bits &= bits - 1, serial++) {
            std::vector<Key> keys;
            for (int16_t k = 0; k < 3; k++) {
                const int16_t key_mask = key_masks[(serial + 5 * k) % std::size(key_masks)];
                std::vector<float> values;
                for (int b = 0; b < 4; b++)
                    if (key_mask & (1 << b)) values.push_back(0.5f * static_cast<float>(serial + 1) - static_cast<float>(b) * 0.375f + static_cast<float>(k));
                keys.push_back({static_cast<int16_t>(1 + 2 * k), k == 0 ? static_cast<int16_t>(key_mask | 1) : key_mask, values});
            }
            const int16_t last = static_cast<int16_t>(6 + serial % 3);
            keys.push_back({last, 0, {}});
            c.tracks.push_back(Track{last, serial % 2 == 0 ? 0 : 3, keys});
        }
        return c;
    };
    const int32_t a = add_animation({model, 9, {channel(1, 0x1FF), channel(2, 0x1C8), channel(0, 0x45), channel(1, 0x5)}});
    const int32_t b = add_animation({model, 9, {channel(1, 0x3A), channel(2, 0x144), channel(0, 0x92)}});
    open();
    const uint32_t inst = kit::call(game::CreateModelInstance, model).u32();
    const uint32_t first = load_private(a), second = load_private(b);
    kit::call(game::LinkModelInstance, inst, first);
    kit::call(game::LinkModelInstance, inst, second);
    const uint32_t nodes = kit::r32(inst);
    expect_in_place_as_calls(inst, first, second, {node(nodes, 0), node(nodes, 1), node(nodes, 2)}, 0,
                             {{1, 0.5f, 0.25f}, {2, 0.75f, 0.0f}, {3, 0.0f, 1.5f}, {5, -2.0f, 0.5f}, {1, 1.0f, 1.0f}, {9, 0.3f, 0.7f}, {4, 1.25f, -0.5f}});
}

TEST_F(BlendTest, NoStepsPerUpdateChangesNothing) {
    kit::wf32(node_ + 0x10, 77.0f);
    kit::w16(inst_ + 0x1F8, 5);
    kit::w8(inst_ + 0x1FA, 0);
    kit::call(game::UpdateModelAnimation, inst_);
    EXPECT_EQ(kit::rf32(node_ + 0x10), 77.0f);
    EXPECT_EQ(kit::r16(inst_ + 0x1F8), 5u);
    EXPECT_EQ(track_counter(first_), 1u);
}

TEST_F(BlendTest, PreparingTwiceInAFrameAdvancesOnce) {
    kit::w8(inst_ + 0x1FA, 1);
    kit::call(game::PrepareModelInstance, inst_);
    kit::call(game::PrepareModelInstance, inst_);
    EXPECT_EQ(kit::r16(inst_ + 0x1F8), 2u);
    EXPECT_EQ(kit::r8(inst_ + 0x2AC), 1u);
    kit::w8(inst_ + 0x2AC, 0);  // what the emitter does once it has drawn the instance
    kit::call(game::PrepareModelInstance, inst_);
    EXPECT_EQ(kit::r16(inst_ + 0x1F8), 3u);
}

// The draw RandomBetween gives, and the generator each call drew from.
int32_t g_roll = 0;
std::vector<uint32_t> g_generators;
void roll_double(uint8_t*, recomp_context* ctx) {
    g_generators.push_back(kit::arg_u32(ctx, 0));
    EXPECT_EQ(kit::arg_u32(ctx, 1), 0u);
    EXPECT_EQ(kit::arg_u32(ctx, 2), 99u);
    ctx->gpr[reg::v0] = static_cast<uint32_t>(g_roll);
}

// An animated model over a two-node model (node 1 the anchor) whose slots play animations of
// `length` steps without channels; the cache holds `cache` animations.
class AnimatorTest : public ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        doubles_.replace(game::RandomBetween, roll_double);
        // The effect code the animator calls into, doing nothing unless a test records it.
        doubles_.at(game::fn::EmitterSpawnFromDesc, [](uint8_t*, recomp_context*) {});
        doubles_.at(game::fn::EmittersReleaseOwned, [](uint8_t*, recomp_context*) {});
        g_roll = 0;
        g_generators.clear();
    }
    uint32_t start(const std::vector<std::vector<Branch>>& branches, int32_t length = 4, uint32_t context = 0) {
        ModelDesc desc;
        desc.nodes = {NodeDesc{}, NodeDesc{}};
        desc.effects = {{0, 0x20}, {0, 0x00}, {1, 0x20}, {1, 0x21}};
        const int32_t model = add_model(desc);
        std::vector<SlotDesc> slots;
        for (const auto& b : branches) {
            animations_.push_back(add_animation({model, length, {}}));
            slots.push_back({animations_.back(), b});
        }
        const int32_t id = add_animator(slots, 1);
        open();
        am_ = kit::call(game::LoadModelInstance, id, context).u32();
        inst_ = kit::r32(am_ + 0x08);
        return am_;
    }
    uint32_t slot(int i) const { return kit::r32(am_ + 0x18) + 8 * static_cast<uint32_t>(i); }
    bool current_is(int i) const { return kit::r32(am_ + 0x1C) == slot(i); }
    uint32_t frame() const { return kit::r16(inst_ + 0x1F8); }
    void request(int16_t r) const { kit::w16(am_ + 0x0C, static_cast<uint16_t>(r)); }
    void set_anchor(float x) const { kit::wf32(node(kit::r32(inst_), 1) + 0x1C, x); }
    float motion_x() const { return kit::rf32(am_ + 0x2C); }

    std::vector<int32_t> animations_;
    uint32_t am_ = 0, inst_ = 0;
};

TEST_F(AnimatorTest, SetUpCachesTheFirstAnimationAndStartsAtItsSlot) {
    start({{}, {}});
    EXPECT_EQ(kit::rs32(am_), -1);
    EXPECT_EQ(kit::r32(slot(0)), am_ + 0x5C);
    EXPECT_EQ(kit::r32(slot(1)), am_ + 0x5C + 12);
    EXPECT_NE(kit::r32(slot(0) + 4), 0u);
    EXPECT_EQ(kit::r32(slot(1) + 4), 0u);
    EXPECT_EQ(kit::r32(am_ + 0x38), kit::r32(slot(0) + 4));
    EXPECT_EQ(kit::rs32(am_ + 0x44), animations_[0]);
    EXPECT_EQ(kit::r32(am_ + 0x3C), 0u);
    EXPECT_EQ(kit::rs16(am_ + 0x12), 1);
    EXPECT_TRUE(current_is(0));
    EXPECT_NE(inst_, 0u);
    EXPECT_EQ(kit::rs32(kit::r32(slot(0) + 4)), animations_[0]) << "loaded shared";
}

TEST_F(AnimatorTest, BranchWeightsSplitTheDrawAtTheEnd) {
    // From the current request (0) with weight 30 to slot 1; from any request, 70, to slot 2.
    // Every animation lasts one step: each call ends one and draws the next.
    const struct {
        int32_t roll;
        int slot;
    } cases[] = {{0, 1}, {30, 1}, {31, 2}, {99, 2}};
    const std::vector<Branch> branches = {{0, 30, 0, 1}, {255, 70, 0, 2}};
    start({branches, branches, branches}, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roll);
        g_roll = c.roll;
        EXPECT_EQ(kit::call(game::AnimateModel, am_, 1).u32(), 1u);
        EXPECT_TRUE(current_is(c.slot));
        EXPECT_EQ(frame(), 1u) << "the new animation starts from its first frame";
    }
    EXPECT_EQ(g_generators, std::vector<uint32_t>(4, game::mem::animate_random));
}

TEST_F(AnimatorTest, ZeroFramesChangeNothing) {
    start({{{255, 100, 0, 1}}, {}}, 1);
    EXPECT_EQ(kit::call(game::AnimateModel, am_, 0).u32(), 0u);
    EXPECT_EQ(kit::call(game::AnimateModel, am_, -3).u32(), 0u);
    EXPECT_TRUE(current_is(0));
    EXPECT_TRUE(g_generators.empty());
    EXPECT_EQ(kit::r32(game::mem::animate_started), 1u);
}

TEST_F(AnimatorTest, WithoutAMatchingBranchTheAnimationRestarts) {
    start({{{7, 100, 0, 1}}, {}}, 2);
    kit::call(game::AnimateModel, am_, 1);  // frame 1 to 2
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(kit::call(game::AnimateModel, am_, 1).u32(), 1u) << "a restart counts as a switch";
    EXPECT_TRUE(current_is(0));
    EXPECT_EQ(frame(), 1u);
}

TEST_F(AnimatorTest, OnlyInterruptingBranchesForTheRequestTakeOverARunningAnimation) {
    // The first two never interrupt: one is for any request, one lacks the flag.
    start({{{255, 100, 1, 1}, {5, 100, 0, 1}, {5, 0, 1, 2}, {5, 50, 1, 2}}, {}, {}}, 10);
    request(5);
    g_roll = 60;
    EXPECT_EQ(kit::call(game::AnimateModel, am_, 1).u32(), 0u) << "60 is past 0 + 50";
    EXPECT_TRUE(current_is(0));
    EXPECT_EQ(frame(), 1u) << "no branch taken: the animation does not move";
    request(5);
    kit::w16(am_ + 0x0E, 0);
    g_roll = 0;  // a draw of 0 takes the first entry that matches, even of weight 0
    EXPECT_EQ(kit::call(game::AnimateModel, am_, 1).u32(), 1u);
    EXPECT_TRUE(current_is(2));
    EXPECT_EQ(kit::rs16(am_ + 0x0E), 5) << "the request becomes the previous one";
    EXPECT_EQ(kit::rs16(am_ + 0x0C), 0) << "and the default takes its place";
}

TEST_F(AnimatorTest, SelectAnimationTakesOnlyRequestsTheBranchListOffers) {
    start({{{3, 100, 1, 1}, {255, 1, 0, 1}}, {}});
    kit::call(game::SelectAnimation, am_, 9);
    EXPECT_EQ(kit::rs16(am_ + 0x0C), 0);
    kit::call(game::SelectAnimation, am_, 0x103);  // above 255: never a request byte
    EXPECT_EQ(kit::rs16(am_ + 0x0C), 0);
    kit::call(game::SelectAnimation, am_, 3);
    EXPECT_EQ(kit::rs16(am_ + 0x0C), 3);
}

TEST_F(AnimatorTest, RootMotionIsZeroOnASwitchAndTheTwoFramesAfter) {
    start({{{255, 100, 0, 0}}}, 4);
    static std::vector<uint32_t> step_calls, log_calls;
    step_calls.clear();
    log_calls.clear();
    game::hooks::set(game::hooks::models::animation_step,
                     [](uint8_t*, recomp_context*, uint32_t a) { step_calls.push_back(a); });
    game::hooks::set(game::hooks::models::branch_log,
                     [](uint8_t*, recomp_context*, uint32_t a, bool) { log_calls.push_back(a); });
    // Frame by frame: the anchor's x, then the motion reported.
    const struct {
        float x, motion;
    } frames[] = {
        {1.0f, 0.0f},   // the set-up's countdown of 1
        {3.0f, 2.0f},   // 3 - 1
        {7.0f, 4.0f},
        {8.0f, 0.0f},   // end of the animation: a switch
        {10.0f, 0.0f},
        {20.0f, 0.0f},
        {25.0f, 5.0f},
    };
    for (std::size_t f = 0; f < std::size(frames); f++) {
        SCOPED_TRACE(f);
        set_anchor(frames[f].x);
        kit::call(game::AnimateModelWithMotion, am_);
        EXPECT_EQ(motion_x(), frames[f].motion);
        EXPECT_EQ(kit::rf32(am_ + 0x20), frames[f].x);
    }
    EXPECT_EQ(step_calls, std::vector<uint32_t>{am_}) << "the step hook runs after the switch";
    EXPECT_EQ(log_calls.size(), std::size(frames));
    EXPECT_EQ(g_generators, std::vector<uint32_t>{game::mem::motion_random});
    EXPECT_EQ(kit::r32(game::mem::motion_started), 1u);
}

TEST_F(AnimatorTest, MotionHookTakesTheMotionStepOver) {
    start({{{255, 100, 0, 0}}}, 4);
    game::hooks::set(game::hooks::models::motion, [](uint8_t*, recomp_context*, uint32_t, bool) { return true; });
    kit::wf32(am_ + 0x2C, 9.0f);
    set_anchor(4.0f);
    kit::call(game::AnimateModelWithMotion, am_);
    EXPECT_EQ(motion_x(), 9.0f);
    EXPECT_EQ(kit::rs16(am_ + 0x12), 1) << "the countdown is the hook's too";
    EXPECT_EQ(kit::rf32(am_ + 0x20), 4.0f) << "the anchor is kept all the same";
    // AnimateModel has no hooks: its motion step runs.
    set_anchor(6.0f);
    kit::call(game::AnimateModel, am_, 1);
    EXPECT_EQ(motion_x(), 0.0f);
    EXPECT_EQ(kit::rs16(am_ + 0x12), 0);
}

TEST_F(AnimatorTest, EndOfAnimationBranchesForAnyRequestButInterruptionsDoNot) {
    start({{{255, 100, 1, 1}}, {}}, 3);
    request(4);
    kit::call(game::AnimateModelWithMotion, am_);
    EXPECT_TRUE(current_is(0)) << "255 never interrupts";
    kit::w16(am_ + 0x0E, 0);
    kit::call(game::AnimateModelWithMotion, am_);
    kit::call(game::AnimateModelWithMotion, am_);
    EXPECT_EQ(frame(), 3u);
    kit::call(game::AnimateModelWithMotion, am_);
    EXPECT_TRUE(current_is(1)) << "at the end it competes";
}

TEST_F(AnimatorTest, CacheKeepsRecentAnimationsAndEvictsTheLast) {
    kit::w8(game::mem::slot_count, 2);
    start({{{255, 100, 0, 1}}, {{255, 100, 0, 2}}, {{255, 100, 0, 1}}}, 1);
    auto cache = [&] {
        return std::array<uint32_t, 3>{kit::r32(am_ + 0x44), kit::r32(am_ + 0x48), kit::r32(am_ + 0x4C)};
    };
    auto kind7 = [] { return kit::rs32(game::mem::stat_bytes + 4 * 7); };
    const uint32_t a = kit::r32(slot(0) + 4);

    // To slot 1: not cached; the empty last slot gives nothing back.
    int32_t bytes = kind7(), used = static_cast<int32_t>(in_use());
    kit::call(game::AnimateModel, am_, 1);
    EXPECT_TRUE(current_is(1));
    const uint32_t b = kit::r32(slot(1) + 4);
    EXPECT_EQ(cache(), (std::array<uint32_t, 3>{uint32_t(animations_[1]), uint32_t(animations_[0]), 0}));
    EXPECT_EQ(kit::r32(am_ + 0x38), b);
    EXPECT_EQ(kit::r32(am_ + 0x3C), a);
    EXPECT_EQ(kit::r32(slot(0) + 4), 0u) << "the slot left behind lets go of its record";
    EXPECT_EQ(kind7() - bytes, static_cast<int32_t>(in_use()) - used);
    EXPECT_GT(kind7(), bytes);

    // To slot 2: not cached; the last slot's animation goes.
    bytes = kind7(), used = static_cast<int32_t>(in_use());
    kit::call(game::AnimateModel, am_, 1);
    EXPECT_TRUE(current_is(2));
    EXPECT_EQ(cache(), (std::array<uint32_t, 3>{uint32_t(animations_[2]), uint32_t(animations_[1]), 0}));
    EXPECT_EQ(kind7() - bytes, static_cast<int32_t>(in_use()) - used) << "the load and the release";

    // Back to slot 1: cached, nothing loaded.
    used = static_cast<int32_t>(in_use());
    kit::call(game::AnimateModel, am_, 1);
    EXPECT_TRUE(current_is(1));
    EXPECT_EQ(kit::r32(slot(1) + 4), b);
    EXPECT_EQ(static_cast<int32_t>(in_use()), used);
    EXPECT_EQ(kit::r32(inst_ + 0x004), b) << "linked to the instance";
    EXPECT_EQ(kit::r16(kit::r32(slot(1)) + 4) & 2, 2);
    EXPECT_EQ(kit::r16(kit::r32(slot(2)) + 4) & 2, 0);
}

// An emptied cache slot (item 0, id 0) is no hit for animation 0; a cache of no slots works
// as a cache of one.
class EmptyCacheTest : public AnimatorTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EmptyCacheTest, EmptySlotsAreNoHits) {
    kit::w8(game::mem::slot_count, GetParam());
    const int32_t first = add_animation({1, 1, {}});
    ASSERT_EQ(first, 0);
    ModelDesc desc;
    desc.nodes = {NodeDesc{}, NodeDesc{}};
    const int32_t model = add_model(desc);
    const int32_t other = add_animation({model, 1, {}});
    const int32_t id = add_animator({{other, {{255, 100, 0, 1}}}, {first, {{255, 100, 0, 0}}}}, 1);
    open();
    am_ = kit::call(game::LoadModelInstance, id, 0).u32();
    inst_ = kit::r32(am_ + 0x08);
    kit::call(game::AnimateModel, am_, 1);
    EXPECT_TRUE(current_is(1));
    ASSERT_NE(kit::r32(slot(1) + 4), 0u);
    EXPECT_EQ(kit::rs32(kit::r32(slot(1) + 4)), first);
    kit::call(game::AnimateModel, am_, 1);
    EXPECT_TRUE(current_is(0));
    EXPECT_NE(kit::r32(slot(0) + 4), 0u);
    kit::call(game::func_80096154, am_);
    EXPECT_TRUE(all_returned());
}

INSTANTIATE_TEST_SUITE_P(CacheSizes, EmptyCacheTest, ::testing::Values(uint8_t{3}, uint8_t{0}));

TEST_F(AnimatorTest, AnimatedModelWithoutSlotsHasNoInstance) {
    const int32_t id = add_animator({});
    open();
    const uint32_t am = kit::call(game::LoadModelInstance, id, 0x1234).u32();
    EXPECT_EQ(kit::r32(am + 0x08), 0u);
    kit::call(game::func_80096154, am);
    EXPECT_TRUE(all_returned());
}

TEST_F(AnimatorTest, CacheOfMoreThanThreeStopsTheGame) {
    start({{{255, 100, 0, 1}}, {}}, 1);
    kit::w8(game::mem::slot_count, 4);
    const auto stop = kit::crashed([&] { kit::call(game::AnimateModel, am_, 1); });
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(*stop, 0x800962B4u);
}

TEST_F(AnimatorTest, EffectsOfTheRequestStartWithAnEffectContext) {
    kit::Recorder rec;
    rec.at(game::fn::EmitterSpawnFromDesc, "effect", 3);
    rec.at(game::fn::EmittersReleaseOwned, "release effects", 2);
    const uint32_t context = kit::alloc(16);
    start({{{255, 100, 0, 1}}, {}}, 1, context);
    const uint32_t effects = kit::r32(kit::r32(inst_) + 0x4C);
    EXPECT_EQ(kit::r32(inst_ + 0x2A0), context);
    ASSERT_EQ(rec.calls_of("effect").size(), 1u) << "request 0: the first entry has 0x20";
    EXPECT_EQ(rec.calls_of("effect")[0].args, (std::vector<uint32_t>{context, inst_, effects}));
    rec.clear();
    request(1);
    kit::call(game::StartAnimationEffects, am_);
    const auto calls = rec.calls_of("effect");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[2], effects + 2 * 192);
    EXPECT_EQ(calls[1].args[2], effects + 3 * 192);
    rec.clear();
    kit::w32(inst_ + 0x2A0, 0);
    kit::call(game::StartAnimationEffects, am_);
    EXPECT_TRUE(rec.calls().empty()) << "no context, no effects";
    kit::w32(inst_ + 0x2A0, context);

    // The release gives back the effects, the instance, the animations and the animator.
    kit::call(game::AnimateModel, am_, 2);
    kit::call(game::func_80096154, am_);
    ASSERT_EQ(rec.calls_of("release effects").size(), 1u);
    EXPECT_EQ(rec.calls_of("release effects")[0].args, (std::vector<uint32_t>{context, inst_}));
    EXPECT_TRUE(all_returned());
}

}  // namespace
