// The cinematic player in mode 14: StartCinematic's record, the entry held back, an empty
// model list, shots with their models and sounds up to their last frame, frames elapsed by
// controller events, Start and B, the finish with the game flag, and the end actions.
#include "cinematic_fixture.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace cinetest {
namespace {

namespace ob = game::objects;

constexpr uint32_t kSoundItem = 5, kReturnMode = 9;

class CinematicPlayerTest : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        kit::w8(game::mem::game_mode, 14);
        kit::w8(game::mem::enter_pending, 1);
        kit::wf32(game::mem::ambient_volume, 0.5f);
        kit::wf32(game::mem::effect_volume, 0.25f);
        kit::wf32(game::mem::music_volume_factor, 200.0f);
        kit::wf32(game::mem::effect_volume_factor, 200.0f);
        kit::wf32(game::mem::music_volume_bound, 2147483648.0f);
        kit::wf32(game::mem::effect_volume_bound, 2147483648.0f);
        for (uint32_t n = 0; n < 4; n++) kit::w32(game::mem::fade_tracks + 4 * n, kit::alloc_words({0xFF000000u, 0}));
        caption_index({{}, {}, {}});
        // A party whose first member is "Tamsin".
        const uint32_t party = kit::alloc(0x28), member = kit::alloc(72);
        kit::w32(member + game::mem::character::name, kit::alloc_string("Tamsin"));
        kit::w32(party, member);
        kit::w32(game::mem::party_record, party);
        // The sound item: its data block, sample data 8 bytes in.
        sound_data_ = kit::alloc(0x40);
        const uint32_t sound = kit::alloc(0x10);
        kit::w32(sound + 0x08, sound_data_);
        items_[kSoundItem] = sound;
        // Instances: an asset with a camera record, flag 0x80 set, at frame 0.
        rec().at(at::create_instance, "CreateModelInstance", 1, [this](uint8_t*, recomp_context*) {
            const uint32_t i = kit::alloc(0x2B0), asset = kit::alloc(0x40), camera = kit::alloc(0x30);
            kit::w32(i + game::mem::model_instance::asset, asset);
            kit::w32(asset + game::mem::model_asset::camera, camera);
            kit::w32(i + game::mem::model_instance::flags, 0x80);
            instances_.push_back(i);
            return i;
        });
        list_ = kit::alloc(0x100);
        pdl_ = kit::alloc(8);
    }

    struct Shot {
        uint32_t model;
        uint16_t page;
        uint32_t sound;
        uint32_t frames;
    };
    // Cinematic 1 of the table: its shots, the model list ended by 0, the flag after the pages.
    void cinematic(const std::vector<Shot>& shots, uint16_t flag) {
        const uint32_t n = static_cast<uint32_t>(shots.size());
        const uint32_t models = kit::alloc(4 * (n + 1)), pages = kit::alloc(2 * (n + 1));
        const uint32_t sounds = kit::alloc(4 * (n + 1)), places = kit::alloc(8 * (n + 1));
        for (uint32_t i = 0; i < n; i++) {
            const Shot& s = shots[i];
            kit::w32(models + 4 * i, s.model);
            kit::w16(pages + 2 * i, s.page);
            kit::w32(sounds + 4 * i, s.sound);
            kit::w32(places + 8 * i, 0x100 + i);
            kit::w32(places + 8 * i + 4, 0x200 + i);
            if (s.model == 0) continue;
            const uint32_t item = kit::alloc(0x30), animation = kit::alloc(0x10);
            kit::w32(item + game::mem::animation_record::header, animation);
            kit::w32(animation, 9000 + s.model);
            kit::w32(animation + game::mem::animation_header::length, s.frames);
            items_[s.model] = item;
        }
        kit::w16(pages + 2 * n, flag);
        const uint32_t e = game::mem::cinematic_table + 16;
        kit::w32(e, models);
        kit::w32(e + 4, pages);
        kit::w32(e + 8, sounds);
        kit::w32(e + 12, places);
        kit::call(game::StartCinematic, 1, 0, kReturnMode);
        rec().clear();
    }
    uint32_t step() {
        kit::w32(pdl_, list_);
        return kit::call(game::CinematicModeStep, pdl_).u32();
    }
    uint32_t drawn() const { return kit::r32(pdl_) - list_; }
    static uint16_t state() { return kit::r16(game::mem::cinematic + game::mem::cinematic_record::state); }
    static uint32_t field(uint32_t o) { return kit::r32(game::mem::cinematic + o); }
    // The free queue's entries {object, kind}.
    static std::vector<std::pair<uint32_t, uint32_t>> queued() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < kit::r16(game::mem::far_cells_free_queue + 0x800); i++)
            out.push_back({kit::r32(game::mem::far_cells_free_queue + 8 * i), kit::r16(game::mem::far_cells_free_queue + 8 * i + 4)});
        return out;
    }

    uint32_t list_ = 0, pdl_ = 0, sound_data_ = 0;
    std::vector<uint32_t> instances_;
};

TEST_F(CinematicPlayerTest, StartFillsTheRecordFromTheTable) {
    for (uint32_t a = game::mem::cinematic; a < game::mem::cinematic + 48; a += 4) kit::w32(a, 0xEEEEEEEE);
    const uint32_t e = game::mem::cinematic_table + 16 * 3;
    kit::write_bytes(e, std::vector<uint8_t>(16, 0).data(), 16);
    for (uint32_t k = 0; k < 4; k++) kit::w32(e + 4 * k, 0x80E00000 + 0x10 * k);
    kit::w32(game::mem::fade_tracks + 12, 0x80E10000);
    const uint32_t voice = kit::call(game::PlaySoundEffect, game::mem::sound_manager, 44, 0.0f, 1.0f, 300, 0).u32();
    ASSERT_NE(voice, 0u);
    kit::call(game::StartCinematic, 3, 2, 7);
    EXPECT_EQ(field(game::mem::cinematic_record::models), 0x80E00000u);
    EXPECT_EQ(field(game::mem::cinematic_record::pages), 0x80E00010u);
    EXPECT_EQ(field(game::mem::cinematic_record::sounds), 0x80E00020u);
    EXPECT_EQ(field(game::mem::cinematic_record::places), 0x80E00030u);
    EXPECT_EQ(field(game::mem::cinematic_record::instance), 0u);
    EXPECT_EQ(field(game::mem::cinematic_record::handle), 0u);
    EXPECT_EQ(kit::r16(game::mem::cinematic + game::mem::cinematic_record::next_shot), 0);
    EXPECT_EQ(kit::r16(game::mem::cinematic + game::mem::cinematic_record::start_shot), 1);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(kit::r16(game::mem::cinematic + game::mem::cinematic_record::action), 2);
    EXPECT_EQ(field(game::mem::cinematic_record::return_mode), 7u);
    EXPECT_TRUE(voices().empty());
    EXPECT_EQ(kit::r32(game::mem::fade_next), 0x80E10000u);
}

// While the word 0x800D9EB0 is set the entry waits: the mode comes back unchanged and nothing
// else happens.
TEST_F(CinematicPlayerTest, TheEntryWaitsWhileHeldBack) {
    cinematic({{10, 0, ev::keep_sound, 20}}, 500);
    kit::w16(game::mem::cinematic_hold, 3);
    EXPECT_EQ(step(), 14u);
    EXPECT_TRUE(rec().names().empty());
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(kit::r8(game::mem::enter_pending), 1);
    kit::w16(game::mem::cinematic_hold, 0);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(kit::r8(game::mem::enter_pending), 0);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(count_of("HudShowMessage"), 1u);
    EXPECT_EQ(args_of("SkyForCinematic"), (std::vector<std::vector<uint32_t>>{{2, 0, 0}}));
    EXPECT_EQ(kit::read_string(kit::r32(game::mem::captions) + game::mem::caption_record::name), "Tamsin");
    EXPECT_EQ(args_of("FlushControllerInput"), (std::vector<std::vector<uint32_t>>{{0}}));
}

// The first call enters and finds no shot; the next releases and stops; the third finishes:
// the flag (the entry after no pages) is set and the end action gives the mode. Nothing is
// drawn on any of them.
TEST_F(CinematicPlayerTest, AnEmptyModelListStopsAtOnce) {
    cinematic({}, 777);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(count_of("SetGameFlag"), 0u);
    EXPECT_EQ(step(), kReturnMode);
    EXPECT_EQ(args_of("SetGameFlag"), (std::vector<std::vector<uint32_t>>{{777, 1}}));
    EXPECT_EQ(count_of("ResetSky"), 1u);
    EXPECT_EQ(count_of("HudOpenTextScreen"), 1u);
    EXPECT_EQ(kit::r32(game::mem::captions), 0u);
    EXPECT_EQ(kit::r8(game::mem::enter_pending), 1);
    EXPECT_EQ(count_of("LoadBundleItemPlain"), 0u);
    EXPECT_EQ(count_of("FillRect"), 0u);
    EXPECT_EQ(count_of("DrawModelInstance"), 0u);
    EXPECT_TRUE(rects().empty());
    EXPECT_EQ(drawn(), 0u);
}

// A shot is drawn while its frame and the frames elapsed stay below its last frame; the call
// that would reach it releases the shot and draws nothing; the next shot starts on the call
// after. Its sound 0xFFFFFFFF starts no sound. Start stops the cinematic at once; it finishes
// on the next call with its flag.
TEST_F(CinematicPlayerTest, ShotsPlayUpToTheirLastFrame) {
    cinematic({{10, 1, kSoundItem, 10}, {11, 2, ev::keep_sound, 6}}, 555);
    EXPECT_EQ(step(), 14u);
    // Shot 0: its sound, then its model, on slot 3 with a new handle at the larger volume.
    EXPECT_EQ(args_of("LoadBundleItemPlain"), (std::vector<std::vector<uint32_t>>{{kSoundItem}, {10}}));
    EXPECT_EQ(args_of("DcmAddSound"),
              (std::vector<std::vector<uint32_t>>{{game::mem::cinematic + 0x2C, game::mem::cinematic + 0x24, sound_data_ + 8, 255, 128, 1,
                                                   0xFFFFFFFF, 0}}));
    EXPECT_EQ(args_of("SetSoundVolume"), (std::vector<std::vector<uint32_t>>{{3, 101, 100}}));
    ASSERT_EQ(instances_.size(), 1u);
    const uint32_t i0 = instances_[0], m0 = items_[10];
    EXPECT_EQ(args_of("CreateModelInstance"), (std::vector<std::vector<uint32_t>>{{9010}}));
    EXPECT_EQ(args_of("LinkModelInstance"), (std::vector<std::vector<uint32_t>>{{i0, m0}}));
    EXPECT_EQ(kit::r32(i0 + game::mem::model_instance::flags), 0x10u);
    const uint32_t camera = kit::r32(kit::r32(i0 + game::mem::model_instance::asset) + game::mem::model_asset::camera);
    EXPECT_EQ(kit::r32(camera + game::mem::model_camera::near), 0x100u);
    EXPECT_EQ(kit::r32(camera + game::mem::model_camera::far), 0x200u);
    EXPECT_EQ(kit::r16(game::mem::shot_count), 1);
    EXPECT_EQ(kit::r16(kit::r32(game::mem::captions) + game::mem::caption_record::count), 0);
    // Drawn: sky, fill, matrix and model.
    EXPECT_EQ(drawn(), 32u);
    EXPECT_EQ(args_of("UpdateSky"), (std::vector<std::vector<uint32_t>>{{list_, 1}}));
    EXPECT_EQ(args_of("FillRect"), (std::vector<std::vector<uint32_t>>{{list_ + 8, 0, 0, 320, 240}}));

    const struct {
        uint16_t frame;
        bool drawn;
    } cases[] = {{7, true}, {8, false}};
    for (const auto& c : cases) {
        kit::w16(i0 + game::mem::model_instance::frame, c.frame);
        rec().clear();
        events(1);
        EXPECT_EQ(step(), 14u);
        EXPECT_EQ(drawn() != 0, c.drawn) << c.frame;
    }
    // Released: unlinked, its model item, instance and sound item queued, the sound stopped.
    EXPECT_EQ(args_of("UnlinkModelInstance"), (std::vector<std::vector<uint32_t>>{{m0}}));
    EXPECT_EQ(queued(), (std::vector<std::pair<uint32_t, uint32_t>>{{m0, 2}, {i0, 1}, {items_[kSoundItem], 8}}));
    EXPECT_EQ(args_of("StopSoundSlot"), (std::vector<std::vector<uint32_t>>{{3, 101}}));
    EXPECT_EQ(field(game::mem::cinematic_record::model), 0u);
    EXPECT_EQ(field(game::mem::cinematic_record::instance), 0u);
    EXPECT_EQ(field(game::mem::cinematic_record::sound), 0u);

    rec().clear();
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(args_of("LoadBundleItemPlain"), (std::vector<std::vector<uint32_t>>{{11}}));
    EXPECT_EQ(count_of("DcmAddSound"), 0u);
    EXPECT_EQ(kit::r8(game::mem::cinematic + game::mem::cinematic_record::voice), 3);
    EXPECT_EQ(field(game::mem::cinematic_record::handle), 101u);
    EXPECT_EQ(kit::r16(game::mem::shot_count), 2);
    EXPECT_NE(drawn(), 0u);

    rec().clear();
    events(1, game::mem::button::start);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(count_of("UnlinkModelInstance"), 1u);
    EXPECT_EQ(count_of("SetGameFlag"), 0u);
    EXPECT_EQ(step(), kReturnMode);
    EXPECT_EQ(args_of("SetGameFlag"), (std::vector<std::vector<uint32_t>>{{555, 1}}));
}

// Three controller events are three frames: the model advances by 3, the clock and the shot's
// time by 3. B stops as Start does.
TEST_F(CinematicPlayerTest, EventsAreFramesAndBStops) {
    cinematic({{10, 0, ev::keep_sound, 40}}, 9);
    EXPECT_EQ(step(), 14u);
    const uint32_t i0 = instances_.at(0);
    EXPECT_EQ(kit::r8(i0 + game::mem::model_instance::anim_steps), 1);
    EXPECT_EQ(kit::r32(game::mem::cinematic_clock), 1u);
    events(3);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(kit::r8(i0 + game::mem::model_instance::anim_steps), 3);
    EXPECT_EQ(kit::r32(game::mem::cinematic_clock), 4u);
    EXPECT_EQ(kit::r16(game::mem::shot_time), 4);
    EXPECT_EQ(args_of("UpdateSky").back(), (std::vector<uint32_t>{list_, 3}));

    rec().clear();
    events(2);
    events(1, game::mem::button::b);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(drawn(), 0u);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(step(), kReturnMode);
}

// The end actions, by the record's action.
TEST_F(CinematicPlayerTest, EndActions) {
    // Area 4059: the last event object of text 866 starts its event.
    const uint32_t area = kit::alloc(0x60), objects = kit::alloc(108 * 5);
    kit::w16(area + 0x30, 5);
    kit::w32(area + 0x4C, objects);
    const struct {
        uint16_t kind, text, entry;
        int16_t map;
    } objs[] = {{9, 866, 1, 4}, {9, 865, 2, 5}, {3, 866, 3, 6}, {9, 866, 7, -2}, {1, 866, 8, 9}};
    for (uint32_t i = 0; i < 5; i++) {
        const uint32_t o = objects + 108 * i;
        kit::w16(o + 0x16, objs[i].kind);
        kit::w16(o + 0x28, objs[i].text);
        kit::w16(o + 0x2A, static_cast<uint16_t>(objs[i].map));
        kit::w16(o + 0x2C, 11);
        kit::w16(o + 0x2E, static_cast<uint16_t>(-3));
        kit::w16(o + 0x30, objs[i].entry);
    }
    items_[4059] = area;
    // The member the entity rows name at +0x4C80, and its marks.
    const uint32_t header = kit::alloc(0x20), rows = kit::alloc(0x4D00), member = kit::alloc(0x20), marks = kit::alloc(0x10);
    kit::w32(game::mem::entity_table, header);
    kit::w32(header + 0x10, rows);
    kit::w16(rows + 0x4C80, 0x0203);
    kit::w32(member + 0x14, marks);
    kit::w8(marks + 0x0C, 0x40);
    marked_id_ = 0x0203;
    marked_member_ = member;

    const struct {
        uint16_t action;
        uint32_t mode;
    } cases[] = {{0, kReturnMode}, {4, kReturnMode}, {1, 12}, {2, 19}, {3, 1}, {5, kReturnMode}, {200, kReturnMode}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        cinematic({}, 31);
        kit::w16(game::mem::cinematic + game::mem::cinematic_record::action, c.action);
        kit::w8(game::mem::credits_request, 0);
        kit::w8(marks + 0x0C, 0x40);
        kit::call(game::CaptionsOpen, 0);
        rec().clear();
        EXPECT_EQ(kit::call(game::CinematicFinish).u32(), c.mode);
        EXPECT_EQ(args_of("SetGameFlag"), (std::vector<std::vector<uint32_t>>{{31, 1}}));
        EXPECT_EQ(kit::r8(game::mem::credits_request), c.action == 2 ? 2 : 0);
        EXPECT_EQ(kit::r8(marks + 0x0C), c.action == 3 ? 0x41 : 0x40);
        if (c.action == 1) {
            EXPECT_EQ(args_of("LoadBundleResource"), (std::vector<std::vector<uint32_t>>{{4059}}));
            EXPECT_EQ(args_of("StartMapEvent"),
                      (std::vector<std::vector<uint32_t>>{{866, 7, 0xFFFFFFFE, 11, 0xFFFFFFFD, 0x7FFF}}));
            EXPECT_EQ(args_of("FreeBundleResource"), (std::vector<std::vector<uint32_t>>{{area}}));
        } else {
            EXPECT_EQ(count_of("StartMapEvent"), 0u);
        }
    }
    // An area without the event object starts no event.
    kit::w16(area + 0x30, 3);
    kit::w16(objects + 0x28, 1);
    cinematic({}, 31);
    kit::w16(game::mem::cinematic + game::mem::cinematic_record::action, 1);
    EXPECT_EQ(kit::call(game::CinematicEndStartEvent).u32(), 12u);
    EXPECT_EQ(count_of("StartMapEvent"), 0u);
    EXPECT_EQ(count_of("FreeBundleResource"), 1u);
}

}  // namespace
}  // namespace cinetest
