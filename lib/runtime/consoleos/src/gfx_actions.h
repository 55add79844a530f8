#pragma once
// The graphics thread's work items and the one entry through which every producer (console
// threads, the VI thread, whoever sets the graphics configuration) hands them over.
#include <cstdint>
#include <variant>

#include "consoleos/renderer_context.h"
#include "consoleos/vi.h"

namespace consoleos::detail {

struct SpTaskAction {
    renderer::OSTask task;  // a copy of a graphics task's record
};
struct ScreenUpdateAction {
    ViRegisters registers;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    uint32_t framebuffer;
};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction>;

void send_gfx_action(const GfxAction& action);

}  // namespace consoleos::detail
