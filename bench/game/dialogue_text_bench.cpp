// Preparing a conversation's strings as StartMapEvent does (the leader's name over every run
// of twenty '#', then the backslash escapes, string by string through the record's node
// texts), for a 200-string conversation; against the same rules on host std::strings
// (tests/game/events/text_model.h). Each round starts from the stored strings on both sides.
// Before timing, both sides are checked to give the same bytes. The ratio closes the output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console_context.h"
#include "events/events.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recorder.h"
#include "text_model.h"
#include "widgets/dialogue.h"
#include "memory/memory.h"

namespace {

namespace ev = game::events;
namespace d = game::dialog;

// The record's node count is written as one byte, so this must not go above 255.
constexpr uint32_t kStrings = 200;
// The nodes must end before kTexts, and the text block before kParty at 0x80120000, which leaves
// the texts 64 KiB.
constexpr uint32_t kRecord = 0x80100000, kNodes = 0x80100100, kTexts = 0x80110000;
constexpr uint32_t kParty = 0x80120000, kLeader = 0x80120100, kName = 0x80120200;
const std::string kLeaderName = "Tamsin";

uint8_t* mem() { return kit::rdram(); }
// Holds for addresses from 0x80000000 up. It gives raw bytes for block copies; single values go
// through the recomp accessors.
uint8_t* host(uint32_t address) { return mem() + (address - 0x80000000u); }

struct Conversation {
    recomp_context ctx;
    std::vector<std::string> stored;  // the strings as the cartridge stores them
    uint32_t blob_size = 0;           // bytes of the text block, whole words
    std::vector<uint8_t> blob;        // the text block as it lies in memory
};

// Lines of a conversation: words, sometimes the name run, line breaks and byte escapes.
std::string make_line(std::mt19937& rng) {
    static const char* words[] = {"the", "road", "north", "is", "closed", "since", "winter", "ask", "at",
                                  "inn", "traveller", "gold", "I", "have", "heard", "of", "you", "well met"};
    std::string s;
    // Gives 8 to 25 pieces a line.
    const uint32_t n = 8 + rng() % 18;
    for (uint32_t i = 0; i < n; i++) {
        if (i) s += ' ';
        switch (rng() % 14) {
            // One piece in 14 is a name run and two in 14 are escapes.
            case 0: s += std::string(20, '#'); break;
            // Two characters, a backslash and an n, not a line break; turning them into one is
            // part of the timed work.
            case 1: s += "\\n"; break;
            case 2: s += "\\x41"; break;
            default: s += words[rng() % (sizeof words / sizeof *words)]; break;
        }
    }
    return s + (rng() % 2 ? "." : "?");
}

Conversation& conversation() {
    // Built on first use and kept until the program ends, so references to it stay valid.
    static Conversation* c = [] {
        auto* v = new Conversation;
        kit::load_game_functions();
        v->ctx = bench::console_context();
        std::mt19937 rng(81);
        uint32_t at = 0;
        for (uint32_t i = 0; i < kStrings; i++) {
            v->stored.push_back(make_line(rng));
            const uint32_t node = kNodes + game::mem::dialog_node::size * i;
            // The node stores its text as a signed 16-bit offset from the text base, so offsets
            // must stay at or below 32767. More or longer strings could pass that, and the offset
            // would read back negative.
            recomp::mem_s16(mem(), node + game::mem::dialog_node::text) = static_cast<int16_t>(at);
            kit::write_string(kTexts + at, v->stored.back());
            // One more than the length, for the closing zero.
            at += static_cast<uint32_t>(v->stored.back().size()) + 1;
        }
        // Rounds up to a multiple of four: 101 bytes become 104.
        v->blob_size = (at + 3) & ~3u;
        // Taken before prepare_texts first runs, since that call rewrites the block; restore()
        // depends on this copy holding the stored strings.
        v->blob.assign(host(kTexts), host(kTexts) + v->blob_size);
        recomp::mem_u32(mem(), kRecord + game::mem::dialog_tree::nodes) = kNodes;
        recomp::mem_u32(mem(), kRecord + game::mem::dialog_tree::text_base) = kTexts;
        recomp::mem_u8(mem(), kRecord + game::mem::dialog_tree::node_count) = kStrings;
        kit::write_string(kName, kLeaderName);
        recomp::mem_u32(mem(), kLeader + game::mem::character::name) = kName;
        recomp::mem_u32(mem(), kParty) = kLeader;
        // The leader's name is reached by a chain: the party record global points to kParty, whose
        // first word points to kLeader, whose name field points to kName.
        recomp::mem_u32(mem(), game::mem::party_record) = kParty;
        return v;
    }();
    return *c;
}

// Without this, a second round would meet text whose name runs and escapes were already replaced,
// and would have less to do.
void restore(const Conversation& c) { std::memcpy(host(kTexts), c.blob.data(), c.blob_size); }

void BM_PrepareConversation(benchmark::State& state) {
    Conversation& c = conversation();
    for (auto _ : state) {
        // Timed along with the work; the host side pays for its own copy of the strings in
        // host_prepare.
        restore(c);
        ev::prepare_texts(mem(), &c.ctx, kRecord);
        benchmark::ClobberMemory();
    }
}

void host_prepare(const Conversation& c, std::vector<std::string>& work) {
    for (uint32_t i = 0; i < kStrings; i++) {
        // Assigning into the same strings lets later rounds reuse their storage, so allocation
        // weighs mostly on the first.
        work[i] = c.stored[i];
        // The name goes in before the escapes are read, the order the game side uses; swapping the
        // two could change the result.
        textmodel::insert_name(work[i], kLeaderName);
        textmodel::unescape(work[i]);
    }
}

void BM_HostPrepare(benchmark::State& state) {
    const Conversation& c = conversation();
    std::vector<std::string> work(kStrings);
    for (auto _ : state) {
        host_prepare(c, work);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PrepareConversation);
BENCHMARK(BM_HostPrepare);

// Also builds the conversation, so that cost falls before any benchmark starts.
bool same_results() {
    Conversation& c = conversation();
    restore(c);
    ev::prepare_texts(mem(), &c.ctx, kRecord);
    std::vector<std::string> work(kStrings);
    host_prepare(c, work);
    uint32_t named = 0;
    for (uint32_t i = 0; i < kStrings; i++) {
        // The offset is read back from the node rather than recomputed, so the check follows the
        // same path to the text as the game.
        const uint32_t text = kTexts + static_cast<uint32_t>(recomp::mem_s16(mem(), kNodes + game::mem::dialog_node::size * i + game::mem::dialog_node::text));
        const auto bytes = kit::read_bytes(text, work[i].size());
        // Reading just the host's length would miss a game string that runs on longer; the zero
        // test after it catches that.
        if (std::string(bytes.begin(), bytes.end()) != work[i] || recomp::mem_u8(mem(), text + static_cast<uint32_t>(work[i].size())) != 0) {
            std::fprintf(stderr, "string %u differs:\n  game \"%s\"\n  host \"%s\"\n", i, std::string(bytes.begin(), bytes.end()).c_str(),
                         work[i].c_str());
            return false;
        }
        named += work[i].find(kLeaderName) != std::string::npos;
    }
    std::printf("%u strings (%u bytes, %u with the leader's name) the same on both sides\n", kStrings, c.blob_size, named);
    // Equal strings prove little if none held the name, so a run without one fails as well.
    return named > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A mismatch ends the program with status 1 before anything is timed.
    if (!same_results()) return 1;
    return bench::run_with_ratios(argc, argv,
                                  {{"200-string conversation, game vs host:", "BM_PrepareConversation", "BM_HostPrepare"}});
}
