#pragma once
// The audio microcode and the signal processor's data memory. Which file holds what:
//   src/dmem.cpp               the 4096-byte data memory (the runtime's, recomp/rsp.h)
//   src/asp_main.cpp           aspMain: list fetch, handler table dispatch, the failure dump,
//                              the choice between the plain and the vector commands
//   src/asp_buffers.cpp        the buffer and register commands (copies, segments, registers)
//   src/asp_adpcm_resample.cpp DecodeAdpcm and Resample, plain
//   src/asp_mix_filter.cpp     EnvelopeMix, MixBuffers (plain) and PoleFilter
//   src/asp_vector.cpp         DecodeAdpcm, Resample, EnvelopeMix, MixBuffers in vector form
//   src/task_runner.cpp        run_audio_task: fills data memory from a task record and runs
//                              aspMain (what the runtime's task thread does for an audio task)
//   src/asp.h                  the microcode's private state and memory access rules
#include <cstdint>

// The audio microcode: executes the command list named by the task record in data memory.
// Returns 1 when the list is finished, 3 when a handler table entry names no command.
int32_t aspMain(uint8_t* rdram, uint32_t ucode_address);

namespace rsp {

inline constexpr uint32_t dmem_size = 4096;

// The signal processor's data memory: 32-bit words in host order, so the byte at address A
// is element A ^ 3 (the same rule as console memory).
uint8_t* dmem();

// How the signal-processing commands (DecodeAdpcm, Resample, EnvelopeMix, MixBuffers) run:
// plain, sample by sample as their arithmetic is stated; in vector form (SSSE3 and SSE4.1);
// or wide, the vector form with EnvelopeMix two groups a step (AVX2). All three give the same
// bytes. The widest the processor has is taken at start; tests set each in turn to hold it
// against the plain form. false (nothing changes) when the processor lacks it.
enum class CommandRoute { plain, vector, wide };
bool set_command_route(CommandRoute route);
CommandRoute command_route();

// Runs one audio task the way the runtime's task thread does: copies the 64-byte task record
// at `task_address` to data memory 0xFC0, copies 0xF80 bytes of the task's microcode data to
// data memory 0x000 and calls aspMain. Returns aspMain's exit reason. Stands in for the
// runtime's task runner until the task thread takes this over.
int32_t run_audio_task(uint8_t* rdram, uint32_t task_address);

}  // namespace rsp
