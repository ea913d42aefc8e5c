// The voice-over bank of the current mission: one streamed sample bank per
// language in the mission's folder, "<root>/vo/vo_<code>.wii".
#include <cstdio>
#include <cstring>

#include "core/cdvd.h"
#include "core/dynarray.h"
#include "host/os.h"
#include "sound/soundbank.h"
#include "sound/soundmgr.h"
#include "sound/soundoptions.h"

namespace Halvoran::Sound {

const char* const g_VoStrings[10] = {"eng", "ger", "spa", "fre", "ita", "dut", "dan", "nor", "fin", "swe"};

namespace {

constexpr int kPathSize = 96;

const char* VoiceCode() {
  const int language = SoundOptions_Language();
  constexpr int kCodes = static_cast<int>(sizeof g_VoStrings / sizeof g_VoStrings[0]);
  return g_VoStrings[language >= 0 && language < kCodes ? language : 0];
}

}  // namespace

void SoundMgr::LoadCurrentVO() {
  if (mpBanks == nullptr) return;
  // The bank of the mission before goes first, whether or not this one has any.
  if (GetBank(Crc32::FromValue(kVoiceBankId)) != nullptr) UnloadBank(Crc32::FromValue(kVoiceBankId));
  if (mpVoiceOverRoot == nullptr) return;
  // A bank keeps a folder of at most 18 characters: a longer one would be cut
  // and its file never found.
  if (std::strlen(mpVoiceOverRoot) + std::strlen("/vo") > static_cast<size_t>(SoundBank::kFolderSize - 1)) {
    OSReport("SoundMgr: the voice-over folder %s/vo is longer than %d characters; the mission has no voice-over\n",
             mpVoiceOverRoot, SoundBank::kFolderSize - 1);
    return;
  }
  char folder[kPathSize];
  char file[16];
  char path[kPathSize + sizeof file + 8];
  std::snprintf(folder, sizeof folder, "%s/vo", mpVoiceOverRoot);
  std::snprintf(file, sizeof file, "vo_%s", VoiceCode());
  std::snprintf(path, sizeof path, "%s/%s.wii", folder, file);
  CDVDFile* probe = CDVD_Open(path, 0);
  if (probe == nullptr) return;  // the mission has no voice-over
  CDVD_Close(probe);
  {
    SoundHeapScope scope(mpHeap);
    auto* bank = new SoundBank(Crc32::FromValue(kVoiceBankId), true, false, folder, file);
    if (bank == nullptr) return;
    if (!DynArray_Add(mpBanks, &bank)) {
      delete bank;
      return;
    }
  }
  LoadBank(Crc32::FromValue(kVoiceBankId));
}

int SoundMgr::IsVOLoaded() const {
  const SoundBank* bank = GetBank(Crc32::FromValue(kVoiceBankId));
  // A refused bank is not waited for: the mission goes on without its voice.
  return bank == nullptr || bank->GetState() == SoundBank::kStateLoaded || bank->IsRefused() ? 1 : 0;
}

}  // namespace Halvoran::Sound
