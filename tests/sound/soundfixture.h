// The sound manager over a disc of the test's own: an event project and the
// sound descriptors written with the disc writer, the manual output of the
// audio kit (mixed when a frame runs), and a log of the disc-error callback.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "host/audio/audiooutput.h"
#include "script/vm.h"
#include "sound/soundmgr.h"
#include "tests/core/disc_fixture.h"

namespace soundtest {

// The id of a sound's, bank's or group's name.
inline Halvoran::Crc32 Id(const char* name) { return Halvoran::Crc32(name); }

}  // namespace soundtest

class SoundTest : public DiscFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "sound/sfx.fev" (events: 0 "hum", a looping 2-D tone in group
  // "ambience"; 1 "bang", a 3-D tone of mBangSeconds with distances 2 to 20, 2
  // "chord" and 3 "line", half a second, in group "effects"; 4 "boom", noise
  // of 0.3 s in group "cutscene", which is not static) and the descriptor file
  // "sound.ddf" (settings with the four groups and a ducker of dialog over
  // music and sfx; the bank "sfx" always loaded; the sounds "hum" (music),
  // "bang" and "chord" (sfx), "line" (dialog), "click" (sfxui, event 2),
  // "boom" (sfx)).
  void WriteDisc();
  // Half a second; a test on the null device, which mixes in real time, makes
  // it last seconds so that it still plays once a slow machine has set it up.
  float mBangSeconds = 0.5f;
  // What the tests of playback, voice-over, scripts and music add to it: the
  // sample bank "sound/fx.wii" (always loaded: 0 "step", noise of 0.2 s; 1
  // "bell", 880 Hz for 0.3 s, 3-D; 2 "drone", noise of 0.5 s), music files of
  // their own "music/theme.wii" (the sample tune, 3 s, WAV), "music/sting.wii" (a
  // short tune, 0.5 s) and "music/calm.wii" (a tone, 0.6 s), the voice-over
  // banks of mission "m01" ("m01/vo/vo_eng.wii" and "vo_ger.wii", each with
  // sound 0 of 0.3 s), and kMoreDescriptors naming them.
  void WriteMoreDisc();
  // WriteDisc, WriteMoreDisc, Mount, both descriptor texts, Init and a frame.
  void StartFullGame();
  // Mounts the disc and reads the descriptor text (which makes the manager).
  void LoadDescriptors(const std::string& text);
  // WriteDisc, Mount, the descriptors of the disc, then Init.
  void StartGame();
  // The output the manager runs on from its next use. The manager lives
  // until the program ends, so one that an earlier test started on another
  // output goes now, as it would at exit, and the next use makes it anew.
  static void UseOutput(host::audio::Output output);
  // Ends the manager as the program's exit would, with the banks it keeps
  // loaded: a test program whose later cases need the stream memory those
  // banks hold (in tiny heaps) ends it after its sound cases.
  static void EndManager();

  // One frame: the kit's thread done with its work, dt of sound mixed, then
  // the manager's Update(dt), the music manager's and, when the script
  // manager runs, the scripts' frame.
  static void Frame(float dt = 0.1f);
  // Frames of dt until cond holds (at most `limit`); true when it did.
  template <class Cond>
  static bool FramesUntil(Cond cond, int limit = 100, float dt = 0.1f) {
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
// The descriptors of WriteMoreDisc's files: the bank "fx"; the sounds "step",
// "bell" (fall-off 2 to 30) and "drone" (looping) of "fx", "nofile" (a file
// that is not there) in "sfx"; "theme", "sting" and "calm" in "music"; "hello"
// (sound 0 of the voice-over bank) in "dialog".
extern const char* const kMoreDescriptors;

// The fixture with the script manager running: the sound manager's and the
// music manager's script tables are published, and Talmyr source can be
// loaded and called. "soundlog(...)" appends its arguments, as text joined by
// blanks, to Log().
class SoundScriptTest : public SoundTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static bool Load(const std::string& source);
  // Calls the global function with the arguments; the result (nil when none).
  static VM::VarType Run(const char* name, std::initializer_list<VM::VarType> args = {});
  // table:name(args...) of the global table `globalId`, as a script's method
  // call makes it; the result (nil when none).
  static VM::VarType Method(u32 globalId, const char* name, const std::vector<VM::VarType>& args);
  static std::vector<std::string>& Log();
  static VM::VarType Name(const char* name);  // the name id, as a script's 'name'
  static VM::VarType Number(float f);
  static VM::VarType Bool(bool b);

  static constexpr int kResult = 40;
};
