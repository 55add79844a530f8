#pragma once
// The audio manager set up in console memory: the game's functions registered, the library's
// and the microcode's game data planted, a game heap, and doubles for the audio interface
// that model a queue the hardware drains by one video frame per retrace.
#include <cstdint>
#include <vector>

#include "audio/audio.h"
#include "audio_kit.h"
#include "kit.h"

namespace audiotest {

inline constexpr int kRate = 44100;

// What the audio-interface doubles saw and answer.
struct Interface {
    uint32_t queued_bytes = 0;               // osAiGetLength's answer
    std::vector<int16_t> played;             // every buffer handed over, in order
    std::vector<uint32_t> handed_bytes;      // byte counts handed over
    bool queues = true;                      // handed bytes join the queue
    void drain(uint32_t frames) { queued_bytes = queued_bytes > frames * 4 ? queued_bytes - frames * 4 : 0; }
};
Interface& ai();

class AudioTest : public kit::RdramTest {
protected:
    void SetUp() override;
    // StartAudioThread's fields and AudioInit on the test thread.
    void init_manager();
    // SoundSeqInit.
    void init_sequencer();
};

// A 16-bit sample record of the game's sound format (flags 0, length, base) for a sine of
// `period` samples, `periods` long.
uint32_t sine_wave(uint32_t period, uint32_t periods, int16_t amplitude);

// The game data the audio manager and the microcode need (microcode data in both places,
// synthesis data, an effect preset, the manager's constants) and a game heap on HeapInit.
void plant_audio_data();

// A sound definition of one track and one instrument (a 441 Hz sine at pitch 44100): note 1
// left at 441 Hz from the start; after 500 ms note 2 right at 330.75 Hz; after 1 s the same
// voice at 220.5 Hz and half the volume; after 1.5 s it stops.
uint32_t melody_definition();

uint32_t voice_play(uint32_t wave, uint16_t pitch, uint8_t volume, uint8_t pan, uint8_t steal, uint32_t* slot, uint32_t* id);

}  // namespace audiotest
