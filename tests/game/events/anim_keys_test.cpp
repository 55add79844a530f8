// Animation sound keys: key frames, the three kinds of keys and their volumes, the mode rows,
// the weapon's own sound, and the table read from the cartridge.
#include <array>

#include "sound_fixture.h"
#include "memory/memory.h"

namespace {

using namespace soundtest;

// Key positions are percentages of the animation's length, so a key falls on frame position x
// count / 100, truncated. Position 50 of 10 frames is frame 5.
constexpr float kDivisor = 100.0f;

// What the probes in the hook slots saw.
struct Probes {
    std::vector<std::array<uint32_t, 2>> play;       // a0, a1
    std::vector<std::array<uint32_t, 5>> clamp;      // a0, f0 bits, the point (3 floats' bits)
    std::vector<std::array<uint32_t, 6>> key;        // s0, s1, s2, s3, the bytes at sp + 0x68, sp + 0x69
    std::vector<std::array<uint32_t, 5>> attack;     // s2, t4, t3, t2, s1's low byte
    std::vector<std::array<uint32_t, 2>> match;      // s2, v0
    float clamp_answer = NAN;                         // NaN: leave f0 as it is
} g_probes;

// The low 32 bits of the 64-bit register, which is where a console address or word is held.
uint32_t gpr(recomp_context* ctx, int r) { return static_cast<uint32_t>(ctx->gpr[r]); }
// What a native hook may leave changed: the registers no caller keeps across a call.
void scramble(recomp_context* ctx) {
    // Each register gets garbage in its upper half and its own number in the lower. Code that goes
    // on using one of them after the hook, without loading it again, then works with a wrong value
    // and the tests show it.
    for (int r : {reg::at, reg::v0, reg::v1, reg::a0, reg::a1, reg::a2, reg::a3, reg::t0, reg::t1, reg::t2, reg::t3,
                  reg::t4, reg::t5, reg::t6, reg::t7, reg::t8, reg::t9})
        ctx->gpr[r] = 0xDEADBEEF00000000ull | static_cast<uint32_t>(r);
}
void probe_play(uint8_t*, recomp_context* ctx) {
    g_probes.play.push_back({gpr(ctx, reg::a0), gpr(ctx, reg::a1)});
    scramble(ctx);
}
// The gain arrives in f0 and the sound's position behind a0. Both are recorded before scramble()
// overwrites a0. The answer goes to f0, which scramble() leaves alone.
void probe_clamp(uint8_t*, recomp_context* ctx) {
    const uint32_t p = gpr(ctx, reg::a0);
    g_probes.clamp.push_back({p, ctx->fpr[0].u32.lo, kit::r32(p), kit::r32(p + 4), kit::r32(p + 8)});
    scramble(ctx);
    if (!std::isnan(g_probes.clamp_answer)) recomp::set_fpr_float(ctx, 0, g_probes.clamp_answer);
}
// The volume and the byte after it are read from the caller's stack frame, so the offsets hold
// only as long as the hook is entered with that frame in place.
void probe_key(uint8_t*, recomp_context* ctx) {
    const uint32_t sp = gpr(ctx, reg::sp);
    g_probes.key.push_back({gpr(ctx, reg::s0), gpr(ctx, reg::s1), gpr(ctx, reg::s2), gpr(ctx, reg::s3), kit::r8(sp + 0x68),
                            kit::r8(sp + 0x69)});
    scramble(ctx);
}
void probe_attack(uint8_t*, recomp_context* ctx) {
    g_probes.attack.push_back(
        {gpr(ctx, reg::s2), gpr(ctx, reg::t4), gpr(ctx, reg::t3), gpr(ctx, reg::t2), gpr(ctx, reg::s1) & 0xFF});
    scramble(ctx);
}
void probe_match(uint8_t*, recomp_context* ctx) {
    g_probes.match.push_back({gpr(ctx, reg::s2), gpr(ctx, reg::v0)});
    scramble(ctx);
}

// Fixture for one actor whose sounds come from a table built by hand in game memory. The actor's
// database index picks a kind record, and that record gives a mode and a run of attack keys. The
// mode picks a table of rows that name mode keys. Tests write keys with the helpers, advance
// frames through keys(), and then read the effects asked for and the starts that reached the sound
// player. With the setting at its usual half, mode and attack keys play at half the computed
// volume.
class KeysTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        table_ = kit::alloc(game::mem::anim_sound_table::size);
        // The header holds absolute addresses, as it does after loading. The three parts lie far
        // enough apart for the few records the tests write.
        kit::w32(table_ + game::mem::anim_sound_table::kinds, table_ + 0x100);
        kit::w32(table_ + game::mem::anim_sound_table::attack_keys, table_ + 0x400);
        kit::w32(table_ + game::mem::anim_sound_table::key_lists, table_ + 0x800);
        kit::w32(game::mem::anim_table, table_);
        kit::wf32(game::mem::mode_key_divisor, kDivisor);
        kit::wf32(game::mem::attack_key_divisor, kDivisor);
        // From this bound upward a volume or frame is converted to an integer by another path,
        // which subtracts the bound and sets bit 31. At 2^31 the small values used here stay below
        // it.
        for (uint32_t a : {game::mem::mode_volume_bound, game::mem::mode_frame_bound, game::mem::attack_volume_bound, game::mem::attack_frame_bound})
            kit::wf32(a, 2147483648.0f);
        kit::wf64(game::mem::mode1_factor, 0.5);
        kit::wf64(game::mem::mode1_bound, 2147483648.0);
        kit::wf64(game::mem::mode2_factor, 0.25);
        kit::wf64(game::mem::mode2_bound, 2147483648.0);
        actor_ = kit::alloc(1920);
        // Must match the record that entry() returns, number 1.
        kit::w16(actor_ + game::mem::actor::database_index, 1);
        place({0, 0, 0});  // at the listener's target: volume 255, pan 127
    }
    void place(V3 at) { put3(actor_ + 0x68, at); }
    // The kind record of the test's actor, number 1, reached through the first header word.
    uint32_t entry() const { return kit::r32(table_) + game::mem::anim_sound_kind::size * 1; }
    // The attack keys of this kind are the `count` entries of the key-number lists that start at
    // `first`. With the default count of 0 only mode keys can sound.
    void kind(uint16_t mode, uint16_t count = 0, uint16_t first = 0) {
        kit::w16(entry() + game::mem::anim_sound_kind::mode, mode);
        kit::w16(entry() + game::mem::anim_sound_kind::count, count);
        kit::w16(entry() + game::mem::anim_sound_kind::first, first);
    }
    // Writes one key record; attack keys and mode keys share this layout. `choices` tells how many
    // of the four sounds may be picked, and 0 means that the key has no sound of its own.
    static void key(uint32_t at, uint16_t position, uint8_t anim, uint8_t choices, std::array<uint8_t, 4> sounds = {}) {
        kit::w16(at + game::mem::sound_key::position, position);
        kit::w8(at + game::mem::sound_key::anim, anim);
        kit::w8(at + game::mem::sound_key::choices, choices);
        for (uint32_t i = 0; i < 4; i++) kit::w8(at + game::mem::sound_key::sounds + i, sounds[i]);
    }
    // Attack key record `n`, listed at position `at` of the key-number lists.
    void attack_key(uint32_t at, uint16_t n, uint16_t position, uint8_t anim, uint8_t choices, std::array<uint8_t, 4> sounds = {}) {
        kit::w16(kit::r32(table_ + game::mem::anim_sound_table::key_lists) + 2 * at, n);
        key(kit::r32(table_ + game::mem::anim_sound_table::attack_keys) + game::mem::sound_key::size * n, position, anim, choices, sounds);
    }
    static uint32_t mode_key(uint32_t n) { return game::mem::mode_keys + game::mem::sound_key::size * n; }
    // Row `r` is three bytes, each the number of a mode key.
    static void row(uint32_t rows, uint32_t r, std::array<uint8_t, 3> keys) {
        for (uint32_t i = 0; i < 3; i++) kit::w8(rows + 3 * r + i, keys[i]);
    }
    void keys(uint32_t anim, uint32_t frame, uint32_t count) {
        kit::call(game::PlayAnimationSoundKeys, actor_, anim, frame, count);
    }
    // The effects asked for: {key, kind, number}.
    std::vector<std::array<uint32_t, 3>> effects() {
        // The kind tells the sources apart: 0 is a mode key, given by its record's address with
        // number 0; 1 is an attack key and 2 a queued one-shot, both with key 0 and the sound as
        // number.
        std::vector<std::array<uint32_t, 3>> out;
        for (const auto& c : rec().calls_of("CallObjectEffect")) {
            EXPECT_EQ(c.args[0], actor_);
            out.push_back({c.args[1], c.args[2], c.args[3]});
        }
        return out;
    }
    // A queued one-shot is an animation and a sound. It plays once the actor is in that animation,
    // and both fields are then cleared.
    void queue_one_shot(uint16_t anim, uint16_t sound) {
        kit::w16(actor_ + game::mem::actor::pending_anim, anim);
        kit::w16(actor_ + game::mem::actor::pending_sound, sound);
    }
    void install_probes() {
        // Resetting the record also puts the clamp's answer back to NaN, so the gain passes
        // through unless a test sets another.
        g_probes = {};
        namespace hooks = game::hooks;
        hooks::set(hooks::events::sfx_play_log, probe_play);
        hooks::set(hooks::events::sound_distance_clamp, probe_clamp);
        hooks::set(hooks::events::sfx_key_log, probe_key);
        hooks::set(hooks::events::sfx_attack_log, probe_attack);
        hooks::set(hooks::events::sfx_attack_match_log, probe_match);
    }
    uint32_t table_ = 0, actor_ = 0;
};

using Effects = std::vector<std::array<uint32_t, 3>>;

// The frames follow from the truncated percentage: 99 x 10 / 100 = 9.9 gives 9, and 30 x 255 / 100
// = 76.5 gives 76. 5 x 10 / 100 = 0.5 gives 0, which is moved to frame 1, and position 100 falls
// on the last frame. Each frame from 0 to the count is tried, so a key that sounds twice or on
// frame 0 is caught.
TEST_F(KeysTest, AKeySoundsOnItsFrameAndFrameZeroOnFrameOne) {
    struct Case {
        uint16_t position;
        uint32_t count, frame;
    } cases[] = {{0, 10, 1}, {5, 10, 1}, {50, 10, 5}, {99, 10, 9}, {100, 7, 7}, {30, 255, 76}};
    kind(6, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << "/" << c.count);
        attack_key(0, 0, c.position, 3, 1, {9});
        for (uint32_t f = 0; f <= c.count; f++) {
            rec().clear();
            keys(3, f, c.count);
            EXPECT_EQ(effects(), f == c.frame ? (Effects{{0, 1, 9}}) : Effects{}) << "frame " << f;
        }
        rec().clear();
        keys(4, c.frame, c.count);  // another animation
        EXPECT_EQ(effects(), Effects{});
    }
}

// The mode is checked before anything else, so the one-shot is neither played nor taken off the
// actor.
TEST_F(KeysTest, ModeZeroPlaysNothingNotEvenAQueuedOneShot) {
    kind(0, 1, 0);
    attack_key(0, 0, 50, 3, 1, {9});
    queue_one_shot(3, 5);
    keys(3, 5, 10);
    EXPECT_EQ(effects(), Effects{});
    EXPECT_TRUE(g_starts.empty());
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::pending_anim), 3);
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::pending_sound), 5);
}

// A volume of 0 stops the work before the one-shot is looked at, so it stays queued. Once the
// actor is near again it plays on frame 2, although the attack key's frame is 5, and both pending
// fields become 0.
TEST_F(KeysTest, AnActorOutOfHearingKeepsItsOneShot) {
    kind(6, 1, 0);
    attack_key(0, 0, 50, 3, 1, {9});
    queue_one_shot(3, 5);
    place({0, 0, 15});  // exactly the keys' range: volume 0
    keys(3, 5, 10);
    EXPECT_EQ(effects(), Effects{});
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::pending_anim), 3);
    place({0, 0, 0});
    keys(3, 2, 10);  // the one-shot waits for its animation, not a frame
    EXPECT_EQ(effects(), (Effects{{0, 2, 5}}));
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::pending_anim), 0);
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::pending_sound), 0);
}

TEST_F(KeysTest, ASettingOfZeroSilencesModeAndAttackKeysButNotTheOneShot) {
    // Mode key, attack key and one-shot are all due on frame 5, so the single effect shows which
    // of them ignores the setting.
    kit::wf32(game::mem::effect_volume, 0.0f);
    kind(3, 1, 0);
    key(mode_key(1), 50, 3, 1, {7});
    row(game::mem::mode_rows_3, 0, {1, 1, 1});
    attack_key(0, 0, 50, 3, 1, {9});
    queue_one_shot(3, 5);
    keys(3, 5, 10);
    EXPECT_EQ(effects(), (Effects{{0, 2, 5}}));
    ASSERT_EQ(g_starts.size(), 1u);
    EXPECT_EQ(g_starts[0].volume, 255u);  // the one-shot's volume is not scaled
    EXPECT_EQ(g_starts[0].pan, 127u);
    EXPECT_EQ(g_starts[0].loop, 0u);
    EXPECT_EQ(g_starts[0].length, 0xFFFFFFFFu);
    // It starts in the actor's sound slot that CallObjectEffect gave.
    EXPECT_EQ(g_starts[0].slot_field, actor_ + 0x710 + 8);
    EXPECT_EQ(g_starts[0].handle_field, actor_ + 0x710 + 4);
    EXPECT_EQ(g_starts[0].data, kit::r32(effect_item() + 8) + 8);
}

// Frame 5 of 10 matches position 50. List positions 4 to 6 name records 6, 7 and 8: record 6 falls
// on frame 8, record 7 plays, and record 8 is never reached. Row 4 names mode keys 2, 5 and 3,
// which are all tried; key 5 is on its frame but has no sounds. Mode keys come before the attack
// key.
TEST_F(KeysTest, OnlyTheFirstAttackKeyOfAFramePlaysButEveryModeKeyOfTheRow) {
    kind(1, 3, 4);
    attack_key(4, 6, 80, 3, 0);       // another frame
    attack_key(5, 7, 50, 3, 1, {11});
    attack_key(6, 8, 50, 3, 1, {12});
    key(mode_key(2), 50, 3, 2, {21, 22});
    key(mode_key(3), 50, 3, 1, {23});
    key(mode_key(4), 60, 3, 1, {24});
    key(mode_key(5), 50, 3, 0);         // no sounds: plays nothing
    row(game::mem::mode_rows_12, 4, {2, 5, 3});
    // Row 0 names only a key for frame 6, so choosing it by mistake would leave the mode keys
    // silent.
    row(game::mem::mode_rows_12, 0, {4, 4, 4});
    kit::w16(actor_ + game::mem::actor::surface, 4);  // codes of 3 and more pick the row
    keys(3, 5, 10);
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::last_surface), 4);
    EXPECT_EQ(effects(), (Effects{{mode_key(2), 0, 0}, {mode_key(3), 0, 0}, {0, 1, 11}}));
    ASSERT_EQ(g_starts.size(), 3u);
    // Mode 1 halves the volume (127), the setting halves it again for mode keys (63) and once
    // for attack keys of the unscaled volume (127).
    EXPECT_EQ(g_starts[0].volume, 63u);
    EXPECT_EQ(g_starts[1].volume, 63u);
    EXPECT_EQ(g_starts[2].volume, 127u);
    // A code below 3 leaves the row as it was.
    kit::w16(actor_ + game::mem::actor::surface, 2);
    rec().clear();
    keys(3, 5, 10);
    EXPECT_EQ(kit::r16(actor_ + game::mem::actor::last_surface), 4);
    EXPECT_EQ(effects().size(), 3u);
}

// Modes 1 and 2 share a row table and differ in their factor; 3, 4 and 5 have a table each and
// play at the unreduced volume; mode 6 has no mode keys. No attack keys are listed, so an effect
// can only come from a row.
TEST_F(KeysTest, EachModeHasItsRowTableAndItsVolume) {
    struct Case {
        uint16_t mode;
        uint32_t rows;
        uint32_t mode_volume;  // 0: no mode keys
        double bound = 2147483648.0;
    } cases[] = {
        {1, game::mem::mode_rows_12, 63},   // 255 x 0.5 = 127, then x 0.5
        {2, game::mem::mode_rows_12, 31},   // 255 x 0.25 = 63, then x 0.5
        {3, game::mem::mode_rows_3, 127},
        {4, game::mem::mode_rows_4, 127},
        {5, game::mem::mode_rows_5, 127},
        {6, 0, 0},
        // 127.5 at the cartridge's bound: reduced by it, 0 | bit 31, whose low byte is 0.
        {1, game::mem::mode_rows_12, 0, 127.5},
        {1, game::mem::mode_rows_12, 63, 128.0},  // below the bound: as usual
    };
    key(mode_key(1), 50, 3, 1, {1});
    // The tables start without the prepared key, and each case puts it into one of them and takes
    // it out again. A mode that read the wrong table would then stay silent.
    for (uint32_t rows : {game::mem::mode_rows_12, game::mem::mode_rows_3, game::mem::mode_rows_4, game::mem::mode_rows_5}) row(rows, 0, {0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.bound);
        kind(c.mode);
        // Written for every case, so the lowered bound of one case does not carry over into the
        // next.
        kit::wf64(game::mem::mode1_bound, c.bound);
        if (c.rows != 0) row(c.rows, 0, {1, 0, 0});
        rec().clear();
        g_starts.clear();
        keys(3, 5, 10);
        EXPECT_EQ(effects(), c.mode_volume != 0 ? (Effects{{mode_key(1), 0, 0}}) : Effects{});
        if (c.mode_volume != 0) {
            ASSERT_EQ(g_starts.size(), 1u);
            EXPECT_EQ(g_starts[0].volume, c.mode_volume);
        }
        if (c.rows != 0) row(c.rows, 0, {0, 0, 0});
    }
}

// With no sounds of its own the key asks for the weapon's sound: 13 is played, and 0 means the
// weapon has none. Either way the result is 1 and the search ends, so the second key, due on the
// same frame with sound 9, must not be heard.
TEST_F(KeysTest, AnAttackKeyWithoutSoundsAsksTheWeaponAndEndsTheSearch) {
    struct Case {
        uint32_t weapon;
        Effects want;
    } cases[] = {{13, {{0, 1, 13}}}, {0, {}}};
    kind(6, 2, 0);
    attack_key(0, 0, 50, 3, 0);
    attack_key(1, 1, 50, 3, 1, {9});
    for (const Case& c : cases) {
        weapon_sound_ = c.weapon;
        rec().clear();
        // Called directly, past the mode and distance work, with full volume 255 and the centred
        // pan 127.
        const uint32_t v0 = kit::call(game::PlayAttackSoundKeys, actor_, table_, entry(), 3, 5, 10, 255, 127).u32();
        EXPECT_EQ(v0, 1u);
        EXPECT_EQ(effects(), c.want);
        EXPECT_EQ(rec().calls_of("ActorWeaponSound").size(), 1u);
    }
    // No key on this frame: 0.
    EXPECT_EQ(kit::call(game::PlayAttackSoundKeys, actor_, table_, entry(), 3, 6, 10, 255, 127).u32(), 0u);
}

// The table arrives in one read. On the cartridge the three header words are offsets from the
// table's start, and loading adds the block's address to each of them.
TEST_F(KeysTest, TheTableIsReadFromTheCartridgeAndItsHeaderMadeAbsolute) {
    const uint32_t rom = ev::anim_table_rom - carttest::Cartridge::kBus;
    cart_.rom.resize(rom + game::mem::anim_sound_table::size);
    // A pattern from byte 12 on, behind the header. The later check at byte 4000 expects 28000 mod
    // 256 = 96, which shows that the data after the header came through unchanged.
    for (uint32_t i = 12; i < game::mem::anim_sound_table::size; i++) cart_.rom[rom + i] = static_cast<uint8_t>(i * 7);
    carttest::put32(cart_.rom, rom + 0, 0x100);
    carttest::put32(cart_.rom, rom + 4, 0x400);
    carttest::put32(cart_.rom, rom + 8, 0x800);
    carttest::g_reads.clear();
    const uint32_t used = kit::r32(game::mem::bytes_used);
    const uint32_t block = kit::call(game::LoadAnimSoundTable).u32();
    ASSERT_EQ(carttest::g_reads.size(), 1u);
    EXPECT_EQ(carttest::g_reads[0].dst, block);
    EXPECT_EQ(carttest::g_reads[0].address, ev::anim_table_rom);
    EXPECT_EQ(carttest::g_reads[0].length, game::mem::anim_sound_table::size);
    EXPECT_EQ(carttest::g_reads[0].line, 72u);
    EXPECT_EQ(kit::r32(block + 0), block + 0x100);
    EXPECT_EQ(kit::r32(block + 4), block + 0x400);
    EXPECT_EQ(kit::r32(block + 8), block + 0x800);
    EXPECT_EQ(kit::r8(block + 4000), static_cast<uint8_t>(4000 * 7));
    kit::call(game::FreeAnimSoundTable, block);
    EXPECT_EQ(kit::r32(game::mem::bytes_used), used);
    // Freeing a null table must do nothing, so the count of used bytes stays the same.
    kit::call(game::FreeAnimSoundTable, 0);
    EXPECT_EQ(kit::r32(game::mem::bytes_used), used);
}

// The slots are reached in the order clamp, key, attack, match, and each probe checks the
// registers its hook may rely on.
TEST_F(KeysTest, ProbesInTheHookSlotsSeeTheirRegisters) {
    install_probes();
    kind(6, 1, 0);
    attack_key(0, 0, 50, 3, 1, {9});
    put3(actor_ + 0x68, {0.5f, 0.0f, 0.0f});
    // At distance 0.5 of 15 the gain would be about 0.967 and the final volume 123. The answer 0.5
    // gives 255 x 0.5 = 127 and then 63 after the setting, so the volumes below show which gain
    // was used.
    g_probes.clamp_answer = 0.5f;  // the clamp's answer is the gain used
    keys(3, 5, 10);
    ASSERT_EQ(g_probes.clamp.size(), 1u);
    EXPECT_EQ(g_probes.clamp[0][1], bits(1.0f - 0.5f / 15.0f));
    EXPECT_EQ(g_probes.clamp[0][2], bits(0.5f));
    EXPECT_EQ(g_probes.clamp[0][3], bits(0.0f));
    EXPECT_EQ(g_probes.clamp[0][4], bits(0.0f));
    ASSERT_EQ(g_probes.key.size(), 1u);
    EXPECT_EQ(g_probes.key[0][0], actor_);
    EXPECT_EQ(g_probes.key[0][1], 3u);
    EXPECT_EQ(g_probes.key[0][2], 5u);
    EXPECT_EQ(g_probes.key[0][3], 10u);
    EXPECT_EQ(g_probes.key[0][4], 127u);  // 255 x 0.5
    ASSERT_EQ(g_probes.attack.size(), 1u);
    EXPECT_EQ(g_probes.attack[0], (std::array<uint32_t, 5>{actor_, 3, 5, 10, 63}));  // 127 x 0.5
    ASSERT_EQ(g_probes.match.size(), 1u);
    EXPECT_EQ(g_probes.match[0], (std::array<uint32_t, 2>{actor_, 9}));
    ASSERT_EQ(g_starts.size(), 1u);
    EXPECT_EQ(g_starts[0].volume, 63u);
    // The callee-saved registers are the caller's again.
    for (int r : {reg::s0, reg::s1, reg::s2, reg::s3}) EXPECT_EQ(kit::last_context().gpr[r], 0u) << r;

    play(5, 0.0f, 1.0f);
    // The single record also shows that the animation keys above did not pass through this slot.
    ASSERT_EQ(g_probes.play.size(), 1u);
    EXPECT_EQ(g_probes.play[0], (std::array<uint32_t, 2>{game::mem::sound_manager, 5}));
}

// The same game state, byte for byte, with the slots empty and with probes that change what a
// native hook may change but give the clamp its own gain back.
TEST_F(KeysTest, HookSlotsThatReturnTheirInputChangeNothing) {
    auto run = [&](bool probes) {
        // Each run starts from a fresh fixture, because any state left from the first run would
        // show up as a difference in the second. The probes go in after SetUp.
        TearDown();
        SetUp();
        if (probes) install_probes();
        kind(1, 2, 0);
        attack_key(0, 0, 50, 3, 0);
        attack_key(1, 1, 60, 3, 2, {9, 10});
        key(mode_key(1), 50, 3, 2, {21, 22});
        row(game::mem::mode_rows_12, 0, {1, 1, 0});
        weapon_sound_ = 4;
        queue_one_shot(3, 6);
        const Block b = new_block();
        add(b, {{0, 0, 0}, 50.0f, 2, ev::play_ambient | ev::play_loop});
        add(b, {{20, 0, 5}, 30.0f, 3, ev::play_repeat, 0, 0.8f, 0.3f, 0.5f, 2.0f});
        add(b, {{60, 0, 0}, 40.0f, 4, ev::play_loop});
        start(b, 0x33, 0x10);
        play(1, 0.2f, 0.7f, 20, 3);
        // The frames run past the animation's ten, the update steps go through 0, 1 and 2, and
        // both the actor and the listener move, so gains, pans and voices change while the probes
        // are active.
        for (int frame = 0; frame < 12; frame++) {
            put3(actor_ + 0x68, {frame * 2.0f - 8.0f, 0.0f, 3.0f});
            keys(3, frame, 10);
            update(frame % 3);
            listen_from({frame * 4.0f, 0, 10}, {frame * 4.0f, 0, 0});
        }
        // Stopping everything and starting a second block also covers the release and reuse of
        // what the first one held.
        kit::call(game::events::StopAllSounds, m(), 1);
        const Block next = new_block();
        add(next, {{1, 0, 1}, 50.0f, 2, ev::play_ambient | ev::play_loop});
        start(next, 0x34);
        for (int i = 0; i < 5; i++) update(1);
        std::vector<uint8_t> state = kit::read_bytes(kHeap, kHeapSize);
        for (uint32_t a : {game::mem::sound_manager, actor_, game::mem::far_cells_free_queue, game::mem::sound_seq_record}) {
            const auto more = kit::read_bytes(a, a == game::mem::far_cells_free_queue ? 0x802 : 0x780);
            state.insert(state.end(), more.begin(), more.end());
        }
        // The starts are compared as raw bytes, in the order they were made.
        for (const Start& st : g_starts) state.insert(state.end(), reinterpret_cast<const uint8_t*>(&st),
                                                      reinterpret_cast<const uint8_t*>(&st + 1));
        return state;
    };
    const auto plain = run(false);
    const auto probed = run(true);
    // Equal states would prove nothing if the hooks had never run, so the probes must have
    // recorded something.
    EXPECT_FALSE(g_probes.clamp.empty());
    EXPECT_FALSE(g_probes.key.empty());
    EXPECT_FALSE(g_probes.match.empty());
    EXPECT_TRUE(plain == probed);
}

}  // namespace
