// The script table "musicmgr": playmusic, stopmusic and isplaying. Argument
// errors go to the script error function and the native carries on with its
// defaults, except that without a name nothing is played.
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/soundemitter.h"
#include "sound/soundscript.h"

VM::VMObject* MusicMgr_pClassTable = nullptr;

namespace {

using Halvoran::Sound::SoundScript_ArgIs;

// A fade time of 0 switches in one frame.
constexpr float kInstantRate = 1000000000.0f;

}  // namespace

void MusicMgr::RegisterTalmyrInterface() {
  NativeClass::PublishGlobal(&MusicMgr_pClassTable, kScriptGlobalId, [](VM::VMObject* table) {
    DScriptMgr::AddClassFunction(table, "playmusic", "musicmgr_playmusic", -1, DPlayMusic, nullptr);
    DScriptMgr::AddClassFunction(table, "stopmusic", "musicmgr_stopmusic", 1, DStopMusic, nullptr);
    DScriptMgr::AddClassFunction(table, "isplaying", "musicmgr_isplaying", 2, DIsPlaying, nullptr);
  });
}

void MusicMgr::DestroyTalmyrClass() { NativeClass::Release(&MusicMgr_pClassTable); }

// playmusic(name [, isOneShot [, fadeSeconds [, crossFade]]]). Cross-fade is
// off unless the fourth argument says true.
void MusicMgr::DPlayMusic(int nArgs, int retSlot) {
  smXfade = 0;
  int name = 0;
  int loop = 1;
  float fadeTime = 4.0f;
  bool haveName = false;
  if (nArgs == 5) {
    if (SoundScript_ArgIs(nArgs, 4, VM::TYPE_BOOLEAN))
      smXfade = VM::Bool(nArgs, 4) ? 1 : 0;
    else
      VM::Error("musicmgr:playmusic parameter 4 must be a boolean (true or false)");
  }
  if (nArgs == 4 || nArgs == 5) {
    if (SoundScript_ArgIs(nArgs, 3, VM::TYPE_NUMBER))
      fadeTime = VM::Number(nArgs, 3);
    else
      VM::Error("musicmgr:playmusic parameter 3 music be a number");
  }
  if (nArgs >= 3 && nArgs <= 5) {
    if (SoundScript_ArgIs(nArgs, 2, VM::TYPE_BOOLEAN))
      loop = VM::Bool(nArgs, 2) ? 0 : 1;
    else
      VM::Error("musicmgr:playmusic parameter 2 music be boolean (true or false) [IsOneShot?]");
  }
  if (nArgs >= 2 && nArgs <= 5) {
    haveName = SoundScript_ArgIs(nArgs, 1, VM::TYPE_USERDATA);
    if (haveName)
      name = static_cast<int>(VM::Userdata(nArgs, 1));
    else
      VM::Error("musicmgr:playmusic: First parameter must be crc32 name of the music stream");
  } else {
    VM::Error("musicmgr:playmusic needs at least the name of the music stream as a parameter");
  }
  if (haveName) PlayMusic(name, loop, fadeTime == 0.0f ? kInstantRate : 1.0f / fadeTime);
  VM::ReturnNil(retSlot);
}

void MusicMgr::DStopMusic(int, int retSlot) {
  Flush(1);
  VM::ReturnNil(retSlot);
}

// isplaying(name): true while the music emitter plays that music.
void MusicMgr::DIsPlaying(int nArgs, int retSlot) {
  if (!SoundScript_ArgIs(nArgs, 1, VM::TYPE_USERDATA)) VM::Error("musicmgr:isplaying() - Param 1 must be a crc32");
  const int name = static_cast<int>(VM::Word(nArgs, 1));
  const bool playing = smMusicID != nullptr && smMusicID->IsPlaying() && smCurrentMusic == name;
  VM::ReturnBool(retSlot, playing ? 1 : 0);
}
