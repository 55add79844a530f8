// Start-up of a card handle on the real page store: identity repair, backups restored, the
// RAM check, other channels, and the transfer accessory's power-up.
#include "game/pfs/pfs_fixture.h"
#include "memory/memory.h"

namespace {
using namespace pfstest;

Bytes id_block(const Bytes& img, uint32_t area) { return block_of(img, area); }
// An all-zero block isn't valid: its sum is 0, but the complements of its 14 words add up to
// 0xFFF2 in the low 16 bits, not 0.
bool id_valid(const Bytes& b) {
    uint32_t sum = 0, inv = 0;
    for (int i = 0; i < 0x1C; i += 2) {
        const uint16_t w = static_cast<uint16_t>(b[i] << 8 | b[i + 1]);
        sum += w;
        inv += static_cast<uint16_t>(~w);
    }
    // The sums are kept in 32 bits and can pass 0xFFFF, while the card stores only their low
    // halves.
    return be16_at(b, 0x1C) == (sum & 0xFFFF) && be16_at(b, 0x1E) == (inv & 0xFFFF);
}

TEST_F(PfsTest, ABlankCardIsBrokenUntilItsIdentityIsRebuilt) {
    write_bytes(pack(), Bytes(pack_size, 0));
    EXPECT_EQ(init(), pfs::err_id_fatal);
    EXPECT_EQ(kit::r32(handle), game::mem::pfs_handle::id_broken);

    // Repair must accept a handle whose status is broken, the very state that the failed start-up
    // leaves.
    ASSERT_EQ(lib(0x800BD5D0u, handle), 0u);
    const Bytes img = image();
    Bytes block0(32, 0);
    block0[0] = 0x81;
    EXPECT_EQ(block_of(img, 0), block0) << "one bank probed: bank 1 is bank 0's memory";
    const Bytes id = id_block(img, 1);
    EXPECT_TRUE(id_valid(id));
    EXPECT_EQ(be16_at(id, 0), 0xFFFF);
    EXPECT_EQ(be16_at(id, 0x18), 1);  // device id
    EXPECT_EQ(id[0x1A], 1);           // banks
    EXPECT_EQ(id[0x1B], 0);           // version
    for (uint32_t area : {3u, 4u, 6u}) EXPECT_EQ(id_block(img, area), id) << area;
    // The rebuilt identity goes into the handle as well as onto the card.
    EXPECT_EQ(kit::read_bytes(handle + game::mem::pfs_handle::id, 32), id);
    EXPECT_EQ(kit::r8(handle + game::mem::pfs_handle::banks), 1);
    // Pages are eight blocks. With one bank the inode page is page 1, its mirror page 2 and the
    // directory pages 3 and 4, which gives blocks 8, 16 and 24 and leaves page 5 as the first for
    // files.
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::first_page), 5u);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::inode_table), 8u);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::minode_table), 16u);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::dir_table), 24u);
    EXPECT_EQ(kit::r32(handle), 0u) << "start-up must run again before files can be used";
    const uint32_t out = kit::alloc(4);
    EXPECT_EQ(lib(0x800BC1A0u, handle, out), 5u);

    // Started again, the card is sound; its zero inode page offers no free page.
    empty_cache();
    EXPECT_EQ(init(), 0u);
    EXPECT_EQ(kit::r32(handle), game::mem::pfs_handle::initialized);
    EXPECT_EQ(free_bytes(), 0);
}

TEST_F(PfsTest, ADamagedPrimaryIdentityIsRestoredFromABackup) {
    Bytes img = formatted_pack(3, 0x40);
    // Area 4 isn't damaged below, so it serves as the reference for all four copies.
    const Bytes good = id_block(img, 4);
    img[0x20 + 5] ^= 0xFF;  // area 1
    // With the first backup damaged too, the search has to go on to area 4.
    img[0x60 + 7] ^= 0xFF;  // area 3
    write_bytes(pack(), img);
    ASSERT_EQ(init(), 0u);
    const Bytes after = image();
    for (uint32_t area : {1u, 3u, 4u, 6u}) EXPECT_EQ(id_block(after, area), good) << area;
    EXPECT_EQ(kit::read_bytes(handle + game::mem::pfs_handle::id, 32), good);
    EXPECT_EQ(kit::r32(handle), game::mem::pfs_handle::initialized);
}

TEST_F(PfsTest, StartUpOnOtherChannelsLeavesTheHandleAlone) {
    for (uint32_t channel : {1u, 2u, 3u}) {
        const uint32_t h = pfs_of(channel);
        // The bytes depend on position and channel, so even a single field set before the refusal
        // would show.
        Bytes pattern(game::mem::pfs_handle::size);
        for (std::size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<uint8_t>(i * 11 + channel);
        kit::write_bytes(h, pattern.data(), pattern.size());
        EXPECT_EQ(lib(0x800BC4C0u, game::mem::controller_serial_queue, h, channel), pfs::err_nopack) << channel;
        EXPECT_EQ(kit::read_bytes(h, game::mem::pfs_handle::size), pattern) << channel;
    }
}

TEST_F(PfsTest, TheRamCheckLeavesBlockZeroAsFound) {
    Bytes img = formatted_pack(4, 0x20);
    // The check has to write to block 0 to find out whether it is RAM. Distinct bytes show whether
    // all 32 were put back.
    for (int i = 0; i < 32; i++) img[i] = static_cast<uint8_t>(0xC0 + i * 3);
    write_bytes(pack(), img);
    ASSERT_EQ(init(), 0u);
    EXPECT_EQ(image(), img);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::version), 1u);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::dir_size), 16u);
    EXPECT_EQ(kit::read_bytes(handle + game::mem::pfs_handle::label, 32), block_of(img, 7));
}

// A transfer accessory: its power register reads 0x84 once powered up, 0 while down.
uint8_t g_power[32];
// Only the power register gives data. For other blocks the caller's buffer stays untouched, yet
// the answer is still success.
void power_read(uint8_t* rdram, recomp_context* ctx) {
    if ((ctx->gpr[reg::a2] & 0xFFFF) == pfs::bank_register) {
        uint8_t state[32] = {};
        // The last byte written decides: after 0x84 the register reads 0x84 throughout, and after
        // another value it reads 0.
        if (g_power[31] == 0x84) std::fill(state, state + 32, 0x84);
        recomp::copy_to_rdram(rdram, static_cast<uint32_t>(ctx->gpr[reg::a3]), state, 32);
    }
    recomp::set_gpr32(ctx, reg::v0, 0);
}
void power_write(uint8_t* rdram, recomp_context* ctx) {
    if ((ctx->gpr[reg::a2] & 0xFFFF) == pfs::bank_register)
        recomp::copy_from_rdram(rdram, g_power, static_cast<uint32_t>(ctx->gpr[reg::a3]), 32);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

TEST_F(PfsTest, TheTransferAccessoryPowersUpOnlyWhereOneAnswers) {
    // The page store holds a Controller Pak on channel 0 and nothing elsewhere.
    EXPECT_EQ(lib(0x800B8680u, game::mem::controller_serial_queue, handle, 0u), pfs::err_device);
    for (uint32_t channel : {1u, 2u, 3u})
        EXPECT_EQ(lib(0x800B8680u, game::mem::controller_serial_queue, pfs_of(channel), channel), pfs::err_nopack) << channel;

    // The recorder must be in place before the power-up, whose timer and wait are checked from the
    // arguments it captured.
    kit::Recorder r;
    r.at(0x800C2970, "osSetTimer", 8);
    r.at(0x800BE860, "osRecvMesg", 3);
    consoleos::set_pak_store({game::osPfsIsPlug_recomp, game::__osPfsGetStatus_recomp, power_read, power_write});
    // Starting from a card's status shows that the power-up replaces it.
    kit::w32(handle, game::mem::pfs_handle::initialized);
    // A queue address unlike the usual one proves that the handle keeps the queue it was given.
    ASSERT_EQ(lib(0x800B8680u, 0x800E1000u, handle, 0u), 0u);
    EXPECT_EQ(g_power[31], 0x84);
    EXPECT_EQ(kit::r32(handle), game::mem::pfs_handle::gbpak_initialized);
    EXPECT_EQ(kit::r8(handle + game::mem::pfs_handle::active_bank), 0x84);
    EXPECT_EQ(kit::r8(handle + game::mem::pfs_handle::banks), 0xFF);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::queue), 0x800E1000u);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::version), 255u);
    EXPECT_EQ(kit::r32(handle + game::mem::pfs_handle::dir_size), 255u);
    const auto timer = r.calls_of("osSetTimer").at(0).args;
    EXPECT_EQ(timer[0], game::mem::pak_files_gb_timer);
    // The 64-bit times start at an even argument word, so word 1 is padding, words 2 and 3 are the
    // delay and words 4 and 5 the interval. At 46,875,000 counts a second, 9,000,000 counts are
    // 0.192 s.
    EXPECT_EQ((uint64_t{timer[2]} << 32) | timer[3], 9'000'000u) << "0.192 s";
    EXPECT_EQ((uint64_t{timer[4]} << 32) | timer[5], 0u) << "no repetition";
    EXPECT_EQ(timer[6], game::mem::pak_files_gb_queue);
    // Message address 0 discards the message, and flag 1 makes the call block until the timer
    // sends it.
    EXPECT_EQ(r.calls_of("osRecvMesg").at(0).args, (std::vector<uint32_t>{game::mem::pak_files_gb_queue, 0, 1}));
    // Every file operation refuses such a handle.
    const uint32_t out = kit::alloc(4);
    EXPECT_EQ(lib(0x800BC1A0u, handle, out), 5u);
}

}  // namespace
