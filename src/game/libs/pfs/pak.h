#pragma once
// What the card routines share: a handle's fields, the transfers to the page store (queue
// and channel from the handle), bank selection, the identity check and inode pages. Work
// areas that the page store writes into live in frames on the console stack.
#include <cstdint>

#include "memory/prelude.h"
#include "libs/pfs/pfs.h"
#include "recomp/memory.h"

namespace game::pfs {

// The card's records (memory/records/libs.h).
namespace pfs_handle = mem::pfs_handle;
namespace pfs_dir = mem::pfs_dir;
namespace pfs_state = mem::pfs_state;
namespace pfs_id = mem::pfs_id;
namespace pfs_inode_page = mem::pfs_inode_page;

struct Pak {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t pfs;

    uint32_t& status() const { return recomp::mem_u32(rdram, pfs + pfs_handle::status); }
    int32_t field(uint32_t offset) const { return static_cast<int32_t>(recomp::mem_u32(rdram, pfs + offset)); }
    uint8_t banks() const { return recomp::mem_u8(rdram, pfs + pfs_handle::banks); }
    uint8_t active_bank() const { return recomp::mem_u8(rdram, pfs + pfs_handle::active_bank); }
    // The first data page of bank 0 (2B + 3).
    int32_t first_page() const { return field(pfs_handle::first_page); }
    bool is_initialized() const { return (status() & pfs_handle::initialized) != 0; }

    uint32_t read(uint32_t block, uint32_t buffer) const;
    uint32_t write(uint32_t block, uint32_t buffer, uint32_t force = 0) const;
    uint32_t get_status() const;
    uint32_t select_bank(uint8_t bank) const;
    // Selects bank 0 unless it is the active one.
    uint32_t select_bank0_if_needed() const { return active_bank() != 0 ? select_bank(0) : 0; }
    uint32_t check_id() const;
    uint32_t rw_inode(uint32_t inode, bool write, uint8_t bank) const;
    // The first usable page of a bank's inode page: the first data page in bank 0, else 1.
    int32_t first_usable(uint8_t bank) const { return bank != 0 ? 1 : first_page(); }
    // A link that may continue a chain.
    bool valid_link(uint32_t link) const {
        return static_cast<int32_t>(link) >= first_page() && (link >> 8) < banks() && (link & 0xFF) >= 1 &&
               (link & 0xFF) <= 127;
    }
};

// The channel and queue a transfer goes to, outside a handle (start-up, osGbpakInit).
uint32_t store_read(uint8_t* rdram, recomp_context* ctx, uint32_t queue, int32_t channel, uint32_t block,
                    uint32_t buffer);
uint32_t store_write(uint8_t* rdram, recomp_context* ctx, uint32_t queue, int32_t channel, uint32_t block,
                     uint32_t buffer, uint32_t force);
uint32_t store_status(uint8_t* rdram, recomp_context* ctx, uint32_t queue, int32_t channel);

inline uint16_t inode_entry(uint8_t* rdram, uint32_t inode, uint32_t page) {
    return recomp::mem_u16(rdram, inode + 2 * page);
}
inline void set_inode_entry(uint8_t* rdram, uint32_t inode, uint32_t page, uint16_t value) {
    recomp::mem_u16(rdram, inode + 2 * page) = value;
}
// 0 when the bytes are equal.
bool bytes_differ(uint8_t* rdram, uint32_t a, uint32_t b, uint32_t count);
void copy_bytes(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t count);

}  // namespace game::pfs
