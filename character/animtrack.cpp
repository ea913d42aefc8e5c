#include "character/animtrack.h"

void AnimTrack_Prepare(AnimTrack* track, float, float) { track->flags |= ANIMTRACK_FLAG_PREPARED; }

u64 AnimTrack_Size(const AnimTrack* track) {
  return sizeof(AnimTrack) + u64{track->numKeys} * track->keyWords * 4;
}

float AnimTrack_KeyTime(const AnimTrack* track, int i) {
  const u8* key = reinterpret_cast<const u8*>(track + 1) + static_cast<u64>(i) * track->keyWords * 4;
  if (track->keyType == ANIMKEY_TYPE_NOTE) return static_cast<float>(key[7]) * 160.0f;
  return host::ReadBig<float>(key);
}
