/*
 * Gives callers aspMain as the function for the audio microcode.
 */
#include "rsp/rsp.h"
#include "runtime_callbacks.h"

namespace morva {

recomp::RspUcodeFunc* audio_microcode() { return aspMain; }

}  // namespace morva
