// The sound manager: the one object the game plays sound through. It owns the
// audio kit and the sound heap every allocation of the sound layer comes from,
// the banks, the table of sounds, every live emitter, the four groups and the
// duckers, the listeners it passes to the kit, and the reporting of disc read
// failures that the sound layer detects.
//
// Life: made on first use (the singleton, longevity 9); Init once when the
// game starts; Update every frame with the frame time; StopAll when the title
// ends; Flush when the game world goes (after it Update does nothing until the
// next Init); deleted at exit. Main thread only.
#pragma once

#include "core/crc32.h"
#include "core/singleton.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct DynArray;
struct HashTab;

namespace VM {
struct VMObject;
}

namespace FMOD {
class EventSystem;
class System;
}  // namespace FMOD

namespace Halvoran::Sound {

class SoundBank;
class SoundDucker;
class SoundEmitter;
class SoundGroup;
class SoundInfo;
class SoundListener;
struct SoundSettingsDesc;

class SoundMgr : public HeapAllocated {
 public:
  static constexpr u32 kLongevity = 9;
  static constexpr u32 kHeapSize = 0x340000;     // "FMOD Sound - Heap", in the second memory area
  static constexpr u32 kKitPoolSize = 0x300000;  // of it, the audio kit's own memory
  static constexpr int kMaxChannels = 32;
  static constexpr int kGroupSlots = 4;
  static constexpr u32 kFirstFreeGroupSlot = 4;
  static constexpr u32 kVoiceBankId = 0xE7FB583B;  // the voice-over bank: "voice"
  static constexpr u32 kScriptGlobalId = 0x2712F51F;  // "soundmgr"

  // Disc-error kinds: what failed to read.
  enum DiscErrorKind : int {
    kDiscErrorNone = 0,
    kDiscErrorStream = 1,     // a single-file stream
    kDiscErrorBank = 2,       // a sound of a sample bank, or a sample bank
    kDiscErrorEventData = 3,  // event data of an event project
  };

  enum ReverbType : int { kReverbOff = 0, kReverbOn = 1 };
  enum OutputMode : int { kOutputStereo = 0, kOutputMono = 1, kOutputSurround = 2 };

  using DeleteCallback = void (*)(void* context);
  using DVDErrorCallback = void (*)(int status, void* context);

  struct FadingEmitter {
    float target;
    float rate;  // volume per second, negative when falling
    bool stop;   // stop the emitter when the target is reached
  };

  SoundMgr();
  ~SoundMgr();
  SoundMgr(const SoundMgr&) = delete;
  SoundMgr& operator=(const SoundMgr&) = delete;

  // The singleton (made on first use; null only when the engine heap is full).
  static SoundMgr* Instance();
  // The singleton when it exists, without making it.
  static SoundMgr* GetIfCreated() { return spSoundMgr; }
  // Told of every start of an emitter, with its sound's name id (a trace
  // listens); one observer, null for none.
  using StartedFn = void (*)(Crc32 name);
  static void SetStartedObserver(StartedFn fn) { spStartedObserver = fn; }
  static void NoteStarted(Crc32 name) {
    if (spStartedObserver != nullptr) spStartedObserver(name);
  }

  // Reads the "soundsettings" record, loads the always-loaded banks and makes
  // the groups and duckers the settings name.
  void Init();
  void Update(float dt);

  // Sounds (the table of sound infos).
  SoundInfo* GetSoundInfo(Crc32 name) const;
  // Adds a sound of a bank (index: an event of an event project, or a sound of
  // a sample bank); a name already in the table keeps its first entry.
  void AddSound(Crc32 name, u32 index, Crc32 group, Crc32 bank, int loop, Crc32 subtitle, float falloffStart,
                float falloffEnd);
  // Adds a sound that is a file of its own (index -1): fileId is the name id of
  // its file's name, file the name itself.
  void AddSingleFsbSound(Crc32 name, u32 index, Crc32 group, Crc32 fileId, const char* file, int loop, Crc32 subtitle,
                         float falloffStart, float falloffEnd);

  // Emitters. A new emitter has not started; null when the sound is unknown or
  // not ready (its group missing, its bank not loaded).
  SoundEmitter* CreateEmitter(Crc32 name, DeleteCallback onDelete, void* context, int autoRelease);
  SoundEmitter* CreateEmitter(Crc32 name, const Math::Vector3& position, DeleteCallback onDelete, void* context,
                              int autoRelease);
  // Fire and forget.
  void Play(Crc32 name);
  void Play(Crc32 name, const Math::Vector3& position);
  // Fire and forget through the speaker of remote `channel` (0 to 3); a
  // looping sound plays normally.
  void PlaySoundOnRemote(Crc32 name, int channel);
  // Forgets and deletes an emitter (null is ignored).
  void ReleaseEmitter(SoundEmitter* emitter);
  // Starts or replaces a volume ramp of the emitter; the caller sets its fading flag.
  void FadeEmitter(SoundEmitter* emitter, float target, float rate, bool stop);
  // Stops and deletes every emitter, and stops the music.
  void StopAll();
  // StopAll, then deletes every bank, group, ducker and sound info.
  void Flush();

  // Pauses every group (all != 0) or every group but "sfxui"; pauses nest.
  void PauseAllSounds(int all);
  // Undoes one PauseAllSounds; the last one resumes every group.
  void ResumeAllSounds();

  // Groups.
  void RegisterGroup(Crc32 name, const char* category);
  // The bits of the registered groups that the text names (words between
  // blanks and '|').
  u32 GetGroupBit(const char* text) const;
  SoundGroup* GetGroupByBit(u32 bit) const;
  SoundGroup* GetGroupByName(Crc32 name) const;
  void SetGroupVolume(u32 mask, float volume);
  void SetGlobalVolumeFactor(float factor);
  void ResumeGroup(u32 mask);
  void EnableDucking(int enable);
  // Calls fn(slot) for each registered group in the mask, lowest bit first.
  template <class Fn>
  void GroupMaskBitCallback(u32 mask, Fn fn) const {
    u32 m = mask & mvRegisteredGroupMask;
    while (m != 0) {
      const u32 b = m & (~m + 1);
      fn(SlotOfBit(b));
      m ^= b;
    }
  }
  void SetGroupVolumeCB(float volume, u32 slot);
  void PauseGroupCB(u32 slot);
  void ResumeGroupCB(u32 slot);

  // Listeners: the first one found is listener 0 of the kit.
  void AddListener(SoundListener* listener);
  void RemoveListener(SoundListener* listener);

  // Banks.
  void AddBank(Crc32 name, bool streamed, bool alwaysLoaded, const char* folder, const char* file);
  void LoadBank(Crc32 name);
  void UnloadBank(Crc32 name);
  SoundBank* GetBank(Crc32 name) const;
  // 0 while a swap group of an event project is loading, else 1.
  int IsAllSwpBankLoaded() const;
  // Loads (load != 0) or frees the non-static event group `group` of the
  // first event project; group 0 frees every non-static group. A loaded
  // group's callback (a script function, or null) is called once its data
  // has arrived.
  void HandleEventGroup(int group, int load, VM::VMObject* callback);

  // Voice-over: the bank "<root>/vo/vo_<language>.wii" of the current
  // mission (language codes in g_VoStrings), replacing the one before.
  void LoadCurrentVO();
  // 0 while the voice-over bank exists and is not loaded, else 1.
  int IsVOLoaded() const;

  // Kept for the options code and the reverb zones; they change nothing.
  void SetReverbEffect(ReverbType, float) {}
  void SetOutputMode(OutputMode) {}

  // Disc-error reporting.
  void SetDVDErrorCB(DVDErrorCallback callback, void* context);
  // The handler is called at once, or, when the report comes from inside
  // the update's walks over the emitter tables, right after the walk: the
  // handler may run a script that releases an emitter the walk would visit.
  void CallDVDError(int kind);
  void CancelDVDError(int kind);
  int IsInDVDError() const { return mvDVDErrorKind; }

  // The script table "soundmgr": the class table is made once, and a new
  // global "soundmgr" each call. Does nothing while there is no script
  // machine (the game calls it again once there is one).
  void InitTalmyrClass();
  // Forgets the class table; before the script machine goes.
  static void DestroyTalmyrClass();

  // The natives of "soundmgr".
  static void DPlayAndDie(int nArgs, int retSlot);
  static void DStop(int nArgs, int retSlot);
  static void DCreateEmitter(int nArgs, int retSlot);
  static void DEnableDucking(int nArgs, int retSlot);
  static void DHandleEventGroup(int nArgs, int retSlot);
  static void DPlayOnRemote(int nArgs, int retSlot);

  // Mission folder of the voice-over bank.
  void SetVoiceOverRoot(const char* folder) { mpVoiceOverRoot = folder; }
  const char* GetVoiceOverRoot() const { return mpVoiceOverRoot; }

  Heap* GetHeap() const { return mpHeap; }
  FMOD::EventSystem* GetEventSystem() const { return mpEventSystem; }
  FMOD::System* GetSystem() const { return mpSystem; }
  const SoundSettingsDesc* GetSettings() const { return mpSettings; }
  int IsInitialised() const { return mvInitialised; }
  int GetPauseCount() const { return mnPauseCount; }
  u32 GetGroupCount() const { return mnGroupCount; }
  u32 GetRegisteredGroupMask() const { return mvRegisteredGroupMask; }
  u32 GetBankMemoryInUse() const { return mvBankMemoryInUse; }
  void AddBankMemory(s32 bytes) { mvBankMemoryInUse += static_cast<u32>(bytes); }
  int GetNumBanks() const;
  SoundBank* GetBankAt(int i) const;
  int GetNumEmitters() const;
  const FadingEmitter* GetFade(const SoundEmitter* emitter) const;

 private:
  static u32 SlotOfBit(u32 bit);
  void RemoveFade(SoundEmitter* emitter);
  void DeleteEmitter(SoundEmitter* emitter);
  SoundEmitter* NewEmitter(Crc32 name, const Math::Vector3* position, DeleteCallback onDelete, void* context,
                           int autoRelease);
  void DeleteAllEmitters(HashTab* set);
  void UpdateListener();
  void UpdateEmitters();
  void UpdateFades(float dt);
  // HashTab_Call over an emitter table; disc-error calls made during it wait
  // until it ends.
  void WalkEmitters(HashTab* table, void (*fn)(HashTab*, u32, void*, void*), void* user);
  void ReportDVDError(s32 status);
  void MoveBankToEnd(SoundBank* bank);
  void RemoveBank(SoundBank* bank);

  Heap* mpHeap = nullptr;
  int mvInitialised = 0;
  const SoundSettingsDesc* mpSettings = nullptr;
  u32 mnNextFreeGroupSlot = kFirstFreeGroupSlot;
  u32 mvRegisteredGroupMask = 0;
  HashTab* mpListeners = nullptr;          // arena offset → SoundListener*
  HashTab* mpSoundTable = nullptr;         // name id → SoundInfo*
  DynArray* mpBanks = nullptr;             // SoundBank*, least recently loaded first
  HashTab* mpOwnedEmitters = nullptr;      // arena offset → SoundEmitter*
  HashTab* mpAutoReleaseEmitters = nullptr;
  HashTab* mpFadingEmitters = nullptr;     // arena offset of the emitter → FadingEmitter*
  u32 mnGroupCount = 0;
  SoundGroup* mapGroups[kGroupSlots] = {};
  DynArray* mpDuckers = nullptr;           // SoundDucker*
  u32 mvBankMemoryInUse = 0;
  s16 mnPauseCount = 0;
  FMOD::System* mpSystem = nullptr;
  FMOD::EventSystem* mpEventSystem = nullptr;
  const char* mpVoiceOverRoot = nullptr;
  DVDErrorCallback mpDVDErrorCB = nullptr;
  void* mpDVDErrorContext = nullptr;
  int mvDVDErrorKind = kDiscErrorNone;
  int mnWalks = 0;  // emitter-table walks under way
  static constexpr int kMaxDeferredDVDErrors = 4;
  s32 maDeferredDVDErrors[kMaxDeferredDVDErrors] = {};
  int mnDeferredDVDErrors = 0;
  DynArray* mpDoomed = nullptr;  // emitters an update is about to delete (kept to avoid allocating each frame)
  void* mpKitPool = nullptr;

  static SoundMgr* spSoundMgr;
  static StartedFn spStartedObserver;
};

using SoundMgrSingleton = Singleton<SoundMgr, SoundMgr::kLongevity>;

// The voice-over language codes by the game's language index.
extern const char* const g_VoStrings[10];
// The class table of "soundmgr" (built once, kept while the script machine lives).
extern VM::VMObject* SoundMgr_pClassTable;

// Pushes the sound heap for the scope of an allocating operation.
class SoundHeapScope {
 public:
  explicit SoundHeapScope(Heap* heap) : mPushed(heap != nullptr) {
    if (mPushed) Mem_SetHeap(heap);
  }
  ~SoundHeapScope() {
    if (mPushed) Mem_SetHeap(nullptr);
  }
  SoundHeapScope(const SoundHeapScope&) = delete;
  SoundHeapScope& operator=(const SoundHeapScope&) = delete;

 private:
  bool mPushed;
};

}  // namespace Halvoran::Sound
