// The entries of the sound table: what a sound name plays (an event of an
// event project, a sound of a sample bank, or a file of its own), in which
// group, looping or not, with its subtitle and its 3-D fall-off distances.
#pragma once

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/types.h"

namespace Halvoran::Sound {

class SoundBank;
class SoundGroup;

class SoundInfo : public HeapAllocated {
 public:
  static constexpr s32 kSingleFile = -1;  // the index of a sound that is a file of its own

  SoundInfo(Crc32 name, u32 index, Crc32 group, Crc32 bank, int loop, Crc32 subtitle, float falloffStart,
            float falloffEnd)
      : mName(name), mGroupName(group), mBankName(bank), mSubtitle(subtitle), mnIndex(static_cast<s32>(index)),
        mvLoop(loop), mvFalloffStart(falloffStart), mvFalloffEnd(falloffEnd) {}
  virtual ~SoundInfo() = default;
  SoundInfo(const SoundInfo&) = delete;
  SoundInfo& operator=(const SoundInfo&) = delete;

  // 1 when the sound can play now: its group exists (found once, then kept)
  // and, unless it is a file of its own, its bank is loaded.
  int MakeReady();

  SoundGroup* GetGroup() const { return mpGroup; }
  // The bank, looked up on every use: it may have been unloaded (and made
  // again) since the last. Null for a sound that is a file of its own.
  SoundBank* GetBank();
  Crc32 GetName() const { return mName; }
  Crc32 GetGroupName() const { return mGroupName; }
  Crc32 GetBankName() const { return mBankName; }
  Crc32 GetSubtitle() const { return mSubtitle; }
  s32 GetIndex() const { return mnIndex; }
  int IsLoop() const { return mvLoop; }
  float GetFalloffStart() const { return mvFalloffStart; }
  float GetFalloffEnd() const { return mvFalloffEnd; }
  bool IsSingleFile() const { return mnIndex == kSingleFile; }
  // The file name of a sound that is a file of its own; empty otherwise.
  virtual const char* GetFileName() const { return ""; }
  // A sound that cannot play is reported once, not at every start: true the
  // first time it fails since it was made or last played.
  bool NoteFailedStart() {
    const bool first = !mbFailureReported;
    mbFailureReported = true;
    return first;
  }
  void NotePlayed() { mbFailureReported = false; }

 private:
  SoundGroup* mpGroup = nullptr;
  SoundBank* mpBank = nullptr;
  Crc32 mName;
  Crc32 mGroupName;
  Crc32 mBankName;  // a single-file sound: the name id of its file's name
  Crc32 mSubtitle;
  s32 mnIndex;
  int mvLoop;
  float mvFalloffStart;
  float mvFalloffEnd;
  bool mbFailureReported = false;
};

// A sound that is a file of its own, with its file name (at most 23 characters).
class SoundInfoChar : public SoundInfo {
 public:
  static constexpr int kFileNameSize = 24;

  SoundInfoChar(Crc32 name, u32 index, Crc32 group, Crc32 bank, const char* file, int loop, Crc32 subtitle,
                float falloffStart, float falloffEnd);
  const char* GetFileName() const override { return maFileName; }

 private:
  char maFileName[kFileNameSize] = {};
};

}  // namespace Halvoran::Sound
