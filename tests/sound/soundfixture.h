// The sound manager over a disc of the test's own: an event project and the
// sound descriptors written with the disc writer, the manual output of the
// audio kit (mixed when a frame runs), and a log of the disc-error callback.
#pragma once

#include <string>
#include <vector>

#include "core/crc32.h"
#include "sound/soundmgr.h"
#include "tests/core/disc_fixture.h"

class SoundTest : public DiscFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "sound/sfx.fev" (events: 0 "hum", a looping 2-D tone in group
  // "ambience"; 1 "bang", a 3-D half-second tone with distances 2 to 20, 2
  // "chord" and 3 "line", half a second, in group "effects") and the descriptor
  // file "sound.ddf" (settings with the four groups and a ducker of dialog over
  // music and sfx; the bank "sfx" always loaded; the sounds "hum" (music),
  // "bang" and "chord" (sfx), "line" (dialog), "click" (sfxui, event 2)).
  void WriteDisc();
  // Mounts the disc and reads the descriptor text (which makes the manager).
  void LoadDescriptors(const std::string& text);
  // WriteDisc, Mount, the descriptors of the disc, then Init.
  void StartGame();

  // One frame: the kit's thread done with its work, dt of sound mixed, then
  // the manager's Update(dt).
  void Frame(float dt = 0.1f);
  // Frames of dt until cond holds (at most `limit`); true when it did.
  template <class Cond>
  bool FramesUntil(Cond cond, int limit = 100, float dt = 0.1f) {
    for (int i = 0; i < limit; ++i) {
      if (cond()) return true;
      Frame(dt);
    }
    return cond();
  }

  static Halvoran::Sound::SoundMgr* Mgr() { return Halvoran::Sound::SoundMgr::Instance(); }

  // The disc-error callback's calls: the status of each.
  static std::vector<int> sCallbackStatuses;
  static void RecordDiscError(int status, void* context);
};

// The descriptor text WriteDisc puts on the disc.
extern const char* const kSoundDescriptors;
