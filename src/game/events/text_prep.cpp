// A conversation's strings are prepared in place once its text item is loaded: every run of
// twenty '#' takes the first party member's name, then the backslash escapes become their
// bytes (UnescapeText, text/escapes.cpp). Neither step changes a string's length: what a name
// or an escape leaves over stays as '#'.
#include "events/local.h"
#include "libs/memory/memory.h"
#include "text/text.h"
#include "widgets/dialogue.h"

namespace game {

using namespace events;

namespace {

// Whether the twenty bytes from `at` are all '#'.
bool is_run(uint8_t* rdram, uint32_t at) {
    for (uint32_t k = 0; k < name_run; k++)
        if (mem_u8(rdram, at + k) != name_mark) return false;
    return true;
}

}  // namespace

// The last start looked at is n - 21: a run that ends the string is never found.
GAME_FUNC(FindNamePlaceholder) {
    const uint32_t text = abi::a0(ctx);
    const uint32_t n = abi::call(strlen, rdram, ctx, text);
    if (n >= name_run)
        for (uint32_t p = 0; p + name_run < n; p++)
            if (is_run(rdram, text + p)) return abi::ret(ctx, text + p);
    abi::ret(ctx, 0);
}

// The name takes at most the run's twenty places, so that a long one never runs over the
// text after it; without a first member the runs stay as they are.
GAME_FUNC(InsertLeaderName) {
    const uint32_t text = abi::a0(ctx);
    if (text == 0 || mem_u8(rdram, text) == 0) return;
    const uint32_t party = party_of(rdram);
    const uint32_t leader = party == 0 ? 0 : mem_u32(rdram, party + mem::party::members);
    const uint32_t name = leader == 0 ? 0 : mem_u32(rdram, leader + mem::character::name);
    if (name == 0) return;
    for (uint32_t q = abi::call(FindNamePlaceholder, rdram, ctx, text); q != 0;
         q = abi::call(FindNamePlaceholder, rdram, ctx, q + name_run)) {
        uint32_t length = abi::call(strlen, rdram, ctx, name);
        if (length > name_run) length = name_run;
        for (uint32_t k = 0; k < length; k++) mem_u8(rdram, q + k) = mem_u8(rdram, name + k);
    }
}

namespace events {
void prepare_texts(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const uint32_t n = mem_u8(rdram, record + mem::dialog_tree::node_count);
    for (uint32_t i = 0; i < n; i++) {
        abi::call(InsertLeaderName, rdram, ctx, abi::call(DialogNodeText, rdram, ctx, record, i));
        abi::call(UnescapeText, rdram, ctx, abi::call(DialogNodeText, rdram, ctx, record, i));
    }
}
}  // namespace events

}  // namespace game
