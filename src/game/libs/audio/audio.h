#pragma once
// The audio synthesis library: game functions that write one audio command list per audio
// frame for the microcode aspMain. Which file holds what:
//   heap.cpp       alHeapInit, alHeapAlloc, __osGetCurrFaultedThread, the checked set-up
//                  allocation
//   synth.cpp      the synthesiser: alInit, alClose, alSynNew, players, alAudioFrame, event
//                  records, time conversion, list links, stage heads, alSynAllocFX
//   buses.cpp      main and auxiliary buses and the output stage
//   voices.cpp     virtual and physical voices and the event functions
//   loader.cpp     the sample loader (ADPCM, 16-bit and 8-bit PCM)
//   resampler.cpp  the resampler
//   envmixer.cpp   the envelope mixer, its events and its ramp arithmetic
//   effect.cpp     the effect unit (delay lines, chorus, low-pass)
//   call.h         calls between game functions, stack frames, commands, game data addresses
#include "recomp/context.h"

namespace game {

// Heap and fault query.
GAME_FUNC(alHeapInit);
GAME_FUNC(alHeapAlloc);
GAME_FUNC(__osGetCurrFaultedThread);

// Synthesiser.
GAME_FUNC(alInit);
GAME_FUNC(alClose);
GAME_FUNC(alLink);
GAME_FUNC(alUnlink);
GAME_FUNC(alSynNew);
GAME_FUNC(alSynDelete);
GAME_FUNC(alSynAddPlayer);
GAME_FUNC(alSynRemovePlayer);
GAME_FUNC(alAudioFrame);
GAME_FUNC(__allocParam);
GAME_FUNC(__freeParam);
GAME_FUNC(__nextSampleTime);
GAME_FUNC(_timeToSamplesNoRound);
GAME_FUNC(_timeToSamples);
GAME_FUNC(alFilterNew);
GAME_FUNC(alSynAllocFX);

// Buses and output stage.
GAME_FUNC(alMainBusNew);
GAME_FUNC(alAuxBusNew);
GAME_FUNC(alMainBusParam);
GAME_FUNC(alAuxBusParam);
GAME_FUNC(alMainBusPull);
GAME_FUNC(alAuxBusPull);
GAME_FUNC(alSaveNew);
GAME_FUNC(alSaveParam);
GAME_FUNC(alSavePull);

// Voices and events.
GAME_FUNC(alSynAllocVoice);
GAME_FUNC(_allocPVoice);
GAME_FUNC(alSynStartVoiceParams);
GAME_FUNC(alSynStopVoice);
GAME_FUNC(alSynSetPitch);
GAME_FUNC(alSynSetVol);
GAME_FUNC(alSynSetPan);
GAME_FUNC(_freePVoice);
GAME_FUNC(_collectPVoices);

// Sample loader.
GAME_FUNC(alLoadNew);
GAME_FUNC(alLoadParam);
GAME_FUNC(alAdpcmPull);
GAME_FUNC(alRaw16Pull);
GAME_FUNC(alRaw8Pull);
GAME_FUNC(_decodeChunk);
GAME_FUNC(alCopy);

// Resampler and envelope mixer.
GAME_FUNC(alResampleNew);
GAME_FUNC(alResampleParam);
GAME_FUNC(alResamplePull);
GAME_FUNC(alEnvmixerNew);
GAME_FUNC(alEnvmixerParam);
GAME_FUNC(alEnvmixerPull);
GAME_FUNC(_pullSubFrame);
GAME_FUNC(_getRate);
GAME_FUNC(_getVol);
GAME_FUNC(_frexp);
GAME_FUNC(_ldexp);

// Effect unit.
GAME_FUNC(alFxNew);
GAME_FUNC(alFxParam);
GAME_FUNC(alFxParamHdl);
GAME_FUNC(alFxPull);
GAME_FUNC(_loadBuffer);
GAME_FUNC(_saveBuffer);
GAME_FUNC(_loadOutputBuffer);
GAME_FUNC(_filterBuffer);
GAME_FUNC(_doModFunc);
GAME_FUNC(_initLowPass);

}  // namespace game
