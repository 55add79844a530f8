#include "hooks/hooks.h"

namespace game::hooks {
namespace {
// Constant-initialised, so that tables made in any order during start-up find it ready.
constinit const Table* g_tables = nullptr;
}  // namespace

Table::Table(const char* area, int count, void (*reset)())
    : area_(area), count_(count), reset_(reset), next_(g_tables) {
    g_tables = this;
}

const Table* tables() { return g_tables; }

void reset() {
    for (const Table* t = g_tables; t != nullptr; t = t->next()) t->reset();
}

}  // namespace game::hooks
