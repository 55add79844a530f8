#pragma once
// Controller 0's event ring as the controller thread leaves it, for screen tests that take their
// input through the game's own GetControllerEvent: the record with an empty 128-event ring and
// the controller lock, and events queued at the ring's write end with their pressed and held
// words.
#include <cstdint>

#include "consoleos/mesgqueue.h"
#include "controller/controller.h"
#include "kit.h"
#include "memory/memory.h"

namespace kittest::rings {

namespace ct = game::controller;

inline void plant() {
    const uint32_t record = kit::alloc(ct::record_size, 8), ring = kit::alloc(ct::event_size * ct::ring_events, 8);
    for (uint32_t i = 0; i < ct::record_size; i++) kit::w8(record + i, 0);
    kit::w32(game::mem::records, record);
    kit::w32(record + ct::r_ring, ring);
    kit::w8(game::mem::controller_count, 1);
    kit::call(game::osCreateMesgQueue_recomp, game::mem::lock, kit::alloc(8, 8), 1);
}

// Queues one event; `held` defaults to the pressed buttons, as a fresh press reads.
inline void queue(uint32_t pressed, uint32_t held = 0xFFFFFFFFu) {
    const uint32_t record = kit::r32(game::mem::records);
    const uint32_t index = (kit::r8(record + ct::r_read) + kit::r8(record + ct::r_queued)) % ct::ring_events;
    const uint32_t event = kit::r32(record + ct::r_ring) + ct::event_size * index;
    for (uint32_t i = 0; i < ct::event_size; i++) kit::w8(event + i, 0);
    kit::w32(event + ct::e_pressed, pressed);
    kit::w32(event + ct::e_held, held == 0xFFFFFFFFu ? pressed : held);
    kit::w8(record + ct::r_write, static_cast<uint8_t>((index + 1) % ct::ring_events));
    kit::w8(record + ct::r_queued, static_cast<uint8_t>(kit::r8(record + ct::r_queued) + 1));
}

inline uint32_t queued() { return kit::r8(kit::r32(game::mem::records) + ct::r_queued); }

}  // namespace kittest::rings
