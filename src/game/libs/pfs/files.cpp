// The card's file system: transfers, banks, inode pages and the file operations.
#include <cstdint>

#include "consoleos/controllers.h"
#include "libs/memory/memory.h"
#include "libs/pfs/pak.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace pfs {

namespace {
// Calls one of the page store's accesses with up to five argument words (the fifth on the
// stack, as the console passes it).
uint32_t store_call(GameFunction f, uint8_t* rdram, recomp_context* ctx, uint32_t x0, uint32_t x1, uint32_t x2,
                    uint32_t x3, uint32_t x4 = 0) {
    StackFrame frame(ctx, 24);
    mem_u32(rdram, frame.base() + 16) = x4;
    return abi::call(f, rdram, ctx, x0, x1, x2, x3);
}

uint8_t page_checksum(uint8_t* rdram, uint32_t page, int32_t first) {
    uint32_t sum = 0;
    for (int32_t i = 2 * first; i < 256; i++) sum += mem_u8(rdram, page + static_cast<uint32_t>(i));
    return static_cast<uint8_t>(sum);
}
}  // namespace

uint32_t store_read(uint8_t* rdram, recomp_context* ctx, uint32_t queue, int32_t channel, uint32_t block,
                    uint32_t buffer) {
    return store_call(consoleos::pak_store().ram_read, rdram, ctx, queue, static_cast<uint32_t>(channel),
                      block & 0xFFFF, buffer);
}
uint32_t store_write(uint8_t* rdram, recomp_context* ctx, uint32_t queue, int32_t channel, uint32_t block,
                     uint32_t buffer, uint32_t force) {
    return store_call(consoleos::pak_store().ram_write, rdram, ctx, queue, static_cast<uint32_t>(channel),
                      block & 0xFFFF, buffer, force);
}
uint32_t store_status(uint8_t* rdram, recomp_context* ctx, uint32_t queue, int32_t channel) {
    return store_call(consoleos::pak_store().get_status, rdram, ctx, queue, static_cast<uint32_t>(channel), 0, 0);
}

bool bytes_differ(uint8_t* rdram, uint32_t a, uint32_t b, uint32_t count) {
    for (uint32_t i = 0; i < count; i++)
        if (mem_u8(rdram, a + i) != mem_u8(rdram, b + i)) return true;
    return false;
}

void copy_bytes(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t count) {
    if (to <= from || to >= from + count) {
        for (uint32_t i = 0; i < count; i++) mem_u8(rdram, to + i) = mem_u8(rdram, from + i);
    } else {
        for (uint32_t i = count; i-- > 0;) mem_u8(rdram, to + i) = mem_u8(rdram, from + i);
    }
}

uint32_t Pak::read(uint32_t block, uint32_t buffer) const {
    return store_read(rdram, ctx, mem_u32(rdram, pfs + pfs_handle::queue), field(pfs_handle::channel), block, buffer);
}
uint32_t Pak::write(uint32_t block, uint32_t buffer, uint32_t force) const {
    return store_write(rdram, ctx, mem_u32(rdram, pfs + pfs_handle::queue), field(pfs_handle::channel), block, buffer, force);
}
uint32_t Pak::get_status() const { return store_status(rdram, ctx, mem_u32(rdram, pfs + pfs_handle::queue), field(pfs_handle::channel)); }

uint32_t Pak::select_bank(uint8_t bank) const {
    StackFrame frame(ctx, block_size);
    for (uint32_t i = 0; i < block_size; i++) mem_u8(rdram, frame.base() + i) = bank;
    const uint32_t r = write(bank_register, frame.base());
    if (r == 0) mem_u8(rdram, pfs + pfs_handle::active_bank) = bank;
    return r;
}

uint32_t Pak::check_id() const {
    if (active_bank() != 0) {
        uint32_t r = select_bank(0);
        if (r == 2) r = select_bank(0);
        if (r != 0) return r;
    }
    StackFrame frame(ctx, block_size);
    uint32_t r = read(1, frame.base());
    if (r == 2) r = read(1, frame.base());
    if (r != 0) return r;
    return bytes_differ(rdram, frame.base(), pfs + pfs_handle::id, block_size) ? err_new_pack : 0;
}

uint32_t Pak::rw_inode(uint32_t inode, bool write_page, uint8_t bank) const {
    if (!write_page && bank == mem_u8(rdram, mem::pak_files_cache_bank) && field(pfs_handle::channel) == static_cast<int32_t>(mem_u32(rdram, mem::pak_files_cache_channel))) {
        copy_bytes(rdram, mem::pak_files_cache_page, inode, 256);
        return 0;
    }
    if (const uint32_t r = select_bank0_if_needed()) return r;
    const int32_t first = first_usable(bank);
    const uint32_t primary = static_cast<uint32_t>(field(pfs_handle::inode_table)) + 8u * bank;
    const uint32_t mirror = static_cast<uint32_t>(field(pfs_handle::minode_table)) + 8u * bank;
    if (write_page) mem_u8(rdram, inode + pfs_inode_page::checksum) = page_checksum(rdram, inode, first);
    for (uint32_t j = 0; j < page_blocks; j++) {
        const uint32_t block = inode + block_size * j;
        if (write_page) {
            if (const uint32_t r = write(primary + j, block)) return r;
            if (const uint32_t r = write(mirror + j, block)) return r;
        } else if (const uint32_t r = read(primary + j, block)) {
            return r;
        }
    }
    if (!write_page && page_checksum(rdram, inode, first) != mem_u8(rdram, inode + pfs_inode_page::checksum)) {
        for (uint32_t j = 0; j < page_blocks; j++) read(mirror + j, inode + block_size * j);
        if (page_checksum(rdram, inode, first) != mem_u8(rdram, inode + pfs_inode_page::checksum)) return err_inconsistent;
        for (uint32_t j = 0; j < page_blocks; j++) write(primary + j, inode + block_size * j);
    }
    mem_u8(rdram, mem::pak_files_cache_bank) = bank;
    copy_bytes(rdram, inode, mem::pak_files_cache_page, 256);
    mem_u32(rdram, mem::pak_files_cache_channel) = static_cast<uint32_t>(field(pfs_handle::channel));
    return 0;
}

namespace {

struct Claim {
    int32_t first = -1, claimed = 0, last = 0;
};

Claim claim_pages(const Pak& pak, uint32_t inode, int32_t wanted, uint8_t bank) {
    uint8_t* rdram = pak.rdram;
    Claim c;
    int32_t k = pak.first_usable(bank);
    while (k < 128 && inode_entry(rdram, inode, static_cast<uint32_t>(k)) != page_free) k++;
    if (k >= 128) return c;
    c.first = k;
    c.claimed = 1;
    int32_t previous = k;
    for (k = k + 1; k < 128 && c.claimed < wanted; k++) {
        if (inode_entry(rdram, inode, static_cast<uint32_t>(k)) != page_free) continue;
        set_inode_entry(rdram, inode, static_cast<uint32_t>(previous), static_cast<uint16_t>(bank * 256 + k));
        previous = k;
        c.claimed++;
    }
    if (k >= 128 && c.claimed < wanted) {
        c.last = previous;
    } else {
        set_inode_entry(rdram, inode, static_cast<uint32_t>(previous), page_end);
        c.last = 0;
    }
    return c;
}

// Frees a chain within one bank; gives the link that ended it, or nothing on a page beyond
// the inode page.
uint32_t release_pages(const Pak& pak, uint32_t inode, uint8_t first, uint8_t bank, uint16_t* final_link) {
    uint32_t current = bank * 256u + first;
    for (;;) {
        const uint32_t page = current & 0xFF;
        if (page >= 128) return err_inconsistent;
        const uint16_t next = inode_entry(pak.rdram, inode, page);
        set_inode_entry(pak.rdram, inode, page, page_free);
        if (static_cast<int32_t>(next) < pak.first_page() || (next >> 8) != bank) {
            *final_link = next;
            return 0;
        }
        current = next;
    }
}

uint32_t free_bytes(const Pak& pak, int32_t* bytes) {
    if (!pak.is_initialized()) return err_invalid;
    if (const uint32_t r = pak.check_id()) return r;
    StackFrame frame(pak.ctx, 256);
    int32_t count = 0;
    for (uint32_t b = 0; b < pak.banks(); b++) {
        if (const uint32_t r = pak.rw_inode(frame.base(), false, static_cast<uint8_t>(b))) return r;
        for (int32_t k = pak.first_usable(static_cast<uint8_t>(b)); k < 128; k++)
            if (inode_entry(pak.rdram, frame.base(), static_cast<uint32_t>(k)) == page_free) count++;
    }
    *bytes = count * 256;
    return 0;
}

uint32_t find_file(const Pak& pak, uint16_t company, uint32_t game_code, uint32_t name, uint32_t ext, int32_t* file) {
    if (!pak.is_initialized()) return err_invalid;
    if (const uint32_t r = pak.check_id()) return r;
    uint8_t* rdram = pak.rdram;
    StackFrame frame(pak.ctx, block_size);
    const uint32_t entry = frame.base();
    const int32_t entries = pak.field(pfs_handle::dir_size);
    for (int32_t j = 0; j < entries; j++) {
        if (const uint32_t r = pak.read(static_cast<uint32_t>(pak.field(pfs_handle::dir_table) + j), entry)) return r;
        if (const uint32_t r = pak.get_status()) return r;
        if (mem_u16(rdram, entry + pfs_dir::company) != company || mem_u32(rdram, entry + pfs_dir::game) != game_code) continue;
        if (name != 0 && bytes_differ(rdram, entry + pfs_dir::name, name, 16)) continue;
        if (ext != 0 && bytes_differ(rdram, entry + pfs_dir::ext, ext, 4)) continue;
        *file = j;
        return 0;
    }
    *file = -1;
    return err_invalid;
}

uint32_t allocate_file(const Pak& pak, uint16_t company, uint32_t game_code, uint32_t name, uint32_t ext, int32_t size,
                       int32_t* file) {
    uint8_t* rdram = pak.rdram;
    if (company == 0 || game_code == 0) return err_invalid;
    // Finding refuses such a handle without naming a file; the answer is the same here.
    if (!pak.is_initialized()) return err_invalid;
    const int32_t pages = static_cast<int32_t>((static_cast<int64_t>(size) + 255) / 256);
    int32_t found = -1;
    uint32_t r = find_file(pak, company, game_code, name, ext, &found);
    if (r != 0 && r != err_invalid) return r;
    if (found != -1) return err_exist;
    int32_t free = 0;
    if ((r = free_bytes(pak, &free)) != 0) return r;
    if (size > free) return data_full;
    if (pages <= 0) return err_invalid;
    r = find_file(pak, 0, 0, 0, 0, &found);
    if (r != 0 && r != err_invalid) return r;
    if (found == -1) return dir_full;

    StackFrame frame(pak.ctx, 512 + block_size);
    const uint32_t inode = frame.base(), saved = frame.base() + 256, entry = frame.base() + 512;
    int32_t left = pages;
    int32_t start = -1, previous_last = 0;
    uint8_t previous_bank = 0;
    for (uint32_t b = 0; b < pak.banks() && left > 0; b++) {
        const uint8_t bank = static_cast<uint8_t>(b);
        if ((r = pak.rw_inode(inode, false, bank)) != 0) return r;
        const Claim c = claim_pages(pak, inode, left, bank);
        if (c.first == -1) continue;
        const uint16_t link = static_cast<uint16_t>(bank * 256 + c.first);
        if (start == -1) {
            start = link;
        } else {
            set_inode_entry(rdram, saved, static_cast<uint32_t>(previous_last), link);
            if ((r = pak.rw_inode(saved, true, previous_bank)) != 0) return r;
        }
        if (c.claimed < left) {
            copy_bytes(rdram, inode, saved, 256);
            previous_last = c.last;
            previous_bank = bank;
            left -= c.claimed;
        } else {
            if ((r = pak.rw_inode(inode, true, bank)) != 0) return r;
            left = 0;
        }
    }
    if (left > 0) return err_inconsistent;

    mem_u32(rdram, entry + pfs_dir::game) = game_code;
    mem_u16(rdram, entry + pfs_dir::company) = company;
    mem_u16(rdram, entry + pfs_dir::start) = static_cast<uint16_t>(start);
    mem_u8(rdram, entry + pfs_dir::status) = 0;
    mem_u8(rdram, entry + pfs_dir::reserved) = 0;
    mem_u16(rdram, entry + pfs_dir::sum) = 0;
    copy_bytes(rdram, ext, entry + pfs_dir::ext, 4);
    copy_bytes(rdram, name, entry + pfs_dir::name, 16);
    *file = found;
    return pak.write(static_cast<uint32_t>(pak.field(pfs_handle::dir_table) + found), entry);
}

uint32_t delete_file(const Pak& pak, uint16_t company, uint32_t game_code, uint32_t name, uint32_t ext) {
    uint8_t* rdram = pak.rdram;
    if (company == 0 || game_code == 0) return err_invalid;
    int32_t file = -1;
    uint32_t r = find_file(pak, company, game_code, name, ext, &file);
    if (r != 0) return r;
    if ((r = pak.select_bank0_if_needed()) != 0) return r;
    StackFrame frame(pak.ctx, 256 + block_size);
    const uint32_t inode = frame.base(), entry = frame.base() + 256;
    const uint32_t entry_block = static_cast<uint32_t>(pak.field(pfs_handle::dir_table) + file);
    if ((r = pak.read(entry_block, entry)) != 0) return r;
    uint16_t link = mem_u16(rdram, entry + pfs_dir::start);
    for (;;) {
        const uint8_t bank = static_cast<uint8_t>(link >> 8);
        if (bank >= pak.banks()) return err_inconsistent;
        if ((r = pak.rw_inode(inode, false, bank)) != 0) return r;
        uint16_t final_link = 0;
        if ((r = release_pages(pak, inode, static_cast<uint8_t>(link), bank, &final_link)) != 0) return r;
        if ((r = pak.rw_inode(inode, true, bank)) != 0) return r;
        if (final_link == page_end) break;
        if (static_cast<int32_t>(final_link) < pak.first_page()) return err_inconsistent;
        link = final_link;
    }
    abi::call(game::bzero, rdram, pak.ctx, entry, block_size);
    return pak.write(entry_block, entry);
}

uint32_t file_state(const Pak& pak, int32_t file, uint32_t state) {
    uint8_t* rdram = pak.rdram;
    if (file >= pak.field(pfs_handle::dir_size) || file < 0) return err_invalid;
    if (!pak.is_initialized()) return err_invalid;
    uint32_t r = pak.check_id();
    if (r != 0) return r;
    if ((r = pak.select_bank0_if_needed()) != 0) return r;
    StackFrame frame(pak.ctx, 256 + block_size);
    const uint32_t inode = frame.base(), entry = frame.base() + 256;
    if ((r = pak.read(static_cast<uint32_t>(pak.field(pfs_handle::dir_table) + file), entry)) != 0) return r;
    if (mem_u16(rdram, entry + pfs_dir::company) == 0 || mem_u32(rdram, entry + pfs_dir::game) == 0) return err_invalid;
    int32_t pages = 0, at_hand = -1;
    const int32_t most = 128 * pak.banks();
    uint32_t link = mem_u16(rdram, entry + pfs_dir::start);
    while (static_cast<int32_t>(link) >= pak.first_page()) {
        const int32_t bank = static_cast<int32_t>(link >> 8);
        if (bank != at_hand) {
            if ((r = pak.rw_inode(inode, false, static_cast<uint8_t>(bank))) != 0) return r;
            at_hand = bank;
        }
        const uint32_t page = link & 0xFF;
        if (page >= 128 || ++pages > most) return err_inconsistent;
        link = inode_entry(rdram, inode, page);
    }
    if (link != page_end) return err_inconsistent;
    mem_u32(rdram, state + pfs_state::file_size) = static_cast<uint32_t>(pages) * 256u;
    mem_u16(rdram, state + pfs_state::company) = mem_u16(rdram, entry + pfs_dir::company);
    mem_u32(rdram, state + pfs_state::game) = mem_u32(rdram, entry + pfs_dir::game);
    copy_bytes(rdram, entry + pfs_dir::name, state + pfs_state::name, 16);
    copy_bytes(rdram, entry + pfs_dir::ext, state + pfs_state::ext, 4);
    return pak.get_status();
}

uint32_t read_write_file(const Pak& pak, int32_t file, uint8_t flag, int32_t offset, int32_t count, uint32_t buffer) {
    uint8_t* rdram = pak.rdram;
    if (file >= pak.field(pfs_handle::dir_size) || file < 0) return err_invalid;
    if (count <= 0 || count % 32 != 0) return err_invalid;
    if (offset < 0 || offset % 32 != 0) return err_invalid;
    if (!pak.is_initialized()) return err_invalid;
    if (pak.check_id() == err_new_pack) return err_new_pack;
    uint32_t r = pak.select_bank0_if_needed();
    if (r != 0) return r;
    StackFrame frame(pak.ctx, 256 + block_size);
    const uint32_t inode = frame.base(), entry = frame.base() + 256;
    const uint32_t entry_block = static_cast<uint32_t>(pak.field(pfs_handle::dir_table) + file);
    if ((r = pak.read(entry_block, entry)) != 0) return r;
    if (mem_u16(rdram, entry + pfs_dir::company) == 0 || mem_u32(rdram, entry + pfs_dir::game) == 0) return err_invalid;
    uint32_t link = mem_u16(rdram, entry + pfs_dir::start);
    if (!pak.valid_link(link)) return link == page_end ? err_invalid : err_inconsistent;
    const uint8_t entry_status = mem_u8(rdram, entry + pfs_dir::status);
    if (flag == 0 && (entry_status & pfs_dir::status_written) == 0) return err_bad_data;

    // A chain can't be longer than the card: one that is loops, and counts as damage.
    const int32_t most = 128 * pak.banks();
    int32_t steps = 0, at_hand = -1;
    auto next_page = [&]() -> uint32_t {
        if (++steps > most) return err_inconsistent;
        const int32_t bank = static_cast<int32_t>(link >> 8);
        if (bank != at_hand) {
            if (const uint32_t e = pak.rw_inode(inode, false, static_cast<uint8_t>(bank))) return e;
            at_hand = bank;
        }
        const uint32_t next = inode_entry(rdram, inode, link & 0xFF);
        if (!pak.valid_link(next)) return next == page_end ? err_invalid : err_inconsistent;
        link = next;
        return 0;
    };
    int32_t block = offset / 32;
    while (block >= 8) {
        if ((r = next_page()) != 0) return r;
        block -= 8;
    }
    for (int32_t i = 0; i < count / 32; i++) {
        if (block == 8) {
            if ((r = next_page()) != 0) return r;
            block = 0;
        }
        const uint8_t bank = static_cast<uint8_t>(link >> 8);
        if (pak.active_bank() != bank && (r = pak.select_bank(bank)) != 0) return r;
        const uint32_t address = (link & 0xFF) * 8u + static_cast<uint32_t>(block);
        r = flag != 0 ? pak.write(address, buffer) : pak.read(address, buffer);
        if (r != 0) return r;
        buffer += 32;
        block++;
    }
    if (flag != 0 && (entry_status & pfs_dir::status_written) == 0) {
        mem_u8(rdram, entry + pfs_dir::status) = static_cast<uint8_t>(entry_status | pfs_dir::status_written);
        if ((r = pak.select_bank0_if_needed()) != 0) return r;
        if ((r = pak.write(entry_block, entry)) != 0) return r;
    }
    return pak.get_status();
}

Pak handle(uint8_t* rdram, recomp_context* ctx) { return Pak{rdram, ctx, abi::a0(ctx)}; }
int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace
}  // namespace pfs

using namespace pfs;

GAME_FUNC(osPfsFindFile) {
    const uint32_t out = abi::arg(rdram, ctx, 5);
    constexpr int32_t unset = INT32_MIN;  // a refused handle or a failed transfer names no file
    int32_t file = unset;
    const uint32_t r = find_file(handle(rdram, ctx), static_cast<uint16_t>(abi::a1(ctx)), abi::a2(ctx), abi::a3(ctx),
                                 abi::arg(rdram, ctx, 4), &file);
    if (file != unset) mem_u32(rdram, out) = static_cast<uint32_t>(file);
    abi::ret(ctx, r);
}

GAME_FUNC(osPfsAllocateFile) {
    const uint32_t out = abi::arg(rdram, ctx, 6);
    int32_t file = -1;
    const uint32_t r = allocate_file(handle(rdram, ctx), static_cast<uint16_t>(abi::a1(ctx)), abi::a2(ctx), abi::a3(ctx),
                                     abi::arg(rdram, ctx, 4), s32(abi::arg(rdram, ctx, 5)), &file);
    if (file != -1) mem_u32(rdram, out) = static_cast<uint32_t>(file);
    abi::ret(ctx, r);
}

GAME_FUNC(osPfsDeleteFile) {
    abi::ret(ctx, delete_file(handle(rdram, ctx), static_cast<uint16_t>(abi::a1(ctx)), abi::a2(ctx), abi::a3(ctx),
                              abi::arg(rdram, ctx, 4)));
}

GAME_FUNC(osPfsFileState) { abi::ret(ctx, file_state(handle(rdram, ctx), s32(abi::a1(ctx)), abi::a2(ctx))); }

GAME_FUNC(osPfsFreeBlocks) {
    const uint32_t out = abi::a1(ctx);
    int32_t bytes = 0;
    const uint32_t r = free_bytes(handle(rdram, ctx), &bytes);
    if (r == 0) mem_u32(rdram, out) = static_cast<uint32_t>(bytes);
    abi::ret(ctx, r);
}

GAME_FUNC(osPfsReadWriteFile) {
    abi::ret(ctx, read_write_file(handle(rdram, ctx), s32(abi::a1(ctx)), static_cast<uint8_t>(abi::a2(ctx)),
                                  s32(abi::a3(ctx)), s32(abi::arg(rdram, ctx, 4)), abi::arg(rdram, ctx, 5)));
}

GAME_FUNC(__osCheckId) { abi::ret(ctx, handle(rdram, ctx).check_id()); }

GAME_FUNC(__osPfsSelectBank) {
    abi::ret(ctx, handle(rdram, ctx).select_bank(static_cast<uint8_t>(abi::a1(ctx))));
}

GAME_FUNC(__osPfsRWInode) {
    abi::ret(ctx, handle(rdram, ctx).rw_inode(abi::a1(ctx), static_cast<uint8_t>(abi::a2(ctx)) != 0,
                                              static_cast<uint8_t>(abi::a3(ctx))));
}

GAME_FUNC(__osPfsClaimPages) {
    const Claim c = claim_pages(handle(rdram, ctx), abi::a1(ctx), s32(abi::a2(ctx)), static_cast<uint8_t>(abi::arg(rdram, ctx, 4)));
    mem_u32(rdram, abi::a3(ctx)) = static_cast<uint32_t>(c.first);
    if (c.first != -1) {
        mem_u32(rdram, abi::arg(rdram, ctx, 5)) = static_cast<uint32_t>(c.claimed);
        mem_u32(rdram, abi::arg(rdram, ctx, 6)) = static_cast<uint32_t>(c.last);
    }
    abi::ret(ctx, 0);
}

GAME_FUNC(__osPfsReleasePages) {
    uint16_t final_link = 0;
    const uint32_t r = release_pages(handle(rdram, ctx), abi::a1(ctx), static_cast<uint8_t>(abi::a2(ctx)),
                                     static_cast<uint8_t>(abi::a3(ctx)), &final_link);
    if (r == 0) mem_u16(rdram, abi::arg(rdram, ctx, 4)) = final_link;
    abi::ret(ctx, r);
}

GAME_FUNC(bcopy) {
    copy_bytes(rdram, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx));
    abi::ret(ctx, abi::a1(ctx));
}

GAME_FUNC(bcmp) { abi::ret(ctx, bytes_differ(rdram, abi::a0(ctx), abi::a1(ctx), abi::a2(ctx)) ? 1 : 0); }

GAME_FUNC(__osSumcalc) {
    uint32_t sum = 0;
    const int32_t n = s32(abi::a1(ctx));
    for (int32_t i = 0; i < n; i++) sum += mem_u8(rdram, abi::a0(ctx) + static_cast<uint32_t>(i));
    abi::ret(ctx, sum & 0xFFFF);
}

}  // namespace game
