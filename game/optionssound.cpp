/*
 * Passes option changes to a replaceable sink, by default one that forwards to the sound manager
 * and drops the call when there is no instance.
 */
#include "game/optionssound.h"

#include "sound/soundmgr.h"

using Halvoran::Sound::SoundMgr;

namespace {

void ManagerGroupVolume(u32 groupMask, float volume) {
  if (SoundMgr* sound = SoundMgr::Instance()) sound->SetGroupVolume(groupMask, volume);
}

void ManagerOutputMode(int mode) {
  if (SoundMgr* sound = SoundMgr::Instance()) sound->SetOutputMode(static_cast<SoundMgr::OutputMode>(mode));
}

constexpr OptionsSoundSink kSoundManager = {ManagerGroupVolume, ManagerOutputMode};
const OptionsSoundSink* sSink = &kSoundManager;

}  // namespace

// Only the pointer is kept, so the sink must outlive its use. Both of its functions are called
// unchecked and must be set.
void OptionsSound_SetSink(const OptionsSoundSink* sink) { sSink = sink != nullptr ? sink : &kSoundManager; }

void OptionsSound_SetGroupVolume(u32 groupMask, float volume) { sSink->setGroupVolume(groupMask, volume); }

void OptionsSound_SetOutputMode(int mode) {
  if (mode < 0 || mode > 2) return;
  sSink->setOutputMode(mode);
}
