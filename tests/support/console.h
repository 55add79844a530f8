#pragma once
// Console threads and queues for tests (part of the test kit):
//   ConsoleGame     console threads whose entries run host callables, and the end of a run
//   on_game_thread  runs a callable on a fresh host thread marked as a game thread
//   mesg_queue, send, jam, recv, set_event   the queue calls by the console convention
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "recomp/context.h"

namespace kit {

// Where the kit's thread entry is mapped in the function map.
inline constexpr uint32_t thread_entry_address = 0x9F800000u;

// Console threads whose entries run host callables. Only one console thread runs at a time,
// so the callables may share plain data; the test reads it after finish() (or after wait()
// when every thread has parked). One instance at a time.
class ConsoleGame {
public:
    using Body = std::function<void(uint8_t* rdram, recomp_context* ctx)>;
    ConsoleGame();
    ~ConsoleGame();
    ConsoleGame(const ConsoleGame&) = delete;
    ConsoleGame& operator=(const ConsoleGame&) = delete;

    // osCreateThread with a fresh console stack; returns the OSThread's console address.
    // From the test thread or from a body.
    uint32_t create(uint32_t id, int32_t priority, Body body);
    // A thread running the idle loop.
    uint32_t create_idle(uint32_t id = 1, int32_t priority = 0);
    // From the test thread (no current console thread): the thread runs at once.
    void start_first(uint32_t thread);
    // From a body: the run reached its end; wait() returns.
    void done();
    // Waits for done(); false on timeout.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Ends every console thread and waits for their host threads; the object can run again.
    void finish();

private:
    friend struct ConsoleGameAccess;
    std::deque<Body> bodies_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
};

// Runs `fn` on a new host thread marked as a game thread (as the "Game Start Thread" is)
// and waits for it.
void on_game_thread(const std::function<void()>& fn);

// Queue calls by the console convention, from whatever thread calls them.
uint32_t mesg_queue(uint32_t capacity);  // allocates the record and its array
int32_t send(uint32_t queue, uint32_t message, bool block);
int32_t jam(uint32_t queue, uint32_t message, bool block);
struct Received {
    int32_t result;
    uint32_t message;
};
Received recv(uint32_t queue, bool block);
void set_event(uint32_t event, uint32_t queue, uint32_t message);

}  // namespace kit
