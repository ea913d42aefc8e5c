#include "character/cs_skelanim.h"

#include <initializer_list>

namespace {

SkelAnimEntry* Entries(SkelAnim* anim) { return reinterpret_cast<SkelAnimEntry*>(anim + 1); }
const SkelAnimEntry* Entries(const SkelAnim* anim) { return reinterpret_cast<const SkelAnimEntry*>(anim + 1); }

}  // namespace

int SkelAnim_NumAnims(const SkelAnim* anim) { return static_cast<int>(anim->numAnims.get()); }

u64 SkelAnim_Size(const SkelAnim* anim) { return sizeof(SkelAnim) + u64{anim->numAnims} * sizeof(SkelAnimEntry); }

const AnimTrack* SkelAnim_Notetrack(const SkelAnim* anim) { return anim->notetrack.get(); }
const AnimTrack* SkelAnim_PosAnim(const SkelAnim* anim, int i) { return Entries(anim)[i].pos.get(); }
const AnimTrack* SkelAnim_RotAnim(const SkelAnim* anim, int i) { return Entries(anim)[i].rot.get(); }
const AnimTrack* SkelAnim_ScaleAnim(const SkelAnim* anim, int i) { return Entries(anim)[i].scale.get(); }

void SkelAnim_SetNotetrack(SkelAnim* anim, const AnimTrack* track) {
  anim->notetrack.set(const_cast<AnimTrack*>(track));
}
void SkelAnim_SetPosAnim(SkelAnim* anim, int i, const AnimTrack* track) {
  Entries(anim)[i].pos.set(const_cast<AnimTrack*>(track));
}
void SkelAnim_SetRotAnim(SkelAnim* anim, int i, const AnimTrack* track) {
  Entries(anim)[i].rot.set(const_cast<AnimTrack*>(track));
}
void SkelAnim_SetScaleAnim(SkelAnim* anim, int i, const AnimTrack* track) {
  Entries(anim)[i].scale.set(const_cast<AnimTrack*>(track));
}

u32 SkelAnim_NotetrackOffset(const SkelAnim* anim) { return anim->notetrack.offset(); }
u32 SkelAnim_PosAnimOffset(const SkelAnim* anim, int i) { return Entries(anim)[i].pos.offset(); }
u32 SkelAnim_RotAnimOffset(const SkelAnim* anim, int i) { return Entries(anim)[i].rot.offset(); }
u32 SkelAnim_ScaleAnimOffset(const SkelAnim* anim, int i) { return Entries(anim)[i].scale.offset(); }

void SkelAnim_UpdateInterval(SkelAnim* anim) {
  float start = 1e7f;
  float end = -1e7f;
  for (int i = 0; i < SkelAnim_NumAnims(anim); ++i) {
    for (const AnimTrack* track : {SkelAnim_PosAnim(anim, i), SkelAnim_RotAnim(anim, i), SkelAnim_ScaleAnim(anim, i)}) {
      if (track == nullptr || track->numKeys == 0) continue;
      const float first = AnimTrack_KeyTime(track, 0);
      const float last = AnimTrack_KeyTime(track, track->numKeys - 1);
      if (first < start) start = first;
      if (last > end) end = last;
    }
  }
  anim->startTime = start;
  anim->endTime = end;
}
