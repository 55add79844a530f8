#include "gbi/interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gbi/renderer_state.h"

namespace Prism {

Interpreter::Interpreter(const GBIDatabase& database, const GBICommandSets& sets)
    : gbiManager(database, sets), extendedHandler(gbiManager.getExtendedHandler()) {}

void Interpreter::setState(RendererState* s) {
    state = s;
    if (s != nullptr) s->ext.interpreter = this;
}

void Interpreter::loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool fromTask) {
    // Draw calls gathered under the old microcode are closed before the switch.
    if (!fromTask) state->flush();
    // A walk in progress (a command loading a microcode) takes up the new set.
    state->walkInterrupted = true;
    textAddress &= 0xFFFFF8u;
    dataAddress &= 0xFFFFF8u;
    if (textAddress != lastTextAddress || dataAddress != lastDataAddress) {
        currentGBI = gbiManager.getGBIForRDRAM(state->rdram, textAddress, dataAddress, state->rdramSize);
        if (currentGBI != nullptr) state->rsp->setGBI(currentGBI);
        // Kept also when the lookup failed, so a failed pair is not looked up again.
        lastTextAddress = textAddress;
        lastDataAddress = dataAddress;
        missingSetReported_ = false;
    }
    if (currentGBI == nullptr) return;
    GBIResetHandler reset = fromTask ? currentGBI->resetFromTask : currentGBI->resetFromLoad;
    if (reset != nullptr) reset(state);
}

void Interpreter::skipWithoutCommandSet() {
    if (!missingSetReported_) {
        std::fprintf(stderr,
                     "Display list: no command set for the microcode at text 0x%06X, data 0x%06X; its lists are "
                     "skipped\n",
                     lastTextAddress, lastDataAddress);
        missingSetReported_ = true;
    }
    state->raiseDPInterrupt();
}

void Interpreter::beginWalk(uint32_t address) {
    state->displayListProfiler.start();
    state->displayListAddress = address;
    state->displayListCount++;
    state->beginProcessing();
    state->walkStopped = false;
    state->walkInterrupted = false;
}

namespace {

// What bounds a display-list walk: the memory image and the commands left in its budget.
struct WalkBounds {
    uintptr_t memoryStart;
    uintptr_t lastOffset;  // offsets at which a whole command still fits
    uint32_t commandsLeft;

    // Whether a command at `c` may run; otherwise the walk is stopped with its reason.
    bool allow(RendererState* s, DisplayListCursor c) const {
        if (reinterpret_cast<uintptr_t>(c) - memoryStart > lastOffset) {
            s->stopWalk("leaves the memory image");
            return false;
        }
        if (commandsLeft == 0) {
            s->stopWalk("runs past its command budget");
            return false;
        }
        return true;
    }
    // The end of the run of commands from `c` (allowed) that stays inside the image and the budget.
    DisplayListCursor runEnd(DisplayListCursor c) const {
        const uintptr_t fit = (lastOffset - (reinterpret_cast<uintptr_t>(c) - memoryStart)) / 8 + 1;
        return c + 2 * (fit < commandsLeft ? fit : uintptr_t(commandsLeft));
    }
    void spend(DisplayListCursor from, DisplayListCursor to) {
        commandsLeft -= static_cast<uint32_t>((reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) / 8);
    }
};

// Walks from `c` (allowed) under one command set and one extended opcode, until the walk
// ends (null) or a handler interrupts it (the cursor to go on from). Memory bounds and budget
// are checked once per run of commands: a run reaches from where the cursor last landed to
// the end of the image or of the budget, whichever comes first. Within a run a command costs
// one table lookup and, when it has a handler, one indirect call.
template <bool withExtended>
DisplayListCursor walkUnderOneSet(RendererState* s, const GBIHandler* table, uint32_t extended, GBIHandler extendedHandler,
                                  DisplayListCursor c, WalkBounds& bounds) {
    DisplayListCursor runStart = c;
    DisplayListCursor runEnd = bounds.runEnd(c);
    s->walkRunEnd = runEnd;
    for (;;) {
        const uint32_t op = opcodeOf(c);
        // The extended opcode comes before the set's own command at that byte.
        GBIHandler handler;
        if constexpr (withExtended) {
            handler = op == extended ? extendedHandler : table[op];
        } else {
            handler = table[op];
        }
        c += 2;
        if (handler != nullptr) {
            // The handler moves its own copy; most leave it where it was.
            DisplayListCursor moved = c - 2;
            s->commandSerial++;
            handler(s, &moved);
            if (__builtin_expect(moved != c - 2, 0) && s->walkTookCommands) {
                // The handler ran the commands up to `moved` too, all within this run.
                s->walkTookCommands = false;
                c = moved + 2;
                moved = c - 2;
            }
            if (__builtin_expect(s->walkInterrupted, 0)) {
                bounds.spend(runStart, c);
                if (s->walkStopped || moved == nullptr) return nullptr;
                s->walkInterrupted = false;
                return moved + 2;
            }
            if (__builtin_expect(moved != c - 2, 0)) {
                // A jump: a new run from its target.
                bounds.spend(runStart, c);
                if (moved == nullptr) return nullptr;
                c = moved + 2;
                if (!bounds.allow(s, c)) return nullptr;
                runStart = c;
                runEnd = bounds.runEnd(c);
                s->walkRunEnd = runEnd;
                continue;
            }
        }
        if (__builtin_expect(c == runEnd, 0)) {
            bounds.spend(runStart, c);
            if (!bounds.allow(s, c)) return nullptr;
            runStart = c;
            runEnd = bounds.runEnd(c);
            s->walkRunEnd = runEnd;
        }
    }
}

}  // namespace

double Interpreter::processDisplayLists(uint32_t dlAddress, DisplayListCursor cursor) {
    beginWalk(dlAddress);
    RendererState* const s = state;
    // Each task starts with no calls pending, also after a walk that was cut short.
    s->displayListStack.clear();
    if (cursor != nullptr && currentGBI == nullptr) {
        skipWithoutCommandSet();
        return s->displayListProfiler.elapsedMilliseconds();
    }
    WalkBounds bounds{reinterpret_cast<uintptr_t>(s->rdram), uintptr_t((s->rdramSize & ~7u) - 8), s->walkCommandBudget};
    // Whatever ran between two walks is no command of theirs: the first command's serial is
    // at least two past any the last walk gave.
    s->commandSerial += 2;
    struct Walking {
        RendererState* s;
        explicit Walking(RendererState* state) : s(state) { s->walking = true; }
        ~Walking() {
            s->walking = false;
            s->walkRunEnd = nullptr;
        }
    } walking(s);
    // The command set and the extended opcode are held while no handler interrupts the walk
    // (`walkInterrupted`: a microcode load, a new extended opcode, a stop).
    while (cursor != nullptr) {
        if (!bounds.allow(s, cursor)) break;
        if (currentGBI == nullptr) {
            skipWithoutCommandSet();
            break;
        }
        const GBIHandler* const table = currentGBI->commands;
        cursor = extendedOpcode == 0
                     ? walkUnderOneSet<false>(s, table, 0, nullptr, cursor, bounds)
                     : walkUnderOneSet<true>(s, table, extendedOpcode, extendedHandler, cursor, bounds);
    }
    return s->displayListProfiler.elapsedMilliseconds();
}

double Interpreter::processRDPLists(uint32_t startAddress, const uint8_t* start, const uint8_t* end) {
    beginWalk(startAddress);
    RDP& rdp = *state->rdp;
    const uint8_t* memoryStart = state->rdram;
    const uint8_t* memoryEnd = state->rdram + state->rdramSize;
    if (end == nullptr || start >= end) return state->displayListProfiler.elapsedMilliseconds();
    if (start < memoryStart || end > memoryEnd) {
        state->stopWalk("lies outside the memory image");
        return state->displayListProfiler.elapsedMilliseconds();
    }
    // The command registers ignore the low three bits of both addresses: lists are whole
    // 8-byte commands, so every command (and a held part of one) stays aligned.
    start = memoryStart + ((start - memoryStart) & ~size_t(7));
    end = memoryStart + ((end - memoryStart) & ~size_t(7));
    if (start >= end) return state->displayListProfiler.elapsedMilliseconds();
    const GBI* rdpGBI = rdp.rdpGBI;

    // Complete the command the previous list cut off.
    if (rdp.partialMissing != 0) {
        const uint32_t copied = static_cast<uint32_t>(std::min<size_t>(end - start, rdp.partialMissing));
        std::memcpy(rdp.partialCommand + rdp.partialBytes, start, copied);
        start += copied;
        if (copied < rdp.partialMissing) {
            rdp.partialBytes += copied;
            rdp.partialMissing -= copied;
            return state->displayListProfiler.elapsedMilliseconds();
        }
        DisplayListCursor held = reinterpret_cast<const uint32_t*>(rdp.partialCommand);
        const uint32_t op = opcodeOf(held) & 0x3Fu;
        if (rdpGBI != nullptr && rdpGBI->commands[op] != nullptr) rdpGBI->commands[op](state, &held);
        rdp.partialBytes = 0;
        rdp.partialMissing = 0;
    }

    DisplayListCursor cursor = reinterpret_cast<const uint32_t*>(start);
    const uint32_t* const listEnd = reinterpret_cast<const uint32_t*>(end);
    const uint8_t* listStart = start;
    uint32_t commandsLeft = state->walkCommandBudget;
    while (reinterpret_cast<const uint8_t*>(cursor) < end && !state->walkStopped) {
        if (commandsLeft == 0) {
            state->stopWalk("runs past its command budget");
            break;
        }
        commandsLeft--;
        const uint32_t op = opcodeOf(cursor) & 0x3Fu;
        uint32_t units = 1;
        if (extendedOpcode != 0 && op == extendedOpcode) {
            extendedHandler(state, &cursor);
            if (cursor == nullptr) break;
            const uint8_t* at = reinterpret_cast<const uint8_t*>(cursor);
            if (at < listStart || at >= end) {
                state->stopWalk("was moved out of its raw list");
                break;
            }
        } else {
            units = rdp.commandWords[op];
            const size_t left = reinterpret_cast<const uint8_t*>(listEnd) - reinterpret_cast<const uint8_t*>(cursor);
            if (size_t(units) * 8 > left) {
                // Cut off: keep what this list has, the next one brings the rest.
                std::memcpy(rdp.partialCommand, cursor, left);
                rdp.partialBytes = static_cast<uint32_t>(left);
                rdp.partialMissing = units * 8 - static_cast<uint32_t>(left);
                break;
            }
            if (rdpGBI != nullptr && rdpGBI->commands[op] != nullptr) {
                DisplayListCursor copy = cursor;
                rdpGBI->commands[op](state, &copy);
            }
        }
        cursor += 2 * units;
    }
    return state->displayListProfiler.elapsedMilliseconds();
}

}  // namespace Prism
