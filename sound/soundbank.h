// A sound bank: one file of sound data on the disc, either an event project
// ("<file>.fev") or a sample bank ("<file>.wii") whose sounds are sub-sounds.
// The manager keeps the banks in least-recently-loaded order, loads them on
// request within its memory budget and reloads them after disc errors.
//
// STANDIN for the swap event groups of the banks (loading and freeing
// non-static event groups on request, their callbacks, and waiting for them):
// not built yet; swap-group state stays idle.
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/types.h"

namespace FMOD {
class EventProject;
class Sound;
}  // namespace FMOD

namespace Halvoran::Sound {

class SoundBank : public HeapAllocated {
 public:
  static constexpr int kFolderSize = 19;    // at most 18 characters
  static constexpr int kFileNameSize = 13;  // base name of at most 8, and ".fev" or ".wii"
  static constexpr int kMaxBaseName = 8;

  enum State : s8 { kStateNotLoaded = 0, kStateLoading = 1, kStateLoaded = 2 };
  enum SwapGroupState : s8 { kSwapLoading = 10, kSwapIdle = 11 };
  enum DiscErrorStep : s8 { kReloadPending = 0, kReloaded = 1 };

  // The event project is taken when "<folder>/<file>.fev" exists, else the
  // sample bank "<folder>/<file>.wii"; the file's size is measured now.
  SoundBank(Crc32 name, bool streamed, bool alwaysLoaded, const char* folder, const char* file);
  ~SoundBank();
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  // Starts loading when not loaded.
  void Load();
  // Loads again after a disc error; the kit's result (0: done).
  int Reload();
  // One load fewer (when loaded).
  void Unload();
  // Releases the data.
  void Free();
  void GotoDvdErrorStateAndReload() { mvDiscErrorStep = kReloadPending; }
  // Each frame: disc-error recovery and the progress of a load.
  void Update();

  Crc32 GetName() const { return mName; }
  State GetState() const { return static_cast<State>(mvState); }
  int GetRefCount() const { return mnRefCount; }
  u32 GetFileSize() const { return mvFileSize; }
  bool IsStreamed() const { return mvStreamed != 0; }
  bool IsAlwaysLoaded() const { return mvAlwaysLoaded != 0; }
  bool IsEventProject() const { return mvEventProject != 0; }
  s8 GetSwapGroupState() const { return mvSwapGroupState; }
  s8 GetDiscErrorStep() const { return mvDiscErrorStep; }
  FMOD::EventProject* GetEventProject() const { return mpEventProject; }
  FMOD::Sound* GetSampleBank() const { return mpSampleBank; }
  const char* GetFolder() const { return maFolder; }
  const char* GetFileName() const { return maFileName; }

 private:
  // The kit calls of a load: the project with its static groups, or the sample bank.
  int LoadEventProject();
  int CreateSampleBank();
  void MakePath(char* path, int size) const;

  char maFolder[kFolderSize] = {};
  char maFileName[kFileNameSize] = {};
  u32 mvFileSize = 0;
  FMOD::Sound* mpSampleBank = nullptr;
  FMOD::EventProject* mpEventProject = nullptr;
  Crc32 mName;
  s8 mnRefCount = 0;
  s8 mvState = kStateNotLoaded;
  s8 mvSwapGroupState = kSwapIdle;
  s8 mvDiscErrorStep = kReloaded;  // nothing to reload until a disc error sends it back
  int mvStreamed = 0;
  int mvAlwaysLoaded = 0;
  int mvEventProject = 0;
};

}  // namespace Halvoran::Sound
