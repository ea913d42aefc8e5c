/*
 * Turns the group and bank names of a sound table entry into live objects through the sound
 * manager, keeps the file name of a single-file sound, and passes the listener's reverb choice on
 * to the manager.
 */
#include "sound/soundinfo.h"

#include <cstdio>

#include "sound/soundbank.h"
#include "sound/soundlistener.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

int SoundInfo::MakeReady() {
  SoundMgr* mgr = SoundMgr::Instance();
  if (mgr == nullptr) return 0;
  if (mpGroup == nullptr) {
    // Keeping the pointer works because SoundMgr::Flush deletes the groups and the table's entries
    // in the same call.
    mpGroup = mgr->GetGroupByName(mGroupName);
    if (mpGroup == nullptr) return 0;
  }
  if (IsSingleFile()) return 1;
  // The bank is looked up on every use: it may have been unloaded and made again.
  mpBank = mgr->GetBank(mBankName);
  return mpBank != nullptr && mpBank->GetState() == SoundBank::kStateLoaded ? 1 : 0;
}

// The bank comes back in whatever state it is, so callers check GetState themselves.
SoundBank* SoundInfo::GetBank() {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  mpBank = mgr != nullptr && !IsSingleFile() ? mgr->GetBank(mBankName) : nullptr;
  return mpBank;
}

SoundInfoChar::SoundInfoChar(Crc32 name, u32 index, Crc32 group, Crc32 bank, const char* file, int loop,
                             Crc32 subtitle, float falloffStart, float falloffEnd)
    : SoundInfo(name, index, group, bank, loop, subtitle, falloffStart, falloffEnd) {
  // A longer name is cut to its first 23 characters and still terminated; null becomes an empty
  // name.
  std::snprintf(maFileName, sizeof maFileName, "%s", file != nullptr ? file : "");
}

void SoundListener::SetReverb(Crc32 reverb, float value) {
  mnReverb = reverb.Value();
  mfReverbValue = value;
  if (SoundMgr* mgr = SoundMgr::Instance())
    mgr->SetReverbEffect(reverb.Value() == kReverbOnId ? SoundMgr::kReverbOn : SoundMgr::kReverbOff, value);
}

}  // namespace Halvoran::Sound
