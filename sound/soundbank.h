// A sound bank: one file of sound data on the disc, either an event project
// ("<file>.fev") or a sample bank ("<file>.wii") whose sounds are sub-sounds.
// The manager keeps the banks in least-recently-loaded order, loads them on
// request within its memory budget and reloads them after disc errors.
//
// Swap groups: an event project's non-static event groups are loaded and
// freed on request of the game (SoundMgr::HandleEventGroup). While one loads
// the bank's swap-group state is kSwapLoading; once its data has arrived a
// script function given with the request is called (through the delayed-call
// queue) and the state is idle again.
//
// Disc errors. A bank that meets a disc it cannot read is sent into recovery:
// while the manager reports a disc error it reloads itself, and once loaded
// again it ends the report it raised (kind 2 for a sample bank, 3 for an event
// project). A swap group whose data cannot be read reports kind 3 and loads
// again until it can.
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/types.h"

namespace FMOD {
class EventGroup;
class EventProject;
class Sound;
}  // namespace FMOD

namespace VM {
struct VMObject;
}

namespace Halvoran::Sound {

class SoundMgr;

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
  // Releases the data (a swap group still loading is forgotten with it, its
  // callback not called).
  void Free();
  // Marks a swap group of the project as loading; `callback` (a script
  // function, or null) is called once its data has arrived. A request still
  // waiting is replaced.
  void LoadSwapGroupData(FMOD::EventGroup* group, VM::VMObject* callback);
  // Sends the bank into recovery: it reloads while a disc error is reported.
  void GotoDvdErrorStateAndReload();
  // Each frame: disc-error recovery, the progress of a load and of a swap group.
  void Update();

  Crc32 GetName() const { return mName; }
  State GetState() const { return static_cast<State>(mvState); }
  int GetRefCount() const { return mnRefCount; }
  u32 GetFileSize() const { return mvFileSize; }
  bool IsStreamed() const { return mvStreamed != 0; }
  // The bank's file is missing or damaged: its open failed for a reason other
  // than the disc, and it is not loaded again.
  bool IsRefused() const { return mbRefused; }
  bool IsAlwaysLoaded() const { return mvAlwaysLoaded != 0; }
  bool IsEventProject() const { return mvEventProject != 0; }
  s8 GetSwapGroupState() const { return mvSwapGroupState; }
  s8 GetDiscErrorStep() const { return mvDiscErrorStep; }
  FMOD::EventProject* GetEventProject() const { return mpEventProject; }
  FMOD::Sound* GetSampleBank() const { return mpSampleBank; }
  // Changes whenever the sample bank handle is replaced or released: its
  // sub-sounds taken under another serial are gone.
  u32 GetSampleBankSerial() const { return mvSampleBankSerial; }
  FMOD::EventGroup* GetSwapGroup() const { return mpSwapGroup; }
  const char* GetFolder() const { return maFolder; }
  const char* GetFileName() const { return maFileName; }

 private:
  // The kit calls of a load: the project with its static groups, or the sample bank.
  int LoadEventProject();
  int CreateSampleBank();
  void ReleaseSampleBank();
  void MakePath(char* path, int size) const;
  void UpdateDiscError(SoundMgr* mgr);
  void UpdateLoad(SoundMgr* mgr);
  void UpdateSwapGroup(SoundMgr* mgr);
  void SetSwapCallback(VM::VMObject* callback);
  // The load that made the bank count one reference more, once per load.
  void CountLoad();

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
  VM::VMObject* mpSwapCallback = nullptr;  // locked while held
  FMOD::EventGroup* mpSwapGroup = nullptr;
  bool mbInRecovery = false;
  bool mbFileMissing = false;      // neither its project nor its sample bank is on the disc
  bool mbLoadCounted = false;  // the current load has raised the reference count
  bool mbRefused = false;
  u32 mvSampleBankSerial = 0;
};

}  // namespace Halvoran::Sound
