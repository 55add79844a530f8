#pragma once
// Selects the command set of a task's microcode and walks display lists and raw RDP lists,
// calling the command handlers of the current set.
#include <cstdint>

#include "gbi/display_list.h"
#include "gbi/gbi_manager.h"

namespace Prism {

struct RendererState;

class Interpreter {
public:
    explicit Interpreter(const GBIDatabase& database = GBIDatabase::builtIn(),
                         const GBICommandSets& sets = builtInCommandSets());

    // Must come first. The state also learns its interpreter.
    void setState(RendererState* state);
    // Selects the command set of the microcode at the two addresses. `fromTask` is true when
    // a graphics task starts, false when a display-list command loads a microcode.
    void loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool fromTask);
    // Walks the display list at `cursor` (the host pointer of `dlAddress`); returns the
    // display-list profiler's milliseconds after the walk.
    double processDisplayLists(uint32_t dlAddress, DisplayListCursor cursor);
    // Walks the raw RDP commands in [start, end); a null end is an empty list. A command cut
    // off at the end is completed by the next call.
    double processRDPLists(uint32_t startAddress, const uint8_t* start, const uint8_t* end);

    RendererState* state = nullptr;
    GBIManager gbiManager;
    GBI* currentGBI = nullptr;
    uint8_t extendedOpcode = 0;  // 0: extended commands off
    GBIHandler extendedHandler = nullptr;
    uint32_t lastTextAddress = 0;
    uint32_t lastDataAddress = 0;

private:
    // Runs when a list meets no command set: nothing is interpreted, the interrupt its full
    // sync would have raised is raised, and one line per microcode pair is logged.
    void skipWithoutCommandSet();
    void beginWalk(uint32_t address);
    bool missingSetReported_ = false;
};

}  // namespace Prism
