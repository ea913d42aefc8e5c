// The music manager: the game's music, played as streamed sounds of the sound
// table (normally single-file sounds of the "music" group) through at most two
// emitters: the current music and, during a cross-fade, the incoming one.
//
// States: idle (nothing queued, no emitter) -> queued (a name waits) ->
// fading (the old music's volume falls; with cross-fade the incoming one's
// rises) -> playing (one emitter) -> when it ends: a looping music is queued
// again, a one-shot piece returns to the main music it interrupted, and a
// playlist picks its next entry after a random wait. Flush(1) and
// StartNewPlaylist go back to idle. While the mission is not running
// (mvIsMissionStarted 0) nothing changes and the emitters play on.
//
// A static class: the game creates it when it loads, updates it every frame
// after the sound manager, and scripts drive it through the global "musicmgr".
#pragma once

#include "host/types.h"

namespace VM {
struct VMObject;
}

namespace Halvoran::Sound {
class SoundEmitter;
}

class MusicMgr {
 public:
  static constexpr int kMaxPlaylistEntries = 8;
  static constexpr u32 kScriptGlobalId = 0x74231232;  // "musicmgr"
  static constexpr float kDefaultFadeRate = 4.0f;    // a rate of -1 means this (a quarter second)
  static constexpr float kInitialFadeSeconds = 4.0f;

  static void Create();
  // Stops and releases both emitters.
  static void Destroy();
  // Queues a music (a name id; loop 0 for a one-shot piece) to come in at
  // `rate` of the fade per second (-1: 4 per second).
  static void PlayMusic(int name, int loop, float rate);
  // Stops and releases both emitters; with reset also forgets the music.
  static void Flush(int reset);
  static void Update(float dt);
  // Appends an entry while there are fewer than 8.
  static void AddToPlaylist(int name);
  // Starts over with a playlist (its entries added after) unless the music
  // playing is one of the entries already.
  static void StartNewPlaylist(int loop);

  // The script table "musicmgr" (when the game world is made) and the end of
  // its class table (when it goes).
  static void RegisterTalmyrInterface();
  static void DestroyTalmyrClass();
  static void DPlayMusic(int nArgs, int retSlot);
  static void DStopMusic(int nArgs, int retSlot);
  static void DIsPlaying(int nArgs, int retSlot);

  static int smCurrentMusic;
  static int smMainMusic;
  static int smMusicOnQueue;
  static int smQueueMusicWillLoop;
  static Halvoran::Sound::SoundEmitter* smMusicID;
  static Halvoran::Sound::SoundEmitter* smXFadeID;
  static int smXfade;
  static float smFadeValue;
  static float smFadeTime;
  static float smAbortXfade;
  static int smaPlaylist[kMaxPlaylistEntries];
  static int smnPlaylistEntries;
  static float smvTimeBetweenEntries;
  static float smvMinTimeBetweenEntries;
  static float smvMaxTimeBetweenEntries;
  static int m_initialPlay;
  static int mvIsMusicReady;
  static int mvIsMissionStarted;

 private:
  static Halvoran::Sound::SoundEmitter* NewEmitter(int name, void (*onDelete)(void*));
  static void StopAndRelease(Halvoran::Sound::SoundEmitter* emitter);
  static void MusicEmitterDeleteCB(void* context);
  static void FadeEmitterDeleteCB(void* context);
  static void UpdateQueue(float dt);
  static void UpdatePlaylist(float dt);
};

extern VM::VMObject* MusicMgr_pClassTable;
