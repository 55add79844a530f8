// The renderer state's small operations: interrupts, the display-list call stack and memory
// access, the per-frame overrides, draw-call capture, alpha-combiner inputs and the
// framebuffers of a framebuffer pair.
#include <algorithm>
#include <cstdio>

#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace Prism {

// The pending bit is ORed in before the callback runs, so the callback finds it already set and
// other pending interrupts stay raised.
void RendererState::raiseDPInterrupt() {
    *miInterruptRegister |= 0x20u;
    checkInterrupts(this);
}

void RendererState::raiseSPInterrupt() {
    *miInterruptRegister |= 0x01u;
    checkInterrupts(this);
}

void RendererState::stopWalk(const char* reason) {
    // Only the first reason is printed: once `walkStopped` is set, further calls leave the message
    // out until the flag is cleared.
    if (!walkStopped) std::fprintf(stderr, "Display list: the list at 0x%08X %s; the walk ends here\n", displayListAddress, reason);
    walkStopped = true;
    walkInterrupted = true;
}

// The false result passes straight through `pushReturnAddress`, so the caller learns that nothing
// was pushed.
bool RendererState::refuseDeepCall() {
    stopWalk("nests its calls too deeply");
    return false;
}

bool RendererState::pushGrowing(DisplayListCursor command) {
    displayListStack.push_back(command);
    return true;
}

void RendererState::refuseRead(uint32_t address, uint32_t size) {
    // The longest text, with two eight-digit numbers, takes 62 characters and its terminator, so
    // it is not cut.
    char reason[80];
    std::snprintf(reason, sizeof(reason), "reads 0x%X bytes at 0x%08X, outside the memory image", size, address);
    stopWalk(reason);
}

bool RendererState::nextCommand(DisplayListCursor* cursor) {
    // A command is two cursor elements, 8 bytes. A cursor below `rdram` wraps to a huge offset
    // here, which the next check refuses.
    const uintptr_t next = reinterpret_cast<uintptr_t>(*cursor + 2) - reinterpret_cast<uintptr_t>(rdram);
    // Testing `next` first keeps the subtraction from wrapping. With an image of 0x800000 bytes,
    // the last offset accepted is 0x7FFFF8.
    if (next > rdramSize || rdramSize - next < 8) {
        stopWalk("reads a following command outside the memory image");
        *cursor = nullptr;
        return false;
    }
    *cursor += 2;
    return true;
}

void RendererState::setRefreshRate(uint16_t rate) { frameOverrides.frameRateOverride = rate; }

void RendererState::setRenderToRAMOverride(uint8_t value) { frameOverrides.renderToRAMOverride = value; }

void RendererState::setDitherNoiseStrength(float strength) { frameOverrides.ditherNoiseStrength = strength; }

void RendererState::setExtendedAddressing(bool enabled) { frameOverrides.extendedAddressing = enabled ? 1 : 0; }

void RendererState::setFramePosition(int32_t a, int32_t b) {
    // Only the low 16 bits count, as a signed number of quarters: 0xFFFC becomes -4 and gives
    // -1.0.
    frameOverrides.framePosition = {static_cast<int16_t>(a) / 4.0f, static_cast<int16_t>(b) / 4.0f, 0.0f, 0.0f};
}

void RendererState::setExtendedOpcode(uint8_t opcode) {
    if (ext.interpreter != nullptr) ext.interpreter->extendedOpcode = opcode;
    walkInterrupted = true;
}

void RendererState::beginDrawCallCapture(DisplayListCursor command) {
    const uint64_t id = reinterpret_cast<uintptr_t>(command);
    // Beginning again with the command already being captured keeps the running capture and its
    // count.
    if (id == drawCallCapture.active) return;
    // The pending draw is closed before the count and id change, so it does not fall into the new
    // capture.
    flush();
    drawCallCapture.flushCount = 0;
    drawCallCapture.active = id;
}

void RendererState::endDrawCallCapture() {
    if (drawCallCapture.active == 0) return;
    // The last draw must be closed while the capture is still active and before its count is read;
    // a capture with a zero count is not recorded.
    flush();
    if (drawCallCapture.flushCount != 0 && workload != nullptr) workload->s2dCommands.push_back(drawCallCapture);
    drawCallCapture.active = 0;
}

uint32_t alphaCombinerInput(uint32_t high, uint32_t low, uint32_t input, bool secondCycle) {
    static constexpr uint8_t common[8] = {0, 1, 2, 3, 4, 5, 8, 9};
    // Input C differs from the others at two selectors: 0 gives 6 instead of 0, and 6 gives 7
    // instead of 8.
    static constexpr uint8_t inputC[8] = {6, 1, 2, 3, 4, 5, 7, 9};
    uint32_t selector;
    switch (input) {
    // For example, a `high` of 0x3000 selects 3 for A in the first cycle, the primitive colour's
    // alpha.
    case 0: selector = secondCycle ? (low >> 21) : (high >> 12); break;
    case 1: selector = secondCycle ? (low >> 3) : (low >> 12); break;
    case 2: selector = secondCycle ? (low >> 18) : (high >> 9); break;
    case 3: selector = secondCycle ? low : (low >> 9); break;
    default: return 9;
    }
    selector &= 7u;
    return input == 2 ? inputC[selector] : common[selector];
}

bool RendererState::prepareFramebufferPair(uint32_t pairIndex, FramebufferPairTargets& targets) {
    if (workload == nullptr || pairIndex >= workload->fbPairs.size()) return false;
    const FramebufferPair& pair = workload->fbPairs[pairIndex];
    // On a false return `targets` is left untouched, so callers must not read it then.
    if (pair.colorRect.isEmpty() || pair.colorWidth == 0) return false;  // no width: drawn before any colour image was set

    auto whole = [](int32_t pixels) { return static_cast<uint32_t>(std::max(pixels, 0)); };
    const WrittenExtent color = writtenExtent(pair.colorRect, pair.colorWidth);
    targets.color = framebufferManager.getOrCreate(pair.colorAddress, pair.colorSiz, color.width, color.height);

    uint32_t depthWidth = 0;
    targets.depth = nullptr;
    if (pair.depthTested || pair.depthWritten) {
        if (!pair.depthRect.isEmpty()) depthWidth = writtenExtent(pair.depthRect, color.width).width;
        // The depth framebuffer takes the colour extent even when the depth rectangle is smaller
        // or empty.
        targets.depth = framebufferManager.getOrCreate(pair.depthAddress, 2, color.width, color.height);
        targets.depth->usedAsDepth = 1;
    }

    targets.colorRowStart = whole(pair.colorRect.top(false));
    targets.colorRowEnd = whole(pair.colorRect.bottom(true));
    // A pair can have a depth framebuffer but no depth rows, when its depth rectangle is empty;
    // the range is then 0 to 0.
    if (depthWidth != 0) {
        targets.depthRowStart = whole(pair.depthRect.top(false));
        targets.depthRowEnd = whole(pair.depthRect.bottom(true));
    } else {
        targets.depthRowStart = 0;
        targets.depthRowEnd = 0;
    }
    return true;
}

}  // namespace Prism
