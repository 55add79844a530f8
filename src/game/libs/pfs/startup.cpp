// Start-up of a card handle, the identity block and its repair, and the transfer
// accessory's power-up.
#include "consoleos/controllers.h"
#include "libs/pfs/pak.h"
#include "libs/si/si.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace pfs {
namespace {

struct Sums {
    uint16_t sum, inverted;
};
// Adds the halfwords before the stored sums, and separately their complements, each total cut to
// 16 bits. Halfwords 0x0001 and 0x0002 give sum 0x0003 and inverted 0xFFFE + 0xFFFD = 0x1FFFB,
// kept as 0xFFFB.
Sums id_sums(uint8_t* rdram, uint32_t id) {
    uint32_t sum = 0, inverted = 0;
    for (uint32_t i = 0; i < pfs_id::sum; i += 2) {
        const uint16_t w = mem_u16(rdram, id + i);
        sum += w;
        inverted += static_cast<uint16_t>(~w);
    }
    return {static_cast<uint16_t>(sum), static_cast<uint16_t>(inverted)};
}
// Both totals must match. A block of zeros fails this: its sum is 0 as stored, but its inverted
// total is not.
bool id_valid(uint8_t* rdram, uint32_t id) {
    const Sums s = id_sums(rdram, id);
    return mem_u16(rdram, id + pfs_id::sum) == s.sum && mem_u16(rdram, id + pfs_id::inverted_sum) == s.inverted;
}
// Call this after the last change to a summed field, or id_valid will reject the block.
void fill_sums(uint8_t* rdram, uint32_t id) {
    const Sums s = id_sums(rdram, id);
    mem_u16(rdram, id + pfs_id::sum) = s.sum;
    mem_u16(rdram, id + pfs_id::inverted_sum) = s.inverted;
}
bool usable_device(uint8_t* rdram, uint32_t id) { return (mem_u16(rdram, id + pfs_id::device) & 1) != 0; }

// Tests the card by writing a pattern to one block and reading it back. The block's own bytes are
// saved first and written back once the pattern has matched.
uint32_t check_ram_area(const Pak& pak) {
    uint8_t* rdram = pak.rdram;
    uint32_t r = pak.select_bank(0);
    if (r != 0) return r;
    StackFrame frame(pak.ctx, 2 * block_size);
    const uint32_t saved = frame.base(), probe = frame.base() + block_size;
    if ((r = pak.read(ram_check_block, saved)) != 0) return r;
    // Each byte holds its own index, so a shifted or repeated byte shows up. The read-back lands
    // on top of the pattern, which is why the compare below works from i and not from a second
    // copy.
    for (uint32_t i = 0; i < block_size; i++) mem_u8(rdram, probe + i) = static_cast<uint8_t>(i);
    if ((r = pak.write(ram_check_block, probe)) != 0) return r;
    if ((r = pak.read(ram_check_block, probe)) != 0) return r;
    for (uint32_t i = 0; i < block_size; i++)
        if (mem_u8(rdram, probe + i) != i) return err_device;
    return pak.write(ram_check_block, saved);
}

// Looks for a valid copy of the identity in areas 3, 4 and 6, in that order, and spreads the first
// one found over the remaining areas. On success the copy is left in id for the caller.
uint32_t check_pack_id(const Pak& pak, uint32_t id) {
    uint32_t r = pak.select_bank0_if_needed();
    if (r != 0) return r;
    uint32_t found = 0;
    for (uint32_t area : {3u, 4u, 6u}) {
        if ((r = pak.read(area, id)) != 0) return r;
        if (id_valid(pak.rdram, id)) {
            found = area;
            break;
        }
    }
    // With no valid copy, id still holds the bytes read from area 6. get_id passes exactly those
    // to repair_pack_id as the damaged identity.
    if (found == 0) return err_id_fatal;
    for (uint32_t area : id_areas) {
        if (area == found) continue;
        if ((r = pak.write(area, id, 1)) != 0) return r;
    }
    return 0;
}

// Builds a new identity in fresh, keeping the damaged one's serial, version and upper device bits,
// and counts the banks by probing them. A return of 0 means the identity was written and area 1
// read back equal; it does not promise a working bank, so ensure_device tests the device bit
// again.
uint32_t repair_pack_id(const Pak& pak, uint32_t damaged, uint32_t fresh) {
    uint8_t* rdram = pak.rdram;
    mem_u32(rdram, fresh + pfs_id::repaired) = 0xFFFFFFFFu;
    mem_u32(rdram, fresh + pfs_id::random) = abi::call_at(rdram, pak.ctx, fn::osGetCount_recomp, {});
    copy_bytes(rdram, damaged + pfs_id::serial, fresh + pfs_id::serial, 16);
    uint32_t r = pak.select_bank0_if_needed();
    if (r != 0) return r;

    StackFrame frame(pak.ctx, 2 * block_size);
    const uint32_t written = frame.base(), back = frame.base() + block_size;
    uint32_t j = 0;
    // The loop stops at the first bank that fails, so j ends as the number of good banks in a row
    // from bank 0, at most 62. The probe overwrites block 0 of each bank it tries.
    for (; j < 62; j++) {
        const uint8_t bank = static_cast<uint8_t>(j);
        if ((r = pak.select_bank(bank)) != 0) return r;
        if ((r = pak.read(0, written)) != 0) return r;
        // The marker names the bank: 0x80 for bank 0, 0x83 for bank 3. j stays below 62, so it
        // never reaches the top bit.
        mem_u8(rdram, written) = static_cast<uint8_t>(j | 0x80);
        // Inverting the bytes just read makes the block differ from what was there, so a write
        // that had no effect fails the compare.
        for (uint32_t i = 1; i < block_size; i++) mem_u8(rdram, written + i) = static_cast<uint8_t>(~mem_u8(rdram, written + i));
        if ((r = pak.write(0, written)) != 0) return r;
        if ((r = pak.read(0, back)) != 0) return r;
        if (bytes_differ(rdram, written, back, block_size)) break;
        // A bank number past the end may land on bank 0 again and still read back correctly. Bank
        // 0's marker gives that away: if bank 4 is really bank 0, its first byte is now 0x84 and
        // not 0x80, and the count stays at 4.
        if (j > 0) {
            if ((r = pak.select_bank(0)) != 0) return r;
            if ((r = pak.read(0, back)) != 0) return r;
            if (mem_u8(rdram, back) != 0x80) break;
        }
    }
    // The loop can end with bank j still selected, while the identity areas are written with bank
    // 0 in place.
    if ((r = pak.select_bank0_if_needed()) != 0) return r;
    const uint16_t device = mem_u16(rdram, damaged + pfs_id::device);
    // Bit 0 says that at least one bank works; the other device bits carry over. With j = 0 the
    // bit is cleared.
    mem_u16(rdram, fresh + pfs_id::device) = static_cast<uint16_t>((device & ~1u) | (j > 0 ? 1u : 0u));
    mem_u8(rdram, fresh + pfs_id::banks) = static_cast<uint8_t>(j);
    mem_u8(rdram, fresh + pfs_id::version) = mem_u8(rdram, damaged + pfs_id::version);
    // The sums cover the device, bank and version fields set above, so they come last before the
    // writes.
    fill_sums(rdram, fresh);
    for (uint32_t area : id_areas)
        if ((r = pak.write(area, fresh, 1)) != 0) return r;
    if ((r = pak.read(1, back)) != 0) return r;
    return bytes_differ(rdram, fresh, back, block_size) ? err_device : 0;
}

// Copies the identity into the handle, sets its layout numbers and reads the label.
uint32_t fill_handle(const Pak& pak, uint32_t id) {
    uint8_t* rdram = pak.rdram;
    const uint32_t h = pak.pfs;
    copy_bytes(rdram, id, h + pfs_handle::id, block_size);
    const uint32_t banks = mem_u8(rdram, id + pfs_id::banks);
    mem_u32(rdram, h + pfs_handle::version) = mem_u8(rdram, id + pfs_id::version);
    mem_u8(rdram, h + pfs_handle::banks) = static_cast<uint8_t>(banks);
    mem_u32(rdram, h + pfs_handle::dir_size) = 16;
    mem_u32(rdram, h + pfs_handle::inode_table) = 8;
    // With 1 bank the second table starts at block 16, the directory at block 24 and the first
    // data page is 5; with 2 banks they are 24, 40 and 7. Each table takes 8 blocks a bank, and
    // the directory follows both.
    mem_u32(rdram, h + pfs_handle::first_page) = 2 * banks + 3;
    mem_u32(rdram, h + pfs_handle::minode_table) = 8 + 8 * banks;
    mem_u32(rdram, h + pfs_handle::dir_table) = 8 + 16 * banks;
    return pak.read(label_block, h + pfs_handle::label);
}

// Builds a new identity when the device bit is clear; 11 when it stays clear.
uint32_t ensure_device(const Pak& pak, uint32_t& id, uint32_t fresh, bool broken_on_fatal) {
    if (usable_device(pak.rdram, id)) return 0;
    const uint32_t r = repair_pack_id(pak, id, fresh);
    if (r != 0) {
        // The flag lets osPfsRepairId accept the handle later. init_pak asks for it; get_id, which
        // is the repair itself, does not.
        if (broken_on_fatal && r == err_id_fatal) pak.status() |= pfs_handle::id_broken;
        return r;
    }
    // id is a reference, so the caller goes on to fill the handle from the rebuilt identity.
    id = fresh;
    return usable_device(pak.rdram, id) ? 0 : err_device;
}

// Work areas of start-up and repair: the primary copy, a backup, a rebuilt identity and a
// second one for a rebuild of the rebuilt.
struct IdSlots {
    explicit IdSlots(recomp_context* ctx) : frame(ctx, 4 * block_size) {}
    uint32_t primary() const { return frame.base(); }
    uint32_t backup() const { return frame.base() + block_size; }
    uint32_t fresh() const { return frame.base() + 2 * block_size; }
    uint32_t again() const { return frame.base() + 3 * block_size; }
    StackFrame frame;
};

// Reloads the handle from the card, trying area 1, then the backups, then a rebuild. Unlike
// init_pak, it rebuilds when no copy is valid.
uint32_t get_id(const Pak& pak) {
    uint32_t r = pak.select_bank0_if_needed();
    if (r != 0) return r;
    const IdSlots slots(pak.ctx);
    uint32_t id = slots.primary();
    if ((r = pak.read(1, id)) != 0) return r;
    if (!id_valid(pak.rdram, id)) {
        r = check_pack_id(pak, slots.backup());
        if (r == err_id_fatal) {
            if ((r = repair_pack_id(pak, slots.backup(), slots.fresh())) != 0) return r;
            id = slots.fresh();
        } else if (r != 0) {
            return r;
        } else {
            id = slots.backup();
        }
    }
    // The rebuild target here is a slot of its own, because id may already point at fresh.
    if ((r = ensure_device(pak, id, slots.again(), false)) != 0) return r;
    return fill_handle(pak, id);
}

// Brings up a handle: status query, RAM test, identity, layout. It never rebuilds an identity
// whose copies are all bad; it marks the handle and leaves that to osPfsRepairId.
uint32_t init_pak(const Pak& pak, uint32_t queue, int32_t channel) {
    uint8_t* rdram = pak.rdram;
    abi::call(game::__osSiGetAccess, rdram, pak.ctx);
    uint32_t r = store_status(rdram, pak.ctx, queue, channel);
    // Access is released before the result is looked at, so a failed query does not keep it held.
    // The handle is still untouched at that point.
    abi::call(game::__osSiRelAccess, rdram, pak.ctx);
    if (r != 0) return r;
    // Pak carries just the handle's address, so queue and channel go into the handle before the
    // first card access.
    mem_u32(rdram, pak.pfs + pfs_handle::queue) = queue;
    mem_u32(rdram, pak.pfs + pfs_handle::channel) = static_cast<uint32_t>(channel);
    // Old flags go first: if the RAM test then fails, status stays 0 and osPfsRepairId answers
    // err_invalid.
    pak.status() = 0;
    if ((r = check_ram_area(pak)) != 0) return r;
    if ((r = pak.select_bank(0)) != 0) return r;
    const IdSlots slots(pak.ctx);
    uint32_t id = slots.primary();
    if ((r = pak.read(1, id)) != 0) return r;
    if (!id_valid(rdram, id)) {
        if ((r = check_pack_id(pak, slots.backup())) != 0) {
            pak.status() |= pfs_handle::id_broken;
            return r;
        }
        id = slots.backup();
    }
    if ((r = ensure_device(pak, id, slots.fresh(), true)) != 0) return r;
    if ((r = fill_handle(pak, id)) != 0) return r;
    r = abi::call_at(rdram, pak.ctx, fn::recomp_return_zero_800C3340, {pak.pfs});
    // The flag is set whatever the call above returned, and that result still goes to the caller.
    pak.status() |= pfs_handle::initialized;
    return r;
}

// Recognises the accessory by how it answers two writes to its bank register: 0xFE must not come
// back, 0x84 must. Status stays 0 on each early return.
uint32_t gbpak_init(const Pak& pak, uint32_t queue, int32_t channel) {
    uint8_t* rdram = pak.rdram;
    recomp_context* ctx = pak.ctx;
    pak.status() = 0;
    StackFrame frame(ctx, block_size);
    const uint32_t buf = frame.base();
    auto fill = [&](uint8_t v) {
        for (uint32_t i = 0; i < block_size; i++) mem_u8(rdram, buf + i) = v;
    };
    auto as_contrfail = [](uint32_t code) { return code == 2 ? err_contrfail : code; };
    fill(0xFE);
    uint32_t r = store_write(rdram, ctx, queue, channel, bank_register, buf, 0);
    // Code 2 earns the first write one more try; a second 2 is returned as it is, while later
    // transfers turn it into err_contrfail.
    if (r == 2) r = store_write(rdram, ctx, queue, channel, bank_register, buf, 0);
    if (r != 0) return r;
    if ((r = as_contrfail(store_read(rdram, ctx, queue, channel, bank_register, buf))) != 0) return r;
    if (mem_u8(rdram, buf + 31) == 0xFE) return err_device;
    fill(0x84);
    if ((r = as_contrfail(store_write(rdram, ctx, queue, channel, bank_register, buf, 0))) != 0) return r;
    if ((r = as_contrfail(store_read(rdram, ctx, queue, channel, bank_register, buf))) != 0) return r;
    if (mem_u8(rdram, buf + 31) != 0x84) return err_device;
    if ((r = store_status(rdram, ctx, queue, channel)) != 0) return r;

    abi::call_at(rdram, ctx, fn::osCreateMesgQueue_recomp, {mem::pak_files_gb_queue, mem::pak_files_gb_slot, 1});
    // A one-shot timer: the interval is 0. The 0 after the timer's address fills the register
    // skipped to align the 64-bit countdown. The queue must exist before the timer can post to it,
    // and the blocking receive below waits for that message.
    abi::call_at(rdram, ctx, fn::osSetTimer_recomp,
                 {mem::pak_files_gb_timer, 0, static_cast<uint32_t>(gb_power_ticks >> 32), static_cast<uint32_t>(gb_power_ticks), 0, 0,
                  mem::pak_files_gb_queue, 0});
    abi::call_at(rdram, ctx, fn::osRecvMesg_recomp, {mem::pak_files_gb_queue, 0, 1});

    const uint32_t h = pak.pfs;
    pak.status() = pfs_handle::gbpak_initialized;
    // Matches the value last written to the bank register.
    mem_u8(rdram, h + pfs_handle::active_bank) = 0x84;
    mem_u8(rdram, h + pfs_handle::banks) = 0xFF;
    mem_u32(rdram, h + pfs_handle::queue) = queue;
    mem_u32(rdram, h + pfs_handle::channel) = static_cast<uint32_t>(channel);
    mem_u32(rdram, h + pfs_handle::version) = 255;
    mem_u32(rdram, h + pfs_handle::dir_size) = 255;
    return 0;
}

Pak handle_in(uint8_t* rdram, recomp_context* ctx, uint32_t pfs) { return Pak{rdram, ctx, pfs}; }

}  // namespace
}  // namespace pfs

using namespace pfs;

GAME_FUNC(osPfsInitPak) {
    abi::ret(ctx, init_pak(handle_in(rdram, ctx, abi::a1(ctx)), abi::a0(ctx), static_cast<int32_t>(abi::a2(ctx))));
}

// Accepts a handle that was set up or one that failed on its identity. The broken flag is cleared
// on success alone, so a failed repair can be tried again.
GAME_FUNC(osPfsRepairId) {
    const Pak pak = handle_in(rdram, ctx, abi::a0(ctx));
    if ((pak.status() & (pfs_handle::initialized | pfs_handle::id_broken)) == 0) return abi::ret(ctx, err_invalid);
    const uint32_t r = get_id(pak);
    if (r == 0) pak.status() &= ~pfs_handle::id_broken;
    abi::ret(ctx, r);
}

GAME_FUNC(osGbpakInit) {
    abi::ret(ctx, gbpak_init(handle_in(rdram, ctx, abi::a1(ctx)), abi::a0(ctx), static_cast<int32_t>(abi::a2(ctx))));
}

GAME_FUNC(__osGetId) { abi::ret(ctx, get_id(handle_in(rdram, ctx, abi::a0(ctx)))); }

GAME_FUNC(__osCheckPackId) { abi::ret(ctx, check_pack_id(handle_in(rdram, ctx, abi::a0(ctx)), abi::a1(ctx))); }

GAME_FUNC(__osRepairPackId) {
    abi::ret(ctx, repair_pack_id(handle_in(rdram, ctx, abi::a0(ctx)), abi::a1(ctx), abi::a2(ctx)));
}

GAME_FUNC(__osIdCheckSum) {
    const Sums s = id_sums(rdram, abi::a0(ctx));
    mem_u16(rdram, abi::a1(ctx)) = s.sum;
    mem_u16(rdram, abi::a2(ctx)) = s.inverted;
}

GAME_FUNC(__osPfsCheckRamArea) { abi::ret(ctx, check_ram_area(handle_in(rdram, ctx, abi::a0(ctx)))); }

}  // namespace game
