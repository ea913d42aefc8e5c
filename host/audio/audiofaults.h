// Faults tests give the audio kit: failure results of chosen calls, and opens
// and loads that take a number of frames.
#pragma once

#include "host/audio/audiokit.h"
#include "host/types.h"

namespace host::audio {

// The kit calls whose results can be chosen.
enum class KitCall : int {
  Load,                // EventSystem::load
  CreateSound,         // System::createSound and createStream
  GetOpenState,        // Sound::getOpenState (the state then reads as an error)
  GetSubSound,         // Sound::getSubSound
  PlaySound,           // System::playSound
  GetEvent,            // EventProject::getEventByProjectID
  EventStart,          // Event::start
  EventGetState,       // Event::getState (the state word then reads 0)
  GroupLoadEventData,  // EventGroup::loadEventData
  GroupGetState,       // EventGroup::getState (the state word then reads as an error)
  Count,
};

// The next `times` calls of `call` fail with `result` and do nothing else.
void InjectResult(KitCall call, FMOD_RESULT result, int times = 1);

// Non-blocking opens and loads asked for from now on complete only after this
// many EventSystem::update calls (0: as soon as the layer's thread gets to them).
void SetOpenDelay(u32 updates);

// Forgets every injected result and the delay.
void ClearFaults();

}  // namespace host::audio
