// The sound manager's life, its frame and its emitters.
#include "sound/soundmgr.h"

#include <cmath>
#include <cstring>

#include "core/dynarray.h"
#include "core/sniphash.h"
#include "core/snipsys_wii.h"
#include "host/arena.h"
#include "host/audio/audiokit.h"
#include "host/audio/audiooutput.h"
#include "host/os.h"
#include "sound/menucues.h"
#include "sound/musicmgr.h"
#include "sound/soundbank.h"
#include "sound/sounddesc.h"
#include "sound/soundemitter.h"
#include "sound/soundgroup.h"
#include "sound/soundinfo.h"
#include "sound/soundlistener.h"

namespace Halvoran::Sound {

namespace {

constexpr u32 kTableBuckets = 61;
constexpr u32 kSoundTableBuckets = 257;

// The tables take 32-bit keys, so an object is keyed by its arena offset, which UpdateFades turns
// back into a pointer. A later object at the same address would get the same key, so an entry has
// to go when its object does.
u32 KeyOf(const void* object) { return host::Arena_ToOffset(object); }

// The first entry HashTab_Call meets.
void* FirstValue(HashTab* table) {
  // HashTab_Call visits every entry, so the callback keeps the first value and ignores the rest.
  // An empty table gives null.
  void* first = nullptr;
  HashTab_Call(
      table,
      [](HashTab*, u32, void* value, void* user) {
        void** out = static_cast<void**>(user);
        if (*out == nullptr) *out = value;
      },
      &first);
  return first;
}

// Takes a snapshot of a table's values, so that the caller can delete objects without walking the
// table meanwhile.
void CollectValue(HashTab*, u32, void* value, void* user) { DynArray_Add(static_cast<DynArray*>(user), &value); }

}  // namespace

SoundMgr* SoundMgr::spSoundMgr = nullptr;
SoundMgr::StartedFn SoundMgr::spStartedObserver = nullptr;

SoundMgr* SoundMgr::Instance() { return SoundMgrSingleton::Instance(); }

SoundMgr::SoundMgr() {
  spSoundMgr = this;
  // Everything below lives in this heap. Without it the constructor stops here, and Init, StopAll
  // and Flush test mpHeap before they touch a table.
  mpHeap = Heap_NewInMem2(kHeapSize, "FMOD Sound - Heap", ALIGN_8);
  if (mpHeap == nullptr) {
    OSReport("SoundMgr: no memory for the sound heap; the game runs without sound\n");
    return;
  }
  // Makes the sound heap current for the rest of the constructor, so the tables, the lists and the
  // kit's pool are allocated from it.
  SoundHeapScope scope(mpHeap);
  mpListeners = HashTab_New(kTableBuckets);
  mpSoundTable = HashTab_New(kSoundTableBuckets);
  mpBanks = DynArray_New(sizeof(SoundBank*));
  mpOwnedEmitters = HashTab_New(kTableBuckets);
  mpAutoReleaseEmitters = HashTab_New(kTableBuckets);
  mpFadingEmitters = HashTab_New(kTableBuckets);
  mpDuckers = DynArray_New(sizeof(SoundDucker*));
  mpDoomed = DynArray_New(sizeof(SoundEmitter*));
  // Every allocation of the kit comes from this pool.
  mpKitPool = _Mem_AllocAlign(kKitPoolSize, ALIGN_32);
  // Each step of the chain runs only if the one before gave FMOD_OK, so result ends up holding the
  // first failure and the report below names it.
  FMOD_RESULT result = mpKitPool != nullptr
                           ? FMOD_Memory_Initialize(mpKitPool, static_cast<int>(kKitPoolSize), nullptr, nullptr,
                                                    nullptr, 0x100000)
                           : FMOD_ERR_MEMORY;
  if (result == FMOD_OK) result = FMOD_EventSystem_Create(&mpEventSystem);
  if (result == FMOD_OK) result = mpEventSystem->init(kMaxChannels, 0, nullptr, 4);
  if (result == FMOD_OK) result = mpEventSystem->getSystemObject(&mpSystem);
  // In the kit's order: doppler scale 1, 1000 units to the metre, roll-off scale 1.
  if (result == FMOD_OK) result = mpSystem->set3DSettings(1.0f, 1000.0f, 1.0f);
  if (result != FMOD_OK) {
    OSReport("SoundMgr: the audio kit did not start (result %d); the game runs without sound\n",
             static_cast<int>(result));
    // The system object belongs to the event system, so one release covers both. The null pointers
    // then mark the silent mode that the rest of the layer tests for.
    if (mpEventSystem != nullptr) mpEventSystem->release();
    mpEventSystem = nullptr;
    mpSystem = nullptr;
  }
  InitTalmyrClass();
}

SoundMgr::~SoundMgr() {
  // Emitters, banks and groups hold objects of the kit, so they are deleted while the kit is still
  // running.
  Flush();
  {
    // The scope has a block of its own so that it ends, and the sound heap stops being current,
    // before Heap_Delete below.
    SoundHeapScope scope(mpHeap);
    if (mpEventSystem != nullptr) {
      host::audio::ReportStats("at exit");
      // The menu's cues hold a project of this kit.
      MenuCues_Release();
      mpEventSystem->release();
    }
    mpEventSystem = nullptr;
    mpSystem = nullptr;
    // Takes the pool away from the kit: after the release, which still needs it, and before the
    // heap that holds it is deleted.
    FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
    HashTab_Delete(mpListeners);
    HashTab_Delete(mpSoundTable);
    HashTab_Delete(mpOwnedEmitters);
    HashTab_Delete(mpAutoReleaseEmitters);
    HashTab_Delete(mpFadingEmitters);
    DynArray_Delete(mpBanks);
    DynArray_Delete(mpDuckers);
    DynArray_Delete(mpDoomed);
  }
  // The kit's pool and every block of the layer go with the heap.
  if (mpHeap != nullptr) Heap_Delete(mpHeap);
  spSoundMgr = nullptr;
}

void SoundMgr::Init() {
  if (mpHeap == nullptr) return;
  SoundHeapScope scope(mpHeap);
  mvInitialised = 1;
  mpSettings = SoundDesc_FindSettings();

  // The always-loaded banks, in list order (loading reorders the list).
  const int numBanks = GetNumBanks();
  // Holds name ids and not list positions, because a LoadBank in the loop below may move a bank to
  // another position, and a walk by index could then skip one or load one twice.
  DynArray* names = DynArray_New(sizeof(u32));
  for (int i = 0; i < numBanks && names != nullptr; ++i) {
    const SoundBank* bank = GetBankAt(i);
    if (bank->IsAlwaysLoaded()) {
      const u32 id = bank->GetName().Value();
      DynArray_Add(names, &id);
    }
  }
  for (int i = 0; names != nullptr && i < DynArray_NumElements(names); ++i)
    LoadBank(Crc32::FromValue(*static_cast<u32*>(DynArray_Element(names, i))));
  DynArray_Delete(names);

  // The always-loaded banks are in by now. Without groups, though, SoundInfo::MakeReady fails and
  // NewEmitter returns null.
  if (mpSettings == nullptr) {
    OSReport("SoundMgr::Init: no \"soundsettings\" record; no groups or duckers are made\n");
    return;
  }
  // The count comes from a data record, so it is limited to the maximum before it is used as an
  // index. The ducker count is treated the same way.
  const u32 numGroups = mpSettings->numGroups < static_cast<u32>(kSettingsMaxGroups) ? mpSettings->numGroups.get()
                                                                                     : kSettingsMaxGroups;
  for (u32 i = 0; i < numGroups; ++i)
    RegisterGroup(Crc32::FromValue(mpSettings->groups[i].name), mpSettings->groups[i].category);
  const u32 numDuckers = mpSettings->numDuckers < static_cast<u32>(kSettingsMaxDuckers)
                             ? mpSettings->numDuckers.get()
                             : kSettingsMaxDuckers;
  // Runs after the groups are registered, since the ducker's constructor looks them up by bit and
  // leaves out those it does not find.
  for (u32 i = 0; i < numDuckers; ++i) {
    const SoundDuckerDesc& desc = mpSettings->duckers[i];
    // A record from a binary file may fill a text field to its end with no
    // terminator: the words are read from a terminated copy.
    char source[sizeof desc.source + 1] = {};
    char dest[sizeof desc.dest + 1] = {};
    std::memcpy(source, desc.source, sizeof desc.source);
    std::memcpy(dest, desc.dest, sizeof desc.dest);
    const u32 sourceMask = GetGroupBit(source);
    const u32 destinationMask = GetGroupBit(dest);
    auto* ducker = new SoundDucker(sourceMask, destinationMask, desc.factor, desc.attack, desc.release);
    if (ducker != nullptr) DynArray_Add(mpDuckers, &ducker);
  }
}

// The order matters. Duckers move before the groups read their levels, and banks are updated
// before the emitters that wait for them are polled. Fades come last, when the emitters deleted
// this frame have already lost theirs. Emitters that come or go during the emitter step reach the
// duckers only in the next frame.
void SoundMgr::Update(float dt) {
  if (!mvInitialised) return;
  SoundHeapScope scope(mpHeap);
  if (mpEventSystem != nullptr) mpEventSystem->update();
  for (int i = 0; i < DynArray_NumElements(mpDuckers); ++i)
    (*static_cast<SoundDucker**>(DynArray_Element(mpDuckers, i)))->Update(dt);
  for (SoundGroup* group : mapGroups) {
    if (group != nullptr) group->Update(dt);
  }
  for (int i = 0; i < GetNumBanks(); ++i) GetBankAt(i)->Update();
  UpdateListener();
  UpdateEmitters();
  UpdateFades(dt);
}

void SoundMgr::UpdateListener() {
  if (mpSystem == nullptr || HashTab_NumEntries(mpListeners) == 0) return;
  // The kit is given one listener, number 0. If several are registered, the order of the table
  // decides which one counts.
  const auto* listener = static_cast<const SoundListener*>(FirstValue(mpListeners));
  const Math::Vector3& p = listener->GetPosition();
  const Math::Vector3& v = listener->GetVelocity();
  const Math::Vector3& f = listener->GetForward();
  const Math::Vector3& u = listener->GetUp();
  const FMOD_VECTOR position = {p.x, p.y, p.z}, velocity = {v.x, v.y, v.z};
  const FMOD_VECTOR forward = {f.x, f.y, f.z}, up = {u.x, u.y, u.z};
  mpSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

// Steps 6 and 7 of the frame: owned emitters poll their pending starts;
// auto-release emitters that have started and stopped playing are deleted.
// Those are gathered first and deleted after the walk, since a deleted
// emitter's callback may release other emitters.
void SoundMgr::UpdateEmitters() {
  // Called for what the poll does, not for its result: this is where a pending start gets to play.
  // An owned emitter that has finished is kept until its owner releases it.
  WalkEmitters(
      mpOwnedEmitters, [](HashTab*, u32, void* value, void*) { static_cast<SoundEmitter*>(value)->IsStarted(); },
      nullptr);
  DynArray_Empty(mpDoomed);
  WalkEmitters(
      mpAutoReleaseEmitters,
      [](HashTab*, u32, void* value, void* user) {
        auto* emitter = static_cast<SoundEmitter*>(value);
        // IsPlaying is asked again after IsStarted because the poll may itself begin playback. A
        // start that was pending would answer not playing, then started, and without the second
        // question would be deleted in the frame it begins. One that is still waiting answers 0 to
        // IsStarted and stays.
        if (!emitter->IsPlaying() && emitter->IsStarted() && !emitter->IsPlaying())
          DynArray_Add(static_cast<DynArray*>(user), &emitter);
      },
      mpDoomed);
  for (int i = 0; i < DynArray_NumElements(mpDoomed); ++i) {
    SoundEmitter* emitter = *static_cast<SoundEmitter**>(DynArray_Element(mpDoomed, i));
    // A callback of an earlier deletion may have released this one. Only the pointer's value is
    // used for the lookup, so a deleted emitter is not read.
    if (HashTab_Find(mpAutoReleaseEmitters, KeyOf(emitter)) != emitter) continue;
    HashTab_Remove(mpAutoReleaseEmitters, KeyOf(emitter));
    DeleteEmitter(emitter);
  }
}

void SoundMgr::UpdateFades(float dt) {
  struct Step {
    SoundMgr* mgr;
    float dt;
  } step = {this, dt};
  WalkEmitters(
      mpFadingEmitters,
      [](HashTab* table, u32 key, void* value, void* user) {
        const Step& s = *static_cast<Step*>(user);
        auto* fade = static_cast<FadingEmitter*>(value);
        auto* emitter = static_cast<SoundEmitter*>(host::Arena_FromOffset(key));
        bool done = false;
        // A sound that ended by itself drops its fade. One that has not started yet goes on
        // fading, so it may begin at a lowered volume.
        if (emitter->IsStarted() && !emitter->IsPlaying()) {
          done = true;
        } else {
          // An infinite rate (a fade over no time) arrives in any frame, a
          // frame of no time too, where the product would be no number.
          const float v = fade->rate * s.dt + emitter->GetVolume();
          // The negation makes arriving exactly at the target count as reached, and a rate of 0
          // with the volume already there. With rate -0.5, target 0, volume 0.03 and dt 0.1, v is
          // -0.02, which is not above 0, so the fade is done.
          const bool reached = std::isinf(fade->rate) || !(fade->rate > 0.0f ? v < fade->target : v > fade->target);
          if (reached) {
            // Sets the target and not v, which may have gone past it.
            emitter->SetVolume(fade->target);
            if (fade->stop) emitter->Stop();
            done = true;
          } else {
            emitter->SetVolume(v);
          }
        }
        if (done) {
          // The flag, the entry and the record go together, since DeleteEmitter trusts the flag to
          // tell whether there is a fade to remove. The entry removed is the one being visited, so
          // the walk has to cope with that.
          emitter->SetFading(false);
          HashTab_Remove(table, key);
          Mem_Free(fade);
        }
      },
      &step);
}

SoundInfo* SoundMgr::GetSoundInfo(Crc32 name) const {
  return mpSoundTable != nullptr ? static_cast<SoundInfo*>(HashTab_Find(mpSoundTable, name.Value())) : nullptr;
}

void SoundMgr::AddSound(Crc32 name, u32 index, Crc32 group, Crc32 bank, int loop, Crc32 subtitle, float falloffStart,
                        float falloffEnd) {
  // The first entry of a name wins; a later one with the same name is ignored.
  if (mpSoundTable == nullptr || GetSoundInfo(name) != nullptr) return;
  SoundHeapScope scope(mpHeap);
  auto* info = new SoundInfo(name, index, group, bank, loop, subtitle, falloffStart, falloffEnd);
  if (info != nullptr) HashTab_Insert(mpSoundTable, name.Value(), info);
}

void SoundMgr::AddSingleFsbSound(Crc32 name, u32 index, Crc32 group, Crc32 fileId, const char* file, int loop,
                                 Crc32 subtitle, float falloffStart, float falloffEnd) {
  if (mpSoundTable == nullptr || GetSoundInfo(name) != nullptr) return;
  SoundHeapScope scope(mpHeap);
  // The class only adds the file name. The sound is treated as a single file when its index, read
  // as signed, is -1, so the caller has to pass 0xFFFFFFFF.
  auto* info = new SoundInfoChar(name, index, group, fileId, file, loop, subtitle, falloffStart, falloffEnd);
  if (info != nullptr) HashTab_Insert(mpSoundTable, name.Value(), info);
}

SoundEmitter* SoundMgr::NewEmitter(Crc32 name, const Math::Vector3* position, DeleteCallback onDelete, void* context,
                                   int autoRelease) {
  SoundInfo* info = GetSoundInfo(name);
  // An unknown name, a missing group or a bank that is not loaded gives null here, so callers must
  // test the result.
  if (info == nullptr || !info->MakeReady()) return nullptr;
  SoundHeapScope scope(mpHeap);
  auto* emitter = new SoundEmitter(*info, position, nullptr, autoRelease);
  if (emitter == nullptr) return nullptr;
  if (onDelete != nullptr) emitter->SetDeleteCallback(onDelete, context);
  HashTab* set = autoRelease ? mpAutoReleaseEmitters : mpOwnedEmitters;
  // From here on the set decides who deletes the emitter: UpdateEmitters once it has played, or
  // its owner through ReleaseEmitter.
  HashTab_Insert(set, KeyOf(emitter), emitter);
  if (HashTab_Find(set, KeyOf(emitter)) != emitter) {
    // No room for its entry: an emitter the manager does not hold would never be deleted.
    delete emitter;
    return nullptr;
  }
  return emitter;
}

SoundEmitter* SoundMgr::CreateEmitter(Crc32 name, DeleteCallback onDelete, void* context, int autoRelease) {
  return NewEmitter(name, nullptr, onDelete, context, autoRelease);
}

SoundEmitter* SoundMgr::CreateEmitter(Crc32 name, const Math::Vector3& position, DeleteCallback onDelete,
                                      void* context, int autoRelease) {
  return NewEmitter(name, &position, onDelete, context, autoRelease);
}

void SoundMgr::Play(Crc32 name) {
  // Nobody keeps the pointer, so the emitter is made auto-release and UpdateEmitters deletes it
  // after it has played.
  if (SoundEmitter* emitter = NewEmitter(name, nullptr, nullptr, nullptr, 1)) emitter->Start();
}

void SoundMgr::Play(Crc32 name, const Math::Vector3& position) {
  if (SoundEmitter* emitter = NewEmitter(name, &position, nullptr, nullptr, 1)) emitter->Start();
}

void SoundMgr::PlaySoundOnRemote(Crc32 name, int channel) {
  if (SoundEmitter* emitter = NewEmitter(name, nullptr, nullptr, nullptr, 1)) {
    emitter->SetPlayOnRemote(channel);
    emitter->Start();
  }
}

void SoundMgr::RemoveFade(SoundEmitter* emitter) {
  if (auto* fade = static_cast<FadingEmitter*>(HashTab_Find(mpFadingEmitters, KeyOf(emitter)))) {
    HashTab_Remove(mpFadingEmitters, KeyOf(emitter));
    SoundHeapScope scope(mpHeap);
    Mem_Free(fade);
  }
}

// The caller has already taken the emitter out of its set. Its fade must go as well: the fade
// table is keyed by the emitter, and the next UpdateFades would turn a key left behind into a
// pointer to a deleted object.
void SoundMgr::DeleteEmitter(SoundEmitter* emitter) {
  if (emitter->IsFading()) {
    RemoveFade(emitter);
    emitter->SetFading(false);
  }
  SoundHeapScope scope(mpHeap);
  delete emitter;
}

void SoundMgr::ReleaseEmitter(SoundEmitter* emitter) {
  if (emitter == nullptr) return;
  // The emitter must still exist at this point, since its own flag chooses the set to search.
  HashTab* set = emitter->IsAutoRelease() ? mpAutoReleaseEmitters : mpOwnedEmitters;
  if (HashTab_Find(set, KeyOf(emitter)) != emitter) {
    OSReport("SoundMgr::ReleaseEmitter: an emitter the manager does not hold was handed back; ignored\n");
    return;
  }
  // Removed before the deletion, so that a lookup made while the emitter is being destroyed no
  // longer finds it.
  HashTab_Remove(set, KeyOf(emitter));
  DeleteEmitter(emitter);
}

// The rate is in volume per second and its sign gives the direction. A new fade replaces the old
// one and goes on from the current volume. The emitter's fading flag is not set here; the caller
// has to set it, or DeleteEmitter will leave the record behind.
void SoundMgr::FadeEmitter(SoundEmitter* emitter, float target, float rate, bool stop) {
  if (emitter == nullptr || mpFadingEmitters == nullptr) return;
  RemoveFade(emitter);
  SoundHeapScope scope(mpHeap);
  auto* fade = static_cast<FadingEmitter*>(_Mem_Alloc(sizeof(FadingEmitter)));
  if (fade == nullptr) return;
  *fade = {target, rate, stop};
  HashTab_Insert(mpFadingEmitters, KeyOf(emitter), fade);
  // If the table had no room for the entry, the record is freed and the volume stays as it is.
  if (HashTab_Find(mpFadingEmitters, KeyOf(emitter)) != fade) Mem_Free(fade);
}

const SoundMgr::FadingEmitter* SoundMgr::GetFade(const SoundEmitter* emitter) const {
  return static_cast<const FadingEmitter*>(HashTab_Find(mpFadingEmitters, KeyOf(emitter)));
}

int SoundMgr::GetNumEmitters() const {
  // Each emitter is in one of these two sets. The fading table is left out because its emitters
  // are counted here already.
  return static_cast<int>(HashTab_NumEntries(mpOwnedEmitters) + HashTab_NumEntries(mpAutoReleaseEmitters));
}

// Stops and deletes every emitter of the set. They are gathered first: a
// deleted emitter's callback may release others, which are then skipped.
void SoundMgr::DeleteAllEmitters(HashTab* set) {
  // The list is shared with UpdateEmitters, so what the last use left in it is cleared first.
  DynArray_Empty(mpDoomed);
  HashTab_Call(set, CollectValue, mpDoomed);
  for (int i = 0; i < DynArray_NumElements(mpDoomed); ++i) {
    SoundEmitter* emitter = *static_cast<SoundEmitter**>(DynArray_Element(mpDoomed, i));
    if (HashTab_Find(set, KeyOf(emitter)) != emitter) continue;
    HashTab_Remove(set, KeyOf(emitter));
    emitter->Stop();
    // Only the flag is cleared; the fade record stays in its table. StopAll, which calls this for
    // both sets, frees all the records right after.
    emitter->SetFading(false);
    SoundHeapScope scope(mpHeap);
    delete emitter;
  }
}

void SoundMgr::StopAll() {
  if (mpHeap == nullptr) return;
  SoundHeapScope scope(mpHeap);
  MusicMgr::Flush(1);
  DeleteAllEmitters(mpOwnedEmitters);
  DeleteAllEmitters(mpAutoReleaseEmitters);
  HashTab_Call(
      mpFadingEmitters, [](HashTab*, u32, void* value, void*) { Mem_Free(value); }, nullptr);
  // The records were freed just above, so the table is emptied at once, before anything can look
  // up a freed one.
  HashTab_Flush(mpFadingEmitters);
}

void SoundMgr::Flush() {
  // Cleared first, so Update does nothing until the next Init.
  mvInitialised = 0;
  if (mpHeap == nullptr) return;
  // Emitters go before the banks, groups and sound entries below, because each one refers to its
  // sound entry and is counted by that sound's group.
  StopAll();
  SoundHeapScope scope(mpHeap);
  for (int i = 0; i < GetNumBanks(); ++i) {
    SoundBank* bank = GetBankAt(i);
    bank->Unload();
    bank->Free();
    delete bank;
  }
  DynArray_Empty(mpBanks);
  mvBankMemoryInUse = 0;
  // Taken by reference so that the slot itself becomes null, which Update tests for.
  for (SoundGroup*& group : mapGroups) {
    delete group;
    group = nullptr;
  }
  mnGroupCount = 0;
  mnNextFreeGroupSlot = kFirstFreeGroupSlot;
  mvRegisteredGroupMask = 0;
  // The groups that listed these duckers are already gone. Neither destructor looks into the
  // other's objects, only at its own list.
  for (int i = 0; i < DynArray_NumElements(mpDuckers); ++i)
    delete *static_cast<SoundDucker**>(DynArray_Element(mpDuckers, i));
  DynArray_Empty(mpDuckers);
  // The listeners belong to their creators (the player manager deletes its
  // own): the set only forgets them.
  HashTab_Flush(mpListeners);
  HashTab_Call(
      mpSoundTable, [](HashTab*, u32, void* value, void*) { delete static_cast<SoundInfo*>(value); }, nullptr);
  HashTab_Flush(mpSoundTable);
  // The next Init looks the record up again.
  mpSettings = nullptr;
}

void SoundMgr::PauseAllSounds(int all) {
  System_StopRumbling();
  // Every group but "sfxui" (bit 2), which the interface keeps playing.
  GroupMaskBitCallback(all ? 0xFFFFFFFFu : 0xFFFFFFFDu, [this](u32 slot) { PauseGroupCB(slot); });
  // Pauses nest: each call counts one, and the groups resume only when as many resumes have come
  // in.
  ++mnPauseCount;
}

void SoundMgr::ResumeAllSounds() {
  --mnPauseCount;
  // After two pauses the count is 2: the first resume brings it to 1 and changes nothing, the
  // second to 0 and resumes every group, "sfxui" included.
  if (mnPauseCount == 0) {
    GroupMaskBitCallback(0xFFFFFFFFu, [this](u32 slot) { ResumeGroupCB(slot); });
  } else if (mnPauseCount < 0) {
    // A resume without a pause is forgotten. Left at -1, the count would reach 0 at the next
    // pause, and the resume after it would not start the groups again.
    mnPauseCount = 0;
  }
}

void SoundMgr::AddListener(SoundListener* listener) {
  if (listener == nullptr || mpListeners == nullptr) return;
  SoundHeapScope scope(mpHeap);
  // Only the pointer is kept, and UpdateListener reads through it every frame, so the owner has to
  // remove the listener before deleting it.
  HashTab_Insert(mpListeners, KeyOf(listener), listener);
}

void SoundMgr::RemoveListener(SoundListener* listener) {
  if (listener == nullptr || mpListeners == nullptr) return;
  SoundHeapScope scope(mpHeap);
  HashTab_Remove(mpListeners, KeyOf(listener));
}

}  // namespace Halvoran::Sound
