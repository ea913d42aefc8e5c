// The music manager's state machine: the queue, fades and cross-fades, loops,
// the return to the main music after a one-shot piece, and the playlist.
#include "sound/musicmgr.h"

#include <cstdlib>

#include "sound/soundemitter.h"
#include "sound/soundmgr.h"

using Halvoran::Crc32;
using Halvoran::Sound::SoundEmitter;
using Halvoran::Sound::SoundMgr;

int MusicMgr::smCurrentMusic = 0;
int MusicMgr::smMainMusic = 0;
int MusicMgr::smMusicOnQueue = 0;
int MusicMgr::smQueueMusicWillLoop = 0;
SoundEmitter* MusicMgr::smMusicID = nullptr;
SoundEmitter* MusicMgr::smXFadeID = nullptr;
int MusicMgr::smXfade = 1;
float MusicMgr::smFadeValue = 0.0f;
float MusicMgr::smFadeTime = 1.0f;
float MusicMgr::smAbortXfade = 0.0f;
int MusicMgr::smaPlaylist[kMaxPlaylistEntries] = {};
int MusicMgr::smnPlaylistEntries = 0;
float MusicMgr::smvTimeBetweenEntries = 0.0f;
float MusicMgr::smvMinTimeBetweenEntries = 0.0f;
float MusicMgr::smvMaxTimeBetweenEntries = 0.0f;
int MusicMgr::m_initialPlay = 0;
int MusicMgr::mvIsMusicReady = 0;
int MusicMgr::mvIsMissionStarted = 1;

void MusicMgr::Create() {
  smCurrentMusic = smMainMusic = smMusicOnQueue = 0;
  smQueueMusicWillLoop = 0;
  smMusicID = smXFadeID = nullptr;
  smFadeValue = 0.0f;
  smFadeTime = 1.0f;
  smXfade = 1;
  smAbortXfade = 0.0f;
  smnPlaylistEntries = 0;
  smvTimeBetweenEntries = smvMinTimeBetweenEntries = smvMaxTimeBetweenEntries = 0.0f;
  m_initialPlay = 0;
  mvIsMusicReady = 0;
  mvIsMissionStarted = 1;
}

void MusicMgr::Destroy() {
  StopAndRelease(smMusicID);
  StopAndRelease(smXFadeID);
}

void MusicMgr::MusicEmitterDeleteCB(void*) { smMusicID = nullptr; }

void MusicMgr::FadeEmitterDeleteCB(void*) { smXFadeID = nullptr; }

SoundEmitter* MusicMgr::NewEmitter(int name, void (*onDelete)(void*)) {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  if (mgr == nullptr) return nullptr;
  SoundEmitter* emitter = mgr->CreateEmitter(Crc32::FromValue(static_cast<u32>(name)), onDelete, nullptr, 0);
  if (emitter != nullptr) emitter->Start();
  return emitter;
}

// Stopped and deleted at once (its delete callback clears its static): the
// music stops without a fade.
void MusicMgr::StopAndRelease(SoundEmitter* emitter) {
  if (emitter == nullptr) return;
  emitter->Stop();
  emitter->Release();
}

void MusicMgr::PlayMusic(int name, int loop, float rate) {
  if (name == smCurrentMusic || name == smMusicOnQueue || name == smMainMusic) return;
  if (loop) {
    m_initialPlay = 1;
    // During a one-shot piece the new music only replaces the one to return to.
    if (smMainMusic != 0) {
      smMainMusic = name;
      return;
    }
  } else if (smMainMusic != 0) {
    smCurrentMusic = smMainMusic;
    smMainMusic = 0;
  }
  smMusicOnQueue = name;
  smQueueMusicWillLoop = loop;
  smFadeTime = rate == -1.0f ? kDefaultFadeRate : rate;
  // A cross-fade under way is aborted: both volumes fall, then the newest
  // queued music starts afresh.
  if (smXFadeID != nullptr) smAbortXfade = 0.01f;
}

void MusicMgr::Flush(int reset) {
  StopAndRelease(smMusicID);
  StopAndRelease(smXFadeID);
  if (!reset) return;
  smCurrentMusic = smMainMusic = smMusicOnQueue = 0;
  smFadeValue = 0.0f;
  smQueueMusicWillLoop = 0;
  smnPlaylistEntries = 0;
  mvIsMusicReady = 0;
  mvIsMissionStarted = 1;
}

void MusicMgr::AddToPlaylist(int name) {
  if (smnPlaylistEntries < kMaxPlaylistEntries) smaPlaylist[smnPlaylistEntries++] = name;
}

void MusicMgr::StartNewPlaylist(int loop) {
  for (int i = 0; i < smnPlaylistEntries; ++i) {
    if (smaPlaylist[i] == smCurrentMusic) return;  // it plays on
  }
  StopAndRelease(smMusicID);
  StopAndRelease(smXFadeID);
  smCurrentMusic = smMainMusic = smMusicOnQueue = 0;
  smFadeValue = 0.0f;
  smQueueMusicWillLoop = loop;
}

// Step 1: a queued music fades the current one out (and, with cross-fade, its
// own emitter in) and takes over once the fade is through.
void MusicMgr::UpdateQueue(float dt) {
  if (smXfade && smMusicID != nullptr && smXFadeID == nullptr) smXFadeID = NewEmitter(smMusicOnQueue, FadeEmitterDeleteCB);
  if (smAbortXfade == 0.0f) {
    smFadeValue += smFadeTime * dt;
  } else {
    smAbortXfade += smFadeTime * dt;
    if (smAbortXfade > smFadeValue && smAbortXfade > 1.0f - smFadeValue) smAbortXfade = 1.0f;
  }
  if (smFadeValue >= 1.0f || smAbortXfade >= 1.0f) {
    StopAndRelease(smMusicID);
    if (smAbortXfade > 0.0f) {
      smAbortXfade = 0.0f;
      smFadeValue = 1.0f;
      StopAndRelease(smXFadeID);
    }
  }
  if (smMusicID != nullptr) {
    const float out = 1.0f - smFadeValue - smAbortXfade;
    smMusicID->SetVolume(out > 0.0f ? out : 0.0f);
    if (smXFadeID != nullptr) {
      const float in = smFadeValue - smAbortXfade;
      smXFadeID->SetVolume(in > 0.0f ? in : 0.0f);
    }
    return;
  }
  // The old music is gone: the queued one becomes the current one.
  smFadeValue = 0.0f;
  smMainMusic = smQueueMusicWillLoop ? 0 : smCurrentMusic;  // a one-shot returns to it
  smCurrentMusic = smMusicOnQueue;
  smMusicOnQueue = 0;
  if (smXFadeID != nullptr) {
    // The incoming emitter keeps the volume it has reached. Its delete
    // callback must now clear the music emitter's static, not the other.
    smMusicID = smXFadeID;
    smXFadeID = nullptr;
    smMusicID->SetDeleteCallback(MusicEmitterDeleteCB, nullptr);
  } else {
    smMusicID = NewEmitter(smCurrentMusic, MusicEmitterDeleteCB);
    mvIsMusicReady = 0;
  }
}

// Step 7: with nothing playing, the playlist picks its next entry once the
// random wait has run out.
void MusicMgr::UpdatePlaylist(float dt) {
  if (smnPlaylistEntries <= 0) return;
  smvTimeBetweenEntries -= dt;
  if (smvTimeBetweenEntries > 0.0f) return;
  int pick = std::rand() % smnPlaylistEntries;
  while (smaPlaylist[pick] == smCurrentMusic && smnPlaylistEntries >= 2) pick = std::rand() % smnPlaylistEntries;
  if (smaPlaylist[pick] != smCurrentMusic) {
    PlayMusic(smaPlaylist[pick], smQueueMusicWillLoop, -1.0f);
  } else {
    // A playlist of one: its music again, from the start.
    StopAndRelease(smMusicID);
    smMusicID = NewEmitter(smCurrentMusic, MusicEmitterDeleteCB);
  }
  smvTimeBetweenEntries = smvMinTimeBetweenEntries +
                          (smvMaxTimeBetweenEntries - smvMinTimeBetweenEntries) * 0.0001f *
                              static_cast<float>(std::rand() % 10001);
}

void MusicMgr::Update(float dt) {
  if (!mvIsMissionStarted) return;
  if (smMusicOnQueue != 0) UpdateQueue(dt);

  // Step 2.
  SoundEmitter* const polled = smMusicID;
  const int started = polled != nullptr ? polled->IsStarted() : 0;
  const int playing = polled != nullptr ? polled->IsPlaying() : 0;
  bool replaced = false;

  // Step 3: the music has begun; the first after a looping PlayMusic fades in.
  if (!mvIsMusicReady && polled != nullptr && started) {
    mvIsMusicReady = 1;
    if (m_initialPlay) {
      polled->SetVolume(0.0f);
      polled->FadeTo(1.0f, kInitialFadeSeconds);
      m_initialPlay = 0;
    } else {
      polled->SetVolume(1.0f);
    }
  }

  // Step 4: a looping music that has ended is queued again (next frame restarts it).
  if (polled != nullptr && started && !playing && smQueueMusicWillLoop && smMusicOnQueue == 0) {
    smMusicOnQueue = smCurrentMusic;
    polled->Release();
    replaced = true;
  }

  // Step 5: a one-shot piece has ended: back to the main music.
  if (smMainMusic != 0 && (smMusicID == nullptr || (!replaced && started && !playing))) {
    if (smMusicID != nullptr) smMusicID->Release();
    smMusicID = NewEmitter(smMainMusic, MusicEmitterDeleteCB);
    smCurrentMusic = smMainMusic;
    smMainMusic = 0;
    replaced = true;
  }

  // Step 6: a music still to start or still playing holds the playlist back.
  if (smMusicID != nullptr && (replaced || !started || playing)) return;
  UpdatePlaylist(dt);
}
