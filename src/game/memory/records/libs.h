#pragma once
// Record layouts of the console libraries linked into the game: the formatter's field record
// (in _Printf's stack frame), the scheduler (one, at mem::boot_scheduler) with the tasks its clients
// submit and the signal-processor task inside each, and the Controller Pak file system's
// records: the card handle (one per controller, in its controller record), a directory
// entry, a file description and the identity block (in buffers the caller gives). Field
// offsets, sizes and the values of flag fields two areas share.
#include <cstdint>

namespace game::mem {

// PrintfField (56 bytes, one per _Printf call in its stack frame). Words are 32-bit.
namespace printf_field {
inline constexpr uint32_t size = 0x38;
inline constexpr uint32_t value = 0x00;       // s64 or double, high word first
inline constexpr uint32_t text = 0x08;        // word: the field's main characters
inline constexpr uint32_t lead = 0x0C;        // s32: leading characters of the work buffer
inline constexpr uint32_t lead_zeros = 0x10;  // s32: zeros after them
inline constexpr uint32_t body = 0x14;        // s32: characters from text
inline constexpr uint32_t body_zeros = 0x18;  // s32: zeros after them
inline constexpr uint32_t tail = 0x1C;        // s32: characters from text + body
inline constexpr uint32_t tail_zeros = 0x20;  // s32: zeros after them
inline constexpr uint32_t precision = 0x24;   // s32: -1 when the format gives none
inline constexpr uint32_t width = 0x28;       // s32: the minimum width
inline constexpr uint32_t count = 0x2C;       // s32: characters emitted so far by the call
inline constexpr uint32_t flags = 0x30;       // u32: the flag bits of the conversion
inline constexpr uint32_t qualifier = 0x34;   // u8: 0, or 'h', 'l' or 'L'
}  // namespace printf_field

// OSSched (0x284 bytes, at mem::boot_scheduler).
namespace os_sched {
inline constexpr uint32_t size = 0x284;
inline constexpr uint32_t retrace_msg = 0x000;    // OSScMsg: type 1
inline constexpr uint32_t prenmi_msg = 0x020;     // OSScMsg: type 4
inline constexpr uint32_t interrupt_q = 0x040;    // OSMesgQueue: the platform's events
inline constexpr uint32_t interrupt_buf = 0x058;  // 8 messages
inline constexpr uint32_t command_q = 0x078;      // OSMesgQueue: clients send sc_task addresses here
inline constexpr uint32_t command_buf = 0x090;    // 8 messages
inline constexpr uint32_t thread = 0x0B0;         // OSThread: the scheduler thread
inline constexpr uint32_t clients = 0x260;        // word: head of the OSScClient list
inline constexpr uint32_t audio_head = 0x264;     // word: sc_task
inline constexpr uint32_t gfx_head = 0x268;       // word: sc_task
inline constexpr uint32_t audio_tail = 0x26C;     // word: sc_task
inline constexpr uint32_t gfx_tail = 0x270;       // word: sc_task
inline constexpr uint32_t cur_rsp = 0x274;        // word: the sc_task on the RSP, 0 free
inline constexpr uint32_t cur_rdp = 0x278;        // word: the sc_task on the RDP, 0 free
inline constexpr uint32_t retrace_count = 0x27C;  // s32
inline constexpr uint32_t audio_pending = 0x280;  // s32: an audio task waits in the audio list
}  // namespace os_sched

// OSScClient (8 bytes, owned by the client): a link of the scheduler's client list.
namespace sc_client {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t next = 0x0;   // word: the next client, 0 at the end
inline constexpr uint32_t queue = 0x4;  // word: the client's OSMesgQueue
}  // namespace sc_client

// OSScTask (104 bytes, owned by the client that submits it).
namespace sc_task {
inline constexpr uint32_t size = 104;
inline constexpr uint32_t next = 0x00;         // word: the next sc_task in the scheduler's list
inline constexpr uint32_t state = 0x04;        // u32: 0x01 needs the RDP, 0x02 the RSP, 0x10 and 0x20 yield
inline constexpr uint32_t flags = 0x08;        // u32: bits 0-2 the kind, 0x10 may run past audio, 0x20 last, 0x40 swap
inline constexpr uint32_t framebuffer = 0x0C;  // word: shown when the task is done
inline constexpr uint32_t task = 0x10;         // os_task (64 bytes)
inline constexpr uint32_t queue = 0x50;        // word: the OSMesgQueue of the completion message
inline constexpr uint32_t message = 0x54;      // u32: the completion message
inline constexpr uint32_t start = 0x58;        // u64: stamped when the task is started
inline constexpr uint32_t total = 0x60;        // u64: accumulated run time
}  // namespace sc_task

// OSTask (64 bytes, inside an sc_task): the signal-processor task handed to the platform.
namespace os_task {
inline constexpr uint32_t type = 0x00;             // u32: 1 graphics, 2 audio
inline constexpr uint32_t flags = 0x04;            // u32
inline constexpr uint32_t ucode_boot = 0x08;       // word
inline constexpr uint32_t ucode_boot_size = 0x0C;  // u32
inline constexpr uint32_t ucode = 0x10;            // word
inline constexpr uint32_t ucode_size = 0x14;       // u32
inline constexpr uint32_t ucode_data = 0x18;       // word
inline constexpr uint32_t ucode_data_size = 0x1C;  // u32
inline constexpr uint32_t dram_stack = 0x20;       // word
inline constexpr uint32_t dram_stack_size = 0x24;  // u32
inline constexpr uint32_t output_buff = 0x28;      // word
inline constexpr uint32_t output_buff_size = 0x2C; // word: for graphics the end of the output buffer
inline constexpr uint32_t data_ptr = 0x30;         // word: the command list
inline constexpr uint32_t data_size = 0x34;        // u32: its bytes
inline constexpr uint32_t yield_data_ptr = 0x38;   // word
inline constexpr uint32_t yield_data_size = 0x3C;  // u32
}  // namespace os_task

// OSPfs (104 bytes): a Controller Pak handle.
namespace pfs_handle {
inline constexpr uint32_t size = 104;
inline constexpr uint32_t status = 0x00;        // s32: status bits below
inline constexpr uint32_t queue = 0x04;         // word: the serial message queue given at start-up
inline constexpr uint32_t channel = 0x08;       // s32: the controller, 0 to 3
inline constexpr uint32_t id = 0x0C;            // 32 bytes: a copy of the pfs_id block
inline constexpr uint32_t label = 0x2C;         // 32 bytes: a copy of the label block
inline constexpr uint32_t version = 0x4C;       // s32: from the identity block
inline constexpr uint32_t dir_size = 0x50;      // s32: directory entries, 16
inline constexpr uint32_t inode_table = 0x54;   // s32: block of bank 0's inode page
inline constexpr uint32_t minode_table = 0x58;  // s32: block of the first mirror page
inline constexpr uint32_t dir_table = 0x5C;     // s32: block of the directory
inline constexpr uint32_t first_page = 0x60;    // s32: first data page of bank 0, 2B + 3
inline constexpr uint32_t banks = 0x64;         // u8: B
inline constexpr uint32_t active_bank = 0x65;   // u8: the bank last selected
inline constexpr uint32_t initialized = 0x1, id_broken = 0x4, motor_initialized = 0x8, gbpak_initialized = 0x10;
}  // namespace pfs_handle

// __OSDir (32 bytes): one directory entry; 32 zero bytes when deleted.
namespace pfs_dir {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t game = 0x00;      // u32: the game code, 0 in an empty entry
inline constexpr uint32_t company = 0x04;   // u16: 0 in an empty entry
inline constexpr uint32_t start = 0x06;     // u16: the first page as a link (bank x 256 + page)
inline constexpr uint32_t status = 0x08;    // u8: status_written once data was written
inline constexpr uint32_t reserved = 0x09;  // u8
inline constexpr uint32_t sum = 0x0A;       // u16: 0
inline constexpr uint32_t ext = 0x0C;       // 4 bytes: the extension in Pak character codes
inline constexpr uint32_t name = 0x10;      // 16 bytes: the file name in Pak character codes
inline constexpr uint32_t status_written = 0x02;
}  // namespace pfs_dir

// OSPfsState (32 bytes): a file's description.
namespace pfs_state {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t file_size = 0x00;  // u32: bytes, pages x 256
inline constexpr uint32_t game = 0x04;       // u32
inline constexpr uint32_t company = 0x08;    // u16
inline constexpr uint32_t ext = 0x0A;        // 4 bytes
inline constexpr uint32_t name = 0x0E;       // 16 bytes
}  // namespace pfs_state

// __OSPackId (32 bytes): the card's identity block.
namespace pfs_id {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t repaired = 0x00;      // u32: 0xFFFFFFFF when rebuilt by the library
inline constexpr uint32_t random = 0x04;        // u32: the console counter when rebuilt
inline constexpr uint32_t serial = 0x08;        // 16 bytes, kept when rebuilt
inline constexpr uint32_t device = 0x18;        // u16: bit 0 at least one usable bank
inline constexpr uint32_t banks = 0x1A;         // u8
inline constexpr uint32_t version = 0x1B;       // u8
inline constexpr uint32_t sum = 0x1C;           // u16: of the 14 halfwords before it
inline constexpr uint32_t inverted_sum = 0x1E;  // u16: of their complements
}  // namespace pfs_id

}  // namespace game::mem
