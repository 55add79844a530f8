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
    const uint32_t record = kit::alloc(game::mem::controller_record::size, 8), ring = kit::alloc(game::mem::input_event::size * game::mem::controller_record::ring_events, 8);
    for (uint32_t i = 0; i < game::mem::controller_record::size; i++) kit::w8(record + i, 0);
    kit::w32(game::mem::records, record);
    kit::w32(record + game::mem::controller_record::ring, ring);
    kit::w8(game::mem::controller_count, 1);
    kit::call(game::osCreateMesgQueue_recomp, game::mem::lock, kit::alloc(8, 8), 1);
}

// Queues one event; `held` defaults to the pressed buttons, as a fresh press reads.
inline void queue(uint32_t pressed, uint32_t held = 0xFFFFFFFFu) {
    const uint32_t record = kit::r32(game::mem::records);
    const uint32_t index = (kit::r8(record + game::mem::controller_record::read) + kit::r8(record + game::mem::controller_record::queued)) % game::mem::controller_record::ring_events;
    const uint32_t event = kit::r32(record + game::mem::controller_record::ring) + game::mem::input_event::size * index;
    for (uint32_t i = 0; i < game::mem::input_event::size; i++) kit::w8(event + i, 0);
    kit::w32(event + game::mem::input_event::pressed, pressed);
    kit::w32(event + game::mem::input_event::held, held == 0xFFFFFFFFu ? pressed : held);
    kit::w8(record + game::mem::controller_record::write, static_cast<uint8_t>((index + 1) % game::mem::controller_record::ring_events));
    kit::w8(record + game::mem::controller_record::queued, static_cast<uint8_t>(kit::r8(record + game::mem::controller_record::queued) + 1));
}

inline uint32_t queued() { return kit::r8(kit::r32(game::mem::records) + game::mem::controller_record::queued); }

}  // namespace kittest::rings
