// aspMain: fetches the command list in chunks and dispatches every command through the
// handler table of the microcode data.
#include <array>
#include <cstdio>

#include "asp.h"
#include "platform/cpu.h"

namespace rsp {
namespace {

using Handler = void (*)(Asp&, uint32_t, uint32_t);

void cmd_no_op(Asp&, uint32_t, uint32_t) {}

// The microcode's instruction addresses of its command handlers, in the order of the
// library's opcodes.
constexpr uint16_t kHandlerAddresses[16] = {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
                                            0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C};
using Table = std::array<Handler, 16>;
// An entry's position must match that of its address in kHandlerAddresses, since kCommandAt yields
// that index; reordering one without the others would run the wrong command.
constexpr Table kPlain = {cmd_no_op,       cmd_decode_adpcm, cmd_clear_buffer, cmd_envelope_mix,
                          cmd_load_buffer, cmd_resample,     cmd_save_buffer,  cmd_set_segment,
                          cmd_set_buffers, cmd_set_volume,   cmd_move_buffer,  cmd_load_adpcm_book,
                          cmd_mix_buffers, cmd_interleave,   cmd_pole_filter,  cmd_set_loop_state};
constexpr Table kVector = {cmd_no_op,       cmd_decode_adpcm_vector, cmd_clear_buffer, cmd_envelope_mix_vector,
                           cmd_load_buffer, cmd_resample_vector,     cmd_save_buffer,  cmd_set_segment,
                           cmd_set_buffers, cmd_set_volume,          cmd_move_buffer,  cmd_load_adpcm_book,
                           cmd_mix_buffers_vector, cmd_interleave,   cmd_pole_filter,  cmd_set_loop_state};

constexpr Table kWide = {cmd_no_op,       cmd_decode_adpcm_vector, cmd_clear_buffer, cmd_envelope_mix_wide,
                         cmd_load_buffer, cmd_resample_vector,     cmd_save_buffer,  cmd_set_segment,
                         cmd_set_buffers, cmd_set_volume,          cmd_move_buffer,  cmd_load_adpcm_book,
                         cmd_mix_buffers_vector, cmd_interleave,   cmd_pole_filter,  cmd_set_loop_state};

// Handler address bits 0-11, a word apart, to the command there (16: none).
constexpr std::array<uint8_t, 1024> kCommandAt = [] {
    std::array<uint8_t, 1024> a{};
    for (auto& c : a) c = 16;
    // Address 0x1470 keeps 0x470, which shifted right by 2 is slot 0x11C, so that slot holds 1.
    // The other slots keep 16 because 0 is a real command.
    for (uint8_t i = 0; i < 16; i++) a[(kHandlerAddresses[i] & 0xFFF) >> 2] = i;
    return a;
}();

// The command's handler, or nullptr when the address is not one of them.
inline Handler handler_at(const Table& table, uint16_t entry) {
    // Without this test 0x1472 would share a slot with 0x1470 and run its handler. The top four
    // bits are ignored, so 0x0470 finds the same handler as 0x1470.
    if (entry & 3) return nullptr;
    const uint8_t c = kCommandAt[(entry & 0xFFF) >> 2];
    return c < 16 ? table[c] : nullptr;
}

// Gives nullptr when the processor lacks what the route needs. The wide route also needs the
// vector features, because its table holds vector forms of other commands.
const Table* table_of(CommandRoute route) {
    const platform::CpuFeatures& f = platform::cpu_features();
    const bool vector = f.ssse3 && f.sse41;
    switch (route) {
    case CommandRoute::plain: return &kPlain;
    case CommandRoute::vector: return vector ? &kVector : nullptr;
    case CommandRoute::wide: return vector && f.avx2 ? &kWide : nullptr;
    }
    return nullptr;
}

// Taken on first use: the widest forms the processor has.
const Table*& current_table() {
    static const Table* table = table_of(CommandRoute::wide)     ? table_of(CommandRoute::wide)
                                : table_of(CommandRoute::vector) ? table_of(CommandRoute::vector)
                                                                 : &kPlain;
    return table;
}

void dump_unhandled(const Asp& s, uint32_t target, const char* file, int line) {
    std::printf("Unhandled jump target 0x%04X in microcode aspMain, coming from [%s:%d]\n", target, file, line);
    for (int row = 0; row < 4; row++) {
        std::printf(row == 0 ? "Register dump: " : "               ");
        for (int i = 8 * row; i < 8 * row + 8; i++)
            std::printf(i % 8 == 7 ? "r%-2d = %08X\n" : "r%-2d = %08X ", i, s.r[i]);
    }
    std::fflush(stdout);
}

}  // namespace

// A refused route leaves the current table as it was. aspMain takes the table once at its start,
// so a change applies from the next task on.
bool set_command_route(CommandRoute route) {
    const Table* table = table_of(route);
    if (!table) return false;
    current_table() = table;
    return true;
}

CommandRoute command_route() {
    const Table* table = current_table();
    return table == &kWide ? CommandRoute::wide : table == &kVector ? CommandRoute::vector : CommandRoute::plain;
}

// The low three address bits and those above bit 23 are dropped, so 0x80123457 reads from
// 0x123450. Registers 1 to 3 keep the masked data-memory address, the physical address and the
// length less one; a length of 0 leaves 0xFFFFFFFF there and copies nothing.
void Asp::dma_read(uint32_t dmem_address, uint32_t address, uint32_t length) {
    const uint32_t phys = address & 0xFFFFF8u;
    r[1] = dmem_address & 0xFFF;
    r[2] = phys;
    r[3] = length - 1;
    dmem_address &= 0xFFF;
    // A block copy is right only for whole words, because host memory does not hold the bytes of a
    // word in console order. Runs that start or end inside a word, or pass the end of data memory,
    // go byte by byte.
    if ((dmem_address & 3) == 0 && (length & 3) == 0 && dmem_address + length <= dmem_size) {
        std::memcpy(mem + dmem_address, rdram + phys, length);  // same word layout on both sides
        return;
    }
    for (uint32_t i = 0; i < length; i++) b(dmem_address + i) = recomp::mem_u8(rdram, 0x80000000u + phys + i);
}

// Masks the addresses as dma_read does, so a record saved to an unaligned address is found again
// by a read from that same address.
void Asp::dma_write(uint32_t dmem_address, uint32_t address, uint32_t length) {
    const uint32_t phys = address & 0xFFFFF8u;
    r[1] = dmem_address & 0xFFF;
    r[2] = phys;
    r[3] = length - 1;
    dmem_address &= 0xFFF;
    if ((dmem_address & 3) == 0 && (length & 3) == 0 && dmem_address + length <= dmem_size) {
        std::memcpy(rdram + phys, mem + dmem_address, length);
        return;
    }
    for (uint32_t i = 0; i < length; i++) recomp::mem_u8(rdram, 0x80000000u + phys + i) = b(dmem_address + i);
}

}  // namespace rsp

int32_t aspMain(uint8_t* rdram, uint32_t /*ucode_address*/) {
    using namespace rsp;
    Asp s;
    s.rdram = rdram;
    uint32_t& w1 = s.r[25];
    uint32_t& w0 = s.r[26];
    uint32_t& remaining = s.r[27];
    uint32_t& list = s.r[28];
    uint32_t& pointer = s.r[29];
    uint32_t& chunk_left = s.r[30];
    s.r[23] = dm::staging;
    s.r[24] = dm::reg_in;

    const Table& table = *current_table();
    list = s.w(dm::task_list);
    remaining = s.w(dm::task_list_size);
    bool first_chunk = true;
    // The signed test ends the loop when a size that is no multiple of 8 steps below zero: 12 goes
    // to 4, then to -4.
    while (static_cast<int32_t>(remaining) > 0) {
        chunk_left = static_cast<int32_t>(remaining) < static_cast<int32_t>(dm::chunk_size) ? remaining : dm::chunk_size;
        s.dma_read(dm::chunk, list, chunk_left);
        // Clears the first word of the segment table once per task; doing so for every chunk could
        // undo a segment set by an earlier command.
        if (first_chunk) {
            s.sw(dm::segment_table, 0);
            first_chunk = false;
        }
        pointer = dm::chunk;
        while (true) {
            w0 = s.w(pointer);
            w1 = s.w(pointer + 4);
            // The list address moves with each command, so at the end of a chunk it already points
            // at the next one to fetch.
            list += 8;
            pointer += 8;
            chunk_left -= 8;
            remaining -= 8;
            const uint32_t opcode = w0 >> 24;
            // The handler address comes from a table in data memory, two bytes per opcode. The
            // mask keeps the offset below 256, so opcode 0x81 (offset 0x102) reads the same entry
            // as opcode 1.
            const uint16_t entry = s.uh(dm::handler_table + ((opcode * 2) & 0xFF));
            s.r[2] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(entry)));
            const Handler handler = handler_at(table, entry);
            if (!handler) {
                dump_unhandled(s, s.r[2], __FILE_NAME__, __LINE__);
                return 3;
            }
            handler(s, w0, w1);
            if (static_cast<int32_t>(chunk_left) < 1) break;
        }
    }
    return 1;
}
