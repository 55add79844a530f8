/*
 * Gives a test a memory image in which scripted scenes can be started, and a record of the calls
 * that reach the doubled routines. SetUp builds that image in a fixed order: doubles first, then
 * the party and window that need them. A test then adds scripts, and start() opens the asset
 * directory once, after which no script may be added. Inputs flow through shared fixture state:
 * the doubles read members such as flags_, points_, draws_ and answer_ at call time, so a test
 * steers the engine by changing them between calls. Results are read back from emulated memory or,
 * by recorded name, from the recorder.
 */
#pragma once
// Fixture for map events and conversations: the game heap, the real asset loader over a
// generated cartridge of conversation scripts (text items of kind 13), the real dialogue
// engine with the three callbacks registered as the world set-up does, the real sound manager,
// window list and free queue; the entity and shop tables planted; and recording doubles for
// what is not built here: the world (reference points, actors, camera shots, flags, dice),
// the party and characters (faithful to what their callers are told of them), message boxes,
// shops and trainers, and (unless a fixture asks for the real ones) the operations of the scene
// kinds.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/assets/cartridge.h"
#include "assets/assets.h"
#include "combat/combat.h"
#include "events/events.h"
#include "heap/heap.h"
#include "hooks/hooks.h"
#include "kit.h"
#include "loader/loader.h"
#include "objects/objects.h"
#include "queues/queues.h"
#include "recorder.h"
#include "widgets/dialogue.h"
#include "widgets/widgets.h"
#include "memory/memory.h"

namespace scenetest {

namespace ev = game::events;
namespace d = game::dialog;
using carttest::Bytes;

// The region is 2 MiB long, from 0x80200000 up to 0x80400000, and is given to HeapInit in SetUp.
inline constexpr uint32_t kHeap = 0x80200000, kHeapSize = 0x200000;
inline constexpr uint32_t kTextKind = 13;

// The routines not built here, at their console addresses.
namespace at {
inline constexpr uint32_t area_offset = 0x800118C8;
inline constexpr uint32_t type_handler = 0x80FE0000;  // the id-type handler CallIdTypeHandler reaches
// These addresses stand in method tables and also key the doubles, so an indirect call through a
// table lands on the matching double. They have to stay distinct from one another.
inline constexpr uint32_t inv_add = 0x80FE0100, inv_find = 0x80FE0200, inv_entry = 0x80FE0300;
inline constexpr uint32_t widget_input = 0x80FE0400, widget_update = 0x80FE0410, widget_render = 0x80FE0420;
}  // namespace at

// The operations of the scene kinds, by address.
inline const std::vector<std::pair<uint32_t, const char*>> kSceneOps = {
    {0x80051B64, "StartNpcTalk"},   {0x80051E04, "StartCutscene"},   {0x80051FD4, "StartBoxScene"},
    {0x80052014, "StartNarration"}, {0x80051BD8, "HoldNpcTalk"},     {0x80051E2C, "StepCutscene"},
    {0x80051FE4, "EmptyStepA"},     {0x80052058, "EmptyStepB"},      {0x80051C4C, "NpcTalkChoice"},
    {0x80051ED4, "CutsceneChoice"}, {0x80051FEC, "BoxSceneChoice"},  {0x80052060, "BoxSceneChoiceB"},
    {0x80051CCC, "EndNpcTalk"},     {0x80051F4C, "EndFadingScene"},  {0x80052088, "LeaveBoxSceneB"},
    {0x800515A8, "EnterTalkScene"}, {0x80051904, "EnterBoxScene"},   {0x8005169C, "LeaveTalkScene"},
    {0x80051950, "LeaveBoxScene"},
};

// One node of a script: flags (1 line, 2 branch, 4 evaluated, 0 speech), its text, up to four
// commands (kind, argument) and up to eight children.
using Commands = std::vector<std::pair<uint8_t, uint16_t>>;
struct Line {
    uint8_t flags = 1;
    std::string text;
    // script_bytes writes the first four and silently drops the others.
    Commands commands{};
    // Slots left over are stored as 0xFF, so that value cannot be used for a child.
    std::vector<uint8_t> children{};
};
struct Script {
    // Goes into the header's replay byte; it is unrelated to the cartridge item kind, which is
    // kTextKind for these scripts.
    uint8_t kind = 1;
    std::vector<uint16_t> speakers;
    std::vector<Line> lines;
    uint16_t end_flag = 0;
};

// The text item's data as the cartridge stores it: the header with the offsets of the node
// array, the speaker table and the texts (made absolute by the loader), then those three.
inline Bytes script_bytes(const Script& s) {
    // The header starts zeroed, so the bytes that are not set below stay 0 in the item.
    Bytes b(0x18);
    const uint32_t table = 0x18;
    // A speaker entry takes 8 bytes. With two speakers the nodes start at 0x18 + 16 = 0x28, and
    // with one line the texts follow one node size later.
    const uint32_t nodes = table + 8 * static_cast<uint32_t>(s.speakers.size());
    const uint32_t texts = nodes + game::mem::dialog_node::size * static_cast<uint32_t>(s.lines.size());
    carttest::put32(b, 0x00, nodes);
    carttest::put32(b, 0x04, table);
    carttest::put32(b, 0x08, texts);
    carttest::put16(b, game::mem::dialog_tree::end_flag, s.end_flag);
    // The counts are single bytes, so a script has to stay within 255 lines and 255 speakers; 256
    // lines would be stored as 0.
    b[game::mem::dialog_tree::node_count] = static_cast<uint8_t>(s.lines.size());
    b[game::mem::dialog_tree::table_count] = static_cast<uint8_t>(s.speakers.size());
    b[game::mem::dialog_tree::replay] = s.kind;
    // Grows the item with zeros to the end of the node array, because the loops below write at
    // fixed positions inside it. The size must be exactly `texts` so that the blob appended later
    // starts where the header says.
    b.resize(texts);
    // The id sits 4 bytes into its entry, so two speakers land at 0x1C and 0x24. The rest of the
    // entry stays zero.
    for (std::size_t i = 0; i < s.speakers.size(); i++) carttest::put16(b, table + 8 * i + 4, s.speakers[i]);
    // Counts from the start of the text area, not of the item. Nodes keep it in 16 bits, so a text
    // must start below offset 65536.
    uint32_t text_at = 0;
    Bytes blob;
    for (std::size_t i = 0; i < s.lines.size(); i++) {
        const Line& l = s.lines[i];
        const uint32_t n = nodes + game::mem::dialog_node::size * static_cast<uint32_t>(i);
        // A command takes 8 bytes from the start of the node, with its argument at +0 and its kind
        // at +2. The second command of a node therefore has its argument at n + 8 and its kind at
        // n + 10.
        for (std::size_t k = 0; k < l.commands.size() && k < 4; k++) {
            carttest::put16(b, n + 8 * k, l.commands[k].second);
            b[n + 8 * k + 2] = l.commands[k].first;
        }
        carttest::put16(b, n + game::mem::dialog_node::text, static_cast<uint16_t>(text_at));
        // A Line has no field for a maximum, so all nodes are written as having none.
        carttest::put16(b, n + game::mem::dialog_node::max, d::no_maximum);
        for (uint32_t c = 0; c < 8; c++) b[n + game::mem::dialog_node::children + c] = c < l.children.size() ? l.children[c] : 0xFF;
        b[n + game::mem::dialog_node::flags] = l.flags;
        blob.insert(blob.end(), l.text.begin(), l.text.end());
        // The terminating zero counts towards the next offset: after a first text "Line" of 4
        // characters, the second text starts at 5.
        blob.push_back(0);
        text_at += static_cast<uint32_t>(l.text.size()) + 1;
    }
    // The texts go in last, then zeros pad the item to a multiple of 8 bytes; a length of 0x53
    // becomes 0x58.
    b.insert(b.end(), blob.begin(), blob.end());
    while (b.size() % 8) b.push_back(0);
    return b;
}

struct V3 {
    float x, y, z;
};

// Bits of a float, as argument words carry them.
inline uint32_t bits(float f) {
    uint32_t b;
    // Copies the representation without converting the value, so 1.0f gives 0x3F800000 and not 1.
    std::memcpy(&b, &f, 4);
    return b;
}

// The doubles capture the fixture itself, so they see later changes to its members. A derived
// fixture that wants the real scene operations must clear scene_op_doubles_ before this SetUp
// runs, since it is read only there.
class SceneTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        // Starts from an empty hook set, so replacements from an earlier test cannot mix with the
        // ones registered below.
        game::hooks::reset();
        kit::write_string(game::mem::failure_format, "%d");
        kit::call(game::HeapInit, kHeap, kHeapSize);
        // Must exist before the install calls, which reach it through rec().
        rec_ = std::make_unique<kit::Recorder>();
        plant_constants();
        install_world();
        install_party();
        install_screens();
        // With the doubles in place, a scene operation is only recorded, with its one argument,
        // and its real body does not run.
        if (scene_op_doubles_)
            for (const auto& [address, name] : kSceneOps) rec_->at(address, name, 1);
        // The world set-up registers the callbacks through the engine's setters.
        kit::call(game::DialogSetActionCallback, 0x8004F1D8);
        kit::call(game::DialogSetEvalCallback, 0x8004F680);
        kit::call(game::DialogSetNodeActionCallback, 0x8004F7B8);
        kit::call(game::InitSoundManager, game::mem::sound_manager);
        // Has to follow install_party: the inventory is created through the NewGameObject double,
        // which needs the method table built there.
        make_party();
        make_windows();
        // Set-up itself calls doubles, NewGameObject among them. Clearing last means a test's
        // counts start from zero.
        rec_->clear();
    }
    // Hooks are cleared before the recorder is destroyed. The global cartridge pointer is reset
    // because it may point at cart_, which dies with this fixture.
    void TearDown() override {
        game::hooks::reset();
        rec_.reset();
        carttest::g_cart = nullptr;
        kit::RdramTest::TearDown();
    }
    kit::Recorder& rec() { return *rec_; }

    // ---- The cartridge ----

    // Adds a script; the directory is opened by the first start (or open()).
    int32_t add_script(const Script& s) {
        // The check does not stop the function: a late script is still added to the cartridge, but
        // the test is marked as failed.
        EXPECT_FALSE(opened_) << "scripts are added before the directory is opened";
        return cart_.add(kTextKind, script_bytes(s));
    }
    // Runs once per test, and further calls return at once. The cartridge pointer, the RomRead
    // double and the three loader entries for the text kind are in place before InitAssetDirectory
    // is called.
    void open() {
        if (opened_) return;
        opened_ = true;
        carttest::g_cart = &cart_;
        doubles_.replace(game::RomRead, carttest::rom_read_double);
        namespace A = game::assets;
        // The loader tables hold one word per item kind, so kind 13 is at byte offset 52.
        kit::w32(game::mem::relocate_table + 4 * kTextKind, 0x8009D704);  // RelocateTextData
        kit::w32(game::mem::setup_table + 4 * kTextKind, 0x8009D690);     // InitTextRecord
        kit::w32(game::mem::header_sizes + 4 * kTextKind, 0x10);
        kit::call(game::InitAssetDirectory, carttest::Cartridge::kDirectory, carttest::Cartridge::kDataBase);
    }

    // StartMapEvent(text id, entry, map, row; column, key).
    void start(uint32_t id, uint32_t entry = 0, int32_t map = 3, int32_t row = 4, int32_t column = 5,
               uint32_t key = ev::no_key) {
        // Opening here means a test need not call open() itself, but scripts have to be added
        // before the first start.
        open();
        kit::call(game::StartMapEvent, id, entry, map, row, column, key);
    }
    // The accessors from here to record() read emulated memory afresh, so an address kept across a
    // scene change may be stale. state() is an address inside the scene record, while record()
    // follows a pointer stored in it.
    static uint32_t scene() { return kit::r32(game::mem::scene); }
    static uint32_t state() { return scene() + game::mem::scene_record::state; }
    static uint32_t record() { return kit::r32(scene() + game::mem::scene_record::record); }
    // The text of node i of a record.
    static uint32_t text_of(uint32_t rec, uint32_t i) { return kit::call(game::DialogNodeText, rec, i).u32(); }
    // Runs a node directly on the current scene, so start() must have set one up first.
    static void run(uint8_t node = 0) { kit::call(game::DialogRun, state(), record(), node); }

    // A staged scene's script with the speakers 0x0205 and 0x0207 and one line.
    static Script two_speakers() {
        // The low bytes 5 and 7 match the visual records planted in plant_constants, so both
        // speakers have a height, radius and scale. Kind stays 1 and the end flag 0.
        Script s;
        s.speakers = {0x0205, 0x0207};
        s.lines = {{1, "Line"}};
        return s;
    }
    // Speaker slot i of the running scene's state, and the speaker in focus.
    static uint32_t slot(uint32_t i) { return state() + game::mem::dialog_state::table + game::mem::dialog_table_entry::size * i; }
    // Binds an actor to a slot by overwriting its actor and id fields; other fields of the entry
    // keep what the engine put there.
    static void speaker(uint32_t i, uint16_t id, uint32_t a) {
        kit::w32(slot(i) + game::mem::dialog_table_entry::actor, a);
        kit::w16(slot(i) + game::mem::dialog_table_entry::id, id);
    }
    // Writes the id only. It does not check that a slot holds that speaker, which lets a test
    // focus on one that is absent.
    static void focus(uint16_t id) { kit::w16(state() + game::mem::dialog_state::speaker, id); }

    // ---- Constants of the game data ----

    void plant_constants() {
        namespace o = game::objects;
        kit::wf32(game::mem::vec2_min_divisor, 1e-6f);
        kit::wf32(game::mem::vec3_min_divisor, 1e-6f);
        // Both spans share kSpan, so a test can work out expected positions from that constant.
        kit::wf32(game::mem::fraction_span, kSpan);
        kit::wf32(game::mem::line_span, kSpan);
        // LISTA: 9 and 13 clear flag 0x2000 first; LISTB: 5 and 10 aim behind the speaker.
        kit::write_bytes(game::mem::stage_clear_codes, Bytes{9, 13, 0xFF, 0, 0, 0}.data(), 6);
        kit::write_bytes(game::mem::stage_behind_codes, Bytes{5, 10, 0xFF, 0, 0, 0}.data(), 6);
        // This speed and the rest fade speed below are exact in binary floating point, so adding
        // them repeatedly to small values builds up no rounding error.
        kit::wf32(game::mem::fade_in_speed, 0.25f);
        kit::wf32(game::mem::fade_in_position, -1.0f);
        kit::wf32(game::mem::rest_fade_speed, 0.125f);
        for (uint32_t i = 0; i < 7; i++) kit::wf32(game::mem::price_factors + 4 * i, kFactors[i]);
        // Entry i holds 2000 + i, so an id returned by sounds() tells which entry was played: 2003
        // came from entry 3.
        for (uint32_t i = 0; i < 8; i++) kit::w32(game::mem::sound_ids + 4 * i, 2000 + i);
        kit::wf32(game::mem::effect_volume, 0.5f);
        kit::wf32(game::mem::effect_range, 1000.0f);
        kit::wf32(game::mem::appearance_defaults_height, 40.0f);
        kit::wf32(game::mem::appearance_defaults_height_minus, 6.0f);
        kit::wf32(game::mem::appearance_defaults_radius, 3.0f);
        kit::wf32(game::mem::appearance_defaults_scale, 1.0f);
        // Entities: the id-number list names index k by number k; visual records for 0x0205
        // and 0x0207.
        const uint32_t header = kit::alloc(0x14);
        kit::w32(game::mem::entity_table, header);
        // The header's first byte is the entity count, and the word at +0x10 points to the rows.
        // The count agrees with the 200 numbers and 200 rows planted below.
        kit::w8(header, 200);
        for (uint32_t k = 0; k < 200; k++) kit::w8(game::mem::entity_numbers + k, static_cast<uint8_t>(k));
        entity_rows_ = kit::alloc(200 * game::combat::entity_size);
        kit::w32(header + 0x10, entity_rows_);
        // The other tables are loaded, empty.
        namespace c = game::combat;
        for (uint32_t table : {game::mem::spell_table, game::mem::armour_table, game::mem::weapon_table, game::mem::loot_table, game::mem::figure_table,
                               game::mem::misc_item_table, game::mem::shop_table})
            kit::w32(table, kit::alloc(0x20));
        visual(0, 5, 9005, {30.0f, 2.5f, 1.5f});
        visual(1, 7, 9007, {20.0f, 4.0f, 0.5f});
    }
    struct Look {
        float height, radius, scale;
    };
    // Visual record i: key index + 1, model, height, radius, scale; the next key ends the table.
    static void visual(uint32_t i, uint32_t index, uint32_t model, Look l) {
        namespace c = game::combat;
        const uint32_t r = game::mem::entity_visuals + game::mem::entity_visual::size * i;
        // The key is stored one higher than the index so that 0 is free to mark the end: index 5
        // is stored as 6.
        kit::w16(r, static_cast<uint16_t>(index + 1));
        kit::w32(r + game::mem::entity_visual::model, model);
        kit::wf32(r + game::mem::entity_visual::height, l.height);
        kit::wf32(r + game::mem::entity_visual::radius, l.radius);
        kit::wf32(r + game::mem::entity_visual::scale, l.scale);
        // This clears the key of record i + 1, so records must be planted in ascending order.
        // Planting record 0 after record 1 would cut record 1 off.
        kit::w16(r + game::mem::entity_visual::size, 0);
    }

    // ---- The world ----

    void install_world() {
        auto& r = rec();
        // Writes a zero offset through the second argument, so positions in tests are not shifted
        // by an area.
        r.at(at::area_offset, "AreaOffset", 2, [](uint8_t*, recomp_context* ctx) {
            kit::wf32(kit::arg_u32(ctx, 1), 0.0f);
            kit::wf32(kit::arg_u32(ctx, 1) + 4, 0.0f);
            return 0u;
        });
        r.at(game::fn::HeapHasRoomFor, "LoadGate", 1);  // no sound item loads here
        r.at(game::fn::ClearAllActorsHidden, "ClearBehindFlags", 0);
        r.at(game::fn::FindRefPoint, "FindRefPoint", 2, [this](uint8_t*, recomp_context* ctx) {
            // Also checks that callers pass the map planted as the current one. An id that no
            // point() call registered gives 0.
            EXPECT_EQ(kit::arg_u32(ctx, 0), map_);
            const auto p = points_.find(kit::arg_u32(ctx, 1) & 0xFFFF);
            return p == points_.end() ? 0u : p->second;
        });
        // Hands out a fresh 124-byte block per call and keeps the addresses in call order, so a
        // test can inspect what was written into a shot after it was taken.
        r.at(game::fn::StartCameraShot, "TakeCameraShot", 2, [this](uint8_t*, recomp_context*) {
            shots_.push_back(kit::alloc(124));
            return shots_.back();
        });
        r.at(game::fn::SetCurrentActor, "SetCurrentActor", 1);
        r.at(game::fn::ActorSetFacing, "ActorSetFacing", 3);
        r.at(game::fn::SpawnActor, "SpawnActor", 5, [this](uint8_t*, recomp_context* ctx) {
            // Under the MIPS O32 convention the leading float arguments come in f12 and f14, and
            // the later ones as raw words. The value in f14 becomes x; y and z are rebuilt from
            // argument words 2 and 3 by copying their bits.
            spawn_floats_ = {recomp::fpr_float(ctx, 12), recomp::fpr_float(ctx, 14)};
            float y, z;
            const uint32_t yw = kit::arg_u32(ctx, 2), zw = kit::arg_u32(ctx, 3);
            std::memcpy(&y, &yw, 4);
            std::memcpy(&z, &zw, 4);
            const uint32_t a = actor({spawn_floats_.second, y, z});
            kit::wf32(a + game::mem::actor::height, 2.0f);
            return a;
        });
        r.at(game::fn::PlaceActor, "PlaceActor", 4);
        r.at(game::fn::DespawnActor, "DespawnActor", 1);
        r.at(game::fn::ActorMoveTo, "ActorMoveTo", 5);
        r.at(game::fn::ActorSetSlot, "ActorSetSlot", 3);
        r.at(game::fn::ActorReleaseSlot, "ActorReleaseSlot", 2);
        r.at(game::fn::GetGameFlag, "GetGameFlag", 1, [this](uint8_t*, recomp_context* ctx) {
            const auto f = flags_.find(kit::arg_u32(ctx, 0) & 0xFFFF);
            return f == flags_.end() ? 0u : f->second;
        });
        // Shares flags_ with GetGameFlag, where a flag never set reads 0. Only the low byte is
        // kept, so a value of 0x100 would read back as 0.
        r.at(game::fn::SetGameFlag, "SetGameFlag", 2, [this](uint8_t*, recomp_context* ctx) {
            flags_[kit::arg_u32(ctx, 0) & 0xFFFF] = kit::arg_u32(ctx, 1) & 0xFF;
            return 0u;
        });
        // Scripted draws; past the script, the lower bound.
        r.at(game::fn::RandomInRange, "RandomInRange", 2, [this](uint8_t*, recomp_context* ctx) {
            if (draws_.empty()) return std::min(kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1));
            // A scripted draw is returned as it is, without being held to the requested range, so
            // the script has to supply values the caller can accept.
            const uint32_t v = draws_.front();
            draws_.pop_front();
            return v;
        });
        r.at(game::fn::UpdateFieldView, "UpdateCamera", 3);
        r.at(game::fn::ResetSky, "ResetSky", 0);
        // Answers with block_ for any index; it is 0 until a test sets it.
        r.at(game::fn::GetMapTableEntry, "GetMapTableEntry", 1, [this](uint8_t*, recomp_context*) { return block_; });
        r.at(game::fn::StartMapFight, "StartMapFight", 3);
        // Allocated after the doubles are registered, which works because FindRefPoint reads map_
        // when it is called and not when it is installed.
        map_ = kit::alloc(0x48);
        kit::w32(game::mem::current_map, map_);
    }

    // A 1920-byte actor at a position, facing (0, 1).
    static uint32_t actor(V3 p) {
        const uint32_t a = kit::alloc(1920);
        put3(a + game::mem::actor::position, p);
        // Only the second component is written; the first relies on the allocation being zeroed.
        kit::wf32(a + game::mem::actor::facing + 4, 1.0f);
        return a;
    }
    // A reference point (a 108-byte map object of kind 6) the map has under `id`.
    uint32_t point(uint16_t id, V3 p) {
        const uint32_t o = kit::alloc(108);
        put3(o, p);
        kit::w16(o + 0x16, 6);
        kit::w16(o + 0x28, id);
        // This entry is what the FindRefPoint double searches; the id inside the object is not
        // consulted. Registering the same id again makes the newer object the one found.
        points_[id] = o;
        return o;
    }
    static void put3(uint32_t a, V3 v) {
        kit::wf32(a, v.x);
        kit::wf32(a + 4, v.y);
        kit::wf32(a + 8, v.z);
    }
    static V3 get3(uint32_t a) { return {kit::rf32(a), kit::rf32(a + 4), kit::rf32(a + 8)}; }

    // ---- The party ----

    // A member: game id, name, the seven current statistics.
    struct Member {
        uint16_t id;
        std::string name;
        std::vector<int8_t> stats;
    };
    uint32_t member(const Member& m) {
        const uint32_t c = kit::alloc(72);
        kit::w16(c + game::mem::character::id, m.id);
        kit::w32(c + game::mem::character::name, kit::alloc_string(m.name));
        const uint32_t stats = kit::alloc(0x1C);
        // The current statistics start at +0x15 in a 0x1C-byte block, so exactly seven fit: 0x15 +
        // 7 = 0x1C. An eighth would be written past the end. Negative values keep their bits and
        // are read back signed.
        for (std::size_t i = 0; i < m.stats.size(); i++) kit::w8(stats + 0x15 + static_cast<uint32_t>(i), static_cast<uint8_t>(m.stats[i]));
        kit::w32(c + 0x18, stats);
        return c;
    }
    void make_party() {
        party_ = kit::alloc(0x28);
        kit::w32(game::mem::party_record, party_);
        set_members({member({0x0101, "Arlen", {10, 12, 8, 9, 11, 14, 3}}), member({0x0102, "Bess", {15, 7, 9, 13, 10, 9, 2}})});
        // The address returned is the one passed in. The double has by then stored the method
        // table in it and given it an empty entry in inventories_.
        kit::w32(party_ + game::mem::party::inventory, kit::call(game::fn::NewGameObject, kit::alloc(1544)).u32());
        kit::w32(party_ + game::mem::party::gold, 100);
    }
    void set_members(const std::vector<uint32_t>& members) {
        // Unused slots are written as 0, so a smaller party leaves no earlier member behind. Pass
        // at most four: further members would be counted below but not stored.
        for (uint32_t i = 0; i < 4; i++) kit::w32(party_ + 4 * i, i < members.size() ? members[i] : 0);
        kit::w8(party_ + game::mem::party::member_count, static_cast<uint8_t>(members.size()));
    }
    uint32_t member_at(uint32_t i) const { return kit::r32(party_ + 4 * i); }
    // Returns the first match in slot order, or 0 if nobody has the id. Empty slots are skipped
    // before their id is read.
    uint32_t member_with(uint32_t id) const {
        for (uint32_t i = 0; i < 4; i++)
            if (member_at(i) != 0 && kit::r16(member_at(i) + game::mem::character::id) == id) return member_at(i);
        return 0;
    }
    // A member's current statistic as GetStat reads it (not below 0).
    static int32_t stat_of(uint32_t m, uint32_t s) {
        const int8_t v = kit::rs8(kit::r32(m + 0x18) + 0x15 + s);
        return v < 0 ? 0 : v;
    }

    // What an inventory holds: items of 40 bytes {u16 id, ..., u16 price +0x0A}, and counts.
    struct Held {
        uint32_t item;
        uint32_t count;
    };
    // Keyed by the inventory's address. Items stay in the order they were first added, and that
    // position is the index that find returns and entry takes.
    std::map<uint32_t, std::vector<std::pair<uint16_t, Held>>> inventories_;

    void install_party() {
        auto& r = rec();
        // Captures only the fixture pointer, so the doubles can hold copies after this method
        // returns, and the party is searched as it stands at the time of the call.
        const auto with_id = [this](recomp_context* ctx) { return member_with(kit::arg_u32(ctx, 1) & 0xFFFF); };
        r.at(game::fn::HasMember, "PartyHasMember", 2, [with_id](uint8_t*, recomp_context* ctx) { return with_id(ctx) != 0 ? 1u : 0u; });
        r.at(game::fn::PartyHasId, "PartyHasId", 2,
             [this](uint8_t*, recomp_context* ctx) { return held_ids_.count(kit::arg_u32(ctx, 1) & 0xFFFF) ? 1u : 0u; });
        // For statistic 0 of the default party, 10 and 15, highest gives 15 and lowest 10. An
        // empty party leaves the starting value: -1, returned as 0xFFFFFFFF, or 1000.
        const auto extreme = [this](recomp_context* ctx, bool highest) {
            int32_t best = highest ? -1 : 1000;
            for (uint32_t i = 0; i < 4; i++) {
                if (member_at(i) == 0) continue;
                const int32_t v = stat_of(member_at(i), kit::arg_u32(ctx, 1) & 0xFF);
                best = highest ? std::max(best, v) : std::min(best, v);
            }
            return static_cast<uint32_t>(best);
        };
        r.at(game::fn::PartyHighestStat, "PartyHighest", 2, [extreme](uint8_t*, recomp_context* ctx) { return extreme(ctx, true); });
        r.at(game::fn::PartyLowestStat, "PartyLowest", 2, [extreme](uint8_t*, recomp_context* ctx) { return extreme(ctx, false); });
        r.at(game::fn::MemberStatById, "MemberStat", 3, [this, with_id](uint8_t*, recomp_context* ctx) {
            const uint32_t m = with_id(ctx);
            // An absent member reads as 0, the same answer as a member whose statistic is 0 or
            // below.
            return m == 0 ? 0u : static_cast<uint32_t>(stat_of(m, kit::arg_u32(ctx, 2) & 0xFF));
        });
        r.at(game::fn::func_80078E88, "PartyCheck", 2, [this](uint8_t*, recomp_context* ctx) {
            const uint32_t i = kit::arg_u32(ctx, 1) & 0xFF;
            // Tests set the answers in checks_; an index of 12 or more gives 0 and does not read
            // past the array.
            return i < 12 ? checks_[i] : 0u;
        });
        r.at(game::fn::TakeItemFromParty, "PartyTakeItem", 2);
        // Recorded names can differ from the routine's own, as here, and args_of and count_of look
        // calls up by the recorded one. This double leaves the member in the party.
        r.at(game::fn::RemoveMemberById, "PartyLeave", 2);
        // Answers 1 unless a test clears join_ok_ to make the join fail. Either way the party is
        // not changed.
        r.at(game::fn::AddPartyMember, "PartyJoin", 2, [this](uint8_t*, recomp_context*) { return join_ok_; });
        r.at(game::fn::RestParty, "PartyRest", 2);
        r.at(game::fn::QueryById, "QueryById", 2, [with_id](uint8_t*, recomp_context* ctx) { return with_id(ctx); });
        r.at(game::fn::AddExperience, "AddExperience", 2);
        r.at(game::fn::InitSkills, "InitTrainer", 2);
        r.at(game::fn::AllocSpellList, "AllocSpellList", 2, [](uint8_t*, recomp_context* ctx) {
            // Stores the new array's address through the first argument. The extra word gives 16
            // bytes for a count of 3 and still allocates a block for a count of 0.
            kit::w32(kit::arg_u32(ctx, 0), kit::alloc(4 * (kit::arg_u32(ctx, 1) & 0xFF) + 4));
            return 0u;
        });
        r.at(game::fn::InitSpell, "InitSpell", 3);
        r.at(game::fn::AdvanceClockEightHours, "StatSummary", 1);

        // The inventory object: its method table with add (slot 6), find (10) and entry (11).
        inventory_vtable_ = kit::alloc(8 * 12);
        for (auto [slot, f] : {std::pair{6u, at::inv_add}, {10u, at::inv_find}, {11u, at::inv_entry}})
            kit::w32(inventory_vtable_ + 8 * slot + 4, f);
        r.at(game::fn::NewGameObject, "NewGameObject", 1, [this](uint8_t*, recomp_context* ctx) {
            kit::w32(kit::arg_u32(ctx, 0), inventory_vtable_);
            // Looking the key up creates an empty inventory; one already present at that address
            // keeps its contents.
            inventories_[kit::arg_u32(ctx, 0)];
            return kit::arg_u32(ctx, 0);
        });
        r.at(at::inv_add, "InventoryAdd", 3, [this](uint8_t*, recomp_context* ctx) {
            auto& held = inventories_[kit::arg_u32(ctx, 0)];
            const uint16_t id = static_cast<uint16_t>(kit::arg_u32(ctx, 1));
            for (auto& [held_id, h] : held)
                if (held_id == id) {
                    // A repeated id only raises the count, so adding 2 and then 3 leaves one entry
                    // with 5.
                    h.count += kit::arg_u32(ctx, 2);
                    return 1u;
                }
            const uint32_t item = kit::alloc(40);
            kit::w16(item, id);
            // The price is copied when the item is first added. Later changes to prices_ do not
            // reach an item already held, and an id without a price gets 0.
            kit::w16(item + game::mem::item_base::price, prices_.count(id) ? prices_[id] : 0);
            held.push_back({id, {item, kit::arg_u32(ctx, 2)}});
            return 1u;
        });
        r.at(at::inv_find, "InventoryFind", 2, [this](uint8_t*, recomp_context* ctx) {
            const auto& held = inventories_[kit::arg_u32(ctx, 0)];
            for (std::size_t i = 0; i < held.size(); i++)
                if (held[i].first == (kit::arg_u32(ctx, 1) & 0xFFFF)) return static_cast<uint32_t>(i);
            // Not found is all ones; passed on to InventoryEntry it lies beyond any position,
            // which gives 0.
            return 0xFFFFFFFFu;
        });
        r.at(at::inv_entry, "InventoryEntry", 2, [this](uint8_t*, recomp_context* ctx) {
            const auto& held = inventories_[kit::arg_u32(ctx, 0)];
            const uint32_t i = kit::arg_u32(ctx, 1);
            return i < held.size() ? held[i].second.item : 0u;
        });
    }

    // ---- Screens and windows ----

    void install_screens() {
        auto& r = rec();
        r.at(game::fn::MessageBoxSuspend, "BoxHideStep", 1);
        r.at(game::fn::MessageBoxChoice, "BoxChoice", 1);
        r.at(game::fn::func_8004805C, "BoxRebind", 2);
        r.at(game::fn::func_80048FB8, "OpenTrainer", 2);
        r.at(game::fn::OpenLootState, "OpenShop", 3);
        r.at(at::widget_input, "WidgetInput", 2, [this](uint8_t*, recomp_context*) { return answer_; });
        r.at(at::widget_update, "WidgetUpdate", 1);
        r.at(at::widget_render, "WidgetRender", 2, [](uint8_t*, recomp_context* ctx) { return kit::arg_u32(ctx, 1); });
        r.at(at::type_handler, "TypeHandler", 1, [this](uint8_t*, recomp_context*) { return held_model_; });
        // Installs the handler for type 7 only; it answers with held_model_, 77 by default.
        kit::w32(game::mem::type_handlers + 4 * 7, at::type_handler);
    }

    // The window list with the dialogue box's widget: an active window whose input answers
    // `answer_`, whose update does nothing and whose drawing adds nothing.
    void make_windows() {
        windows_ = kit::alloc(8);
        kit::w32(game::mem::window_list, windows_);
        const uint32_t vtable = kit::alloc(8 * 12);
        // Slot 10 is input, slot 5 update and slot 8 rendering, laid out as in the inventory's
        // table. A window keeps its table pointer at +0x78, whereas the inventory has it at +0.
        kit::w32(vtable + 8 * 10 + 4, at::widget_input);
        kit::w32(vtable + 8 * 5 + 4, at::widget_update);
        kit::w32(vtable + 8 * 8 + 4, at::widget_render);
        box_widget_ = kit::alloc(124);
        kit::w32(box_widget_ + 0x78, vtable);
        kit::w8(box_widget_ + 0x70, 3);
        // The widget is linked by the real list routine, after its method table and state byte are
        // filled in. The builder's listed field is then set to 1 to agree with it.
        kit::call(game::WidgetListAppend, windows_, box_widget_);
        box_ = kit::alloc(0x20);
        kit::w32(box_ + game::mem::menu_builder::window, box_widget_);
        kit::w32(box_ + game::mem::menu_builder::listed, 1);
        kit::w32(game::mem::message_box_word, box_);
    }
    // Looks at the head of the list only, so it is true while the box is the first window.
    bool box_in_list() const { return kit::r32(windows_) == box_widget_; }

    // ---- Tables of the screens ----

    struct Good {
        uint16_t id;
        uint8_t count, factor;
    };
    // The shop table: one row per trader, 20 goods and three extras.
    void shop_rows(const std::vector<std::pair<uint16_t, std::pair<std::vector<Good>, std::vector<uint16_t>>>>& rows) {
        // One more row than needed is allocated, so a blank row follows the last trader. The count
        // is a byte, which limits the table to 255 rows.
        const uint32_t header = kit::alloc(8), table = kit::alloc(108 * static_cast<uint32_t>(rows.size() + 1));
        kit::w32(game::mem::shop_table, header);
        kit::w8(header, static_cast<uint8_t>(rows.size()));
        kit::w32(header + 4, table);
        for (std::size_t r = 0; r < rows.size(); r++) {
            const uint32_t row = table + 108 * static_cast<uint32_t>(r);
            kit::w16(row, rows[r].first);
            const auto& [goods, extras] = rows[r].second;
            for (uint32_t i = 0; i < goods.size(); i++) {
                kit::w16(row + game::mem::shop_row::goods + 2 * i, goods[i].id);
                kit::w8(row + game::mem::shop_row::counts + i, goods[i].count);
                kit::w8(row + game::mem::shop_row::factors + i, goods[i].factor);
            }
            // Extras share the id array with the goods and begin at index 20, 40 bytes in. More
            // than 20 goods would run into them, and they get no count or factor here.
            for (uint32_t i = 0; i < extras.size(); i++) kit::w16(row + game::mem::shop_row::goods + 2 * (20 + i), extras[i]);
        }
    }

    // Arguments of each call of one double.
    std::vector<std::vector<uint32_t>> args_of(const std::string& name) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec_->calls_of(name)) out.push_back(c.args);
        return out;
    }
    std::size_t count_of(const std::string& name) const { return rec_->calls_of(name).size(); }

    // The sound voices in use, by sound id.
    static std::vector<uint32_t> sounds() {
        // The result follows voice order, not the order in which sounds were started, and voices
        // not in use are skipped.
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < game::mem::sound_manager_record::voice_limit; i++) {
            const uint32_t v = ev::voice_at(kit::rdram(), game::mem::sound_manager, i);
            if (kit::r16(v + game::mem::sound_voice::in_use) != 0) out.push_back(kit::r32(v + game::mem::sound_voice::emitter + game::mem::map_object::data + game::mem::sound_play_block::sound));
        }
        return out;
    }

    static constexpr float kSpan = 100.0f;
    static constexpr float kFactors[7] = {1.0f, 1.5f, 0.5f, 2.0f, 0.75f, 3.0f, 1.25f};

    carttest::Cartridge cart_;
    bool opened_ = false;
    bool scene_op_doubles_ = true;  // a fixture of the scene kinds themselves sets it false
    std::unique_ptr<kit::Recorder> rec_;
    uint32_t map_ = 0, party_ = 0, windows_ = 0, box_ = 0, box_widget_ = 0, block_ = 0, entity_rows_ = 0;
    uint32_t inventory_vtable_ = 0, answer_ = 0, held_model_ = 77, join_ok_ = 1;
    std::map<uint32_t, uint32_t> points_, flags_;
    std::map<uint16_t, uint16_t> prices_;
    std::set<uint32_t> held_ids_;
    std::deque<uint32_t> draws_;
    uint32_t checks_[12] = {};
    std::vector<uint32_t> shots_;
    // Holds f12 and f14 of the latest SpawnActor call only; an earlier spawn's values are
    // overwritten.
    std::pair<float, float> spawn_floats_{0, 0};
};

}  // namespace scenetest
