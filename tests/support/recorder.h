#pragma once
// Recording doubles (part of the test kit): a game function's place taken by a host
// callable, every call logged with its name and argument words.
//   Recorder        log of calls; at(address, name, body) puts a double at a console address
//   load_game_functions   maps the game's whole table, as the runtime does at start
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kit.h"

namespace kit {

// Registers the game's code section and maps every function of it.
void load_game_functions();

struct Call {
    std::string name;
    std::vector<uint32_t> args;  // the first `arg_count` argument words
};

class Recorder {
public:
    // Gives the call's result (v0); the default answers 0.
    using Body = std::function<uint32_t(uint8_t* rdram, recomp_context* ctx)>;
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Puts a recording double at `address` (for the life of the recorder) that logs
    // `arg_count` argument words under `name` and then runs `body`.
    void at(uint32_t address, std::string name, int arg_count = 4, Body body = {});
    // Calls so far (copy, under the lock: doubles may run on any host thread).
    std::vector<Call> calls() const;
    // The names of the calls so far, in order.
    std::vector<std::string> names() const;
    // Calls of one name.
    std::vector<Call> calls_of(const std::string& name) const;
    void clear();

private:
    friend struct RecorderAccess;
    struct Slot {
        std::string name;
        int arg_count;
        Body body;
    };
    Doubles doubles_;
    std::vector<int> slots_;
    mutable std::mutex m_;
    std::vector<Call> calls_;
};

}  // namespace kit
