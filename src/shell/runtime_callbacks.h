#pragma once
#include "recomp/runtime_config.h"

// What the shell puts in the runtime's start record.
namespace morva {

recomp::RspUcodeFunc* rsp_microcode(const consoleos::renderer::OSTask* task);
// The audio microcode that serves audio tasks.
recomp::RspUcodeFunc* audio_microcode();
recomp::ControllerDeviceInfo controller_device_info(int port);
// The whole start record, as main hands it to start_runtime.
recomp::RuntimeConfig make_runtime_config();

}  // namespace morva
