#include "sound/soundbank.h"

#include <cstdio>
#include <cstring>

#include "core/cdvd.h"
#include "host/audio/audiokit.h"
#include "host/os.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "sound/sounddesc.h"
#include "sound/soundmgr.h"
#include "sound/soundscript.h"

namespace Halvoran::Sound {

namespace {

// IGNORETAGS, NONBLOCKING, HARDWARE, 2D, LOOP_OFF: a streamed sample bank.
constexpr FMOD_MODE kStreamedBankMode = 0x2010029;
// IGNORETAGS, HARDWARE, 2D, LOOP_OFF: a sample bank loaded whole.
constexpr FMOD_MODE kLoadedBankMode = 0x2000029;
constexpr int kPathSize = 64;

// The length of a file of the disc, or -1 when it does not open.
s64 FileLength(const char* path) {
  CDVDFile* file = CDVD_Open(path, 0);
  if (file == nullptr) return -1;
  const u32 length = CDVD_Length(file);
  CDVD_Close(file);
  return length;
}

// Copies at most `keep` characters; a longer text is cut with a warning.
void CopyCut(char* to, int keep, const char* from, const char* what) {
  const char* text = from != nullptr ? from : "";
  if (static_cast<int>(std::strlen(text)) > keep)
    OSReport("SoundBank: %s \"%s\" is longer than %d characters; cut\n", what, text, keep);
  std::snprintf(to, static_cast<size_t>(keep) + 1, "%s", text);
}

}  // namespace

SoundBank::SoundBank(Crc32 name, bool streamed, bool alwaysLoaded, const char* folder, const char* file)
    : mName(name), mvStreamed(streamed ? 1 : 0), mvAlwaysLoaded(alwaysLoaded ? 1 : 0) {
  CopyCut(maFolder, kFolderSize - 1, folder, "bank folder");
  char base[kMaxBaseName + 1];
  CopyCut(base, kMaxBaseName, file, "bank file name");
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s/%s.fev", maFolder, base);
  const s64 projectLength = FileLength(path);
  if (projectLength >= 0) {
    mvFileSize = static_cast<u32>(projectLength);
    mvEventProject = 1;
    std::snprintf(maFileName, sizeof maFileName, "%s.fev", base);
    return;
  }
  std::snprintf(maFileName, sizeof maFileName, "%s.wii", base);
  MakePath(path, sizeof path);
  const s64 bankLength = FileLength(path);
  // A bank whose file is missing counts no bytes; its loads fail.
  if (bankLength >= 0) mvFileSize = static_cast<u32>(bankLength);
  mbFileMissing = bankLength < 0;
}

SoundBank::~SoundBank() {
  Free();
  SetSwapCallback(nullptr);
}

void SoundBank::MakePath(char* path, int size) const {
  std::snprintf(path, static_cast<size_t>(size), "%s/%s", maFolder, maFileName);
}

int SoundBank::LoadEventProject() {
  SoundMgr* mgr = SoundMgr::Instance();
  FMOD::EventSystem* eventSystem = mgr != nullptr ? mgr->GetEventSystem() : nullptr;
  if (eventSystem == nullptr) return FMOD_ERR_UNINITIALIZED;
  char path[kPathSize];
  MakePath(path, sizeof path);
  const FMOD_RESULT result = eventSystem->load(path, nullptr, &mpEventProject);
  if (result != FMOD_OK) return result;
  // The static groups' data comes with the project.
  if (const SfxEventGroupsDesc* groups = SoundDesc_FindEventGroups()) {
    const u32 count = groups->numGroups <= static_cast<u32>(kMaxEventGroups) ? groups->numGroups.get() : 0u;
    for (u32 i = 0; i < count; ++i) {
      if (!groups->groups[i].isStatic) continue;
      FMOD::EventGroup* group = nullptr;
      mpEventProject->getGroupByIndex(groups->groups[i].index, false, &group);
      if (group != nullptr) group->loadEventData(2, FMOD_EVENT_DATA_BLOCKING);
    }
  }
  mvState = kStateLoaded;
  return FMOD_OK;
}

int SoundBank::CreateSampleBank() {
  SoundMgr* mgr = SoundMgr::Instance();
  FMOD::System* system = mgr != nullptr ? mgr->GetSystem() : nullptr;
  if (system == nullptr) return FMOD_ERR_UNINITIALIZED;
  char path[kPathSize];
  MakePath(path, sizeof path);
  if (mvStreamed) {
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbsize = sizeof info;
    info.initialsubsound = 1;
    return system->createStream(path, kStreamedBankMode, &info, &mpSampleBank);
  }
  return system->createSound(path, kLoadedBankMode, nullptr, &mpSampleBank);
}

void SoundBank::CountLoad() {
  // A load counts once: a reload after a disc error replaces the data of a
  // load already counted (counting it again would keep the bank from ever
  // being evicted, and wrap the count after enough retries).
  if (mbLoadCounted) return;
  mbLoadCounted = true;
  ++mnRefCount;
}

void SoundBank::Load() {
  if (mvState != kStateNotLoaded || mbRefused) return;
  if (mbFileMissing) {
    // Known since the bank was made: refused at once, so nothing waits for it.
    const char* dot = std::strrchr(maFileName, '.');
    const int base = dot != nullptr ? static_cast<int>(dot - maFileName) : static_cast<int>(std::strlen(maFileName));
    OSReport("SoundBank: neither %s/%.*s.fev nor %s/%s is on the disc; the bank is refused\n", maFolder, base,
             maFileName, maFolder, maFileName);
    mbRefused = true;
    return;
  }
  mvState = kStateLoading;
  const int result = mvEventProject ? LoadEventProject() : CreateSampleBank();
  // A sample bank stays loading until Update sees it open.
  if (result == FMOD_OK) CountLoad();
}

void SoundBank::ReleaseSampleBank() {
  if (mpSampleBank != nullptr) mpSampleBank->release();
  mpSampleBank = nullptr;
  ++mvSampleBankSerial;
}

int SoundBank::Reload() {
  if (!mvEventProject) {
    // The handle of the failed open is released, not only forgotten: each
    // reload would otherwise leave one behind in the kit's memory.
    ReleaseSampleBank();
    FMOD_RESULT result = static_cast<FMOD_RESULT>(CreateSampleBank());
    if (result != FMOD_OK) return result;
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    result = mpSampleBank->getOpenState(&state, nullptr, nullptr);
    if (result != FMOD_OK) return result;
    mvState = kStateLoading;
    CountLoad();
    return FMOD_OK;
  }
  // A project that is loaded needs nothing.
  if (mvState == kStateLoaded) return FMOD_OK;
  mvState = kStateLoading;
  const int result = LoadEventProject();
  if (result == FMOD_OK) CountLoad();
  return result;
}

void SoundBank::Unload() {
  if (mvState == kStateLoaded) --mnRefCount;
}

void SoundBank::Free() {
  // A swap group belongs to the project: it is forgotten with it.
  mpSwapGroup = nullptr;
  mvSwapGroupState = kSwapIdle;
  SetSwapCallback(nullptr);
  if (mvState == kStateNotLoaded) return;
  mvState = kStateNotLoaded;
  mbLoadCounted = false;
  if (mpEventProject != nullptr) mpEventProject->release();
  mpEventProject = nullptr;
  ReleaseSampleBank();
}

void SoundBank::SetSwapCallback(VM::VMObject* callback) {
  NativeClass::Release(&mpSwapCallback);
  // Held locked until it is queued: the script may drop its own reference
  // while the data loads.
  if (callback != nullptr && VM::IsCreated() && VM::CheckObject(callback) != nullptr) {
    VM::LockObject(callback);
    mpSwapCallback = callback;
  }
}

void SoundBank::LoadSwapGroupData(FMOD::EventGroup* group, VM::VMObject* callback) {
  SetSwapCallback(callback);
  mpSwapGroup = group;
  mvSwapGroupState = kSwapLoading;
}

void SoundBank::GotoDvdErrorStateAndReload() {
  mvDiscErrorStep = kReloadPending;
  mbInRecovery = true;
}

void SoundBank::Update() {
  SoundMgr* mgr = SoundMgr::Instance();
  if (mgr == nullptr) return;
  UpdateDiscError(mgr);
  UpdateLoad(mgr);
  UpdateSwapGroup(mgr);
}

// Step 1: while a disc error is reported, a bank sent into recovery reloads
// (step 0 -> 1) and, once loaded again, ends the report of its kind. Only a
// bank that was sent into recovery ends it: a report raised by a stream or a
// swap group is theirs to end.
void SoundBank::UpdateDiscError(SoundMgr* mgr) {
  if (mgr->IsInDVDError() == SoundMgr::kDiscErrorNone) {
    // Ended by someone else after the bank had reloaded: nothing is left to end.
    if (mvDiscErrorStep == kReloaded) mbInRecovery = false;
    return;
  }
  if (mvDiscErrorStep == kReloadPending) {
    if (Reload() == FMOD_OK) mvDiscErrorStep = kReloaded;
  } else if (mbInRecovery && mvState == kStateLoaded) {
    mbInRecovery = false;
    mgr->CancelDVDError(mvEventProject ? SoundMgr::kDiscErrorEventData : SoundMgr::kDiscErrorBank);
  }
}

// Step 2: a load in progress (state 1) moves on.
void SoundBank::UpdateLoad(SoundMgr* mgr) {
  if (mvState != kStateLoading) return;
  if (mvEventProject) {
    // A failed project load is tried again every frame.
    Reload();
    return;
  }
  if (mpSampleBank == nullptr) return;
  FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
  const FMOD_RESULT result = mpSampleBank->getOpenState(&state, nullptr, nullptr);
  if (result == FMOD_ERR_DISK_EJECTED) {
    mgr->CallDVDError(SoundMgr::kDiscErrorBank);
    GotoDvdErrorStateAndReload();
  } else if (state == FMOD_OPENSTATE_ERROR) {
    // Not the disc: the file is missing or damaged, and waiting for it would
    // hold whoever waits on the bank for good.
    char path[kPathSize];
    MakePath(path, sizeof path);
    OSReport("SoundBank: %s cannot be opened (result %d); the bank is refused\n", path, static_cast<int>(result));
    Free();
    mbRefused = true;
    return;
  }
  if (state == FMOD_OPENSTATE_READY) mvState = kStateLoaded;
}

// Step 3: a swap group that is loading (state 10). Its data is done when
// the group's state word is 0, 1, 8 or 9 (nothing, ready, playing): the
// callback is queued and the bank is idle again. Data the disc could not
// give is freed and asked for again, and reported as a disc error (kind 3)
// until it has arrived; the report is not ended while the group is still
// loading, so that a disc that stays unreadable is not shown as readable
// between two attempts.
void SoundBank::UpdateSwapGroup(SoundMgr* mgr) {
  if (mvSwapGroupState != kSwapLoading || mpSwapGroup == nullptr) return;
  u32 word = 0;
  const FMOD_RESULT result = mpSwapGroup->getState(&word);
  const bool done = word == 0 || word == 1 || word == 8 || word == 9;
  if (result == FMOD_ERR_DISK_EJECTED) {
    mpSwapGroup->freeEventData(nullptr, true);
    mpSwapGroup->loadEventData(0, FMOD_EVENT_DATA_NONBLOCKING);
    mgr->CallDVDError(SoundMgr::kDiscErrorEventData);
  } else if (done) {
    mgr->CancelDVDError(SoundMgr::kDiscErrorEventData);
  }
  if (!done) return;
  if (mpSwapCallback != nullptr) DScriptMgr::DelayedCall(mpSwapCallback, 0, 0);
  SetSwapCallback(nullptr);
  mpSwapGroup = nullptr;
  mvSwapGroupState = kSwapIdle;
}

}  // namespace Halvoran::Sound
