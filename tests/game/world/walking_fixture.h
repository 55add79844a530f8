#pragma once
// Fixture for walking on the map: console memory with the game's functions, a game heap,
// controller 0 with its event ring, a party actor record and the camera rig at its console
// address, and recording doubles for the areas round the walking mode (drawing, HUD, screens,
// sounds, the world's own steps when a test asks for them).
#include <array>
#include <set>

#include "objects/objects.h"
#include "game/world/world_fixture.h"
#include "memory/memory.h"

namespace walktest {

using namespace worldtest;
namespace fd = game::world::field;
namespace cm = game::world::camera;
namespace vw = game::world::view;
namespace ac = game::world::actor;
namespace en = game::world::entry;
namespace gr = game::world::grid;

inline constexpr uint32_t kCursor = 0x80300000;
inline constexpr uint32_t kLeaderIndex = 3;

inline void put3(uint32_t a, std::array<float, 3> v) {
    for (int i = 0; i < 3; i++) kit::wf32(a + 4 * i, v[i]);
}
inline std::array<float, 3> get3(uint32_t a) { return {kit::rf32(a), kit::rf32(a + 4), kit::rf32(a + 8)}; }
inline uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class WalkTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        plant_controller();
        // The actor table: four records, the party's the fourth, the rig at its address.
        records_ = kit::alloc(game::mem::actor::size * 4);
        kit::w32(game::mem::world_actor_table + game::mem::actor_table::array, records_);
        kit::w32(game::mem::world_actor_table + game::mem::actor_table::rig, game::mem::camera_rig);
        kit::w16(game::mem::camera_current, 0xFFFF);
        leader_ = records_ + game::mem::actor::size * kLeaderIndex;
        kit::w16(leader_ + game::mem::actor::index, kLeaderIndex);
        kit::w8(game::mem::field_action, fd::act_walk);
        kit::w16(game::mem::field_request, fd::no_request);
        kit::w8(game::mem::game_mode, wd::mode_walking);
        cursor_word_ = kit::alloc(4);
        kit::w32(cursor_word_, kCursor);
        message_ = kit::alloc(40);
        kit::w32(game::mem::message_box_word, message_);
        // The least divisors of a normalisation (game data).
        kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
        kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
    }
    // A recording double that answers `answer`.
    void stub(uint32_t address, const char* name, int args = 4, uint32_t answer = 0) {
        rec().at(address, name, args, [answer](uint8_t*, recomp_context*) { return answer; });
    }
    // A double that answers its first argument plus `step` (a drawing call on a cursor).
    void draws(uint32_t address, const char* name, int args = 1, uint32_t step = 8) {
        rec().at(address, name, args, [step](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 0) + step; });
    }
    std::vector<uint32_t> args_of(const std::string& name, size_t n = 0) const {
        const auto calls = rec_->calls_of(name);
        return calls.size() > n ? calls[n].args : std::vector<uint32_t>{};
    }
    size_t count_of(const std::string& name) const { return rec_ ? rec_->calls_of(name).size() : 0; }
    std::vector<std::string> names_in(const std::set<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const std::string& n : rec_->names())
            if (wanted.count(n)) out.push_back(n);
        return out;
    }
    uint32_t records_ = 0, leader_ = 0, cursor_word_ = 0, message_ = 0;
};

}  // namespace walktest
