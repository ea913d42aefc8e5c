// The console's low-level audio calls (host/ax.h) over the kit: the output
// the kit mixes to is heard from the audio interface's start until its reset
// or the mixer's quit, which the program calls as it prepares to leave, so
// that nothing more is heard in the frames before it ends. With no kit yet
// there is nothing to start or silence.
#include "host/audio/kitstate.h"
#include "host/ax.h"

namespace {

void SetHeard(bool heard) {
  audiokit::KitLock k;
  if (k.status != FMOD_OK) return;
  alListenerf(AL_GAIN, heard ? 1.0f : 0.0f);
}

}  // namespace

void AIInit(void*) { SetHeard(true); }
void AIReset() { SetHeard(false); }
void AXQuit() { SetHeard(false); }
void MIXQuit() { SetHeard(false); }
