/*
 * Turns the rows of all_functions.inc into the section record that the runtime uses to find native
 * functions by console address. The row list is included twice under different macros, first to
 * declare the functions and then to fill a table, so a new row serves both. The first call of
 * code_section sorts and converts the table.
 */
#include "function_table.h"

#include <algorithm>
#include <vector>

#include "crash/crash.h"  // names in namespaces of their own (Crash::) are declared there
#include "events/events.h"  // events::StopAllSounds
#include "recomp/context.h"

namespace game {
#define GAME_ENTRY(address, name) GAME_FUNC(name);
#define GAME_REPLACEMENT(address, name) GAME_FUNC(name);
#include "all_functions.inc"
#undef GAME_ENTRY
#undef GAME_REPLACEMENT
}  // namespace game

namespace game {
namespace {

struct Row {
    uint32_t address;
    GameFunction func;
    bool replacement;
};

const Row kRows[] = {
#define GAME_ENTRY(address, name) {address, game::name, false},
#define GAME_REPLACEMENT(address, name) {address, game::name, true},
#include "all_functions.inc"
#include "memory/memory.h"
#undef GAME_ENTRY
#undef GAME_REPLACEMENT
    {0, nullptr, false}};

}  // namespace

CodeSection* code_section() {
    // The section keeps a pointer into this vector, so it must outlive the call and not grow
    // afterwards.
    static std::vector<CodeFunction> functions;
    static CodeSection section = [] {
        // The closing null row is left out.
        std::vector<Row> rows(std::begin(kRows), std::end(kRows) - 1);
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
        for (std::size_t i = 0; i < rows.size(); i++) {
            const uint32_t next = i + 1 < rows.size() ? rows[i + 1].address : mem::skill_item_vtable;
            // Rows at 0x80001000 and 0x80001040 give the first a size of 0x40. A replacement has
            // size 0 but still ends the function before it.
            const uint32_t size = rows[i].replacement ? 0 : next - rows[i].address;
            functions.push_back({rows[i].func, rows[i].address - mem::game_code_start, size});
        }
        return CodeSection{code_rom_offset, mem::game_code_start, code_size, functions.data(),
                           functions.size(), nullptr, 0, code_section_index};
    }();
    return &section;
}

}  // namespace game
