// Cartridge DMA.
#include <algorithm>
#include <cstdio>
#include <string>

#include "consoleos/mesgqueue.h"
#include "recomp/errors.h"
#include "recomp/games.h"
#include "recomp/memory.h"
#include "recomp/pi.h"
#include "save_state.h"

namespace recomp {
namespace {

// get_rom and rom_image hand out views of this buffer, so a pointer taken from them holds only
// until the next set_rom.
std::vector<uint8_t> g_rom;

constexpr const char* pi_file = "lib/runtime/recomp/src/pi";

// Bytes of a transfer of `size` to or from rdram at `address` that stay in usable rdram.
uint32_t rdram_room(uint32_t address, uint32_t size) {
    const uint32_t offset = rdram_offset(address);
    // This test has to come first: the subtraction below is unsigned and would wrap for an offset
    // past the end. A 0x40-byte transfer that starts 0x10 bytes before the end gets 0x10.
    if (offset >= rdram_usable_size) return 0;
    return std::min(size, rdram_usable_size - offset);
}

// Bytes of a transfer at `offset` into a buffer of `length` bytes that stay inside it.
uint32_t buffer_room(uint64_t offset, uint32_t size, std::size_t length) {
    if (offset >= length) return 0;
    // The minimum is taken in 64 bits because the buffer length may not fit in 32. The result is
    // at most `size`, so the cast back loses nothing.
    return static_cast<uint32_t>(std::min<uint64_t>(size, length - offset));
}

void report_clamp(const char* kind, uint32_t physical, uint32_t address, uint32_t size, uint32_t done) {
    std::fprintf(stderr, "[WARN] PI DMA %s of 0x%X bytes at phys address 0x%08X, rdram 0x%08X: only 0x%X bytes fit\n",
                 kind, size, physical, address, done);
}

[[noreturn]] void sram_not_allowed(int line) {
    show_error_message("Attempted to use SRAM saving with other save type");
    exit_with_status(pi_file, line, "do_dma", 1);
}

void read_rom(uint8_t* rdram, uint32_t address, uint32_t physical, uint32_t size) {
    // The ROM limits the count first, then rdram limits what is left. With 0x1000 bytes of ROM, a
    // read of 0x20 bytes from offset 0xFF0 copies 0x10, logs the shortfall and leaves the other
    // 0x10 bytes of rdram as they were.
    uint32_t n = buffer_room(physical - phys_rom_base, size, g_rom.size());
    n = rdram_room(address, n);
    if (n != size) report_clamp("read", physical, address, size, n);
    if (n != 0) copy_to_rdram(rdram, address, g_rom.data() + (physical - phys_rom_base), n);
}

}  // namespace

void set_rom(std::vector<uint8_t> bytes) { g_rom = std::move(bytes); }
std::pair<const uint8_t*, std::size_t> get_rom() { return {g_rom.data(), g_rom.size()}; }
const std::vector<uint8_t>& rom_image() { return g_rom; }

void do_rom_read(uint8_t* rdram, uint32_t address, uint32_t physical, uint32_t size) {
    read_rom(rdram, address, physical, size);
}

// Direction 0 copies from the cartridge into rdram, and any other value copies out of rdram. The
// regions are tested from the highest base down, so each branch needs only a lower bound. The copy
// is done on the calling thread before this returns.
void do_dma(uint8_t* rdram, uint32_t queue, uint32_t address, uint32_t physical, uint32_t size, uint32_t direction) {
    if (direction == 0) {
        if (physical >= phys_rom_base) {
            read_rom(rdram, address, physical, size);
        } else if (physical >= phys_save_base) {
            if (!sram_allowed()) sram_not_allowed(282);
            detail::save_read(rdram, address, physical - phys_save_base, size);
        } else {
            // Returning here skips the post at the end, so an unknown region sends no completion
            // message to the queue.
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical);
            return;
        }
    } else {
        if (physical >= phys_rom_base) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "ROM DMA write unimplemented: the game wrote to the cartridge ROM at phys address 0x%08X",
                          physical);
            show_error_message(text);
            exit_with_status(pi_file, 290, "do_dma", 1);
        } else if (physical >= phys_save_base) {
            if (!sram_allowed()) sram_not_allowed(299);
            save_write(rdram, address, physical - phys_save_base, size);
        } else {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical);
            return;
        }
    }
    // Posted after the copy, so a thread that receives the message finds the data already in
    // place. A transfer that was cut short posts it too.
    consoleos::post_host_message(queue, 0, false, consoleos::MessageSource::cart_dma);
}

}  // namespace recomp

namespace game {

GAME_FUNC(osPiStartDma_recomp) {
    const uint32_t direction = static_cast<uint32_t>(ctx->gpr[reg::a2]);
    const uint32_t cart = static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    // Under the MIPS o32 convention the first four arguments travel in a0 to a3 and the fifth
    // starts at sp + 0x10, so the rest are read from the game's stack in rdram.
    const uint32_t address = recomp::mem_u32(rdram, sp + 0x10);
    const uint32_t size = recomp::mem_u32(rdram, sp + 0x14);
    const uint32_t queue = recomp::mem_u32(rdram, sp + 0x18);
    // The top four bits are replaced by the ROM base: 0xB0001000 becomes offset 0x1000 in the ROM.
    // The result is never below phys_rom_base, so this route does not reach do_dma's save
    // branches.
    recomp::do_dma(rdram, queue, address, (cart & 0x0FFFFFFFu) | recomp::phys_rom_base, size, direction);
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(osEPiRawStartDma_recomp) {
    recomp::show_error_message(
        "Stub `osEPiRawStartDma_recomp` function called!\n"
        "Games do not call this function directly: a library function of the game was not properly "
        "identified.\nThe application will now close.");
    recomp::exit_with_status("lib/runtime/recomp/src/pi", 398, "osEPiRawStartDma_recomp", 1);
}

}  // namespace game
