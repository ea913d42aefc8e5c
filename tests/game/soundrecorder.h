// Records what the player's options hand to the sound manager, in order:
// installed as the options' sound sink while it lives.
#pragma once

#include <vector>

#include "game/optionssound.h"

class SoundRecorder {
 public:
  struct Call {
    enum Kind { kSetGroupVolume, kSetOutputMode } kind;
    u32 groupMask;  // SetGroupVolume
    float volume;   // SetGroupVolume
    int mode;       // SetOutputMode
  };

  SoundRecorder() {
    static const OptionsSoundSink sink = {OnGroupVolume, OnOutputMode};
    spCurrent = this;
    OptionsSound_SetSink(&sink);
  }
  ~SoundRecorder() {
    OptionsSound_SetSink(nullptr);
    spCurrent = nullptr;
  }
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  u32 Count() const { return static_cast<u32>(mCalls.size()); }
  const Call& CallAt(u32 i) const { return mCalls.at(i); }
  // The last volume set on a group bit (1.0 until set), and the last mode.
  float GroupVolume(u32 groupBit) const {
    for (auto it = mCalls.rbegin(); it != mCalls.rend(); ++it) {
      if (it->kind == Call::kSetGroupVolume && (it->groupMask & groupBit) != 0) return it->volume;
    }
    return 1.0f;
  }
  int OutputMode() const {
    for (auto it = mCalls.rbegin(); it != mCalls.rend(); ++it) {
      if (it->kind == Call::kSetOutputMode) return it->mode;
    }
    return OUTPUT_MODE_STEREO;
  }

 private:
  static void OnGroupVolume(u32 mask, float volume) {
    spCurrent->mCalls.push_back({Call::kSetGroupVolume, mask, volume, 0});
  }
  static void OnOutputMode(int mode) { spCurrent->mCalls.push_back({Call::kSetOutputMode, 0, 0.0f, mode}); }

  static inline SoundRecorder* spCurrent = nullptr;
  std::vector<Call> mCalls;
};
