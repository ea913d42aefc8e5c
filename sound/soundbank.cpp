#include "sound/soundbank.h"

#include <cstdio>
#include <cstring>

#include "core/cdvd.h"
#include "host/audio/audiokit.h"
#include "host/os.h"
#include "sound/sounddesc.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

namespace {

// IGNORETAGS, NONBLOCKING, HARDWARE, 2D, LOOP_OFF: a streamed sample bank.
constexpr FMOD_MODE kStreamMode = 0x2010029;
// IGNORETAGS, HARDWARE, 2D, LOOP_OFF: a sample bank loaded whole.
constexpr FMOD_MODE kSoundMode = 0x2000029;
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
}

SoundBank::~SoundBank() { Free(); }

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
    return system->createStream(path, kStreamMode, &info, &mpSampleBank);
  }
  return system->createSound(path, kSoundMode, nullptr, &mpSampleBank);
}

void SoundBank::Load() {
  if (mvState != kStateNotLoaded) return;
  mvState = kStateLoading;
  const int result = mvEventProject ? LoadEventProject() : CreateSampleBank();
  // A sample bank stays loading until Update sees it open.
  if (result == FMOD_OK) ++mnRefCount;
}

int SoundBank::Reload() {
  if (!mvEventProject) {
    // The handle of the failed open is released, not only forgotten: each
    // reload would otherwise leave one behind in the kit's memory.
    if (mpSampleBank != nullptr) mpSampleBank->release();
    mpSampleBank = nullptr;
    FMOD_RESULT result = static_cast<FMOD_RESULT>(CreateSampleBank());
    if (result != FMOD_OK) return result;
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    result = mpSampleBank->getOpenState(&state, nullptr, nullptr);
    if (result != FMOD_OK) return result;
    mvState = kStateLoading;
    ++mnRefCount;
    return FMOD_OK;
  }
  // A project that is loaded needs nothing.
  if (mvState == kStateLoaded) return FMOD_OK;
  mvState = kStateLoading;
  return LoadEventProject();
}

void SoundBank::Unload() {
  if (mvState == kStateLoaded) --mnRefCount;
}

void SoundBank::Free() {
  if (mvState == kStateNotLoaded) return;
  mvState = kStateNotLoaded;
  if (mpEventProject != nullptr) mpEventProject->release();
  if (mpSampleBank != nullptr) mpSampleBank->release();
  mpEventProject = nullptr;
  mpSampleBank = nullptr;
}

void SoundBank::Update() {
  SoundMgr* mgr = SoundMgr::Instance();
  if (mgr == nullptr) return;
  if (mgr->IsInDVDError() != SoundMgr::kDiscErrorNone) {
    if (mvDiscErrorStep == kReloadPending) {
      if (Reload() == FMOD_OK) mvDiscErrorStep = kReloaded;
    } else if (mvState == kStateLoaded) {
      mgr->CancelDVDError(SoundMgr::kDiscErrorEventData);
    }
  }
  if (mvState == kStateLoading) {
    if (mvEventProject) {
      // A failed project load is tried again every frame.
      Reload();
    } else if (mpSampleBank != nullptr) {
      FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
      const FMOD_RESULT result = mpSampleBank->getOpenState(&state, nullptr, nullptr);
      if (result == FMOD_ERR_DISK_EJECTED) {
        mgr->CallDVDError(SoundMgr::kDiscErrorBank);
        mvDiscErrorStep = kReloadPending;
      }
      if (state == FMOD_OPENSTATE_READY) mvState = kStateLoaded;
    }
  }
}

}  // namespace Halvoran::Sound
